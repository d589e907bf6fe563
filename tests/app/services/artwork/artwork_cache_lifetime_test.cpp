#include "app/services/artwork/artwork_image_provider.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/utils/clock.h"
#include "tests/app/widgets/artwork/artwork_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QImage>
#include <QQuickImageResponse>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {
namespace {

// An artwork cache that goes while its loads still wait: on a loopback
// server whose answers wait on the app clock.
class ArtworkCacheGoes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.on("GET", QStringLiteral("/held.png"),
                  ScriptedResponse::text(png(64, 36)).header("Content-Type", "image/png").after(1000));
    }

    QString downloadedFile()
    {
        const QString path = QDir(root.path()).filePath(QStringLiteral("downloaded.png"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(png(64, 36));
        return path;
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    TempDataRoot root;
    DevicePerformance performance;
    FakeHttpServer server;
    std::unique_ptr<PlexImageCacheManager> cache = std::make_unique<PlexImageCacheManager>(root.paths(), performance);
};

// The load resumes after the cache has gone and reaches nothing of it: a
// downloaded file's decode still gives its picture, a server's answer that
// came too late fails the load.
TEST_F(ArtworkCacheGoes, ALoadWaitingOnTheDecodeOrTheServerEndsWithoutTheCache)
{
    struct Case
    {
        const char *waitingOn;
        bool fromServer;
    };
    for (const Case &c : {Case{"the decode of a downloaded file", false}, Case{"the server's answer", true}}) {
        SCOPED_TRACE(c.waitingOn);
        const QString url = c.fromServer ? server.url(QStringLiteral("/held.png")).toString()
                                         : QUrl::fromLocalFile(downloadedFile()).toString();
        QCoro::Task<QImage> loading = loadArtworkIntoMemory(*cache, url, ImageSize{32, 32});
        if (c.fromServer)
            ASSERT_TRUE(spinUntil([&] { return !server.requestsTo(QStringLiteral("/held.png")).isEmpty(); }));
        ASSERT_FALSE(loading.isReady());

        cache.reset();
        clock.advance(1000);
        ASSERT_TRUE(spinUntil([&] { return loading.isReady(); }));
        std::exception_ptr failure;
        QImage image;
        try {
            image = runTask(std::move(loading));
        } catch (...) {
            failure = std::current_exception();
        }
        if (c.fromServer) {
            EXPECT_TRUE(failure) << "the answer came after the cache had gone";
        } else {
            EXPECT_FALSE(failure);
            EXPECT_FALSE(image.isNull());
        }
        cache = std::make_unique<PlexImageCacheManager>(root.paths(), performance);
    }
}

// The image views ask on a loader thread; the cache work waits for the UI
// thread's next turn, by when the cache may have gone.
TEST_F(ArtworkCacheGoes, AnImageAskedForWhileTheCacheGoesFailsWithoutIt)
{
    QObject owner;
    ArtworkImageProvider provider(*cache, &owner);
    QQuickImageResponse *response =
            provider.requestImageResponse(server.url(QStringLiteral("/held.png")).toString(), QSize(32, 32));
    QSignalSpy finished(response, &QQuickImageResponse::finished);
    cache.reset();
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(response->errorString().isEmpty());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/held.png")).isEmpty());
    delete response;
}

} // namespace
} // namespace zorvan::test
