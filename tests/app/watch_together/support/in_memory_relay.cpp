/*
 * Plays the relay server inside the test process. A channel from the factory gets a numbered
 * socket in the shared Core when it opens; what it sends is posted to Core::receive in a later
 * turn, logged, and dispatched by frame type to the room handling. Answers and notices leave
 * through Core::sendText, which logs them and queues them on the receiving channel, so neither
 * direction runs inside its caller. The public setters make the relay misbehave on demand, and the
 * queries read Core's rooms, sockets and log.
 */
#include "tests/app/watch_together/support/in_memory_relay.h"

#include "app/utils/async/next_turn.h"
#include "app/utils/json.h"

#include <QPointer>

#include <map>

namespace zorvan::test {

namespace {
class InMemoryRelayChannel;
} // namespace

// Holds the state behind the relay and its channels. Rooms refer to sockets by number, not by
// pointer, and number 0 stands for no socket.
struct InMemoryRelay::Core : std::enable_shared_from_this<InMemoryRelay::Core>
{
    struct Socket
    {
        // Turns null by itself when the client destroys its channel, so it is tested before use.
        QPointer<InMemoryRelayChannel> channel;
        // A closed socket keeps its entry and just loses this flag, so its number is not used
        // again.
        bool open = true;
        // The room and peer the socket is seated as, if any.
        QString sessionId;
        // Stays set after a leave, which clears sessionId alone. A peer id here is therefore no
        // proof of a seat.
        QString peerId;
    };
    struct Room
    {
        QString sessionId;
        QString host;
        // Peer id to reconnect token. An entry survives a lost connection and is erased by a
        // leave, which is what lets a peer return to its place with the same token.
        std::map<QString, QString> tokens;
        // Peer id -> its open socket, in seating order.
        QList<QPair<QString, int>> sockets;

        // Returns 0 when the peer is not seated; real sockets start at 1, so the two cannot be
        // confused.
        int socketOf(const QString &peer) const
        {
            for (const auto &[id, socket] : sockets)
                if (id == peer)
                    return socket;
            return 0;
        }
        // Gives up the seat but not the token, so the peer may still come back.
        void unseat(const QString &peer)
        {
            for (qsizetype i = 0; i < sockets.size(); ++i)
                if (sockets[i].first == peer) {
                    sockets.removeAt(i);
                    return;
                }
        }
    };

    // Entries are not erased, and a std::map keeps its iterators valid on insertion, so an
    // iterator held across detach stays good.
    std::map<int, Socket> sockets;
    std::map<QString, Room> rooms;
    // Both the running total and the number last given out.
    int socketsOpened = 0;
    QList<Frame> frames;

    bool silent = false;
    bool refusing = false;
    QString errorType;
    QString errorCode;
    int errorCount = 0;
    std::optional<QString> fromOverride;
    bool omitFrom = false;
    bool payloadAsObject = false;
    // Changes what the setup answers claim. The room's real host still decides who may end it.
    std::optional<QString> reportedHost;

    int open(InMemoryRelayChannel *channel);
    void receive(int socket, const QByteArray &text);
    void closedByClient(int socket);
    void closeFromRelay(int socket);
    void send(int socket, const Json &frame);
    void sendText(int socket, const QByteArray &text);
    void error(int socket, const QString &code, const QString &message);
    void detach(int socket);
    void handle(int socket, const Json &frame);
    bool announceFields(int socket, const Json &frame, QString &sessionId, QString &peerId, QString &token);
    void setupAnswer(int socket, const QString &type, const Room &room, const QString &token);
    void seat(int socket, Room &room, const QString &peerId);
    void create(int socket, const Json &frame);
    void join(int socket, const Json &frame);
    Room *member(int socket, const Json &frame, QString &peerId);
    void leave(int socket, const Json &frame);
    void end(int socket, const Json &frame);
    void endRoom(int socket, const QString &sessionId);
    Room *seated(int socket);
    Json message(const Json &payload, const QString &sender) const;
    void broadcast(int socket, const Json &frame);
    void sendTo(int socket, const Json &frame);
    int socketOfPeer(const QString &peerId) const;
    QString peerOf(int socket) const
    {
        const auto it = sockets.find(socket);
        return it == sockets.end() ? QString() : it->second.peerId;
    }
};

namespace {

// Parses without exceptions and gives an empty type for anything unreadable, so broken frames can
// be logged as well.
QString relayFrameType(const QByteArray &text)
{
    const Json frame = Json::parse(text.toStdString(), nullptr, false);
    if (frame.is_object() && frame.contains("type") && frame["type"].is_string())
        return fromStd(frame["type"].get<std::string>());
    return QString();
}

// A missing member and one of the wrong type look the same to the caller. The contains check has
// to come first, since reading an absent key of a const Json is undefined.
std::optional<QString> relayStringMember(const Json &frame, const char *name)
{
    if (!frame.contains(name) || !frame[name].is_string())
        return std::nullopt;
    return fromStd(frame[name].get<std::string>());
}

// Usable between m_open and m_ended. Neither flag is ever set back, so a channel serves one
// connection and a reconnect needs a new one.
class InMemoryRelayChannel final : public IRelayChannel
{
public:
    explicit InMemoryRelayChannel(std::weak_ptr<InMemoryRelay::Core> core) : m_core(std::move(core)) {}
    // A client that drops its channel without closing still counts as disconnected, so the others
    // in the room get their peerLeft.
    ~InMemoryRelayChannel() override
    {
        if (m_open && !m_ended) {
            if (auto core = m_core.lock())
                core->closedByClient(m_socket);
        }
    }

    QCoro::Task<void> waitOpen() override
    {
        // Refusal is looked up at the moment of opening. The error is thrown inside the coroutine,
        // so it reaches whoever awaits the task, and a relay already destroyed looks like a
        // refused connection too.
        auto core = m_core.lock();
        if (!core || core->refusing)
            throw RelayChannelError(QStringLiteral("Connection refused"));
        m_socket = core->open(this);
        m_open = true;
        co_return;
    }

    void sendText(const QByteArray &utf8) override
    {
        if (!m_open || m_ended)
            throw RelayChannelError(QStringLiteral("WebSocket is not open"));
        // Captures the weak core and the socket number instead of this, so the posted call stays
        // valid after the channel is gone. If the client closes before that turn comes, receive
        // finds the socket closed and drops the frame: a leave followed at once by close reaches
        // the room as a plain disconnect.
        runInNextTurn([core = m_core, socket = m_socket, utf8] {
            if (auto c = core.lock())
                c->receive(socket, utf8);
        });
    }

    QCoro::Task<void> close() override
    {
        // A second close does nothing, so closed is emitted at most once. A channel that was never
        // opened still emits it, but has no socket to report.
        if (!m_ended) {
            m_ended = true;
            if (m_open) {
                if (auto core = m_core.lock())
                    core->closedByClient(m_socket);
            }
            endLater();
        }
        co_return;
    }

    // From the relay: a frame for this client, in a later turn.
    void deliverLater(const QByteArray &text)
    {
        // Using this as the context makes Qt discard the call if the channel is destroyed first.
        // m_ended is looked at again on delivery, so frames queued before either side closed do
        // not arrive afterwards.
        QMetaObject::invokeMethod(
                this,
                [this, text] {
                    if (!m_ended)
                        Q_EMIT textReceived(text);
                },
                Qt::QueuedConnection);
    }

    // From the relay: it closed the socket.
    void closeFromRelay()
    {
        // Core has already vacated the seat when it calls this, so nothing is reported back to it.
        if (m_ended)
            return;
        m_ended = true;
        endLater();
    }

private:
    void endLater()
    {
        // Queued so that listeners run in a later turn, not in the middle of close() or of the
        // relay's own bookkeeping.
        QMetaObject::invokeMethod(
                this, [this] { Q_EMIT closed(); }, Qt::QueuedConnection);
    }

    // Weak, so a channel kept by a client does not prolong the relay's life; each use has to lock
    // it first.
    std::weak_ptr<InMemoryRelay::Core> m_core;
    int m_socket = 0;
    bool m_open = false;
    bool m_ended = false;
};

} // namespace

int InMemoryRelay::Core::open(InMemoryRelayChannel *channel)
{
    // Counts up before use, so the first socket is 1 and 0 remains free.
    const int number = ++socketsOpened;
    sockets[number] = Socket{channel, true, {}, {}};
    return number;
}

// Runs a turn after the client sent the text, so the socket may have closed in between; such
// frames are neither logged nor answered.
void InMemoryRelay::Core::receive(int socket, const QByteArray &text)
{
    const auto it = sockets.find(socket);
    if (it == sockets.end() || !it->second.open)
        return;
    // Logged before the silence check, so a test can see what clients sent to a mute relay. The
    // peer id is the one held at this moment, hence empty for a socket's first create or join.
    frames.append(Frame{true, socket, it->second.peerId, relayFrameType(text), text});
    if (silent)
        return;
    // With exceptions off, bad text gives a discarded value, which gets its own message before the
    // check for a type.
    const Json frame = Json::parse(text.toStdString(), nullptr, false);
    if (frame.is_discarded()) {
        error(socket, QStringLiteral("bad_frame"), QStringLiteral("Frame is not JSON"));
        return;
    }
    if (!frame.is_object() || !frame.contains("type") || !frame["type"].is_string()) {
        error(socket, QStringLiteral("bad_frame"), QStringLiteral("Frame has no type"));
        return;
    }
    handle(socket, frame);
}

void InMemoryRelay::Core::closedByClient(int socket)
{
    const auto it = sockets.find(socket);
    if (it == sockets.end() || !it->second.open)
        return;
    // Vacates the seat and tells the others. Room, host and token stay, so the peer can join again
    // later.
    detach(socket);
    it->second.open = false;
}

// Does the same as a close by the client, and then ends the channel too, if it still exists.
void InMemoryRelay::Core::closeFromRelay(int socket)
{
    const auto it = sockets.find(socket);
    if (it == sockets.end() || !it->second.open)
        return;
    detach(socket);
    it->second.open = false;
    if (it->second.channel)
        it->second.channel->closeFromRelay();
}

void InMemoryRelay::Core::send(int socket, const Json &frame)
{
    sendText(socket, QByteArray::fromStdString(frame.dump()));
}

// Every outgoing frame passes here, which makes it the one place where silence has to be enforced.
// A frame that cannot be delivered is not logged either, so the log holds what was really handed
// to a channel.
void InMemoryRelay::Core::sendText(int socket, const QByteArray &text)
{
    const auto it = sockets.find(socket);
    if (silent || it == sockets.end() || !it->second.open || !it->second.channel)
        return;
    frames.append(Frame{false, socket, it->second.peerId, relayFrameType(text), text});
    it->second.channel->deliverLater(text);
}

void InMemoryRelay::Core::error(int socket, const QString &code, const QString &message)
{
    Json frame = Json::object();
    frame["type"] = "error";
    frame["code"] = toStd(code);
    frame["message"] = toStd(message);
    send(socket, frame);
}

void InMemoryRelay::Core::detach(int socket)
{
    Socket &entry = sockets[socket];
    const auto room = rooms.find(entry.sessionId);
    // Acts when the seat still belongs to this socket. If the room was forgotten, or the peer was
    // unseated or taken over by another socket, there is nothing to vacate and no peerLeft goes
    // out.
    if (room == rooms.end() || room->second.socketOf(entry.peerId) != socket)
        return;
    // Removed before the loop, so the notice goes to the remaining peers and not to the one
    // leaving.
    room->second.unseat(entry.peerId);
    Json left = Json::object();
    left["type"] = "peerLeft";
    left["peerId"] = toStd(entry.peerId);
    for (const auto &[peer, other] : room->second.sockets)
        send(other, left);
}

void InMemoryRelay::Core::handle(int socket, const Json &frame)
{
    const QString type = fromStd(frame["type"].get<std::string>());
    // An injected error replaces the handling, so rooms stay unchanged. With answerError("join",
    // "room_not_found", 2) the first two joins fail and the third is handled normally. Frames
    // received while silent do not use up the count.
    if (errorCount > 0 && type == errorType) {
        --errorCount;
        error(socket, errorCode, QStringLiteral("injected ") + errorCode);
        return;
    }
    if (type == u"create")
        create(socket, frame);
    else if (type == u"join")
        join(socket, frame);
    else if (type == u"leave")
        leave(socket, frame);
    else if (type == u"endSession")
        end(socket, frame);
    else if (type == u"broadcast")
        broadcast(socket, frame);
    else if (type == u"sendTo")
        sendTo(socket, frame);
    else if (type == u"ping")
        send(socket, Json{{"type", "pong"}});
    else
        error(socket, QStringLiteral("unknown_type"), QStringLiteral("Unknown frame type: ") + type);
}

// Checks the fields shared by create, join, leave and endSession. On false the error has already
// been sent and the out parameters are untouched, so callers simply return.
bool InMemoryRelay::Core::announceFields(int socket, const Json &frame, QString &sessionId, QString &peerId,
                                         QString &token)
{
    const auto session = relayStringMember(frame, "sessionId");
    const auto peer = relayStringMember(frame, "peerId");
    const auto reconnect = relayStringMember(frame, "reconnectToken");
    if (!session || session->isEmpty() || !peer || peer->isEmpty() || !reconnect || reconnect->isEmpty()) {
        error(socket, QStringLiteral("bad_request"),
              QStringLiteral("sessionId, peerId and reconnectToken are required"));
        return false;
    }
    // The type is tested before the value is read. It must be a JSON integer: 2 passes, while 2.0
    // and "2" are refused.
    if (!frame.contains("protocolVersion") || !frame["protocolVersion"].is_number_integer()
        || frame["protocolVersion"].get<qint64>() != 2) {
        error(socket, QStringLiteral("unsupported_version"), QStringLiteral("Unsupported protocol version"));
        return false;
    }
    sessionId = *session;
    peerId = *peer;
    token = *reconnect;
    return true;
}

void InMemoryRelay::Core::setupAnswer(int socket, const QString &type, const Room &room, const QString &token)
{
    // Relies on seat having run first: the socket then carries the newcomer's id, which is left
    // out of the peers. When b joins a room where a is seated, b is told ["a"]. Known peers
    // without a connection are not listed.
    const QString recipient = peerOf(socket);
    Json peers = Json::array();
    for (const auto &[peer, other] : room.sockets)
        if (peer != recipient)
            peers.push_back(toStd(peer));
    Json answer = Json::object();
    answer["type"] = toStd(type);
    answer["sessionId"] = toStd(room.sessionId);
    answer["hostPeerId"] = toStd(reportedHost.value_or(room.host));
    answer["reconnectToken"] = toStd(token);
    answer["protocolVersion"] = 2;
    answer["peers"] = peers;
    send(socket, answer);
}

// Binds a socket to a peer's place in a room. A peer new to the seats is announced to the others;
// a peer that takes over from its own older socket, or joins again on the same one, is not.
void InMemoryRelay::Core::seat(int socket, Room &room, const QString &peerId)
{
    Socket &entry = sockets[socket];
    // Must run before entry is overwritten, because detach reads the old room and peer from it.
    if (!entry.sessionId.isEmpty() && entry.sessionId != room.sessionId)
        detach(socket);
    const int old = room.socketOf(peerId);
    entry.sessionId = room.sessionId;
    entry.peerId = peerId;
    // Takeover after a reconnect: peer a sits on socket 3 and now joins on 5, so 5 gets the seat
    // and 3 is closed. The old sessionId is cleared first, so detach inside closeFromRelay finds
    // no room and sends no peerLeft. The seat moves to the end of the order.
    if (old != 0 && old != socket) {
        room.unseat(peerId);
        room.sockets.append({peerId, socket});
        sockets[old].sessionId.clear();
        closeFromRelay(old);
        return;
    }
    // Joining again where the peer already sits changes nothing; the caller still sends its
    // answer.
    if (old == socket)
        return;
    room.sockets.append({peerId, socket});
    Json joined = Json::object();
    joined["type"] = "peerJoined";
    joined["peerId"] = toStd(peerId);
    for (const auto &[peer, other] : room.sockets)
        if (peer != peerId)
            send(other, joined);
}

void InMemoryRelay::Core::create(int socket, const Json &frame)
{
    QString sessionId, peerId, token;
    if (!announceFields(socket, frame, sessionId, peerId, token))
        return;
    // An existing room is refused even to its own host with the right token; coming back is done
    // with join. A room outlives its connections, so it can block a create while nobody is
    // connected.
    if (rooms.count(sessionId)) {
        error(socket, QStringLiteral("room_exists"), QStringLiteral("Room already exists"));
        return;
    }
    Room &room = rooms[sessionId];
    room.sessionId = sessionId;
    room.host = peerId;
    room.tokens[peerId] = token;
    // Seating comes before the answer, which takes the recipient's id from the socket.
    seat(socket, room, peerId);
    setupAnswer(socket, QStringLiteral("created"), room, token);
}

void InMemoryRelay::Core::join(int socket, const Json &frame)
{
    QString sessionId, peerId, token;
    if (!announceFields(socket, frame, sessionId, peerId, token))
        return;
    const auto it = rooms.find(sessionId);
    if (it == rooms.end()) {
        error(socket, QStringLiteral("room_not_found"), QStringLiteral("Room not found"));
        return;
    }
    Room &room = it->second;
    // A peer id belongs to the first token it came with. If b joined with t1, a later b with t2 is
    // refused, while b with t1 gets its place back. After a leave the id is free again.
    const auto known = room.tokens.find(peerId);
    if (known != room.tokens.end() && known->second != token) {
        error(socket, QStringLiteral("peer_id_unavailable"), QStringLiteral("Peer id is taken"));
        return;
    }
    room.tokens[peerId] = token;
    seat(socket, room, peerId);
    setupAnswer(socket, QStringLiteral("joined"), room, token);
}

// Proves membership by peer id and token, not by the socket used. Null means the error has already
// been sent; the pointer returned is into rooms and is good until that room is erased.
InMemoryRelay::Core::Room *InMemoryRelay::Core::member(int socket, const Json &frame, QString &peerId)
{
    QString sessionId, token;
    if (!announceFields(socket, frame, sessionId, peerId, token))
        return nullptr;
    const auto it = rooms.find(sessionId);
    if (it == rooms.end()) {
        error(socket, QStringLiteral("room_not_found"), QStringLiteral("Room not found"));
        return nullptr;
    }
    const auto known = it->second.tokens.find(peerId);
    if (known == it->second.tokens.end() || known->second != token) {
        error(socket, QStringLiteral("not_in_room"), QStringLiteral("Not in room"));
        return nullptr;
    }
    return &it->second;
}

void InMemoryRelay::Core::leave(int socket, const Json &frame)
{
    QString peerId;
    Room *room = member(socket, frame, peerId);
    if (!room)
        return;
    // A host who leaves closes the room for everybody, and is answered with "ended" instead of
    // "left".
    if (peerId == room->host) {
        endRoom(socket, room->sessionId);
        return;
    }
    // Unlike a lost connection, a leave also gives up the token, so the id may be claimed afresh
    // with another one.
    room->tokens.erase(peerId);
    room->unseat(peerId);
    // From here the socket's broadcasts are refused with not_in_room, and closing it later does
    // not announce the departure a second time.
    sockets[socket].sessionId.clear();
    Json left = Json::object();
    left["type"] = "peerLeft";
    left["peerId"] = toStd(peerId);
    for (const auto &[peer, other] : room->sockets)
        send(other, left);
    Json answer = Json::object();
    answer["type"] = "left";
    answer["sessionId"] = toStd(room->sessionId);
    answer["peerId"] = toStd(peerId);
    answer["protocolVersion"] = 2;
    send(socket, answer);
}

void InMemoryRelay::Core::end(int socket, const Json &frame)
{
    QString peerId;
    Room *room = member(socket, frame, peerId);
    if (!room)
        return;
    if (peerId != room->host) {
        error(socket, QStringLiteral("not_host"), QStringLiteral("Only the host can end the room"));
        return;
    }
    endRoom(socket, room->sessionId);
}

void InMemoryRelay::Core::endRoom(int socket, const QString &sessionId)
{
    const Room room = rooms[sessionId];
    rooms.erase(sessionId);
    Json ended = Json::object();
    ended["type"] = "ended";
    ended["sessionId"] = toStd(sessionId);
    ended["protocolVersion"] = 2;
    for (const auto &[peer, other] : room.sockets) {
        // Unseats the members' sockets, so frames they send later are refused even if a new room
        // takes the same id.
        sockets[other].sessionId.clear();
        if (other != socket)
            send(other, ended);
    }
    // The sender is handled apart from the loop: it gets its answer last and just once, and also
    // when it proved itself by token from a socket that holds no seat.
    sockets[socket].sessionId.clear();
    send(socket, ended);
}

// Counterpart of member for broadcast and sendTo, whose sender is identified by its seat and not
// by a token. Sends the error itself before returning null.
InMemoryRelay::Core::Room *InMemoryRelay::Core::seated(int socket)
{
    const Socket &entry = sockets[socket];
    const auto it = rooms.find(entry.sessionId);
    if (entry.sessionId.isEmpty() || it == rooms.end() || it->second.socketOf(entry.peerId) != socket) {
        error(socket, QStringLiteral("not_in_room"), QStringLiteral("Not in room"));
        return nullptr;
    }
    return &it->second;
}

Json InMemoryRelay::Core::message(const Json &payload, const QString &sender) const
{
    Json out = Json::object();
    out["type"] = "message";
    // Omitting the sender wins over an override; with neither set, the real sender is named.
    if (!omitFrom)
        out["from"] = toStd(fromOverride.value_or(sender));
    // Turns a payload sent as JSON text into the value it describes, so the string {"a":1} arrives
    // as an object. Text that does not parse is passed on unchanged.
    if (payloadAsObject && payload.is_string()) {
        const Json object = Json::parse(payload.get<std::string>(), nullptr, false);
        out["payload"] = object.is_discarded() ? payload : object;
    } else {
        out["payload"] = payload;
    }
    return out;
}

void InMemoryRelay::Core::broadcast(int socket, const Json &frame)
{
    Room *room = seated(socket);
    // An unseated sender has been sent an error by now; a missing payload is dropped without an
    // answer.
    if (!room || !frame.contains("payload"))
        return;
    const Json out = message(frame["payload"], sockets[socket].peerId);
    for (const auto &[peer, other] : room->sockets)
        if (other != socket)
            send(other, out);
}

void InMemoryRelay::Core::sendTo(int socket, const Json &frame)
{
    Room *room = seated(socket);
    if (!room || !frame.contains("payload"))
        return;
    const std::optional<QString> to = relayStringMember(frame, "to");
    // A missing "to" and a peer that is not connected both end up as 0 and get the same error.
    const int target = to ? room->socketOf(*to) : 0;
    if (target == 0) {
        error(socket, QStringLiteral("peer_not_found"), QStringLiteral("No such peer in the room"));
        return;
    }
    send(target, message(frame["payload"], sockets[socket].peerId));
}

// Finds the lowest-numbered open socket carrying this peer id, seated or not, so a peer that has
// left its room can still be reached while connected. Returns 0 if there is none.
int InMemoryRelay::Core::socketOfPeer(const QString &peerId) const
{
    for (const auto &[number, socket] : sockets)
        if (socket.open && socket.peerId == peerId)
            return number;
    return 0;
}

InMemoryRelay::InMemoryRelay() : m_core(std::make_shared<Core>()) {}

InMemoryRelay::~InMemoryRelay()
{
    // Channels may outlive the relay. They end here as if the relay had closed them, and closed
    // follows in a later turn, when Core may be gone; the weak pointers allow for that.
    for (auto &[number, socket] : m_core->sockets)
        if (socket.open && socket.channel)
            socket.channel->closeFromRelay();
}

RelayChannelFactory InMemoryRelay::channels()
{
    // The factory can be kept beyond the relay's life, and its channels then refuse to open. The
    // address is ignored, so any URL leads to this relay.
    return [core = std::weak_ptr<Core>(m_core)](const QUrl &) -> std::unique_ptr<IRelayChannel> {
        return std::make_unique<InMemoryRelayChannel>(core);
    };
}

void InMemoryRelay::setSilent(bool silent)
{
    // Sockets stay open and incoming frames are still logged, but not acted on. Frames queued for
    // delivery before the switch still arrive.
    m_core->silent = silent;
}

void InMemoryRelay::setRefusingConnections(bool refusing)
{
    // Affects channels that open from now on; existing connections carry on.
    m_core->refusing = refusing;
}

void InMemoryRelay::answerError(const QString &type, const QString &code, int count)
{
    // Replaces any earlier injection, including what was left of its count.
    m_core->errorType = type;
    m_core->errorCode = code;
    m_core->errorCount = count;
}

void InMemoryRelay::setFromOverride(std::optional<QString> from, bool omit)
{
    m_core->fromOverride = std::move(from);
    m_core->omitFrom = omit;
}

void InMemoryRelay::setPayloadAsObject(bool asObject)
{
    m_core->payloadAsObject = asObject;
}

void InMemoryRelay::setReportedHost(std::optional<QString> hostPeerId)
{
    m_core->reportedHost = std::move(hostPeerId);
}

void InMemoryRelay::dropPeer(const QString &peerId)
{
    if (const int socket = m_core->socketOfPeer(peerId))
        m_core->closeFromRelay(socket);
}

void InMemoryRelay::dropAll()
{
    // The numbers are gathered first and closed afterwards. Peers still open get a peerLeft logged
    // for those closed before them, but as their own channels end in the same turn, those frames
    // are not delivered.
    QList<int> open;
    for (const auto &[number, socket] : m_core->sockets)
        if (socket.open)
            open.append(number);
    for (const int socket : open)
        m_core->closeFromRelay(socket);
}

void InMemoryRelay::forgetRoom(const QString &sessionId)
{
    // The clients are not told and their sockets stay open. They find out from their next frame: a
    // join gets room_not_found, a broadcast gets not_in_room.
    m_core->rooms.erase(sessionId);
}

void InMemoryRelay::sendToPeer(const QString &peerId, const QByteArray &text)
{
    // The text goes out exactly as given, so malformed frames can be sent too. Silence applies
    // here, and an unknown peer is ignored.
    if (const int socket = m_core->socketOfPeer(peerId))
        m_core->sendText(socket, text);
}

void InMemoryRelay::sendToSocket(int socket, const QByteArray &text)
{
    // Silence is lifted for this one frame and then restored to what it was, so a test can send a
    // chosen frame from an otherwise mute relay. Addressing by number also reaches sockets without
    // a peer id.
    const bool silent = std::exchange(m_core->silent, false);
    m_core->sendText(socket, text);
    m_core->silent = silent;
}

bool InMemoryRelay::hasRoom(const QString &sessionId) const
{
    return m_core->rooms.count(sessionId) > 0;
}

std::optional<QString> InMemoryRelay::hostOf(const QString &sessionId) const
{
    const auto it = m_core->rooms.find(sessionId);
    if (it == m_core->rooms.end())
        return std::nullopt;
    return it->second.host;
}

// Lists seated peers in seating order. An unknown room gives an empty list, just like a room with
// nobody connected.
QStringList InMemoryRelay::connectedPeers(const QString &sessionId) const
{
    QStringList peers;
    const auto it = m_core->rooms.find(sessionId);
    if (it != m_core->rooms.end())
        for (const auto &[peer, socket] : it->second.sockets)
            peers.append(peer);
    return peers;
}

QStringList InMemoryRelay::roomIds() const
{
    QStringList ids;
    // Sorted by id, as the map keeps them, and including rooms where nobody is connected at the
    // moment.
    for (const auto &[id, room] : m_core->rooms)
        ids.append(id);
    return ids;
}

int InMemoryRelay::openSockets() const
{
    int open = 0;
    for (const auto &[number, socket] : m_core->sockets)
        open += socket.open ? 1 : 0;
    return open;
}

int InMemoryRelay::socketsOpened() const
{
    // Does not go down when sockets close, so a growing number reveals reconnects.
    return m_core->socketsOpened;
}

QList<InMemoryRelay::Frame> InMemoryRelay::frames() const
{
    return m_core->frames;
}

QList<InMemoryRelay::Frame> InMemoryRelay::framesFromClients(const QString &type) const
{
    QList<Frame> matching;
    // An empty type matches every incoming frame, including those with no readable type.
    for (const Frame &frame : m_core->frames)
        if (frame.incoming && (type.isEmpty() || frame.type == type))
            matching.append(frame);
    return matching;
}

void InMemoryRelay::clearFrames()
{
    // Empties the log alone; rooms, sockets and injected behaviour stay as they are.
    m_core->frames.clear();
}

} // namespace zorvan::test
