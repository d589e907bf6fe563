/*
 * Builds watch-together messages, writes them as compact JSON and reads them back. The named
 * constructors share one stamping helper and then fill in the members their kind needs. Writing
 * leaves out unset members, and reading takes an absent or null optional member as unset. Text is
 * parsed first and then handed to the reader for objects, so both ways in apply the same checks. A
 * failed check throws, and no partly read message reaches the caller.
 */
#include "app/watch_together/models/sync_message.h"

#include "app/utils/json/decoded_json.h"
#include "app/watch_together/models/relay_protocol.h"
#include "app/watch_together/models/wire_fields.h"

#include <limits>

namespace zorvan {

namespace {

// Sets the three members shared by the named constructors. The time is read here, when the message
// is built and not when it is serialized, so a message held back before sending keeps its earlier
// timestamp.
SyncMessage stampedSyncMessage(SyncMessageType type, QString peerId, const Clock &clock)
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
    SyncMessage m = stampedSyncMessage(SyncMessageType::state, std::move(peerId), clock);
    m.state = std::move(state);
    return m;
}

SyncMessage SyncMessage::statusMessage(PeerStatus status, QString peerId, const Clock &clock)
{
    SyncMessage m = stampedSyncMessage(SyncMessageType::status, std::move(peerId), clock);
    m.status = std::move(status);
    return m;
}

SyncMessage SyncMessage::controlMessage(ControlRequest control, QString peerId, const Clock &clock)
{
    SyncMessage m = stampedSyncMessage(SyncMessageType::control, std::move(peerId), clock);
    m.control = std::move(control);
    return m;
}

SyncMessage SyncMessage::requestState(QString peerId, const Clock &clock)
{
    return stampedSyncMessage(SyncMessageType::requestState, std::move(peerId), clock);
}

SyncMessage SyncMessage::join(std::optional<ControlMode> controlMode, QString name, bool isHost, QString peerId,
                              const Clock &clock)
{
    SyncMessage m = stampedSyncMessage(SyncMessageType::join, std::move(peerId), clock);
    m.name = std::move(name);
    m.isHost = isHost;
    // Of the named constructors only this one sets a version, so the other kinds are written
    // without "v".
    m.version = RelayProtocol::syncPayloadVersion;
    m.controlMode = controlMode;
    return m;
}

SyncMessage SyncMessage::leave(QString peerId, const Clock &clock)
{
    return stampedSyncMessage(SyncMessageType::leave, std::move(peerId), clock);
}

SyncMessage SyncMessage::pingMessage(qint64 ping, QString peerId, const Clock &clock)
{
    SyncMessage m = stampedSyncMessage(SyncMessageType::ping, std::move(peerId), clock);
    m.ping = ping;
    return m;
}

SyncMessage SyncMessage::hostExitedPlayer(QString peerId, const Clock &clock)
{
    return stampedSyncMessage(SyncMessageType::hostExitedPlayer, std::move(peerId), clock);
}

QByteArray SyncMessage::toJson() const
{
    Json map = Json::object();
    // The kind travels by name but the control mode below travels by index. Renaming a
    // SyncMessageType value or reordering ControlMode therefore changes what peers read.
    map["t"] = std::string(enumNameView(type));
    map["ts"] = timestamp;
    if (peerId)
        map["pid"] = toStd(*peerId);
    if (name)
        map["name"] = toStd(*name);
    if (isHost)
        map["host"] = *isHost;
    if (ping)
        map["ping"] = *ping;
    if (state)
        map["st"] = state->toMap();
    if (status)
        map["su"] = status->toMap();
    if (control)
        map["co"] = control->toMap();
    if (version)
        map["v"] = *version;
    if (controlMode)
        map["cm"] = int(*controlMode);
    const std::string text = map.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

SyncMessage SyncMessage::fromJson(QByteArrayView text)
{
    JsonValue value;
    try {
        value = DecodedJson::parse(text);
    } catch (const JsonBodyError &error) {
        // Parse failures are rethrown as FormatException, so malformed text and JSON that is not
        // an object reach the caller as the same exception type.
        throw FormatException(error.message());
    }
    if (!value.isObject())
        throw FormatException(QStringLiteral("A sync message must be a JSON object"));
    return fromJsonValue(value);
}

SyncMessage SyncMessage::fromJsonValue(const JsonValue &map)
{
    if (!map.isObject())
        throw FormatException(QStringLiteral("A sync message must be a JSON object"));
    const QString typeName = wire::requiredText(map, "t");
    // The kind is settled before the other members are read, so an unknown kind is reported as
    // such even when other members are bad too.
    const std::optional<SyncMessageType> type = enumFromName<SyncMessageType>(typeName);
    if (!type)
        throw FormatException(QStringLiteral("Unknown message type: ") + typeName);

    SyncMessage message;
    message.type = *type;
    // A missing "ts" throws TypeError, while a negative one or one above kMaxCount throws
    // ArgumentError.
    message.timestamp = wire::requiredIntegerIn(map, "ts", 0, wire_limits::kMaxCount);
    message.peerId = wire::optionalText(map, "pid");
    message.name = wire::optionalText(map, "name");
    message.isHost = wire::optionalBool(map, "host");
    message.ping = wire::optionalIntegerIn(map, "ping", 0, wire_limits::kMaxCount);
    // Payloads are read by presence and not matched against the kind: a message of kind state
    // without "st" is returned with state empty, so test the optional before using it. An
    // exception from a nested fromMap rejects the whole message.
    if (const JsonValue st = map.member("st"); !st.isNull())
        message.state = PlaybackState::fromMap(st);
    if (const JsonValue su = map.member("su"); !su.isNull())
        message.status = PeerStatus::fromMap(su);
    if (const JsonValue co = map.member("co"); !co.isNull())
        message.control = ControlRequest::fromMap(co);
    if (const std::optional<qint64> version = wire::optionalInteger(map, "v")) {
        // The range is tested before narrowing to int. A "v" of 3000000000 throws here instead of
        // turning into some other version number.
        if (*version < std::numeric_limits<int>::min() || *version > std::numeric_limits<int>::max())
            wire::wrongType("v", "a 32-bit integer");
        message.version = int(*version);
    }
    // An integer outside the enum is tolerated and gives no mode: 1 reads as anyone, 2 as unset. A
    // value that is not an integer still throws.
    if (const std::optional<qint64> mode = wire::optionalInteger(map, "cm"))
        message.controlMode = wire::enumAt<ControlMode>(*mode);
    return message;
}

SyncMessage SyncMessage::copyWith(QString newPeerId) const
{
    SyncMessage m = *this;
    m.peerId = std::move(newPeerId);
    return m;
}

QString SyncMessage::toString() const
{
    const QString none = QStringLiteral("null");
    // One arg call with all the texts replaces the markers in a single pass, so a "%2" inside a
    // peer id stays as it is. Chained calls would substitute into text already inserted.
    return QStringLiteral("SyncMessage(type: %1, timestamp: %2, peerId: %3, state: %4, status: %5, control: %6)")
            .arg(enumText(type), QString::number(timestamp), peerId.value_or(none), state ? state->toString() : none,
                 status ? status->toString() : none, control ? control->toString() : none);
}

} // namespace zorvan
