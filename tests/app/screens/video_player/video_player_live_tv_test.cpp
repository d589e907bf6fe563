// Live TV in the player: time-shift seeks gathered at the live edge, the
// timeline reports and the recovery of a failed stream.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/companion_remote/providers/companion_remote_receiver.h"
#include "app/services/playback/live_player_session.h"
#include "app/services/playback/seek_accumulators.h"
#include "tests/app/services/fake_live_tv_session.h"

namespace zorvan {

// What the live cases drive inside the state.
class VideoPlayerLiveTestAccess
{
public:
    // Keeps a plain reference, so an accessor must not be used after the state is reset. The
    // methods below go through liveTv() unchecked and need a screen mounted with live TV
    // arguments.
    explicit VideoPlayerLiveTestAccess(VideoPlayerScreenState &state) : s(state) {}
    VideoPlayerScreenState &s;

    LiveTvSessionState &live() { return s.liveTv()->liveState(); }
    LiveSeekAccumulator &liveSeek() { return s.liveTv()->liveSeekAccumulator(); }
    qint64 currentPositionEpoch() const { return s.liveTv()->currentPositionEpoch(); }
    bool beginFailureRetry() { return s.liveTv()->beginLiveFailureRetry(); }
    QCoro::Task<void> retry() { return s.liveTv()->retryLiveStream(); }
    QCoro::Task<void> switchChannel(int step) { return s.liveTv()->switchLiveChannel(step); }
};

namespace {

using test::FakeLiveTvSession;
using test::runTask;
using test::VideoPlayerScreenFixture;

LiveTvChannel channel(const char *key, const char *callSign)
{
    LiveTvChannel c;
    c.key = QString::fromLatin1(key);
    c.callSign = QString::fromLatin1(callSign);
    c.serverId = QStringLiteral("srv");
    return c;
}

class VideoPlayerLiveTvTest : public VideoPlayerScreenFixture
{
protected:
    VideoPlayerLiveTvTest()
    {
        const qint64 now = clock.nowMs() / 1000;
        session->name = QStringLiteral("first");
        // The buffer began an hour before the test clock's present and can be sought from 10 to
        // 3600 seconds after its start, so its far end is the live edge at this moment.
        session->buffer =
                CaptureBuffer{.startedAt = double(now - 3600), .minOffsetAvailable = 10, .maxOffsetAvailable = 3600};
        recovered->name = QStringLiteral("recovered");
        // The fake hands this session back when asked to recover. Its different name shows up in
        // the opened URL, which tells a recovered stream from the first one.
        session->recovered = recovered;
    }

    // The screen goes before the receiver it registered with.
    ~VideoPlayerLiveTvTest() override { state.reset(); }

    // Mounts the screen on the first of two channels and returns once the player is initialized
    // and pending work has settled. A test must set up sessions or receiver handlers that the
    // start-up should see before calling this.
    VideoPlayerScreenState &start()
    {
        VideoPlayerScreenEnvironment env = environment();
        env.companionRemoteReceiver = &receiver;
        env.tuneLiveChannel = [this](LiveTvChannel tuned) -> QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> {
            tunedKeys << tuned.key;
            // The key has just been appended, so the size is 1 on the first tune, which gets
            // session; a later tune gets second.
            co_return std::shared_ptr<LiveTvPlaybackSession>(tunedKeys.size() == 1 ? session : second);
        };
        const QList<LiveTvChannel> channels{channel("/ch/1", "ONE"), channel("/ch/2", "TWO")};
        VideoPlayerRouteArgs args{
                .metadata = MediaItem::create(MediaBackend::plex, QStringLiteral("/ch/1"), MediaKind::clip,
                                              {.title = QStringLiteral("One"), .serverId = QStringLiteral("srv")}),
                .liveTv = std::make_shared<LiveTvSessionArgs>(
                        LiveTvSessionArgs{.channel = channels.first(), .channels = channels, .channelIndex = 0})};
        VideoPlayerScreenState &s = mount(std::move(args), std::move(env));
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // reference, so a failure here is recorded and the test runs on.
        EXPECT_TRUE(waitUntil([&] { return s.isPlayerInitialized(); }));
        settle();
        return s;
    }

    // Builds a new accessor on each call from the current state, so it is valid only between
    // start() and state.reset().
    VideoPlayerLiveTestAccess live() { return VideoPlayerLiveTestAccess(*state); }
    // Lists what the latest player opened, in order; opens on an earlier player would not appear.
    // A player must exist.
    QStringList opened() const
    {
        QStringList uris;
        for (const Media &m : lastPlayer()->opens)
            uris << m.uri;
        return uris;
    }
    QStringList reportStates(const FakeLiveTvSession &s) const
    {
        QStringList states;
        for (const auto &r : s.reports)
            states << r.state;
        return states;
    }

    // The fixture shares ownership of the sessions, so a test can still read the reports of one
    // that the screen has dropped.
    std::shared_ptr<FakeLiveTvSession> session = std::make_shared<FakeLiveTvSession>();
    std::shared_ptr<FakeLiveTvSession> recovered = std::make_shared<FakeLiveTvSession>();
    std::shared_ptr<FakeLiveTvSession> second = std::make_shared<FakeLiveTvSession>();
    QStringList tunedKeys;
    // As a member of the derived class this would be destroyed before the base's state, which is
    // why the destructor resets state first.
    CompanionRemoteReceiver receiver;
};

TEST_F(VideoPlayerLiveTvTest, OpensAtTheLiveEdgeWithTheLiveHeaderAndNoLocalSeeking)
{
    start();
    ASSERT_NE(lastPlayer(), nullptr);
    EXPECT_EQ(tunedKeys, QStringList{"/ch/1"});
    // Comparing the whole list also proves that the start-up opened the stream just once.
    ASSERT_EQ(opened(), QStringList{"http://127.0.0.1:9/first?offset=live"});
    EXPECT_EQ(lastPlayer()->opens.front().headers,
              (HttpHeaders{{QStringLiteral("Accept-Language"), QStringLiteral("en")}}));
    EXPECT_EQ(lastPlayer()->property(QStringLiteral("force-seekable")), QStringLiteral("no"));
    EXPECT_TRUE(live().live().atLiveEdge);
    // Exact equality works because the test clock has not moved since the stream was opened.
    EXPECT_DOUBLE_EQ(live().live().streamStartEpoch, double(clock.nowMs()) / 1000.0);
}

TEST_F(VideoPlayerLiveTvTest, FourBackStepsAtTheEdgeReopenOnceAtTheGatheredOffset)
{
    start();
    const qint64 openedAtMs = clock.nowMs();
    advance(7000); // the stream has run for 7 s
    // The recording player does not move by itself, so its position is set to match the time that
    // has passed on the clock.
    lastPlayer()->setPosition(std::chrono::milliseconds(clock.nowMs() - openedAtMs));
    const qint64 sinceOpen = (clock.nowMs() - openedAtMs) / 1000;
    const int opensBefore = int(lastPlayer()->opens.size());
    for (int step = 0; step < 4; ++step) {
        live().liveSeek().seekBy(-30);
        // No wait follows the last step, so the 299 ms below count from it. By then the first step
        // is 599 ms old and still nothing has reopened: each step restarts the wait.
        if (step < 3)
            advance(100, 100);
    }
    EXPECT_FALSE(live().live().atLiveEdge); // the pending target is shown away from the edge
    advance(299, 1);
    EXPECT_EQ(int(lastPlayer()->opens.size()), opensBefore);
    // This millisecond completes 300 ms since the last step, and the four steps lead to a single
    // reopen.
    advance(1, 1);
    ASSERT_EQ(int(lastPlayer()->opens.size()), opensBefore + 1);
    ASSERT_FALSE(session->urlRequests.isEmpty());
    const std::optional<int> offset = session->urlRequests.last().offsetSeconds;
    ASSERT_TRUE(offset);
    // At 7 s after opening the edge lies 3607 s into the buffer; four steps of 30 s take off 120,
    // giving 3487, which is 3480 + 7. The tolerance of 1 covers rounding to whole seconds.
    EXPECT_NEAR(*offset, 3480 + sinceOpen, 1);
}

TEST_F(VideoPlayerLiveTvTest, TimelineReportsAfterThreeThenEveryTenSeconds)
{
    start();
    const qint64 startedMs = clock.nowMs();
    std::vector<qint64> at;
    for (qint64 elapsed = 0; elapsed < 21'000; elapsed += 100) {
        const int before = int(session->reports.size());
        advance(100, 100);
        // Notes the time once per 100 ms step, even if several reports came in it; the list of
        // states below checks that there were exactly three in all.
        if (int(session->reports.size()) > before)
            at.push_back((clock.nowMs() - startedMs) / 1000);
    }
    // The second report comes at 10 s and not at 13, so the ten-second rhythm counts from the
    // start and not from the first report.
    EXPECT_EQ(at, (std::vector<qint64>{3, 10, 20}));
    EXPECT_EQ(reportStates(*session), (QStringList{"playing", "playing", "playing"}));
}

TEST_F(VideoPlayerLiveTvTest, ARecoveryAdoptsTheNewSessionAndStopsTheOldOne)
{
    start();
    // The retry is claimed first, as a separate step, and must be granted before retry() runs.
    ASSERT_TRUE(live().beginFailureRetry());
    runTask(live().retry());
    settle();
    EXPECT_EQ(session->recoverCalls, (QList<std::pair<bool, bool>>{{false, true}}));
    // Compares pointers: the state must hold the very session that the recovery returned.
    EXPECT_EQ(live().live().session, recovered);
    EXPECT_FALSE(live().live().recovering);
    EXPECT_EQ(opened().last(), QStringLiteral("http://127.0.0.1:9/recovered?offset=live"));
    ASSERT_FALSE(session->reports.isEmpty());
    EXPECT_EQ(session->reports.last().state, QStringLiteral("stopped"));
    EXPECT_EQ(session->reports.last().positionMs, 0);
}

TEST_F(VideoPlayerLiveTvTest, ChannelSwitchStopsTheOldSessionAndAdoptsTheNext)
{
    VideoPlayerScreenState &s = start();
    second->name = QStringLiteral("second");
    runTask(live().switchChannel(1));
    settle();
    EXPECT_EQ(tunedKeys, (QStringList{"/ch/1", "/ch/2"}));
    EXPECT_EQ(live().live().session, second);
    EXPECT_EQ(live().live().channelIndex, 1);
    EXPECT_EQ(live().live().channelName, QStringLiteral("TWO"));
    EXPECT_EQ(reportStates(*session).last(), QStringLiteral("stopped"));
    // Back at idle, the switch no longer holds the transition, so another one can begin.
    EXPECT_EQ(s.playbackTransition(), PlaybackTransition::idle);
    runTask(live().switchChannel(1)); // past the list's end: nothing
    // Index 1 is the last of two channels, so a further step would need index 2; the tune callback
    // is not called again.
    EXPECT_EQ(tunedKeys.size(), 2);
}

MediaSubtitleTrack burnable(int id, const char *language)
{
    MediaSubtitleTrack track;
    track.id = id;
    track.languageCode = QString::fromLatin1(language);
    return track;
}

TEST_F(VideoPlayerLiveTvTest, CompanionSubtitlesDuringASwitchMergeIntoOneSwitchThreeAhead)
{
    session->tracks = {burnable(1, "en"), burnable(2, "fr"), burnable(3, "de")};
    start();
    // Holding this lease makes the screen believe a source switch is under way, so the commands
    // below have to wait.
    const PlaybackTransitionLeasePtr lease = access().tryAcquire(PlaybackTransition::switchingSource);
    ASSERT_TRUE(lease);
    // Taken after the start-up, so that only requests made from here on are counted.
    const int requestsBefore = int(session->urlRequests.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(receiver.handleCommand(QStringLiteral("subtitles")));
    settle();
    EXPECT_EQ(int(session->urlRequests.size()), requestsBefore); // waits for the switch
    access().release(lease);
    settle();
    // Three commands give one request. With no subtitle chosen at first, three steps ahead pass
    // tracks 1 and 2 and land on id 3.
    ASSERT_EQ(int(session->urlRequests.size()), requestsBefore + 1);
    ASSERT_TRUE(session->urlRequests.last().subtitle);
    EXPECT_EQ(session->urlRequests.last().subtitle->id, 3);
    EXPECT_EQ(live().live().subtitleSelection->id, 3);
}

TEST_F(VideoPlayerLiveTvTest, RemovingThePlayerScreenClearsItsHandlersAndRestoresHome)
{
    int homes = 0;
    // Installed before start(), so that there is an earlier home handler to restore when the
    // screen goes.
    receiver.onHome() = [&homes] { ++homes; };
    start();
    EXPECT_EQ(receiver.playerOwner, state.get());
    EXPECT_TRUE(bool(receiver.playerHandlers.onSubtitles));
    state.reset();
    EXPECT_EQ(receiver.playerOwner, nullptr);
    EXPECT_FALSE(bool(receiver.playerHandlers.onSubtitles));
    EXPECT_TRUE(receiver.handleCommand(QStringLiteral("home")));
    // The count was zero until now, so this one call shows that the command reached the handler
    // set before the screen was mounted.
    EXPECT_EQ(homes, 1);
}

} // namespace
} // namespace zorvan
