#pragma once

#include "app/media/items/external_ids.h"
#include "app/media/items/media_item.h"
#include "app/trackers/core/tracker_ids.h"
#include "app/trackers/services/anime_episode_progress.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AnimeListsMappingStore;
class MediaServerClient;
class PallixMappingStore;

// Names the items of one media server in the trackers' terms: the external ids
// of a movie or of an episode's show and, while anime ids are wanted, the
// MyAnimeList, AniList and Simkl ids of its anime, the AniDB episode of an
// episode and how its list progress is counted. Results (none included) are
// kept until clearCache(); a failed fetch of the server's ids is not kept and
// fails the call. UI thread only; the stores outlive the resolver.
class TrackerIdResolver
{
public:
    // Asked on every build: whether anime ids are wanted.
    using MappingEnabled = std::function<bool()>;

    TrackerIdResolver(std::shared_ptr<MediaServerClient> client, PallixMappingStore &pallixStore,
                      AnimeListsMappingStore &animeListsStore, MappingEnabled animeMappingEnabled);
    ~TrackerIdResolver();
    TrackerIdResolver(const TrackerIdResolver &) = delete;
    TrackerIdResolver &operator=(const TrackerIdResolver &) = delete;

    QCoro::Task<std::optional<TrackerIds>> resolveForMovie(QString itemId);
    // The ids of the episode's show, with the AniDB match of the episode and,
    // when asked for and a scope was found, the anime progress (worked out
    // afresh on every call).
    QCoro::Task<std::optional<TrackerIds>> resolveShowForEpisode(MediaItem episode, bool includeAnimeProgress);
    // The rating target of a movie, show, season or episode; none for another
    // kind or when the ids cannot be resolved.
    QCoro::Task<std::optional<TrackerRatingContext>> resolveForRating(MediaItem item);
    // Forgets the results, the fetched ids and the progress resolver's loads.
    void clearCache();

    const std::shared_ptr<MediaServerClient> &client() const { return m_client; }

private:
    QCoro::Task<ExternalIds> fetchExternalIds(QString itemId);
    QCoro::Task<std::optional<TrackerIds>> build(ExternalIds ids, std::optional<int> episode, std::optional<int> season,
                                                 bool isMovie);
    QCoro::Task<std::optional<TrackerIds>> resolveShowForRating(QString showId, std::optional<int> season);
    QCoro::Task<std::optional<TrackerIds>> buildShowRating(ExternalIds ids, std::optional<int> season);
    QCoro::Task<std::optional<AnimeEpisodeMatch>> lookupEpisodeMatch(ExternalIds ids, int season, int episode);

    std::shared_ptr<MediaServerClient> m_client;
    PallixMappingStore &m_pallixStore;
    AnimeListsMappingStore &m_animeListsStore;
    AnimeEpisodeProgressResolver m_progressResolver;
    MappingEnabled m_animeMappingEnabled;
    QHash<QString, std::optional<TrackerIds>> m_results;
    KeyedFutureCache<QString, ExternalIds> m_externalIds;
    LifeGuard m_life;
};

} // namespace zorvan
