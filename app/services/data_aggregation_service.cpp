/*
 * Filters, orders and deduplicates media lists that may come from several servers. The
 * hidden-library functions work on keys of the form server:library and return new lists.
 * Deduplication first groups items by normalised title, then looks up external ids only for titles
 * that occur more than once, and merges items that share an identity key. Each merged group keeps
 * one row, at the place of its first member, so the input should already be in the wanted order.
 * The lookups of one run share a memo; nothing is kept between runs.
 */
#include "app/services/data_aggregation_service.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/services_log.h"
#include "app/utils/app_logger.h"
#include "app/utils/shared_future.h"
#include "app/utils/task_helpers.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>

namespace zorvan {

namespace {

AppLogger log()
{
    return appLogger(lcAggregation());
}

} // namespace

// The stored exception is thrown again because its type can only be examined in a catch clause.
// The pointer must not be null.
bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MediaServerHttpException &e) {
        return e.type() == MediaServerHttpErrorType::cancelled;
    } catch (...) {
        return false;
    }
}

QList<MediaItem> withoutHiddenLibraries(const QList<MediaItem> &items, const QSet<QString> &hiddenLibraryKeys)
{
    if (hiddenLibraryKeys.isEmpty())
        return items;
    QList<MediaItem> kept;
    for (const MediaItem &item : items) {
        const std::optional<QString> key = item.libraryGlobalKey();
        // An item without a library key cannot be matched to a hidden library, so it stays
        // visible.
        if (!key || !hiddenLibraryKeys.contains(*key))
            kept.append(item);
    }
    return kept;
}

QSet<QString> hiddenLibraryIdsOn(const QString &serverId, const QSet<QString> &hiddenLibraryKeys)
{
    QSet<QString> ids;
    for (const QString &key : hiddenLibraryKeys) {
        // Splits at the first colon: for server srv1, the key srv1:7 gives 7, and srv1:a:b gives
        // a:b. A key with no colon or with nothing before it is skipped.
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        if (key.left(colon) == serverId)
            ids.insert(key.mid(colon + 1));
    }
    return ids;
}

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
            // The key is built from the serverId argument, not from the item, so the hubs passed
            // in must all belong to that server.
            if (!libraryId || !hiddenLibraryKeys.contains(serverId + QLatin1Char(':') + *libraryId))
                items.append(item);
        }
        if (items.isEmpty())
            continue;
        // The count is taken before the list is moved, since the order in which call arguments are
        // evaluated is not fixed.
        const int count = int(items.size());
        kept.append(hub.copyWith(std::move(items), count));
    }
    return kept;
}

// Newest first. The sort is stable, so items with equal keys keep their incoming order and
// repeated runs do not shuffle them.
void sortByRecency(QList<MediaItem> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const MediaItem &a, const MediaItem &b) {
        return a.recencySortKey() > b.recencySortKey();
    });
}

// Episodes, seasons and shows share one scope, so an episode can match another entry of its
// series, while a film with the same title stays apart. Other kinds have no scope and are not
// deduplicated.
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

QString normalisedTitle(const QString &title)
{
    // Compiled once and reused. Trimming and collapsing turn "  The   Office " into "the office".
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return title.trimmed().toLower().replace(whiteSpace, QStringLiteral(" "));
}

std::optional<QString> firstPresent(std::initializer_list<const std::optional<QString> *> candidates)
{
    for (const std::optional<QString> *candidate : candidates)
        if (*candidate)
            return *candidate;
    return std::nullopt;
}

} // namespace

std::optional<QString> continueWatchingTitleBucket(const MediaItem &item)
{
    const std::optional<QString> scope = continueWatchingScope(item);
    if (!scope)
        return std::nullopt;
    // An episode or season is filed under its series title where there is one: an episode "Pilot"
    // of "Lost" gives show:lost. Otherwise two series with an episode called "Pilot" would share a
    // bucket.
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

// Names the item whose external ids are looked up. Episodes and seasons point to their series, so
// different episodes of one series lead to the same ids.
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

// The order of the keys matters: deduplication tries them in turn and stops at the first match, so
// external ids come before the guid. For a show, the imdb id " TT0386676 " gives
// show:imdb:tt0386676.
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
        // An episode's guid names the episode and not its series, so it gets its own prefix and
        // cannot match a key of the series.
        const QString prefix = item.isEpisode() ? QStringLiteral("episode") : *scope;
        add(prefix + QStringLiteral(":guid:") + *guid);
    }
    return keys;
}

namespace {

// One run's lookups, one per target, shared while in flight.
using ExternalIdsMemo = std::map<QString, SharedFuture<ExternalIds>>;

// The arguments are held by value because the coroutine outlives the loop pass that starts it. The
// result goes through the pointer, so the target must stay in place until the lookup ends. If the
// lookup fails, the item can still be matched by its guid.
QCoro::Task<void> resolveIdentityKeys(MediaItem item, ExternalIdsFetcher fetch, std::shared_ptr<ExternalIdsMemo> memo,
                                      QStringList *keys)
{
    std::optional<ExternalIds> ids;
    const std::optional<QString> &serverId = item.serverId();
    const std::optional<QString> target = continueWatchingIdentityTarget(item);
    if (continueWatchingScope(item) && serverId && target && !target->isEmpty()) {
        try {
            // Two episodes of series 42 on srv1 both use srv1:42 and therefore share one request.
            const QString memoKey = *serverId + QLatin1Char(':') + *target;
            auto found = memo->find(memoKey);
            if (found == memo->end()) {
                std::optional<QCoro::Task<ExternalIds>> request = fetch(*serverId, *target);
                // The entry is stored before the wait below, so the next item finds the request
                // while it is still in progress. When fetch returns no request, nothing is stored.
                if (request)
                    found = memo->emplace(memoKey, share(std::move(*request))).first;
            }
            if (found != memo->end()) {
                const SharedFuture<ExternalIds> pending = found->second;
                ids = co_await pending;
            }
        } catch (...) {
            log().debug(QStringLiteral("Failed to resolve Continue Watching identity for ") + item.globalKey(),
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
        qint64 score = history.value(members[i].globalKey(), 0);
        // A play recorded for the series counts too, so a member can win although this very
        // episode was not played here.
        if (const std::optional<QString> series = members[i].seriesGlobalKey())
            score = std::max(score, history.value(*series, 0));
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

QCoro::Task<QList<MediaItem>> deduplicateContinueWatching(QList<MediaItem> items, ExternalIdsFetcher fetchExternalIds,
                                                          LocalPlayHistory localPlayHistory)
{
    if (items.size() < 2)
        co_return items;

    QList<std::optional<QString>> buckets;
    // For the buckets show:lost, movie:heat, show:lost, the first and third items are ambiguous.
    // The film needs no lookup and passes through unchanged.
    QHash<QString, int> bucketCounts;
    for (const MediaItem &item : items) {
        buckets.append(continueWatchingTitleBucket(item));
        if (buckets.last())
            ++bucketCounts[*buckets.last()];
    }
    const auto ambiguous = [&](qsizetype i) { return buckets[i] && bucketCounts.value(*buckets[i]) > 1; };
    bool anyAmbiguous = false;
    for (qsizetype i = 0; i < items.size(); ++i)
        anyAmbiguous = anyAmbiguous || ambiguous(i);
    if (!anyAmbiguous)
        co_return items;

    // Every ambiguous item's keys, looked up together over one memo.
    QList<QStringList> keys(items.size());
    auto memo = std::make_shared<ExternalIdsMemo>();
    std::vector<QCoro::Task<void>> lookups;
    // The lookups hold pointers into keys, which already has its full size and must not be resized
    // or copied before they have finished.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (ambiguous(i))
            lookups.push_back(resolveIdentityKeys(items[i], fetchExternalIds, memo, &keys[i]));
    co_await awaitAll(std::move(lookups));

    QList<MediaItem> output;
    QList<QList<MediaItem>> groups;
    QList<qsizetype> groupPositions;
    QHash<QString, qsizetype> groupByKey;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A shared title alone is not enough to merge: an item for which no identity key was found
        // keeps its own row.
        if (!ambiguous(i) || keys[i].isEmpty()) {
            output.append(items[i]);
            continue;
        }
        std::optional<qsizetype> joined;
        // Only the keys of a group's first member are entered in groupByKey, so a later item joins
        // by sharing one of those.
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
        // Remembers the output row of the group, which differs from the item index once earlier
        // items have been merged.
        groupPositions.append(output.size());
        for (const QString &key : keys[i])
            groupByKey.insert(key, group);
        output.append(items[i]);
    }

    if (!groups.isEmpty()) {
        QHash<QString, qint64> history;
        // The history is read once and only when there are groups. Without it every score is 0 and
        // the first member keeps the row.
        if (localPlayHistory)
            history = localPlayHistory();
        for (qsizetype g = 0; g < groups.size(); ++g)
            if (groups[g].size() > 1)
                output[groupPositions[g]] = groups[g][preferLocallyLastPlayed(groups[g], history)];
    }
    co_return output;
}

} // namespace zorvan
