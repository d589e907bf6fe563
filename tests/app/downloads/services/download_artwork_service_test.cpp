/*
 * Runs the artwork service against a scripted local HTTP server and a temporary data folder, and
 * checks which responses become files, when a file is fetched again and how paths are derived. A
 * test scripts a response, runs a download, then compares the returned result with the file on
 * disk and the requests the server saw. The same string serves as URL path and storage key, so one
 * value leads to both the request and the file.
 */
#include "app/downloads/services/download_artwork_service.h"

#include "app/downloads/services/download_storage_service.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::FakeHttpServer;
using zorvan::test::FakeMediaServerClient;
using zorvan::test::runTask;
using zorvan::test::ScriptedResponse;

namespace {

// A client whose artwork specs are the test's.
class DownloadArtworkSpecClient : public FakeMediaServerClient
{
public:
    QList<DownloadArtworkSpec> specs;
    // Ignores the item and reads the specs on each call, so a test can change them between two
    // calls on the same client.
    QCoro::Task<QList<DownloadArtworkSpec>> resolveDownloadArtwork(MediaItem) override
    {
        QList<DownloadArtworkSpec> answer = specs;
        co_return answer;
    }
};

} // namespace

class DownloadArtworkServiceTest : public ::testing::Test
{
protected:
    DownloadArtworkSpec spec(const QString &path) { return {.storageKey = path, .url = server.url(path).toString()}; }
    QString target(const QString &key) { return artwork.localPath(serverId, key); }

    // Declared in the order of use: storage is built from the data paths, and artwork from storage
    // and http. Moving artwork above them would hand it members that are not yet constructed.
    test::TempDataRoot data;
    DownloadStorageService storage{data.paths()};
    MediaServerHttpClient http;
    DownloadArtworkService artwork{storage, http};
    FakeHttpServer server;
    // The same id as the one in the media item of the last test, so files fetched through that
    // item are found under this server.
    const ServerId serverId{QStringLiteral("a1b2c3")};
};

TEST_F(DownloadArtworkServiceTest, OnlyUsableImagesAreKept)
{
    // The space after the last escape matters: a hex escape takes in all hex digits that follow,
    // so a letter such as "a" there would change the byte.
    const QByteArray jpeg("\xff\xd8\xff\xe0 image bytes");
    // Status 200 is not enough, since error and sign-in pages can arrive with it. The spaced case
    // shows that leading blanks and upper case don't hide HTML, and "x{" shows that a brace counts
    // against a body at its start, not later on. The missing case has a good body, so its status
    // alone rejects it.
    const struct
    {
        const char *path;
        QByteArray body;
        int status;
        bool kept;
    } cases[] = {
            {"/img/poster", jpeg, 200, true},
            {"/img/html", "<!DOCTYPE html><html>Sign in</html>", 200, false},
            {"/img/spaced", "  \n\t<HTML><body>error</body></HTML>", 200, false},
            {"/img/json", "{\"errors\": []}", 200, false},
            {"/img/empty", "", 200, false},
            {"/img/missing", jpeg, 404, false},
            {"/img/brace-later", "x{", 200, true},
    };
    for (const auto &c : cases)
        server.on("GET", QString::fromLatin1(c.path), ScriptedResponse::text(c.body, c.status));
    for (const auto &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        // The result, the file and existsUsable must agree: a rejected response leaves no file
        // behind that a later call could take for artwork.
        EXPECT_EQ(runTask(artwork.downloadSingleArtwork(serverId, spec(path))), c.kept) << c.path;
        EXPECT_EQ(QFileInfo::exists(target(path)), c.kept) << c.path;
        EXPECT_EQ(artwork.existsUsable(serverId, path), c.kept) << c.path;
        EXPECT_TRUE(target(path).startsWith(storage.baseAppDirectoryPath() + QStringLiteral("/artwork/")));
        EXPECT_TRUE(target(path).endsWith(QStringLiteral(".jpg")));
    }

    // A usable file is not fetched again; an unusable one is replaced.
    server.clearRequests();
    EXPECT_TRUE(runTask(artwork.downloadSingleArtwork(serverId, spec(QStringLiteral("/img/poster")))));
    // The request list was cleared just before, so an empty list means that the poster came from
    // disk.
    EXPECT_TRUE(server.requests().isEmpty());
    {
        // The inner block closes the file, which flushes the HTML to disk before the service looks
        // at it.
        QFile planted(target(QStringLiteral("/img/html")));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("<html>old</html>");
    }
    server.on("GET", QStringLiteral("/img/html"), ScriptedResponse::text(jpeg));
    EXPECT_TRUE(runTask(artwork.downloadSingleArtwork(serverId, spec(QStringLiteral("/img/html")))));
    // One request in total: none for the poster and one for the planted HTML file, which existed
    // but did not count as artwork.
    EXPECT_EQ(server.requests().size(), 1);

    // An empty URL touches nothing.
    MemoryLogOutput::clearLogs();
    // The storage key is set and just the URL is empty, so the refusal comes from the URL.
    EXPECT_FALSE(runTask(artwork.downloadSingleArtwork(serverId, {.storageKey = QStringLiteral("/k"), .url = {}})));
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("/k"))));
    // The log was cleared before the call, so a match must be new. It is searched rather than
    // compared as a whole, which lets other entries stand beside it.
    bool logged = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        logged = logged || entry.message == QStringLiteral("Empty artwork URL for: /k");
    EXPECT_TRUE(logged);
}

TEST_F(DownloadArtworkServiceTest, ConcurrentRequestsForOneImageShareOneTransfer)
{
    server.on("GET", QStringLiteral("/img/slow"), ScriptedResponse::text("GIF89a"));
    // Both tasks are started before the test waits for either. If the second began after the first
    // had finished, the file on disk would explain the single request and sharing would go
    // untested.
    auto first = test::start(artwork.downloadSingleArtwork(serverId, spec(QStringLiteral("/img/slow"))));
    auto second = test::start(artwork.downloadSingleArtwork(serverId, spec(QStringLiteral("/img/slow"))));
    ASSERT_TRUE(test::spinUntil([&] { return first->done && second->done; }));
    // The value is optional, so this fails both for a task that ended with false and for one that
    // left no value.
    EXPECT_EQ(first->value, std::optional<bool>(true));
    EXPECT_EQ(second->value, std::optional<bool>(true));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/img/slow")).size(), 1);
}

TEST_F(DownloadArtworkServiceTest, AnItemsArtworkNeedsItsServer)
{
    server.on("GET", QStringLiteral("/t"), ScriptedResponse::text("PNG"));
    DownloadArtworkSpecClient client;
    // No response is scripted for "/gone", so one of the two images fails.
    client.specs = {spec(QStringLiteral("/t")), spec(QStringLiteral("/gone"))};
    const MediaItem withServer = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie,
                                                   {.serverId = QStringLiteral("a1b2c3")});
    const MediaItem withoutServer = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie);
    EXPECT_FALSE(runTask(artwork.ensureArtworkForMetadata(withoutServer, client)));
    // The item without a server is turned down before anything is requested.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(runTask(artwork.ensureArtworkForMetadata(withServer, client))) << "one image is missing";
    // The overall result is false, yet the image that did arrive is kept. As it comes first in the
    // list, this doesn't show what happens to images after a failed one.
    EXPECT_TRUE(artwork.existsUsable(serverId, QStringLiteral("/t")));
    // With the failing spec gone, the same item succeeds.
    client.specs.removeLast();
    EXPECT_TRUE(runTask(artwork.ensureArtworkForMetadata(withServer, client)));

    // The same image under a changed access key has the same file.
    EXPECT_EQ(artwork.localPath(serverId, QStringLiteral("https://h/Items/1/Images/Primary?tag=x&api_key=old")),
              artwork.localPath(serverId, QStringLiteral("https://h/Items/1/Images/Primary?tag=x&api_key=new")));
    // The static lookup agrees with the member one here because the fixture's storage has already
    // been used by the calls above. The last check passes a newly built storage service and gets
    // no path for the same key, so callers must handle an empty result.
    EXPECT_EQ(DownloadArtworkService::localPathSync(storage, serverId, QStringLiteral("/t")),
              artwork.localPath(serverId, QStringLiteral("/t")));
    EXPECT_EQ(DownloadArtworkService::localPathSync(storage, serverId, QString()), std::nullopt);
    EXPECT_EQ(
            DownloadArtworkService::localPathSync(DownloadStorageService(data.paths()), serverId, QStringLiteral("/t")),
            std::nullopt)
            << "artwork folder not resolved";
}
