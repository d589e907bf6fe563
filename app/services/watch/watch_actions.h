#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>

#include <memory>

namespace zorvan {

class MediaServerClient;
class OfflineWatchMarks;
class ProviderExtensions;
class WatchedMarkMirror;
class WatchStateNotifier;

ZORVAN_ENUM(WatchMarkOutcome, marked, queuedOffline, skipped)

// What the watch actions reach: the clients of the servers, the offline
// queue, the app's watch-state broadcast and the trackers. `offlineWatch` and
// `trackers` may be null (nothing queued, no tracker told).
struct WatchActionsContext
{
    const ProviderExtensions &servers;
    OfflineWatchMarks *offlineWatch = nullptr;
    WatchStateNotifier &notifier;
    WatchedMarkMirror *trackers = nullptr;
};

// The mark watched, mark unwatched and remove-from-continue-watching actions
// of the item menus and the detail screen: on the server when it can be
// reached, queued for the offline sync otherwise, and always published.
class WatchActions
{
public:
    // Offline with a server id: queued (queuedOffline). Else with a client
    // for the item's server: sent, published, the trackers told (marked).
    // Else skipped. Server errors reach the caller.
    static QCoro::Task<WatchMarkOutcome> setWatched(WatchActionsContext context, MediaItem item, bool isOffline,
                                                    bool watched);
    // Fails with NoClientAvailableException when the item's server has no client.
    static QCoro::Task<void> removeFromContinueWatching(WatchActionsContext context, MediaItem item);
};

} // namespace zorvan
