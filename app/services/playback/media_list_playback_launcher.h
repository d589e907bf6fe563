#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zorvan {

class AbortController;
class MediaServerClient;
class ServerClientLookup;
namespace i18n {
class Translations;
}

// A list launch that could not be made: an item the launch cannot play from,
// a server without a client, a screen closed meanwhile.
class PlayQueueException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(PlayQueueException)
};

// The outcome of a list launch.
struct PlayQueueSuccess
{};
struct PlayQueueEmpty
{};
struct PlayQueueCancelled
{};
struct PlayQueueError
{
    std::exception_ptr error;
};
using PlayQueueResult = std::variant<PlayQueueSuccess, PlayQueueEmpty, PlayQueueCancelled, PlayQueueError>;

// A launch that could not be made, its PlayQueueException saying why.
PlayQueueResult launchFailure(const QString &message);

// A loading dialog a launch shows while it collects its items.
class LoadingDialog
{
public:
    virtual ~LoadingDialog() = default;
    // Closes the dialog as completed: closing it this way never counts as a
    // cancel. Later calls do nothing.
    virtual void dismiss() = 0;
};

// What a list launch reads from the screen it was started on. The object
// outlives the launch; the screen itself may close meanwhile (isMounted).
class PlaybackLaunchContext
{
public:
    virtual ~PlaybackLaunchContext() = default;

    virtual bool isMounted() const = 0;
    // The clients of the servers (the multi-server provider, read without
    // listening); null when the screen has none above it.
    virtual const ServerClientLookup *serverClients() const = 0;
    virtual PlaybackStateProvider &playbackState() = 0;
    virtual const i18n::Translations &texts() const = 0;
    // Shows a loading dialog titled `label` that the user may cancel;
    // `onCancel` runs when they do, or when the dialog goes before it was
    // dismissed.
    virtual std::unique_ptr<LoadingDialog> showLoadingDialog(const QString &label, std::function<void()> onCancel) = 0;
    // An error snack bar.
    virtual void showErrorMessage(const QString &text) = 0;
    // Opens the video player at `item`; a queue's item is opened as it is,
    // without first reading its watch state again.
    virtual void openVideoPlayer(const MediaItem &item, bool refreshWatchState) = 0;
};

// A collection item or a playlist, as list launches take them.
using ListPlaybackItem = std::variant<MediaItem, MediaPlaylist>;

// What a list launch needs to know of a collection or playlist.
struct ListPlaybackFacts
{
    bool isCollection = false;
    bool isPlaylist = false;
    QString id;
    std::optional<QString> serverId;
    std::optional<QString> serverName;
};

// The named arguments of a collection or playlist launch.
struct CollectionLaunch
{
    // Where a list played in order starts (matched by id).
    std::optional<MediaItem> startItem;
    bool showLoadingIndicator = true;
};

// Playback of a whole list (folder, collection, playlist, show), in order or
// shuffled, started from a screen. Each backend has its launcher.
class MediaListPlaybackLauncher
{
public:
    virtual ~MediaListPlaybackLauncher() = default;

    virtual QCoro::Task<PlayQueueResult> launchFromFolder(MediaItem folder, bool shuffle) = 0;
    virtual QCoro::Task<PlayQueueResult> launchFromCollectionOrPlaylist(ListPlaybackItem item, bool shuffle,
                                                                        CollectionLaunch options = {}) = 0;
    virtual QCoro::Task<PlayQueueResult> launchShuffledShow(MediaItem item, bool showLoadingIndicator = true) = 0;

    // The launcher of the item's backend: Plex builds play queues on the
    // server (PlexPlayQueueLauncher::forContext, which fails without a Plex
    // client), Jellyfin and Emby play local queues.
    static std::unique_ptr<MediaListPlaybackLauncher> forItem(std::shared_ptr<PlaybackLaunchContext> context,
                                                              const ListPlaybackItem &item);
    // The facts of a collection item or a playlist; none for anything else.
    static std::optional<ListPlaybackFacts> classifyItem(const ListPlaybackItem &item);

    using Dismiss = std::function<void()>;
    using LoadingWork = std::function<QCoro::Task<PlayQueueResult>(Dismiss dismiss)>;
    // Runs `work` behind a cancellable loading dialog titled `label`; a cancel
    // of the dialog fires `abort`. A fired abort, or a cancelled server call,
    // gives PlayQueueCancelled; an empty queue is reported to the user; any
    // other failure is logged "Failed to <label>", shown with its text and
    // returned as PlayQueueError. The dialog is always gone on return.
    static QCoro::Task<PlayQueueResult> executeWithLoading(QString label,
                                                           std::shared_ptr<PlaybackLaunchContext> context,
                                                           LoadingWork work, QPointer<AbortController> abort);
    // Installs `queue` as the playback state's local queue (built from
    // `contextKey`) and opens the player at its current item.
    static PlayQueueResult launchLocalQueuePlayback(PlaybackLaunchContext &context, const QString &contextKey,
                                                    PlaybackStateProvider &playbackState, LocalPlayQueue queue);
};

// Every item of a playlist, read in pages of 200.
QCoro::Task<QList<MediaItem>> fetchAllPlaylistItems(std::shared_ptr<MediaServerClient> client, QString playlistId,
                                                    QPointer<AbortController> abort = nullptr);

} // namespace zorvan
