/*
 * Checks the way artwork takes from a slot on screen to a decoded image: the size asked of a
 * server, the size decoded to, the URL that carries the size, the key the bytes are cached under
 * and the headers sent along. Sizes, ratios and URLs are checked from tables, with a recording
 * client standing in for the real URL builder. The last two tests run whole loads, in which a
 * local fake server feeds a disk cache in a temporary folder, and the server's request count tells
 * a fetched image from a cached one.
 */
#include "app/utils/clock.h"
#include "app/utils/media_image_helper.h"
#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>

#include <cmath>

using namespace zorvan;
using namespace zorvan::media_image_helper;

namespace {

// Stands for a slot without a limit on that side. Infinity times a pixel ratio is still infinity,
// so both size functions have to turn it into a finite size themselves.
constexpr double kUnbounded = INFINITY;

struct SizeCase
{
    const char *name;
    ImageType type;
    double ratio;
    double height;
    double width;
    ImageDisplayBudget budget;
    // Results are width first although both functions take height first: ratio 2 on a slot 150
    // high and 100 wide gives {200, 300}.
    ImageSize requested;
    ImageSize decoded; // for the same slot in physical pixels
};

class ImageSizeTest : public ::testing::TestWithParam<SizeCase>
{};

TEST_P(ImageSizeTest, RequestedAndDecodedSizes)
{
    const SizeCase &c = GetParam();
    EXPECT_EQ(calculateOptimalDimensions(c.type, c.ratio, c.height, c.width, c.budget), c.requested);
    // This function takes no ratio, so the slot is scaled to physical pixels before the call; the
    // one above gets logical pixels and the ratio apart.
    EXPECT_EQ(getMemCacheDimensions(c.height * c.ratio, c.width * c.ratio, c.type, c.budget), c.decoded);
}

// The number scales the ceilings: art of 5760x3240 physical pixels stops at 1920x1080 with 1.0 and
// at 3840x2160 with 2.0.
const ImageDisplayBudget kFull{1.0, false};
const ImageDisplayBudget kLarge{2.0, false};
// The flag lowers the ceiling for art, so 3840x2160 physical pixels come down to 1280x720.
const ImageDisplayBudget kReduced{1.0, true};

// Widths round up to multiples of 40 and heights to multiples of 60, so a logo 161 wide and 241
// high becomes 200x300. A request for art first adds a tenth: 1000x500 grows to 1100x550 and
// rounds to 1120x600, while its decode size skips the tenth and gives 1000x540. A poster slot 400
// wide and 300 high asks for a width of 300 * 2 / 3 = 200, and a thumb 90 high for 90 * 16 / 9 =
// 160. The floors differ as well: 160x240 for a request, 120x180 for a decode.
INSTANTIATE_TEST_SUITE_P(
        Cases, ImageSizeTest,
        ::testing::Values(
                SizeCase{"PosterAtRatio2", ImageType::poster, 2, 150, 100, kFull, {200, 300}, {200, 300}},
                SizeCase{"UnboundedPoster",
                         ImageType::poster,
                         1,
                         kUnbounded,
                         kUnbounded,
                         kFull,
                         {320, 480},
                         {720, 1080}},
                SizeCase{"TinySlotKeepsTheFloors", ImageType::poster, 1, 10, 10, kFull, {160, 240}, {120, 180}},
                SizeCase{"WidePosterSlotIsShapedTo2By3", ImageType::poster, 1, 300, 400, kFull, {200, 300}, {400, 300}},
                SizeCase{"SizesRoundUpToTheNextStep", ImageType::logo, 1, 241, 161, kFull, {200, 300}, {200, 300}},
                SizeCase{"ArtGrowsByATenth", ImageType::art, 1, 500, 1000, kFull, {1120, 600}, {1000, 540}},
                SizeCase{"ArtInReducedModeIsCapped", ImageType::art, 2, 1080, 1920, kReduced, {1280, 720}, {1280, 720}},
                SizeCase{"HugeArtStopsAtTheDisplayCeiling",
                         ImageType::art,
                         3,
                         1080,
                         1920,
                         kFull,
                         {1920, 1080},
                         {1920, 1080}},
                SizeCase{"LargeDisplayDoublesTheCeilings",
                         ImageType::art,
                         3,
                         1080,
                         1920,
                         kLarge,
                         {3840, 2160},
                         {3840, 2160}},
                SizeCase{"ThumbIsAtMost16By9", ImageType::thumb, 1, 90, 400, kFull, {160, 240}, {400, 180}},
                SizeCase{"AvatarIsSquare", ImageType::avatar, 1.5, 400, 200, kFull, {320, 300}, {300, 300}},
                SizeCase{"SquareTakesTheSmallerSide", ImageType::square, 1, 500, 700, kFull, {520, 540}, {720, 540}},
                SizeCase{"HeroLogoUnchangedAndCapped",
                         ImageType::heroLogo,
                         1,
                         700,
                         1500,
                         kFull,
                         {1520, 720},
                         {1000, 500}}),
        [](const auto &info) { return std::string(info.param.name); });

// A client that shows what it was asked for.
class RecordingClient final : public ArtworkUrlBuilder
{
public:
    // Width precedes height here but follows it in externalImageUrl. Both strings print the width
    // first, so a swapped pair would show as 300x200 instead of 200x300.
    QString thumbnailUrl(const QString &path, std::optional<int> width, std::optional<int> height,
                         bool cover) const override
    {
        // Joined with + and not arg(), because a path such as "/photo/:/transcode?url=%2Fa" holds
        // "%2", which a later arg() would take for a place marker.
        if (!width && !height)
            return QStringLiteral("thumb:") + path;
        // Needs both sizes set. The flag prints as 1 or 0, which is how the table sees that a
        // poster asks for cover and a logo does not.
        return QStringLiteral("thumb:%1:%2x%3:%4").arg(path).arg(*width).arg(*height).arg(cover);
    }
    QString externalImageUrl(const QString &url, bool cover, std::optional<int> height,
                             std::optional<int> width) const override
    {
        return QStringLiteral("external:%1:%2x%3:%4").arg(url).arg(*width).arg(*height).arg(cover);
    }
};

TEST(MediaImageHelper, OptimisedUrls)
{
    const RecordingClient client;
    struct Case
    {
        const char *path;
        // False passes a null client. A server path then gives an empty string, as there is
        // nothing to resolve it with, while an absolute URL still comes back.
        bool withClient;
        ImageType type;
        const char *expected;
    };
    // URLs with an api_key take their size as query parameters and bypass the client even when
    // there is one. A limit is added just for a side the query does not size yet, whatever the
    // letter case: "MaxWidth=50" keeps its value and gains maxHeight=300, and "HEIGHT=5&width=7"
    // gains nothing. Text already in the query stays as encoded, so "%2B" must not turn into a
    // plus sign.
    const QList<Case> cases{
            {"", true, ImageType::poster, ""},
            {"/library/metadata/1/thumb/9", true, ImageType::poster, "thumb:/library/metadata/1/thumb/9:200x300:1"},
            {"/library/metadata/1/thumb/9", false, ImageType::poster, ""},
            {"/library/metadata/1/clearLogo", true, ImageType::logo, "thumb:/library/metadata/1/clearLogo:200x300:0"},
            {"/photo/:/transcode?url=%2Fa", true, ImageType::poster, "thumb:/photo/:/transcode?url=%2Fa"},
            {"https://img.example/a.jpg", true, ImageType::poster, "external:https://img.example/a.jpg:200x300:1"},
            {"https://img.example/a.jpg", false, ImageType::poster, "https://img.example/a.jpg"},
            {"https://jf.example/Items/1/Images/Primary?api_key=k%2Bz", false, ImageType::poster,
             "https://jf.example/Items/1/Images/Primary?api_key=k%2Bz&maxWidth=200&maxHeight=300"},
            {"https://jf.example/Items/1/Images/Primary?MaxWidth=50&api_key=k", true, ImageType::poster,
             "https://jf.example/Items/1/Images/Primary?MaxWidth=50&api_key=k&maxHeight=300"},
            {"https://jf.example/i?api_key=k&HEIGHT=5&width=7", true, ImageType::poster,
             "https://jf.example/i?api_key=k&HEIGHT=5&width=7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
                getOptimizedImageUrl(c.withClient ? &client : nullptr, QString::fromUtf8(c.path), 2, 150, 100, c.type),
                QString::fromUtf8(c.expected))
                << c.path;
}

TEST(MediaImageHelper, RatiosAndBudgets)
{
    // With the last argument true, a ratio of 1.5 is raised to 2.
    EXPECT_EQ(effectiveDevicePixelRatio(1.5, std::nullopt, true), 2.0);
    // A wide screen can raise the reported ratio: 3840 / 1920 = 2 beats 1.0, whereas 1280 pixels
    // leave 1.25 alone.
    EXPECT_EQ(effectiveDevicePixelRatio(1.0, 3840, false), 2.0);
    EXPECT_EQ(effectiveDevicePixelRatio(1.25, 1280, false), 1.25);
    // 7680 / 1920 would be 4, so this holds the upper limit of 3.
    EXPECT_EQ(effectiveDevicePixelRatio(1.0, 7680, false), 3.0);
    EXPECT_EQ(displayBudgetFactor(2160, false), 2.0);
    // Written as the same division because the comparison of doubles is exact; a rounded literal
    // such as 1.333 would fail. Below 1080 the factor stays at 1, and so it does with the flag
    // set.
    EXPECT_EQ(displayBudgetFactor(1440, false), 1440 / 1080.0);
    EXPECT_EQ(displayBudgetFactor(720, false), 1.0);
    EXPECT_EQ(displayBudgetFactor(2160, true), 1.0);
}

TEST(MediaImageHelper, CacheKeysAreStableAndTheMemoForgetsTheLeastRecent)
{
    const QString url = QStringLiteral("https://h/photo/:/transcode?url=%2Fa&width=200");
    // The key hashes the URL's UTF-8 bytes as they stand, escapes included. Changing the prefix or
    // the hash would orphan the files already cached under the old keys.
    EXPECT_EQ(artworkCacheKey(url),
              QStringLiteral("plex_optimized_")
                      + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex()));
    // The prefix has 15 characters and a SHA-1 digest has 40 hex digits.
    EXPECT_EQ(artworkCacheKey(url).size(), 15 + 40);

    ArtworkCacheKeys keys;
    const auto urlOf = [](int i) { return QStringLiteral("https://h/art/%1").arg(i); };
    for (int i = 0; i < ArtworkCacheKeys::capacity; ++i)
        keys.keyFor(urlOf(i));
    keys.keyFor(urlOf(0)); // now the most recent; 1 is the least recent
    keys.keyFor(urlOf(ArtworkCacheKeys::capacity));
    EXPECT_EQ(keys.size(), ArtworkCacheKeys::capacity);
    // Both questions come before the next keyFor() call, which would put URL 1 back into the memo.
    EXPECT_TRUE(keys.remembers(urlOf(0)));
    EXPECT_FALSE(keys.remembers(urlOf(1)));
    // A forgotten URL is hashed anew and must get the same key, or its cached file would be lost.
    EXPECT_EQ(keys.keyFor(urlOf(1)), artworkCacheKey(urlOf(1)));
    EXPECT_NE(keys.keyFor(urlOf(2)), keys.keyFor(urlOf(3)));
}

TEST(MediaImageHelper, ServerArtworkLoadsThroughTheCacheUnderItsKeyAndDecodesBounded)
{
    // Declared before the cache so that it is destroyed after it, while the cache's folder still
    // exists.
    test::TempDataRoot root;
    QImage source(400, 200, QImage::Format_RGB32);
    source.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");

    test::FakeHttpServer server;
    server.on("GET", QStringLiteral("/art.png"), test::ScriptedResponse::text(png).header("Content-Type", "image/png"));
    server.on("GET", QStringLiteral("/broken.png"), test::ScriptedResponse::text("not an image"));
    CacheManager cache(CacheManager::Config{
            .directory = root.paths().cacheDir() + QStringLiteral("/art"),
            .httpClientFactory = [](const StillWanted &) { return std::make_shared<QtHttpStreamClient>(); }});
    ArtworkCacheKeys keys;
    const QString url = server.url(QStringLiteral("/art.png")).toString();

    struct Case
    {
        // A bound and not an exact size: the 400x200 source keeps its shape, so 100x100 gives
        // 100x50. A side of zero or less sets no limit, so {0, 50} scales by height alone to
        // 100x50 and {-1, 0} leaves the full size.
        std::optional<ImageSize> decode;
        QSize expected;
    };
    for (const Case &c : {Case{std::nullopt, {400, 200}}, Case{ImageSize{100, 100}, {100, 50}},
                          Case{ImageSize{0, 50}, {100, 50}}, Case{ImageSize{-1, 0}, {400, 200}}}) {
        const QImage image = test::runTask(serverArtwork(cache, keys, url, c.decode));
        EXPECT_EQ(image.size(), c.expected);
    }
    // One request for four loads also shows that the decode size is no part of the key: the
    // original bytes are stored and each load scales them for itself.
    ASSERT_EQ(server.requests().size(), 1); // later loads come from the disk cache
    EXPECT_EQ(server.requests()[0].header("User-Agent"), QByteArray("Zorvan"));
    // Looks the file up by the key computed from the URL alone, which proves that the load stored
    // it there.
    const auto cached = cache.getFileFromCache(artworkCacheKey(url));
    ASSERT_TRUE(cached.has_value());

    // The body arrives but cannot be decoded, and the caller gets an exception instead of a null
    // image.
    const QString broken = server.url(QStringLiteral("/broken.png")).toString();
    EXPECT_THROW(test::runTask(serverArtwork(cache, keys, broken, std::nullopt)), FormatException);
}

TEST(MediaImageHelper, ArtworkRequestsCarryTheHeadersOfTheBaseTheyLieUnder)
{
    ArtworkRequestHeaders headers;
    const HttpHeaderList token{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("MediaBrowser Token=\"t\"")}};
    headers.set(QStringLiteral("http://h:8096/jf"), token);
    headers.set(QStringLiteral("not an address"), token);
    // The text that is no address was not stored, so one base remains.
    EXPECT_EQ(headers.size(), 1);
    struct Case
    {
        const char *url;
        bool carries;
    };
    // Scheme and host match in any letter case, but scheme, host, port and user part must all
    // agree, and the path must continue at a slash: "/jf" covers "/jf/Items" and not "/jfx/Items".
    // A looser match would send the token to another server.
    for (const Case &c : {Case{"http://h:8096/jf/Videos/i/Trickplay/320/0.jpg", true},
                          Case{"HTTP://H:8096/jf/Items/i/Images/Primary", true},
                          Case{"http://h:8096/jfx/Items/i", false}, // a sibling path, not below the base
                          Case{"http://h:8097/jf/Items/i", false}, Case{"https://h:8096/jf/Items/i", false},
                          Case{"http://h.evil:8096/jf/Items/i", false}, Case{"http://u@h:8096/jf/Items/i", false},
                          Case{"http://other:8096/jf/Items/i", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(headers.headersFor(QString::fromLatin1(c.url)), c.carries ? token : HttpHeaderList());
    }
    // A base set again takes its new headers; empty ones stop them.
    const HttpHeaderList other{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("other")}};
    headers.set(QStringLiteral("http://h:8096/jf"), other);
    EXPECT_EQ(headers.headersFor(QStringLiteral("http://h:8096/jf/a")), other);
    headers.set(QStringLiteral("http://h:8096/jf"), {});
    EXPECT_TRUE(headers.headersFor(QStringLiteral("http://h:8096/jf/a")).isEmpty());
    // Bounded: the oldest base goes first.
    for (int i = 0; i <= ArtworkRequestHeaders::capacity; ++i)
        headers.set(QStringLiteral("http://h%1:1").arg(i), token);
    // The loop set one base more than fits, so h0 is dropped and h1 is now the oldest.
    EXPECT_EQ(headers.size(), ArtworkRequestHeaders::capacity);
    EXPECT_TRUE(headers.headersFor(QStringLiteral("http://h0:1/a")).isEmpty());
    EXPECT_EQ(headers.headersFor(QStringLiteral("http://h1:1/a")), token);

    // What a load sends: the server's headers beside the program's own.
    test::TempDataRoot root;
    test::FakeHttpServer server;
    QImage source(8, 8, QImage::Format_RGB32);
    source.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");
    server.on("GET", QStringLiteral("/Videos/i/Trickplay/320/0.jpg"),
              test::ScriptedResponse::text(png).header("Content-Type", "image/png"));
    CacheManager cache(CacheManager::Config{
            .directory = root.paths().cacheDir() + QStringLiteral("/art"),
            .httpClientFactory = [](const StillWanted &) { return std::make_shared<QtHttpStreamClient>(); }});
    ArtworkCacheKeys keys;
    // Registered with the port the fake server really listens on, so that the sheet's address lies
    // under this base.
    headers.set(server.url(QString()).toString(), token);
    const QString sheet = server.url(QStringLiteral("/Videos/i/Trickplay/320/0.jpg")).toString();
    EXPECT_FALSE(test::runTask(serverArtwork(cache, keys, sheet, std::nullopt, std::nullopt, headers.headersFor(sheet)))
                         .isNull());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("MediaBrowser Token=\"t\""));
    EXPECT_EQ(server.requests()[0].header("User-Agent"), QByteArray("Zorvan"));
}

} // namespace
