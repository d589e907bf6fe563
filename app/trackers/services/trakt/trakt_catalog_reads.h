#pragma once

#include "app/trackers/core/trakt/trakt_catalog_models.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace zorvan {

class TraktClient;

// The catalog calls of a Trakt account: search, the watchlist and its
// changes, trending, popular, recommended and related titles, and the people
// of a title. Every read asks for "extended=full,images" and goes through the
// client's frame (refresh, one retry after a 401, typed failures). A body
// that is empty or not JSON, or not a list where a list is read, gives an
// empty list; a row of the wrong shape fails the whole call with TypeError.
// A part of its TraktClient, used only while the client lives.
class TraktCatalogReads
{
public:
    explicit TraktCatalogReads(TraktClient &client) : m_client(&client) {}

    // Movies and shows matching `query` (encoded as a query component, a blank as "+"), first page of 30.
    QCoro::Task<TrackerPage<TraktCatalogEntry>> searchCatalog(QString query);
    QCoro::Task<TrackerPage<TraktCatalogEntry>> getWatchlist(int limit, int page);
    QCoro::Task<TrackerPage<TraktCatalogEntry>> getTrending(TraktCatalogType type, int limit, int page);
    QCoro::Task<TrackerPage<TraktCatalogMedia>> getPopular(TraktCatalogType type, int limit, int page);
    // Not paged; titles already on the watchlist are left out.
    QCoro::Task<QList<TraktCatalogMedia>> getRecommended(TraktCatalogType type, int limit);
    // `id` is the Trakt id, slug or IMDb id of the title (one path segment).
    QCoro::Task<QList<TraktCatalogMedia>> getRelated(TraktCatalogType type, QString id);
    // Shows also name their guest stars.
    QCoro::Task<TraktPeople> getPeople(TraktCatalogType type, QString id);

    // `body`: {"movies"|"shows": [{"ids": …}, …]}. Adding accepts only 200 and 201.
    QCoro::Task<JsonValue> addToWatchlist(Json body);
    QCoro::Task<JsonValue> removeFromWatchlist(Json body);

private:
    TraktClient *m_client;
};

} // namespace zorvan
