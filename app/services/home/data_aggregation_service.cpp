/*
 * Puts one question to several media servers at once and joins their answers into a single result.
 * The service picks the clients, fanOut runs one operation per client, and each server's failure
 * or cancellation becomes an entry in a set of server ids instead of ending the whole call. Hub
 * workers also share one run object, which collects outcomes finer than "threw or not". The
 * Continue Watching row is filtered, sorted newest first, deduplicated and only then cut to its
 * limit; deduplication relies on that sorting. The shared state has no locks, so the tasks of one
 * call must run on one thread.
 */
#include "app/services/home/data_aggregation_service.h"

#include "app/utils/text/search_relevance.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/media/items/media_item_merging.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/services_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>

namespace zorvan {

namespace {

AppLogger dataAggregationServiceLog()
{
    return appLogger(lcAggregation());
}

} // namespace

// An item without a library key cannot be matched against the hidden set, so it stays. The order
// of the rest is unchanged, which later ranking and sorting steps can build on.
QList<MediaItem> withoutHiddenLibraries(const QList<MediaItem> &items, const QSet<QString> &hiddenLibraryKeys)
{
    if (hiddenLibraryKeys.isEmpty())
        return items;
    QList<MediaItem> kept;
    for (const MediaItem &item : items) {
        const std::optional<QString> key = item.libraryGlobalKey();
        if (!key || !hiddenLibraryKeys.contains(*key))
            kept.append(item);
    }
    return kept;
}

// Keys read as server, colon, library, and the split is at the first colon, so a library id may
// hold colons itself. For server s1, "s1:4" gives "4" and "s1:a:b" gives "a:b"; ":4" and "4" are
// skipped.
QSet<QString> hiddenLibraryIdsOn(const QString &serverId, const QSet<QString> &hiddenLibraryKeys)
{
    QSet<QString> ids;
    for (const QString &key : hiddenLibraryKeys) {
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        if (key.left(colon) == serverId)
            ids.insert(key.mid(colon + 1));
    }
    return ids;
}

// The hidden key is built from `serverId` and the item's library id, so all hubs passed in must
// come from that one server. A hub left without items is dropped, and the others get the number of
// items left as their count: five items with two hidden become a hub of three. With nothing hidden
// the hubs return untouched, empty ones included.
QList<MediaHub> withoutHiddenHubItems(const QList<MediaHub> &hubs, const QSet<QString> &hiddenLibraryKeys,
                                      const QString &serverId)
{
    if (hiddenLibraryKeys.isEmpty())
        return hubs;
    QList<MediaHub> kept;
    for (const MediaHub &hub : hubs) {
        QList<MediaItem> items;
        for (const MediaItem &item : hub.items) {
            const std::optional<QString> &libraryId = item.libraryId();
            if (!libraryId || !hiddenLibraryKeys.contains(serverId + QLatin1Char(':') + *libraryId))
                items.append(item);
        }
        if (items.isEmpty())
            continue;
        const int count = int(items.size());
        kept.append(hub.copyWith(std::move(items), count));
    }
    return kept;
}

// Newest first. The sort is stable, so items with equal keys keep their incoming order, which for
// fanned-out results is the client order.
void sortByRecency(QList<MediaItem> &items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const MediaItem &a, const MediaItem &b) { return a.recencySortKey() > b.recencySortKey(); });
}

// Episodes, seasons and shows share one scope because each of them can stand for the same series
// in the row. A kind without a scope takes no part in deduplication.
std::optional<QString> continueWatchingScope(const MediaItem &item)
{
    switch (item.kind()) {
    case MediaKind::episode:
    case MediaKind::season:
    case MediaKind::show:
        return QStringLiteral("show");
    case MediaKind::movie:
        return QStringLiteral("movie");
    default:
        return std::nullopt;
    }
}

namespace {

// Makes titles from different servers comparable: "  The   Office " becomes "the office".
QString normalisedTitle(const QString &title)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return title.trimmed().toLower().replace(whiteSpace, QStringLiteral(" "));
}

// Presence decides, not content: a candidate that is set but blank is still the one returned.
std::optional<QString> firstPresent(std::initializer_list<const std::optional<QString> *> candidates)
{
    for (const std::optional<QString> *candidate : candidates)
        if (*candidate)
            return *candidate;
    return std::nullopt;
}

} // namespace

// A cheap first test, made without any request, for items that might be the same thing. An episode
// or season is filed under its series title, so "show:the office" gathers two episodes of that
// series as well as the show itself, while a movie of the same name lands in "movie:the office".
// Without a usable title there is no bucket, and the item is never compared with others.
std::optional<QString> continueWatchingTitleBucket(const MediaItem &item)
{
    const std::optional<QString> scope = continueWatchingScope(item);
    if (!scope)
        return std::nullopt;
    const std::optional<QString> title = item.isEpisode() || item.isSeason()
            ? firstPresent({&item.grandparentTitle(), &item.parentTitle(), &item.title()})
            : item.title();
    if (!title)
        return std::nullopt;
    const QString normalised = normalisedTitle(*title);
    if (normalised.isEmpty())
        return std::nullopt;
    return *scope + QLatin1Char(':') + normalised;
}

std::optional<QString> stableGuid(const MediaItem &item)
{
    if (!item.guid())
        return std::nullopt;
    const QString guid = item.guid()->trimmed();
    if (guid.isEmpty() || !guid.contains(QStringLiteral("://")) || guid.contains(QStringLiteral("agents.none://")))
        return std::nullopt;
    return guid.toLower();
}

// Names the item whose external ids are looked up. For an episode or season that is the series, so
// two different episodes of one series end up with the same ids and collapse into one entry. An
// episode without a grandparent id has no target, which leaves its guid as its only possible key.
std::optional<QString> continueWatchingIdentityTarget(const MediaItem &item)
{
    switch (item.kind()) {
    case MediaKind::episode:
        return item.grandparentId();
    case MediaKind::season:
        return item.grandparentId() ? item.grandparentId() : item.parentId();
    case MediaKind::show:
    case MediaKind::movie:
        return item.id();
    default:
        return std::nullopt;
    }
}

// Two items are taken as the same when they share any one of these keys. The external ids come
// before the guid, and the order matters because deduplication joins the group of the first key it
// finds. An imdb id of " TT123 " on an episode gives "show:imdb:tt123".
QStringList continueWatchingIdentityKeys(const MediaItem &item, const std::optional<ExternalIds> &targetIds)
{
    const std::optional<QString> scope = continueWatchingScope(item);
    if (!scope)
        return {};
    QStringList keys;
    const auto add = [&keys](const QString &key) {
        if (!keys.contains(key))
            keys.append(key);
    };
    if (targetIds) {
        if (targetIds->imdb) {
            const QString imdb = targetIds->imdb->trimmed().toLower();
            if (!imdb.isEmpty())
                add(*scope + QStringLiteral(":imdb:") + imdb);
        }
        if (targetIds->tmdb)
            add(*scope + QStringLiteral(":tmdb:") + *targetIds->tmdb);
        if (targetIds->tvdb)
            add(*scope + QStringLiteral(":tvdb:") + *targetIds->tvdb);
        if (targetIds->anidb)
            add(*scope + QStringLiteral(":anidb:") + *targetIds->anidb);
    }
    if (const std::optional<QString> guid = stableGuid(item)) {
        // An episode's guid identifies the episode and not its series, so it gets a prefix of its
        // own and cannot match the guid key of a show. The same episode on two servers still
        // matches.
        const QString prefix = item.isEpisode() ? QStringLiteral("episode") : *scope;
        add(prefix + QStringLiteral(":guid:") + *guid);
    }
    return keys;
}

namespace {

// One run's lookups, one per target, shared while in flight.
using ExternalIdsMemo = std::map<QString, SharedFuture<ExternalIds>>;

// Writes its result through `keys`, so the caller must keep that list alive and unmoved until the
// task ends. A failed lookup is only logged: `ids` stays empty and the item falls back to its guid
// key. Item and fetcher are taken by value because the coroutine still uses them after it
// suspends.
QCoro::Task<void> resolveIdentityKeys(MediaItem item, ExternalIdsFetcher fetch, std::shared_ptr<ExternalIdsMemo> memo,
                                      QStringList *keys)
{
    std::optional<ExternalIds> ids;
    const std::optional<QString> &serverId = item.serverId();
    const std::optional<QString> target = continueWatchingIdentityTarget(item);
    if (continueWatchingScope(item) && serverId && target && !target->isEmpty()) {
        try {
            const QString memoKey = *serverId + QLatin1Char(':') + *target;
            // Nothing is awaited between this search and the insertion below, so a second item
            // with the same target finds the shared lookup instead of sending its own. Two
            // episodes of series 7 on server s1 both use "s1:7" and cost one request.
            auto found = memo->find(memoKey);
            if (found == memo->end()) {
                // The fetcher returns no task when it has no client for the server. Nothing is
                // stored then, and the keys are built without external ids.
                std::optional<QCoro::Task<ExternalIds>> request = fetch(*serverId, *target);
                if (request)
                    found = memo->emplace(memoKey, share(std::move(*request))).first;
            }
            if (found != memo->end()) {
                const SharedFuture<ExternalIds> pending = found->second;
                ids = co_await pending;
            }
        } catch (...) {
            dataAggregationServiceLog().debug(QStringLiteral("Failed to resolve Continue Watching identity for ")
                                                      + item.globalKey(),
                                              errorText(std::current_exception()));
        }
    }
    *keys = continueWatchingIdentityKeys(item, ids);
}

// The member last played on this device; the first (newest) on a tie or
// when none was played here.
qsizetype preferLocallyLastPlayed(const QList<MediaItem> &members, const QHash<QString, qint64> &history)
{
    qsizetype best = 0;
    qint64 bestScore = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        // A member counts by its own last play or by the last play recorded for its series,
        // whichever is later.
        qint64 score = history.value(members[i].globalKey(), 0);
        if (const std::optional<QString> series = members[i].seriesGlobalKey())
            score = std::max(score, history.value(*series, 0));
        // The strict comparison keeps the earlier member on a tie: scores 0, 50, 50 choose index
        // 1, and all zeros leave index 0.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

// Works in two stages so that few items cost a request: titles pick out possible duplicates, then
// identity keys decide. An item whose title bucket is unique passes straight through, even if
// another entry is the same work under a different title. The input should be sorted newest first,
// since the first member of a group fixes its place in the row and is the default choice.
QCoro::Task<QList<MediaItem>> deduplicateContinueWatching(QList<MediaItem> items, ExternalIdsFetcher fetchExternalIds,
                                                          LocalPlayHistory localPlayHistory)
{
    if (items.size() < 2)
        co_return items;

    QList<std::optional<QString>> buckets;
    QHash<QString, int> bucketCounts;
    for (const MediaItem &item : items) {
        buckets.append(continueWatchingTitleBucket(item));
        if (buckets.last())
            ++bucketCounts[*buckets.last()];
    }
    // With two items in "show:the office" and one in "movie:heat", only the first two are
    // ambiguous and get looked up.
    const auto ambiguous = [&](qsizetype i) { return buckets[i] && bucketCounts.value(*buckets[i]) > 1; };
    bool anyAmbiguous = false;
    for (qsizetype i = 0; i < items.size(); ++i)
        anyAmbiguous = anyAmbiguous || ambiguous(i);
    if (!anyAmbiguous)
        co_return items;

    // Every ambiguous item's keys, looked up together over one memo.
    QList<QStringList> keys(items.size());
    auto memo = std::make_shared<ExternalIdsMemo>();
    // Each lookup holds a pointer to its own element of `keys`, so that list must not be resized
    // before awaitAll returns.
    std::vector<QCoro::Task<void>> lookups;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (ambiguous(i))
            lookups.push_back(resolveIdentityKeys(items[i], fetchExternalIds, memo, &keys[i]));
    co_await awaitAll(std::move(lookups));

    QList<MediaItem> output;
    QList<QList<MediaItem>> groups;
    QList<qsizetype> groupPositions;
    QHash<QString, qsizetype> groupByKey;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // An ambiguous item without a single key cannot be shown to equal another, so it stays as
        // an entry of its own.
        if (!ambiguous(i) || keys[i].isEmpty()) {
            output.append(items[i]);
            continue;
        }
        // The first key that leads to a group wins. Groups are registered only under the keys of
        // their first member; an item that joins adds none.
        std::optional<qsizetype> joined;
        for (const QString &key : keys[i]) {
            if (auto found = groupByKey.constFind(key); found != groupByKey.constEnd()) {
                joined = *found;
                break;
            }
        }
        if (joined) {
            groups[*joined].append(items[i]);
            continue;
        }
        const qsizetype group = groups.size();
        groups.append(QList<MediaItem>{items[i]});
        // Taken before the append below, so it is the index at which the group's first member is
        // about to land. Later members add nothing to `output`, which keeps the index valid for
        // the replacement at the end.
        groupPositions.append(output.size());
        for (const QString &key : keys[i])
            groupByKey.insert(key, group);
        output.append(items[i]);
    }

    if (!groups.isEmpty()) {
        QHash<QString, qint64> history;
        // The history is read at most once per call, and only when a group exists. Without a
        // history function every score is 0, so each group keeps its first member.
        if (localPlayHistory)
            history = co_await localPlayHistory();
        // The chosen member takes over the position of the group's first member, so the row order
        // does not change. Suppose the newer copy is on one server but this device last played the
        // other: the played copy is shown in the newer one's place.
        for (qsizetype g = 0; g < groups.size(); ++g)
            if (groups[g].size() > 1)
                output[groupPositions[g]] = groups[g][preferLocallyLastPlayed(groups[g], history)];
    }
    co_return output;
}

// ---- the service ----

namespace {

using ClientList = ServerClientList;

// The client is a plain pointer, valid only while the task runs; runFanOutEntry holds the owning
// pointer for that time.
template <typename T>
using PerServer = std::function<QCoro::Task<QList<T>>(QString serverId, MediaServerClient *client)>;

template <typename T>
struct FanOutSlot
{
    QList<T> items;
    enum { pending, succeeded, cancelled, failed } outcome = pending;
};

// Whatever the operation throws becomes an outcome in the slot, so one server cannot break the
// wait for the others. The `client` parameter lives in the coroutine frame and keeps the client
// alive across the await. The slot belongs to the caller and must outlive the task.
template <typename T>
QCoro::Task<void> runFanOutEntry(QString serverId, std::shared_ptr<MediaServerClient> client, PerServer<T> operation,
                                 std::function<QString(const QString &)> label, FanOutSlot<T> *slot)
{
    try {
        slot->items = co_await operation(serverId, client.get());
        slot->outcome = FanOutSlot<T>::succeeded;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (isCancellation(error)) {
            slot->outcome = FanOutSlot<T>::cancelled;
            dataAggregationServiceLog().debug(QStringLiteral("Cancelled (client abort): ") + label(serverId));
        } else {
            slot->outcome = FanOutSlot<T>::failed;
            dataAggregationServiceLog().error(label(serverId), errorText(error));
        }
    }
}

// Every client at once; items in client order whatever order they answer in.
template <typename T>
QCoro::Task<FanOutResult<T>> fanOut(ClientList clients, std::function<QString(const QString &)> label,
                                    PerServer<T> operation)
{
    // Sized once and never grown, because the running tasks hold pointers to its elements.
    std::vector<FanOutSlot<T>> slots(clients.size());
    std::vector<QCoro::Task<void>> running;
    for (qsizetype i = 0; i < clients.size(); ++i)
        running.push_back(runFanOutEntry<T>(clients[i].first, clients[i].second, operation, label, &slots[i]));
    co_await awaitAll(std::move(running));
    FanOutResult<T> result;
    for (qsizetype i = 0; i < clients.size(); ++i) {
        switch (slots[i].outcome) {
        case FanOutSlot<T>::succeeded:
            result.items.append(std::move(slots[i].items));
            result.succeededServerIds.add(clients[i].first);
            break;
        case FanOutSlot<T>::cancelled:
            result.cancelledServerIds.add(clients[i].first);
            break;
        default:
            result.failedServerIds.add(clients[i].first);
            break;
        }
    }
    co_return result;
}

std::function<QString(const QString &)> prefixed(const char *text)
{
    return [prefix = QString::fromUtf8(text)](const QString &serverId) { return prefix + serverId; };
}

// The flags are not exclusive: when one library answers and another fails, both `succeeded` and
// `failed` are set, and the server can then appear in both sets.
struct LibraryHubsOutcome
{
    bool cancelled = false;
    bool failed = false;
    QList<MediaHub> hubs;
    bool succeeded = false;
};

const QList<MediaKind> kDefaultHubKinds = {MediaKind::movie, MediaKind::show, MediaKind::clip, MediaKind::artist};
constexpr int kHubItemLimit = 20;
constexpr int kLibraryHubConcurrency = 3;
constexpr int kSearchItemsPerServer = 100;

// The work queue of one server's library fetches: `next` is the first library not yet taken, and
// each slot belongs to the library at the same index. The client is not owned, so the caller must
// keep it alive until the workers end.
struct LibraryHubsRun
{
    MediaServerClient *client = nullptr;
    QList<MediaLibrary> libraries;
    std::vector<QList<MediaHub>> slots;
    qsizetype next = 0;
    LibraryHubsOutcome outcome;
};

// Takes a library and moves `next` on before it awaits, so no two workers fetch the same one. With
// five libraries and three waiting workers, indexes 0, 1 and 2 are in flight, and whichever
// finishes first takes 3.
QCoro::Task<void> libraryHubsWorker(std::shared_ptr<LibraryHubsRun> run)
{
    while (run->next < run->libraries.size()) {
        const qsizetype index = run->next++;
        const MediaLibrary library = run->libraries[index];
        HubFetchDiagnostics diagnostics;
        try {
            QList<MediaHub> hubs = co_await run->client->fetchLibraryHubs(library.id, library.kind, library.name,
                                                                          kHubItemLimit, false, &diagnostics);
            // An empty answer is a success only if the diagnostics report neither failure nor
            // cancellation. Hubs that did arrive count as a success even beside a reported
            // failure.
            if (!hubs.isEmpty() || (!diagnostics.failed && !diagnostics.cancelled))
                run->outcome.succeeded = true;
            run->slots[index] = std::move(hubs);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            const QString key = library.serverId ? library.globalKey() : library.id;
            if (isCancellation(error)) {
                run->outcome.cancelled = true;
                dataAggregationServiceLog().debug(QStringLiteral("Cancelled library hub fetch for ") + key);
            } else {
                run->outcome.failed = true;
                dataAggregationServiceLog().error(QStringLiteral("Failed to fetch library hubs for ") + key,
                                                  errorText(error));
            }
        }
        // Placed after the catch so that it runs on both paths: a fetch can return normally and
        // still report a problem through the diagnostics.
        run->outcome.failed = run->outcome.failed || diagnostics.failed;
        run->outcome.cancelled = run->outcome.cancelled || diagnostics.cancelled;
    }
}

// The hubs of a server's eligible libraries, at most three requests at a
// time, in library order.
QCoro::Task<LibraryHubsOutcome> fetchLibraryHubsForClient(MediaServerClient *client, QSet<QString> hidden,
                                                          std::optional<QList<MediaLibrary>> libraries,
                                                          QList<MediaKind> kinds)
{
    // An absent list means "ask the server", while an empty one means "no libraries" and leads to
    // no request at all. Callers rely on this difference.
    if (!libraries)
        libraries = co_await client->fetchLibraries();
    auto run = std::make_shared<LibraryHubsRun>();
    run->client = client;
    for (const MediaLibrary &library : *libraries)
        if (kinds.contains(library.kind) && !library.hidden && !hidden.contains(library.globalKey()))
            run->libraries.append(library);
    // All slots exist before a worker starts, since workers write by index in any order and the
    // hubs are joined in library order afterwards.
    run->slots.resize(run->libraries.size());
    std::vector<QCoro::Task<void>> workers;
    // Two libraries start two workers. With none eligible no worker runs, and the outcome returns
    // with all its flags false.
    for (qsizetype i = 0; i < std::min<qsizetype>(kLibraryHubConcurrency, run->libraries.size()); ++i)
        workers.push_back(libraryHubsWorker(run));
    co_await awaitAll(std::move(workers));
    for (QList<MediaHub> &hubs : run->slots)
        run->outcome.hubs.append(std::move(hubs));
    co_return std::move(run->outcome);
}

// The kinds are listed in order of first appearance; a separate list holds that order because
// QHash has none. No items give "{}".
QString kindCounts(const QList<MediaItem> &items)
{
    QStringList order;
    QHash<QString, int> counts;
    for (const MediaItem &item : items) {
        const QString kind = enumName(item.kind());
        if (!counts.contains(kind))
            order.append(kind);
        ++counts[kind];
    }
    QStringList parts;
    for (const QString &kind : order)
        parts.append(kind + QLatin1Char(':') + QString::number(counts.value(kind)));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The abort controller and the client are plain pointers used by the request, so both must stay
// alive until the search ends.
QCoro::Task<QList<MediaItem>> searchOn(QString query, AbortController *abort, QSet<QString> hiddenLibraryIds,
                                       QString serverId, MediaServerClient *client)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    QList<MediaItem> items = co_await client->searchItems(query, abort, hiddenLibraryIds, kSearchItemsPerServer);
    dataAggregationServiceLog().info(QStringLiteral("Search completed on %1 in %2ms: %3 results ")
                                             .arg(serverId)
                                             .arg(stopwatch.elapsed())
                                             .arg(items.size())
                                     + kindCounts(items));
    co_return items;
}

// The server's row; its entries are observed as soon as it answers.
QCoro::Task<QList<MediaItem>> onDeckOf(MediaServerClient *client, std::optional<int> limit,
                                       std::shared_ptr<QList<ObservedItem>> observed)
{
    QList<MediaItem> items = co_await client->fetchContinueWatching(limit);
    const std::optional<QString> scope = cacheServerId(*client);
    // Recorded before hidden libraries, duplicates and the limit are applied, so the observed list
    // can hold items the row never shows. Servers add to it in the order they answer, not in
    // client order.
    for (const MediaItem &item : items)
        observed->append(ObservedItem{scope, item});
    co_return items;
}

// A failure is logged and becomes an empty answer, so the combined lookup still returns what the
// other servers found.
QCoro::Task<QList<MediaItem>> externalIdLookupOn(MediaServerClient *client, QString serverId, ExternalIds ids,
                                                 MediaKind kind, std::optional<QString> plexGuid,
                                                 std::optional<ExternalSeasonRef> season, QStringList titles,
                                                 std::optional<int> year)
{
    try {
        co_return co_await client->findByExternalIds(ids, kind, plexGuid, season, titles, year);
    } catch (...) {
        dataAggregationServiceLog().warning(QStringLiteral("External-id lookup failed on ") + serverId,
                                            errorText(std::current_exception()));
        co_return QList<MediaItem>{};
    }
}

} // namespace

namespace {
// The lookup keeps its client alive until it ends.
QCoro::Task<ExternalIds> externalIdsHeld(std::shared_ptr<MediaServerClient> client, QString targetId)
{
    co_return co_await client->fetchExternalIds(targetId);
}
} // namespace

// Both functions keep a reference to the manager, which must therefore outlive the source and
// every service or fetcher made from it.
ServerClientSource serverClientSourceOf(MultiServerManager &manager)
{
    return ServerClientSource{
            .onlineClients = [&manager] { return manager.onlineClients(); },
            .getClient = [&manager](const QString &serverId) { return manager.getClient(serverId); },
    };
}

DataAggregationService::DataAggregationService(ServerClientSource clients, LocalPlayHistory localPlayHistory)
    : m_clients(std::move(clients)), m_localPlayHistory(std::move(localPlayHistory))
{}

DataAggregationService::DataAggregationService(MultiServerManager &manager, LocalPlayHistory localPlayHistory)
    : DataAggregationService(serverClientSourceOf(manager), std::move(localPlayHistory))
{}

// No set means all online servers, while an empty set means none. Ids of servers that are not
// online are ignored and do not show up as failures.
ServerClientList DataAggregationService::clientsFor(const std::optional<QSet<QString>> &serverIds) const
{
    ClientList all = m_clients.onlineClients ? m_clients.onlineClients() : ClientList{};
    if (!serverIds)
        return all;
    ClientList chosen;
    for (const auto &entry : all)
        if (serverIds->contains(entry.first))
            chosen.append(entry);
    return chosen;
}

QCoro::Task<LibrariesAggregation>
DataAggregationService::getMediaLibrariesFromAllServers(std::optional<QSet<QString>> serverIds)
{
    const ClientList clients = clientsFor(serverIds);
    if (clients.isEmpty()) {
        dataAggregationServiceLog().warning(
                QStringLiteral("No online servers available for fetching libraries (neutral)"));
        co_return LibrariesAggregation{};
    }
    PerServer<MediaLibrary> fetch = [](QString, MediaServerClient *client) { return client->fetchLibraries(); };
    FanOutResult<MediaLibrary> result =
            co_await fanOut<MediaLibrary>(clients, prefixed("Failed neutral library fetch from "), fetch);
    co_return LibrariesAggregation{.cancelledServerIds = std::move(result.cancelledServerIds),
                                   .failedServerIds = std::move(result.failedServerIds),
                                   .libraries = std::move(result.items),
                                   .succeededServerIds = std::move(result.succeededServerIds)};
}

namespace {

// What the per-server hub workers of one call share.
struct HubsRun
{
    QSet<QString> hidden;
    bool useGlobalHubs = false;
    // Set only when global hubs are requested. Otherwise serverHubs lets each server list its own
    // libraries.
    std::optional<QHash<QString, QList<MediaLibrary>>> librariesByServer;
    ServerIdSet succeeded;
    ServerIdSet failed;
    ServerIdSet cancelled;
    // Kept beside the id sets because a global fetch can report trouble without throwing. The
    // entries are read once all workers have ended.
    QList<std::pair<QString, std::shared_ptr<HubFetchDiagnostics>>> diagnostics;
    QList<ObservedItem> observed;
};

void record(HubsRun &run, const QString &serverId, const LibraryHubsOutcome &outcome)
{
    if (outcome.succeeded)
        run.succeeded.add(serverId);
    if (outcome.failed)
        run.failed.add(serverId);
    if (outcome.cancelled)
        run.cancelled.add(serverId);
}

// Takes one of two routes. When global hubs are wanted and supported, it fetches them together
// with the hubs of the artist libraries; otherwise it fetches hubs library by library for the
// default kinds. Both routes note the server's outcome in `run` and end in the same filter.
QCoro::Task<QList<MediaHub>> serverHubs(std::shared_ptr<HubsRun> run, QString serverId, MediaServerClient *client)
{
    std::optional<QList<MediaLibrary>> libraries;
    if (run->librariesByServer)
        if (const auto found = run->librariesByServer->constFind(serverId); found != run->librariesByServer->constEnd())
            libraries = *found;
    // Read before this worker records anything of its own, while the sets hold for this server
    // only what the earlier library step put there.
    const bool libraryStepFailed = run->failed.contains(serverId) || run->cancelled.contains(serverId);

    QList<MediaHub> hubs;
    if (run->useGlobalHubs && client->capabilities().supportsGlobalHubs) {
        auto diagnostics = std::make_shared<HubFetchDiagnostics>();
        run->diagnostics.append({serverId, diagnostics});
        // A QCoro task starts running when it is created, so the global request and the music
        // request below overlap although they are awaited one after the other.
        QCoro::Task<QList<MediaHub>> global = client->fetchGlobalHubs(diagnostics.get());
        std::optional<QCoro::Task<LibraryHubsOutcome>> music;
        // The empty fallback list is deliberate: an absent one would make
        // fetchLibraryHubsForClient request the libraries again.
        if (!libraryStepFailed)
            music = fetchLibraryHubsForClient(client, run->hidden, libraries.value_or(QList<MediaLibrary>{}),
                                              QList<MediaKind>{MediaKind::artist});
        QList<MediaHub> globalHubs;
        std::exception_ptr globalError;
        // The error is held back so that the music task is still awaited and its outcome recorded
        // before this coroutine ends.
        try {
            globalHubs = co_await std::move(global);
        } catch (...) {
            globalError = std::current_exception();
            diagnostics->recordFailure(globalError);
        }
        std::optional<LibraryHubsOutcome> musicOutcome;
        if (music)
            musicOutcome = co_await std::move(*music);
        if (!globalHubs.isEmpty() || (!diagnostics->failed && !diagnostics->cancelled))
            run->succeeded.add(serverId);
        if (musicOutcome)
            record(*run, serverId, *musicOutcome);
        // Passed on so that fanOut logs it and lists the server as failed or cancelled. No hubs of
        // this server reach the result in that case.
        if (globalError)
            std::rethrow_exception(globalError);
        hubs = std::move(globalHubs);
        if (musicOutcome)
            hubs.append(musicOutcome->hubs);
    } else {
        // The server already stands in the failed or cancelled set. Going on would pass an absent
        // library list and so request the libraries a second time.
        if (run->useGlobalHubs && libraryStepFailed)
            co_return QList<MediaHub>{};
        // The task is made before it is awaited: GCC 12 destroys a temporary
        // argument of a call inside a co_await expression twice.
        std::optional<QList<MediaLibrary>> scoped = run->useGlobalHubs ? libraries : std::nullopt;
        QCoro::Task<LibraryHubsOutcome> fetching =
                fetchLibraryHubsForClient(client, run->hidden, std::move(scoped), kDefaultHubKinds);
        const LibraryHubsOutcome outcome = co_await std::move(fetching);
        // A server without eligible libraries has no flag set and still counts as succeeded: there
        // was nothing to fetch and nothing went wrong.
        if (outcome.succeeded || (!outcome.failed && !outcome.cancelled))
            run->succeeded.add(serverId);
        if (outcome.failed)
            run->failed.add(serverId);
        if (outcome.cancelled)
            run->cancelled.add(serverId);
        hubs = outcome.hubs;
    }

    // The per-library fetches already left hidden libraries out, but global hubs are not
    // restricted that way, so items are filtered here for both routes. The observed items are
    // taken from the filtered hubs.
    hubs = withoutHiddenHubItems(hubs, run->hidden, serverId);
    const std::optional<QString> scope = cacheServerId(*client);
    for (const MediaHub &hub : hubs)
        for (const MediaItem &item : hub.items)
            run->observed.append(ObservedItem{scope, item});
    co_return hubs;
}

} // namespace

QCoro::Task<HubsAggregation> DataAggregationService::getHubsFromAllServers(QSet<QString> hiddenLibraryKeys,
                                                                           bool useGlobalHubs,
                                                                           std::optional<QSet<QString>> serverIds)
{
    const ClientList clients = clientsFor(serverIds);
    if (clients.isEmpty()) {
        dataAggregationServiceLog().warning(QStringLiteral("No online servers available for fetching hubs"));
        co_return HubsAggregation{};
    }
    auto run = std::make_shared<HubsRun>();
    run->hidden = std::move(hiddenLibraryKeys);
    run->useGlobalHubs = useGlobalHubs;
    // With global hubs the libraries are fetched first, in one fan-out, and shared by the workers.
    // The failed and cancelled sets must be filled before the workers start, because serverHubs
    // reads them to decide whether to skip library hubs.
    if (useGlobalHubs) {
        const LibrariesAggregation libraries = co_await getMediaLibrariesFromAllServers(serverIds);
        QHash<QString, QList<MediaLibrary>> grouped;
        for (const MediaLibrary &library : libraries.libraries)
            if (library.serverId)
                grouped[*library.serverId].append(library);
        run->librariesByServer = std::move(grouped);
        run->failed = libraries.failedServerIds;
        run->cancelled = libraries.cancelledServerIds;
    }
    PerServer<MediaHub> worker = [run](QString serverId, MediaServerClient *client) {
        return serverHubs(run, std::move(serverId), client);
    };
    FanOutResult<MediaHub> result =
            co_await fanOut<MediaHub>(clients, prefixed("Failed to fetch hubs from server "), worker);
    for (const auto &[serverId, diagnostics] : run->diagnostics) {
        if (diagnostics->failed)
            run->failed.add(serverId);
        if (diagnostics->cancelled)
            run->cancelled.add(serverId);
    }
    // The succeeded ids come from the run and not from fanOut, which counts a worker as succeeded
    // whenever it returns without throwing, even with an empty list after a failed library step.
    // The failed and cancelled ids of both are united below, so a partly working server can be in
    // more than one set.
    HubsAggregation aggregation{.cancelledServerIds = std::move(result.cancelledServerIds),
                                .failedServerIds = std::move(result.failedServerIds),
                                .hubs = std::move(result.items),
                                .observedItems = std::move(run->observed),
                                .succeededServerIds = std::move(run->succeeded)};
    aggregation.cancelledServerIds.addAll(run->cancelled);
    aggregation.failedServerIds.addAll(run->failed);
    co_return aggregation;
}

QCoro::Task<SearchAggregation> DataAggregationService::searchAcrossServers(QString query, AbortController *abort,
                                                                           QSet<QString> hiddenLibraryKeys)
{
    if (query.trimmed().isEmpty())
        co_return SearchAggregation{};
    if (abort)
        abort->throwIfAborted();
    const ClientList clients = clientsFor(std::nullopt);
    if (clients.isEmpty())
        co_return SearchAggregation{};
    // Each server gets only the library ids hidden on it. The answers are filtered again by full
    // key below, so the result does not depend on how a client treats those ids.
    PerServer<MediaItem> search = [query, abort, hiddenLibraryKeys](QString serverId, MediaServerClient *client) {
        return searchOn(query, abort, hiddenLibraryIdsOn(serverId, hiddenLibraryKeys), serverId, client);
    };
    FanOutResult<MediaItem> result = co_await fanOut<MediaItem>(clients, prefixed("Search failed on "), search);
    // Needed a second time because fanOut turns aborted requests into cancelled entries. Without
    // it an aborted search would end like a normal one with partial results.
    if (abort)
        abort->throwIfAborted();
    SearchAggregation aggregation{.cancelledServerIds = std::move(result.cancelledServerIds),
                                  .candidates = withoutHiddenLibraries(result.items, hiddenLibraryKeys),
                                  .failedServerIds = std::move(result.failedServerIds),
                                  .items = {},
                                  .succeededServerIds = std::move(result.succeededServerIds)};
    aggregation.items = rankMediaSearchResults(aggregation.candidates, query);
    dataAggregationServiceLog().info(
            QStringLiteral("Search aggregation completed: %1 results (%2 succeeded, %3 cancelled, %4 failed) ")
                    .arg(aggregation.items.size())
                    .arg(aggregation.succeededServerIds.size())
                    .arg(aggregation.cancelledServerIds.size())
                    .arg(aggregation.failedServerIds.size())
            + kindCounts(aggregation.items));
    co_return aggregation;
}

// Captures a copy of the client function and not the service, so the returned fetcher does not
// depend on the service's lifetime. For a server without a client it returns no task, which tells
// the caller that there is nothing to wait for.
ExternalIdsFetcher DataAggregationService::externalIdsFetcher() const
{
    return [getClient = m_clients.getClient](const QString &serverId,
                                             const QString &targetId) -> std::optional<QCoro::Task<ExternalIds>> {
        std::shared_ptr<MediaServerClient> client = getClient ? getClient(serverId) : nullptr;
        if (!client)
            return std::nullopt;
        return externalIdsHeld(std::move(client), targetId);
    };
}

QCoro::Task<ContinueWatchingAggregation>
DataAggregationService::getOnDeckFromAllServers(QSet<QString> hiddenLibraryKeys, std::optional<int> limit,
                                                std::optional<QSet<QString>> serverIds)
{
    const ClientList clients = clientsFor(serverIds);
    if (clients.isEmpty())
        co_return ContinueWatchingAggregation{};
    auto observed = std::make_shared<QList<ObservedItem>>();
    // The limit goes to each server separately, so the joined list can be several times as long
    // and is cut again at the end.
    PerServer<MediaItem> onDeck = [limit, observed](QString, MediaServerClient *client) {
        return onDeckOf(client, limit, observed);
    };
    FanOutResult<MediaItem> result =
            co_await fanOut<MediaItem>(clients, prefixed("Failed on-deck fetch from "), onDeck);
    QList<MediaItem> items = withoutHiddenLibraries(result.items, hiddenLibraryKeys);
    sortByRecency(items);
    // Deduplication comes before the cut so that duplicates use up no places. With a limit of 10
    // and 12 items, 3 of them duplicates, 9 remain; cutting first could leave only 7.
    items = co_await deduplicateContinueWatching(std::move(items), externalIdsFetcher(), m_localPlayHistory);
    // A negative limit gives an empty row. The clamp to 0 matters because QList::mid takes a
    // length of -1 as "all the rest".
    if (limit && items.size() > *limit)
        items = items.mid(0, std::max(0, *limit));
    dataAggregationServiceLog().info(QStringLiteral("Fetched %1 on deck items from all servers").arg(items.size()));
    co_return ContinueWatchingAggregation{.cancelledServerIds = std::move(result.cancelledServerIds),
                                          .failedServerIds = std::move(result.failedServerIds),
                                          .items = std::move(items),
                                          .observedItems = std::move(*observed),
                                          .succeededServerIds = std::move(result.succeededServerIds)};
}

// Repeats the sort, deduplicate and cut steps on the joined list, so an incoming item can replace
// a shown one or move above it. Shown items are placed first, and on equal recency the stable sort
// keeps them ahead.
QCoro::Task<QList<MediaItem>> DataAggregationService::mergeContinueWatching(QList<MediaItem> shown,
                                                                            QList<MediaItem> incoming)
{
    QList<MediaItem> items = std::move(shown);
    items.append(std::move(incoming));
    sortByRecency(items);
    items = co_await deduplicateContinueWatching(std::move(items), externalIdsFetcher(), m_localPlayHistory);
    if (items.size() > kContinueWatchingRowLimit)
        items = items.mid(0, kContinueWatchingRowLimit);
    co_return items;
}

QCoro::Task<QList<MediaItem>>
DataAggregationService::findByExternalIdsAcrossServers(ExternalIds ids, MediaKind kind, std::optional<QString> plexGuid,
                                                       std::optional<ExternalSeasonRef> season, QStringList titles,
                                                       std::optional<int> year)
{
    // Titles and year only accompany an id: without an external id or a Plex guid no server is
    // asked.
    if (ids.isEmpty() && !plexGuid)
        co_return QList<MediaItem>{};
    const ClientList clients = clientsFor(std::nullopt);
    if (clients.isEmpty())
        co_return QList<MediaItem>{};
    std::vector<QList<MediaItem>> answers(clients.size());
    std::vector<QCoro::Task<void>> running;
    for (qsizetype i = 0; i < clients.size(); ++i) {
        // The lambda captures nothing on purpose. It is a coroutine, and captures would live in
        // the closure, which is gone after this loop pass, while parameters are kept in the
        // coroutine frame.
        auto collect = [](QCoro::Task<QList<MediaItem>> lookup, QList<MediaItem> *into) -> QCoro::Task<void> {
            *into = co_await std::move(lookup);
        };
        // The plain client pointer stays valid because `clients` holds the owning pointers until
        // all lookups have been awaited.
        running.push_back(collect(externalIdLookupOn(clients[i].second.get(), clients[i].first, ids, kind, plexGuid,
                                                     season, titles, year),
                                  &answers[i]));
    }
    co_await awaitAll(std::move(running));
    // Joined in client order, whichever server answered first, so the merge sees the same sequence
    // for the same answers.
    QList<MediaItem> found;
    for (QList<MediaItem> &answer : answers)
        found.append(std::move(answer));
    co_return mergeLibraryCopies({}, found);
}

QList<MediaItem> rankMediaSearchResults(const QList<MediaItem> &items, const QString &query)
{
    // The explicit template argument selects the template; a plain call with these arguments would
    // choose this function again and recurse without end.
    return rankMediaSearchResults<MediaItem>(items, query);
}

} // namespace zorvan
