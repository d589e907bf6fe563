/*
 * Opens the four list pages: each push function builds a new environment and a screen state on top
 * of it, then hands both, with the page's QML path, to pushScreenPage() and returns its task.
 * registerListPageRoutes() ties the same functions to route names, so a direct call and a named
 * route take one path.
 */
#include "app/screens/lists/list_pages.h"

#include "app/media/media_log.h"
#include "app/navigation/navigator.h"
#include "app/navigation/screen_page.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/lists/collection_detail_screen.h"
#include "app/screens/lists/hub_detail_screen.h"
#include "app/screens/lists/list_page_environments.h"
#include "app/screens/playlist/playlist_detail_screen.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

QCoro::Task<QVariant> pushCollectionDetail(AppContext &context, QQuickItem *from, MediaItem collection)
{
    // Made before the state, whose constructor takes a reference to it; neither gets a parent
    // here, and both pointers go to pushScreenPage() below.
    auto *environment = new ContextDetailPageEnvironment(context);
    auto *state = new CollectionDetailScreenState(*environment, std::move(collection));
    return pushScreenPage(from, QStringLiteral("lists/CollectionDetailScreen.qml"), state, environment, lcMedia());
}

QCoro::Task<QVariant> pushPlaylistDetail(AppContext &context, QQuickItem *from, MediaPlaylist playlist)
{
    auto *environment = new ContextDetailPageEnvironment(context);
    // The playlist is this function's own by-value parameter, so it can be moved into the state
    // and must not be read afterwards.
    auto *state = new PlaylistDetailScreenState(*environment, std::move(playlist));
    return pushScreenPage(from, QStringLiteral("playlist/PlaylistDetailScreen.qml"), state, environment, lcMedia());
}

QCoro::Task<QVariant> pushActorMedia(AppContext &context, QQuickItem *from, ActorMediaRequest request)
{
    auto *environment = new ContextDetailPageEnvironment(context);
    auto *state = new ActorMediaScreenState(*environment, std::move(request));
    return pushScreenPage(from, QStringLiteral("lists/ActorMediaScreen.qml"), state, environment, lcMedia());
}

QCoro::Task<QVariant> pushHubDetail(AppContext &context, QQuickItem *from, HubDetailRequest request)
{
    auto *environment = new ContextDetailPageEnvironment(context);
    auto *state = new HubDetailScreenState(*environment, std::move(request));
    return pushScreenPage(from, QStringLiteral("lists/HubDetailScreen.qml"), state, environment, lcMedia());
}

void registerListPageRoutes(ScreenRoutes &routes)
{
    // The type argument names the request that the push function beside it takes as its third
    // parameter.
    routes.add<ActorMediaRequest>(screen_route::actorMedia, &pushActorMedia);
    routes.add<MediaItem>(screen_route::collectionDetail, &pushCollectionDetail);
    routes.add<HubDetailRequest>(screen_route::hubDetail, &pushHubDetail);
    routes.add<MediaPlaylist>(screen_route::playlistDetail, &pushPlaylistDetail);
}

} // namespace zorvan
