#include "runner/data_folders.h"

#include "app/utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using zorvan::runner::moveOlderDataFolder;

namespace {

std::optional<QByteArray> savedVariable(const char *name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

void restoreVariable(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

class DataFolders : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString known() const { return dir.path(); }
    bool exists(const QString &rel) const { return QFileInfo::exists(known() + QLatin1Char('/') + rel); }
    void makeDir(const QString &rel) { ASSERT_TRUE(QDir().mkpath(known() + QLatin1Char('/') + rel)); }
    void makeFile(const QString &rel)
    {
        QFile f(known() + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

TEST_F(DataFolders, OldFolderMovesAndItsEmptyParentGoes)
{
    makeDir(QStringLiteral("com.vexo212/Zorvan/sub"));
    makeFile(QStringLiteral("com.vexo212/Zorvan/sub/data.db"));
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("zorvan/sub/data.db")));
    EXPECT_FALSE(exists(QStringLiteral("com.vexo212")));
}

TEST_F(DataFolders, ParentWithOtherContentStays)
{
    makeDir(QStringLiteral("com.vexo212/Zorvan"));
    makeDir(QStringLiteral("com.vexo212/Other"));
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("zorvan")));
    EXPECT_TRUE(exists(QStringLiteral("com.vexo212/Other")));
}

TEST_F(DataFolders, NothingIsMergedWhenBothExist)
{
    makeFile(QStringLiteral("placeholder"));
    makeDir(QStringLiteral("com.vexo212/Zorvan"));
    makeFile(QStringLiteral("com.vexo212/Zorvan/old.db"));
    makeDir(QStringLiteral("zorvan"));
    makeFile(QStringLiteral("zorvan/old.db")); // the user's own file of that name
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("com.vexo212/Zorvan/old.db")));
    QFile kept(known() + QStringLiteral("/zorvan/old.db"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "x"); // never overwritten
    EXPECT_FALSE(exists(QStringLiteral("zorvan/com.vexo212")));
    EXPECT_FALSE(exists(QStringLiteral("zorvan/Zorvan")));
}

TEST_F(DataFolders, AFileAtEitherPlaceStopsTheMove)
{
    makeDir(QStringLiteral("com.vexo212"));
    makeFile(QStringLiteral("com.vexo212/Zorvan"));
    moveOlderDataFolder(known());
    EXPECT_FALSE(exists(QStringLiteral("zorvan")));

    QDir(known() + QStringLiteral("/com.vexo212")).removeRecursively();
    makeDir(QStringLiteral("com.vexo212/Zorvan"));
    makeFile(QStringLiteral("zorvan"));
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("com.vexo212/Zorvan")));
}

TEST_F(DataFolders, MissingFoldersAreSkipped)
{
    moveOlderDataFolder(QString());
    moveOlderDataFolder(known() + QStringLiteral("/does-not-exist"));
    EXPECT_FALSE(exists(QStringLiteral("zorvan")));
}

// The older layout of both known folders ends up where the application reads
// its data and its settings.
TEST_F(DataFolders, OlderLayoutLandsWhereTheApplicationReadsIt)
{
    const std::optional<QByteArray> savedData = savedVariable("XDG_DATA_HOME");
    const std::optional<QByteArray> savedConfig = savedVariable("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(known() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(known() + QStringLiteral("/config")));
    makeDir(QStringLiteral("data/com.vexo212/Zorvan"));
    makeFile(QStringLiteral("data/com.vexo212/Zorvan/zorvan.db"));
    makeDir(QStringLiteral("config/com.vexo212/Zorvan"));
    makeFile(QStringLiteral("config/com.vexo212/Zorvan/registry"));

    zorvan::runner::moveOlderDataFolders();
    const zorvan::AppPaths platform = zorvan::AppPaths::standard();
    const bool dataFound = QFileInfo::exists(platform.dataRoot() + QStringLiteral("/zorvan.db"));
    const bool settingsFound = QFileInfo::exists(platform.supportDir() + QStringLiteral("/registry"));

    restoreVariable("XDG_DATA_HOME", savedData);
    restoreVariable("XDG_CONFIG_HOME", savedConfig);
    EXPECT_TRUE(dataFound);
    EXPECT_TRUE(settingsFound);
    EXPECT_FALSE(exists(QStringLiteral("data/com.vexo212")));
    EXPECT_FALSE(exists(QStringLiteral("config/com.vexo212")));
}

} // namespace
