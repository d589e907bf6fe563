#pragma once

#include "app/media/media_backend.h"
#include "app/models/plex/plex_account_models.h"
#include "app/models/plex/plex_server.h"
#include "app/utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// A signed-in Plex account with every server it can reach. Its id is
// "plex." + the account's uuid, or + the client identifier when no uuid could
// be read. Tokens are plain in memory; the connection registry protects them
// in the table.
struct PlexAccountConnection
{
    QString id;
    QDateTime createdAt;
    std::optional<QDateTime> lastAuthenticatedAt;
    QString accountToken; // empty when unknown
    QString clientIdentifier; // empty when unknown
    QString accountLabel = QStringLiteral("Plex"); // user name, else e-mail, else "Plex"
    std::optional<PlexHomeUser> activeProfile; // the Home user the account token belongs to
    QList<PlexServer> servers;

    static constexpr MediaBackend backend() { return MediaBackend::plex; }
    // "plex": the `kind` column.
    static QString kindId() { return mediaBackendId(MediaBackend::plex); }
    // "<active Home user's title> · <accountLabel>" when there is an active
    // user with a title, else `accountLabel`.
    QString displayName() const;
    QString displayLabel() const { return displayName(); }

    // The same connection with the server list replaced.
    PlexAccountConnection copyWith(QList<PlexServer> newServers) const;

    // {"accountToken", "clientIdentifier", "accountLabel", "activeProfile"
    // (the Home user's JSON or null), "servers"} with plain tokens.
    Json toConfigJson() const;
    // A connection from a config whose tokens are already revealed: an
    // "activeProfile" that is not an object reads as none, non-object servers
    // are dropped, missing texts read empty ("accountLabel" "Plex"); a text
    // member of another type raises TypeError naming the key.
    static PlexAccountConnection fromConfigJson(const QString &id, const QDateTime &createdAt,
                                                const std::optional<QDateTime> &lastAuthenticatedAt, const Json &json);

    friend bool operator==(const PlexAccountConnection &, const PlexAccountConnection &) = default;
};

} // namespace zorvan
