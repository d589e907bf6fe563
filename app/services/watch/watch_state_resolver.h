#pragma once

#include "app/media/events/watch_state_notifier.h"
#include "app/media/items/media_item.h"

#include <optional>
#include <vector>

namespace zorvan::db {
struct OfflineWatchProgressItem;
}

namespace zorvan {

// What is known about an item's watched state: a watched flag to set (or none)
// and a resume offset to set (or none).
struct WatchStateSnapshot
{
    std::optional<bool> watched;
    bool hasViewOffset = false;
    std::optional<qint64> viewOffset; // ms

    static WatchStateSnapshot watchedState() { return {true, true, 0}; }
    static WatchStateSnapshot unwatchedState() { return {false, true, 0}; }
    static WatchStateSnapshot nothingKnown() { return {}; }

    // A snapshot that sets neither the flag nor an offset is no patch.
    bool setsAnything() const { return watched.has_value() || hasViewOffset; }
    // The item with the watched flag set (withWatchedFlag) and then the offset.
    MediaItem apply(const MediaItem &item) const;

    friend bool operator==(const WatchStateSnapshot &, const WatchStateSnapshot &) = default;
};

class WatchStateResolver
{
public:
    static WatchStateSnapshot fromEvent(const WatchStateEvent &event);
    // The newest of the item's queued "watched", "unwatched" and "progress"
    // actions (by update time; the earlier listed one wins a tie).
    static WatchStateSnapshot fromActions(const std::vector<db::OfflineWatchProgressItem> &actions);
};

} // namespace zorvan
