#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/media_file_info.h"
#include "app/navigation/video_player_route.h"
#include "app/screens/context_download_dialogs.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/menus/media_context_menu.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>

namespace zorvan {

class AppContext;
class PlaybackStateProvider;
class ServerClientLookup;
class WatchStateStore;

// The pages the item menu opens that live in other screens: each completes
// when its page closes. Without a hook the metadata editor and the Plex match
// page are pushed on the anchor's navigator and the rating sheet is shown
// over the anchor.
struct MediaContextMenuPageOpeners
{
    std::function<QCoro::Task<void>(QQuickItem *context, MediaItem item)> openMetadataEditor;
    std::function<QCoro::Task<void>(QQuickItem *context, MediaItem item)> openPlexMatch;
    // The rating sheet of an item; `onChanged` at every saved change.
    std::function<QCoro::Task<void>(QQuickItem *context, MediaItem item, std::shared_ptr<MediaServerClient> client,
                                    std::function<void()> onChanged)>
            showRatingSheet;
};

// What the item menu of a screen is made with in the running application.
struct MediaContextMenuSetup
{
    VideoPlayerPageFactory playerPages;
    std::function<QCoro::Task<void>(QQuickItem *, MediaFileInfo, QString)> presentFileInfo;
    // The profile session's watch-state store and playback state, when
    // reachable (without one, list playback uses the current session's).
    WatchStateStore *watchStates = nullptr;
    PlaybackStateProvider *playbackState = nullptr;
    MediaContextMenuPageOpeners pages;
};

// The item menu's environment in the running application: the context's
// texts, servers, profile, offline mode and downloads; the app menu,
// dialogs and snack bars over `anchor` (the element the menu was opened
// from); the player, the detail pages and the file information sheet.
class ContextMediaContextMenuEnvironment final : public MediaContextMenuEnvironment
{
public:
    ContextMediaContextMenuEnvironment(AppContext &app, QQuickItem *anchor, MediaContextMenuSetup setup = {});
    ~ContextMediaContextMenuEnvironment() override;

    const i18n::Translations &texts() const override;
    bool isMounted() const override { return !m_anchor.isNull(); }
    MediaItem freshWatchState(const MediaItem &item) const override;
    const ProviderExtensions &servers() const override { return *m_extensions; }
    bool isOwnerOrAdmin(const QString &serverId) const override;
    bool isClientOnline(const QString &serverId) const override;
    std::optional<Profile> activeProfile() const override;
    bool isOfflineMode() const override;
    DownloadProviderActions *downloads() const override { return &m_downloads; }
    // The current profile session's catalogue sources; none without a session.
    MediaMenuWatchlist *watchlist() const override;
    MediaMenuPageContext pageContext() const override;
    QCoro::Task<std::optional<bool>> fetchDeletePermission(std::shared_ptr<MediaServerClient> client,
                                                           MediaItem item) override;

    QCoro::Task<std::optional<QString>> showMenu(MediaMenuPresentation presentation) override;
    std::function<void()> captureFocus() override;
    void showSnackBar(const QString &text, SnackBarType type) override;
    QCoro::Task<bool> showConfirmDialog(ConfirmDialogRequest request) override;
    QCoro::Task<bool> showDeleteConfirmation(DeleteConfirmationRequest request) override;
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest request) override;
    QCoro::Task<std::optional<QString>> showTextInputDialog(TextInputDialogRequest request) override;
    std::function<void()> showLoadingDialog() override;

    QCoro::Task<std::optional<bool>> playFromBeginning(MediaItem item) override;
    QCoro::Task<bool> promptAndPlayVersion(MediaItem item) override;
    QCoro::Task<void> launchCollectionOrPlaylist(MediaMenuSubject item, bool shuffle) override;
    QCoro::Task<void> launchShuffledShow(MediaItem item) override;
    QCoro::Task<WatchMarkOutcome> setWatched(MediaItem item, bool isOffline, bool watched) override;
    QCoro::Task<void> removeFromContinueWatching(MediaItem item) override;
    QCoro::Task<void> navigateToMediaItemDetails(MediaItem item,
                                                 std::function<void(const MediaItem &)> onRefresh) override;
    QCoro::Task<void> openMediaDetail(MediaDetailRouteArgs args) override;
    QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString globalKey) override;
    QCoro::Task<void> launchExternalPlayer(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                           std::optional<QString> videoUrl) override;
    QCoro::Task<void> showFileInfo(std::shared_ptr<MediaServerClient> client, MediaItem item) override;
    QCoro::Task<void> showRatingSheet(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                      std::function<void()> onChanged) override;
    QCoro::Task<void> openMetadataEditor(MediaItem item) override;
    QCoro::Task<void> openPlexMatch(MediaItem item) override;
    QCoro::Task<bool> unmatchItem(std::shared_ptr<MediaServerClient> client, MediaItem item) override;
    MusicPlaybackService *musicPlayback() const override;
    QCoro::Task<void> playTrackWithAlbumContext(MediaItem track) override;
    QCoro::Task<void> playFetchedTracks(std::function<QCoro::Task<QList<MediaItem>>()> fetch,
                                        MusicPlayContext context) override;
    QCoro::Task<void> playAudioPlaylist(std::shared_ptr<MediaServerClient> client, MediaPlaylist playlist, bool shuffle,
                                        std::function<void(std::exception_ptr)> onError,
                                        std::function<void()> onEmpty) override;
    QCoro::Task<void> playInstantMix(MediaItem item) override;
    QCoro::Task<void> navigateToAlbum(MediaItem album) override;
    QCoro::Task<void> navigateToArtist(MediaItem artist) override;

    DeletionNotifier *deletionNotifier() const override;
    LibraryRefreshNotifier *libraryRefreshNotifier() const override;
    QCoro::Task<std::optional<QString>> showPickerDialog(PickerDialogConfig config) override;
    QCoro::Task<void> deleteDownloadWithProgress(QString globalKey) override;
    QCoro::Task<std::optional<QString>> showDownloadOptionsAndQueue(std::shared_ptr<MediaServerClient> client,
                                                                    MediaItem item) override;
    QCoro::Task<void> downloadCollection(std::shared_ptr<MediaServerClient> client, MediaItem collection) override;
    QCoro::Task<void> downloadPlaylist(std::shared_ptr<MediaServerClient> client, MediaPlaylist playlist) override;
    QCoro::Task<void> manageSyncRule(QString ruleKey, QString displayTitle) override;
    QCoro::Task<void> removeSyncRule(QString ruleKey, QString displayTitle) override;
    QCoro::Task<void> executeSyncRule(QString ruleKey) override;

private:
    std::shared_ptr<class VideoPlayerLaunchContext> playerLaunch() const;
    // The download dialogs over the anchor.
    DownloadDialogSession dialogSession() const;
    // The setup's playback state, else the current session's.
    // The list launch into the setup's playback state, else the session's.
    std::shared_ptr<class PlaybackLaunchContext> listLaunch() const;

    AppContext &m_app;
    QPointer<QQuickItem> m_anchor;
    MediaContextMenuSetup m_setup;
    std::unique_ptr<ServerClientLookup> m_servers;
    std::unique_ptr<ProviderExtensions> m_extensions;
    mutable DownloadProviderActions m_downloads;
    // Made on first use over the session's provider of that moment.
    mutable std::unique_ptr<class CatalogMenuWatchlist> m_watchlist;
};

// Opens the item menu of a card, row or page (`anchor`) for the request at
// the global position (none: from a key, at the element's centre) and
// completes when the menu and its action have finished. A second request
// for the same item from the same element while its menu is open is ignored.
QCoro::Task<void> showMediaContextMenu(AppContext &app, QQuickItem *anchor, MediaContextMenuRequest request,
                                       std::optional<QPointF> globalPosition, MediaContextMenuSetup setup = {});

} // namespace zorvan
