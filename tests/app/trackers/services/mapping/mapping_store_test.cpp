/*
 * Runs the two mapping stores against a scripted local HTTP server, a temporary data directory and
 * a hand-moved clock, and checks when they download, what they keep and what they answer. Each
 * test scripts the server, and seeds files or preferences if it needs an earlier state, before it
 * builds a store. Lookups and maybeRefresh() then drive the store, and the effects are read from
 * the recorded requests, the disk copy, the stored ETag and check time, and the log. Disk and
 * preferences belong to the fixture, so they outlast a single store.
 */
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/mapping/anime_lists_mapping_store.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"

#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zorvan::mapping_store_test {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

// The 64-bit factor matters: 30 * kDayMs is 2,592,000,000, which no longer fits a 32-bit int.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
const QString kPallixPath = QStringLiteral("/gh/Pallix/anime-lists@master/anime-list-mini.json");
const QByteArray kRows = R"([{"anidb_id": 1, "mal_id": 10, "tvdb_id": 500}])";
// Differs from kRows in two ways a lookup can see: AniDB 1 moves from MAL 10 to 11, and a row for
// TVDB 600 appears. A hit on 11 or 600 therefore proves that this file is loaded.
const QByteArray kNewerRows = R"([{"anidb_id": 1, "mal_id": 11, "tvdb_id": 500}, {"anidb_id": 2, "tvdb_id": 600}])";

class MappingStoreTest : public ::testing::Test
{
protected:
    MappingStoreTest() : scoped(clock) {}

    // Stores built from this share one support directory, one preference store and one server,
    // which is how a second store finds what the first one kept. The environment points at the
    // fixture's preferences, so a store must not outlive the fixture.
    RemoteStoreEnvironment environment()
    {
        return RemoteStoreEnvironment{.httpClients = [] { return createPlatformClient(nullptr); },
                                      .supportDir = root.paths().supportDir(),
                                      .preferences = &preferences,
                                      .cdnBase = server.baseUrl().toString()};
    }

    PreferenceStore &prefs() { return *test::runTask(preferences.sharedCache()); }

    QString diskPath(const QString &fileName) const { return QDir(root.paths().supportDir()).filePath(fileName); }

    // Returns void because ASSERT_TRUE needs that, and a failed open leaves this helper only, not
    // the calling test. The file is closed on return, so a store built afterwards reads the full
    // bytes.
    void writeDiskCopy(const QString &fileName, const QByteArray &bytes)
    {
        // Opening a QFile for writing does not create directories, and mkpath() also succeeds when
        // the directory already exists.
        QDir().mkpath(root.paths().supportDir());
        QFile file(diskPath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened and an empty one both give an empty array, so tests that care
    // about absence ask QFile::exists() instead.
    QByteArray diskCopy(const QString &fileName) const
    {
        QFile file(diskPath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    // A Pallix store with `bytes` on disk, checked `ageMs` ago with ETag "v1".
    void seedPallix(const QByteArray &bytes, qint64 ageMs)
    {
        writeDiskCopy(QStringLiteral("anime-list-mini.json"), bytes);
        // The quotes are part of the ETag's value; the store has to send them back unchanged in
        // If-None-Match.
        test::runTask(prefs().setString(QStringLiteral("pallix_anime_list_etag"), QStringLiteral("\"v1\"")));
        test::runTask(prefs().setInt(QStringLiteral("pallix_anime_list_last_check"), clock.nowMs() - ageMs));
    }

    // Read from the preferences on each call, so it shows what the store has written by then;
    // nullopt means that no check was ever recorded.
    std::optional<qint64> lastCheck() { return prefs().getInt(QStringLiteral("pallix_anime_list_last_check")); }
    std::optional<QString> etag() { return prefs().getString(QStringLiteral("pallix_anime_list_etag")); }

    // Returns once the lookup has ended, including a download it had to wait for, so a test can
    // count requests right after it.
    static QList<PallixMappingRow> rowsFor(PallixMappingStore &store, qint64 tvdb)
    {
        return test::runTask(store.lookup(PallixLookup{.tvdb = tvdb}));
    }

    // Members are built in this order and destroyed in reverse: scoped needs the clock,
    // preferences needs the paths of root. Moving either above what it uses would hand it an
    // object not yet built.
    ManualClock clock;
    ScopedClock scoped;
    test::TempDataRoot root;
    PreferenceServices preferences{root.paths()};
    FakeHttpServer server;
};

TEST_F(MappingStoreTest, AFirstLookupDownloadsOnceAndKeepsTheCopyAndItsEtag)
{
    server.on("GET", kPallixPath, ScriptedResponse::json(kRows).header("ETag", "\"v1\""));
    PallixMappingStore store(environment());

    // Two lookups at once share one download.
    QCoro::Task<QList<PallixMappingRow>> first = store.lookup(PallixLookup{.tvdb = 500});
    // QCoro tasks start running when they are called, so both lookups are under way before the
    // first result is awaited.
    QCoro::Task<std::optional<PallixMappingRow>> second = store.lookupByMal(10);
    EXPECT_EQ(test::runTask(std::move(first)).size(), 1);
    EXPECT_EQ(test::runTask(std::move(second))->anidbId, 1);
    // The download has just recorded the current time as the last check, so this must not add a
    // request to the one counted below.
    test::runTask(store.maybeRefresh());

    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Accept"), "application/json");
    EXPECT_EQ(diskCopy(QStringLiteral("anime-list-mini.json")), kRows);
    // Masks the two read bits out of the permissions; an empty result means that neither the group
    // nor others can read the copy.
    EXPECT_EQ(QFileInfo(diskPath(QStringLiteral("anime-list-mini.json"))).permissions()
                      & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_EQ(etag(), QStringLiteral("\"v1\""));
    EXPECT_EQ(lastCheck(), clock.nowMs());

    // Loaded: later lookups read the index, and a new store reads the copy.
    EXPECT_EQ(rowsFor(store, 500).size(), 1);
    // This store shares no memory with the first. It finds the copy on disk and a fresh check time
    // in the preferences, so the request count stays at one even after its own maybeRefresh().
    PallixMappingStore again(environment());
    EXPECT_EQ(rowsFor(again, 500).size(), 1);
    test::runTask(again.maybeRefresh());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MappingStoreTest, TheRemoteFileIsCheckedOnlyOnceItsLastCheckIsSevenDaysOld)
{
    struct Case
    {
        qint64 ageMs;
        int requests;
    };
    // The middle cases sit on both sides of the limit: one millisecond short of seven days sends
    // nothing, exactly seven days sends one request, so the comparison includes the limit itself.
    for (const Case c : {Case{6 * kDayMs, 0}, Case{7 * kDayMs - 1, 0}, Case{7 * kDayMs, 1}, Case{30 * kDayMs, 1}}) {
        server.clearRequests();
        server.on("GET", kPallixPath, ScriptedResponse::withStatus(304));
        seedPallix(kRows, c.ageMs);
        PallixMappingStore store(environment());
        EXPECT_EQ(rowsFor(store, 500).size(), 1);
        test::runTask(store.maybeRefresh());

        // Fatal on purpose: first() below must not run on an empty list.
        ASSERT_EQ(server.requests().size(), c.requests) << c.ageMs;
        if (c.requests == 0) {
            // A check that was not due must leave the stored time alone, or frequent calls would
            // push the next check away for ever.
            EXPECT_EQ(lastCheck(), clock.nowMs() - c.ageMs);
            continue;
        }
        const test::RecordedRequest &check = server.requests().first();
        EXPECT_EQ(check.header("If-None-Match"), "\"v1\"");
        EXPECT_EQ(check.header("Accept"), "application/json");
        // A 304 brings no body but counts as a completed check, so the time moves to now and the
        // next seven days start here.
        EXPECT_EQ(lastCheck(), clock.nowMs());
        EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("Pallix: mapping unchanged (304)")));
    }
}

TEST_F(MappingStoreTest, ARefreshThatBringsAnEmptyListChangesNothing)
{
    // An empty list, an object where a list is expected, and JSON cut off in the middle: all three
    // must be handled as a failed refresh.
    for (const QByteArray &body : {QByteArray("[]"), QByteArray("{\"rows\": []}"), QByteArray("[{\"anidb_id\":")}) {
        server.on("GET", kPallixPath, ScriptedResponse::json(body).header("ETag", "\"v2\""));
        // Eight days is past the limit, so the refresh does go out. The answer's "v2" differs from
        // the seeded "v1", which makes a wrongly stored ETag visible.
        seedPallix(kRows, 8 * kDayMs);
        const qint64 checkedBefore = *lastCheck();
        PallixMappingStore store(environment());
        EXPECT_EQ(rowsFor(store, 500).size(), 1);
        test::runTask(store.maybeRefresh());

        EXPECT_EQ(rowsFor(store, 500).size(), 1) << body.constData();
        EXPECT_EQ(diskCopy(QStringLiteral("anime-list-mini.json")), kRows);
        EXPECT_EQ(etag(), QStringLiteral("\"v1\""));
        // The time still reads eight days ago: a failed refresh is not recorded as a check.
        EXPECT_EQ(lastCheck(), checkedBefore);
        EXPECT_TRUE(test::loggedContaining(LogLevel::debug, QStringLiteral("Pallix: refresh failed (non-fatal)")));
    }
}

TEST_F(MappingStoreTest, ARefreshedFileReplacesIndexAndCopyAndKeepsAnEtagItDoesNotBring)
{
    server.on("GET", kPallixPath, ScriptedResponse::json(kNewerRows));
    seedPallix(kRows, 7 * kDayMs);
    PallixMappingStore store(environment());
    // The seven-day-old copy answers this lookup as it stands; the row for 600 arrives only with
    // maybeRefresh().
    EXPECT_EQ(rowsFor(store, 600).size(), 0);
    test::runTask(store.maybeRefresh());

    EXPECT_EQ(rowsFor(store, 600).size(), 1);
    EXPECT_EQ(test::runTask(store.lookupByMal(11))->anidbId, 1);
    EXPECT_EQ(diskCopy(QStringLiteral("anime-list-mini.json")), kNewerRows);
    // The answer carries no ETag header, so the seeded value stays although the content has
    // changed.
    EXPECT_EQ(etag(), QStringLiteral("\"v1\""));
    EXPECT_EQ(lastCheck(), clock.nowMs());
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("Pallix: mapping refreshed (2 tvdb entries)")));
}

TEST_F(MappingStoreTest, WithTheHostDownOneRequestGoesOutPerBackOffStep)
{
    // The CDN answers 503 (a dropped connection would be sent again by the
    // network stack itself, hiding how often the store tries).
    server.on("GET", kPallixPath, ScriptedResponse::withStatus(503));
    PallixMappingStore store(environment());
    // This first attempt fails and starts the first pause of one minute.
    EXPECT_TRUE(rowsFor(store, 500).isEmpty());
    ASSERT_EQ(server.requests().size(), 1);

    // 1 minute, doubling up to an hour, then an hour again.
    int sent = 1;
    // Each round stops one millisecond before the pause ends and expects silence, then moves that
    // last millisecond and expects one request. For 4 minutes that is 239,999 ms and then 1 ms.
    // After 32 the doubling would give 64, which the cap turns into 60.
    for (const qint64 minutes : {1, 2, 4, 8, 16, 32, 60, 60}) {
        clock.advance(minutes * 60'000 - 1);
        EXPECT_TRUE(rowsFor(store, 500).isEmpty());
        EXPECT_EQ(server.requests().size(), sent) << "before the pause of " << minutes << " min";
        clock.advance(1);
        EXPECT_TRUE(rowsFor(store, 500).isEmpty());
        // EXPECT_EQ evaluates its arguments once, so the count grows by one per round and ends at
        // 9.
        EXPECT_EQ(server.requests().size(), ++sent) << "after the pause of " << minutes << " min";
    }
    EXPECT_FALSE(QFile::exists(diskPath(QStringLiteral("anime-list-mini.json"))));

    // The host is back: the next step downloads, and the pause starts at a minute again.
    server.on("GET", kPallixPath, ScriptedResponse::json(kRows));
    // The pause in force is the capped hour, so the whole hour has to pass before the tenth
    // request.
    clock.advance(60 * 60'000);
    EXPECT_EQ(rowsFor(store, 500).size(), 1);
    EXPECT_EQ(server.requests().size(), sent + 1);
}

TEST_F(MappingStoreTest, ADownloadOfAnEmptyListIsAFailedOneAndAnEmptyCopyCountsAsNone)
{
    // An empty copy on disk is downloaded again; an empty download stores nothing.
    writeDiskCopy(QStringLiteral("anime-list-mini.json"), "{}");
    server.on("GET", kPallixPath, ScriptedResponse::json("[]").header("ETag", "\"empty\""));
    PallixMappingStore store(environment());
    EXPECT_TRUE(rowsFor(store, 500).isEmpty());
    // The file on disk is valid JSON without rows, so it does not spare the download.
    EXPECT_EQ(server.requests().size(), 1);
    // The failed download leaves the old file as it was; unlike a copy that cannot be parsed, it
    // is not deleted.
    EXPECT_EQ(diskCopy(QStringLiteral("anime-list-mini.json")), "{}");
    EXPECT_EQ(etag(), std::nullopt);
    EXPECT_EQ(lastCheck(), std::nullopt);

    // It waits out the pause like any failed download.
    EXPECT_TRUE(rowsFor(store, 500).isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
    server.on("GET", kPallixPath, ScriptedResponse::json(kRows).header("ETag", "\"v1\""));
    // Exactly the first pause of one minute, after which the same store tries again and succeeds.
    clock.advance(60'000);
    EXPECT_EQ(rowsFor(store, 500).size(), 1);
    EXPECT_EQ(diskCopy(QStringLiteral("anime-list-mini.json")), kRows);
    EXPECT_EQ(etag(), QStringLiteral("\"v1\""));
}

// A mapping file is at most 64 MB: a server that never stops sending is cut
// there, not at the general answer cap twice that size, and nothing is kept.
TEST_F(MappingStoreTest, AnEndlessDownloadStopsAtTheMappingFileLimit)
{
    server.on("GET", kPallixPath, ScriptedResponse::endless(QByteArray(64 * 1024, ' ')));
    PallixMappingStore store(environment());
    EXPECT_TRUE(rowsFor(store, 500).isEmpty());
    // The allowance of 32 MB covers data the server has sent before the cut takes effect. The
    // bound of 96 MB stays below the general cap of 128 MB, so stopping only there would fail the
    // test.
    EXPECT_LT(server.endlessBytesSent(), 64LL * 1024 * 1024 + 32LL * 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(diskPath(QStringLiteral("anime-list-mini.json"))));
    EXPECT_EQ(lastCheck(), std::nullopt);
}

TEST_F(MappingStoreTest, ACorruptCopyIsDeletedAndTheNextLookupDownloads)
{
    // Cut off in the middle of a row, so parsing fails; the "{}" used above parses and is merely
    // empty.
    writeDiskCopy(QStringLiteral("anime-list-mini.json"), "[{\"anidb_id\": 1,");
    server.on("GET", kPallixPath, ScriptedResponse::json(kRows));
    PallixMappingStore store(environment());
    EXPECT_TRUE(rowsFor(store, 500).isEmpty());
    EXPECT_TRUE(test::loggedContaining(
            LogLevel::warning,
            QStringLiteral("Pallix: parse failed — deleting disk copy so next lookup re-downloads")));
    EXPECT_FALSE(QFile::exists(diskPath(QStringLiteral("anime-list-mini.json"))));
    // The lookup that finds the broken copy only deletes it and answers with nothing; it does not
    // download in the same call.
    EXPECT_EQ(server.requests().size(), 0);

    // The clock has not moved, so deleting a broken copy starts no back-off pause.
    EXPECT_EQ(rowsFor(store, 500).size(), 1);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MappingStoreTest, TheAnimeListsFileIsFetchedAsXmlAndAnswersEpisodeLookups)
{
    const QString path = QStringLiteral("/gh/Anime-Lists/anime-lists@master/anime-list.xml");
    server.on("GET", path,
              ScriptedResponse::text(R"(<anime-list><anime anidbid="9" tvdbid="7000" defaulttvdbseason="1"
                                            episodeoffset="12"/></anime-list>)")
                      .header("ETag", "\"x1\""));
    AnimeListsMappingStore store(environment());
    // The offset of 12 is subtracted from the TVDB episode: 13 - 12 gives episode 1 of AniDB 9.
    EXPECT_EQ(test::runTask(store.lookupEpisode(13, 1, std::nullopt, 7000)),
              (AnimeEpisodeMatch{9, 1, 1, AnimeListMatchKind::defaultMapping}));
    // 12 - 12 gives 0, which is no episode, so the lookup finds nothing.
    EXPECT_EQ(test::runTask(store.lookupEpisode(12, 1, std::nullopt, 7000)), std::nullopt);
    EXPECT_EQ(test::runTask(store.lookupAnimeIdsForShow(std::nullopt, 7000)), QList<qint64>{9});
    // All three lookups are served by the one download.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Accept"), "application/xml,text/xml");
    EXPECT_EQ(prefs().getString(QStringLiteral("anime_lists_etag")), QStringLiteral("\"x1\""));
    EXPECT_TRUE(QFile::exists(diskPath(QStringLiteral("anime-list.xml"))));
}

} // namespace
} // namespace zorvan::mapping_store_test
