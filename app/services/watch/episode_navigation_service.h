#pragma once

#include "app/media/items/media_item.h"
#include "app/services/playback/playback_state_provider.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorvan {

class ServerClientLookup;

// The items around the one being played, each with how its side was settled.
struct AdjacentEpisodes
{
    std::optional<MediaItem> next;
    std::optional<MediaItem> previous;
    QueueNavigationStatus nextStatus = QueueNavigationStatus::unavailable;
    QueueNavigationStatus previousStatus = QueueNavigationStatus::unavailable;
};

// Tells a player screen what comes next and what came before the item being
// played. An item of the active play queue uses that queue; an episode
// outside any queue gets a local queue of its whole series (fetched from its
// server, the last five series kept) installed in the playback state, so next
// and previous work alike for every backend. One per player screen; what it
// awaits holds only shared state, so the screen may go while a load runs.
// UI thread only.
class EpisodeNavigationService
{
public:
    static constexpr int kSeriesCacheSize = 5;

    EpisodeNavigationService();

    // `servers` may be null (no server lookup above the screen). Never throws:
    // a failure gives both sides `failed`.
    QCoro::Task<AdjacentEpisodes> loadAdjacentEpisodes(const ServerClientLookup *servers,
                                                       QPointer<PlaybackStateProvider> playbackState, MediaItem item,
                                                       std::optional<QString> playedPartId);

    // The series ids cached, oldest first.
    QStringList cachedSeriesIds() const;

private:
    struct SeriesCache
    {
        // Oldest first.
        std::vector<std::pair<QString, QList<MediaItem>>> entries;
        std::optional<QList<MediaItem>> read(const QString &seriesId);
        void write(const QString &seriesId, QList<MediaItem> episodes);
    };
    std::shared_ptr<SeriesCache> m_seriesCache;
};

} // namespace zorvan
