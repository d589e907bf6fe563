#pragma once

#include "app/catalog/services/catalog_source.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace zorvan {

// A catalogue source that also serves ready-made hubs of its own discovery
// home (besides its rows). Found on a source by dynamic_cast. UI thread only.
class CatalogHubSource
{
public:
    CatalogHubSource() = default;
    CatalogHubSource(const CatalogHubSource &) = delete;
    CatalogHubSource &operator=(const CatalogHubSource &) = delete;
    virtual ~CatalogHubSource() = default;

    // The home hubs, each with its first page, in the service's order; hubs
    // without an entry left out.
    virtual QCoro::Task<QList<CatalogHub>> fetchHubs() = 0;
    // A page of one hub of the last fetchHubs; an unknown hub gives an empty page.
    virtual QCoro::Task<CatalogPage> fetchHub(QString hubKey, int limit, int page = 1) = 0;
};

} // namespace zorvan
