/*
 * Exercises the Plex response cache on an in-memory database: reading items, listing pinned ones,
 * copying rows between scopes, changing the watch state and deleting. A row is found by scope and
 * path, where the scope is the plain server id, a profile on that server or its transfer scope.
 * The tests mostly write raw responses with store(), call the cache, then read back with row() or
 * as a MediaItem. The last test covers the parser, which separates missing metadata from malformed
 * metadata.
 */
#include "app/services/plex/plex_api_cache.h"

#include "app/utils/clock.h"
#include "app/utils/http/active_client_scope.h"
#include "app/utils/json/plex_cache_parser.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::runTask;

namespace {

// Builds a server response with one item. The second argument adds members beside the list, which
// is where Plex puts the library fields shared by all items.
Json response(Json metadata, Json containerMembers = Json::object())
{
    containerMembers["Metadata"] = Json::array({std::move(metadata)});
    return Json{{"MediaContainer", std::move(containerMembers)}};
}

class PlexApiCacheTest : public ::testing::Test
{
protected:
    // Writes `data` as the metadata row of `ratingKey` under `scope`, pinned when asked.
    void store(const QString &scope, const QString &ratingKey, const Json &data, bool pinned = true)
    {
        const QString path = QStringLiteral("/library/metadata/") + ratingKey;
        // The row is written before it is pinned, as pinning marks a row that exists. Writing the
        // same key again replaces its content.
        runTask(cache->put(scope, path, data));
        if (pinned)
            runTask(cache->pinForOffline(scope, ratingKey));
    }
    std::optional<Json> row(const QString &scope, const QString &path) { return runTask(cache->get(scope, path)); }
    // Counts over all scopes, so a test notices a stray row wherever it was written.
    qint64 rows()
    {
        auto job = [](db::Connection &c) { return c.scalarInt("SELECT count(*) FROM api_cache"); };
        return runTask(database->run(job));
    }

    // The clock is installed before the cache is made, so the times written by the cache are known
    // to the tests.
    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    // An in-memory SQLite database starts empty for each test and vanishes with its connection.
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(QStringLiteral(":memory:"));
    ApiCacheRegistry registry;
    // Also enters the cache in the registry, so the registry must be declared before it.
    std::shared_ptr<PlexApiCache> cache = PlexApiCache::initialize(registry, database);
    const QString server = QStringLiteral("srv");
    // The profile and transfer scopes are derived from the server id, which is how the cache can
    // lead their items back to the public server.
    const QString alice = PlexProfileScopeId(server, QStringLiteral("alice"));
    const QString bob = PlexProfileScopeId(server, QStringLiteral("bob"));
    const QString transfer = PlexTransferScopeId(server);
};

} // namespace

TEST_F(PlexApiCacheTest, InstalledForPlexAndFoundThroughTheRegistry)
{
    EXPECT_EQ(registry.forBackend(MediaBackend::plex), cache);
    EXPECT_EQ(PlexApiCache::instance(registry), cache);
    const ApiCacheRegistry empty;
    // A try block instead of EXPECT_THROW lets the test check the message too. The failure line
    // runs only if nothing was thrown.
    try {
        PlexApiCache::instance(empty);
        ADD_FAILURE() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("PlexApiCache not initialized. Call PlexApiCache.initialize() first."));
    }
}

TEST_F(PlexApiCacheTest, ReadsAnItemWithTheContainersLibraryWhereItHasNone)
{
    // The item has no library of its own and takes both fields from the container: 7 and "Films".
    store(server, QStringLiteral("1"),
          response({{"ratingKey", "1"}, {"title", "Own"}},
                   {{"librarySectionID", 7}, {"librarySectionTitle", "Films"}}));
    // Each field is decided by itself: the item's id 3 wins over section 9 of the container, while
    // its null title counts as missing and becomes "Shows".
    store(server, QStringLiteral("2"),
          response({{"ratingKey", "2"}, {"librarySectionID", 3}, {"librarySectionTitle", nullptr}},
                   {{"librarySectionKey", "/library/sections/9"}, {"librarySectionTitle", "Shows"}}));
    store(alice, QStringLiteral("3"), response({{"ratingKey", "3"}, {"key", "/library/metadata/3"}}));
    // A container without a list is a valid answer with no item, so reading it gives nothing, just
    // like a row that does not exist.
    store(server, QStringLiteral("4"), Json{{"MediaContainer", {{"size", 0}}}});

    const std::optional<MediaItem> own = runTask(cache->getMetadata(server, QStringLiteral("1")));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->libraryId(), QStringLiteral("7"));
    EXPECT_EQ(own->libraryTitle(), QStringLiteral("Films"));
    EXPECT_EQ(own->serverId(), server);
    const std::optional<MediaItem> kept = runTask(cache->getMetadata(server, QStringLiteral("2")));
    EXPECT_EQ(kept->libraryId(), QStringLiteral("3"));
    EXPECT_EQ(kept->libraryTitle(), QStringLiteral("Shows"));
    // A profile scope's item belongs to the public server; a container without
    // library fields leaves the metadata as it is.
    const std::optional<MediaItem> scoped = runTask(cache->getMetadata(alice, QStringLiteral("3")));
    EXPECT_EQ(scoped->serverId(), server);
    EXPECT_FALSE(scoped->libraryId());
    EXPECT_FALSE(runTask(cache->getMetadata(server, QStringLiteral("4"))));
    EXPECT_FALSE(runTask(cache->getMetadata(server, QStringLiteral("missing"))));
}

TEST_F(PlexApiCacheTest, ListsPinnedItemsOncePerServerAndSkipsBadRows)
{
    // Alice and Bob both pinned item 10 of one server. The list is keyed by public server and
    // item, so the two rows become the single key "srv:10".
    store(alice, QStringLiteral("10"), response({{"ratingKey", "10"}, {"title", "From Alice"}}));
    store(bob, QStringLiteral("10"), response({{"ratingKey", "10"}, {"title", "From Bob"}}));
    store(server, QStringLiteral("11"), response({{"ratingKey", "11"}}));
    // Left out of the list because it is not pinned, although the row itself is readable.
    store(server, QStringLiteral("12"), response({{"ratingKey", "12"}}), /*pinned=*/false);
    // The row is pinned but its metadata is text. It must be passed over without failing the whole
    // listing.
    store(QStringLiteral("other"), QStringLiteral("13"), Json{{"MediaContainer", {{"Metadata", "not a list"}}}});
    runTask(cache->put(server, QStringLiteral("/library/metadata/11/children"), response({{"ratingKey", "c"}})));
    // This row is pinned as well, but its path ends in "children" and names no single item, so "c"
    // must not show up.
    runTask(cache->pin(server, QStringLiteral("/library/metadata/11/children")));

    const std::map<QString, MediaItem> all = runTask(cache->getAllPinnedMetadata());
    QStringList keys;
    // A std::map is walked in key order, which makes the comparison below independent of the order
    // of the rows.
    for (const auto &[key, item] : all)
        keys.append(key);
    EXPECT_EQ(keys, QStringList({"srv:10", "srv:11"}));
    EXPECT_EQ(all.at(QStringLiteral("srv:10")).serverId(), server);

    // Limiting the scopes chooses whose copy is read: with Bob's alone, the shared key gives his
    // title and not Alice's.
    const std::map<QString, MediaItem> bobs = runTask(cache->getAllPinnedMetadata(std::set<QString>{bob}));
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_EQ(bobs.begin()->second.title(), QStringLiteral("From Bob"));
    EXPECT_TRUE(runTask(cache->getAllPinnedMetadata(std::set<QString>{QStringLiteral("nobody")})).empty());
}

TEST_F(PlexApiCacheTest, CopiesPinnedMetadataWithOrWithoutTheProfileState)
{
    // View state sits on three levels here: the item, its Media entry and the Part within.
    // Stripping has to reach each of them.
    const Json item = {
            {"ratingKey", "5"},
            {"viewCount", 2},
            {"viewOffset", 1000},
            {"Media", Json::array({{{"id", 1}, {"viewOffset", 5}, {"Part", Json::array({{{"viewCount", 1}}})}}})}};
    // The source is not pinned, so the copies below show that the pin is set on the target and not
    // taken over.
    store(alice, QStringLiteral("5"), response(item), /*pinned=*/false);

    EXPECT_TRUE(runTask(cache->copyPinnedMetadata(transfer, QStringLiteral("5"), alice, /*stripProfileState=*/true)));
    const Json stripped = *row(transfer, QStringLiteral("/library/metadata/5"));
    // The counts and offsets are gone from all three levels. The Part loses its only member but
    // stays as an empty object, so the list keeps its length.
    EXPECT_EQ(stripped.dump(),
              response({{"ratingKey", "5"},
                        {"Media", Json::array({{{"id", 1}, {"Part", Json::array({Json::object()})}}})}})
                      .dump());
    EXPECT_TRUE(runTask(cache->copyPinnedMetadata(bob, QStringLiteral("5"), alice)));
    EXPECT_EQ(row(bob, QStringLiteral("/library/metadata/5")), response(item));
    // Both copies are pinned: they are listed (the transfer copy under the same server key).
    EXPECT_EQ(runTask(cache->getAllPinnedMetadata(std::set<QString>{transfer})).size(), 1u);

    const qint64 before = rows();
    // A missing source returns false and must not leave an empty pinned row at the target.
    EXPECT_FALSE(runTask(cache->copyPinnedMetadata(bob, QStringLiteral("missing"), alice)));
    EXPECT_EQ(rows(), before);
}

TEST_F(PlexApiCacheTest, AppliesWatchStateToTheCachedItem)
{
    // Watch times are kept in seconds while the clock counts milliseconds: 1'700'000'000'000
    // becomes 1'700'000'000.
    const qint64 nowSeconds = clock.nowMs() / 1000;
    // A count of 3 stays 3 when marked watched, and 0 becomes 1. The offset becomes 0 unless one
    // is given. Marking unwatched sets the count to 0 but leaves the time of the last view at 7.
    const struct
    {
        const char *name;
        Json stored; // the item's members besides ratingKey
        CachedWatchState change;
        Json expected;
    } cases[] = {
            {"watched keeps a positive count and resets the offset",
             {{"viewCount", 3}, {"viewOffset", 500}},
             {.watched = true},
             {{"viewCount", 3}, {"viewOffset", 0}, {"lastViewedAt", nowSeconds}}},
            {"watched from zero counts one; given values are used",
             {{"viewCount", 0}},
             {.watched = true, .viewOffsetMs = 42, .lastViewedAt = 99, .viewedLeafCount = 4},
             {{"viewCount", 1}, {"lastViewedAt", 99}, {"viewOffset", 42}, {"viewedLeafCount", 4}}},
            {"unwatched clears the count and keeps lastViewedAt",
             {{"viewCount", 2}, {"lastViewedAt", 7}},
             {.watched = false},
             {{"viewCount", 0}, {"lastViewedAt", 7}, {"viewOffset", 0}}},
    };
    for (const auto &c : cases) {
        Json stored = c.stored;
        stored["ratingKey"] = "8";
        // All cases reuse item 8, so each starts from a freshly replaced row and only one pinned
        // row exists after the loop.
        store(server, QStringLiteral("8"), response(stored));
        CachedWatchState change = c.change;
        // Item and server are the same for every case and are filled in here, so the table lists
        // only what changes.
        change.itemId = QStringLiteral("8");
        change.serverId = server;
        runTask(cache->applyWatchState(change));
        Json expected = c.expected;
        expected["ratingKey"] = "8";
        const std::optional<Json> stored8 = row(server, QStringLiteral("/library/metadata/8"));
        ASSERT_TRUE(stored8) << c.name;
        // The parser returns a pointer into `stored8`, so the row is kept in a named variable
        // until the metadata has been copied.
        const Json written = *PlexCacheParser::extractFirstMetadata(&*stored8);
        // The same members, in whatever order.
        EXPECT_EQ(nlohmann::json::parse(written.dump()), nlohmann::json::parse(expected.dump())) << c.name;
    }
    // The row stays pinned; a row without metadata, or none at all, is left alone.
    EXPECT_EQ(runTask(cache->getAllPinnedMetadata()).size(), 1u);
    store(server, QStringLiteral("9"), Json{{"MediaContainer", Json::object()}});
    runTask(cache->applyWatchState({.watched = true, .itemId = QStringLiteral("9"), .serverId = server}));
    EXPECT_EQ(row(server, QStringLiteral("/library/metadata/9")), (Json{{"MediaContainer", Json::object()}}));
    // Applying a state never creates a row: a partial item made from the state alone would look
    // like cached metadata.
    runTask(cache->applyWatchState({.watched = true, .itemId = QStringLiteral("none"), .serverId = server}));
    EXPECT_FALSE(row(server, QStringLiteral("/library/metadata/none")));

    // A count that is no number fails and writes nothing.
    const Json odd = response({{"ratingKey", "8"}, {"viewCount", "3"}});
    store(server, QStringLiteral("8"), odd);
    EXPECT_THROW(runTask(cache->applyWatchState({.watched = true, .itemId = QStringLiteral("8"), .serverId = server})),
                 TypeError);
    EXPECT_EQ(row(server, QStringLiteral("/library/metadata/8")), odd);
}

TEST_F(PlexApiCacheTest, DeletesAnItemsRowsPerScopeOrUnderEveryProfile)
{
    // Two rows in each of four scopes make 8. Alice's item 21 and the row of another server bring
    // the total to 10.
    for (const QString &scope : {server, alice, bob, transfer}) {
        store(scope, QStringLiteral("20"), response({{"ratingKey", "20"}}));
        runTask(cache->put(scope, QStringLiteral("/library/metadata/20/children"), response({{"ratingKey", "c"}})));
    }
    store(alice, QStringLiteral("21"), response({{"ratingKey", "21"}}));
    store(PlexProfileScopeId(QStringLiteral("elsewhere"), QStringLiteral("alice")), QStringLiteral("20"),
          response({{"ratingKey", "20"}}));

    // Removes the item's row and its children row in Bob's scope only: 10 - 2 = 8.
    runTask(cache->deleteForItem(bob, QStringLiteral("20")));
    EXPECT_FALSE(row(bob, QStringLiteral("/library/metadata/20")));
    EXPECT_FALSE(row(bob, QStringLiteral("/library/metadata/20/children")));
    EXPECT_TRUE(row(alice, QStringLiteral("/library/metadata/20/children")));
    EXPECT_EQ(rows(), 8);

    runTask(cache->put(bob, QStringLiteral("/library/metadata/20"), response({{"ratingKey", "20"}}))); // unpinned
    // Finds the profiles through their pinned rows, so Alice loses both of hers. The plain server
    // and transfer scopes are not profiles and keep theirs.
    runTask(cache->deleteAllProfileRowsForItem(server, QStringLiteral("20")));
    EXPECT_FALSE(row(alice, QStringLiteral("/library/metadata/20")));
    EXPECT_FALSE(row(alice, QStringLiteral("/library/metadata/20/children")));
    EXPECT_TRUE(row(bob, QStringLiteral("/library/metadata/20"))); // not pinned: not listed, not deleted
    EXPECT_TRUE(row(server, QStringLiteral("/library/metadata/20")));
    EXPECT_TRUE(row(transfer, QStringLiteral("/library/metadata/20")));
    EXPECT_TRUE(row(transfer, QStringLiteral("/library/metadata/20/children")));
    // Another item of the same profile and the same item on another server must both survive, so
    // both the item and the server limit the deletion.
    EXPECT_TRUE(row(alice, QStringLiteral("/library/metadata/21")));
    EXPECT_TRUE(row(PlexProfileScopeId(QStringLiteral("elsewhere"), QStringLiteral("alice")),
                    QStringLiteral("/library/metadata/20")));
}

TEST(PlexCacheParser, PicksTheContainerAndItsFirstMetadata)
{
    const Json good = response({{"ratingKey", "1"}});
    EXPECT_EQ(PlexCacheParser::extractFirstMetadata(&good)->at("ratingKey"), "1");
    const Json empty = Json{{"MediaContainer", {{"Metadata", Json::array()}}}};
    const Json noList = Json{{"MediaContainer", {{"size", 0}}}};
    const Json notContainer = Json{{"MediaContainer", Json::array()}};
    // An empty list, no list and a container that is itself a list all mean that there is no item,
    // and give null without an exception.
    for (const Json *none : {&empty, &noList, &notContainer})
        EXPECT_EQ(PlexCacheParser::extractFirstMetadata(none), nullptr) << none->dump();
    // Null is accepted as input, so the result of a failed lookup can be passed straight on.
    EXPECT_EQ(PlexCacheParser::extractMediaContainer(nullptr), nullptr);
    EXPECT_EQ(PlexCacheParser::extractMediaContainer(&notContainer), nullptr);

    // Here the metadata is present but has the wrong shape: an object instead of a list, then a
    // list whose first entry is the number 1. Both throw, so broken data is not mistaken for an
    // empty answer.
    const Json notAList = Json{{"MediaContainer", {{"Metadata", {{"ratingKey", "1"}}}}}};
    const Json notAMap = Json{{"MediaContainer", {{"Metadata", Json::array({1})}}}};
    EXPECT_THROW(PlexCacheParser::extractMetadataList(&notAList), FormatException);
    EXPECT_THROW(PlexCacheParser::extractFirstMetadata(&notAMap), FormatException);
}
