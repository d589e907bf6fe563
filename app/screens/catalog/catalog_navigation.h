#pragma once

#include "app/models/catalog/catalog_item.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QQuickItem;

namespace zorvan {

class AppContext;

// The address a catalogue source gave (a trailer, a link to a site, a
// streaming page) when it may be handed to the browser: an http or https URL
// with a host. Anything else gives none: text that does not parse, a relative
// address, no scheme, file:, javascript:, mailto:, data: or the scheme of an
// application. The text is taken as it is (callers trim where they must).
std::optional<QUrl> externalCatalogUrl(const QString &text);

// Whether the application of `from` has a page for a catalogue entry.
bool canNavigateToCatalogItem(QQuickItem *from);

// Pushes the page of `item` over `from` and completes once that page is
// closed; pages opened from such a page stack over it. Without a page for
// catalogue entries (or once `from` is gone) nothing opens and it is logged.
QCoro::Task<void> navigateToCatalogItem(AppContext &app, QQuickItem *from, CatalogItem item);

} // namespace zorvan
