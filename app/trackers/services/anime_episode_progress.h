#pragma once

#include "app/media/items/media_item.h"
#include "app/trackers/core/tracker_ids.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;

// Works out how many episodes of an anime to report as watched for an episode
// of a show, from the server's watched state, in the way its scope says:
// AniDB episode numbers reached (`mapped`), watched episodes of its season
// (`season`) or of every season from 1 on (`show`). Server failures are logged
// and give none (or, mapped, the match's own episode). UI thread only.
class AnimeEpisodeProgressResolver
{
public:
    // Another episode of the show to its AniDB episode (or none).
    using MatchLookup = std::function<QCoro::Task<std::optional<AnimeEpisodeMatch>>(MediaItem)>;

    explicit AnimeEpisodeProgressResolver(std::shared_ptr<MediaServerClient> client);

    QCoro::Task<std::optional<ResolvedAnimeProgress>> resolve(MediaItem item, std::optional<AnimeEpisodeMatch> match,
                                                              MatchLookup lookupMatch, AnimeProgressScope scope);
    // Forgets the season loads in flight.
    void clearCache();

    // A season's episode count (when known) and its watched episodes.
    struct SeasonProgress
    {
        std::optional<int> total;
        int watched = 0;
    };
    using SeasonMap = std::map<int, SeasonProgress>;

private:
    QCoro::Task<std::optional<SeasonMap>> loadSeasonProgress(QString showId);
    QCoro::Task<std::optional<ResolvedAnimeProgress>> mappedProgress(QString showId, MediaItem item,
                                                                     AnimeEpisodeMatch match, MatchLookup lookupMatch);

    std::shared_ptr<MediaServerClient> m_client;
    KeyedFutureCoalescer<QString, std::optional<SeasonMap>> m_seasonLoads;
    LifeGuard m_life;
};

} // namespace zorvan
