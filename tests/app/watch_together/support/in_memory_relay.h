#pragma once

#include "app/watch_together/services/relay_channel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorvan::test {

// A watch-together relay in the test process, reached through channels(). It
// answers as a relay does: rooms are kept by session id and outlive their
// sockets; create answers created ("room_exists" when the code is held), join
// answers joined ("room_not_found" without the room, "peer_id_unavailable" for
// a known peer id with another token); "peers" lists the other peers whose
// sockets are open, never the recipient; broadcast and sendTo arrive as
// message frames with "from" set to the sender; leave answers left (the host's
// leave ends the room), endSession ended (and the guests get ended); ping
// answers pong. A peer that lost its socket comes back by a join with the same
// ids and token under the same peer id, the host unchanged. A socket that
// closes tells the others peerLeft, its return peerJoined.
//
// Every frame reaches the other side in a later turn of the event loop, in
// order. Channels stay usable after the relay is gone (they fail to open).
class InMemoryRelay
{
public:
    // One frame as the relay saw it: "in" from a client, "out" to one.
    struct Frame
    {
        bool incoming = true;
        // The socket's number, counted from 1 in the order sockets opened.
        int socket = 0;
        // The peer the socket was seated as when the frame passed, if any.
        QString peerId;
        QString type;
        QByteArray text;
    };

    InMemoryRelay();
    ~InMemoryRelay();
    InMemoryRelay(const InMemoryRelay &) = delete;
    InMemoryRelay &operator=(const InMemoryRelay &) = delete;

    RelayChannelFactory channels();

    // Switches.
    // Reads frames and logs them, answers and delivers nothing.
    void setSilent(bool silent);
    // Opening a socket fails.
    void setRefusingConnections(bool refusing);
    // The next `count` frames of `type` from clients are answered with
    // {"type": "error", "code": code, "message": "injected <code>"}.
    void answerError(const QString &type, const QString &code, int count = 1);
    // Message frames leave out "from" (none) or carry `from` instead of the sender.
    void setFromOverride(std::optional<QString> from, bool omit = false);
    // Message frames carry the payload as a JSON object instead of text.
    void setPayloadAsObject(bool asObject);
    // Created and joined answers report this host instead of the room's.
    void setReportedHost(std::optional<QString> hostPeerId);

    // Actions.
    // Closes the socket of `peerId` from the relay's side (the peer stays in its room).
    void dropPeer(const QString &peerId);
    // Closes every open socket.
    void dropAll();
    // Forgets a room (its sockets stay open).
    void forgetRoom(const QString &sessionId);
    // Sends `text` to the socket `peerId` is seated on.
    void sendToPeer(const QString &peerId, const QByteArray &text);
    // Sends `text` to socket number `socket`, silent or not (a scripted answer).
    void sendToSocket(int socket, const QByteArray &text);

    // What it holds.
    bool hasRoom(const QString &sessionId) const;
    std::optional<QString> hostOf(const QString &sessionId) const;
    // Peers of the room whose sockets are open, in seating order.
    QStringList connectedPeers(const QString &sessionId) const;
    QStringList roomIds() const;
    int openSockets() const;
    int socketsOpened() const;
    QList<Frame> frames() const;
    // The frames clients sent of `type` (all for an empty type).
    QList<Frame> framesFromClients(const QString &type = QString()) const;
    void clearFrames();

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace zorvan::test
