#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/media/items/media_item.h"
#include "app/media/loading/library_query.h"
#include "app/media/playback/playback_types.h"
#include "app/services/jellyfin/jellyfin_mappers.h"
#include "app/services/servers/media_browser_paths.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/http/failover_http_client.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class ApiCache;
class DeviceIdentityService;
class HttpStreamClient;
class PlexImageCacheManager;
class PreferenceServices;
namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

// What every Jellyfin and Emby client of a process is made with. Pointers
// must outlive the clients.
struct JellyfinClientEnvironment
{
    // Names the device towards the server; "Zorvan" when null or nameless.
    DeviceIdentityService *identity = nullptr;
    // The one response cache of every Jellyfin and Emby client (null: none yet).
    std::function<std::shared_ptr<ApiCache>()> cache;
    // Preference-backed state of a client (favourite live TV channels).
    PreferenceServices *preferences = nullptr;
    // The transport of the client's requests and probes; a new platform client when empty.
    std::function<std::shared_ptr<HttpStreamClient>()> makeTransport;
    // The version sent to servers; the build's when empty.
    QString clientVersion;
    // The texts of hub titles, filters and sort options; the base texts when null.
    i18n::LocaleSettings *locale = nullptr;
    // The shared image cache trickplay sheets are fetched ahead into (null: they are not).
    PlexImageCacheManager *imageCache = nullptr;
};

// How the listings of a Jellyfin or Emby client are sent. A call retried
// after connection errors, all of it within the deadline.
struct JellyfinRetryBudget
{
    qint64 deadlineMs = 0;
    QString operation; // names the call in the budget's error
};
// How one rows fetch is sent.
struct JellyfinItemsFetch
{
    QPointer<AbortController> abort;
    std::optional<JellyfinRetryBudget> retry;
    std::optional<qint64> timeoutMs; // the HTTP client's default when none
    bool allowEndpointFailover = true;
    HubFetchDiagnostics *diagnostics = nullptr; // marked by a safe fetch that failed
};

// The request plumbing of a Jellyfin or Emby client, as its member objects
// (the playback side, the lists, the live TV side...) reach it: the
// connection in use, the HTTP verbs, the response cache, the item reads and
// the mapping of rows to items. The client implements it. UI thread only.
class JellyfinRequests
{
public:
    virtual ~JellyfinRequests() = default;

    // The connection in use; replaced as a whole after an endpoint switch or
    // changed user facts, so an operation keeps the value it read.
    virtual JellyfinConnection connection() const = 0;
    virtual MediaBrowserDialect dialect() const = 0;
    // "Jellyfin" or "Emby", for messages and log lines.
    virtual QString dialectWord() const = 0;
    virtual MediaBackend backend() const = 0;
    virtual QString serverName() const = 0;
    // The connection id, under which the item metadata rows are kept.
    virtual QString scopedServerId() const = 0;
    virtual const MediaBrowserPaths &paths() const = 0;
    virtual FailoverHttpClient &http() const = 0;
    virtual const JellyfinClientEnvironment &environment() const = 0;
    // The cache scope of this user: the connection id.
    virtual QString userScope() const = 0;
    // The shared response cache; a StateError when the environment has none.
    virtual ApiCache &responseCache() const = 0;
    // The current translations: the locale's, else the base texts.
    virtual const i18n::Translations &_texts() const = 0;

    // A GET through the failover client (a GET may move to another endpoint).
    virtual QCoro::Task<MediaServerResponse> _get(QString path, QueryParameters query = {},
                                                  MediaServerRequestOptions options = {},
                                                  bool allowFailover = true) = 0;
    // _get, a status of 400 or more raised, the decoded JSON body (a null
    // value for an empty or non-JSON body).
    virtual QCoro::Task<JsonValue> _getJson(QString path, QueryParameters query = {},
                                            MediaServerRequestOptions options = {}) = 0;
    // POST and DELETE never fail over; a status of 400 or more raises.
    virtual QCoro::Task<MediaServerResponse> _post(QString path, QueryParameters query = {}, RequestBody body = {},
                                                   MediaServerRequestOptions options = {}) = 0;
    virtual QCoro::Task<MediaServerResponse> _delete(QString path, QueryParameters query = {},
                                                     MediaServerRequestOptions options = {}) = 0;
    // The row fields of a listing with the ones this dialect adds.
    virtual QString _withDialectRowFields(const QString &fields) const = 0;
    // The rows of a listing; every failure reaches the caller.
    virtual QCoro::Task<QList<JsonValue>> _fetchItemsArray(QString path, QueryParameters query,
                                                           JellyfinItemsFetch fetch = {}) = 0;
    // The rows of a listing; a failure other than a cancellation is logged and gives none.
    virtual QCoro::Task<QList<JsonValue>> _safeFetchItemsArray(QString path, QueryParameters query,
                                                               JellyfinItemsFetch fetch = {}) = 0;
    // One page of items; a failure is logged and reaches the caller.
    virtual QCoro::Task<LibraryPage<MediaItem>> _safeFetchMediaPage(QString path, QueryParameters query,
                                                                    QPointer<AbortController> abort, int offset,
                                                                    int limit, bool singlePage = false) = 0;

    // One item; concurrent calls for one id share a request.
    virtual QCoro::Task<std::optional<MediaItem>> fetchItem(QString itemId) = 0;
    // The cached copy of the item when it is under 300 s old (no request); else fetchItem.
    virtual QCoro::Task<std::optional<MediaItem>> fetchItemFreshCacheFirst(QString itemId) = 0;

    // A new absolutizer from the current base URL and token.
    virtual JellyfinImageAbsolutizer _absolutizer() const = 0;
    virtual std::optional<QString> _absolutizeImagePath(const std::optional<QString> &path) const = 0;
    // `url` with the token as "api_key" when it is relative or on one of the
    // connection's own origins; other URLs unchanged, without the token.
    virtual QString _withApiKey(const QString &url) const = 0;
    // An item of this server from one row; none for a row without an Id.
    template <JsonTree V>
    std::optional<MediaItem> _mapItem(const V &record) const;
    // _mapItem over a list in order, rows without an item dropped.
    template <JsonTree V>
    QList<MediaItem> _mapItems(const V &records) const;
    template <JsonTree V>
    QList<MediaItem> _mapItems(const QList<V> &records) const;
};

template <JsonTree V>
std::optional<MediaItem> JellyfinRequests::_mapItem(const V &record) const
{
    const JellyfinImageAbsolutizer absolutizer = _absolutizer();
    const JellyfinConnection current = connection();
    std::optional<JellyfinMediaItem> item = JellyfinMappers::mediaItem(record, &absolutizer, current.dialect,
                                                                       current.serverMachineId, current.serverName);
    if (!item)
        return std::nullopt;
    return MediaItem(std::move(*item));
}

template <JsonTree V>
QList<MediaItem> JellyfinRequests::_mapItems(const V &records) const
{
    const JellyfinImageAbsolutizer absolutizer = _absolutizer();
    const JellyfinConnection current = connection();
    // A decoded page is mapped through borrowed values, a large one in parts side by side.
    if constexpr (std::is_same_v<V, JsonValue>) {
        return JellyfinMappers::mediaItems(records, &absolutizer, current.dialect, current.serverMachineId,
                                           current.serverName);
    } else {
        QList<MediaItem> items;
        json_view::forEachElement(records, [&](const V &record) {
            std::optional<JellyfinMediaItem> item = JellyfinMappers::mediaItem(
                    record, &absolutizer, current.dialect, current.serverMachineId, current.serverName);
            if (item)
                items.append(MediaItem(std::move(*item)));
        });
        return items;
    }
}

template <JsonTree V>
QList<MediaItem> JellyfinRequests::_mapItems(const QList<V> &records) const
{
    const JellyfinImageAbsolutizer absolutizer = _absolutizer();
    const JellyfinConnection current = connection();
    if constexpr (std::is_same_v<V, JsonValue>) {
        return JellyfinMappers::mediaItems(records, &absolutizer, current.dialect, current.serverMachineId,
                                           current.serverName);
    } else {
        QList<MediaItem> items;
        items.reserve(records.size());
        for (const V &record : records) {
            std::optional<JellyfinMediaItem> item = JellyfinMappers::mediaItem(
                    record, &absolutizer, current.dialect, current.serverMachineId, current.serverName);
            if (item)
                items.append(MediaItem(std::move(*item)));
        }
        return items;
    }
}

} // namespace zorvan
