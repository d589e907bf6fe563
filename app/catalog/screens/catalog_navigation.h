#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/widgets/catalog_link_launcher.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QQuickItem;

namespace zorvan {

class AppContext;

// Whether the application of `from` has a page for a catalogue entry.
bool canNavigateToCatalogItem(QQuickItem *from);

// Pushes the page of `item` over `from` and completes once that page is
// closed; pages opened from such a page stack over it. Without a page for
// catalogue entries (or once `from` is gone) nothing opens and it is logged.
QCoro::Task<void> navigateToCatalogItem(AppContext &app, QQuickItem *from, CatalogItem item);

} // namespace zorvan
