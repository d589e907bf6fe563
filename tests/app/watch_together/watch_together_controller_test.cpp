/*
 * Runs watch-together controllers for a host and a guest against an in-memory relay, with fake
 * players and a clock that the tests move by hand. The fixture first opens a session and joins it
 * with a second service, then each test builds the controllers it needs on top of those services.
 * Input comes through a controller's own methods or as raw sync messages broadcast by a service,
 * which lets a test play a peer that has no controller. Results are read in three places: the
 * callbacks recorded per controller, the frames the relay received, and the commands and state of
 * the fake players. Nothing is delivered until the event loop is drained, so a test settles or
 * advances the clock between acting and checking.
 */
#include "app/watch_together/services/watch_together_controller.h"

#include "app/utils/clock.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/models/watch_session.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "app/watch_together/watch_together_relay_endpoint.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/watch_together/support/in_memory_relay.h"
#include "tests/app/watch_together/support/peer_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace zorvan::controller_test {

namespace {

// Everything a controller reported through its callbacks.
struct ControllerEvents
{
    std::vector<PlaybackPhase> phases;
    std::vector<ControlMode> controlModes;
    // Rating key, server id and title, in the order of the callback's parameters.
    std::vector<std::tuple<QString, QString, std::optional<QString>>> mediaStates;
    std::vector<std::pair<QString, PlaybackActionHint>> peerActions;
    QStringList needsUpdate;
    QStringList throttled;
    int hostExited = 0;

    // The lambdas capture `this`, so the recorder must stay at its address and outlive the
    // controller it is installed on. Installing it on a second controller keeps what the first one
    // reported, so counts run on across a replaced controller.
    void install(WatchTogetherController::Callbacks &callbacks)
    {
        callbacks.onPhaseChanged = [this](PlaybackPhase phase) { phases.push_back(phase); };
        callbacks.onControlModeChanged = [this](ControlMode mode) { controlModes.push_back(mode); };
        callbacks.onMediaStateReceived = [this](const QString &ratingKey, const QString &serverId,
                                                const std::optional<QString> &title) {
            mediaStates.emplace_back(ratingKey, serverId, title);
        };
        callbacks.onPeerAction = [this](const QString &peer, PlaybackActionHint hint) {
            peerActions.emplace_back(peer, hint);
        };
        callbacks.onPeerNeedsUpdate = [this](const QString &peer) { needsUpdate.append(peer); };
        callbacks.onHostExited = [this] { ++hostExited; };
        callbacks.onPeerThrottled = [this](const QString &peer) { throttled.append(peer); };
    }
};

// A sync message a client handed the relay, with its addressee for a sendTo.
struct Outgoing
{
    // Empty for a broadcast, which goes to everyone in the room.
    std::optional<QString> to;
    SyncMessage message;
};

class ControllerTest : public test::PeerRelayTest
{
protected:
    // The order matters: the session must exist before `code` is known, and the guest's service
    // joins with that code. The peer ids are read last, because dereferencing them needs services
    // that are already connected. No controller is built here, so a test decides which sides have
    // one and when they start listening.
    void SetUp() override
    {
        PeerRelayTest::SetUp();
        test::showItem(hostPlayer, 600'000ms, 10'000ms);
        test::showItem(guestPlayer, 600'000ms, 10'000ms);
        hostService = &makeService();
        code = test::runTask(hostService->createSession());
        guestService = &joinedService();
        hostId = *hostService->peerId();
        guestId = *guestService->peerId();
    }

    // The controllers work on the services by reference, so they go first and the services end
    // after them.
    void TearDown() override
    {
        host.reset();
        guest.reset();
        endServices();
    }

    // Adds one more peer to the session as a bare service without a controller. It needs `code`,
    // so it can't run before the session is created. Tests use it for a third peer whose messages
    // they write themselves.
    WatchTogetherPeerService &joinedService()
    {
        WatchTogetherPeerService &service = makeService();
        test::runTask(service.joinSession(code));
        test::drainEvents(10);
        return service;
    }

    // The callbacks are installed after construction, so the recorder sees what happens from then
    // on. Calling this again replaces the host, but the new controller is built before the
    // assignment destroys the old one; a test that wants them strictly one after the other resets
    // `host` first.
    void makeHost(ControlMode mode = ControlMode::anyone)
    {
        host = std::make_unique<WatchTogetherController>(
                *hostService, WatchSession::createAsHost(code, mode, hostService->peerId()), clock);
        hostEvents.install(host->callbacks);
    }

    // The session made from the code gets the host's peer id copied in, which tells the guest
    // whose states to follow. The settling at the end lets the guest's first clock ping reach the
    // host, so a test that wants it answered calls makeHost() beforehand.
    void makeGuest()
    {
        WatchSessionChanges changes;
        changes.hostPeerId = guestService->hostPeerId();
        guest = std::make_unique<WatchTogetherController>(*guestService,
                                                          WatchSession::joinAsGuest(code).copyWith(changes), clock);
        guestEvents.install(guest->callbacks);
        settle();
    }

    // Needs makeHost() first. Key "42" on server "s1" is the item the tests also pass to
    // setCurrentMedia() and to the guest's player, so both sides agree on what is shown.
    void attachHostPlayer()
    {
        host->attachPlayer(hostPlayer, true, QStringLiteral("Film"), QStringLiteral("42"), {}, QStringLiteral("s1"));
        settle();
    }

    // Moves the clock on in small steps, letting the event loop run between them.
    void advance(qint64 ms, qint64 stepMs = 10)
    {
        // Frames already under way are handled at the present time, before the clock moves;
        // otherwise they would be seen as arriving later than they were sent.
        test::drainEvents(10);
        test::advanceInSteps(clock, ms, stepMs);
    }

    // Lets every frame and event under way arrive, without moving the clock.
    void settle()
    {
        // Events are drained on both sides of the zero advance, so what that call sets off is
        // delivered too. Since the time stays put, tests can compare timestamps with clock.nowMs()
        // exactly afterwards.
        test::drainEvents(10);
        clock.advance(0);
        test::drainEvents(10);
    }

    // The sync messages `peerId` handed the relay, oldest first.
    std::vector<Outgoing> sentBy(const QString &peerId) const
    {
        // Reads the relay's whole record anew on each call, so the result covers the test from its
        // start. To look at one step alone, tests note the size before it and compare or cut off
        // that many entries.
        std::vector<Outgoing> sent;
        for (const auto &frame : relay.framesFromClients()) {
            if (frame.peerId != peerId || (frame.type != u"broadcast" && frame.type != u"sendTo"))
                continue;
            // The message is JSON within JSON: the envelope holds the payload as a string, which
            // SyncMessage::fromJson parses in a second pass.
            const Json envelope = Json::parse(frame.text.toStdString());
            Outgoing out{std::nullopt,
                         SyncMessage::fromJson(QByteArray::fromStdString(envelope["payload"].get<std::string>()))};
            if (envelope.contains("to"))
                out.to = QString::fromStdString(envelope["to"].get<std::string>());
            sent.push_back(std::move(out));
        }
        return sent;
    }

    // Cumulative like sentBy(). Callers that take back() rely on at least one state having been
    // sent.
    std::vector<PlaybackState> statesSentBy(const QString &peerId) const
    {
        std::vector<PlaybackState> states;
        for (const Outgoing &out : sentBy(peerId))
            if (out.message.type == SyncMessageType::state && out.message.state)
                states.push_back(*out.message.state);
        return states;
    }

    // The position is given for a seek and left empty for play and pause. `from` is just what the
    // message claims; the sending service decides who it really comes from.
    SyncMessage control(ControlRequestKind kind, const QString &from, std::optional<qint64> position = std::nullopt)
    {
        ControlRequest request;
        request.kind = kind;
        request.positionMs = position;
        return SyncMessage::controlMessage(request, from, clock);
    }

    // Overwrites the version in an otherwise ordinary join. An empty one stands for a peer that
    // names no version, which the host treats as version 1.
    SyncMessage joinWithVersion(const QString &from, std::optional<int> version)
    {
        SyncMessage join = SyncMessage::join(std::nullopt, QStringLiteral("Peer"), false, from, clock);
        join.version = version;
        return join;
    }

    // The host alone in its group, playing.
    void hostPlayingAlone()
    {
        makeHost();
        // The guest's service is connected but has announced no join, so the host waits for nobody
        // and attaching the player starts playback at once.
        attachHostPlayer();
        ASSERT_TRUE(hostPlayer.playerState.playing);
    }

    // Not owned: makeService() hands out references, and endServices() in TearDown finishes with
    // them.
    WatchTogetherPeerService *hostService = nullptr;
    WatchTogetherPeerService *guestService = nullptr;
    QString code;
    QString hostId;
    QString guestId;
    test::FakePlayer hostPlayer;
    test::FakePlayer guestPlayer;
    // The recorders and players are declared before the controllers, so they are destroyed after
    // them and the callbacks never point at a dead recorder.
    ControllerEvents hostEvents;
    ControllerEvents guestEvents;
    std::unique_ptr<WatchTogetherController> host;
    std::unique_ptr<WatchTogetherController> guest;
};

} // namespace

// The guest must judge a state by the relay's sender, not by the id in the payload. Checking that
// the forged state is ignored comes first, then the real host's state shows that the guest was
// listening all along.
TEST_F(ControllerTest, AGuestFollowsTheStatesOfTheSessionsHostAlone)
{
    makeHost();
    makeGuest();
    WatchTogetherPeerService &other = joinedService();

    // A well-formed state from another guest, even one claiming the host's id
    // in its payload, arrives under its relay sender and changes nothing.
    PlaybackState forged;
    // Far above the host's first number. Had the guest taken this state, the host's own seq 1
    // would count as old and be dropped, so the second half of the test would fail as well.
    forged.seq = 50;
    forged.ratingKey = QStringLiteral("99");
    forged.serverId = QStringLiteral("s1");
    forged.phase = PlaybackPhase::playing;
    other.broadcast(SyncMessage::stateMessage(forged, hostId, clock));
    settle();
    EXPECT_TRUE(guestEvents.mediaStates.empty());
    EXPECT_TRUE(guestEvents.phases.empty());

    // No player is attached yet, so naming the item puts the session in the loading phase rather
    // than a playing one.
    host->setCurrentMedia(QStringLiteral("Film"), QStringLiteral("42"), QStringLiteral("s1"));
    settle();
    ASSERT_EQ(guestEvents.mediaStates.size(), 1u);
    EXPECT_EQ(guestEvents.mediaStates[0],
              std::make_tuple(QStringLiteral("42"), QStringLiteral("s1"),
                              std::optional<QString>(QStringLiteral("Film"))));
    EXPECT_EQ(guestEvents.phases, std::vector<PlaybackPhase>{PlaybackPhase::loading});
    const std::vector<Outgoing> fromHost = sentBy(hostId);
    ASSERT_FALSE(fromHost.empty());
    EXPECT_EQ(fromHost.back().message.peerId, hostId);
    EXPECT_FALSE(fromHost.back().to); // to everyone
}

// The same pause is sent three times, with no join, after a join of version 2 and after one of
// version 3, and takes effect the third time. The room is then closed to guests, and a request
// from the peer just accepted is refused.
TEST_F(ControllerTest, ControlRequestsNeedAJoinOfTheCurrentVersionAndARoomThatAllowsThem)
{
    hostPlayingAlone();

    guestService->broadcast(control(ControlRequestKind::pause, guestId));
    settle();
    EXPECT_TRUE(hostPlayer.playerState.playing) << "a peer without a join counts as version 1";
    EXPECT_TRUE(hostEvents.peerActions.empty());

    guestService->broadcast(joinWithVersion(guestId, 2));
    guestService->broadcast(control(ControlRequestKind::pause, guestId));
    settle();
    EXPECT_TRUE(hostPlayer.playerState.playing);

    guestService->broadcast(joinWithVersion(guestId, 3));
    guestService->broadcast(control(ControlRequestKind::pause, guestId));
    settle();
    EXPECT_FALSE(hostPlayer.playerState.playing);
    // One entry after three requests: the refused ones are not reported as peer actions.
    EXPECT_EQ(hostEvents.peerActions,
              (std::vector<std::pair<QString, PlaybackActionHint>>{{guestId, PlaybackActionHint::pause}}));
    EXPECT_EQ(statesSentBy(hostId).back().phase, PlaybackPhase::paused);

    // Changing the session is enough to make the host send a state carrying the new mode, so
    // guests learn of it without a new join.
    host->updateSession(host->session().copyWith(WatchSessionChanges{.controlMode = ControlMode::hostOnly}));
    settle();
    EXPECT_EQ(statesSentBy(hostId).back().controlMode, ControlMode::hostOnly);
    // The player is paused by now, so a play that slipped through would be visible.
    guestService->broadcast(control(ControlRequestKind::play, guestId));
    settle();
    // A start may be set ahead of time, as the 750 ms in the joint start test show, so the check
    // waits well past that before concluding that nothing happened.
    advance(2000);
    EXPECT_FALSE(hostPlayer.playerState.playing);
    EXPECT_EQ(hostEvents.peerActions.size(), 1u);
}

TEST_F(ControllerTest, APeerOnAnotherVersionIsReportedOncePerConnection)
{
    makeHost();
    WatchTogetherPeerService &old = joinedService();
    // Copied, because the id is needed while the connection is down.
    const QString oldId = *old.peerId();

    old.broadcast(joinWithVersion(oldId, std::nullopt));
    settle();
    EXPECT_EQ(hostEvents.needsUpdate, QStringList{oldId});
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("WatchTogether: Peer %1 speaks protocol v1 (ours: 3)").arg(oldId)));

    // Again, and after a leave: the warning stands.
    old.broadcast(joinWithVersion(oldId, std::nullopt));
    old.broadcast(SyncMessage::leave(oldId, clock));
    old.broadcast(joinWithVersion(oldId, std::nullopt));
    settle();
    EXPECT_EQ(hostEvents.needsUpdate.size(), 1);

    // A dropped connection resets it: the peer comes back and is reported anew.
    relay.dropPeer(oldId);
    // Gives the dropped service time to reconnect. The assertion below makes sure it is back under
    // the same id, without which the second report would prove nothing.
    advance(3000, 100);
    ASSERT_TRUE(relay.connectedPeers(code).contains(oldId));
    // Version 2 instead of a missing one, so that the second warning reads differently from the
    // first and can be found in the log by itself.
    old.broadcast(joinWithVersion(oldId, 2));
    settle();
    EXPECT_EQ(hostEvents.needsUpdate, (QStringList{oldId, oldId}));
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("WatchTogether: Peer %1 speaks protocol v2 (ours: 3)").arg(oldId)));
}

// A guest drops states whose number is not above the last one it took. A returning host counts
// from 1 again, so a guest that kept the old number would ignore it until it caught up.
TEST_F(ControllerTest, TheHostsReturnAfterALeaveRestartsTheGuestsSequence)
{
    makeHost();
    makeGuest();
    host->announceJoin(QStringLiteral("Host"));
    settle();
    EXPECT_EQ(guestEvents.controlModes, std::vector<ControlMode>{ControlMode::anyone});

    host->setCurrentMedia(QStringLiteral("Film"), QStringLiteral("42"), QStringLiteral("s1"));
    // Each reconnect sends the current state again under the next number: 1 from setCurrentMedia,
    // then 2 and 3. The guest reports all three although the item is the same.
    host->onReconnected();
    host->onReconnected();
    settle();
    ASSERT_EQ(guestEvents.mediaStates.size(), 3u); // seq 1 to 3

    // The host leaves and comes back with a new controller: its numbers start again.
    host->announceLeave();
    // Destroyed before makeHost() so that two controllers never work on the host's service at
    // once.
    host.reset();
    makeHost();
    host->setCurrentMedia(QStringLiteral("Film"), QStringLiteral("42"), QStringLiteral("s1"));
    settle();
    EXPECT_EQ(guestEvents.mediaStates.size(), 3u) << "seq 1 is not newer than 3";

    // The join after the leave is what clears the guest's last number. The next state is seq 2,
    // which would still lose against 3 without that, so the fourth report shows the reset.
    host->announceJoin(QStringLiteral("Host"));
    host->onReconnected(); // seq 2
    settle();
    EXPECT_EQ(guestEvents.mediaStates.size(), 4u);
}

// A request that waits for the player holds up those behind it, so the states go out in the order
// of the requests and each describes a finished command.
TEST_F(ControllerTest, MessagesAreHandledOneAfterAnother)
{
    hostPlayingAlone();
    guestService->broadcast(joinWithVersion(guestId, 3));
    settle();
    // The start of playback has already sent states; these are cut off further down.
    const std::size_t before = statesSentBy(hostId).size();

    hostPlayer.holdCommands();
    guestService->broadcast(control(ControlRequestKind::seek, guestId, 60'000));
    guestService->broadcast(control(ControlRequestKind::pause, guestId));
    settle();
    // The seek waits for the player; the pause behind it has not been looked at.
    EXPECT_EQ(hostPlayer.commandCount(QStringLiteral("seek")), 1);
    EXPECT_EQ(hostPlayer.commandCount(QStringLiteral("pause")), 0);
    // No state for the seek either: it is sent once the player has answered.
    EXPECT_EQ(statesSentBy(hostId).size(), before);

    // The first release finishes the seek, and settling lets the queued pause be taken. The second
    // round lets go of that pause should it be held in its turn.
    hostPlayer.releaseCommands();
    settle();
    hostPlayer.releaseCommands();
    settle();
    std::vector<PlaybackState> states = statesSentBy(hostId);
    states.erase(states.begin(), states.begin() + std::ptrdiff_t(before));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].actionHint, PlaybackActionHint::seek);
    EXPECT_EQ(states[0].anchorPositionMs, 60'000);
    EXPECT_EQ(states[1].actionHint, PlaybackActionHint::pause);
    EXPECT_EQ(states[1].phase, PlaybackPhase::paused);
}

// A guest flooding an "Anyone can control" room with seeks: the host takes a
// few a second, each after the player answered the one before, always the
// latest; the flood's end ends the seeking, and the throttling is reported.
TEST_F(ControllerTest, AFloodOfControlRequestsIsTakenAtAFewASecondOnlyTheLatest)
{
    hostPlayingAlone();
    guestService->broadcast(joinWithVersion(guestId, 3));
    settle();
    const std::size_t statesBefore = statesSentBy(hostId).size();
    constexpr int kPerTick = 10; // 1,000 requests a second for 2 s
    for (int tick = 0; tick < 200; ++tick) {
        // Each request asks for a position 10 ms beyond the one before, so a position tells which
        // request it came from: tick 3, i 4 is number 34 and asks for 1,340 ms.
        for (int i = 0; i < kPerTick; ++i)
            guestService->broadcast(control(ControlRequestKind::seek, guestId, 1'000 + (tick * kPerTick + i) * 10));
        advance(10);
    }
    const int seeks = hostPlayer.commandCount(QStringLiteral("seek"));
    // The burst, then 4 a second.
    EXPECT_LE(seeks,
              WatchTogetherController::controlRequestBurst + 2 * WatchTogetherController::controlRequestsPerSecond + 1);
    // The lower bound guards against a limit that starves the guest: at 4 a second, two seconds
    // must still bring at least 8 seeks.
    EXPECT_GE(seeks, 2 * WatchTogetherController::controlRequestsPerSecond);
    EXPECT_FALSE(hostEvents.throttled.isEmpty());
    EXPECT_LE(hostEvents.throttled.size(), 3); // at most once a second
    // Count equal to size means that no other peer was ever named.
    EXPECT_TRUE(hostEvents.throttled.count(guestId) == hostEvents.throttled.size());

    // Once the flood ends, the latest request is taken and nothing follows.
    advance(1'000);
    // At most one more seek, since waiting requests are replaced by the latest instead of piling
    // up. With a backlog, the player would go on jumping long after the guest stopped.
    const int afterFlood = hostPlayer.commandCount(QStringLiteral("seek"));
    EXPECT_LE(afterFlood - seeks, 1);
    advance(5'000);
    EXPECT_EQ(hostPlayer.commandCount(QStringLiteral("seek")), afterFlood);
    std::vector<PlaybackState> seekStates;
    for (const PlaybackState &state : statesSentBy(hostId))
        if (state.actionHint == PlaybackActionHint::seek)
            seekStates.push_back(state);
    ASSERT_FALSE(seekStates.empty());
    // Number 1,999 counted from 0, so 1,000 + 19,990 = 20,990 ms. The limit may skip requests in
    // between, but never the final position.
    EXPECT_EQ(seekStates.back().anchorPositionMs, 1'000 + (200 * kPerTick - 1) * 10); // the very last request
    EXPECT_GE(seekStates.size(), std::size_t(afterFlood)); // a state for each seek taken
    EXPECT_GT(statesSentBy(hostId).size(), statesBefore);
}

// Disposal comes at the worst moment: one request is waiting inside the player and another is
// queued behind it. Neither may send anything once the player answers.
TEST_F(ControllerTest, MessagesStillQueuedAtDisposeAreDropped)
{
    hostPlayingAlone();
    guestService->broadcast(joinWithVersion(guestId, 3));
    settle();
    hostPlayer.holdCommands();
    guestService->broadcast(control(ControlRequestKind::seek, guestId, 60'000));
    guestService->broadcast(control(ControlRequestKind::pause, guestId));
    settle();
    // Counts messages of every type, not just states, so any late send by the disposed controller
    // shows up.
    const std::size_t before = sentBy(hostId).size();

    host->dispose();
    hostPlayer.releaseCommands();
    settle();
    EXPECT_EQ(sentBy(hostId).size(), before);
    EXPECT_EQ(hostPlayer.commandCount(QStringLiteral("pause")), 0);
    // The object still exists after dispose(), so it can be asked; disposing has let go of the
    // player.
    EXPECT_FALSE(host->hasAttachedPlayer());
}

TEST_F(ControllerTest, EveryPeerAnswersPingsAndTheGuestPingsTheHost)
{
    makeHost();
    makeGuest();
    // The guest's clock pings go to the host alone and come back as pongs
    // carrying the same id and the host's time.
    std::vector<qint64> pings;
    for (const Outgoing &out : sentBy(guestId))
        if (out.message.type == SyncMessageType::ping) {
            EXPECT_EQ(out.to, hostId);
            pings.push_back(*out.message.ping);
        }
    // Exactly one, because the clock has stood still since the guest was made.
    ASSERT_EQ(pings.size(), 1u);
    std::vector<Outgoing> pongs;
    for (const Outgoing &out : sentBy(hostId))
        if (out.message.type == SyncMessageType::pong)
            pongs.push_back(out);
    ASSERT_EQ(pongs.size(), 1u);
    EXPECT_EQ(pongs[0].to, guestId);
    EXPECT_EQ(pongs[0].message.ping, pings[0]);
    EXPECT_EQ(pongs[0].message.peerId, hostId);
    // Holds to the millisecond only because settling does not move the clock.
    EXPECT_EQ(pongs[0].message.timestamp, clock.nowMs());

    // A guest answers too.
    hostService->sendTo(guestId, SyncMessage::pingMessage(7, hostId, clock));
    settle();
    const std::vector<Outgoing> fromGuest = sentBy(guestId);
    // The guest's pong is the newest message it sent. It carries the 7 from the ping, which is how
    // the asker matches answer to question.
    EXPECT_EQ(fromGuest.back().message.type, SyncMessageType::pong);
    EXPECT_EQ(fromGuest.back().message.ping, 7);
    EXPECT_EQ(fromGuest.back().to, hostId);
}

// Both messages are written by hand and sent through the services, so the sender is the one
// difference between them. The host gets no event for its own exit.
TEST_F(ControllerTest, OnlyTheHostLeavingItsPlayerClosesTheGuests)
{
    makeHost();
    makeGuest();
    WatchTogetherPeerService &other = joinedService();
    other.broadcast(SyncMessage::hostExitedPlayer(*other.peerId(), clock));
    settle();
    EXPECT_EQ(guestEvents.hostExited, 0);
    hostService->broadcast(SyncMessage::hostExitedPlayer(hostId, clock));
    settle();
    EXPECT_EQ(guestEvents.hostExited, 1);
    EXPECT_EQ(hostEvents.hostExited, 0);
}

TEST_F(ControllerTest, APlayerThatBecomesUnusableIsDetached)
{
    makeHost();
    // Set before attaching, so that the very first command of the playback start meets an unusable
    // player.
    hostPlayer.disposed = true;
    attachHostPlayer(); // alone: the start's play fails at once
    EXPECT_FALSE(host->hasAttachedPlayer());
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("WatchTogether: Player attachment lost, detaching from sync")));
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("WatchTogether: Player detached (exiting: false)")));
    // A new attachment is taken as before.
    hostPlayer.disposed = false;
    // Losing one player does not finish the controller for good; attaching the same player again
    // works once it is usable.
    attachHostPlayer();
    EXPECT_TRUE(host->hasAttachedPlayer());
}

// Follows a joint start from end to end: the guest joins, the host attaches and waits, the guest
// loads the item and attaches, and both players start at the time the host names.
TEST_F(ControllerTest, AJoiningGuestLoadsTheHostsItemAndBothStartTogether)
{
    makeHost();
    makeGuest();
    // The join puts the guest in the group the host waits for. Without it the host would start
    // alone on attaching, as hostPlayingAlone() relies on.
    guest->announceJoin(QStringLiteral("Guest"));
    settle();
    attachHostPlayer();
    EXPECT_EQ(hostEvents.phases.back(), PlaybackPhase::waitingForPeers);
    EXPECT_EQ(statesSentBy(hostId).back().waitingOn, QStringList{guestId});
    ASSERT_FALSE(guestEvents.mediaStates.empty());
    EXPECT_EQ(std::get<0>(guestEvents.mediaStates.back()), QStringLiteral("42"));

    guest->attachPlayer(guestPlayer, true, QStringLiteral("Film"), QStringLiteral("42"), {}, QStringLiteral("s1"));
    settle();
    ASSERT_EQ(hostEvents.phases.back(), PlaybackPhase::playing);
    const PlaybackState start = statesSentBy(hostId).back();
    // The start is set 750 ms ahead, so the state can reach the guest before the moment comes. The
    // phase already says playing on both sides while the players still stand still.
    EXPECT_EQ(start.anchorAtMs - clock.nowMs(), 750);
    EXPECT_EQ(guestEvents.phases.back(), PlaybackPhase::playing);

    // 740 ms stops one 10 ms step short of the start, and the next step lands on it exactly.
    // Neither player may begin early, and both must begin in the same step.
    advance(740);
    EXPECT_FALSE(hostPlayer.playerState.playing);
    EXPECT_FALSE(guestPlayer.playerState.playing);
    advance(10);
    EXPECT_TRUE(hostPlayer.playerState.playing);
    EXPECT_TRUE(guestPlayer.playerState.playing);
}

} // namespace zorvan::controller_test
