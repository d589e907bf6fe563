/*
 * Checks how a track becomes something playable: a downloaded track yields a file URL, and
 * otherwise the media server is asked for a stream. The fixture builds a real resolver over a test
 * database, preferences and caches, and puts a recording client behind the server id "srv". Each
 * test resolves tracks made by one helper, then compares the returned source, or the exception,
 * with what was arranged. The client's list of received options shows both what the server was
 * asked and, when it is empty, that it was left alone.
 */
#include "app/music/services/music_source_resolver.h"

#include "app/downloads/services/download_storage_service.h"
#include "app/i18n/locale_settings.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/servers/api_cache.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/fake_media_server_client.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// A server whose playback answer is a direct stream, or no URL at all.
class MusicStreamingClient : public test::FakeMediaServerClient
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    QCoro::Task<PlaybackInitializationResult> getPlaybackInitialization(PlaybackInitializationOptions options) override
    {
        // Recorded before the answer is built, so a request whose answer has no URL is counted
        // too.
        asked.append(options);
        PlaybackInitializationResult result;
        // With an empty url the session id and the method are still filled in, so the missing URL
        // is the only reason a resolution can fail here.
        result.videoUrl = url;
        result.playSessionId = QStringLiteral("play-1");
        result.playMethod = QStringLiteral("DirectStream");
        co_return result;
    }
    QString url = QStringLiteral("http://127.0.0.1:1/track.flac");
    QList<PlaybackInitializationOptions> asked;
};

class MusicSourceResolverTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The base SetUp has to run first, because the cache setup takes the fixture's database.
        PlexApiCache::initialize(caches, database);
        settings = runTask(preferences.settings());
        client->headers = {{QStringLiteral("X-Plex-Token"), QStringLiteral("tok")}};
    }

    ServerMusicSourceResolver resolver()
    {
        // The dependencies hold raw pointers to fixture members and a lambda that captures this,
        // so a resolver must not outlive the test. Settings are passed as a plain pointer too,
        // which is why SetUp loads them before a test can call this.
        return ServerMusicSourceResolver(MusicSourceDependencies{
                .clients = {.client = [this](const QString &id) -> std::shared_ptr<MediaServerClient> {
                                return id == u"srv" ? client : nullptr;
                            },
                            .isOnline = [](const QString &) { return true; }},
                .database = database,
                .settings = settings.get(),
                .locale = &locale,
                .caches = &caches,
                .downloadStorage = &downloadStorage});
    }

    // The title has three distinct states that matter below: a text, no value, and a value that is
    // an empty string.
    static MediaItem track(const QString &key, std::optional<QString> title)
    {
        return MediaItem::create(MediaBackend::plex, key, MediaKind::track,
                                 {.title = std::move(title), .serverId = QStringLiteral("srv")});
    }

    PreferenceServices preferences{root.paths()};
    std::shared_ptr<SettingsService> settings;
    i18n::LocaleSettings locale;
    ApiCacheRegistry caches;
    DownloadStorageService downloadStorage{root.paths()};
    std::shared_ptr<MusicStreamingClient> client = std::make_shared<MusicStreamingClient>(QStringLiteral("srv"));
};

} // namespace

TEST_F(MusicSourceResolverTest, StreamsWithThePresetReadAtEachResolution)
{
    ServerMusicSourceResolver sources = resolver();
    const MusicSource first = runTask(sources.resolve(track(QStringLiteral("7"), QStringLiteral("Song"))));
    // Written between two resolutions of the same resolver, so a preset kept from construction
    // would show up as "original" in the second request.
    runTask(settings->write(SettingsService::musicQualityPreset, AudioQualityPreset::low));
    runTask(sources.resolve(track(QStringLiteral("8"), QStringLiteral("Next"))));

    ASSERT_EQ(client->asked.size(), 2);
    EXPECT_EQ(client->asked[0].audioQualityPreset, std::optional<QString>(QStringLiteral("original")));
    EXPECT_EQ(client->asked[1].audioQualityPreset, std::optional<QString>(QStringLiteral("low")))
            << "a change of the preset applies from the next track on";
    const PlaybackInitializationOptions &asked = client->asked[0];
    EXPECT_EQ(asked.item.id(), QStringLiteral("7"));
    EXPECT_EQ(asked.selectedMediaIndex, 0);
    EXPECT_EQ(asked.qualityPreset, QStringLiteral("original"));
    const QRegularExpression sessionId(QStringLiteral("^[a-z0-9]{24}$"));
    EXPECT_TRUE(sessionId.match(asked.sessionIdentifier).hasMatch()) << asked.sessionIdentifier.toStdString();
    EXPECT_TRUE(sessionId.match(asked.transcodeSessionId).hasMatch()) << asked.transcodeSessionId.toStdString();
    // A fixed id would pass the pattern above. These two checks require different ids within one
    // request and a new session id for the next track.
    EXPECT_NE(asked.sessionIdentifier, asked.transcodeSessionId);
    EXPECT_NE(asked.sessionIdentifier, client->asked[1].sessionIdentifier);

    EXPECT_EQ(first.url, QStringLiteral("http://127.0.0.1:1/track.flac"));
    EXPECT_EQ(first.playSessionId, std::optional<QString>(QStringLiteral("play-1")));
    EXPECT_EQ(first.playMethod, std::optional<QString>(QStringLiteral("DirectStream")));
    EXPECT_FALSE(first.isLocalFile);
    EXPECT_EQ(first.client, client);
    ASSERT_TRUE(first.headers);
    // The stream's headers are the client's own plus the session identifier, which must equal the
    // one sent in the playback request.
    const HttpHeaders expectedHeaders{{QStringLiteral("X-Plex-Session-Identifier"), asked.sessionIdentifier},
                                      {QStringLiteral("X-Plex-Token"), QStringLiteral("tok")}};
    EXPECT_EQ(*first.headers, expectedHeaders);
}

TEST_F(MusicSourceResolverTest, AnAnswerWithoutUrlFailsNamingTheTrack)
{
    client->url.clear();
    ServerMusicSourceResolver sources = resolver();
    // The last two cases both fall back to the track's id, 42. An optional holding an empty string
    // does have a value, so testing only for presence would leave the message without a name.
    const struct
    {
        std::optional<QString> title;
        const char *message;
    } cases[] = {
            {QStringLiteral("Song"), "No audio URL is available for Song"},
            {std::nullopt, "No audio URL is available for 42"},
            {QString(), "No audio URL is available for 42"},
    };
    for (const auto &c : cases) {
        try {
            runTask(sources.resolve(track(QStringLiteral("42"), c.title)));
            // ADD_FAILURE does not throw, so the remaining cases still run.
            ADD_FAILURE() << "resolved without a URL: " << c.message;
        } catch (const PlaybackException &error) {
            EXPECT_EQ(error.reason(), PlaybackFailureReason::noPlayableSource);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST_F(MusicSourceResolverTest, ACompletedDownloadPlaysFromTheFile)
{
    const QString path = root.path() + QStringLiteral("/downloads/Album/01 Song.flac");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    test::touch(path);
    // The row's server and key match the track resolved below, and its path names a file that was
    // just created on disk.
    auto job = [path](db::Connection &c) {
        c.execute("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, video_file_path, "
                  "media_index) VALUES ('srv', '9', 'srv:9', 'track', 3, ?, 0)",
                  {db::sqlText(path)});
    };
    runTask(database->run(job));

    ServerMusicSourceResolver sources = resolver();
    const MusicSource source = runTask(sources.resolve(track(QStringLiteral("9"), QStringLiteral("Song"))));
    EXPECT_TRUE(source.isLocalFile);
    EXPECT_TRUE(source.url.startsWith(u"file:")) << source.url.toStdString();
    EXPECT_FALSE(source.headers) << "a local file sends no headers";
    // The client would have answered with a stream URL, so the empty list shows that the download
    // was found without a request.
    EXPECT_TRUE(client->asked.isEmpty()) << "the server is not asked";
}
