/*
 * Runs SubtitleFontLoader over a temporary cache directory and checks what ends up on disk:
 * contents, permission bits, links and modification time. The fixture's reader serves bytes picked
 * by the test and counts its calls. A loader keeps its first result, so a new process is imitated
 * by building another loader over the same directory. Failures are read back from the shared
 * in-memory log, which the fixture empties before a test starts.
 */
#include "app/mpv/subtitle_font_loader.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zorvan {
namespace {

using test::permissionBits;
using test::readFile;

// Enough of a TrueType file for the checks: the sfnt version, then filler.
QByteArray fakeFont(char fill)
{
    // The length 4 has to be given: the literal starts with a zero byte, so without it the version
    // would come out empty. With the filler a font is 64 bytes.
    return QByteArray("\x00\x01\x00\x00", 4) + QByteArray(60, fill);
}

class SubtitleFontLoaderTest : public ::testing::Test
{
protected:
    // The log is static and outlives a fixture, so entries of an earlier test would otherwise make
    // warned() true.
    SubtitleFontLoaderTest() { MemoryLogOutput::clearLogs(); }

    // A reader serving `fonts` by asset name and counting its reads.
    SubtitleFontLoader::AssetReader reader(QList<QByteArray> fonts)
    {
        // The list is captured by value and may go away before the loader does; the fixture is
        // captured by pointer and must outlive it.
        return [this, fonts](const QString &name) {
            ++reads;
            const auto &assets = SubtitleFontLoader::fontAssets();
            // The position in fontAssets() picks the entry of the list; value() gives an empty
            // array when the list is shorter.
            for (qsizetype i = 0; i < assets.size(); ++i) {
                if (assets[i].assetName == name)
                    return fonts.value(i);
            }
            throw FileSystemError(QStringLiteral("no asset ") + name);
        };
    }
    QString folder() const { return QDir(root.paths().cacheDir()).filePath(QStringLiteral("subtitle_fonts")); }
    QString file(int i) const { return QDir(folder()).filePath(SubtitleFontLoader::fontAssets()[i].fileName); }
    bool warned() const
    {
        for (const LogEntry &e : MemoryLogOutput::getLogs())
            if (e.message.contains(QStringLiteral("Failed to load subtitle font")))
                return true;
        return false;
    }

    test::TempDataRoot root;
    int reads = 0;
};

TEST_F(SubtitleFontLoaderTest, CopiesOnceIntoAPrivateFolderAndKeepsGoodCopies)
{
    const QList<QByteArray> fonts{fakeFont('a'), fakeFont('b')};
    SubtitleFontLoader loader(root.paths().cacheDir(), reader(fonts));
    EXPECT_EQ(test::runTask(loader.loadSubtitleFont()), folder());
    EXPECT_EQ(test::runTask(loader.loadSubtitleFont()), folder());
    // Two fonts, one read each. A second load that read again would make it 4.
    EXPECT_EQ(reads, 2); // one load for the process
    EXPECT_EQ(permissionBits(folder()), 0700);
    EXPECT_EQ(permissionBits(file(0)), 0600);
    EXPECT_EQ(readFile(file(0)), fonts[0]);
    EXPECT_EQ(readFile(file(1)), fonts[1]);

    // The next process finds good copies and leaves them as they are.
    const QDateTime written = QFileInfo(file(0)).lastModified();
    ::chmod(QFile::encodeName(file(0)).constData(), 0400); // a rewrite would replace the file, mode and all
    SubtitleFontLoader next(root.paths().cacheDir(), reader(fonts));
    EXPECT_EQ(test::runTask(next.loadSubtitleFont()), folder());
    EXPECT_EQ(permissionBits(file(0)), 0400);
    EXPECT_EQ(QFileInfo(file(0)).lastModified(), written);
    EXPECT_FALSE(warned());
}

TEST_F(SubtitleFontLoaderTest, AlteredCopiesAndPlantedLinksAreReplaced)
{
    const QList<QByteArray> fonts{fakeFont('a'), fakeFont('b')};
    // The folder exists beforehand with the mode the umask gives it, so the 0700 expected below
    // has to be set on an existing folder too.
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile truncated(file(0));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // 10 of 64 bytes keep a valid version at the start, so looking at the header alone would
    // accept this copy.
    truncated.write(fonts[0].left(10));
    truncated.close();
    const QString elsewhere = QDir(root.path()).filePath(QStringLiteral("elsewhere"));
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    // Writing through the link would put the font into "elsewhere" and leave the link in place;
    // both are checked below.
    ASSERT_TRUE(QFile::link(elsewhere, file(1)));

    SubtitleFontLoader loader(root.paths().cacheDir(), reader(fonts));
    EXPECT_EQ(test::runTask(loader.loadSubtitleFont()), folder());
    EXPECT_EQ(readFile(file(0)), fonts[0]);
    EXPECT_FALSE(QFileInfo(file(1)).isSymLink());
    EXPECT_EQ(readFile(file(1)), fonts[1]);
    EXPECT_EQ(readFile(elsewhere), "keep");
    EXPECT_EQ(permissionBits(folder()), 0700);
}

TEST_F(SubtitleFontLoaderTest, ABrokenAssetIsRefusedAndNothingStoredChanges)
{
    const QList<QByteArray> good{fakeFont('a'), fakeFont('b')};
    SubtitleFontLoader first(root.paths().cacheDir(), reader(good));
    ASSERT_TRUE(test::runTask(first.loadSubtitleFont()));

    const struct
    {
        const char *name;
        QByteArray second;
        const char *error;
    } cases[] = {
            {"not a font", QByteArray("<html>not a font</html>"), "is not a TrueType or OpenType font"},
            {"empty", QByteArray(), "is not a TrueType or OpenType font"},
            {"too large", fakeFont('c') + QByteArray(SubtitleFontLoader::kMaxFontBytes, 'c'), "is larger than 64 MiB"},
    };
    // In "too large" the data begins as a valid font and exceeds the limit by the 64 bytes of
    // fakeFont, so only the size can refuse it.
    for (const auto &c : cases) {
        MemoryLogOutput::clearLogs();
        // The first font is valid but differs from the stored one ('z' against 'a'). Writing it
        // before the second was checked would show up in file(0).
        SubtitleFontLoader loader(root.paths().cacheDir(), reader({fakeFont('z'), c.second}));
        EXPECT_FALSE(test::runTask(loader.loadSubtitleFont())) << c.name;
        EXPECT_FALSE(test::runTask(loader.loadSubtitleFont())) << c.name; // never retried
        EXPECT_TRUE(warned()) << c.name;
        // The reason is in the entry's optional error field, apart from the message warned() looks
        // at.
        bool named = false;
        for (const LogEntry &e : MemoryLogOutput::getLogs())
            named = named || e.error.value_or(QString()).contains(QString::fromUtf8(c.error));
        EXPECT_TRUE(named) << c.name;
        EXPECT_EQ(readFile(file(0)), good[0]) << c.name; // checked before anything is written
        EXPECT_EQ(readFile(file(1)), good[1]) << c.name;
    }
    EXPECT_THROW(SubtitleFontLoader::readBundledAsset(QStringLiteral("assets/missing.ttf")), FileSystemError);
}

} // namespace
} // namespace zorvan
