#pragma once

#include <QString>

#include <optional>

// Client scope ids: the texts that key per-user caches, downloads, offline
// watch actions and watch-state events. Every scope starts with the server id.
//   Plex profile scope:   <server id>/~plex-profile/<profile id, URI-component-encoded>
//   Plex transfer scope:  <server id>/~plex-transfer
//   Jellyfin/Emby scope:  <server id>/<user id>
// The parsers never raise: a text that is not a scope gives nullopt.

namespace zorvan {

// The scope of a Plex client signed in as one Plex Home profile.
class PlexProfileScopeId
{
public:
    static constexpr QStringView marker = u"/~plex-profile/";

    // Raises ArgumentError "ServerId cannot be empty or blank" for a blank
    // server id and ArgumentError on "profileId" "must not be empty".
    PlexProfileScopeId(const QString &serverId, const QString &profileId);

    const QString &value() const { return m_value; }
    operator const QString &() const { return m_value; }

    // The text when it is a valid profile scope.
    static std::optional<QString> tryParse(const QString &text);
    // The server id before the first marker; nullopt when the text is no profile scope.
    static std::optional<QString> publicServerId(const QString &text);

private:
    QString m_value;
};

// The scope of pinned Plex metadata kept for downloads whose owner signed out.
class PlexTransferScopeId
{
public:
    static constexpr QStringView marker = u"/~plex-transfer";

    // Raises ArgumentError "ServerId cannot be empty or blank" for a blank server id.
    explicit PlexTransferScopeId(const QString &serverId);

    const QString &value() const { return m_value; }
    operator const QString &() const { return m_value; }

    static std::optional<QString> tryParse(const QString &text);
    static std::optional<QString> publicServerId(const QString &text);

private:
    QString m_value;
};

bool isPlexProfileScopeId(const QString &text);
// "<serverId>/<user>" that is neither a Plex profile nor a Plex transfer scope.
bool isJellyfinUserScopeId(const QString &text, const QString &serverId);
// The scope to use for a client of `serverId`: a profile scope of that server
// or a Jellyfin user scope of it, as they are; nullopt for anything else
// (another server's profile scope, every transfer scope).
std::optional<QString> resolveActiveClientScopeId(const std::optional<QString> &scope, const QString &serverId);
std::optional<QString> publicPlexServerIdFromScope(const QString &scope);
// The public server id of a profile scope or a transfer scope.
std::optional<QString> publicPlexServerIdFromCacheScope(const QString &scope);

} // namespace zorvan
