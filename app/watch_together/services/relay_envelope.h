#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

class JsonValue;

// The frames a peer exchanges with the relay around the sync payload: the
// ones it writes (members in the relay's order) and the checks of the relay's
// answers to an announce.
struct RelayEnvelope
{
    // What this peer announced, for checking the answer.
    struct Announced
    {
        QString sessionId;
        QString peerId;
        std::optional<QString> reconnectToken;
        bool isHost = false;
    };

    // A created or joined answer that passed the checks.
    struct SetupAnswer
    {
        QString hostPeerId;
        QString reconnectToken;
        QStringList peers;
    };

    // {"type", "sessionId", "peerId", "reconnectToken" (when held), "protocolVersion": 2}.
    static QByteArray announceFrame(const QString &type, const QString &sessionId, const QString &peerId,
                                    const std::optional<QString> &reconnectToken);
    // {"type": "broadcast", "payload": <payload text>}.
    static QByteArray broadcastFrame(const QByteArray &payload);
    // {"type": "sendTo", "to": <peerId>, "payload": <payload text>}.
    static QByteArray sendToFrame(const QString &peerId, const QByteArray &payload);
    // {"type": "ping"}.
    static QByteArray pingFrame();

    // A created or joined answer when it names the announced room, a valid host
    // (this peer when it created the room), the token sent, version 2 and, when
    // present, a list of at most RelayProtocol::maxRoomPeers valid peer ids;
    // none otherwise.
    static std::optional<SetupAnswer> readSetupAnswer(const JsonValue &frame, const Announced &announced);
    // A left answer naming the announced room and peer, version 2.
    static bool isValidLeftAnswer(const JsonValue &frame, const Announced &announced);
    // An ended answer naming the announced room, version 2.
    static bool isValidEndedAnswer(const JsonValue &frame, const Announced &announced);

    // A room code of 5 characters of A-Z and 0-9 from the system's secure source.
    static QString generateSessionId();
    // 32 bytes from the system's secure source as base64url without padding.
    static QString mintReconnectToken();
    // A random version-4 UUID, lower case with hyphens.
    static QString newPeerId();
};

} // namespace zorvan
