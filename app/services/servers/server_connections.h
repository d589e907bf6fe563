#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/connection/plex_account_connection.h"
#include "app/media/media_backend.h"
#include "app/media/media_browser_dialect.h"
#include "app/media/media_server_client.h"
#include "app/models/plex/plex_server.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// What the multi-server manager needs of the Plex account, the Plex and
// Jellyfin clients and their connection searches. The account, the clients and
// the connection records implement these; the manager is given its factories.

namespace zorvan {

// One way to reach a Plex server (the account's connection record).
using PlexServerConnection = PlexConnection;

// The search for a working connection of one Plex server: the first
// connection found, then better ones as they answer; nullopt once it ends.
// cancel() ends it at once (a pending next() answers nullopt).
class PlexConnectionSearch
{
public:
    virtual ~PlexConnectionSearch() = default;
    virtual QCoro::Task<std::optional<PlexServerConnection>> next() = 0;
    virtual void cancel() = 0;
};

struct PlexConnectionSearchRequest
{
    PlexServer server;
    QString clientIdentifier;
    std::optional<QString> storedEndpoint;
    std::function<void(bool)> onTranscoderCapability; // may be empty
};

// What the manager asks of a Plex server client besides the contract.
class ManagedPlexClient : public MediaServerClient
{
public:
    virtual QString baseUrl() const = 0;
    virtual QString profileScope() const = 0;
    // The endpoint order to use from now on, the preferred one first.
    virtual void updateEndpointPreferences(QStringList endpoints) = 0;
    // Switches the client to another profile's token in place; false when a
    // newer update of the same client superseded this one.
    virtual QCoro::Task<bool> applyProfileUpdate(QString scope, QString accessToken) = 0;
    // The metadata language, "" for the server's own.
    virtual void setLanguage(QString languageCode) = 0;
};

struct PlexClientRequest
{
    QString serverId;
    QString profileScope;
    QString serverName;
    QString baseUrl;
    QStringList endpoints;
    QString clientIdentifier;
    QString accessToken;
    std::optional<QString> languageCode;
    std::optional<bool> transcoderCapability;
    std::function<void(QString)> onEndpointChanged;
    std::function<void()> onAllEndpointsExhausted;
};

// What the manager asks of a Jellyfin/Emby user's client besides the contract.
class ManagedJellyfinClient : public MediaServerClient
{
public:
    virtual JellyfinConnection connection() const = 0;
    // Called with a changed record when a health probe finds a changed
    // administrator flag or image tag.
    virtual void setConnectionUpdateCallback(std::function<void(JellyfinConnection)> callback) = 0;
};

using PlexConnectionSearchFactory = std::function<std::shared_ptr<PlexConnectionSearch>(PlexConnectionSearchRequest)>;
using PlexClientFactory = std::function<QCoro::Task<std::shared_ptr<ManagedPlexClient>>(PlexClientRequest)>;
using JellyfinClientFactory = std::function<QCoro::Task<std::shared_ptr<ManagedJellyfinClient>>(
        JellyfinConnection, std::function<void()> onAllEndpointsExhausted)>;
// Races a connection's stored base URLs: the record with the winner as
// `baseUrl`, the reconciled list as `baseUrls` and the winner's server name.
using JellyfinEndpointRacer = std::function<QCoro::Task<JellyfinConnection>(JellyfinConnection)>;

// The makers of server clients, one entry per backend; empty until the code
// that provides a backend registers it. The manager looks its makers up each
// time it builds a client, so a backend registered later is used from then on
// and a backend without makers fails its connects with a StateError.
class ServerClientFactories
{
public:
    struct Plex
    {
        PlexConnectionSearchFactory connectionSearch;
        PlexClientFactory client;
    };
    // Jellyfin and Emby: one client per user of a server.
    struct MediaBrowser
    {
        JellyfinClientFactory client;
        JellyfinEndpointRacer endpointRacer; // empty: stored endpoints are used as they are
    };

    // Replaces what was registered for the backend; ArgumentError when one of
    // the makers is empty.
    void registerPlex(Plex factories);
    // `backend` is jellyfin or emby (ArgumentError otherwise, or when the
    // client maker is empty).
    void registerMediaBrowser(MediaBackend backend, MediaBrowser factories);

    // The registered makers; StateError "No <Plex|Jellyfin|Emby> client factory is set" when none.
    const Plex &plex() const;
    const MediaBrowser &mediaBrowser(MediaBrowserDialect dialect) const;

private:
    std::optional<Plex> m_plex;
    std::map<MediaBackend, MediaBrowser> m_mediaBrowser;
};

// The preferred endpoint of each server ("server_endpoint_<server id>").
class ServerEndpointStore
{
public:
    virtual ~ServerEndpointStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString serverId) = 0;
    virtual QCoro::Task<void> save(QString serverId, QString url) = 0;
    virtual QCoro::Task<void> clear(QString serverId) = 0;
};

} // namespace zorvan
