/*
 * Runs the client's search, external-id lookup, provider-id read and person page against a
 * scripted HTTP server, checking both the items that come back and the requests that went out. Two
 * helpers build JSON rows as raw text; serveLibraries and LookupServer register them as answers
 * chosen by query parameter. Answers have to be registered before the client call, runTask then
 * runs the returned coroutine to its end, and the fixture's request record is read afterwards.
 * That record grows across calls on one fixture, so a check that nothing was sent needs it cleared
 * first.
 */
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/async/abort_controller.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// The rows arrive as JSON text already joined by commas, so an empty argument gives a valid empty
// list, {"Items":[]}. No TotalRecordCount is written, which the person page test depends on.
QByteArray itemsBody(const QByteArray &rows)
{
    return "{\"Items\":[" + rows + "]}";
}

// The id doubles as the name, and both are pasted in without escaping, so ids must hold no quotes
// or backslashes. providerIds is a complete JSON object in text form. For example, "a" alone gives
// {"Id":"a","Name":"a","Type":"Movie","ProviderIds":{}}.
QByteArray searchMovieRow(const char *id, const char *providerIds = "{}")
{
    return QByteArray("{\"Id\":\"") + id + "\",\"Name\":\"" + id
            + "\",\"Type\":\"Movie\",\"ProviderIds\":" + providerIds + "}";
}

// Jellyfin's user views: "/UserViews", the user in the query.
const QString kViews = QStringLiteral("/UserViews");

// Libraries m1, music, m3, m4, m5 and a hidden one; each answers its ParentId's rows.
void serveLibraries(JellyfinClientFixture &f, std::function<void(const RecordedRequest &)> onItems = {})
{
    // The order of these views is part of the tests. The copy of "shared" in m1 wins because m1
    // stands before m3, and the abort test counts on m1, mu and m3 coming ahead of hid, m4 and m5.
    f.server.onJson("GET", kViews, itemsBody(R"(
        {"Id":"m1","Name":"Films","CollectionType":"movies"},
        {"Id":"mu","Name":"Music","CollectionType":"music"},
        {"Id":"m3","Name":"More films","CollectionType":"movies"},
        {"Id":"hid","Name":"Hidden","CollectionType":"movies"},
        {"Id":"m4","Name":"Shows","CollectionType":"tvshows"},
        {"Id":"m5","Name":"Home videos","CollectionType":"movies"})"));
    // onItems is captured by value because the handler stays registered after this function has
    // returned. It runs before the answer is built, so a test can act while the client is still
    // waiting for that library.
    f.server.server().on("GET", QStringLiteral("/Items"), [onItems](const RecordedRequest &r) {
        if (onItems)
            onItems(r);
        const QString parent = param(r, "ParentId");
        const QString type = param(r, "IncludeItemTypes");
        // "shared" is served by both m1 and m3, which makes one duplicate across libraries.
        if (parent == u"m1")
            return ScriptedResponse::json(itemsBody(searchMovieRow("a") + "," + searchMovieRow("shared")));
        if (parent == u"m3")
            return ScriptedResponse::json(itemsBody(searchMovieRow("shared") + "," + searchMovieRow("c")));
        if (parent == u"m4")
            return ScriptedResponse::json(itemsBody(R"({"Id":"s","Name":"S","Type":"Series"})"));
        if (parent == u"mu" && type == u"MusicAlbum")
            return ScriptedResponse::json(itemsBody(R"({"Id":"al","Name":"Al","Type":"MusicAlbum"})"));
        // The Audio answer repeats the album "al" from the MusicAlbum answer, a duplicate within
        // one library that comes from two separate requests.
        if (parent == u"mu" && type == u"Audio")
            return ScriptedResponse::json(
                    itemsBody(R"({"Id":"t","Name":"T","Type":"Audio"},{"Id":"al","Name":"Al","Type":"MusicAlbum"})"));
        // m5 ends up here: it costs a request but adds no row, so it shows in the request count
        // and not in the result.
        return ScriptedResponse::json(itemsBody(""));
    });
    // The artists request of the music library fails in every test that uses this helper, so a
    // search that succeeds also shows that this failure is tolerated.
    f.server.onStatus("GET", QStringLiteral("/Artists"), 500);
}

TEST(JellyfinSearch, SearchesVisibleLibrariesAndKeepsTheFirstCopyOfAnItem)
{
    JellyfinClientFixture f;
    serveLibraries(f);
    const QSet<QString> hidden = {QStringLiteral("hid")};
    const QList<MediaItem> found = runTask(f.client->searchItems(QStringLiteral("x y"), nullptr, hidden, 100));

    // Library order, then each library's own order; a failed artists request gives no rows.
    EXPECT_EQ(idsOf(found), QStringList({"a", "shared", "al", "t", "c", "s"}));
    // Index 1 is "shared". Both m1 and m3 return it, so m1 as its library shows that the first
    // copy was kept and not overwritten by the later one.
    EXPECT_EQ(found[1].libraryId(), QStringLiteral("m1"));
    EXPECT_EQ(found[1].libraryTitle(), QStringLiteral("Films"));
    EXPECT_EQ(found[2].libraryTitle(), QStringLiteral("Music"));
    // Five visible libraries make six item requests: one each for m1, m3, m4 and m5, and two for
    // mu, which is asked separately for MusicAlbum and for Audio. The artists request has its own
    // path and is not counted.
    EXPECT_TRUE(f.server.requestsTo(QStringLiteral("/Items")).size() == 6);
    for (const RecordedRequest &r : f.server.requestsTo(QStringLiteral("/Items")))
        EXPECT_NE(param(r, "ParentId"), QStringLiteral("hid"));

    // Kept in a named list because the iterators found below point into it.
    const QList<RecordedRequest> items = f.server.requestsTo(QStringLiteral("/Items"));
    const auto albums = std::find_if(items.cbegin(), items.cend(), [](const RecordedRequest &r) {
        return param(r, "IncludeItemTypes") == u"MusicAlbum";
    });
    // ASSERT ends the test here if no album request was sent, since the next lines dereference the
    // iterator.
    ASSERT_NE(albums, items.cend());
    // List equality takes order into account, so moving a parameter within the query fails this
    // check just as adding or dropping one does.
    EXPECT_EQ(namesOf(*albums),
              QStringList({"userId", "SearchTerm", "Recursive", "Limit", "IncludeItemTypes", "ParentId", "Fields",
                           "EnableUserData", "EnableTotalRecordCount", "EnableImageTypes", "ImageTypeLimit"}));
    EXPECT_EQ(param(*albums, "SearchTerm"), QStringLiteral("x y"));
    EXPECT_EQ(param(*albums, "Fields"), QStringLiteral("PremiereDate,OriginalTitle,SortName"));
    const auto films = std::find_if(items.cbegin(), items.cend(),
                                    [](const RecordedRequest &r) { return param(r, "ParentId") == u"m1"; });
    ASSERT_NE(films, items.cend());
    EXPECT_EQ(param(*films, "IncludeItemTypes"), QStringLiteral("Movie,Series,Episode,MusicAlbum,Audio"));
    EXPECT_EQ(param(*films, "Limit"), QStringLiteral("100"));
    // value(0) gives a default-constructed record when the list is empty, so a missing artists
    // request shows as a failed comparison and not as an out-of-range access. The spelling differs
    // from the item query: searchTerm and parentId here, SearchTerm and ParentId there.
    const RecordedRequest artists = f.server.requestsTo(QStringLiteral("/Artists")).value(0);
    EXPECT_EQ(namesOf(artists),
              QStringList({"userId", "searchTerm", "Limit", "parentId", "EnableTotalRecordCount", "EnableImageTypes",
                           "ImageTypeLimit"}));

    // The library list is remembered: hiding every library sends nothing at all.
    f.server.server().clearRequests();
    // The hidden set is an argument of the call, so "hid" has to be listed again for this search
    // to have no library left.
    const QSet<QString> all = {"m1", "mu", "m3", "hid", "m4", "m5"};
    EXPECT_TRUE(runTask(f.client->searchItems(QStringLiteral("x"), nullptr, all, 100)).isEmpty());
    EXPECT_TRUE(f.sent().isEmpty());
}

TEST(JellyfinSearch, AbortBetweenBatchesStopsTheSearchAndAFailedLibraryFailsIt)
{
    JellyfinClientFixture f;
    AbortController abort;
    // The abort fires while the server is handling the request for m3, the last library of the
    // first batch. The search therefore has work in flight when it is cancelled, and a second
    // batch still to start.
    serveLibraries(f, [&abort](const RecordedRequest &r) {
        if (param(r, "ParentId") == u"m3")
            abort.abort();
    });
    try {
        runTask(f.client->searchItems(QStringLiteral("x"), &abort, {}, 100));
        // ADD_FAILURE records the failure and lets the test go on, so the request checks and the
        // second half still run.
        ADD_FAILURE() << "an aborted search returned";
    } catch (const MediaServerHttpException &e) {
        // A failed request throws the same class, as the end of this test shows, so only the type
        // tells a cancellation apart.
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::cancelled);
    }
    // The first batch is m1, the music library and m3: nothing of the next one goes out.
    for (const RecordedRequest &r : f.server.requestsTo(QStringLiteral("/Items"))) {
        // No hidden set is passed in this search, so hid is an ordinary library here. It follows
        // m3 in the view order and would be asked as soon as a second batch began.
        EXPECT_NE(param(r, "ParentId"), QStringLiteral("hid"));
        EXPECT_NE(param(r, "ParentId"), QStringLiteral("m4"));
    }

    // A new fixture, because the first one's server still has the abort handler registered. A 500
    // for a library's items fails the whole search, unlike the 500 for artists, which only leaves
    // out rows.
    JellyfinClientFixture failing;
    failing.server.onJson("GET", kViews, itemsBody(R"({"Id":"m1","Name":"Films","CollectionType":"movies"})"));
    failing.server.onStatus("GET", QStringLiteral("/Items"), 500);
    EXPECT_THROW(runTask(failing.client->searchItems(QStringLiteral("x"), nullptr, {}, 100)), MediaServerHttpException);
}

// One matched row per title, in a library found through its ancestors.
struct LookupServer
{
    // All the work is the registration in this constructor; the object itself holds nothing. It
    // has to be created after the fixture and before the lookup.
    explicit LookupServer(JellyfinClientFixture &f)
    {
        f.server.server().on("GET", QStringLiteral("/Items"), [](const RecordedRequest &r) {
            const QString term = param(r, "SearchTerm");
            // The title finds a row, but Tmdb 1 matches neither id asked for, so the lookup has to
            // move on to the next title.
            if (term == u"A")
                return ScriptedResponse::json(itemsBody(searchMovieRow("other", R"({"Tmdb":"1"})")));
            // One row matches by Imdb alone and the other by Tmdb alone, so both are found only if
            // a single shared id is enough.
            if (term == u"B")
                return ScriptedResponse::json(itemsBody(searchMovieRow("nolib", R"({"Imdb":"tt9"})") + ","
                                                        + searchMovieRow("hit", R"({"Tmdb":"603"})")));
            // Both shows carry the same Tvdb id, which leaves their season lists as the only way
            // to tell them apart.
            if (term == u"Show")
                return ScriptedResponse::json(itemsBody(R"(
                    {"Id":"s1","Name":"S1","Type":"Series","ProviderIds":{"Tvdb":"77"}},
                    {"Id":"s2","Name":"S2","Type":"Series","ProviderIds":{"Tvdb":"77"}})"));
            return ScriptedResponse::json(itemsBody(""));
        });
        // The plain folder comes first, so the library has to be picked by the type
        // CollectionFolder and not by its position.
        f.server.onJson(
                "GET", QStringLiteral("/Items/hit/Ancestors"),
                R"([{"Id":"f","Type":"Folder","Name":"F"},{"Id":"lib","Type":"CollectionFolder","Name":"Films"}])");
        f.server.onJson("GET", QStringLiteral("/Items/nolib/Ancestors"), R"([{"Id":"f","Type":"Folder"}])");
        f.server.onJson("GET", QStringLiteral("/Items/s1/Ancestors"),
                        R"([{"Id":"tv","Type":"CollectionFolder","Name":"TV"}])");
        f.server.onJson(
                "GET", QStringLiteral("/Shows/s1/Seasons"),
                itemsBody(
                        R"({"Id":"x1","Type":"Season","IndexNumber":1},{"Id":"x2","Type":"Season","IndexNumber":2})"));
        // s2 has season 1 only, while s1 has 1 and 2. No ancestors are registered for s2, yet two
        // of the cases below expect it in the result.
        f.server.onJson("GET", QStringLiteral("/Shows/s2/Seasons"),
                        itemsBody(R"({"Id":"y1","Type":"Season","IndexNumber":1})"));
    }
};

TEST(JellyfinSearch, ExternalIdLookupTriesTitlesInTurnAndPlacesMatchesInTheirLibrary)
{
    JellyfinClientFixture f;
    LookupServer serve(f);
    ExternalIds ids;
    ids.imdb = QStringLiteral("tt9");
    ids.tmdb = QStringLiteral("603");
    // "A" returns a row with the wrong id, "B" returns two matching rows, and the lookup ends
    // there with both of them.
    const QList<MediaItem> found = runTask(
            f.client->findByExternalIds(ids, MediaKind::movie, std::nullopt, std::nullopt, {"A", "B", "C"}, 2010));
    EXPECT_EQ(idsOf(found), QStringList({"nolib", "hit"}));
    EXPECT_EQ(found[1].libraryId(), QStringLiteral("lib"));
    EXPECT_EQ(found[1].libraryTitle(), QStringLiteral("Films"));
    // No collection folder among the ancestors: the item stays as mapped.
    EXPECT_NE(found[0].libraryId(), QStringLiteral("f"));

    const QList<RecordedRequest> queries = f.server.requestsTo(QStringLiteral("/Items"));
    ASSERT_EQ(queries.size(), 2); // "C" is not tried after "B" matched
    // The year 2010 becomes a window of one year to either side. The first title is asked with
    // that window and a limit of 20; the next title goes without years and with a limit of 50.
    EXPECT_EQ(param(queries[0], "years"), QStringLiteral("2009,2010,2011"));
    EXPECT_EQ(param(queries[0], "Limit"), QStringLiteral("20"));
    EXPECT_EQ(param(queries[0], "IncludeItemTypes"), QStringLiteral("Movie"));
    EXPECT_EQ(namesOf(queries[0]),
              QStringList({"userId", "SearchTerm", "Recursive", "Limit", "IncludeItemTypes", "Fields", "years",
                           "EnableImageTypes", "ImageTypeLimit"}));
    // The whole string is compared, and it names ProviderIds twice, so removing either copy fails
    // here.
    EXPECT_EQ(param(queries[0], "Fields"),
              QStringLiteral("ProviderIds,RecursiveItemCount,ChildCount,OriginalTitle,SortName,Overview,ProviderIds"));
    EXPECT_FALSE(queries[1].query.hasQueryItem(QStringLiteral("years")));
    EXPECT_EQ(param(queries[1], "Limit"), QStringLiteral("50"));
}

// Shows which inputs stop a lookup before any request and how a season narrows the shows that
// match. Each case gets its own server, so its request count starts at zero.
TEST(JellyfinSearch, ExternalIdLookupGates)
{
    ExternalIds tvdb;
    tvdb.tvdb = QStringLiteral("77");
    struct Case
    {
        const char *name;
        MediaKind kind;
        ExternalIds ids;
        // No value means that no season is asked for. The two numbers are the same season in the
        // numbering of two databases, and they may differ.
        std::optional<ExternalSeasonRef> season;
        QStringList titles;
        QStringList expected;
        // Counts requests to "/Items" only; the season and ancestor requests have other paths.
        int queries;
    };
    // With season 2 in both numberings s1 stays, because s2 has season 1 only. With 2 and 3 the
    // numberings disagree and both shows stay. Season 3 exists in neither show, so the result is
    // empty, and although "Show" is listed twice it is asked once: a title whose rows matched by
    // id ends the lookup even when the season filter then removes them all.
    const Case cases[] = {
            {"an episode asks nothing", MediaKind::episode, tvdb, std::nullopt, {"Show"}, {}, 0},
            {"no ids asks nothing", MediaKind::show, ExternalIds(), std::nullopt, {"Show"}, {}, 0},
            {"no titles asks nothing", MediaKind::show, tvdb, std::nullopt, {}, {}, 0},
            {"season 2 keeps the show that has it",
             MediaKind::show,
             tvdb,
             ExternalSeasonRef{.tvdb = 2, .tmdb = 2},
             {"Show"},
             {"s1"},
             1},
            {"season 1 filters nothing",
             MediaKind::show,
             tvdb,
             ExternalSeasonRef{.tvdb = 1, .tmdb = 1},
             {"Show"},
             {"s1", "s2"},
             1},
            {"numberings that disagree filter nothing",
             MediaKind::show,
             tvdb,
             ExternalSeasonRef{.tvdb = 2, .tmdb = 3},
             {"Show"},
             {"s1", "s2"},
             1},
            {"no show has season 3: later titles are not tried",
             MediaKind::show,
             tvdb,
             ExternalSeasonRef{.tvdb = 3, .tmdb = 3},
             {"Show", "Show"},
             {},
             1},
    };
    for (const Case &c : cases) {
        JellyfinClientFixture f;
        LookupServer serve(f);
        const QList<MediaItem> found =
                runTask(f.client->findByExternalIds(c.ids, c.kind, std::nullopt, c.season, c.titles, 2010));
        EXPECT_EQ(idsOf(found), c.expected) << c.name;
        const QList<RecordedRequest> queries = f.server.requestsTo(QStringLiteral("/Items"));
        // Has to hold before queries[0] is read below, as the condition there looks at the
        // expected count and not at the real one.
        ASSERT_EQ(queries.size(), c.queries) << c.name;
        // A sequel's title is not held to the first season's year.
        if (c.season && c.queries > 0)
            EXPECT_EQ(queries[0].query.hasQueryItem(QStringLiteral("years")), !c.season->isSequel()) << c.name;
    }

    // A server error comes out as an exception, so a caller can tell it from a lookup that found
    // nothing.
    JellyfinClientFixture failing;
    failing.server.onStatus("GET", QStringLiteral("/Items"), 500);
    EXPECT_THROW(runTask(failing.client->findByExternalIds(tvdb, MediaKind::show, std::nullopt, std::nullopt, {"Show"},
                                                           std::nullopt)),
                 MediaServerHttpException);
}

TEST(JellyfinSearch, ExternalIdsComeFromTheItemsProviderIds)
{
    JellyfinClientFixture f;
    // "x" is no usable Tvdb id, and it is dropped without losing the other two. The second item
    // has no ProviderIds at all, which gives an empty set and no error.
    f.server.onJson("GET", QStringLiteral("/Items/i1"),
                    R"({"Id":"i1","Type":"Movie","ProviderIds":{"Imdb":"tt1","Tmdb":"603","Tvdb":"x"}})");
    f.server.onJson("GET", QStringLiteral("/Items/i2"), R"({"Id":"i2","Type":"Movie"})");
    const ExternalIds ids = runTask(f.client->fetchExternalIds(QStringLiteral("i1")));
    EXPECT_EQ(ids.imdb, QStringLiteral("tt1"));
    EXPECT_EQ(ids.tmdb, QStringLiteral("603"));
    EXPECT_EQ(ids.tvdb, std::nullopt);
    EXPECT_TRUE(runTask(f.client->fetchExternalIds(QStringLiteral("i2"))).isEmpty());
}

TEST(JellyfinSearch, PersonMediaPage)
{
    JellyfinClientFixture f;
    QByteArray rows;
    // Builds m0 to m49, exactly as many rows as the page asks for below. The temporary byte array
    // lives until the end of the full expression, so its constData pointer stays valid during the
    // call.
    for (int i = 0; i < 50; ++i)
        rows += (i ? "," : "") + searchMovieRow(QByteArray::number(i).prepend('m').constData());
    f.server.onJson("GET", QStringLiteral("/Items"), itemsBody(rows));
    const LibraryPage<MediaItem> page = runTask(f.client->fetchPersonMediaPage(QStringLiteral("p 1"), nullptr, 50, 0));
    EXPECT_EQ(page.items.size(), 50);
    // Offset 0 plus 50 rows plus 1 gives 51, so a caller that compares its position with the total
    // goes on to ask for the next page.
    EXPECT_EQ(page.totalCount, 51); // a full page without a total hints at more
    EXPECT_EQ(page.offset, 0);
    const RecordedRequest sent = f.server.requestsTo(QStringLiteral("/Items")).value(0);
    EXPECT_EQ(param(sent, "PersonIds"), QStringLiteral("p 1"));
    EXPECT_EQ(namesOf(sent),
              QStringList({"userId", "PersonIds", "IncludeItemTypes", "Recursive", "StartIndex", "Limit", "Fields",
                           "SortBy", "SortOrder", "CollapseBoxSetItems", "EnableImageTypes", "ImageTypeLimit"}));
    EXPECT_EQ(param(sent, "SortOrder"), QStringLiteral("Descending,Descending,Ascending"));

    // Registering the path again replaces the earlier answer. A total sent by the server is taken
    // as it is: 7, even though the page is empty and its offset of 100 lies beyond that total.
    f.server.onJson("GET", QStringLiteral("/Items"), R"({"Items":[],"TotalRecordCount":7})");
    EXPECT_EQ(runTask(f.client->fetchPersonMediaPage(QStringLiteral("p"), nullptr, 50, 100)).totalCount, 7);
    f.server.onStatus("GET", QStringLiteral("/Items"), 404);
    EXPECT_THROW(runTask(f.client->fetchPersonMediaPage(QStringLiteral("p"), nullptr, 50, 0)),
                 MediaServerHttpException);
}

} // namespace
