/*
 * Opens the detail page of a catalogue entry through the screen routes reachable from an element,
 * and lets callers ask beforehand whether such a page is registered.
 */
#include "app/catalog/screens/catalog_navigation.h"

#include "app/catalog/services/catalog_log.h"
#include "app/navigation/screen_routes.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>
#include <QQuickItem>

namespace zorvan {

bool canNavigateToCatalogItem(QQuickItem *from)
{
    // A null element has no routes, so the answer is false rather than a failed lookup.
    const ScreenRoutes *routes = from ? screenRoutesOf(from) : nullptr;
    return routes && routes->contains(screen_route::catalogItemDetail);
}

QCoro::Task<void> navigateToCatalogItem(AppContext &app, QQuickItem *from, CatalogItem item)
{
    QPointer<QQuickItem> context(from);
    if (!canNavigateToCatalogItem(context)) {
        appLogger(lcCatalog())
                .warning(QStringLiteral("No page to open the catalog entry %1 in").arg(item.identityKey()));
        co_return;
    }
    co_await openScreenRoute(screen_route::catalogItemDetail, app, context.data(), std::move(item));
}

} // namespace zorvan
