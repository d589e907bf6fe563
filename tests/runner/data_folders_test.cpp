#include "runner/data_folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zorvan::runner::moveOlderDataFolder;

namespace {

class DataFolders : public ::testing::Test {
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
    EXPECT_TRUE(exists(QStringLiteral("Zorvan/Zorvan/sub/data.db")));
    EXPECT_FALSE(exists(QStringLiteral("com.vexo212")));
}

TEST_F(DataFolders, ParentWithOtherContentStays)
{
    makeDir(QStringLiteral("com.vexo212/Zorvan"));
    makeDir(QStringLiteral("com.vexo212/Other"));
    makeDir(QStringLiteral("Zorvan")); // the new parent may exist already
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("Zorvan/Zorvan")));
    EXPECT_TRUE(exists(QStringLiteral("com.vexo212/Other")));
}

TEST_F(DataFolders, NothingIsMergedWhenBothExist)
{
    makeFile(QStringLiteral("placeholder"));
    makeDir(QStringLiteral("com.vexo212/Zorvan"));
    makeFile(QStringLiteral("com.vexo212/Zorvan/old.db"));
    makeDir(QStringLiteral("Zorvan/Zorvan"));
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("com.vexo212/Zorvan/old.db")));
    EXPECT_FALSE(exists(QStringLiteral("Zorvan/Zorvan/old.db")));
}

TEST_F(DataFolders, AFileAtEitherPlaceStopsTheMove)
{
    makeDir(QStringLiteral("com.vexo212"));
    makeFile(QStringLiteral("com.vexo212/Zorvan"));
    moveOlderDataFolder(known());
    EXPECT_FALSE(exists(QStringLiteral("Zorvan/Zorvan")));

    QDir(known() + QStringLiteral("/com.vexo212")).removeRecursively();
    makeDir(QStringLiteral("com.vexo212/Zorvan"));
    makeDir(QStringLiteral("Zorvan"));
    makeFile(QStringLiteral("Zorvan/Zorvan"));
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("com.vexo212/Zorvan")));
}

TEST_F(DataFolders, MissingFoldersAreSkipped)
{
    moveOlderDataFolder(QString());
    moveOlderDataFolder(known() + QStringLiteral("/does-not-exist"));
    EXPECT_FALSE(exists(QStringLiteral("Zorvan")));
}

} // namespace
