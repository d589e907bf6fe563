#pragma once

#include "app/services/servers/api_cache.h"

namespace zorvan {

// The Plex member of the response cache. Rows are kept under a cache scope (a
// server id, a Plex profile scope or a Plex transfer scope) and a request path;
// an item's metadata lives at "<scope>:/library/metadata/<ratingKey>" and its
// children at ".../children". Pinned metadata rows are the offline copies of
// downloaded items. One instance per application context, registered for plex.
class PlexApiCache : public ApiCache
{
public:
    explicit PlexApiCache(std::shared_ptr<AppDatabase> database);

    // Makes the context's Plex cache over `database` and registers it for plex.
    static std::shared_ptr<PlexApiCache> initialize(ApiCacheRegistry &registry, std::shared_ptr<AppDatabase> database);
    // The registered Plex cache; StateError "PlexApiCache not initialized. Call
    // PlexApiCache.initialize() first." before initialize.
    static std::shared_ptr<PlexApiCache> instance(const ApiCacheRegistry &registry);

    QCoro::Task<std::optional<MediaItem>> getMetadata(QString scope, QString ratingKey) override;
    QCoro::Task<void> pinForOffline(QString scope, QString ratingKey) override;
    // An item pinned under several scopes of one server is listed once, keyed
    // "<public server id>:<ratingKey>". Rows that do not decode are skipped.
    QCoro::Task<std::map<QString, MediaItem>>
    getAllPinnedMetadata(std::optional<std::set<QString>> scopes = std::nullopt) override;
    // Copies the pinned metadata row of `sourceScope` to `targetScope` and pins
    // it there (the children row stays behind). With `stripProfileState` the
    // per-user members are removed at every depth first. False when the source
    // has no such row.
    QCoro::Task<bool> copyPinnedMetadata(QString targetScope, QString ratingKey, QString sourceScope,
                                         bool stripProfileState = false);
    // Patches viewCount, viewOffset, lastViewedAt and viewedLeafCount in the
    // item's row under its server id and writes the row back (pinned flag kept).
    // No row, no change; a stored viewCount that is no number fails with TypeError.
    QCoro::Task<void> applyWatchState(CachedWatchState state) override;
    QCoro::Task<void> deleteForItem(QString scope, QString ratingKey) override;
    // Deletes the item's rows under every Plex profile scope of `serverId`
    // that has it pinned; the server's own and transfer scopes are left alone.
    QCoro::Task<void> deleteAllProfileRowsForItem(QString serverId, QString ratingKey);
};

} // namespace zorvan
