#include "app/services/artwork/image_cache_service.h"

#include "app/services/diagnostics/device_performance.h"
#include "app/services/services_log.h"
#include "app/utils/app_paths.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"

#include <QCoreApplication>
#include <QDir>

namespace zorvan {

namespace {

// The body of an artwork response, guarded so that the request's slot is
// given back exactly once: when the body ends, fails or is cancelled by its
// reader, or when nobody starts reading it within the time-out.
class GuardedBody final : public ByteStream, public std::enable_shared_from_this<GuardedBody>
{
public:
    static std::shared_ptr<GuardedBody> create(std::shared_ptr<ByteStream> inner, std::function<void()> release,
                                               qint64 unclaimedTimeoutMs)
    {
        auto body = std::shared_ptr<GuardedBody>(new GuardedBody(std::move(inner), std::move(release)));
        std::weak_ptr<GuardedBody> weak = body;
        body->m_timer = body->m_clock.schedule(unclaimedTimeoutMs, [weak] {
            if (auto self = weak.lock())
                self->abandon();
        });
        return body;
    }

    ~GuardedBody() override
    {
        // Dropped without being read: nobody will claim it.
        if (!m_claimed && !m_abandoned) {
            m_clock.cancel(m_timer);
            m_release();
        }
        if (m_innerSubscription)
            m_innerSubscription->cancel();
    }

    std::shared_ptr<StreamSubscription> listen(Handlers handlers) override
    {
        if (m_abandoned) {
            auto cancelled = std::make_shared<bool>(false);
            QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [onError = handlers.onError, cancelled] {
                        if (!*cancelled && onError)
                            onError(std::make_exception_ptr(HttpClientException(kAbandonedArtworkBody)));
                    },
                    Qt::QueuedConnection);
            return std::make_shared<CallbackSubscription>([cancelled] { *cancelled = true; });
        }
        m_claimed = true;
        m_clock.cancel(m_timer);
        auto release = m_release;
        m_innerSubscription = m_inner->listen({handlers.onData,
                                               [release, onError = handlers.onError](std::exception_ptr error) {
                                                   release();
                                                   if (onError)
                                                       onError(std::move(error));
                                               },
                                               [release, onDone = handlers.onDone] {
                                                   release();
                                                   if (onDone)
                                                       onDone();
                                               }});
        std::weak_ptr<GuardedBody> weak = shared_from_this();
        return std::make_shared<CallbackSubscription>([weak, release] {
            if (auto self = weak.lock(); self && self->m_innerSubscription)
                self->m_innerSubscription->cancel();
            release();
        });
    }

private:
    GuardedBody(std::shared_ptr<ByteStream> inner, std::function<void()> release)
        : m_inner(std::move(inner)), m_release(std::move(release)), m_clock(appClock())
    {}

    void abandon()
    {
        if (m_claimed)
            return;
        m_abandoned = true;
        m_release();
        // Subscribe and cancel at once so the inner body lets go of its connection.
        try {
            if (auto subscription = m_inner->listen({[](const QByteArray &) {}, [](std::exception_ptr) {}, [] {}}))
                subscription->cancel();
        } catch (...) {
            appLogger(lcCache()).debug(QStringLiteral("An abandoned image download did not let go cleanly"),
                                       errorText(std::current_exception()));
        }
    }

    std::shared_ptr<ByteStream> m_inner;
    std::function<void()> m_release;
    Clock &m_clock;
    Clock::TimerId m_timer = 0;
    std::shared_ptr<StreamSubscription> m_innerSubscription;
    bool m_claimed = false;
    bool m_abandoned = false;
};

} // namespace

void RequestPermit::release()
{
    if (m_released)
        return;
    m_released = true;
    m_limiter->releaseOne();
}

SharedFuture<std::shared_ptr<RequestPermit>> RequestLimiter::acquire(StillWanted wanted)
{
    if (m_active < m_max) {
        ++m_active;
        return SharedFuture<std::shared_ptr<RequestPermit>>::completed(
                std::make_shared<RequestPermit>(shared_from_this()));
    }
    // A queue that holds requests nobody wants does not grow without bound:
    // swept whenever it has doubled, it costs each request a constant share.
    if (qsizetype(m_waiters.size()) >= m_sweepAt)
        sweep();
    m_waiters.push_back(Waiter{{}, std::move(wanted)});
    return m_waiters.back().promise.future();
}

void RequestLimiter::withdraw(Promise<std::shared_ptr<RequestPermit>> &promise)
{
    promise.setException(std::make_exception_ptr(HttpRequestAbortedException(kWithdrawnArtworkRequest)));
}

void RequestLimiter::sweep()
{
    std::vector<Promise<std::shared_ptr<RequestPermit>>> withdrawn;
    std::deque<Waiter> kept;
    for (Waiter &waiter : m_waiters) {
        if (waiter.isWanted())
            kept.push_back(std::move(waiter));
        else
            withdrawn.push_back(std::move(waiter.promise));
    }
    m_waiters = std::move(kept);
    m_sweepAt = std::max(kFirstSweep, 2 * qsizetype(m_waiters.size()));
    // Failed once the queue is whole again: their waiters may ask anew.
    for (Promise<std::shared_ptr<RequestPermit>> &promise : withdrawn)
        withdraw(promise);
}

void RequestLimiter::releaseOne()
{
    // The freed slot passes on to the first waiter still wanted; those before
    // it that nobody wants are withdrawn on the way. A withdrawn waiter's
    // end may ask for a slot again: the slot being passed still counts.
    while (!m_waiters.empty()) {
        Waiter next = std::move(m_waiters.front());
        m_waiters.pop_front();
        if (!next.isWanted()) {
            withdraw(next.promise);
            continue;
        }
        next.promise.setValue(std::make_shared<RequestPermit>(shared_from_this()));
        return;
    }
    if (m_active > 0)
        --m_active;
}

QCoro::Task<StreamedResponse> SharedHttpClient::send(HttpRequest request)
{
    const SharedFuture<std::shared_ptr<RequestPermit>> slot = m_limiter->acquire(m_wanted);
    const std::shared_ptr<RequestPermit> permit = co_await slot;
    const std::function<void()> release = [permit] { permit->release(); };
    StreamedResponse response;
    try {
        response = co_await m_inner->send(request);
    } catch (...) {
        release();
        throw;
    }
    if (response.statusCode == 200 || response.statusCode == 202) {
        response.body = GuardedBody::create(response.body, release, m_unclaimedBodyTimeoutMs);
        co_return response;
    }
    release();
    drainInBackground(response.body);
    response.body = ByteStream::empty();
    response.contentLength = 0;
    co_return response;
}

PlexImageCacheManager::PlexImageCacheManager(const AppPaths &paths, const DevicePerformance &performance,
                                             HttpClientRegistry *httpClients)
    : m_paths(paths), m_performance(performance), m_httpClients(httpClients)
{}

PlexImageCacheManager::~PlexImageCacheManager()
{
    // Loads in flight stop reaching the cache before its parts go: the
    // client's going may fail their requests at once.
    m_life.end();
}

MediaServerHttpClient &PlexImageCacheManager::httpClient()
{
    if (!m_client)
        m_client = std::make_unique<MediaServerHttpClient>(
                MediaServerHttpClientOptions{.client = createPlatformClient(m_httpClients)});
    return *m_client;
}

qsizetype ArtworkMemoryCache::liveCount() const
{
    // A cached image whose data is shared is held by a viewer as well.
    qsizetype live = 0;
    for (const QString &key : m_images.keys()) {
        if (const QImage *image = m_images.object(key); image && !image->isDetached())
            ++live;
    }
    return live;
}

void ArtworkMemoryCache::insert(const QString &key, const QImage &image)
{
    m_images.insert(key, new QImage(image), qMax<qsizetype>(image.sizeInBytes(), 1));
}

std::optional<QImage> ArtworkMemoryCache::image(const QString &key)
{
    if (const QImage *found = m_images.object(key))
        return *found;
    return std::nullopt;
}

void PlexImageCacheManager::clear()
{
    m_memory.clear();
    cache().emptyCache();
}

std::shared_ptr<RequestLimiter> PlexImageCacheManager::requestLimiter()
{
    if (!m_limiter)
        m_limiter = std::make_shared<RequestLimiter>(m_performance.isReduced() ? 3 : 6);
    return m_limiter;
}

CacheManager &PlexImageCacheManager::cache()
{
    if (!m_cache) {
        // The downloads share this manager's client and limiter, which outlive the cache.
        m_cache = std::make_unique<CacheManager>(CacheManager::Config{
                QDir(m_paths.cacheDir()).filePath(QStringLiteral("artwork")), 14LL * 24 * 3600 * 1000, 3000,
                [this](const StillWanted &wanted) {
                    return std::make_shared<SharedHttpClient>(httpClient().client(), requestLimiter(), wanted);
                }});
    }
    return *m_cache;
}

QCoro::Task<void> PlexImageCacheManager::closeHttpClientGracefully()
{
    return httpClient().closeGracefully(5000);
}

} // namespace zorvan
