/*
 * Checks how GuestPlaybackReconciler keeps a guest's player in line with the states a host sends.
 * A test attaches a FakePlayer, feeds in PlaybackState values through onState(), and moves a
 * ManualClock in small slices, draining the event loop after each one. The results are read from
 * what the fixture recorded: commands and rate requests on the fake, seeks handed to the delegate,
 * messages sent to the host, and callback arguments. Corrections are judged on 500 ms ticks, so
 * the tests' durations are chosen to fall just before, on or just after such a moment.
 */
#include "app/watch_together/services/guest_playback_reconciler.h"

#include "app/watch_together/services/attached_player.h"
#include "app/watch_together/services/clock_sync.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/watch_together/support/peer_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zorvan;
using zorvan::test::FakePlayer;

namespace guest_reconciler_test {

const QString guestId = QStringLiteral("guest-1");
const QString otherId = QStringLiteral("guest-2");
// The step in which run() and runDrifting() move the clock. Durations that are not a multiple of
// it are rounded up to the next slice.
constexpr qint64 sliceMs = 50;

class GuestReconcilerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MemoryLogOutput::clearLogs();
        test::showItem(fake, std::chrono::milliseconds(3'600'000), std::chrono::milliseconds(5000));
        fake.setPlaying(true);
    }

    // Each callback appends to a vector of the fixture, so a test can check the order of the calls
    // and that none was repeated.
    GuestReconcilerCallbacks callbacks()
    {
        return {.onMediaStateReceived =
                        [this](const QString &ratingKey, const QString &serverId, const std::optional<QString> &title) {
                            // Recorded as "server:rating/title", for instance "s1:42/Film". A
                            // missing title shows as "-", which keeps it apart from an empty one.
                            mediaRequests.push_back(serverId + QLatin1Char(':') + ratingKey + QLatin1Char('/')
                                                    + title.value_or(QStringLiteral("-")));
                        },
                .onControlModeChanged = [this](ControlMode mode) { modes.push_back(mode); },
                .onPhaseChanged = [this](PlaybackPhase phase) { phases.push_back(phase); },
                .onWaitingOnChanged = [this](const QStringList &list) { waitingLists.push_back(list); },
                .onSyncingChanged = [this](bool syncing) { syncingChanges.push_back(syncing); },
                .onPeerAction =
                        [this](const QString &peer, PlaybackActionHint hint) {
                            // enumText() puts the type name in front, so a pause by guest-2 is
                            // recorded as "guest-2 PlaybackActionHint.pause".
                            peerActions.push_back(peer + QLatin1Char(' ') + enumText(hint));
                        }};
    }

    void attach(bool firstFrameReady = true, std::optional<SharedFuture<void>> hold = std::nullopt)
    {
        AttachedPlayer::SeekDelegate delegate = [this](std::chrono::milliseconds position) {
            // Recorded before the branch, so the seek counts whether or not the fake carries it
            // out.
            delegatedSeeks.push_back(position.count());
            if (restartAfterSeek)
                return fake.seek(position);
            // A coroutine that ends at once without touching the fake: the seek looks accepted,
            // but no playback restart follows. The lambda captures nothing, so it may be destroyed
            // before its task is awaited.
            return []() -> QCoro::Task<void> { co_return; }();
        };
        // Assigning here destroys an earlier AttachedPlayer. The reconciler must have let go of it
        // through detachPlayer() before attach() is called a second time.
        attached = std::make_unique<AttachedPlayer>([] {}, fake, std::move(delegate), clock);
        reconciler.attach(*attached, firstFrameReady, QStringLiteral("42"), QStringLiteral("s1"), std::move(hold));
        test::drainEvents();
    }

    // A state for the item that attach() uses, s1:42. While playing, the host's position runs on
    // from anchorPositionMs since anchorAtMs; an anchorAtMs in the future schedules a group start.
    // No actor, hint or waiting list is set, so tests add those themselves.
    PlaybackState hostState(qint64 seq, PlaybackPhase phase, qint64 anchorPositionMs, qint64 anchorAtMs,
                            ControlMode mode = ControlMode::hostOnly) const
    {
        return PlaybackState{.seq = seq,
                             .ratingKey = QStringLiteral("42"),
                             .serverId = QStringLiteral("s1"),
                             .title = QStringLiteral("Film"),
                             .phase = phase,
                             .anchorPositionMs = anchorPositionMs,
                             .anchorAtMs = anchorAtMs,
                             .rate = 1.0,
                             .controlMode = mode};
    }

    // A host playing from 5000 ms now, the guest `driftMs` off it.
    void startInStep(qint64 driftMs = 0, ControlMode mode = ControlMode::hostOnly)
    {
        attach();
        // Kept in the fixture because runDrifting() computes the host's position from it;
        // runDrifting() must not be called while host is empty.
        host = hostState(1, PlaybackPhase::playing, 5000, clock.nowMs(), mode);
        fake.setPosition(std::chrono::milliseconds(5000 + driftMs));
        reconciler.onState(*host);
        test::drainEvents();
    }

    // Lets time pass with the guest's position held `driftMs` off the host's.
    void runDrifting(qint64 ms, qint64 driftMs)
    {
        for (qint64 done = 0; done < ms; done += sliceMs) {
            // The position is set for the end of the slice before the clock moves, so a tick
            // firing there sees exactly the wanted drift. With the anchor at 5000 ms and a drift
            // of 400, the first slice sets 5050 + 400 = 5450. It also overrides whatever a seek
            // did to the fake, so the drift persists after corrections.
            fake.setPosition(std::chrono::milliseconds(host->targetPositionMs(clock.nowMs() + sliceMs) + driftMs));
            clock.advance(sliceMs);
            test::drainEvents();
        }
    }

    // Unlike runDrifting(), leaves the fake's position alone and does not need host.
    void run(qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += sliceMs) {
            clock.advance(sliceMs);
            test::drainEvents();
        }
    }

    // Every status sent so far, oldest first. Attaching already sends one, so counts in the tests
    // start from 1.
    std::vector<PeerStatus> statuses() const
    {
        std::vector<PeerStatus> out;
        for (const SyncMessage &message : sent)
            if (message.type == SyncMessageType::status && message.status)
                out.push_back(*message.status);
        return out;
    }
    std::vector<ControlRequest> controls() const
    {
        std::vector<ControlRequest> out;
        for (const SyncMessage &message : sent)
            if (message.type == SyncMessageType::control && message.control)
                out.push_back(*message.control);
        return out;
    }
    // Counts play commands given to the fake. The setPlaying(true) in SetUp() is starting state
    // and is not counted.
    int plays() const { return fake.commandCount(QStringLiteral("play")); }

    ManualClock clock{1'750'000'000'000};
    // Pings go nowhere, so without a pong there is no sample and the host's clock equals the local
    // one. Tests can therefore write host times as clock.nowMs().
    ClockSync clockSync{[](qint64) {}, clock};
    FakePlayer fake;
    bool restartAfterSeek = true;
    std::vector<qint64> delegatedSeeks;
    std::vector<SyncMessage> sent;
    std::vector<QString> mediaRequests;
    std::vector<ControlMode> modes;
    std::vector<PlaybackPhase> phases;
    std::vector<QStringList> waitingLists;
    std::vector<bool> syncingChanges;
    std::vector<QString> peerActions;
    std::optional<PlaybackState> host;
    std::unique_ptr<AttachedPlayer> attached;
    // Last on purpose of lifetime: its initializer uses the clock and clockSync above, its
    // callbacks write into the vectors above, and it is destroyed before the attached player and
    // the fake.
    GuestPlaybackReconciler reconciler{clockSync, guestId, callbacks(),
                                       [this](const SyncMessage &message) { sent.push_back(message); }, clock};
};

TEST_F(GuestReconcilerTest, AScheduledGroupStartKeepsTheGuestPausedUntilItsTime)
{
    fake.setPlaying(false);
    attach();
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_TRUE(sent.front().toJson().contains(R"("su":{"mk":"s1:42","rdy":true,"buf":false,"pos":5000})"))
            << sent.front().toJson().toStdString();

    reconciler.onState(hostState(1, PlaybackPhase::playing, 5000, clock.nowMs() + 1200));
    test::drainEvents();
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("WatchTogether: Group start in 1200ms at 5000ms")));
    fake.setPosition(std::chrono::milliseconds(5100)); // a position change alone is not reported
    // Stops at 1150 ms, one slice before the start at 1200 ms; the next 100 ms cross it.
    run(1150);
    EXPECT_EQ(plays(), 0);
    EXPECT_FALSE(fake.playerState.playing);
    run(100);
    EXPECT_EQ(plays(), 1);
    EXPECT_TRUE(fake.playerState.playing);
    EXPECT_EQ(statuses().size(), 1u);
    // The guest stands at 5100 ms and the start is at 5000 ms. Being 100 ms off is not enough for
    // an alignment seek.
    EXPECT_TRUE(fake.seekTargets.isEmpty());
}

TEST_F(GuestReconcilerTest, ANewerStateWithTheSameStartTimeKeepsTheMoment)
{
    fake.setPlaying(false);
    attach();
    const qint64 startAt = clock.nowMs() + 1200;
    reconciler.onState(hostState(1, PlaybackPhase::playing, 5000, startAt));
    run(600);
    // Arrives 600 ms into the wait. Counting 1200 ms anew would delay the start to 1800 ms; with
    // the same start time it stays at 1200, between the checks at 1150 and 1250.
    reconciler.onState(hostState(2, PlaybackPhase::playing, 5000, startAt));
    run(550);
    EXPECT_EQ(plays(), 0);
    run(100);
    EXPECT_EQ(plays(), 1);
}

TEST_F(GuestReconcilerTest, AGroupStartFarFromTheGuestsPositionAlignsItFirst)
{
    fake.setPlaying(false);
    fake.setPosition(std::chrono::milliseconds(1000));
    attach();
    reconciler.onState(hostState(1, PlaybackPhase::playing, 5000, clock.nowMs() + 1200));
    test::drainEvents();
    // The guest is 4000 ms away, so it is moved while still paused. The target is the anchor
    // itself, without the lead that is added when seeking in a running film.
    EXPECT_EQ(delegatedSeeks, std::vector<qint64>{5000});
    run(1250);
    EXPECT_EQ(plays(), 1);
}

struct DriftCase
{
    const char *name;
    // Positive means the guest is ahead of the host, negative that it is behind.
    qint64 driftMs;
    bool passthrough;
    // The expected rate requests, in order. A guest that is ahead is slowed to 0.96, one that is
    // behind is sped up to 1.04.
    std::vector<double> rates;
    std::vector<qint64> seeks;
};

class GuestReconcilerDrift : public GuestReconcilerTest, public testing::WithParamInterface<DriftCase>
{};

TEST_P(GuestReconcilerDrift, CorrectsByNudgeOrHardSeek)
{
    fake.passthrough = GetParam().passthrough;
    startInStep(GetParam().driftMs);
    // Covers the ticks at 500 and 1000 ms. One expected entry per case therefore also shows that
    // the second tick repeats neither the nudge nor the seek.
    runDrifting(1000, GetParam().driftMs);
    ASSERT_EQ(fake.rateRequests.size(), GetParam().rates.size());
    for (qsizetype i = 0; i < fake.rateRequests.size(); ++i)
        EXPECT_NEAR(fake.rateRequests[i], GetParam().rates[std::size_t(i)], 1e-9);
    // A hard seek aims 250 ms beyond the host's target: 5500 + 250 = 5750, whether the guest was
    // ahead or behind. With passthrough there are no nudges, so a drift of 400 ms is left alone,
    // but 2500 ms still leads to a seek.
    EXPECT_EQ(delegatedSeeks, GetParam().seeks);
}

// The judgment comes at the first tick (500 ms), when two samples exist; the
// host's target is then 5500 ms.
INSTANTIATE_TEST_SUITE_P(Drifts, GuestReconcilerDrift,
                         testing::Values(DriftCase{"InStep", 0, false, {}, {}},
                                         DriftCase{"Ahead300", 300, false, {}, {}},
                                         DriftCase{"Ahead400", 400, false, {0.96}, {}},
                                         DriftCase{"Behind600", -600, false, {1.04}, {}},
                                         DriftCase{"Behind2000", -2000, false, {1.04}, {}},
                                         DriftCase{"Ahead2500", 2500, false, {}, {5750}},
                                         DriftCase{"Behind2500", -2500, false, {}, {5750}},
                                         DriftCase{"PassthroughAhead400", 400, true, {}, {}},
                                         DriftCase{"PassthroughAhead2500", 2500, true, {}, {5750}}),
                         [](const testing::TestParamInfo<DriftCase> &info) { return std::string(info.param.name); });

TEST_F(GuestReconcilerTest, ANudgeHoldsUntilTheDriftIsSmall)
{
    startInStep(400);
    runDrifting(1000, 400);
    runDrifting(1000, 200); // still nudging: inside 350 ms the nudge goes on
    ASSERT_EQ(fake.rateRequests.size(), 1);
    EXPECT_NEAR(fake.rateRequests[0], 0.96, 1e-9);
    // 200 ms would not have started a nudge but does not end one either. At 140 ms the drift is
    // small enough, and the rate goes back to 1.0 with a second request.
    runDrifting(1000, 140);
    ASSERT_EQ(fake.rateRequests.size(), 2);
    EXPECT_DOUBLE_EQ(fake.rateRequests[1], 1.0);
    EXPECT_DOUBLE_EQ(fake.playerState.rate, 1.0);
}

TEST_F(GuestReconcilerTest, NudgesThePlayerIgnoresAreGivenUpForTheAttachment)
{
    // The fake still records the requests but its rate does not change, as with a player that
    // ignores them.
    fake.applyRate = false;
    startInStep(-600);
    runDrifting(1100, -600);
    ASSERT_GE(fake.rateRequests.size(), 2);
    EXPECT_TRUE(test::logged(
            LogLevel::warning,
            QStringLiteral("WatchTogether: Rate nudges not taking effect — disabling for this attachment")));
    for (qsizetype i = 0; i + 1 < fake.rateRequests.size(); ++i)
        EXPECT_NEAR(fake.rateRequests[i], 1.04, 1e-9);
    // Giving up ends with a request for the normal rate, in case a nudge takes effect late after
    // all.
    EXPECT_DOUBLE_EQ(fake.rateRequests.back(), 1.0);
    const qsizetype requests = fake.rateRequests.size();
    runDrifting(2000, -600);
    // The same drift over four more ticks brings no new request: the decision lasts. Nor does the
    // reconciler fall back to a seek, as 600 ms is below the distance for one.
    EXPECT_EQ(fake.rateRequests.size(), requests);
    EXPECT_TRUE(delegatedSeeks.empty());
}

TEST_F(GuestReconcilerTest, AHardSeekIsNotRepeatedWithinTwoSeconds)
{
    startInStep(2500);
    // The seek falls on the tick at 500 ms. All later times in this test count from there.
    runDrifting(500, 2500);
    ASSERT_EQ(delegatedSeeks, std::vector<qint64>{5750});
    EXPECT_EQ(syncingChanges, std::vector<bool>{true});
    // The player restarted at once: the settling ends 250 ms later.
    runDrifting(200, 2500);
    // 200 ms after the seek, still inside the 250 ms of settling; the next 100 ms pass its end.
    EXPECT_TRUE(reconciler.isCorrecting());
    runDrifting(100, 2500);
    EXPECT_EQ(syncingChanges, (std::vector<bool>{true, false}));
    runDrifting(1650, 2500); // up to 1950 ms after the seek
    EXPECT_EQ(delegatedSeeks.size(), 1u);
    // Goes from 1950 to 2050 ms after the seek. The tick at exactly 2000 ms is the first one
    // allowed to seek again, and the drift is still 2500 ms.
    runDrifting(100, 2500);
    EXPECT_EQ(delegatedSeeks.size(), 2u);
}

TEST_F(GuestReconcilerTest, WithoutAPlaybackRestartTheSettlingEndsAfterOneAndAHalfSeconds)
{
    restartAfterSeek = false;
    startInStep(2500);
    runDrifting(500, 2500);
    ASSERT_EQ(delegatedSeeks.size(), 1u);
    // No restart arrives, so only the 1500 ms limit can end the settling: still correcting at 1450
    // ms, finished by 1550 ms.
    runDrifting(1450, 2500);
    EXPECT_TRUE(reconciler.isCorrecting());
    runDrifting(100, 2500);
    EXPECT_FALSE(reconciler.isCorrecting());
}

TEST_F(GuestReconcilerTest, OneOutlierAmongThreeSamplesCorrectsNothing)
{
    startInStep(0);
    // 3000 ms would call for a hard seek if it lasted, but it is held for a single 500 ms stretch.
    // The samples before and after it show no drift and outvote it.
    for (qint64 drift : {0, 3000, 0, 0})
        runDrifting(500, drift);
    EXPECT_TRUE(delegatedSeeks.empty());
    EXPECT_TRUE(fake.rateRequests.isEmpty());
}

struct IntentCase
{
    const char *name;
    ControlMode mode;
    // True if the reconciler answers the pause with a play command straight away, because this
    // guest may not control the group.
    bool playsAtOnce;
    bool sendsControl;
};

class GuestReconcilerIntent : public GuestReconcilerTest, public testing::WithParamInterface<IntentCase>
{};

TEST_P(GuestReconcilerIntent, AUserPauseIsUndoneOrRequested)
{
    // The host goes on playing throughout, so the pause puts the guest at odds with the host's
    // state. With hostOnly the guest is put back; with anyone the pause goes to the host as a
    // request and the player stays paused meanwhile.
    startInStep(0, GetParam().mode);
    fake.setPosition(std::chrono::milliseconds(5000));
    fake.reportPlaying(false); // the user paused
    test::drainEvents();
    EXPECT_EQ(plays(), GetParam().playsAtOnce ? 1 : 0);
    EXPECT_EQ(fake.playerState.playing, GetParam().playsAtOnce);
    const std::vector<ControlRequest> requests = controls();
    if (GetParam().sendsControl) {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, ControlRequestKind::pause);
        EXPECT_EQ(requests[0].positionMs, 5000);
    } else {
        EXPECT_TRUE(requests.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GuestReconcilerIntent,
                         testing::Values(IntentCase{"HostOnly", ControlMode::hostOnly, true, false},
                                         IntentCase{"Anyone", ControlMode::anyone, false, true}),
                         [](const testing::TestParamInfo<IntentCase> &info) { return std::string(info.param.name); });

TEST_F(GuestReconcilerTest, ARequestHoldsCorrectionsForTwoSecondsOrUntilTheHostAnswers)
{
    startInStep(0, ControlMode::anyone);
    fake.reportPlaying(false);
    test::drainEvents();
    run(1950);
    EXPECT_EQ(plays(), 0) << "the optimistic window holds";
    // Reaches exactly 2000 ms. The host never answered, so its last state, still playing, applies
    // again and the pause is undone.
    run(50);
    EXPECT_EQ(plays(), 1) << "the window closed at its deadline";

    fake.reportPlaying(false);
    test::drainEvents();
    EXPECT_EQ(plays(), 1);
    // Keeps the old anchorAtMs, so the host's timeline does not change. What closes the window is
    // the actor, not a new position or phase.
    PlaybackState answer = hostState(2, PlaybackPhase::playing, 5000, host->anchorAtMs, ControlMode::anyone);
    answer.actor = guestId;
    reconciler.onState(answer);
    test::drainEvents();
    EXPECT_EQ(plays(), 2) << "the host's state naming this guest closes the window";

    reconciler.onLocalSeekIntent(90'000);
    run(100);
    // The two pauses above already sent one request each, so the seek is the third.
    ASSERT_EQ(controls().size(), 3u);
    EXPECT_EQ(controls()[2].kind, ControlRequestKind::seek);
    EXPECT_EQ(controls()[2].positionMs, 90'000);
    // Reporting a seek intent only sends the request; the reconciler does not move the player
    // itself.
    EXPECT_TRUE(delegatedSeeks.empty());
}

TEST_F(GuestReconcilerTest, PassesTheHostsChangesOnOnceInSequenceOrder)
{
    attach();
    PlaybackState first = hostState(5, PlaybackPhase::paused, 5000, clock.nowMs());
    // The waiting list and the actor are set on this first state so that the later ones can show
    // which of them are passed on again.
    first.waitingOn = {otherId};
    first.actor = otherId;
    first.actionHint = PlaybackActionHint::pause;
    reconciler.onState(first);

    PlaybackState same = first;
    same.phase = PlaybackPhase::playing; // same seq: ignored
    reconciler.onState(same);

    PlaybackState own = first;
    own.seq = 6;
    own.actor = guestId; // this guest's own action is not reported back
    reconciler.onState(own);

    PlaybackState changed = hostState(7, PlaybackPhase::waitingForPeers, 5000, clock.nowMs(), ControlMode::anyone);
    reconciler.onState(changed);

    // Sequence 1 is older than 7 and is dropped, so lastState() stays. After resetSequence() the
    // same number is accepted, as needed when a host starts counting anew.
    reconciler.onState(hostState(1, PlaybackPhase::playing, 0, clock.nowMs()));
    EXPECT_EQ(reconciler.lastState()->seq, 7);
    reconciler.resetSequence();
    reconciler.onState(hostState(1, PlaybackPhase::paused, 5000, clock.nowMs()));
    EXPECT_EQ(reconciler.lastState()->seq, 1);

    EXPECT_EQ(
            phases,
            (std::vector<PlaybackPhase>{PlaybackPhase::paused, PlaybackPhase::waitingForPeers, PlaybackPhase::paused}));
    EXPECT_EQ(modes, (std::vector<ControlMode>{ControlMode::hostOnly, ControlMode::anyone, ControlMode::hostOnly}));
    // Sequence 6 carries the same list as 5 and reports nothing; 7 has none, which is passed on as
    // an empty list. Phases and modes follow the same rule of reporting changes only.
    EXPECT_EQ(waitingLists, (std::vector<QStringList>{{otherId}, {}}));
    EXPECT_EQ(peerActions, std::vector<QString>{otherId + QStringLiteral(" PlaybackActionHint.pause")});
    EXPECT_TRUE(mediaRequests.empty());
}

TEST_F(GuestReconcilerTest, AnotherItemOfTheHostAsksForAMediaSwitchAndCorrectsNothing)
{
    // Sent before a player is attached, so the host's item cannot match and a switch to it is
    // requested. Attaching s1:42 afterwards satisfies that request.
    reconciler.onState(hostState(1, PlaybackPhase::playing, 0, clock.nowMs()));
    attach();
    // 900 s away from the host's position 0. If the items were compared by position alone, this
    // would cause a hard seek at once.
    fake.setPosition(std::chrono::milliseconds(900'000));
    PlaybackState other = hostState(2, PlaybackPhase::playing, 0, clock.nowMs());
    other.ratingKey = QStringLiteral("7");
    other.serverId = QStringLiteral("s2");
    other.title = QStringLiteral("Other");
    reconciler.onState(other);
    run(2000);
    EXPECT_EQ(mediaRequests, (std::vector<QString>{QStringLiteral("s1:42/Film"), QStringLiteral("s2:7/Other")}));
    EXPECT_TRUE(delegatedSeeks.empty());
    EXPECT_TRUE(fake.rateRequests.isEmpty());
    EXPECT_EQ(fake.commandCount(QStringLiteral("pause")), 0);
}

struct EndCase
{
    const char *name;
    qint64 hostAnchorMs;
    qint64 guestPositionMs;
    bool guestCompleted;
    std::vector<qint64> seeks;
    int plays;
};

class GuestReconcilerEnd : public GuestReconcilerTest, public testing::WithParamInterface<EndCase>
{};

TEST_P(GuestReconcilerEnd, NearTheEndTheTargetStopsShortOfIt)
{
    fake.setDuration(std::chrono::milliseconds(60'000));
    fake.setPosition(std::chrono::milliseconds(GetParam().guestPositionMs));
    fake.setCompleted(GetParam().guestCompleted);
    // A player that has reached its end is no longer playing, so the two flags are set as
    // opposites.
    fake.setPlaying(!GetParam().guestCompleted);
    attach();
    host = hostState(1, PlaybackPhase::playing, GetParam().hostAnchorMs, clock.nowMs());
    reconciler.onState(*host);
    for (int tick = 0; tick < 3; ++tick) {
        // Puts the guest back at its position before each tick, even after a seek. The three ticks
        // last 1500 ms, less than the 2 s that must pass between hard seeks, so at most one seek
        // can occur.
        fake.setPosition(std::chrono::milliseconds(GetParam().guestPositionMs));
        run(500);
    }
    EXPECT_EQ(delegatedSeeks, GetParam().seeks);
    EXPECT_EQ(plays(), GetParam().plays);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuestReconcilerEnd,
                         testing::Values(
                                 // Ended while the host is within its last second: left alone.
                                 EndCase{"EndedWithTheHostInTheLastSecond", 59'500, 60'000, true, {}, 0},
                                 // Ended while the host is well before the end: back to the host, then play.
                                 EndCase{"EndedWithTheHostEarlier", 30'000, 60'000, true, {30'000}, 1},
                                 // The host past the end: the target is 200 ms short of it, where the guest is.
                                 EndCase{"HostPastTheEnd", 70'000, 59'800, false, {}, 0}),
                         [](const testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

struct StoppedCase
{
    qint64 guestPositionMs;
    std::vector<qint64> seeks;
};

class GuestReconcilerStopped : public GuestReconcilerTest, public testing::WithParamInterface<StoppedCase>
{};

TEST_P(GuestReconcilerStopped, APausedHostPausesAndAlignsTheGuest)
{
    fake.setPosition(std::chrono::milliseconds(GetParam().guestPositionMs));
    attach();
    // The anchor is a minute old, but a paused host does not move on from it: the target stays at
    // 10'000 ms and does not become 70'000.
    reconciler.onState(hostState(1, PlaybackPhase::paused, 10'000, clock.nowMs() - 60'000));
    run(500);
    EXPECT_FALSE(fake.playerState.playing);
    EXPECT_EQ(fake.commandCount(QStringLiteral("pause")), 1);
    EXPECT_EQ(delegatedSeeks, GetParam().seeks);
}

// Up to 500 ms off is tolerated: 9500 is exactly at the limit and stays, while 10'501 is 501 ms
// off and is aligned. The seek goes to 10'000 itself, with no lead.
INSTANTIATE_TEST_SUITE_P(Positions, GuestReconcilerStopped,
                         testing::Values(StoppedCase{3000, {10'000}}, StoppedCase{9500, {}}, StoppedCase{10'400, {}},
                                         StoppedCase{10'501, {10'000}}));

TEST_F(GuestReconcilerTest, ABufferingGuestReportsAtOnceAndAboutEveryFiveSeconds)
{
    attach();
    fake.reportBuffering(true);
    test::drainEvents();
    // Long enough for two repeats about 5 s apart but not for a third. With the report at the
    // start that makes three with buffering set, between the one from attaching and the one when
    // buffering ends.
    run(11'200);
    fake.reportBuffering(false);
    test::drainEvents();
    std::vector<bool> buffering;
    for (const PeerStatus &status : statuses())
        buffering.push_back(status.buffering);
    EXPECT_EQ(buffering, (std::vector<bool>{false, true, true, true, false}));
}

TEST_F(GuestReconcilerTest, TheStartupHoldAndTheFirstFrameGateReadiness)
{
    Promise<void> hold;
    fake.setPlaying(false);
    // Two conditions are open here: no first frame yet, and a hold that has not been released.
    // Both must be met before the guest counts as ready.
    attach(false, hold.future());
    reconciler.onState(hostState(1, PlaybackPhase::playing, 5000, clock.nowMs()));
    run(500);
    EXPECT_FALSE(reconciler.isReady());
    hold.setValue();
    test::drainEvents();
    EXPECT_FALSE(reconciler.isReady()) << "no frame shown yet";
    EXPECT_EQ(plays(), 0);
    // The restart stands for the first frame shown. It completes readiness, and the host's earlier
    // state is applied now, with no new one needed.
    fake.reportPlaybackRestart();
    test::drainEvents();
    EXPECT_TRUE(reconciler.isReady());
    EXPECT_EQ(plays(), 1);
    std::vector<bool> ready;
    for (const PeerStatus &status : statuses())
        ready.push_back(status.ready);
    // Releasing the hold alone changes nothing the host can see, so no status is sent between the
    // two.
    EXPECT_EQ(ready, (std::vector<bool>{false, true}));
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("WatchTogether: Guest player ready for s1:42")));
}

TEST_F(GuestReconcilerTest, AHostWaitingOnAReadyGuestGetsItsStatusAgain)
{
    attach();
    PlaybackState waiting = hostState(1, PlaybackPhase::waitingForPeers, 5000, clock.nowMs());
    waiting.waitingOn = {guestId};
    reconciler.onState(waiting);
    // The number has to rise or the state would be dropped as already seen. The waiting list is
    // unchanged, yet the status is sent again, since the host evidently still lacks it: one from
    // attaching plus two makes three.
    waiting.seq = 2;
    reconciler.onState(waiting);
    EXPECT_EQ(statuses().size(), 3u);

    fake.setBufferingState(true); // not while it buffers
    waiting.seq = 3;
    reconciler.onState(waiting);
    EXPECT_EQ(statuses().size(), 3u);
}

TEST_F(GuestReconcilerTest, DetachingSendsALastStatusAndStopsEveryTimer)
{
    fake.setPlaying(false);
    // The first ping leaves as soon as clockSync starts and has the wall time as its id, so the id
    // is known beforehand. A pong 20 ms later gives the round trip that the status reports.
    const qint64 pingId = clock.nowMs();
    clockSync.start();
    clock.advance(20);
    clockSync.onPong(pingId, clock.nowMs());
    attach();
    EXPECT_EQ(statuses().front().rttMs, 20);
    reconciler.onState(hostState(1, PlaybackPhase::playing, 5000, clock.nowMs() + 1200));
    reconciler.detachPlayer();
    // Tells the host that the player is gone: not ready, position 0, and no measured round trip,
    // although a sample exists.
    const PeerStatus last = statuses().back();
    EXPECT_EQ(last,
              (PeerStatus{.mediaKey = QStringLiteral("s1:42"), .ready = false, .buffering = false, .positionMs = 0}));
    // Runs well past the start scheduled at about 1200 ms. A start timer that survived detaching
    // would have given a play command.
    run(3000);
    EXPECT_EQ(plays(), 0);
    EXPECT_FALSE(reconciler.hasAttachedPlayer());
    // The state survives: a new attachment of the same item follows it at once.
    attach();
    EXPECT_EQ(plays(), 1);
}

TEST_F(GuestReconcilerTest, NoCorrectionWhileInTheBackground)
{
    startInStep(0);
    reconciler.setBackgrounded(true);
    // In hostOnly mode this pause would be undone at once in the foreground. In the background it
    // is neither undone nor reported, and returning applies the host's state again.
    fake.reportPlaying(false);
    run(1000);
    EXPECT_EQ(plays(), 0);
    EXPECT_EQ(statuses().size(), 1u);
    reconciler.setBackgrounded(false);
    test::drainEvents();
    EXPECT_EQ(plays(), 1);
}

TEST_F(GuestReconcilerTest, AReconnectionResendsTheStatus)
{
    attach();
    reconciler.onReconnected();
    EXPECT_EQ(statuses().size(), 2u);
    // Disposing detaches the player, which sends the third status. The reconnection after it must
    // not send a fourth.
    reconciler.dispose();
    reconciler.onReconnected();
    EXPECT_EQ(statuses().size(), 3u) << "the detach's last status only";
}

} // namespace guest_reconciler_test
