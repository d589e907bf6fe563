// A Plex server on loopback whose answers try to lead the client elsewhere:
// keys that name another host, ids that climb out of their path, and bodies
// with no end.

#include "app/services/plex/plex_client.h"

#include "app/services/playback/playback_initialization_types.h"
#include "app/utils/clock.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_plex_server.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::FakeHttpServer;
using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

namespace {

const QString kHostileMetadataPath = QStringLiteral("/library/metadata/42");

class PlexHostileServerTest : public test::PlexClientFixture
{
protected:
    // "127.0.0.1:<port>" of the host the answers point at.
    QString evilAuthority() const { return QStringLiteral("127.0.0.1:%1").arg(evil.port()); }

    // One video whose part and subtitle keys are the server's to choose.
    Json metadataWithKeys(const QString &partKey, const QString &subtitleKey) const
    {
        const Json part{{"id", 555},
                        {"key", partKey.toStdString()},
                        {"exists", true},
                        {"accessible", true},
                        {"Stream",
                         Json::array({Json{{"id", 101}, {"streamType", 1}, {"codec", "h264"}},
                                      Json{{"id", 302},
                                           {"streamType", 3},
                                           {"codec", "subrip"},
                                           {"key", subtitleKey.toStdString()}}})}};
        return Json{{"MediaContainer",
                     Json{{"Metadata",
                           Json::array({Json{
                                   {"ratingKey", "42"},
                                   {"type", "movie"},
                                   {"title", "Film"},
                                   {"Media",
                                    Json::array({Json{
                                            {"id", 9}, {"container", "mkv"}, {"Part", Json::array({part})}}})}}})}}}};
    }

    PlaybackInitializationOptions original(const QString &id = QStringLiteral("42")) const
    {
        PlaybackInitializationOptions o{.item = MediaItem::create(MediaBackend::plex, id, MediaKind::movie)};
        o.qualityPreset = QStringLiteral("original");
        o.sessionIdentifier = QStringLiteral("sid");
        return o;
    }

    FakeHttpServer evil;
    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    std::shared_ptr<PlexClient> client = PlexClientFixture::client([this] {
        PlexClientOptions o = PlexClientFixture::options();
        o.seedTranscoderVideoSupport = true;
        return o;
    }());
};

} // namespace

// A key is a path on the server: glued onto the base URL, "@host/..." named
// another host with the token in its query; an absolute key elsewhere gives
// no stream at all, and a subtitle key the same.
TEST_F(PlexHostileServerTest, PartAndSubtitleKeysNeverLeadTheTokenToAnotherHost)
{
    const QString glued = u'@' + evilAuthority() + QStringLiteral("/steal");
    server.json("GET", kHostileMetadataPath, metadataWithKeys(glued, glued));
    const PlaybackInitializationResult result = runTask(client->playback().getPlaybackInitialization(original()));
    const QUrl video(result.videoUrl);
    EXPECT_EQ(video.authority(), QUrl(server.baseUrl()).authority()) << result.videoUrl.toStdString();
    ASSERT_EQ(result.externalSubtitles.size(), 1);
    EXPECT_EQ(QUrl(result.externalSubtitles.first().url).authority(), QUrl(server.baseUrl()).authority())
            << result.externalSubtitles.first().url.toStdString();

    const QString elsewhere = evil.url(QStringLiteral("/steal")).toString();
    server.json("GET", QStringLiteral("/library/metadata/43"), metadataWithKeys(elsewhere, elsewhere));
    // The part has no stream then: the start fails, or plays nothing from there.
    try {
        const PlaybackInitializationResult offServer =
                runTask(client->playback().getPlaybackInitialization(original(QStringLiteral("43"))));
        EXPECT_FALSE(offServer.videoUrl.contains(evilAuthority())) << offServer.videoUrl.toStdString();
        for (const PlaybackSubtitleSidecar &sidecar : offServer.externalSubtitles)
            EXPECT_FALSE(sidecar.url.contains(evilAuthority())) << sidecar.url.toStdString();
    } catch (const PlaybackException &) {}
    EXPECT_TRUE(evil.requests().isEmpty());
}

// Lyrics, filter and folder keys from an answer are fetched only on the
// server: one naming another host is refused, and nothing reaches that host.
TEST_F(PlexHostileServerTest, AbsoluteKeysElsewhereAreNotFetched)
{
    evil.on("", QStringLiteral("/steal"), ScriptedResponse::json(R"({"MediaContainer":{}})"));
    const std::string elsewhere = evil.url(QStringLiteral("/steal")).toString().toStdString();
    server.json(
            "GET", kHostileMetadataPath,
            Json{{"MediaContainer",
                  Json{{"Metadata",
                        Json::array({Json{
                                {"ratingKey", "42"},
                                {"Media",
                                 Json::array({Json{
                                         {"Part",
                                          Json::array({Json{{"Stream",
                                                             Json::array({Json{{"streamType", 4},
                                                                               {"key", elsewhere},
                                                                               {"format", "lrc"}}})}}})}}})}}})}}}});
    const MediaItem track = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::track);
    EXPECT_EQ(runTask(client->fetchLyrics(track)), std::nullopt);

    EXPECT_NE(test::failureOf(client->getFilterValues(QString::fromStdString(elsewhere))), nullptr);

    const MediaItem folder = MediaItem::create(MediaBackend::plex, QStringLiteral("f1"), MediaKind::folder,
                                               {.backendFolderKey = QString::fromStdString(elsewhere)});
    EXPECT_TRUE(runTask(client->fetchFolderChildren(folder, {})).isEmpty());
    EXPECT_TRUE(evil.requests().isEmpty());

    // A relative key still goes to the server, with its token.
    server.container(QStringLiteral("/library/sections/1/genre"), Json{{"Directory", Json::array()}});
    runTask(client->getFilterValues(QStringLiteral("/library/sections/1/genre")));
    ASSERT_EQ(server.requestsTo(QStringLiteral("/library/sections/1/genre")).size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/library/sections/1/genre")).first().header("X-Plex-Token"), "token-1");
}

// An id is one path segment: "../../accounts" must not become GET /accounts;
// an id of ".." (no encoding keeps it) is refused unsent.
TEST_F(PlexHostileServerTest, IdsStayInTheirPathSegment)
{
    const struct
    {
        const char *id;
        const char *target; // null: nothing sent
    } cases[] = {
            {"../../accounts", "/library/metadata/..%2F..%2Faccounts"},
            {"42?X-Plex-Token=x#", "/library/metadata/42%3FX-Plex-Token=x%23"},
            {"42", "/library/metadata/42"},
            {"..", nullptr},
            {".", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        server.clearRequests();
        (void)test::failureOf(client->fetchItem(QString::fromUtf8(c.id)));
        if (!c.target) {
            EXPECT_TRUE(server.requests().isEmpty());
            continue;
        }
        ASSERT_FALSE(server.requests().isEmpty());
        for (const RecordedRequest &request : server.requests()) {
            EXPECT_TRUE(request.target.startsWith(QByteArray(c.target) + '?') || request.target == c.target)
                    << request.target.constData();
        }
    }
}

// An answer with no end stops being read at the answer cap and fails.
TEST_F(PlexHostileServerTest, AnEndlessAnswerStopsAtItsCap)
{
    server.on("GET", QStringLiteral("/library/sections/1/genre"),
              ScriptedResponse::endless(QByteArray(64 * 1024, ' ')));
    const std::exception_ptr failure =
            test::failureOf(client->getFilterValues(QStringLiteral("/library/sections/1/genre")));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(
            describeError(failure).text.contains(QStringLiteral("Response body exceeds %1 bytes").arg(kMaxAnswerBytes)))
            << describeError(failure).text.toStdString();
    // Reading stopped at the cap: the server sent little more than that (its
    // socket queue, and what the kernel buffers, at most).
    EXPECT_LT(server.http().endlessBytesSent(), kMaxAnswerBytes + 64LL * 1024 * 1024);
}
