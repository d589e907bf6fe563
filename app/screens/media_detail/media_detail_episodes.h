#pragma once

#include "app/media/items/media_item.h"
#include "app/media/loading/library_query.h"
#include "app/screens/media_detail/season_episode_pager.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/notify_sections.h"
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
class MediaDetailEpisodePaging;
class MediaDetailEpisodeSection;
class MediaDetailScreenState;
class MediaServerClient;

// The seasons of a show and the episodes of its seasons, or of one flattened
// list, as the detail page holds them, with two parts: `paging` loads the
// seasons and pages their episodes (online and from the downloads), `view` is
// the section the page shows (season tabs, episode rows, message, tail). Part
// of a MediaDetailScreenState. UI thread only.
class MediaDetailEpisodes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a part of the detail screen's state")
    Q_PROPERTY(zorvan::MediaDetailEpisodePaging *paging READ paging CONSTANT)
    Q_PROPERTY(zorvan::MediaDetailEpisodeSection *view READ section CONSTANT)

public:
    explicit MediaDetailEpisodes(MediaDetailScreenState &screen);

    MediaDetailEpisodePaging *paging() const { return m_paging; }
    MediaDetailEpisodeSection *section() const { return m_section; }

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

    bool isFlattenEpisodeList() const;
    EpisodeListState selectedSeasonEpisodeState() const;
    bool isLoadingSeasonEpisodes() const { return selectedSeasonEpisodeState().isInitialLoading; }
    bool selectedSeasonHasMore() const;
    bool episodeListHasMore() const;
    bool episodeListLoadingMore() const;
    bool episodeListPageError() const;

    // The item itself is the one season, its episodes listed directly.
    void showSeasonDirectly(const MediaItem &season);
    // Nothing to load (no client): the seasons and episodes are settled empty.
    void settleWithoutClient();
    // Patches an item refetched in place into the seasons, the episodes and the pages.
    void patchItem(const QString &globalKey, const MediaItem &updated);
    // A deleted episode or season leaves the lists; the screen closes once
    // the last one goes.
    void handleDeletion(const DeletionEvent &event);

Q_SIGNALS:
    // The lists or their state changed (the section's models have taken them by then).
    void changed();

private:
    friend class MediaDetailEpisodePaging;
    friend class MediaDetailEpisodeSection;

    // Runs `update` and tells the screen the episodes changed.
    void update(const std::function<void()> &update);
    void syncFlattenEpisodeState();
    bool isSelectedSeason(int index, const QString &seasonId) const;

    MediaDetailScreenState &m_screen;
    QList<MediaItem> m_seasons;
    bool m_isLoadingSeasons = false;
    bool m_seasonsLoadFailed = false;
    QList<MediaItem> m_episodes;
    EpisodeListState m_allEpisodesState;
    bool m_showEpisodesDirectly = false;
    bool m_seasonsSettled = false;
    bool m_episodesSettled = false;
    int m_selectedSeasonIndex = 0;
    SeasonEpisodePager m_seasonEpisodePager;
    MediaDetailEpisodePaging *m_paging = nullptr;
    MediaDetailEpisodeSection *m_section = nullptr;
};

// Loads the seasons of a show and pages the episodes of a season or of the
// flattened list, online or from the downloads, into its MediaDetailEpisodes.
// A newer first-page load supersedes an older one.
class MediaDetailEpisodePaging : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a part of the detail screen's episodes")

public:
    MediaDetailEpisodePaging(MediaDetailScreenState &screen, MediaDetailEpisodes &list);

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
    // The next page of the list shown: the flattened one or the selected season's.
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

private:
    void completeSeasonEpisodesLoad(const QList<MediaItem> &items, const LifeGuard::Token &generation,
                                    const QString &seasonId, int index, int totalCount);
    QCoro::Task<LibraryPage<MediaItem>> fetchFlattenedEpisodePage(std::shared_ptr<MediaServerClient> client,
                                                                  QString serverId, int offset);

    // Ends the coroutines of this part quietly once it is gone.
    LifeGuard m_life;
    MediaDetailScreenState &m_screen;
    MediaDetailEpisodes &m_list;
    // Completed when a seasons load ends.
    std::optional<Promise<>> m_seasonsLoadCompleter;
    // A newer first-page load of the episodes supersedes the one under way.
    LifeGuard m_episodeLoads;
};

// The section of seasons and episodes the desktop and mobile pages show: the
// season tabs and episode rows as models, what the section shows, which card
// carries the fixed focus nodes, and when the next page is asked for.
class MediaDetailEpisodeSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a part of the detail screen's episodes")
    Q_PROPERTY(bool showSeasonTabs READ showSeasonTabs NOTIFY seasonsChanged)
    // The season tabs: a row per season, keyed by the season's id, with the
    // roles `title`, `poster` (the season's artwork path while posters are
    // shown and it has one, else empty) and `posterFile` (offline: its
    // downloaded file, else empty).
    Q_PROPERTY(QObject *seasonTabs READ seasonTabModel CONSTANT)
    // "Show Season Posters on Tabs" is on and the layout is not TV's.
    Q_PROPERTY(bool showSeasonPosters READ showSeasonPosters NOTIFY seasonsChanged)
    Q_PROPERTY(int selectedSeasonIndex READ selectedSeasonIndex NOTIFY seasonsChanged)
    // The episode rows; a row stays while its episode does.
    Q_PROPERTY(QObject *episodeModel READ episodeModel CONSTANT)
    Q_PROPERTY(zorvan::MediaDetailEpisodeSection::SectionView section READ episodeSectionView NOTIFY viewChanged)
    Q_PROPERTY(QString sectionText READ episodeSectionText NOTIFY viewChanged)
    Q_PROPERTY(bool showTail READ showEpisodeTail NOTIFY tailChanged)
    Q_PROPERTY(bool tailError READ tailError NOTIFY tailChanged)

public:
    // What the section of seasons and episodes shows.
    enum class SectionView { none, loading, error, list, empty };
    Q_ENUM(SectionView)

    MediaDetailEpisodeSection(MediaDetailScreenState &screen, MediaDetailEpisodes &list);
    ~MediaDetailEpisodeSection() override;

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
    bool showSeasonPosters() const;
    int selectedSeasonIndex() const { return m_list.selectedSeasonIndex(); }
    QStringList seasonTitles() const;
    QVariantList episodeRows() const;
    KeyedListModel *episodeModel() const { return m_episodeModel; }
    KeyedListModel *seasonTabModel() const { return m_seasonTabModel; }
    bool showEpisodeTail() const
    {
        return m_list.episodeListHasMore() || m_list.episodeListLoadingMore() || m_list.episodeListPageError();
    }
    bool tailError() const { return m_list.episodeListPageError(); }
    // The models take the lists as they are now (the screen calls it before `changed`).
    void refreshModels();
    // The signals of the sections that changed, then changed().
    void notifyChanged();

Q_SIGNALS:
    // The season tabs: shown, with posters, the selected one.
    void seasonsChanged();
    // What the section shows and its text.
    void viewChanged();
    // The tail row and its error.
    void tailChanged();
    // After any of the above.
    void changed();

private:
    bool hasPinnedLastEpisodeInList() const;
    // Follows the posters setting once the settings are there.
    void watchPosterSetting();

    MediaDetailScreenState &m_screen;
    MediaDetailEpisodes &m_list;
    std::optional<QString> m_pinnedLastEpisodeKey;
    QVariantList seasonsSection() const { return {showSeasonTabs(), showSeasonPosters(), selectedSeasonIndex()}; }
    QVariantList viewSection() const { return {int(episodeSectionView()), episodeSectionText()}; }
    QVariantList tailSection() const { return {showEpisodeTail(), tailError()}; }

    bool m_suppressNextLastEpisodeLoad = false;
    bool m_initialEpisodeLoadPending = false;
    bool m_initialEpisodeResolved = false;
    KeyedListModel *m_episodeModel = nullptr;
    KeyedListModel *m_seasonTabModel = nullptr;
    NotifySections<MediaDetailEpisodeSection> m_sections{
            *this,
            {{&MediaDetailEpisodeSection::seasonsSection, &MediaDetailEpisodeSection::seasonsChanged},
             {&MediaDetailEpisodeSection::viewSection, &MediaDetailEpisodeSection::viewChanged},
             {&MediaDetailEpisodeSection::tailSection, &MediaDetailEpisodeSection::tailChanged}}};
    QMetaObject::Connection m_posterSetting;
    // Ends the section's page loads quietly once it is gone.
    LifeGuard m_life;
};

// Which section of seasons and episodes the page shows.
using EpisodeSectionView = MediaDetailEpisodeSection::SectionView;

} // namespace zorvan
