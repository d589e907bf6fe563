/*
 * Opens media items through the card environment and hub listings through the screen routes.
 * Opening an item is awaited and gives a result, while a hub page runs as a detached task that
 * reports nothing back to the caller.
 */
#include "app/widgets/hubs/browse_navigation.h"

#include "app/navigation/screen_routes.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

namespace {

QCoro::Task<void> openHubPage(AppContext &app, QPointer<QQuickItem> context, HubDetailRequest request)
{
    // A context destroyed by now completes the task with no page opened.
    if (context)
        co_await openScreenRoute(screen_route::hubDetail, app, context.data(), std::move(request));
}

} // namespace

QCoro::Task<MediaNavigationResult> NavigatorBrowseNavigation::navigateToMediaItem(QQuickItem *context, MediaItem item,
                                                                                  MediaNavigationOptions options)
{
    Q_UNUSED(context);
    QPointer<MediaCardEnvironment> cards = m_cards;
    if (!cards)
        co_return MediaNavigationResult::unsupported; // nothing to open it with
    const MediaNavigationResult result = co_await cards->navigateToMediaItem(std::move(item), std::move(options));
    co_return result;
}

void NavigatorBrowseNavigation::openHubDetail(QQuickItem *context, HubDetailRequest request)
{
    // The message names this operation if the detached task fails.
    runDetached(openHubPage(m_app, context, std::move(request)), QStringLiteral("Opening a hub page failed"));
}

} // namespace zorvan
