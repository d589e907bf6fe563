#pragma once

#include "app/database/tables.h"
#include "app/media/items/media_item.h"
#include "app/media/media_backend.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class ApiCacheRegistry;
class AppDatabase;
class DownloadDatabaseOperations;
class MediaServerClient;

// The client that serves a server, seen through a client scope when one is
// given (none or empty: the server's own client); null when there is none.
// The application passes MultiServerManager::resolveDownloadClient.
using DownloadClientResolver = std::function<std::shared_ptr<MediaServerClient>(
        const QString &serverId, const std::optional<QString> &clientScopeId)>;

// A downloaded item's metadata stays in the API cache, pinned under the client
// scope it was fetched through, so that the item can be shown without its
// server. This pins it, finds it again (under the download's scope, the
// server's current client's scope, then the bare server id), lists what a
// profile's downloads have pinned, and drops an owner's pinned entries when
// it releases a download. It also resolves a server id or a download's
// global key to a client, a backend and a profile's scope.
//
// Owned by the download engine (DownloadManagerService), which hands in the
// client it last gave the queue runner as the fallback client. Keeps no state
// of its own; UI thread. A blank server id fails with the ServerId error.
// The profile scope of each server, resolved once in a pass over many
// downloads (`profileClientScopeIdForServer`).
using ProfileScopeMemo = std::map<QString, std::optional<QString>>;

class DownloadMetadataPinning
{
public:
    // `operations` and `caches` must outlive this. `fallbackClient` answers the
    // engine's fallback client (none: no fallback).
    DownloadMetadataPinning(std::shared_ptr<AppDatabase> database, DownloadDatabaseOperations &operations,
                            const ApiCacheRegistry &caches, DownloadClientResolver clientResolver,
                            std::function<std::shared_ptr<MediaServerClient>()> fallbackClient = {});
    ~DownloadMetadataPinning();
    DownloadMetadataPinning(const DownloadMetadataPinning &) = delete;
    DownloadMetadataPinning &operator=(const DownloadMetadataPinning &) = delete;

    // Pins the item's metadata under the client's own scope; an item without a
    // server id is only logged.
    QCoro::Task<void> saveMetadata(MediaItem item, std::shared_ptr<MediaServerClient> client);
    // Fetches the item through the client of the profile's own scope on the
    // server and pins it there; none when the profile has no such client, the
    // server does not know the item, or the fetch fails (logged).
    QCoro::Task<std::optional<MediaItem>> fetchAndPinMetadata(QString serverId, QString ratingKey, QString profileId);
    // The cached item. With `preferActiveScope` only under the profile's scope
    // on the server (none when it has none); otherwise under the download's
    // scope, the server's current client's scope, then the server id.
    QCoro::Task<std::optional<MediaItem>> lookupMetadata(QString serverId, QString ratingKey,
                                                         std::optional<QString> activeProfileId = std::nullopt,
                                                         bool preferActiveScope = false);
    // The pinned items of the profile's completed downloads, by global key;
    // empty without a profile.
    QCoro::Task<std::map<QString, MediaItem>> getAllPinnedMetadata(std::optional<QString> profileId);
    // The same for records the caller has read already: its completed
    // downloads the profile owns.
    QCoro::Task<std::map<QString, MediaItem>> getPinnedMetadataOf(std::optional<QString> profileId,
                                                                  std::vector<db::DownloadedMediaItem> completedOwned);
    // Drops the item's cached entries under the releasing owner's scope (a
    // Plex owner without a scope: the profile's Plex profile scope), unless
    // another valid owner uses the same backend and scope.
    QCoro::Task<void> deleteMetadataForOwner(std::optional<QString> backend, std::optional<QString> clientScopeId,
                                             QString globalKey, QString ratingKey, QString profileId, QString serverId);
    // The scope the profile's metadata of the server lives under: its Plex
    // profile scope, or its Jellyfin or Emby user scope (else the server's
    // current client's user scope); none without a profile or backend.
    QCoro::Task<std::optional<QString>> profileClientScopeIdForServer(QString serverId,
                                                                      std::optional<QString> profileId);
    // The same, each server's answer kept in `memo` for a pass over many
    // downloads of one profile (the answers do not change within it).
    QCoro::Task<std::optional<QString>>
    profileClientScopeIdForServer(QString serverId, std::optional<QString> profileId, ProfileScopeMemo &memo);
    // The own scope of the server's current client when it is a Plex profile
    // or a Jellyfin or Emby user scope of this server; else none.
    std::optional<QString> activeClientScopeIdForServer(const QString &serverId) const;
    // Every download record, unfiltered.
    QCoro::Task<std::vector<db::DownloadedMediaItem>> getAllDownloads();
    QCoro::Task<std::optional<db::DownloadedMediaItem>> getDownloadedMedia(QString globalKey);

    // --- for the engine ---

    // Refreshes the item through the client (failures logged), then pins its
    // entries under the client's scope in its backend's cache.
    QCoro::Task<void> _pinMetadataForOffline(std::shared_ptr<MediaServerClient> client, MediaItem item);
    // The cached item under one scope: the given one, else the client's own,
    // else the server id; every backend is tried when none resolves.
    QCoro::Task<std::optional<MediaItem>> _lookupMetadata(QString serverId, QString ratingKey,
                                                          std::optional<QString> clientScopeId);
    // The given scope, the own scope of its client, the server id: non-empty,
    // each once, in this order.
    std::vector<QString> _metadataScopeCandidates(const QString &serverId,
                                                  const std::optional<QString> &clientScopeId) const;
    // The cached item of a download's global key, under the download's scope.
    QCoro::Task<std::optional<MediaItem>> _resolveMetadata(QString globalKey);
    // The year of the show's cached metadata; none without a show.
    QCoro::Task<std::optional<int>> _fetchShowYear(QString serverId, std::optional<QString> showRatingKey,
                                                   std::optional<QString> clientScopeId);
    // No server id: the fallback client; else the resolver's client.
    std::shared_ptr<MediaServerClient> _getClient(const std::optional<QString> &serverId,
                                                  const std::optional<QString> &clientScopeId = std::nullopt) const;
    // The client of the download's server and scope; the fallback client for
    // a key that does not parse.
    QCoro::Task<std::shared_ptr<MediaServerClient>> _getClientForDownloadKey(QString globalKey);
    // The backend of the server's client, else of its stored connection.
    QCoro::Task<std::optional<MediaBackend>> _backendForServer(QString serverId);

private:
    std::shared_ptr<AppDatabase> m_database;
    DownloadDatabaseOperations &m_operations;
    const ApiCacheRegistry &m_caches;
    DownloadClientResolver m_clientResolver;
    std::function<std::shared_ptr<MediaServerClient>()> m_fallbackClient;
    LifeGuard m_life;
};

} // namespace zorvan
