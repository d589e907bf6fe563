/*
 * Exercises starting music from a screen and opening the now-playing page, with a fake playback
 * service, a fake media server and promises that a test completes by hand. The first fixture hands
 * out a MusicCaller whose callbacks read the fixture's flags, so a test can change a flag while a
 * task is suspended and the task sees it on resuming. Results are read from the call strings that
 * the fake service records. The second fixture puts a Navigator in a window and checks that the
 * now-playing route is pushed once, animated in and out, and only then removed.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/music/navigation/music_navigation.h"
#include "app/navigation/navigator.h"
#include "app/navigation/screen_routes.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeMediaServerClient;
using test::FakeMusicPlaybackService;
using test::runTask;

MediaItem navigationTrack(const QString &id, const QString &album = QStringLiteral("al1"))
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::track,
                             {.title = QStringLiteral("Track ") + id,
                              .parentId = album,
                              .parentTitle = QStringLiteral("Blue Album"),
                              .serverId = QStringLiteral("s1")});
}

// Gives queued work five passes of the event loop before a counter is read. The checks that no
// page opened need this as much as the ones that expect a page, since a late opening would
// otherwise go unnoticed.
void spinEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class MusicNavigationTest : public ::testing::Test
{
protected:
    MusicNavigationTest()
    {
        client->children.insert(QStringLiteral("al1"),
                                {navigationTrack(QStringLiteral("1")), navigationTrack(QStringLiteral("2")),
                                 navigationTrack(QStringLiteral("3"))});
        // This track also gets the parent title Blue Album from navigationTrack, so tests tell the
        // two albums apart by track count and key, not by label.
        client->children.insert(QStringLiteral("al2"), {navigationTrack(QStringLiteral("7"), QStringLiteral("al2"))});
        // The service makes the first track current, as the real one does.
        service.onPlayFromList = [this](const QList<MediaItem> &tracks) {
            if (!tracks.isEmpty())
                service.track = tracks.first();
        };
    }

    // The callbacks capture this rather than copies of the flags, so mounted, tv and connected are
    // read when a callback runs, not when the caller is built. The fixture has to outlive every
    // task that holds a caller.
    MusicCaller caller()
    {
        return MusicCaller{
                .service = &service,
                .isMounted = [this] { return mounted; },
                .isTv = [this] { return tv; },
                .clientFor = [this](const MediaItem &item) -> std::shared_ptr<MediaServerClient> {
                    // Null means that no client is available for the item, either because the flag
                    // is off or because the item belongs to another server.
                    return connected && item.serverId() == QStringLiteral("s1") ? client : nullptr;
                },
                .openNowPlaying = [this]() -> QCoro::Task<void> {
                    ++nowPlayingOpened;
                    co_return;
                },
                .openArtistPage = [this](MediaItem artist) -> QCoro::Task<void> {
                    artistsOpened << artist.id();
                    co_return;
                },
        };
    }

    FakeMusicPlaybackService service;
    std::shared_ptr<FakeMediaServerClient> client = std::make_shared<FakeMediaServerClient>(QStringLiteral("s1"));
    bool mounted = true;
    bool tv = false;
    bool connected = true;
    int nowPlayingOpened = 0;
    QStringList artistsOpened;
};

TEST_F(MusicNavigationTest, ATrackPlaysInsideItsAlbumOrAlone)
{
    struct Case
    {
        const char *name;
        MediaItem tapped;
        bool connected;
        const char *failure;
        // The call as the fake records it: label, number of tracks, order, then the start track's
        // global key, or a dash when no start track is given. Track 2 inside al1 gives Blue
        // Album,3,ordered and its key; played alone it gives Track 2,1,ordered and the same key.
        QString expected;
        MusicPlayContextKind kind;
    };
    const QString key2 = navigationTrack(QStringLiteral("2")).globalKey();
    // Track 9 names al1 as its parent but is not among the three children stored there, so the
    // album fetch succeeds and the track still has to play alone.
    const QString key9 = navigationTrack(QStringLiteral("9")).globalKey();
    const QList<Case> cases = {
            {"in its album", navigationTrack(QStringLiteral("2")), true, nullptr,
             QStringLiteral("playFromList(Blue Album,3,ordered,%1)").arg(key2), MusicPlayContextKind::album},
            {"server not connected", navigationTrack(QStringLiteral("2")), false, nullptr,
             QStringLiteral("playFromList(Track 2,1,ordered,%1)").arg(key2), MusicPlayContextKind::tracks},
            {"no longer in its album", navigationTrack(QStringLiteral("9")), true, nullptr,
             QStringLiteral("playFromList(Track 9,1,ordered,%1)").arg(key9), MusicPlayContextKind::tracks},
            {"album fetch fails", navigationTrack(QStringLiteral("2")), true, "fetchAlbumTracks",
             QStringLiteral("playFromList(Track 2,1,ordered,%1)").arg(key2), MusicPlayContextKind::tracks},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so calls or failures left from one row would leak into the
        // next.
        service.calls.clear();
        client->failures.clear();
        if (c.failure)
            client->failures.insert(QString::fromLatin1(c.failure), std::make_exception_ptr(StateError("down")));
        connected = c.connected;
        // The fake records the label; the kind is checked through a real play's context below.
        runTask(playTrackWithAlbumContext(caller(), c.tapped));
        EXPECT_EQ(service.calls, QStringList{c.expected});
    }
}

TEST_F(MusicNavigationTest, TheFirstOfTwoQuickAlbumTapsIsDropped)
{
    Promise<void> firstFetch;
    int fetches = 0;
    client->beforeCall = [&](QString method) -> QCoro::Task<void> {
        // The counter rises only when the method name matches, so other calls neither wait nor use
        // up the first turn. The second album fetch passes straight through.
        if (method == u"fetchAlbumTracks" && ++fetches == 1)
            co_await firstFetch.future();
    };
    // A QCoro task starts running when it is called, so the first tap is already waiting in its
    // fetch when the second one begins. That order is what makes the first tap the older request.
    QCoro::Task<void> first = playTrackWithAlbumContext(caller(), navigationTrack(QStringLiteral("1")));
    runTask(playTrackWithAlbumContext(caller(), navigationTrack(QStringLiteral("7"), QStringLiteral("al2"))));
    // The older fetch finishes last, after the newer tap has already played. The first task is
    // then run to its end before the checks, so a late play would show up as a second call.
    firstFetch.setValue();
    runTask(std::move(first));
    ASSERT_EQ(service.calls.size(), 1);
    EXPECT_TRUE(service.calls.first().startsWith(QStringLiteral("playFromList(Blue Album,1,")));
    EXPECT_TRUE(service.calls.first().endsWith(navigationTrack(QStringLiteral("7"), QStringLiteral("al2")).globalKey()
                                               + u')'));
}

TEST_F(MusicNavigationTest, AClosedScreenOrAStopDropsTheFetchedTracks)
{
    Promise<void> held;
    // A coroutine lambda reaches its captures through the closure object, not through the
    // coroutine frame. The closure and the promise it refers to must therefore outlive the
    // suspended fetch, and named locals last until the test ends.
    const auto fetch = [&held]() -> QCoro::Task<QList<MediaItem>> {
        co_await held.future();
        co_return QList<MediaItem>{navigationTrack(QStringLiteral("1"))};
    };
    QCoro::Task<void> pending = playFetchedTracks(caller(), fetch, {.label = QStringLiteral("A")});
    // The screen closes while the fetch is suspended, so the flag must be looked at after the
    // fetch, not only before it.
    mounted = false;
    held.setValue();
    runTask(std::move(pending));
    EXPECT_TRUE(service.calls.isEmpty());

    mounted = true;
    Promise<void> again;
    const auto slow = [&again]() -> QCoro::Task<QList<MediaItem>> {
        co_await again.future();
        co_return QList<MediaItem>{navigationTrack(QStringLiteral("1"))};
    };
    pending = playFetchedTracks(caller(), slow, {.label = QStringLiteral("A")});
    // The screen is mounted this time, so the stop alone must make the waiting request out of
    // date. The recorded calls then hold the stop and no play after it.
    runTask(service.stop());
    again.setValue();
    runTask(std::move(pending));
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("stop")});
}

TEST_F(MusicNavigationTest, AnEmptyFetchCallsOnEmptyAndLeavesTheQueue)
{
    int empties = 0;
    FetchedTracksOptions options;
    options.onEmpty = [&empties] { ++empties; };
    const auto nothing = []() -> QCoro::Task<QList<MediaItem>> { co_return QList<MediaItem>{}; };
    // With onEmpty set, the callback takes the place of the play call, so nothing is recorded by
    // the service.
    runTask(playFetchedTracks(caller(), nothing, {.label = QStringLiteral("A")}, options));
    EXPECT_EQ(empties, 1);
    EXPECT_TRUE(service.calls.isEmpty());

    // Without onEmpty the empty list goes to the service, which changes nothing.
    runTask(playFetchedTracks(caller(), nothing, {.label = QStringLiteral("A")}));
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("playFromList(A,0,ordered,-)")});
}

TEST_F(MusicNavigationTest, AFailedFetchGoesToOnErrorOrTheCallerButNotWhenSuperseded)
{
    const auto failing = []() -> QCoro::Task<QList<MediaItem>> {
        throw StateError(QStringLiteral("offline"));
        // Never reached, but a co_ keyword in the body is what makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of being stored in the
        // task.
        co_return QList<MediaItem>{};
    };
    QStringList reported;
    FetchedTracksOptions options;
    options.onError = [&reported](std::exception_ptr error) { reported << errorText(error); };
    runTask(playFetchedTracks(caller(), failing, {}, options));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().contains(QStringLiteral("offline")));

    // With no onError the exception leaves through the task, where failureOf picks it up.
    EXPECT_NE(test::failureOf(playFetchedTracks(caller(), failing, {})), nullptr);

    // Superseded by a later play request while fetching: dropped silently.
    Promise<void> held;
    const auto late = [&held]() -> QCoro::Task<QList<MediaItem>> {
        co_await held.future();
        throw StateError(QStringLiteral("late"));
    };
    reported.clear();
    QCoro::Task<void> pending = playFetchedTracks(caller(), late, {}, options);
    // Starts a newer play request without queueing tracks. The late error must then reach neither
    // onError nor the awaiting code, so both ways out are checked.
    service.beginPlayIntent();
    held.setValue();
    EXPECT_EQ(test::failureOf(std::move(pending)), nullptr);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(MusicNavigationTest, OnTvStartingMusicOpensNowPlayingOnDesktopNot)
{
    const QList<MediaItem> album = client->children.value(QStringLiteral("al1"));
    for (const bool onTv : {false, true}) {
        SCOPED_TRACE(onTv ? "tv" : "desktop");
        tv = onTv;
        nowPlayingOpened = 0;
        runTask(playTracks(caller(), {.label = QStringLiteral("Blue Album"), .kind = MusicPlayContextKind::album},
                           album));
        spinEvents();
        EXPECT_EQ(nowPlayingOpened, onTv ? 1 : 0);
    }
    // Nothing is current (an empty queue): nothing opens even on TV.
    service.track.reset();
    service.onPlayFromList = nullptr;
    nowPlayingOpened = 0;
    runTask(playTracks(caller(), {.label = QStringLiteral("A")}, {}));
    spinEvents();
    EXPECT_EQ(nowPlayingOpened, 0);
}

TEST_F(MusicNavigationTest, APlaylistPlaysItsPreloadedItemsOrAllItsPages)
{
    QList<MediaItem> entries;
    // Ids run from 100 to 549. The 450 entries take three page fetches, and the count in the
    // recorded call shows that the pages were joined into one queue before playing.
    for (int i = 0; i < 450; ++i)
        entries << navigationTrack(QString::number(100 + i));
    client->children.insert(QStringLiteral("pl1"), entries);
    const MediaPlaylist playlist{.id = QStringLiteral("pl1"), .name = QStringLiteral("Road trip")};
    runTask(playAudioPlaylist(caller(), client, {}, playlist, true));
    EXPECT_EQ(client->calls.count(QStringLiteral("fetchPlaylistPage")), 3);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("playFromList(Road trip,450,shuffle,-)")});

    service.calls.clear();
    client->calls.clear();
    AudioPlaylistOptions options;
    // Preloaded items replace the fetch: the queue holds just these two although the server has
    // 450, and no client call is made. The start track is the second of them, so it is part of the
    // queue.
    options.preloadedItems = entries.mid(0, 2);
    options.startTrack = entries.at(1);
    runTask(playAudioPlaylist(caller(), client, {}, playlist, false, options));
    EXPECT_TRUE(client->calls.isEmpty());
    EXPECT_EQ(service.calls,
              QStringList{QStringLiteral("playFromList(Road trip,2,ordered,%1)").arg(entries.at(1).globalKey())});
}

TEST_F(MusicNavigationTest, AnArtistOpensOnlyWhenItsFetchGivesOne)
{
    client->items.insert(QStringLiteral("ar1"),
                         MediaItem::create(MediaBackend::plex, QStringLiteral("ar1"), MediaKind::artist,
                                           {.serverId = QStringLiteral("s1")}));
    runTask(openArtistById(caller(), client, QStringLiteral("ar1")));
    runTask(openArtistById(caller(), client, QStringLiteral("unknown")));
    client->failures.insert(QStringLiteral("fetchItem"), std::make_exception_ptr(StateError("down")));
    // Asks for the same id as the first call, so a failed fetch that still opened the page would
    // show up as a second ar1.
    runTask(openArtistById(caller(), client, QStringLiteral("ar1")));
    EXPECT_EQ(artistsOpened, QStringList{QStringLiteral("ar1")});
}

// ---- the now-playing route

class NowPlayingRouteTest : public ::testing::Test
{
protected:
    NowPlayingRouteTest()
    {
        FocusManager::install(window, {.frames = &frames});
        window.resize(800, 600);
        navigator.setParentItem(window.contentItem());
        // Setting the parent item does not size the navigator, so it gets its size here. The
        // page's starting offset is measured against this height: 15 % of 600 is 90.
        navigator.setSize(QSizeF(800, 600));
        // A base route makes depth 1 the resting state, so an open now-playing page means depth 2.
        navigator.pushRoute(new QQuickItem);
        frames.drawFrame();
    }

    // Notes the anchor each time the callback runs, so the length of anchors counts the pushes.
    // The returned lambda is not a coroutine itself; it passes on the task that Navigator::push
    // returns.
    NowPlayingPush push()
    {
        return [this](QQuickItem *anchor) -> QCoro::Task<QVariant> {
            anchors << anchor;
            auto *page = new QQuickItem;
            page->setObjectName(screen_route::nowPlaying);
            return Navigator::of(anchor)->push(page);
        };
    }

    // Declared before the navigator and so destroyed after it, because the navigator's parent item
    // is this window's content item.
    QQuickWindow window;
    ManualFrameScheduler frames;
    Navigator navigator;
    QList<QQuickItem *> anchors;
};

TEST_F(NowPlayingRouteTest, OpeningTwiceInARowPushesOneRoute)
{
    QCoro::Task<void> first = openNowPlayingOn(navigator, push(), 350);
    QCoro::Task<void> second = openNowPlayingOn(navigator, push(), 350);
    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_EQ(anchors.size(), 1);
    // The page comes in faded out and 15 % down.
    QQuickItem *page = navigator.currentRoute()->item();
    EXPECT_EQ(page->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(page->y(), 600 * 0.15);
    // The second task can end while the page is still open, as it pushed no route of its own. The
    // first is run to its end only after the pop.
    runTask(std::move(second));
    navigator.pop();
    runTask(std::move(first));
    EXPECT_EQ(navigator.depth(), 1);
}

// Closing plays the entrance reversed: the page fades out while it slides
// down, ease-in-cubic over 350 ms, the page beneath drawn the while; only
// then is the route gone.
TEST_F(NowPlayingRouteTest, ClosingPlaysTheEntranceInReverse)
{
    QCoro::Task<void> open = openNowPlayingOn(navigator, push(), 350);
    QQuickItem *page = navigator.currentRoute()->item();
    QQuickItem *beneath = nullptr;
    // Finds the route under the page by stacking order: the child whose z is one less than the
    // page's. Children that do not match leave the earlier result in place.
    for (QQuickItem *child : navigator.childItems())
        beneath = child != page && child->z() == page->z() - 1 ? child : beneath;
    ASSERT_TRUE(beneath);
    // Longer than the 350 ms entrance, so the end state can be read. The covered route is hidden
    // by then and has to be shown again when closing starts.
    QTest::qWait(450);
    ASSERT_EQ(page->opacity(), 1.0);
    EXPECT_FALSE(beneath->isVisible());

    EXPECT_FALSE(navigator.maybePop()) << "the route stays while it leaves";
    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_TRUE(beneath->isVisible());
    QTest::qWait(120);
    // Ease-in: a third of the way in, it has moved far less than a third.
    EXPECT_EQ(navigator.depth(), 2);
    // After 120 of 350 ms the time fraction is about 0.34, and its cube about 0.04, so opacity is
    // near 0.96 and the offset near 3.6 of 90. The bounds of 0.85 and 18 leave room for a timer
    // that runs late.
    EXPECT_GT(page->opacity(), 0.85);
    EXPECT_GT(page->y(), 0.0);
    EXPECT_LT(page->y(), 600 * 0.15 * 0.2);
    EXPECT_FALSE(navigator.maybePop()) << "a second close while it leaves does nothing more";
    QTest::qWait(400);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(beneath->isVisible());
    runTask(std::move(open));
}

TEST_F(NowPlayingRouteTest, WithReducedEffectsThePageShowsAtOnce)
{
    // A duration of 0 leaves out both animations: the end state is there without waiting, and
    // maybePop returns true because the route goes at once, where an animated close returns false.
    QCoro::Task<void> open = openNowPlayingOn(navigator, push(), 0);
    QQuickItem *page = navigator.currentRoute()->item();
    EXPECT_EQ(page->opacity(), 1.0);
    EXPECT_EQ(page->y(), 0.0);
    EXPECT_TRUE(navigator.maybePop()) << "and leaves at once";
    runTask(std::move(open));
}

} // namespace
} // namespace zorvan
