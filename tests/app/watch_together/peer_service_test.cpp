/*
 * Drives the peer service, as host and as guest, against an in-memory relay on a test clock, and
 * checks what reaches its streams, its callers, the log and the wire. A typical test opens a room
 * with one host and one guest, lets the relay send a frame or drop a connection, moves the clock
 * and then reads the outcome. Calls and injected frames take effect as the clock moves, so a
 * settle() or advance() has to come between an action and its checks. Where a test must choose the
 * relay's answer, it silences the relay, reads the announce and replies on the same socket. The
 * log is shared state, so tests that count lines clear it first.
 */
#include "app/services/base_peer_service.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/models/relay_protocol.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/services/peer_message_budget.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "tests/app/watch_together/support/in_memory_relay.h"
#include "tests/app/watch_together/support/peer_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QRegularExpression>

#include <map>

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::InMemoryRelay;
using zorvan::test::started;

namespace {

// Everything a service put on its streams.
struct PeerEvents
{
    QStringList connected;
    QStringList disconnected;
    std::vector<SyncMessage> messages;
    QStringList errors;
    std::vector<std::optional<QString>> errorCodes;
    int ended = 0;
    // Declared last, so it is destroyed before the lists and counters that the handlers write to.
    std::vector<NotifierSubscription> subscriptions;

    // Listening starts here: whatever the service reported earlier is absent. A recorder attached
    // after openRoom() therefore starts empty, without the events of the first meeting. The
    // handlers capture this, so the recorder has to stay at its address while it listens; a copy
    // would leave them writing into the old object.
    explicit PeerEvents(WatchTogetherPeerService &service)
    {
        subscriptions.push_back(service.onPeerConnected.listen([this](const QString &p) { connected.append(p); }));
        subscriptions.push_back(
                service.onPeerDisconnected.listen([this](const QString &p) { disconnected.append(p); }));
        subscriptions.push_back(
                service.onMessageReceived.listen([this](const SyncMessage &m) { messages.push_back(m); }));
        subscriptions.push_back(service.onError.listen([this](const PeerError &e) {
            errors.append(e.toString());
            errorCodes.push_back(e.code());
        }));
        subscriptions.push_back(service.onSessionEnded.listen([this](const std::monostate &) { ++ended; }));
    }
};

QByteArray frameText(const Json &frame)
{
    return QByteArray::fromStdString(frame.dump());
}

// Unreadable text makes the parse throw, so a malformed frame ends the test here instead of
// passing as an empty object.
Json parsedFrame(const QByteArray &text)
{
    return Json::parse(text.toStdString());
}

// The names come in iteration order, and callers compare them with an ordered list. That works
// because Json keeps members as they stood in the text: "type" is expected ahead of "sessionId",
// which a container sorted by name would turn round.
QStringList memberNames(const Json &frame)
{
    QStringList names;
    for (auto it = frame.begin(); it != frame.end(); ++it)
        names.append(QString::fromStdString(it.key()));
    return names;
}

// Adds the steps these tests share to the base fixture, which supplies the relay, the clock,
// makeService() and advance().
class PeerServiceTest : public test::PeerRelayTest
{
protected:
    // Gives pending frames and tasks a chance to run. It costs 10 ms of test time, which the tests
    // that check exact deadlines have to subtract.
    void settle() { advance(10); }

    // A host in a room and a guest joined to it.
    struct Room
    {
        // Plain pointers to services that makeService() handed out by reference; a Room deletes
        // nothing.
        WatchTogetherPeerService *host;
        WatchTogetherPeerService *guest;
        QString code;
    };
    // The host must be settled before the guest starts, because the guest joins with the code that
    // the create returned. The checks are EXPECT, since an ASSERT cannot be used in a function
    // that returns a value; after a failed setup the test goes on and shows follow-up failures.
    Room openRoom()
    {
        WatchTogetherPeerService &host = makeService();
        const auto created = started(host.createSession());
        settle();
        EXPECT_TRUE(created->done && !created->error) << created->errorText().toStdString();
        WatchTogetherPeerService &guest = makeService();
        const auto joined = started(guest.joinSession(created->value));
        settle();
        EXPECT_TRUE(joined->done && !joined->error) << joined->errorText().toStdString();
        return Room{&host, &guest, created->value};
    }

    // Counts over all clients since the frames were last cleared, not for one service. In a room
    // with two services a test has to filter by peer id if both may send the same type.
    int framesOf(const QString &type) const { return int(relay.framesFromClients(type).size()); }
};

} // namespace

// Walks one whole session: create, announce, join, then one message each way. Its later checks
// build on the earlier ones, so the steps that produce a code or a peer id use ASSERT and stop the
// test when they fail.
TEST_F(PeerServiceTest, HostAndGuestMeetInARoomAndExchangeMessages)
{
    WatchTogetherPeerService &host = makeService();
    PeerEvents hostEvents(host);
    const auto created = started(host.createSession());
    settle();
    ASSERT_TRUE(created->done);
    ASSERT_FALSE(created->error) << created->errorText().toStdString();
    // The code is generated here, because createSession() was called without one; any five
    // capitals or digits will do.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z0-9]{5}$")).match(created->value).hasMatch());
    EXPECT_EQ(host.sessionId(), created->value);
    EXPECT_TRUE(host.isHost());
    ASSERT_TRUE(host.peerId());
    // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(*host.peerId())
                    .hasMatch());
    EXPECT_EQ(host.hostPeerId(), host.peerId());
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Session created: ") + created->value));

    // The announce: members in order, a 43-character token.
    const Json create = parsedFrame(relay.framesFromClients(QStringLiteral("create")).at(0).text);
    // The order of the members is part of the check, not just their presence.
    EXPECT_EQ(memberNames(create), (QStringList{"type", "sessionId", "peerId", "reconnectToken", "protocolVersion"}));
    EXPECT_EQ(create["peerId"], toStd(*host.peerId()));
    EXPECT_TRUE(
            RelayProtocol::isValidReconnectToken(QString::fromStdString(create["reconnectToken"].get<std::string>())));
    EXPECT_TRUE(create["protocolVersion"].is_number_integer());

    WatchTogetherPeerService &guest = makeService();
    PeerEvents guestEvents(guest);
    // Joins with the code in lower case. The guest must still land in the same room and report the
    // code as the host has it, so the service brings it to capitals before it uses it.
    const auto joined = started(guest.joinSession(created->value.toLower()));
    settle();
    ASSERT_TRUE(joined->done);
    ASSERT_FALSE(joined->error) << joined->errorText().toStdString();
    EXPECT_EQ(guest.sessionId(), created->value);
    EXPECT_FALSE(guest.isHost());
    EXPECT_EQ(guest.hostPeerId(), host.peerId());
    EXPECT_EQ(guest.connectedPeers(), QStringList{*host.peerId()});
    EXPECT_EQ(guestEvents.connected, QStringList{*host.peerId()});
    // The host's recorder was attached before the guest came, so it sees the join as an event; the
    // guest's own list starts with the host it found in the room.
    EXPECT_EQ(hostEvents.connected, QStringList{*guest.peerId()});
    EXPECT_EQ(host.connectedPeers(), QStringList{*guest.peerId()});

    // One message by each route: the broadcast has to reach the guest, and the addressed one the
    // host. Each side must receive exactly one, so a sender does not hear itself.
    host.broadcast(SyncMessage::requestState(*host.peerId(), clock));
    guest.sendTo(*host.peerId(), SyncMessage::pingMessage(7, *guest.peerId(), clock));
    settle();
    ASSERT_EQ(guestEvents.messages.size(), 1u);
    EXPECT_EQ(guestEvents.messages[0].type, SyncMessageType::requestState);
    EXPECT_EQ(guestEvents.messages[0].peerId, host.peerId());
    ASSERT_EQ(hostEvents.messages.size(), 1u);
    EXPECT_EQ(hostEvents.messages[0].ping, 7);
    EXPECT_EQ(hostEvents.messages[0].peerId, guest.peerId());

    // The payload travels as text inside the envelope.
    const Json sendTo = parsedFrame(relay.framesFromClients(QStringLiteral("sendTo")).at(0).text);
    EXPECT_EQ(memberNames(sendTo), (QStringList{"type", "to", "payload"}));
    // A string and not a nested object: the message is serialised once by itself and again as part
    // of the frame, so the receiver parses twice.
    EXPECT_TRUE(sendTo["payload"].is_string());
    EXPECT_TRUE(hostEvents.errors.isEmpty());
    EXPECT_TRUE(guestEvents.errors.isEmpty());
}

// The relay's "from" alone names the sender.
TEST_F(PeerServiceTest, RelayedMessagesTakeTheirSenderFromTheRelay)
{
    const Room room = openRoom();
    PeerEvents guestEvents(*room.guest);
    const QString host = *room.host->peerId();
    // Two payloads that differ in what they say about the sender: one names the host, the other
    // names nobody. Together with a varying "from" they show which of the two the guest believes.
    const QByteArray claimingHost = SyncMessage::requestState(host, clock).toJson();
    const QByteArray claimingNobody = SyncMessage{SyncMessageType::leave, 5}.toJson();

    struct Case
    {
        const char *name;
        Json frame;
        std::optional<QString> deliveredAs; // none: dropped
        // Empty means that the log is not checked for this case, not that it must stay silent.
        QString logLine;
    };
    // The cases run in order over one connection, and the order matters. The missing sender comes
    // before the invalid one because the first such drop is the one that gets a log line. The two
    // unreadable payloads each expect the line again although the log was cleared between them:
    // they fail for different reasons, and each reason is logged on its own.
    const std::vector<Case> cases = {
            {"from the relay wins over the payload's pid",
             {{"type", "message"}, {"payload", toStd(QString::fromUtf8(claimingHost))}, {"from", "guest-2"}},
             QStringLiteral("guest-2"),
             {}},
            {"a payload without pid gets the relay's from",
             {{"type", "message"}, {"payload", toStd(QString::fromUtf8(claimingNobody))}, {"from", "guest-3"}},
             QStringLiteral("guest-3"),
             {}},
            {"a payload object reads as its text",
             {{"type", "message"}, {"payload", parsedFrame(claimingHost)}, {"from", toStd(host)}},
             host,
             {}},
            {"no from: dropped although pid names the host",
             {{"type", "message"}, {"payload", toStd(QString::fromUtf8(claimingHost))}},
             std::nullopt,
             QStringLiteral("WatchTogether: Dropped a sync message without a valid sender")},
            {"an invalid from is no sender (the second of the connection: counted, not logged again)",
             {{"type", "message"}, {"payload", toStd(QString::fromUtf8(claimingHost))}, {"from", "not a peer"}},
             std::nullopt,
             {}},
            {"an unreadable payload is dropped",
             {{"type", "message"}, {"payload", "{\"t\":\"state\",\"ts\":1.5}"}, {"from", toStd(host)}},
             std::nullopt,
             QStringLiteral("WatchTogether: Failed to parse sync message payload")},
            {"an unknown message type is dropped",
             {{"type", "message"}, {"payload", "{\"t\":\"dance\",\"ts\":1}"}, {"from", toStd(host)}},
             std::nullopt,
             QStringLiteral("WatchTogether: Failed to parse sync message payload")},
            {"a frame without payload is ignored", {{"type", "message"}, {"from", toStd(host)}}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing both, a line or a message left by the case before could satisfy the
        // checks of this one.
        MemoryLogOutput::clearLogs();
        guestEvents.messages.clear();
        relay.sendToPeer(*room.guest->peerId(), frameText(c.frame));
        settle();
        // A dropped message must leave no trace on the stream, so the other branch asks for an
        // empty list and not just for a different sender.
        if (c.deliveredAs) {
            ASSERT_EQ(guestEvents.messages.size(), 1u);
            EXPECT_EQ(guestEvents.messages[0].peerId, c.deliveredAs);
        } else {
            EXPECT_TRUE(guestEvents.messages.empty());
        }
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(test::logged(c.logLine));
        }
    }

    // The connection stayed: the host's next message arrives as the host's.
    room.host->broadcast(SyncMessage::hostExitedPlayer(host, clock));
    settle();
    ASSERT_EQ(guestEvents.messages.size(), 1u);
    EXPECT_EQ(guestEvents.messages[0].peerId, host);
    EXPECT_TRUE(guestEvents.errors.isEmpty());
    // One socket for the host and one for the guest: none of the bad frames made the guest hang
    // up.
    EXPECT_EQ(relay.openSockets(), 2);
}

// A hostile host or relay floods a guest with states whose numbers no real
// playback has: none reaches the guest, and the log holds a handful of lines.
TEST_F(PeerServiceTest, AFloodOfOutOfRangeStatesIsDroppedAndLoggedOnce)
{
    const Room room = openRoom();
    PeerEvents guestEvents(*room.guest);
    const QString host = *room.host->peerId();
    MemoryLogOutput::clearLogs();
    constexpr int kFlood = 1000;
    // Odd rounds carry 1e308 and even rounds the smallest 64-bit integer, so each fault comes 500
    // times. Both are well-formed JSON numbers that fit their types, so it is the check of the
    // state's ranges that has to refuse them, not the JSON parser.
    for (int i = 0; i < kFlood; ++i) {
        const char *payload = i % 2 ? R"({"t":"state","ts":1,"st":{"q":1,"rk":"42","sid":"s1","ph":3,"ap":0,)"
                                      R"("at":1700000000000,"r":1e308,"cm":0}})"
                                    : R"({"t":"state","ts":1,"st":{"q":1,"rk":"42","sid":"s1","ph":2,)"
                                      R"("ap":-9223372036854775808,"at":1700000000000,"r":1.0,"cm":0}})";
        relay.sendToPeer(*room.guest->peerId(),
                         frameText({{"type", "message"}, {"payload", payload}, {"from", toStd(host)}}));
    }
    // The whole flood is queued before the clock moves, so it arrives as one burst.
    settle();
    EXPECT_TRUE(guestEvents.messages.empty());
    // The first line of a reason is matched in full and the running counts by their prefix, so the
    // two sorts cannot be mixed up. The faults share one running count: 500 of each make the 1000
    // that is checked below.
    int reasons = 0;
    int counts = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.message == QStringLiteral("WatchTogether: Failed to parse sync message payload"))
            ++reasons;
        if (entry.message.startsWith(QStringLiteral("WatchTogether: Dropped ")))
            ++counts;
    }
    // One line for each of the two reasons, then the count at 10, 100 and 1000.
    EXPECT_EQ(reasons, 2);
    EXPECT_EQ(counts, 3);
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Dropped 1000 sync messages that failed to parse")));

    // The guest still hears its host.
    room.host->broadcast(SyncMessage::hostExitedPlayer(host, clock));
    settle();
    ASSERT_EQ(guestEvents.messages.size(), 1u);
    EXPECT_EQ(relay.openSockets(), 2);
}

// A guest (or a relay speaking for one) floods the host with every kind of
// message at 1,000 a second: each kind is cut to what a participant sends
// where it enters, control requests pass (the controller coalesces them),
// the log counts the drops, and another participant is not held to the
// flooder's budget.
TEST_F(PeerServiceTest, EachKindOfAParticipantsMessagesIsKeptToItsBudgetWhereItEnters)
{
    const Room room = openRoom();
    PeerEvents hostEvents(*room.host);
    const QString host = *room.host->peerId();
    const QString guest = *room.guest->peerId();
    ControlRequest pause;
    pause.kind = ControlRequestKind::pause;
    // One message of each kind, built once and sent again and again. All carry the guest's id and
    // arrive under its name, so they draw on one participant's budgets.
    const QList<SyncMessage> kinds = {
            SyncMessage::join(std::nullopt, QStringLiteral("Mallory"), false, guest, clock),
            SyncMessage::leave(guest, clock),
            SyncMessage::requestState(guest, clock),
            SyncMessage::pingMessage(1, guest, clock),
            SyncMessage::hostExitedPlayer(guest, clock),
            SyncMessage::controlMessage(pause, guest, clock),
    };
    MemoryLogOutput::clearLogs();
    // 100 ticks of 10 ms with 10 rounds each: 1000 messages of every kind within one second of
    // test time.
    for (int tick = 0; tick < 100; ++tick) {
        for (int i = 0; i < 10; ++i)
            for (const SyncMessage &message : kinds)
                relay.sendToPeer(host,
                                 frameText({{"type", "message"},
                                            {"payload", toStd(QString::fromUtf8(message.toJson()))},
                                            {"from", toStd(guest)}}));
        advance(10);
    }
    // Reading a kind that was never delivered yields 0, so it fails the lower bound below instead
    // of being skipped.
    std::map<SyncMessageType, int> received;
    for (const SyncMessage &message : hostEvents.messages)
        received[message.type] += 1;
    for (const SyncMessage &message : kinds) {
        SCOPED_TRACE(enumName(message.type).toStdString());
        const std::optional<PeerMessageBudget::Rate> rate = PeerMessageBudget::rateOf(message.type);
        // A kind without a rate is not limited here, so all 1000 must arrive. Dropping some would
        // lose a participant's request.
        if (!rate) {
            EXPECT_EQ(received[message.type], 1000);
            continue;
        }
        // The burst must get through in full, and one second of refill may come on top; the extra
        // 1 allows for a refill that falls on the edge. A burst of 5 with 2 a second, for example,
        // would allow 5 to 8 messages.
        EXPECT_GE(received[message.type], int(rate->burst));
        EXPECT_LE(received[message.type], int(rate->burst + rate->perSecond) + 1);
    }
    int lines = 0;
    // Each comparison adds 0 or 1. The lines are summed over all kinds, so the bound holds only if
    // the kinds share one count of drops; five kinds that each logged a first drop and their own
    // counts would go past it.
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        lines += entry.message.startsWith(u"WatchTogether: Dropp");
    EXPECT_LE(lines, 5); // the first drop, then the count at 10, 100 and 1000
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Dropped 1000 sync messages sent faster than a "
                                            "participant sends them")));

    // The same kind of message that the flood has just used up, now from another sender. It has to
    // arrive at once, which shows that budgets are kept per sender and not per connection.
    hostEvents.messages.clear();
    relay.sendToPeer(
            host,
            frameText({{"type", "message"},
                       {"payload",
                        toStd(QString::fromUtf8(SyncMessage::requestState(QStringLiteral("guest-2"), clock).toJson()))},
                       {"from", "guest-2"}}));
    settle();
    ASSERT_EQ(hostEvents.messages.size(), 1u);
    EXPECT_EQ(hostEvents.messages[0].peerId, QStringLiteral("guest-2"));
}

// A peer that comes in again and again under new ids (or a relay that makes
// up peers) is heard as a newcomer at the room's pace: a burst, then one a
// second; the room follows at most so many peers, and the log tells of a
// handful of comings and goings a second and counts the rest.
TEST_F(PeerServiceTest, NewcomersAreTakenAtTheRoomsPaceAndTheRoomIsBounded)
{
    const Room room = openRoom();
    PeerEvents hostEvents(*room.host);
    const QString host = *room.host->peerId();
    MemoryLogOutput::clearLogs();
    // Runs on across the ticks, so the ids go from churn-0 to churn-999 and none comes twice; a
    // repeated id might not count as a newcomer.
    int sent = 0;
    // Ten ticks of 100 ms, so the thousand peers pass through within one second. Each one joins,
    // speaks and leaves before the next comes, so the pace is tested apart from the limit on the
    // room's size.
    for (int tick = 0; tick < 10; ++tick) {
        for (int i = 0; i < 100; ++i, ++sent) {
            const QString peer = QStringLiteral("churn-%1").arg(sent);
            relay.sendToPeer(host, frameText({{"type", "peerJoined"}, {"peerId", toStd(peer)}}));
            relay.sendToPeer(
                    host,
                    frameText({{"type", "message"},
                               {"payload", toStd(QString::fromUtf8(SyncMessage::requestState(peer, clock).toJson()))},
                               {"from", toStd(peer)}}));
            relay.sendToPeer(host, frameText({{"type", "peerLeft"}, {"peerId", toStd(peer)}}));
        }
        advance(100);
    }
    // The guest, the burst and one more each second at most.
    const int newcomers = int(PeerMessageBudget::newcomers.burst + PeerMessageBudget::newcomers.perSecond) + 1;
    // The real guest sends nothing here, so every message counted comes from a newcomer that was
    // let in. The lower bound matters as well: a service that ignored all newcomers would pass the
    // upper one.
    EXPECT_GE(int(hostEvents.messages.size()), int(PeerMessageBudget::newcomers.burst) - 1);
    EXPECT_LE(int(hostEvents.messages.size()), newcomers);
    // A thousand joins and a thousand leaves were sent, so one line for each would make 2000. The
    // limit is taken as ten intervals' worth of lines.
    int membershipLines = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        membershipLines += entry.message.startsWith(u"WatchTogether: Peer joined")
                || entry.message.startsWith(u"WatchTogether: Peer left");
    EXPECT_LE(membershipLines, 10 * WatchTogetherPeerService::membershipLinesPerInterval);
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Peers joined or left 1000 times more")));

    // Peers that stay: the room follows so many, newcomers past them are ignored.
    for (int i = 0; i < 1000; ++i)
        relay.sendToPeer(host,
                         frameText({{"type", "peerJoined"}, {"peerId", toStd(QStringLiteral("stay-%1").arg(i))}}));
    settle();
    // The list has to be filled exactly to the limit, neither short of it nor past it. The real
    // guest is still in the room and takes one of the places.
    EXPECT_EQ(room.host->connectedPeers().size(), qsizetype(RelayProtocol::maxRoomPeers));
}

// A relay that repeats an error frame is heard once per code: one log line
// and one report each, then a count.
TEST_F(PeerServiceTest, ARelayRepeatingAnErrorIsHeardOncePerCodeAndCounted)
{
    const Room room = openRoom();
    PeerEvents guestEvents(*room.guest);
    const QString guest = *room.guest->peerId();
    MemoryLogOutput::clearLogs();
    // All in one step and with the same code: the first frame is news and the other 999 are
    // repeats.
    for (int i = 0; i < 1000; ++i)
        relay.sendToPeer(guest, R"({"type":"error","code":"rate_limited","message":"slow down"})");
    settle();
    EXPECT_EQ(guestEvents.errors.size(), 1);
    // Counts the error line itself and the lines about repeats. It is a lambda that reads the log
    // when called, so it has to run before later frames add to the log.
    const auto lines = [] {
        int count = 0;
        for (const LogEntry &entry : MemoryLogOutput::getLogs())
            count += entry.message.startsWith(u"WatchTogether: Server error") || entry.message.contains(u"repeat");
        return count;
    };
    // With 999 repeats the count at 1000 is not yet due, which is why four lines are expected and
    // not five.
    EXPECT_EQ(lines(), 4); // the error, then its first repeat and the counts at 10 and 100
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Server error: rate_limited - slow down")));

    // A code not heard before is reported at once, although the other one is being held back:
    // repeats are told apart by their code.
    relay.sendToPeer(guest, R"({"type":"error","code":"room_full","message":"no room"})");
    settle();
    EXPECT_EQ(guestEvents.errors.size(), 2);

    // Another peer coming in changes nothing; once the host comes (back)
    // in, the same code is news again (a "not in room" before the host came
    // is another fault than one after).
    relay.sendToPeer(guest, R"({"type":"peerJoined","peerId":"p-9"})");
    relay.sendToPeer(guest, R"({"type":"error","code":"rate_limited","message":"slow down"})");
    settle();
    EXPECT_EQ(guestEvents.errors.size(), 2);
    // The host is in the guest's list already, and its join frame still makes old codes news
    // again. The error that follows is therefore the third report, after the first rate_limited
    // and room_full.
    relay.sendToPeer(guest, frameText({{"type", "peerJoined"}, {"peerId", toStd(*room.host->peerId())}}));
    relay.sendToPeer(guest, R"({"type":"error","code":"rate_limited","message":"slow down"})");
    settle();
    EXPECT_EQ(guestEvents.errors.size(), 3);

    relay.dropPeer(guest);
    settle();
    // The total adds up from 999 repeats in the flood and one more after p-9 came in. The error
    // sent after the host's return was news and is not among them.
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: The relay repeated its errors 1000 times")));
}

// A created answer is checked rule by rule; a broken one fails the create at
// once (no second attempt) and leaves the service idle.
TEST_F(PeerServiceTest, InvalidCreatedAnswersFailTheCreate)
{
    struct Case
    {
        const char *name;
        // Changes a correct answer in one place, so that a refusal can be traced to a single rule.
        std::function<void(Json &)> spoil; // of the valid answer
        QString failure; // empty: the answer is valid
    };
    const QString invalid =
            QStringLiteral("PeerError(PeerErrorType.serverError): Relay returned an invalid created response");
    // Some cases are near misses on purpose. The false token has the right length of 43, so it
    // fails because it is not the one announced. The version 2.0 equals 2 as a number but is
    // written as a real, and the integer type is required. A missing peer list counts as an empty
    // one, while a list of the wrong type is refused.
    const std::vector<Case> cases = {
            {"valid, a peer listed twice",
             [](Json &a) {
                 a["peers"] = Json::array({"p-1", "p-1"});
             },
             {}},
            {"valid, no peers", [](Json &a) { a.erase("peers"); }, {}},
            {"another room", [](Json &a) { a["sessionId"] = "OTHER"; }, invalid},
            {"another host", [](Json &a) { a["hostPeerId"] = "someone"; }, invalid},
            {"token not echoed", [](Json &a) { a["reconnectToken"] = std::string(43, 'x'); }, invalid},
            {"token missing", [](Json &a) { a.erase("reconnectToken"); }, invalid},
            {"version 3", [](Json &a) { a["protocolVersion"] = 3; }, invalid},
            {"version as a real", [](Json &a) { a["protocolVersion"] = 2.0; }, invalid},
            {"a peer id with a space", [](Json &a) { a["peers"] = Json::array({"p 1"}); }, invalid},
            {"peers not a list", [](Json &a) { a["peers"] = "p-1"; }, invalid},
    };
    // The relay must not answer by itself, or its valid answer would arrive before the spoiled
    // one.
    relay.setSilent(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        relay.clearFrames();
        WatchTogetherPeerService &host = makeService();
        PeerEvents events(host);
        const auto created = started(host.createSession(QStringLiteral("ROOM1")));
        settle();
        const QList<InMemoryRelay::Frame> creates = relay.framesFromClients(QStringLiteral("create"));
        ASSERT_EQ(creates.size(), 1);
        // The peer id and the token are generated by the service, so a valid answer can only be
        // built from what the announce carried.
        const Json announce = parsedFrame(creates[0].text);
        Json answer = {{"type", "created"},
                       {"sessionId", announce["sessionId"]},
                       {"hostPeerId", announce["peerId"]},
                       {"reconnectToken", announce["reconnectToken"]},
                       {"protocolVersion", 2},
                       {"peers", Json::array()}};
        c.spoil(answer);
        relay.sendToSocket(creates[0].socket, frameText(answer));
        settle();
        ASSERT_TRUE(created->done);
        if (c.failure.isEmpty()) {
            EXPECT_FALSE(created->error) << created->errorText().toStdString();
            // A valid answer has to leave the stream and the list in agreement, also when it names
            // a peer twice or lists none.
            EXPECT_EQ(events.connected, host.connectedPeers());
            // An accepted host would keep its session while the next cases run; the refused ones
            // are idle already.
            host.dispose();
            continue;
        }
        EXPECT_EQ(created->errorText(), c.failure);
        // The failure is told twice, to the caller of createSession() and on the error stream,
        // with the same text.
        EXPECT_EQ(events.errors, QStringList{c.failure});
        // One create since the frames were cleared: a bad answer is final, unlike no answer at
        // all, which is tried again.
        EXPECT_EQ(framesOf(QStringLiteral("create")), 1);
        EXPECT_FALSE(host.sessionId());
        EXPECT_FALSE(host.peerId());
        EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Failed to create session")));
    }
}

// Checks what a joining guest makes of the peer list in the answer, with one peer listed twice,
// and that a code typed in lower case goes out in capitals.
TEST_F(PeerServiceTest, AJoinedAnswerAnnouncesEveryListedPeer)
{
    relay.setSilent(true);
    WatchTogetherPeerService &guest = makeService();
    PeerEvents events(guest);
    const auto joined = started(guest.joinSession(QStringLiteral("ab12c")));
    settle();
    const InMemoryRelay::Frame join = relay.framesFromClients(QStringLiteral("join")).at(0);
    const Json announce = parsedFrame(join.text);
    EXPECT_EQ(announce["sessionId"], "AB12C");
    relay.sendToSocket(join.socket,
                       frameText({{"type", "joined"},
                                  {"sessionId", "AB12C"},
                                  {"hostPeerId", "host-1"},
                                  {"reconnectToken", announce["reconnectToken"]},
                                  {"protocolVersion", 2},
                                  {"peers", {"host-1", "p-2", "host-1"}}}));
    settle();
    ASSERT_TRUE(joined->done);
    EXPECT_FALSE(joined->error) << joined->errorText().toStdString();
    // The stream repeats the list as it came, with host-1 twice, while connectedPeers() holds each
    // peer once. A listener that counts these events must therefore allow for a peer it has
    // already heard of.
    EXPECT_EQ(events.connected, (QStringList{"host-1", "p-2", "host-1"}));
    EXPECT_EQ(guest.connectedPeers(), (QStringList{"host-1", "p-2"}));
    EXPECT_EQ(guest.hostPeerId(), QStringLiteral("host-1"));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Joined room AB12C with peers: [host-1, p-2, host-1]")));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Joined session: AB12C")));
}

// Relay errors and unreadable answers are not worth another attempt.
TEST_F(PeerServiceTest, RelayRefusalsFailTheSetupAtOnce)
{
    struct Case
    {
        const char *name;
        // When it is empty the relay answers by itself; otherwise the relay is silenced and this
        // text is sent in its place.
        QByteArray answer; // none: the relay's own answer
        QString failure;
        std::optional<QString> code;
    };
    // An error frame without a code or a message still yields a readable failure, with "unknown"
    // and "Unknown" filled in. An answer that is no JSON object carries no code at all, so the
    // code stays empty and is not "unknown".
    const std::vector<Case> cases = {
            {"no such room",
             {},
             QStringLiteral("PeerError(PeerErrorType.serverError): room_not_found: Room not found"),
             QStringLiteral("room_not_found")},
            {"an error without code or message", R"({"type":"error"})",
             QStringLiteral("PeerError(PeerErrorType.serverError): unknown: Unknown"), QStringLiteral("unknown")},
            {"not JSON", "nonsense",
             QStringLiteral("PeerError(PeerErrorType.serverError): Relay returned an invalid setup response"),
             std::nullopt},
            {"a list", "[1,2]",
             QStringLiteral("PeerError(PeerErrorType.serverError): Relay returned an invalid setup response"),
             std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        relay.clearFrames();
        // Set anew for each case, because a silence left over from one case would keep the relay
        // from giving its own answer in the next.
        relay.setSilent(!c.answer.isEmpty());
        WatchTogetherPeerService &guest = makeService();
        PeerEvents events(guest);
        const auto joined = started(guest.joinSession(QStringLiteral("NOPE1")));
        settle();
        if (!c.answer.isEmpty())
            relay.sendToSocket(relay.framesFromClients(QStringLiteral("join")).at(0).socket, c.answer);
        settle();
        ASSERT_TRUE(joined->done);
        EXPECT_EQ(joined->errorText(), c.failure);
        // Stays empty both for an error without a code and for an error that is not a PeerError;
        // the text compared above has already told the two apart.
        std::optional<QString> code;
        visitError<PeerError>(joined->error, [&](const PeerError &e) { code = e.code(); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(events.errors, QStringList{c.failure});
        EXPECT_EQ(framesOf(QStringLiteral("join")), 1);
        EXPECT_FALSE(guest.sessionId());
        EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Failed to join session")));
    }
}

// Unanswered announces: three attempts 10.25 s and 10.5 s apart, then a
// release of a room the answer may have reserved, then the timeout.
TEST_F(PeerServiceTest, AnUnansweredSetupIsTriedThreeTimesThenTimesOut)
{
    struct Case
    {
        bool create;
        QString failure;
    };
    const std::vector<Case> cases = {
            {true, QStringLiteral("PeerError(PeerErrorType.timeout): Timed out creating session")},
            {false, QStringLiteral("PeerError(PeerErrorType.timeout): Failed to join session")},
    };
    relay.setSilent(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.create ? "create" : "join");
        relay.clearFrames();
        WatchTogetherPeerService &service = makeService();
        const QString type = c.create ? QStringLiteral("create") : QStringLiteral("join");
        const auto outcome = c.create ? started(service.createSession()) : started(service.joinSession("ROOM2"));
        settle();
        EXPECT_EQ(framesOf(type), 1);
        // settle() has used 10 ms, so this reaches 10,240 ms after the start, one step before the
        // second attempt at 10,250 ms.
        advance(10'240 - 10);
        EXPECT_EQ(framesOf(type), 1);
        advance(10);
        EXPECT_EQ(framesOf(type), 2);
        // The third attempt is due 10,500 ms after the second: at 10,490 ms there are still two
        // frames, and the next 10 ms bring the third.
        advance(10'490);
        EXPECT_EQ(framesOf(type), 2);
        advance(10);
        EXPECT_EQ(framesOf(type), 3);
        EXPECT_FALSE(outcome->done);
        // The last attempt gets its 10 s of waiting too. After it the outcome is still held back
        // until the release has been tried, which takes part of the minute below.
        advance(10'000);
        // The release rejoins first, and is as unanswered.
        EXPECT_GE(framesOf(QStringLiteral("join")), c.create ? 1 : 4);
        advance(60'000, 50);
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->errorText(), c.failure);
        EXPECT_FALSE(service.sessionId());
        EXPECT_EQ(framesOf(type), c.create ? 3 : 6); // three setup attempts (and three release rejoins)
        EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: failed setup reservation release ignored")));
        EXPECT_EQ(relay.openSockets(), 0);
    }
}

// A silent relay: the socket closes 25-30 s after the last frame, then three
// rejoins 2, 4 and 6 s after each failure, then one lost-connection error.
TEST_F(PeerServiceTest, ASilentRelayIsLeftAndRejoinedThreeTimes)
{
    const Room room = openRoom();
    WatchTogetherPeerService &guest = *room.guest;
    PeerEvents events(guest);
    const std::string guestId = toStd(*guest.peerId());
    // The host loses the silent relay as well and sends joins of its own, so only frames with the
    // guest's peer id are counted.
    const auto guestJoins = [&] {
        int joins = 0;
        for (const InMemoryRelay::Frame &frame : relay.framesFromClients(QStringLiteral("join")))
            joins += parsedFrame(frame.text)["peerId"] == guestId ? 1 : 0;
        return joins;
    };

    advance(6'000);
    relay.sendToPeer(*guest.peerId(), R"({"type":"pong"})"); // re-arms: 5 s passed since the last arming
    // The pong is taken in during the next step of 10 ms, so the deadline runs from then and not
    // from the moment it was sent.
    const qint64 rearmedAt = clock.steadyMs() + 10; // read in the next step
    advance(3'000);
    // Arrives 3 s after the re-arming. If it moved the deadline, the socket would close 3 s later
    // than this test expects.
    relay.sendToPeer(*guest.peerId(), R"({"type":"pong"})"); // within 5 s: changes nothing
    relay.setSilent(true);
    settle();
    // Pinged at 15 s, closed 30 s after the re-arming: 27 s after the last frame.
    advance(rearmedAt + 30'000 - 10 - clock.steadyMs());
    // At least one, because the host may ping as well and the count covers both.
    EXPECT_GE(framesOf(QStringLiteral("ping")), 1);
    EXPECT_TRUE(events.disconnected.isEmpty());
    EXPECT_EQ(guestJoins(), 1);
    advance(10);
    EXPECT_EQ(events.disconnected, QStringList{*room.host->peerId()});
    EXPECT_TRUE(guest.connectedPeers().isEmpty());

    const std::vector<qint64> pauses = {2'000, 4'000, 6'000};
    // Before each pause ends the count must be unchanged, and one step later it must be one
    // higher: 1 to 2, 2 to 3, then 3 to 4, the first join being the one that opened the room.
    for (std::size_t attempt = 0; attempt < pauses.size(); ++attempt) {
        SCOPED_TRACE(attempt + 1);
        advance(pauses[attempt] - 10);
        EXPECT_EQ(guestJoins(), 1 + int(attempt));
        advance(10);
        EXPECT_EQ(guestJoins(), 2 + int(attempt));
        // The next pause starts when the attempt has failed, so the wait for its answer has to
        // pass first.
        advance(10'000); // the answer's wait
    }
    // One error for the whole series: the single attempts fail without a report on the stream.
    EXPECT_EQ(
            events.errors,
            QStringList{"PeerError(PeerErrorType.connectionFailed): Lost connection to relay after multiple reconnect "
                        "attempts"});
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Max reconnect attempts reached")));
    advance(30'000, 100);
    EXPECT_EQ(guestJoins(), 4);
    EXPECT_EQ(events.errors.size(), 1);
    EXPECT_EQ(guest.sessionId(), room.code); // kept until the owner disconnects
}

// Drops a guest's connection and follows it back into the room. It has to return under the same
// peer id, or the host would take it for a new participant.
TEST_F(PeerServiceTest, ADroppedGuestRejoinsUnderItsPeerId)
{
    const Room room = openRoom();
    PeerEvents guestEvents(*room.guest);
    PeerEvents hostEvents(*room.host);
    int reconnected = 0;
    // Called once the rejoin has succeeded; counting the calls shows that it ran exactly once.
    room.guest->onReconnected = [&reconnected]() -> QCoro::Task<void> {
        ++reconnected;
        co_return;
    };
    const QString guestId = *room.guest->peerId();

    relay.dropPeer(guestId);
    settle();
    EXPECT_EQ(guestEvents.disconnected, QStringList{*room.host->peerId()});
    EXPECT_EQ(hostEvents.disconnected, QStringList{guestId});
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Reconnect attempt 1/3 in 2s")));
    // The drop was noticed during settle(), and the first pause of 2 s runs from there.
    advance(2'000);
    EXPECT_EQ(reconnected, 1);
    EXPECT_EQ(room.guest->peerId(), guestId);
    EXPECT_EQ(guestEvents.connected, QStringList{*room.host->peerId()});
    EXPECT_EQ(hostEvents.connected, QStringList{guestId});
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Reconnected successfully")));

    room.host->broadcast(SyncMessage::hostExitedPlayer(*room.host->peerId(), clock));
    settle();
    ASSERT_EQ(guestEvents.messages.size(), 1u);
    EXPECT_TRUE(guestEvents.errors.isEmpty());

    // The attempts count from zero again after a success.
    MemoryLogOutput::clearLogs();
    relay.dropPeer(guestId);
    settle();
    // Had the count gone on, this second drop would announce attempt 2/3 and a pause of 4 s.
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Reconnect attempt 1/3 in 2s")));
}

// The relay forgets the room before it drops the host, so the rejoin is refused with
// room_not_found. A host answers that by creating the room again within the same attempt, where a
// guest can only try again later.
TEST_F(PeerServiceTest, AHostWhoseRoomIsGoneCreatesItAgain)
{
    const Room room = openRoom();
    PeerEvents hostEvents(*room.host);
    int reconnected = 0;
    room.host->onReconnected = [&reconnected]() -> QCoro::Task<void> {
        ++reconnected;
        co_return;
    };
    const QString hostId = *room.host->peerId();
    relay.forgetRoom(room.code);
    relay.dropPeer(hostId);
    // 10 ms for the drop to be noticed and 2,000 ms for the first pause.
    advance(2'010);
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Room gone, re-creating as host")));
    EXPECT_EQ(reconnected, 1);
    EXPECT_TRUE(relay.hasRoom(room.code));
    EXPECT_EQ(relay.hostOf(room.code), hostId);
    EXPECT_EQ(room.host->peerId(), hostId);
    EXPECT_EQ(room.host->sessionId(), room.code);
    const Json recreate = parsedFrame(relay.framesFromClients(QStringLiteral("create")).last().text);
    const Json first = parsedFrame(relay.framesFromClients(QStringLiteral("create")).first().text);
    // The whole frames are compared. Reusing the code and the peer id lets guests find the same
    // room under the same host.
    EXPECT_EQ(recreate, first); // same code, peer id and token
    // The refusal still goes to the error stream although the host recovers from it, so an error
    // there does not by itself mean that the session is lost.
    EXPECT_EQ(hostEvents.errors, QStringList{"PeerError(PeerErrorType.serverError): room_not_found: Room not found"});
}

// A guest whose room is gone tries again twice, and ends its session on the third.
TEST_F(PeerServiceTest, AGuestWhoseRoomIsGoneEndsItsSessionOnTheThirdAttempt)
{
    const Room room = openRoom();
    PeerEvents guestEvents(*room.guest);
    relay.forgetRoom(room.code);
    relay.dropPeer(*room.guest->peerId());
    // The attempts fall due 2, 4 and 6 s after the failure before. The relay answers at once here,
    // so no time is spent waiting for answers and the three steps below follow the pauses alone.
    advance(2'010);
    EXPECT_EQ(guestEvents.errors.size(), 1);
    EXPECT_EQ(guestEvents.ended, 0);
    advance(4'000);
    EXPECT_EQ(guestEvents.errors.size(), 2);
    EXPECT_EQ(guestEvents.ended, 0);
    advance(6'000);
    EXPECT_EQ(guestEvents.ended, 1);
    ASSERT_EQ(guestEvents.errors.size(), 3); // the pending rejoin fails with the end
    EXPECT_EQ(guestEvents.errors[2],
              QStringLiteral("PeerError(PeerErrorType.invalidSession): Watch Together session ended"));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Room gone after reconnect retries; guest session ended")));
    // Taken after the end, then compared after 30 more seconds: an ended guest must not have
    // another attempt scheduled.
    const int joins = framesOf(QStringLiteral("join"));
    advance(30'000, 100);
    EXPECT_EQ(framesOf(QStringLiteral("join")), joins);
}

// The same frame means different things to the two roles: a guest's session ends with it, while a
// host, the side that ends a room, reports it as an invalid answer and stays connected.
TEST_F(PeerServiceTest, EndedFramesEndAGuestButAreInvalidForAHost)
{
    const Room room = openRoom();
    PeerEvents guestEvents(*room.guest);
    PeerEvents hostEvents(*room.host);

    relay.sendToPeer(*room.host->peerId(),
                     frameText({{"type", "ended"}, {"sessionId", toStd(room.code)}, {"protocolVersion", 2}}));
    settle();
    EXPECT_EQ(hostEvents.errors,
              QStringList{"PeerError(PeerErrorType.serverError): Relay returned an invalid ended response"});
    EXPECT_EQ(relay.openSockets(), 2);

    // The host ends the room: the guest's session ends, and it does not come back.
    const auto released = started(room.host->releaseSession());
    settle();
    ASSERT_TRUE(released->done);
    EXPECT_FALSE(released->error) << released->errorText().toStdString();
    EXPECT_FALSE(relay.hasRoom(room.code));
    EXPECT_EQ(guestEvents.ended, 1);
    EXPECT_TRUE(guestEvents.errors.isEmpty()); // nothing was pending
    EXPECT_EQ(guestEvents.disconnected, QStringList{*room.host->peerId()});
    const int joins = framesOf(QStringLiteral("join"));
    advance(20'000, 100);
    EXPECT_EQ(framesOf(QStringLiteral("join")), joins);
}

// A guest admitted under one host refuses a rejoin under another.
TEST_F(PeerServiceTest, AReconnectingGuestKeepsToItsHost)
{
    const Room room = openRoom();
    PeerEvents guestEvents(*room.guest);
    const QString host = *room.host->peerId();
    // From here on the relay names another host in its answers, while the room and its real host
    // stay as they were.
    relay.setReportedHost(QStringLiteral("another-host"));
    relay.dropPeer(*room.guest->peerId());
    advance(2'100);
    // value(0) gives an empty string when no error came, so the check fails in the normal way
    // instead of reading past the end of the list.
    EXPECT_EQ(guestEvents.errors.value(0),
              QStringLiteral("PeerError(PeerErrorType.serverError): Relay returned an invalid joined response"));
    // The relay had already let the guest in when the answer was refused, so one leave is sent to
    // undo that.
    EXPECT_EQ(framesOf(QStringLiteral("leave")), 1);
    EXPECT_EQ(room.guest->hostPeerId(), host);
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Reconnect failed")));
    // The refusal counts as a failed attempt and not as the end of the session: the guest keeps
    // its old host and tries again.
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Reconnect attempt 2/3 in 4s")));
}

// Checks that releases of one service are not doubled, and which relay errors still count as
// having left.
TEST_F(PeerServiceTest, ReleasesLeaveOnceAndCountAGoneRoomAsLeft)
{
    {
        SCOPED_TRACE("two calls at once");
        const Room room = openRoom();
        const auto first = started(room.guest->releaseSession());
        // Started before the first has settled. Both callers must get a success, yet one leave
        // goes out, so the second call shares the work of the first.
        const auto second = started(room.guest->releaseSession());
        settle();
        ASSERT_TRUE(first->done && second->done);
        EXPECT_FALSE(first->error);
        EXPECT_FALSE(second->error);
        EXPECT_EQ(framesOf(QStringLiteral("leave")), 1);
        EXPECT_EQ(relay.connectedPeers(room.code), QStringList{*room.host->peerId()});
    }
    struct Case
    {
        const char *code;
        bool host;
        QString failure;
    };
    // The same code can end differently by role: peer_id_unavailable counts as gone for a guest
    // but is a failure for the host, whose room may still be open to others. A code with no
    // special meaning, such as boom, fails the release.
    const std::vector<Case> cases = {
            {"room_not_found", false, {}},
            {"not_in_room", true, {}},
            {"peer_id_unavailable", false, {}},
            {"peer_id_unavailable", true, QStringLiteral("peer_id_unavailable: injected peer_id_unavailable")},
            {"boom", false, QStringLiteral("boom: injected boom")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.host ? " (host)" : " (guest)"));
        // Each case needs its own room, because the release ends the session of the service under
        // test.
        const Room room = openRoom();
        WatchTogetherPeerService &leaving = c.host ? *room.host : *room.guest;
        const QString type = c.host ? QStringLiteral("endSession") : QStringLiteral("leave");
        relay.clearFrames();
        // The relay answers just this type of frame with the error; the setup in openRoom() is
        // over and is not touched.
        relay.answerError(type, QString::fromLatin1(c.code));
        const auto released = started(leaving.releaseSession());
        settle();
        ASSERT_TRUE(released->done);
        // section() cuts at the first ": " and keeps the rest, so a text of the form
        // "PeerError(...): boom: injected boom" gives "boom: injected boom". Without an error the
        // result is an empty string, which matches the cases that expect success.
        EXPECT_EQ(released->error ? describeError(released->error).text.section(QStringLiteral("): "), 1) : QString(),
                  c.failure);
        EXPECT_EQ(framesOf(type), 1);
    }
}

// A leave needs a connection that is in the room, so a guest that has just lost its own rejoins
// before it leaves. Otherwise the relay would never hear the leave.
TEST_F(PeerServiceTest, AReleaseAfterADropRejoinsFirst)
{
    const Room room = openRoom();
    relay.dropPeer(*room.guest->peerId());
    settle();
    // Removes the join that opened the room, so the frames below are those of the release alone.
    relay.clearFrames();
    const auto released = started(room.guest->releaseSession());
    settle();
    ASSERT_TRUE(released->done);
    EXPECT_FALSE(released->error) << released->errorText().toStdString();
    QStringList sent;
    for (const InMemoryRelay::Frame &frame : relay.framesFromClients())
        sent.append(frame.type);
    EXPECT_EQ(sent, (QStringList{"join", "leave"}));
    EXPECT_EQ(relay.connectedPeers(room.code), QStringList{*room.host->peerId()});
    // The reconnection scheduled by the drop does not run.
    advance(10'000, 100);
    EXPECT_EQ(framesOf(QStringLiteral("join")), 1);
}

// A disconnect during a pending create has to end the caller's wait and also stop the attempts
// that would follow.
TEST_F(PeerServiceTest, ADisconnectCancelsACreateAndLeavesNoSession)
{
    relay.setSilent(true);
    WatchTogetherPeerService &host = makeService();
    const auto created = started(host.createSession());
    settle();
    ASSERT_FALSE(created->done);
    const auto disconnected = started(host.disconnect());
    settle();
    ASSERT_TRUE(created->done);
    // The waiting create ends with a cancellation and not with a PeerError, so a caller can tell
    // it from a failure.
    EXPECT_EQ(created->errorText(), QStringLiteral("Watch Together connection cancelled"));
    EXPECT_TRUE(disconnected->done);
    EXPECT_FALSE(host.sessionId());
    EXPECT_FALSE(host.peerId());
    EXPECT_EQ(relay.openSockets(), 0);
    // Long enough for the second and third attempts, due after about 10 and 21 s, to show up if
    // they had not been cancelled.
    advance(30'000, 100);
    EXPECT_EQ(framesOf(QStringLiteral("create")), 1);
}

// Each misuse may fail its own call, but the other service and later calls must go on working. The
// steps build on each other: the host has no session after the first one, and the guest is
// disposed in the last.
TEST_F(PeerServiceTest, BadArgumentsAndMisuseFailNothingElse)
{
    const Room room = openRoom();
    WatchTogetherPeerService &host = *room.host;

    // A code with a space fails after the earlier session was disconnected.
    const auto created = started(host.createSession(QStringLiteral("ab c")));
    settle();
    ASSERT_TRUE(created->done);
    // The handler runs only if the error is an ArgumentError. Without this flag an error of
    // another type would skip the checks inside and the test would still pass.
    bool argument = false;
    visitError<ArgumentError>(created->error, [&](const ArgumentError &e) {
        argument = true;
        EXPECT_EQ(e.name(), QStringLiteral("sessionId"));
        EXPECT_EQ(e.invalidValue(), QStringLiteral("ab c"));
        EXPECT_EQ(e.message(), QStringLiteral("Must be 1–64 letters, digits, _ or -"));
    });
    EXPECT_TRUE(argument);
    EXPECT_FALSE(host.sessionId());
    // The guest's socket is left. The host's is closed although its new session never began, so a
    // caller that passes a bad code also loses the session it had.
    EXPECT_EQ(relay.openSockets(), 1);

    // Without a socket a broadcast sends nothing and fails nothing.
    relay.clearFrames();
    host.broadcast(SyncMessage::requestState(QStringLiteral("x"), clock));
    settle();
    EXPECT_TRUE(relay.framesFromClients().isEmpty());

    // sendTo() throws directly to its caller, whereas createSession() hands its error over through
    // the task. ADD_FAILURE catches the case where nothing is thrown.
    try {
        room.guest->sendTo(QStringLiteral("not.valid"), SyncMessage::requestState(QStringLiteral("x"), clock));
        ADD_FAILURE() << "an invalid peer id was sent to";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("peerId"));
        EXPECT_EQ(e.message(), QStringLiteral("Must be 1–128 letters, digits, _ or -"));
    }

    // Disposed: streams are closed, a second dispose is harmless.
    PeerEvents guestEvents(*room.guest);
    room.guest->dispose();
    room.guest->dispose();
    settle();
    EXPECT_TRUE(room.guest->isDisposed());
    EXPECT_EQ(relay.openSockets(), 0);
    // A dispose is not reported as a lost peer or as an error, even though a recorder is listening
    // and the host was in the guest's list.
    EXPECT_TRUE(guestEvents.disconnected.isEmpty());
    EXPECT_TRUE(guestEvents.errors.isEmpty());
}

// A relay that sends hundreds of frames of no use costs a handful of log
// lines: the first of each fault in full, then counts at 10 and 100, and what
// is left to tell when the connection ends.
TEST_F(PeerServiceTest, AFloodOfJunkRelayFramesIsLoggedOncePerFaultWithACount)
{
    const Room room = openRoom();
    const QString guest = *room.guest->peerId();
    // A valid payload that names the host as its sender, so the one thing wrong with the frame
    // below is that it has no "from".
    const QByteArray state = SyncMessage::requestState(*room.host->peerId(), clock).toJson();
    MemoryLogOutput::clearLogs();
    // 160 of each fault passes the counts at 10 and 100 but stays short of 1000, so 60 of each are
    // still untold when the connection ends.
    for (int i = 0; i < 160; ++i) {
        relay.sendToPeer(guest, "not json");
        relay.sendToPeer(guest, R"({"type":"weather"})");
        relay.sendToPeer(guest, frameText({{"type", "message"}, {"payload", toStd(QString::fromUtf8(state))}}));
    }
    settle();
    // The prefixes match the first line of a fault as well as its later counts, so both go into
    // one total.
    const auto lines = [] {
        int count = 0;
        for (const LogEntry &entry : MemoryLogOutput::getLogs())
            count += entry.message.startsWith(u"WatchTogether: Failed to parse")
                    || entry.message.startsWith(u"WatchTogether: Unknown server message type")
                    || entry.message.startsWith(u"WatchTogether: Ignored")
                    || entry.message.startsWith(u"WatchTogether: Dropped");
        return count;
    };
    EXPECT_EQ(lines(), 9); // each of the three faults: the first, 10 and 100
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Failed to parse 100 server messages")));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Ignored 100 server messages of unknown types")));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Dropped 100 sync messages without a valid sender")));

    relay.dropPeer(guest);
    settle();
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Failed to parse 160 server messages")));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Ignored 160 server messages of unknown types")));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Dropped 160 sync messages without a valid sender")));
    // The end of the connection adds one closing line for each fault, with the full 160: 9 + 3 =
    // 12.
    EXPECT_EQ(lines(), 12);
}

// Frames that are unknown, invalid or about other peers must not disturb the session. The invalid
// peer id is refused as a whole frame, so it appears neither as a join nor as an error on the
// stream.
TEST_F(PeerServiceTest, RelayFramesOfNoInterestChangeNothing)
{
    const Room room = openRoom();
    PeerEvents guestEvents(*room.guest);
    relay.sendToPeer(*room.guest->peerId(), R"({"type":"weather","sky":"clear"})");
    relay.sendToPeer(*room.guest->peerId(), R"({"type":"peerJoined","peerId":"not valid"})");
    relay.sendToPeer(*room.guest->peerId(), R"({"type":"peerJoined","peerId":"p-9"})");
    relay.sendToPeer(*room.guest->peerId(), R"({"type":"peerLeft","peerId":"p-9"})");
    settle();
    // The level is checked too: a type the service does not know is a warning, and the connection
    // goes on.
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("WatchTogether: Unknown server message type: weather")));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Failed to parse server message")));
    EXPECT_EQ(guestEvents.connected, QStringList{"p-9"});
    EXPECT_EQ(guestEvents.disconnected, QStringList{"p-9"});
    // p-9 came and went, so the list is back to the host alone.
    EXPECT_EQ(room.guest->connectedPeers(), QStringList{*room.host->peerId()});
    EXPECT_TRUE(guestEvents.errors.isEmpty());
    EXPECT_EQ(relay.openSockets(), 2);
}
