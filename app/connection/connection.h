#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/connection/plex_account_connection.h"

#include <variant>

namespace zorvan {

// One signed-in server account: a Plex account or one user on one Jellyfin
// or Emby server. A closed union; the shared fields are accessors, the rest
// is reached through the variant.
class Connection
{
public:
    Connection(PlexAccountConnection plex) : m_value(std::move(plex)) {}
    Connection(JellyfinConnection jellyfin) : m_value(std::move(jellyfin)) {}

    const QString &id() const;
    const QDateTime &createdAt() const;
    const std::optional<QDateTime> &lastAuthenticatedAt() const;
    MediaBackend backend() const;
    // "plex", "jellyfin" or "emby": the `kind` column.
    QString kindId() const { return mediaBackendId(backend()); }
    // The text of the row's display-name column.
    QString displayName() const;
    // The label shown in lists.
    QString displayLabel() const;
    // The variant's config JSON with plain tokens.
    Json toConfigJson() const;

    bool isPlexAccount() const { return std::holds_alternative<PlexAccountConnection>(m_value); }
    const PlexAccountConnection *plexAccount() const { return std::get_if<PlexAccountConnection>(&m_value); }
    const JellyfinConnection *jellyfin() const { return std::get_if<JellyfinConnection>(&m_value); }
    const std::variant<PlexAccountConnection, JellyfinConnection> &value() const { return m_value; }

    friend bool operator==(const Connection &, const Connection &) = default;

private:
    std::variant<PlexAccountConnection, JellyfinConnection> m_value;
};

} // namespace zorvan
