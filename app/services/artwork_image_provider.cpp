#include "app/services/artwork_image_provider.h"

#include "app/services/image_cache_service.h"
#include "app/services/services_log.h"
#include "app/utils/app_logger.h"
#include "app/utils/task_helpers.h"

#include <QImageReader>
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
        m_image = std::move(image);
        m_error = std::move(error);
        Q_EMIT finished();
    }

private:
    QImage m_image;
    QString m_error;
};

QImage scaled(const QImage &image, const QSize &requested)
{
    if (!requested.isValid() || requested.isEmpty() || image.isNull())
        return image;
    return image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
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
        const CachedFile file = co_await cache.cache().getImageFile(url);
        QImageReader reader(file.path);
        image = reader.read();
        if (image.isNull())
            error = QStringLiteral("Unreadable artwork: ") + reader.errorString();
    } catch (...) {
        error = errorText(std::current_exception());
        appLogger(lcCache()).debug(QStringLiteral("Artwork download failed"), error);
    }
    if (image.isNull()) {
        if (response)
            response->finish({}, error);
        co_return;
    }
    cache.memory().insert(id, image);
    if (response)
        response->finish(scaled(image, requested));
}

} // namespace

ArtworkImageProvider::ArtworkImageProvider(PlexImageCacheManager &cache, QObject *owner)
    : m_cache(cache), m_owner(owner)
{}

QQuickImageResponse *ArtworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new ArtworkImageResponse;
    response->moveToThread(m_owner ? m_owner->thread() : response->thread());
    QPointer<ArtworkImageResponse> target(response);
    PlexImageCacheManager &cache = m_cache;
    QMetaObject::invokeMethod(
            m_owner ? m_owner.data() : response,
            [&cache, id, requestedSize, target] {
                if (!target)
                    return;
                if (const std::optional<QImage> kept = cache.memory().image(id)) {
                    target->finish(scaled(*kept, requestedSize));
                    return;
                }
                QCoro::Task<void> loading = load(cache, id, requestedSize, target);
                runDetached(std::move(loading), QStringLiteral("Artwork load failed"));
            },
            Qt::QueuedConnection);
    return response;
}

} // namespace zorvan
