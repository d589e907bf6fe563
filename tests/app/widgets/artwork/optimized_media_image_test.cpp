/*
 * Tests the single-picture element at three levels: its state object, the QML element in a window,
 * and the image provider and failure log behind it. A state resolves its path to a URL or a local
 * file, waits for a download slot where one is needed, and ends as network, local, fallback or
 * error. Tests build an element, spin the event loop until it settles, then compare the recorded
 * requests, the cache content and the source handed to the image. Cache, limiter and server are
 * shared within a test, so a second element shows what the first one left behind.
 */
#include "app/services/artwork/artwork_image_provider.h"
#include "app/theme/focus_theme.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/artwork/optimized_media_image.h"
#include "tests/app/widgets/artwork/artwork_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zorvan::test {
namespace {

using Status = OptimizedMediaImageState::Status;

// What an element has beside its path, size and type.
struct Extra
{
    // Empty means no downloaded file, so the element goes directly to its artwork path.
    QString localFile;
    // Unset means the fixture's own server. A value replaces it, which lets a case name a server
    // the lookup does not know.
    std::optional<QString> serverId;
    double cornerRadius = 0;
    int fillMode = 2; // Image.PreserveAspectCrop
};

class OptimizedMediaImageTest : public ArtworkFixture
{
protected:
    // Completion comes last, so the element resolves once with its whole configuration. The event
    // loop does not run in here: the status seen on return is the one reached synchronously, and
    // several tests rely on that.
    std::unique_ptr<OptimizedMediaImageState> element(const QString &path, double width, double height,
                                                      ImageType type = ImageType::poster, const Extra &extra = {})
    {
        auto state = std::make_unique<OptimizedMediaImageState>();
        state->setArtworkImages(&images);
        state->setServerId(extra.serverId.value_or(servers.id));
        state->setLocalFilePath(extra.localFile);
        state->setImagePath(path);
        state->setImageType(type);
        state->setLayoutWidth(width);
        state->setLayoutHeight(height);
        state->setCornerRadius(extra.cornerRadius);
        state->setFillMode(extra.fillMode);
        state->componentComplete();
        return state;
    }

    // Loading and pending are the two passing states: pending while a local file is looked for,
    // loading while a picture is fetched. Network, local, fallback and error count as settled, so
    // a test must still check which one was reached.
    static bool settled(const OptimizedMediaImageState &state)
    {
        return state.status() != Status::loading && state.status() != Status::pending;
    }
};

TEST_F(OptimizedMediaImageTest, PosterIsRequestedAndDecodedAtTheShownSize)
{
    const std::unique_ptr<OptimizedMediaImageState> poster =
            element(QStringLiteral("/library/metadata/7/thumb/1"), 200, 300);
    // Nothing has been spun yet, so the download cannot have finished and the element has a
    // placeholder to fade from.
    EXPECT_EQ(poster->status(), Status::loading);
    EXPECT_TRUE(poster->fadeIn());
    ASSERT_TRUE(spinUntil([&] { return settled(*poster); }));
    ASSERT_EQ(poster->status(), Status::network) << poster->errorText().toStdString();

    ASSERT_EQ(transcodes().size(), 1);
    // At the fixture's ratio of 1.5 a 200 x 300 box covers 300 x 450 pixels. The request is for
    // the somewhat larger 320 x 480, and the decode size is the same.
    const QUrlQuery &query = transcodes()[0].query;
    EXPECT_EQ(query.queryItemValue(QStringLiteral("width")), QStringLiteral("320"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("height")), QStringLiteral("480"));
    EXPECT_EQ(transcodes()[0].header("User-Agent"), QByteArray("Zorvan"));
    EXPECT_EQ(poster->decodeWidth(), 320);
    EXPECT_EQ(poster->decodeHeight(), 480);
    // The memory lookup takes the decode size as well as the URL. The server answered with 640 x
    // 960, so a size of 320 x 480 here shows that the picture was scaled down before it was kept.
    const std::optional<QImage> decoded = images.inMemory(poster->url(), {320, 480});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(320, 480));
    EXPECT_EQ(poster->source(), ArtworkImages::providerUrl(poster->url()));

    // A second element of the same artwork: no request, shown at once without a fade.
    const std::unique_ptr<OptimizedMediaImageState> again =
            element(QStringLiteral("/library/metadata/7/thumb/1"), 200, 300);
    // The status is network directly after completion, without spinning: the picture was found in
    // memory under the same URL and size. With nothing to wait for there is no fade.
    EXPECT_EQ(again->status(), Status::network);
    EXPECT_FALSE(again->fadeIn());
    EXPECT_EQ(transcodes().size(), 1);

    // A new path on the same element fades in again.
    poster->setImagePath(QStringLiteral("/library/metadata/8/thumb/1"));
    // The path changed on a completed element, so it resolves again at once and does not keep the
    // status of the old picture.
    EXPECT_EQ(poster->status(), Status::loading);
    EXPECT_TRUE(poster->fadeIn());
    ASSERT_TRUE(spinUntil([&] { return settled(*poster); }));
    EXPECT_EQ(transcodes().size(), 2);
}

// A rounded element asks for the picture with its corners cut: it is cut as
// it is decoded and kept in memory in that form, under its own key, and a
// second element of the same artwork and corners shows it at once. Tiles
// keep square corners.
TEST_F(OptimizedMediaImageTest, ARoundedPictureIsCutAsItIsDecoded)
{
    // Radius, box size and path must be the same for the first two elements. The rounding is part
    // of the memory key, so a change in one of them would be a miss.
    const QString path = QStringLiteral("/library/metadata/7/thumb/1");
    const std::unique_ptr<OptimizedMediaImageState> rounded =
            element(path, 200, 300, ImageType::poster, {.cornerRadius = 8});
    EXPECT_TRUE(rounded->rounded());
    ASSERT_TRUE(spinUntil([&] { return settled(*rounded); }));
    ASSERT_EQ(rounded->status(), Status::network) << rounded->errorText().toStdString();
    // The cut is described in the element's own units, 200 x 300 with radius 8, and not in the 320
    // x 480 of the request.
    const ArtworkRounding cut{.radius = 8, .boxWidth = 200, .boxHeight = 300};
    EXPECT_EQ(rounded->source(), ArtworkImages::providerUrl(rounded->url(), cut));
    EXPECT_TRUE(rounded->source().toString().startsWith(
            QLatin1String("image://artwork/rounded/8,200,300,cover,0.5,0.5,1/")));
    // Requested and decoded for the display (320 x 480), kept as large as it
    // is on the screen.
    const std::optional<QImage> kept = images.inMemory(rounded->url(), {320, 480}, cut);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->size(), QSize(200, 300));
    // Pixel (0, 0) lies outside the corner arc and is transparent. Pixel (100, 0) is the middle of
    // the top edge, far from the 8-pixel corners, and is opaque.
    EXPECT_EQ(qAlpha(kept->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(kept->pixel(100, 0)), 255);
    // The same URL and size without the cut finds nothing: the square form was not kept in memory
    // beside the rounded one.
    EXPECT_FALSE(images.inMemory(rounded->url(), {320, 480}).has_value());

    const std::unique_ptr<OptimizedMediaImageState> again =
            element(path, 200, 300, ImageType::poster, {.cornerRadius = 8});
    EXPECT_EQ(again->status(), Status::network);
    EXPECT_FALSE(again->fadeIn());
    EXPECT_EQ(transcodes().size(), 1);

    // Fill mode 3 is Image.Tile. The radius is ignored, so the source is the plain address. The
    // uncut picture is not in memory, so this element has to load, but the bytes on disk spare it
    // a request.
    const std::unique_ptr<OptimizedMediaImageState> tiled =
            element(path, 200, 300, ImageType::poster, {.cornerRadius = 8, .fillMode = 3});
    EXPECT_FALSE(tiled->rounded());
    ASSERT_TRUE(spinUntil([&] { return settled(*tiled); }));
    EXPECT_EQ(tiled->source(), ArtworkImages::providerUrl(tiled->url()));
    EXPECT_EQ(transcodes().size(), 1) << "the disk cache serves the uncut picture";
}

TEST_F(OptimizedMediaImageTest, BackgroundsFollowTheDisplayAndReducedEffects)
{
    // With a ratio of 1 the layout size equals the pixel size, so 1920 x 1080 is asked for
    // unchanged.
    ratio = 1.0;
    const std::unique_ptr<OptimizedMediaImageState> art =
            element(QStringLiteral("/library/metadata/7/art/1"), 1920, 1080, ImageType::art);
    ASSERT_TRUE(spinUntil([&] { return settled(*art); }));
    ASSERT_EQ(art->status(), Status::network);
    ASSERT_EQ(transcodes().size(), 1);
    EXPECT_EQ(transcodes()[0].query.queryItemValue(QStringLiteral("width")), QStringLiteral("1920"));
    EXPECT_EQ(transcodes()[0].query.queryItemValue(QStringLiteral("height")), QStringLiteral("1080"));
    EXPECT_EQ(QSize(art->decodeWidth(), art->decodeHeight()), QSize(1920, 1080));

    // Switched only after the first element has settled, so that one keeps the full size. The next
    // uses another path, since a cached picture would leave no second request to inspect. The same
    // 1920 x 1080 box then gives 1280 x 720 for both the request and the decode.
    performance.setReduced(true);
    const std::unique_ptr<OptimizedMediaImageState> reduced =
            element(QStringLiteral("/library/metadata/9/art/1"), 1920, 1080, ImageType::art);
    // Checked both before and after loading, because reduced effects must rule out the fade from
    // the start and not only once the picture is there.
    EXPECT_FALSE(reduced->fadeIn());
    ASSERT_TRUE(spinUntil([&] { return settled(*reduced); }));
    ASSERT_EQ(transcodes().size(), 2);
    EXPECT_EQ(transcodes()[1].query.queryItemValue(QStringLiteral("width")), QStringLiteral("1280"));
    EXPECT_EQ(transcodes()[1].query.queryItemValue(QStringLiteral("height")), QStringLiteral("720"));
    EXPECT_EQ(QSize(reduced->decodeWidth(), reduced->decodeHeight()), QSize(1280, 720));
    EXPECT_FALSE(reduced->fadeIn());
}

TEST_F(OptimizedMediaImageTest, AbsoluteAddressWithAnApiKeyGainsOnlyTheMissingBound)
{
    // The address already limits the width, spelled with a capital M. Only the height is missing,
    // and 300 at a ratio of 1.5 becomes 450, asked for as 480.
    const QString address = server.baseUrl() + QStringLiteral("/Items/1/Images/Primary?api_key=K&MaxWidth=100");
    const std::unique_ptr<OptimizedMediaImageState> poster = element(address, 200, 300);
    ASSERT_TRUE(spinUntil([&] { return settled(*poster); }));
    EXPECT_EQ(poster->status(), Status::network);
    const QList<RecordedRequest> asked = server.requestsTo(QStringLiteral("/Items/1/Images/Primary"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].query.queryItemValue(QStringLiteral("maxHeight")), QStringLiteral("480"));
    // Query names are compared with case, so the absence of maxWidth shows that the existing
    // MaxWidth was recognised and not doubled by a second, conflicting limit.
    EXPECT_FALSE(asked[0].query.hasQueryItem(QStringLiteral("maxWidth")));
    EXPECT_EQ(asked[0].query.queryItemValue(QStringLiteral("MaxWidth")), QStringLiteral("100"));
}

TEST_F(OptimizedMediaImageTest, NothingToShowAndFailures)
{
    // Each case gives the address expected in the error details: empty without a path, and the
    // path itself when no URL could be made from it.
    struct Case
    {
        const char *name;
        QString serverId;
        QString path;
        QString errorUrl;
    };
    const Case cases[] = {
            {"no artwork path", servers.id, QString(), QString()},
            {"a server path without a client", QStringLiteral("elsewhere"), QStringLiteral("/library/metadata/1/thumb"),
             QStringLiteral("/library/metadata/1/thumb")},
    };
    // No spinning here: without a URL there is nothing to wait for, so the fallback is reached
    // during completion.
    for (const Case &c : cases) {
        const std::unique_ptr<OptimizedMediaImageState> state =
                element(c.path, 200, 300, ImageType::poster, {.serverId = c.serverId});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(state->status(), Status::fallback);
        EXPECT_TRUE(state->unresolved());
        EXPECT_EQ(state->errorUrl(), c.errorUrl);
        // With an empty path the expected text ends in the space after "for".
        EXPECT_EQ(state->errorText(), QStringLiteral("No image URL could be built for ") + c.path);
    }
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/photo/:/transcode")).isEmpty());

    // A picture the server does not have: the error box with the URL asked for.
    server.on("GET", QStringLiteral("/photo/:/transcode"), ScriptedResponse::withStatus(404));
    const std::unique_ptr<OptimizedMediaImageState> missing =
            element(QStringLiteral("/library/metadata/404/thumb"), 200, 300);
    ASSERT_TRUE(spinUntil([&] { return settled(*missing); }));
    // Here a URL was built and the server refused it, so the status is error and unresolved() is
    // false. Fallback with unresolved() true is kept for the cases above, where no request could
    // be made.
    EXPECT_EQ(missing->status(), Status::error);
    EXPECT_FALSE(missing->unresolved());
    EXPECT_EQ(missing->errorUrl(), missing->url());
    EXPECT_FALSE(missing->errorText().isEmpty());
}

// The artwork services go while a load waits for its turn (the element is
// left without them): the element shows its fallback box and asks nothing.
TEST_F(OptimizedMediaImageTest, AnElementWhoseArtworkServicesWentShowsItsFallback)
{
    // A second service over the same cache, so the test can destroy it while the fixture's own
    // services stay alive.
    auto own = std::make_unique<ArtworkImages>(cache, performance, &servers, [](const QQuickItem *) { return 1.0; });
    const std::unique_ptr<OptimizedMediaImageState> state =
            element(QStringLiteral("/library/metadata/5/thumb"), 200, 300);
    // The element was completed with the fixture's services and is moved to the new ones while its
    // load has not begun. The event loop must not run between here and the reset, or the download
    // could start.
    state->setArtworkImages(own.get());
    ASSERT_EQ(state->status(), Status::loading);
    own.reset();
    ASSERT_TRUE(spinUntil([&] { return settled(*state); }));
    EXPECT_EQ(state->status(), Status::fallback);
    EXPECT_TRUE(state->source().isEmpty());
    // The path itself could be resolved, so the fallback shown here is not reported as an
    // unresolved address.
    EXPECT_FALSE(state->unresolved());
    EXPECT_TRUE(transcodes().isEmpty());
}

TEST_F(OptimizedMediaImageTest, UnsizedElementsUseTheDefaultSlot)
{
    // A ratio of 1 keeps the expected numbers free of display scaling.
    ratio = 1.0;
    struct Case
    {
        // Both -1 and NAN stand for a size that is not known, and they must lead to the same
        // request.
        double width, height;
        QString expectedWidth, expectedHeight;
    };
    // 300 x 450 when no size is known; a known width keeps its own.
    for (const Case &c : {Case{-1, -1, QStringLiteral("320"), QStringLiteral("480")},
                          Case{NAN, NAN, QStringLiteral("320"), QStringLiteral("480")},
                          Case{100, -1, QStringLiteral("160"), QStringLiteral("240")}}) {
        // Requests and cache are emptied for each round, so the single request that follows
        // belongs to this case and is not saved by an earlier picture.
        server.clearRequests();
        cache.clear();
        const std::unique_ptr<OptimizedMediaImageState> state =
                element(QStringLiteral("/library/metadata/%1/thumb").arg(c.width), c.width, c.height);
        ASSERT_TRUE(spinUntil([&] { return settled(*state); }));
        ASSERT_EQ(transcodes().size(), 1);
        // A width of 100 without a height is asked for as 160 x 240, the same 2 : 3 shape as the
        // 320 x 480 of the default slot.
        EXPECT_EQ(transcodes()[0].query.queryItemValue(QStringLiteral("width")), c.expectedWidth) << c.width;
        EXPECT_EQ(transcodes()[0].query.queryItemValue(QStringLiteral("height")), c.expectedHeight) << c.width;
    }
}

TEST_F(OptimizedMediaImageTest, AnElementLaidOutInStepsLoadsOnlyItsFinalSize)
{
    ratio = 1.0;
    // As a delegate is made: complete before its layout, then its width, then its height.
    const std::unique_ptr<OptimizedMediaImageState> state =
            element(QStringLiteral("/library/metadata/7/thumb/1"), -1, -1);
    // The status stays loading through both changes because the load waits for a turn of the event
    // loop. If it started at once, the default size and the half-set size would each cost a
    // request.
    state->setLayoutWidth(250);
    EXPECT_EQ(state->status(), Status::loading);
    state->setLayoutHeight(375);
    EXPECT_EQ(state->status(), Status::loading);
    // The decode size follows the layout immediately, even though nothing has been fetched: 250 x
    // 375 becomes 280 x 420.
    EXPECT_EQ(QSize(state->decodeWidth(), state->decodeHeight()), QSize(280, 420));
    ASSERT_TRUE(spinUntil([&] { return settled(*state); }));
    ASSERT_EQ(state->status(), Status::network) << state->errorText().toStdString();

    ASSERT_EQ(transcodes().size(), 1);
    EXPECT_EQ(transcodes()[0].query.queryItemValue(QStringLiteral("width")), QStringLiteral("280"));
    EXPECT_EQ(transcodes()[0].query.queryItemValue(QStringLiteral("height")), QStringLiteral("420"));
    // One entry means that no picture of an intermediate size was decoded and left in memory.
    EXPECT_EQ(cache.memory().count(), 1);
    EXPECT_TRUE(images.inMemory(state->url(), {280, 420}).has_value());

    // An element gone before its turn ends fetches nothing; the next one does.
    server.clearRequests();
    // The element is destroyed in the statement that makes it, before the event loop can run, so
    // its load is dropped while it still waits.
    element(QStringLiteral("/library/metadata/8/thumb/1"), 250, 375).reset();
    const std::unique_ptr<OptimizedMediaImageState> next =
            element(QStringLiteral("/library/metadata/9/thumb/1"), 250, 375);
    ASSERT_TRUE(spinUntil([&] { return settled(*next); }));
    ASSERT_EQ(transcodes().size(), 1);
    // The path is checked as well as the count: a single request could otherwise be the one of the
    // element that is gone.
    EXPECT_TRUE(transcodes()[0]
                        .query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded)
                        .contains(QStringLiteral("/9/")))
            << transcodes()[0].query.toString().toStdString();
}

// Cards made while every artwork slot is busy (as a held Down scrolls the
// grid) wait their turn; most have left the screen by then. Their
// downloads are withdrawn: the server is asked only for the posters of the
// cards still shown, which fill the memory cache alone, and nothing waits on.
TEST_F(OptimizedMediaImageTest, ElementsGoneBeforeTheirDownloadsTurnAreNotFetched)
{
    const std::shared_ptr<RequestLimiter> limiter = cache.requestLimiter();
    std::vector<std::shared_ptr<RequestPermit>> busy;
    // Every slot is taken and held, so the downloads made below can only queue. The future is
    // passed as a parameter because a coroutine keeps its parameters in its own frame, while
    // captures would vanish with the temporary lambda.
    for (int i = 0; i < limiter->maxConcurrent(); ++i) {
        busy.push_back(runTask(
                [](SharedFuture<std::shared_ptr<RequestPermit>> slot) -> QCoro::Task<std::shared_ptr<RequestPermit>> {
                    co_return co_await slot;
                }(limiter->acquire())));
    }
    std::vector<std::unique_ptr<OptimizedMediaImageState>> cards;
    for (int i = 0; i < 300; ++i)
        cards.push_back(element(QStringLiteral("/library/metadata/%1/thumb/1").arg(100 + i), 200, 300));
    // The queue must be full before cards are destroyed. Otherwise their downloads would be
    // dropped before reaching the limiter, and the withdrawal from its queue would go untested.
    ASSERT_TRUE(spinUntil([&] { return limiter->waiting() == 300; }));
    cards.erase(cards.begin(), cards.end() - 3); // scrolled away; the last three stay on screen
    // Slots are freed only after the 297 cards are gone. In the other order some of their
    // downloads would have got a turn.
    for (const std::shared_ptr<RequestPermit> &permit : busy)
        permit->release();

    ASSERT_TRUE(spinUntil(
            [&] { return std::all_of(cards.begin(), cards.end(), [](const auto &card) { return settled(*card); }); }));
    for (const auto &card : cards)
        EXPECT_EQ(card->status(), Status::network) << card->errorText().toStdString();
    ASSERT_EQ(transcodes().size(), 3);
    QStringList asked;
    for (const RecordedRequest &request : transcodes())
        asked << request.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    // Card i has the path number 100 + i, so the last three of 300 cards are 397, 398 and 399. The
    // slashes around the number keep it from matching part of another one.
    for (int i = 397; i < 400; ++i) {
        EXPECT_EQ(asked.filter(QStringLiteral("/%1/").arg(i)).size(), 1) << asked.join(u' ').toStdString();
    }
    EXPECT_EQ(cache.memory().count(), 3);
    // Withdrawn downloads must leave neither a place in the queue nor a slot in use, or later
    // pictures would wait for slots that do not come back.
    EXPECT_EQ(limiter->waiting(), 0);
    EXPECT_EQ(limiter->active(), 0);
}

TEST_F(OptimizedMediaImageTest, DownloadedArtworkIsReadFromDiskWithoutARequest)
{
    const QString file = root.path() + QStringLiteral("/poster.png");
    {
        // The scope closes the file before the element reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(60, 90));
    }
    const std::unique_ptr<OptimizedMediaImageState> local =
            element(QStringLiteral("/library/metadata/7/thumb/1"), 200, 300, ImageType::poster, {.localFile = file});
    // A local file is looked for through the event loop, so the element is pending first, even
    // when the file exists.
    EXPECT_EQ(local->status(), Status::pending);
    ASSERT_TRUE(spinUntil([&] { return local->status() != Status::pending; }));
    EXPECT_EQ(local->status(), Status::local);
    EXPECT_EQ(local->source(), QUrl::fromLocalFile(file));
    // A picture from disk is shown without a fade, unlike a first network picture.
    EXPECT_FALSE(local->fadeIn());

    // A missing file: the network picture when there is an artwork path, else the fallback.
    const std::unique_ptr<OptimizedMediaImageState> gone =
            element(QStringLiteral("/library/metadata/7/thumb/1"), 200, 300, ImageType::poster,
                    {.localFile = root.path() + QStringLiteral("/gone.png")});
    // The element leaves pending once the file is found missing and then loads from the network,
    // so the second wait covers the download.
    ASSERT_TRUE(spinUntil([&] { return gone->status() != Status::pending; }));
    ASSERT_TRUE(spinUntil([&] { return settled(*gone); }));
    EXPECT_EQ(gone->status(), Status::network);
    // Clearing the path takes away the last alternative. The missing file is then the only address
    // left, which is why the error details name it.
    gone->setImagePath(QString());
    ASSERT_TRUE(spinUntil([&] { return gone->status() != Status::pending; }));
    EXPECT_EQ(gone->status(), Status::fallback);
    EXPECT_EQ(gone->errorUrl(), root.path() + QStringLiteral("/gone.png"));
    EXPECT_EQ(gone->errorText(), QStringLiteral("No image URL could be built for ") + gone->errorUrl());
    // The count covers the whole test: none for the existing file, one for the missing file's
    // network picture, none after the path was cleared.
    EXPECT_EQ(transcodes().size(), 1);
}

TEST_F(OptimizedMediaImageTest, NoCacheFileHoldsTheToken)
{
    const std::unique_ptr<OptimizedMediaImageState> poster =
            element(QStringLiteral("/library/metadata/7/thumb/1"), 200, 300);
    // Two ways a secret gets into a URL are covered: the token of the server's client and a key
    // already present in an absolute address.
    const std::unique_ptr<OptimizedMediaImageState> keyed =
            element(server.baseUrl() + QStringLiteral("/Items/1/Images/Primary?api_key=secret-key-9"), 200, 300);
    ASSERT_TRUE(spinUntil([&] { return settled(*poster) && settled(*keyed); }));
    ASSERT_EQ(poster->status(), Status::network);
    ASSERT_EQ(keyed->status(), Status::network);
    // Without this check the search below would prove nothing, since a URL without the token could
    // not leak it.
    ASSERT_TRUE(poster->url().contains(QLatin1String("token-1")));
    // Brings the index up to date on disk, so the scan reads it together with the pictures.
    cache.cache().flushIndex();

    int files = 0;
    QDirIterator it(cache.cache().config().directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("token-1")) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("secret-key-9")) << file.fileName().toStdString();
        // Counted so that an empty or wrong directory cannot make the scan pass.
        ++files;
    }
    EXPECT_EQ(files, 3); // two pictures and the index

    // The index still finds both pictures after a restart.
    CacheManager reopened(cache.cache().config());
    EXPECT_EQ(reopened.objectCount(), 2);
    EXPECT_TRUE(reopened.getFileFromCache(media_image_helper::artworkCacheKey(poster->url())).has_value());
}

// The element in a window: a picture fades in over the placeholder once; a
// second element of the same artwork shows it at once, unfaded.
class OptimizedMediaImageSceneTest : public ArtworkFixture
{
protected:
    void SetUp() override
    {
        ArtworkFixture::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, images);
        engine.addImageProvider(QStringLiteral("artwork"), new ArtworkImageProvider(cache, &engine));
        window.resize(600, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Returns a plain pointer that the caller must own; the tests put it in a unique_ptr at once.
    // Entries in properties override the values written in the QML, such as the height of 300, but
    // serverId and imagePath are set here in any case.
    QQuickItem *make(const QString &path, QVariantMap properties = {})
    {
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Zorvan
            OptimizedMediaImage { width: 200; height: 300; imageType: "poster"; fadeInDuration: 50 }
        )",
                          QUrl(QStringLiteral("qrc:/test/image.qml")));
        properties.insert(QStringLiteral("serverId"), servers.id);
        properties.insert(QStringLiteral("imagePath"), path);
        // Initial properties are applied before the component completes, so the element never
        // resolves without its path or server.
        auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (item)
            item->setParentItem(window.contentItem());
        return item;
    }

    // Searches the QObject tree to any depth and returns null if the name is missing.
    static QQuickItem *child(QQuickItem *item, const char *name)
    {
        return item->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // The window and engine are destroyed before the theme, and before the cache and images of the
    // base fixture.
    FocusTheme theme{{.mode = ThemeMode::oled}};
    QQmlEngine engine;
    QQuickWindow window;
};

TEST_F(OptimizedMediaImageSceneTest, FadesInOnceAndShowsAPictureInMemoryAtOnce)
{
    const QString path = QStringLiteral("/library/metadata/7/thumb/1");
    std::unique_ptr<QQuickItem> first(make(path));
    ASSERT_TRUE(first);
    QQuickItem *placeholder = child(first.get(), "artworkPlaceholder");
    QQuickItem *picture = child(first.get(), "artworkPicture");
    ASSERT_TRUE(placeholder && picture);
    // Read before the event loop runs again: the placeholder is up and the picture is still fully
    // transparent.
    EXPECT_TRUE(placeholder->property("active").toBool());
    EXPECT_DOUBLE_EQ(picture->opacity(), 0);
    ASSERT_TRUE(spinUntil([&] { return picture->property("status").toInt() == 1; })); // Image.Ready
    // Image.Ready only starts the fade of 50 ms, so its end is waited for separately, along with
    // the removal of the placeholder.
    ASSERT_TRUE(spinUntil([&] { return picture->opacity() == 1 && !placeholder->property("active").toBool(); }));
    EXPECT_EQ(picture->property("sourceSize").toSize(), QSize(320, 480));

    std::unique_ptr<QQuickItem> second(make(path));
    ASSERT_TRUE(second);
    // The second element has no placeholder and full opacity directly after creation, before its
    // image has even reported that it is ready.
    EXPECT_FALSE(child(second.get(), "artworkPlaceholder")->property("active").toBool());
    EXPECT_DOUBLE_EQ(child(second.get(), "artworkPicture")->opacity(), 1);
    ASSERT_TRUE(spinUntil([&] { return child(second.get(), "artworkPicture")->property("status").toInt() == 1; }));
    EXPECT_EQ(transcodes().size(), 1);

    // No artwork: the fallback box, no picture.
    std::unique_ptr<QQuickItem> none(make(QString()));
    ASSERT_TRUE(none);
    // An empty path puts up the error box at once, and the placeholder stays away since nothing is
    // loading.
    EXPECT_TRUE(child(none.get(), "artworkErrorBox")->property("active").toBool());
    EXPECT_FALSE(child(none.get(), "artworkPlaceholder")->property("active").toBool());
}

// With a corner radius the picture (cropped into a square box here), a
// downloaded file (whose name needs escaping) and the box shown without a
// picture have their corners cut while their edges and insides stay whole,
// on every renderer: the picture is cut as it is decoded.
TEST_F(OptimizedMediaImageSceneTest, CornerRadiusRoundsThePictureAndTheBox)
{
    // The colour png() fills its pictures with, so it identifies the picture in a screenshot.
    const QColor picture(Qt::darkCyan);
    const QColor page = window.color();
    // A square box of 200 makes the 2 : 3 poster be cropped. Without a fade the picture is never
    // half transparent, which would blend its colour with the page. Element positions are chosen
    // so that the three do not overlap.
    std::unique_ptr<QQuickItem> rounded(make(QStringLiteral("/library/metadata/9/thumb/1"),
                                             {{QStringLiteral("cornerRadius"), 40},
                                              {QStringLiteral("height"), 200},
                                              {QStringLiteral("fadeInDuration"), 0}}));
    std::unique_ptr<QQuickItem> box(
            make(QString(), {{QStringLiteral("cornerRadius"), 40}, {QStringLiteral("x"), 300}}));
    // In a URL an unescaped # would start a fragment and ? a query, which would cut the file name
    // short.
    const QString file = root.path() + QStringLiteral("/a poster #1?.png");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(60, 90));
    }
    std::unique_ptr<QQuickItem> local(make(QString(),
                                           {{QStringLiteral("cornerRadius"), 20},
                                            {QStringLiteral("localFilePath"), file},
                                            {QStringLiteral("y"), 210},
                                            {QStringLiteral("width"), 100},
                                            {QStringLiteral("height"), 150}}));
    ASSERT_TRUE(rounded && box && local);
    QQuickItem *image = child(rounded.get(), "artworkPicture");
    QQuickItem *fileImage = child(local.get(), "artworkPicture");
    ASSERT_TRUE(image && fileImage);
    // Both pictures must be ready before a grab. The box without a picture needs no wait of its
    // own.
    ASSERT_TRUE(spinUntil(
            [&] { return image->property("status").toInt() == 1 && fileImage->property("status").toInt() == 1; }));
    EXPECT_TRUE(fileImage->property("source").toUrl().toString().startsWith(QLatin1String("image://artwork/rounded/")));

    // Each call renders and grabs the window anew, so one set of points is read from one
    // consistent frame.
    const auto pixelsAt = [&](const QList<QPoint> &points) {
        window.update();
        const QImage shot = window.grabWindow();
        QList<QColor> colours;
        for (const QPoint &point : points)
            colours << shot.pixelColor(point);
        return colours;
    };
    // Corners, edge middles and centre of the picture (0..199 square).
    EXPECT_EQ(pixelsAt({{2, 2}, {197, 2}, {2, 197}, {197, 197}}), QList<QColor>(4, page));
    // With a radius of 40 the arc's centre is at (40, 40). Point (2, 2) is about 54 away from it
    // and belongs to the page, while the edge middles lie on straight edges and show the picture
    // up to one or two pixels from the border.
    EXPECT_EQ(pixelsAt({{100, 1}, {1, 100}, {198, 100}, {100, 198}, {100, 100}}), QList<QColor>(5, picture));
    // The box starts at x = 300, so (302, 2) is in its cut corner and (400, 150) at its centre.
    // Its exact colour does not matter, only that it differs from the page.
    const QList<QColor> boxPixels = pixelsAt({{302, 2}, {400, 150}});
    EXPECT_EQ(boxPixels.first(), page);
    EXPECT_NE(boxPixels.last(), page);
    // The file at 0,210 .. 99,359.
    EXPECT_EQ(pixelsAt({{1, 211}, {98, 358}}), QList<QColor>(2, page));
    // The radius is 20 and the box is 100 x 150 here, so x = 50 is clear of the corners at both
    // the top edge and the centre.
    EXPECT_EQ(pixelsAt({{50, 211}, {50, 285}}), QList<QColor>(2, picture));
}

// The provider serves web addresses, and a downloaded file only in the
// rounded form the element makes for it; a malformed rounding is refused.
TEST_F(OptimizedMediaImageSceneTest, TheProviderServesOnlyArtworkAddresses)
{
    const QString file = root.path() + QStringLiteral("/cover.png");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(60, 60));
    }
    // The address is fully encoded, the form in which it can be appended to the rounding prefix.
    const QString fileUrl = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    // A radius of 6 in a box of 30 x 30, followed by the further fields the provider expects
    // before the address.
    const QString cut = QStringLiteral("rounded/6,30,30,cover,0.5,0.5,2/");
    ArtworkImageProvider provider(cache, &engine);
    // The same file is served with a complete rounding and refused bare, with radius 0, with
    // fields missing and with none. The last case has a valid rounding but an ftp address, so the
    // prefix alone does not open the provider to other schemes.
    const struct
    {
        QString id;
        bool served;
    } cases[] = {
            {cut + fileUrl, true},
            {fileUrl, false},
            {QStringLiteral("rounded/0,30,30,cover,0.5,0.5,2/") + fileUrl, false},
            {QStringLiteral("rounded/6,30,30,cover/") + fileUrl, false},
            {QStringLiteral("rounded/") + fileUrl, false},
            {cut + QStringLiteral("ftp://host/a.png"), false},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(c.id, QSize(60, 60)));
        bool finished = false;
        // Connected after the request was made, which works because the response finishes through
        // the event loop and not inside the call.
        QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
        ASSERT_TRUE(spinUntil([&] { return finished; })) << c.id.toStdString();
        EXPECT_EQ(response->errorString().isEmpty(), c.served) << c.id.toStdString();
        if (!c.served) {
            EXPECT_EQ(response->errorString(), QStringLiteral("Not an artwork address"));
            // A refused response has no picture to look at, so the texture checks are skipped.
            continue;
        }
        // The texture factory is handed to the caller, who must delete it.
        std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        ASSERT_TRUE(texture);
        const QImage image = texture->image();
        EXPECT_EQ(image.size(), QSize(60, 60));
        // The corner is transparent and the centre opaque, so the cut was applied to the served
        // picture itself.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(30, 30)), 255);
    }
}

// The lines of the failure log, oldest first.
QStringList failureLines()
{
    QStringList lines;
    // Prepending reverses the order in which the log returns its entries. Lines of other origin
    // are left out by the prefix.
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        if (entry.message.startsWith(QLatin1String("Image load failed")))
            lines.prepend(entry.message);
    return lines;
}

TEST(ImageFailureLog, OneLinePerTenSecondsWithTheCount)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    // The memory log is static and shared by the whole process, so it is emptied before the test
    // and again at its end.
    MemoryLogOutput::clearLogs();
    ImageFailureLog log;

    log.record(QStringLiteral("first")); // starts the clock: counted only
    EXPECT_TRUE(failureLines().isEmpty());
    clock.advance(10'000);
    log.record(QStringLiteral("second"));
    // The count of 2 includes the first failure, which was held back, as well as the one that
    // triggers the line. Only the latest text is printed.
    ASSERT_EQ(failureLines(), QStringList{QStringLiteral("Image load failed (2 since last log): second")});

    // 50 failures within 3 s of that line: nothing more.
    for (int i = 0; i < 50; ++i) {
        // 50 steps of 60 ms make 3,000 ms, all inside the quiet period.
        clock.advance(60);
        log.record(QStringLiteral("burst %1").arg(i));
    }
    EXPECT_EQ(failureLines().size(), 1);
    // 9,999 less the 3,000 ms already passed is 6,999, which puts the next record 1 ms before the
    // 10 s are over.
    clock.advance(9'999 - 50 * 60);
    log.record(QStringLiteral("still quiet"));
    EXPECT_EQ(failureLines().size(), 1);
    clock.advance(1);
    log.record(QStringLiteral("later"));
    ASSERT_EQ(failureLines().size(), 2);
    // 50 from the burst, one at 9,999 ms and this one make 52, so the count restarted after the
    // first line and lost no failure that was kept quiet.
    EXPECT_EQ(failureLines()[1], QStringLiteral("Image load failed (52 since last log): later"));
    MemoryLogOutput::clearLogs();
}

} // namespace
} // namespace zorvan::test
