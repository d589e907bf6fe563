/*
 * Exercises a writer that collects content in a temporary file beside its target and puts it in
 * place on commit. A table of scripted uses runs against a target that already holds "old", and
 * afterwards both the content and the folder listing are checked. Full disks are imitated with a
 * process-wide file size limit, which the tests hold only as long as the failing write needs it.
 * The second test looks at permissions and at a link planted under the temporary name.
 */
#include "app/utils/durable_file.h"

#include "app/utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace zorvan;

namespace {

// Files this process writes may grow to `bytes` and no further while it
// lives: a write past it fails (EFBIG), as one on a full disk does.
class DurableFileSizeLimit
{
public:
    // SIGXFSZ would end the process by default, so it is ignored before the limit drops; only then
    // does a write past the limit return an error.
    explicit DurableFileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard one stays, because a process without privileges
        // could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit is lifted while the signal is still ignored.
    ~DurableFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

QByteArray durableFileContent(const QString &path)
{
    QFile file(path);
    // The marker text tells a file that cannot be opened from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Whatever becomes of a writer, the target holds its old content or the whole
// new one, and no temporary file stays behind.
TEST(DurableFileWriter, TheTargetHoldsTheOldOrTheWholeNewContent)
{
    struct Case
    {
        const char *name;
        std::function<void(DurableFileWriter &)> use;
        // Whether a FileSystemError must escape from `use`.
        bool fails;
        QByteArray expected;
    };
    const Case cases[] = {
            {"committed in chunks",
             [](DurableFileWriter &w) {
                 w.write("new ");
                 w.write("content");
                 w.commit();
             },
             false, "new content"},
            {"discarded",
             [](DurableFileWriter &w) {
                 w.write("new content");
                 w.discard();
             },
             false, "old"},
            {"dropped uncommitted", [](DurableFileWriter &w) { w.write("new content"); }, false, "old"},
            {"a write that fails",
             [](DurableFileWriter &w) {
                 // "new content" has 11 bytes, so a limit of 4 stops it part way.
                 const DurableFileSizeLimit limit(4);
                 w.write("new content");
             },
             true, "old"},
            {"committed after its write failed",
             [](DurableFileWriter &w) {
                 {
                     const DurableFileSizeLimit limit(4);
                     EXPECT_THROW(w.write("new content"), FileSystemError);
                 }
                 // The limit is gone by now and the disk has room again, yet the commit must still
                 // fail: the content is incomplete.
                 w.commit();
             },
             true, "old"},
            {"created only when absent",
             [](DurableFileWriter &w) {
                 w.write("new content");
                 // An existing target is an ordinary outcome here, reported by the return value
                 // and not by an exception.
                 EXPECT_FALSE(w.commitIfAbsent());
             },
             false, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("store.json"));
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        bool failed = false;
        try {
            // The writer lives inside the try block, so its destructor has run before the folder
            // is listed, also when `use` throws.
            DurableFileWriter writer(target);
            EXPECT_TRUE(writer.temporaryPath().startsWith(target + QStringLiteral(".tmp-")));
            c.use(writer);
        } catch (const FileSystemError &) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(durableFileContent(target), c.expected);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("store.json")});
    }
}

// A committed file is its owner's alone; one made where nothing was is
// created; a file or link standing at a given temporary name is replaced,
// never written through.
TEST(DurableFileWriter, CommittedFilesAreOwnerOnlyAndAPlantedLinkIsNotFollowed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("media.bin"));
    {
        DurableFileWriter writer(target);
        writer.write("first");
        EXPECT_TRUE(writer.commitIfAbsent());
    }
    EXPECT_EQ(durableFileContent(target), "first");
    struct stat info
    {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // Only the permission bits are compared; st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QString victim = folder.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }
    const QString temporary = target + QStringLiteral(".download");
    // Were the temporary name opened through this link, "second" would land in the victim.
    ASSERT_TRUE(QFile::link(victim, temporary));
    {
        DurableFileWriter writer(target, temporary);
        writer.write("second");
        writer.commit();
    }
    EXPECT_EQ(durableFileContent(target), "second");
    EXPECT_EQ(durableFileContent(victim), "untouched");
    // This check follows links, and the victim still exists, so a link left behind would be
    // noticed.
    EXPECT_FALSE(QFileInfo::exists(temporary));
}
