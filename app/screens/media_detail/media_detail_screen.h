#pragma once

#include "app/focus/key_event.h"
#include "app/media/events/media_event_aware.h"
#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/mixins/screen_state.h"
#include "app/navigation/media_detail_navigation.h"
#include "app/screens/media_detail/media_detail_environment.h"
#include "app/screens/media_detail/season_episode_pager.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/enum_traits.h"
#include "app/widgets/keyed_list_model.h"
#include "app/widgets/media_parts/server_bound_media.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <memory>
#include <optional>

namespace zorvan {

// The inputs of the detail screen, as its route was opened.
using MediaDetailScreen = MediaDetailRouteArgs;

// One action of the detail page's action bar.
struct DetailAction
{
    QString id;
    int icon = 0;
    QString tooltip;
    // A gap before it other than the row's (the version half of the split button: 2).
    std::optional<double> gapBefore;
    bool enabled = true;
};

// Which section of seasons and episodes the page shows.
ZORVAN_ENUM(EpisodeSectionView, none, loading, error, list, empty)

// What the download button shows (Part of the action bar).
struct DownloadButtonLook
{
    enum class Kind { spinner, icon, progress };
    Kind kind = Kind::icon;
    int icon = 0;
    // Empty: the button's normal colour.
    QString colour;
    QString tooltip;
    // The ring's fraction; none spins without a value.
    std::optional<double> fraction;
    bool pressable = true;
};

// The state of the media detail screen: the item and its full metadata,
// seasons and paged episodes, the action bar and the download action, the
// watch-state and deletion reactions. One object for every layout; the
// page (MediaDetailScreen.qml and the layouts inside it) binds to it. UI
// thread only.
class MediaDetailScreenState
    : public QObject,
      public ServerBoundMediaMixin<
              MountedSetStateMixin<DeletionMirrorsWatchState<DeletionAware<WatchStateAware<ScreenState>>>>>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the detail route")
    Q_PROPERTY(bool isLoadingMetadata READ isLoadingMetadata NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString kind READ kindName NOTIFY changed)
    Q_PROPERTY(bool isOffline READ isOffline CONSTANT)
    Q_PROPERTY(bool showSeasonTabs READ showSeasonTabs NOTIFY changed)
    Q_PROPERTY(QStringList seasonTitles READ seasonTitles NOTIFY changed)
    Q_PROPERTY(int selectedSeasonIndex READ selectedSeasonIndex NOTIFY changed)
    Q_PROPERTY(QVariantList episodes READ episodeRows NOTIFY changed)
    // The same rows as a model whose rows stay while their episodes do.
    Q_PROPERTY(QObject *episodeModel READ episodeModel CONSTANT)
    Q_PROPERTY(QString episodeSection READ episodeSectionName NOTIFY changed)
    Q_PROPERTY(QString episodeSectionText READ episodeSectionText NOTIFY changed)
    Q_PROPERTY(bool showEpisodeTail READ showEpisodeTail NOTIFY changed)
    Q_PROPERTY(bool episodeTailError READ episodeListPageError NOTIFY changed)
    Q_PROPERTY(QString playLabel READ playButtonText NOTIFY changed)
    Q_PROPERTY(int playIcon READ playButtonIcon NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actionRows NOTIFY changed)
    Q_PROPERTY(double actionBarWidth READ actionBarWidth WRITE setActionBarWidth NOTIFY changed)
    Q_PROPERTY(QVariantMap downloadButton READ downloadButtonRow NOTIFY downloadChanged)

public:
    MediaDetailScreenState(MediaDetailScreen screen, std::shared_ptr<MediaDetailScreenEnvironment> environment,
                           QObject *parent = nullptr);
    ~MediaDetailScreenState() override;

    const MediaDetailScreen &screen() const { return m_screen; }
    MediaDetailScreenEnvironment &environment() const { return *m_env; }

    // ---- the item (route, state and loading) ----
    MediaItem metadata() const { return m_fullMetadata ? *m_fullMetadata : m_screen.metadata; }
    MediaItem fresh(const MediaItem &item) const;
    QList<MediaItem> freshAll(const QList<MediaItem> &items) const;
    const std::optional<MediaItem> &fullMetadata() const { return m_fullMetadata; }
    const std::optional<MediaItem> &onDeckEpisode() const { return m_onDeckEpisode; }
    bool isLoadingMetadata() const { return m_isLoadingMetadata; }
    bool isOffline() const { return m_screen.isOffline; }
    bool hasChanges() const { return m_hasChanges; }
    const std::optional<QString> &tmdbLogoUrl() const { return m_tmdbLogoUrl; }
    const std::optional<QList<MediaItem>> &extras() const { return m_extras; }
    const QList<MediaHub> &relatedHubs() const { return m_relatedHubs; }
    bool extrasLoaded() const { return m_extrasLoaded; }
    bool relatedHubsLoaded() const { return m_relatedHubsLoaded; }
    const std::optional<QList<QColor>> &ambientColors() const { return m_ambientColors; }
    bool suppressBackAfterChildPop() const { return m_suppressBackAfterChildPop; }

    QCoro::Task<void> loadFullMetadata();
    QCoro::Task<void> refreshWatchState();
    QCoro::Task<void> refreshItemInPlace(MediaItem item);
    void patchItemEverywhere(const QString &globalKey, const MediaItem &updated);
    MediaItem normalizeRefreshedItem(const MediaItem &updated, const MediaItem &previous) const;
    std::optional<MediaItem> primaryTrailer() const;
    static bool isTrailerExtra(const MediaItem &item);
    // A route pushed above this screen was popped: the back key that closed
    // it is swallowed for two frames (`afterFrames` runs the clearing step).
    void didPopNext(const std::function<void(std::function<void()>)> &afterTwoFrames);
    // Leaves the screen with its changed flag.
    Q_INVOKABLE void goBack();
    // A back key of the press that closed a route above this screen: taken
    // (down, repeat and up), the up ending the suppression. False for any
    // other key.
    bool consumeBackAfterChildPop(const AppKeyEvent &event);
    // The sections that load beside the item report here (extras, related hubs).
    void setExtras(std::optional<QList<MediaItem>> extras);
    void setRelatedHubs(QList<MediaHub> hubs);
    void setAmbientColors(std::optional<QList<QColor>> colours);
    // The optional sections: each ends by setting its loaded flag, and a
    // failure leaves its section out.
    QCoro::Task<void> loadExtras(std::shared_ptr<MediaServerClient> client, MediaItem item);
    QCoro::Task<void> loadRelatedHubs(std::shared_ptr<MediaServerClient> client, MediaItem item);
    QCoro::Task<void> resolveAmbientColors(std::shared_ptr<MediaServerClient> client, MediaItem item);
    // Asks for the ambient colours of an item (the page's view, which holds
    // the engine's palette service, answers through setAmbientColors). An
    // item loaded before the view came is asked for once it does.
    using AmbientResolver = std::function<void(const MediaItem &item)>;
    void setAmbientResolver(AmbientResolver resolver);
    // The downloaded file of an artwork path of the item an offline screen
    // shows; none online, without a server id or without such a file.
    std::optional<QString> offlineArtworkCandidatePath(const QString &path) const;
    // Opens the page of the person of a cast or crew role; nothing without
    // the person's id or the item's server id.
    void navigateToActorMedia(const MediaRole &role);
    // The detail page of another item, pushed above this one.
    void openItemDetails(const MediaItem &item);

    // ---- seasons and episode paging ----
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
    std::optional<MediaItem> flattenedSeasonForDirectEpisodePaging() const;
    std::optional<QString> seriesIdForSeason(const MediaItem &season) const;
    QList<MediaItem> enrichPlayableEpisodes(const QList<MediaItem> &items, const QString &serverId) const;
    QList<MediaItem> enrichDirectSeasonEpisodes(const QList<MediaItem> &items, const MediaItem &season,
                                                const QString &serverId) const;
    static MediaItem withFallbackLibrary(const MediaItem &item, const MediaItem &source);
    bool isFlattenEpisodeList() const;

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
    EpisodeSectionView episodeSectionView() const;
    QString episodeSectionText() const;
    // The debug label of the fixed focus node a card carries ("first_episode",
    // "last_episode", "initial_episode"), or empty.
    QString episodeListFocusLabel(int index) const;
    // The tail row is within `threshold` of the top of the screen.
    Q_INVOKABLE void maybeTriggerEpisodePaging(double tailTop, double screenHeight);
    // The last card gained (true) or lost focus; `fromBelow`: focus came up
    // from the cast strip.
    Q_INVOKABLE void lastEpisodeFocusChanged(bool focused);
    void suppressNextLastEpisodeLoad() { m_suppressNextLastEpisodeLoad = true; }
    bool episodesContainInitialTarget() const;
    // Loads pages until the target episode is in the list; `afterFrame` runs
    // the load after the current frame.
    void maybeLoadMoreForInitialEpisode(const std::function<void(std::function<void()>)> &afterFrame);
    bool initialEpisodeResolved() const { return m_initialEpisodeResolved; }
    const std::optional<QString> &pinnedLastEpisodeKey() const { return m_pinnedLastEpisodeKey; }

    // ---- action bar ----
    QString playButtonLabel(const MediaItem &item) const;
    int playButtonIconFor(const MediaItem &item) const;
    QString playButtonText() const;
    int playButtonIcon() const { return playButtonIconFor(fresh(metadata())); }
    double playButtonWidthEstimate(const MediaItem &item) const;
    // Every action that exists for the item, in bar order (TV and desktop).
    QList<DetailAction> fullActions(const MediaItem &item) const;
    // The actions the desktop row shows in `width` (infinite: all).
    QList<DetailAction> actionsForWidth(const MediaItem &item, double width) const;
    double estimatedRowWidth(const QList<DetailAction> &actions, double playEstimate) const;
    // Mobile: the play row (play, version, restart) and the action row below.
    QList<DetailAction> mobilePlayRow(const MediaItem &item) const;
    QList<DetailAction> mobileActionRow(const MediaItem &item) const;
    // Mobile: the played share of the progress item, when the play button resumes.
    std::optional<double> playProgressFraction(const MediaItem &item) const;
    double actionBarWidth() const { return m_actionBarWidth; }
    void setActionBarWidth(double width);
    // `buttonCentre`: the pressed button's centre in global coordinates, where
    // the more-actions menu opens (none: at the page's centre).
    Q_INVOKABLE void pressAction(const QString &id, const QVariant &buttonCentre = {});
    QCoro::Task<void> onPlayPressed();
    QCoro::Task<void> playFirstEpisode();
    QCoro::Task<void> onPlayVersionPressed();
    QCoro::Task<void> onRestartPressed();
    QCoro::Task<void> handleShufflePlayWithQueue(MediaItem item);
    QCoro::Task<void> handleWatchedTogglePressed(MediaItem item);

    // ---- download and sync-rule actions ----
    QString syncRuleKeyForMetadata(const MediaItem &item) const;
    DownloadButtonLook downloadButtonLook(const MediaItem &item) const;
    QCoro::Task<void> handleDownloadButtonPressed(MediaItem item);
    QCoro::Task<void> retryDownload(MediaItem item, QString downloadKey);
    QCoro::Task<std::optional<DownloadVersionConfig>> resolveDownloadVersion(MediaItem item,
                                                                             std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> showSyncRuleActions(MediaItem item, QString downloadKey, QString ruleKey);
    // Asks, then deletes the item's download.
    QCoro::Task<void> confirmAndDelete(MediaItem item, QString downloadKey);

    // QML reads.
    QString title() const { return metadata().displayTitle(); }
    QString summary() const { return metadata().summary().value_or(QString()); }
    QString kindName() const;
    bool showSeasonTabs() const { return metadata().isShow() && !m_showEpisodesDirectly && !m_seasons.isEmpty(); }
    QStringList seasonTitles() const;
    QVariantList episodeRows() const;
    QObject *episodeModel() const;
    QString episodeSectionName() const;
    bool showEpisodeTail() const { return episodeListHasMore() || episodeListLoadingMore() || episodeListPageError(); }
    QVariantList actionRows() const;
    QVariantMap downloadButtonRow() const;

Q_SIGNALS:
    void changed();
    void downloadChanged();

protected:
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override;

    WatchStateNotifier &watchStateNotifier() override;
    DeletionNotifier &deletionNotifier() override;
    std::optional<QSet<QString>> watchedIds() const override;
    std::optional<QSet<QString>> watchedGlobalKeys() const override;
    std::optional<QString> watchStateServerId() const override;
    void onWatchStateChanged(const WatchStateEvent &event) override;
    void onDeletionEvent(const DeletionEvent &event) override;
    std::optional<MediaItem> serverBoundItem() const override { return metadata(); }
    const ProviderExtensions *itemClientLookup() const override;
    bool isServerBoundOffline() const override { return m_screen.isOffline; }

private:
    MediaItem publish(const MediaItem &item, const std::optional<MediaItem> &onDeck, bool onDeckSettled);
    QCoro::Task<void> resolveTmdbLogo(std::shared_ptr<MediaServerClient> client, MediaItem item);
    void patchItemInList(QList<MediaItem> &list, const QString &globalKey, const MediaItem &updated) const;
    QList<MediaHub> patchItemInHubs(const QList<MediaHub> &hubs, const QString &globalKey,
                                    const MediaItem &updated) const;
    void syncFlattenEpisodeState();
    void completeSeasonEpisodesLoad(const QList<MediaItem> &items, int generation, const QString &seasonId, int index,
                                    int totalCount);
    bool isSelectedSeason(int index, const QString &seasonId) const;
    QCoro::Task<LibraryPage<MediaItem>> fetchFlattenedEpisodePage(std::shared_ptr<MediaServerClient> client,
                                                                  QString serverId, int offset);
    QCoro::Task<QList<MediaItem>> downloadedEpisodesForSeason(QString showId, std::optional<int> seasonNumber);
    std::shared_ptr<MediaServerClient> clientForServer(const std::optional<QString> &serverId) const;
    std::optional<QString> screenServerId() const;
    void startDetached(QCoro::Task<void> task, const char *what);
    bool hasPinnedLastEpisodeInList() const;
    QString glyphTooltip(const QString &id, const MediaItem &item) const;

    MediaDetailScreen m_screen;
    std::shared_ptr<MediaDetailScreenEnvironment> m_env;

    QList<MediaItem> m_seasons;
    bool m_isLoadingSeasons = false;
    bool m_seasonsLoadFailed = false;
    // Completed when a seasons load ends.
    std::optional<Promise<>> m_seasonsLoadCompleter;
    QList<MediaItem> m_episodes;
    EpisodeListState m_allEpisodesState;
    int m_episodeLoadGeneration = 0;
    bool m_showEpisodesDirectly = false;
    std::optional<MediaItem> m_fullMetadata;
    std::optional<MediaItem> m_onDeckEpisode;
    bool m_isLoadingMetadata = true;
    std::optional<QList<MediaItem>> m_extras;
    QList<MediaHub> m_relatedHubs;
    bool m_extrasLoaded = false;
    bool m_relatedHubsLoaded = false;
    bool m_hasChanges = false;
    bool m_suppressBackAfterChildPop = false;
    bool m_seasonsSettled = false;
    bool m_episodesSettled = false;
    int m_selectedSeasonIndex = 0;
    SeasonEpisodePager m_seasonEpisodePager;
    std::optional<QString> m_pinnedLastEpisodeKey;
    bool m_suppressNextLastEpisodeLoad = false;
    bool m_initialEpisodeLoadPending = false;
    bool m_initialEpisodeResolved = false;
    std::optional<QList<QColor>> m_ambientColors;
    AmbientResolver m_ambientResolver;
    std::optional<MediaItem> m_pendingAmbientItem;
    std::optional<QString> m_tmdbLogoUrl;
    double m_actionBarWidth = std::numeric_limits<double>::infinity();
    NotifierSubscription m_downloadSubscription;
    KeyedListModel *m_episodeModel = nullptr;
};

} // namespace zorvan
