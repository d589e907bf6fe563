/*
 * Drives a host playback coordinator through its calls, with a fake player, a manual clock and
 * recorded callbacks in place of a real group session. The harness stores the states the
 * coordinator sends along with its phase, waiting, resume and peer action reports, and the tests
 * compare these records with the clock and the player. Time moves only when a test advances the
 * clock, so delays such as the start lead, the stall debounce and the heartbeat can be checked to
 * the millisecond or to a 50 ms step. Guests exist just as peer ids whose joins, status reports
 * and control requests are passed in directly. Most tests follow one order: guests join and
 * report, the player is attached, time is advanced past the lead, and then the event under test
 * happens.
 */
#include "app/watch_together/services/host_playback_coordinator.h"

#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/services/attached_player.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/watch_together/support/peer_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace zorvan::host_coordinator_test {

namespace {

const QString hostPeer = QStringLiteral("host-peer");
const QString guestA = QStringLiteral("guest-a");
const QString guestB = QStringLiteral("guest-b");
// Must match the ids the harness attaches with: item "42" on "s1" gives the key "s1:42". A status
// with another key does not count as having this item loaded.
const QString mediaKey = QStringLiteral("s1:42");

PeerStatus statusFor(const QString &key, bool ready, bool buffering = false, std::optional<qint64> rtt = std::nullopt)
{
    PeerStatus status;
    status.mediaKey = key;
    status.ready = ready;
    status.buffering = buffering;
    status.positionMs = 0;
    status.rttMs = rtt;
    return status;
}

// With buffering set, the status still says ready. That is how the tests describe a stalled guest:
// the item is loaded, but playback cannot go on.
PeerStatus readyStatus(std::optional<qint64> rtt = std::nullopt, bool buffering = false)
{
    return statusFor(mediaKey, true, buffering, rtt);
}

// An argument left out stays empty in the request, which the dropped-request cases use to send a
// seek without a position or a rate without a value.
ControlRequest request(ControlRequestKind kind, std::optional<qint64> position = std::nullopt,
                       std::optional<double> rate = std::nullopt)
{
    ControlRequest control;
    control.kind = kind;
    control.positionMs = position;
    control.rate = rate;
    return control;
}

// One host coordinator over an attached fake player on a manual clock, with
// everything it sends and reports recorded.
class HostHarness
{
public:
    // An empty "to" means the state went to the whole group; a value names the one peer it was
    // meant for.
    struct Sent
    {
        PlaybackState state;
        std::optional<QString> to;
    };

    // Declaration order matters here. Members are destroyed from last to first, so the host goes
    // before the vectors its callbacks write to, and the attached player goes before the player
    // and clock it was built on.
    ManualClock clock;
    test::FakePlayer player;
    std::unique_ptr<AttachedPlayer> attached;
    std::vector<Sent> sent;
    std::vector<PlaybackPhase> phases;
    std::vector<QStringList> waitingOnChanges;
    std::vector<QStringList> resumedWithout;
    std::vector<std::pair<QString, PlaybackActionHint>> peerActions;
    std::unique_ptr<HostPlaybackCoordinator> host;

    explicit HostHarness(ControlMode mode = ControlMode::anyone)
    {
        // The item is 600 s long and stands at 10 s, which is why starts in these tests are
        // anchored at 10,000 ms and 600,001 ms is the first position past the end.
        test::showItem(player, 600'000ms, 10'000ms);
        attached = std::make_unique<AttachedPlayer>([] {}, player, nullptr, clock);
        HostCoordinatorCallbacks callbacks;
        callbacks.onPhaseChanged = [this](PlaybackPhase phase) { phases.push_back(phase); };
        callbacks.onWaitingOnChanged = [this](const QStringList &peers) { waitingOnChanges.push_back(peers); };
        callbacks.onResumedWithout = [this](const QStringList &peers) { resumedWithout.push_back(peers); };
        callbacks.onPeerAction = [this](const QString &peer, PlaybackActionHint hint) {
            peerActions.emplace_back(peer, hint);
        };
        host = std::make_unique<HostPlaybackCoordinator>(
                mode, hostPeer,
                [this](const PlaybackState &state, std::optional<QString> to) {
                    // Stores a copy of the state, so a record keeps the values it had when it was
                    // sent even as the coordinator moves on.
                    sent.push_back({state, to});
                },
                std::move(callbacks), clock);
    }

    ~HostHarness()
    {
        // Disposing first and then draining lets events still in the queue run while the members
        // they may reach exist. A test may already have disposed the host itself, so a second
        // dispose has to be harmless.
        host->dispose();
        test::drainEvents();
    }

    // Passing false stands for a player that has not shown a frame yet, which makes the host wait
    // for itself. The drain delivers queued events without moving the clock.
    void attach(bool firstFrameReady = true)
    {
        host->attach(*attached, firstFrameReady, QStringLiteral("Film"), QStringLiteral("42"), QStringLiteral("s1"));
        test::drainEvents();
    }

    // Moves time on in small steps, letting the player's events arrive between them.
    void advance(qint64 ms)
    {
        test::drainEvents();
        // The body runs at least once, so advance(0) still drains events at the current time. An
        // advance of 120 is split into 50, 50 and 20; a timer that is set by an event during the
        // first step therefore starts from that step and not from the end of the whole span.
        do {
            const qint64 step = std::min<qint64>(ms, 50);
            clock.advance(step);
            test::drainEvents();
            ms -= step;
        } while (ms > 0);
    }

    // A guest that has joined and reported ready for the item.
    void readyGuest(const QString &peer, std::optional<qint64> rtt = std::nullopt)
    {
        // The join has to come before the status. Called before attach, this leaves nothing to
        // wait for, so the group can start as soon as the host's player is ready.
        host->onPeerJoined(peer, true);
        host->onPeerStatus(peer, readyStatus(rtt));
        test::drainEvents();
    }

    // Host alone, attached and playing.
    void startAlone()
    {
        attach();
        advance(0);
        ASSERT_EQ(host->phase(), PlaybackPhase::playing);
        ASSERT_TRUE(player.playerState.playing);
    }

    // Needs at least one sent state. The reference points into the vector and may dangle after the
    // next send, so take a copy when the value is needed across an advance.
    const PlaybackState &lastSent() const { return sent.back().state; }
    // Usual use: remember sent.size() before an action and pass it here afterwards to get what
    // that action caused. The copies stay valid when more is sent.
    std::vector<PlaybackState> sentSince(std::size_t index) const
    {
        std::vector<PlaybackState> states;
        for (std::size_t i = index; i < sent.size(); ++i)
            states.push_back(sent[i].state);
        return states;
    }
};

} // namespace

TEST(HostPlaybackCoordinatorTest, AloneTheHostPlaysAsSoonAsItsPlayerIsLoaded)
{
    HostHarness h;
    h.attach();

    // Loading, waiting and playing are three states, so fewer would mean a step was not announced.
    // The phase callback reports two of them, because loading is the phase the host is in from the
    // beginning.
    ASSERT_GE(h.sent.size(), 3u);
    const PlaybackState &epoch = h.sent[0].state;
    EXPECT_EQ(epoch.seq, 1);
    EXPECT_EQ(epoch.phase, PlaybackPhase::loading);
    EXPECT_EQ(epoch.actionHint, PlaybackActionHint::mediaSwitch);
    EXPECT_EQ(epoch.actor, hostPeer);
    EXPECT_EQ(epoch.mediaKey(), mediaKey);
    EXPECT_EQ(epoch.title, QStringLiteral("Film"));
    EXPECT_EQ(h.phases, (std::vector<PlaybackPhase>{PlaybackPhase::waitingForPeers, PlaybackPhase::playing}));
    // Numbers start at 1 and grow by one without gaps, and with no guest present every state is
    // addressed to the group.
    for (std::size_t i = 0; i < h.sent.size(); ++i) {
        EXPECT_EQ(h.sent[i].state.seq, qint64(i + 1));
        EXPECT_FALSE(h.sent[i].to);
    }

    const PlaybackState &start = h.lastSent();
    EXPECT_EQ(start.phase, PlaybackPhase::playing);
    EXPECT_EQ(start.actionHint, PlaybackActionHint::play);
    EXPECT_EQ(start.anchorAtMs, h.clock.nowMs()); // no lead without guests
    EXPECT_EQ(start.anchorPositionMs, 10'000);
    EXPECT_TRUE(start.waitingOn.isEmpty());

    h.advance(0);
    EXPECT_TRUE(h.player.playerState.playing);
}

TEST(HostPlaybackCoordinatorTest, TheStartLiesALeadTimeAheadSizedFromTheSlowestGuest)
{
    struct Case
    {
        const char *name;
        std::vector<std::optional<qint64>> rtts;
        qint64 leadMs;
    };
    // The expected values fit one and a half times the slowest round trip, held between 750 and
    // 2000 ms: 100 gives 150 and is raised to 750, 600 gives 900, 1000 gives 1500, and 1400 gives
    // 2100 and is cut to 2000. A guest without a measured round trip gets the minimum.
    const std::vector<Case> cases = {
            {"rtt 100", {100}, 750},
            {"rtt 600", {600}, 900},
            {"rtt 1400", {1400}, 2000},
            {"no rtt reported", {std::nullopt}, 750},
            {"slowest of two", {100, 1000}, 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostHarness h;
        for (std::size_t i = 0; i < c.rtts.size(); ++i)
            h.readyGuest(QStringLiteral("guest-%1").arg(i), c.rtts[i]);
        h.attach();

        ASSERT_EQ(h.host->phase(), PlaybackPhase::playing);
        const PlaybackState &start = h.lastSent();
        EXPECT_EQ(start.phase, PlaybackPhase::playing);
        EXPECT_EQ(start.anchorAtMs - h.clock.nowMs(), c.leadMs);
        EXPECT_EQ(start.anchorPositionMs, 10'000);

        // The phase is already playing during the lead while the player itself is still held. One
        // millisecond before the anchor it must stand still, and at the anchor it must run.
        h.advance(c.leadMs - 1);
        EXPECT_FALSE(h.player.playerState.playing);
        h.advance(1);
        EXPECT_TRUE(h.player.playerState.playing);
        EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    }
}

TEST(HostPlaybackCoordinatorTest, AGuestStallHoldsTheGroupOnlyPastTheDebounce)
{
    struct Case
    {
        qint64 bufferingMs;
        bool groupWaits;
    };
    // The two lengths lie on either side of the 500 ms debounce. The short stall ends after 400 ms
    // and must leave no trace; the long one is never taken back, so the group is still waiting
    // when the test looks.
    for (const Case c : {Case{400, false}, Case{600, true}}) {
        SCOPED_TRACE(c.bufferingMs);
        HostHarness h;
        h.readyGuest(guestA, 100);
        h.attach();
        h.advance(750);
        ASSERT_TRUE(h.player.playerState.playing);
        const std::size_t before = h.sent.size();

        h.host->onPeerStatus(guestA, readyStatus(100, true));
        h.advance(c.bufferingMs);
        if (!c.groupWaits)
            h.host->onPeerStatus(guestA, readyStatus(100, false));
        h.advance(1000);

        const std::vector<PlaybackState> states = h.sentSince(before);
        // Looks for the waiting phase instead of counting states, since heartbeats may also be
        // sent in this span while the group plays on.
        const bool waited = std::any_of(states.begin(), states.end(), [](const PlaybackState &s) {
            return s.phase == PlaybackPhase::waitingForPeers;
        });
        EXPECT_EQ(waited, c.groupWaits);
        if (c.groupWaits) {
            EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
            EXPECT_EQ(states.front().phase, PlaybackPhase::waitingForPeers);
            EXPECT_EQ(states.front().waitingOn, QStringList{guestA});
            EXPECT_EQ(h.waitingOnChanges.back(), QStringList{guestA});
            EXPECT_FALSE(h.player.playerState.playing);
        } else {
            EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
            EXPECT_TRUE(h.player.playerState.playing);
        }
    }
}

TEST(HostPlaybackCoordinatorTest, AfterFifteenSecondsTheHostGoesOnWithoutAStalledGuest)
{
    // The log is shared between tests, so an earlier entry with the same text could otherwise
    // satisfy the check below.
    MemoryLogOutput::clearLogs();
    HostHarness h;
    h.readyGuest(guestA, 100);
    h.readyGuest(guestB, 100);
    h.attach();
    h.advance(750);
    h.host->onPeerStatus(guestA, readyStatus(100, true));
    h.advance(500); // the stall is confirmed now
    ASSERT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);

    // The 15 s count from the confirmed stall, not from the first buffering report: 14,950 ms is
    // one 50 ms step short, and the next step reaches the limit.
    h.advance(14'950);
    EXPECT_TRUE(h.resumedWithout.empty());
    EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    h.advance(50);
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("WatchTogether: Resuming without guest-a after 15s")));
    EXPECT_EQ(h.resumedWithout, (std::vector<QStringList>{{guestA}}));
    // The group starts again, its lead sized from the guest still taking part.
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    EXPECT_EQ(h.lastSent().actionHint, PlaybackActionHint::play);
    EXPECT_EQ(h.lastSent().anchorAtMs - h.clock.nowMs(), 750);
    EXPECT_TRUE(h.lastSent().waitingOn.isEmpty());

    // Still buffering (its reports repeat), the excluded guest no longer
    // pauses the group; once it reports ready again it counts again.
    h.advance(750);
    // This status is ready and buffering at once, so it also shows that the ready flag alone does
    // not bring an excluded guest back; it takes a report without buffering.
    h.host->onPeerStatus(guestA, readyStatus(100, true));
    h.advance(1000);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    h.host->onPeerStatus(guestA, readyStatus(100, false));
    // Counted again, the guest gets the normal treatment: its new stall needs the full 500 ms
    // before the group waits for it.
    h.host->onPeerStatus(guestA, readyStatus(100, true));
    h.advance(500);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    EXPECT_EQ(h.lastSent().waitingOn, QStringList{guestA});
}

TEST(HostPlaybackCoordinatorTest, AStalledGuestThatRecoversRestartsTheGroup400msLater)
{
    HostHarness h;
    h.readyGuest(guestA, 100);
    h.attach();
    h.advance(750);
    h.host->onPeerStatus(guestA, readyStatus(100, true));
    h.advance(500);
    ASSERT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    const qint64 waitingSeq = h.lastSent().seq;

    h.host->onPeerStatus(guestA, readyStatus(100, false));
    // The group does not restart on the recovery report itself. It stays waiting for 400 ms,
    // checked here at 350 and then at 400, and only then is a new start sent with its own lead.
    h.advance(350);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    h.advance(50);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    EXPECT_GT(h.lastSent().seq, waitingSeq);
    EXPECT_EQ(h.lastSent().actionHint, PlaybackActionHint::play);
    EXPECT_EQ(h.lastSent().anchorAtMs - h.clock.nowMs(), 750);
    h.advance(750);
    EXPECT_TRUE(h.player.playerState.playing);
}

TEST(HostPlaybackCoordinatorTest, TheHostsOwnStallWaitsForTwoSecondsOfBufferBeforeResuming)
{
    HostHarness h;
    h.startAlone();
    // The host's own stall passes through the same 500 ms debounce as a guest's, so nothing
    // changes at 450 ms.
    h.player.reportBuffering(true);
    h.advance(450);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    h.advance(50);
    ASSERT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    EXPECT_EQ(h.lastSent().waitingOn, QStringList{hostPeer});

    h.player.setBufferEnd(11'000ms); // 1 s ahead of the position
    h.player.reportBuffering(false);
    // The 400 ms that are enough for a recovered guest have passed, yet 1 s of buffer keeps the
    // host waiting, and so does another half second.
    h.advance(400);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    h.advance(500);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    // The position is still 10,000 ms, so the buffer now reaches 2.5 s ahead and clears the 2 s
    // limit. No further buffering report is made; the host notices the larger buffer as time moves
    // on.
    h.player.setBufferEnd(12'500ms);
    h.advance(500);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    EXPECT_TRUE(h.lastSent().waitingOn.isEmpty());
}

TEST(HostPlaybackCoordinatorTest, AQuickSeriesOfHostSeeksSendsOneStateWithTheLastPosition)
{
    HostHarness h;
    h.startAlone();
    const std::size_t before = h.sent.size();
    // Each seek starts a 200 ms wait anew. With seeks at 0, 100 and 200 ms nothing has been sent
    // at 350 ms, and at 400 ms a single state goes out with the third target.
    h.host->onLocalSeekIntent(20'000);
    h.advance(100);
    h.host->onLocalSeekIntent(30'000);
    h.advance(100);
    h.host->onLocalSeekIntent(40'000);
    h.advance(150);
    EXPECT_EQ(h.sent.size(), before);
    h.advance(50);

    const std::vector<PlaybackState> states = h.sentSince(before);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].actionHint, PlaybackActionHint::seek);
    EXPECT_EQ(states[0].actor, hostPeer);
    EXPECT_EQ(states[0].anchorPositionMs, 40'000);
    EXPECT_EQ(states[0].anchorAtMs, h.clock.nowMs());
}

TEST(HostPlaybackCoordinatorTest, ASeekDuringTheLeadTimeMovesTheStartPositionButNotTheStartTime)
{
    HostHarness h;
    h.readyGuest(guestA, 600);
    h.attach();
    const qint64 startAt = h.lastSent().anchorAtMs;
    h.advance(300);

    // With a round trip of 600 the lead is 900 ms, and 300 of it are used up. The guest's seek is
    // applied at once, without the wait that the host's own seeks go through.
    test::runTask(h.host->onControlRequest(guestA, request(ControlRequestKind::seek, 120'000)));
    h.advance(0);
    const PlaybackState &moved = h.lastSent();
    EXPECT_EQ(moved.phase, PlaybackPhase::playing);
    EXPECT_EQ(moved.anchorPositionMs, 120'000);
    EXPECT_EQ(moved.anchorAtMs, startAt);
    EXPECT_EQ(moved.actionHint, PlaybackActionHint::seek);
    EXPECT_EQ(moved.actor, guestA);
    EXPECT_EQ(h.peerActions.back(), std::make_pair(guestA, PlaybackActionHint::seek));

    // The remaining 600 ms lead exactly to the original start. The single seek target shows that
    // the player was moved once, straight to the new position.
    h.advance(600);
    EXPECT_TRUE(h.player.playerState.playing);
    EXPECT_EQ(h.player.seekTargets, (QList<PlayerDuration>{120'000ms}));
}

TEST(HostPlaybackCoordinatorTest, AGuestHoldsTheGroupBeforeItsFirstStartButNotAfter)
{
    // Before the first start: a joined guest that has not loaded the item holds it.
    {
        HostHarness h;
        h.host->onPeerJoined(guestA, true);
        h.attach();
        EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
        EXPECT_EQ(h.lastSent().waitingOn, QStringList{guestA});
        // Having the right item is not enough; the guest holds the group until it also reports
        // ready.
        h.host->onPeerStatus(guestA, statusFor(mediaKey, false));
        EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
        h.host->onPeerStatus(guestA, readyStatus(200));
        EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
        EXPECT_EQ(h.lastSent().anchorAtMs - h.clock.nowMs(), 750);
    }
    // After it: a guest joining late gets the state alone and loads meanwhile.
    {
        HostHarness h;
        h.startAlone();
        // A copy, because it is compared after further states have been sent.
        const PlaybackState lastToAll = *h.host->lastState();
        const std::size_t changes = h.waitingOnChanges.size();
        h.host->onPeerJoined(guestB, true);
        ASSERT_EQ(h.sent.back().to, guestB);
        // The state sent to one guest uses up a sequence number but does not replace the last
        // state to everyone, so lastState still returns the earlier one.
        EXPECT_EQ(h.sent.back().state.seq, lastToAll.seq + 1);
        EXPECT_EQ(*h.host->lastState(), lastToAll);

        h.host->onPeerStatus(guestB, statusFor(QStringLiteral("s1:other"), false));
        h.host->onPeerStatus(guestB, statusFor(mediaKey, false));
        // Long enough for one heartbeat, due after 2 s, and well past the stall debounce, so a
        // late guest that could hold the group would have done so by now.
        h.advance(3000);
        EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
        EXPECT_TRUE(h.player.playerState.playing);
        EXPECT_EQ(h.waitingOnChanges.size(), changes);
        // The next state to everyone takes the next number.
        h.host->onReconnected();
        EXPECT_EQ(h.lastSent().seq, lastToAll.seq + 3); // the guest's, a heartbeat and this one
    }
}

TEST(HostPlaybackCoordinatorTest, AHeartbeatCarriesASeekHintOnlyAfterAJumpOfMoreThan1500ms)
{
    struct Case
    {
        qint64 jumpMs;
        std::optional<PlaybackActionHint> hint;
    };
    for (const Case c :
         {Case{1600, PlaybackActionHint::seek}, Case{1400, std::nullopt}, Case{-1600, PlaybackActionHint::seek}}) {
        SCOPED_TRACE(c.jumpMs);
        HostHarness h;
        h.startAlone();
        const PlaybackState start = h.lastSent();
        // The fake's position does not run by itself, so it is set in advance to where it should
        // be at the heartbeat. The host expects 10,000 + 2000 = 12,000; a jump of 1600 puts the
        // player at 13,600 and one of -1600 at 10,400, both too far off, while 13,400 is still
        // within the limit.
        h.player.setPosition(std::chrono::milliseconds(start.anchorPositionMs + 2000 + c.jumpMs));
        const std::size_t before = h.sent.size();
        h.advance(2000);
        ASSERT_EQ(h.sent.size(), before + 1);
        EXPECT_EQ(h.lastSent().actionHint, c.hint);
        EXPECT_EQ(h.lastSent().actor, c.hint ? std::optional<QString>(hostPeer) : std::nullopt);
        // The heartbeat is anchored at the player's real position in each case. The size of the
        // jump decides about hint and actor, not about the position that is sent.
        EXPECT_EQ(h.lastSent().anchorPositionMs, start.anchorPositionMs + 2000 + c.jumpMs);
    }
}

TEST(HostPlaybackCoordinatorTest, GuestRequestsThatCannotApplyAreDropped)
{
    struct Case
    {
        const char *name;
        ControlRequest control;
        bool seekable = true;
    };
    // Not-a-number needs its own case, because it compares false with both limits and would slip
    // through a plain check for below 0.25 or above 8. The last case uses a position that is valid
    // in itself, so the seekable flag alone decides.
    const std::vector<Case> cases = {
            {"rate not a number", request(ControlRequestKind::rate, std::nullopt, std::nan(""))},
            {"rate infinite", request(ControlRequestKind::rate, std::nullopt, std::numeric_limits<double>::infinity())},
            {"rate below 0.25", request(ControlRequestKind::rate, std::nullopt, 0.2)},
            {"rate above 8", request(ControlRequestKind::rate, std::nullopt, 8.01)},
            {"rate without value", request(ControlRequestKind::rate)},
            {"seek before the start", request(ControlRequestKind::seek, -1)},
            {"seek past the end", request(ControlRequestKind::seek, 600'001)},
            {"seek without position", request(ControlRequestKind::seek)},
            {"seek while not seekable", request(ControlRequestKind::seek, 5000), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostHarness h;
        h.startAlone();
        h.player.setSeekable(c.seekable);
        // Clears what the start itself asked of the player, so the counts below belong to the
        // request.
        h.player.resetCommandCounts();
        const std::size_t before = h.sent.size();
        test::runTask(h.host->onControlRequest(guestA, c.control));
        h.advance(0);
        EXPECT_EQ(h.sent.size(), before);
        EXPECT_TRUE(h.peerActions.empty());
        EXPECT_EQ(h.player.commandCount(QStringLiteral("seek")) + h.player.commandCount(QStringLiteral("setRate")), 0);
    }

    // The counterpart with a valid rate shows that the same route does apply requests and names
    // the guest as actor.
    HostHarness h;
    h.startAlone();
    test::runTask(h.host->onControlRequest(guestA, request(ControlRequestKind::rate, std::nullopt, 1.5)));
    EXPECT_EQ(h.player.rateRequests, QList<double>{1.5});
    EXPECT_EQ(h.lastSent().rate, 1.5);
    EXPECT_EQ(h.lastSent().actionHint, PlaybackActionHint::rate);
    EXPECT_EQ(h.lastSent().actor, guestA);
    EXPECT_EQ(h.peerActions.back(), std::make_pair(guestA, PlaybackActionHint::rate));
    h.advance(0);
    // The player's confirmation of the engine's rate is no intent of the host user.
    EXPECT_EQ(h.lastSent().actor, guestA);
}

TEST(HostPlaybackCoordinatorTest, PauseAndPlayOfGuestsAndOfTheHostUser)
{
    HostHarness h;
    h.readyGuest(guestA, 100);
    h.attach();
    h.advance(750);

    // The task is run to its end before the checks; the advance(0) after it then delivers the
    // events the player raised in response.
    test::runTask(h.host->onControlRequest(guestA, request(ControlRequestKind::pause, 12'000)));
    h.advance(0);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::paused);
    EXPECT_EQ(h.lastSent().actionHint, PlaybackActionHint::pause);
    EXPECT_EQ(h.lastSent().actor, guestA);
    EXPECT_FALSE(h.player.playerState.playing);
    EXPECT_EQ(h.peerActions.back(), std::make_pair(guestA, PlaybackActionHint::pause));

    // The host user presses play on the player itself: a new common start.
    h.player.reportPlaying(true);
    h.advance(0);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    EXPECT_EQ(h.lastSent().actionHint, PlaybackActionHint::play);
    EXPECT_EQ(h.lastSent().actor, hostPeer);
    EXPECT_EQ(h.lastSent().anchorAtMs - h.clock.nowMs(), 750);
    EXPECT_FALSE(h.player.playerState.playing); // held until the start
    h.advance(750);
    EXPECT_TRUE(h.player.playerState.playing);

    // ... and pause: no peer action for the host's own.
    const std::size_t actions = h.peerActions.size();
    h.player.reportPlaying(false);
    h.advance(0);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::paused);
    EXPECT_EQ(h.lastSent().actor, hostPeer);
    EXPECT_EQ(h.peerActions.size(), actions);
}

TEST(HostPlaybackCoordinatorTest, AStartWhosePlayFailsLeavesTheGroupPaused)
{
    HostHarness h;
    h.readyGuest(guestA, 100);
    h.attach();
    ASSERT_EQ(h.host->phase(), PlaybackPhase::playing);
    // Makes the play command fail at the anchor, when the start has already been announced. The
    // group must then be told that it is paused, and no hint is given because nobody asked for
    // this pause.
    h.player.disposed = true;
    h.advance(750);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::paused);
    EXPECT_EQ(h.lastSent().phase, PlaybackPhase::paused);
    EXPECT_FALSE(h.lastSent().actionHint);
}

TEST(HostPlaybackCoordinatorTest, ThePauseOfAnAutoplayingPlayerDoesNotOutliveTheHostsStart)
{
    // The player reports its pause only later, as libmpv does: the start that
    // follows at once must still leave the player playing.
    HostHarness h;
    h.player.setPlaying(true);
    // Built again after the fake was set to playing, and before attach, because the host is handed
    // this very object.
    h.attached = std::make_unique<AttachedPlayer>([] {}, h.player, nullptr, h.clock);
    // Keeps back the effect of both the attach pause and the play that follows. Once released, the
    // play has to win.
    h.player.holdCommands();
    h.attach();
    ASSERT_EQ(h.host->phase(), PlaybackPhase::playing);
    h.advance(0);
    h.player.releaseCommands();
    h.advance(0);
    EXPECT_TRUE(h.player.playerState.playing);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
}

TEST(HostPlaybackCoordinatorTest, ANewItemStartsANewEpochAndTheSameItemOnlyRenames)
{
    HostHarness h;
    h.host->onPeerJoined(guestA, true);
    h.attach();
    // A guest that never loaded is waited for from the attach on, with no debounce before the 15
    // s.
    h.advance(15'000); // guest-a never loaded: excluded
    ASSERT_EQ(h.resumedWithout.size(), 1u);
    ASSERT_EQ(h.host->phase(), PlaybackPhase::playing);

    const std::size_t before = h.sent.size();
    // Same ids, new title: the media key stays "s1:42", so no state is sent and the phase is kept.
    h.host->setLocalMedia(QStringLiteral("Film (director's cut)"), QStringLiteral("42"), QStringLiteral("s1"));
    EXPECT_EQ(h.sent.size(), before);

    h.host->setLocalMedia(QStringLiteral("Other"), QStringLiteral("43"), QStringLiteral("s1"));
    EXPECT_EQ(h.host->phase(), PlaybackPhase::loading);
    const PlaybackState &epoch = h.lastSent();
    EXPECT_EQ(epoch.mediaKey(), QStringLiteral("s1:43"));
    EXPECT_EQ(epoch.actionHint, PlaybackActionHint::mediaSwitch);
    EXPECT_EQ(epoch.actor, hostPeer);
    EXPECT_EQ(epoch.title, QStringLiteral("Other"));

    // The exclusion is gone: guest-a holds the new item until it loads it.
    h.host->attach(*h.attached, true, QStringLiteral("Other"), QStringLiteral("43"), QStringLiteral("s1"));
    EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    EXPECT_EQ(h.lastSent().waitingOn, QStringList{guestA});
}

TEST(HostPlaybackCoordinatorTest, ReattachingThePlayingItemWithoutAFrameWaitsAtTheLastAnchor)
{
    HostHarness h;
    h.readyGuest(guestA, 100);
    h.attach();
    h.advance(750);
    const qint64 anchor = h.host->lastState()->anchorPositionMs;
    // A reloaded player may stand at 0 until its first frame. Sending that position would throw
    // the group back to the beginning, so the host keeps the last anchor while it waits for
    // itself.
    h.player.setPosition(0ms);

    h.attach(false);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::waitingForPeers);
    EXPECT_EQ(h.lastSent().anchorPositionMs, anchor);
    EXPECT_EQ(h.lastSent().waitingOn, QStringList{hostPeer});

    h.player.setPosition(10'000ms);
    // Counts as the missing first frame. The position is set before it, so it is already right
    // when the new start is worked out.
    h.player.reportPlaybackRestart();
    h.advance(0);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    EXPECT_EQ(h.lastSent().anchorAtMs - h.clock.nowMs(), 750);
}

TEST(HostPlaybackCoordinatorTest, AStartupHoldKeepsTheHostLoadingUntilItIsReleased)
{
    HostHarness h;
    Promise<void> hold;
    h.host->attach(*h.attached, true, QStringLiteral("Film"), QStringLiteral("42"), QStringLiteral("s1"),
                   hold.future());
    // A loaded player with its first frame does not end the loading phase while the hold is
    // pending, no matter how much time passes.
    h.advance(1000);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::loading);
    hold.setValue();
    // No events are drained in between, so the release takes the host all the way to playing
    // within the setValue call.
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
}

TEST(HostPlaybackCoordinatorTest, IncompatibleAndDepartedPeersNeverHoldTheGroup)
{
    HostHarness h;
    h.host->onPeerJoined(guestA, false);
    h.host->onPeerStatus(guestA, statusFor(mediaKey, false));
    h.host->onPeerJoined(guestB, true);
    h.attach();
    // The first guest has not loaded the item either, but it joined as incompatible and so does
    // not appear in the list.
    ASSERT_EQ(h.lastSent().waitingOn, QStringList{guestB});
    // The departure removes the last peer being waited for and starts the group right there, with
    // no time passing. The incompatible guest is still present but adds no lead.
    h.host->onPeerLeft(guestB);
    EXPECT_EQ(h.host->phase(), PlaybackPhase::playing);
    EXPECT_EQ(h.lastSent().anchorAtMs, h.clock.nowMs()); // nobody sized into the lead
}

TEST(HostPlaybackCoordinatorTest, AfterDisposeNothingIsSent)
{
    HostHarness h;
    h.startAlone();
    h.host->dispose();
    // Taken after dispose, so anything the calls below or five heartbeat intervals might send
    // would show up.
    const std::size_t before = h.sent.size();
    h.host->onStateRequested(guestA);
    h.host->onReconnected();
    h.host->onPeerJoined(guestA, true);
    h.advance(10'000);
    EXPECT_EQ(h.sent.size(), before);
    EXPECT_FALSE(h.host->hasAttachedPlayer());
    EXPECT_EQ(h.host->phase(), PlaybackPhase::loading);
}

} // namespace zorvan::host_coordinator_test
