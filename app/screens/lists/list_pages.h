#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/screens/lists/actor_media_screen.h"
#include "app/widgets/hubs/browse_navigation.h"

#include <QCoroTask>
#include <QVariant>

class QQuickItem;

namespace zorvan {

class AppContext;
class Navigator;
class ScreenRoutes;

// The list pages pushed on the navigator nearest to `from`, each over its own
// environment of the context; each completes with the page's result (true
// after the page deleted its subject).
QCoro::Task<QVariant> pushCollectionDetail(AppContext &context, QQuickItem *from, MediaItem collection);
QCoro::Task<QVariant> pushPlaylistDetail(AppContext &context, QQuickItem *from, MediaPlaylist playlist);
QCoro::Task<QVariant> pushActorMedia(AppContext &context, QQuickItem *from, ActorMediaRequest request);
QCoro::Task<QVariant> pushHubDetail(AppContext &context, QQuickItem *from, HubDetailRequest request);

// Registers the list pages other screens open by name: the person page
// (screen_route::actorMedia), the collection, the playlist and the hub pages.
void registerListPageRoutes(ScreenRoutes &routes);

} // namespace zorvan
