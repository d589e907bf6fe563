/*
 * Turns the state kept in MediaDetailEpisodes into two keyed models, a kind of view and a message,
 * and passes load requests to that object's paging. Two modes run through the code: seasons with
 * tabs, where the list belongs to the selected season, and a flat list for a season item or a show
 * with m_showEpisodesDirectly. The section's own state is small: the pinned last episode and the
 * flags that hold back or pace loads. Loads are started detached, so their results are seen
 * through the list's state and not through a return value.
 */
#include "app/i18n/translations.h"
#include "app/screens/media_detail/media_detail_episodes.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/services/settings/settings_service.h"

#include <QVariantMap>

// The season tabs and the episode list of the desktop and mobile pages: what
// the section shows, which card carries the fixed focus nodes, and when the
// next page is asked for.

namespace zorvan {

// The list is the QObject parent, so the section is deleted with it at the latest, and both models
// go with the section.
MediaDetailEpisodeSection::MediaDetailEpisodeSection(MediaDetailScreenState &screen, MediaDetailEpisodes &list)
    : QObject(&list),
      m_screen(screen),
      m_list(list),
      m_episodeModel(new KeyedListModel(QStringLiteral("key"),
                                        {QStringLiteral("title"), QStringLiteral("number"),
                                         QStringLiteral("focusLabel"), QStringLiteral("lastEpisode")},
                                        this)),
      m_seasonTabModel(new KeyedListModel(
              QStringLiteral("key"), {QStringLiteral("title"), QStringLiteral("poster"), QStringLiteral("posterFile")},
              this))
{}

bool MediaDetailEpisodeSection::showSeasonPosters() const
{
    // Settings that are not loaded yet mean no posters, whatever the stored value turns out to be.
    MediaDetailScreenEnvironment &environment = m_screen.environment();
    SettingsService *settings = environment.settings();
    return settings && !environment.isTv() && settings->read(SettingsService::showSeasonPostersOnTabs);
}

MediaDetailEpisodeSection::~MediaDetailEpisodeSection()
{
    // Ends the life that the after-frame callback and the guarded page loads check before they go
    // on with this section.
    m_life.end();
}

void MediaDetailEpisodeSection::watchPosterSetting()
{
    // refreshModels calls this each time, because the settings may still be null on early calls.
    // The first call that finds them connects; this check keeps later ones from adding a second
    // connection, including the call made from the handler below.
    if (m_posterSetting)
        return;
    SettingsService *settings = m_screen.environment().settings();
    if (!settings)
        return;
    m_posterSetting = connect(&settings->listenableOf(SettingsService::showSeasonPostersOnTabs),
                              &ObservableValueBase::changed, this, [this] {
                                  // The models are rebuilt before the notice goes out, so that
                                  // whoever reacts to it reads the new tabs.
                                  refreshModels();
                                  notifyChanged();
                              });
}

void MediaDetailEpisodeSection::notifyChanged()
{
    m_sections.notify();
    Q_EMIT changed();
}

void MediaDetailEpisodeSection::refreshModels()
{
    watchPosterSetting();
    m_episodeModel->setItems(episodeRows());
    QVariantList tabs;
    // Read by index in the loop below, so it must hold exactly one title per season, in the order
    // of m_seasons.
    const QStringList titles = seasonTitles();
    const bool posters = showSeasonPosters();
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    const QString serverId = m_screen.metadata().serverId().value_or(QString());
    for (qsizetype i = 0; i < m_list.m_seasons.size(); ++i) {
        const MediaItem &season = m_list.m_seasons.at(i);
        // With posters off the path stays empty, which also skips the search for a local file
        // below.
        const QString thumb = posters ? season.thumbPath().value_or(QString()) : QString();
        // Offline the downloaded artwork stands in; without it, a placeholder.
        QString file;
        if (!thumb.isEmpty() && m_screen.isOffline() && downloads && !serverId.isEmpty())
            file = downloads->getArtworkLocalPath(serverId, thumb).value_or(QString());
        tabs << QVariantMap{{QStringLiteral("key"), season.id()},
                            {QStringLiteral("title"), titles.at(i)},
                            {QStringLiteral("poster"), thumb},
                            {QStringLiteral("posterFile"), file}};
    }
    m_seasonTabModel->setItems(tabs);
}

void MediaDetailEpisodeSection::selectSeason(int index)
{
    // Choosing the selected season again is ignored here, so a repeated click fetches nothing;
    // reloading it is the retry's task.
    if (index < 0 || index >= m_list.m_seasons.size() || index == m_list.m_selectedSeasonIndex)
        return;
    // The index changes before the fetch starts, so the section already shows the new season's
    // state while its episodes load.
    m_list.update([&] { m_list.m_selectedSeasonIndex = index; });
    m_screen.startDetached(m_list.paging()->fetchSeasonEpisodes(index), "Season episodes load failed");
}

void MediaDetailEpisodeSection::retryEpisodeSection()
{
    // What is retried follows what failed: without seasons there is no episode list to ask for, so
    // a failed season load is repeated first. Otherwise only the selected season is fetched again.
    // Flat lists have a single load to repeat.
    if (m_screen.metadata().isShow() && !m_list.m_showEpisodesDirectly) {
        if (m_list.m_seasonsLoadFailed)
            m_screen.startDetached(m_list.paging()->loadSeasons(), "Seasons load failed");
        else
            m_screen.startDetached(m_list.paging()->fetchSeasonEpisodes(m_list.m_selectedSeasonIndex),
                                   "Season episodes load failed");
        return;
    }
    m_screen.startDetached(m_list.paging()->fetchAllEpisodes(), "Episodes load failed");
}

void MediaDetailEpisodeSection::retryEpisodeTail()
{
    m_screen.startDetached(m_list.paging()->loadMoreEpisodeList(), "Episode page load failed");
}

MediaDetailEpisodeSection::SectionView MediaDetailEpisodeSection::episodeSectionView() const
{
    const MediaItem item = m_screen.metadata();
    if (!item.isShow() && !item.isSeason())
        return EpisodeSectionView::none;
    const bool flat = item.isSeason() || m_list.m_showEpisodesDirectly;
    // The order of these checks decides the view. Seasons come before episodes, and loading comes
    // before an error, so a retry shows as loading even if the earlier failure is still recorded.
    if (!flat) {
        if (m_list.m_isLoadingSeasons)
            return EpisodeSectionView::loading;
        if (m_list.m_seasonsLoadFailed)
            return EpisodeSectionView::error;
        if (m_list.m_seasons.isEmpty())
            return EpisodeSectionView::empty;
        if (m_list.isLoadingSeasonEpisodes())
            return EpisodeSectionView::loading;
        // A failure takes over the section only while there are no rows; episodes already loaded
        // stay visible.
        if (m_list.selectedSeasonEpisodeState().initialLoadFailed && m_list.m_episodes.isEmpty())
            return EpisodeSectionView::error;
        return m_list.m_episodes.isEmpty() ? EpisodeSectionView::empty : EpisodeSectionView::list;
    }
    if (m_list.m_isLoadingSeasons || m_list.m_allEpisodesState.isInitialLoading)
        return EpisodeSectionView::loading;
    // In a flat list a failed page counts too when nothing has been loaded, since an empty list
    // would otherwise read as a show without episodes.
    if ((m_list.m_allEpisodesState.initialLoadFailed || m_list.m_allEpisodesState.pageLoadFailed)
        && m_list.m_episodes.isEmpty())
        return EpisodeSectionView::error;
    return m_list.m_episodes.isEmpty() ? EpisodeSectionView::empty : EpisodeSectionView::list;
}

bool MediaDetailEpisodeSection::showSeasonTabs() const
{
    return m_screen.metadata().isShow() && !m_list.m_showEpisodesDirectly && !m_list.m_seasons.isEmpty();
}

QString MediaDetailEpisodeSection::episodeSectionText() const
{
    const i18n::Translations &texts = m_screen.environment().texts();
    const bool seasonsBranch = m_screen.metadata().isShow() && !m_list.m_showEpisodesDirectly;
    // Branches on the same view the section shows, so text and view cannot disagree. Seasons are
    // checked first in both cases, to name the level that failed or came back empty; loading, list
    // and none have no text.
    switch (episodeSectionView()) {
    case EpisodeSectionView::error:
        if (seasonsBranch && m_list.m_seasonsLoadFailed)
            return texts.messages()->seasonsLoadFailed();
        return texts.messages()->episodesLoadFailed();
    case EpisodeSectionView::empty:
        if (seasonsBranch && m_list.m_seasons.isEmpty())
            return texts.messages()->noSeasonsFound();
        return texts.messages()->noEpisodesFoundGeneral();
    default:
        return QString();
    }
}

bool MediaDetailEpisodeSection::hasPinnedLastEpisodeInList() const
{
    // A pin whose episode is no longer in the list counts as no pin, and the label returns to the
    // row at the end.
    if (!m_pinnedLastEpisodeKey)
        return false;
    return std::any_of(m_list.m_episodes.begin(), m_list.m_episodes.end(),
                       [&](const MediaItem &e) { return e.globalKey() == *m_pinnedLastEpisodeKey; });
}

QString MediaDetailEpisodeSection::episodeListFocusLabel(int index) const
{
    if (index < 0 || index >= m_list.m_episodes.size())
        return QString();
    // The first row keeps its own label even when it is also the last or the initial episode, so a
    // list of one has no last_episode.
    if (index == 0)
        return QStringLiteral("first_episode");
    if (m_list.m_episodes.size() >= 2) {
        const bool pinned = hasPinnedLastEpisodeInList();
        // While a pin holds, the label stays with that episode as the list grows. If index 49 of
        // 50 is pinned and a page brings the list to 100, index 49 is still last_episode and index
        // 99 is not, so the focused row keeps its focus node.
        const bool last = pinned ? m_list.m_episodes.at(index).globalKey() == *m_pinnedLastEpisodeKey
                                 : index == m_list.m_episodes.size() - 1;
        if (last)
            return QStringLiteral("last_episode");
    }
    // Reached only by rows that are neither first nor last, so an initial episode at either end is
    // found under that end's label.
    if (m_screen.screen().initialEpisodeId && m_list.m_episodes.at(index).id() == *m_screen.screen().initialEpisodeId)
        return QStringLiteral("initial_episode");
    return QString();
}

void MediaDetailEpisodeSection::maybeTriggerEpisodePaging(double tailTop, double screenHeight)
{
    // A page error stops loading by scroll, which would otherwise ask again at every movement;
    // retryEpisodeTail is the way on from there.
    if (!m_list.episodeListHasMore() || m_list.episodeListLoadingMore() || m_list.episodeListPageError())
        return;
    // Loads up to two screen heights ahead: with a height of 1000, a tail at 2000 triggers the
    // load and one at 2001 does not.
    if (tailTop <= 2 * screenHeight)
        m_screen.startDetached(m_list.paging()->loadMoreEpisodeList(), "Episode page load failed");
}

void MediaDetailEpisodeSection::lastEpisodeFocusChanged(bool focused)
{
    // Leaving the row ends both the pin and a pending suppression, so the label can move to the
    // real end of the list and the next focus loads again.
    if (!focused) {
        m_suppressNextLastEpisodeLoad = false;
        if (m_pinnedLastEpisodeKey)
            m_list.update([this] { m_pinnedLastEpisodeKey.reset(); });
        return;
    }
    // Pinned before the load below starts, because the new page would otherwise move the label
    // away from the focused row. A pin already set is kept.
    if (!m_list.m_episodes.isEmpty() && !m_pinnedLastEpisodeKey)
        m_pinnedLastEpisodeKey = m_list.m_episodes.last().globalKey();
    // Holds back a single load only; the pin above has been set all the same.
    if (m_suppressNextLastEpisodeLoad) {
        m_suppressNextLastEpisodeLoad = false;
        return;
    }
    if (!m_list.episodeListPageError())
        m_screen.startDetached(m_list.paging()->loadMoreEpisodeList(), "Episode page load failed");
}

bool MediaDetailEpisodeSection::episodesContainInitialTarget() const
{
    if (!m_screen.screen().initialEpisodeId)
        return false;
    return std::any_of(m_list.m_episodes.begin(), m_list.m_episodes.end(),
                       [&](const MediaItem &e) { return e.id() == *m_screen.screen().initialEpisodeId; });
}

void MediaDetailEpisodeSection::maybeLoadMoreForInitialEpisode(
        const std::function<void(std::function<void()>)> &afterFrame)
{
    // One call brings at most one page, so reaching a distant episode takes a call after each
    // page. The pending flag keeps calls made in between from stacking loads, and the resolved
    // flag ends the search for good.
    if (m_initialEpisodeResolved || m_initialEpisodeLoadPending)
        return;
    const bool flat = m_list.isFlattenEpisodeList();
    const auto canPage = [this, flat] {
        if (flat)
            return m_list.m_allEpisodesState.hasMore() && !m_list.m_allEpisodesState.initialLoadFailed
                    && !m_list.m_allEpisodesState.pageLoadFailed;
        return m_list.selectedSeasonHasMore() && !m_list.selectedSeasonEpisodeState().pageLoadFailed;
    };
    if (!episodesContainInitialTarget() && canPage()) {
        const bool loading =
                flat ? m_list.m_allEpisodesState.isLoadingMore : m_list.selectedSeasonEpisodeState().isLoadingMore;
        // Another load is already running. Neither flag is set, so a later call looks again at
        // what it brought.
        if (loading)
            return;
        m_initialEpisodeLoadPending = true;
        afterFrame([this, life = m_life.token(), canPage, flat] {
            // Runs a frame later, when the section or the screen may be gone; the token is checked
            // before any member is used.
            if (!life.alive() || !m_screen.isMounted())
                return;
            // The list may have changed during that frame. Clearing the flag without resolving
            // leaves the decision to the next call.
            if (episodesContainInitialTarget() || !canPage()) {
                m_initialEpisodeLoadPending = false;
                return;
            }
            // Captures nothing and takes all it needs as parameters: a coroutine keeps its
            // parameters, but not the lambda object, which is gone once this callback returns.
            auto load = [](MediaDetailEpisodeSection *section, LifeGuard::Token sectionLife,
                           bool flatList) -> QCoro::Task<void> {
                MediaDetailEpisodePaging &paging = *section->m_list.paging();
                if (flatList)
                    co_await sectionLife.guard(paging.loadMoreAllEpisodes());
                else
                    co_await sectionLife.guard(paging.loadMoreSeasonEpisodes());
                // Cleared only after the page load, so the flag covers both the wait for the frame
                // and the load itself.
                section->m_initialEpisodeLoadPending = false;
            };
            m_screen.startDetached(load(this, life, flat), "Episode page load failed");
        });
        return;
    }
    // Reached when the target is loaded or when no further page can be asked for, which includes a
    // failed page.
    m_initialEpisodeResolved = true;
}

// A season without a title still adds an empty string, which keeps the indexes in step with
// m_seasons.
QStringList MediaDetailEpisodeSection::seasonTitles() const
{
    QStringList titles;
    // A season's display title is its show's; the tab names the season itself.
    for (const MediaItem &season : m_list.m_seasons)
        titles << season.title().value_or(QString());
    return titles;
}

QVariantList MediaDetailEpisodeSection::episodeRows() const
{
    QVariantList rows;
    const QList<MediaItem> episodes = m_screen.freshAll(m_list.m_episodes);
    rows.reserve(episodes.size());
    for (int i = 0; i < episodes.size(); ++i) {
        const MediaItem &episode = episodes.at(i);
        // The label is looked up by position in m_list.m_episodes while the row's data comes from
        // the refreshed copy, so both must have the same order and length.
        const QString focusLabel = episodeListFocusLabel(i);
        rows << QVariantMap{{QStringLiteral("key"), episode.globalKey()},
                            {QStringLiteral("title"), episode.displayTitle()},
                            {QStringLiteral("number"), episode.index().value_or(0)},
                            {QStringLiteral("summary"), episode.summary().value_or(QString())},
                            {QStringLiteral("watched"), episode.isWatched()},
                            {QStringLiteral("focusLabel"), focusLabel},
                            // The row whose focus lastEpisodeFocusChanged follows.
                            {QStringLiteral("lastEpisode"), focusLabel == u"last_episode"}};
    }
    return rows;
}

} // namespace zorvan
