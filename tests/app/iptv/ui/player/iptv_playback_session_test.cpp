/*
 * Takes playback sessions from choosing a channel to closing, with the stream backend, the wake
 * lock, the IPTV service and the player pages replaced by fakes that record what they are asked. A
 * channel is opened through openIptvPlayer in a detached task, the event loop is drained, and the
 * current session is then read back from the sessions object. The tests play the screen's part
 * themselves and send backend events by hand. The record of a playback is shared with the fixture,
 * so it can still be read once its session has been deleted.
 */
#include "app/iptv/ui/player/iptv_playback_session.h"

#include "app/navigation/navigator.h"
#include "app/services/platform/wakelock_controller.h"
#include "app/services/playback/playback_coordinator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "tests/app/iptv/core/playback/recording_live_backend.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::drainEvents;
using test::FakeIptvService;
using test::RecordingLiveBackend;
using test::runTask;

// The playlist id and the channel id together form the key, such as p1/a, under which the fake
// service holds its stream URLs.
Channel sessionChannel(const QString &id)
{
    Channel c;
    c.playlistId = QStringLiteral("p1");
    c.id = id;
    c.name = id.toUpper();
    return c;
}

// The sessions over fake playbacks (a recording backend each, no player),
// a wake lock that writes down its switches and a navigator whose player
// pages are plain items; the test attaches and detaches the "screen".
struct IptvPlaybackSessionTest : public ::testing::Test
{
    // Owned jointly by the fixture and by the callbacks of the playback, so the counters stay
    // readable after the IptvPlayback itself is gone.
    struct Playback
    {
        std::shared_ptr<RecordingLiveBackend> backend = std::make_shared<RecordingLiveBackend>();
        int prepared = 0;
        bool disposed = false;
    };

    // Members are destroyed in reverse order: the sessions, declared last, go before the
    // navigator, coordinator and service they use, and the scoped clock goes before the clock it
    // refers to.
    ManualClock clock;
    ScopedClock scoped{clock};
    FakeIptvService engine;
    PlaybackCoordinator coordinator;
    QList<bool> wakeLock; // every switch of the system wake lock
    std::vector<std::shared_ptr<Playback>> playbacks;
    // Copied into a playback when that playback is created, so a later change affects only the
    // playbacks made after it.
    bool failDispose = false;
    Navigator navigator;
    QList<QQuickItem *> pages;
    IptvFeature feature{true};
    std::unique_ptr<IptvPlaybackSessions> sessions;

    IptvPlaybackSessionTest()
    {
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")})
            engine.streamUrls.insert(QStringLiteral("p1/") + id, QStringLiteral("http://u:pw@tv/") + id);
        navigator.pushRoute(new QQuickItem); // the screen a channel is chosen on
        makeSessions();
    }
    // Can be called again to replace the sessions: the new object is built first, and the
    // assignment then destroys the one before it.
    void makeSessions()
    {
        IptvPlaybackSessions::Parts parts{
                .platform = IptvPlaybackPlatform([this] { return createPlayback(); }),
                .coordinator = &coordinator,
                .wakelock = std::make_shared<WakelockController>([this](bool on) { return toggleWakeLock(on); }),
                .feature = feature,
                .rootNavigator = [this] { return &navigator; },
                .pushPlayer =
                        [this](IptvPlaybackSession &, Navigator &nav) {
                            // A plain item knows nothing of the session, so no screen is attached
                            // until a test calls attachScreen.
                            auto *page = new QQuickItem;
                            pages << page;
                            return nav.pushRoute(page);
                        }};
        sessions = std::make_unique<IptvPlaybackSessions>(std::move(parts));
    }
    // Playbacks are appended in the order they are made and stay in the list, so backend(0) is
    // still the first one after a second session has opened.
    std::unique_ptr<IptvPlayback> createPlayback()
    {
        auto playback = std::make_shared<Playback>();
        playbacks.push_back(playback);
        return std::make_unique<IptvPlayback>(
                nullptr, playback->backend, [playback]() { return prepare(playback); },
                [playback, fail = failDispose]() { return dispose(playback, fail); });
    }
    // A static coroutine that takes the record by value: the copy lives in the coroutine's own
    // frame, so it does not depend on the lambda that started it.
    static QCoro::Task<void> prepare(std::shared_ptr<Playback> playback)
    {
        ++playback->prepared;
        co_return;
    }
    static QCoro::Task<void> dispose(std::shared_ptr<Playback> playback, bool fail)
    {
        // Set ahead of the throw, so a dispose that fails still shows that it was reached.
        playback->disposed = true;
        if (fail)
            throw StateError(QStringLiteral("the player did not let go"));
        co_return;
    }
    QCoro::Task<void> toggleWakeLock(bool on)
    {
        wakeLock << on;
        co_return;
    }

    // Opens a channel as a screen does, without waiting for the player to be left.
    IptvPlaybackSession *open(const QString &id, IptvService &service)
    {
        // The list handed over holds both a and b whichever id is opened, which is why a session
        // reports two channels.
        runDetached(openIptvPlayer(*sessions, sessionChannel(id), service,
                                   {sessionChannel(QStringLiteral("a")), sessionChannel(QStringLiteral("b"))}),
                    QStringLiteral("opening failed"));
        drainEvents();
        return sessions->current();
    }
    IptvPlaybackSession *open(const QString &id) { return open(id, engine); }
    // Runs what is queued, closed sessions' deletion too.
    static void settle()
    {
        drainEvents();
        // Qt's processEvents leaves DeferredDelete events in the queue, so objects given to
        // deleteLater go only when that event type is sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    RecordingLiveBackend &backend(std::size_t i = 0) { return *playbacks.at(i)->backend; }
    // Opened, its screen attached and its stream showing a picture.
    IptvPlaybackSession *watching(const QString &id = QStringLiteral("a"))
    {
        IptvPlaybackSession *session = open(id);
        session->attachScreen(&navigator);
        drainEvents();
        // The picture has to be reported by hand: the controller gets to playing on this event,
        // not on the load. The last playback is the right one because a newly made one is appended
        // at the end.
        playbacks.back()->backend->send(LiveBackendEvent::firstFrame);
        drainEvents();
        return session;
    }
};

// Three openings share one session: a, then b before a screen is attached, then a again with the
// screen there. One page, one playback and one prepare show that only the stream is changed.
TEST_F(IptvPlaybackSessionTest, ASecondChannelTunesTheShownSessionWithoutASecondScreen)
{
    IptvPlaybackSession *session = open(QStringLiteral("a"));
    ASSERT_TRUE(session);
    EXPECT_EQ(pages.size(), 1);
    open(QStringLiteral("b")); // while the push is still pending
    EXPECT_EQ(sessions->current(), session);
    EXPECT_EQ(pages.size(), 1);
    EXPECT_EQ(session->controller()->state().channel->id, QStringLiteral("b"));
    EXPECT_EQ(backend().urls.last(), QStringLiteral("http://u:pw@tv/b"));
    EXPECT_EQ(session->channels().size(), 2);

    session->attachScreen(&navigator);
    open(QStringLiteral("a"));
    EXPECT_EQ(pages.size(), 1);
    EXPECT_EQ(playbacks.size(), 1u);
    EXPECT_EQ(playbacks[0]->prepared, 1);
    EXPECT_EQ(backend().urls.last(), QStringLiteral("http://u:pw@tv/a"));
}

TEST_F(IptvPlaybackSessionTest, LeavingThePlayerClosesTheSessionAndTheNextOneStartsAfresh)
{
    IptvPlaybackSession *first = watching();
    ASSERT_TRUE(coordinator.hasLiveTvSession());
    // A QPointer turns null when its object is deleted, which tells a deleted session from one
    // that is merely closed.
    QPointer<IptvPlaybackSession> gone(first);
    navigator.pop();
    first->detachScreen();
    settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(sessions->current(), nullptr);
    EXPECT_FALSE(coordinator.hasLiveTvSession());
    EXPECT_EQ(backend(0).count(QStringLiteral("stop")), 1);
    EXPECT_TRUE(playbacks[0]->disposed);

    IptvPlaybackSession *second = watching(QStringLiteral("b"));
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(playbacks.size(), 2u);
    EXPECT_EQ(playbacks[1]->prepared, 1);
    EXPECT_EQ(second->controller()->state().status, LiveStatus::playing);
    EXPECT_EQ(pages.size(), 2);
}

TEST_F(IptvPlaybackSessionTest, PlaybackElsewhereClosesTheSessionAndIptvStopsMusic)
{
    // Video and music take playback away through different calls, and each is tried on a session
    // of its own.
    const std::function<QCoro::Task<void>(PlaybackCoordinator &)> claims[] = {
            [](PlaybackCoordinator &c) { return c.claimVideo(); },
            [](PlaybackCoordinator &c) { return c.claimMusic(); },
    };
    for (const auto &claim : claims) {
        int musicStops = 0;
        coordinator.registerMusicSession({.owner = &musicStops, .stop = [&musicStops]() -> QCoro::Task<void> {
                                              ++musicStops;
                                              co_return;
                                          }});
        IptvPlaybackSession *session = watching();
        EXPECT_EQ(musicStops, 1) << "live TV claims playback";
        // The callback refers to a local of this round, so it must be gone before the round ends.
        // The counter's address is also the owner, so the same address has to be given here.
        coordinator.unregisterMusicSession(&musicStops);
        runTask(claim(coordinator));
        EXPECT_TRUE(session->isClosed());
        EXPECT_EQ(session->controller()->state().status, LiveStatus::idle);
        EXPECT_TRUE(playbacks.back()->disposed);
        EXPECT_FALSE(coordinator.hasLiveTvSession());
        EXPECT_FALSE(session->wakeLockHeld());
        // The session is closed already, but its screen is still attached; letting go of it here
        // lets the next round begin with a new session.
        session->detachScreen();
        drainEvents();
    }
}

TEST_F(IptvPlaybackSessionTest, CaptionsStartFromTheStoredChoice)
{
    IptvPlaybackSession *first = watching();
    EXPECT_FALSE(first->controller()->captions());
    // Being the first recorded call, the caption choice reaches the backend ahead of the stream.
    EXPECT_EQ(backend(0).calls.first(), QStringLiteral("showCaptions(false)"));
    // Applying the stored choice must not write it back. The count is 0 here and 1 at the end,
    // from the single toggle.
    EXPECT_EQ(engine.count(QStringLiteral("setPreference")), 0);
    first->controller()->toggleCaptions();
    drainEvents();
    EXPECT_EQ(engine.prefs.value(QStringLiteral("live_captions")), QStringLiteral("1"));
    first->detachScreen();
    drainEvents();

    IptvPlaybackSession *second = watching();
    EXPECT_TRUE(second->controller()->captions());
    EXPECT_EQ(backend(1).calls.first(), QStringLiteral("showCaptions(true)"));
    EXPECT_EQ(engine.count(QStringLiteral("setPreference")), 1);
}

TEST_F(IptvPlaybackSessionTest, TheWakeLockFollowsAVisiblePlayingChannel)
{
    IptvPlaybackSession *session = watching();
    drainEvents();
    EXPECT_TRUE(session->wakeLockHeld());
    // The list holds each switch in order, so a lock requested twice while held would show up as a
    // second true.
    EXPECT_EQ(wakeLock, QList<bool>{true});

    // Minimised on the desktop: the channel plays on, the display may sleep.
    session->didChangeAppLifecycleState(AppLifecycleState::hidden);
    drainEvents();
    EXPECT_EQ(session->controller()->state().status, LiveStatus::playing);
    EXPECT_EQ(wakeLock, (QList<bool>{true, false}));
    session->didChangeAppLifecycleState(AppLifecycleState::resumed);
    drainEvents();
    EXPECT_EQ(wakeLock, (QList<bool>{true, false, true}));

    // A failed stream lets go of it with the player still open.
    engine.fail(QStringLiteral("streamUrl"), QStringLiteral("This playlist was deleted"));
    // The service now refuses to give a stream URL, so the switch to b ends in failed before a
    // stream could start.
    session->play(sessionChannel(QStringLiteral("b")), {});
    drainEvents();
    EXPECT_EQ(session->controller()->state().status, LiveStatus::failed);
    EXPECT_FALSE(session->wakeLockHeld());
    EXPECT_EQ(wakeLock.last(), false);
}

TEST_F(IptvPlaybackSessionTest, OutsideTheDesktopLeavingTheAppStopsTheStream)
{
    // The sessions built by the constructor were given the earlier feature value, so they are made
    // again for the new one to count.
    feature = IptvFeature{false};
    makeSessions();
    IptvPlaybackSession *session = watching();
    session->didChangeAppLifecycleState(AppLifecycleState::paused);
    // Read with no event loop turn in between: the controller has to be idle by the time the
    // lifecycle call returns.
    EXPECT_EQ(session->controller()->state().status, LiveStatus::idle);
    EXPECT_EQ(backend().count(QStringLiteral("stop")), 1);
    session->didChangeAppLifecycleState(AppLifecycleState::resumed);
    drainEvents();
    // One load comes from watching() and one from the return to the app, so the stream is loaded
    // again rather than resumed.
    EXPECT_EQ(backend().count(QStringLiteral("load")), 2);
}

TEST_F(IptvPlaybackSessionTest, AFailingPreviousCloseStillLetsTheNextSessionPlay)
{
    failDispose = true;
    IptvPlaybackSession *first = watching();
    FakeIptvService otherEngine;
    otherEngine.streamUrls.insert(QStringLiteral("p1/a"), QStringLiteral("http://u:pw@tv2/a"));
    failDispose = false;
    // A different service object gives a new session even for the same channel id, where the same
    // service would have retuned the shown one. Closing the first session runs into its failing
    // dispose.
    IptvPlaybackSession *second = open(QStringLiteral("a"), otherEngine);
    ASSERT_NE(second, first);
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(playbacks[0]->disposed);
    second->attachScreen(&navigator);
    drainEvents();
    EXPECT_EQ(playbacks[1]->prepared, 1);
    // Both services know p1/a, so the tv2 host in the URL shows that the second one was asked.
    EXPECT_EQ(backend(1).urls, QStringList{QStringLiteral("http://u:pw@tv2/a")});
    backend(1).send(LiveBackendEvent::firstFrame);
    EXPECT_EQ(second->controller()->state().status, LiveStatus::playing);
    EXPECT_TRUE(coordinator.hasLiveTvSession());
}

} // namespace
} // namespace zorvan
