/*
 * Tells listeners that collections or playlists changed, without saying which one. Both kinds
 * travel through one notifier as an enum value, and each listen method filters for its own kind,
 * so a playlist change never wakes a collection listener.
 */
#pragma once

#include "app/utils/base_notifier.h"
#include "app/utils/enum_traits.h"

#include <functional>

namespace zorvan {

ZORVAN_ENUM(LibraryRefreshType, collections, playlists)

// The application context's broadcast that collection or playlist membership changed.
class LibraryRefreshNotifier : public BaseNotifier<LibraryRefreshType>
{
public:
    void notifyCollectionsChanged() { notify(LibraryRefreshType::collections); }
    void notifyPlaylistsChanged() { notify(LibraryRefreshType::playlists); }

    [[nodiscard]] NotifierSubscription listenCollections(std::function<void()> listener)
    {
        return listenTo(LibraryRefreshType::collections, std::move(listener));
    }
    [[nodiscard]] NotifierSubscription listenPlaylists(std::function<void()> listener)
    {
        return listenTo(LibraryRefreshType::playlists, std::move(listener));
    }

private:
    NotifierSubscription listenTo(LibraryRefreshType type, std::function<void()> listener)
    {
        // Both lambdas capture by value because they outlive this call; the second drops the enum
        // value, already settled by the filter.
        return listenWhere([type](LibraryRefreshType t) { return t == type; },
                           [listener = std::move(listener)](LibraryRefreshType) { listener(); });
    }
};

} // namespace zorvan
