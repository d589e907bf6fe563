/*
 * Turns a watch-state event into a snapshot and lays a snapshot over an item.
 */
#include "app/services/watch_state_resolver.h"

namespace zorvan {

MediaItem WatchStateSnapshot::apply(const MediaItem &item) const
{
    if (!setsAnything())
        return item;
    // One copy for the watch mark and the offset together.
    MediaItem::Changes changes = watched ? item.watchedFlagChanges(*watched) : MediaItem::Changes{};
    // Set after the watch mark, so the snapshot's offset replaces one from watchedFlagChanges. The
    // separate flag lets an empty offset count as a value.
    if (hasViewOffset)
        changes.viewOffsetMs = viewOffset;
    return item.copyWith(changes);
}

WatchStateSnapshot WatchStateResolver::fromEvent(const WatchStateEvent &event)
{
    switch (event.changeType) {
    case WatchStateChangeType::watched:
        return WatchStateSnapshot::watchedState();
    case WatchStateChangeType::unwatched:
        return WatchStateSnapshot::unwatchedState();
    case WatchStateChangeType::progressUpdate:
        // Progress that completes the item becomes a full watched mark, and its offset is dropped.
        if (event.isNowWatched == true)
            return WatchStateSnapshot::watchedState();
        return {std::nullopt, event.viewOffset.has_value(), event.viewOffset};
    case WatchStateChangeType::removedFromContinueWatching:
        break;
    }
    return WatchStateSnapshot::nothingKnown();
}

} // namespace zorvan
