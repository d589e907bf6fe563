/*
 * Drives the live playback controller through plays, failures, reconnects, time shifting and
 * shutdown, with a recording backend as the player and a clock that moves by hand. A play asks the
 * fixture's resolver for an address, the address goes to the backend as a load, and signals sent
 * by the backend move the controller's state. Queued work runs in drainEvents(), so a test drains
 * after a play before it looks at the backend. The fixture's fields decide how the resolver
 * answers and must be set before that drain.
 */
#include "app/iptv/core/playback/live_playback_controller.h"

#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "tests/app/iptv/core/playback/recording_live_backend.h"
#include "tests/support/event_loop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::drainEvents;
using test::RecordingLiveBackend;

// Every channel shares the playlist "p1", so the id alone tells channels apart in keys, addresses
// and recents.
Channel liveChannel(const QString &id)
{
    Channel c;
    c.playlistId = QStringLiteral("p1");
    c.id = id;
    c.name = id.toUpper();
    return c;
}

// A controller on a manual clock over a recording backend; the stream
// address is "http://u:pw@tv/<channel id>" unless a case makes it fail or
// holds it back.
struct LivePlaybackControllerTest : public ::testing::Test
{
    // Declaration order matters here: members are destroyed in reverse, so the controller goes
    // first, while the clock, the backend and the fields its callbacks use still exist.
    ManualClock clock;
    ScopedClock scoped{clock};
    RecordingLiveBackend backend;
    QStringList resolved; // channel ids asked for
    QList<ChannelKey> recents; // channels recorded as recent
    // When set, the resolver throws it in place of an answer; it stays in force for later plays
    // until a test clears it.
    std::exception_ptr resolveFailure;
    std::optional<Promise<QString>> held; // answers wait for it when set
    QHash<QString, StreamHeaders> headers; // the stream headers by channel id
    // Both callbacks capture the fixture and hand the key on by value, so the coroutines they
    // start own their copy.
    LivePlaybackController controller{[this](ChannelKey key) { return resolveUrl(std::move(key)); },
                                      [this](ChannelKey key) { return recordRecent(std::move(key)); }};

    // The key is taken by value because the coroutine may be suspended on a held answer; a
    // reference could dangle by the time it resumes.
    QCoro::Task<ChannelStream> resolveUrl(ChannelKey key)
    {
        // Noted before a failure can be thrown, so requests that fail are counted too.
        resolved << key.channelId;
        if (resolveFailure)
            std::rethrow_exception(resolveFailure);
        const StreamHeaders sent = headers.value(key.channelId);
        if (held) {
            // The future is kept in the coroutine's own frame, since tests reset the held promise
            // while this request is still waiting on it.
            const SharedFuture<QString> answer = held->future();
            co_return ChannelStream{co_await answer, sent};
        }
        co_return ChannelStream{QStringLiteral("http://u:pw@tv/") + key.channelId, sent};
    }
    QCoro::Task<void> recordRecent(ChannelKey key)
    {
        recents << key;
        co_return;
    }

    // Lets time pass and then runs the work that due timers have queued, such as a new address
    // request. Without the drain a test would look too early.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        drainEvents();
    }
    // Played, attached and showing its first frame.
    void playing(const QString &id = QStringLiteral("a"))
    {
        controller.attach(&backend);
        controller.play(liveChannel(id));
        drainEvents();
        backend.send(LiveBackendEvent::firstFrame);
        // A failed ASSERT leaves this helper only; the calling test still runs on.
        ASSERT_EQ(controller.state().status, LiveStatus::playing);
    }
    // Status and attempt as one value, so that a single expectation checks both.
    std::pair<LiveStatus, int> now() const { return {controller.state().status, controller.state().attempt}; }
};

// A play goes to loading at once, stays there when the address has been loaded, and becomes
// playing with the first frame. Playing the current channel again is ignored while it plays, but
// starts it anew once it has failed.
TEST_F(LivePlaybackControllerTest, PlaysAtTheFirstFrameOnly)
{
    controller.attach(&backend);
    QSignalSpy changes(&controller, &LivePlaybackController::stateChanged);
    controller.play(liveChannel(QStringLiteral("a")));
    EXPECT_EQ(now(), std::make_pair(LiveStatus::loading, 0));
    EXPECT_TRUE(controller.state().fullscreen);
    EXPECT_TRUE(backend.urls.isEmpty()); // resolved after the current work
    drainEvents();
    EXPECT_EQ(backend.urls, QStringList{QStringLiteral("http://u:pw@tv/a")});
    EXPECT_EQ(controller.state().status, LiveStatus::loading);
    backend.send(LiveBackendEvent::firstFrame);
    EXPECT_EQ(now(), std::make_pair(LiveStatus::playing, 0));
    backend.send(LiveBackendEvent::firstFrame); // a restart after a seek
    // One change for loading and one for playing; the repeated first frame adds none.
    EXPECT_EQ(changes.count(), 2);

    // The same channel again leaves the stream alone; after a failure it restarts.
    controller.play(liveChannel(QStringLiteral("a")));
    drainEvents();
    EXPECT_EQ(backend.count(QStringLiteral("load")), 1);
    EXPECT_EQ(controller.state().status, LiveStatus::playing);
    resolveFailure = std::make_exception_ptr(IptvFailure(QStringLiteral("This playlist was deleted")));
    controller.play(liveChannel(QStringLiteral("b")));
    drainEvents();
    ASSERT_EQ(controller.state().status, LiveStatus::failed);
    // Cleared before the second play of b, which would otherwise get the same failure again.
    resolveFailure = nullptr;
    controller.play(liveChannel(QStringLiteral("b")));
    drainEvents();
    EXPECT_EQ(backend.urls.last(), QStringLiteral("http://u:pw@tv/b"));
    EXPECT_EQ(controller.state().status, LiveStatus::loading);
}

// Walks one series of failures to its end. The error sent before the loop starts attempt 1; each
// pass then waits out its delay, checks that the load comes neither early nor late, and makes that
// open fail to reach the next attempt. The third failure ends the series in failed.
TEST_F(LivePlaybackControllerTest, ReconnectsAfterTwoFourAndEightSecondsThenGivesUp)
{
    playing();
    // Each failure comes another way: an error, no first frame in 20 s, the
    // end of the stream, a load that fails.
    const struct
    {
        // The wait before this reconnect, and below it the way the open that follows is made to
        // fail.
        qint64 delayMs;
        std::function<void()> failNext;
    } retries[] = {
            {2'000, [&] { advance(LivePlaybackController::kOpenTimeoutMs); }},
            {4'000, [&] { backend.send(LiveBackendEvent::streamEnded); }},
            {8'000, [&] { backend.failLoads = true; }},
    };
    backend.send(LiveBackendEvent::streamError);
    int attempt = 1;
    for (const auto &retry : retries) {
        EXPECT_EQ(now(), std::make_pair(LiveStatus::reconnecting, attempt));
        EXPECT_EQ(controller.state().error, std::nullopt);
        const int loads = backend.count(QStringLiteral("load"));
        // Stops one millisecond short of the delay, at 1,999 of 2,000 for the first attempt, to
        // show that nothing is loaded yet; the last millisecond then brings the load.
        advance(retry.delayMs - 1);
        EXPECT_EQ(backend.count(QStringLiteral("load")), loads) << "attempt " << attempt;
        // A load that fails must be armed before it starts. The other two failures act on an open
        // that is already under way, so they come after the load.
        if (attempt == 3)
            retry.failNext(); // the load about to start fails
        advance(1);
        // The backend counts a load that fails as well, so the third pass also sees one more.
        EXPECT_EQ(backend.count(QStringLiteral("load")), loads + 1) << "attempt " << attempt;
        if (attempt < 3)
            retry.failNext();
        ++attempt;
    }
    EXPECT_EQ(controller.state().status, LiveStatus::failed);
    EXPECT_EQ(controller.state().attempt, 0);
    EXPECT_EQ(controller.state().error, LivePlaybackController::streamFailureText(controller.texts()));
    EXPECT_EQ(controller.state().error,
              QStringLiteral("This channel isn't playing right now. Check your connection, or try another channel."));
    // Giving up keeps the channel and the fullscreen view, so there is still something for retry()
    // to act on.
    EXPECT_TRUE(controller.state().channel.has_value());
    EXPECT_TRUE(controller.state().fullscreen);
    // No timer is left, so nothing can reconnect on its own after the controller has given up.
    EXPECT_EQ(clock.pendingTimers(), 0);

    backend.failLoads = false;
    controller.retry();
    drainEvents();
    backend.send(LiveBackendEvent::firstFrame);
    EXPECT_EQ(now(), std::make_pair(LiveStatus::playing, 0));
}

// While playing, the state shows attempt 0 even when a reconnect brought the stream back. One
// failure and one reload cost two loads and a single stop.
TEST_F(LivePlaybackControllerTest, BackBeforeTheSecondRetryPlaysAtAttemptZero)
{
    playing();
    backend.send(LiveBackendEvent::streamError);
    advance(2'000);
    backend.send(LiveBackendEvent::firstFrame);
    EXPECT_EQ(now(), std::make_pair(LiveStatus::playing, 0));
    EXPECT_EQ(backend.count(QStringLiteral("load")), 2);
    EXPECT_EQ(backend.count(QStringLiteral("stop")), 1);
}

// The count of attempts outlives a short playback. Two failures lead to attempt 2, whose stream
// then plays: after 29,999 ms the next failure is attempt 3, while from 30,000 ms on it is attempt
// 1 again.
TEST_F(LivePlaybackControllerTest, ThirtySecondsOfPlaybackStartAFreshSeries)
{
    // Two reconnects, the second plays for a while, then the stream fails.
    const struct
    {
        qint64 playedMs;
        int attempt;
    } cases[] = {{29'999, 3}, {30'000, 1}, {45'000, 1}};
    for (const auto &c : cases) {
        // Each case gets its own controller and player, so that attempts counted in one case do
        // not reach the next.
        LivePlaybackController own{[this](ChannelKey key) { return resolveUrl(std::move(key)); },
                                   [this](ChannelKey key) { return recordRecent(std::move(key)); }};
        RecordingLiveBackend player;
        own.attach(&player);
        own.play(liveChannel(QStringLiteral("a")));
        drainEvents();
        player.send(LiveBackendEvent::firstFrame);
        player.send(LiveBackendEvent::streamError);
        advance(2'000);
        // This open fails before it shows a frame, which takes the series from attempt 1 to
        // attempt 2 and its wait to four seconds.
        player.send(LiveBackendEvent::streamError); // before any frame
        advance(4'000);
        player.send(LiveBackendEvent::firstFrame);
        advance(c.playedMs);
        player.send(LiveBackendEvent::streamError);
        EXPECT_EQ(own.state().status, LiveStatus::reconnecting) << c.playedMs;
        EXPECT_EQ(own.state().attempt, c.attempt) << c.playedMs;
        // The player is declared after the controller and so destroyed before it; disposing here
        // ends the pending reconnect while the player still exists.
        own.dispose();
    }
}

// Signals and answers count only for the open they belong to. The test delivers them too late,
// twice, or from a backend that has been replaced, and expects the current channel's state to stay
// as it was.
TEST_F(LivePlaybackControllerTest, LateAnswersAndRepeatedSignalsAreHarmless)
{
    controller.attach(&backend);

    // An address that comes after the user switched channels is dropped.
    held.emplace();
    controller.play(liveChannel(QStringLiteral("a")));
    drainEvents();
    // A copy of the promise shares its result, so the old request can still be answered after the
    // reset. The reset itself lets the request for b through without waiting.
    Promise<QString> first = *held;
    held.reset();
    controller.play(liveChannel(QStringLiteral("b")));
    drainEvents();
    first.setValue(QStringLiteral("http://u:pw@tv/a"));
    drainEvents();
    EXPECT_EQ(backend.urls, QStringList{QStringLiteral("http://u:pw@tv/b")});

    // So is an engine failure for the old channel.
    held.emplace();
    controller.play(liveChannel(QStringLiteral("c")));
    drainEvents();
    Promise<QString> third = *held;
    held.reset();
    controller.play(liveChannel(QStringLiteral("d")));
    drainEvents();
    // The failure reaches the request for c when d is already chosen, so d must go on loading and
    // not turn to failed.
    third.setException(std::make_exception_ptr(IptvFailure(QStringLiteral("This playlist was deleted"))));
    drainEvents();
    EXPECT_EQ(controller.state().status, LiveStatus::loading);
    EXPECT_EQ(controller.state().channel->id, QStringLiteral("d"));

    // Two signals of one open count once, and its open timer is gone.
    backend.send(LiveBackendEvent::streamError);
    backend.send(LiveBackendEvent::streamEnded);
    EXPECT_EQ(now(), std::make_pair(LiveStatus::reconnecting, 1));
    advance(2'000);
    backend.send(LiveBackendEvent::firstFrame);
    // Passing the whole open timeout after the first frame shows that the timer was cancelled;
    // left running, it would count as a failure here.
    advance(LivePlaybackController::kOpenTimeoutMs);
    EXPECT_EQ(controller.state().status, LiveStatus::playing);
    backend.send(LiveBackendEvent::streamError);
    // Attempt 2 and not 1, because the 20 seconds just played are short of the 30 that start a
    // fresh series.
    EXPECT_EQ(now(), std::make_pair(LiveStatus::reconnecting, 2));

    // A backend no longer attached is not listened to.
    RecordingLiveBackend other;
    controller.attach(&other);
    EXPECT_EQ(controller.state().status, LiveStatus::idle); // attaching another stops
    controller.play(liveChannel(QStringLiteral("e")));
    drainEvents();
    // The first frame comes from the replaced backend, so the new stream stays in loading until
    // its own backend reports one.
    backend.send(LiveBackendEvent::firstFrame);
    EXPECT_EQ(controller.state().status, LiveStatus::loading);
    other.send(LiveBackendEvent::firstFrame);
    EXPECT_EQ(controller.state().status, LiveStatus::playing);
}

// Failing to get an address is final and starts no reconnects, unlike a failing stream. The text
// of an IptvFailure is shown to the user as it is; any other exception is replaced by the general
// failure text, so "no route" does not appear.
TEST_F(LivePlaybackControllerTest, AnAddressThatCannotBeHadFailsAtOnce)
{
    const struct
    {
        std::exception_ptr failure;
        QString text;
    } cases[] = {
            {std::make_exception_ptr(IptvFailure(QStringLiteral("This channel's address isn't supported"))),
             QStringLiteral("This channel's address isn't supported")},
            {std::make_exception_ptr(IptvFailure(QStringLiteral("Live TV stopped"))),
             QStringLiteral("Live TV stopped")},
            {std::make_exception_ptr(StateError(QStringLiteral("no route"))),
             LivePlaybackController::streamFailureText(controller.texts())},
    };
    controller.attach(&backend);
    for (const auto &c : cases) {
        resolveFailure = c.failure;
        controller.play(liveChannel(QStringLiteral("a")));
        drainEvents();
        EXPECT_EQ(controller.state().status, LiveStatus::failed);
        EXPECT_EQ(controller.state().error, c.text);
        advance(10'000);
        // One request per play and none in the ten seconds after it: the second case has index 1
        // and expects 2 requests in total.
        EXPECT_EQ(resolved.count(), int(&c - cases) + 1) << "no reconnect";
    }
    EXPECT_EQ(backend.count(QStringLiteral("load")), 0);
}

// A refusal (HTTP 401 or 403) fails at once, before or after the first
// frame, with its own text: asking again would get the same answer. Retry
// clears it; a later failure of another kind reconnects as before.
TEST_F(LivePlaybackControllerTest, ARefusedStreamFailsAtOnceAsRefused)
{
    const StreamHeaders sent{.userAgent = QStringLiteral("Mozilla/5.0"),
                             .referrer = QStringLiteral("https://a.example/")};
    headers.insert(QStringLiteral("a"), sent);
    controller.attach(&backend);
    // The second pass plays the same channel again, which works because the first pass left it
    // failed.
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "after the first frame" : "before the first frame");
        controller.play(liveChannel(QStringLiteral("a")));
        drainEvents();
        // The headers travel with the address from the resolver to the load.
        EXPECT_EQ(backend.headers.last(), sent);
        if (started)
            backend.send(LiveBackendEvent::firstFrame);
        // Counted just before the refusal, so that any reconnect in the ten seconds after it would
        // show as a difference.
        const int loads = backend.count(QStringLiteral("load"));
        backend.send(LiveBackendEvent::streamRefused);
        EXPECT_EQ(now(), std::make_pair(LiveStatus::failed, 0));
        EXPECT_TRUE(controller.state().refused);
        EXPECT_TRUE(controller.refused());
        EXPECT_EQ(controller.state().error, LivePlaybackController::streamRefusedText(controller.texts()));
        EXPECT_EQ(controller.state().error,
                  QStringLiteral("The channel refused to play here. Its provider may allow it only in its own "
                                 "player or region; try another channel."));
        advance(10'000);
        EXPECT_EQ(backend.count(QStringLiteral("load")), loads) << "no reconnect";
    }
    controller.retry();
    drainEvents();
    EXPECT_FALSE(controller.state().refused);
    backend.send(LiveBackendEvent::streamError);
    EXPECT_EQ(now(), std::make_pair(LiveStatus::reconnecting, 1));
    EXPECT_FALSE(controller.state().refused);
    // Another channel's stream goes without the first one's headers.
    controller.play(liveChannel(QStringLiteral("b")));
    drainEvents();
    EXPECT_EQ(backend.urls.last(), QStringLiteral("http://u:pw@tv/b"));
    // The resolver has headers for a alone; b must arrive with empty ones and not with those of
    // the stream before it.
    EXPECT_EQ(backend.headers.last(), StreamHeaders());
}

// A play without a backend still resolves its address and keeps it. Attaching then passes it on
// directly, without a drain, and tells the caption setting first so that it is in place before the
// stream loads.
TEST_F(LivePlaybackControllerTest, TheAddressWaitsForTheBackend)
{
    controller.setCaptions(true, false);
    controller.play(liveChannel(QStringLiteral("a")));
    drainEvents();
    EXPECT_EQ(backend.calls, QStringList());
    controller.attach(&backend);
    EXPECT_EQ(backend.calls, (QStringList{QStringLiteral("showCaptions(true)"), QStringLiteral("load")}));
    backend.send(LiveBackendEvent::firstFrame);
    EXPECT_EQ(controller.state().status, LiveStatus::playing);
}

// A channel becomes recent after ten seconds counted from its first frame, not from the play.
// Loading time does not count, and a reconnect within the same play does not record it again.
TEST_F(LivePlaybackControllerTest, RecordsARecentChannelOnceAfterTenSecondsOfPlayback)
{
    const ChannelKey a{QStringLiteral("p1"), QStringLiteral("a")};
    playing();
    advance(9'000);
    controller.play(liveChannel(QStringLiteral("b")));
    drainEvents();
    // Channel b gets no first frame, so its twenty seconds are not playback, and the nine seconds
    // of a fall one short of ten.
    advance(20'000);
    EXPECT_TRUE(recents.isEmpty()) << "nine seconds of a, b never played";

    controller.play(liveChannel(QStringLiteral("a")));
    drainEvents();
    backend.send(LiveBackendEvent::firstFrame);
    advance(10'000);
    EXPECT_EQ(recents, QList<ChannelKey>{a});
    backend.send(LiveBackendEvent::streamError);
    advance(2'000);
    backend.send(LiveBackendEvent::firstFrame);
    advance(60'000);
    EXPECT_EQ(recents, QList<ChannelKey>{a}) << "once per play";
}

// With the host stopped the controller is idle, and a play just remembers the channel without
// loading it. The return of the host starts the channel chosen last; a failure is left as it
// stands.
TEST_F(LivePlaybackControllerTest, TheHostGoingAwayStopsAndResumesTheStream)
{
    // Stopped while loading, another channel chosen meanwhile: it loads on return.
    controller.attach(&backend);
    controller.play(liveChannel(QStringLiteral("a")));
    // Comes before the drain, while the address of a is still to be resolved; the backend must not
    // get to see it.
    controller.hostStopped();
    EXPECT_EQ(now(), std::make_pair(LiveStatus::idle, 0));
    controller.play(liveChannel(QStringLiteral("b")));
    drainEvents();
    EXPECT_EQ(controller.state().status, LiveStatus::idle);
    EXPECT_EQ(controller.state().channel->id, QStringLiteral("b"));
    EXPECT_TRUE(backend.urls.isEmpty());
    controller.hostStarted();
    drainEvents();
    EXPECT_EQ(backend.urls, QStringList{QStringLiteral("http://u:pw@tv/b")});
    backend.send(LiveBackendEvent::firstFrame);
    EXPECT_EQ(controller.state().status, LiveStatus::playing);

    // A failed controller stays failed.
    resolveFailure = std::make_exception_ptr(IptvFailure(QStringLiteral("This playlist was deleted")));
    controller.play(liveChannel(QStringLiteral("c")));
    drainEvents();
    ASSERT_EQ(controller.state().status, LiveStatus::failed);
    // A stop and start of the host must not clear the failure or its text, nor act as a retry.
    controller.hostStopped();
    controller.hostStarted();
    drainEvents();
    EXPECT_EQ(controller.state().status, LiveStatus::failed);
    EXPECT_EQ(controller.state().error, QStringLiteral("This playlist was deleted"));
}

// Format and captions are polled from the player, first a fixed time after the first frame and
// then at an interval. The badges are rebuilt from these readings and dropped as soon as the
// stream fails.
TEST_F(LivePlaybackControllerTest, BadgesFollowTheFormatAndCaptionText)
{
    backend.format = StreamFormat{.width = 1920, .height = 1080, .fps = 25.0, .channels = 6};
    // The buffer is unknown here, which must not keep the badges from appearing.
    backend.reading = PlayerReading{.buffer = std::nullopt, .captionsSeen = false};
    playing();
    advance(LivePlaybackController::kFirstReadMs - 1);
    EXPECT_EQ(backend.count(QStringLiteral("streamFormat")), 0);
    advance(1);
    EXPECT_EQ(controller.badges(),
              (QStringList{QStringLiteral("FHD"), QStringLiteral("25 FPS"), QStringLiteral("5.1")}));

    backend.reading->captionsSeen = true; // captions are off, but text appeared
    advance(LivePlaybackController::kReadIntervalMs);
    EXPECT_EQ(backend.count(QStringLiteral("streamFormat")), 2);
    // The CC badge goes after those of the format and tells that the stream carries caption text,
    // whether or not captions are switched on.
    EXPECT_EQ(controller.badges().last(), QStringLiteral("CC"));
    EXPECT_FALSE(controller.captions());

    QSignalSpy badges(&controller, &LivePlaybackController::badgesChanged);
    backend.send(LiveBackendEvent::streamError);
    EXPECT_TRUE(controller.badges().isEmpty());
    EXPECT_EQ(badges.count(), 1);
    // Two seconds until the reconnect and five more of loading. No first frame arrives, so polling
    // does not start again.
    advance(2'000 + 5'000); // reconnecting: nothing is read
    EXPECT_EQ(backend.count(QStringLiteral("streamFormat")), 2);
}

// Seeking and pausing need a stream that shows frames. Before the first frame skip() and scrubTo()
// return false, and no command reaches the backend.
TEST_F(LivePlaybackControllerTest, TimeshiftActsOnlyWhileAStreamPlays)
{
    controller.attach(&backend);
    controller.play(liveChannel(QStringLiteral("a")));
    drainEvents();
    EXPECT_FALSE(controller.skip(-10));
    EXPECT_FALSE(controller.scrubTo(30));
    controller.setPaused(true);
    controller.goLive();
    EXPECT_EQ(backend.count(QStringLiteral("seek")) + backend.count(QStringLiteral("setPaused")), 0);

    backend.send(LiveBackendEvent::firstFrame);
    // A playhead at 100 in a buffer that ends at 100.5 counts as live; the half second between
    // them is not delay.
    backend.reading = PlayerReading{.buffer = BufferReading{.position = 100, .start = 40, .end = 100.5}};
    advance(LivePlaybackController::kFirstReadMs);
    QSignalSpy shifted(&controller, &LivePlaybackController::timeshiftChanged);
    EXPECT_TRUE(controller.skip(-10));
    EXPECT_EQ(backend.calls.last(), QStringLiteral("seekBy(-10)"));
    // Exactly the ten seconds skipped, not 10.5, and known at once without waiting for another
    // reading.
    EXPECT_DOUBLE_EQ(controller.behindLive(), 10);
    EXPECT_FALSE(controller.live());
    EXPECT_EQ(shifted.count(), 1);

    controller.setPaused(true);
    EXPECT_EQ(backend.calls.last(), QStringLiteral("setPaused(true)"));
    EXPECT_TRUE(controller.paused());
    controller.setPaused(true);
    EXPECT_EQ(backend.count(QStringLiteral("setPaused")), 1) << "pausing twice sends one command";

    // A new stream starts with a fresh model.
    backend.send(LiveBackendEvent::streamError);
    // The failure alone clears the pause and the delay, so the reloaded stream does not inherit a
    // position from the old one.
    EXPECT_FALSE(controller.paused());
    EXPECT_TRUE(controller.live());
    EXPECT_DOUBLE_EQ(controller.behindLive(), 0);
}

// A reading is asked for at one moment and answered at another. If a seek falls in between, the
// answer describes the player before the seek and must not be used.
TEST_F(LivePlaybackControllerTest, AReadingTakenAcrossACommandIsDropped)
{
    backend.reading = PlayerReading{.buffer = BufferReading{.position = 100, .start = 40, .end = 100.5}};
    playing();
    advance(LivePlaybackController::kFirstReadMs);
    // Makes the next reading wait, so that the skip can be placed between its request and its
    // answer.
    backend.readingGate.emplace();
    advance(LivePlaybackController::kReadIntervalMs);
    // Makes sure the reading is really under way; without it the test could pass with nothing to
    // drop.
    ASSERT_EQ(backend.calls.last(), QStringLiteral("playerReading"));
    ASSERT_TRUE(controller.skip(-10));
    EXPECT_DOUBLE_EQ(controller.behindLive(), 10);

    // It still shows the playhead at live: fed, it would undo the skip.
    Promise<void> gate = *backend.readingGate;
    backend.readingGate.reset();
    gate.setValue();
    drainEvents();
    EXPECT_DOUBLE_EQ(controller.behindLive(), 10);

    // The next one describes the player after the seek.
    backend.reading = PlayerReading{.buffer = BufferReading{.position = 90, .start = 40, .end = 101.5}};
    advance(LivePlaybackController::kReadIntervalMs);
    // The buffer now ends at 101.5 and the playhead is at 90, 11.5 seconds apart; less the half
    // second that counts as live, this leaves 11.
    EXPECT_DOUBLE_EQ(controller.behindLive(), 11);
}

// A setting that is applied with false as the second argument changes the captions without saving
// them, as does attaching a backend. A toggle is the user's own change and is saved.
TEST_F(LivePlaybackControllerTest, CaptionsAreToldToTheBackendAndSavedOnlyWhenTheUserChangesThem)
{
    QList<bool> saved;
    controller.setOnCaptionsChanged([&](bool on) { saved << on; });
    QSignalSpy changed(&controller, &LivePlaybackController::captionsChanged);
    controller.setCaptions(true, false);
    controller.attach(&backend);
    controller.toggleCaptions();
    controller.toggleCaptions();
    EXPECT_EQ(saved, (QList<bool>{false, true}));
    // The quiet setting and the two toggles each signal a change, although only the toggles were
    // saved.
    EXPECT_EQ(changed.count(), 3);
    // The first entry comes from attaching, since there was no backend to tell when the captions
    // were set.
    EXPECT_EQ(backend.calls,
              (QStringList{QStringLiteral("showCaptions(true)"), QStringLiteral("showCaptions(false)"),
                           QStringLiteral("showCaptions(true)")}));
}

// Stopping returns the state to its default, without a channel or fullscreen, and leaves the
// controller usable. Disposing is final: it stops the backend, and later plays have no effect.
TEST_F(LivePlaybackControllerTest, StopAndDisposeForgetTheChannel)
{
    playing();
    // Brings the polling under way, so that stop() has it to end as well.
    advance(LivePlaybackController::kFirstReadMs);
    controller.stop();
    EXPECT_EQ(controller.state(), LivePlaybackState{});
    EXPECT_EQ(backend.count(QStringLiteral("stop")), 1);
    EXPECT_EQ(controller.state().toString(),
              QStringLiteral("LivePlaybackState(none, idle, attempt 0, fullscreen: false)"));

    playing();
    // Set up after the stream plays, so it would catch any change that dispose() signals; none is
    // expected.
    QSignalSpy changes(&controller, &LivePlaybackController::stateChanged);
    controller.dispose();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(backend.count(QStringLiteral("stop")), 2);
    // False, because disposing has already let go of the backend.
    EXPECT_FALSE(controller.detach(&backend));
    controller.play(liveChannel(QStringLiteral("b")));
    advance(60'000);
    // The two loads are those of the two playing() calls; the play after dispose() adds none, even
    // after a minute.
    EXPECT_EQ(backend.count(QStringLiteral("load")), 2);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace zorvan
