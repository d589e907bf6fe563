/*
 * Builds GraphQL documents for AniList, sends them and turns the JSON answers into page, detail,
 * snapshot and score values. The document builders return plain text whose declared variables must
 * match what the client methods put in their variables object. Those methods go through query(),
 * which maps HTTP and GraphQL failures to exceptions and hands back the "data" object, so the code
 * after a co_await deals with successful answers alone. Parsing then tolerates gaps: a missing or
 * wrongly typed member gives an empty result, a skipped entry or no value, except for the viewer
 * id, whose absence throws. Pagination is left to the caller through hasMore.
 */
#include "app/trackers/services/anilist/anilist_client.h"

#include "app/trackers/core/tracker_errors.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/json/json_view.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// Spliced into a selection set as is. The pieces are joined by the compiler, so each one but the
// last needs its trailing space, or two field names would fuse into one.
const char kAnilistCommonMediaFields[] =
        "id idMal title { english romaji native userPreferred } synonyms format status episodes duration "
        "description averageScore meanScore popularity favourites trending season seasonYear "
        "startDate { year month day } endDate { year month day } genres isAdult source countryOfOrigin "
        "coverImage { extraLarge large color } bannerImage studios(isMain: true) { nodes { name } } "
        "trailer { id site } nextAiringEpisode { episode airingAt timeUntilAiring } "
        "rankings { rank type format year season allTime context }";

// Kept apart from the common fields because detail() selects characters with a page size of its
// own; selecting the same field twice with different arguments would be a GraphQL conflict.
const char kAnilistRowCharacters[] = "characters(page: 1, perPage: 6, sort: [ROLE, RELEVANCE]) "
                                     "{ edges { role node { name { full } image { large medium } } } }";

// A shorter selection for recommendations and relations, which detail() inserts twice. isAdult has
// to stay in it: getAnimeDetail() filters these entries itself, since the query has no such filter
// for them.
const char kAnilistRelatedMediaFields[] =
        "id idMal title { english romaji userPreferred native } format status episodes duration description "
        "averageScore season seasonYear startDate { year } genres synonyms isAdult coverImage { extraLarge large } "
        "bannerImage studios(isMain: true) { nodes { name } } trailer { id site }";

const char kAnilistIdsOnly[] = "id idMal";

QString anilistLatin(const char *text)
{
    return QString::fromLatin1(text);
}

// Gives the first header with this name. HTTP header names ignore case, so "Retry-After" is found
// by "retry-after"; none when the header is absent, which differs from a header with an empty
// value.
std::optional<QByteArray> anilistHeaderValue(const HttpResponse &response, QByteArrayView name)
{
    for (const auto &[header, value] : response.headers) {
        if (header.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

JsonValue anilistEmptyObject()
{
    return DecodedJson::parse("{}");
}

Json anilistMediaIdVariables(qint64 anilistId)
{
    return Json{{"mediaId", anilistId}};
}

} // namespace

QMap<QString, QString> AnilistConstants::headers(const QString &accessToken)
{
    return {
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("Accept"), QStringLiteral("application/json")},
            {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken},
    };
}

QString AnilistDocuments::viewerName()
{
    return QStringLiteral("query { Viewer { name } }");
}

QString AnilistDocuments::viewerId()
{
    return QStringLiteral("query { Viewer { id } }");
}

// Adult titles are filtered by the query itself here. All filter variables are nullable, so one
// document serves search, trending, popular and seasonal lists: a variable left out of the request
// leaves its argument unset.
QString AnilistDocuments::animePage(bool withCharacters)
{
    QString selection = anilistLatin(kAnilistCommonMediaFields);
    if (withCharacters)
        selection += QLatin1Char(' ') + anilistLatin(kAnilistRowCharacters);
    return QStringLiteral("query ($page: Int, $perPage: Int, $sort: [MediaSort!], $search: String, "
                          "$season: MediaSeason, $seasonYear: Int) { Page(page: $page, perPage: $perPage) "
                          "{ pageInfo { hasNextPage } media(type: ANIME, isAdult: false, sort: $sort, "
                          "search: $search, season: $season, seasonYear: $seasonYear) { %1 } } }")
            .arg(selection);
}

// The ids-only form keeps the same nesting of lists, entries and media, so
// planningFromCollection() can read both answers.
QString AnilistDocuments::planningCollection(bool idsOnly)
{
    const QString selection = idsOnly
            ? anilistLatin(kAnilistIdsOnly)
            : anilistLatin(kAnilistCommonMediaFields) + QLatin1Char(' ') + anilistLatin(kAnilistRowCharacters);
    return QStringLiteral("query ($userId: Int!, $chunk: Int, $perChunk: Int) { MediaListCollection("
                          "userId: $userId, type: ANIME, status: PLANNING, sort: [ADDED_TIME_DESC], "
                          "chunk: $chunk, perChunk: $perChunk) { hasNextChunk lists { isCustomList "
                          "entries { media { %1 } } } } }")
            .arg(selection);
}

QString AnilistDocuments::detail(bool withCast)
{
    const QString related = anilistLatin(kAnilistRelatedMediaFields);
    QString document = QStringLiteral("query ($id: Int!");
    // $castPerPage is declared under the same condition as the characters selection that uses it,
    // because GraphQL rejects a document with a declared but unused variable. getAnimeDetail()
    // sends the value under that condition too.
    if (withCast)
        document += QStringLiteral(", $castPerPage: Int");
    document += QStringLiteral(", $relatedPerPage: Int, $staffPerPage: Int) { Media(id: $id, type: ANIME) { ");
    document += anilistLatin(kAnilistCommonMediaFields);
    document += QStringLiteral(" tags { name rank isMediaSpoiler } externalLinks { site url } "
                               "streamingEpisodes { title thumbnail url site } "
                               "staff(page: 1, perPage: $staffPerPage) { edges { role node { name { full } } } }");
    if (withCast)
        document += QStringLiteral(" characters(page: 1, perPage: $castPerPage, sort: [ROLE, RELEVANCE]) "
                                   "{ edges { role node { name { full } image { large medium } } } }");
    // arg() applies to this last piece alone and replaces both %1 marks with the same fields. The
    // closing braces end node, edges, relations, Media and the query, so a new field of Media has
    // to go before them.
    document += QStringLiteral(" recommendations(page: 1, perPage: $relatedPerPage) "
                               "{ nodes { mediaRecommendation { %1 } } }"
                               " relations(page: 1, perPage: $relatedPerPage) "
                               "{ edges { relationType(version: 2) node { %1 } } } } }")
                        .arg(related);
    return document;
}

QString AnilistDocuments::listSnapshot()
{
    return QStringLiteral(
            "query($mediaId: Int) { Media(id: $mediaId, type: ANIME) { episodes mediaListEntry { status repeat } } }");
}

QString AnilistDocuments::listScore()
{
    return QStringLiteral("query($mediaId: Int) { Media(id: $mediaId, type: ANIME) "
                          "{ mediaListEntry { scoreRaw: score(format: POINT_100) } } }");
}

// DeleteMediaListEntry takes the id of the list entry, not of the anime, so this lookup has to run
// before deleteEntry().
QString AnilistDocuments::entryIdLookup()
{
    return QStringLiteral("query($mediaId: Int) { Media(id: $mediaId, type: ANIME) { mediaListEntry { id } } }");
}

QString AnilistDocuments::deleteEntry()
{
    return QStringLiteral("mutation($id: Int) { DeleteMediaListEntry(id: $id) { deleted } }");
}

QString AnilistDocuments::saveStatus()
{
    return QStringLiteral("mutation($mediaId: Int, $status: MediaListStatus) "
                          "{ SaveMediaListEntry(mediaId: $mediaId, status: $status) { id } }");
}

// Without a repeat count the mutation doesn't mention the argument at all, rather than sending a
// null or a zero for it.
QString AnilistDocuments::saveProgress(bool withRepeat)
{
    if (withRepeat)
        return QStringLiteral("mutation($mediaId: Int, $progress: Int, $status: MediaListStatus, $repeat: Int) "
                              "{ SaveMediaListEntry(mediaId: $mediaId, progress: $progress, status: $status, "
                              "repeat: $repeat) { id } }");
    return QStringLiteral("mutation($mediaId: Int, $progress: Int, $status: MediaListStatus) "
                          "{ SaveMediaListEntry(mediaId: $mediaId, progress: $progress, status: $status) { id } }");
}

QString AnilistDocuments::saveScore()
{
    return QStringLiteral("mutation($mediaId: Int, $scoreRaw: Int) "
                          "{ SaveMediaListEntry(mediaId: $mediaId, scoreRaw: $scoreRaw) { id } }");
}

// makeClient is called once, here, and its client serves all requests until dispose().
AnilistClient::AnilistClient(TrackerSession session, QUrl endpoint, const TrackerHttpClientMaker &makeClient,
                             std::function<void()> onInvalidated)
    : m_session(std::move(session)),
      m_endpoint(std::move(endpoint)),
      m_http(QStringLiteral("AniList"), makeClient()),
      m_onInvalidated(std::move(onInvalidated))
{}

AnilistClient::~AnilistClient() = default;

// The parameters are taken by value because the coroutine outlives the caller's expression: a
// reference could dangle after the first suspension.
QCoro::Task<JsonValue> AnilistClient::query(QString document, std::optional<Json> variables)
{
    // Held in the coroutine frame, so m_http and m_onInvalidated still exist when the answer
    // arrives even if the owner has dropped the client. shared_from_this() throws
    // std::bad_weak_ptr if no shared_ptr owns the object.
    const std::shared_ptr<AnilistClient> self = shared_from_this();
    Json body{{"query", document.toStdString()}};
    // The "variables" key is left out entirely for documents that declare none, such as
    // viewerName().
    if (variables)
        body["variables"] = std::move(*variables);
    TrackerRequestOptions options;
    options.allowedMethods = {"POST"};
    const HttpResponse response = co_await m_http.sendJson(
            "POST", m_endpoint, std::move(body), AnilistConstants::headers(m_session.accessToken), std::move(options));
    const int status = response.statusCode;
    // The rate limit and the refused session are handled before the general status check, which
    // would otherwise turn both into a plain TrackerApiException. Without a retry-after header the
    // exception carries no delay.
    if (status == 429) {
        std::optional<qint64> retryAfter;
        if (const std::optional<QByteArray> header = anilistHeaderValue(response, "retry-after"))
            retryAfter = TrackerRateLimitException::parseRetryAfter(*header);
        throw TrackerRateLimitException(TrackerService::anilist, retryAfter);
    }
    if (status == 401) {
        // Told before the throw, so the owner learns of the lost session even if the caller
        // swallows the exception.
        tellSessionRefused(m_onInvalidated);
        throw TrackerAuthException(TrackerService::anilist, QStringLiteral("Session invalidated (401)"), 401, true);
    }
    if (status != 200)
        throw TrackerApiException(TrackerService::anilist, status);
    const JsonValue answer = DecodedJson::parse(response.body);
    if (!answer.isObject())
        throw FormatException(QStringLiteral("AniList answer is not a JSON object"));
    // GraphQL can report failures inside a 200 answer, possibly next to partial data. Any entry in
    // "errors" rejects the whole answer; an empty list counts as success.
    if (const JsonValue errors = answer.member("errors"); errors.isList() && errors.size() > 0)
        throw TrackerApiException(TrackerService::anilist, 200, TrackerApiFailureCategory::graphqlErrors);
    JsonValue data = answer.member("data");
    // An answer such as {"data": null} becomes an empty object, so callers find their members
    // missing and take their own path for "nothing there".
    if (!data.isObject())
        co_return anilistEmptyObject();
    co_return data;
}

QCoro::Task<std::optional<QString>> AnilistClient::getViewerName()
{
    const JsonValue data = co_await query(AnilistDocuments::viewerName());
    const JsonValue viewer = data.member("Viewer");
    if (!viewer.isObject())
        co_return std::nullopt;
    co_return viewer.member("name").text();
}

QCoro::Task<qint64> AnilistClient::getViewerId()
{
    const JsonValue data = co_await query(AnilistDocuments::viewerId());
    const std::optional<qint64> id = json_view::flexibleInt(data.member("Viewer").member("id"));
    // There is no sensible fallback: planning() needs this id to name the account whose list it
    // reads.
    if (!id)
        throw StateError(QStringLiteral("AniList: Viewer response did not include an id"));
    co_return qint64(*id);
}

// Anything but an object gives an empty page with hasMore false, which ends a caller's paging
// loop.
AnilistAnimePage AnilistClient::animePageFromPage(const JsonValue &page)
{
    AnilistAnimePage result;
    if (!page.isObject())
        return result;
    page.member("media").forEachElement([&](const JsonValue &media) {
        // Entries past the bound are dropped without being parsed, so an oversized answer can't
        // grow the list. Entries that aren't objects don't count towards it.
        if (media.isObject() && result.items.size() < answer_bounds::kMaxPageEntries)
            result.items.append(AnilistMedia::fromJson(media));
    });
    // boolean() has no value for a missing flag, and comparing that with true gives false: an
    // absent flag means no further page.
    result.hasMore = page.member("pageInfo").member("hasNextPage").boolean() == true;
    return result;
}

QCoro::Task<AnilistAnimePage> AnilistClient::animePage(QString sort, int perPage, int page, bool withCharacters,
                                                       std::optional<QString> search, std::optional<QString> season,
                                                       std::optional<int> seasonYear)
{
    // Out-of-range input is corrected instead of refused: page 0 or -3 becomes 1, perPage 0
    // becomes 1 and 200 becomes 50. The sort is wrapped in an array because the document declares
    // a list.
    Json variables{
            {"page", page > 0 ? page : 1},
            {"perPage", std::clamp(perPage, 1, kMaxPerPage)},
            {"sort", Json::array({sort.toStdString()})},
    };
    if (search)
        variables["search"] = search->toStdString();
    if (season)
        variables["season"] = season->toStdString();
    if (seasonYear)
        variables["seasonYear"] = *seasonYear;
    const JsonValue data = co_await query(AnilistDocuments::animePage(withCharacters), std::move(variables));
    co_return animePageFromPage(data.member("Page"));
}

QCoro::Task<AnilistAnimePage> AnilistClient::searchAnime(QString search)
{
    co_return co_await animePage(QStringLiteral("SEARCH_MATCH"), kSearchPerPage, 1, false, std::move(search),
                                 std::nullopt, std::nullopt);
}

QCoro::Task<AnilistAnimePage> AnilistClient::getTrendingAnime(int perPage, int page)
{
    co_return co_await animePage(QStringLiteral("TRENDING_DESC"), perPage, page, true, std::nullopt, std::nullopt,
                                 std::nullopt);
}

QCoro::Task<AnilistAnimePage> AnilistClient::getPopularAnime(int perPage, int page)
{
    co_return co_await animePage(QStringLiteral("POPULARITY_DESC"), perPage, page, true, std::nullopt, std::nullopt,
                                 std::nullopt);
}

QCoro::Task<AnilistAnimePage> AnilistClient::getSeasonalAnime(QString season, int year, int perPage, int page)
{
    co_return co_await animePage(QStringLiteral("POPULARITY_DESC"), perPage, page, true, std::nullopt,
                                 std::move(season), year);
}

// The set of seen ids lives for one call, so an anime that turns up in two chunks is returned by
// both; a caller joining chunks has to drop such repeats itself.
AnilistAnimePage AnilistClient::planningFromCollection(const JsonValue &collection)
{
    AnilistAnimePage result;
    if (!collection.isObject())
        return result;
    QSet<qint64> taken;
    collection.member("lists").forEachElement([&](const JsonValue &list) {
        // Custom lists can repeat anime from the regular ones, so they are skipped whole. A list
        // without the flag is treated as regular.
        if (!list.isObject() || list.member("isCustomList").boolean() == true)
            return;
        list.member("entries").forEachElement([&](const JsonValue &entry) {
            const JsonValue media = entry.member("media");
            if (!entry.isObject() || !media.isObject())
                return;
            AnilistMedia parsed = AnilistMedia::fromJson(media);
            // An entry without an id can't be checked for repeats and is dropped. If ids 5, 9 and
            // 5 arrive in that order, the result holds 5 and 9.
            if (!parsed.id || taken.contains(*parsed.id))
                return;
            taken.insert(*parsed.id);
            result.items.append(std::move(parsed));
        });
    });
    result.hasMore = collection.member("hasNextChunk").boolean() == true;
    return result;
}

QCoro::Task<AnilistAnimePage> AnilistClient::planning(qint64 userId, int chunk, int chunkSize, bool idsOnly)
{
    Json variables{
            {"userId", userId},
            {"chunk", chunk > 0 ? chunk : 1},
            {"perChunk", std::clamp(chunkSize, 1, kMaxPerChunk)},
    };
    const JsonValue data = co_await query(AnilistDocuments::planningCollection(idsOnly), std::move(variables));
    co_return planningFromCollection(data.member("MediaListCollection"));
}

QCoro::Task<AnilistAnimePage> AnilistClient::getPlanningPage(qint64 userId, int chunk, int chunkSize)
{
    co_return co_await planning(userId, chunk, chunkSize, false);
}

QCoro::Task<AnilistAnimePage> AnilistClient::getPlanningIdsPage(qint64 userId, int chunk, int chunkSize)
{
    co_return co_await planning(userId, chunk, chunkSize, true);
}

QCoro::Task<AnilistAnimeDetail> AnilistClient::getAnimeDetail(qint64 anilistId, bool withCast)
{
    Json variables{{"id", anilistId}};
    if (withCast)
        variables["castPerPage"] = std::clamp(20, 1, kMaxPerPage);
    variables["relatedPerPage"] = std::clamp(20, 1, kMaxPerPage);
    variables["staffPerPage"] = std::clamp(8, 1, kMaxPerPage);
    const JsonValue data = co_await query(AnilistDocuments::detail(withCast), std::move(variables));

    AnilistAnimeDetail detail;
    const JsonValue media = data.member("Media");
    // An anime without a Media object gives a detail whose item is unset and whose lists are
    // empty, not an exception.
    if (!media.isObject())
        co_return detail;
    detail.item = AnilistMedia::fromJson(media);
    // The cast was already parsed as part of the item; it is copied out here, and an item without
    // one gives an empty list.
    detail.characters = detail.item->characters.value_or(QList<AnilistCharacter>());
    media.member("recommendations").member("nodes").forEachElement([&](const JsonValue &node) {
        const JsonValue recommended = node.member("mediaRecommendation");
        if (!node.isObject() || !recommended.isObject())
            return;
        AnilistMedia parsed = AnilistMedia::fromJson(recommended);
        // The flag is read before parsed is moved into the list. The requested anime itself isn't
        // filtered this way, nor is a relation's missing type a reason to drop it.
        if (!parsed.isAdult)
            detail.recommendations.append(std::move(parsed));
    });
    media.member("relations").member("edges").forEachElement([&](const JsonValue &edge) {
        const JsonValue node = edge.member("node");
        if (!edge.isObject() || !node.isObject())
            return;
        AnilistMedia parsed = AnilistMedia::fromJson(node);
        if (!parsed.isAdult)
            detail.relations.append(AnilistRelation{std::move(parsed), edge.member("relationType").text()});
    });
    co_return detail;
}

// None means there is no Media object at all. An anime that exists but isn't on the account's list
// still reaches fromAniList(), which gets the whole Media value because the episode count sits
// outside the list entry.
QCoro::Task<std::optional<AnimeListSnapshot>> AnilistClient::getAnimeListSnapshot(qint64 anilistId)
{
    const JsonValue data = co_await query(AnilistDocuments::listSnapshot(), anilistMediaIdVariables(anilistId));
    const JsonValue media = data.member("Media");
    if (!media.isObject())
        co_return std::nullopt;
    co_return AnimeListSnapshot::fromAniList(media);
}

QCoro::Task<void> AnilistClient::saveMediaListEntry(qint64 anilistId, int progress, std::optional<int> repeat,
                                                    QString status)
{
    Json variables{{"mediaId", anilistId}, {"progress", progress}, {"status", status.toStdString()}};
    if (repeat)
        variables["repeat"] = *repeat;
    // The document is chosen by the same repeat value that decided on the variable, so the two
    // agree. The answer is ignored: returning without an exception is the success signal.
    co_await query(AnilistDocuments::saveProgress(repeat.has_value()), std::move(variables));
}

QCoro::Task<std::optional<int>> AnilistClient::getMediaListScore(qint64 anilistId)
{
    const JsonValue data = co_await query(AnilistDocuments::listScore(), anilistMediaIdVariables(anilistId));
    const JsonValue entry = data.member("Media").member("mediaListEntry");
    const std::optional<qint64> raw = json_view::flexibleInt(entry.member("scoreRaw"));
    // A raw score of 0 stands for "not scored", so it must not reach the clamp below, which would
    // turn it into 1.
    if (!raw || *raw <= 0)
        co_return std::nullopt;
    // Rounds to the nearest point, halves upwards: 84 gives 8, 85 gives 9. A raw 3 rounds to 0 and
    // is lifted to 1, so a scored anime never reads as unscored. Saving the value read from 85
    // would store 90.
    co_return int(std::clamp<long>(std::lround(double(*raw) / 10.0), 1, 10));
}

QCoro::Task<void> AnilistClient::setMediaListScore(qint64 anilistId, int score)
{
    // Clamped before scaling: 7 is sent as 70, 12 as 100 and -1 as 0, which clears the score.
    Json variables{{"mediaId", anilistId}, {"scoreRaw", std::clamp(score, 0, 10) * 10}};
    co_await query(AnilistDocuments::saveScore(), std::move(variables));
}

QCoro::Task<void> AnilistClient::setMediaListStatus(qint64 anilistId, QString status)
{
    Json variables{{"mediaId", anilistId}, {"status", status.toStdString()}};
    co_await query(AnilistDocuments::saveStatus(), std::move(variables));
}

QCoro::Task<void> AnilistClient::deleteMediaListEntry(qint64 anilistId)
{
    // Two requests in sequence; if the lookup throws, nothing is deleted.
    const JsonValue data = co_await query(AnilistDocuments::entryIdLookup(), anilistMediaIdVariables(anilistId));
    const JsonValue entry = data.member("Media").member("mediaListEntry");
    const std::optional<qint64> entryId = json_view::flexibleInt(entry.member("id"));
    if (!entry.isObject() || !entryId)
        co_return;
    Json variables{{"id", *entryId}};
    co_await query(AnilistDocuments::deleteEntry(), std::move(variables));
}

void AnilistClient::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Cleared before the HTTP client is disposed, so a request ending during or after that finds
    // no callback here, and whatever the callback captured is released. Later calls return at the
    // guard above.
    m_onInvalidated = {};
    m_http.dispose();
}

} // namespace zorvan
