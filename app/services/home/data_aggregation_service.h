#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_kind.h"
#include "app/media/media_server_client.h"
#include "app/media/playback/playback_types.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace zorvan {

class AbortController;
class MultiServerManager;

// Server ids in the order they were added, each once.
class ServerIdSet
{
public:
    void add(const QString &id)
    {
        if (!m_ids.contains(id))
            m_ids.append(id);
    }
    void addAll(const ServerIdSet &other)
    {
        for (const QString &id : other.m_ids)
            add(id);
    }
    bool contains(const QString &id) const { return m_ids.contains(id); }
    qsizetype size() const { return m_ids.size(); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    const QStringList &ids() const { return m_ids; }
    bool operator==(const ServerIdSet &) const = default;

private:
    QStringList m_ids;
};

// The outcome of asking several servers at once: every server is in exactly
// one of the three sets.
template <typename T>
struct FanOutResult
{
    ServerIdSet cancelledServerIds;
    ServerIdSet failedServerIds;
    QList<T> items;
    ServerIdSet succeededServerIds;
};

// An item as one client delivered it, with the scope its caches and watch
// state are kept under (the client's cacheServerId).
struct ObservedItem
{
    std::optional<QString> clientScope;
    MediaItem item;
};

struct LibrariesAggregation
{
    ServerIdSet cancelledServerIds;
    ServerIdSet failedServerIds;
    QList<MediaLibrary> libraries;
    ServerIdSet succeededServerIds;
};

// A server may sit in several sets here: succeeded and failed when only part
// of its hubs failed.
struct HubsAggregation
{
    ServerIdSet cancelledServerIds;
    ServerIdSet failedServerIds;
    QList<MediaHub> hubs;
    QList<ObservedItem> observedItems;
    ServerIdSet succeededServerIds;
};

struct SearchAggregation
{
    ServerIdSet cancelledServerIds;
    QList<MediaItem> candidates;
    ServerIdSet failedServerIds;
    QList<MediaItem> items;
    ServerIdSet succeededServerIds;
};

struct ContinueWatchingAggregation
{
    ServerIdSet cancelledServerIds;
    ServerIdSet failedServerIds;
    QList<MediaItem> items; // de-duplicated, newest first
    QList<ObservedItem> observedItems; // in the order the servers answered
    ServerIdSet succeededServerIds;
};

// The clients the aggregation asks: the online ones in the registry's order,
// and one by server id (null when the server has none). A call holds the
// clients it was given until it ends, so a client removed meanwhile stays valid.
struct ServerClientSource
{
    std::function<ServerClientList()> onlineClients;
    std::function<std::shared_ptr<MediaServerClient>(const QString &serverId)> getClient;
};

// The manager's online clients and clients by server id; `manager` must
// outlive the source.
ServerClientSource serverClientSourceOf(MultiServerManager &manager);

// Item and series global keys → the time (ms) they were last played on this
// device (LocalPlaybackHistory::snapshot); empty when the history cannot be
// read. Read only when entries of one movie or show are to be merged.
using LocalPlayHistory = std::function<QCoro::Task<QHash<QString, qint64>>()>;

// Starts the outside-id lookup of a target item on its server; none when that
// server has no client.
using ExternalIdsFetcher =
        std::function<std::optional<QCoro::Task<ExternalIds>>(const QString &serverId, const QString &targetId)>;

// Asks every online server (or a chosen few) at once and merges the answers,
// recording which servers answered, failed or were cancelled. One failing
// server never fails a call. Stateless between calls; UI thread only.
class DataAggregationService
{
public:
    static constexpr int kContinueWatchingRowLimit = 21;

    DataAggregationService(ServerClientSource clients, LocalPlayHistory localPlayHistory);
    // Over the manager's clients (serverClientSourceOf).
    DataAggregationService(MultiServerManager &manager, LocalPlayHistory localPlayHistory);

    QCoro::Task<LibrariesAggregation> getMediaLibrariesFromAllServers(std::optional<QSet<QString>> serverIds = {});
    QCoro::Task<HubsAggregation> getHubsFromAllServers(QSet<QString> hiddenLibraryKeys, bool useGlobalHubs,
                                                       std::optional<QSet<QString>> serverIds = {});
    // Throws the cancellation error when `abort` fires before or during the search.
    QCoro::Task<SearchAggregation> searchAcrossServers(QString query, AbortController *abort,
                                                       QSet<QString> hiddenLibraryKeys);
    // Items of every server matching outside ids, a GUID or titles; copies of
    // one item merged, best copy first. A failing server counts as no match.
    QCoro::Task<QList<MediaItem>> findByExternalIdsAcrossServers(ExternalIds ids, MediaKind kind,
                                                                 std::optional<QString> plexGuid,
                                                                 std::optional<ExternalSeasonRef> season,
                                                                 QStringList titles, std::optional<int> year);
    QCoro::Task<ContinueWatchingAggregation> getOnDeckFromAllServers(QSet<QString> hiddenLibraryKeys,
                                                                     std::optional<int> limit = {},
                                                                     std::optional<QSet<QString>> serverIds = {});
    // The row already shown joined with a later batch: newest first, without
    // duplicates, at most 21 entries.
    QCoro::Task<QList<MediaItem>> mergeContinueWatching(QList<MediaItem> shown, QList<MediaItem> incoming);

private:
    ServerClientList clientsFor(const std::optional<QSet<QString>> &serverIds) const;
    ExternalIdsFetcher externalIdsFetcher() const;

    ServerClientSource m_clients;
    LocalPlayHistory m_localPlayHistory;
};

// ---- pure steps, shared by the operations above ----

// Items whose library is not hidden (items without a library stay).
QList<MediaItem> withoutHiddenLibraries(const QList<MediaItem> &items, const QSet<QString> &hiddenLibraryKeys);

// The library ids of one server among the hidden library global keys.
QSet<QString> hiddenLibraryIdsOn(const QString &serverId, const QSet<QString> &hiddenLibraryKeys);

// Hubs of one server without the items of hidden libraries; a hub left empty
// is dropped, one that lost items reports the new count as its size.
QList<MediaHub> withoutHiddenHubItems(const QList<MediaHub> &hubs, const QSet<QString> &hiddenLibraryKeys,
                                      const QString &serverId);

// At most 100 items, best title match first, ties in input order.
QList<MediaItem> rankMediaSearchResults(const QList<MediaItem> &items, const QString &query);

// Newest first by recencySortKey; equal keys keep their order.
void sortByRecency(QList<MediaItem> &items);

// "show" for episodes, seasons and shows, "movie" for movies, else none.
std::optional<QString> continueWatchingScope(const MediaItem &item);
// Scope + ":" + the normalised title the item is known by, or none.
std::optional<QString> continueWatchingTitleBucket(const MediaItem &item);
// The item's guid when it names a real agent ("://", not "agents.none://"),
// trimmed and lower-cased.
std::optional<QString> stableGuid(const MediaItem &item);
// The id of the item whose outside ids identify the entry (the show of an
// episode or season), or none.
std::optional<QString> continueWatchingIdentityTarget(const MediaItem &item);
// The identity keys an item is merged by, outside ids first, then its guid.
QStringList continueWatchingIdentityKeys(const MediaItem &item, const std::optional<ExternalIds> &targetIds);

// Collapses entries of the same movie or show (the list is newest first);
// the copy last played on this device takes the group's place.
QCoro::Task<QList<MediaItem>> deduplicateContinueWatching(QList<MediaItem> items, ExternalIdsFetcher fetchExternalIds,
                                                          LocalPlayHistory localPlayHistory);

} // namespace zorvan
