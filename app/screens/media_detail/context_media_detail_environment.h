#pragma once

#include "app/media/items/media_file_info.h"
#include "app/navigation/media_detail_navigation.h"
#include "app/navigation/video_player_route.h"
#include "app/screens/context_download_dialogs.h"
#include "app/screens/media_detail/media_detail_environment.h"
#include "app/widgets/cards/context_media_card_environment.h"

#include <QPointer>
#include <QQuickItem>

#include <memory>

namespace zorvan {

class AppContext;
class ServerClientLookup;
struct VideoPlayerLaunchGuards;

// The detail screen's environment in the running application: the context's
// texts, event buses, servers, downloads and watch actions, and the dialogs,
// snack bars and launches of the screen's page (`anchor`). UI thread only.
class ContextMediaDetailEnvironment final : public MediaDetailScreenEnvironment
{
public:
    ContextMediaDetailEnvironment(
            AppContext &app, QQuickItem *anchor, std::function<void(std::optional<bool>)> close,
            VideoPlayerPageFactory playerPages = {},
            std::function<QCoro::Task<void>(QQuickItem *, MediaFileInfo, QString)> presentSheet = {});
    ~ContextMediaDetailEnvironment() override;

    // The host of the download and sync-rule dialogs; a Quick one over the
    // page by default.
    void setDialogHostFactory(DownloadDialogHostFactory factory) { m_dialogHosts = std::move(factory); }

    const i18n::Translations &texts() const override;
    WatchStateNotifier &watchStateNotifier() override;
    DeletionNotifier &deletionNotifier() override;
    const ProviderExtensions *clientLookup() const override { return m_extensions.get(); }
    bool isServerOnline(const QString &serverId) const override;
    DownloadProviderActions *downloads() override;
    bool isTv() const override;
    SettingsService *settings() override;
    CatalogSourcesProvider *catalogSources() override;
    WatchlistMutationGuard *watchlistMutations() override;

    QCoro::Task<QMap<QString, QString>> librarySectionPreferences(QString serverId, QString libraryId) override;
    QCoro::Task<std::optional<QString>> resolveTmdbLogo(std::shared_ptr<MediaServerClient> client,
                                                        MediaItem item) override;
    QCoro::Task<std::optional<MediaItem>> lookupOfflineMetadata(QString serverId, QString itemId) override;
    QCoro::Task<std::optional<MediaItem>> nextUnwatchedOfflineEpisode(QString showId) override;

    void showSnackBar(const QString &text, SnackBarType type) override;
    QCoro::Task<DialogChoice> showChoiceDialog(DetailChoiceDialogRequest request) override;
    QCoro::Task<bool> showDeleteConfirmation(QString title, QString message) override;
    QCoro::Task<std::optional<int>> showOptionPicker(QString title, QList<DetailPickerOption> options) override;
    QCoro::Task<std::optional<QVariant>> showWatchlistSourceChooser(AppMenuRequest request) override;
    std::function<void()> showLoadingDialog() override;
    void closeScreen(std::optional<bool> result) override;

    QCoro::Task<void> playWithRefresh(MediaItem item, bool isOffline, std::function<void()> onRefresh,
                                      bool resolveWatchState) override;
    void playTrailer(MediaItem trailer) override;
    QCoro::Task<void> openActorMedia(ActorMediaRequest request) override;
    QCoro::Task<void> openItemDetails(MediaItem item) override;
    QCoro::Task<bool> promptAndPlayVersion(MediaItem item) override;
    QCoro::Task<bool> launchShuffledShow(MediaItem item) override;
    QCoro::Task<WatchMarkOutcome> setWatched(MediaItem item, bool isOffline, bool watched) override;
    QCoro::Task<void> showMoreActions(MediaItem item, std::function<void(const MediaItem &)> onRefresh,
                                      std::optional<QPointF> position) override;
    QCoro::Task<void> showItemMenu(MediaContextMenuRequest request, std::optional<QPointF> position) override;

    QCoro::Task<std::optional<DownloadVersionConfig>>
    resolveDownloadVersion(MediaItem item, std::shared_ptr<MediaServerClient> client,
                           QList<MediaVersion> fallbackVersions) override;
    QCoro::Task<std::optional<QString>>
    showDownloadOptionsAndQueue(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                std::function<QCoro::Task<void>()> onDelete) override;
    QCoro::Task<std::optional<QString>> confirmAndRemoveSyncRule(QString title, QString ruleKey) override;
    QCoro::Task<bool> editSyncRuleCount(std::optional<int> current, QString title, QString ruleKey) override;

private:
    DownloadDialogSession dialogSession() const;

    AppContext &m_app;
    QPointer<QQuickItem> m_anchor;
    std::function<void(std::optional<bool>)> m_close;
    VideoPlayerPageFactory m_playerPages;
    std::function<QCoro::Task<void>(QQuickItem *, MediaFileInfo, QString)> m_presentSheet;
    std::unique_ptr<ServerClientLookup> m_servers;
    std::unique_ptr<ProviderExtensions> m_extensions;
    DownloadProviderActions m_downloads;
    DownloadDialogHostFactory m_dialogHosts;
    std::shared_ptr<DownloadRequests> m_downloadRequests;
};

// The page factory of detail routes in the running application: a
// MediaDetailScreen.qml page over a new MediaDetailScreenState, which lives
// as long as its page; the route is popped with the screen's changed flag.
MediaDetailPageFactory
mediaDetailPageFactory(AppContext &app, VideoPlayerPageFactory playerPages = {},
                       std::function<QCoro::Task<void>(QQuickItem *, MediaFileInfo, QString)> presentSheet = {});

// Presents the file information sheet of an item over `anchor` and
// completes when it closes.
using FileInfoSheetPresenter = std::function<QCoro::Task<void>(QQuickItem *anchor, MediaFileInfo info, QString title)>;

// Gives the cards of a screen (`anchor` an item of it) their detail route:
// fills the hooks' navigateToMediaItemDetails with a push of the detail page.
// Also gives them the item menu (showMediaContextMenu) when the hooks have none.
void addMediaDetailNavigation(ContextMediaCardEnvironment::Hooks &hooks, AppContext &app, QQuickItem *anchor,
                              VideoPlayerPageFactory playerPages = {}, FileInfoSheetPresenter presentSheet = {});

} // namespace zorvan
