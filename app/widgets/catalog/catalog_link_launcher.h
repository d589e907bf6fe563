#pragma once

#include "app/models/catalog/catalog_item.h"

namespace zorvan {

class UrlLauncher;

// Opens a catalog entry's link (its service page, a streaming page, a
// trailer) in the browser through `launcher`, only when it is an https
// address with a host; any other is refused with a log line. True when the
// launcher opened it.
bool openCatalogLink(UrlLauncher &launcher, const QString &url);
inline bool openCatalogLink(UrlLauncher &launcher, const CatalogLink &link)
{
    return openCatalogLink(launcher, link.url);
}

} // namespace zorvan
