#pragma once

#include "app/media/items/media_item.h"
#include "app/media/loading/paged_media_list_state.h"

#include <QSet>
#include <QString>

#include <functional>

#include <tsl/ordered_map.h>

namespace zorvan {

using EpisodeListState = PagedMediaListState<MediaItem>;

// The pages of every season the detail screen has visited, by season id, and
// the loads in flight: one first-page load and one next-page load per season
// at a time. A season without an entry reads as the empty state. Lives as
// long as its screen; no page is dropped.
class SeasonEpisodePager
{
public:
    EpisodeListState stateFor(const QString &seasonId) const;
    bool hasState(const QString &seasonId) const { return m_states.contains(seasonId); }

    // True when no first-page load of the season was in flight (it is now).
    bool beginFirstPageLoad(const QString &seasonId);
    void endFirstPageLoad(const QString &seasonId) { m_firstPageLoads.remove(seasonId); }
    bool isFirstPageInFlight(const QString &seasonId) const { return m_firstPageLoads.contains(seasonId); }
    void markFirstPageLoading(const QString &seasonId);
    void completeFirstPage(const QString &seasonId, QList<MediaItem> items, int totalCount);
    void failFirstPage(const QString &seasonId);

    bool beginMoreLoad(const QString &seasonId);
    void endMoreLoad(const QString &seasonId) { m_moreLoads.remove(seasonId); }
    void markMoreLoading(const QString &seasonId);
    void completeMoreLoad(const QString &seasonId, const QList<MediaItem> &items, int offset, int totalCount);
    void failMoreLoad(const QString &seasonId);

    // Forgets the season's entry and its loads in flight.
    void resetSeason(const QString &seasonId);
    // Replaces every item with that id by transform(item) in every entry.
    void patchEpisode(const QString &episodeId, const std::function<MediaItem(const MediaItem &)> &transform);
    // Removes every item with that id from every entry.
    void removeEpisode(const QString &episodeId);

private:
    void put(const QString &seasonId, EpisodeListState state) { m_states.insert_or_assign(seasonId, std::move(state)); }

    tsl::ordered_map<QString, EpisodeListState> m_states;
    QSet<QString> m_firstPageLoads;
    QSet<QString> m_moreLoads;
};

} // namespace zorvan
