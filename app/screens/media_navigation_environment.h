#pragma once

#include "app/media/items/media_file_info.h"
#include "app/navigation/media_navigation_helper.h"
#include "app/navigation/video_player_route.h"
#include "app/widgets/cards/context_media_card_environment.h"

#include <QQuickItem>

#include <functional>

namespace zorvan {

class AppContext;

// What the item navigation of a screen is made with beyond the context.
struct MediaNavigationSetup
{
    VideoPlayerPageFactory playerPages;
    std::function<QCoro::Task<void>(QQuickItem *, MediaFileInfo, QString)> presentFileInfo;
    // The main screen's library switch; without one, that of the main screen
    // registered with the profile navigation.
    std::function<void(const QString &libraryGlobalKey)> selectLibrary;
    std::function<QCoro::Task<void>(CatalogItem entry)> openCatalogItem;
};

// The destinations of the running application for items activated on the
// screen of `anchor`: the two settings (none before the settings exist), the
// detail route, the player, the collection and playlist pages, the album and
// artist pages, and a track played inside its album.
MediaNavigationHooks contextMediaNavigationHooks(AppContext &app, QQuickItem *anchor, MediaNavigationSetup setup = {});

// What the cards of a screen open and show, the same on every screen that
// shows cards: an activated card goes through the item navigation above, its
// details through the detail route, its menu is the item menu, its notices
// are snack bars. Each is made for the item `view` gives when a card asks
// (the view may come after the cards' environment); nothing opens once it is
// gone.
ContextMediaCardEnvironment::Hooks mediaCardHooks(AppContext &app, std::function<QQuickItem *()> view);

} // namespace zorvan
