#pragma once

#include "app/media/items/media_item.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace zorvan {

class MediaServerClient;

// The one coordinator of the tracker services (scrobbling to outside
// trackers). No tracker is part of this build yet: it queues nothing, so each
// operation completes at once.
class TrackerCoordinator
{
public:
    virtual ~TrackerCoordinator() = default;
    virtual void initialize() {}
    // Sends the writes queued while the network was away.
    virtual void flushWriteQueue() {}
    // A playback of `item` began (live: a live channel).
    virtual void startPlayback(MediaItem, std::shared_ptr<MediaServerClient>, bool live) { Q_UNUSED(live); }
    virtual void pausePlayback() {}
    virtual void resumePlayback() {}
    // The position and the duration of the playing item.
    virtual void updatePosition(std::chrono::milliseconds, std::chrono::milliseconds) {}
    // Tells the trackers that playback stopped.
    virtual QCoro::Task<void> stopPlayback() { co_return; }
    // A manual watched or unwatched mark, for every tracker.
    virtual QCoro::Task<void> markWatched(MediaItem, std::shared_ptr<MediaServerClient>) { co_return; }
    virtual QCoro::Task<void> markUnwatched(MediaItem, std::shared_ptr<MediaServerClient>) { co_return; }
    // Drops the requests in flight.
    virtual void cancelInFlight() {}
};

} // namespace zorvan
