/*
 * Carries out watch marks and continue-watching removals for one item. A mark goes either to the
 * offline queue or to the item's server; a server mark is then published to the app and passed on
 * to the trackers. The server call is awaited before anything is published, so an exception from
 * it leaves the app's state unannounced.
 */
#include "app/services/watch/watch_actions.h"

#include "app/media/events/watch_state_notifier.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/watch/offline_watch_marks.h"
#include "app/services/watch/watched_mark_mirror.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

QCoro::Task<WatchMarkOutcome> WatchActions::setWatched(WatchActionsContext context, MediaItem item, bool isOffline,
                                                       bool watched)
{
    const std::optional<QString> serverId = item.serverId();
    const bool hasServerId = serverId && !serverId->trimmed().isEmpty();
    // All three conditions are needed to queue: without an offline queue, an offline mark falls
    // through and is tried on the server.
    if (isOffline && hasServerId && context.offlineWatch) {
        if (watched)
            co_await context.offlineWatch->markAsWatched(item.id(), *serverId);
        else
            co_await context.offlineWatch->markAsUnwatched(item.id(), *serverId);
        co_return WatchMarkOutcome::queuedOffline;
    }
    if (!hasServerId)
        co_return WatchMarkOutcome::skipped;
    const std::shared_ptr<MediaServerClient> client = context.servers.tryGetMediaClientForServer(serverId);
    if (!client)
        co_return WatchMarkOutcome::skipped;
    if (watched)
        co_await client->markWatched(item);
    else
        co_await client->markUnwatched(item);
    // Comes after the awaited server call, because the event states that the server has
    // acknowledged the mark.
    context.notifier.notifyWatched(item, watched, cacheServerId(*client), WatchedOptions{.serverAcknowledged = true});
    // The trackers run detached, so the caller does not wait for them and a tracker failure leaves
    // the outcome at marked.
    if (context.trackers) {
        if (watched)
            runDetached(context.trackers->markWatched(item, client), QStringLiteral("Tracker watched mark failed"));
        else
            runDetached(context.trackers->markUnwatched(item, client), QStringLiteral("Tracker unwatched mark failed"));
    }
    co_return WatchMarkOutcome::marked;
}

QCoro::Task<void> WatchActions::removeFromContinueWatching(WatchActionsContext context, MediaItem item)
{
    const std::shared_ptr<MediaServerClient> client =
            context.servers.getMediaClientForServer(item.serverId().value_or(QString()));
    // If the server refuses, the exception leaves here and no removal is published, so the rows
    // keep the item.
    co_await client->removeFromContinueWatching(item);
    context.notifier.notifyRemovedFromContinueWatching(item);
}

} // namespace zorvan
