/*
 * Builds small steps on top of the client interface: announcing watched items under the client's
 * cache id, and reaching its DVR operations.
 */
#include "app/media/media_server_client.h"

namespace zorvan {

std::optional<WatchPatchId> notifyWatchedFromPlaybackSession(const MediaServerClient &client,
                                                             WatchStateNotifier &notifier, const MediaItem &item)
{
    return notifier.notifyWatched(item, true, cacheServerId(client), WatchedOptions{.serverAcknowledged = false});
}

// The client and notifier are held by reference across the await, so both must outlive the task;
// the item is the task's own copy.
QCoro::Task<void> markWatchedFromPlaybackStop(MediaServerClient &client, WatchStateNotifier &notifier, MediaItem item)
{
    const bool sentMark = !client.marksWatchedOnStop();
    // Awaited before the announcement, so a mark that throws leaves nothing announced.
    if (sentMark)
        co_await client.markWatched(item);
    notifier.notifyWatched(item, true, cacheServerId(client), WatchedOptions{.serverAcknowledged = sentMark});
}

LiveTvDvrSupport *liveTvDvr(MediaServerClient &client)
{
    if (!client.capabilities().supportsLiveTvDvr)
        return nullptr;
    // The cast gives null when the object lacks the DVR interface, so callers must check the
    // result even if the capability is set.
    return dynamic_cast<LiveTvDvrSupport *>(&client.liveTv());
}

} // namespace zorvan
