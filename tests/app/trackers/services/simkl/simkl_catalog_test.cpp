// Simkl's catalog reads against the loopback API and static host: the
// requests they send and how their answers are read.

#include "tests/app/trackers/services/simkl/simkl_fixture.h"

namespace zorvan::test {
namespace {

class SimklCatalogTest : public SimklClientFixture
{};

TEST_F(SimklCatalogTest, ASearchSendsItsQueryInOrderClampsTheLimitAndReadsThePageHeaders)
{
    // The answer mixes shapes on purpose: year and votes are texts, all_titles is one text instead
    // of a list, and the id appears once as simkl and once as simkl_id.
    fake.on("GET", QStringLiteral("/search/movie"),
            ScriptedResponse::json(R"([{"title":"The Matrix","year":"1999","ids":{"simkl":53536,"imdb":"tt0133093"},
                                       "all_titles":"Matrix","ratings":{"simkl":{"rating":8,"votes":"120"}}},
                                      "not an entry",{"title":"Matrix 2","ids":{"simkl_id":1}}])")
                    .header("X-Pagination-Page", "1")
                    .header("X-Pagination-Page-Count", "4")
                    .header("X-Pagination-Item-Count", "77"));
    const TrackerPage<SimklSearchResult> page =
            runTask(client->searchCatalog(SimklCatalogType::movies, QStringLiteral("the matrix"), 30));
    // Three entries come in and two are kept. The plain text is skipped without failing the page,
    // which moves "Matrix 2" to index 1.
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[0].title, QStringLiteral("The Matrix"));
    EXPECT_EQ(page.items[0].year, 1999);
    EXPECT_EQ(page.items[0].ids.simkl, 53536);
    // A single text where a list could stand is read as a list of one.
    EXPECT_EQ(page.items[0].allTitles, QStringList{QStringLiteral("Matrix")});
    ASSERT_TRUE(page.items[0].ratings && page.items[0].ratings->simkl);
    EXPECT_EQ(page.items[0].ratings->simkl->rating, 8.0);
    EXPECT_EQ(page.items[0].ratings->simkl->votes, 120);
    EXPECT_EQ(page.items[1].ids.simkl, 1);
    // The totals come from the response headers, not from the body, which holds far fewer than 77
    // entries.
    EXPECT_EQ(page.pageCount, 4);
    EXPECT_EQ(page.itemCount, 77);

    // The tail that the search targets below share. It follows the call's own q, page and limit.
    const QByteArray fixed = "&extended=full&client_id=simkl-test-client&app-name=ombrix&app-version=2";
    // Compared as raw bytes, so both the order of the entries and the encoding of the space as %20
    // are fixed.
    EXPECT_EQ(fake.requests().last().target, "/simkl/search/movie?q=the%20matrix&page=1&limit=30" + fixed);

    fake.on("GET", QStringLiteral("/search/anime"), ScriptedResponse::json("[]"));
    // Limits are held to the range 1 to 50: 0 is sent as 1 and 80 as 50, while the two bounds pass
    // unchanged.
    const std::pair<int, QByteArray> limits[] = {{0, "1"}, {80, "50"}, {50, "50"}, {1, "1"}};
    for (const auto &[limit, sent] : limits) {
        runTask(client->searchCatalog(SimklCatalogType::anime, QStringLiteral("x"), limit));
        EXPECT_EQ(fake.requests().last().target, "/simkl/search/anime?q=x&page=1&limit=" + sent + fixed);
    }
    // An answer that is no list has no items.
    fake.on("GET", QStringLiteral("/search/tv"), ScriptedResponse::json(R"({"error":"busy"})"));
    EXPECT_TRUE(runTask(client->searchCatalog(SimklCatalogType::tv, QStringLiteral("x"), 5)).items.isEmpty());
}

TEST_F(SimklCatalogTest, TrendingFilesComeFromTheStaticHostAndOnlyAListIsRead)
{
    // The id is given as text and still read as a number, and the bare 5 after the entry is
    // skipped.
    fake.onStatic(QStringLiteral("/discover/trending/anime/week_100.json"),
                  ScriptedResponse::json(R"([{"title":"Frieren","release_date":"09/29/2023","runtime":"24m",
                                             "genres":["Adventure"],"ids":{"simkl":"2101489"}},5])"));
    const QList<SimklTrendingItem> items = runTask(client->getTrending(SimklCatalogType::anime));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].ids.simkl, 2'101'489);
    // Both numbers are taken out of texts: "09/29/2023" gives 2023 and "24m" gives 24.
    EXPECT_EQ(items[0].year(), 2023);
    EXPECT_EQ(items[0].runtimeMinutes(), 24);
    EXPECT_EQ(items[0].genres, QStringList{QStringLiteral("Adventure")});

    // A body that is an object, empty or not JSON is an empty list.
    for (const QByteArray &body : {QByteArray(R"({"items":[]})"), QByteArray(), QByteArray("[{")}) {
        fake.onStatic(QStringLiteral("/discover/trending/movies/week_100.json"), ScriptedResponse::json(body));
        EXPECT_TRUE(runTask(client->getTrending(SimklCatalogType::movies)).isEmpty()) << body.constData();
    }
    // One entry without ids fails the whole file.
    fake.onStatic(QStringLiteral("/discover/trending/tv/week_100.json"),
                  ScriptedResponse::json(R"([{"title":"A","ids":{"simkl":1}},{"title":"B"}])"));
    // The bare 5 above was merely skipped, but an object without ids throws, and the valid entry
    // "A" before it is lost too.
    EXPECT_TRUE(failureAs<TypeError>(client->getTrending(SimklCatalogType::tv)));
    // None of the trending reads in this test touched the API, not even the ones that failed.
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(SimklCatalogTest, BestListsExistForSeriesAndAnimeOnly)
{
    // Movies are refused by the client itself; the two checks on recorded requests show that
    // neither host was asked.
    const auto refused = failureAs<ArgumentError>(client->getBest(SimklCatalogType::movies));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), QStringLiteral("Simkl has no supported best-movies catalog"));
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(fake.staticRequests().isEmpty());

    fake.on("GET", QStringLiteral("/tv/best/watched"),
            ScriptedResponse::json(R"([{"title":"Lost","watched":"5000","ids":{"simkl":1}}])"));
    const QList<SimklBestItem> best = runTask(client->getBest(SimklCatalogType::tv));
    ASSERT_EQ(best.size(), 1);
    EXPECT_EQ(best[0].watched, 5000);
    // The recorded path includes the API's base path /simkl, which is left out when an answer is
    // registered with on(). Unlike target, it has no query.
    EXPECT_EQ(fake.requests().last().path, QStringLiteral("/simkl/tv/best/watched"));
}

TEST_F(SimklCatalogTest, ADetailIsReadLenientlyWhereItMayAndAbsentUnlessAnObject)
{
    // One answer gathers many irregular shapes, so that each check below shows one of them being
    // read or dropped without spoiling the rest.
    fake.on("GET", QStringLiteral("/movies/603"), ScriptedResponse::json(R"({
        "title": "The Matrix", "droprate": 12.5, "released_dvd": null, "dvd_date": "1999-09-21",
        "ids": [1, {"simkl": 603, "slug": "the-matrix", "tmdb": "x"}],
        "airs": {"day": 5}, "ratings": {"imdb": {"rating": "8.7"}}, "genres": "Action",
        "studios": [{"name": "Warner"}, 3, "Village Roadshow"],
        "trailers": [{"youtube": "  "}, {"youtube": " vKQi3bBA1y8 "}],
        "users_recommendations": [{"title": "A", "ids": {"simkl": 1}}, {"title": "B"}, 4, {"title": "C", "ids": {"simkl": 3}}]
    })"));
    const std::optional<SimklDetail> detail = runTask(client->getDetail(SimklCatalogType::movies, 603));
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->title, QStringLiteral("The Matrix"));
    // The drop rate is kept as text, so the JSON number 12.5 becomes "12.5".
    EXPECT_EQ(detail->droprate, QStringLiteral("12.5"));
    // released_dvd is null here, so the date comes from dvd_date.
    EXPECT_EQ(detail->dvdDate, QStringLiteral("1999-09-21"));
    // The ids arrive as a list, and the object is found behind the leading 1.
    EXPECT_EQ(detail->ids.simkl, 603);
    EXPECT_EQ(detail->ids.slug, QStringLiteral("the-matrix"));
    // The text "x" gives no tmdb id, but the simkl id and the slug beside it stay.
    EXPECT_EQ(detail->ids.tmdb, std::nullopt);
    EXPECT_EQ(detail->airs, std::nullopt); // a day that is no text loses the airing times only
    ASSERT_TRUE(detail->ratings && detail->ratings->imdb);
    EXPECT_EQ(detail->ratings->imdb->rating, 8.7);
    EXPECT_EQ(detail->genres, QStringList{QStringLiteral("Action")});
    // A studio may be an object with a name or a plain text. The 3 is neither and is dropped, and
    // the order is kept.
    EXPECT_EQ(detail->studios, (QStringList{QStringLiteral("Warner"), QStringLiteral("Village Roadshow")}));
    // The first trailer is blank and passed over; the second is used with its surrounding spaces
    // trimmed.
    EXPECT_EQ(detail->trailer, QStringLiteral("vKQi3bBA1y8"));
    // Two of four are kept: "B" has no ids and 4 is no object. Here an entry without ids is
    // dropped alone, where in a trending file it fails the whole read.
    ASSERT_EQ(detail->recommendations.size(), 2);
    EXPECT_EQ(detail->recommendations[0].title, QStringLiteral("A"));
    EXPECT_EQ(detail->recommendations[1].title, QStringLiteral("C"));
    EXPECT_EQ(fake.requests().last().target,
              "/simkl/movies/603?client_id=simkl-test-client&app-name=ombrix&app-version=2");

    // Without ids a detail has the empty id set; a bad text of its own fails it.
    fake.on("GET", QStringLiteral("/anime/7"), ScriptedResponse::json(R"({"title":"Bare"})"));
    const std::optional<SimklDetail> bare = runTask(client->getDetail(SimklCatalogType::anime, 7));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->ids, SimklIds{});
    fake.on("GET", QStringLiteral("/tv/8"), ScriptedResponse::json(R"({"title":8})"));
    EXPECT_TRUE(failureAs<TypeError>(client->getDetail(SimklCatalogType::tv, 8)));
    fake.on("GET", QStringLiteral("/tv/9"), ScriptedResponse::json(R"([{"title":"x"}])"));
    // A list is no detail even when it holds a usable object, and it gives an empty result instead
    // of an error.
    EXPECT_EQ(runTask(client->getDetail(SimklCatalogType::tv, 9)), std::nullopt);
}

TEST_F(SimklCatalogTest, ThePlanToWatchListIsReadByKindAndAnEntryIsAddedAsSent)
{
    // Each kind is read on its own: the stray "x" is dropped from the shows, and the object under
    // movies counts as no entries without disturbing shows or anime.
    fake.on("GET", QStringLiteral("/sync/all-items/all/plantowatch"), ScriptedResponse::json(R"({
        "shows": [{"show": {"title": "Lost", "runtime": 43, "ids": {"simkl": 1}}, "user_rating": 8}, "x"],
        "movies": {"not": "a list"},
        "anime": [{"anime_type": "tv", "total_episodes_count": "12", "show": {"title": "K-On", "ids": {"mal": 5680}}}]
    })"));
    const SimklAllItems all = runTask(client->getAllItems());
    ASSERT_EQ(all.shows.size(), 1);
    ASSERT_TRUE(all.shows[0].show.has_value());
    EXPECT_EQ(all.shows[0].show->runtime, 43);
    EXPECT_EQ(all.shows[0].userRating, 8.0);
    EXPECT_TRUE(all.movies.isEmpty());
    ASSERT_EQ(all.anime.size(), 1);
    EXPECT_EQ(all.anime[0].totalEpisodesCount, 12);
    // An entry needs no simkl id of its own; the mal id alone is kept.
    EXPECT_EQ(all.anime[0].show->ids.mal, 5680);
    EXPECT_EQ(fake.requests().last().target,
              "/simkl/sync/all-items/all/plantowatch?extended=full&client_id=simkl-test-client&app-name=ombrix"
              "&app-version=2");

    // A media object that is no object fails the list; an answer that is no object is the empty list.
    fake.on("GET", QStringLiteral("/sync/all-items/all/plantowatch"),
            ScriptedResponse::json(R"({"shows":[{"show":"Lost"}]})"));
    // The stray text "x" in the list was skipped earlier, but a text in the place of the show
    // object inside an entry is an error for the whole answer.
    EXPECT_TRUE(failureAs<TypeError>(client->getAllItems()));
    fake.on("GET", QStringLiteral("/sync/all-items/all/plantowatch"), ScriptedResponse::json("null"));
    const SimklAllItems empty = runTask(client->getAllItems());
    EXPECT_TRUE(empty.shows.isEmpty() && empty.movies.isEmpty() && empty.anime.isEmpty());

    runTask(client->addToList(Json{{"shows", Json::array({Json{{"to", "plantowatch"}}})}}));
    // The body is compared byte for byte, so the JSON must go out compact and with nothing added.
    EXPECT_EQ(fake.requestsTo("POST", QStringLiteral("/sync/add-to-list")).last().body,
              R"({"shows":[{"to":"plantowatch"}]})");
}

} // namespace
} // namespace zorvan::test
