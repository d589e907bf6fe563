/*
 * Drives a PlaybackProgressTracker with a fake player, a scripted report server and a clock moved
 * by hand, and compares what comes out: requests on the wire, watch-state events, promoted
 * patches, hook runs and offline queue entries. The fixture owns the collaborators and collects
 * the results; a test creates its tracker on top of them and sends positions directly or lets
 * clock ticks do it. Reports finish asynchronously, so a test waits for a count to be reached, and
 * drains the event loop where it wants to show that nothing more came.
 */
#include "app/services/playback/playback_progress_tracker.h"

#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/services/playback_report_fixture.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;
using namespace std::chrono_literals;

namespace {

// Records what would be queued for the offline sync.
class RecordingOfflineSync : public OfflineWatchSyncService
{
public:
    QStringList queued;
    bool fail = false;

    QCoro::Task<OfflineQueueReceipt> queueProgressUpdate(qint64 durationMs, QString itemKey, QString serverId,
                                                         qint64 positionMs) override
    {
        if (fail)
            throw StateError(QStringLiteral("queue unavailable"));
        // Position is printed before duration, both in milliseconds, although the parameters come
        // the other way round: 1000 s of 1000 s on item 42 reads "srv:42 1000000/1000000".
        queued << QStringLiteral("%1:%2 %3/%4").arg(serverId, itemKey).arg(positionMs).arg(durationMs);
        co_return OfflineQueueReceipt{};
    }
};

QCoro::Task<void> awaitFuture(SharedFuture<void> future)
{
    co_await future;
}

struct Flags
{
    bool isOffline = false;
    bool queueOnOnlineFailure = false;
};

class PlaybackProgressTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests count log lines by their text, so lines left by an earlier test would falsify
        // the counts.
        MemoryLogOutput::clearLogs();
        player.setDuration(1000s);
        player.setPosition(100s);
    }

    // A null server gives a tracker without a client, for a Plex item on server "srv"; otherwise
    // the item takes its backend and server id from the given server. The options carry plain
    // pointers to fixture members and a hook that captures the fixture, so the tracker must not be
    // used once the fixture is gone.
    std::shared_ptr<PlaybackProgressTracker> trackerFor(ReportServer *server, Flags flags = {})
    {
        const MediaBackend backend = server ? server->backend() : MediaBackend::plex;
        const std::shared_ptr<MediaServerClient> client = server ? server->client() : nullptr;
        PlaybackProgressTrackerOptions o{
                .client = client,
                .item = MediaItem::create(backend, QStringLiteral("42"), MediaKind::movie,
                                          {.serverId = client ? client->serverId().value() : QStringLiteral("srv")})};
        o.isOffline = flags.isOffline;
        o.queueOnOnlineFailure = flags.queueOnOnlineFailure;
        o.player = &player;
        o.offlineWatchSync = &offline;
        o.watchStateNotifier = &notifier;
        o.promotionNotifier = &promotions;
        o.onScrobbled = [this]() -> QCoro::Task<void> {
            ++hookRuns;
            co_return;
        };
        return PlaybackProgressTracker::create(std::move(o));
    }

    // Reports `state` at `position` and waits until the server has it.
    void report(ReportServer &server, PlaybackProgressTracker &tracker, const char *state,
                std::chrono::milliseconds position)
    {
        // Taken before sending, as the request may arrive while the task is still running. On a
        // timeout the assertion leaves this helper but not the calling test, which runs on with
        // the failure recorded.
        const qsizetype before = server.reportsReceived();
        runTask(tracker.sendProgress(QString::fromLatin1(state), position));
        ASSERT_TRUE(waitUntil([&] { return server.reportsReceived() == before + 1; }));
        // A report made while the start is on its way would join it.
        ASSERT_TRUE(
                waitUntil([&] { return tracker.reportSession()->state() != PlaybackReportSession::State::starting; }));
    }

    // Positions (s) and acknowledged flags of the progress events seen.
    QStringList progressEvents() const
    {
        // Whole seconds by integer division, with a "?" when the server has not acknowledged the
        // position: 100000 ms gives "100" or "100?". Each progress event is expected to carry an
        // offset.
        QStringList out;
        for (const WatchStateEvent &e : events) {
            if (e.changeType == WatchStateChangeType::progressUpdate)
                out << QStringLiteral("%1%2").arg(*e.viewOffset / 1000).arg(e.serverAcknowledged ? "" : "?");
        }
        return out;
    }
    qsizetype watchedEvents() const
    {
        return std::count_if(events.begin(), events.end(),
                             [](const WatchStateEvent &e) { return e.changeType == WatchStateChangeType::watched; });
    }

    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    FakePlayer player;
    RecordingOfflineSync offline;
    WatchStateNotifier notifier;
    WatchPatchPromotionNotifier promotions;
    QList<WatchStateEvent> events;
    // Must come after both `notifier` and `events`: it subscribes to the first, its callback
    // appends to the second, and at teardown it goes before either.
    NotifierSubscription eventsSubscription = notifier.listen([this](const WatchStateEvent &e) { events << e; });
    QList<WatchPatchId> promoted;
    NotifierSubscription promotedSubscription =
            promotions.listen([this](const WatchPatchPromotion &p) { promoted << p.patchId; });
    int hookRuns = 0;
};

} // namespace

// The first failure skips one tick and a second in a row skips two, while a success starts the
// count again. Ticks come every 10 s: 110 fails, 120 is skipped, 130 fails, 140 and 150 are
// skipped, 160 succeeds; then 170 fails and skips just 180, so 190 goes out.
TEST_F(PlaybackProgressTrackerTest, FailingReportsSkipTicksUntilOneSucceeds)
{
    ReportServer server(ReportServer::Kind::plex);
    const auto tracker = trackerFor(&server);
    // Has to be set first: startTracking then reports the start at once, whereas a paused player
    // gives no report.
    player.setPlaying(true);
    tracker->startTracking();
    ASSERT_TRUE(waitUntil([&] { return progressEvents().size() == 1; })); // the start at 100 s

    // One tick: the clock and the player move on 10 s. A failing tick waits
    // for its failure to be counted, a sending one for its request.
    enum class Tick { skipped, sent, failed };
    const auto tick = [&](int second, Tick expected) {
        player.setPosition(std::chrono::seconds(100 + second));
        // Scripted before the clock moves, as advancing it is what fires the tick that consumes
        // this answer.
        if (expected == Tick::failed)
            server.http().enqueue("POST", QStringLiteral("/:/timeline"), ScriptedResponse::withStatus(500));
        const qsizetype before = server.reportsReceived();
        const qsizetype failuresBefore = loggedContainingCount(QStringLiteral("Progress update failed"));
        clock.advance(10'000);
        if (expected == Tick::skipped)
            drainEvents(20);
        else
            ASSERT_TRUE(waitUntil([&] { return server.reportsReceived() == before + 1; }));
        if (expected == Tick::failed) {
            ASSERT_TRUE(waitUntil(
                    [&] { return loggedContainingCount(QStringLiteral("Progress update failed")) > failuresBefore; }));
        }
    };
    tick(10, Tick::failed);
    tick(20, Tick::skipped);
    tick(30, Tick::failed);
    tick(40, Tick::skipped);
    tick(50, Tick::skipped);
    tick(60, Tick::sent);
    ASSERT_TRUE(waitUntil([&] { return progressEvents().size() == 2; })); // 160 s delivered
    tick(70, Tick::failed); // counted from one again after the success
    tick(80, Tick::skipped);
    tick(90, Tick::sent);
    ASSERT_TRUE(waitUntil([&] { return progressEvents().size() == 3; })); // 190 s delivered

    // The server logs requests it answers with an error too: 110, 130 and 170 s are listed, the
    // skipped 120, 140, 150 and 180 s are not.
    EXPECT_EQ(server.log(),
              (QStringList{"timeline playing 100000/1000000", "timeline playing 110000/1000000",
                           "timeline playing 130000/1000000", "timeline playing 160000/1000000",
                           "timeline playing 170000/1000000", "timeline playing 190000/1000000"}));
    // Once at 110 s and once at 170 s; without the reset by the success at 160 s the latter would
    // be the third in a row.
    EXPECT_EQ(loggedContainingCount(QStringLiteral("Progress update failed (1 consecutive), skipping next 1 tick(s)")),
              2);
    EXPECT_EQ(loggedContainingCount(QStringLiteral("Progress update failed (2 consecutive), skipping next 2 tick(s)")),
              1);
    tracker->stopTracking();
}

// The interval is counted in reported position, as the test does not advance the clock. Plex: 100
// is published, 110 and 125 are too close to it, 131 is 31 s on. Jellyfin: 100 goes out
// unacknowledged, 110 is published early as the first acknowledged one, and 131 is just 21 s after
// that, so it is held back. The stop at 132 is published in both.
TEST_F(PlaybackProgressTrackerTest, ProgressIsPublishedEveryThirtySecondsOrWhenFirstAcknowledged)
{
    struct Case
    {
        ReportServer::Kind kind;
        QStringList published;
    };
    // The first report a Jellyfin server takes opens its session only: it is
    // published as not acknowledged, and the next one makes up for it.
    const Case cases[] = {
            {ReportServer::Kind::plex, {"100", "131", "132"}},
            {ReportServer::Kind::jellyfin, {"100?", "110", "132"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        // The fixture outlives the loop, so events of the Plex case would otherwise count in the
        // Jellyfin one.
        events.clear();
        ReportServer server(c.kind);
        const auto tracker = trackerFor(&server);
        for (const int second : {100, 110, 125, 131})
            report(server, *tracker, "playing", std::chrono::seconds(second));
        // The stop waits for the reports before it; its own publication is forced.
        runTask(awaitFuture(tracker->sendStoppedProgressOnce(132s)));
        drainEvents(20);
        EXPECT_EQ(progressEvents(), c.published);
    }
}

// The mark settles during playback here: the report at 910 s of 1000 s crosses the threshold, and
// the stop at 950 s, also beyond it, must not settle it again.
TEST_F(PlaybackProgressTrackerTest, AProgressReportCrossingTheThresholdSettlesTheWatchedMark)
{
    ReportServer server(ReportServer::Kind::plex); // marks nothing itself on a stop
    const auto tracker = trackerFor(&server);
    report(server, *tracker, "playing", 850s);
    report(server, *tracker, "playing", 910s);
    ASSERT_TRUE(waitUntil([&] { return hookRuns == 1; }));
    ASSERT_TRUE(waitUntil([&] { return promoted.size() == 1; }));
    EXPECT_EQ(watchedEvents(), 1);
    // The promotion must name the patch of the watched event, which has to be the last event
    // published so far.
    EXPECT_EQ(promoted[0], *events.back().patchId);

    runTask(awaitFuture(tracker->sendStoppedProgressOnce(950s)));
    drainEvents(20);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(promoted.size(), 1);
    // No "mark watched" line: on Plex the progress report past the threshold is enough.
    EXPECT_EQ(server.log(),
              (QStringList{"timeline playing 850000/1000000", "timeline playing 910000/1000000",
                           "timeline stopped 950000/1000000"}));
}

// Nothing is reported between 500 s and the stop at 950 s, so the stop alone passes the threshold.
// Whichever side does the marking, there must be one watched event, one promotion and one hook
// run.
TEST_F(PlaybackProgressTrackerTest, AThresholdReachedOnlyByTheStopIsMarkedOnce)
{
    struct Case
    {
        ReportServer::Kind kind;
        QStringList wire;
    };
    const Case cases[] = {
            // Plex does not mark an item from a stop: one explicit mark follows.
            {ReportServer::Kind::plex,
             {"timeline playing 500000/1000000", "timeline stopped 950000/1000000", "mark watched 42"}},
            // Jellyfin marks it itself: the stop is enough.
            {ReportServer::Kind::jellyfin, {"started playing 500000", "stopped 950000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        events.clear();
        promoted.clear();
        hookRuns = 0;
        ReportServer server(c.kind);
        const auto tracker = trackerFor(&server);
        report(server, *tracker, "playing", 500s);
        // The stop below is given no position and takes this one, seen as 950000 in the log.
        player.setPosition(950s);
        const SharedFuture<void> stop = tracker->sendStoppedProgressOnce();
        EXPECT_TRUE(stop.sameAs(tracker->sendStoppedProgressOnce()));
        runTask(tracker->sendProgress(QStringLiteral("paused"), 960s)); // refused: the session is stopping
        const auto done = backgroundVoid(awaitFuture(stop));
        ASSERT_TRUE(waitUntil([&] { return done->done && hookRuns == 1 && promoted.size() == 1; }));
        drainEvents(20);
        EXPECT_EQ(server.log(), c.wire);
        EXPECT_EQ(watchedEvents(), 1);
        EXPECT_EQ(hookRuns, 1);
    }
}

TEST_F(PlaybackProgressTrackerTest, AFailedExplicitMarkIsTriedAgainOnTheNextStop)
{
    ReportServer server(ReportServer::Kind::plex);
    // One scripted answer serves one request: the first mark fails, the second gets the server's
    // normal reply.
    server.http().enqueue("GET", QStringLiteral("/:/scrobble"), ScriptedResponse::withStatus(500));
    const auto tracker = trackerFor(&server);
    report(server, *tracker, "playing", 500s);
    runTask(awaitFuture(tracker->sendStoppedProgressOnce(950s)));
    ASSERT_TRUE(waitUntil([&] { return loggedContainingCount(QStringLiteral("Failed to mark 42 watched")) == 1; }));
    EXPECT_EQ(hookRuns, 0);

    // The playback goes on in a new report session; its stop marks again.
    tracker->resumeAfterStoppedReport();
    // This session opens at 960 s, already past the threshold, so no report crosses it; in the
    // expected log the second mark follows the stop, not this report.
    report(server, *tracker, "playing", 960s);
    runTask(awaitFuture(tracker->sendStoppedProgressOnce(970s)));
    ASSERT_TRUE(waitUntil([&] { return hookRuns == 1 && promoted.size() == 1; }));
    EXPECT_EQ(server.log(),
              (QStringList{"timeline playing 500000/1000000", "timeline stopped 950000/1000000", "mark watched 42",
                           "timeline playing 960000/1000000", "timeline stopped 970000/1000000", "mark watched 42"}));
    EXPECT_EQ(promoted.size(), 1);
}

// The server can end a session through a code in an otherwise successful answer. The tracker then
// sends a stop by itself, and the next playing report opens a session without a call to
// resumeAfterStoppedReport.
TEST_F(PlaybackProgressTrackerTest, ATerminatedSessionIsStoppedAndReopenedByTheNextPlay)
{
    ReportServer server(ReportServer::Kind::plex);
    const auto tracker = trackerFor(&server);
    report(server, *tracker, "playing", 100s);
    server.http().enqueue("POST", QStringLiteral("/:/timeline"),
                          ScriptedResponse::json(R"({"MediaContainer":{"terminationCode":2001}})"));
    report(server, *tracker, "paused", 110s);
    ASSERT_TRUE(waitUntil([&] { return server.reportsReceived() == 3; })); // the stop it causes
    // Reporting earlier would find the session still stopping, and such a report is refused.
    ASSERT_TRUE(waitUntil([&] { return tracker->reportSession()->state() == PlaybackReportSession::State::stopped; }));
    report(server, *tracker, "playing", 120s);
    drainEvents(20);
    // The stop carries 100000, where the fake player stands, and not the 110 s of the paused
    // report before it.
    EXPECT_EQ(server.log(),
              (QStringList{"timeline playing 100000/1000000", "timeline paused 110000/1000000",
                           "timeline stopped 100000/1000000", "timeline playing 120000/1000000"}));
    EXPECT_EQ(loggedContainingCount(QStringLiteral("Closing reporting session for 42: terminated server-side")), 1);
    EXPECT_EQ(tracker->reportSession()->state(), PlaybackReportSession::State::started);
    runTask(awaitFuture(tracker->sendStoppedProgressOnce())); // nothing left in flight
}

TEST_F(PlaybackProgressTrackerTest, ProgressIsQueuedOfflineWhenOfflineOrWhenAskedAfterAFailure)
{
    // Offline: nothing goes to a server; positions are clamped; a zero duration queues nothing.
    {
        const auto tracker = trackerFor(nullptr, {.isOffline = true});
        runTask(tracker->sendProgress(QStringLiteral("playing"), 1010s));
        runTask(tracker->sendProgress(QStringLiteral("paused"), -5s));
        runTask(tracker->sendProgress(QStringLiteral("playing"), 10s, 0s));
        // Three calls, two entries: 1010 s is cut to the duration, -5 s is raised to 0, and the
        // call with a duration of 0 s is missing.
        EXPECT_EQ(offline.queued, (QStringList{"srv:42 1000000/1000000", "srv:42 0/1000000"}));
    }
    // Online with the fall-back: a failing report is queued, a delivered one is not.
    offline.queued.clear();
    ReportServer server(ReportServer::Kind::plex);
    const auto tracker = trackerFor(&server, {.queueOnOnlineFailure = true});
    report(server, *tracker, "playing", 100s);
    server.http().enqueue("POST", QStringLiteral("/:/timeline"), ScriptedResponse::withStatus(503));
    report(server, *tracker, "playing", 120s);
    ASSERT_TRUE(waitUntil([&] { return offline.queued.size() == 1; }));
    // The id "machine-1" is the client's, which trackerFor uses when a server is given; the
    // delivered 100 s is absent.
    EXPECT_EQ(offline.queued, (QStringList{"machine-1:42 120000/1000000"}));
}

// Player and server number their tracks differently: the player's "1" has to become the server's
// 12 for audio and 31 for subtitles.
TEST_F(PlaybackProgressTrackerTest, ATrackChangeIsReportedWithTheServersStreamIds)
{
    ReportServer server(ReportServer::Kind::jellyfin);
    MediaSourceInfo source;
    source.mediaSourceId = QStringLiteral("ms-1");
    source.audioTracks = {MediaAudioTrack{.id = 11}, MediaAudioTrack{.id = 12, .selected = true}};
    source.subtitleTracks = {MediaSubtitleTrack{.id = 31}};
    player.playerState.tracks = Tracks{.audio = {AudioTrack{.id = QStringLiteral("1")}},
                                       .subtitle = {SubtitleTrack{.id = QStringLiteral("1")}}};
    PlaybackProgressTrackerOptions o{.client = server.client(),
                                     .item = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("42"),
                                                               MediaKind::movie,
                                                               {.serverId = QStringLiteral("srv-1")})};
    o.player = &player;
    o.offlineWatchSync = &offline;
    o.watchStateNotifier = &notifier;
    o.promotionNotifier = &promotions;
    o.mediaInfo = source;
    const auto tracker = PlaybackProgressTracker::create(std::move(o));
    tracker->startTracking(); // paused: nothing reported yet

    // Paused before anything was reported: a track change is no reason to start.
    player.selectTracks(TrackSelection{.audio = AudioTrack{.id = QStringLiteral("1")}});
    drainEvents(20);
    EXPECT_EQ(server.reportsReceived(), 0);

    report(server, *tracker, "playing", 200s);
    player.selectTracks(TrackSelection{.audio = AudioTrack{.id = QStringLiteral("1")},
                                       .subtitle = SubtitleTrack{.id = QStringLiteral("1")}});
    ASSERT_TRUE(waitUntil([&] { return server.reportsReceived() == 2; }));
    const QList<RecordedRequest> sent = server.http().requests();
    const Json started = parseJson(sent[sent.size() - 2].body);
    const Json progress = parseJson(sent.back().body);
    // One real audio track on the player: the server's selected stream stands.
    EXPECT_EQ(started.value("AudioStreamIndex", 0), 12);
    EXPECT_EQ(started.value("SubtitleStreamIndex", 0), -1); // none shown: reported as off
    EXPECT_EQ(progress.value("SubtitleStreamIndex", 0), 31);
    EXPECT_EQ(progress.value("MediaSourceId", ""), "ms-1");
    // The track change takes its state from the player, which was not set playing, although the
    // last report said "playing".
    EXPECT_EQ(progress.value("IsPaused", false), true);
    runTask(awaitFuture(tracker->sendStoppedProgressOnce()));
    tracker->stopTracking();
}
