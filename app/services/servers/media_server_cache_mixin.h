#pragma once

#include "app/services/servers/api_cache.h"
#include "app/services/services_log.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zorvan {

// The body of a response as the cache sees it: a JSON object to keep, or the
// name of what else it was (none for no body).
struct CacheableBody
{
    std::optional<Json> object;
    std::optional<QString> otherTypeName;
};

// The body of a media-server answer as the cache keeps it: a JSON object as
// the system's own tree; a list, a text or another value only by its kind's name.
CacheableBody cacheableBody(const MediaServerResponse &response);

// One fetch that the response cache can back. A Response type provides, found
// by argument-dependent lookup, `throwIfHttpError(const Response &)` (a status
// of 400 or more raises) and `cacheableBody(const Response &)`.
template <typename T, typename Response>
struct CachedFetch
{
    QString path; // the cache key within the scope
    std::function<QCoro::Task<Response>()> networkCall;
    std::function<T(const Json &cached)> cacheParser;
    std::function<T(const Response &response)> responseParser;
};

namespace cache_backed {

// Stores an object body under (scope, path); never fails.
template <typename Response>
QCoro::Task<void> putCacheResponse(ApiCache &cache, QString scope, QString path, CacheableBody body)
{
    if (!body.object) {
        if (body.otherTypeName)
            appLogger(lcCache()).warning(QStringLiteral("Unexpected response type for ") + path + QStringLiteral(": ")
                                         + *body.otherTypeName);
        co_return;
    }
    try {
        co_await cache.put(scope, path, std::move(*body.object));
    } catch (...) {
        appLogger(lcCache()).warning(QStringLiteral("Cache write failed for ") + path,
                                     errorText(std::current_exception()));
    }
}

template <typename T, typename Response>
QCoro::Task<T> fromNetwork(ApiCache &cache, QString scope, const CachedFetch<T, Response> &fetch)
{
    Response response = co_await fetch.networkCall();
    throwIfHttpError(response);
    T result = fetch.responseParser(response);
    co_await putCacheResponse<Response>(cache, scope, fetch.path, cacheableBody(response));
    co_return result;
}

// Network first; when that fails (the response parser included) and the
// predicate, if any, allows it, the cached copy whatever its age. Without a
// row the network error is raised as it was.
template <typename T, typename Response>
QCoro::Task<T> fetchWithCacheFallback(ApiCache &cache, QString scope, CachedFetch<T, Response> fetch,
                                      std::function<bool(const std::exception_ptr &)> shouldFallback = {})
{
    std::exception_ptr failure;
    try {
        co_return co_await fromNetwork(cache, scope, fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (shouldFallback && !shouldFallback(failure))
        std::rethrow_exception(failure);
    appLogger(lcCache()).warning(QStringLiteral("Network request failed for ") + fetch.path
                                         + QStringLiteral(", trying cache"),
                                 errorText(failure));
    const std::optional<Json> cached = co_await cache.get(scope, fetch.path);
    if (!cached)
        std::rethrow_exception(failure);
    co_return fetch.cacheParser(*cached);
}

// The cached copy when there is one (no request is sent); else the network,
// whose errors reach the caller.
template <typename T, typename Response>
QCoro::Task<T> fetchWithCacheFirst(ApiCache &cache, QString scope, CachedFetch<T, Response> fetch)
{
    const std::optional<Json> cached = co_await cache.get(scope, fetch.path);
    if (cached)
        co_return fetch.cacheParser(*cached);
    co_return co_await fromNetwork(cache, scope, fetch);
}

} // namespace cache_backed

// The cache-backed fetches of a media-server client: its response cache and
// the scope its rows live under come from the client.
template <typename Response>
class MediaServerCacheMixin
{
public:
    virtual ~MediaServerCacheMixin() = default;

protected:
    virtual ApiCache &responseCache() const = 0;
    virtual QString responseCacheScope() const = 0;

    // `cacheScope` replaces the client's scope for this fetch.
    template <typename T>
    QCoro::Task<T> fetchWithCacheFallback(CachedFetch<T, Response> fetch, std::optional<QString> cacheScope = {},
                                          std::function<bool(const std::exception_ptr &)> shouldFallback = {})
    {
        return cache_backed::fetchWithCacheFallback(responseCache(), cacheScope.value_or(responseCacheScope()),
                                                    std::move(fetch), std::move(shouldFallback));
    }

    template <typename T>
    QCoro::Task<T> fetchWithCacheFirst(QString cacheScope, CachedFetch<T, Response> fetch)
    {
        return cache_backed::fetchWithCacheFirst(responseCache(), std::move(cacheScope), std::move(fetch));
    }
};

} // namespace zorvan
