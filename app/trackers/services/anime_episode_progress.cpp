/*
 * Derives the progress number for a just-watched episode in one of two ways. The mapped way walks
 * the show's watched episodes and takes the highest AniDB number among them; the season and show
 * ways add up the server's per-season watched counts and cap the sum at the known total. resolve
 * picks the way, shares one season load between concurrent calls for a show, and waits through
 * m_life because the resolver may be destroyed meanwhile. An empty result means there is no number
 * to report.
 */
#include "app/trackers/services/anime_episode_progress.h"

#include "app/media/media_server_client.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

using SeasonMap = AnimeEpisodeProgressResolver::SeasonMap;

// The current episode is added when the server does not yet count it. With 4 of 12 watched and the
// current one new, the result is 5; with 12 of 12 it would be 13 and is cut to 12.
std::optional<ResolvedAnimeProgress> seasonProgress(const SeasonMap &seasons, int season, bool currentWatched)
{
    const auto found = seasons.find(season);
    if (found == seasons.end())
        return std::nullopt;
    // Widened to 64 bits before adding, so the extra one cannot overflow an int.
    const qint64 count = qint64(found->second.watched) + (currentWatched ? 0 : 1);
    if (count <= 0)
        return std::nullopt;
    const std::optional<int> total = found->second.total;
    // A total that is missing or below 1 sets no cap; otherwise a season of unknown length would
    // be cut to nothing.
    if (total && *total >= 1 && *total < count)
        return ResolvedAnimeProgress{*total};
    return ResolvedAnimeProgress{int(count)};
}

// Sums instead of looking one season up: 12 of 12 in season 1 and 3 of 12 in season 2, plus a new
// current episode, give 16 against a total of 24.
std::optional<ResolvedAnimeProgress> showProgress(const SeasonMap &seasons, bool currentWatched)
{
    if (seasons.empty())
        return std::nullopt;
    qint64 watched = 0;
    qint64 total = 0;
    for (const auto &[index, season] : seasons) {
        // Specials (season 0) are not part of the anime's numbering.
        if (index < 1)
            continue;
        watched += season.watched;
        if (season.total && *season.total > 0)
            total += *season.total;
    }
    const qint64 count = watched + (currentWatched ? 0 : 1);
    if (count <= 0)
        return std::nullopt;
    if (total > 0 && total < count)
        return ResolvedAnimeProgress{int(total)};
    return ResolvedAnimeProgress{int(count)};
}

} // namespace

AnimeEpisodeProgressResolver::AnimeEpisodeProgressResolver(std::shared_ptr<MediaServerClient> client)
    : m_client(std::move(client))
{}

void AnimeEpisodeProgressResolver::clearCache()
{
    m_seasonLoads.clear();
}

QCoro::Task<std::optional<ResolvedAnimeProgress>>
AnimeEpisodeProgressResolver::resolve(MediaItem item, std::optional<AnimeEpisodeMatch> match, MatchLookup lookupMatch,
                                      AnimeProgressScope scope)
{
    const std::optional<QString> showId = item.grandparentId();
    const std::optional<int> season = item.parentIndex();
    // Without a show id there is nothing to load, and season 0 or below is refused in every scope,
    // the mapped one included.
    if (!showId || showId->isEmpty() || !season || *season <= 0)
        co_return std::nullopt;

    if (scope == AnimeProgressScope::mapped && match) {
        if (lookupMatch) {
            const std::optional<ResolvedAnimeProgress> mapped =
                    co_await m_life.guard(mappedProgress(*showId, item, *match, lookupMatch));
            if (mapped)
                co_return mapped;
        }
        // Reached without a lookup or when mappedProgress gave none; the match's own episode is
        // still known and is reported alone.
        co_return ResolvedAnimeProgress{match->anidbEpisode};
    }

    const QString show = *showId;
    auto load = [this, show] { return loadSeasonProgress(show); };
    // Keyed by show id, so episodes of one show resolved at the same time wait for a single
    // request.
    SharedFuture<std::optional<SeasonMap>> loading = m_seasonLoads.run(show, load);
    const std::optional<SeasonMap> seasons = co_await m_life.guard(loading);
    if (!seasons)
        co_return std::nullopt;
    // The item's own view count decides whether the season counts already include it; adding it
    // again would report one episode too many.
    const bool currentWatched = item.viewCount().value_or(0) >= 1;
    switch (scope) {
    case AnimeProgressScope::season:
        co_return seasonProgress(*seasons, *season, currentWatched);
    case AnimeProgressScope::show:
        co_return showProgress(*seasons, currentWatched);
    // Reached when the scope is mapped but no match was given: there is no AniDB number to report.
    case AnimeProgressScope::mapped:
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AnimeEpisodeProgressResolver::SeasonMap>>
AnimeEpisodeProgressResolver::loadSeasonProgress(QString showId)
{
    // Held by the load: the resolver may go while the server answers.
    const std::shared_ptr<MediaServerClient> client = m_client;
    // Failures end here as an empty result, so the callers sharing this load get none instead of
    // an exception.
    try {
        const QList<MediaItem> children = co_await client->fetchChildren(showId);
        SeasonMap seasons;
        for (const MediaItem &child : children) {
            if (child.kind() != MediaKind::season)
                continue;
            const std::optional<int> index = child.index();
            const std::optional<int> watched = child.viewedLeafCount();
            // A season without a usable number or watched count is left out, and the others still
            // count. Number 0 is kept here; showProgress skips it later.
            if (!index || *index < 0 || !watched || *watched < 0)
                continue;
            // Two seasons of one number: the counts cannot be told apart.
            if (seasons.contains(*index))
                co_return std::nullopt;
            seasons.emplace(*index, SeasonProgress{child.leafWatchTotal(), *watched});
        }
        // An empty map and a failed load look the same to resolve, which then reports nothing.
        if (seasons.empty())
            co_return std::nullopt;
        co_return seasons;
    } catch (...) {
        appLogger(lcTrackers())
                .debug(QStringLiteral("Anime progress: failed to load season watched counts for ") + showId,
                       errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Takes the highest number, not a count. If the current episode maps to 5 and other watched ones
// map to 3 and 8 of the same AniDB anime and season, the result is 8.
QCoro::Task<std::optional<ResolvedAnimeProgress>> AnimeEpisodeProgressResolver::mappedProgress(QString showId,
                                                                                               MediaItem item,
                                                                                               AnimeEpisodeMatch match,
                                                                                               MatchLookup lookupMatch)
{
    const std::shared_ptr<MediaServerClient> client = m_client;
    try {
        const QList<MediaItem> episodes = co_await client->fetchPlayableDescendants(showId, nullptr);
        int best = match.anidbEpisode;
        for (const MediaItem &episode : episodes) {
            if (episode.kind() != MediaKind::episode)
                continue;
            // The current item passes even with no views, since the server may not have recorded
            // this viewing yet.
            if (episode.viewCount().value_or(0) <= 0 && episode.id() != item.id())
                continue;
            const MediaItem other = episode;
            // Lookups run one after another. One that throws drops the whole walk into the handler
            // below, and resolve falls back to the match's own episode.
            const std::optional<AnimeEpisodeMatch> found = co_await lookupMatch(other);
            // Both the AniDB id and season must agree, because one show on the server can span
            // several AniDB entries whose numbers are not comparable.
            if (found && found->anidbId == match.anidbId && found->anidbSeason == match.anidbSeason)
                best = std::max(best, found->anidbEpisode);
        }
        if (best >= 1)
            co_return ResolvedAnimeProgress{best};
        co_return std::nullopt;
    } catch (...) {
        appLogger(lcTrackers())
                .debug(QStringLiteral("Anime progress: failed to load mapped episode watched state for ") + showId,
                       errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace zorvan
