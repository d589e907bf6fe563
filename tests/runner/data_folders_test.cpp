/*
 * Exercises the moves that bring an older folder layout to the present one, on real files below a
 * temporary folder. The first tests move one nested folder to its new name, the next ones shift
 * data from the config folder to the data folder, and the last drives the copying move directly.
 * They check what arrives as well as what must stay behind: taken names, unrelated neighbours and
 * entries that cannot be moved.
 */
#include "runner/data_folders.h"

#include "app/downloads/services/download_storage_service.h"
#include "app/utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

using zorvan::runner::moveOlderDataFolder;

namespace {

// An empty optional means the variable was unset, which qgetenv alone can't tell from a variable
// set to nothing.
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

// Each test gets a fresh temporary folder, and the helpers take paths relative to it. An ASSERT
// inside a helper returns from that helper only, so the test itself runs on after the failure.
class DataFolders : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString known() const { return dir.path(); }
    bool exists(const QString &rel) const { return QFileInfo::exists(known() + QLatin1Char('/') + rel); }
    void makeDir(const QString &rel) { ASSERT_TRUE(QDir().mkpath(known() + QLatin1Char('/') + rel)); }
    // Creates the parent folders first, so a nested path needs no makeDir() before it. An existing
    // file is truncated and rewritten.
    void makeFile(const QString &rel, const QByteArray &content = "x")
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(known() + QLatin1Char('/') + rel).path()));
        QFile f(known() + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray read(const QString &rel) const
    {
        QFile f(known() + QLatin1Char('/') + rel);
        // The marker keeps a missing file from comparing equal to an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(DataFolders, OldFolderMovesAndItsEmptyParentGoes)
{
    makeDir(QStringLiteral("com.vexo212/Zorvan/sub"));
    makeFile(QStringLiteral("com.vexo212/Zorvan/sub/data.db"));
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("zorvan/sub/data.db")));
    // The parent held nothing but the moved folder, so it must be gone too.
    EXPECT_FALSE(exists(QStringLiteral("com.vexo212")));
}

TEST_F(DataFolders, ParentWithOtherContentStays)
{
    makeDir(QStringLiteral("com.vexo212/Zorvan"));
    makeDir(QStringLiteral("com.vexo212/Other"));
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("zorvan")));
    // An empty sibling folder is enough to keep the parent.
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
    // The older folder must not be nested inside the existing one either, neither with its parent
    // nor by itself.
    EXPECT_FALSE(exists(QStringLiteral("zorvan/com.vexo212")));
    EXPECT_FALSE(exists(QStringLiteral("zorvan/Zorvan")));
}

TEST_F(DataFolders, AFileAtEitherPlaceStopsTheMove)
{
    makeDir(QStringLiteral("com.vexo212"));
    makeFile(QStringLiteral("com.vexo212/Zorvan"));
    moveOlderDataFolder(known());
    EXPECT_FALSE(exists(QStringLiteral("zorvan")));

    // Clears the first half: a file still holds the name that makeDir() is about to create as a
    // folder.
    QDir(known() + QStringLiteral("/com.vexo212")).removeRecursively();
    makeDir(QStringLiteral("com.vexo212/Zorvan"));
    makeFile(QStringLiteral("zorvan"));
    moveOlderDataFolder(known());
    EXPECT_TRUE(exists(QStringLiteral("com.vexo212/Zorvan")));
}

TEST_F(DataFolders, MissingFoldersAreSkipped)
{
    // Neither an empty path nor a folder that doesn't exist may lead to anything being created.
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
    // Both variables point below the temporary folder before the move and the path lookup, so
    // neither touches the user's own folders.
    qputenv("XDG_DATA_HOME", QFile::encodeName(known() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(known() + QStringLiteral("/config")));
    makeDir(QStringLiteral("data/com.vexo212/Zorvan"));
    makeFile(QStringLiteral("data/com.vexo212/Zorvan/zorvan.db"));
    makeDir(QStringLiteral("config/com.vexo212/Zorvan"));
    makeFile(QStringLiteral("config/com.vexo212/Zorvan/registry"));

    zorvan::runner::moveOlderDataFolders();
    // The expected places come from AppPaths rather than being spelled out, which ties the target
    // of the move to what the application looks up.
    const zorvan::AppPaths platform = zorvan::AppPaths::standard();
    const bool dataFound = QFileInfo::exists(platform.dataRoot() + QStringLiteral("/zorvan.db"));
    const bool settingsFound = QFileInfo::exists(platform.supportDir() + QStringLiteral("/registry"));

    // The results are already held in the two booleans, so the environment is restored before they
    // are checked.
    restoreVariable("XDG_DATA_HOME", savedData);
    restoreVariable("XDG_CONFIG_HOME", savedConfig);
    EXPECT_TRUE(dataFound);
    EXPECT_TRUE(settingsFound);
    EXPECT_FALSE(exists(QStringLiteral("data/com.vexo212")));
    EXPECT_FALSE(exists(QStringLiteral("config/com.vexo212")));
}

// Downloads, their artwork and the IPTV database that an older layout kept
// in the config folder move to the data folder, where the application reads
// them; its settings stay. The stored (relative) path of a download still
// names its file.
TEST_F(DataFolders, DataKeptInTheConfigFolderMovesToTheDataFolder)
{
    const zorvan::AppPaths paths(known());
    // Relative to the data folder, so the same string names the film before the move, behind
    // "support/", and after it.
    const QString movie = QStringLiteral("downloads/Movies/X (2000)/X (2000).mkv");
    makeFile(QStringLiteral("support/") + movie, "film");
    makeFile(QStringLiteral("support/downloads/TV Shows/S/Season 01/S01E01 - A.mkv"), "episode");
    makeFile(QStringLiteral("support/artwork/0123.jpg"), "art");
    makeFile(QStringLiteral("support/iptv/iptv.db"), "db");
    // SQLite's write-ahead log can hold commits that the database file lacks, so the two have to
    // move together.
    makeFile(QStringLiteral("support/iptv/iptv.db-wal"), "wal");
    makeFile(QStringLiteral("support/preferences.json"), "{}");

    zorvan::runner::moveDataOutOfConfigFolder(paths);

    EXPECT_EQ(read(movie), "film");
    EXPECT_EQ(read(QStringLiteral("downloads/TV Shows/S/Season 01/S01E01 - A.mkv")), "episode");
    EXPECT_EQ(read(QStringLiteral("artwork/0123.jpg")), "art");
    EXPECT_EQ(read(QStringLiteral("iptv/iptv.db")), "db");
    EXPECT_EQ(read(QStringLiteral("iptv/iptv.db-wal")), "wal");
    EXPECT_EQ(read(QStringLiteral("support/preferences.json")), "{}");
    for (const char *moved : {"support/downloads", "support/artwork", "support/iptv"})
        EXPECT_FALSE(exists(QString::fromLatin1(moved))) << moved;

    zorvan::DownloadStorageService storage(paths);
    EXPECT_EQ(storage.getReadablePath(movie), known() + QLatin1Char('/') + movie);
    // The absolute form loses its "support" part: <folder>/support/downloads/... resolves to
    // <folder>/downloads/...
    EXPECT_EQ(storage.getReadablePath(known() + QStringLiteral("/support/") + movie),
              known() + QLatin1Char('/') + movie)
            << "an absolute path of the older place is found again";

    // A second start finds nothing to do and changes nothing.
    zorvan::runner::moveDataOutOfConfigFolder(paths);
    EXPECT_EQ(read(movie), "film");
}

// What is already at the new place is never replaced: the older copy of a
// taken name stays where it was, everything else joins the folder.
TEST_F(DataFolders, ANameTakenInTheDataFolderKeepsBothFiles)
{
    // Movies/X exists on both sides, so the folders have to be merged level by level: X.mkv is
    // taken and stays behind, while X_subs and Movies/Y are free and move.
    makeFile(QStringLiteral("downloads/Movies/X/X.mkv"), "new");
    makeFile(QStringLiteral("support/downloads/Movies/X/X.mkv"), "old");
    makeFile(QStringLiteral("support/downloads/Movies/X/X_subs/1.srt"), "subs");
    makeFile(QStringLiteral("support/downloads/Movies/Y/Y.mkv"), "y");
    // A plain file blocks the whole iptv folder, so the database must remain readable at its older
    // place.
    makeFile(QStringLiteral("iptv"), "a file where the folder would go");
    makeFile(QStringLiteral("support/iptv/iptv.db"), "db");

    zorvan::runner::moveDataOutOfConfigFolder(zorvan::AppPaths(known()));

    EXPECT_EQ(read(QStringLiteral("downloads/Movies/X/X.mkv")), "new");
    EXPECT_EQ(read(QStringLiteral("support/downloads/Movies/X/X.mkv")), "old");
    EXPECT_EQ(read(QStringLiteral("downloads/Movies/X/X_subs/1.srt")), "subs");
    EXPECT_EQ(read(QStringLiteral("downloads/Movies/Y/Y.mkv")), "y");
    // Y left nothing behind, so its older folder goes, while the one for X remains with the old
    // film.
    EXPECT_FALSE(exists(QStringLiteral("support/downloads/Movies/Y")));
    EXPECT_EQ(read(QStringLiteral("iptv")), "a file where the folder would go");
    EXPECT_EQ(read(QStringLiteral("support/iptv/iptv.db")), "db");
}

// Between two file systems every file is copied, flushed and put in place
// before its original goes; what cannot be moved stays, and with it its folder.
TEST_F(DataFolders, AMoveBetweenFileSystemsCopiesThenRemoves)
{
    using zorvan::runner::MoveMethod;
    makeFile(QStringLiteral("old/a/b.mkv"), QByteArray(200'000, 'v'));
    makeFile(QStringLiteral("old/c.jpg"), "art");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a copy that
    // ignored the mode would show.
    ASSERT_EQ(::chmod(QFile::encodeName(known() + QStringLiteral("/old/c.jpg")).constData(), 0640), 0);
    // The link target is relative, so after the move it has to resolve to the film below "new",
    // not to the removed original.
    ASSERT_TRUE(QFile::link(QStringLiteral("a/b.mkv"), known() + QStringLiteral("/old/link")));
    // An hour in the past, so that a copy stamped with the current time can't pass for one that
    // kept the time.
    const QDateTime stamp = QFileInfo(known() + QStringLiteral("/old/a/b.mkv")).lastModified().addSecs(-3600);
    {
        // ReadWrite leaves the content in place, where WriteOnly alone would truncate it. The
        // block closes the file before the move starts.
        QFile f(known() + QStringLiteral("/old/a/b.mkv"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    // MoveMethod::copy asks for the copying path outright, so the test needs no second file
    // system.
    EXPECT_TRUE(zorvan::runner::moveEntry(known() + QStringLiteral("/old"), known() + QStringLiteral("/new"),
                                          MoveMethod::copy));
    EXPECT_EQ(read(QStringLiteral("new/a/b.mkv")), QByteArray(200'000, 'v'));
    EXPECT_EQ(QFileInfo(known() + QStringLiteral("/new/a/b.mkv")).lastModified(), stamp);
    EXPECT_EQ(read(QStringLiteral("new/c.jpg")), "art");
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(known() + QStringLiteral("/new/c.jpg")).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(QFileInfo(known() + QStringLiteral("/new/link")).symLinkTarget(),
              known() + QStringLiteral("/new/a/b.mkv"));
    EXPECT_FALSE(exists(QStringLiteral("old")));
    // Temporary names start with a dot, so the listing has to include hidden files to reveal a
    // leftover.
    EXPECT_TRUE(QDir(known() + QStringLiteral("/new/a")).entryList(QDir::Hidden | QDir::Files) == QStringList{"b.mkv"})
            << "no temporary file stays";

    // A move cut short left its temporary file beside the target: it is
    // replaced, the original kept until its copy is in place.
    makeFile(QStringLiteral("old2/d.mkv"), "d");
    // The temporary name is the target's own between "." and ".moving", so d.mkv gives
    // .d.mkv.moving. Its content "half" differs from "d", which shows whether the stale piece was
    // taken over.
    makeFile(QStringLiteral("new2/.d.mkv.moving"), "half");
    // A named pipe is neither file, folder nor link and has no stored content to copy, so it
    // stands for an entry that cannot be moved.
    ASSERT_EQ(::mkfifo(QFile::encodeName(known() + QStringLiteral("/old2/pipe")).constData(), 0600), 0);
    // False means that something stayed behind, not that nothing moved: d.mkv still arrives and
    // its original goes, while the pipe keeps old2 in place.
    EXPECT_FALSE(zorvan::runner::moveEntry(known() + QStringLiteral("/old2"), known() + QStringLiteral("/new2"),
                                           MoveMethod::copy));
    EXPECT_EQ(read(QStringLiteral("new2/d.mkv")), "d");
    EXPECT_FALSE(exists(QStringLiteral("new2/.d.mkv.moving")));
    EXPECT_FALSE(exists(QStringLiteral("old2/d.mkv")));
    EXPECT_TRUE(exists(QStringLiteral("old2/pipe"))) << "what cannot be moved stays, with its folder";
}

} // namespace
