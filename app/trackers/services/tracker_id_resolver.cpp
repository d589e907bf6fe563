/*
 * Turns a media item's external ids into the ids that trackers write and rate with. Each public
 * call looks in the result cache, fetches the server's ids on a miss, and builds a result from the
 * two mapping stores before storing it. Movies, episodes and rating targets use different cache
 * keys because their rows are chosen by different rules. Failures of the AniDB lookups count as no
 * match, while a failed id fetch or Pallix lookup fails the call and leaves nothing cached. Waits
 * that are followed by use of a member go through the life guard, which the destructor ends.
 */
#include "app/trackers/services/tracker_id_resolver.h"

#include "app/media/media_server_client.h"
#include "app/trackers/services/mapping/anime_lists_mapping_store.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"

namespace zorvan {

namespace {

// The whole text must be a number: "123" gives 123, while "tt123" and an empty text give none.
// Zero and negative numbers pass.
std::optional<qint64> numberOf(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    bool ok = false;
    const qint64 n = id->toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Ids without anime mapping: none when only an AniDB id is known.
std::optional<TrackerIds> withoutAnimeMapping(const ExternalIds &ids)
{
    if (!ids.imdb && !ids.tmdb && !ids.tvdb)
        return std::nullopt;
    return TrackerIds{.external = ids};
}

// The Pallix lookup of these ids; the AniDB id names the first season only.
PallixLookup pallixLookupOf(const ExternalIds &ids, std::optional<int> mappingSeason)
{
    std::optional<qint64> anidb = numberOf(ids.anidb);
    // Movies and whole shows come without a season and keep the AniDB id. Season 2, and also
    // season 0, drop it and rely on the other three ids.
    if (mappingSeason && *mappingSeason != 1)
        anidb.reset();
    return PallixLookup{.anidb = anidb, .imdb = ids.imdb, .tmdb = numberOf(ids.tmdb), .tvdb = numberOf(ids.tvdb)};
}

// Either numbering is enough. An unset season equals no number, so a row with neither season never
// matches.
bool rowHasSeason(const PallixMappingRow &row, int season)
{
    return row.tvdbSeason == season || row.tmdbSeason == season;
}

std::optional<PallixMappingRow> pickShowRow(const QList<PallixMappingRow> &rows,
                                            const std::optional<AnimeEpisodeMatch> &match, std::optional<int> season)
{
    if (rows.isEmpty())
        return std::nullopt;
    // A match settles the question: when no row carries its AniDB id the answer is none, because
    // any other row would attach the ids of a different anime.
    if (match) {
        for (const PallixMappingRow &row : rows) {
            if (row.anidbId == match->anidbId)
                return row;
        }
        return std::nullopt;
    }
    // Without a match the choice loosens step by step: a row of this season, a regular series,
    // anything but a movie, then the first row. If season 3 is asked for and there is only a
    // regular row for TVDB season 1, that row is returned, and animeProgressScope() then refuses
    // it a scope.
    if (season) {
        for (const PallixMappingRow &row : rows) {
            if (rowHasSeason(row, *season))
                return row;
        }
    }
    for (const PallixMappingRow &row : rows) {
        if (row.isRegularSeries())
            return row;
    }
    for (const PallixMappingRow &row : rows) {
        if (!row.isMovie())
            return row;
    }
    return rows.first();
}

// Prefers a movie row but settles for the first one, so the result is none only for an empty list.
std::optional<PallixMappingRow> pickMovieRow(const QList<PallixMappingRow> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    for (const PallixMappingRow &row : rows) {
        if (row.isMovie())
            return row;
    }
    return rows.first();
}

std::optional<AnimeProgressScope> animeProgressScope(const std::optional<AnimeEpisodeMatch> &match, bool isMovie,
                                                     const QList<PallixMappingRow> &rows, std::optional<int> season,
                                                     const std::optional<PallixMappingRow> &row)
{
    // Season 0 and below get no scope, and neither does an episode without a season number or a
    // row.
    if (isMovie || !season || *season <= 0 || !row)
        return std::nullopt;
    if (match && row->anidbId == match->anidbId)
        return AnimeProgressScope::mapped;
    // A row without season numbers can stand for the whole show only if it is the single regular
    // series among the rows. With two regular rows nothing tells which one the season belongs to,
    // so there is no scope.
    if (!row->tvdbSeason && !row->tmdbSeason) {
        int regular = 0;
        bool thisOne = false;
        for (const PallixMappingRow &candidate : rows) {
            if (candidate.isRegularSeries()) {
                ++regular;
                // Overwritten by each regular row, so it is meaningful only together with a count
                // of exactly 1, as tested below.
                thisOne = candidate == *row;
            }
        }
        if (regular == 1 && thisOne)
            return AnimeProgressScope::show;
        return std::nullopt;
    }
    if (rowHasSeason(*row, *season) && row->isRegularSeries())
        return AnimeProgressScope::season;
    return std::nullopt;
}

// The AniDB episode at a season and episode of the show; a failed lookup is no match.
QCoro::Task<std::optional<AnimeEpisodeMatch>> episodeMatchAt(AnimeListsMappingStore &store, ExternalIds ids, int season,
                                                             int episode)
{
    try {
        // The store takes the episode before the season, the reverse of this function's own order.
        // Both are plain ints, so a swap would compile unnoticed.
        co_return co_await store.lookupEpisode(episode, season, numberOf(ids.tmdb), numberOf(ids.tvdb));
    } catch (...) {
        co_return std::nullopt;
    }
}

// The AniDB episode of another episode item of the show.
QCoro::Task<std::optional<AnimeEpisodeMatch>> episodeMatchOf(AnimeListsMappingStore &store, ExternalIds ids,
                                                             MediaItem episode)
{
    // The season number is parentIndex() and the episode number is index(); both are dereferenced
    // below, so both must be known.
    if (!episode.parentIndex() || !episode.index())
        co_return std::nullopt;
    co_return co_await episodeMatchAt(store, std::move(ids), *episode.parentIndex(), *episode.index());
}

// Episode 3 of season 1 in show "42" gives "42#s1#e3". If either number is missing, the key is the
// show id alone.
QString episodeKey(const QString &showId, const MediaItem &episode)
{
    if (episode.parentIndex() && episode.index())
        return QStringLiteral("%1#s%2#e%3").arg(showId).arg(*episode.parentIndex()).arg(*episode.index());
    return showId;
}

} // namespace

// The progress resolver is built from m_client, not from the parameter, which has been moved from
// by then. This relies on m_client being declared before m_progressResolver.
TrackerIdResolver::TrackerIdResolver(std::shared_ptr<MediaServerClient> client, PallixMappingStore &pallixStore,
                                     AnimeListsMappingStore &animeListsStore, MappingEnabled animeMappingEnabled)
    : m_client(std::move(client)),
      m_pallixStore(pallixStore),
      m_animeListsStore(animeListsStore),
      m_progressResolver(m_client),
      m_animeMappingEnabled(std::move(animeMappingEnabled))
{}

// Ends the guard while the members still exist, because waiting coroutines would otherwise resume
// and touch them after they are gone.
TrackerIdResolver::~TrackerIdResolver()
{
    m_life.end();
}

void TrackerIdResolver::clearCache()
{
    m_results.clear();
    m_externalIds.clear();
    m_progressResolver.clearCache();
}

QCoro::Task<ExternalIds> TrackerIdResolver::fetchExternalIds(QString itemId)
{
    const std::shared_ptr<MediaServerClient> client = m_client;
    // The fetch captures the client and the id by value and not `this`, so it does not depend on
    // the resolver staying alive. The key is the item id, so the episodes of one show go through
    // one entry.
    auto fetch = [client, itemId] { return client->fetchExternalIds(itemId); };
    SharedFuture<ExternalIds> ids = m_externalIds.run(itemId, fetch);
    co_return co_await ids;
}

QCoro::Task<std::optional<TrackerIds>> TrackerIdResolver::resolveForMovie(QString itemId)
{
    // A stored none is a hit as well: the test is whether the key exists, not whether the value is
    // set.
    if (const auto found = m_results.constFind(itemId); found != m_results.constEnd())
        co_return std::optional<TrackerIds>(*found);
    const ExternalIds ids = co_await m_life.guard(fetchExternalIds(itemId));
    const std::optional<TrackerIds> result = co_await m_life.guard(build(ids, std::nullopt, std::nullopt, true));
    // Reached only when both waits succeeded, so after an exception the next call tries again.
    m_results.insert(itemId, result);
    co_return result;
}

QCoro::Task<std::optional<TrackerIds>> TrackerIdResolver::resolveShowForEpisode(MediaItem episode,
                                                                                bool includeAnimeProgress)
{
    const std::optional<QString> showId = episode.grandparentId();
    if (!showId || showId->isEmpty())
        co_return std::nullopt;
    const QString key = episodeKey(*showId, episode);
    std::optional<TrackerIds> result;
    if (const auto found = m_results.constFind(key); found != m_results.constEnd()) {
        result = *found;
    } else {
        const ExternalIds ids = co_await m_life.guard(fetchExternalIds(*showId));
        result = co_await m_life.guard(build(ids, episode.index(), episode.parentIndex(), false));
        // Stored before any anime progress is added, so the cached entry never carries progress
        // and the part below runs anew on every call that wants it.
        m_results.insert(key, result);
    }
    if (!includeAnimeProgress || !result || !result->progressScope)
        co_return result;

    // Stays empty unless this episode had an AniDB match itself. Otherwise it lets the progress
    // resolver match other episodes of the show by the same external ids.
    AnimeEpisodeProgressResolver::MatchLookup lookup;
    if (result->episodeMatch) {
        // The store, not the resolver: the lookups may outlive it.
        AnimeListsMappingStore *store = &m_animeListsStore;
        const ExternalIds showIds = result->external;
        lookup = [store, showIds](MediaItem other) { return episodeMatchOf(*store, showIds, other); };
    }
    const std::optional<ResolvedAnimeProgress> progress = co_await m_life.guard(
            m_progressResolver.resolve(episode, result->episodeMatch, lookup, *result->progressScope));
    co_return result->withAnimeProgress(progress);
}

QCoro::Task<std::optional<AnimeEpisodeMatch>> TrackerIdResolver::lookupEpisodeMatch(ExternalIds ids, int season,
                                                                                    int episode)
{
    return episodeMatchAt(m_animeListsStore, std::move(ids), season, episode);
}

QCoro::Task<std::optional<TrackerIds>> TrackerIdResolver::build(ExternalIds ids, std::optional<int> episode,
                                                                std::optional<int> season, bool isMovie)
{
    if (!ids.hasAny())
        co_return std::nullopt;
    // An empty function counts as switched off; calling it would throw. The answer affects only
    // new builds, so results already cached keep their form until clearCache().
    if (!m_animeMappingEnabled || !m_animeMappingEnabled())
        co_return withoutAnimeMapping(ids);

    const std::optional<int> mappingSeason = isMovie ? std::nullopt : season;
    const QList<PallixMappingRow> rows =
            co_await m_life.guard(m_pallixStore.lookup(pallixLookupOf(ids, mappingSeason)));
    std::optional<AnimeEpisodeMatch> match;
    // Needs both numbers; without a match the row is chosen by season and kind instead.
    if (!isMovie && season && episode)
        match = co_await m_life.guard(lookupEpisodeMatch(ids, *season, *episode));
    std::optional<PallixMappingRow> row;
    if (isMovie)
        row = pickMovieRow(rows);
    else
        row = pickShowRow(rows, match, mappingSeason);

    // The external ids are returned even when no row was found, so trackers that need no anime ids
    // can still use the result.
    TrackerIds result{.external = ids};
    if (row)
        result.anime = AnimeIds::fromPallix(*row);
    // Uses the same season and row as the choice above. With a match the outcome is either
    // `mapped` or none, since the row then carries the match's AniDB id or is missing.
    result.progressScope = animeProgressScope(match, isMovie, rows, mappingSeason, row);
    result.episodeMatch = match;
    if (match)
        result.animeEpisode = match->anidbEpisode;
    co_return result;
}

QCoro::Task<std::optional<TrackerRatingContext>> TrackerIdResolver::resolveForRating(MediaItem item)
{
    std::optional<TrackerIds> ids;
    TrackerRatingContext context;
    context.kind = item.kind();
    switch (item.kind()) {
    case MediaKind::movie:
        ids = co_await m_life.guard(resolveForMovie(item.id()));
        break;
    case MediaKind::show:
        ids = co_await m_life.guard(resolveShowForRating(item.id(), std::nullopt));
        break;
    case MediaKind::season: {
        // A season's own number is index(), with parentIndex() as the fallback. Its show is the
        // direct parent, while an episode's show is the grandparent.
        std::optional<int> season = item.index();
        if (!season)
            season = item.parentIndex();
        const std::optional<QString> showId = item.parentId();
        if (!showId || showId->isEmpty() || !season)
            co_return std::nullopt;
        context.season = season;
        ids = co_await m_life.guard(resolveShowForRating(*showId, season));
        break;
    }
    case MediaKind::episode:
        // Refused here because the rating context needs both numbers, although
        // resolveShowForEpisode() itself would accept such an episode.
        if (!item.parentIndex() || !item.index())
            co_return std::nullopt;
        context.season = item.parentIndex();
        context.episode = item.index();
        ids = co_await m_life.guard(resolveShowForEpisode(item, false));
        break;
    default:
        co_return std::nullopt;
    }
    if (!ids)
        co_return std::nullopt;
    context.ids = *ids;
    co_return context;
}

QCoro::Task<std::optional<TrackerIds>> TrackerIdResolver::resolveShowForRating(QString showId,
                                                                               std::optional<int> season)
{
    if (showId.isEmpty())
        co_return std::nullopt;
    // Season 2 of show "42" is kept under "42#rating-s2" and the whole show under "42#rating",
    // apart from the episode entries, which build() makes by other rules.
    const QString key =
            season ? QStringLiteral("%1#rating-s%2").arg(showId).arg(*season) : showId + QStringLiteral("#rating");
    if (const auto found = m_results.constFind(key); found != m_results.constEnd())
        co_return std::optional<TrackerIds>(*found);
    const ExternalIds ids = co_await m_life.guard(fetchExternalIds(showId));
    const std::optional<TrackerIds> result = co_await m_life.guard(buildShowRating(ids, season));
    m_results.insert(key, result);
    co_return result;
}

QCoro::Task<std::optional<TrackerIds>> TrackerIdResolver::buildShowRating(ExternalIds ids, std::optional<int> season)
{
    if (!ids.hasAny())
        co_return std::nullopt;
    if (!m_animeMappingEnabled || !m_animeMappingEnabled())
        co_return withoutAnimeMapping(ids);
    const QList<PallixMappingRow> rows = co_await m_life.guard(m_pallixStore.lookup(pallixLookupOf(ids, season)));
    QList<qint64> anidbIds;
    // These waits go without the life guard; nothing after them touches a member. Code added below
    // that uses one would need the guard.
    try {
        if (season)
            anidbIds =
                    co_await m_animeListsStore.lookupAnimeIdsForSeason(*season, numberOf(ids.tmdb), numberOf(ids.tvdb));
        else
            anidbIds = co_await m_animeListsStore.lookupAnimeIdsForShow(numberOf(ids.tmdb), numberOf(ids.tvdb));
    } catch (...) {
        // A failed lookup is treated like an empty answer, so the row is then chosen from the
        // Pallix rows alone.
        anidbIds.clear();
    }
    std::optional<PallixMappingRow> row;
    // Exactly one anime must be named, and its row is used if present. With two or more, such as a
    // season split into two anime, neither branch runs and the result has external ids only,
    // because a single rating cannot be assigned to one of them.
    if (anidbIds.size() == 1) {
        for (const PallixMappingRow &candidate : rows) {
            if (candidate.anidbId == anidbIds.first()) {
                row = candidate;
                break;
            }
        }
    } else if (anidbIds.isEmpty()) {
        row = pickShowRow(rows, std::nullopt, season);
    }
    TrackerIds result{.external = ids};
    if (row)
        result.anime = AnimeIds::fromPallix(*row);
    co_return result;
}

} // namespace zorvan
