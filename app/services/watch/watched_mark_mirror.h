#pragma once

#include "app/media/items/media_item.h"

#include <QCoroTask>

#include <memory>

namespace zorvan {

class MediaServerClient;

// Where a watched or unwatched mark made here (a menu, the offline sync) is
// mirrored beyond the media server: the trackers. The watch actions and the
// downloads' sync reach it through this, so they do not depend on the trackers.
class WatchedMarkMirror
{
public:
    virtual ~WatchedMarkMirror() = default;

    virtual QCoro::Task<void> markWatched(MediaItem item, std::shared_ptr<MediaServerClient> client) = 0;
    virtual QCoro::Task<void> markUnwatched(MediaItem item, std::shared_ptr<MediaServerClient> client) = 0;
    // Replays the marks that failed and wait in a queue (start-up, resume, network back).
    virtual void flushWriteQueue() = 0;
};

} // namespace zorvan
