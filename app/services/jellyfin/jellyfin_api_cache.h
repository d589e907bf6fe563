#pragma once

#include "app/media/media_browser_dialect.h"
#include "app/services/jellyfin/jellyfin_cache_resolver.h"
#include "app/services/servers/api_cache.h"

#include <optional>

namespace zorvan {

class CredentialVault;

// What reading a cached item of one stored connection needs: where its images
// live, the token they are fetched with, the dialect and the server's names.
struct JellyfinServerContext
{
    QString accessToken; // may be empty
    QString baseUrl; // never empty
    MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin;
    QString machineId;
    QString name;
};

// The Jellyfin and Emby member of the response cache, registered for both
// backends. Rows live under a scope ("<machine>/<user>", or the bare machine
// id older rows carry) and a path; an item's row is
// "/Users/<user>/Items/<item>" and its media segments
// "/MediaSegments/<item>". The item operations here need no live client:
// offline details, downloads and watch-state patches use them. Item rows are
// found through JellyfinCacheResolver. One instance per application context.
class JellyfinApiCache : public ApiCache
{
public:
    JellyfinApiCache(std::shared_ptr<AppDatabase> database, CredentialVault &vault);

    // Makes the context's cache over `database` and registers it for jellyfin and emby.
    static std::shared_ptr<JellyfinApiCache> initialize(ApiCacheRegistry &registry,
                                                        std::shared_ptr<AppDatabase> database, CredentialVault &vault);
    // The registered cache; StateError "JellyfinApiCache not initialized. Call
    // JellyfinApiCache.initialize() first." before initialize.
    static std::shared_ptr<JellyfinApiCache> instance(const ApiCacheRegistry &registry);
    // "/MediaSegments/<item id, URI-component encoded>".
    static QString mediaSegmentsEndpoint(const QString &itemId);

    JellyfinCacheResolver resolver() const { return JellyfinCacheResolver(databaseShared()); }

    // The item of the first row the scope reaches that a stored connection
    // serves, mapped with that connection's base URL, token and names; none
    // when anything is missing or unreadable.
    QCoro::Task<std::optional<MediaItem>> getMetadata(QString scope, QString itemId) override;
    // Every pinned item row a stored connection serves (of the given scopes,
    // a row's own or "<machine>/<user>", when given), keyed
    // "<row scope>:<item id>"; rows that cannot be read are left out. The rows
    // are decoded in one job off the calling thread.
    QCoro::Task<std::map<QString, MediaItem>>
    getAllPinnedMetadata(std::optional<std::set<QString>> scopes = std::nullopt) override;
    // Pins every row of the item the scope reaches and its media segments
    // under exactly that scope; missing rows are not created.
    QCoro::Task<void> pinForOffline(QString scope, QString itemId) override;
    // Patches "UserData" ("Played", "PlayCount", "PlaybackPositionTicks",
    // "LastPlayedDate") into every row of the item the scope reaches, leaving
    // the rest of each row, its time and its pin as they were. A bare scope
    // whose rows belong to more than one user writes nothing; a row that
    // cannot be patched is skipped.
    QCoro::Task<void> applyWatchState(CachedWatchState state) override;
    // Deletes every row of the item the scope reaches and its media segments
    // under exactly that scope.
    QCoro::Task<void> deleteForItem(QString scope, QString itemId) override;

    // The context of a stored connection, or none when it has no base URL. A
    // configuration that cannot be read keeps what was read before the fault.
    QCoro::Task<std::optional<JellyfinServerContext>> serverContext(db::ConnectionRow connection,
                                                                    QString fallbackMachineId) const;

private:
    std::shared_ptr<AppDatabase> databaseShared() const { return m_database; }

    std::shared_ptr<AppDatabase> m_database;
    CredentialVault &m_vault;
};

} // namespace zorvan
