#pragma once

#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <QString>

#include <optional>

namespace zorvan {

ZORVAN_ENUM(SeerrAuthMethod, plex, jellyfin, emby, local)

// The fields copyWith() replaces; an absent one is copied unchanged.
struct SeerrSessionChanges
{
    std::optional<QString> cookie;
    std::optional<QString> displayName;
    std::optional<QString> instanceLabel;
    std::optional<qint64> permissions;
    std::optional<QString> secret;
};

// A signed-in session with a Seerr server, as it is kept per profile.
struct SeerrSession
{
    // The server address without trailing slash.
    QString baseUrl;
    SeerrAuthMethod method = SeerrAuthMethod::local;
    // The e-mail address (local), the user name (Jellyfin, Emby) or empty (Plex).
    QString identifier;
    // The password (local, Jellyfin, Emby), empty for Plex.
    QString secret;
    // The value of the server's connect.sid cookie.
    QString cookie;
    QString displayName;
    QString instanceLabel;
    qint64 userId = 0;
    // The user's permission bits as the server reports them.
    qint64 permissions = 0;
    // The first sign-in, in whole seconds since the Unix epoch.
    qint64 createdAt = 0;

    // The stored object: base_url, method, identifier, secret, cookie,
    // user_id, permissions, display_name, instance_label, created_at (in this order).
    Json toJson() const;
    // Requires a textual "base_url", a known "method" (ArgumentError "Unknown
    // Seerr auth method: <value>" otherwise) and a numeric "user_id"; the
    // texts may be absent or null (empty then), the two other numbers too (0
    // then); a member of the wrong type throws TypeError.
    static SeerrSession fromJson(const Json &object);
    // The JSON text of toJson().
    QString encode() const;
    // The stored JSON form. Throws on malformed JSON, a text that is not an
    // object, or anything fromJson() refuses.
    static SeerrSession decode(const QString &text);

    SeerrSession copyWith(const SeerrSessionChanges &changes) const;

    bool operator==(const SeerrSession &) const = default;
};

} // namespace zorvan
