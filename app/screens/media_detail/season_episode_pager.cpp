/*
 * Keeps one paged episode list per season and applies load results and item edits to it. A load
 * claims its slot with a begin call, moves the state through mark and then complete or fail, and
 * releases the slot with the matching end call. The state changes leave the slots alone, so a
 * caller that skips the end call blocks further loads of that kind until the season is reset.
 */
#include "app/screens/media_detail/season_episode_pager.h"

#include <algorithm>

namespace zorvan {

EpisodeListState SeasonEpisodePager::stateFor(const QString &seasonId) const
{
    // Looks up without inserting, so reading an unvisited season does not make hasState() true.
    const auto it = m_states.find(seasonId);
    return it == m_states.end() ? EpisodeListState::empty() : it->second;
}

bool SeasonEpisodePager::beginFirstPageLoad(const QString &seasonId)
{
    if (m_firstPageLoads.contains(seasonId))
        return false;
    m_firstPageLoads.insert(seasonId);
    return true;
}

void SeasonEpisodePager::markFirstPageLoading(const QString &seasonId)
{
    put(seasonId, stateFor(seasonId).startInitialLoad());
}

void SeasonEpisodePager::completeFirstPage(const QString &seasonId, QList<MediaItem> items, int totalCount)
{
    put(seasonId, stateFor(seasonId).completeInitialLoad(std::move(items), totalCount));
}

void SeasonEpisodePager::failFirstPage(const QString &seasonId)
{
    put(seasonId, stateFor(seasonId).failInitialLoad());
}

bool SeasonEpisodePager::beginMoreLoad(const QString &seasonId)
{
    if (m_moreLoads.contains(seasonId))
        return false;
    m_moreLoads.insert(seasonId);
    return true;
}

void SeasonEpisodePager::markMoreLoading(const QString &seasonId)
{
    put(seasonId, stateFor(seasonId).startLoadMore());
}

void SeasonEpisodePager::completeMoreLoad(const QString &seasonId, const QList<MediaItem> &items, int offset,
                                          int totalCount)
{
    put(seasonId, stateFor(seasonId).completeLoadMore(offset, items, totalCount));
}

void SeasonEpisodePager::failMoreLoad(const QString &seasonId)
{
    put(seasonId, stateFor(seasonId).failLoadMore());
}

// Clears both slots along with the pages, so new loads can begin at once even if an earlier one
// has not called its end method.
void SeasonEpisodePager::resetSeason(const QString &seasonId)
{
    m_states.erase(seasonId);
    m_firstPageLoads.remove(seasonId);
    m_moreLoads.remove(seasonId);
}

void SeasonEpisodePager::patchEpisode(const QString &episodeId,
                                      const std::function<MediaItem(const MediaItem &)> &transform)
{
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        const EpisodeListState &state = it->second;
        // Edited as a copy, because the map's iterator gives only const access through it->second.
        // Changes go back through it.value().
        QList<MediaItem> items = state.items;
        bool matched = false;
        for (MediaItem &item : items) {
            if (item.id() == episodeId) {
                item = transform(item);
                matched = true;
            }
        }
        // Seasons without a match keep their state object untouched.
        if (matched)
            it.value() = state.replaceItems(std::move(items));
    }
}

void SeasonEpisodePager::removeEpisode(const QString &episodeId)
{
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        const EpisodeListState next =
                it->second.removeWhere([&episodeId](const MediaItem &item) { return item.id() == episodeId; });
        // Removal can only shorten the list, so an equal size means that nothing matched and the
        // entry can stay.
        if (next.items.size() != it->second.items.size())
            it.value() = next;
    }
}

} // namespace zorvan
