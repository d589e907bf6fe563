/*
 * Starts playback of a folder, a collection or playlist, or a shuffled show from a queue built on
 * the client. Each public launch checks its item, wraps the matching fetch in a loader and passes
 * it to launchLocalQueue, which runs loadAndLaunch under a loading display. There the client is
 * looked up, the items are loaded and perhaps shuffled, the start index is resolved, and the queue
 * goes to the player. Every launch has its own AbortController, checked again after the waits so
 * that a cancelled launch does not start playing. Bad input comes back as a failure result, while
 * an abort leaves as an exception.
 */
#include "app/services/jellyfin/jellyfin_sequential_launcher.h"

#include "app/i18n/translations.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/text/optional_text.h"

#include <QRandomGenerator>

#include <algorithm>

namespace zorvan {

namespace {

// The QPointer turns null once the controller is destroyed; that counts as not aborted.
void throwIfAbortedJellyfinSequentialLauncher(const QPointer<AbortController> &abort)
{
    if (abort)
        abort->throwIfAborted();
}

// Used for folders only. A show or season in the folder's answer is dropped without an error,
// whereas collections and playlists keep whatever their fetch returns.
bool isFolderVideo(const MediaItem &item)
{
    return item.kind() == MediaKind::movie || item.kind() == MediaKind::episode || item.kind() == MediaKind::clip;
}

// The folder's videos, each carrying the folder's server and library where it
// names none of its own.
QCoro::Task<QList<MediaItem>> folderVideos(std::shared_ptr<MediaServerClient> client, MediaItem folder,
                                           QPointer<AbortController> abort)
{
    QList<MediaItem> found;
    // The Jellyfin call takes the abort controller along. The general interface has no parameter
    // for it, so with other clients an abort is noticed only after the answer has arrived.
    if (auto *jellyfin = dynamic_cast<JellyfinClient *>(client.get()))
        found = co_await jellyfin->fetchPlayableFolderDescendants(folder.id(), abort);
    else
        found = co_await client->fetchPlayableDescendants(folder.id());
    throwIfAbortedJellyfinSequentialLauncher(abort);
    QList<MediaItem> videos;
    for (const MediaItem &item : std::as_const(found)) {
        if (!isFolderVideo(item))
            continue;
        // Only gaps are filled: an item that already names its server or library keeps its own
        // values.
        MediaItem::Changes filled;
        if (!item.serverId())
            filled.serverId = folder.serverId();
        if (!item.serverName())
            filled.serverName = folder.serverName();
        if (!item.libraryId())
            filled.libraryId = folder.libraryId();
        if (!item.libraryTitle())
            filled.libraryTitle = folder.libraryTitle();
        videos.append(item.copyWith(filled));
    }
    co_return videos;
}

QCoro::Task<QList<MediaItem>> listItems(std::shared_ptr<MediaServerClient> client, ListPlaybackFacts list,
                                        QPointer<AbortController> abort)
{
    // The items are returned as fetched, with no filter by kind and no server or library filled in
    // from the list.
    QList<MediaItem> items;
    if (list.isPlaylist)
        items = co_await fetchAllPlaylistItems(client, list.id, abort);
    else if (auto *jellyfin = dynamic_cast<JellyfinClient *>(client.get()))
        items = co_await jellyfin->fetchPlayableDescendants(list.id, abort.data());
    else
        items = co_await client->fetchPlayableDescendants(list.id);
    throwIfAbortedJellyfinSequentialLauncher(abort);
    co_return items;
}

// The show's episodes, each carrying the show item's server, and its server
// name when the show item has one.
QCoro::Task<QList<MediaItem>> showEpisodes(std::shared_ptr<MediaServerClient> client, QString showId, MediaItem show,
                                           QPointer<AbortController> abort)
{
    std::optional<QList<MediaItem>> queue;
    if (auto *jellyfin = dynamic_cast<JellyfinClient *>(client.get()))
        queue = co_await jellyfin->fetchClientSideEpisodeQueue(showId, abort.data());
    else
        queue = co_await client->fetchClientSideEpisodeQueue(showId);
    throwIfAbortedJellyfinSequentialLauncher(abort);
    QList<MediaItem> episodes;
    // A missing queue is treated like an empty one, which loadAndLaunch later reports as
    // PlayQueueEmpty.
    for (const MediaItem &episode : queue.value_or(QList<MediaItem>())) {
        MediaItem::Changes owner;
        // The server id is overwritten even when the episode has one, unlike in folderVideos. The
        // episode's server name survives only if the show item has none.
        owner.serverId = show.serverId();
        owner.serverName = show.serverName() ? show.serverName() : episode.serverName();
        episodes.append(episode.copyWith(owner));
    }
    co_return episodes;
}

} // namespace

JellyfinSequentialLauncher::JellyfinSequentialLauncher(std::shared_ptr<PlaybackLaunchContext> context)
    : m_context(std::move(context))
{}

QCoro::Task<PlayQueueResult> JellyfinSequentialLauncher::launchFromFolder(MediaItem folder, bool shuffle)
{
    const std::optional<QString> serverId = nonEmptyOrNone(folder.serverId());
    if (!serverId)
        co_return launchFailure(QStringLiteral("Item is missing serverId"));
    // The lambda is not itself a coroutine: it copies the folder into the parameters of
    // folderVideos, whose frame then owns it. Were the lambda a coroutine, its captures would have
    // to outlive every suspension. The other loaders follow the same pattern.
    ItemLoader loader = [folder](std::shared_ptr<MediaServerClient> client, QPointer<AbortController> abort) {
        return folderVideos(std::move(client), folder, std::move(abort));
    };
    co_return co_await launchLocalQueue(folder.id(), std::move(loader), *serverId, shuffle);
}

QCoro::Task<PlayQueueResult> JellyfinSequentialLauncher::launchFromCollectionOrPlaylist(ListPlaybackItem item,
                                                                                        bool shuffle,
                                                                                        CollectionLaunch options)
{
    const std::optional<ListPlaybackFacts> list = classifyItem(item);
    if (!list)
        co_return launchFailure(QStringLiteral("Item must be a collection or playlist"));
    const std::optional<QString> serverId = nonEmptyOrNone(list->serverId);
    if (!serverId)
        co_return launchFailure(QStringLiteral("Item is missing serverId"));
    ItemLoader loader = [list = *list](std::shared_ptr<MediaServerClient> client, QPointer<AbortController> abort) {
        return listItems(std::move(client), list, std::move(abort));
    };
    // Runs on the list in its final order, so the index fits the queue that plays. For items a, b,
    // c and start item c it gives 2. A shuffled launch, a missing start item or one not found in
    // the list all start at 0.
    StartIndex start = [shuffle, startItem = options.startItem](const QList<MediaItem> &items) -> std::optional<int> {
        if (shuffle || !startItem)
            return 0;
        const auto at = std::find_if(items.cbegin(), items.cend(),
                                     [&](const MediaItem &entry) { return entry.id() == startItem->id(); });
        return at == items.cend() ? 0 : int(at - items.cbegin());
    };
    co_return co_await launchLocalQueue(list->id, std::move(loader), *serverId, shuffle, std::move(start));
}

// The unnamed flag has no effect; the queue is always shuffled.
QCoro::Task<PlayQueueResult> JellyfinSequentialLauncher::launchShuffledShow(MediaItem item, bool)
{
    if (item.kind() != MediaKind::show && item.kind() != MediaKind::season)
        co_return launchFailure(QStringLiteral("Shuffle play only works for shows and seasons"));
    const std::optional<QString> serverId = nonEmptyOrNone(item.serverId());
    if (!serverId)
        co_return launchFailure(QStringLiteral("Item is missing serverId"));
    // A season plays its whole show.
    const std::optional<QString> showId = item.isShow() ? std::optional<QString>(item.id()) : item.parentId();
    // Only a season can get here without an id, because a show uses its own.
    if (!showId)
        co_return launchFailure(QStringLiteral("Season is missing parentId"));
    // For a season the episodes come from the parent show's id, while the server fields are taken
    // from the season item itself.
    ItemLoader loader = [showId = *showId, item](std::shared_ptr<MediaServerClient> client,
                                                 QPointer<AbortController> abort) {
        return showEpisodes(std::move(client), showId, item, std::move(abort));
    };
    co_return co_await launchLocalQueue(*showId, std::move(loader), *serverId, true);
}

// The work refers to this launcher through its captured pointer, so the launcher must stay alive
// until the returned task has finished.
QCoro::Task<PlayQueueResult> JellyfinSequentialLauncher::launchLocalQueue(QString sourceId, ItemLoader loader,
                                                                          QString serverId, bool shuffle,
                                                                          StartIndex resolveStartIndex)
{
    // The controller lives in this coroutine's frame. Awaiting executeWithLoading below keeps it
    // alive while the work runs, and once the frame ends the guard copies become null instead of
    // dangling.
    AbortController abort;
    const QPointer<AbortController> guard(&abort);
    const i18n::Translations &texts = m_context->texts();
    const QString label = shuffle ? texts.common()->shuffle() : texts.common()->play();
    // The arguments are captured by copy. The same guard goes to the loading wrapper and to the
    // work, so both see one abort.
    LoadingWork work = [=, this](Dismiss dismiss) {
        return loadAndLaunch(sourceId, loader, serverId, shuffle, resolveStartIndex, guard, std::move(dismiss));
    };
    co_return co_await executeWithLoading(label, m_context, std::move(work), guard);
}

QCoro::Task<PlayQueueResult> JellyfinSequentialLauncher::loadAndLaunch(QString sourceId, ItemLoader loader,
                                                                       QString serverId, bool shuffle,
                                                                       StartIndex resolveStartIndex,
                                                                       QPointer<AbortController> abort, Dismiss dismiss)
{
    // This shared pointer keeps the client alive across the load, even if the lookup drops it in
    // the meantime.
    const std::shared_ptr<MediaServerClient> client = resolveClient(serverId);
    if (!client)
        co_return missingClientError(serverId, dismiss);
    QList<MediaItem> items = co_await loader(client, abort);
    if (items.isEmpty())
        co_return PlayQueueEmpty{};
    throwIfAbortedJellyfinSequentialLauncher(abort);
    // Shuffling has to come before the start index is resolved, since the index refers to the
    // shuffled order.
    if (shuffle)
        std::shuffle(items.begin(), items.end(), *QRandomGenerator::global());
    throwIfAbortedJellyfinSequentialLauncher(abort);
    // Without a resolver, as for folders and shows, playback starts at the first item.
    const int start = resolveStartIndex ? resolveStartIndex(items).value_or(0) : 0;
    // The abort and mounted checks are made again after the dismissal, so a change it brings about
    // is still seen before the player starts.
    dismiss();
    throwIfAbortedJellyfinSequentialLauncher(abort);
    if (!m_context->isMounted())
        co_return launchFailure(QStringLiteral("Context not mounted"));
    throwIfAbortedJellyfinSequentialLauncher(abort);
    // Moving the items empties the local list, which is why the start index had to be worked out
    // earlier.
    LocalPlayQueue queue{.items = std::move(items), .currentIndex = start, .shuffled = shuffle};
    co_return launchLocalQueuePlayback(*m_context, sourceId, m_context->playbackState(), std::move(queue));
}

// Gives null when the context has no client lookup; loadAndLaunch turns a null client into
// missingClientError.
std::shared_ptr<MediaServerClient> JellyfinSequentialLauncher::resolveClient(const QString &serverId) const
{
    const ServerClientLookup *servers = m_context->serverClients();
    return servers ? servers->client(serverId) : nullptr;
}

// The loading display is dismissed before the error is shown. The message appears only while the
// context is mounted, but the failure is returned either way, with the server id in its text.
PlayQueueResult JellyfinSequentialLauncher::missingClientError(const QString &serverId, const Dismiss &dismiss)
{
    dismiss();
    if (m_context->isMounted())
        m_context->showErrorMessage(m_context->texts().errors()->noClientAvailable());
    return launchFailure(QStringLiteral("No client for server ") + serverId);
}

} // namespace zorvan
