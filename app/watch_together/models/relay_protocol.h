#pragma once

#include "app/utils/export.h"

#include <QString>

namespace zorvan {

// Identifier rules and versions of the relay conversation. Ids use the
// alphabet A-Z, a-z, 0-9, "_" and "-", case-sensitive.
struct APP_EXPORT RelayProtocol
{
    // 1 to 64 characters of the id alphabet (lower case included).
    static bool isValidSessionId(const QString &text);
    // 1 to 128 characters of the id alphabet.
    static bool isValidPeerId(const QString &text);
    // 1 to `maxLength` characters of the id alphabet.
    static bool isIdText(const QString &text, qsizetype maxLength);
    // Exactly 43 characters of the id alphabet (32 random bytes as base64url
    // without padding).
    static bool isValidReconnectToken(const QString &text);

    // Every announce carries it; every created, joined, left and ended
    // response must carry it.
    static constexpr int protocolVersion = 2;
    // The version a join sync message carries in "v"; a join without one is
    // version 1.
    static constexpr int syncPayloadVersion = 3;
    static constexpr qsizetype maxSessionIdLength = 64;
    static constexpr qsizetype maxPeerIdLength = 128;
    static constexpr qsizetype reconnectTokenLength = 43;
    // The most other participants a room's peer follows: far more than a
    // room of people watching together holds, and a bound on what a relay
    // that makes up peers can make this one keep.
    static constexpr int maxRoomPeers = 64;
};

} // namespace zorvan
