#pragma once

#include "app/catalog/core/plex_discover_session.h"
#include "app/media/playback/playback_types.h"
#include "app/utils/errors.h"
#include "app/utils/http/plex_hosts.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace zorvan {

// Items as the provider sent them (metadata objects).
struct PlexDiscoverPage
{
    QList<JsonValue> items;
    bool hasMore = false;
    std::optional<qint64> totalSize; // the provider's total, when it gave one
};

struct PlexDiscoverHub
{
    QString id;
    QString key; // the provider path of the hub's content
    QString title;
    std::optional<QString> style; // the provider's display style
    PlexDiscoverPage page; // the first items
};

struct PlexDiscoverSearchResult
{
    JsonValue metadata;
};

// A status outside 200..299 from the Discover provider, with the message of its
// error body ("Request failed" when it has none).
class PlexDiscoverException : public Error
{
public:
    PlexDiscoverException(int statusCode, const QString &message) : Error(message), m_statusCode(statusCode) {}
    ZORVAN_ERROR_KIND(PlexDiscoverException)
    int statusCode() const { return m_statusCode; }
    // "PlexDiscoverException(<status>): <message>"
    QString toString() const override;

private:
    int m_statusCode;
};

struct PlexDiscoverClientOptions
{
    // Names the Discover provider's origin; every request stays on it.
    PlexHosts hosts = PlexHosts::published();
    // The client that moves the bytes; a new platform client when none is given.
    std::shared_ptr<HttpStreamClient> client;
    qint64 timeoutMs = 20'000;
};

// The client of Plex's online catalogue (the Discover provider): discovery home
// hubs and their pages, the account's watchlist, catalogue search, metadata,
// related items and lookups by outside ids. Answers are the provider's
// metadata objects, unchanged. Paths are relative to the provider's origin: a
// path naming its own scheme or host is refused before anything is sent, so
// the token never leaves the provider. One client per session; UI thread only.
class PlexDiscoverClient
{
public:
    static constexpr int kHomeHubItemLimit = 25;
    static constexpr int kHomeHubFetchesAtOnce = 6;
    static constexpr int kWatchlistChunkSize = 25;

    PlexDiscoverClient(PlexDiscoverSession session, PlexDiscoverClientOptions options);
    ~PlexDiscoverClient();
    PlexDiscoverClient(const PlexDiscoverClient &) = delete;
    PlexDiscoverClient &operator=(const PlexDiscoverClient &) = delete;

    const PlexDiscoverSession &session() const { return m_session; }

    // The home hubs with their first 25 items. A hub that fails is logged and
    // left out; only when every hub fails does this fail, with the first error.
    // In TV mode the pages keep their artwork elements.
    QCoro::Task<QList<PlexDiscoverHub>> getHomeHubs(bool tvMode);
    // Up to `limit` (1..500) items of a hub.
    QCoro::Task<PlexDiscoverPage> getHub(QString hubKey, bool tvMode, int limit);
    // One page (numbered from 1) of `pageSize` (1..500) watchlist entries. A
    // provider that refuses the size as too large is asked again in chunks of 25.
    QCoro::Task<PlexDiscoverPage> getWatchlist(int pageSize, int pageNumber);
    QCoro::Task<void> setWatchlisted(QString ratingKey, bool watchlisted);
    QCoro::Task<QList<PlexDiscoverSearchResult>> search(QString query);
    // None when the provider does not know the item.
    QCoro::Task<std::optional<JsonValue>> getMetadata(QString ratingKey);
    // Empty when the provider does not know the item.
    QCoro::Task<QList<JsonValue>> getRelated(QString ratingKey);
    // Looks the item up by its IMDb id, else TMDB id, else TVDB id; none
    // without any of them (nothing is sent) or when nothing matches.
    QCoro::Task<std::optional<JsonValue>> match(ExternalIds ids);

    // Closes the HTTP client; later requests fail.
    void dispose();

private:
    struct HubFetch;

    // The decoded answer (a null value stands for an empty object), or none for
    // a 404 when `allowNotFound`.
    QCoro::Task<std::optional<JsonValue>> request(const char *method, QString path, QueryParameters query = {},
                                                  bool allowNotFound = false);
    QCoro::Task<PlexDiscoverPage> watchlistRange(qint64 start, int size);
    QCoro::Task<void> fetchHubPages(std::shared_ptr<HubFetch> fetch, bool tvMode);

    PlexDiscoverSession m_session;
    QUrl m_baseUrl;
    std::shared_ptr<HttpStreamClient> m_client;
    qint64 m_timeoutMs;
};

} // namespace zorvan
