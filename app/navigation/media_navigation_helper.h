#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/navigation/media_detail_navigation.h"
#include "app/services/settings/settings_enums.h"
#include "app/widgets/cards/media_card.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <variant>

namespace zorvan {

class CatalogItem;

// The destinations an activated item can open, given by the screen that
// shows it. Each page hook completes when its page has closed; a hook not
// given opens nothing.
struct MediaNavigationHooks
{
    // The two settings that decide between the detail page and the player;
    // none before the settings exist (both then count as play).
    std::function<std::optional<ContinueWatchingAction>()> continueWatchingAction;
    std::function<std::optional<EpisodeAction>()> episodeAction;
    // The screen that asked is still shown.
    std::function<bool()> isMounted;
    // Pushes the detail route; whether it closed with true.
    std::function<QCoro::Task<bool>(MediaDetailRouteArgs args)> openDetails;
    // Plays the item; the player route's result (none: skipped or handed to
    // an external player).
    std::function<QCoro::Task<std::optional<bool>>(MediaItem item, bool isOffline)> play;
    // The collection and playlist pages; whether they closed with true.
    std::function<QCoro::Task<bool>(MediaItem collection)> openCollection;
    std::function<QCoro::Task<bool>(MediaPlaylist playlist)> openPlaylist;
    std::function<QCoro::Task<void>(CatalogItem entry)> openCatalogItem;
    // Switches the main screen to the library of that global key; absent
    // outside the main screen.
    std::function<void(const QString &libraryGlobalKey)> selectLibrary;
    // Music pages and playback.
    std::function<QCoro::Task<void>(MediaItem artist)> openArtist;
    std::function<QCoro::Task<void>(MediaItem album)> openAlbum;
    std::function<QCoro::Task<void>(MediaItem track)> playTrackWithAlbumContext;
};

using MediaNavigationSubject = std::variant<MediaItem, MediaPlaylist>;

// The one entry every card, row, rail and page opens an item through: a
// playlist its page, a catalog entry its page, a library entry selects the
// library, and by kind the detail page, the player ("episode_action", and
// "continue_watching_action" for `playDirectly` callers), a music page or
// the collection page. Completes once what it opened has closed.
QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaNavigationHooks hooks, MediaNavigationSubject item,
                                                       MediaNavigationOptions options = {});

// Opens the item's detail page whatever its kind and the settings (a
// catalog entry its catalog page; unsupported when it cannot be decoded);
// `onRefresh` with the item when the page closed with true.
QCoro::Task<MediaNavigationResult> navigateToMediaItemDetails(MediaNavigationHooks hooks, MediaItem item,
                                                              bool isOffline = false,
                                                              std::function<void(const MediaItem &)> onRefresh = {});

} // namespace zorvan
