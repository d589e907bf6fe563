#include "app/services/playback/scrub_frames.h"
#include "tests/support/coro.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;
using zorvan::test::runTask;

namespace {

// A BIF file of `frames` (timestamp in units, image bytes) with the given timestamp unit.
QByteArray bifFile(const QList<std::pair<quint32, QByteArray>> &frames, quint32 unitMs = 0)
{
    QByteArray file("\x89\x42\x49\x46\x0d\x0a\x1a\x0a", 8);
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    file += u32(0) + u32(quint32(frames.size())) + u32(unitMs);
    file += QByteArray(64 - file.size(), '\0');
    quint32 offset = 64 + 8 * quint32(frames.size() + 1);
    QByteArray data;
    for (const auto &[timestamp, bytes] : frames) {
        file += u32(timestamp) + u32(offset);
        offset += quint32(bytes.size());
        data += bytes;
    }
    file += u32(0xffffffffu) + u32(offset);
    return file + data;
}

QByteArray bytesOf(const std::optional<ScrubFrame> &frame)
{
    return frame ? std::get<BytesScrubFrame>(*frame).bytes : QByteArray("none");
}

} // namespace

TEST(ScrubFramesTest, BifFrameIsTheLastAtOrBeforeThePosition)
{
    const std::optional<BifThumbnails> bif =
            BifThumbnails::parse(bifFile({{1, "one"}, {2, "two"}, {4, "four"}}, 10'000), 1.5);
    ASSERT_TRUE(bif);
    EXPECT_EQ(bif->frameCount(), 3);
    struct Case
    {
        PlayerDuration at;
        QByteArray bytes;
    };
    for (const Case &c : {Case{0s, "none"}, Case{9999ms, "none"}, Case{10s, "one"}, Case{29s, "two"}, Case{40s, "four"},
                          Case{10h, "four"}}) {
        EXPECT_EQ(bytesOf(bif->frameAt(c.at)), c.bytes) << c.at.count();
    }
    EXPECT_EQ(scrubFrameAspectRatio(*bif->frameAt(10s)), 1.5);
    // One frame is one buffer: looking it up again gives the same key.
    EXPECT_EQ(scrubFrameKey(*bif->frameAt(10s)), scrubFrameKey(*bif->frameAt(15s)));
    EXPECT_NE(scrubFrameKey(*bif->frameAt(10s)), scrubFrameKey(*bif->frameAt(20s)));

    // Without a unit the timestamps are seconds; without a ratio frames are 16:9.
    const std::optional<BifThumbnails> seconds = BifThumbnails::parse(bifFile({{5, "a"}}));
    ASSERT_TRUE(seconds);
    EXPECT_EQ(bytesOf(seconds->frameAt(5s)), "a");
    EXPECT_EQ(scrubFrameAspectRatio(*seconds->frameAt(5s)), 16.0 / 9.0);
}

TEST(ScrubFramesTest, MalformedBifIsRefused)
{
    QByteArray truncated = bifFile({{1, "one"}, {2, "two"}});
    truncated.chop(2);
    QByteArray wrongMagic = bifFile({{1, "one"}});
    wrongMagic[1] = 'X';
    QByteArray tooManyEntries = bifFile({{1, "one"}});
    qToLittleEndian<quint32>(1'000'000, tooManyEntries.data() + 12);
    for (const QByteArray &file : {truncated, wrongMagic, tooManyEntries, QByteArray("short")})
        EXPECT_FALSE(BifThumbnails::parse(file));
}

TEST(ScrubFramesTest, TrickplayTilesLocateTheThumbnailAndFetchTheNextSheetAhead)
{
    const TrickplayInfo info{
            .width = 320, .height = 180, .tileWidth = 10, .tileHeight = 10, .thumbnailCount = 250, .interval = 10'000};
    QStringList made;
    QStringList prefetched;
    TrickplayTiles tiles(
            info,
            [&](int sheet) {
                made << QString::number(sheet);
                return QStringLiteral("sheet-%1").arg(sheet);
            },
            [&](const QString &source) { prefetched << source; });
    struct Case
    {
        PlayerDuration at;
        QString sheet;
        int column;
        int row;
    };
    for (const Case &c : {Case{0s, "sheet-0", 0, 0}, Case{125s, "sheet-0", 2, 1}, Case{1010s, "sheet-1", 1, 0},
                          Case{10h, "sheet-2", 9, 4}, Case{-5s, "sheet-0", 0, 0}}) {
        const std::optional<ScrubFrame> frame = tiles.frameAt(c.at);
        ASSERT_TRUE(frame);
        const auto &tile = std::get<SheetScrubFrame>(*frame);
        EXPECT_EQ(tile.sheetSource, c.sheet) << c.at.count();
        EXPECT_EQ(tile.column, c.column);
        EXPECT_EQ(tile.row, c.row);
        EXPECT_EQ(tile.columns, 10);
        EXPECT_EQ(tile.tileSize, QSize(320, 180));
    }
    EXPECT_DOUBLE_EQ(scrubFrameAspectRatio(*tiles.frameAt(0s)), 320.0 / 180.0);
    // Forward into sheet 1 fetches 2 ahead; into the last sheet and back into the first, nothing.
    EXPECT_EQ(prefetched, QStringList({"sheet-2"}));
    EXPECT_EQ(made, QStringList({"0", "1", "2"})) << "each sheet's source is made once";

    tiles.dispose();
    EXPECT_FALSE(tiles.frameAt(0s));
    TrickplayTiles empty(
            {.width = 320, .height = 180, .tileWidth = 10, .tileHeight = 10, .thumbnailCount = 0, .interval = 10'000},
            [](int) { return QString(); });
    EXPECT_FALSE(empty.frameAt(0s));
}

// What the player screen opens from its server's answer: frames only where
// the index file parses or a tile set exists; a failed download is no frames.
TEST(ScrubFramesTest, AFrameSourceOpensFromWhatTheServerOffers)
{
    const auto bifSource = [](std::function<std::optional<QByteArray>()> body) {
        ScrubPreviewSource source{.kind = QStringLiteral("bif")};
        source.fetchBytes = [body]() -> QCoro::Task<std::optional<QByteArray>> { co_return body(); };
        return source;
    };
    const std::shared_ptr<ScrubFrameSource> bif =
            runTask(ScrubFrameSource::open(bifSource([] {
                                               return bifFile({{0, "zero"}, {2, "two"}});
                                           }),
                                           2.0));
    ASSERT_TRUE(bif);
    EXPECT_TRUE(bif->isAvailable());
    const std::optional<ScrubFrame> frame = bif->frameAt(PlayerDuration(2500ms));
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::get<BytesScrubFrame>(*frame).bytes, QByteArray("two"));
    EXPECT_DOUBLE_EQ(scrubFrameAspectRatio(*frame), 2.0);
    bif->dispose();
    EXPECT_FALSE(bif->isAvailable());
    EXPECT_FALSE(bif->frameAt(PlayerDuration(2500ms)));

    EXPECT_FALSE(runTask(ScrubFrameSource::open(bifSource([] { return std::nullopt; }))));
    EXPECT_FALSE(runTask(ScrubFrameSource::open(bifSource([] { return QByteArray(); }))));
    EXPECT_FALSE(runTask(ScrubFrameSource::open(bifSource([] { return QByteArray("not an index"); }))));
    EXPECT_FALSE(runTask(ScrubFrameSource::open(
            bifSource([]() -> std::optional<QByteArray> { throw std::runtime_error("connection reset"); }))));
    EXPECT_FALSE(runTask(ScrubFrameSource::open(ScrubPreviewSource{.kind = QStringLiteral("bif")})));

    ScrubPreviewSource tiles{.kind = QStringLiteral("trickplay")};
    tiles.trickplay = TrickplayInfo{
            .width = 320, .height = 180, .tileWidth = 10, .tileHeight = 10, .thumbnailCount = 250, .interval = 10'000};
    tiles.sheetUrl = [](int sheet) { return QStringLiteral("http://127.0.0.1/t/%1.jpg").arg(sheet); };
    const std::shared_ptr<ScrubFrameSource> sheets = runTask(ScrubFrameSource::open(tiles));
    ASSERT_TRUE(sheets);
    const std::optional<ScrubFrame> tile = sheets->frameAt(PlayerDuration(1010s));
    ASSERT_TRUE(tile);
    EXPECT_EQ(std::get<SheetScrubFrame>(*tile).sheetSource, QStringLiteral("http://127.0.0.1/t/1.jpg"));
    tiles.trickplay->thumbnailCount = 0;
    EXPECT_FALSE(runTask(ScrubFrameSource::open(tiles)));
}
