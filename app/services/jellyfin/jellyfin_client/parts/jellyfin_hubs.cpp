// Hubs, continue watching and next up of JellyfinHubs: the servers have no
// hub endpoint, so the rows are built here from item queries.
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_hubs.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/services/jellyfin/jellyfin_client/parts/continue_watching.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/services_log.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

using namespace jellyfin_queries;
using namespace jellyfin_continue;

namespace {

// Builds the rows of the home page, of a library and of an item's page out of plain item queries.
// Each hub gets a key of a prefix and a closing word, such as "home.recent"; fetchMoreHubItemsPage
// takes that key apart again to page through the same kind of rows, so words and queries on both
// sides have to be changed together. On Jellyfin, continue watching and next up are separate
// requests; on Emby, one window of resume rows is split into both, and the next-up part is stamped
// with dates from a second request. Requests that don't depend on each other are started first and
// awaited later, so the order of awaiting sets the order of results and not the speed.
const QString kHubsItemsPath = QStringLiteral("/Items");
const QString kNextUpPath = QStringLiteral("/Shows/NextUp");
constexpr int kMoreHubItemsPage = 50;
constexpr qint64 kRecentlyPlayedProbeTimeoutMs = 3'000;
constexpr qint64 kSeriesProbeTimeoutMs = 3'000;
// Bounds all series probes of one call together, on top of each probe's own timeout. If the first
// batch takes 3 seconds, the second has 1 second left before it is cut off.
constexpr qint64 kSeriesProbesBudgetMs = 4'000;
// Size of a batch: 10 series are asked in batches of 4, 4 and 2, each begun when the one before
// has been answered.
constexpr int kSeriesProbesAtOnce = 4;

QueryValue numberValue(int number)
{
    return QString::number(number);
}

// Without a parent nothing is added, and the query covers all libraries of the user.
void addParent(QueryParameters &query, const std::optional<QString> &parentId)
{
    if (parentId)
        query.append({QStringLiteral("ParentId"), *parentId});
}

JellyfinRetryBudget libraryHubsBudget()
{
    return {20'000, QStringLiteral("Jellyfin library hubs")};
}

} // namespace

JellyfinHubs::JellyfinHubs(JellyfinRequests &requests) : m_requests(requests) {}

QString JellyfinHubs::_latestPath() const
{
    return m_requests.paths().latestItems();
}

// The one window that both Emby rows are cut from. It has no "StartIndex" and asks for no total,
// because the callers split the rows first and then count and page each part themselves.
QueryParameters JellyfinHubs::_embyResumeWindowQuery(const std::optional<QString> &parentId) const
{
    QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId}};
    addParent(query, parentId);
    query.append({QStringLiteral("Limit"), numberValue(kEmbyResumeWindow)});
    query.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(hubRowFields)});
    query.append({QStringLiteral("MediaTypes"), QStringLiteral("Video")});
    query.append({QStringLiteral("Recursive"), QStringLiteral("true")});
    query.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")});
    appendImageParameters(query);
    return query;
}

// A template because rows come in two forms: views into a server's answer, and owned JSON for the
// next-up rows that were stamped with a date. Key, titles and limit are the caller's; server id
// and name are read from the current connection.
template <JsonTree V>
MediaHub JellyfinHubs::_hub(const QString &identifier, const QList<V> &rows, const QString &title, const QString &type,
                            std::optional<int> previewLimit) const
{
    const std::function<std::optional<MediaItem>(const V &)> map = [this](const V &row) {
        return m_requests._mapItem(row);
    };
    return JellyfinMappers::syntheticHub(identifier, rows, map, m_requests.connection().serverMachineId,
                                         m_requests.connection().serverName, title, type, previewLimit);
}

// ---- Emby next up

QCoro::Task<QList<SeriesLastPlayed>> JellyfinHubs::_fetchRecentlyPlayedSeriesIds(QPointer<AbortController> abort,
                                                                                 std::optional<QString> parentId)
{
    // Finds which series were watched lately from the played episodes, newest first. The look back
    // is limited to kRecentlyPlayedEpisodes episodes, so a series last played before those is not
    // found. Images and totals are switched off, as the series and its date are all that is
    // needed.
    QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId}};
    addParent(query, parentId);
    query.append({QStringLiteral("Recursive"), QStringLiteral("true")});
    query.append({QStringLiteral("IncludeItemTypes"), QStringLiteral("Episode")});
    query.append({QStringLiteral("Filters"), QStringLiteral("IsPlayed")});
    query.append({QStringLiteral("SortBy"), QStringLiteral("DatePlayed")});
    query.append({QStringLiteral("SortOrder"), QStringLiteral("Descending")});
    query.append({QStringLiteral("Limit"), numberValue(kRecentlyPlayedEpisodes)});
    query.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(recentlyPlayedSeriesFields)});
    query.append({QStringLiteral("EnableImages"), QStringLiteral("false")});
    query.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")});
    // A side request that adds dates to rows already at hand: it gets a short timeout and may not
    // set off a change of endpoint.
    const ItemsFetch probe{.abort = abort, .timeoutMs = kRecentlyPlayedProbeTimeoutMs, .allowEndpointFailover = false};
    const QList<JsonValue> rows = co_await m_requests._safeFetchItemsArray(kHubsItemsPath, std::move(query), probe);
    co_return recentlyPlayedSeries(rows);
}

// Gives Emby's next-up rows the time their series was last played, as the rows of the resume
// window have to be dated by a second request. Only plays inside the same cutoff that Jellyfin
// receives as "NextUpDateCutoff" are used.
QCoro::Task<QList<Json>> JellyfinHubs::_stampEmbyNextUpRows(QList<JsonValue> rows, QPointer<AbortController> abort,
                                                            std::optional<QString> parentId)
{
    // With nothing to stamp, the request for played episodes is saved.
    if (rows.isEmpty())
        co_return QList<Json>();
    const QList<SeriesLastPlayed> played = co_await _fetchRecentlyPlayedSeriesIds(abort, std::move(parentId));
    co_return stampNextUpRows(rows, withinNextUpCutoff(played, nextUpDateCutoff()));
}

// ---- Jellyfin next-up recency

QCoro::Task<std::pair<QString, std::optional<qint64>>>
JellyfinHubs::_fetchSeriesLastPlayed(QString seriesId, QPointer<AbortController> abort)
{
    // Asks for the one episode of the series with the newest play date. No played filter is sent,
    // so for a series never watched the first row may be an unplayed episode; it has no view time
    // and the result is the id without a date. The id is returned along with the date so that the
    // caller can assign results of probes that ran together.
    const QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId},
                                   {QStringLiteral("ParentId"), seriesId},
                                   {QStringLiteral("IncludeItemTypes"), QStringLiteral("Episode")},
                                   {QStringLiteral("Recursive"), QStringLiteral("true")},
                                   {QStringLiteral("SortBy"), QStringLiteral("DatePlayed")},
                                   {QStringLiteral("SortOrder"), QStringLiteral("Descending")},
                                   {QStringLiteral("Fields"), seriesLastPlayedFields},
                                   {QStringLiteral("Limit"), QStringLiteral("1")},
                                   {QStringLiteral("EnableImages"), QStringLiteral("false")},
                                   {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")}};
    // A cancelled probe counts as "no date known", because running out of time is expected here.
    // Other HTTP errors go on to _attachSeriesLastPlayed, which stops the remaining probes.
    try {
        const ItemsFetch probe{.abort = abort, .timeoutMs = kSeriesProbeTimeoutMs, .allowEndpointFailover = false};
        const QList<JsonValue> rows = co_await m_requests._safeFetchItemsArray(kHubsItemsPath, query, probe);
        const QList<MediaItem> items = m_requests._mapItems(rows);
        co_return std::pair(seriesId, items.isEmpty() ? std::nullopt : items.first().lastViewedAt());
    } catch (const MediaServerHttpException &e) {
        if (e.type() != MediaServerHttpErrorType::cancelled)
            throw;
    }
    co_return std::pair(seriesId, std::optional<qint64>());
}

// Adds the last view time to next-up items that lack one, with one probe per series. Time is
// limited as a whole: when it runs out, the items are returned with the dates of the batches
// finished until then.
QCoro::Task<QList<MediaItem>> JellyfinHubs::_attachSeriesLastPlayed(QList<MediaItem> items)
{
    // Items that already have a time cause no request.
    const QStringList series = seriesWithoutLastViewed(items);
    if (series.isEmpty())
        co_return items;
    // One controller for every probe, aborted by the budget's timer or at the end.
    auto controller = std::make_shared<AbortController>();
    ClockTimer budget;
    // The timer's callback holds its own share of the controller, so the pointer it aborts through
    // stays valid.
    budget.start(kSeriesProbesBudgetMs, [controller] { controller->abort(); });
    QHash<QString, qint64> lastViewed;
    try {
        // The abort is checked before each batch too, so no new probes start after the time is up.
        for (qsizetype first = 0; first < series.size() && !controller->isAborted(); first += kSeriesProbesAtOnce) {
            // Probes start at once; an abort cuts the requests still running,
            // so waiting for all of them ends with the budget.
            std::vector<QCoro::Task<std::pair<QString, std::optional<qint64>>>> probes;
            // The probes get a plain pointer that they keep as a QPointer; the controller belongs
            // to this method. The upper bound shortens the last batch: with 10 series, the batch
            // from index 8 ends at 10 and not at 12.
            for (qsizetype i = first; i < std::min(series.size(), first + kSeriesProbesAtOnce); ++i)
                probes.push_back(_fetchSeriesLastPlayed(series[i], controller.get()));
            // Collected apart from lastViewed, so that a batch that was cut off can be dropped as
            // a whole.
            QHash<QString, qint64> batch;
            for (auto &probe : probes) {
                // All probes of the batch are already running, so awaiting them in turn takes
                // about as long as the slowest one.
                const auto result = co_await std::move(probe);
                // A series without a date is left out and not stored as 0, which would read as a
                // view time.
                if (result.second)
                    batch.insert(result.first, *result.second);
            }
            if (controller->isAborted())
                break; // a batch cut off by the budget counts as no results
            // Reached by complete batches alone. If the budget ends during the second batch, the
            // dates of the first four series remain.
            lastViewed.insert(batch);
        }
    } catch (...) {
        // One failed probe ends the call. The others of its batch may still be running, so they
        // are aborted before the error is passed on.
        budget.stop();
        controller->abort();
        throw;
    }
    budget.stop();
    controller->abort();
    co_return withSeriesLastViewed(items, lastViewed);
}

// ---- hubs

QCoro::Task<QList<MediaHub>> JellyfinHubs::_playbackHubSet(PlaybackHubSet set)
{
    // Builds the continue, next-up and recent hubs for the home page or for one video library, as
    // set describes. The request for recent items starts first and is awaited last, so it runs
    // beside the playback requests. The hubs come in a fixed order, whichever answer arrives
    // first, and empty ones are left out.
    const RetryBudget budget = set.budget;
    QueryParameters latestQuery = {{QStringLiteral("Limit"), numberValue(kHubRows)}};
    addParent(latestQuery, set.parentId);
    latestQuery.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(hubRowFields)});
    // Without types the latest route is not narrowed, as for a single library, where the parent
    // does that.
    if (set.latestItemTypes)
        latestQuery.append({QStringLiteral("IncludeItemTypes"), *set.latestItemTypes});
    appendImageParameters(latestQuery);
    // Retry budget and diagnostics are the same for the recent, resume and next-up requests of the
    // set.
    const ItemsFetch fetch{.retry = budget, .diagnostics = set.diagnostics};
    auto latest = m_requests._safeFetchItemsArray(_latestPath(), std::move(latestQuery), fetch);

    QList<JsonValue> resumeRows;
    QList<JsonValue> nextUpRows;
    QList<Json> stampedNextUpRows;
    // Says which of the two next-up lists was filled. They differ in type, owned JSON when stamped
    // and views otherwise, so they can't share one variable.
    bool stamped = false;
    // When this is off, the playback lists stay empty, no request is made for them, and their hubs
    // fall out at the end.
    if (set.includePlaybackHubs) {
        if (m_requests.dialect() == MediaBrowserDialect::jellyfin) {
            QueryParameters resumeQuery = {{QStringLiteral("userId"), m_requests.connection().userId}};
            addParent(resumeQuery, set.parentId);
            resumeQuery.append({QStringLiteral("Limit"), numberValue(kHubRows)});
            resumeQuery.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(hubRowFields)});
            resumeQuery.append({QStringLiteral("MediaTypes"), QStringLiteral("Video")});
            resumeQuery.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")});
            appendImageParameters(resumeQuery);
            auto resume =
                    m_requests._safeFetchItemsArray(m_requests.paths().resumeItems(), std::move(resumeQuery), fetch);
            // Holds a task only if next up is wanted; a library of movies skips the request.
            std::optional<QCoro::Task<QList<JsonValue>>> nextUp;
            if (set.includeNextUp) {
                QueryParameters nextUpQuery = {{QStringLiteral("userId"), m_requests.connection().userId}};
                addParent(nextUpQuery, set.parentId);
                nextUpQuery.append({QStringLiteral("Limit"), numberValue(kHubRows)});
                nextUpQuery.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(hubRowFields)});
                // Keeps episodes that are partly watched out of next up. They are in the resume
                // rows already and would show up in both hubs.
                nextUpQuery.append({QStringLiteral("EnableResumable"), QStringLiteral("false")});
                // Leaves out series last watched before the cutoff. Emby's rows get the same limit
                // in _stampEmbyNextUpRows.
                nextUpQuery.append({QStringLiteral("NextUpDateCutoff"), nextUpDateCutoff()});
                nextUpQuery.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")});
                appendImageParameters(nextUpQuery);
                nextUp.emplace(m_requests._safeFetchItemsArray(kNextUpPath, std::move(nextUpQuery), fetch));
            }
            resumeRows = co_await std::move(resume);
            if (nextUp)
                nextUpRows = co_await std::move(*nextUp);
        } else {
            // Here the window must be complete before next up can go on, since both rows are split
            // from it. The recent items keep loading meanwhile.
            const QList<JsonValue> window = co_await m_requests._safeFetchItemsArray(
                    m_requests.paths().resumeItems(), _embyResumeWindowQuery(set.parentId), fetch);
            ResumeSplit split = splitEmbyResumeRows(window);
            resumeRows = std::move(split.resume);
            // Without next up, the split's second part is dropped and the request for dates is
            // saved.
            if (set.includeNextUp) {
                stampedNextUpRows = co_await _stampEmbyNextUpRows(std::move(split.nextUp), nullptr, set.parentId);
                stamped = true;
            }
        }
    }
    const QList<JsonValue> latestRows = co_await std::move(latest);

    QList<MediaHub> hubs;
    // Joins prefix and word with a dot, such as "home" and "continue" to "home.continue". The word
    // has to be one that fetchMoreHubItemsPage compares with, and must hold no dot itself, because
    // the key is cut at its last one.
    const auto prefixed = [&set](const char *word) { return set.prefix + QLatin1Char('.') + QLatin1String(word); };
    // The cut matters for Emby, whose window is not limited to kHubRows; a shorter list is passed
    // whole.
    hubs.append(_hub(prefixed("continue"), resumeRows.mid(0, kHubRows), set.continueTitle, QStringLiteral("mixed"),
                     kHubRows));
    if (stamped)
        hubs.append(_hub(prefixed("nextup"), stampedNextUpRows.mid(0, kHubRows), set.nextUpTitle,
                         QStringLiteral("episode"), kHubRows));
    else
        hubs.append(_hub(prefixed("nextup"), nextUpRows.mid(0, kHubRows), set.nextUpTitle, QStringLiteral("episode"),
                         kHubRows));
    hubs.append(_hub(prefixed("recent"), latestRows, set.recentTitle, QStringLiteral("mixed"), kHubRows));
    // Removes hubs whose request found nothing as well as those that were never asked for, so
    // callers needn't check for empty rows.
    hubs.removeIf([](const MediaHub &hub) { return hub.items.isEmpty(); });
    co_return hubs;
}

QCoro::Task<QList<MediaHub>> JellyfinHubs::fetchLibraryHubs(QString libraryId, MediaKind libraryKind,
                                                            QString libraryTitle, bool includePlaybackHubs,
                                                            HubFetchDiagnostics *diagnostics)
{
    // Music libraries arrive with the kind artist. They have albums and play history in place of
    // resume and next-up rows.
    if (libraryKind == MediaKind::artist)
        co_return co_await _fetchMusicLibraryHubs(libraryId, diagnostics, includePlaybackHubs, libraryTitle);
    const auto *discover = m_requests._texts().discover();
    // The library id serves twice: in the prefix, from which fetchMoreHubItemsPage reads it back,
    // and as the parent that narrows each request. Next up is wanted for show libraries alone, as
    // no other kind has a following episode.
    PlaybackHubSet set{
            .prefix = QStringLiteral("library.") + libraryId,
            .continueTitle = discover->continueWatchingIn({.library = libraryTitle}),
            .nextUpTitle = discover->nextUpIn({.library = libraryTitle}),
            .recentTitle = discover->recentlyAddedIn({.library = libraryTitle}),
            .includeNextUp = libraryKind == MediaKind::show,
            .includePlaybackHubs = includePlaybackHubs,
            .budget = libraryHubsBudget(),
            .diagnostics = diagnostics,
            .parentId = libraryId,
    };
    co_return co_await _playbackHubSet(std::move(set));
}

// Builds the latest albums and, if playback hubs are wanted, the recently and the most played
// tracks of a music library. Up to three requests run at once; empty hubs are left out.
QCoro::Task<QList<MediaHub>> JellyfinHubs::_fetchMusicLibraryHubs(QString libraryId, HubFetchDiagnostics *diagnostics,
                                                                  bool includePlaybackHubs, QString libraryName)
{
    const ItemsFetch fetch{.retry = libraryHubsBudget(), .diagnostics = diagnostics};
    QueryParameters albumsQuery = {{QStringLiteral("Limit"), numberValue(kHubRows)},
                                   {QStringLiteral("ParentId"), libraryId},
                                   {QStringLiteral("Fields"), m_requests._withDialectRowFields(musicAlbumRowFields)},
                                   {QStringLiteral("EnableUserData"), QStringLiteral("false")}};
    appendImageParameters(albumsQuery);
    auto albums = m_requests._safeFetchItemsArray(_latestPath(), std::move(albumsQuery), fetch);
    // The two history hubs differ in the sort key alone: play date or play count, both descending
    // over the played tracks below the library. The paged versions in fetchMoreHubItemsPage use
    // the same filter and order.
    const auto historyQuery = [&](const char *sortBy) {
        QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId},
                                 {QStringLiteral("ParentId"), libraryId},
                                 {QStringLiteral("IncludeItemTypes"), QStringLiteral("Audio")},
                                 {QStringLiteral("Recursive"), QStringLiteral("true")},
                                 {QStringLiteral("Filters"), QStringLiteral("IsPlayed")},
                                 {QStringLiteral("SortBy"), QString::fromLatin1(sortBy)},
                                 {QStringLiteral("SortOrder"), QStringLiteral("Descending")},
                                 {QStringLiteral("Limit"), numberValue(kHubRows)},
                                 {QStringLiteral("Fields"), m_requests._withDialectRowFields(folderBrowseFields)},
                                 {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")}};
        appendImageParameters(query);
        return query;
    };
    // Both tasks are set exactly when includePlaybackHubs is true; the same condition guards the
    // place further down where they are taken out.
    std::optional<QCoro::Task<QList<JsonValue>>> recentlyPlayed;
    std::optional<QCoro::Task<QList<JsonValue>>> mostPlayed;
    if (includePlaybackHubs) {
        recentlyPlayed.emplace(m_requests._safeFetchItemsArray(kHubsItemsPath, historyQuery("DatePlayed"), fetch));
        mostPlayed.emplace(m_requests._safeFetchItemsArray(kHubsItemsPath, historyQuery("PlayCount"), fetch));
    }
    const auto *discover = m_requests._texts().discover();
    // Unlike the prefix of a PlaybackHubSet, this one ends with the dot already. The words added
    // to it are the ones fetchMoreHubItemsPage knows.
    const QString prefix = QStringLiteral("library.") + libraryId + QLatin1Char('.');
    QList<MediaHub> hubs;
    const QList<JsonValue> albumRows = co_await std::move(albums);
    hubs.append(_hub(prefix + QStringLiteral("latestalbums"), albumRows,
                     discover->latestAlbumsIn({.library = libraryName}), QStringLiteral("album"), kHubRows));
    if (includePlaybackHubs) {
        const QList<JsonValue> recentRows = co_await std::move(*recentlyPlayed);
        const QList<JsonValue> mostRows = co_await std::move(*mostPlayed);
        hubs.append(_hub(prefix + QStringLiteral("recentlyplayed"), recentRows,
                         discover->recentlyPlayedIn({.library = libraryName}), QStringLiteral("track"), kHubRows));
        hubs.append(_hub(prefix + QStringLiteral("mostplayed"), mostRows,
                         discover->mostPlayedIn({.library = libraryName}), QStringLiteral("track"), kHubRows));
    }
    hubs.removeIf([](const MediaHub &hub) { return hub.items.isEmpty(); });
    co_return hubs;
}

QCoro::Task<QList<MediaHub>> JellyfinHubs::fetchGlobalHubs(HubFetchDiagnostics *diagnostics)
{
    const auto *discover = m_requests._texts().discover();
    // Playback hubs are off, so "home.recent" is the one hub that can come out; continue watching
    // and next up across all libraries are built by fetchContinueWatching. No parent is set, and
    // the item types keep music and photos out of the row.
    PlaybackHubSet set{
            .prefix = QStringLiteral("home"),
            .continueTitle = discover->continueWatching(),
            .nextUpTitle = discover->nextUp(),
            .recentTitle = discover->recentlyAdded(),
            .includeNextUp = true,
            .includePlaybackHubs = false,
            .budget = {15'000, QStringLiteral("Jellyfin home hubs")},
            .diagnostics = diagnostics,
            .latestItemTypes = QStringLiteral("Movie,Series,Episode"),
    };
    co_return co_await _playbackHubSet(std::move(set));
}

QCoro::Task<QList<MediaHub>> JellyfinHubs::fetchRelatedHubs(QString itemId)
{
    // Up to ten similar items as a single hub. An error status is thrown to the caller and not
    // turned into an empty list.
    QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId},
                             {QStringLiteral("Limit"), QStringLiteral("10")},
                             {QStringLiteral("Fields"), m_requests._withDialectRowFields(browseFields)}};
    // Jellyfin's similar items route takes no image parameters; Emby's does.
    if (m_requests.dialect() == MediaBrowserDialect::emby)
        appendImageParameters(query);
    const QString path = QStringLiteral("/Items/") + encodePathId(itemId) + QStringLiteral("/Similar");
    const MediaServerResponse response = co_await m_requests._get(path, query);
    throwIfHttpError(response);
    // The limit is read back from the query, so a server that sends more than the ten rows asked
    // for does not get them through. That is why the query is not moved into the request above.
    const MediaHub hub = _hub(QStringLiteral("item.") + itemId + QStringLiteral(".similar"),
                              itemRows(response.data.json(), askedLimit(query)),
                              m_requests._texts().discover()->moreLikeThis(), QStringLiteral("mixed"), std::nullopt);
    // No similar items give an empty list, not a hub without rows.
    if (hub.items.isEmpty())
        co_return QList<MediaHub>();
    co_return QList<MediaHub>{hub};
}

// Pages through the hub a key stands for. The key's last word picks the query, and a "library."
// prefix supplies the parent. Most words ask the server for the window itself; for Emby's continue
// and next-up rows the window is cut here out of the full split.
QCoro::Task<LibraryPage<MediaItem>> JellyfinHubs::fetchMoreHubItemsPage(QString hubKey, int limit, int offset,
                                                                        AbortController *abortPointer)
{
    // The controller belongs to the caller and may be deleted while this coroutine is suspended;
    // the QPointer then turns null instead of dangling.
    const QPointer<AbortController> abort = abortPointer;
    std::optional<QString> parentId;
    static const QString libraryPrefix = QStringLiteral("library.");
    if (hubKey.startsWith(libraryPrefix)) {
        const QString rest = hubKey.mid(libraryPrefix.size());
        // The last dot ends the library id, so an id may hold dots itself: "library.a.b.recent"
        // gives the parent "a.b", and "library.abc.recent" gives "abc".
        const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
        // A key with no dot after the prefix, or with an empty id as in "library..recent", leaves
        // the parent unset, and the query is then not narrowed to a library.
        if (dot > 0)
            parentId = rest.left(dot);
    }
    // The text after the last dot; a key without dots is its own word.
    const QString word = hubKey.section(QLatin1Char('.'), -1);
    const auto userQuery = [&] { return QueryParameters{{QStringLiteral("userId"), m_requests.connection().userId}}; };
    // For results put together here and not read as a page from the server. The offset is handed
    // back as it was asked for.
    const auto page = [&](QList<MediaItem> items, int total) {
        LibraryPage<MediaItem> result;
        result.items = std::move(items);
        result.totalCount = total;
        result.offset = offset;
        return result;
    };

    // Reads "/Items" by creation date, which can be paged with "StartIndex", and not the latest
    // route that filled the hub. The rows may therefore differ a little from the hub's own.
    if (word == QStringLiteral("recent")) {
        QueryParameters query = userQuery();
        addParent(query, parentId);
        query.append({QStringLiteral("Recursive"), QStringLiteral("true")});
        query.append({QStringLiteral("StartIndex"), numberValue(offset)});
        query.append({QStringLiteral("Limit"), numberValue(limit)});
        query.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("true")});
        query.append(
                {QStringLiteral("IncludeItemTypes"), QStringLiteral("Movie,Series,Episode,Video,MusicVideo,Photo")});
        query.append({QStringLiteral("SortBy"), QStringLiteral("DateCreated,SortName,ProductionYear")});
        // One direction for each of the three sort keys, matched by position.
        query.append({QStringLiteral("SortOrder"), QStringLiteral("Descending,Descending,Descending")});
        query.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(hubRowFields)});
        appendImageParameters(query);
        co_return co_await m_requests._safeFetchMediaPage(kHubsItemsPath, std::move(query), abort, offset, limit);
    }
    if (word == QStringLiteral("latestalbums")) {
        // The latest route is used as a single page, so there is nothing behind it. Offset 50
        // gives no items and a total of 50, which tells the caller that the end is reached.
        if (offset > 0)
            co_return page({}, offset);
        QueryParameters query = {{QStringLiteral("Limit"), numberValue(limit)},
                                 {QStringLiteral("Fields"), m_requests._withDialectRowFields(musicAlbumRowFields)},
                                 {QStringLiteral("EnableUserData"), QStringLiteral("false")}};
        addParent(query, parentId);
        appendImageParameters(query);
        co_return co_await m_requests._safeFetchMediaPage(_latestPath(), std::move(query), abort, offset, limit, true);
    }
    const bool nextUp = word == QStringLiteral("nextup");
    if (word == QStringLiteral("continue") || nextUp) {
        // The window is fetched anew for each page, split, and cut to offset and limit here. With
        // 30 resume rows, offset 20 and limit 20, mid() yields the last 10 and the total is 30. An
        // offset beyond the end yields no rows.
        if (m_requests.dialect() != MediaBrowserDialect::jellyfin) {
            const ItemsFetch fetch{.abort = abort};
            const QList<JsonValue> window = co_await m_requests._fetchItemsArray(
                    m_requests.paths().resumeItems(), _embyResumeWindowQuery(parentId), fetch);
            ResumeSplit split = splitEmbyResumeRows(window);
            if (nextUp) {
                // All next-up rows are stamped before the cut, so that offset and total refer to
                // the same list on each page.
                const QList<Json> rows = co_await _stampEmbyNextUpRows(std::move(split.nextUp), abort, parentId);
                co_return page(m_requests._mapItems(rows.mid(offset, limit)), int(rows.size()));
            }
            co_return page(m_requests._mapItems(split.resume.mid(offset, limit)), int(split.resume.size()));
        }
        QueryParameters query = userQuery();
        query.append({QStringLiteral("StartIndex"), numberValue(offset)});
        query.append({QStringLiteral("Limit"), numberValue(limit)});
        query.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(hubRowFields)});
        // These parameters have to agree with the next-up query of _playbackHubSet; otherwise
        // later pages would list rows that do not belong to the hub.
        if (nextUp) {
            addParent(query, parentId);
            query.append({QStringLiteral("EnableResumable"), QStringLiteral("false")});
            query.append({QStringLiteral("NextUpDateCutoff"), nextUpDateCutoff()});
            query.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("true")});
        } else {
            // The resume route lists the whole library below ParentId by itself.
            query.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("true")});
            // Either the parent or the media type narrows the page, not both. The resume query of
            // _playbackHubSet sends "MediaTypes" with a parent too.
            if (parentId)
                query.append({QStringLiteral("ParentId"), *parentId});
            else
                query.append({QStringLiteral("MediaTypes"), QStringLiteral("Video")});
        }
        appendImageParameters(query);
        const QString path = nextUp ? kNextUpPath : m_requests.paths().resumeItems();
        co_return co_await m_requests._safeFetchMediaPage(path, std::move(query), abort, offset, limit);
    }
    // The same played tracks as historyQuery in _fetchMusicLibraryHubs, here with a start index
    // and a total.
    if (word == QStringLiteral("recentlyplayed") || word == QStringLiteral("mostplayed")) {
        QueryParameters query = userQuery();
        addParent(query, parentId);
        query.append({QStringLiteral("IncludeItemTypes"), QStringLiteral("Audio")});
        query.append({QStringLiteral("Recursive"), QStringLiteral("true")});
        query.append({QStringLiteral("Filters"), QStringLiteral("IsPlayed")});
        query.append(
                {QStringLiteral("SortBy"),
                 word == QStringLiteral("mostplayed") ? QStringLiteral("PlayCount") : QStringLiteral("DatePlayed")});
        query.append({QStringLiteral("SortOrder"), QStringLiteral("Descending")});
        query.append({QStringLiteral("StartIndex"), numberValue(offset)});
        query.append({QStringLiteral("Limit"), numberValue(limit)});
        query.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(folderBrowseFields)});
        query.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("true")});
        appendImageParameters(query);
        co_return co_await m_requests._safeFetchMediaPage(kHubsItemsPath, std::move(query), abort, offset, limit);
    }
    // Words without a paged query end here, for example "similar" from fetchRelatedHubs: an empty
    // page, not an error.
    co_return page({}, 0);
}

QCoro::Task<QList<MediaItem>> JellyfinHubs::fetchMoreHubItems(QString hubKey)
{
    // The first page of a hub without paging, for callers that can do with an empty list: a
    // failure is logged and answered with no items.
    try {
        const LibraryPage<MediaItem> page = co_await fetchMoreHubItemsPage(hubKey, kMoreHubItemsPage, 0, nullptr);
        co_return std::move(page.items);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancelled call must not look like a hub that has no items, so it is passed on.
        if (isCancellation(error))
            throw;
        appLogger(lcServers())
                .warning(QStringLiteral("JellyfinClient: failed to fetch hub items for ") + hubKey
                                 + QStringLiteral(" (treating as empty)"),
                         errorText(error));
    }
    co_return QList<MediaItem>();
}

// Builds the combined continue watching row: items begun, and the next episodes of series. Next-up
// items need the time their series was last watched to be placed among the others; Jellyfin's get
// it from one probe per series, Emby's from one request for all. Without a limit, none is sent to
// the server.
QCoro::Task<QList<MediaItem>> JellyfinHubs::fetchContinueWatching(std::optional<int> limit)
{
    const RetryBudget budget{15'000, QStringLiteral("Jellyfin continue watching")};
    QList<MediaItem> continueItems;
    QList<MediaItem> nextUpItems;
    if (m_requests.dialect() == MediaBrowserDialect::jellyfin) {
        QueryParameters resumeQuery = {{QStringLiteral("userId"), m_requests.connection().userId}};
        if (limit)
            resumeQuery.append({QStringLiteral("Limit"), numberValue(*limit)});
        resumeQuery.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(hubRowFields)});
        resumeQuery.append({QStringLiteral("MediaTypes"), QStringLiteral("Video")});
        resumeQuery.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")});
        appendImageParameters(resumeQuery);
        QueryParameters nextUpQuery = {{QStringLiteral("userId"), m_requests.connection().userId}};
        if (limit)
            nextUpQuery.append({QStringLiteral("Limit"), numberValue(*limit)});
        nextUpQuery.append({QStringLiteral("Fields"), m_requests._withDialectRowFields(hubRowFields)});
        nextUpQuery.append({QStringLiteral("EnableResumable"), QStringLiteral("false")});
        nextUpQuery.append({QStringLiteral("NextUpDateCutoff"), nextUpDateCutoff()});
        nextUpQuery.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")});
        appendImageParameters(nextUpQuery);
        const ItemsFetch fetch{.retry = budget};
        // Started together with the next-up request below; the probes for series dates can begin
        // only after the next-up rows are known.
        auto resume = m_requests._fetchItemsArray(m_requests.paths().resumeItems(), std::move(resumeQuery), fetch);
        auto nextUp = m_requests._safeFetchItemsArray(kNextUpPath, std::move(nextUpQuery), fetch);
        continueItems = m_requests._mapItems(co_await std::move(resume));
        nextUpItems = co_await _attachSeriesLastPlayed(m_requests._mapItems(co_await std::move(nextUp)));
    } else {
        const ItemsFetch fetch{.retry = budget};
        // The window has a fixed size whatever limit says; the limit is handed to the merge at the
        // end.
        const QList<JsonValue> window = co_await m_requests._fetchItemsArray(
                m_requests.paths().resumeItems(), _embyResumeWindowQuery(std::nullopt), fetch);
        ResumeSplit split = splitEmbyResumeRows(window);
        continueItems = m_requests._mapItems(split.resume);
        nextUpItems =
                m_requests._mapItems(co_await _stampEmbyNextUpRows(std::move(split.nextUp), nullptr, std::nullopt));
    }
    // The limit went to each Jellyfin request by itself, so with a limit of 20 up to 40 items can
    // arrive here. It is therefore passed on to the merge as well.
    co_return mergeContinueWatchingAndNextUp(limit, nextUpItems, continueItems);
}

} // namespace zorvan
