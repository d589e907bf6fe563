/*
 * Reduces a live event or a list of queued offline actions to one snapshot, which can then be
 * applied to an item. Both sources follow the same rule: progress that counts as watched becomes
 * the full watched state, while other progress sets just the offset and leaves the flag alone.
 */
#include "app/services/watch/watch_state_resolver.h"

#include "app/database/tables.h"

namespace zorvan {

MediaItem WatchStateSnapshot::apply(const MediaItem &item) const
{
    // With nothing to set, the item is returned unpatched.
    if (!setsAnything())
        return item;
    // One copy for the watch mark and the offset together.
    MediaItem::Changes changes = watched ? item.watchedFlagChanges(*watched) : MediaItem::Changes{};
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
        // The watched state also sets the offset to 0, so the position carried by this event is
        // dropped.
        if (event.isNowWatched == true)
            return WatchStateSnapshot::watchedState();
        return {std::nullopt, event.viewOffset.has_value(), event.viewOffset};
    case WatchStateChangeType::removedFromContinueWatching:
        break;
    }
    return WatchStateSnapshot::nothingKnown();
}

WatchStateSnapshot WatchStateResolver::fromActions(const std::vector<db::OfflineWatchProgressItem> &actions)
{
    const db::OfflineWatchProgressItem *newest = nullptr;
    for (const db::OfflineWatchProgressItem &action : actions) {
        if (action.actionType != u"watched" && action.actionType != u"unwatched" && action.actionType != u"progress")
            continue;
        // The strict comparison keeps the first of equals: update times 5, 9, 9 select the second
        // action.
        if (!newest || action.updatedAt > newest->updatedAt)
            newest = &action;
    }
    if (!newest)
        return WatchStateSnapshot::nothingKnown();
    if (newest->actionType == u"watched")
        return WatchStateSnapshot::watchedState();
    if (newest->actionType == u"unwatched")
        return WatchStateSnapshot::unwatchedState();
    if (newest->shouldMarkWatched)
        return WatchStateSnapshot::watchedState();
    // A progress action without an offset gives a snapshot that sets nothing, and apply() then
    // leaves the item as it was.
    return {std::nullopt, newest->viewOffset.has_value(), newest->viewOffset};
}

} // namespace zorvan
