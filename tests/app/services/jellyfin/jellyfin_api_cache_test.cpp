/*
 * Checks JellyfinApiCache against the api_cache and connections tables of an AppDatabase. Tests
 * put rows in with plain SQL, call the cache and read the table back, so its writes are judged
 * without its own reading code. A row key is a scope, a colon and an endpoint; the scope is a bare
 * machine id such as "srv" or a machine and user such as "srv/u1". Much of what is tested is which
 * rows a given scope may reach when pinning, deleting, patching watch state or reading. The rest
 * is how a stored connection supplies the server details of cached items.
 */
#include "app/services/jellyfin/jellyfin_api_cache.h"

#include "app/services/profiles/credential_vault.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/services/prefs_fixture.h"

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Gives each test a database, a registry and the cache registered in it. The helpers run their
// database jobs to the end before they return, so a test can write, call and read in plain
// sequence.
class JellyfinApiCacheTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        database = std::make_shared<AppDatabase>(AppDatabase::resolveProductionDatabaseFile(m_root.paths()));
        // Besides building the cache, initialize enters it in the registry, which the first test
        // relies on.
        cache = JellyfinApiCache::initialize(registry, database, context().credentialVault());
    }
    void TearDown() override
    {
        // The cache lets go of the database before it is closed. The base fixture comes last
        // because the database file was resolved from its paths.
        cache.reset();
        runTask(database->close());
        PrefsFixture::TearDown();
    }

    void row(const QString &key, const Json &data, bool pinned = false, qint64 cachedAt = 1000)
    {
        // The job captures its arguments by reference. That holds only because runTask finishes
        // the job before this method returns.
        auto job = [&](db::Connection &c) {
            c.execute("INSERT INTO api_cache (cache_key, data, cached_at, pinned) VALUES (?, ?, ?, ?)",
                      {db::sqlText(key), data.dump(), cachedAt, qint64(pinned)});
        };
        runTask(database->run(job));
    }
    void connection(const QString &id, const QString &kind, const Json &config,
                    const QString &displayName = QStringLiteral("Shown"))
    {
        auto job = [&](db::Connection &c) {
            c.execute(
                    "INSERT INTO connections (id, kind, display_name, config_json, created_at) VALUES (?, ?, ?, ?, 0)",
                    {db::sqlText(id), db::sqlText(kind), db::sqlText(displayName), config.dump()});
        };
        runTask(database->run(job));
    }
    // Every row's key, " pinned" after a pinned one, one per line.
    std::string rowList() { return rows().join(QLatin1Char('\n')).toStdString(); }
    // Sorted by key so that whole lists can be compared. In the expected lists "srv/u1:" stands
    // before "srv:" because a slash sorts before a colon, and capitals stand before small letters.
    QStringList rows()
    {
        auto job = [](db::Connection &c) {
            QStringList all;
            db::Statement s = c.prepare("SELECT cache_key, pinned, data, cached_at FROM api_cache ORDER BY cache_key");
            while (s.step())
                all.append(s.text(0) + (s.int64(1) ? QStringLiteral(" pinned") : QString()));
            return all;
        };
        return runTask(database->run(job));
    }
    Json data(const QString &key)
    {
        auto job = [&](db::Connection &c) {
            return c.scalar("SELECT data FROM api_cache WHERE cache_key = ?", {db::sqlText(key)});
        };
        // std::get throws if the column is not text, so a wrong value type ends the test instead
        // of passing as empty data.
        return parseJson(std::get<std::string>(runTask(database->run(job))));
    }
    void applyWatchState(CachedWatchState state) { runTask(cache->applyWatchState(std::move(state))); }

    ManualClock clock{1'767'225'600'000}; // 2026-01-01T00:00:00Z
    ScopedClock scopedClock{clock};
    std::shared_ptr<AppDatabase> database;
    ApiCacheRegistry registry;
    std::shared_ptr<JellyfinApiCache> cache;
};

} // namespace

TEST_F(JellyfinApiCacheTest, RegisteredForBothDialects)
{
    // One cache object serves both backends, so both lookups must give the same pointer.
    EXPECT_EQ(registry.forBackend(MediaBackend::jellyfin), cache);
    EXPECT_EQ(registry.forBackend(MediaBackend::emby), cache);
    EXPECT_EQ(JellyfinApiCache::instance(registry), cache);
    // The id becomes a single path segment: its slash turns into %2F and so cannot start a new
    // one.
    EXPECT_EQ(JellyfinApiCache::mediaSegmentsEndpoint(QStringLiteral("a b/c")),
              QStringLiteral("/MediaSegments/a%20b%2Fc"));
    // Asking a registry that has no cache must throw; it does not return null.
    const ApiCacheRegistry empty;
    try {
        JellyfinApiCache::instance(empty);
        ADD_FAILURE() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("JellyfinApiCache not initialized. Call JellyfinApiCache.initialize() first."));
    }
}

TEST_F(JellyfinApiCacheTest, PinsAndDeletesTheItemsRowsTheScopeReaches)
{
    // The near misses matter most here. I1 differs from i1 only in case, aXbY would match a_b% if
    // _ and % worked as SQL wildcards, and the ParentId row mentions i1 without being that item's
    // own row.
    for (const char *key : {"srv:/Users/u1/Items/i1", "srv/u1:/Users/u1/Items/i1", "srv/u2:/Users/u2/Items/i1",
                            "srv:/MediaSegments/i1", "srv/u1:/MediaSegments/i1", "srv:/Users/u1/Items/I1",
                            "srv:/Users/u1/Items/a_b%", "srv:/Users/u1/Items/aXbY", "srv/u1:/Items?ParentId=i1"})
        row(QString::fromUtf8(key), Json{{"Id", "x"}});

    // A user scope pins that user's item row under both the full and the bare key, but media
    // segments only under its own scope. The rows of u2 and the bare segments stay unpinned.
    runTask(cache->pinForOffline(QStringLiteral("srv/u1"), QStringLiteral("i1")));
    runTask(cache->pinForOffline(QStringLiteral("srv"), QStringLiteral("a_b%")));
    EXPECT_EQ(rowList(),
              "srv/u1:/Items?ParentId=i1\n"
              "srv/u1:/MediaSegments/i1 pinned\n"
              "srv/u1:/Users/u1/Items/i1 pinned\n"
              "srv/u2:/Users/u2/Items/i1\n"
              "srv:/MediaSegments/i1\n"
              "srv:/Users/u1/Items/I1\n"
              "srv:/Users/u1/Items/aXbY\n"
              "srv:/Users/u1/Items/a_b% pinned\n"
              "srv:/Users/u1/Items/i1 pinned");

    // The bare machine id: every user's item rows and the bare media segments, nothing else.
    runTask(cache->deleteForItem(QStringLiteral("srv"), QStringLiteral("i1")));
    // Four rows are gone, pinned ones among them: the three item rows of u1 and u2, and the bare
    // segments. The segments kept under srv/u1 survive a bare delete.
    EXPECT_EQ(rowList(),
              "srv/u1:/Items?ParentId=i1\n"
              "srv/u1:/MediaSegments/i1 pinned\n"
              "srv:/Users/u1/Items/I1\n"
              "srv:/Users/u1/Items/aXbY\n"
              "srv:/Users/u1/Items/a_b% pinned");
    runTask(cache->deleteForItem(QStringLiteral("srv"), QStringLiteral("a_b%")));
    // Only the a_b% row went; aXbY is still among the four that remain.
    EXPECT_EQ(rows().size(), 4);
}

TEST_F(JellyfinApiCacheTest, PatchesWatchStateIntoEveryCopyOfTheItem)
{
    const Json item = {{"Id", "i1"}, {"Name", "Film"}, {"UserData", {{"PlayCount", 3}, {"IsFavorite", true}}}};
    // Pinned, so that the check further down can show that patching the data leaves the pin in
    // place.
    row(QStringLiteral("srv/u1:/Users/u1/Items/i1"), item, true, 1234);
    row(QStringLiteral("srv:/Users/u1/Items/i1"), Json{{"Id", "i1"}});
    row(QStringLiteral("srv:/Users/u1/Items/i2"), Json{{"Id", "i2"}, {"UserData", "broken"}});
    row(QStringLiteral("srv/u1:/Users/u1/Items/i3"), Json{{"Id", "i3"}, {"UserData", {{"PlayCount", 0}}}});
    row(QStringLiteral("srv/u1:/Users/u1/Items/i4"),
        Json{{"Id", "i4"}, {"UserData", {{"PlayCount", 2}, {"LastPlayedDate", "2020-01-01T00:00:00Z"}}}});

    // The offset is in milliseconds and the stored position in ticks of 100 ns: 1500 * 10000 =
    // 15000000. No view time is given, so the date comes from the manual clock. A PlayCount of 3
    // is kept, while a missing one becomes 1.
    applyWatchState({.watched = true, .itemId = "i1", .serverId = "srv/u1", .viewOffsetMs = 1500});
    EXPECT_EQ(data("srv/u1:/Users/u1/Items/i1"),
              Json::parse(R"({"Id":"i1","Name":"Film","UserData":{"PlayCount":3,"IsFavorite":true,"Played":true,
                              "PlaybackPositionTicks":15000000,"LastPlayedDate":"2026-01-01T00:00:00.000Z"}})"));
    // The bare row of the same user is reached too, and gets a new UserData.
    EXPECT_EQ(data("srv:/Users/u1/Items/i1"),
              Json::parse(R"({"Id":"i1","UserData":{"Played":true,"PlayCount":1,"PlaybackPositionTicks":15000000,
                              "LastPlayedDate":"2026-01-01T00:00:00.000Z"}})"));
    EXPECT_EQ(rows().first(), QStringLiteral("srv/u1:/Users/u1/Items/i1 pinned"));

    // lastViewedAt is in seconds, so 86400 is one day after the epoch. Without an offset the
    // position is written as 0, and a PlayCount of 0 rises to 1.
    applyWatchState({.watched = true, .itemId = "i3", .serverId = "srv/u1", .lastViewedAt = 86400});
    EXPECT_EQ(data("srv/u1:/Users/u1/Items/i3")["UserData"],
              Json::parse(R"({"PlayCount":1,"Played":true,"PlaybackPositionTicks":0,
                              "LastPlayedDate":"1970-01-02T00:00:00.000Z"})"));
    // Unwatched sets PlayCount back to 0. With no view time given, the stored LastPlayedDate stays
    // as it was instead of taking the clock's time. 2 ms become 20000 ticks.
    applyWatchState({.watched = false, .itemId = "i4", .serverId = "srv/u1", .viewOffsetMs = 2});
    EXPECT_EQ(data("srv/u1:/Users/u1/Items/i4")["UserData"],
              Json::parse(R"({"PlayCount":0,"LastPlayedDate":"2020-01-01T00:00:00Z","Played":false,
                              "PlaybackPositionTicks":20000})"));
    // A row whose UserData is not an object gets a new one.
    applyWatchState({.watched = false, .itemId = "i2", .serverId = "srv", .lastViewedAt = 0});
    // A view time of 0 counts as given and is written as the epoch. The bare scope is accepted
    // here because only one user has a row for i2.
    EXPECT_EQ(data("srv:/Users/u1/Items/i2")["UserData"],
              Json::parse(R"({"Played":false,"PlayCount":0,"PlaybackPositionTicks":0,
                              "LastPlayedDate":"1970-01-01T00:00:00.000Z"})"));
}

TEST_F(JellyfinApiCacheTest, ABareScopeOverSeveralUsersWritesNothing)
{
    test::LogCapture log;
    row(QStringLiteral("srv/u1:/Users/u1/Items/i1"), Json{{"Id", "i1"}});
    row(QStringLiteral("srv:/Users/u2/Items/i1"), Json{{"Id", "i1"}});
    // Json built from a string dumps as a quoted string: valid JSON, but not an object that could
    // be patched.
    row(QStringLiteral("srv:/Users/u1/Items/i9"), QStringLiteral("not json").toStdString());
    // Watch state belongs to one user, and "srv" alone reaches the rows of both u1 and u2. Neither
    // row may change, and the log tells why.
    applyWatchState({.watched = true, .itemId = "i1", .serverId = "srv"});
    EXPECT_EQ(data("srv/u1:/Users/u1/Items/i1"), Json({{"Id", "i1"}}));
    EXPECT_EQ(data("srv:/Users/u2/Items/i1"), Json({{"Id", "i1"}}));
    EXPECT_TRUE(log.contains("Skipping ambiguous bare-scope MediaBrowser watch-state cache write (serverId: srv, "
                             "itemId: i1, userCount: 2)"));

    // One user's rows under the bare id are written; a row that does not decode is left alone.
    applyWatchState({.watched = true, .itemId = "i9", .serverId = "srv"});
    EXPECT_EQ(data("srv:/Users/u1/Items/i9"), Json("not json"));
}

TEST_F(JellyfinApiCacheTest, ServerContextOfAStoredConnection)
{
    // Hides the fixture's own context() within this test. It turns a config into a connection row
    // and offers "fallback" as the machine id to use when the config has none.
    auto context = [&](const Json &config, const QString &kind = QStringLiteral("emby")) {
        return runTask(cache->serverContext(
                db::ConnectionRow{
                        .id = "srv/u1", .kind = kind, .displayName = "Shown", .configJson = fromStd(config.dump())},
                QStringLiteral("fallback")));
    };
    // With everything present, the config's values win over the row's display name and the
    // fallback id.
    const auto full = context(
            {{"serverName", "Den"}, {"serverMachineId", "m1"}, {"baseUrl", "http://h"}, {"accessToken", "tok"}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->dialect, MediaBrowserDialect::emby);
    EXPECT_EQ(full->name, QStringLiteral("Den"));
    EXPECT_EQ(full->machineId, QStringLiteral("m1"));
    EXPECT_EQ(full->baseUrl, QStringLiteral("http://h"));
    EXPECT_EQ(full->accessToken, QStringLiteral("tok"));

    // An empty server name gives way to the display name, a null machine id to the fallback, and a
    // missing token becomes an empty string.
    const auto named = context({{"serverName", ""}, {"serverMachineId", nullptr}, {"baseUrl", "http://h"}},
                               QStringLiteral("jellyfin"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->dialect, MediaBrowserDialect::jellyfin);
    EXPECT_EQ(named->name, QStringLiteral("Shown"));
    EXPECT_EQ(named->machineId, QStringLiteral("fallback"));
    EXPECT_EQ(named->accessToken, QString());

    // A fault keeps what was read before it: the base URL comes after the bad name.
    EXPECT_FALSE(context({{"baseUrl", ""}}));
    // A name of the wrong type stops the reading before the base URL is known, and without a base
    // URL there is no context.
    EXPECT_FALSE(context({{"serverName", 5}, {"baseUrl", "http://h"}}));
    // The token is read after the base URL, so a bad one costs only the token.
    const auto lateFault = context({{"baseUrl", "http://h"}, {"accessToken", 5}});
    ASSERT_TRUE(lateFault);
    EXPECT_EQ(lateFault->accessToken, QString());
    // Config text that does not parse gives no context, and nothing is thrown.
    EXPECT_FALSE(runTask(cache->serverContext(db::ConnectionRow{.id = "x", .kind = "jellyfin", .configJson = "{oops"},
                                              QStringLiteral("fallback"))));
}

TEST_F(JellyfinApiCacheTest, ReadsCachedItemsWithTheirConnectionsContext)
{
    connection(QStringLiteral("srv/u1"), QStringLiteral("jellyfin"),
               {{"serverName", "Den"}, {"baseUrl", "http://den:8096"}, {"accessToken", "tok"}});
    // With an empty base URL this connection yields no context, so its item i4 cannot be read
    // although the row itself is sound.
    connection(QStringLiteral("nourl/u1"), QStringLiteral("emby"), {{"baseUrl", ""}});
    const Json item = {{"Id", "i1"}, {"Type", "Movie"}, {"Name", "Film"}, {"ImageTags", {{"Primary", "t"}}}};
    row(QStringLiteral("srv/u1:/Users/u1/Items/i1"), item, true);
    row(QStringLiteral("srv:/Users/u1/Items/i2"), Json{{"Id", "i2"}, {"Type", "Episode"}}, true);
    row(QStringLiteral("srv/u1:/Users/u1/Items/i3"), Json{{"Id", "i3"}, {"Type", "Movie"}}, false);
    row(QStringLiteral("srv/u1:/Users/u1/Items/bad"), Json("not an item"), true);
    row(QStringLiteral("nourl/u1:/Users/u1/Items/i4"), Json{{"Id", "i4"}}, true);

    const std::optional<MediaItem> read = runTask(cache->getMetadata(QStringLiteral("srv/u1"), QStringLiteral("i1")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title(), QStringLiteral("Film"));
    // The config holds no serverMachineId, so the id is the machine part of the scope "srv/u1".
    EXPECT_EQ(read->serverId(), QStringLiteral("srv"));
    EXPECT_EQ(read->serverName(), QStringLiteral("Den"));
    ASSERT_TRUE(read->thumbPath());
    // The image path is made absolute with the connection's base URL and carries its token, so
    // both must come from the matching connection.
    EXPECT_TRUE(read->thumbPath()->startsWith(QStringLiteral("http://den:8096/Items/i1/Images/Primary")));
    EXPECT_TRUE(read->thumbPath()->contains(QStringLiteral("api_key=tok")));
    // Three ways to get nothing: a row that holds no object, a connection without a base URL, and
    // an id that differs only in case.
    EXPECT_FALSE(runTask(cache->getMetadata(QStringLiteral("srv/u1"), QStringLiteral("bad"))));
    EXPECT_FALSE(runTask(cache->getMetadata(QStringLiteral("nourl/u1"), QStringLiteral("i4"))));
    EXPECT_FALSE(runTask(cache->getMetadata(QStringLiteral("srv/u1"), QStringLiteral("I1"))));

    // Keyed by the row's scope; the item's own server id is the machine id.
    const auto pinned = runTask(cache->getAllPinnedMetadata());
    QStringList keys;
    for (const auto &[key, pinnedItem] : pinned) {
        keys.append(key);
        EXPECT_EQ(pinnedItem.serverId(), QStringLiteral("srv"));
    }
    EXPECT_EQ(keys, QStringList({"srv/u1:i1", "srv:i2"}));
    // A scope set keeps a row by its own scope or by "<machine>/<user>".
    EXPECT_EQ(runTask(cache->getAllPinnedMetadata(std::set<QString>{QStringLiteral("srv/u1")})).size(), 2);
    // An empty set keeps nothing, unlike a call without a set, which returns every usable pinned
    // item.
    EXPECT_TRUE(runTask(cache->getAllPinnedMetadata(std::set<QString>())).empty());
}
