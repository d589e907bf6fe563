/*
 * Drives the extras loader to completion and checks the chapters and markers it yields, the
 * requests it causes and the lines it logs. The fixture's load() builds a new loader per call over
 * one database, settings service and metadata cache, so what a test stores there beforehand shapes
 * the result. The client passed in picks the path: a Plex or Jellyfin client against a fake
 * server, a scripted client that can fail on demand, or null for the response cache alone. Log
 * checks read a shared memory log, which has to be cleared before the load they judge.
 */
#include "app/video_controls/video_controls_playback_extras_loader.h"

#include "app/services/playback/playback_source_resolver.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::runTask;

namespace {

// Serves both as the request path on the fake server and as the key of the response cache, so a
// cached answer and a served one stand for the same resource.
const QString kMetadataPath = QStringLiteral("/library/metadata/42");

// A Plex answer for item 42: an intro chapter, a main one, a credits chapter
// and the server's credits marker.
Json plexMetadata(const char *firstChapter = "Intro")
{
    // The first two chapters carry no end offset, so their ends have to be derived: the intro runs
    // to the start of "Main", 0 to 90000. The credits chapter (5000000-5400000) and the credits
    // marker (5100000-5300000) differ on purpose, so a test can tell from the numbers which of the
    // two was used.
    return Json{{"MediaContainer",
                 {{"Metadata",
                   Json::array({Json{{"ratingKey", "42"},
                                     {"type", "movie"},
                                     {"Chapter",
                                      Json::array({Json{{"id", 1}, {"tag", firstChapter}, {"startTimeOffset", 0}},
                                                   Json{{"id", 2}, {"tag", "Main"}, {"startTimeOffset", 90000}},
                                                   Json{{"id", 3},
                                                        {"tag", "Credits"},
                                                        {"startTimeOffset", 5000000},
                                                        {"endTimeOffset", 5400000}}})},
                                     {"Marker",
                                      Json::array({Json{{"id", 9},
                                                        {"type", "credits"},
                                                        {"startTimeOffset", 5100000},
                                                        {"endTimeOffset", 5300000}}})}}})}}}};
}

// "<type> <start>-<end>" for each marker.
QStringList markersOf(const std::optional<PlaybackExtras> &extras)
{
    // Missing extras and extras without markers both give an empty list, so a test that must tell
    // them apart checks the optional itself.
    QStringList lines;
    if (extras) {
        for (const MediaMarker &m : extras->markers)
            lines << QStringLiteral("%1 %2-%3").arg(m.type).arg(m.startTimeOffset).arg(m.endTimeOffset);
    }
    return lines;
}

using zorvan::test::loggedContaining;

// A client whose network path and cache are scripted, and which remembers the
// patterns it was asked with.
class ScriptedExtrasClient : public test::FakeMediaServerClient
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;

    // The call is noted before enter(), which throws when a failure is registered under this
    // method's name. A failing call therefore still counts in asked. An absent pattern is written
    // as an empty string, so the log line does not distinguish it from an empty one.
    QCoro::Task<PlaybackExtras> fetchPlaybackExtras(QString itemId, std::optional<QString> introPattern,
                                                    std::optional<QString> creditsPattern, bool forceChapterFallback,
                                                    bool forceRefresh) override
    {
        asked << QStringLiteral("network %1 %2 %3 %4 force=%5")
                         .arg(itemId, introPattern.value_or(QString()), creditsPattern.value_or(QString()))
                         .arg(int(forceChapterFallback))
                         .arg(int(forceRefresh));
        co_await enter(QStringLiteral("fetchPlaybackExtras"));
        co_return PlaybackExtras(network);
    }
    // Follows the same order as the network method: note, then possibly fail, then answer. The
    // last parameter is unnamed and not noted. A null cached value means the cache has nothing,
    // which is a different outcome from throwing.
    QCoro::Task<std::optional<PlaybackExtras>> fetchPlaybackExtrasFromCacheOnly(QString itemId,
                                                                                std::optional<QString> creditsPattern,
                                                                                bool forceChapterFallback,
                                                                                std::optional<QString>) override
    {
        asked << QStringLiteral("cache %1 %2 %3")
                         .arg(itemId, creditsPattern.value_or(QString()))
                         .arg(int(forceChapterFallback));
        co_await enter(QStringLiteral("fetchPlaybackExtrasFromCacheOnly"));
        co_return std::optional<PlaybackExtras>(cached);
    }

    // The scripted answers. Both are copied into the result, so one client can be asked repeatedly
    // and answers the same each time.
    PlaybackExtras network;
    std::optional<PlaybackExtras> cached;
    QStringList asked;
};

class PlaybackExtrasLoaderTest : public test::PlexClientFixture
{
protected:
    // The log functions are static and outlive a test, so lines left by an earlier test could
    // satisfy a loggedContaining() check here.
    void SetUp() override { MemoryLogOutput::clearLogs(); }

    // The loader is a local, so its coroutine has to finish before this returns; runTask() hands
    // back the finished result. Settings are passed by reference to a new loader each time, which
    // lets a test change them between two calls.
    std::optional<PlaybackExtras> load(const MediaItem &item, std::shared_ptr<MediaServerClient> client,
                                       bool forceRefresh = false)
    {
        VideoControlsPlaybackExtrasLoader loader(item, std::move(client), *database, *settings, cachedMetadata);
        return runTask(loader.load(forceRefresh));
    }
    // The server id doubles as the cache scope when no download supplies another one. Passing
    // nullopt gives an item that has no scope at all.
    static MediaItem plexItem(std::optional<QString> serverId = QStringLiteral("machine-1"))
    {
        return MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie, {.serverId = serverId});
    }
    // Inserts one row with the global key built as server id, colon, rating key, for example
    // "srv:42". Without a client scope the column is set to SQL NULL, not to an empty string, so
    // the lookup can tell that none was recorded.
    void addDownload(const QString &serverId, const QString &key, std::optional<QString> clientScope)
    {
        // The lambda captures the arguments by reference, so the job has to be done before
        // addDownload() returns. That is why it goes through runTask().
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, status) "
                      "VALUES (?, ?, ?, ?, 'movie', 3)",
                      {db::sqlText(serverId), clientScope ? db::sqlText(*clientScope) : db::sqlNull(), db::sqlText(key),
                       db::sqlText(serverId + QLatin1Char(':') + key)});
        };
        runTask(database->run(job));
    }

    // Declaration order matters from here on: scopedClock is built from clock and is destroyed
    // before it, prefs needs the paths of root, and settings is obtained from prefs. Reordering
    // these members would use one before it exists.
    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    test::TempDataRoot root;
    PreferenceServices prefs{root.paths()};
    std::shared_ptr<SettingsService> settings = runTask(prefs.settings());
    CachedPlaybackMetadataService cachedMetadata{PlaybackSourceDependencies{
            .database = database, .caches = &registry, .texts = &locale.currentTranslations()}};
};

} // namespace

TEST_F(PlaybackExtrasLoaderTest, APlexItemGetsItsChaptersAndMarkersFromTheServer)
{
    // The answer must be registered before load(), since the loader's request is served during
    // that call.
    server.json("GET", kMetadataPath, plexMetadata());
    const std::optional<PlaybackExtras> extras = load(plexItem(), client());
    ASSERT_TRUE(extras);
    EXPECT_EQ(extras->chapters.size(), 3);
    // The server's credits marker wins over the credits chapter; the intro comes from its chapter.
    EXPECT_EQ(markersOf(extras), (QStringList{"intro 0-90000", "credits 5100000-5300000"}));
    const QList<test::RecordedRequest> requests = server.requestsTo(kMetadataPath);
    ASSERT_EQ(requests.size(), 1);
    // One request carries both flags, so chapters and markers arrive in the same answer and no
    // second round trip is made.
    EXPECT_EQ(test::rawQuery(requests.first()), "includeChapters=1&includeMarkers=1");
    EXPECT_TRUE(loggedContaining(LogLevel::debug,
                                 QStringLiteral("_loadPlaybackExtras: starting for 42 (forceRefresh=false)")));
    EXPECT_TRUE(loggedContaining(LogLevel::debug,
                                 QStringLiteral("_loadPlaybackExtras: got 3 chapters, 2 markers (intro,credits)")));
}

TEST_F(PlaybackExtrasLoaderTest, TheChapterPatternsAndTheForcedFallbackComeFromTheSettings)
{
    // "Vorspann" is not matched by the default intro pattern, so the first load yields just the
    // server's credits marker. The same item gains an intro later purely through the changed
    // setting.
    server.json("GET", kMetadataPath, plexMetadata("Vorspann"));
    auto plex = client();
    EXPECT_EQ(markersOf(load(plexItem(), plex)), QStringList{"credits 5100000-5300000"}) << "no default match";

    runTask(settings->write(SettingsService::introPattern, QStringLiteral("^vorspann$")));
    runTask(settings->write(SettingsService::forceSkipMarkerFallback, true));
    // Loaded with forceRefresh, so the server is asked again. The intro now matches and ends where
    // "Main" starts, at 90000. With the fallback forced, the credits span changes from the
    // marker's 5100000-5300000 to the chapter's 5000000-5400000.
    EXPECT_EQ(markersOf(load(plexItem(), plex, true)), (QStringList{"intro 0-90000", "credits 5000000-5400000"}))
            << "the chapter's credits replace the server's";

    // The scripted client exposes the raw arguments, which the markers above reveal only
    // indirectly.
    auto scripted = std::make_shared<ScriptedExtrasClient>(QStringLiteral("machine-1"));
    runTask(settings->write(SettingsService::creditsPattern, QStringLiteral("^abspann$")));
    load(plexItem(), scripted, true);
    // Read as item id, intro pattern, credits pattern, forced chapter fallback, forced refresh.
    // The list has exactly one entry, so a successful network call is not followed by a cache
    // call.
    EXPECT_EQ(scripted->asked, QStringList{"network 42 ^vorspann$ ^abspann$ 1 force=1"});
}

TEST_F(PlaybackExtrasLoaderTest, ARefreshAsksTheServerBeforeTheCachedAnswer)
{
    server.json("GET", kMetadataPath, plexMetadata());
    auto plex = client();
    // The cached answer has one chapter and the served one has three, so the chapter count alone
    // tells where a result came from.
    runTask(cache->put(scope, kMetadataPath, parseJson(QByteArray(R"({"MediaContainer":{"Metadata":[
        {"ratingKey":"42","Chapter":[{"id":1,"tag":"Part 1","startTimeOffset":0}]}]}})"))));

    EXPECT_EQ(load(plexItem(), plex)->chapters.size(), 1) << "the cached answer first";
    // Must be checked before the refresh below, which adds the one request counted afterwards.
    EXPECT_TRUE(server.requestsTo(kMetadataPath).isEmpty());
    EXPECT_EQ(load(plexItem(), plex, true)->chapters.size(), 3);
    EXPECT_EQ(server.requestsTo(kMetadataPath).size(), 1);
    EXPECT_TRUE(loggedContaining(LogLevel::debug, QStringLiteral("(forceRefresh=true)")));
}

TEST_F(PlaybackExtrasLoaderTest, AJellyfinItemGetsItsChaptersAndMediaSegments)
{
    test::JellyfinClientFixture jellyfin;
    // Jellyfin counts in ticks of 100 nanoseconds, so 10000 ticks make a millisecond: a run time
    // of 30000000000 ticks becomes 3000000 ms, and the second chapter at 600000000 ticks starts at
    // 60000 ms.
    jellyfin.server.onJson("GET", QStringLiteral("/Items/i1"),
                           R"({"Id": "i1", "Type": "Movie", "Name": "M",
        "RunTimeTicks": 30000000000,
        "Chapters": [{"StartPositionTicks": 0, "Name": "Recap"}, {"StartPositionTicks": 600000000, "Name": "Story"}]})");
    // Segments come from a second endpoint. Their type "Outro" turns into the marker type
    // "credits", and 28000000000 ticks become 2800000 ms.
    jellyfin.server.onJson("GET", QStringLiteral("/MediaSegments/i1"), R"({"Items": [
        {"Type": "Intro", "StartTicks": 10000000, "EndTicks": 500000000},
        {"Type": "Outro", "StartTicks": 28000000000, "EndTicks": 30000000000}]})");
    const MediaItem item = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("i1"), MediaKind::movie,
                                             {.serverId = QStringLiteral("srv-1")});
    const std::optional<PlaybackExtras> extras = load(item, jellyfin.client);
    ASSERT_TRUE(extras);
    ASSERT_EQ(extras->chapters.size(), 2);
    // Jellyfin chapters carry a start but no end. The last one has no successor to end at, so the
    // run time of the item closes it.
    EXPECT_EQ(extras->chapters[1].endTimeOffset, 3000000) << "the last chapter ends at the run time";
    EXPECT_EQ(markersOf(extras), (QStringList{"intro 1000-50000", "credits 2800000-3000000"}));
}

TEST_F(PlaybackExtrasLoaderTest, AFailedNetworkPathFallsBackToTheClientsCache)
{
    PlaybackExtras cachedExtras;
    // One chapter and no markers, matching the "loaded 1 chapters, 0 markers from cache" line that
    // is expected when the fallback succeeds.
    cachedExtras.chapters = {MediaChapter{.id = 1, .startTimeOffset = 0}};
    struct Case
    {
        const char *name;
        std::optional<PlaybackExtras> cached;
        bool cacheFails;
        // Null means load() returned nothing at all, which is not the same as extras with zero
        // chapters.
        std::optional<qsizetype> chapters;
        bool loggedFailure;
    };
    // The third case keeps a usable cached value although the cache call fails, so a null result
    // there can come only from the exception.
    const std::vector<Case> cases = {
            {"the cache has them", cachedExtras, false, 1, false},
            {"the cache has nothing", std::nullopt, false, std::nullopt, true},
            {"the cache fails too", cachedExtras, true, std::nullopt, true},
    };
    for (const Case &c : cases) {
        // Cleared per case because some checks expect a line to be absent; a line from the
        // previous case would break them.
        MemoryLogOutput::clearLogs();
        auto scripted = std::make_shared<ScriptedExtrasClient>(QStringLiteral("machine-1"));
        scripted->failures.insert(QStringLiteral("fetchPlaybackExtras"),
                                  std::make_exception_ptr(StateError(QStringLiteral("server gone"))));
        if (c.cacheFails)
            scripted->failures.insert(QStringLiteral("fetchPlaybackExtrasFromCacheOnly"),
                                      std::make_exception_ptr(StateError(QStringLiteral("cache gone"))));
        scripted->cached = c.cached;
        const std::optional<PlaybackExtras> extras = load(plexItem(), scripted);
        EXPECT_EQ(extras ? std::optional<qsizetype>(extras->chapters.size()) : std::nullopt, c.chapters) << c.name;
        // Two notes in every case: the failed network call, then the cache call, whether or not
        // that one fails as well.
        EXPECT_EQ(scripted->asked.size(), 2) << c.name;
        EXPECT_TRUE(loggedContaining(LogLevel::debug, QStringLiteral("network path failed, trying cache fallback")))
                << c.name;
        EXPECT_EQ(loggedContaining(LogLevel::debug,
                                   QStringLiteral("_loadPlaybackExtras: loaded 1 chapters, 0 markers from cache")),
                  c.chapters.has_value())
                << c.name;
        EXPECT_EQ(loggedContaining(LogLevel::debug, QStringLiteral("_loadPlaybackExtras: cache fallback failed")),
                  c.cacheFails)
                << c.name;
        // An error is logged just when neither path gives extras. A network failure that the cache
        // makes up for stays at debug level.
        EXPECT_EQ(loggedContaining(LogLevel::error, QStringLiteral("_loadPlaybackExtras failed")), c.loggedFailure)
                << c.name;
    }
    // The log was last cleared at the start of the final case, so these entries belong to the run
    // where both paths failed. The error entry must then carry "server gone", the first failure,
    // even though "cache gone" came later.
    bool withNetworkError = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        withNetworkError = withNetworkError
                || (entry.level == LogLevel::error && entry.error.value_or(QString()).contains("server gone"));
    EXPECT_TRUE(withNetworkError) << "the failure names the network path's error";
}

TEST_F(PlaybackExtrasLoaderTest, WithoutAClientTheResponseCacheAnswersUnderTheDownloadsScope)
{
    // "Opening" matches the default intro pattern and has its own end, so the expected marker is
    // 0-30000 with no neighbouring chapter needed.
    const QByteArray answer = R"({"MediaContainer":{"Metadata":[{"ratingKey":"42",
        "Chapter":[{"id":1,"tag":"Opening","startTimeOffset":0,"endTimeOffset":30000}]}]}})";
    // Nothing is stored under "srv" or "other". The item of server "srv" can therefore be answered
    // only through its download's scope "srv/home", while "plain" has no download and is found
    // under its own id.
    runTask(cache->put(QStringLiteral("srv/home"), kMetadataPath, parseJson(answer)));
    runTask(cache->put(QStringLiteral("plain"), kMetadataPath, parseJson(answer)));
    addDownload(QStringLiteral("srv"), QStringLiteral("42"), QStringLiteral("srv/home"));
    addDownload(QStringLiteral("other"), QStringLiteral("42"), std::nullopt);

    struct Case
    {
        const char *name;
        std::optional<QString> serverId;
        bool found;
    };
    const std::vector<Case> cases = {
            {"the download's client scope", QStringLiteral("srv"), true},
            {"no download: the server id", QStringLiteral("plain"), true},
            {"a download without a scope: the server id, which has nothing cached", QStringLiteral("other"), false},
    };
    for (const Case &c : cases) {
        // The null client rules out the network, so a result has to come from the response cache.
        const std::optional<PlaybackExtras> extras = load(plexItem(c.serverId), nullptr);
        EXPECT_EQ(extras.has_value(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(markersOf(extras), QStringList{"intro 0-30000"}) << c.name;
        }
    }
    // The log is not cleared between the cases, so lines from a found case and from the missing
    // one are both still there after the loop.
    EXPECT_TRUE(loggedContaining(LogLevel::debug,
                                 QStringLiteral("_loadPlaybackExtras: cache-only 1 chapters, 1 markers (intro)")));
    EXPECT_TRUE(loggedContaining(LogLevel::debug, QStringLiteral("_loadPlaybackExtras: no cached extras for 42")));

    // Without a server id there is neither a download to look up nor an id to fall back on, so the
    // loader warns and returns nothing.
    EXPECT_FALSE(load(plexItem(std::nullopt), nullptr));
    EXPECT_TRUE(loggedContaining(LogLevel::warning,
                                 QStringLiteral("_loadPlaybackExtras: no client or cache scope for server")));
}

TEST(PlaybackExtrasSummary, CountsChaptersAndMarkersAndNamesTheMarkerTypes)
{
    // Needs no fixture, because the summary is a static function of the extras. With no markers
    // the parenthesised type list is left out entirely instead of being printed empty.
    PlaybackExtras extras;
    EXPECT_EQ(VideoControlsPlaybackExtrasLoader::_describe(extras), "0 chapters, 0 markers");
    extras.chapters = {MediaChapter{.id = 1}, MediaChapter{.id = 2}, MediaChapter{.id = 3}};
    extras.markers = {MediaMarker{1, QStringLiteral("intro"), 0, 1}, MediaMarker{2, QStringLiteral("credits"), 2, 3}};
    EXPECT_EQ(VideoControlsPlaybackExtrasLoader::_describe(extras), "3 chapters, 2 markers (intro,credits)");
}
