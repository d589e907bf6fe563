/*
 * Turns image ids from Qt Quick's loader threads into artwork pictures. A request gets its
 * response object at once, and the rest is queued onto the owner's thread: there the id is parsed,
 * the memory cache is tried, and a miss starts a detached coroutine that loads and decodes. The
 * response may be gone by the time a step runs, so it travels as a QPointer that is tested before
 * use. The cache is touched only after its life token has been found alive.
 */
#include "app/services/artwork/artwork_image_provider.h"

#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QQuickTextureFactory>
#include <QUrl>

namespace zorvan {

namespace {

// One answer: finished once, from the UI thread.
class ArtworkImageResponse final : public QQuickImageResponse
{
public:
    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

    // Picture and error are stored before the signal goes out, because the toolkit reads both in
    // answer to it. A non-empty error marks the load as failed.
    void finish(QImage image, QString error = {})
    {
        m_image = std::move(image);
        m_error = std::move(error);
        Q_EMIT finished();
    }

private:
    QImage m_image;
    QString m_error;
};

// The requested size is the decode box; none (or an empty one) keeps the
// picture's own size.
ImageSize decodeBox(const QSize &requested)
{
    // A default QSize is -1 by -1 and so ends here; 0 by 0 counts as valid and is passed on as it
    // is.
    if (!requested.isValid())
        return {};
    return {requested.width(), requested.height()};
}

// What an id asks for: "<url>", or "rounded/<rounding key>/<url>" for the
// picture with its corners cut. Only web addresses are artwork addresses;
// a downloaded file's "file:" URL is one only in the rounded form, which
// the artwork element makes for it (it shows an uncut file itself).
struct ArtworkRequest
{
    QString url;
    std::optional<ArtworkRounding> rounding;
};

std::optional<ArtworkRequest> artworkRequest(const QString &id)
{
    ArtworkRequest request{id, std::nullopt};
    if (id.startsWith(QLatin1String("rounded/"))) {
        // The prefix is 8 characters long, so the search starts just behind it. In "rounded/K/U"
        // the slash is found at 9, the key is "K" and the address starts at 10; slashes inside the
        // address are not looked at.
        const qsizetype end = id.indexOf(u'/', 8);
        if (end < 0)
            return std::nullopt;
        request.rounding = ArtworkRounding::parse(QStringView(id).sliced(8, end - 8));
        if (!request.rounding)
            return std::nullopt;
        request.url = id.sliced(end + 1);
    }
    const QUrl url(request.url);
    const QString scheme = url.scheme();
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    if (!url.isValid() || !(web || (request.rounding && url.isLocalFile())))
        return std::nullopt;
    return request;
}

// Failures end here as an error text, so a response that still exists is finished on both paths
// and the toolkit is not left waiting. The arguments other than the cache are held by value, since
// the caller has returned before a download ends.
QCoro::Task<void> load(PlexImageCacheManager &cache, ArtworkRequest request, QSize requested,
                       QPointer<ArtworkImageResponse> response)
{
    QImage image;
    QString error;
    try {
        image = co_await loadArtworkIntoMemory(cache, request.url, decodeBox(requested), request.rounding);
    } catch (...) {
        error = errorText(std::current_exception());
        appLogger(lcCache()).debug(QStringLiteral("Artwork download failed"), error);
    }
    if (response)
        response->finish(image, error);
}

} // namespace

ArtworkImageProvider::ArtworkImageProvider(PlexImageCacheManager &cache, QObject *owner)
    : m_cache(cache), m_cacheLife(cache.lifeToken()), m_owner(owner)
{}

QQuickImageResponse *ArtworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new ArtworkImageResponse;
    // An object can only be pushed away by the thread it lives on, so this happens here, right
    // after its creation. From then on it belongs to the thread that finishes it.
    response->moveToThread(m_owner ? m_owner->thread() : response->thread());
    QPointer<ArtworkImageResponse> target(response);
    PlexImageCacheManager &cache = m_cache;
    // The lambda captures the cache and its token rather than the provider, so it does not need
    // the provider to exist when it runs.
    QMetaObject::invokeMethod(
            m_owner ? m_owner.data() : response,
            [&cache, life = m_cacheLife, id, requestedSize, target] {
                if (!target)
                    return;
                // Asked for while the cache went.
                if (!life.alive()) {
                    target->finish({}, QStringLiteral("The artwork cache has closed"));
                    return;
                }
                std::optional<ArtworkRequest> request = artworkRequest(id);
                if (!request) {
                    target->finish({}, QStringLiteral("Not an artwork address"));
                    return;
                }
                // The key is built from the same box and rounding that the load uses when it
                // stores the picture; otherwise a kept picture would not be found again. It must
                // be built before the request is moved into the load.
                const QString key = artworkMemoryKey(cache.artworkKeys(), request->url, decodeBox(requestedSize),
                                                     request->rounding);
                if (const std::optional<QImage> kept = cache.memory().image(key)) {
                    target->finish(*kept);
                    return;
                }
                QCoro::Task<void> loading = load(cache, std::move(*request), requestedSize, target);
                runDetached(std::move(loading), QStringLiteral("Artwork load failed"));
            },
            Qt::QueuedConnection);
    return response;
}

} // namespace zorvan
