/*
 * Checks the rules behind live TV playback: time-shift arithmetic, session state, server lookup,
 * timeline reports, stream retries and the watchdog for repeated 503 answers. The arithmetic and
 * lookup tests call plain functions with worked numbers. The report and retry tests pass in
 * callbacks that count what was applied, released, reported and finished, and so show which
 * outcomes touch the session. Tests that depend on time install a manual clock, so deadlines and
 * timestamps are exact and nothing waits.
 */
#include "app/services/playback/live_player_session.h"

#include "tests/app/services/fake_live_tv_session.h"
#include "tests/support/coro.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorvan;
using zorvan::test::FakeLiveTvSession;

namespace {

// Tracks differ only in the three fields that the remapping compares: id, language and index.
MediaSubtitleTrack languageSubtitle(int id, std::optional<QString> language, std::optional<int> index = std::nullopt)
{
    MediaSubtitleTrack track;
    track.id = id;
    track.languageCode = std::move(language);
    track.index = index;
    return track;
}

LiveTvServerInfo liveServer(QString id, QString dvr)
{
    return LiveTvServerInfo{.serverId = std::move(id), .dvrKey = std::move(dvr)};
}

TEST(CaptureBufferTest, SeekableRangeRoundsHalvesAwayFromZero)
{
    // The start is 100.4 + 0.2 = 100.6, rounded to 101, and the end is 100.4 + 9.9 = 110.3,
    // rounded to 110. The duration comes from the offsets, 9.9 - 0.2 = 9.7, rounded to 10.
    // Subtracting the rounded ends would give 9.
    const CaptureBuffer buffer{.startedAt = 100.4, .minOffsetAvailable = 0.2, .maxOffsetAvailable = 9.9};
    EXPECT_EQ(seekableStartEpoch(buffer), 101);
    EXPECT_EQ(seekableEndEpoch(buffer), 110);
    EXPECT_EQ(seekableDurationSeconds(buffer), 10);
    // The two halves show the direction of rounding: 0.5 goes up to 1 and -0.5 goes down to -1.
    EXPECT_EQ(seekableStartEpoch(CaptureBuffer{.startedAt = 0.5}), 1);
    EXPECT_EQ(seekableStartEpoch(CaptureBuffer{.startedAt = -0.5}), -1);
    EXPECT_EQ(captureBufferText(buffer),
              QStringLiteral("CaptureBuffer(startedAt: 100.4, seek: 0.2..9.9, range: 101..110)"));
}

TEST(LiveTimeShiftTest, ClampsIntoTheWindowAndDecidesTheEdge)
{
    // The window runs from 1010.4 to 4600.4, which rounds to 1010 and 4600.
    const CaptureBuffer buffer{.startedAt = 1000.4, .minOffsetAvailable = 10, .maxOffsetAvailable = 3600};
    EXPECT_EQ(seekableStartEpoch(buffer), 1010);
    EXPECT_EQ(seekableEndEpoch(buffer), 4600);
    // A target of 900 lies before the window and is moved to 1010. Its offset is 1010 - 1000.4 =
    // 9.6, rounded to 10, and the stream start is computed from that rounded offset: 1000.4 + 10 =
    // 1010.4. It therefore differs slightly from the clamped epoch.
    const LiveTimeShiftPlan early = planLiveTimeShift(buffer, 900);
    EXPECT_EQ(early.clampedEpoch, 1010);
    EXPECT_EQ(early.offsetSeconds, 10);
    EXPECT_DOUBLE_EQ(early.streamStartEpoch, 1010.4);
    EXPECT_FALSE(early.atLiveEdge);
    EXPECT_TRUE(planLiveTimeShift(buffer, 4597).atLiveEdge);
    EXPECT_FALSE(planLiveTimeShift(buffer, 4594).atLiveEdge);
    // A target past the end is moved to 4600, and 4600 - 1000.4 = 3599.6 rounds to the full offset
    // of 3600.
    EXPECT_EQ(planLiveTimeShift(buffer, 9999).offsetSeconds, 3600);
    // The live edge covers the last five seconds, limit included: 4600 - 4595 = 5 still counts, 6
    // does not.
    EXPECT_TRUE(isAtLiveEdge(4595, buffer));
    EXPECT_FALSE(isAtLiveEdge(4594, buffer));
    // 2999 ms count as 2 s, so 1002.4 rounds to 1002. Keeping the fraction would give 1003.4 and
    // so 1003.
    EXPECT_EQ(liveRawPositionEpoch(1000.4, 2999), 1002); // whole seconds of the position, then rounded
    EXPECT_EQ(liveRawPositionEpoch(1000.6, 0), 1001);
}

TEST(LiveTvSessionStateTest, RemapsTheBurnedSubtitle)
{
    const QList<MediaSubtitleTrack> tracks{languageSubtitle(1, QStringLiteral("en")),
                                           languageSubtitle(2, QStringLiteral("en"), 3)};
    struct Case
    {
        std::optional<MediaSubtitleTrack> previous;
        std::optional<int> expected;
    };
    // The match is tried by id, then by language and index together, then by language alone. Index
    // 4 exists nowhere, so "en" falls back to the first English track. Index 3 does exist, but it
    // does not help a German track, because the language has to agree.
    const Case cases[] = {
            {std::nullopt, std::nullopt},
            {languageSubtitle(2, QStringLiteral("fr")), 2}, // same id wins
            {languageSubtitle(9, QStringLiteral("en"), 3), 2},
            {languageSubtitle(9, QStringLiteral("en"), 4), 1},
            {languageSubtitle(9, QStringLiteral("de"), 3), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<MediaSubtitleTrack> got = LiveTvSessionState::remapSubtitleSelection(tracks, c.previous);
        EXPECT_EQ(got ? std::optional<int>(got->id) : std::nullopt, c.expected);
    }
    // Two tracks without a language: the first matches a previous one without language or index.
    const QList<MediaSubtitleTrack> unnamed{languageSubtitle(4, std::nullopt), languageSubtitle(5, std::nullopt)};
    EXPECT_EQ(LiveTvSessionState::remapSubtitleSelection(unnamed, languageSubtitle(9, std::nullopt))->id, 4);
}

TEST(LiveTvSessionStateTest, AdoptionAndLiveEdgeRestart)
{
    // The clock counts milliseconds, while streamStartEpoch below is in seconds: the trailing 250
    // becomes .25.
    ManualClock clock(1'700'000'000'250);
    ScopedClock scoped(clock);
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // Without arguments the state has no channel, which shows as index -1 and an empty name.
    LiveTvSessionState none(std::nullopt, &texts);
    EXPECT_EQ(none.channelIndex, -1);
    EXPECT_FALSE(none.channelName);

    LiveTvChannel channel;
    channel.key = QStringLiteral("/ch/1");
    channel.number = QStringLiteral("12");
    LiveTvSessionState state(LiveTvSessionArgs{.channel = channel, .channels = {channel}, .channelIndex = 0}, &texts);
    EXPECT_EQ(state.channelIndex, 0);
    // The channel has a number but no name, so the name is made from the number.
    EXPECT_EQ(state.channelName, QStringLiteral("Channel 12"));

    auto session = std::make_shared<FakeLiveTvSession>();
    session->buffer = CaptureBuffer{.startedAt = 10, .maxOffsetAvailable = 60};
    // The selection and the edge flag are set to the opposite of what is expected later, so the
    // checks prove that adopting clears the first and that the restart sets the second.
    state.subtitleSelection = languageSubtitle(1, QStringLiteral("en"));
    state.atLiveEdge = false;
    state.adoptSession(session);
    EXPECT_EQ(state.session, session);
    EXPECT_DOUBLE_EQ(state.captureBuffer->maxOffsetAvailable, 60);
    EXPECT_FALSE(state.subtitleSelection);
    state.markStreamRestartedAtLiveEdge();
    EXPECT_EQ(state.streamRestartedAt, 1'700'000'000'250);
    EXPECT_DOUBLE_EQ(state.streamStartEpoch, 1'700'000'000.25);
    EXPECT_TRUE(state.atLiveEdge);
}

TEST(LiveTvServerLookupTest, PicksTheEntryByServerAndDvr)
{
    const QList<LiveTvServerInfo> servers{liveServer(QStringLiteral("a"), QStringLiteral("1")),
                                          liveServer(QStringLiteral("b"), QStringLiteral("2")),
                                          liveServer(QStringLiteral("b"), QStringLiteral("3"))};
    // Turns the answer into "server/dvr" text, so one comparison covers both fields and a missing
    // entry reads "none".
    const auto lookup = [&](std::optional<QString> serverId, std::optional<QString> dvr) {
        LiveTvChannel channel;
        channel.serverId = std::move(serverId);
        channel.liveDvrKey = std::move(dvr);
        const std::optional<LiveTvServerInfo> info = liveTvServerInfoForChannel(servers, channel);
        return info ? info->serverId + u'/' + info->dvrKey : QStringLiteral("none");
    };
    // A channel without a server gets the first entry, even though its DVR key belongs to another
    // one.
    EXPECT_EQ(lookup(std::nullopt, QStringLiteral("3")), QStringLiteral("a/1"));
    // With a server but no DVR key, the first entry of that server is taken.
    EXPECT_EQ(lookup(QStringLiteral("b"), std::nullopt), QStringLiteral("b/2"));
    EXPECT_EQ(lookup(QStringLiteral("b"), QStringLiteral("3")), QStringLiteral("b/3"));
    // DVR "2" exists, but under server b. Both parts have to match the same entry, and there is no
    // fallback to the server alone.
    EXPECT_EQ(lookup(QStringLiteral("a"), QStringLiteral("2")), QStringLiteral("none"));
    EXPECT_EQ(lookup(QStringLiteral("c"), std::nullopt), QStringLiteral("none"));
    LiveTvChannel any;
    EXPECT_FALSE(liveTvServerInfoForChannel(QList<LiveTvServerInfo>{}, any));
}

TEST(LiveTimelineReportTest, AppliesOnlyACurrentAnswer)
{
    auto session = std::make_shared<FakeLiveTvSession>();
    session->programInfo.durationMs = 1800000;
    session->timelineAnswer = CaptureBuffer{.startedAt = 5, .maxOffsetAvailable = 50};
    // A second session object, used to show that an answer for one session is not applied once
    // another has taken its place.
    auto other = std::make_shared<FakeLiveTvSession>();
    struct Case
    {
        QString state;
        bool mounted;
        int generationNow;
        std::shared_ptr<LiveTvPlaybackSession> sessionNow;
        bool applied;
    };
    // Each case after the first breaks the rule in one place: a stopped state, an unmounted
    // screen, a newer generation or another session. Generation 4 is the one the report was
    // started with.
    const Case cases[] = {
            {QStringLiteral("playing"), true, 4, session, true},   {QStringLiteral("stopped"), true, 4, session, false},
            {QStringLiteral("playing"), false, 4, session, false}, {QStringLiteral("playing"), true, 5, session, false},
            {QStringLiteral("paused"), true, 4, other, false},
    };
    for (const Case &c : cases) {
        int applied = 0;
        test::runTask(runLiveTimelineReport({.apply = [&](const CaptureBuffer &) { ++applied; },
                                             .currentGeneration = [&] { return c.generationNow; },
                                             .currentSession = [&] { return c.sessionNow; },
                                             .isMounted = [&] { return c.mounted; },
                                             .elapsedMs = 7000,
                                             .generation = 4,
                                             .session = session,
                                             .state = c.state}));
        EXPECT_EQ(applied, c.applied ? 1 : 0) << c.state.toStdString();
        // The report is sent in every case, including the stopped one. Only the use of the answer
        // depends on the conditions.
        ASSERT_FALSE(session->reports.isEmpty());
        EXPECT_EQ(session->reports.last().durationMs, 1800000);
        EXPECT_EQ(session->reports.last().positionMs, 7000);
        EXPECT_EQ(session->reports.last().state, c.state);
    }
}

// Counts how often a retry called each closing step, so that a double release or a missed finish
// shows up as a wrong number.
struct RetryRecord
{
    int released = 0;
    int finished = 0;
    int reported = 0;
    int adopted = 0;
    QString reportedText;
};

// Steps over a recovered session; `staleAfter` makes is-current false from
// that step on ("recover", "url", "prepare", "open"), `failAt` throws there.
LiveStreamRetrySteps retrySteps(RetryRecord &record, std::shared_ptr<LiveTvPlaybackSession> recovered,
                                QString staleAfter = {}, QString failAt = {}, bool noUrl = false)
{
    // The flag is shared because the returned callbacks use it after this function has returned,
    // and a copy in each would not see the change.
    auto stale = std::make_shared<bool>(false);
    const auto step = [stale, staleAfter, failAt](const QString &name) {
        // Failing is checked before going stale, so a step named for both throws and leaves the
        // retry current.
        if (name == failAt)
            throw StateError(QStringLiteral("step failed: ") + name);
        if (name == staleAfter)
            *stale = true;
    };
    // The steps hold record by reference, so it has to outlive the retry. The lambdas that are
    // coroutines read their captures while they run, so the returned steps must also stay alive
    // until the task ends.
    return {.recover = [step, recovered]() -> QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> {
                step(QStringLiteral("recover"));
                co_return std::shared_ptr<LiveTvPlaybackSession>(recovered);
            },
            .resolveUrl = [step, noUrl](std::shared_ptr<LiveTvPlaybackSession>) -> QCoro::Task<std::optional<QString>> {
                step(QStringLiteral("url"));
                co_return noUrl ? std::nullopt : std::optional<QString>(QStringLiteral("http://127.0.0.1:9/x"));
            },
            .preparePlayer = [step]() -> QCoro::Task<void> {
                step(QStringLiteral("prepare"));
                co_return;
            },
            .open = [step](QString) -> QCoro::Task<void> {
                step(QStringLiteral("open"));
                co_return;
            },
            .adopt = [&record](const std::shared_ptr<LiveTvPlaybackSession> &) { ++record.adopted; },
            .release = [&record](const std::shared_ptr<LiveTvPlaybackSession> &) { ++record.released; },
            .isCurrent = [stale] { return !*stale; },
            .reportError =
                    [&record](std::exception_ptr error) {
                        ++record.reported;
                        record.reportedText = describeError(error).text;
                    },
            .finish = [&record] { ++record.finished; }};
}

TEST(LiveStreamRetryTest, OutcomesReleaseAndFinish)
{
    const auto session = std::make_shared<FakeLiveTvSession>();
    struct Case
    {
        const char *name;
        std::shared_ptr<LiveTvPlaybackSession> recovered;
        QString staleAfter;
        QString failAt;
        bool noUrl;
        LiveStreamRetryResult result;
        int released, reported, adopted;
        QString text;
    };
    // A recovered session is either adopted or released, exactly once. With no session there is
    // nothing to release, but the failure is still reported. A stale retry reports nothing, even
    // in the last case, where opening is set to throw.
    const Case cases[] = {
            {"succeeds", session, {}, {}, false, LiveStreamRetryResult::succeeded, 0, 0, 1, {}},
            {"stale after recover",
             session,
             QStringLiteral("recover"),
             {},
             false,
             LiveStreamRetryResult::stale,
             1,
             0,
             0,
             {}},
            {"open fails",
             session,
             {},
             QStringLiteral("open"),
             false,
             LiveStreamRetryResult::failed,
             1,
             1,
             0,
             QStringLiteral("step failed: open")},
            {"no session",
             nullptr,
             {},
             {},
             false,
             LiveStreamRetryResult::failed,
             0,
             1,
             0,
             QStringLiteral("Live stream recovery returned no session")},
            {"no url",
             session,
             {},
             {},
             true,
             LiveStreamRetryResult::failed,
             1,
             1,
             0,
             QStringLiteral("Live stream recovery returned no URL")},
            {"stale while opening fails",
             session,
             QStringLiteral("prepare"),
             QStringLiteral("open"),
             false,
             LiveStreamRetryResult::stale,
             1,
             0,
             0,
             {}},
    };
    for (const Case &c : cases) {
        RetryRecord record;
        const LiveStreamRetryResult result =
                test::runTask(runLiveStreamRetry(retrySteps(record, c.recovered, c.staleAfter, c.failAt, c.noUrl)));
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(record.released, c.released) << c.name;
        EXPECT_EQ(record.reported, c.reported) << c.name;
        EXPECT_EQ(record.adopted, c.adopted) << c.name;
        // Finish runs once for each outcome, so it is not a column of the table.
        EXPECT_EQ(record.finished, 1) << c.name;
        EXPECT_EQ(record.reportedText, c.text) << c.name;
    }
}

TEST(LiveStreamRetryTest, AFailingErrorReportStillReleasesAndFinishes)
{
    RetryRecord record;
    // Failing at "url" means that a session has already been recovered and has to be given back.
    LiveStreamRetrySteps steps = retrySteps(record, std::make_shared<FakeLiveTvSession>(), {}, QStringLiteral("url"));
    steps.reportError = [](std::exception_ptr) { throw std::runtime_error("report failed"); };
    // The exception from the report leaves the task, but only after release and finish have run.
    EXPECT_THROW(test::runTask(runLiveStreamRetry(std::move(steps))), std::runtime_error);
    EXPECT_EQ(record.released, 1);
    EXPECT_EQ(record.finished, 1);
}

TEST(OpenHttp503WatchdogTest, FiresOnceTwentySecondsAfterTheFirst503)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    int fired = 0;
    OpenHttp503Watchdog watchdog([&] { ++fired; });
    watchdog.onOpenPhase503();
    // The first 503 sets the deadline at 20 s. The second comes at 10 s, and after another 9,999
    // ms the clock stands 1 ms short of that deadline. Had the second one restarted the timer,
    // nothing would fire before 30 s.
    clock.advance(10'000);
    watchdog.onOpenPhase503(); // does not move the deadline
    clock.advance(9'999);
    EXPECT_EQ(fired, 0);
    clock.advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(watchdog.isArmed());

    // Armed again, then disarmed 1 s before its deadline. The long advance afterwards shows that
    // the cancelled timer does not fire late.
    watchdog.onOpenPhase503(); // a fresh timer after firing
    clock.advance(19'000);
    watchdog.disarm();
    clock.advance(60'000);
    EXPECT_EQ(fired, 1);
}

} // namespace
