#pragma once

// The artwork services a Qt Quick benchmark's cards draw through: a fresh
// image cache in a folder of its own, the artwork images singleton and the
// "artwork" image provider, given to one QML engine.

#include "app/services/artwork/artwork_image_provider.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/utils/app_paths.h"
#include "app/utils/qml_singletons.h"

#include <QQmlEngine>
#include <QTemporaryDir>

namespace zorvan::bench {

class BenchArtwork
{
public:
    explicit BenchArtwork(QQmlEngine &engine)
    {
        QmlSingletons::provide(engine, images);
        if (!engine.imageProvider(QStringLiteral("artwork")))
            engine.addImageProvider(QStringLiteral("artwork"), new ArtworkImageProvider(cache, &engine));
    }

    QTemporaryDir dir;
    DevicePerformance performance;
    PlexImageCacheManager cache{AppPaths(dir.path()), performance};
    ArtworkImages images{cache, performance, nullptr, [](const QQuickItem *) { return 1.0; }};
};

} // namespace zorvan::bench
