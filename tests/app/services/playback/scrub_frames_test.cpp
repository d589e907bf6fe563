/*
 * Checks how a playback position turns into a preview picture by two routes. One loads a whole BIF
 * file in a single fetch and hands out byte ranges of it as frames; the other computes which tile
 * of which trickplay sheet covers the position and hands out a shared image loader with the tile's
 * column and row. The BIF tests feed small built files through a fake fetch, so parsing, lookup
 * and failures need no network. The final sheet test scrubs against a loopback server and counts
 * requests per sheet to pin down what is fetched ahead. In both routes dispose ends the lookups.
 */
#include "app/services/playback/scrub_frames.h"

#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"
#include "tests/app/services/playback/bif_file.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;
using zorvan::test::bifFile;
using zorvan::test::runTask;

namespace {

// Missing frames read as "none", so a failed lookup shows up as a plain mismatch. std::get throws
// if the frame is a sheet frame, which makes this usable for BIF frames only.
QByteArray bytesOf(const std::optional<ScrubFrame> &frame)
{
    return frame ? std::get<BytesScrubFrame>(*frame).bytes : QByteArray("none");
}

// Joins content and time of each frame into one string, such as "bb@1000", so a single list
// comparison covers order, bytes and timestamps.
QStringList imagesOf(const QList<BifThumbnailService::Frame> &frames)
{
    QStringList images;
    for (const BifThumbnailService::Frame &frame : frames)
        images << QString::fromLatin1(frame.imageBytes) + u'@' + QString::number(frame.timestampMs);
    return images;
}

// The bytes are captured by value, so the returned function can be stored and called after the
// argument is gone. Copying a QByteArray only shares its buffer, which the test on frames viewing
// the file depends on.
BifThumbnailService::FetchBytes answering(std::optional<QByteArray> bytes)
{
    return [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return std::optional<QByteArray>(bytes); };
}

// A BIF file whose index entry `entry` points at `offset` instead.
QByteArray withOffset(QByteArray file, int entry, quint32 offset)
{
    // The index follows a 64 byte header with 8 bytes per entry: the timestamp first, then the
    // offset. For entry 1 the replaced bytes are 76 to 79.
    file.replace(64 + 8 * entry + 4, 4, test::littleEndian32(offset));
    return file;
}

} // namespace

TEST(BifThumbnailServiceTest, LookupGivesTheLastFrameAtOrBeforeThePositionAndTheFirstBeforeAll)
{
    BifThumbnailService bif;
    runTask(bif.load(answering(bifFile({{0, "zero"}, {1, "one"}, {2, "two"}})), 1.5));
    ASSERT_TRUE(bif.isAvailable());
    struct Case
    {
        PlayerDuration at;
        QByteArray bytes;
    };
    // Multiplier 0 reads as 1000 ms.
    for (const Case &c : {Case{-200ms, "zero"}, Case{0ms, "zero"}, Case{999ms, "zero"}, Case{1000ms, "one"},
                          Case{1500ms, "one"}, Case{2000ms, "two"}, Case{10h, "two"}}) {
        EXPECT_EQ(bytesOf(bif.getFrame(c.at)), c.bytes) << c.at.count();
    }
    // The ratio is the one given to load as its second argument; the file itself does not supply
    // it.
    EXPECT_EQ(scrubFrameAspectRatio(*bif.getFrame(0ms)), 1.5);
    // One frame is always the same bytes, another one other bytes.
    EXPECT_EQ(scrubFrameKey(*bif.getFrame(1000ms)), scrubFrameKey(*bif.getFrame(1999ms)));
    // 1000 ms and 1999 ms both fall on "one" and share a key, while 2000 ms is the first position
    // of "two".
    EXPECT_NE(scrubFrameKey(*bif.getFrame(1000ms)), scrubFrameKey(*bif.getFrame(2000ms)));

    // With a multiplier of 2 the entry time 5 means 10 ms, so 9 ms still lies before the first
    // frame and gets it all the same. No ratio is passed to load here, which leaves the default of
    // 16:9.
    BifThumbnailService seconds;
    runTask(seconds.load(answering(bifFile({{5, "a"}}, 2))));
    EXPECT_EQ(bytesOf(seconds.getFrame(9ms)), "a");
    EXPECT_EQ(scrubFrameAspectRatio(*seconds.getFrame(0ms)), 16.0 / 9.0);

    // Both lookups are asked for a position that had a frame before, so the empty answers come
    // from dispose alone.
    bif.dispose();
    EXPECT_FALSE(bif.isAvailable());
    EXPECT_EQ(bif.getFrame(1500ms), std::nullopt);
    EXPECT_EQ(bif.getThumbnail(1500ms), std::nullopt);
}

TEST(BifThumbnailServiceTest, MalformedFilesGiveNoFramesAndBadEntriesAreSkipped)
{
    const QByteArray good = bifFile({{0, "aa"}, {1, "bb"}, {2, "cc"}});
    // The image count sits at byte 12. The index has one entry more than there are images, so in
    // 32 bit arithmetic 0xffffffff + 1 would wrap to 0 and the index would seem to fit.
    QByteArray hugeCount = good;
    hugeCount.replace(12, 4, test::littleEndian32(0xffffffffu));
    QByteArray oneTooMany = bifFile({});
    // N = 1 needs 72 + 8 bytes: 80 bytes hold the header and one entry only.
    oneTooMany.replace(12, 4, test::littleEndian32(1));
    QByteArray badMagic = good;
    badMagic[3] = 'X';
    struct Case
    {
        const char *name;
        QByteArray file;
        QStringList images;
    };
    // The images of `good` start behind four index entries, at 64 + 8 * 4 = 96, and are two bytes
    // long: they lie at 96, 98 and 100, and the file ends at 102. Moving entry 1 to 100 stretches
    // image 0 over "aabb". Moving entry 2 to 112 makes image 1 run from 98 to 112 and image 2 from
    // 112 back to 102, so only image 0 is left.
    const Case cases[] = {
            {"well formed", good, {"aa@0", "bb@1000", "cc@2000"}},
            {"empty", QByteArray(), {}},
            {"shorter than the header", good.left(63), {}},
            {"another magic byte", badMagic, {}},
            {"N = 0xffffffff runs past the end", hugeCount, {}},
            {"N + 1 entries do not fit", oneTooMany, {}},
            {"no images", bifFile({}), {}},
            // Entry 1 starts where entry 2 does: image 1 is empty and skipped,
            // image 0 now runs up to image 2.
            {"an offset not below the next", withOffset(good, 1, 64 + 8 * 4 + 4), {"aabb@0", "cc@2000"}},
            // Entry 2 starts past the file's end: image 1 ends past it, image 2 is backwards.
            {"an offset past the end", withOffset(good, 2, quint32(good.size() + 10)), {"aa@0"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imagesOf(BifThumbnailService::parseBifBytes(c.file)), c.images) << c.name;
}

TEST(BifThumbnailServiceTest, FramesViewTheFileAndOutliveTheSource)
{
    // Declared outside the inner block so that it is still there when both the service and the
    // file variable are gone.
    std::optional<ScrubFrame> held;
    const char *fileStart = nullptr;
    qsizetype fileSize = 0;
    {
        QByteArray file = bifFile({{0, "first image"}, {1, "second image"}});
        // The address is noted before the move. Moving and sharing a QByteArray keep its buffer in
        // place, so it stays comparable as long as nobody makes a deep copy.
        fileStart = file.constData();
        fileSize = file.size();
        BifThumbnailService bif;
        runTask(bif.load(answering(std::move(file))));
        held = bif.getFrame(1s);
        ASSERT_TRUE(held);
        bif.dispose();
    }
    // The downloaded buffer itself, not a copy, and still alive.
    const QByteArray &bytes = std::get<BytesScrubFrame>(*held).bytes;
    // Both ends of the frame are checked against the file's range; a copied image would have its
    // own allocation outside it.
    EXPECT_GE(bytes.constData(), fileStart);
    EXPECT_LE(bytes.constData() + bytes.size(), fileStart + fileSize);
    EXPECT_EQ(bytes, QByteArray("second image"));
}

TEST(BifThumbnailServiceTest, LoadFailuresLeaveNoFramesWithOneWarning)
{
    struct Case
    {
        const char *name;
        BifThumbnailService::FetchBytes fetch;
        QString warning; // empty: none
    };
    // One byte past the limit, 209715200 + 1, which is the number the expected warning quotes.
    QByteArray oversized(BifThumbnailService::maxFileBytes + 1, '\0');
    const Case cases[] = {
            {"no file", answering(std::nullopt), {}},
            {"an empty file", answering(QByteArray()), {}},
            {"not a BIF file", answering(QByteArray("not an index")), {}},
            {"one byte over 200 MiB", answering(std::move(oversized)),
             QStringLiteral("BIF file too large (209715201 bytes), skipping")},
            {"a failed download",
             []() -> QCoro::Task<std::optional<QByteArray>> {
                 throw std::runtime_error("connection reset");
                 // Never reached, but a co_return is what makes this lambda a coroutine. The
                 // exception is therefore stored in the task and surfaces when the task is
                 // awaited, as with a real download, and not at the call.
                 co_return std::nullopt;
             },
             QStringLiteral("BIF download/parse failed")},
    };
    for (const Case &c : cases) {
        // The log is shared by the whole process, so warnings of the previous case would otherwise
        // be counted again.
        MemoryLogOutput::clearLogs();
        BifThumbnailService bif;
        runTask(bif.load(c.fetch));
        EXPECT_FALSE(bif.isAvailable()) << c.name;
        EXPECT_EQ(bif.getFrame(0ms), std::nullopt) << c.name;
        int warnings = 0;
        // Counting only warnings that mention BIF keeps unrelated log lines out, and comparing
        // with exactly 1 also catches a failure that is reported twice.
        for (const LogEntry &entry : MemoryLogOutput::getLogs())
            warnings += entry.level == LogLevel::warning && entry.message.contains(u"BIF") ? 1 : 0;
        EXPECT_EQ(warnings, c.warning.isEmpty() ? 0 : 1) << c.name;
        if (!c.warning.isEmpty())
            EXPECT_TRUE(test::logged(LogLevel::warning, c.warning)) << c.name;
    }
    // The factory gives a null pointer when nothing could be loaded, so its callers test the
    // pointer and need not ask isAvailable.
    EXPECT_EQ(runTask(BifThumbnailService::loaded(answering(std::nullopt))), nullptr);
}

TEST(BifThumbnailServiceTest, ExactlyTwoHundredMebibytesAreRead)
{
    QByteArray file = bifFile({{0, "only"}});
    // The padding comes after the last image's end as the index states it, so it changes the file
    // size but not the frame, which still reads "only".
    file.append(QByteArray(BifThumbnailService::maxFileBytes - file.size(), '\0'));
    ASSERT_EQ(file.size(), 209'715'200);
    const std::shared_ptr<BifThumbnailService> bif = runTask(BifThumbnailService::loaded(answering(std::move(file))));
    ASSERT_TRUE(bif);
    EXPECT_EQ(bytesOf(bif->getFrame(5s)), "only");
}

// The limit of 160 is inclusive: {160, 120} gives 160. When every width is below it, as in {100,
// 150}, the largest one wins, and an empty map gives no service at all.
TEST(JellyfinTrickplayServiceTest, ChoosesTheSmallestWidthOfAtLeast160ElseTheLargest)
{
    test::JellyfinClientFixture jellyfin;
    // QMap orders its keys, so the order in which a case lists its widths has no influence on the
    // choice.
    auto widths = [](QList<int> list) {
        QMap<int, TrickplayInfo> map;
        for (int w : list)
            map.insert(w, TrickplayInfo{w, w / 2, 10, 10, 100, 1000});
        return map;
    };
    struct Case
    {
        QList<int> widths;
        std::optional<int> chosen;
    };
    for (const Case &c : {Case{{120, 320, 480}, 320}, Case{{100, 150}, 150}, Case{{160, 120}, 160}, Case{{480}, 480},
                          Case{{}, std::nullopt}}) {
        const std::shared_ptr<JellyfinTrickplayService> service = JellyfinTrickplayService::create(
                jellyfin.client->requests(), QStringLiteral("i1"), widths(c.widths), {});
        EXPECT_EQ(service ? std::optional(service->info().width) : std::nullopt, c.chosen);
        if (service)
            EXPECT_TRUE(service->sheetUrlFor(2).contains(QStringLiteral("/Trickplay/%1/2.jpg?").arg(*c.chosen)));
    }
}

TEST(JellyfinTrickplayServiceTest, AddressesTheTileOfAPosition)
{
    // A sheet holds 10 * 10 = 100 tiles of 10 s each, so 250 thumbnails fill sheets 0 and 1 and
    // half of sheet 2.
    const TrickplayInfo info{
            .width = 320, .height = 180, .tileWidth = 10, .tileHeight = 10, .thumbnailCount = 250, .interval = 10'000};
    JellyfinTrickplayService tiles(info,
                                   [](int sheet) { return QStringLiteral("http://127.0.0.1:1/%1.jpg").arg(sheet); });
    struct Case
    {
        PlayerDuration at;
        TrickplayTileLocation location;
    };
    const QSize tile(320, 180);
    // 1234 s is thumbnail 123: sheet 1 with 23 left over, thus column 3 of row 2. 5000 s would be
    // thumbnail 500 and is held at the last one, 249, which is column 9 of row 4 on sheet 2.
    // Negative positions are held at thumbnail 0.
    for (const Case &c : {Case{1234s, {1, 3, 2, 10, 10, tile}}, Case{5000s, {2, 9, 4, 10, 10, tile}},
                          Case{-5s, {0, 0, 0, 10, 10, tile}}, Case{9999ms, {0, 0, 0, 10, 10, tile}},
                          Case{10s, {0, 1, 0, 10, 10, tile}}, Case{100h, {2, 9, 4, 10, 10, tile}}}) {
        EXPECT_EQ(tiles.tileLocationFor(c.at), std::optional(c.location)) << c.at.count();
    }
    const std::optional<ScrubFrame> frame = tiles.getFrame(1234s);
    ASSERT_TRUE(frame);
    const auto &sheet = std::get<SheetScrubFrame>(*frame);
    EXPECT_EQ(sheet.image->url(), QStringLiteral("http://127.0.0.1:1/1.jpg"));
    EXPECT_EQ(sheet.image->source(), QStringLiteral("image://artwork/http://127.0.0.1:1/1.jpg"));
    EXPECT_EQ(std::tuple(sheet.column, sheet.row, sheet.columns, sheet.rows), std::tuple(3, 2, 10, 10));
    EXPECT_DOUBLE_EQ(scrubFrameAspectRatio(*frame), 320.0 / 180.0);
    // One loader per sheet.
    EXPECT_EQ(std::get<SheetScrubFrame>(*tiles.getFrame(1100s)).image, sheet.image);

    // In turn no thumbnails, no interval and no columns. The interval and the columns are divisors
    // in the tile computation, so these values have to be turned away before any arithmetic.
    for (const TrickplayInfo &broken : {TrickplayInfo{320, 180, 10, 10, 0, 1000}, TrickplayInfo{320, 180, 10, 10, 5, 0},
                                        TrickplayInfo{320, 180, 0, 10, 5, 1000}}) {
        JellyfinTrickplayService none(broken, {});
        EXPECT_EQ(none.getFrame(1s), std::nullopt);
    }
    EXPECT_TRUE(tiles.isAvailable());
    tiles.dispose();
    EXPECT_FALSE(tiles.isAvailable());
    EXPECT_EQ(tiles.tileLocationFor(1234s), std::nullopt);
    EXPECT_EQ(tiles.getFrame(1234s), std::nullopt);
}

namespace {

// A real PNG is needed because the tests wait for the decoded image in the memory cache. Its size
// differs from the 3200 by 1800 pixels the tile data implies, which does not matter as no tile is
// cut from it.
QByteArray pngSheet()
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A Jellyfin client whose sheets come through an image cache like the
// context's, from a loopback server serving every sheet of 250 thumbnails.
struct TrickplaySheets
{
    TrickplaySheets()
    {
        for (int sheet = 0; sheet < 3; ++sheet)
            jellyfin.server.server().on("GET", path(sheet),
                                        test::ScriptedResponse::text(pngSheet()).header("Content-Type", "image/png"));
        // The environment is copied from the fixture's client and only the cache is added. The
        // client gets a plain pointer to it, so the cache has to live longer than the client.
        JellyfinClientEnvironment environment = jellyfin.client->requests().environment();
        environment.imageCache = &cache;
        // A second client of the same connection, sharing the fixture's server.
        client = test::runTask(JellyfinClient::create(
                jellyfin.client->connection(), [] {}, environment));
        QMap<int, TrickplayInfo> widths;
        widths.insert(320, TrickplayInfo{320, 180, 10, 10, 250, 10'000});
        tiles = JellyfinTrickplayService::create(client->requests(), QStringLiteral("i1"), widths,
                                                 QStringLiteral("ms1"));
    }
    static QString path(int sheet) { return QStringLiteral("/Videos/i1/Trickplay/320/%1.jpg").arg(sheet); }
    // Counts requests that reached the server, so a sheet answered from the cache does not raise
    // it.
    int served(int sheet) const { return int(jellyfin.server.requestsTo(path(sheet)).size()); }
    void scrub(PlayerDuration at) { ASSERT_TRUE(tiles->getFrame(at)); }
    // Waits until sheet `sheet` arrived in the cache, then lets whatever else
    // was started run on.
    void settleWith(int sheet)
    {
        EXPECT_TRUE(test::spinUntil([&] { return inMemory(sheet); })) << sheet;
        // The extra turns of the event loop give a surplus request time to reach the server, where
        // the counts would reveal it.
        test::drainEvents(20);
    }
    bool inMemory(int sheet)
    {
        const QString url = tiles->sheetUrlFor(sheet);
        // The key is built with an empty ImageSize; an image stored under another size would not
        // be found here.
        return cache.memory().image(artworkMemoryKey(cache.artworkKeys(), url, ImageSize{})).has_value();
    }

    // Members are destroyed in reverse order: the service and client go before the cache they use,
    // and the cache before the folder and performance object it was built from.
    test::TempDataRoot root;
    DevicePerformance performance;
    PlexImageCacheManager cache{root.paths(), performance};
    test::JellyfinClientFixture jellyfin;
    std::shared_ptr<JellyfinClient> client;
    std::shared_ptr<JellyfinTrickplayService> tiles;
};

} // namespace

TEST(JellyfinTrickplayServiceTest, FetchesOneSheetAheadInTheDirectionOfScrubbing)
{
    TrickplaySheets s;
    ASSERT_TRUE(s.tiles);
    // Sheet 0 (the first one looked at) fetches sheet 1 ahead; sheet 0 itself
    // only when drawn.
    s.scrub(10s);
    s.settleWith(1);
    EXPECT_EQ(std::tuple(s.served(0), s.served(1), s.served(2)), std::tuple(0, 1, 0));
    // Scrubbing on from sheet 0 to 1 fetches sheet 2, once, into the cache
    // the frame view draws from; staying on sheet 1 fetches nothing more.
    s.scrub(1000s);
    s.scrub(1100s);
    s.scrub(1990s);
    s.settleWith(2);
    // Moves back from 1990 s to 1500 s but stays on sheet 1. The direction is judged by sheets, so
    // sheet 0 is not fetched.
    s.scrub(1500s);
    test::drainEvents(20);
    EXPECT_EQ(std::tuple(s.served(0), s.served(1), s.served(2)), std::tuple(0, 1, 1));
    // The last sheet has none after it; back from sheet 2 to 1 fetches sheet 0.
    s.scrub(2400s);
    // 2400 s is thumbnail 240 on sheet 2 and 1500 s is thumbnail 150 on sheet 1, so this is a step
    // back by one sheet. It causes the first request for sheet 0, which had been looked up but
    // never drawn.
    s.scrub(1500s);
    s.settleWith(0);
    EXPECT_EQ(std::tuple(s.served(0), s.served(1), s.served(2)), std::tuple(1, 1, 1));
    // After dispose nothing is looked up or fetched.
    s.tiles->dispose();
    EXPECT_EQ(s.tiles->getFrame(100s), std::nullopt);
    test::drainEvents();
    EXPECT_EQ(std::tuple(s.served(0), s.served(1), s.served(2)), std::tuple(1, 1, 1));
}
