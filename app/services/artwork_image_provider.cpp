/*
 * Serves artwork to Qt Quick asynchronously. A request returns its response object at once and
 * queues the lookup to the owner's thread, where the memory cache is tried first and a miss starts
 * a detached download. Every path that still has a live response ends in finish(). The response is
 * tracked by QPointer because it may be deleted while a load is pending.
 */
#include "app/services/artwork_image_provider.h"

#include "app/services/artwork_images.h"
#include "app/services/image_cache_service.h"
#include "app/services/services_log.h"
#include "app/utils/app_logger.h"
#include "app/utils/task_helpers.h"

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

    void finish(QImage image, QString error = {})
    {
        // Both results are stored before the signal, since the engine reads them once it hears
        // finished().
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
    // QSize counts zero edges as valid: 0 × 90 passes through unchanged, while a default QSize (-1
    // × -1) gives an empty box.
    if (!requested.isValid())
        return {};
    return {requested.width(), requested.height()};
}

QCoro::Task<void> load(PlexImageCacheManager &cache, QString id, QSize requested,
                       QPointer<ArtworkImageResponse> response)
{
    const QUrl url(id);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        if (response)
            response->finish({}, QStringLiteral("Not an artwork address"));
        co_return;
    }
    QImage image;
    QString error;
    try {
        // A failure becomes the error text instead of leaving the coroutine, so the response still
        // finishes and its image does not stay loading.
        image = co_await loadArtworkIntoMemory(cache, id, decodeBox(requested));
    } catch (...) {
        error = errorText(std::current_exception());
        appLogger(lcCache()).debug(QStringLiteral("Artwork download failed"), error);
    }
    // Checked again because the response may have gone during the wait above.
    if (response)
        response->finish(image, error);
}

} // namespace

ArtworkImageProvider::ArtworkImageProvider(PlexImageCacheManager &cache, QObject *owner)
    : m_cache(cache), m_owner(owner)
{}

QQuickImageResponse *ArtworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new ArtworkImageResponse;
    // The engine may call from its loader thread; the move must happen here, on the thread that
    // created the object, so that finish() later runs where the response lives.
    response->moveToThread(m_owner ? m_owner->thread() : response->thread());
    QPointer<ArtworkImageResponse> target(response);
    PlexImageCacheManager &cache = m_cache;
    QMetaObject::invokeMethod(
            m_owner ? m_owner.data() : response,
            [&cache, id, requestedSize, target] {
                if (!target)
                    return;
                // Uses the same decode box as load().
                const QString key = artworkMemoryKey(cache.artworkKeys(), id, decodeBox(requestedSize));
                if (const std::optional<QImage> kept = cache.memory().image(key)) {
                    target->finish(*kept);
                    return;
                }
                QCoro::Task<void> loading = load(cache, id, requestedSize, target);
                runDetached(std::move(loading), QStringLiteral("Artwork load failed"));
            },
            Qt::QueuedConnection);
    return response;
}

} // namespace zorvan
