/*
 * Connects artwork elements to the cache, the server clients and the display settings of one
 * engine. Loading and the memory lookup build their keys with the same function, so a picture
 * loaded at one size and rounding is found again under exactly that pair. A load takes the cache's
 * life token before it first waits and tests it before storing the result. The failure log and the
 * list of failed paths are small in-memory records that limit noise and repeated attempts.
 */
#include "app/services/artwork/artwork_images.h"

#include "app/media/media_server_client.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"
#include "app/utils/platform_detector.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace zorvan {

QString ClientArtworkUrls::thumbnailUrl(const QString &path, std::optional<int> width, std::optional<int> height,
                                        bool cover) const
{
    return m_client->thumbnailUrl(path, width, height, cover);
}

// Height comes before width here, the other way round from thumbnailUrl. Both are optional ints,
// so swapped arguments would compile without a warning.
QString ClientArtworkUrls::externalImageUrl(const QString &url, bool cover, std::optional<int> height,
                                            std::optional<int> width) const
{
    if (const auto *plex = dynamic_cast<const PlexClient *>(m_client.get()))
        return plex->externalImageUrl(url, cover, height, width);
    return url;
}

// There is no timer: a line is written only when a failure arrives at least 10 seconds after the
// last mark. With failures at 0, 4000 and 12000 ms, the first sets the mark, the second is counted
// and the third writes a line with the count 3. Failures after that wait for a later one to report
// them.
void ImageFailureLog::record(const QString &error)
{
    const qint64 now = appClock().nowMs();
    if (!m_lastLogMs)
        m_lastLogMs = now;
    ++m_failures;
    if (now - *m_lastLogMs < intervalMs)
        return;
    // The error is appended after the count is filled in, so a percent sign in it cannot be taken
    // for a placeholder.
    appLogger(lcArtwork()).warning(QStringLiteral("Image load failed (%1 since last log): ").arg(m_failures) + error);
    m_failures = 0;
    m_lastLogMs = now;
}

ArtworkImages::ArtworkImages(PlexImageCacheManager &cache, const DevicePerformance &performance,
                             const ServerClientLookup *servers, PixelRatio pixelRatio)
    : m_cache(cache), m_performance(performance), m_servers(servers), m_pixelRatio(std::move(pixelRatio))
{}

ArtworkImages *ArtworkImages::of(const QObject *qmlObject)
{
    QQmlEngine *engine = qmlObject ? qmlEngine(qmlObject) : nullptr;
    return engine ? QmlSingletons::take<ArtworkImages>(engine) : nullptr;
}

// Null stands for no lookup or an empty server id as well as for whatever the lookup answers with
// null, so callers need one check.
std::shared_ptr<MediaServerClient> ArtworkImages::client(const QString &serverId) const
{
    if (!m_servers || serverId.isEmpty())
        return nullptr;
    return m_servers->client(serverId);
}

std::shared_ptr<const ArtworkUrlBuilder> ArtworkImages::urlBuilder(const QString &serverId) const
{
    std::shared_ptr<MediaServerClient> found = client(serverId);
    return found ? std::make_shared<ClientArtworkUrls>(std::move(found)) : nullptr;
}

bool ArtworkImages::reducedEffects() const
{
    return m_performance.isReduced();
}

ImageDisplayBudget ArtworkImages::budget() const
{
    return m_performance.imageBudget();
}

double ArtworkImages::effectiveDevicePixelRatio(const QQuickItem *item) const
{
    // An injected ratio replaces the whole calculation, including the adjustments for display
    // width and TV.
    if (m_pixelRatio)
        return m_pixelRatio(item);
    const QQuickWindow *window = item ? item->window() : nullptr;
    const double ratio = window ? window->effectiveDevicePixelRatio() : 1.0;
    const QScreen *screen = window ? window->screen() : nullptr;
    std::optional<int> physicalWidth;
    // A screen reports its size in device-independent pixels, so 1920 at a ratio of 2 gives a
    // physical width of 3840. Without a window the ratio is 1.0 and the width stays unknown.
    if (screen)
        physicalWidth = int(screen->size().width() * screen->devicePixelRatio());
    return media_image_helper::effectiveDevicePixelRatio(ratio, physicalWidth, PlatformDetector::isTV());
}

std::optional<QImage> ArtworkImages::inMemory(const QString &url, ImageSize decode,
                                              const std::optional<ArtworkRounding> &rounding)
{
    return m_cache.memory().image(artworkMemoryKey(m_cache.artworkKeys(), url, decode, rounding));
}

QCoro::Task<QImage> ArtworkImages::load(QString url, ImageSize decode, std::optional<ArtworkRounding> rounding,
                                        StillWanted wanted)
{
    co_return co_await loadArtworkIntoMemory(m_cache, url, decode, rounding, std::move(wanted));
}

// The format must match what the image provider parses. It cuts the rounding key at the first
// slash after "rounded/", so that key must not contain a slash itself.
QUrl ArtworkImages::providerUrl(const QString &url, const std::optional<ArtworkRounding> &rounding)
{
    if (rounding)
        return QUrl(QStringLiteral("image://artwork/rounded/") + rounding->key() + u'/' + url);
    return QUrl(QStringLiteral("image://artwork/") + url);
}

QString artworkMemoryKey(ArtworkCacheKeys &keys, const QString &url, ImageSize decode,
                         const std::optional<ArtworkRounding> &rounding)
{
    // A box of 300 by 450 adds "@300x450", so each decode size has an entry of its own, and a
    // rounding adds a further "#" part. The numbers are filled into the suffix alone, which leaves
    // percent signs in the URL's key untouched.
    QString key = keys.keyFor(url) + QStringLiteral("@%1x%2").arg(decode.width).arg(decode.height);
    if (rounding)
        key += u'#' + rounding->key();
    return key;
}

QCoro::Task<QImage> loadArtworkIntoMemory(PlexImageCacheManager &cache, QString url, ImageSize decode,
                                          std::optional<ArtworkRounding> rounding, StillWanted wanted)
{
    // Taken before the first wait, while the cache is sure to exist. After the wait the reference
    // may be stale, and only the token can tell.
    const LifeGuard::Token life = cache.lifeToken();
    const QUrl address(url);
    QImage image;
    if (address.isLocalFile()) {
        image = co_await media_image_helper::localArtwork(address.toLocalFile(), decode, rounding);
    } else {
        image = co_await media_image_helper::serverArtwork(cache.cache(), cache.artworkKeys(), url, decode, rounding,
                                                           cache.requestHeaders().headersFor(url), std::move(wanted));
    }
    // The picture is whole; a cache that has gone meanwhile keeps nothing.
    if (life.alive())
        cache.memory().insert(artworkMemoryKey(cache.artworkKeys(), url, decode, rounding), image);
    co_return image;
}

// The list holds the order and the hash finds a path's place in it without a search. This works
// because iterators of a std::list stay valid while other elements are added or removed. Both must
// change together, or the hash would point at an erased node.
void FailedPosterUrls::remember(const QString &url)
{
    if (url.isEmpty())
        return;
    if (const auto it = m_index.find(url); it != m_index.end()) {
        m_order.erase(it.value());
        m_index.erase(it);
    }
    m_order.push_back(url);
    m_index.insert(url, std::prev(m_order.end()));
    // At most one path is added per call, so dropping one is enough: the 513th pushes out the
    // oldest. The hash entry goes first, because the front of the list supplies its key.
    if (m_index.size() > capacity) {
        m_index.remove(m_order.front());
        m_order.pop_front();
    }
}

} // namespace zorvan
