#include "app/utils/app_paths.h"

#include "app/utils/errors.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace zorvan;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st
    {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

} // namespace

// The folder for short-lived files (the player's shaders among them) is this
// user's own, below the cache folder, never a shared one another account
// could have made first.
TEST(AppPaths, TheTemporaryFolderIsOurOwnBelowTheCacheFolder)
{
    test::TempDataRoot root;
    const AppPaths paths = root.paths();
    const QString temp = paths.tempDir();
    EXPECT_EQ(temp, paths.cacheDir() + QStringLiteral("/tmp"));
    EXPECT_FALSE(temp.startsWith(QDir::tempPath() + QStringLiteral("/zorvan")));
    EXPECT_TRUE(S_ISDIR(modeOf(temp)));
    EXPECT_EQ(modeOf(temp) & 0777, 0700);
    EXPECT_EQ(QFileInfo(temp).ownerId(), ::geteuid());

    // A link planted in its place (to a folder someone else reads) is not followed.
    QDir(temp).removeRecursively();
    QTemporaryDir planted;
    ASSERT_TRUE(QFile::link(planted.path(), temp));
    EXPECT_EQ(paths.tempDir(), temp);
    EXPECT_FALSE(S_ISLNK(modeOf(temp)));
    EXPECT_TRUE(S_ISDIR(modeOf(temp)));
    EXPECT_TRUE(QDir(planted.path()).exists());

    // An open folder of ours is closed to others.
    ::chmod(QFile::encodeName(temp).constData(), 0777);
    paths.tempDir();
    EXPECT_EQ(modeOf(temp) & 0777, 0700);
}

TEST(AppPaths, ATemporaryFolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    test::TempDataRoot root;
    const AppPaths paths = root.paths();
    const QString temp = paths.tempDir();
    ASSERT_EQ(::chown(QFile::encodeName(temp).constData(), 65534, 65534), 0);
    try {
        paths.tempDir();
        FAIL() << "accepted";
    } catch (const FileSystemError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The folder ") + temp + QStringLiteral(" belongs to another user"));
    }
}
