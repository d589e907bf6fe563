#pragma once

#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QHash>

#include <functional>
#include <memory>

namespace zorvan {

// The request plumbing of one Jellyfin or Emby client, which the client and
// its member objects reach the server through. It owns the connection in use
// (replaced as a whole by the client), the failover HTTP client and the
// environment; it sends the requests, fetches and maps item listings, and
// reads single items: one request per item id at a time, each answer written
// to the response cache and read back when the network fails. The client's
// life guard keeps a finished item read from touching it after the client is
// gone. UI thread only.
class JellyfinServerAccess final : public JellyfinRequests
{
public:
    JellyfinServerAccess(JellyfinConnection connection, JellyfinClientEnvironment environment, LifeGuard::Token life);

    // Installs the HTTP client of every request (made once the client exists).
    void setHttp(std::unique_ptr<FailoverHttpClient> http);
    // Replaces the connection in use.
    void setConnection(JellyfinConnection connection) { m_connection = std::move(connection); }
    const JellyfinConnection &current() const { return m_connection; }
    // The key of answers that belong to this address and sign-in.
    QString answerKey() const;
    // The shared response cache; null when the environment has none (yet).
    ApiCache *cache() const;

    // ---- JellyfinRequests
    JellyfinConnection connection() const override { return m_connection; }
    MediaBrowserDialect dialect() const override { return m_connection.dialect; }
    QString dialectWord() const override;
    MediaBackend backend() const override { return m_connection.backend(); }
    QString serverName() const override { return m_connection.serverName; }
    QString scopedServerId() const override { return m_connection.id; }
    const MediaBrowserPaths &paths() const override { return m_paths; }
    FailoverHttpClient &http() const override { return *m_http; }
    const JellyfinClientEnvironment &environment() const override { return m_environment; }
    QString userScope() const override { return m_connection.id; }
    ApiCache &responseCache() const override;
    const i18n::Translations &_texts() const override;
    QCoro::Task<MediaServerResponse> _get(QString path, QueryParameters query = {},
                                          MediaServerRequestOptions options = {}, bool allowFailover = true) override;
    QCoro::Task<JsonValue> _getJson(QString path, QueryParameters query = {},
                                    MediaServerRequestOptions options = {}) override;
    QCoro::Task<MediaServerResponse> _post(QString path, QueryParameters query = {}, RequestBody body = {},
                                           MediaServerRequestOptions options = {}) override;
    QCoro::Task<MediaServerResponse> _delete(QString path, QueryParameters query = {},
                                             MediaServerRequestOptions options = {}) override;
    QString _withDialectRowFields(const QString &fields) const override;
    QCoro::Task<QList<JsonValue>> _fetchItemsArray(QString path, QueryParameters query,
                                                   JellyfinItemsFetch fetch = {}) override;
    QCoro::Task<QList<JsonValue>> _safeFetchItemsArray(QString path, QueryParameters query,
                                                       JellyfinItemsFetch fetch = {}) override;
    QCoro::Task<LibraryPage<MediaItem>> _safeFetchMediaPage(QString path, QueryParameters query,
                                                            QPointer<AbortController> abort, int offset, int limit,
                                                            bool singlePage = false) override;
    QCoro::Task<std::optional<MediaItem>> fetchItem(QString itemId) override;
    QCoro::Task<std::optional<MediaItem>> fetchItemFreshCacheFirst(QString itemId) override;
    JellyfinImageAbsolutizer _absolutizer() const override;
    std::optional<QString> _absolutizeImagePath(const std::optional<QString> &path) const override;
    QString _withApiKey(const QString &url) const override;

    // ---- listings
    // One GET of an items listing; with a budget, retried after connection
    // errors on the endpoint in use, each attempt with its own controller.
    QCoro::Task<MediaServerResponse> _getItemsResponse(QString path, QueryParameters query, JellyfinItemsFetch fetch);
    LibraryPage<MediaItem> _pagedItems(const JsonValue &body, int offset, int limit, bool singlePage = false) const;
    // Every row of "/Items" with `query`, 500 a page, guarded against a
    // server that ignores StartIndex; `onProgress` hears the rows so far
    // after each full page while more may follow.
    QCoro::Task<QList<JsonValue>> _walkItemPages(QueryParameters query,
                                                 std::function<void(const QList<JsonValue> &)> onProgress = {});
    // Writes a cache row of this user; a failure is logged with `failureMessage`.
    QCoro::Task<void> _putCacheRow(QString path, Json data, QString failureMessage);

private:
    // "/Users/<user>/Items/<item>", both encoded: the item's cache row.
    QString _itemCachePath(const QString &itemId) const;
    QCoro::Task<std::optional<MediaItem>> _fetchItemOnce(QString itemId);
    QCoro::Task<std::optional<MediaItem>> _cachedItemFallback(QString path);

    JellyfinConnection m_connection;
    MediaBrowserPaths m_paths;
    JellyfinClientEnvironment m_environment;
    std::unique_ptr<FailoverHttpClient> m_http;
    // The client's guard: its coroutines must not touch this object after the client is gone.
    LifeGuard::Token m_life;
    // One request per item id for concurrent fetchItem calls.
    QHash<QString, SharedFuture<std::optional<MediaItem>>> m_inFlightItemLoads;
    // The base texts when the environment names no locale; made on first use.
    mutable std::shared_ptr<i18n::LocaleSettings> m_baseTexts;
};

} // namespace zorvan
