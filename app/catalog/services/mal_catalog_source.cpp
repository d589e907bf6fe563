/*
 * Reads MyAnimeList rows, searches and details into catalogue items and carries watchlist changes
 * back to the account. Anime lists go through malCatalogItems, which looks up their mapping rows
 * and hands each anime to toCatalogItem, where the helpers ahead of it translate single fields. A
 * watchlist change needs a MyAnimeList id, which resolveWatchlistMutationIds finds if the caller
 * has none; performWatchlistMutation then reads the live entry before it changes anything. Waits
 * are tied to the source's life through m_life, by its guard or, in fetchDetail, by a token
 * checked before members are used again.
 */
#include "app/catalog/services/mal_catalog_source.h"

#include "app/catalog/services/anime_catalog_support.h"
#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/watchlist_refusal.h"
#include "app/media/items/external_ids.h"
#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QDate>

#include <utility>

namespace zorvan {

namespace {

constexpr QStringView kMalService = u"MAL";
constexpr QStringView kMalPlanned = u"plan_to_watch";

// Builds the membership key both for the fetched watchlist pages and for membershipKeysFor. Id 20
// gives "mal:20"; if the two sides formatted it differently, a listed anime would look unlisted.
QString malKey(qint64 id)
{
    return QStringLiteral("mal:%1").arg(id);
}

// Unknown or absent status words give no status. A finished movie gives none either, so ended is
// reported only for entries that are not movies.
std::optional<CatalogAirStatus> malAirStatus(const MalAnime &anime)
{
    if (anime.status == QLatin1String("currently_airing"))
        return CatalogAirStatus::airing;
    if (anime.status == QLatin1String("finished_airing")) {
        if (anime.isMovie())
            return std::nullopt;
        return CatalogAirStatus::ended;
    }
    if (anime.status == QLatin1String("not_yet_aired"))
        return CatalogAirStatus::upcoming;
    return std::nullopt;
}

// Collects up to three positions in a fixed order: the ranking the anime was listed by,
// popularity, then its own rank. Zero and negative positions are dropped, and with none left the
// answer is none instead of an empty list.
std::optional<QList<CatalogRank>> malRanks(const MalAnime &anime, std::optional<int> rankingRank,
                                           std::optional<CatalogRankScope> rankScope)
{
    QList<CatalogRank> ranks;
    if (rankingRank && *rankingRank >= 1 && rankScope)
        ranks.append(CatalogRank{.rank = *rankingRank, .scope = *rankScope});
    // The popularity ranking supplies this scope through its own position, so the anime's
    // popularity is left out there to avoid two popular ranks. In the airing ranking at place 4,
    // an anime with popularity 120 and rank 35 gets airing 4, popular 120 and rated 35.
    if (anime.popularity && *anime.popularity > 0 && rankScope != CatalogRankScope::popular)
        ranks.append(CatalogRank{.rank = *anime.popularity, .scope = CatalogRankScope::popular});
    if (anime.rank && *anime.rank > 0)
        ranks.append(CatalogRank{.rank = *anime.rank, .scope = CatalogRankScope::rated});
    if (ranks.isEmpty())
        return std::nullopt;
    return ranks;
}

std::optional<CatalogAudience> malAudience(const MalAnime &anime, const std::optional<MalStatistics> &statistics)
{
    CatalogAudience audience;
    if (statistics && statistics->listUsers)
        audience.listed = statistics->listUsers;
    else if (anime.numListUsers)
        audience.listed = *anime.numListUsers;
    if (statistics) {
        audience.planning = statistics->planToWatch;
        audience.watching = statistics->watching;
        audience.completed = statistics->completed;
        audience.onHold = statistics->onHold;
        audience.dropped = statistics->dropped;
    }
    // Comparing with a default value catches statistics that are present but hold no figure, which
    // would otherwise give an audience with nothing in it.
    if (audience == CatalogAudience{})
        return std::nullopt;
    return audience;
}

// "HH:mm" as it stands when it is a real time of day; none otherwise.
std::optional<QString> malNormalizedTime(const std::optional<QString> &text)
{
    if (!text || text->size() != 5 || text->at(2) != u':')
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = text->left(2).toInt(&hourOk, 10);
    const int minute = text->right(2).toInt(&minuteOk, 10);
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return text;
}

// Monday is 1 and Sunday 7, as in Qt's own day numbering. Case is ignored, so "Thursday" matches
// index 3 and gives 4; a word outside the table gives none.
std::optional<qint64> malWeekday(const std::optional<QString> &day)
{
    if (!day)
        return std::nullopt;
    static constexpr std::array<QStringView, 7> kDays{u"monday", u"tuesday",  u"wednesday", u"thursday",
                                                      u"friday", u"saturday", u"sunday"};
    const QString lower = day->toLower();
    for (std::size_t i = 0; i < kDays.size(); ++i) {
        if (lower == kDays[i])
            return qint64(i + 1);
    }
    return std::nullopt;
}

// Either half is enough: the day "friday" with the time "25:00" gives weekday 5 and no time. Only
// when both are unusable is there no broadcast.
std::optional<CatalogBroadcast> malBroadcast(const MalAnime &anime)
{
    if (!anime.broadcast)
        return std::nullopt;
    const std::optional<qint64> weekday = malWeekday(anime.broadcast->dayOfTheWeek);
    const std::optional<QString> time = malNormalizedTime(anime.broadcast->startTime);
    if (!weekday && !time)
        return std::nullopt;
    // Day and time are kept as received and labelled as Japanese time. Nothing is converted here,
    // so whoever shows them in another zone must shift the weekday along with the time.
    return CatalogBroadcast{.weekday = weekday, .time = time, .timezone = QStringLiteral("Asia/Tokyo")};
}

std::optional<CatalogSeasonInfo> malSeason(const MalAnime &anime)
{
    if (!anime.startSeason || !anime.startSeason->season)
        return std::nullopt;
    const QString name = anime.startSeason->season->toLower();
    static constexpr std::array<std::pair<QStringView, CatalogSeasonName>, 4> kSeasons{
            {{u"winter", CatalogSeasonName::winter},
             {u"spring", CatalogSeasonName::spring},
             {u"summer", CatalogSeasonName::summer},
             {u"fall", CatalogSeasonName::fall}}};
    for (const auto &[word, season] : kSeasons) {
        if (name == word) {
            std::optional<qint64> year;
            if (anime.startSeason->year)
                year = *anime.startSeason->year;
            return CatalogSeasonInfo{.name = season, .year = year};
        }
    }
    return std::nullopt;
}

// Codes are matched exactly, case included. Several codes share one material, such as the three
// manga forms, and a non-empty code outside the table gives otherMedia, so none means that the
// source was absent or empty.
std::optional<CatalogSourceMaterial> malSourceMaterial(const std::optional<QString> &source)
{
    if (!source || source->isEmpty())
        return std::nullopt;
    static constexpr std::array<std::pair<QStringView, CatalogSourceMaterial>, 11> kCodes{
            {{u"original", CatalogSourceMaterial::original},
             {u"manga", CatalogSourceMaterial::manga},
             {u"4_koma_manga", CatalogSourceMaterial::manga},
             {u"digital_manga", CatalogSourceMaterial::manga},
             {u"light_novel", CatalogSourceMaterial::lightNovel},
             {u"novel", CatalogSourceMaterial::novel},
             {u"visual_novel", CatalogSourceMaterial::visualNovel},
             {u"game", CatalogSourceMaterial::game},
             {u"card_game", CatalogSourceMaterial::game},
             {u"web_manga", CatalogSourceMaterial::webComic},
             {u"music", CatalogSourceMaterial::musicRelease}}};
    for (const auto &[code, material] : kCodes) {
        if (*source == code)
            return material;
    }
    return CatalogSourceMaterial::otherMedia;
}

// Both "gray" and "black" count as adult and only "white" as not adult. An absent or different
// word stays unknown instead of turning into false.
std::optional<bool> malIsAdult(const std::optional<QString> &nsfw)
{
    if (nsfw == QLatin1String("gray") || nsfw == QLatin1String("black"))
        return true;
    if (nsfw == QLatin1String("white"))
        return false;
    return std::nullopt;
}

// Needs a full date: "2020-04-05" becomes midnight UTC of that day, while a partial one such as
// "2020-04" is not a valid ISO date for QDate and gives none.
std::optional<QDateTime> malDate(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QDate date = QDate::fromString(*text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.startOfDay(Qt::UTC);
}

// Answers a type in all cases, with other for absent or unlisted words. fetchDetail relies on
// that, because it appends one type per related anime and pairs the two lists by position.
CatalogRelationType malRelationType(const std::optional<QString> &relation)
{
    static constexpr std::array<std::pair<QStringView, CatalogRelationType>, 8> kRelations{
            {{u"prequel", CatalogRelationType::prequel},
             {u"sequel", CatalogRelationType::sequel},
             {u"side_story", CatalogRelationType::sideStory},
             {u"spin_off", CatalogRelationType::spinOff},
             {u"alternative_version", CatalogRelationType::alternativeVersion},
             {u"summary", CatalogRelationType::summary},
             {u"parent_story", CatalogRelationType::parentStory},
             {u"adaptation", CatalogRelationType::adaptation}}};
    if (relation) {
        for (const auto &[word, type] : kRelations) {
            if (*relation == word)
                return type;
        }
    }
    return CatalogRelationType::other;
}

// Catches every failure and answers none, so fetchDetail can still return the item with its cast.
// As a free coroutine it holds the client and no pointer to the source, so it is the client that
// has to live until it ends.
QCoro::Task<std::optional<MalAnimeDetail>> malLoadDetail(MalClient &client, qint64 malId)
{
    try {
        co_return co_await client.getAnimeDetail(malId);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        appLogger(lcCatalog()).warning(QStringLiteral("MAL: anime detail load failed"), error);
    }
    co_return std::nullopt;
}

QCoro::Task<QList<CatalogCastMember>> malLoadCast(MalClient &client, qint64 malId)
{
    QList<CatalogCastMember> cast;
    try {
        const MalPage<MalCharacter> page = co_await client.getAnimeCharacters(malId);
        for (const MalCharacter &character : page.items) {
            if (character.name.isEmpty())
                continue;
            cast.append(CatalogCastMember{
                    .name = character.name, .secondary = character.role, .imageUrl = character.imageUrl});
        }
    } catch (...) {
        const QString error = errorText(std::current_exception());
        appLogger(lcCatalog()).warning(QStringLiteral("MAL: character load failed"), error);
        cast.clear();
    }
    co_return cast;
}

// The anime with an id, each with its mapping row (looked up all at once)
// and its rank and recommendation count taken at its place in the input.
QCoro::Task<QList<CatalogItem>> malCatalogItems(PallixMappingStore &mappings, QList<MalAnime> anime,
                                                QList<std::optional<int>> ranks,
                                                std::optional<CatalogRankScope> rankScope,
                                                QList<std::optional<qint64>> recommendationCounts)
{
    QList<qsizetype> kept;
    QList<SharedFuture<std::optional<PallixMappingRow>>> rows;
    for (qsizetype i = 0; i < anime.size(); ++i) {
        if (!anime.at(i).id)
            continue;
        // Remembers the place in the input, because skipped anime shift the output. With the ids
        // 5, none and 9, kept holds 0 and 2, so the second item takes the rank at place 2, not 1.
        kept.append(i);
        rows.append(share(mappings.lookupByMal(*anime.at(i).id)));
    }
    QList<CatalogItem> items;
    items.reserve(kept.size());
    for (qsizetype k = 0; k < kept.size(); ++k) {
        const std::optional<PallixMappingRow> row = co_await rows[k];
        const qsizetype at = kept.at(k);
        // The rank and count lists may be shorter than the anime list, or empty; a place past
        // their end has no value.
        const std::optional<int> rank = at < ranks.size() ? ranks.at(at) : std::nullopt;
        const std::optional<qint64> count =
                at < recommendationCounts.size() ? recommendationCounts.at(at) : std::nullopt;
        items.append(MalCatalogSource::toCatalogItem(anime.at(at), row, rank, rankScope, count));
    }
    co_return items;
}

} // namespace

MalCatalogSource::MalCatalogSource(MalClient &client, PallixMappingStore &mappings)
    : m_client(client), m_mappings(mappings)
{}

MalCatalogSource::~MalCatalogSource()
{
    // Runs before the members are destroyed, so the life that the guarded waits and fetchDetail's
    // token depend on has ended by the time they go.
    m_life.end();
}

QString MalCatalogSource::displayName() const
{
    return QStringLiteral("MyAnimeList");
}

QList<CatalogRowId> MalCatalogSource::supportedRows() const
{
    return {CatalogRowId::watchlist, CatalogRowId::suggestedAnime, CatalogRowId::airingAnime,
            CatalogRowId::popularAnime};
}

QCoro::Task<CatalogPage> MalCatalogSource::fetchRow(CatalogRowId row, int limit, int page)
{
    // Filled by each served case, while any other row throws, so the dereference after the switch
    // never meets an empty optional.
    std::optional<QCoro::Task<MalPage<MalAnime>>> call;
    std::optional<CatalogRankScope> scope;
    switch (row) {
    case CatalogRowId::watchlist:
        call.emplace(m_client.getPlanToWatch(limit, page));
        break;
    case CatalogRowId::suggestedAnime:
        call.emplace(m_client.getSuggestedAnime(limit, page));
        break;
    case CatalogRowId::airingAnime:
        call.emplace(m_client.getAnimeRanking(MalRankingType::airing, limit, page));
        scope = CatalogRankScope::airing;
        break;
    case CatalogRowId::popularAnime:
        call.emplace(m_client.getAnimeRanking(MalRankingType::bypopularity, limit, page));
        scope = CatalogRankScope::popular;
        break;
    default:
        throw ArgumentError(rowNotServedText(kMalService, row));
    }
    const MalPage<MalAnime> answer = co_await m_life.guard(std::move(*call));
    QList<std::optional<int>> ranks;
    if (scope)
        ranks = answer.ranks;
    CatalogPage out;
    out.items = co_await m_life.guard(toCatalogItems(answer.items, ranks, scope));
    // Taken from the client's answer and not from the item count, since anime without an id are
    // dropped and a page may hold fewer items than were sent.
    out.hasMore = answer.hasNext;
    co_return out;
}

QCoro::Task<QList<CatalogItem>> MalCatalogSource::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.size() < 3)
        co_return QList<CatalogItem>();
    const MalPage<MalAnime> answer = co_await m_life.guard(m_client.searchAnime(trimmed));
    co_return co_await m_life.guard(toCatalogItems(answer.items));
}

// Works in two rounds: detail and cast of the anime first, then the mapping lookups for its
// recommendations and relations. Without a detail the second round is skipped and the item comes
// back as given, with whatever cast was loaded.
QCoro::Task<CatalogDetail> MalCatalogSource::fetchDetail(CatalogItem item)
{
    if (!item.ids.mal)
        co_return CatalogDetail{std::move(item), {}, {}, {}};
    const qint64 malId = *item.ids.mal;
    const LifeGuard::Token life = m_life.token();
    const SharedFuture<std::optional<MalAnimeDetail>> detailCall = share(loadAnimeDetail(malId));
    const SharedFuture<QList<CatalogCastMember>> castCall = share(loadCast(malId));
    const std::optional<MalAnimeDetail> detail = co_await detailCall;
    QList<CatalogCastMember> cast = co_await castCall;
    // The two waits above are not guarded, so the source may be gone by now. The check goes
    // through the local token, taken before the first wait, and has to stay ahead of the use of
    // m_mappings below.
    co_await life.check();
    if (!detail)
        co_return CatalogDetail{std::move(item), std::move(cast), {}, {}};

    QList<MalAnime> recommended;
    QList<std::optional<qint64>> counts;
    for (const MalAnimeRecommendation &recommendation : detail->recommendations) {
        if (!recommendation.node.id)
            continue;
        recommended.append(recommendation.node);
        std::optional<qint64> count;
        if (recommendation.numRecommendations)
            count = *recommendation.numRecommendations;
        counts.append(count);
    }
    QList<MalAnime> related;
    QList<CatalogRelationType> relationTypes;
    // Anime and type are appended together, after the same id test. If a relation without an id
    // left its type behind, the items after it would be paired with the type of an earlier
    // relation.
    for (const MalAnimeRelation &relation : detail->relations) {
        if (!relation.node.id)
            continue;
        related.append(relation.node);
        relationTypes.append(malRelationType(relation.relationType));
    }
    const SharedFuture<QList<CatalogItem>> recommendedCall =
            share(malCatalogItems(m_mappings, recommended, {}, std::nullopt, counts));
    const SharedFuture<QList<CatalogItem>> relatedCall =
            share(malCatalogItems(m_mappings, related, {}, std::nullopt, {}));
    QList<CatalogItem> recommendations = co_await recommendedCall;
    const QList<CatalogItem> relatedItems = co_await relatedCall;
    co_await life.check();

    // Every related anime kept has an id, so each item stands at its anime's place.
    QList<std::pair<CatalogRelationType, CatalogItem>> typed;
    for (qsizetype i = 0; i < relatedItems.size() && i < relationTypes.size(); ++i)
        typed.append({relationTypes.at(i), relatedItems.at(i)});

    // No mapping row is passed, so this item holds only the MyAnimeList id; ids of other services
    // can come only from the item the caller gave. Statistics and background enter the result only
    // through this call.
    const CatalogItem detailItem = toCatalogItem(detail->anime, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                 detail->statistics, detail->background);
    CatalogDetail out;
    out.item = item.enrichedWith(detailItem);
    out.cast = std::move(cast);
    out.recommendations = std::move(recommendations);
    out.relations = groupAnimeRelations(typed);
    co_return out;
}

QCoro::Task<std::optional<CatalogItemIds>> MalCatalogSource::resolveItemIds(MediaKind kind, ExternalIds externalIds)
{
    const std::optional<PallixLookup> lookup = animeLookupOf(externalIds);
    if (!lookup)
        co_return std::nullopt;
    const QList<PallixMappingRow> rows = co_await m_life.guard(m_mappings.lookup(*lookup));
    const std::optional<PallixMappingRow> row = pickAnimeRow(rows, kind, &PallixMappingRow::malId);
    if (!row)
        co_return std::nullopt;
    CatalogItemIds ids = CatalogItemIds::fromExternal(externalIds);
    ids.mal = row->malId;
    co_return ids;
}

void MalCatalogSource::dispose()
{
    disposeWatchlistMachinery();
}

CatalogItem MalCatalogSource::toCatalogItem(const MalAnime &anime, const std::optional<PallixMappingRow> &row,
                                            std::optional<int> rankingRank, std::optional<CatalogRankScope> rankScope,
                                            std::optional<qint64> recommendationCount,
                                            const std::optional<MalStatistics> &statistics,
                                            const std::optional<QString> &background)
{
    const QString title = anime.displayTitle();
    const bool movie = anime.isMovie();
    QList<std::optional<QString>> candidates;
    if (anime.alternativeTitles)
        candidates.append(anime.alternativeTitles->en);
    candidates.append(anime.title);
    if (anime.alternativeTitles) {
        candidates.append(anime.alternativeTitles->ja);
        for (const QString &synonym : anime.alternativeTitles->synonyms.value_or(QStringList()))
            candidates.append(synonym);
    }

    CatalogItemIds ids{.mal = anime.id};
    if (row) {
        ids.anilist = row->anilistId;
        ids.simkl = row->simklId;
        ids.tvdb = row->tvdbId;
        // A mapping row may list several IMDb or TMDB ids while the item takes one of each, so the
        // first is used and an empty list leaves the id unset.
        if (row->imdbIds && !row->imdbIds->isEmpty())
            ids.imdb = row->imdbIds->first();
        if (row->tmdbIds && !row->tmdbIds->isEmpty())
            ids.tmdb = row->tmdbIds->first();
    }

    CatalogItem item{.source = CatalogSourceId::mal,
                     .kind = movie ? MediaKind::movie : MediaKind::show,
                     .title = title,
                     .altTitles = animeAltTitles(candidates, title),
                     .ids = ids};
    if (anime.title && !anime.title->isEmpty() && *anime.title != title)
        item.originalTitle = anime.title;
    item.season = animeSeasonRefOf(row);
    if (const std::optional<int> year = anime.year())
        item.year = *year;
    item.overview = anime.synopsis;
    if (const std::optional<int> minutes = anime.runtimeMinutes())
        item.runtimeMinutes = *minutes;
    item.rating = anime.mean;
    if (anime.numScoringUsers)
        item.votes = *anime.numScoringUsers;
    item.genres = anime.genreNames();
    item.certification = anime.certification();
    item.airStatus = malAirStatus(anime);
    // Movies carry no episode count even when the answer has one, and a count of 0 is left out, so
    // a value set here is at least 1.
    if (!movie && anime.numEpisodes && *anime.numEpisodes >= 1)
        item.episodeCount = *anime.numEpisodes;
    item.network = anime.primaryStudio();
    if (anime.mainPicture)
        item.posterUrl = anime.mainPicture->primary();
    item.ranks = malRanks(anime, rankingRank, rankScope);
    item.audience = malAudience(anime, statistics);
    item.broadcast = malBroadcast(anime);
    item.endDate = malDate(anime.endDate);
    item.broadcastSeason = malSeason(anime);
    item.sourceMaterial = malSourceMaterial(anime.source);
    item.isAdult = malIsAdult(anime.nsfw);
    item.recommendationCount = recommendationCount;
    item.background = background;
    return item;
}

// Takes the page before the limit while the client takes the limit before the page; both are int,
// so a swap would go unnoticed. Each anime forms a group of one key.
QCoro::Task<WatchlistKeyPage> MalCatalogSource::fetchWatchlistKeyPage(int page, int limit)
{
    const MalPage<MalAnime> answer = co_await m_life.guard(m_client.getPlanToWatch(limit, page));
    WatchlistKeyPage out;
    out.hasMore = answer.hasNext;
    for (const MalAnime &anime : answer.items) {
        if (anime.id)
            out.groups.append(QStringList{malKey(*anime.id)});
    }
    co_return out;
}

QString MalCatalogSource::watchlistLogLabel() const
{
    return QStringLiteral("MAL: Plan to Watch");
}

// An item that carries only ids of other services gets no key: this method is synchronous and
// cannot wait for a mapping lookup.
QStringList MalCatalogSource::membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const
{
    Q_UNUSED(kind);
    if (!ids.mal)
        return {};
    return {malKey(*ids.mal)};
}

// An id already present is used without a lookup. Otherwise the mapping is asked, and an anime it
// cannot place fails here, before the account's list is touched.
QCoro::Task<CatalogItemIds> MalCatalogSource::resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids)
{
    std::optional<qint64> malId = ids.mal;
    if (!malId) {
        const std::optional<CatalogItemIds> found = co_await m_life.guard(resolveItemIds(kind, ids.toExternalIds()));
        if (found)
            malId = found->mal;
    }
    if (!malId)
        throw StateError(noAnimeMappingText(kMalService, ids));
    co_return CatalogItemIds{.mal = malId, .imdb = ids.imdb, .tmdb = ids.tmdb, .tvdb = ids.tvdb};
}

// Decides by the live status. With none, an add creates the planned entry and a removal does
// nothing. With plan_to_watch, an add sends the same status again and a removal deletes the entry.
// With another, such as "watching", an add is refused with an error while a removal returns
// quietly.
QCoro::Task<void> MalCatalogSource::performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add)
{
    Q_UNUSED(kind);
    if (!ids.mal)
        throw StateError(noAnimeMappingText(kMalService, ids));
    const qint64 malId = *ids.mal;
    // The entry as it stands now: a change must never overwrite or erase the
    // progress of an anime the user is watching, has watched or dropped.
    std::optional<QString> status;
    try {
        const std::optional<AnimeListSnapshot> entry = co_await m_life.guard(m_client.getAnimeListSnapshot(malId));
        // An unreadable entry must not pass for an absent one: an empty status counts as planned
        // below, and an add would then overwrite whatever is there.
        if (!entry)
            throw StateError(QStringLiteral("MAL: list status could not be read"));
        status = entry->listStatus;
    } catch (const TrackerApiException &failure) {
        // MyAnimeList does not know the anime: it is on no list.
        if (failure.statusCode() != 404)
            throw;
    }
    // Also true with no status, so that an add can create the entry. It is false only when status
    // holds a value, which makes the dereference in the refusal valid.
    const bool planned = !status || *status == kMalPlanned;
    if (add) {
        if (!planned)
            throw WatchlistRefusedError(kMalService.toString(), displayName(), *status);
        TrackerFormFields form{{QStringLiteral("status"), kMalPlanned.toString()}};
        co_await m_life.guard(m_client.updateMyListStatus(malId, form));
        co_return;
    }
    if (!status || !planned)
        co_return; // nothing planned to take off
    co_await m_life.guard(deleteEntry(malId));
}

// Not a coroutine itself: it hands back the task of the free function, whose frame keeps the store
// reference and its own lists but no pointer to this source.
QCoro::Task<QList<CatalogItem>> MalCatalogSource::toCatalogItems(QList<MalAnime> anime, QList<std::optional<int>> ranks,
                                                                 std::optional<CatalogRankScope> rankScope,
                                                                 QList<std::optional<qint64>> recommendationCounts)
{
    return malCatalogItems(m_mappings, std::move(anime), std::move(ranks), rankScope, std::move(recommendationCounts));
}

QCoro::Task<std::optional<MalAnimeDetail>> MalCatalogSource::loadAnimeDetail(qint64 malId)
{
    return malLoadDetail(m_client, malId);
}

QCoro::Task<QList<CatalogCastMember>> MalCatalogSource::loadCast(qint64 malId)
{
    return malLoadCast(m_client, malId);
}

// A 404 means that the entry is already gone, which is what a removal wants, so it counts as done.
// Other failures go on to the caller.
QCoro::Task<void> MalCatalogSource::deleteEntry(qint64 malId)
{
    try {
        co_await m_client.deleteMyListStatus(malId);
    } catch (const TrackerApiException &failure) {
        if (failure.statusCode() != 404)
            throw;
    }
}

} // namespace zorvan
