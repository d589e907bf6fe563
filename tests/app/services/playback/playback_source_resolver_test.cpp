/*
 * Resolves playback sources from staged surroundings: rows in a test database, files in a
 * downloads folder, cached server JSON and fake clients that are known or not, online or not. A
 * resolver test sets these up, resolves a set of options, and checks whether the local file or the
 * server's transcode was chosen, how progress is to be reported and which details came along. The
 * later tests cover the pieces beneath: file URLs, the folders searched for subtitle files, and
 * media details read from the API cache without a server.
 */
#include "app/services/playback/playback_source_resolver.h"

#include "app/downloads/services/download_storage_service.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/jellyfin/jellyfin_api_cache.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/servers/api_cache.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/text.h"

#include <QDir>
#include <QUrl>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

using zorvan::test::q;

// A client whose playback initialisation answers a server transcode.
class TranscodingClient : public test::FakeMediaServerClient
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    // Contacts nothing: the call is noted by name, so a test can show that the server was not
    // asked, and the options are kept in `asked`, which stays empty until then.
    QCoro::Task<PlaybackInitializationResult> getPlaybackInitialization(PlaybackInitializationOptions options) override
    {
        calls << QStringLiteral("getPlaybackInitialization");
        asked = options;
        PlaybackInitializationResult result;
        result.videoUrl = QStringLiteral("http://127.0.0.1:1/transcode.m3u8");
        result.isTranscoding = true;
        result.playMethod = QStringLiteral("Transcode");
        co_return result;
    }
    std::optional<PlaybackInitializationOptions> asked;
};

// One version with one audio stream and one subtitle stream, id 3. That id is what ties the stream
// to a file named 3.srt.
const char *const kCachedMovie = R"json({"MediaContainer": {"Metadata": [{"ratingKey": "42", "Media": [
    {"id": 1, "Part": [{"id": 11, "key": "/library/parts/11/file.mkv", "Stream": [
        {"streamType": 2, "id": 2, "codec": "aac"},
        {"streamType": 3, "id": 3, "codec": "srt", "displayTitle": "English (SRT)", "language": "English",
         "languageCode": "eng", "forced": 1, "selected": 1}]}]}]}]}})json";

class PlaybackSourceResolverTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The base has to set up first, since the cache is initialised with its database.
        DatabaseTest::SetUp();
        PlexApiCache::initialize(caches, database);
        downloads = root.path() + QStringLiteral("/downloads");
        ASSERT_TRUE(QDir().mkpath(downloads));
    }

    // The lookups read `clients` and `online` when they are called, so a client can be known but
    // down; an unknown id gives null. The dependencies point at fixture members and are not to
    // outlive the fixture.
    PlaybackSourceDependencies deps()
    {
        return PlaybackSourceDependencies{
                .clients = {.client = [this](const QString &id) -> std::shared_ptr<MediaServerClient> {
                                return clients.value(id);
                            },
                            .isOnline = [this](const QString &id) { return online.contains(id); }},
                .database = database,
                .caches = &caches,
                .texts = &locale.currentTranslations(),
                .downloadStorage = &downloadStorage};
    }

    // Adding a second client under the same id replaces the first. Both backends get the same
    // token header, so a difference in stream headers comes from the resolver.
    std::shared_ptr<TranscodingClient> addClient(const QString &id, MediaBackend backend, bool up = true)
    {
        auto client = std::make_shared<TranscodingClient>(id, backend);
        client->headers = {{QStringLiteral("X-Plex-Token"), QStringLiteral("tok")}};
        clients.insert(id, client);
        if (up)
            online.insert(id);
        return client;
    }

    // A completed download of `key` on server "srv" in `file` below the downloads folder.
    QString download(const QString &key, const QString &file, int mediaIndex = 0,
                     std::optional<QString> sourceId = QStringLiteral("src-0"),
                     std::optional<QString> scope = std::nullopt)
    {
        const QString path = downloads + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(path).path());
        test::touch(path);
        // Captures by reference, which holds because runTask waits for the job before these locals
        // go. A missing scope or source id is stored as SQL NULL. The server id is fixed to "srv",
        // matching the items made by `options`.
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, status, "
                      "video_file_path, media_index, media_source_id) VALUES ('srv', ?, ?, ?, 'movie', 3, ?, ?, ?)",
                      {scope ? db::sqlText(*scope) : db::sqlNull(), db::sqlText(key),
                       db::sqlText(QStringLiteral("srv:") + key), db::sqlText(path), qint64(mediaIndex),
                       sourceId ? db::sqlText(*sourceId) : db::sqlNull()});
        };
        runTask(database->run(job));
        return path;
    }

    // The scope is part of where an entry is found: details are missed if they are looked up under
    // another one.
    void cache(const QString &scope, const QString &key, const char *json)
    {
        runTask(caches.forBackend(MediaBackend::plex)
                        ->put(scope, QStringLiteral("/library/metadata/") + key, parseJson(QByteArray(json))));
    }

    static PlaybackInitializationOptions options(const QString &key, const QString &preset = QStringLiteral("original"),
                                                 int mediaIndex = 0, MediaBackend backend = MediaBackend::plex)
    {
        PlaybackInitializationOptions o{
                .item = MediaItem::create(backend, key, MediaKind::movie,
                                          {.title = QStringLiteral("Movie"), .serverId = QStringLiteral("srv")})};
        o.qualityPreset = preset;
        o.selectedMediaIndex = mediaIndex;
        o.sessionIdentifier = QStringLiteral("session-S");
        return o;
    }

    PlaybackContext resolve(const PlaybackInitializationOptions &o, bool isOffline)
    {
        PlaybackSourceResolver resolver(deps());
        return runTask(resolver.resolve(o, isOffline));
    }

    i18n::LocaleSettings locale;
    ApiCacheRegistry caches;
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    QSet<QString> online;
    QString downloads;
    DownloadStorageService downloadStorage{root.paths()};
};

// Started offline although the server is up, so the file plays but progress can still go to the
// server, with the offline queue as fallback. The 3 Mbps preset has no effect on a local file.
TEST_F(PlaybackSourceResolverTest, OfflineLaunchOfADownloadPlaysTheFileWithItsSidecars)
{
    auto client = addClient(QStringLiteral("srv"), MediaBackend::plex);
    const QString file = download(QStringLiteral("42"), QStringLiteral("Movie (2010)/Movie (2010).mkv"));
    const QString subs = downloads + QStringLiteral("/Movie (2010)/Movie (2010)_subs");
    QDir().mkpath(subs);
    test::touch(subs + QStringLiteral("/3.srt"));
    // Not a number, so it belongs to no server stream and gets a title made from its file name.
    test::touch(subs + QStringLiteral("/notes.srt"));
    QDir().mkpath(downloads + QStringLiteral("/Movie (2010)/subtitles"));
    test::touch(downloads + QStringLiteral("/Movie (2010)/subtitles/9.srt")); // not searched: "_subs" exists
    // Stored under the client's scope; this is where the track details come from, as the server is
    // not asked.
    cache(client->scope, QStringLiteral("42"), kCachedMovie);

    const PlaybackContext context = resolve(options(QStringLiteral("42"), QStringLiteral("p720_3mbps")), true);

    EXPECT_EQ(context.reportingMode, PlaybackReportingMode::onlineWithOfflineFallback);
    EXPECT_EQ(context.sourceKind(), PlaybackSourceKind::localFile);
    EXPECT_EQ(context.client, client);
    EXPECT_FALSE(context.streamHeaders);
    EXPECT_FALSE(client->calls.contains(u"getPlaybackInitialization"));
    const PlaybackInitializationResult &r = context.result;
    EXPECT_TRUE(r.isOffline);
    EXPECT_FALSE(r.isTranscoding);
    EXPECT_TRUE(r.availableVersions.isEmpty());
    EXPECT_EQ(r.playMethod, u"DirectPlay");
    EXPECT_EQ(r.selectedMediaIndex, 0);
    EXPECT_EQ(r.mediaSourceId, u"src-0");
    EXPECT_EQ(QUrl(r.videoUrl).toLocalFile(), file);
    ASSERT_TRUE(r.mediaInfo);
    EXPECT_EQ(r.mediaInfo->subtitleTracks.size(), 1);

    ASSERT_EQ(r.externalSubtitles.size(), 2);
    const PlaybackSubtitleSidecar &three = r.externalSubtitles[0];
    // The file name 3 matches stream id 3 in the cached movie, which supplies the title, the code
    // "eng" rather than "English", the codec and both flags ("selected" becomes isDefault).
    EXPECT_EQ(three.streamId, 3);
    EXPECT_EQ(three.title, u"English (SRT)");
    EXPECT_EQ(three.language, u"eng");
    EXPECT_EQ(three.codec, u"srt");
    EXPECT_TRUE(three.forced);
    EXPECT_TRUE(three.isDefault);
    EXPECT_TRUE(three.external);
    EXPECT_EQ(QUrl(three.url).toLocalFile(), subs + QStringLiteral("/3.srt"));
    EXPECT_TRUE(three.url.startsWith(u"file:///")) << three.url.toStdString();
    const PlaybackSubtitleSidecar &notes = r.externalSubtitles[1];
    EXPECT_FALSE(notes.streamId);
    EXPECT_EQ(notes.title, u"Subtitle notes");
    EXPECT_FALSE(notes.language);
    EXPECT_FALSE(notes.forced);
    EXPECT_FALSE(notes.isDefault);
}

// A download is used when the launch is offline, when original quality is wanted or when there is
// no client; an online launch asking for a transcode goes to the server. An online server gives a
// local file the fallback mode, a server that is down or unknown the offline queue.
TEST_F(PlaybackSourceResolverTest, WhereTheSourceComesFromAndHowItIsReported)
{
    using Mode = PlaybackReportingMode;
    const struct
    {
        const char *name;
        bool serverKnown;
        bool serverUp;
        bool downloaded;
        bool isOffline;
        const char *preset;
        bool expectLocal;
        std::optional<Mode> mode; // none: fails with "No video URL available"
    } cases[] = {
            {"online transcode of a downloaded item asks the server", true, true, true, false, "p720_3mbps", false,
             Mode::online},
            {"online original quality prefers the download", true, true, true, false, "original", true,
             Mode::onlineWithOfflineFallback},
            {"offline launch, server down, downloaded", true, false, true, true, "p720_3mbps", true,
             Mode::offlineQueue},
            {"offline launch, server down, nothing downloaded", true, false, false, true, "original", false,
             std::nullopt},
            {"no client at all, downloaded, online launch", false, false, true, false, "p720_3mbps", true,
             Mode::offlineQueue},
            {"online launch while the server is down still uses its client", true, false, false, false, "original",
             false, Mode::online},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clients.clear();
        online.clear();
        // Each case starts without rows or clients. The file seven.mkv stays on disk, though, so
        // the "nothing downloaded" case also shows that a file without its row is not picked up.
        exec("DELETE FROM downloaded_media");
        std::shared_ptr<TranscodingClient> client;
        if (c.serverKnown)
            client = addClient(QStringLiteral("srv"), MediaBackend::plex, c.serverUp);
        if (c.downloaded)
            download(QStringLiteral("7"), QStringLiteral("seven.mkv"));
        const PlaybackInitializationOptions o = options(QStringLiteral("7"), QString::fromUtf8(c.preset));
        if (!c.mode) {
            PlaybackSourceResolver resolver(deps());
            try {
                runTask(resolver.resolve(o, c.isOffline));
                ADD_FAILURE() << "resolved";
            } catch (const PlaybackException &e) {
                EXPECT_EQ(e.reason(), PlaybackFailureReason::noPlayableSource);
                EXPECT_EQ(e.message(), u"No video URL available");
            }
            continue;
        }
        const PlaybackContext context = resolve(o, c.isOffline);
        EXPECT_EQ(context.reportingMode, *c.mode);
        // `isOffline` in the result tells of a local file, not of the launch: the second case is
        // launched online and still has it set.
        EXPECT_EQ(context.result.isOffline, c.expectLocal);
        EXPECT_EQ(context.sourceKind(),
                  c.expectLocal ? PlaybackSourceKind::localFile : PlaybackSourceKind::remoteTranscode);
        EXPECT_EQ(context.streamHeaders.has_value(), !c.expectLocal);
        if (client) {
            // The server must be asked exactly when no local file is used; a download makes the
            // call superfluous.
            EXPECT_EQ(client->calls.contains(u"getPlaybackInitialization"), !c.expectLocal);
        }
    }
}

// The download is version 0 (src-0), the request is for version 1 (src-1).
TEST_F(PlaybackSourceResolverTest, AnotherDownloadedVersionPlaysOnlyWithoutAClient)
{
    download(QStringLiteral("7"), QStringLiteral("seven.mkv"), 0, QStringLiteral("src-0"));
    PlaybackInitializationOptions second = options(QStringLiteral("7"), QStringLiteral("original"), 1);
    second.selectedMediaSourceId = QStringLiteral("src-1");

    // No client: whatever version is downloaded plays.
    const PlaybackContext offline = resolve(second, true);
    EXPECT_TRUE(offline.result.isOffline);
    EXPECT_EQ(offline.result.selectedMediaIndex, 0);
    EXPECT_EQ(offline.result.mediaSourceId, u"src-0");

    // With a client the server is asked for the requested version.
    auto client = addClient(QStringLiteral("srv"), MediaBackend::plex);
    // Launched offline again, but a client that is online outranks a download of another version.
    const PlaybackContext online = resolve(second, true);
    EXPECT_FALSE(online.result.isOffline);
    ASSERT_TRUE(client->asked);
    EXPECT_EQ(client->asked->selectedMediaSourceId, u"src-1");
}

// The Plex headers gain the session identifier from the options. Adding it to the client's own map
// would leave it there for that client's later requests.
TEST_F(PlaybackSourceResolverTest, StreamHeadersAreACopyWithThePlexSessionIdentifier)
{
    auto plex = addClient(QStringLiteral("srv"), MediaBackend::plex);
    const PlaybackContext context = resolve(options(QStringLiteral("1"), QStringLiteral("p720_3mbps")), false);
    const QMap<QString, QString> expected{{QStringLiteral("X-Plex-Token"), QStringLiteral("tok")},
                                          {QStringLiteral("X-Plex-Session-Identifier"), QStringLiteral("session-S")}};
    EXPECT_EQ(context.streamHeaders, expected);
    EXPECT_EQ(plex->headers.size(), 1) << "the client's own map is unchanged";

    clients.clear();
    addClient(QStringLiteral("srv"), MediaBackend::jellyfin);
    const PlaybackContext jellyfin =
            resolve(options(QStringLiteral("1"), QStringLiteral("p720_3mbps"), 0, MediaBackend::jellyfin), false);
    // The Jellyfin client was given the same token header, and it comes back with nothing added.
    const QMap<QString, QString> plain{{QStringLiteral("X-Plex-Token"), QStringLiteral("tok")}};
    EXPECT_EQ(jellyfin.streamHeaders, plain);
}

// Without a client the cache scope has to come from the download's row, here "srv/profile" on both
// sides. A row without a source id leaves the result without one too.
TEST_F(PlaybackSourceResolverTest, OfflineDetailsComeFromTheDownloadsScopeWithoutAClient)
{
    download(QStringLiteral("42"), QStringLiteral("m.mkv"), 0, std::nullopt, QStringLiteral("srv/profile"));
    cache(QStringLiteral("srv/profile"), QStringLiteral("42"), kCachedMovie);
    const PlaybackContext context = resolve(options(QStringLiteral("42")), true);
    EXPECT_EQ(context.reportingMode, PlaybackReportingMode::offlineQueue);
    EXPECT_FALSE(context.client);
    ASSERT_TRUE(context.result.mediaInfo);
    // `value(0)` gives a default track for an empty list, so a missing track fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(context.result.mediaInfo->subtitleTracks.value(0).id, 3);
    EXPECT_FALSE(context.result.mediaSourceId);

    // Nothing cached: the file still plays, without track details.
    exec("DELETE FROM api_cache");
    const PlaybackContext bare = resolve(options(QStringLiteral("42")), true);
    EXPECT_TRUE(bare.result.isOffline);
    EXPECT_FALSE(bare.result.mediaInfo);
}

// A path is taken literally, so its percent sign becomes %25; left as it is, "%41" would be read
// back as "A". "#" and "?" are encoded or they would begin a query or a fragment. Text that
// already is a URL passes unchanged.
TEST(PlaybackFileUrls, LocalPathsBecomeFullyEncodedFileUrls)
{
    const struct
    {
        const char *path;
        const char *url;
    } cases[] = {
            {"/media/50%41 Wolf.mkv", "file:///media/50%2541%20Wolf.mkv"},
            {"/media/a#b?c.mkv", "file:///media/a%23b%3Fc.mkv"},
            {"/media/Amélie.mkv", "file:///media/Am%C3%A9lie.mkv"},
            {"http://127.0.0.1:1/x.mkv", "http://127.0.0.1:1/x.mkv"},
            {"file:///already/a%20b.mkv", "file:///already/a%20b.mkv"},
    };
    for (const auto &c : cases) {
        const QString url = formatVideoUrl(q(c.path));
        EXPECT_EQ(url, q(c.url)) << c.path;
        // Just the plain paths can make the way back; the URLs in the table were not paths to
        // begin with.
        if (c.path[0] == '/') {
            EXPECT_EQ(QUrl(url).toLocalFile(), q(c.path)) << c.path;
        }
    }
}

// With a "_subs" folder beside the file that one is returned, otherwise "subtitles", which none of
// these cases creates on disk.
TEST(PlaybackSidecarFolders, OnlyTheFileNameLosesItsExtension)
{
    const QTemporaryDir dir;
    const QString root = dir.path();
    // A trap: cutting "/Show/Vol. 2/e01" at the last dot of the whole path gives "/Show/Vol" and
    // would find this folder.
    QDir().mkpath(root + QStringLiteral("/Show/Vol_subs"));
    QDir().mkpath(root + QStringLiteral("/Show/ep.one_subs"));
    const struct
    {
        const char *file;
        const char *dir;
    } cases[] = {
            {"/Show/ep.one.mkv", "/Show/ep.one_subs"}, // the last extension only
            {"/Show/ep.two.mkv", "/Show/subtitles"}, // no "_subs" folder
            {"/Show/Vol. 2/e01", "/Show/Vol. 2/subtitles"}, // never "/Show/Vol_subs"
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileSidecarSubtitleDirs(root + q(c.file)), QStringList{root + q(c.dir)}) << c.file;
}

class CachedPlaybackMetadataTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        PlexApiCache::initialize(caches, database);
    }
    // Writes the row directly, so the Jellyfin test also fixes the key layout: scope, a colon,
    // then the endpoint path.
    void row(const QString &key, const char *json)
    {
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO api_cache (cache_key, data) VALUES (?, ?)",
                      {db::sqlText(key), db::sqlText(q(json))});
        };
        runTask(database->run(job));
    }
    CachedPlaybackMetadataService service()
    {
        return CachedPlaybackMetadataService(
                {.database = database, .caches = &caches, .texts = &locale.currentTranslations()});
    }
    i18n::LocaleSettings locale;
    ApiCacheRegistry caches;
};

// Index 5 of three sources gives the first, "a"; index 1 gives "b". An item that is not cached
// gives no value, which is different from an index out of range.
TEST_F(CachedPlaybackMetadataTest, JellyfinSourceOutOfRangeFallsBackToTheFirst)
{
    row(QStringLiteral("S/alice:/Users/alice/Items/i1"),
        R"({"Id": "i1", "RunTimeTicks": 60000000000,
            "MediaSources": [{"Id": "a", "MediaStreams": []}, {"Id": "b"}, {"Id": "c"}],
            "Chapters": [{"StartPositionTicks": 0, "Name": "Opening"}, {"StartPositionTicks": 900000000, "Name": "Main"}]})");
    // Segments are cached under an endpoint of their own and joined with the item's chapters in
    // the extras.
    row(QStringLiteral("S/alice:") + JellyfinApiCache::mediaSegmentsEndpoint(QStringLiteral("i1")),
        R"({"Items": [{"Type": "Outro", "StartTicks": 500000000000, "EndTicks": 550000000000}]})");

    const auto first = runTask(service().fetchMediaSourceInfo(MediaBackend::jellyfin, q("S/alice"), q("i1"), 5));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mediaSourceId, u"a");
    EXPECT_EQ(first->chapters.size(), 2);
    // Emby is read from the same rows as Jellyfin.
    const auto second = runTask(service().fetchMediaSourceInfo(MediaBackend::emby, q("S/alice"), q("i1"), 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->mediaSourceId, u"b");
    EXPECT_FALSE(runTask(service().fetchMediaSourceInfo(MediaBackend::jellyfin, q("S/alice"), q("i2"), 0)));

    const auto extras = runTask(service().fetchPlaybackExtras(MediaBackend::jellyfin, q("S/alice"), q("i1"), {}));
    ASSERT_TRUE(extras);
    EXPECT_EQ(extras->chapters.size(), 2);
    bool credits = false;
    // The cached "Outro" segment must appear as a "credits" marker; others beside it are allowed.
    for (const MediaMarker &m : extras->markers)
        credits = credits || m.type == u"credits";
    EXPECT_TRUE(credits);
}

TEST_F(CachedPlaybackMetadataTest, PlexDetailsAndExtrasFromTheCachedMetadata)
{
    runTask(caches.forBackend(MediaBackend::plex)
                    ->put(q("srv/p"), q("/library/metadata/42"),
                          parseJson(QByteArray(R"({"MediaContainer": {"Metadata": [{"ratingKey": "42",
                "Media": [{"id": 1, "Part": [{"id": 11, "Stream": [{"streamType": 3, "id": 3}]}]}],
                "Chapter": [{"id": 1, "tag": "Intro", "startTimeOffset": 0, "endTimeOffset": 90000}]}]}})"))));
    const auto info = runTask(service().fetchMediaSourceInfo(MediaBackend::plex, q("srv/p"), q("42"), 0));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subtitleTracks.size(), 1);
    const auto extras = runTask(service().fetchPlaybackExtras(MediaBackend::plex, q("srv/p"), q("42"), {}));
    ASSERT_TRUE(extras);
    EXPECT_EQ(extras->chapters.size(), 1);
    // Misses on either half of the key: another item in the same scope, then the same item in
    // another scope.
    EXPECT_FALSE(runTask(service().fetchMediaSourceInfo(MediaBackend::plex, q("srv/p"), q("43"), 0)));
    EXPECT_FALSE(runTask(service().fetchPlaybackExtras(MediaBackend::plex, q("other"), q("42"), {})));
}

} // namespace
