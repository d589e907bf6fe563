#include "app/services/watch_state_resolver.h"

namespace zorvan {

MediaItem WatchStateSnapshot::apply(const MediaItem &item) const
{
    MediaItem out = watched ? item.withWatchedFlag(*watched) : item;
    if (hasViewOffset)
        out = out.copyWith({.viewOffsetMs = viewOffset});
    return out;
}

WatchStateSnapshot WatchStateResolver::fromEvent(const WatchStateEvent &event)
{
    switch (event.changeType) {
    case WatchStateChangeType::watched:
        return WatchStateSnapshot::watchedState();
    case WatchStateChangeType::unwatched:
        return WatchStateSnapshot::unwatchedState();
    case WatchStateChangeType::progressUpdate:
        if (event.isNowWatched == true)
            return WatchStateSnapshot::watchedState();
        return {std::nullopt, event.viewOffset.has_value(), event.viewOffset};
    case WatchStateChangeType::removedFromContinueWatching:
        break;
    }
    return WatchStateSnapshot::nothingKnown();
}

} // namespace zorvan
