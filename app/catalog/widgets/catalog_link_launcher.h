#pragma once

#include "app/catalog/core/catalog_item.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace zorvan {

class UrlLauncher;

// The address a catalogue source gave (a trailer, a link to a site, a
// streaming page) when it may be handed to the browser: an http or https URL
// with a host. Anything else gives none: text that does not parse, a relative
// address, no scheme, file:, javascript:, mailto:, data: or the scheme of an
// application. The text is taken as it is (callers trim where they must).
// The one check every catalogue link passes before it is opened.
std::optional<QUrl> externalCatalogUrl(const QString &text);

// Opens a catalog entry's link (its service page, a streaming page, a
// trailer) in the browser through `launcher`, only when externalCatalogUrl
// takes it (surrounding spaces trimmed); any other is refused with a log
// line. True when the launcher opened it.
bool openCatalogLink(UrlLauncher &launcher, const QString &url);
inline bool openCatalogLink(UrlLauncher &launcher, const CatalogLink &link)
{
    return openCatalogLink(launcher, link.url);
}

} // namespace zorvan
