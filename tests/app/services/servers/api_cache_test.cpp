/*
 * Exercises the cache of API responses on a real database: round trips, age, pinning and listing,
 * then the registry that picks a cache per backend, and last two helpers that decode rows and
 * strip Plex metadata. The cache tests write through the cache and look at the table with SQL, or
 * the reverse. A row's key joins scope and path with a colon, so `s1` and `/a` become `s1:/a`, and
 * `cached_at` holds whole seconds. Time moves only when a test advances the fixture's clock.
 */
#include "app/services/servers/api_cache.h"

#include "app/database/plex_metadata_recovery.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/database_api_cache.h"

using namespace zorvan;
using zorvan::test::runTask;

namespace {

class ApiCacheTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the cache is built on its database.
        DatabaseTest::SetUp();
        cache = std::make_shared<test::DatabaseApiCache>(database);
    }
    void TearDown() override
    {
        // The reverse of SetUp(): the cache lets go of the database before the base class tears it
        // down.
        cache.reset();
        DatabaseTest::TearDown();
    }
    // Takes the full row key with the scope in front, such as `s1:/m/1`, since it reads the table
    // directly.
    bool pinned(const std::string &key)
    {
        return scalar("SELECT pinned FROM api_cache WHERE cache_key = '" + key + "'") == 1;
    }

    std::shared_ptr<test::DatabaseApiCache> cache;
};

} // namespace

TEST_F(ApiCacheTest, PutThenGetGivesTheObjectBack)
{
    // Mixes an integer, a fraction, a string and null, so a lost type would show in the
    // comparison.
    const Json data = {{"MediaContainer", {{"size", 2}, {"ratio", 1.5}, {"items", {1, "two", nullptr}}}}};
    runTask(cache->put(QStringLiteral("s1"), QStringLiteral("/library/sections"), data));
    EXPECT_EQ(runTask(cache->get(QStringLiteral("s1"), QStringLiteral("/library/sections"))), data);
    EXPECT_FALSE(runTask(cache->get(QStringLiteral("s1"), QStringLiteral("/other"))));
    EXPECT_EQ(scalar("SELECT cached_at FROM api_cache"), clock.nowMs() / 1000);

    // Large responses are encoded and decoded on the worker: the same result and errors.
    Json large = Json::object();
    // 5000 values of 30 characters make 150,000 bytes before keys and punctuation are counted.
    for (int i = 0; i < 5000; ++i)
        large["key" + std::to_string(i)] = std::string(30, 'x');
    runTask(cache->put(QStringLiteral("s1"), QStringLiteral("/large"), large));
    EXPECT_EQ(runTask(cache->getIfFresh(QStringLiteral("s1"), QStringLiteral("/large"))), large);
    // Builds a large JSON array in SQL: 100,000 zero bytes give 200,000 hex digits, each pair `00`
    // turns into `1,`, and the ends close it to `[1,1,...,1]`. It is valid JSON but no object,
    // which is why get() has to throw.
    exec("INSERT INTO api_cache (cache_key, data) VALUES ('s1:/largeArray', '[' || "
         "substr(replace(hex(zeroblob(100000)), '00', '1,'), 1, 200000) || '1]')");
    EXPECT_ANY_THROW(runTask(cache->get(QStringLiteral("s1"), QStringLiteral("/largeArray"))));
}

TEST_F(ApiCacheTest, FreshForExactly300SecondsStaleAnyMomentAfter)
{
    // Starting on a whole second makes the stored `cached_at` equal to the clock, with no fraction
    // lost. The ages below are then exactly 300.000, 300.001 and 300.501 seconds.
    clock.setWallMs(1'700'000'000'000); // a whole second
    runTask(cache->put(QStringLiteral("s1"), QStringLiteral("/a"), Json{{"a", 1}}));
    clock.advance(300'000);
    EXPECT_TRUE(runTask(cache->getIfFresh(QStringLiteral("s1"), QStringLiteral("/a"))));
    // An age cut to whole seconds would still read 300 here and pass as fresh.
    clock.advance(1); // any age over 300 s is stale, fractions of a second included
    EXPECT_FALSE(runTask(cache->getIfFresh(QStringLiteral("s1"), QStringLiteral("/a"))));
    clock.advance(500);
    EXPECT_FALSE(runTask(cache->getIfFresh(QStringLiteral("s1"), QStringLiteral("/a"))));
    // get() ignores the age, so the row that getIfFresh() refuses is still there and readable.
    EXPECT_TRUE(runTask(cache->get(QStringLiteral("s1"), QStringLiteral("/a"))));

    // A stale row is not decoded, a fresh undecodable one fails.
    exec("INSERT INTO api_cache (cache_key, data, cached_at) VALUES ('s1:/bad', '[]', 0)");
    EXPECT_FALSE(runTask(cache->getIfFresh(QStringLiteral("s1"), QStringLiteral("/bad"))));
    // With no age check, get() does decode this row, and an array in place of an object makes it
    // throw.
    EXPECT_ANY_THROW(runTask(cache->get(QStringLiteral("s1"), QStringLiteral("/bad"))));
}

TEST_F(ApiCacheTest, PinnedRowsStayPinnedAcrossPutsAndSurviveClearing)
{
    // A pin is not remembered for later: the row put next starts unpinned.
    runTask(cache->pin(QStringLiteral("s1"), QStringLiteral("/m/1"))); // no row: nothing happens
    runTask(cache->put(QStringLiteral("s1"), QStringLiteral("/m/1"), Json{{"v", 1}}));
    EXPECT_FALSE(pinned("s1:/m/1"));
    runTask(cache->pin(QStringLiteral("s1"), QStringLiteral("/m/1")));
    // Moves the clock by five seconds, so that the second put must write a new `cached_at` to
    // match below.
    clock.advance(5'000);
    runTask(cache->put(QStringLiteral("s1"), QStringLiteral("/m/1"), Json{{"v", 2}}));
    EXPECT_TRUE(pinned("s1:/m/1"));
    EXPECT_EQ(scalar("SELECT cached_at FROM api_cache"), clock.nowMs() / 1000);
    runTask(cache->put(QStringLiteral("s1"), QStringLiteral("/volatile"), Json::object()));
    runTask(cache->clearVolatile());
    // The row left is the pinned one. Its value 2 shows that the second put replaced the data and
    // kept the pin.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_cache"), 1);
    EXPECT_EQ((*runTask(cache->get(QStringLiteral("s1"), QStringLiteral("/m/1"))))["v"], 2);
}

TEST_F(ApiCacheTest, PutOfDataWithoutJsonFormWritesNothing)
{
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so this string cannot be written as JSON
    // text.
    Json bad = {{"text", std::string("\xff\xfe")}};
    EXPECT_ANY_THROW(runTask(cache->put(QStringLiteral("s1"), QStringLiteral("/x"), bad)));
    // The bad text stays in the object; the 200 KiB of padding only moves the same failure to the
    // other encoding path.
    bad["padding"] = std::string(200 * 1024, 'p'); // encoded on the worker
    EXPECT_ANY_THROW(runTask(cache->put(QStringLiteral("s1"), QStringLiteral("/x"), bad)));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_cache"), 0);
}

TEST_F(ApiCacheTest, PinnedRowsAreListedByPattern)
{
    // Of these six rows only two qualify. The `children` key fails the pattern's end anchor, `s3`
    // is not pinned, one scope is blank, and the last key has no colon to split at.
    exec("INSERT INTO api_cache (cache_key, data, pinned) VALUES "
         "('s1:/library/metadata/42', '{\"a\":1}', 1), ('s1:/library/metadata/42/children', '{}', 1), "
         "('s2/~plex-profile/p1:/library/metadata/7', '{}', 1), ('s3:/library/metadata/8', '{}', 0), "
         "(' :/library/metadata/9', '{}', 1), ('nocolon/library/metadata/5', '{}', 1)");
    test::LogCapture log;
    // The capture group supplies the id of each record, here 42 and 7, while the part before the
    // colon becomes its scope.
    const auto records =
            runTask(cache->listPinnedRowsByPattern(QRegularExpression(QStringLiteral("/library/metadata/([^/]+)$"))));
    EXPECT_EQ(records,
              (std::vector<PinnedRowRecord>{
                      {QStringLiteral("{\"a\":1}"), QStringLiteral("42"), QStringLiteral("s1")},
                      {QStringLiteral("{}"), QStringLiteral("7"), QStringLiteral("s2/~plex-profile/p1")}}));
    // The row with a blank scope is skipped and logged instead of failing the listing.
    EXPECT_TRUE(log.contains("skipping pinned row"));
    // This pattern has no capture group to take an id from, so it is refused instead of giving
    // records without one.
    EXPECT_THROW(runTask(cache->listPinnedRowsByPattern(QRegularExpression(QStringLiteral("metadata")))),
                 ArgumentError);
}

TEST_F(ApiCacheTest, RegistryFallsBackToPlexAndNeverMixesDatabases)
{
    ApiCacheRegistry registry;
    auto other = std::make_shared<test::DatabaseApiCache>(database);
    // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE()
    // covers the case that nothing is thrown.
    try {
        registry.forBackend(MediaBackend::emby);
        ADD_FAILURE() << "an empty registry answered";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "No ApiCache registered for backend MediaBackend.emby");
    }
    registry.registerInstance(cache, {MediaBackend::plex});
    // Only plex is registered so far, so emby is answered by the plex cache. Once emby has its own
    // entry below, that one wins.
    EXPECT_EQ(registry.forBackend(MediaBackend::emby), cache);
    registry.registerInstance(other, {MediaBackend::jellyfin, MediaBackend::emby});
    EXPECT_EQ(registry.forBackend(MediaBackend::emby), other);
    EXPECT_EQ(registry.forBackend(MediaBackend::plex), cache);

    // Both caches share one database: clearing deletes once.
    runTask(cache->put(QStringLiteral("s"), QStringLiteral("/v"), Json::object()));
    runTask(registry.clearRegisteredVolatile());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_cache"), 0);

    auto secondDb = std::make_shared<AppDatabase>(root.path() + QStringLiteral("/second.db"));
    auto onSecond = std::make_shared<test::DatabaseApiCache>(secondDb);
    // Registering a cache on another database drops the earlier entries. Emby then fails as well,
    // since the plex cache it could fall back to is gone.
    registry.registerInstance(onSecond, {MediaBackend::jellyfin});
    EXPECT_THROW(registry.forBackend(MediaBackend::emby), StateError);
    EXPECT_THROW(registry.forBackend(MediaBackend::plex), StateError);
    EXPECT_EQ(registry.forBackend(MediaBackend::jellyfin), onSecond);
}

TEST(DecodeCachedMediaRows, SkipsRowsThatFailAndLetsLaterRowsWin)
{
    // Row by row: `a` gives A, the array in `b` fails, the second `a` replaces A with A2, `c`
    // gives C, and the cut-off text in `d` fails.
    const std::vector<std::pair<QString, std::string>> rows = {{QStringLiteral("a"), R"({"title":"A"})"},
                                                               {QStringLiteral("b"), "[]"},
                                                               {QStringLiteral("a"), R"({"title":"A2"})"},
                                                               {QStringLiteral("c"), R"({"title":"C"})"},
                                                               {QStringLiteral("d"), "{"}};
    // The first callback maps a row and its decoded object to a key and value, the second supplies
    // the row's JSON text.
    const auto items = decodeCachedMediaRows<QString>(
            rows,
            [](const auto &row, const Json &object) -> std::optional<std::pair<QString, QString>> {
                return std::pair{row.first, QString::fromStdString(object.at("title").get<std::string>())};
            },
            [](const auto &row) { return row.second; });
    EXPECT_EQ(items,
              (std::map<QString, QString>{{QStringLiteral("a"), QStringLiteral("A2")},
                                          {QStringLiteral("c"), QStringLiteral("C")}}));
}

TEST(PlexMetadataSanitising, RemovesPerUserFieldsAtEveryDepthKeepingOrder)
{
    const Json input = Json::parse(
            R"({"viewCount":3,"title":"T","Media":[{"viewOffset":5,"id":1}],"z":{"userRating":1,"lastViewedAt":2,"k":[]}})");
    const Json before = input;
    const Json out = sanitizePlexMetadataMapForOwnerlessTransfer(input);
    // Compares text and not objects, so the key order counts too. The emptied-out neighbours stay:
    // `k` is kept as an empty array.
    EXPECT_EQ(out.dump(), R"({"title":"T","Media":[{"id":1}],"z":{"k":[]}})");
    EXPECT_EQ(input, before);
    // `b` stands before `a` here, so sorting the keys would change the text.
    const Json clean = Json::parse(R"({"b":1,"a":[{"c":2}]})");
    EXPECT_EQ(sanitizePlexMetadataMapForOwnerlessTransfer(clean).dump(), clean.dump());
}
