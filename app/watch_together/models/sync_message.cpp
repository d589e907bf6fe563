#include "app/watch_together/models/sync_message.h"

#include "app/utils/json/decoded_json.h"
#include "app/watch_together/models/relay_protocol.h"

namespace zorvan {

namespace {

SyncMessage stamped(SyncMessageType type, QString peerId, const Clock &clock)
{
    SyncMessage message;
    message.type = type;
    message.timestamp = clock.nowMs();
    message.peerId = std::move(peerId);
    return message;
}

} // namespace

SyncMessage SyncMessage::stateMessage(PlaybackState state, QString peerId, const Clock &clock)
{
    SyncMessage m = stamped(SyncMessageType::state, std::move(peerId), clock);
    m.state = std::move(state);
    return m;
}

SyncMessage SyncMessage::statusMessage(PeerStatus status, QString peerId, const Clock &clock)
{
    SyncMessage m = stamped(SyncMessageType::status, std::move(peerId), clock);
    m.status = std::move(status);
    return m;
}

SyncMessage SyncMessage::controlMessage(ControlRequest control, QString peerId, const Clock &clock)
{
    SyncMessage m = stamped(SyncMessageType::control, std::move(peerId), clock);
    m.control = std::move(control);
    return m;
}

SyncMessage SyncMessage::requestState(QString peerId, const Clock &clock)
{
    return stamped(SyncMessageType::requestState, std::move(peerId), clock);
}

SyncMessage SyncMessage::join(std::optional<ControlMode> controlMode, QString name, bool isHost, QString peerId,
                              const Clock &clock)
{
    SyncMessage m = stamped(SyncMessageType::join, std::move(peerId), clock);
    m.name = std::move(name);
    m.isHost = isHost;
    m.version = RelayProtocol::syncPayloadVersion;
    m.controlMode = controlMode;
    return m;
}

SyncMessage SyncMessage::leave(QString peerId, const Clock &clock)
{
    return stamped(SyncMessageType::leave, std::move(peerId), clock);
}

SyncMessage SyncMessage::pingMessage(qint64 ping, QString peerId, const Clock &clock)
{
    SyncMessage m = stamped(SyncMessageType::ping, std::move(peerId), clock);
    m.ping = ping;
    return m;
}

SyncMessage SyncMessage::hostExitedPlayer(QString peerId, const Clock &clock)
{
    return stamped(SyncMessageType::hostExitedPlayer, std::move(peerId), clock);
}

QByteArray SyncMessage::toJson() const
{
    return {};
}

SyncMessage SyncMessage::fromJson(QByteArrayView)
{
    return {};
}

SyncMessage SyncMessage::fromJsonValue(const JsonValue &)
{
    return {};
}

SyncMessage SyncMessage::copyWith(QString newPeerId) const
{
    SyncMessage m = *this;
    m.peerId = std::move(newPeerId);
    return m;
}

QString SyncMessage::toString() const
{
    return {};
}

} // namespace zorvan
