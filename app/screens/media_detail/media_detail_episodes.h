#pragma once

#include "app/media/items/media_item.h"
#include "app/media/loading/library_query.h"
#include "app/screens/media_detail/season_episode_pager.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/widgets/keyed_list_model.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

struct DeletionEvent;
class MediaDetailScreenState;
class MediaServerClient;

// The seasons of a show and the paged episodes of its seasons, or of one
// flattened list, online and from the downloads; and the section that shows
// them: the season tabs, the episode rows, the section's message and the tail
// that asks for the next page. Part of a MediaDetailScreenState. UI thread
// only.
class MediaDetailEpisodes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a part of the detail screen's state")
    Q_PROPERTY(bool showSeasonTabs READ showSeasonTabs NOTIFY changed)
    // The season tabs: a row per season, keyed by the season's id, its `title` role.
    Q_PROPERTY(QObject *seasonTabs READ seasonTabModel CONSTANT)
    Q_PROPERTY(int selectedSeasonIndex READ selectedSeasonIndex NOTIFY changed)
    // The episode rows; a row stays while its episode does.
    Q_PROPERTY(QObject *episodeModel READ episodeModel CONSTANT)
    Q_PROPERTY(zorvan::MediaDetailEpisodes::SectionView section READ episodeSectionView NOTIFY changed)
    Q_PROPERTY(QString sectionText READ episodeSectionText NOTIFY changed)
    Q_PROPERTY(bool showTail READ showEpisodeTail NOTIFY changed)
    Q_PROPERTY(bool tailError READ episodeListPageError NOTIFY changed)

public:
    // What the section of seasons and episodes shows.
    enum class SectionView { none, loading, error, list, empty };
    Q_ENUM(SectionView)

    explicit MediaDetailEpisodes(MediaDetailScreenState &screen);

    const QList<MediaItem> &seasons() const { return m_seasons; }
    const QList<MediaItem> &episodes() const { return m_episodes; }
    bool isLoadingSeasons() const { return m_isLoadingSeasons; }
    bool seasonsLoadFailed() const { return m_seasonsLoadFailed; }
    bool seasonsSettled() const { return m_seasonsSettled; }
    bool episodesSettled() const { return m_episodesSettled; }
    bool showEpisodesDirectly() const { return m_showEpisodesDirectly; }
    int selectedSeasonIndex() const { return m_selectedSeasonIndex; }
    const EpisodeListState &allEpisodesState() const { return m_allEpisodesState; }
    const SeasonEpisodePager &seasonEpisodePager() const { return m_seasonEpisodePager; }

    // ---- loading ----
    QCoro::Task<void> loadSeasons();
    QCoro::Task<void> loadSeasonsFromDownloads();
    int findOnDeckSeasonIndex(const QList<MediaItem> &seasons) const;
    void ensureFallbackOnDeckEpisode();
    QCoro::Task<void> fetchSeasonEpisodes(int index);
    QCoro::Task<void> loadMoreSeasonEpisodes();
    QCoro::Task<void> prefetchAdjacentSeasonEpisodePages(int index);
    QCoro::Task<void> prefetchSeasonEpisodeFirstPage(int index);
    QCoro::Task<void> fetchAllEpisodes();
    QCoro::Task<void> loadMoreAllEpisodes();
    QCoro::Task<void> refreshCurrentEpisodes();
    QCoro::Task<void> loadMoreEpisodeList();
    QCoro::Task<void> loadEpisodesFromDownloads();
    QCoro::Task<void> loadOfflineOnDeckEpisode();
    // The downloaded episodes of one season of a show, in order.
    QCoro::Task<QList<MediaItem>> downloadedEpisodesForSeason(QString showId, std::optional<int> seasonNumber);
    // Waits for a seasons load under way, at most `timeoutMs`.
    QCoro::Task<void> awaitSeasonsLoad(int timeoutMs);
    std::optional<MediaItem> flattenedSeasonForDirectEpisodePaging() const;
    std::optional<QString> seriesIdForSeason(const MediaItem &season) const;
    QList<MediaItem> enrichPlayableEpisodes(const QList<MediaItem> &items, const QString &serverId) const;
    QList<MediaItem> enrichDirectSeasonEpisodes(const QList<MediaItem> &items, const MediaItem &season,
                                                const QString &serverId) const;
    bool isFlattenEpisodeList() const;
    // The item itself is the one season, its episodes listed directly.
    void showSeasonDirectly(const MediaItem &season);
    // Nothing to load (no client): the seasons and episodes are settled empty.
    void settleWithoutClient();
    // Patches an item refetched in place into the seasons, the episodes and the pages.
    void patchItem(const QString &globalKey, const MediaItem &updated);
    // A deleted episode or season leaves the lists; the screen closes once
    // the last one goes.
    void handleDeletion(const DeletionEvent &event);

    EpisodeListState selectedSeasonEpisodeState() const;
    bool isLoadingSeasonEpisodes() const { return selectedSeasonEpisodeState().isInitialLoading; }
    bool selectedSeasonHasMore() const;
    bool episodeListHasMore() const;
    bool episodeListLoadingMore() const;
    bool episodeListPageError() const;

    // ---- season tabs and episode list ----
    Q_INVOKABLE void selectSeason(int index);
    Q_INVOKABLE void retryEpisodeSection();
    Q_INVOKABLE void retryEpisodeTail();
    SectionView episodeSectionView() const;
    QString episodeSectionText() const;
    // The debug label of the fixed focus node a card carries ("first_episode",
    // "last_episode", "initial_episode"), or empty.
    QString episodeListFocusLabel(int index) const;
    // The tail row is within `threshold` of the top of the screen.
    Q_INVOKABLE void maybeTriggerEpisodePaging(double tailTop, double screenHeight);
    // The last card gained (true) or lost focus.
    Q_INVOKABLE void lastEpisodeFocusChanged(bool focused);
    void suppressNextLastEpisodeLoad() { m_suppressNextLastEpisodeLoad = true; }
    bool episodesContainInitialTarget() const;
    // Loads pages until the target episode is in the list; `afterFrame` runs
    // the load after the current frame.
    void maybeLoadMoreForInitialEpisode(const std::function<void(std::function<void()>)> &afterFrame);
    bool initialEpisodeResolved() const { return m_initialEpisodeResolved; }
    const std::optional<QString> &pinnedLastEpisodeKey() const { return m_pinnedLastEpisodeKey; }

    bool showSeasonTabs() const;
    QStringList seasonTitles() const;
    QVariantList episodeRows() const;
    KeyedListModel *episodeModel() const { return m_episodeModel; }
    KeyedListModel *seasonTabModel() const { return m_seasonTabModel; }
    bool showEpisodeTail() const { return episodeListHasMore() || episodeListLoadingMore() || episodeListPageError(); }
    // The models take the lists as they are now (the screen calls it before `changed`).
    void refreshModels();

Q_SIGNALS:
    void changed();

private:
    // Runs `update` and tells the screen the episodes changed.
    void update(const std::function<void()> &update);
    void syncFlattenEpisodeState();
    void completeSeasonEpisodesLoad(const QList<MediaItem> &items, const LifeGuard::Token &generation,
                                    const QString &seasonId, int index, int totalCount);
    bool isSelectedSeason(int index, const QString &seasonId) const;
    QCoro::Task<LibraryPage<MediaItem>> fetchFlattenedEpisodePage(std::shared_ptr<MediaServerClient> client,
                                                                  QString serverId, int offset);
    bool hasPinnedLastEpisodeInList() const;

    // Ends the coroutines of this part quietly once it is gone.
    LifeGuard m_life;
    MediaDetailScreenState &m_screen;
    QList<MediaItem> m_seasons;
    bool m_isLoadingSeasons = false;
    bool m_seasonsLoadFailed = false;
    // Completed when a seasons load ends.
    std::optional<Promise<>> m_seasonsLoadCompleter;
    QList<MediaItem> m_episodes;
    EpisodeListState m_allEpisodesState;
    // A newer first-page load of the episodes supersedes the one under way.
    LifeGuard m_episodeLoads;
    bool m_showEpisodesDirectly = false;
    bool m_seasonsSettled = false;
    bool m_episodesSettled = false;
    int m_selectedSeasonIndex = 0;
    SeasonEpisodePager m_seasonEpisodePager;
    std::optional<QString> m_pinnedLastEpisodeKey;
    bool m_suppressNextLastEpisodeLoad = false;
    bool m_initialEpisodeLoadPending = false;
    bool m_initialEpisodeResolved = false;
    KeyedListModel *m_episodeModel = nullptr;
    KeyedListModel *m_seasonTabModel = nullptr;
};

// Which section of seasons and episodes the page shows.
using EpisodeSectionView = MediaDetailEpisodes::SectionView;

} // namespace zorvan
