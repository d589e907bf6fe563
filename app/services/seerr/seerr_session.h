#pragma once

#include "app/utils/enum_traits.h"

#include <QString>

namespace zorvan {

ZORVAN_ENUM(SeerrAuthMethod, plex, jellyfin, emby, local)

// A signed-in session with a Seerr server.
struct SeerrSession
{
    QString baseUrl;
    SeerrAuthMethod method = SeerrAuthMethod::local;
    QString identifier;
    QString secret;
    QString cookie;
    QString displayName;
    QString instanceLabel;
    qint64 userId = 0;
    qint64 permissions = 0;
    qint64 createdAt = 0;

    // The stored JSON form. Throws on malformed JSON, a member of the wrong
    // type, or an unknown sign-in method (ArgumentError "Unknown Seerr auth method: <value>").
    static SeerrSession decode(const QString &text);
};

} // namespace zorvan
