/*
 * Drives applyDownloadedSubtitle through scripted hooks and a manual clock, so that many seconds
 * of polling pass without real waiting. A test queues server answers and sets flags on the
 * fixture, then calls run, which starts the coroutine and advances the clock until an outcome
 * arrives. The hooks record client lookups, poll times and subtitle switches for the checks
 * afterwards. These records and the queue last for the whole test, so tests with several runs
 * reset what would carry over.
 */
#include "app/video_controls/subtitle_download_follow_up.h"

#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include "tests/support/coro.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zorvan;

namespace {

// A missing key, an empty key and a filled key are different inputs here: an empty or missing one
// does not make a stream count as delivered apart, a filled one does.
MediaSubtitleTrack subtitleTrack(int id, bool external, std::optional<QString> key = std::nullopt,
                                 bool usesExternalDelivery = false)
{
    MediaSubtitleTrack t;
    t.id = id;
    t.external = external;
    t.key = std::move(key);
    t.usesExternalDelivery = usesExternalDelivery;
    return t;
}

// The result carries media information, unlike a default PlexVideoPlaybackData, which the tests
// use for a server that has none to give yet.
PlexVideoPlaybackData listing(QList<MediaSubtitleTrack> subtitles)
{
    MediaSourceInfo info;
    info.subtitleTracks = std::move(subtitles);
    return PlexVideoPlaybackData{.videoUrl = QStringLiteral("http://127.0.0.1/v"), .mediaInfo = std::move(info)};
}

using zorvan::test::loggedContaining;

class SubtitleDownloadFollowUpTest : public ::testing::Test
{
public:
    // The hooks read the fixture's fields when they are called, not when they are built, so a test
    // can change the item or the mounted state in the middle of a run. They hold this, so the
    // fixture must outlive the follow-up.
    SubtitleDownloadFollowUpHooks hooks()
    {
        return {
                .isMounted = [this] { return mounted; },
                .playingItem = [this] { return item; },
                .knownSubtitleTracks = [this] { return known; },
                .playbackDataFor = [this](const QString &serverId) -> PlaybackDataFetch {
                    // Recorded before the possible throw, so a failed lookup is counted too.
                    lookups << serverId;
                    if (noClient)
                        throw StateError(QStringLiteral("no client for ") + serverId);
                    return [this](QString ratingKey) -> QCoro::Task<PlexVideoPlaybackData> {
                        polledAt.push_back(clock.steadyMs() - startedAt);
                        EXPECT_EQ(ratingKey, QStringLiteral("42"));
                        // Runs before the answer is handed over, which places a change of state
                        // between the request and its result.
                        if (onPoll)
                            onPoll();
                        // An empty queue acts as a server without media information, so polling
                        // simply finds nothing.
                        if (answers.empty())
                            co_return PlexVideoPlaybackData{};
                        // The answer leaves the queue before it is called, because it may throw;
                        // otherwise the next poll would get the same failing answer again.
                        std::function<PlexVideoPlaybackData()> next = std::move(answers.front());
                        answers.pop_front();
                        co_return next();
                    };
                },
                .switchSubtitle =
                        [this](PlaybackSourceSubtitleChoice choice) -> QCoro::Task<PlaybackSourceChangeOutcome> {
                    // The attempt is recorded before it can fail, so the tests can count failed
                    // switches as well.
                    switches.push_back({choice, clock.steadyMs() - startedAt});
                    if (switchFails)
                        throw StateError(QStringLiteral("the reload failed"));
                    co_return switchOutcome;
                },
        };
    }

    // Starts the follow-up, runs the clock until it has answered, and gives the answer.
    SubtitleDownloadApplyOutcome run(QString ratingKey = QStringLiteral("42"), QString serverId = QStringLiteral("s1"))
    {
        // Poll and switch times are measured from here, which keeps them comparable when one test
        // runs several times on the same clock.
        startedAt = clock.steadyMs();
        std::optional<SubtitleDownloadApplyOutcome> outcome;
        // This coroutine lambda captures nothing and takes its data as parameters, which are kept
        // in the coroutine's frame. Captures would live in the temporary closure, which is gone
        // after this statement while the coroutine may still be suspended.
        auto task = [](SubtitleDownloadFollowUpHooks h, QString key, QString server,
                       std::optional<SubtitleDownloadApplyOutcome> *out) -> QCoro::Task<void> {
            *out = co_await applyDownloadedSubtitle(std::move(h), std::move(key), std::move(server));
        }(hooks(), std::move(ratingKey), std::move(serverId), &outcome);
        // Advances up to 60000 ms of manual time in steps of 100, so a 2000 ms wait ends exactly
        // on a step. If the outcome is there already, the loop does not run and the clock stays
        // where it was.
        for (int waited = 0; !outcome && waited < 60000; waited += 100)
            clock.advance(100);
        EXPECT_TRUE(outcome) << "the follow-up never answered";
        return outcome.value_or(SubtitleDownloadApplyOutcome::failed);
    }

    // A requested switch, with its time in milliseconds since the start of the run.
    struct Switch
    {
        PlaybackSourceSubtitleChoice choice;
        qint64 atMs;
    };

    // Must be declared before the ScopedClock that refers to it, so that it is also destroyed
    // after it.
    ManualClock clock;
    ScopedClock scoped{clock};
    bool mounted = true;
    // Matches the default arguments of run, so a test that changes nothing passes the check for
    // the same item.
    MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                                       {.serverId = QStringLiteral("s1")});
    // The streams already on offer; a listing with just these ids has nothing new in it.
    QList<MediaSubtitleTrack> known = {subtitleTrack(10, false), subtitleTrack(11, true, QStringLiteral("/s/11"))};
    // Functions rather than plain values, so that an answer can also throw.
    std::deque<std::function<PlexVideoPlaybackData()>> answers;
    std::function<void()> onPoll;
    bool noClient = false;
    bool switchFails = false;
    PlaybackSourceChangeOutcome switchOutcome = PlaybackSourceChangeOutcome::applied;
    QStringList lookups;
    std::vector<qint64> polledAt;
    std::vector<Switch> switches;
    qint64 startedAt = 0;
};

TEST_F(SubtitleDownloadFollowUpTest, AStreamListedAtTheThirdPollIsSwitchedToSixSecondsAfterTheCall)
{
    answers.push_back([] { return PlexVideoPlaybackData{}; }); // no media information yet
    answers.push_back([] {
        return listing({subtitleTrack(10, false), subtitleTrack(11, true, QStringLiteral("/s/11"))});
    });
    // Streams 13 and 14 would both do, one by its key and one as external, so list order decides
    // for 13.
    answers.push_back([] {
        return listing({subtitleTrack(10, false), subtitleTrack(11, true, QStringLiteral("/s/11")),
                        subtitleTrack(12, false, QString()), subtitleTrack(13, false, QStringLiteral("/s/13")),
                        subtitleTrack(14, true)});
    });

    EXPECT_EQ(run(), SubtitleDownloadApplyOutcome::applied);
    EXPECT_EQ(lookups, QStringList{QStringLiteral("s1")});
    // The first poll comes after a full interval of 2000 ms, not at the call itself.
    EXPECT_EQ(polledAt, (std::vector<qint64>{2000, 4000, 6000}));
    ASSERT_EQ(switches.size(), 1u);
    // Neither an offered stream (11) nor an embedded one (12): the first new one delivered apart.
    EXPECT_EQ(switches[0].choice, (PlaybackSourceSubtitleChoice{.off = false, .streamId = 13}));
    EXPECT_EQ(switches[0].atMs, 6000);
}

TEST_F(SubtitleDownloadFollowUpTest, TheScreensOutcomeIsMapped)
{
    // An unchanged source counts as applied, since the wanted stream is then already selected; the
    // other outcomes keep their names.
    const std::pair<PlaybackSourceChangeOutcome, SubtitleDownloadApplyOutcome> cases[] = {
            {PlaybackSourceChangeOutcome::applied, SubtitleDownloadApplyOutcome::applied},
            {PlaybackSourceChangeOutcome::unchanged, SubtitleDownloadApplyOutcome::applied},
            {PlaybackSourceChangeOutcome::busy, SubtitleDownloadApplyOutcome::busy},
            {PlaybackSourceChangeOutcome::superseded, SubtitleDownloadApplyOutcome::superseded},
            {PlaybackSourceChangeOutcome::unavailable, SubtitleDownloadApplyOutcome::unavailable},
            {PlaybackSourceChangeOutcome::failed, SubtitleDownloadApplyOutcome::failed},
    };
    for (const auto &[screen, expected] : cases) {
        switchOutcome = screen;
        // Each run uses up the one answer queued for it, so the recorded switches are all that
        // needs clearing between cases.
        switches.clear();
        answers.push_back([] { return listing({subtitleTrack(20, true)}); });
        EXPECT_EQ(run(), expected) << enumName(screen).toStdString();
        EXPECT_EQ(switches.size(), 1u);
    }
}

TEST_F(SubtitleDownloadFollowUpTest, AnotherItemOrBackendAnswersAtOnceWithoutPolling)
{
    struct Case
    {
        const char *name;
        MediaItem playing;
        bool mounted;
        QString ratingKey;
        QString serverId;
        SubtitleDownloadApplyOutcome outcome;
    };
    // A copy, because the loop below overwrites item. Each case differs from the matching setup in
    // one respect, so that alone decides its outcome.
    const MediaItem plex = item;
    const Case cases[] = {
            {"another item", plex, true, "43", "s1", SubtitleDownloadApplyOutcome::superseded},
            {"another server", plex, true, "42", "s2", SubtitleDownloadApplyOutcome::superseded},
            {"a Jellyfin item",
             MediaItem::create(MediaBackend::jellyfin, QStringLiteral("42"), MediaKind::movie,
                               {.serverId = QStringLiteral("s1")}),
             true, "42", "s1", SubtitleDownloadApplyOutcome::unavailable},
            {"controls gone", plex, false, "42", "s1", SubtitleDownloadApplyOutcome::unavailable},
    };
    for (const Case &c : cases) {
        item = c.playing;
        mounted = c.mounted;
        EXPECT_EQ(run(c.ratingKey, c.serverId), c.outcome) << c.name;
        // The clock has not moved, so the answer came before the first wait.
        EXPECT_EQ(clock.steadyMs(), startedAt) << c.name;
    }
    // Checked after the loop, as the records add up over all cases: not even a client was looked
    // up.
    EXPECT_TRUE(lookups.isEmpty());
    EXPECT_TRUE(polledAt.empty());
    EXPECT_TRUE(switches.empty());
}

TEST_F(SubtitleDownloadFollowUpTest, WithoutANewStreamItTimesOutAfterTheLastPollPastFifteenSeconds)
{
    // Twenty answers are more than the eight polls made, so the timeout comes from the clock and
    // not from an empty queue.
    for (int i = 0; i < 20; ++i)
        answers.push_back([] { return listing({subtitleTrack(11, true, QStringLiteral("/s/11"))}); });
    EXPECT_EQ(run(), SubtitleDownloadApplyOutcome::timedOut);
    // At 14000 ms the fifteen seconds are not over, so one more wait begins and ends in the poll
    // at 16000; after that one no other follows.
    EXPECT_EQ(polledAt, (std::vector<qint64>{2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000}));
    EXPECT_TRUE(switches.empty());
}

TEST_F(SubtitleDownloadFollowUpTest, AFailedPollIsLoggedAndPollingGoesOn)
{
    answers.push_back([]() -> PlexVideoPlaybackData { throw StateError(QStringLiteral("server busy")); });
    // Stream 30 is not external and its key is empty, so external delivery by the server is what
    // makes it eligible.
    answers.push_back([] { return listing({subtitleTrack(30, false, QString(), true)}); });
    EXPECT_EQ(run(), SubtitleDownloadApplyOutcome::applied);
    EXPECT_TRUE(loggedContaining(QStringLiteral("Subtitle download poll iteration failed")));
    EXPECT_EQ(polledAt, (std::vector<qint64>{2000, 4000}));
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].choice.streamId, 30);
}

TEST_F(SubtitleDownloadFollowUpTest, AChangeOfItemDuringTheWaitSwitchesNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(SubtitleDownloadFollowUpTest &)> change;
    };
    const Case cases[] = {
            {"item changed",
             [](SubtitleDownloadFollowUpTest &t) {
                 t.item = MediaItem::create(MediaBackend::plex, QStringLiteral("77"), MediaKind::movie,
                                            {.serverId = QStringLiteral("s1")});
             }},
            {"controls unmounted", [](SubtitleDownloadFollowUpTest &t) { t.mounted = false; }},
    };
    for (const Case &c : cases) {
        // The case before has changed the item or unmounted the controls, so both are restored
        // first.
        item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                                 {.serverId = QStringLiteral("s1")});
        mounted = true;
        // The change lands while the server is being asked; the answer lists a new stream.
        onPoll = [this, change = c.change] { change(*this); };
        // Stream 40 is new and external and would be switched to, so an empty switch list shows
        // that the item and the mounted state are checked again after the answer.
        answers.push_back([] { return listing({subtitleTrack(40, true)}); });
        // Controls that go away during the wait give superseded, while controls already gone at
        // the call give unavailable.
        EXPECT_EQ(run(), SubtitleDownloadApplyOutcome::superseded) << c.name;
        EXPECT_TRUE(switches.empty()) << c.name;
        answers.clear();
    }
}

TEST_F(SubtitleDownloadFollowUpTest, AMissingClientOrAFailedSwitchIsAFailure)
{
    // The lookup throws before any poll; the exception ends as a log entry and a failed outcome
    // and does not reach the caller.
    noClient = true;
    EXPECT_EQ(run(), SubtitleDownloadApplyOutcome::failed);
    EXPECT_TRUE(polledAt.empty());
    EXPECT_TRUE(loggedContaining(QStringLiteral("Failed to refresh subtitles after download")));

    noClient = false;
    // Here the stream is found and the switch itself throws. The single recorded attempt shows
    // that it is not repeated.
    switchFails = true;
    answers.push_back([] { return listing({subtitleTrack(50, true)}); });
    EXPECT_EQ(run(), SubtitleDownloadApplyOutcome::failed);
    EXPECT_EQ(switches.size(), 1u);
}

} // namespace
