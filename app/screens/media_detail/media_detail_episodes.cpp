/*
 * Keeps the detail page's season and episode lists and answers which list the page is showing.
 * Changes to those two lists run inside update(), which applies them and then tells the screen
 * once. In flat mode m_episodes mirrors the items of m_allEpisodesState; otherwise the paging
 * state comes from the season pager, looked up by the selected season's id. The query methods at
 * the end pick between these two sources with isFlattenEpisodeList(), so a change to the flat list
 * has to reach both copies.
 */
#include "app/screens/media_detail/media_detail_episodes.h"
#include "app/media/events/deletion_notifier.h"
#include "app/screens/media_detail/media_detail_screen.h"

// The seasons and episodes the detail page holds, the state derived from
// them, and the changes that reach them from outside (an item refetched in
// place, a deletion, a season shown directly).

namespace zorvan {

MediaDetailEpisodes::MediaDetailEpisodes(MediaDetailScreenState &screen)
    : m_screen(screen),
      m_paging(new MediaDetailEpisodePaging(screen, *this)),
      m_section(new MediaDetailEpisodeSection(screen, *this))
{
    connect(this, &MediaDetailEpisodes::changed, m_section, &MediaDetailEpisodeSection::notifyChanged);
}

void MediaDetailEpisodes::update(const std::function<void()> &update)
{
    // An empty function is allowed and only sends the notification; calling it unchecked would
    // throw.
    if (update)
        update();
    m_screen.episodesChanged();
}

void MediaDetailEpisodes::showSeasonDirectly(const MediaItem &season)
{
    update([&] {
        m_seasons = {season};
        m_showEpisodesDirectly = true;
    });
}

void MediaDetailEpisodes::settleWithoutClient()
{
    update([this] {
        m_seasonsSettled = true;
        m_episodesSettled = true;
    });
}

void MediaDetailEpisodes::patchItem(const QString &globalKey, const MediaItem &updated)
{
    const MediaDetailItem &item = *m_screen.item();
    update([&] {
        for (QList<MediaItem> *list : {&m_seasons, &m_episodes}) {
            for (MediaItem &entry : *list) {
                if (entry.globalKey() == globalKey)
                    entry = item.normalizeRefreshedItem(updated, entry);
            }
        }
        // The flat paged state holds its own copy of the items, so it takes the patched list here.
        // In season mode this does nothing.
        syncFlattenEpisodeState();
        // The pager is addressed by plain id, so the callback compares the global key again and
        // hands a non-matching entry back unchanged.
        m_seasonEpisodePager.patchEpisode(updated.id(), [&](const MediaItem &entry) {
            return entry.globalKey() == globalKey ? item.normalizeRefreshedItem(updated, entry) : entry;
        });
    });
}

void MediaDetailEpisodes::handleDeletion(const DeletionEvent &event)
{
    MediaDetailScreenEnvironment &env = m_screen.environment();
    const MediaItem shown = m_screen.metadata();
    bool removedEpisode = false;
    for (qsizetype i = 0; i < m_episodes.size(); ++i) {
        if (m_episodes.at(i).id() != event.itemId)
            continue;
        update([&] {
            // In flat mode the paged state is cut first and m_episodes copied from it, which keeps
            // the two equal.
            if (isFlattenEpisodeList()) {
                m_allEpisodesState = m_allEpisodesState.removeWhere(
                        [&](const MediaItem &item) { return item.id() == event.itemId; });
                m_episodes = m_allEpisodesState.items;
            } else {
                m_episodes.removeAt(i);
            }
        });
        removedEpisode = true;
        // Removing the entry shifts the indexes after it, so the scan ends at the first match.
        break;
    }
    // Runs whether or not a match was found above, because the pager is keyed by season and can
    // hold pages the visible list does not show.
    m_seasonEpisodePager.removeEpisode(event.itemId);

    // With episodes listed directly, the season entries and their counts below are left alone.
    if (removedEpisode && m_showEpisodesDirectly) {
        if (m_episodes.isEmpty() && (shown.isSeason() || shown.isShow()))
            env.closeScreen(std::nullopt);
        return;
    }
    for (qsizetype i = 0; i < m_seasons.size(); ++i) {
        if (m_seasons.at(i).id() != event.itemId)
            continue;
        update([&] { m_seasons.removeAt(i); });
        if (m_seasons.isEmpty())
            env.closeScreen(std::nullopt);
        else
            m_screen.startDetached(m_screen.item()->refreshWatchState(), "Watch-state refresh failed");
        return;
    }
    for (const QString &parent : event.parents) {
        for (qsizetype i = 0; i < m_seasons.size(); ++i) {
            if (m_seasons.at(i).id() != parent)
                continue;
            const MediaItem season = m_seasons.at(i);
            // A season with 3 episodes left goes to 2 and stays. One without a count is taken as
            // 1, reaches 0 and is removed like an emptied season.
            const int remaining = season.leafCount().value_or(1) - 1;
            if (remaining <= 0) {
                update([&] { m_seasons.removeAt(i); });
                if (m_seasons.isEmpty()) {
                    // Closing returns before the watch-state refresh, which is only started while
                    // seasons remain.
                    env.closeScreen(std::nullopt);
                    return;
                }
            } else {
                update([&] { m_seasons[i] = season.copyWith({.leafCount = remaining}); });
            }
            m_screen.startDetached(m_screen.item()->refreshWatchState(), "Watch-state refresh failed");
            return;
        }
    }
}

bool MediaDetailEpisodes::isFlattenEpisodeList() const
{
    return m_showEpisodesDirectly || m_screen.metadata().isSeason();
}

bool MediaDetailEpisodes::isSelectedSeason(int index, const QString &seasonId) const
{
    // The index alone is not enough: if the seasons were replaced meanwhile, index 1 may now hold
    // a different season, and the id comparison then fails.
    return index == m_selectedSeasonIndex && index >= 0 && index < m_seasons.size()
            && m_seasons.at(index).id() == seasonId;
}

EpisodeListState MediaDetailEpisodes::selectedSeasonEpisodeState() const
{
    // The index starts at 0 even while there are no seasons, so this range check also covers the
    // empty list.
    if (m_selectedSeasonIndex < 0 || m_selectedSeasonIndex >= m_seasons.size())
        return EpisodeListState::empty();
    return m_seasonEpisodePager.stateFor(m_seasons.at(m_selectedSeasonIndex).id());
}

bool MediaDetailEpisodes::selectedSeasonHasMore() const
{
    if (m_selectedSeasonIndex < 0 || m_selectedSeasonIndex >= m_seasons.size())
        return false;
    return selectedSeasonEpisodeState().hasMore();
}

bool MediaDetailEpisodes::episodeListHasMore() const
{
    return isFlattenEpisodeList() ? m_allEpisodesState.hasMore() : selectedSeasonHasMore();
}

bool MediaDetailEpisodes::episodeListLoadingMore() const
{
    return isFlattenEpisodeList() ? m_allEpisodesState.isLoadingMore : selectedSeasonEpisodeState().isLoadingMore;
}

bool MediaDetailEpisodes::episodeListPageError() const
{
    // Flat mode also counts a failed first load as a page error; season mode reports only a failed
    // page.
    if (isFlattenEpisodeList())
        return m_allEpisodesState.initialLoadFailed || m_allEpisodesState.pageLoadFailed;
    return selectedSeasonEpisodeState().pageLoadFailed;
}

void MediaDetailEpisodes::syncFlattenEpisodeState()
{
    if (isFlattenEpisodeList())
        m_allEpisodesState = m_allEpisodesState.replaceItems(m_episodes);
}

} // namespace zorvan
