#include "app/i18n/translations.h"
#include "app/screens/media_detail/media_detail_episodes.h"
#include "app/screens/media_detail/media_detail_screen.h"

#include <QVariantMap>

// The season tabs and the episode list of the desktop and mobile pages: what
// the section shows, which card carries the fixed focus nodes, and when the
// next page is asked for.

namespace zorvan {

void MediaDetailEpisodes::selectSeason(int index)
{
    if (index < 0 || index >= m_seasons.size() || index == m_selectedSeasonIndex)
        return;
    update([&] { m_selectedSeasonIndex = index; });
    m_screen.startDetached(fetchSeasonEpisodes(index), "Season episodes load failed");
}

void MediaDetailEpisodes::retryEpisodeSection()
{
    if (m_screen.metadata().isShow() && !m_showEpisodesDirectly) {
        if (m_seasonsLoadFailed)
            m_screen.startDetached(loadSeasons(), "Seasons load failed");
        else
            m_screen.startDetached(fetchSeasonEpisodes(m_selectedSeasonIndex), "Season episodes load failed");
        return;
    }
    m_screen.startDetached(fetchAllEpisodes(), "Episodes load failed");
}

void MediaDetailEpisodes::retryEpisodeTail()
{
    m_screen.startDetached(loadMoreEpisodeList(), "Episode page load failed");
}

MediaDetailEpisodes::SectionView MediaDetailEpisodes::episodeSectionView() const
{
    const MediaItem item = m_screen.metadata();
    if (!item.isShow() && !item.isSeason())
        return EpisodeSectionView::none;
    const bool flat = item.isSeason() || m_showEpisodesDirectly;
    if (!flat) {
        if (m_isLoadingSeasons)
            return EpisodeSectionView::loading;
        if (m_seasonsLoadFailed)
            return EpisodeSectionView::error;
        if (m_seasons.isEmpty())
            return EpisodeSectionView::empty;
        if (isLoadingSeasonEpisodes())
            return EpisodeSectionView::loading;
        if (selectedSeasonEpisodeState().initialLoadFailed && m_episodes.isEmpty())
            return EpisodeSectionView::error;
        return m_episodes.isEmpty() ? EpisodeSectionView::empty : EpisodeSectionView::list;
    }
    if (m_isLoadingSeasons || m_allEpisodesState.isInitialLoading)
        return EpisodeSectionView::loading;
    if ((m_allEpisodesState.initialLoadFailed || m_allEpisodesState.pageLoadFailed) && m_episodes.isEmpty())
        return EpisodeSectionView::error;
    return m_episodes.isEmpty() ? EpisodeSectionView::empty : EpisodeSectionView::list;
}

bool MediaDetailEpisodes::showSeasonTabs() const
{
    return m_screen.metadata().isShow() && !m_showEpisodesDirectly && !m_seasons.isEmpty();
}

QString MediaDetailEpisodes::episodeSectionText() const
{
    const i18n::Translations &texts = m_screen.environment().texts();
    const bool seasonsBranch = m_screen.metadata().isShow() && !m_showEpisodesDirectly;
    switch (episodeSectionView()) {
    case EpisodeSectionView::error:
        if (seasonsBranch && m_seasonsLoadFailed)
            return texts.messages()->seasonsLoadFailed();
        return texts.messages()->episodesLoadFailed();
    case EpisodeSectionView::empty:
        if (seasonsBranch && m_seasons.isEmpty())
            return texts.messages()->noSeasonsFound();
        return texts.messages()->noEpisodesFoundGeneral();
    default:
        return QString();
    }
}

bool MediaDetailEpisodes::hasPinnedLastEpisodeInList() const
{
    if (!m_pinnedLastEpisodeKey)
        return false;
    return std::any_of(m_episodes.begin(), m_episodes.end(),
                       [&](const MediaItem &e) { return e.globalKey() == *m_pinnedLastEpisodeKey; });
}

QString MediaDetailEpisodes::episodeListFocusLabel(int index) const
{
    if (index < 0 || index >= m_episodes.size())
        return QString();
    if (index == 0)
        return QStringLiteral("first_episode");
    if (m_episodes.size() >= 2) {
        const bool pinned = hasPinnedLastEpisodeInList();
        const bool last =
                pinned ? m_episodes.at(index).globalKey() == *m_pinnedLastEpisodeKey : index == m_episodes.size() - 1;
        if (last)
            return QStringLiteral("last_episode");
    }
    if (m_screen.screen().initialEpisodeId && m_episodes.at(index).id() == *m_screen.screen().initialEpisodeId)
        return QStringLiteral("initial_episode");
    return QString();
}

void MediaDetailEpisodes::maybeTriggerEpisodePaging(double tailTop, double screenHeight)
{
    if (!episodeListHasMore() || episodeListLoadingMore() || episodeListPageError())
        return;
    if (tailTop <= 2 * screenHeight)
        m_screen.startDetached(loadMoreEpisodeList(), "Episode page load failed");
}

void MediaDetailEpisodes::lastEpisodeFocusChanged(bool focused)
{
    if (!focused) {
        m_suppressNextLastEpisodeLoad = false;
        if (m_pinnedLastEpisodeKey)
            update([this] { m_pinnedLastEpisodeKey.reset(); });
        return;
    }
    if (!m_episodes.isEmpty() && !m_pinnedLastEpisodeKey)
        m_pinnedLastEpisodeKey = m_episodes.last().globalKey();
    if (m_suppressNextLastEpisodeLoad) {
        m_suppressNextLastEpisodeLoad = false;
        return;
    }
    if (!episodeListPageError())
        m_screen.startDetached(loadMoreEpisodeList(), "Episode page load failed");
}

bool MediaDetailEpisodes::episodesContainInitialTarget() const
{
    if (!m_screen.screen().initialEpisodeId)
        return false;
    return std::any_of(m_episodes.begin(), m_episodes.end(),
                       [&](const MediaItem &e) { return e.id() == *m_screen.screen().initialEpisodeId; });
}

void MediaDetailEpisodes::maybeLoadMoreForInitialEpisode(const std::function<void(std::function<void()>)> &afterFrame)
{
    if (m_initialEpisodeResolved || m_initialEpisodeLoadPending)
        return;
    const bool flat = isFlattenEpisodeList();
    const auto canPage = [this, flat] {
        if (flat)
            return m_allEpisodesState.hasMore() && !m_allEpisodesState.initialLoadFailed
                    && !m_allEpisodesState.pageLoadFailed;
        return selectedSeasonHasMore() && !selectedSeasonEpisodeState().pageLoadFailed;
    };
    if (!episodesContainInitialTarget() && canPage()) {
        const bool loading = flat ? m_allEpisodesState.isLoadingMore : selectedSeasonEpisodeState().isLoadingMore;
        if (loading)
            return;
        m_initialEpisodeLoadPending = true;
        QPointer<MediaDetailEpisodes> self(this);
        afterFrame([self, canPage, flat] {
            if (!self || !self->m_screen.isMounted())
                return;
            if (self->episodesContainInitialTarget() || !canPage()) {
                self->m_initialEpisodeLoadPending = false;
                return;
            }
            auto load = [](QPointer<MediaDetailEpisodes> state, bool flatList) -> QCoro::Task<void> {
                if (flatList)
                    co_await state->loadMoreAllEpisodes();
                else
                    co_await state->loadMoreSeasonEpisodes();
                if (state)
                    state->m_initialEpisodeLoadPending = false;
            };
            self->m_screen.startDetached(load(self, flat), "Episode page load failed");
        });
        return;
    }
    m_initialEpisodeResolved = true;
}

QStringList MediaDetailEpisodes::seasonTitles() const
{
    QStringList titles;
    // A season's display title is its show's; the tab names the season itself.
    for (const MediaItem &season : m_seasons)
        titles << season.title().value_or(QString());
    return titles;
}

QVariantList MediaDetailEpisodes::episodeRows() const
{
    QVariantList rows;
    const QList<MediaItem> episodes = m_screen.freshAll(m_episodes);
    rows.reserve(episodes.size());
    for (int i = 0; i < episodes.size(); ++i) {
        const MediaItem &episode = episodes.at(i);
        rows << QVariantMap{{QStringLiteral("key"), episode.globalKey()},
                            {QStringLiteral("title"), episode.displayTitle()},
                            {QStringLiteral("number"), episode.index().value_or(0)},
                            {QStringLiteral("summary"), episode.summary().value_or(QString())},
                            {QStringLiteral("watched"), episode.isWatched()},
                            {QStringLiteral("focusLabel"), episodeListFocusLabel(i)}};
    }
    return rows;
}

} // namespace zorvan
