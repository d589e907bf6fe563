#pragma once

#include "app/database/app_database.h"
#include "app/media/items/media_item.h"
#include "app/media/media_backend.h"
#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace zorvan {

// A pinned row found by listPinnedRowsByPattern.
struct PinnedRowRecord
{
    QString data; // the row's JSON text
    QString id; // the pattern's first capture group
    QString serverId; // the key's scope
    bool operator==(const PinnedRowRecord &) const = default;
};

// The watch state applyWatchState writes into an item's cached metadata.
struct CachedWatchState
{
    bool watched = false;
    QString itemId;
    QString serverId;
    std::optional<qint64> viewOffsetMs; // 0 when not given
    std::optional<qint64> lastViewedAt; // seconds since the epoch
    std::optional<int> viewedLeafCount;
};

// Server responses (JSON objects) kept in api_cache under "<scope>:<path>".
// The base of the Plex and Jellyfin caches. Pinned rows are the offline
// metadata of downloads and survive clearVolatile; a put never unpins.
// Responses larger than 128 KiB are encoded and decoded on the database
// worker, off the calling thread; smaller ones, whose JSON work costs less than
// a hand-over, on the caller.
class ApiCache
{
public:
    static constexpr qint64 kFreshnessSeconds = 300;

    virtual ~ApiCache();
    AppDatabase &database() const { return *m_database; }

    QCoro::Task<std::optional<Json>> get(QString serverId, QString path);
    // None when the row is older than 300 seconds (exactly 300 is fresh).
    QCoro::Task<std::optional<Json>> getIfFresh(QString serverId, QString path);
    QCoro::Task<void> put(QString serverId, QString path, Json data);
    QCoro::Task<void> pin(QString serverId, QString path);
    QCoro::Task<void> clearVolatile();
    // Pinned rows whose key the pattern matches, with the pattern's first group
    // as id. A row that cannot give a record (blank scope, group not taking
    // part) is skipped with a warning.
    QCoro::Task<std::vector<PinnedRowRecord>> listPinnedRowsByPattern(QRegularExpression pattern);

    // What each backend's cache reads and writes in its own rows; callers reach
    // them through the cache of the item's backend (ApiCacheRegistry). Here
    // they fail with StateError: a backend without such rows has no cache of its own.
    // The item of the metadata row under `scope`, or none.
    virtual QCoro::Task<std::optional<MediaItem>> getMetadata(QString scope, QString itemId);
    // Pins the item's metadata row for offline use; no row, no change.
    virtual QCoro::Task<void> pinForOffline(QString scope, QString itemId);
    // Every pinned item (of the given scopes only, when given) by global key.
    virtual QCoro::Task<std::map<QString, MediaItem>>
    getAllPinnedMetadata(std::optional<std::set<QString>> scopes = std::nullopt);
    virtual QCoro::Task<void> applyWatchState(CachedWatchState state);
    // Removes the item's rows under `scope`, pinned or not.
    virtual QCoro::Task<void> deleteForItem(QString scope, QString itemId);

protected:
    explicit ApiCache(std::shared_ptr<AppDatabase> database);
    static QString buildKey(const QString &serverId, const QString &path);

private:
    std::shared_ptr<AppDatabase> m_database;
};

// The caches of an application context by media backend, installed at start
// by each backend's client. Owned by the AppContext; UI thread only.
class ApiCacheRegistry
{
public:
    // The cache registered for `backend`, else the one for plex; fails with
    // "No ApiCache registered for backend MediaBackend.<name>".
    std::shared_ptr<ApiCache> forBackend(MediaBackend backend) const;
    // Registers `cache` for each of `backends`. The registry never mixes
    // caches of two databases: one over another database replaces them all.
    void registerInstance(std::shared_ptr<ApiCache> cache, const std::set<MediaBackend> &backends);
    // clearVolatile once per distinct database among the registered caches.
    QCoro::Task<void> clearRegisteredVolatile();

private:
    // Registration order is kept: clearRegisteredVolatile walks it.
    std::vector<std::pair<MediaBackend, std::shared_ptr<ApiCache>>> m_byBackend;
};

// Decodes cached rows into media items: each row's JSON text (dataOf) must be
// an object; toEntry turns it into an optional (key, item) entry, a later row
// replacing an earlier one of the same key. A row that fails anywhere is skipped
// with a debug entry.
template <typename Item, typename Row, typename ToEntry, typename DataOf>
std::map<QString, Item> decodeCachedMediaRows(const std::vector<Row> &rows, ToEntry toEntry, DataOf dataOf)
{
    std::map<QString, Item> items;
    for (const Row &row : rows) {
        try {
            const Json object = parseJson(dataOf(row));
            if (!object.is_object())
                continue;
            std::optional<std::pair<QString, Item>> entry = toEntry(row, object);
            if (entry)
                items.insert_or_assign(std::move(entry->first), std::move(entry->second));
        } catch (...) {
            appLogger(lcCache()).debug(QStringLiteral("Skipping a cached row that does not decode"),
                                       errorText(std::current_exception()));
        }
    }
    return items;
}

} // namespace zorvan
