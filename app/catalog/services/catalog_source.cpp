#include "app/catalog/services/catalog_source.h"

namespace zorvan {

std::optional<CatalogHubStyle> catalogHubStyleFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return enumFromName<CatalogHubStyle>(*text);
}

void WatchlistChangeNotifier::dispose()
{
    DisposableChangeNotifier::dispose();
    disconnect();
}

} // namespace zorvan
