/*
 * Tells the two dialects apart from one JSON object, by product name first and by a telltale key
 * second; a null result means undecided, not failed.
 */
#include "app/media/media_browser_dialect.h"

namespace zorvan {

std::optional<MediaBrowserDialect> detectDialectFromPublicSystemInfo(const Json &info)
{
    if (!info.is_object())
        return std::nullopt;
    const auto product = info.find("ProductName");
    // The type check keeps a null or numeric ProductName from reaching the string read; such a
    // value falls through to the key test.
    if (product != info.end() && product->is_string()) {
        const QString name = QString::fromStdString(product->get<std::string>()).toLower();
        if (name.contains(QLatin1String("jellyfin")))
            return MediaBrowserDialect::jellyfin;
        if (name.contains(QLatin1String("emby")))
            return MediaBrowserDialect::emby;
    }
    if (info.contains("RemoteAddresses"))
        return MediaBrowserDialect::emby;
    return std::nullopt;
}

} // namespace zorvan
