#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/music/models/music_play_context.h"
#include "app/navigation/media_detail_navigation.h"
#include "app/profiles/profile.h"
#include "app/services/watch/watch_actions.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/text_input_dialog.h"
#include "app/widgets/menus/app_menu.h"
#include "app/widgets/snack_bar.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zorvan {

class DeletionNotifier;
class DownloadProviderActions;
class LibraryRefreshNotifier;
class MediaServerClient;
class MusicPlaybackService;
struct PickerDialogConfig;
class ProviderExtensions;
struct MediaFileInfo;
namespace i18n {
class Translations;
}

// An entry a host adds at the end of an item's menu.
struct MediaMenuExtraEntry
{
    quint32 icon = 0;
    QString label;
    std::function<void()> onSelected;
};

// What a menu acts on: a media item or a server playlist.
using MediaMenuSubject = std::variant<MediaItem, MediaPlaylist>;

// The fixed configuration of one item's menu: the item and what the host
// hears back.
struct MediaContextMenuConfig
{
    MediaMenuSubject item;
    // The item changed (watch state, rating, metadata, match, a download).
    std::function<void(const MediaItem &)> onRefresh;
    // The item left continue watching; when absent onRefresh is called.
    std::function<void()> onRemoveFromContinueWatching;
    // The item left or changed the host's list.
    std::function<void()> onListRefresh;
    // When given, "play_trailer" is offered and runs it.
    std::function<void()> onPlayTrailer;
    bool isInContinueWatching = false;
    // The collection whose page shows the item.
    std::optional<QString> collectionId;
    QList<MediaMenuExtraEntry> extraEntries;
};

// One built entry of the menu.
struct MediaMenuAction
{
    QString id;
    quint32 icon = 0;
    QString label;
    bool isDestructive = false;
    friend bool operator==(const MediaMenuAction &, const MediaMenuAction &) = default;
};

// The page the menu is shown on, as far as the entries depend on it.
struct MediaMenuPageContext
{
    // The show of the media detail page the menu is inside (a season page
    // gives its show, any other page its own item's id).
    std::optional<QString> detailShowId;
    // The item of the album or artist page the menu is inside.
    std::optional<QString> albumPageId;
    std::optional<QString> artistPageId;
};

// One watchlist-capable source and the ids it knows the item by.
struct MediaWatchlistCandidate
{
    QString sourceId;
    QString sourceName;
    // The item is on this source's watchlist.
    bool onWatchlist = false;
};

// The catalog sources' watchlists as the menu reaches them.
class MediaMenuWatchlist
{
public:
    virtual ~MediaMenuWatchlist() = default;
    // At least one source keeps a watchlist.
    virtual bool hasWatchlistSource() const = 0;
    // The resolved candidates for the item; none while not resolved.
    virtual std::optional<QList<MediaWatchlistCandidate>> cachedCandidatesFor(const MediaItem &item) const = 0;
    // Resolves (and caches) the candidates for the item.
    virtual QCoro::Task<QList<MediaWatchlistCandidate>> candidatesFor(MediaItem item,
                                                                      std::shared_ptr<MediaServerClient> client) = 0;
    // Loads every source's watchlist when it is not loaded yet (not awaited).
    virtual void ensureLoaded() = 0;
    // False when the same change of the same item on that source is running.
    virtual QCoro::Task<bool> mutate(MediaItem item, MediaWatchlistCandidate candidate, bool add) = 0;
    // Lets the user pick one of several sources; none when dismissed.
    virtual QCoro::Task<std::optional<MediaWatchlistCandidate>>
    chooseSource(QList<MediaWatchlistCandidate> candidates, bool focusFirst, std::optional<QPointF> anchor) = 0;
};

// The menu's request to the shared app menu.
struct MediaMenuPresentation
{
    QList<MediaMenuAction> entries;
    QString title;
    std::optional<QPointF> anchor;
    bool focusFirstEntry = false;
};

// Everything the menu reads and asks of the application around it. The
// screens' layer gives the one of a running application (its pages, the
// player and the dialogs); tests a recording one. UI thread only.
class MediaContextMenuEnvironment
{
public:
    virtual ~MediaContextMenuEnvironment() = default;

    // ---- facts
    virtual const i18n::Translations &texts() const = 0;
    // The element the menu was opened from is still shown.
    virtual bool isMounted() const = 0;
    // The item with the freshest watch state the profile session knows.
    virtual MediaItem freshWatchState(const MediaItem &item) const { return item; }
    virtual const ProviderExtensions &servers() const = 0;
    virtual bool isOwnerOrAdmin(const QString &serverId) const = 0;
    virtual bool isClientOnline(const QString &serverId) const = 0;
    virtual std::optional<Profile> activeProfile() const = 0;
    virtual bool isOfflineMode() const = 0;
    virtual bool isAppleTv() const { return false; }
    virtual bool supportsExternalPlayers() const { return !isAppleTv(); }
    // The metadata editor handles this kind on that server.
    virtual bool supportsMetadataEdit(const MediaServerClient *client, MediaKind kind) const;
    // None when no downloads are reachable.
    virtual DownloadProviderActions *downloads() const = 0;
    // None when no catalog source provider exists.
    virtual MediaMenuWatchlist *watchlist() const { return nullptr; }
    virtual MediaMenuPageContext pageContext() const { return {}; }
    // The session's music playback service; none outside a session.
    virtual MusicPlaybackService *musicPlayback() const { return nullptr; }
    // A music playback service exists.
    virtual bool hasMusicPlayback() const { return musicPlayback() != nullptr; }
    // Whether the signed-in user may delete the item: none for a client that
    // is not a Jellyfin or Emby one; the client bounds it to 3 s.
    virtual QCoro::Task<std::optional<bool>> fetchDeletePermission(std::shared_ptr<MediaServerClient> client,
                                                                   MediaItem item) = 0;

    // ---- presentation
    // Shows the entries through the adaptive app menu; the chosen id, or
    // none when dismissed.
    virtual QCoro::Task<std::optional<QString>> showMenu(MediaMenuPresentation presentation) = 0;
    // Remembers the focused element; the answer hands the focus back to it
    // after the next frame (when it can still take it).
    virtual std::function<void()> captureFocus() { return {}; }
    virtual void showSnackBar(const QString &text, SnackBarType type) = 0;
    virtual QCoro::Task<bool> showConfirmDialog(ConfirmDialogRequest request) = 0;
    virtual QCoro::Task<bool> showDeleteConfirmation(DeleteConfirmationRequest request) = 0;
    // The chosen option's value, or null when dismissed.
    virtual QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest request) = 0;
    // The entered text, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> showTextInputDialog(TextInputDialogRequest request) = 0;
    // Opens the non-dismissible loading dialog; the answer closes it.
    virtual std::function<void()> showLoadingDialog() = 0;

    // ---- playback, watch state and pages
    // The player route's result; none when skipped or handed elsewhere.
    virtual QCoro::Task<std::optional<bool>> playFromBeginning(MediaItem item) = 0;
    virtual QCoro::Task<bool> promptAndPlayVersion(MediaItem item) = 0;
    virtual QCoro::Task<void> launchCollectionOrPlaylist(MediaMenuSubject item, bool shuffle) = 0;
    virtual QCoro::Task<void> launchShuffledShow(MediaItem item) = 0;
    virtual QCoro::Task<WatchMarkOutcome> setWatched(MediaItem item, bool isOffline, bool watched) = 0;
    virtual QCoro::Task<void> removeFromContinueWatching(MediaItem item) = 0;
    virtual QCoro::Task<void> navigateToMediaItemDetails(MediaItem item,
                                                         std::function<void(const MediaItem &)> onRefresh) = 0;
    // Pushes the detail route and completes when it closes.
    virtual QCoro::Task<void> openMediaDetail(MediaDetailRouteArgs args) = 0;
    // The local file of a completed download.
    virtual QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString globalKey) = 0;
    // Starts the configured external player (on the server's stream when no
    // URL is given) and reports its own failures.
    virtual QCoro::Task<void> launchExternalPlayer(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                                   std::optional<QString> videoUrl) = 0;
    // The file information sheet behind the loading dialog.
    virtual QCoro::Task<void> showFileInfo(std::shared_ptr<MediaServerClient> client, MediaItem item) = 0;
    // The rating sheet; `onChanged` at every saved change. Completes when it
    // closes; does nothing where no rating sheet exists.
    virtual QCoro::Task<void> showRatingSheet(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                              std::function<void()> onChanged)
    {
        Q_UNUSED(item);
        Q_UNUSED(client);
        Q_UNUSED(onChanged);
        co_return;
    }
    // The metadata editor and the match page; complete when the page closes.
    virtual QCoro::Task<void> openMetadataEditor(MediaItem item)
    {
        Q_UNUSED(item);
        co_return;
    }
    virtual QCoro::Task<void> openPlexMatch(MediaItem item)
    {
        Q_UNUSED(item);
        co_return;
    }
    // The music navigation over the element the menu was opened from: a
    // track inside its album, a fetched list, a playlist, an instant mix, the
    // album and artist pages (each completes once its page is closed). None
    // of them does anything by default.
    virtual QCoro::Task<void> playTrackWithAlbumContext(MediaItem) { co_return; }
    virtual QCoro::Task<void> playFetchedTracks(std::function<QCoro::Task<QList<MediaItem>>()>, MusicPlayContext)
    {
        co_return;
    }
    virtual QCoro::Task<void> playAudioPlaylist(std::shared_ptr<MediaServerClient>, MediaPlaylist, bool shuffle,
                                                std::function<void(std::exception_ptr)> onError,
                                                std::function<void()> onEmpty)
    {
        Q_UNUSED(shuffle);
        Q_UNUSED(onError);
        Q_UNUSED(onEmpty);
        co_return;
    }
    virtual QCoro::Task<void> playInstantMix(MediaItem) { co_return; }
    virtual QCoro::Task<void> navigateToAlbum(MediaItem) { co_return; }
    virtual QCoro::Task<void> navigateToArtist(MediaItem) { co_return; }
    // The unmatch request of the item on its Plex server (`client`); true on success.
    virtual QCoro::Task<bool> unmatchItem(std::shared_ptr<MediaServerClient> client, MediaItem item) = 0;

    // ---- collections, playlists, downloads and deletion (the defaults, in
    //      media_context_menu_library_actions.cpp, do without them)
    // The application's notices of deleted items and of changed collections
    // and playlists; none where there are none.
    virtual DeletionNotifier *deletionNotifier() const;
    virtual LibraryRefreshNotifier *libraryRefreshNotifier() const;
    // A collection or playlist picker as a modal dialog: the chosen id,
    // "_create_new", or none when it was cancelled.
    virtual QCoro::Task<std::optional<QString>> showPickerDialog(PickerDialogConfig config);
    // Deletes the download of `globalKey`, behind the deletion progress dialog
    // when it takes longer than half a second (SmartDeletionHandler).
    virtual QCoro::Task<void> deleteDownloadWithProgress(QString globalKey);
    // Asks what to download of the item and queues it: the result's message
    // ("Download queued"), or none when the user cancelled. Throws
    // CellularDownloadBlockedException when downloads are blocked on cellular.
    virtual QCoro::Task<std::optional<QString>> showDownloadOptionsAndQueue(std::shared_ptr<MediaServerClient> client,
                                                                            MediaItem item);
    // The list downloads of a collection and of a playlist; each reports its own outcome.
    virtual QCoro::Task<void> downloadCollection(std::shared_ptr<MediaServerClient> client, MediaItem collection);
    virtual QCoro::Task<void> downloadPlaylist(std::shared_ptr<MediaServerClient> client, MediaPlaylist playlist);
    // Edits the sync rule of `ruleKey`, or asks and removes it; both report their own outcome.
    virtual QCoro::Task<void> manageSyncRule(QString ruleKey, QString displayTitle);
    virtual QCoro::Task<void> removeSyncRule(QString ruleKey, QString displayTitle);
    // Runs the sync rule of `ruleKey` now.
    virtual QCoro::Task<void> executeSyncRule(QString ruleKey);
};

// The per-item action menu: on opening it gathers the facts of the item,
// builds the ordered entries, shows them through the app menu and runs the
// chosen one. One menu of the item at a time.
class MediaContextMenuState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the host of an item")
    Q_PROPERTY(bool menuOpen READ isMenuOpen NOTIFY menuOpenChanged)

public:
    // What the entries are built from; gathered at every opening.
    struct Facts
    {
        bool isCollection = false;
        bool isPlaylist = false;
        std::optional<MediaBackend> backend;
        bool isPlex = false;
        bool partiallyWatched = false;
        bool resumable = false;
        bool ownerOrAdmin = false;
        bool adminAllowed = false;
        std::shared_ptr<MediaServerClient> client;
        bool canTranscode = false;
        bool online = false;
        bool canRemoveFromContinueWatching = false;
        bool canEditMetadata = false;
        bool watchlistOffered = false;
        bool onWatchlist = false;
        bool canDeleteFromServer = false;
    };

    MediaContextMenuState(std::shared_ptr<MediaContextMenuEnvironment> environment, MediaContextMenuConfig config,
                          QObject *parent = nullptr);
    ~MediaContextMenuState() override;

    const MediaContextMenuConfig &config() const { return m_config; }
    bool isMenuOpen() const { return m_isMenuOpen; }

    // Opens the menu and returns at once; `position` is a global screen
    // point (none: a key opened it, the first entry takes the focus and the
    // menu opens at `fallbackAnchor`, the centre of the element).
    void showContextMenu(std::optional<QPointF> position = std::nullopt,
                         std::optional<QPointF> fallbackAnchor = std::nullopt);
    // MediaContextMenu.qml's opening: `globalPoint` a point, or null when a
    // key opened the menu; `centre` the element's centre.
    Q_INVOKABLE void open(const QVariant &globalPoint, QPointF centre);
    // The same, completing when the menu and its action have finished.
    QCoro::Task<void> runContextMenu(std::optional<QPointF> position = std::nullopt,
                                     std::optional<QPointF> fallbackAnchor = std::nullopt);

    // The entries for the given facts, in order (extra entries included).
    QList<MediaMenuAction> buildEntries(const Facts &facts) const;
    // Gathers the facts of the item now (the delete permission awaited).
    QCoro::Task<Facts> gatherFacts();

Q_SIGNALS:
    void menuOpenChanged();

private:
    QCoro::Task<void> showMenu();
    // Runs the chosen entry; whether it keeps the focus where it put it.
    QCoro::Task<bool> dispatch(QString id, const Facts &facts, bool focusFirst);
    QCoro::Task<std::optional<bool>> resolveDeletePermission(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                                             bool online);
    void setMenuOpen(bool open);

    // ---- item accessors
    std::optional<MediaItem> mediaItem() const;
    std::optional<MediaPlaylist> playlist() const;
    std::optional<QString> itemServerId() const;
    QString itemId() const;
    QString itemGlobalKey() const;
    QString itemDisplayTitle() const;
    QString itemMenuTitle() const;
    QString itemSyncRuleKey() const;
    // The client of the item's server, else of another online server; fails
    // with "No client available".
    std::shared_ptr<MediaServerClient> getMediaClientForItem() const;
    // The Plex client of the item's server with the same fall-back.
    std::shared_ptr<MediaServerClient> getClientForItem() const;

    // ---- host callbacks
    void notifyRefresh(const MediaItem &item);
    void notifyListRefresh();

    // ---- playback, watch state and navigation (media_context_menu_actions.cpp)
    QCoro::Task<void> handlePlay();
    QCoro::Task<void> handleShuffle();
    QCoro::Task<void> launchCollectionOrPlaylist(bool shuffle);
    QCoro::Task<void> handleShufflePlayWithQueue();
    QCoro::Task<void> handlePlayFromBeginning();
    void handlePlayTrailer();
    QCoro::Task<bool> handlePlayVersion();
    QCoro::Task<void> handlePlayExternal();
    QCoro::Task<void> handleSetWatched(bool watched);
    QCoro::Task<void> executeAction(std::function<QCoro::Task<WatchMarkOutcome>()> action, QString message);
    QCoro::Task<void> handleRemoveFromContinueWatching();
    QCoro::Task<void> handleDetails();
    QCoro::Task<void> navigateToRelated(std::optional<QString> relatedId,
                                        std::function<QCoro::Task<void>(MediaItem item, MediaItem related)> open,
                                        QString errorPrefix);
    QCoro::Task<void> handleSeries();
    // The tracks of a music item: an album's, an artist's, else the item alone.
    std::function<QCoro::Task<QList<MediaItem>>()> musicTracksFor(MediaItem item) const;
    QCoro::Task<void> handleMusicAlbum();
    QCoro::Task<void> handleMusicArtist();
    QCoro::Task<void> handleMusicPlay();
    QCoro::Task<void> handleMusicEnqueue(bool next);
    QCoro::Task<void> handleMusicInstantMix();
    QCoro::Task<void> showFileInfo();
    QCoro::Task<void> showRatingSheet();
    QCoro::Task<void> handleWatchlistToggle(Facts facts, bool focusFirst);
    QCoro::Task<void> handleEditMetadata();
    QCoro::Task<void> handleMatch();
    // Opens a page of the item and refreshes the host once it has closed.
    using ItemPageOpener = QCoro::Task<void> (MediaContextMenuEnvironment::*)(MediaItem);
    QCoro::Task<void> openItemPage(ItemPageOpener open);
    QCoro::Task<void> handleUnmatch();

    // ---- collections, playlists, downloads and deletion
    //      (media_context_menu_library_actions.cpp)
    QCoro::Task<void> showAddToSubmenu();
    QCoro::Task<void> handleRemoveFromCollection();
    QCoro::Task<void> handleDownload();
    QCoro::Task<void> handleDownloadList(bool isPlaylist);
    QCoro::Task<void> handleDeleteDownload();
    QCoro::Task<void> handleManageSyncRule();
    QCoro::Task<void> handleRemoveSyncRule();
    QCoro::Task<void> handleDelete(bool isPlaylist);
    QCoro::Task<void> handleDeleteMediaItem(MediaKind kind);

    std::shared_ptr<MediaContextMenuEnvironment> m_env;
    MediaContextMenuConfig m_config;
    std::optional<QPointF> m_anchor;
    bool m_focusFirstEntry = false;
    bool m_isMenuOpen = false;
    // Cleared when the state goes: work still running then ends silently.
    LifeGuard m_life;
};

// Whether the profile may run the admin entries (match, edit, delete) of an
// item of that backend on a server it owns or administers.
bool isAdminActionAllowedForMediaItem(const std::optional<Profile> &profile, bool serverOwnerOrAdmin,
                                      std::optional<MediaBackend> backend);

// The download entries of an item: its sync rule's, its download's, or the
// entry that downloads it (`downloadId`), only when downloads can be queued
// (`canQueue`).
QList<MediaMenuAction> syncDownloadMenuActions(const i18n::Translations &texts, const QString &downloadId,
                                               bool hasDownload, bool hasSyncRule, bool canQueue);

} // namespace zorvan
