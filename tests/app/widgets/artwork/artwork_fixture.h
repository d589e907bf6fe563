/*
 * Supplies the ground the artwork tests stand on: a scripted server, a lookup that knows one
 * server id, and a disk-backed cache with the image service over it. A request from an element
 * goes through the image service and the cache to the scripted server, which records it, so tests
 * can count and inspect what was asked.
 */
#pragma once

#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/servers/provider_extensions.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QBuffer>
#include <QImage>
#include <QUrlQuery>

namespace zorvan::test {

// The picture is one flat, opaque colour, so a test can compare a rendered pixel with Qt::darkCyan
// wherever the picture is drawn.
inline QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The user's servers: one Plex client.
class OneServer final : public ServerClientLookup
{
public:
    std::shared_ptr<MediaServerClient> client(const QString &serverId) const override
    {
        return serverId == id ? plex : nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return {id}; }

    QString id;
    std::shared_ptr<MediaServerClient> plex;
};

// A Plex server on loopback that answers its resizer with a 640 x 960 poster
// (a 1920 x 1080 picture for paths holding "/art/"), a Jellyfin-style
// address on the same server, and the artwork services over an artwork cache
// like the context's.
class ArtworkFixture : public PlexClientFixture
{
protected:
    void SetUp() override
    {
        server.on("GET", QStringLiteral("/photo/:/transcode"), [](const RecordedRequest &request) {
            // The artwork path travels percent-encoded inside the url parameter, so it is decoded
            // fully before the search for slashes.
            const bool art = request.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded)
                                     .contains(QLatin1String("/art/"));
            return ScriptedResponse::text(art ? png(1920, 1080) : png(640, 960)).header("Content-Type", "image/png");
        });
        server.on("GET", QStringLiteral("/Items/1/Images/Primary"),
                  ScriptedResponse::text(png(100, 150)).header("Content-Type", "image/png"));
        servers.id = server.machineIdentifier();
        servers.plex = client();
    }

    QList<RecordedRequest> transcodes() const { return server.requestsTo(QStringLiteral("/photo/:/transcode")); }

    // Declaration order matters: the cache is built from root and performance, and images from the
    // cache and servers, so each must come after what it uses.
    TempDataRoot root;
    DevicePerformance performance;
    PlexImageCacheManager cache{root.paths(), performance};
    OneServer servers;
    // The lambda below reads this on each call, so a test can change the ratio after the fixture
    // is built.
    double ratio = 1.5;
    ArtworkImages images{cache, performance, &servers, [this](const QQuickItem *) { return ratio; }};
};

} // namespace zorvan::test
