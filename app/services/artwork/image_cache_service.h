#pragma once

#include "app/utils/app_paths.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/cache_manager.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/media_image_helper.h"

#include <QCache>
#include <QImage>

#include <deque>
#include <memory>
#include <optional>

namespace zorvan {

class DevicePerformance;
class HttpClientRegistry;
class RequestLimiter;

// A slot of a RequestLimiter; only its first release() counts.
class RequestPermit
{
public:
    explicit RequestPermit(std::shared_ptr<RequestLimiter> limiter) : m_limiter(std::move(limiter)) {}
    void release();
    bool isReleased() const { return m_released; }

private:
    std::shared_ptr<RequestLimiter> m_limiter;
    bool m_released = false;
};

// The failure of a request withdrawn while it waited for its slot: nobody
// wanted its answer any more.
inline const QString kWithdrawnArtworkRequest =
        QStringLiteral("Artwork request withdrawn: nobody wants the picture any more");

// Bounds the number of concurrent requests; waiters are served first come,
// first served, but a waiter whose `wanted` says no once its turn comes (or
// when the queue has doubled since it was last swept) is withdrawn instead:
// it fails with HttpRequestAbortedException and takes no slot. So loads
// queued for cards that have left the screen give way to the cards on it.
class RequestLimiter : public std::enable_shared_from_this<RequestLimiter>
{
public:
    explicit RequestLimiter(int maxConcurrent) : m_max(maxConcurrent) {}

    SharedFuture<std::shared_ptr<RequestPermit>> acquire(StillWanted wanted = {});

    int maxConcurrent() const { return m_max; }
    int active() const { return m_active; }
    // Waiters not served yet, withdrawn ones not yet reached among them.
    int waiting() const { return int(m_waiters.size()); }

private:
    friend class RequestPermit;
    struct Waiter
    {
        Promise<std::shared_ptr<RequestPermit>> promise;
        StillWanted wanted;
        bool isWanted() const { return !wanted || wanted(); }
    };
    static constexpr qsizetype kFirstSweep = 64;

    void releaseOne();
    // Fails the waiters nobody wants any more.
    void sweep();
    static void withdraw(Promise<std::shared_ptr<RequestPermit>> &promise);

    int m_max;
    int m_active = 0;
    std::deque<Waiter> m_waiters;
    qsizetype m_sweepAt = kFirstSweep;
};

// The artwork client handed to the image cache: shares one inner client and
// one limiter, holds each request's slot until its body has been read to the
// end (or failed, or was cancelled by its reader), and frees the slot of a body
// nobody starts reading within the unclaimed-body time-out.
class SharedHttpClient final : public HttpStreamClient
{
public:
    // A request waiting for its slot is withdrawn once `wanted` says no.
    SharedHttpClient(std::shared_ptr<HttpStreamClient> inner, std::shared_ptr<RequestLimiter> limiter,
                     StillWanted wanted = {}, qint64 unclaimedBodyTimeoutMs = 2000)
        : m_inner(std::move(inner)),
          m_limiter(std::move(limiter)),
          m_wanted(std::move(wanted)),
          m_unclaimedBodyTimeoutMs(unclaimedBodyTimeoutMs)
    {}

    QCoro::Task<StreamedResponse> send(HttpRequest request) override;
    // The inner client is shared: closing one handle closes nothing.
    void close() override {}

private:
    std::shared_ptr<HttpStreamClient> m_inner;
    std::shared_ptr<RequestLimiter> m_limiter;
    StillWanted m_wanted;
    qint64 m_unclaimedBodyTimeoutMs;
};

// The failure of a guarded body claimed after it was abandoned.
inline const QString kAbandonedArtworkBody =
        QStringLiteral("Artwork response body was abandoned before it was consumed");

// The artwork cache's memory part: decoded images by cache key, bounded by
// their size in bytes, the least recently used dropped first. The image views
// are served from it before the disk part is read. UI thread only.
class ArtworkMemoryCache
{
public:
    // The toolkit's usual budget until the device's own is applied.
    static constexpr qsizetype kDefaultMaxBytes = 100LL * 1024 * 1024;

    ArtworkMemoryCache() { m_images.setMaxCost(kDefaultMaxBytes); }
    // An image larger than the whole budget is not kept.
    void insert(const QString &key, const QImage &image);
    // The image under `key`, now the most recently used; none when absent.
    std::optional<QImage> image(const QString &key);
    void clear() { m_images.clear(); }
    qsizetype count() const { return m_images.count(); }
    qsizetype bytes() const { return m_images.totalCost(); }
    // Images of the cache whose pixels a viewer still holds.
    qsizetype liveCount() const;
    void setMaxBytes(qsizetype maxBytes) { m_images.setMaxCost(maxBytes); }

private:
    QCache<QString, QImage> m_images;
};

// The image cache of an application context: artwork kept 14 days, at most
// 3,000 files, in the context's cache folder, downloaded through one shared
// artwork client whose requests one limiter bounds, with its memory part. Each
// part but the memory is made on first use; the artwork client joins
// `httpClients` (none: no exit drain reaches it). Owned by the AppContext; UI
// thread only. A load that resumes after the cache has gone checks its
// lifeToken() before it reaches the cache again.
class PlexImageCacheManager
{
public:
    PlexImageCacheManager(const AppPaths &paths, const DevicePerformance &performance,
                          HttpClientRegistry *httpClients = nullptr);
    ~PlexImageCacheManager();
    PlexImageCacheManager(const PlexImageCacheManager &) = delete;
    PlexImageCacheManager &operator=(const PlexImageCacheManager &) = delete;

    // The disk part.
    CacheManager &cache();
    ArtworkMemoryCache &memory() { return m_memory; }
    // The cache keys of server artwork URLs.
    ArtworkCacheKeys &artworkKeys() { return m_artworkKeys; }
    // The headers artwork requests carry per server.
    ArtworkRequestHeaders &requestHeaders() { return m_requestHeaders; }
    // Empties the memory part, then the disk part.
    void clear();
    // The shared artwork client.
    MediaServerHttpClient &httpClient();
    // The shared limiter: 3 concurrent requests when the device runs reduced
    // effects at the moment it is created, else 6.
    std::shared_ptr<RequestLimiter> requestLimiter();
    // Closes the artwork client, waiting at most 5 seconds for requests in flight.
    QCoro::Task<void> closeHttpClientGracefully();
    // Alive until the cache begins to go.
    LifeGuard::Token lifeToken() const { return m_life.token(); }

private:
    AppPaths m_paths;
    const DevicePerformance &m_performance;
    HttpClientRegistry *m_httpClients;
    ArtworkMemoryCache m_memory;
    ArtworkCacheKeys m_artworkKeys;
    ArtworkRequestHeaders m_requestHeaders;
    std::unique_ptr<MediaServerHttpClient> m_client;
    std::shared_ptr<RequestLimiter> m_limiter;
    std::unique_ptr<CacheManager> m_cache;
    LifeGuard m_life;
};

} // namespace zorvan
