/*
 * Trims surrounding spaces and parses strictly, so a malformed address becomes an invalid URL
 * instead of being repaired, then hands it to launchHttpsAddress.
 */
#include "app/widgets/catalog/catalog_link_launcher.h"

#include "app/services/catalog/catalog_log.h"
#include "app/widgets/dialogs/update_notice.h"

#include <QUrl>

namespace zorvan {

bool openCatalogLink(UrlLauncher &launcher, const QString &url)
{
    return launchHttpsAddress(launcher, QUrl(url.trimmed(), QUrl::StrictMode), lcCatalog(),
                              QStringLiteral("Catalog link"));
}

} // namespace zorvan
