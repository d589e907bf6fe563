// PlexClient browse: libraries, hubs and continue watching; items, children,
// pages and extras; music; library folders; sorts, filters, jump letters and
// image URLs.

#include "app/services/plex/plex_client.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/items/episode_collection.h"
#include "app/services/jellyfin/library_query_translator.h"
#include "app/services/plex/plex_mappers.h"
#include "app/services/services_log.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/http/media_server_retry.h"
#include "app/utils/http/plex_url_helper.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/plex_cache_parser.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/plex/plex_library_section_utils.h"
#include "app/utils/text/optional_text.h"

#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace zorvan {

namespace {

// The smallest page fetchMoreHubItemsPage asks the server for, and the fixed page of
// fetchPlayableDescendantsPage whatever count its caller names.
constexpr int kPageSize = 200;
constexpr int kHubItemCount = 20;
constexpr int kRelatedHubItemCount = 10;
constexpr qint64 kLibraryHubDeadlineMs = 20'000;
constexpr qint64 kGlobalHubDeadlineMs = 15'000;
constexpr qint64 kRelatedHubDeadlineMs = 20'000;
constexpr qint64 kContinueWatchingDeadlineMs = 15'000;
// Album ids put into one metadata request: 250 albums make three requests, of 100, 100 and 50 ids.
constexpr int kDiscographyChunk = 100;
// Cuts the mix on the client, after the play queue has arrived; the queue request itself carries
// no limit.
constexpr int kInstantMixLimit = 100;
constexpr int kAlbumType = 9;
constexpr int kTrackType = 10;

AppLogger plexClientBrowseLog()
{
    return appLogger(lcServers());
}

// Which item types a hub keeps.
enum class HubFilter { video, videoOrMusic, videoOrCollection };

// The four video types pass under every filter, so the switch only decides what a filter accepts
// beyond them: "artist" passes videoOrMusic alone, "collection" passes videoOrCollection alone.
// The type is lowered first, so "Movie" counts as "movie", and an item without a type is refused.
bool passesHubFilter(HubFilter filter, const std::optional<QString> &type)
{
    if (!type)
        return false;
    const QString t = type->toLower();
    if (t == QLatin1String("movie") || t == QLatin1String("show") || t == QLatin1String("season")
        || t == QLatin1String("episode"))
        return true;
    switch (filter) {
    case HubFilter::video:
        return false;
    case HubFilter::videoOrMusic:
        return t == QLatin1String("artist") || t == QLatin1String("album") || t == QLatin1String("track");
    case HubFilter::videoOrCollection:
        return t == QLatin1String("collection");
    }
    return false;
}

// The paged hub reads do not go through processHubResponse, so they use this to drop what is not
// video themselves.
bool isVideoMetadata(const PlexMetadataDto &item)
{
    return passesHubFilter(HubFilter::video, item.type);
}

// An item without a type matches nothing, so callers need no separate check for it.
bool typeIs(const PlexMetadataDto &item, QLatin1String type)
{
    return item.type && item.type->compare(type, Qt::CaseInsensitive) == 0;
}

// Narrows the 64-bit id of the JSON readers to the int that records and requests carry. An absent
// id stays absent, which lets callers fall back to the next source with a plain test.
std::optional<int> toSectionId(const std::optional<qint64> &id)
{
    return id ? std::optional<int>(int(*id)) : std::nullopt;
}

// The items per hub a hub request asks for ("count"), if it does.
std::optional<qsizetype> plexAskedHubCount(const QueryParameters &query)
{
    // Reading the limit back from the query keeps the cap of the parse equal to what was asked:
    // the 20 sent for library hubs comes back as 20, and a query without "count" gives none.
    for (const auto &[key, value] : query) {
        if (key == QLatin1String("count"))
            return value.integer();
    }
    return std::nullopt;
}

// What a hub answer is parsed with, copied to the worker.
struct HubParse
{
    JsonValue data;
    QString serverId;
    std::optional<QString> serverName;
    // The last resort for the section: a hub's own value wins, then the container's, then this
    // one. The title below follows the same order.
    std::optional<int> sectionId;
    std::optional<QString> sectionTitle;
    HubFilter filter = HubFilter::video;
    // Must be set before processHubResponse runs, since it is dereferenced for each hub parsed. It
    // points at the client's texts and is no copy, so those have to outlive the worker's run.
    const i18n::Translations *texts = nullptr;
    // The items asked for per hub ("count"); none: answer_bounds::kMaxNestedEntries.
    std::optional<qsizetype> itemsPerHub;
};

// The hubs of an answer with their library section, keeping only the items
// the filter accepts; a hub without such items is left out, and an entry
// that fails to read is dropped alone. A pure function of its input.
QList<PlexHubDto> processHubResponse(const HubParse &input)
{
    QList<PlexHubDto> hubs;
    // An answer without a container object, or with a container that has no hubs, gives an empty
    // list and no error.
    const JsonValue container = input.data.member("MediaContainer");
    if (!container.isObject())
        return hubs;
    const JsonValue entries = container.member("Hub");
    if (entries.isNull())
        return hubs;
    // Worked out once for the whole answer, as the default for hubs that name no section of their
    // own.
    std::optional<int> answerSection = toSectionId(plexLibrarySectionIdFromJson(container));
    if (!answerSection)
        answerSection = input.sectionId;
    std::optional<QString> answerTitle = plexLibrarySectionTitleFromJson(container);
    if (!answerTitle)
        answerTitle = input.sectionTitle;
    // A server answers no more hubs, and no more items in a hub, than these.
    const qsizetype itemsPerHub =
            std::min(answer_bounds::entriesToTake(input.itemsPerHub), answer_bounds::kMaxNestedEntries);
    qsizetype answeredHubs = 0;
    qsizetype droppedItems = 0;
    json_view::forEachFlexible(entries, [&](const JsonValue &entry) {
        // The counter goes on rising past the bound, so the log after the loop can tell how many
        // hubs were answered. The return leaves only this callback; later entries still come
        // through and are skipped the same way.
        if (answeredHubs++ >= answer_bounds::kMaxNestedEntries)
            return;
        try {
            PlexHubDto hub = PlexHubDto::fromJson(entry, input.serverId, input.serverName, *input.texts);
            // With 20 items asked for and 50 answered, the first 20 stay and 30 are counted as
            // dropped. The cut comes before the type filter, so a hub can end up with fewer than
            // 20 items even when the server sent more.
            if (hub.items.size() > itemsPerHub) {
                droppedItems += hub.items.size() - itemsPerHub;
                hub.items.resize(itemsPerHub);
            }
            // The hub's own section takes precedence over the one of the whole answer, since one
            // answer can hold hubs of several libraries.
            std::optional<int> section = toSectionId(plexLibrarySectionIdFromJson(entry));
            if (!section)
                section = answerSection;
            std::optional<QString> title = plexLibrarySectionTitleFromJson(entry);
            if (!title)
                title = answerTitle;
            QList<PlexMetadataDto> kept;
            for (PlexMetadataDto &item : hub.items) {
                if (!passesHubFilter(input.filter, item.type))
                    continue;
                // With neither a section nor a title known there is nothing to write, and the
                // record stays as it was parsed.
                if (section || title)
                    item = plexMetadataWithLibrarySection(std::move(item), section, title);
                kept.append(std::move(item));
            }
            // Returns from the callback for this hub alone. It also happens when the hub had items
            // but none of an accepted type.
            if (kept.isEmpty())
                return;
            // The loop moved the accepted records out of hub.items, so the whole list is replaced
            // before the hub is used again.
            hub.items = std::move(kept);
            hub.serverId = input.serverId;
            // Only a known name is written; otherwise the name the hub came with would be
            // overwritten with none.
            if (input.serverName)
                hub.serverName = input.serverName;
            hubs.append(std::move(hub));
        } catch (...) {
            // A malformed hub is dropped; the others stay.
            appLogger(lcServers())
                    .debug(QStringLiteral("Dropped a malformed hub"), errorText(std::current_exception()));
        }
    });
    if (answeredHubs > answer_bounds::kMaxNestedEntries)
        answer_bounds::logDroppedEntries(appLogger(lcServers()), QStringLiteral("Plex hubs"),
                                         answer_bounds::kMaxNestedEntries, answeredHubs);
    // One warning for the whole answer, with the dropped items of all its hubs added up, in place
    // of one line per hub.
    if (droppedItems > 0)
        appLogger(lcServers())
                .warning(QStringLiteral("Plex hubs: %1 items past the %2 asked for per hub are dropped")
                                 .arg(droppedItems)
                                 .arg(itemsPerHub));
    return hubs;
}

// Maps one to one and keeps the order, so a page has the same size before and after; the total and
// offset handed on beside it stay right.
QList<MediaItem> mapItems(const QList<PlexMetadataDto> &records)
{
    QList<MediaItem> items;
    items.reserve(records.size());
    for (const PlexMetadataDto &record : records)
        items.append(mapPlexItem(record));
    return items;
}

// Percent-encoded text is plain ASCII, so the Latin-1 conversion loses nothing.
QString encodeComponent(const QString &text)
{
    return QString::fromLatin1(encodeUriComponent(text));
}

} // namespace

// ---- libraries

QCoro::Task<QList<MediaLibrary>> PlexClient::fetchLibraries()
{
    // Libraries the provider state already holds are served without a request. An empty list there
    // counts as not known yet, so a server that really has none is asked again on each call.
    QList<PlexLibraryDto> libraries = m_providers->state().libraries;
    if (libraries.isEmpty()) {
        const MediaServerResponse response = co_await m_requests->getWithFailover(QStringLiteral("/library/sections"));
        // Each library is stamped with this client's server id and name, as several servers can
        // have a section of the same number.
        const std::function<PlexLibraryDto(const JsonValue &)> parse = [this](const JsonValue &entry) {
            return PlexLibraryDto::fromJson(entry).copyWith(m_serverId, m_serverName);
        };
        libraries = plexDirectoryList(response, parse, answer_bounds::kMaxLibraries);
    }
    QList<MediaLibrary> result;
    result.reserve(libraries.size());
    for (const PlexLibraryDto &library : libraries)
        result.append(PlexMappers::mediaLibrary(library));
    co_return result;
}

// ---- hubs

namespace {

// Describes one hub call to requestHubs and fetchHubs. `label` goes only into the error text of
// fetchHubs, so fetchContinueWatching, which calls requestHubs directly, leaves it empty;
// `operation` names the call to the retry helper. The section members are fallbacks for the parse
// and are not sent to the server.
struct HubRequest
{
    qint64 deadlineMs = 0;
    QString label;
    QString operation;
    QString path;
    QueryParameters query;
    // Not owned and may be null. When set, it must live until the fetch has ended, as a failure is
    // recorded in it only then.
    HubFetchDiagnostics *diagnostics = nullptr;
    HubFilter filter = HubFilter::video;
    std::optional<int> sectionId;
    std::optional<QString> sectionTitle;
};

} // namespace

// The hub answer of a request through the transient-call retry, never moving
// the endpoint, with what its parse needs.
static QCoro::Task<HubParse> requestHubs(PlexClient &client, HubRequest request)
{
    // Path and query are copied into the callable because the retry may invoke it more than once,
    // and `request` is still read after it. The timeout and the abort controller are handed in for
    // each attempt by the retry helper, not taken from the request.
    std::function<QCoro::Task<MediaServerResponse>(qint64, AbortController &)> attempt =
            [&client, path = request.path, query = request.query](qint64 timeoutMs, AbortController &abort) {
                PlexGetOptions options;
                options.queryParameters = query;
                options.timeoutMs = timeoutMs;
                options.abort = &abort;
                options.allowEndpointFailover = false;
                return client.requests().getWithFailover(path, std::move(options));
            };
    const MediaServerResponse response = co_await retryTransientMediaServerCall<MediaServerResponse>(
            std::move(attempt), request.deadlineMs, request.operation);
    // The texts build their groups on first use: build the one the parse reads
    // here, so a worker only reads.
    client.texts().common();
    // The result carries what the worker needs, so the parse does not go back to the client
    // object. An empty server name becomes none, which keeps processHubResponse from overwriting a
    // hub's name with an empty text.
    co_return HubParse{.data = response.data.json(),
                       .serverId = client.serverId().value(),
                       .serverName = client.serverName().isEmpty() ? std::nullopt
                                                                   : std::optional<QString>(client.serverName()),
                       .sectionId = request.sectionId,
                       .sectionTitle = request.sectionTitle,
                       .filter = request.filter,
                       .texts = &client.texts(),
                       .itemsPerHub = plexAskedHubCount(request.query)};
}

// The hubs of a request, parsed and mapped on a worker; a failure is recorded
// and logged and gives no hubs.
static QCoro::Task<QList<MediaHub>> fetchHubs(PlexClient &client, HubRequest request)
{
    // Both are taken out first, because `request` is moved into requestHubs and the catch block
    // still needs them.
    HubFetchDiagnostics *diagnostics = request.diagnostics;
    const QString label = request.label;
    try {
        const HubParse parse = co_await requestHubs(client, std::move(request));
        // Captures the parse input by value, so the job does not refer to this coroutine's frame.
        // Mapping is done in the same job, which leaves only finished hubs to hand back.
        const auto work = [parse] {
            const QList<PlexHubDto> hubs = processHubResponse(parse);
            QList<MediaHub> mapped;
            mapped.reserve(hubs.size());
            for (const PlexHubDto &hub : hubs)
                mapped.append(PlexMappers::mediaHub(hub));
            return mapped;
        };
        // Awaited inside the try block, so an exception from the worker is recorded and logged
        // just like one from the request.
        co_return co_await runInPool(work);
    } catch (...) {
        if (diagnostics)
            diagnostics->recordFailure(std::current_exception());
        plexClientBrowseLog().error(
                QStringLiteral("Failed to get %1: %2").arg(label, errorText(std::current_exception())));
    }
    co_return QList<MediaHub>{};
}

// The kind, the number and the flag without names have no effect here: the request asks for
// kHubItemCount items per hub in any case. The section number is derived from the library id and
// goes, with the title, to hubs whose answer names neither. A failure gives an empty list; a
// caller that must tell it from a library without hubs has to pass `diagnostics`.
QCoro::Task<QList<MediaHub>> PlexClient::fetchLibraryHubs(QString libraryId, MediaKind, QString libraryTitle,
                                                          std::optional<int>, bool, HubFetchDiagnostics *diagnostics)
{
    HubRequest request{.deadlineMs = kLibraryHubDeadlineMs,
                       .label = QStringLiteral("library hubs"),
                       .operation = QStringLiteral("Plex library hubs"),
                       .path = QStringLiteral("/hubs/sections/") + encodePathSegment(libraryId),
                       .query = {{QStringLiteral("count"), kHubItemCount}, {QStringLiteral("includeGuids"), 1}},
                       .diagnostics = diagnostics,
                       .filter = HubFilter::videoOrMusic,
                       .sectionId = plexLibrarySectionNumber(libraryId),
                       .sectionTitle = libraryTitle};
    co_return co_await fetchHubs(*this, std::move(request));
}

QCoro::Task<QList<MediaHub>> PlexClient::fetchGlobalHubs(HubFetchDiagnostics *diagnostics)
{
    // The promoted hub key is preferred, then the home hub key, then the general hub path, so a
    // server whose provider state names neither still answers. No section fallback is set, since
    // these hubs can span libraries.
    const QString path = m_providers->state().promotedHubKey.value_or(
            m_providers->state().homeHubKey.value_or(QStringLiteral("/hubs")));
    HubRequest request{.deadlineMs = kGlobalHubDeadlineMs,
                       .label = QStringLiteral("global hubs"),
                       .operation = QStringLiteral("Plex global hubs"),
                       .path = path,
                       .query = {{QStringLiteral("count"), kHubItemCount}, {QStringLiteral("includeGuids"), 1}},
                       .diagnostics = diagnostics,
                       .filter = HubFilter::video};
    co_return co_await fetchHubs(*this, std::move(request));
}

// Takes no diagnostics, so a failure shows to the caller only as an empty list and otherwise in
// the log. This is the one hub request here that lets collections through.
QCoro::Task<QList<MediaHub>> PlexClient::fetchRelatedHubs(QString itemId)
{
    HubRequest request{.deadlineMs = kRelatedHubDeadlineMs,
                       .label = QStringLiteral("related hubs"),
                       .operation = QStringLiteral("Plex related hubs"),
                       .path = QStringLiteral("/hubs/metadata/") + encodePathSegment(itemId)
                               + QStringLiteral("/related"),
                       .query = {{QStringLiteral("count"), kRelatedHubItemCount}},
                       .filter = HubFilter::videoOrCollection};
    co_return co_await fetchHubs(*this, std::move(request));
}

// Gives the whole hub at once; fetchMoreHubItemsPage is the way to read a slice of it.
QCoro::Task<QList<MediaItem>> PlexClient::fetchMoreHubItems(QString hubKey)
{
    co_return co_await fetchHubContent(std::move(hubKey));
}

// Reads the pages to the end and only then filters for video. An exception out of the walk gives
// an empty list, not the pages read so far.
QCoro::Task<QList<MediaItem>> PlexClient::fetchHubContent(QString hubKey)
{
    try {
        const std::optional<int> section = plexLibrarySectionNumber(hubKey);
        PlexPageFetcher page = [this, hubKey, section](int start, int size, QPointer<AbortController> abort) {
            return m_requests->fetchPaginatedList(hubKey, abort, size, start, section);
        };
        const QList<PlexMetadataDto> records = co_await m_requests->fetchAllPages(std::move(page));
        QList<MediaItem> items;
        for (const PlexMetadataDto &record : records) {
            if (isVideoMetadata(record))
                items.append(mapPlexItem(record));
        }
        co_return items;
    } catch (...) {
        plexClientBrowseLog().error(QStringLiteral("Failed to get hub content"), errorText(std::current_exception()));
    }
    co_return QList<MediaItem>{};
}

// `count` and `offset` are in video items, while the server's offset counts every entry of the
// hub. The two can't be converted into each other, so each call walks from the start of the hub
// and skips the first `offset` videos. A later page therefore costs more requests than an early
// one. Unlike fetchHubContent, errors reach the caller.
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchMoreHubItemsPage(QString hubKey, int count, int offset,
                                                                      AbortController *abort)
{
    // Asks for at least kPageSize entries, since some may be dropped as not video: a count of 50
    // asks for 200, a count of 300 asks for 300.
    const int requestSize = std::max(count, kPageSize);
    const std::optional<int> section = plexLibrarySectionNumber(hubKey);
    // Becomes null if the controller is destroyed while this coroutine is suspended, where a raw
    // pointer would dangle on the next page.
    const QPointer<AbortController> abortHandle(abort);
    QList<PlexMetadataDto> result;
    int seen = 0;
    int serverOffset = 0;
    bool finished = false;
    PageWalkGuard guard(QStringLiteral("Plex hub page ") + hubKey);
    while (result.size() < count && !finished) {
        // A refusal by the guard ends the walk as if the hub were exhausted, which bounds the loop
        // when a server's answers never reach their stated total.
        if (!guard.mayFetch(serverOffset)) {
            finished = true;
            break;
        }
        const PlexContentPage page =
                co_await m_requests->fetchPaginatedList(hubKey, abortHandle, requestSize, serverOffset, section);
        const std::optional<QString> firstKey =
                page.items.isEmpty() ? std::nullopt : std::optional<QString>(page.items.first().ratingKey);
        const PageWalkStep step = guard.check(requestSize, page.items.size(), firstKey);
        // dropAndStop leaves before the page's items are counted, so they show up neither in the
        // result nor in the total. keepAndStop lets them through and ends the walk further down.
        if (step == PageWalkStep::dropAndStop) {
            finished = true;
            break;
        }
        for (const PlexMetadataDto &item : page.items) {
            if (!isVideoMetadata(item))
                continue;
            // Videos beyond `count` are not taken but still counted below, so that `seen` is the
            // true number of videos if this turns out to be the last page.
            if (seen >= offset && result.size() < count)
                result.append(item);
            ++seen;
        }
        // Advances by the entries received, not by the videos kept, because that is what the
        // server's offset counts. An empty page would not advance it at all and so has to end the
        // walk.
        serverOffset += int(page.items.size());
        if (page.items.isEmpty() || serverOffset >= page.totalSize || step == PageWalkStep::keepAndStop)
            finished = true;
    }
    // Exact only when the walk reached the end; otherwise one more than is known, to tell the
    // caller that there may be more. With offset 100, count 50 and a first page of 200 entries,
    // 150 of them videos, out of 500, the result holds videos 100 to 149 and the total is 100 + 50
    // + 1 = 151. Had the hub ended with that page, the total would be 150.
    const int total = finished ? seen : offset + int(result.size()) + 1;
    co_return LibraryPage<MediaItem>{mapItems(result), total, offset};
}

// ---- continue watching

namespace {

// One episode per show: a later episode with progress takes the place of an
// earlier one without.
QList<PlexMetadataDto> dedupeShows(const QList<PlexMetadataDto> &items)
{
    QList<PlexMetadataDto> kept;
    // Maps a show's key to the index of its episode in `kept`. The indexes stay valid because that
    // list only grows at the end and replacements happen in place.
    QHash<QString, qsizetype> episodeOfShow;
    for (const PlexMetadataDto &item : items) {
        // Movies, and episodes that don't name their show, are not compared with anything and are
        // all kept.
        if (typeIs(item, QLatin1String("episode")) && item.grandparentRatingKey) {
            const auto existing = episodeOfShow.constFind(*item.grandparentRatingKey);
            if (existing != episodeOfShow.cend()) {
                PlexMetadataDto &previous = kept[*existing];
                // The replacement takes over the earlier episode's place. Given episode 3 without
                // progress, a movie, then episode 4 of the same show with progress, the result is
                // episode 4, then the movie. If both episodes have progress, or neither has, the
                // first one stays.
                if (!previous.viewOffset && item.viewOffset)
                    previous = item;
                continue;
            }
            episodeOfShow.insert(*item.grandparentRatingKey, kept.size());
        }
        kept.append(item);
    }
    return kept;
}

} // namespace

// Calls requestHubs directly and not fetchHubs, for two reasons visible below: errors are to reach
// the caller, and the merging and logo steps need the Plex records, which are mapped to media
// items only at the end.
QCoro::Task<QList<MediaItem>> PlexClient::fetchContinueWatching(std::optional<int> limit)
{
    const std::optional<QString> continueKey = m_providers->state().continueWatchingHubKey;
    HubRequest request{.deadlineMs = kContinueWatchingDeadlineMs,
                       .operation = QStringLiteral("Plex continue watching hubs"),
                       .path = continueKey.value_or(QStringLiteral("/hubs")),
                       .filter = HubFilter::video};
    // Limits each hub, not the merged list, so the result can hold more than `limit` items.
    // Without a limit no "count" is sent, and the parse falls back to its general bound.
    if (limit)
        request.query.append({QStringLiteral("count"), *limit});
    request.query.append({QStringLiteral("includeGuids"), 1});
    // The general hub path can answer with other hubs as well, so the two wanted ones are named. A
    // dedicated key already points at the right hub and needs no such filter.
    if (!continueKey)
        request.query.append({QStringLiteral("identifier"), QStringLiteral("home.continue,home.ondeck")});
    const HubParse parse = co_await requestHubs(*this, std::move(request));
    const auto work = [parse] { return processHubResponse(parse); };
    const QList<PlexHubDto> hubs = co_await runInPool(work);
    QList<PlexMetadataDto> items;
    // Hubs are joined in the order of the answer, which gives an item of an earlier hub precedence
    // when the shows are deduplicated.
    for (const PlexHubDto &hub : hubs)
        items.append(hub.items);
    items = dedupeShows(items);
    // Runs after the deduplication, so no logo is looked up for an episode that has been dropped.
    items = co_await backfillMissingLogos(std::move(items));
    co_return mapItems(items);
}

// Fills in logos of seasons and episodes from their show. This is an extra: a failed lookup is
// logged and the items are returned, so continue watching does not fail over a missing logo. Order
// and number of the items don't change.
QCoro::Task<QList<PlexMetadataDto>> PlexClient::backfillMissingLogos(QList<PlexMetadataDto> items)
{
    QStringList keys;
    // `keys` holds each show once, in the order first met, while this maps a show to all its
    // places in `items`. Two seasons of show 42 at indexes 0 and 3 give one key and the places 0
    // and 3.
    QHash<QString, QList<qsizetype>> positions;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PlexMetadataDto &item = items.at(i);
        if (item.clearLogo && !item.clearLogo->isEmpty())
            continue;
        std::optional<QString> key;
        // The show is two levels above an episode and one above a season. Other types get no key
        // and keep what they have.
        if (typeIs(item, QLatin1String("episode")))
            key = item.grandparentRatingKey;
        else if (typeIs(item, QLatin1String("season")))
            key = item.parentRatingKey;
        if (!key || key->isEmpty())
            continue;
        if (!positions.contains(*key))
            keys.append(*key);
        positions[*key].append(i);
    }
    if (keys.isEmpty())
        co_return items;
    try {
        PlexGetOptions options;
        // A failure of this optional lookup must not move the client to another endpoint.
        options.allowEndpointFailover = false;
        // One request serves all shows: the keys are joined with commas into a single path
        // segment, so 42 and 57 are asked for together.
        const MediaServerResponse response = co_await m_requests->getWithFailover(
                QStringLiteral("/library/metadata/") + encodePathSegment(keys.join(QLatin1Char(','))), options);
        QHash<QString, QString> logos;
        if (const std::optional<JsonValue> container = plexMediaContainer(response)) {
            // Logos are collected by rating key and not by position, so it doesn't matter if the
            // server answers in another order or leaves a show out.
            container->member("Metadata").forEachElement([&](const JsonValue &entry) {
                const std::optional<QString> key = json_view::textOf(entry.member("ratingKey"));
                const PlexMetadataDto parsed = PlexMetadataDto::fromJsonWithImages(entry);
                if (key && !key->isEmpty() && parsed.clearLogo && !parsed.clearLogo->isEmpty())
                    logos.insert(*key, *parsed.clearLogo);
            });
        }
        for (const QString &key : std::as_const(keys)) {
            const auto logo = logos.constFind(key);
            if (logo == logos.cend())
                continue;
            PlexMetadataDto::Changes changes;
            changes.clearLogo = *logo;
            // Writes by index, which works because `items` has been neither resized nor reordered
            // since the places were noted.
            for (const qsizetype position : positions.value(key))
                items[position] = items.at(position).copyWith(changes);
        }
    } catch (...) {
        plexClientBrowseLog().debug(QStringLiteral("Failed to backfill continue-watching logos"),
                                    errorText(std::current_exception()));
    }
    co_return items;
}

// ---- items

namespace {

// Shared by both metadata reads, so an item comes with the same chapters, markers, file checks and
// streams either way; only the on-deck request differs.
QueryParameters itemParameters(bool onDeck)
{
    QueryParameters parameters{{QStringLiteral("includeChapters"), 1},
                               {QStringLiteral("includeMarkers"), 1},
                               {QStringLiteral("checkFiles"), 1},
                               {QStringLiteral("includeStreams"), 1}};
    if (onDeck)
        parameters.append({QStringLiteral("includeOnDeck"), 1});
    return parameters;
}

// Stays false for an error that is not an HTTP answer, such as a lost connection, so callers
// rethrow it and don't report the item as missing.
bool isNotFound(const std::exception_ptr &error)
{
    bool notFound = false;
    visitError<MediaServerHttpException>(
            error, [&](const MediaServerHttpException &http) { notFound = http.statusCode() == 404; });
    return notFound;
}

} // namespace

// Reads one item through fetchWithCacheFallback, with one parser for a live response and one for
// the cached JSON. `shouldFallback` is passed on to decide which errors may be answered from the
// cache. None means that the answer held no metadata entry; an error that the cache doesn't cover
// is thrown.
QCoro::Task<std::optional<PlexMetadataDto>>
PlexClient::getMetadataWithImages(QString itemId, std::function<bool(const std::exception_ptr &)> shouldFallback)
{
    const QString path = QStringLiteral("/library/metadata/") + encodePathSegment(itemId);
    CachedFetch<std::optional<PlexMetadataDto>, MediaServerResponse> fetch;
    // The bare path, without the query. getMetadataWithImagesAndOnDeck sets the same path, so both
    // reads refer to the same cached item.
    fetch.path = path;
    fetch.networkCall = [this, path]() {
        MediaServerRequestOptions options;
        options.queryParameters = itemParameters(false);
        return m_requests->http().get(path, std::move(options));
    };
    fetch.responseParser = [this](const MediaServerResponse &response) -> std::optional<PlexMetadataDto> {
        const std::optional<JsonValue> entry = plexFirstMetadataJson(response);
        if (!entry)
            return std::nullopt;
        const std::optional<JsonValue> container = plexMediaContainer(response);
        // The entry's own section and title win over the container's, and each is looked up
        // separately, so the id can come from one and the title from the other.
        std::optional<qint64> section = plexLibrarySectionIdFromJson(*entry);
        if (!section && container)
            section = plexLibrarySectionIdFromJson(*container);
        std::optional<QString> title = plexLibrarySectionTitleFromJson(*entry);
        if (!title && container)
            title = plexLibrarySectionTitleFromJson(*container);
        return m_requests->tagMetadataWithLibrary(PlexMetadataDto::fromJsonWithImages(*entry), toSectionId(section),
                                                  title);
    };
    fetch.cacheParser = [this](const Json &cached) {
        return m_requests->parseMetadataWithImagesFromCachedResponse(cached);
    };
    co_return co_await fetchWithCacheFallback(std::move(fetch), std::nullopt, std::move(shouldFallback));
}

// Turns a 404 into none, so a caller can tell an item that doesn't exist from a server that can't
// be reached, which still throws.
QCoro::Task<std::optional<MediaItem>> PlexClient::fetchItem(QString itemId)
{
    try {
        const std::optional<PlexMetadataDto> record =
                co_await getMetadataWithImages(std::move(itemId), &shouldFallbackPlexItemLookup);
        if (!record)
            co_return std::nullopt;
        co_return mapPlexItem(*record);
    } catch (...) {
        if (!isNotFound(std::current_exception()))
            throw;
    }
    co_return std::nullopt;
}

// Same read as getMetadataWithImages, with the next episode to watch asked for in the same
// request. The cache keeps only the item's side of it, as the cache parser below shows.
QCoro::Task<PlexClient::MetadataWithOnDeck> PlexClient::getMetadataWithImagesAndOnDeck(QString itemId)
{
    const QString path = QStringLiteral("/library/metadata/") + encodePathSegment(itemId);
    CachedFetch<MetadataWithOnDeck, MediaServerResponse> fetch;
    fetch.path = path;
    fetch.networkCall = [this, path]() {
        MediaServerRequestOptions options;
        options.queryParameters = itemParameters(true);
        return m_requests->http().get(path, std::move(options));
    };
    fetch.responseParser = [this](const MediaServerResponse &response) {
        MetadataWithOnDeck result;
        const std::optional<JsonValue> container = plexMediaContainer(response);
        const std::optional<JsonValue> entry = plexFirstMetadataJson(response);
        if (!entry)
            return result;
        // Starts from the container's values and lets the entry's own replace them, the same
        // precedence as in getMetadataWithImages.
        std::optional<int> section = container ? toSectionId(plexLibrarySectionIdFromJson(*container)) : std::nullopt;
        std::optional<QString> title = container ? plexLibrarySectionTitleFromJson(*container) : std::nullopt;
        if (const std::optional<qint64> own = plexLibrarySectionIdFromJson(*entry))
            section = int(*own);
        if (std::optional<QString> own = plexLibrarySectionTitleFromJson(*entry))
            title = std::move(own);
        result.metadata =
                m_requests->tagMetadataWithLibrary(PlexMetadataDto::fromJsonWithImages(*entry), section, title);
        const JsonValue onDeck = entry->member("OnDeck");
        // A missing on-deck part is normal and leaves the episode unset. One that is present has
        // to be a single object; a list or a text is refused with a TypeError.
        if (onDeck.isObject() && !onDeck.member("Metadata").isNull()) {
            const JsonValue episode = onDeck.member("Metadata");
            if (!episode.isObject())
                throw TypeError(QStringLiteral("Plex OnDeck Metadata must be an object"));
            // The episode takes its fallback section from the tagged item first, then from the
            // values worked out above. The item must therefore be tagged before this step.
            result.onDeckEpisode = m_requests->createTaggedMetadataWithLibrary(
                    episode, result.metadata->librarySectionID ? result.metadata->librarySectionID : section,
                    result.metadata->librarySectionTitle ? result.metadata->librarySectionTitle : title);
        }
        return result;
    };
    fetch.cacheParser = [this](const Json &cached) {
        // An answer from the cache carries no on-deck episode, so callers must be ready for an
        // item without one even when the show has episodes left.
        return MetadataWithOnDeck{.metadata = m_requests->parseMetadataWithImagesFromCachedResponse(cached)};
    };
    co_return co_await fetchWithCacheFallback(std::move(fetch), std::nullopt, &shouldFallbackPlexItemLookup);
}

// The callback is not used: the item and its on-deck episode arrive together in one answer. A 404
// gives a result with neither set, and other errors are rethrown.
QCoro::Task<ItemWithOnDeck> PlexClient::fetchItemWithOnDeck(QString itemId, std::function<void(const MediaItem &)>)
{
    try {
        const MetadataWithOnDeck read = co_await getMetadataWithImagesAndOnDeck(std::move(itemId));
        ItemWithOnDeck result;
        if (read.metadata)
            result.item = mapPlexItem(*read.metadata);
        if (read.onDeckEpisode)
            result.onDeckEpisode = mapPlexItem(*read.onDeckEpisode);
        co_return result;
    } catch (...) {
        if (!isNotFound(std::current_exception()))
            throw;
    }
    co_return ItemWithOnDeck{};
}

// ---- children, descendants, extras

QCoro::Task<QList<PlexMetadataDto>>
PlexClient::fetchMetadataList(QString cachePath, std::function<QCoro::Task<MediaServerResponse>()> network)
{
    // Common path of the list reads: fetchChildren, fetchExtras, the artist's albums and the
    // discography chunks. The cache path is separate from the request, so a list can be kept under
    // a different path from the one it is fetched from. Both parsers give the same list type, and
    // callers can't tell where the answer came from.
    CachedFetch<QList<PlexMetadataDto>, MediaServerResponse> fetch;
    fetch.path = std::move(cachePath);
    fetch.networkCall = std::move(network);
    fetch.responseParser = [this](const MediaServerResponse &response) {
        return m_requests->extractMetadataListWithLibrary(response);
    };
    fetch.cacheParser = [this](const Json &cached) { return m_requests->parseMetadataListFromCachedResponse(cached); };
    co_return co_await fetchWithCacheFallback(std::move(fetch));
}

// The kind is not used. The pages are gathered into one response before fetchMetadataList sees
// them, so one cache path stands for the complete list and not for its first page.
QCoro::Task<QList<MediaItem>> PlexClient::fetchChildren(QString itemId, std::optional<MediaKind>)
{
    const QString path = QStringLiteral("/library/metadata/") + encodePathSegment(itemId) + QStringLiteral("/children");
    std::function<QCoro::Task<MediaServerResponse>()> network = [this, path]() {
        return m_requests->getAllPagesResponse(path, {{QStringLiteral("includeStreams"), 1}});
    };
    const QList<PlexMetadataDto> records = co_await fetchMetadataList(path, std::move(network));
    co_return mapItems(records);
}

// Goes straight to the server, without the cache fallback of fetchChildren. No entry is filtered
// out, so the server's offset and total can be passed on as they are, unlike in
// fetchMoreHubItemsPage.
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchChildrenPage(QString parentId, int count, int offset)
{
    QueryParameters query{{QStringLiteral("includeStreams"), 1}};
    const QString path =
            QStringLiteral("/library/metadata/") + encodePathSegment(parentId) + QStringLiteral("/children");
    const PlexContentPage page = co_await m_requests->fetchPaginatedList(path, nullptr, count, offset, std::nullopt,
                                                                         std::nullopt, std::move(query));
    co_return LibraryPage<MediaItem>{mapItems(page.items), page.totalSize, offset};
}

// The season id alone names the parent of the episodes; the show id is not needed.
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchSeasonEpisodesPage(QString, QString seasonId, int count,
                                                                        int offset)
{
    co_return co_await fetchChildrenPage(std::move(seasonId), count, offset);
}

// Items two levels below the given one: a show's episodes across its seasons, or an artist's
// tracks across the albums.
QCoro::Task<PlexContentPage> PlexClient::grandchildrenPage(QString itemId, int size, int start,
                                                           QPointer<AbortController> abort)
{
    QueryParameters query{{QStringLiteral("includeStreams"), 1}};
    const QString path =
            QStringLiteral("/library/metadata/") + encodePathSegment(itemId) + QStringLiteral("/grandchildren");
    co_return co_await m_requests->fetchPaginatedList(path, abort, size, start, std::nullopt, std::nullopt,
                                                      std::move(query));
}

// Gives an answer even on failure: an error is logged and becomes MediaKind::unknown. The cache is
// asked first, so the lookup often costs no request. The JSON is checked step by step, since a
// type that is missing or not text counts as having none.
QCoro::Task<MediaKind> PlexClient::fetchItemKind(QString itemId)
{
    try {
        const std::optional<Json> raw = co_await fetchRawMetadataJsonCacheFirst(itemId);
        if (raw && raw->is_object()) {
            const auto type = raw->find("type");
            if (type != raw->end() && type->is_string())
                co_return mediaKindFromString(QString::fromStdString(type->get<std::string>()));
        }
        co_return mediaKindFromString(std::nullopt);
    } catch (...) {
        plexClientBrowseLog().warning(QStringLiteral("Failed to resolve item kind for ") + itemId,
                                      errorText(std::current_exception()));
    }
    co_return MediaKind::unknown;
}

// The tracks of an album are its direct children, so an album goes through fetchChildren; asking
// for grandchildren would look below the tracks. Other kinds, and one that could not be resolved,
// are read page by page as grandchildren. The abort controller is not used here.
QCoro::Task<QList<MediaItem>> PlexClient::fetchPlayableDescendants(QString itemId, AbortController *)
{
    if (co_await fetchItemKind(itemId) == MediaKind::album)
        co_return co_await fetchChildren(itemId);
    PlexPageFetcher page = [this, itemId](int start, int size, QPointer<AbortController> abort) {
        return grandchildrenPage(itemId, size, start, abort);
    };
    const QList<PlexMetadataDto> records = co_await m_requests->fetchAllPages(std::move(page));
    co_return mapItems(records);
}

// The count is ignored and a page of kPageSize is requested from `offset`. A caller must therefore
// advance by the number of items received, not by the number it asked for.
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchPlayableDescendantsPage(QString itemId, int, int offset)
{
    const PlexContentPage page = co_await grandchildrenPage(std::move(itemId), kPageSize, offset, nullptr);
    co_return LibraryPage<MediaItem>{mapItems(page.items), page.totalSize, offset};
}

QCoro::Task<std::optional<QList<MediaItem>>> PlexClient::fetchClientSideEpisodeQueue(QString showId,
                                                                                     AbortController *abort)
{
    QList<MediaItem> episodes = co_await fetchPlayableDescendants(std::move(showId), abort);
    // The environment may have no settings provider, and a provider may return null; in both cases
    // the catalogue's default ordering is used below.
    const std::shared_ptr<SettingsService> settings =
            m_environment.settings ? m_environment.settings() : std::shared_ptr<SettingsService>();
    SpecialsOrdering ordering = settings ? SettingsCatalogue::specialsOrdering.readFrom(*settings)
                                         : SettingsCatalogue::specialsOrdering.defaultValue;
    // The sort is never handed respectServer, because the queue is put together on the client; air
    // date takes its place. Other settings pass through unchanged.
    if (ordering == SpecialsOrdering::respectServer)
        ordering = SpecialsOrdering::airDate;
    sortEpisodesByWatchOrder(episodes, ordering);
    co_return episodes;
}

// Extras are fetched with one plain request, without walking pages, and kept under the same path
// they are read from.
QCoro::Task<QList<MediaItem>> PlexClient::fetchExtras(QString itemId)
{
    const QString path = QStringLiteral("/library/metadata/") + encodePathSegment(itemId) + QStringLiteral("/extras");
    std::function<QCoro::Task<MediaServerResponse>()> network = [this, path]() { return m_requests->http().get(path); };
    const QList<PlexMetadataDto> records = co_await fetchMetadataList(path, std::move(network));
    co_return mapItems(records);
}

// ---- library pages

QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchLibraryPagedContent(QString libraryId, MediaKind,
                                                                         LibraryQuery query, AbortController *abort)
{
    QueryParameters parameters = PlexLibraryQueryTranslator().toQueryParameters(query);
    // Replaces a parameter that the translator already produced and appends it otherwise, so each
    // of the two names below is sent with the value set here and not with an earlier one.
    const auto set = [&parameters](const QString &name, const QString &value) {
        for (auto &[key, current] : parameters) {
            if (key == name) {
                current = value;
                return;
            }
        }
        parameters.append({name, value});
    };
    set(QStringLiteral("includeCollections"), QStringLiteral("1"));
    set(QStringLiteral("includeGuids"), QStringLiteral("1"));
    const LibraryContent content =
            co_await fetchLibraryPage(std::move(libraryId), abort, std::move(parameters), query.limit, query.offset);
    co_return LibraryPage<MediaItem>{content.items, content.totalSize, query.offset};
}

QCoro::Task<PlexClient::LibraryContent> PlexClient::fetchLibraryPage(QString libraryId, QPointer<AbortController> abort,
                                                                     QueryParameters queryParameters, int limit,
                                                                     int offset)
{
    PlexGetOptions options;
    // The pagination parameters go in first and the caller's are merged over them. A name that
    // occurs in both keeps its place but takes the caller's value, so no name is sent twice
    // because of the merge.
    options.queryParameters = plexPaginationParams(offset, limit);
    for (auto &[key, value] : queryParameters) {
        auto existing = std::find_if(options.queryParameters.begin(), options.queryParameters.end(),
                                     [&key](const auto &pair) { return pair.first == key; });
        if (existing != options.queryParameters.end())
            existing->second = value;
        else
            options.queryParameters.append({key, value});
    }
    options.abort = abort;
    // "shared" is not a section but a pseudo library with a path of its own; fetchSortOptions and
    // getLibraryFilters single it out too.
    const QString path = libraryId == QLatin1String("shared")
            ? QStringLiteral("/library/shared/all")
            : QStringLiteral("/library/sections/") + encodePathSegment(libraryId) + QStringLiteral("/all");
    const MediaServerResponse response = co_await m_requests->getWithFailover(path, std::move(options));
    const PlexContentPage page =
            m_requests->extractLibraryContentResult(response, plexLibrarySectionNumber(libraryId), limit, offset);
    co_return LibraryContent{mapItems(page.items), page.totalSize};
}

// ---- music

QCoro::Task<QList<MediaItem>> PlexClient::fetchAlbumTracks(QString albumId)
{
    co_return co_await fetchChildren(std::move(albumId));
}

// Lists the albums through the artist's library section, filtered by artist, and not through the
// artist's children, which is why a section id is required. If the item has none, one more
// metadata read looks for it; if that brings none either, a StateError is thrown.
// fetchArtistDiscography relies on the order given here, newest year first.
QCoro::Task<QList<PlexMetadataDto>> PlexClient::artistAlbums(MediaItem artist)
{
    std::optional<QString> libraryId = nonEmptyOrNone(artist.libraryId());
    if (!libraryId) {
        const std::optional<PlexMetadataDto> read = co_await getMetadataWithImages(artist.id());
        if (read && read->librarySectionID)
            libraryId = QString::number(*read->librarySectionID);
    }
    if (!libraryId)
        throw StateError(QStringLiteral("Plex artist %1 is missing a library section ID").arg(artist.id()));
    // Kept under the artist's children path, not under the section path that is requested. The
    // section path is the same for all artists without its query, so their lists would overwrite
    // each other there.
    const QString cachePath =
            QStringLiteral("/library/metadata/") + encodePathSegment(artist.id()) + QStringLiteral("/children");
    const QString path = QStringLiteral("/library/sections/") + encodePathSegment(*libraryId) + QStringLiteral("/all");
    const QueryParameters query{{QStringLiteral("type"), kAlbumType},
                                {QStringLiteral("artist.id"), artist.id()},
                                {QStringLiteral("sort"), QStringLiteral("album.year:desc")}};
    std::function<QCoro::Task<MediaServerResponse>()> network = [this, path, query]() {
        return m_requests->getAllPagesResponse(path, query);
    };
    co_return co_await fetchMetadataList(cachePath, std::move(network));
}

QCoro::Task<QList<MediaItem>> PlexClient::fetchArtistAlbums(MediaItem artist)
{
    const QList<PlexMetadataDto> albums = co_await artistAlbums(std::move(artist));
    co_return mapItems(albums);
}

// awaitAll takes tasks without a result, so the answer is handed over through `out`. It is shared
// and not a plain pointer, so the list stays alive for a chunk still running after another one has
// failed and the caller has moved on.
QCoro::Task<void> PlexClient::fetchDiscographyChunk(QString cachePath, QStringList ids,
                                                    std::shared_ptr<QList<PlexMetadataDto>> out)
{
    const QString path = QStringLiteral("/library/metadata/") + encodePathSegment(ids.join(QLatin1Char(',')));
    const int size = int(ids.size());
    std::function<QCoro::Task<MediaServerResponse>()> network = [this, path, size]() {
        MediaServerRequestOptions options;
        // The page is as large as the number of ids asked for, so the whole chunk fits into one
        // answer: 100 ids ask for 100 entries.
        options.queryParameters = plexPaginationParams(0, size);
        return m_requests->http().get(path, std::move(options));
    };
    *out = co_await fetchMetadataList(std::move(cachePath), std::move(network));
}

QCoro::Task<QHash<QString, DiscographyGroupKind>> PlexClient::fetchDiscographyKinds(QString artistId,
                                                                                    QStringList albumIds)
{
    // The chunks are asked all at once; the first failure fails the whole step.
    std::vector<QCoro::Task<void>> chunks;
    QList<std::shared_ptr<QList<PlexMetadataDto>>> answers;
    // With 250 albums `start` runs through 0, 100 and 200 while `index` runs through 0, 1 and 2.
    // The last mid() is cut to the 50 ids left. Without albums there are no chunks and the result
    // is empty.
    for (qsizetype start = 0, index = 0; start < albumIds.size(); start += kDiscographyChunk, ++index) {
        auto answer = std::make_shared<QList<PlexMetadataDto>>();
        answers.append(answer);
        // This path only names the cache entry, made from the artist and the chunk number. The
        // request itself goes to the metadata path with the joined ids.
        chunks.push_back(fetchDiscographyChunk(QStringLiteral("/library/metadata/") + encodePathSegment(artistId)
                                                       + QStringLiteral("/discography-tags/") + QString::number(index),
                                               albumIds.mid(start, kDiscographyChunk), answer));
    }
    // The lists in `answers` stay empty until their chunk has finished, so they may be read only
    // after this.
    co_await awaitAll(std::move(chunks));
    QHash<QString, DiscographyGroupKind> kinds;
    for (const auto &answer : std::as_const(answers)) {
        for (const PlexMetadataDto &album : std::as_const(*answer))
            kinds.insert(album.ratingKey, PlexMappers::discographyKind(album));
    }
    co_return kinds;
}

// Groups an artist's albums by kind. A failure to list the albums is thrown, while a failure to
// learn their kinds only costs the grouping.
QCoro::Task<QList<ArtistDiscographyGroup>> PlexClient::fetchArtistDiscography(MediaItem artist)
{
    // Taken before `artist` is moved into artistAlbums, as it is needed again for the tags and the
    // log.
    const QString artistId = artist.id();
    const QList<MediaItem> albums = mapItems(co_await artistAlbums(std::move(artist)));
    if (albums.isEmpty())
        co_return QList<ArtistDiscographyGroup>{};
    // A single album goes under `albums` without a request for its tags, as there is nothing to
    // group.
    if (albums.size() == 1)
        co_return QList<ArtistDiscographyGroup>{{DiscographyGroupKind::albums, albums}};
    QStringList ids;
    for (const MediaItem &album : albums)
        ids.append(album.id());
    QHash<QString, DiscographyGroupKind> kinds;
    try {
        kinds = co_await fetchDiscographyKinds(artistId, ids);
    } catch (...) {
        plexClientBrowseLog().warning(
                QStringLiteral("Discography tag fetch failed for artist %1, degrading to a flat albums list")
                        .arg(artistId),
                errorText(std::current_exception()));
        co_return QList<ArtistDiscographyGroup>{{DiscographyGroupKind::albums, albums}};
    }
    const std::function<DiscographyGroupKind(const MediaItem &)> kindOf = [&kinds](const MediaItem &album) {
        // An album missing from the tag answer counts as a regular album, so it is not lost from
        // the page. Capturing `kinds` by reference works because the grouping is done before this
        // frame ends.
        return kinds.value(album.id(), DiscographyGroupKind::albums);
    };
    co_return buildArtistDiscographyGroups(albums, kindOf);
}

// Builds a station on top of the item and lets the server turn it into a play queue of tracks.
QCoro::Task<QList<MediaItem>> PlexClient::fetchInstantMix(QString itemId)
{
    const QString itemUri = co_await m_lists->buildMetadataUri(std::move(itemId));
    PlexLists::PlayQueueOptions options;
    // The random id names a new station on each call, so a repeated mix is not tied to the queue
    // of an earlier one. The type parameter asks for tracks.
    options.uri = itemUri + QStringLiteral("/station/") + QUuid::createUuid().toString(QUuid::WithoutBraces)
            + QStringLiteral("?type=") + QString::number(kTrackType);
    const std::optional<PlayQueueResponse> queue = co_await m_lists->createPlayQueue(QStringLiteral("audio"), options);
    if (!queue || !queue->items)
        co_return QList<MediaItem>{};
    // mid() is cut to the queue's length, so a shorter queue comes back whole.
    co_return queue->items->mid(0, kInstantMixLimit);
}

// ---- folders

namespace {

// The minimal item of an entry the regular reader refused.
PlexMetadataDto minimalFolderItem(const JsonValue &entry, bool withYear, std::optional<int> sectionId,
                                  const std::optional<QString> &sectionTitle, const QString &serverId,
                                  const std::optional<QString> &serverName)
{
    // An absent member gives none, but one that is present and not text throws. The error ends in
    // the outer catch of extractMetadataAndDirectories, which then drops this entry alone.
    const auto text = [&entry](std::string_view name) -> std::optional<QString> {
        const JsonValue value = entry.member(name);
        if (value.isNull())
            return std::nullopt;
        if (const std::optional<QString> t = value.text())
            return t;
        throw TypeError(QStringLiteral("Plex folder entry member %1 must be text").arg(QLatin1String(name)));
    };
    // A small object with only the needed members is built and sent through the regular reader, so
    // a malformed member elsewhere in the entry can't make it fail a second time.
    Json minimal = Json::object();
    const std::optional<QString> key = text("key");
    // The key comes first as the id, because it is the path that opens the folder; the entry's own
    // ratingKey is used only without a key, and an empty id if both are missing.
    minimal["ratingKey"] = key.value_or(text("ratingKey").value_or(QString())).toStdString();
    minimal["key"] = key.value_or(QString()).toStdString();
    // Without a type the row becomes a folder, which classifyFolderRow then recognises.
    minimal["type"] = text("type").value_or(QStringLiteral("folder")).toStdString();
    minimal["title"] = text("title").value_or(QStringLiteral("Untitled")).toStdString();
    if (const std::optional<QString> thumb = text("thumb"))
        minimal["thumb"] = thumb->toStdString();
    if (const std::optional<QString> art = text("art"))
        minimal["art"] = art->toStdString();
    // Set for metadata entries only, as directories are read without a year. A year that is absent
    // or no integer is left out and does not fail the row.
    if (withYear) {
        if (const std::optional<qint64> year = entry.member("year").integer())
            minimal["year"] = *year;
    }
    PlexMetadataDto item = PlexMetadataDto::fromJson(minimal);
    PlexMetadataDto::Changes changes;
    // The entry's own section and title win over those handed in, as with regular records.
    std::optional<int> ownSection = toSectionId(plexLibrarySectionIdFromJson(entry));
    changes.librarySectionID = ownSection ? ownSection : sectionId;
    std::optional<QString> ownTitle = plexLibrarySectionTitleFromJson(entry);
    changes.librarySectionTitle = ownTitle ? ownTitle : sectionTitle;
    changes.serverId = serverId;
    if (serverName)
        changes.serverName = *serverName;
    return std::move(item).copyWith(changes);
}

// A folder row is a copy of kind folder that knows the path to open it.
MediaItem classifyFolderRow(const MediaItem &item)
{
    // The key is read from the raw JSON the item was made from. An item without raw data, or with
    // a key that isn't text, leaves it unset.
    std::optional<QString> rawKey;
    if (const std::optional<SharedJson> &raw = item.raw()) {
        const auto key = raw->get().find("key");
        if (key != raw->get().end() && key->is_string())
            rawKey = QString::fromStdString(key->get<std::string>());
    }
    // The kind alone is not enough, as an entry can carry a media type and still lead to a folder;
    // a "/folder" in its key gives that away. Items of an unknown kind are treated as folders too.
    const bool folder = item.kind() == MediaKind::folder || item.kind() == MediaKind::unknown
            || (rawKey && rawKey->contains(QLatin1String("/folder")));
    if (!folder)
        return item;
    MediaItem::Changes changes;
    changes.kind = MediaKind::folder;
    // Can be none. fetchFolderChildren then answers with an empty list and makes no request.
    changes.backendFolderKey = rawKey;
    return item.copyWith(changes);
}

} // namespace

// Turns a folder answer into rows: metadata entries first, then directories, each in the order of
// the answer. Every row then passes through classifyFolderRow, so those that open a folder have
// the right kind. The section and title handed in are only defaults.
QList<MediaItem> PlexClient::extractMetadataAndDirectories(const MediaServerResponse &response,
                                                           std::optional<int> sectionId,
                                                           std::optional<QString> sectionTitle) const
{
    QList<MediaItem> rows;
    const std::optional<JsonValue> container = plexMediaContainer(response);
    if (!container)
        return rows;
    // What the container says about its library replaces the caller's value, and both readers
    // below see the result through the reference capture. It must therefore be settled before the
    // entries are read.
    if (const std::optional<qint64> own = plexLibrarySectionIdFromJson(*container))
        sectionId = int(*own);
    if (std::optional<QString> own = plexLibrarySectionTitleFromJson(*container))
        sectionTitle = std::move(own);
    // Two attempts per entry: the inner try uses the full reader, and any failure there leads on
    // to the minimal reader. If that fails as well, the outer catch logs it and the remaining
    // entries are still read.
    const auto read = [&](const JsonValue &entry, bool isMetadata) {
        try {
            try {
                // A row without an id of its own is read as a minimal folder row, whose id is its key.
                PlexMetadataDto record = m_requests->createTaggedMetadataWithLibrary(entry, sectionId, sectionTitle);
                // Thrown only to reach the catch just below, so a missing id takes the same way as
                // an entry that can't be read.
                if (record.ratingKey.isEmpty())
                    throw FormatException(QStringLiteral("Plex folder entry without ratingKey"));
                rows.append(mapPlexItem(record));
                return;
            } catch (...) {
                // For a directory the minimal reader is an ordinary route, so only metadata
                // entries leave a trace of it in the log.
                if (isMetadata)
                    plexClientBrowseLog().debug(QStringLiteral("Using minimal parsing for metadata item: ")
                                                + errorText(std::current_exception()));
            }
            rows.append(mapPlexItem(
                    minimalFolderItem(entry, isMetadata, sectionId, sectionTitle, m_serverId, m_serverName)));
        } catch (...) {
            plexClientBrowseLog().error((isMetadata ? QStringLiteral("Failed to parse metadata item: ")
                                                    : QStringLiteral("Failed to parse directory item: "))
                                        + errorText(std::current_exception()));
        }
    };
    json_view::forEachFlexible(container->member("Metadata"), [&](const JsonValue &entry) { read(entry, true); });
    json_view::forEachFlexible(container->member("Directory"), [&](const JsonValue &entry) { read(entry, false); });
    QList<MediaItem> classified;
    classified.reserve(rows.size());
    for (const MediaItem &row : std::as_const(rows))
        classified.append(classifyFolderRow(row));
    return classified;
}

// The partial-result callback is not used; the rows come in one piece. A failure is logged and
// gives an empty list, which a caller can't tell from a library without folders.
QCoro::Task<QList<MediaItem>> PlexClient::fetchLibraryFolders(QString libraryId, PartialItemsCallback)
{
    try {
        PlexGetOptions options;
        // Keeps collections out of the folder view, while fetchLibraryPagedContent asks for them.
        options.queryParameters = {{QStringLiteral("includeCollections"), 0}};
        const MediaServerResponse response = co_await m_requests->getWithFailover(
                QStringLiteral("/library/sections/") + encodePathSegment(libraryId) + QStringLiteral("/folder"),
                std::move(options));
        co_return extractMetadataAndDirectories(response, plexLibrarySectionNumber(libraryId), std::nullopt);
    } catch (...) {
        plexClientBrowseLog().error(QStringLiteral("Failed to get library folders: ")
                                    + errorText(std::current_exception()));
    }
    co_return QList<MediaItem>{};
}

QCoro::Task<QList<MediaItem>> PlexClient::fetchFolderChildren(MediaItem folder, PartialItemsCallback)
{
    const std::optional<QString> folderKey = folder.backendFolderKey();
    if (!folderKey)
        co_return QList<MediaItem>{};
    try {
        const MediaServerResponse response = co_await m_requests->getWithFailover(m_requests->serverKey(*folderKey));
        // The folder's key often names its section; if it doesn't, the library id the folder row
        // was tagged with is used. This way nested rows keep their library at any depth.
        std::optional<int> section = plexLibrarySectionNumber(*folderKey);
        if (!section)
            section = plexLibrarySectionNumber(folder.libraryId());
        co_return extractMetadataAndDirectories(response, section, folder.libraryTitle());
    } catch (...) {
        plexClientBrowseLog().error(QStringLiteral("Failed to get folder children: ")
                                    + errorText(std::current_exception()));
    }
    co_return QList<MediaItem>{};
}

// Makes the URI that names a folder to the server. No separator is put before `folderPath`, so it
// has to begin with a slash. Without a machine identifier there is no valid URI, and an exception
// is thrown.
QCoro::Task<QString> PlexClient::buildFolderUri(QString folderPath)
{
    const std::optional<QString> machineId = co_await m_lists->getMachineIdentifier();
    if (!machineId)
        throw MediaServerException(QStringLiteral("Could not get server machine identifier"));
    co_return QStringLiteral("server://") + *machineId + QStringLiteral("/com.plexapp.plugins.library") + folderPath;
}

// ---- sorts, filters, jump letters

namespace {

// The descending key is the key with ":desc" added: "addedAt" gives "addedAt:desc". Without
// `withDescending` it stays unset. The key and the direction must be plain Latin-1 text.
MediaSort sortOf(const char *key, const QString &title, const char *direction, bool withDescending = true)
{
    MediaSort sort;
    sort.key = QLatin1String(key);
    if (withDescending)
        sort.descKey = sort.key + QStringLiteral(":desc");
    sort.title = title;
    sort.defaultDirection = QLatin1String(direction);
    return sort;
}

// Used by both the fallback list and the extras, so the key is the same in both and withExtraSorts
// recognises it as already present.
MediaSort dateAddedSort(const i18n::Translations &texts)
{
    return sortOf("addedAt", texts.libraries()->sortLabels()->dateAdded(), "desc");
}

// Stands in when the server gives no sorts. A show library gets five entries, with the latest
// episode's air date in third place; others get four.
QList<MediaSort> fallbackSorts(const i18n::Translations &texts, const std::optional<QString> &libraryType)
{
    const auto *labels = texts.libraries()->sortLabels();
    QList<MediaSort> sorts{sortOf("titleSort", labels->title(), "asc", false), dateAddedSort(texts)};
    if (libraryType && libraryType->toLower() == QLatin1String("show"))
        sorts.append(sortOf("episode.originallyAvailableAt", labels->latestEpisodeAirDate(), "desc"));
    sorts.append(sortOf("originallyAvailableAt", labels->releaseDate(), "desc"));
    sorts.append(sortOf("rating", labels->rating(), "desc"));
    return sorts;
}

// Adds sorts that a server's list may lack, for movie and show libraries only. They are compared
// by key and appended at the end, so an entry from the server keeps its title and place. The
// fallback list of a movie library already has "addedAt", so only play count and user rating are
// added, which makes six.
QList<MediaSort> withExtraSorts(const i18n::Translations &texts, QList<MediaSort> sorts,
                                const std::optional<QString> &libraryType)
{
    const QString type = libraryType.value_or(QString()).toLower();
    if (type != QLatin1String("movie") && type != QLatin1String("show"))
        return sorts;
    const auto *labels = texts.libraries()->sortLabels();
    const QList<MediaSort> extras{dateAddedSort(texts), sortOf("viewCount", labels->playCount(), "desc"),
                                  sortOf("userRating", labels->userRating(), "desc")};
    for (const MediaSort &extra : extras) {
        const bool present = std::any_of(sorts.cbegin(), sorts.cend(),
                                         [&extra](const MediaSort &sort) { return sort.key == extra.key; });
        if (!present)
            sorts.append(extra);
    }
    return sorts;
}

} // namespace

// Leaves the caller with something to sort by in each case: the shared pseudo library has a fixed
// list and needs no request, and both an error and an empty answer lead to the fallback sorts.
QCoro::Task<QList<MediaSort>> PlexClient::fetchSortOptions(QString libraryId, std::optional<QString> libraryType)
{
    const i18n::Translations &labels = texts();
    if (libraryId == QLatin1String("shared")) {
        co_return QList<MediaSort>{sortOf("titleSort", labels.libraries()->sortLabels()->title(), "asc"),
                                   sortOf("taggingCreatedAt", labels.libraries()->sortLabels()->dateShared(), "desc")};
    }
    try {
        const QString lowered = libraryType.value_or(QString()).toLower();
        PlexGetOptions options;
        // A music section holds artists, albums and tracks, so the type is sent to get the sorts
        // of the level being shown. Other types are left to the section's default.
        if (lowered == QLatin1String("album"))
            options.queryParameters.append({QStringLiteral("type"), kAlbumType});
        else if (lowered == QLatin1String("track"))
            options.queryParameters.append({QStringLiteral("type"), kTrackType});
        const MediaServerResponse response = co_await m_requests->getWithFailover(
                QStringLiteral("/library/sections/") + encodePathSegment(libraryId) + QStringLiteral("/sorts"),
                std::move(options));
        const std::function<MediaSort(const JsonValue &)> parse = [](const JsonValue &entry) {
            // fromJson reads owned JSON, so the view into the response is copied first.
            return MediaSort::fromJson(json_view::toOwned(entry));
        };
        QList<MediaSort> sorts = plexDirectoryList(response, parse);
        if (sorts.isEmpty())
            sorts = fallbackSorts(labels, libraryType);
        co_return withExtraSorts(labels, std::move(sorts), libraryType);
    } catch (...) {
        plexClientBrowseLog().error(QStringLiteral("Failed to get library sorts: ")
                                    + errorText(std::current_exception()));
    }
    co_return withExtraSorts(labels, fallbackSorts(labels, libraryType), libraryType);
}

// Has no fallback: errors are thrown to the caller, unlike in fetchSortOptions. The shared pseudo
// library has no filters and is not asked.
QCoro::Task<QList<MediaFilter>> PlexClient::getLibraryFilters(QString libraryId)
{
    if (libraryId == QLatin1String("shared"))
        co_return QList<MediaFilter>{};
    const MediaServerResponse response = co_await m_requests->getWithFailover(
            QStringLiteral("/library/sections/") + encodePathSegment(libraryId) + QStringLiteral("/filters"));
    const std::function<MediaFilter(const JsonValue &)> parse = [](const JsonValue &entry) {
        return MediaFilter::fromJson(json_view::toOwned(entry));
    };
    co_return plexDirectoryList(response, parse);
}

// Only the filters are filled in. Their values are left out, and getFilterValues reads them for
// one filter at a time by its key.
QCoro::Task<LibraryFilterResult> PlexClient::fetchLibraryFiltersWithValues(QString libraryId, MediaKind)
{
    LibraryFilterResult result;
    result.filters = co_await getLibraryFilters(std::move(libraryId));
    co_return result;
}

QCoro::Task<QList<MediaFilterValue>> PlexClient::getFilterValues(QString filterKey)
{
    const MediaServerResponse response = co_await m_requests->getWithFailover(m_requests->serverKey(filterKey));
    const std::function<MediaFilterValue(const JsonValue &)> parse = [](const JsonValue &entry) {
        return MediaFilterValue::fromJson(json_view::toOwned(entry));
    };
    co_return plexDirectoryList(response, parse);
}

QCoro::Task<QList<LibraryFirstCharacter>>
PlexClient::getFirstCharacters(QString libraryId, QueryParameters extraParameters, std::optional<int> type)
{
    PlexGetOptions options;
    if (type)
        options.queryParameters.append({QStringLiteral("type"), *type});
    // Appended without a look for duplicates, so `extraParameters` must not bring its own "type"
    // when `type` is given.
    options.queryParameters.append(extraParameters);
    const MediaServerResponse response = co_await m_requests->getWithFailover(
            QStringLiteral("/library/sections/") + encodePathSegment(libraryId) + QStringLiteral("/firstCharacter"),
            std::move(options));
    const std::function<LibraryFirstCharacter(const JsonValue &)> parse = [](const JsonValue &entry) {
        LibraryFirstCharacter letter;
        letter.title = entry.member("title").text().value_or(QString());
        bool ok = false;
        // Goes through text and toInt(), whose `ok` tells a real 0 from a failed read: "12" gives
        // 12, while an absent or unreadable size gives 0 and the letter is still listed.
        const int size = json_view::textOf(entry.member("size")).value_or(QString()).toInt(&ok);
        letter.size = ok ? size : 0;
        return letter;
    };
    co_return plexDirectoryList(response, parse);
}

// ---- image URLs

namespace {

bool isAbsoluteHttp(const QString &path)
{
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// A side that isn't given is left out, so a width of 300 with `cover` gives width=300, minSize=1
// and upscale=0. Height comes before width in the parameters, and as both have the same type, a
// swap would compile unnoticed.
QStringList transcodeSizeParams(bool cover, std::optional<int> height, std::optional<int> width)
{
    QStringList parameters;
    if (width)
        parameters.append(QStringLiteral("width=") + QString::number(*width));
    if (height)
        parameters.append(QStringLiteral("height=") + QString::number(*height));
    parameters.append(QStringLiteral("minSize=") + (cover ? QStringLiteral("1") : QStringLiteral("0")));
    parameters.append(QStringLiteral("upscale=0"));
    return parameters;
}

// Puts exactly one slash at the joint when the base ends with at most one and the path begins with
// at most one: "base/" with "/a", and "base" with "a", both give "base/a".
QString joinBase(const QString &base, const QString &path)
{
    QString joined = base;
    if (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    return joined + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

} // namespace

// Gives the image at its original size. An empty path stays empty and doesn't turn into the
// address of the server itself.
QString PlexClient::getThumbnailUrl(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    if (isAbsoluteHttp(path)) {
        // The token is for this server alone: an image elsewhere is linked as it is.
        if (!sameOrigin(QUrl(path), QUrl(m_config.baseUrl)))
            return path;
        return withPlexToken(path, m_config.token);
    }
    return withPlexToken(joinBase(m_config.baseUrl, path), m_config.token);
}

QString PlexClient::thumbnailUrl(const QString &path, std::optional<int> width, std::optional<int> height,
                                 bool cover) const
{
    if (path.isEmpty())
        return QString();
    // Only an image of this server with at least one side given is resized. An absolute address
    // goes through getThumbnailUrl, where width, height and `cover` have no effect.
    if ((width || height) && !isAbsoluteHttp(path)) {
        QStringList parameters = transcodeSizeParams(cover, height, width);
        // The token occurs twice: this one belongs to the inner address the transcoder loads, the
        // next one to the transcode request. The inner address must be encoded as a whole, or its
        // own "?" and "&" would be read as part of the outer query.
        parameters.append(QStringLiteral("url=") + encodeComponent(withPlexToken(path, m_config.token)));
        parameters.append(QStringLiteral("X-Plex-Token=") + m_config.token);
        // The joined path already ends with "?", so the parameters follow without another
        // separator.
        return joinBase(m_config.baseUrl, QStringLiteral("/photo/:/transcode?")) + parameters.join(QLatin1Char('&'));
    }
    return getThumbnailUrl(path);
}

// Lets the server resize an image from elsewhere; without a size the address is returned
// untouched. Height comes before width here, the reverse of thumbnailUrl, so arguments can't be
// copied from one call to the other.
QString PlexClient::externalImageUrl(const QString &url, bool cover, std::optional<int> height,
                                     std::optional<int> width) const
{
    if (!width && !height)
        return url;
    QStringList parameters = transcodeSizeParams(cover, height, width);
    // Unlike in thumbnailUrl, the inner address gets no token, because it leads to another host;
    // only the request to this server carries one.
    parameters.append(QStringLiteral("url=") + encodeComponent(url));
    parameters.append(QStringLiteral("X-Plex-Token=") + m_config.token);
    return joinBase(m_config.baseUrl, QStringLiteral("/photo/:/transcode?")) + parameters.join(QLatin1Char('&'));
}

} // namespace zorvan
