/*
 * Builds the JSON text frames for the relay, checks the relay's answers against what this side
 * announced, and makes random room codes, reconnect tokens and peer ids. A payload travels as a
 * string within its frame, so its own JSON is escaped and not nested. An answer is refused as a
 * whole as soon as one required field is absent or differs.
 */
#include "app/watch_together/services/relay_envelope.h"

#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"
#include "app/watch_together/models/relay_protocol.h"

#include <QRandomGenerator>
#include <QUuid>

#include <array>

namespace zorvan {

namespace {

QByteArray envelopeText(const Json &frame)
{
    return QByteArray::fromStdString(frame.dump());
}

std::string envelopePayload(const QByteArray &payload)
{
    return std::string(payload.constData(), std::size_t(payload.size()));
}

bool envelopeHasVersion2(const JsonValue &frame)
{
    return frame.member("protocolVersion").integer() == RelayProtocol::protocolVersion;
}

bool envelopeNamesRoom(const JsonValue &frame, const RelayEnvelope::Announced &announced)
{
    return frame.member("sessionId").text() == announced.sessionId && envelopeHasVersion2(frame);
}

} // namespace

QByteArray RelayEnvelope::announceFrame(const QString &type, const QString &sessionId, const QString &peerId,
                                        const std::optional<QString> &reconnectToken)
{
    Json frame = Json::object();
    frame["type"] = toStd(type);
    frame["sessionId"] = toStd(sessionId);
    frame["peerId"] = toStd(peerId);
    // Without a token the key is left out, not sent as null.
    if (reconnectToken)
        frame["reconnectToken"] = toStd(*reconnectToken);
    frame["protocolVersion"] = RelayProtocol::protocolVersion;
    return envelopeText(frame);
}

QByteArray RelayEnvelope::broadcastFrame(const QByteArray &payload)
{
    Json frame = Json::object();
    frame["type"] = "broadcast";
    frame["payload"] = envelopePayload(payload);
    return envelopeText(frame);
}

QByteArray RelayEnvelope::sendToFrame(const QString &peerId, const QByteArray &payload)
{
    Json frame = Json::object();
    frame["type"] = "sendTo";
    frame["to"] = toStd(peerId);
    frame["payload"] = envelopePayload(payload);
    return envelopeText(frame);
}

QByteArray RelayEnvelope::pingFrame()
{
    Json frame = Json::object();
    frame["type"] = "ping";
    return envelopeText(frame);
}

std::optional<RelayEnvelope::SetupAnswer> RelayEnvelope::readSetupAnswer(const JsonValue &frame,
                                                                         const Announced &announced)
{
    if (frame.member("sessionId").text() != announced.sessionId)
        return std::nullopt;
    const std::optional<QString> host = frame.member("hostPeerId").text();
    // A host must find itself named as the host. A guest cannot know the host beforehand, so it
    // takes any well-formed id.
    if (!host || !RelayProtocol::isValidPeerId(*host) || (announced.isHost && *host != announced.peerId))
        return std::nullopt;
    const std::optional<QString> token = frame.member("reconnectToken").text();
    // The relay has to echo the announced token exactly; if none was announced, no answer passes.
    if (!token || !announced.reconnectToken || *token != *announced.reconnectToken
        || !RelayProtocol::isValidReconnectToken(*token))
        return std::nullopt;
    if (!envelopeHasVersion2(frame))
        return std::nullopt;
    SetupAnswer answer{*host, *token, {}};
    // The peer list is optional: when absent, the answer has no peers, but when present and not a
    // list it voids the answer.
    if (frame.has("peers")) {
        const JsonValue peers = frame.member("peers");
        if (!peers.isList())
            return std::nullopt;
        bool valid = true;
        peers.forEachElement([&](const JsonValue &element) {
            // The iteration has no early exit, so after the first bad element the rest are passed
            // over. One bad id refuses the whole answer, not just that peer.
            if (!valid)
                return;
            const std::optional<QString> peer = element.text();
            // A room of more peers than one follows is made up.
            if (!peer || !RelayProtocol::isValidPeerId(*peer) || answer.peers.size() >= RelayProtocol::maxRoomPeers)
                valid = false;
            else
                answer.peers.append(*peer);
        });
        if (!valid)
            return std::nullopt;
    }
    return answer;
}

// Must also name this peer, since another peer's leaving concerns the same room; the ended answer
// concerns the room alone.
bool RelayEnvelope::isValidLeftAnswer(const JsonValue &frame, const Announced &announced)
{
    return envelopeNamesRoom(frame, announced) && frame.member("peerId").text() == announced.peerId;
}

bool RelayEnvelope::isValidEndedAnswer(const JsonValue &frame, const Announced &announced)
{
    return envelopeNamesRoom(frame, announced);
}

QString RelayEnvelope::generateSessionId()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Leaves out the terminating zero of the literal: 37 bytes, 36 symbols.
    constexpr quint32 kSymbols = sizeof(kAlphabet) - 1;
    // Bytes at or above the largest multiple of 36 are drawn again, so every
    // symbol is equally likely.
    constexpr quint32 kAccepted = 256 / kSymbols * kSymbols;
    QString code;
    while (code.size() < 5) {
        // The accepted limit is 256 / 36 * 36 = 252. Byte 40 gives 40 % 36 = 4, an E; bytes 252 to
        // 255 are redrawn, as they would favour A to D. Five symbols make 36^5, about 60 million
        // codes.
        const quint32 byte = QRandomGenerator::system()->generate() & 0xff;
        if (byte < kAccepted)
            code.append(QLatin1Char(kAlphabet[byte % kSymbols]));
    }
    return code;
}

QString RelayEnvelope::mintReconnectToken()
{
    // Eight words of 4 bytes give 256 random bits, which become 43 characters of URL-safe Base64
    // once the padding is dropped. The system generator is used because the token must not be
    // predictable.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Gives 36 characters, hyphens included, in lower case, so that ids compare equal as plain text.
QString RelayEnvelope::newPeerId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace zorvan
