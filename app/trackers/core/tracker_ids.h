#pragma once

#include "app/media/items/external_ids.h"
#include "app/media/items/media_kind.h"
#include "app/trackers/core/anime_mapping_rows.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <optional>

namespace zorvan {

// MyAnimeList, AniList and Simkl ids of one anime.
struct AnimeIds
{
    std::optional<qint64> mal;
    std::optional<qint64> anilist;
    std::optional<qint64> simkl;

    bool hasAny() const { return mal || anilist || simkl; }
    // {"mal", "anilist", "simkl"}: the ids that are set, in that order.
    Json toJson() const;
    // Any number, truncated to an integer; another value (or none) leaves the id absent.
    static AnimeIds fromJson(const Json &json);
    static AnimeIds fromPallix(const PallixMappingRow &row);
    friend bool operator==(const AnimeIds &, const AnimeIds &) = default;
};

// How the watched count of an anime list entry is derived for an episode:
// `mapped` by the AniDB episode numbers reached, `season` by the watched
// episodes of the server season, `show` by those of every season from 1 on.
ZORVAN_ENUM(AnimeProgressScope, show, season, mapped)

// The absolute number of episodes of an anime to report as watched.
struct ResolvedAnimeProgress
{
    int progress = 0;
    friend bool operator==(const ResolvedAnimeProgress &, const ResolvedAnimeProgress &) = default;
};

// Everything the id resolver found for an item (for an episode: its show).
struct TrackerIds
{
    ExternalIds external;
    std::optional<AnimeIds> anime;
    std::optional<AnimeProgressScope> progressScope;
    std::optional<int> animeProgress;
    std::optional<AnimeEpisodeMatch> episodeMatch;
    std::optional<int> animeEpisode;

    // A copy whose animeProgress is the given progress (absent for none).
    TrackerIds withAnimeProgress(const std::optional<ResolvedAnimeProgress> &progress) const;
    friend bool operator==(const TrackerIds &, const TrackerIds &) = default;
};

// The target of a rating operation: a movie, a show, a season of a show or an
// episode. Made by TrackerIdResolver::resolveForRating.
struct TrackerRatingContext
{
    TrackerIds ids;
    MediaKind kind = MediaKind::movie;
    std::optional<int> season; // season and episode
    std::optional<int> episode; // episode
    friend bool operator==(const TrackerRatingContext &, const TrackerRatingContext &) = default;
};

// How a service's ratings lists name a kind ("movies", "shows", "seasons",
// "episodes"); none for a kind that is not rated.
std::optional<QString> trackerRatingListName(MediaKind kind);

} // namespace zorvan
