#pragma once

#include "app/utils/async/life_guard.h"

#include <QPointer>
#include <QQuickAsyncImageProvider>

namespace zorvan {

class PlexImageCacheManager;

// The toolkit's image cache for artwork: screens show "image://artwork/<url>"
// with the decode box as the source size and get the decoded image from the
// artwork memory cache (the byte-limited LRU the memory watchdog empties),
// else from the disk cache under the URL's artwork key, which downloads it
// when needed; the image, decoded within the box, is then kept in memory.
// "image://artwork/rounded/<rounding>/<url>" is the same picture with its
// corners cut (ArtworkImages::providerUrl), which may also be a downloaded
// file's. The provider is called from the toolkit's loader threads; every
// cache access is handed to `owner`'s (the UI) thread, where a request finds
// the cache gone by its token, taken on that thread when the provider was made.
class ArtworkImageProvider final : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *providerId = "artwork";

    ArtworkImageProvider(PlexImageCacheManager &cache, QObject *owner);
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    PlexImageCacheManager &m_cache;
    const LifeGuard::Token m_cacheLife;
    QPointer<QObject> m_owner;
};

} // namespace zorvan
