/*
 * Decides whether a catalogue link may go to the browser, and hands it over if so. openCatalogLink
 * trims the text, and the launcher receives the parsed URL, not the original text.
 */
#include "app/catalog/widgets/catalog_link_launcher.h"

#include "app/catalog/services/catalog_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/update_notice.h"

namespace zorvan {

std::optional<QUrl> externalCatalogUrl(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Strict parsing rejects malformed text, where the tolerant default would try to repair it.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    // QUrl stores the scheme in lower case, so "HTTPS" passes this exact comparison too.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool openCatalogLink(UrlLauncher &launcher, const QString &url)
{
    const std::optional<QUrl> address = externalCatalogUrl(url.trimmed());
    if (!address) {
        appLogger(lcCatalog()).warning(QStringLiteral("Catalog link not opened: not an http or https address"));
        return false;
    }
    return launcher.launch(*address);
}

} // namespace zorvan
