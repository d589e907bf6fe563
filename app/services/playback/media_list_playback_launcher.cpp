/*
 * Picks the launcher for a list's backend and holds steps of a list launch: reading the list's
 * facts, running the collecting work behind a loading dialog, fetching a playlist's items and
 * starting a local queue. executeWithLoading and launchLocalQueuePlayback report the failures they
 * detect as PlayQueueResult values, while fetchAllPlaylistItems lets exceptions through; awaited
 * inside the work of executeWithLoading, they become results there. The screen can close during a
 * wait, so isMounted is asked right before an error is shown or the player is opened.
 */
#include "app/services/playback/media_list_playback_launcher.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/media/loading/library_query.h"
#include "app/media/media_server_client.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/services/jellyfin/jellyfin_sequential_launcher.h"
#include "app/services/plex/plex_play_queue_launcher.h"
#include "app/services/services_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

namespace {

constexpr int kPlaylistPageSize = 200;

} // namespace

// Packs the exception without throwing it, so a refused launch reaches the caller through the same
// variant as any other outcome.
PlayQueueResult launchFailure(const QString &message)
{
    return PlayQueueError{std::make_exception_ptr(PlayQueueException(message))};
}

std::unique_ptr<MediaListPlaybackLauncher>
MediaListPlaybackLauncher::forItem(std::shared_ptr<PlaybackLaunchContext> context, const ListPlaybackItem &item)
{
    const MediaPlaylist *playlist = std::get_if<MediaPlaylist>(&item);
    const MediaBackend backend = playlist ? playlist->backend : std::get<MediaItem>(item).backend();
    if (backend == MediaBackend::plex)
        return PlexPlayQueueLauncher::forContext(std::move(context), item);
    return std::make_unique<JellyfinSequentialLauncher>(std::move(context));
}

// When facts are returned, exactly one of isCollection and isPlaylist is true.
std::optional<ListPlaybackFacts> MediaListPlaybackLauncher::classifyItem(const ListPlaybackItem &item)
{
    if (const MediaPlaylist *playlist = std::get_if<MediaPlaylist>(&item)) {
        return ListPlaybackFacts{.isCollection = false,
                                 .isPlaylist = true,
                                 .id = playlist->id,
                                 .serverId = playlist->serverId,
                                 .serverName = playlist->serverName};
    }
    const MediaItem &media = std::get<MediaItem>(item);
    if (media.kind() != MediaKind::collection)
        return std::nullopt;
    return ListPlaybackFacts{.isCollection = true,
                             .isPlaylist = false,
                             .id = media.id(),
                             .serverId = media.serverId(),
                             .serverName = media.serverName()};
}

QCoro::Task<PlayQueueResult>
MediaListPlaybackLauncher::executeWithLoading(QString label, std::shared_ptr<PlaybackLaunchContext> context,
                                              LoadingWork work, QPointer<AbortController> abort)
{
    // The QPointer turns null when the controller is destroyed, so a cancel that comes after that
    // does nothing.
    auto fire = [abort] {
        if (abort)
            abort->abort();
    };
    const std::shared_ptr<LoadingDialog> dialog = context->showLoadingDialog(label, fire);
    // The dialog is held by a shared_ptr because std::function needs a copyable callable. The work
    // gets this same function and may close the dialog early; the call after the work then has no
    // effect.
    const Dismiss dismiss = [dialog] { dialog->dismiss(); };
    std::optional<PlayQueueResult> result;
    std::exception_ptr failure;
    try {
        result = co_await work(dismiss);
    } catch (...) {
        // Only stored here, so that the dialog is closed on both paths before any message is
        // shown.
        failure = std::current_exception();
    }
    dismiss();

    // Asked before the failure and the result are looked at, so an error caused by the abort is
    // neither logged nor shown. A success that arrives after the abort is also given up as
    // cancelled.
    if (abort && abort->isAborted())
        co_return PlayQueueCancelled{};
    if (failure) {
        // Covers a cancelled call that did not come from this controller, for instance when
        // `abort` is null.
        if (isCancellation(failure))
            co_return PlayQueueCancelled{};
        const QString error = displaySafeErrorText(failure);
        appLogger(lcServers()).error(QStringLiteral("Failed to ") + label, errorText(failure));
        // A closed screen only loses the message; the error is still logged and returned.
        if (context->isMounted())
            context->showErrorMessage(context->texts().messages()->failedPlayback({.action = label, .error = error}));
        co_return PlayQueueError{failure};
    }
    if (std::holds_alternative<PlayQueueEmpty>(*result) && context->isMounted())
        context->showErrorMessage(context->texts().messages()->failedToCreatePlayQueueNoItems());
    co_return std::move(*result);
}

PlayQueueResult MediaListPlaybackLauncher::launchLocalQueuePlayback(PlaybackLaunchContext &context,
                                                                    const QString &contextKey,
                                                                    PlaybackStateProvider &playbackState,
                                                                    LocalPlayQueue queue)
{
    if (queue.items.isEmpty())
        return PlayQueueEmpty{};
    // With 3 items the indexes 0 to 2 pass, while -1 and 3 give an ArgumentError inside the
    // result. The check must come before items.at(), which requires a valid index.
    if (queue.currentIndex < 0 || queue.currentIndex >= queue.items.size()) {
        const ArgumentError outside(QStringLiteral("Index out of range"), QStringLiteral("currentIndex"),
                                    QString::number(queue.currentIndex));
        return PlayQueueError{std::make_exception_ptr(outside)};
    }
    // Refused before the playback state is touched, so a closed screen leaves the previous queue
    // in place.
    if (!context.isMounted())
        return launchFailure(QStringLiteral("Context not mounted"));
    // Copied out first, because the queue is moved into the playback state on the next line. The
    // state is set before the player opens, so the queue is already installed by then.
    const MediaItem current = queue.items.at(queue.currentIndex);
    playbackState.setPlaybackFromLocalQueue(std::move(queue), contextKey);
    context.openVideoPlayer(current, false);
    return PlayQueueSuccess{};
}

QCoro::Task<QList<MediaItem>> fetchAllPlaylistItems(std::shared_ptr<MediaServerClient> client, QString playlistId,
                                                    QPointer<AbortController> abort)
{
    // The lambda owns a reference to the client, which keeps it alive while pages are read. Note
    // the order: the fetcher receives offset then limit, but fetchPlaylistPage takes limit then
    // offset.
    PageFetcher<MediaItem> fetch = [client, playlistId, abort](int offset, int limit) {
        return client->lists().fetchPlaylistPage(playlistId, limit, offset, abort.data());
    };
    DrainOptions options;
    options.abort = abort;
    co_return co_await drainPages<MediaItem>(std::move(fetch), kPlaylistPageSize, std::move(options));
}

} // namespace zorvan
