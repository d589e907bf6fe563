/*
 * Checks relay identifiers by length and alphabet, with the three public id checks all resting on
 * isIdText.
 */
#include "app/watch_together/models/relay_protocol.h"

namespace zorvan {

bool RelayProtocol::isIdText(const QString &text, qsizetype maxLength)
{
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (const QChar c : text) {
        // Explicit ASCII ranges keep out letters such as "é", which QChar::isLetter would accept.
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
                || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

bool RelayProtocol::isValidSessionId(const QString &text)
{
    return isIdText(text, maxSessionIdLength);
}

bool RelayProtocol::isValidPeerId(const QString &text)
{
    return isIdText(text, maxPeerIdLength);
}

bool RelayProtocol::isValidReconnectToken(const QString &text)
{
    // isIdText alone would take any shorter text, so the exact length is tested as well.
    return text.size() == reconnectTokenLength && isIdText(text, reconnectTokenLength);
}

} // namespace zorvan
