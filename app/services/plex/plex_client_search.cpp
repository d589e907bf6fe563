/*
 * Turns a Plex server's JSON answers into media items, outside ids and lyrics, with the PlexClient
 * methods at the end built on the coroutine helpers above them. A text search sends one broad
 * request and, when that answer is full, runs one extra request per missing category and merges
 * the lists. An id lookup fills candidate tables by guid and by title, merges them in a fixed rank
 * and then drops shows that lack the wanted season. Helpers that run side by side write through
 * pointers into lists owned by the awaiting coroutine, so those lists must stay in place until
 * awaitAll returns. Search and id lookup let request errors reach the caller, while
 * fetchExternalIds and fetchLyrics log them and return an empty result.
 */
#include "app/services/plex/plex_client.h"

#include "app/services/plex/plex_lyrics_parser.h"
#include "app/services/plex/plex_playback_support.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/plex/plex_library_section_utils.h"

#include <algorithm>

// Global search with the recovery of crowded-out categories, the lookup of a
// server's copy of an item by its outside ids, the outside ids of an item,
// and a track's lyrics.
namespace zorvan {

namespace {

// Serves both as the size asked for in searchByTypes and as the threshold in search that tells a
// full answer. The two must stay equal: if the request asked for fewer entries than the threshold,
// a cut-off answer might never count as full.
constexpr int kSearchLimit = 100;

bool isSearchableType(const std::optional<QString> &type)
{
    static const QStringList types = {QStringLiteral("movie"), QStringLiteral("show"), QStringLiteral("artist"),
                                      QStringLiteral("album"), QStringLiteral("track")};
    // A record without a type is rejected here too, because the optional is tested before it is
    // read.
    return type && types.contains(*type);
}

// The outside id both records have, compared in the order IMDb, TMDB, TVDB, AniDB.
bool idsMatch(const ExternalIds &wanted, const ExternalIds &found)
{
    if (wanted.imdb)
        return wanted.imdb == found.imdb;
    if (wanted.tmdb)
        return wanted.tmdb == found.tmdb;
    if (wanted.tvdb)
        return wanted.tvdb == found.tvdb;
    if (wanted.anidb)
        return wanted.anidb == found.anidb;
    // Reached when the wanted side has none of the four ids, so two records without ids don't
    // count as a match.
    return false;
}

// Candidates by rating key, in the order they were first collected.
struct CandidateTable
{
    // Holds the order, which the map can't: QMap sorts its keys, so "9" collected before "10"
    // would come back after it. Both members must hold the same keys, which is why additions go
    // through collect.
    QStringList keys;
    QMap<QString, JsonValue> byKey;

    void collect(const JsonValue &candidate)
    {
        const std::optional<QString> key = json_view::textOf(candidate.member("ratingKey"));
        // The first entry with a given key wins and later ones are ignored. An entry without a
        // usable key is dropped, since it could be neither told apart from others nor asked for
        // its children.
        if (!key || key->isEmpty() || byKey.contains(*key))
            return;
        keys << *key;
        byKey.insert(*key, candidate);
    }
};

// The entries of the answer's `Metadata` list that are objects.
QList<JsonValue> metadataJsonList(const MediaServerResponse &response)
{
    // Stays empty when the container or the list is missing or has another shape, so callers can
    // loop over the result without checks of their own.
    QList<JsonValue> entries;
    const JsonValue container = response.data.json().member("MediaContainer");
    if (!container.isObject())
        return entries;
    const JsonValue metadata = container.member("Metadata");
    if (!metadata.isList())
        return entries;
    metadata.forEachElement([&](const JsonValue &entry) {
        if (entry.isObject())
            entries << entry;
    });
    return entries;
}

struct SearchAnswer
{
    QList<PlexMetadataDto> items;
    // Counts the entries the server sent, before filtering. With 100 entries of which 70 are
    // usable, this is 100 and items holds 70; judging fullness by items would miss that the answer
    // was cut off.
    int rawCount = 0;
};

// The strings and the abort handle are taken by value so that they live in the coroutine frame
// across the await, whereas the client is a reference and must outlive the task. QPointer turns
// null if the controller is destroyed meanwhile.
QCoro::Task<SearchAnswer> searchByTypes(PlexClient &client, QString query, QPointer<AbortController> abort,
                                        QString searchTypes)
{
    PlexGetOptions options;
    options.abort = abort;
    options.queryParameters = {{QStringLiteral("query"), query},
                               {QStringLiteral("limit"), kSearchLimit},
                               {QStringLiteral("searchTypes"), searchTypes},
                               {QStringLiteral("includeCollections"), 1},
                               {QStringLiteral("includeExternalMedia"), 1},
                               {QStringLiteral("X-Plex-Container-Size"), kSearchLimit}};
    const MediaServerResponse response =
            co_await client.requests().getWithFailover(QStringLiteral("/library/search"), options);
    SearchAnswer answer;
    const JsonValue container = response.data.json().member("MediaContainer");
    if (!container.isObject())
        co_return answer;
    const JsonValue results = container.member("SearchResult");
    // A missing list means no results, but a value of another type is an error. It fails the whole
    // search when it comes from the primary request, and only loses one category when it comes
    // from a supplemental one.
    if (results.isNull())
        co_return answer;
    if (!results.isList())
        throw TypeError(QStringLiteral("Plex SearchResult must be a list"));
    answer.rawCount = int(results.size());
    results.forEachElement([&](const JsonValue &entry) {
        const JsonValue metadata = entry.member("Metadata");
        if (!metadata.isObject() || !isSearchableType(metadata.member("type").text()))
            return;
        // Caught per entry, so one record that can't be parsed is logged and skipped while the
        // rest of the answer is kept.
        try {
            // The library section is read from the entry that wraps the metadata, not from the
            // metadata object itself.
            const std::optional<qint64> section = plexLibrarySectionIdFromJson(entry);
            answer.items << client.requests().createTaggedMetadataWithLibrary(
                    metadata, section ? std::optional<int>(int(*section)) : std::nullopt,
                    plexLibrarySectionTitleFromJson(entry));
        } catch (...) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Failed to parse search result"), errorText(std::current_exception()));
        }
    });
    co_return answer;
}

// The items of one category into `out`; a failure only loses them, unless
// the search was aborted or cancelled.
QCoro::Task<void> searchSupplementalByTypes(PlexClient &client, QString query, QPointer<AbortController> abort,
                                            QString searchTypes, QList<PlexMetadataDto> *out)
{
    try {
        const SearchAnswer answer = co_await searchByTypes(client, query, abort, searchTypes);
        *out = answer.items;
        co_return;
    } catch (...) {
        // Kept before anything else runs, because both the cancellation test and the log line
        // below need it.
        const std::exception_ptr error = std::current_exception();
        // An abort or a cancelled request must end the search rather than pass for a category
        // without results, so both are checked before the failure is logged and swallowed. After a
        // swallowed failure the output list is left as it was.
        if (abort)
            abort->throwIfAborted();
        bool cancelled = false;
        visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &e) {
            cancelled = e.type() == MediaServerHttpErrorType::cancelled;
        });
        if (cancelled)
            throw;
        appLogger(lcServers())
                .warning(QStringLiteral("Plex supplemental %1 search failed; keeping primary results").arg(searchTypes),
                         errorText(error));
    }
}

QCoro::Task<QList<PlexMetadataDto>> search(PlexClient &client, QString query, QPointer<AbortController> abort)
{
    const SearchAnswer primary = co_await searchByTypes(client, query, abort, QStringLiteral("movies,tv,music"));
    // Fewer than 100 raw entries means the limit cut nothing off, so a category without results
    // really has none and no further request is made.
    if (primary.rawCount < kSearchLimit)
        co_return std::move(primary.items);
    const QStringList missing = plex_playback::missingSearchCategories(primary.items);
    if (missing.isEmpty())
        co_return std::move(primary.items);
    appLogger(lcServers())
            .info(QStringLiteral("Plex search response saturated; fetching omitted media categories (%1; %2 usable "
                                 "results)")
                          .arg(missing.join(QLatin1Char(',')))
                          .arg(primary.items.size()));
    // Slot 0 holds the primary items and slot i + 1 the answer for missing[i]; with two missing
    // categories there are three slots. The list gets its full size up front because the tasks
    // keep pointers to its elements, and resizing or sharing it before awaitAll returns could
    // leave them dangling.
    QList<QList<PlexMetadataDto>> answers(missing.size() + 1);
    answers[0] = primary.items;
    std::vector<QCoro::Task<void>> tasks;
    for (qsizetype i = 0; i < missing.size(); ++i)
        tasks.push_back(searchSupplementalByTypes(client, query, abort, missing[i], &answers[i + 1]));
    co_await awaitAll(std::move(tasks));
    // An abort that arrives while the supplemental requests run ends the search here instead of
    // returning merged results.
    if (abort)
        abort->throwIfAborted();
    co_return plex_playback::mergeSearchResults(answers);
}

// One lookup by title: every entry whose outside ids match is collected (by
// its `Guid` list first, else its legacy guid). Successful when one matched.
QCoro::Task<bool> titleAttempt(PlexClient &client, QString title, int plexType, int size, std::optional<QString> year,
                               ExternalIds wanted, CandidateTable &byGuidList, CandidateTable &byLegacyGuid)
{
    PlexGetOptions options;
    options.queryParameters = {{QStringLiteral("title"), title},
                               {QStringLiteral("type"), plexType},
                               {QStringLiteral("includeGuids"), 1},
                               {QStringLiteral("X-Plex-Container-Size"), size},
                               {QStringLiteral("year"), year}};
    const MediaServerResponse response =
            co_await client.requests().getWithFailover(QStringLiteral("/library/all"), options);
    bool successful = false;
    for (const JsonValue &entry : metadataJsonList(response)) {
        const JsonValue guids = entry.member("Guid");
        // A match by the list skips the legacy guid, so one entry goes into only one of the two
        // tables per call. The legacy guid is still tried when the list is absent or doesn't
        // match.
        if (guids.isList() && idsMatch(wanted, ExternalIds::fromGuids(json_view::toOwned(guids)))) {
            byGuidList.collect(entry);
            // Set by the id match, not by the insertion: an entry whose key an earlier lookup
            // already collected still makes this lookup successful.
            successful = true;
            continue;
        }
        if (idsMatch(wanted, ExternalIds::fromLegacyPlexGuid(json_view::textOf(entry.member("guid"))))) {
            byLegacyGuid.collect(entry);
            successful = true;
        }
    }
    co_return successful;
}

// Into `out`: true without a rating key; else whether the candidate has season n.
QCoro::Task<void> hasSeason(PlexClient &client, JsonValue candidate, int seasonNumber, bool *out)
{
    const std::optional<QString> ratingKey = json_view::textOf(candidate.member("ratingKey"));
    if (!ratingKey || ratingKey->isEmpty()) {
        *out = true;
        co_return;
    }
    // Errors from this request aren't caught here, so a failed check is not mistaken for a missing
    // season.
    const QList<MediaItem> children = co_await client.fetchChildren(*ratingKey);
    *out = std::any_of(children.begin(), children.end(), [&](const MediaItem &child) {
        return child.kind() == MediaKind::season && child.index() == seasonNumber;
    });
}

// The candidates as items; a show wanted at a season past the first keeps
// only those that have it.
QCoro::Task<QList<MediaItem>> gateExternalIdMatches(PlexClient &client, QList<JsonValue> candidates, MediaKind kind,
                                                    std::optional<ExternalSeasonRef> season)
{
    // Every candidate is mapped, in order, so that items, candidates and answers share one index
    // in the loop at the end.
    QList<MediaItem> items;
    for (const JsonValue &candidate : candidates) {
        const std::optional<qint64> section = plexLibrarySectionIdFromJson(candidate);
        items << mapPlexItem(client.requests().createTaggedMetadataWithLibrary(
                candidate, section ? std::optional<int>(int(*section)) : std::nullopt,
                plexLibrarySectionTitleFromJson(candidate)));
    }
    // Without a season, or without an agreed number, this becomes 0 and the gate stays off, as it
    // does for season 1. For season 3, a show stays only if one of its children is a season with
    // index 3.
    const int seasonNumber = season ? season->agreedSeasonNumber().value_or(0) : 0;
    if (kind != MediaKind::show || seasonNumber <= 1)
        co_return items;
    // Sized before the tasks start, since each writes its result through a pointer to its own
    // element.
    QList<bool> answers(candidates.size(), false);
    std::vector<QCoro::Task<void>> checks;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        checks.push_back(hasSeason(client, candidates[i], seasonNumber, &answers[i]));
    co_await awaitAll(std::move(checks));
    QList<MediaItem> gated;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (answers[i])
            gated << items[i];
    }
    co_return gated;
}

} // namespace

// ---- search -----------------------------------------------------------------

QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchPersonMediaPage(QString personId, AbortController *abort,
                                                                     int count, int offset)
{
    const PlexContentPage page = co_await m_requests->fetchPaginatedList(
            QStringLiteral("/library/people/") + encodePathSegment(personId) + QStringLiteral("/media"), abort, count,
            offset);
    co_return plexMediaPage(page, offset);
}

QCoro::Task<QList<MediaItem>> PlexClient::searchItems(QString query, AbortController *abort, QSet<QString>,
                                                      std::optional<int>)
{
    // The search runs to its end before any mapping, and its order is kept in the returned items.
    const QList<PlexMetadataDto> found = co_await search(*this, query, abort);
    QList<MediaItem> items;
    items.reserve(found.size());
    for (const PlexMetadataDto &record : found)
        items << mapPlexItem(record);
    co_return items;
}

// ---- external ids -----------------------------------------------------------

QCoro::Task<QList<MediaItem>> PlexClient::findByExternalIds(ExternalIds ids, MediaKind kind,
                                                            std::optional<QString> guid,
                                                            std::optional<ExternalSeasonRef> season,
                                                            QStringList searchTitles, std::optional<int> year)
{
    // Only movies (1) and shows (2) can be looked up; any other kind returns an empty list without
    // a request.
    int plexType = 0;
    if (kind == MediaKind::movie)
        plexType = 1;
    else if (kind == MediaKind::show)
        plexType = 2;
    else
        co_return QList<MediaItem>{};
    const bool hasGuid = guid && !guid->isEmpty();
    // A guid is enough on its own. Ids need at least one title to search by, and titles need ids
    // to be checked against, so either of those alone returns nothing.
    if (!(ids.hasAny() || hasGuid) || !(!searchTitles.isEmpty() || hasGuid))
        co_return QList<MediaItem>{};

    // One table per way of matching, kept apart so that the merge below can rank them whatever
    // order the requests ran in.
    CandidateTable byPlexGuid;
    CandidateTable byGuidList;
    CandidateTable byLegacyGuid;

    if (hasGuid) {
        PlexGetOptions options;
        options.queryParameters = {{QStringLiteral("guid"), *guid},
                                   {QStringLiteral("type"), plexType},
                                   {QStringLiteral("includeGuids"), 1}};
        const MediaServerResponse response =
                co_await m_requests->getWithFailover(QStringLiteral("/library/all"), options);
        // These entries are taken as the server answered them, without a check by idsMatch.
        for (const JsonValue &entry : metadataJsonList(response))
            byPlexGuid.collect(entry);
    }

    if (ids.hasAny()) {
        const bool sequel = season && season->isSequel();
        for (qsizetype i = 0; i < searchTitles.size(); ++i) {
            bool matched = false;
            // Only the first title gets a lookup narrowed by year, and not when a sequel season is
            // wanted. The year is widened by one each way: 2010 becomes "2009,2010,2011".
            if (i == 0 && year && !sequel) {
                const QString years = QStringLiteral("%1,%2,%3").arg(*year - 1).arg(*year).arg(*year + 1);
                matched = co_await titleAttempt(*this, searchTitles[i], plexType, 20, years, ids, byGuidList,
                                                byLegacyGuid);
            }
            // Runs even if the lookup by year matched, so copies filed under another year are
            // collected too; the tables drop the repeats. Later titles ask for up to 50 entries
            // instead of 20.
            const bool plain = co_await titleAttempt(*this, searchTitles[i], plexType, i == 0 ? 20 : 50, std::nullopt,
                                                     ids, byGuidList, byLegacyGuid);
            // Titles are tried in the order given, and the first one with a match ends the loop,
            // so later titles cost requests only as fallbacks.
            if (matched || plain)
                break;
        }
    }

    QList<JsonValue> merged;
    QSet<QString> seen;
    // Guid matches come first, then those by id list, then those by legacy guid. With keys 7, then
    // 9 and 7, then 12 in the three tables, the result is 7, 9, 12, with 7 taken from the guid
    // table.
    for (const CandidateTable *table : {&byPlexGuid, &byGuidList, &byLegacyGuid}) {
        for (const QString &key : table->keys) {
            if (seen.contains(key))
                continue;
            seen.insert(key);
            merged << table->byKey.value(key);
        }
    }
    if (merged.isEmpty())
        co_return QList<MediaItem>{};
    co_return co_await gateExternalIdMatches(*this, merged, kind, season);
}

// Any failure is logged at debug level and yields empty ids, so a caller can't tell a failed
// request from an item without ids.
QCoro::Task<ExternalIds> PlexClient::fetchExternalIds(QString itemId)
{
    try {
        PlexGetOptions options;
        options.queryParameters = {{QStringLiteral("includeGuids"), 1}};
        const MediaServerResponse response = co_await m_requests->getWithFailover(
                QStringLiteral("/library/metadata/") + encodePathSegment(itemId), std::move(options));
        const JsonValue body = response.data.json();
        if (!body.isObject())
            co_return ExternalIds{};
        const JsonValue metadata = body.member("MediaContainer").member("Metadata");
        // The size is tested as well as the type because first() must not be called on an empty
        // list.
        if (!metadata.isList() || metadata.size() == 0)
            co_return ExternalIds{};
        const JsonValue first = metadata.list().first();
        if (!first.isObject())
            co_return ExternalIds{};
        const JsonValue guids = first.member("Guid");
        const ExternalIds fromList = guids.isList() ? ExternalIds::fromGuids(json_view::toOwned(guids)) : ExternalIds{};
        // The ids from the list are the base, and the legacy guid is only passed on to fill them.
        co_return fromList.fillFrom(ExternalIds::fromLegacyPlexGuid(json_view::textOf(first.member("guid"))));
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("fetchExternalIds failed for ") + itemId, errorText(std::current_exception()));
    }
    co_return ExternalIds{};
}

// ---- lyrics -----------------------------------------------------------------

QCoro::Task<std::optional<Lyrics>> PlexClient::fetchLyrics(MediaItem track)
{
    // Read before the try block so that the handler can still name the item in its log line.
    const QString itemId = track.id();
    try {
        std::optional<Json> metadata = co_await fetchRawMetadataJsonCacheFirst(itemId);
        std::optional<QString> key = metadata ? plex_playback::findLyricStreamKey(*metadata) : std::nullopt;
        // The second request is made only if the first record shows no lyric key and no stream
        // details at all. A record that has stream details but no lyric key is taken as final: the
        // track has no lyrics.
        if (!key && !(metadata && plex_playback::hasStreamMetadata(*metadata))) {
            PlexGetOptions options;
            options.queryParameters = {{QStringLiteral("checkFiles"), 1}, {QStringLiteral("includeStreams"), 1}};
            const MediaServerResponse response = co_await m_requests->getWithFailover(
                    QStringLiteral("/library/metadata/") + encodePathSegment(itemId), std::move(options));
            if (const std::optional<JsonValue> first = plexFirstMetadataJson(response))
                key = plex_playback::findLyricStreamKey(*first);
        }
        if (!key)
            co_return std::nullopt;
        PlexGetOptions options;
        options.queryParameters = {{QStringLiteral("format"), QStringLiteral("xml")}};
        options.headers.insert(QStringLiteral("Accept"), QStringLiteral("application/xml"));
        // Bounds the size of the reply, whose length is decided by the server.
        options.maxBytes = kMaxLyricsBytes;
        const MediaServerResponse response =
                co_await m_requests->getWithFailover(m_requests->serverKey(*key), std::move(options));
        co_return parsePlexLyricsResponse(response.data);
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("Failed to fetch lyrics for ") + itemId, errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace zorvan
