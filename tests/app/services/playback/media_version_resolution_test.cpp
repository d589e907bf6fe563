#include "app/services/playback/media_version_resolution.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

MediaItem movieWithVersions(std::optional<QList<MediaVersion>> versions)
{
    return MediaItem::create(MediaBackend::jellyfin, QStringLiteral("m1"), MediaKind::movie,
                             {.mediaVersions = std::move(versions)});
}

TEST(MediaVersionResolution, OwnVersionsElseFetchedElseNone)
{
    const QList<MediaVersion> own{MediaVersion{.id = QStringLiteral("own")}};
    const QList<MediaVersion> fetched{MediaVersion{.id = QStringLiteral("a")}, MediaVersion{.id = QStringLiteral("b")}};
    test::FakeMediaServerClient client(QStringLiteral("srv"), MediaBackend::jellyfin);
    client.items.insert(QStringLiteral("m1"), movieWithVersions(fetched));

    EXPECT_EQ(runTask(resolveMediaVersions(movieWithVersions(own), client)).value(0).id, u"own");
    EXPECT_TRUE(client.calls.isEmpty()) << "the item's own versions need no fetch";
    EXPECT_EQ(runTask(resolveMediaVersions(movieWithVersions(QList<MediaVersion>{}), client)).size(), 2);
    EXPECT_EQ(runTask(resolveMediaVersions(movieWithVersions(std::nullopt), client)).size(), 2);

    client.items.clear();
    EXPECT_TRUE(runTask(resolveMediaVersions(movieWithVersions(std::nullopt), client)).isEmpty())
            << "unknown to the server";

    MemoryLogOutput::clearLogs();
    client.failures.insert(QStringLiteral("fetchItem"),
                           std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::connectionError,
                                                                            QStringLiteral("down"))));
    EXPECT_TRUE(runTask(resolveMediaVersions(movieWithVersions(std::nullopt), client)).isEmpty());
    bool warned = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        warned = warned
                || (entry.level == LogLevel::warning
                    && entry.message == u"Failed to resolve media versions for jellyfin item m1");
    EXPECT_TRUE(warned);
}

} // namespace
