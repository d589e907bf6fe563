// The Simkl account as a catalogue source, against the loopback Simkl API and
// static host: the rows it serves and how it pages and refreshes them, the
// plan-to-watch list behind the watchlist row and the membership, search,
// details, the ids of a library item, and plan-to-watch changes, where a
// removal never erases the history of a title that is no longer planned.

#include "app/catalog/services/simkl_catalog_source.h"
#include "app/media/items/external_ids.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "tests/app/trackers/services/simkl/simkl_fixture.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <string>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::simkl_catalog_source_tests {

// The clock is advanced in milliseconds, so the fifteen minutes after which a stored row goes
// stale are 900'000. One step used below, 14 * kMinuteMs + 59'000, is 899'000, one second short of
// that.
constexpr qint64 kMinuteMs = 60 * 1000;
// The row, the membership and the check before a removal read this same path, so counting its GET
// requests shows when two of them shared a read and when one went to the service again.
const QString kPlanToWatch = QStringLiteral("/sync/all-items/all/plantowatch");
const QString kAddToList = QStringLiteral("/sync/add-to-list");
const QString kHistoryRemove = QStringLiteral("/sync/history/remove");

// `count` entries titled "Title <n>" with Simkl ids from `first`.
Json numberedEntries(int count, int first = 1)
{
    // Starts as an explicit array, so a count of 0 would give [] and not null. The title number
    // equals the Simkl id: numberedEntries(10, 101) runs from "Title 101" to "Title 110", which
    // lets a test tell from a title alone which entry it got.
    Json out = Json::array();
    for (int i = first; i < first + count; ++i)
        out.push_back(Json{{"title", "Title " + std::to_string(i)}, {"ids", Json{{"simkl", i}}}});
    return out;
}

ScriptedResponse jsonAnswer(const Json &json, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(json.dump()), status);
}

QStringList titlesOf(const QList<CatalogItem> &items)
{
    QStringList out;
    for (const CatalogItem &item : items)
        out.append(item.title);
    return out;
}

CatalogItemIds idsOf(const Json &json)
{
    // Lets a test write ids the way the service spells them. An empty object gives ids with
    // nothing set, which the membership table uses as its last case.
    return CatalogItemIds::fromJson(json);
}

// Heat (a movie), Lost (a show) and Akira and Frieren (anime), each list in
// an order that is not the row's.
const Json kPlanned =
        Json{{"shows",
              Json::array({Json{{"show", Json{{"title", "Lost"}, {"ids", Json{{"simkl", 10}, {"tvdb", 73739}}}}},
                                {"total_episodes_count", "121"}},
                           Json{{"user_rating", 5}}})},
             {"anime",
              Json::array({Json{{"anime_type", "movie"},
                                {"show", Json{{"title", "Akira"}, {"ids", Json{{"simkl", 30}, {"mal", 47}}}}}},
                           Json{{"anime_type", "tv"},
                                {"total_episodes_count", 28},
                                {"not_aired_episodes_count", 3},
                                {"show", Json{{"title", "Frieren"}, {"ids", Json{{"simkl", 31}}}}}}})},
             {"movies",
              Json::array({Json{{"movie", Json{{"title", "Heat"}, {"ids", Json{{"simkl", 20}, {"imdb", "tt0113277"}}}}},
                                {"added_to_watchlist_at", "2024-05-01T10:00:00Z"},
                                {"user_rating", 7}},
                           Json{{"movie", Json{{"title", "Slug only"}, {"ids", Json{{"slug", "slug-only"}}}}}}})}};

// The source under test works on the fixture's client and on a clock that stands still until a
// test advances it. Time therefore never makes a stored row stale by accident, and a second read
// of a row must have a cause in the test.
class SimklCatalogSourceTest : public SimklClientFixture
{
protected:
    // Counts what the fake has recorded since its requests were last cleared, so after
    // clearRequests() an expected number starts from zero again.
    int planToWatchReads() const { return int(fake.requestsTo("GET", kPlanToWatch).size()); }
    int staticReads() const { return int(fake.staticRequests().size()); }

    // Declared before the source, which is given its address: members are built in this order and
    // destroyed in reverse, so the clock outlives the source that reads it.
    ManualClock clock;
    SimklCatalogSource source{*client, &clock};
};

TEST_F(SimklCatalogSourceTest, OnlyItsSixRowsAreServedAndAnyOtherFailsBeforeARequest)
{
    EXPECT_EQ(source.id(), CatalogSourceId::simkl);
    EXPECT_EQ(source.displayName(), QStringLiteral("Simkl"));
    EXPECT_TRUE(source.supportsWatchlist());
    // The comparison is of lists, so the order of the rows is fixed here as well as their number.
    EXPECT_EQ(
            source.supportedRows(),
            (QList<CatalogRowId>{CatalogRowId::watchlist, CatalogRowId::trendingMovies, CatalogRowId::trendingShows,
                                 CatalogRowId::trendingAnime, CatalogRowId::popularShows, CatalogRowId::popularAnime}));
    // Walks the whole enum and not a written list, so a row id added later must either be served
    // or be refused with this message; it can't slip through untested.
    for (const CatalogRowId row : enumValues<CatalogRowId>()) {
        if (source.supportedRows().contains(row))
            continue;
        const auto refused = failureAs<ArgumentError>(source.fetchRow(row, 10));
        // Stops the test when the error is missing or of another type, because the next line
        // dereferences it.
        ASSERT_TRUE(refused) << enumName(row).toStdString();
        EXPECT_EQ(refused->message(), QStringLiteral("Simkl does not serve ") + enumName(row));
    }
    // The rows come from two servers, the API and the static host, so both must have stayed silent
    // for the refusals to count as made before a request.
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(fake.staticRequests().isEmpty());
}

TEST_F(SimklCatalogSourceTest, ARowIsReadWholeOncePagedFromMemoryAndReadAgainOnPageOneAfterFifteenMinutes)
{
    // Thirty entries at 25 a page give one full page and a rest of five, so both values of hasMore
    // come up.
    fake.onStatic(QStringLiteral("/discover/trending/movies/week_100.json"), jsonAnswer(numberedEntries(30)));

    // Two callers at once share one read.
    QCoro::Task<CatalogPage> first = source.fetchRow(CatalogRowId::trendingMovies, 25);
    // QCoro tasks start running when they are created, so the first read is already under way when
    // this second call is made. The second caller wants another page, yet it needs the same whole
    // list and joins that read.
    QCoro::Task<CatalogPage> second = source.fetchRow(CatalogRowId::trendingMovies, 25, 2);
    EXPECT_EQ(runTask(std::move(first)).items.size(), 25);
    EXPECT_EQ(runTask(std::move(second)).items.size(), 5);
    EXPECT_EQ(staticReads(), 1);

    struct Case
    {
        int page;
        int limit;
        QStringList titles;
        bool hasMore;
    };
    QStringList firstPage;
    for (int i = 1; i <= 25; ++i)
        firstPage.append(QStringLiteral("Title %1").arg(i));
    // Pages are slices of the stored thirty. Page 3 of 25 would start at entry 50, past the end,
    // and is empty without being an error. Page 2 with limit -4 is page 2 of one entry each, so
    // "Title 2". Page 30 of one entry ends exactly at the last entry, so hasMore is false there.
    const Case cases[] = {
            {1, 25, firstPage, true},
            {2, 25, {"Title 26", "Title 27", "Title 28", "Title 29", "Title 30"}, false},
            {3, 25, {}, false},
            // A page or limit below 1 counts as 1.
            {0, 0, {"Title 1"}, true},
            {2, -4, {"Title 2"}, true},
            {30, 1, {"Title 30"}, false},
    };
    for (const Case &c : cases) {
        const CatalogPage page = runTask(source.fetchRow(CatalogRowId::trendingMovies, c.limit, c.page));
        EXPECT_EQ(titlesOf(page.items), c.titles) << c.page << "/" << c.limit;
        EXPECT_EQ(page.hasMore, c.hasMore) << c.page << "/" << c.limit;
        // The source gives no total, although it holds the whole list and could count it. Callers
        // have to page by hasMore.
        EXPECT_EQ(page.total, std::nullopt);
    }
    EXPECT_EQ(staticReads(), 1);

    // At 14 minutes 59 seconds the stored list still serves page 1. The next step of one second
    // brings its age to exactly fifteen minutes, which already counts as stale.
    clock.advance(14 * kMinuteMs + 59'000);
    runTask(source.fetchRow(CatalogRowId::trendingMovies, 25));
    EXPECT_EQ(staticReads(), 1);
    clock.advance(1'000);
    // A later page is served from the stored list at any age; page 1 reads again.
    runTask(source.fetchRow(CatalogRowId::trendingMovies, 25, 2));
    EXPECT_EQ(staticReads(), 1);
    runTask(source.fetchRow(CatalogRowId::trendingMovies, 25));
    EXPECT_EQ(staticReads(), 2);
    // The read just made restarted the fifteen minutes, so page 1 comes from memory again.
    runTask(source.fetchRow(CatalogRowId::trendingMovies, 25));
    EXPECT_EQ(staticReads(), 2);
}

TEST_F(SimklCatalogSourceTest, AFailedReadStoresNothingAndTheNextPageOneTriesAgain)
{
    const QString file = QStringLiteral("/discover/trending/tv/week_100.json");
    // Three entries at two a page leave "Title 3" alone on page 2, so a later page can be told
    // from page 1 after the failure.
    fake.onStatic(file, jsonAnswer(numberedEntries(3)));
    runTask(source.fetchRow(CatalogRowId::trendingShows, 2));
    clock.advance(15 * kMinuteMs);

    fake.onStatic(file, ScriptedResponse::withStatus(503));
    // The failure reaches the caller even though an older list is still stored. Page 1 doesn't
    // fall back on stale entries.
    EXPECT_TRUE(failureOf(source.fetchRow(CatalogRowId::trendingShows, 2)));
    // The list stored before stays, stale: later pages still read it, page 1 tries again.
    EXPECT_EQ(titlesOf(runTask(source.fetchRow(CatalogRowId::trendingShows, 2, 2)).items),
              QStringList{QStringLiteral("Title 3")});
    // A list with another title shows that the successful read replaced the stored one and didn't
    // add to it.
    fake.onStatic(file, jsonAnswer(numberedEntries(1, 7)));
    EXPECT_EQ(titlesOf(runTask(source.fetchRow(CatalogRowId::trendingShows, 2)).items),
              QStringList{QStringLiteral("Title 7")});
    // The three reads are the first one, the failed one and the successful retry. Page 2 in
    // between caused none.
    EXPECT_EQ(staticReads(), 3);
}

TEST_F(SimklCatalogSourceTest, EachRowReadsItsOwnListAndLeavesOutEntriesWithoutAnId)
{
    // "A" carries an anime type, which matters in just one of the rows below. "Slug only" has no
    // id the source can use and is dropped, while "B" stays with an IMDb id and no Simkl id.
    const Json body = Json::array({Json{{"title", "A"}, {"anime_type", "movie"}, {"ids", Json{{"simkl", 1}}}},
                                   Json{{"title", "Slug only"}, {"ids", Json{{"slug", "x"}}}},
                                   Json{{"title", "B"}, {"ids", Json{{"imdb", "tt2"}}}}});
    // firstKind is the kind expected of "A". Its anime type "movie" makes it a movie in the
    // trending anime row, but the same entry is a show in the popular anime row and in both rows
    // of shows.
    struct Row
    {
        CatalogRowId row;
        bool onStaticHost;
        const char *path;
        MediaKind firstKind;
    };
    const Row rows[] = {
            {CatalogRowId::trendingMovies, true, "/discover/trending/movies/week_100.json", MediaKind::movie},
            {CatalogRowId::trendingShows, true, "/discover/trending/tv/week_100.json", MediaKind::show},
            {CatalogRowId::trendingAnime, true, "/discover/trending/anime/week_100.json", MediaKind::movie},
            {CatalogRowId::popularShows, false, "/tv/best/watched", MediaKind::show},
            {CatalogRowId::popularAnime, false, "/anime/best/watched", MediaKind::show},
    };
    for (const Row &row : rows) {
        const QString path = QString::fromLatin1(row.path);
        if (row.onStaticHost)
            fake.onStatic(path, jsonAnswer(body));
        else
            fake.on("GET", path, jsonAnswer(body));
        // Cleared for each row, so that exactly one request, to the right host, can be asserted
        // for it.
        fake.clearRequests();
        const CatalogPage page = runTask(source.fetchRow(row.row, 10));
        EXPECT_EQ(titlesOf(page.items), (QStringList{QStringLiteral("A"), QStringLiteral("B")})) << row.path;
        ASSERT_FALSE(page.items.isEmpty());
        EXPECT_EQ(page.items[0].source, CatalogSourceId::simkl);
        EXPECT_EQ(page.items[0].kind, row.firstKind) << row.path;
        const QList<RecordedRequest> sent = row.onStaticHost ? fake.staticRequests() : fake.requests();
        ASSERT_EQ(sent.size(), 1) << row.path;
        // Compares the end of the path only, because what is recorded may carry a prefix in front
        // of the path the answer was scripted for.
        EXPECT_TRUE(sent[0].path.endsWith(path)) << sent[0].path.toStdString();
    }
}

TEST_F(SimklCatalogSourceTest, ThePlanToWatchRowListsMoviesShowsThenAnimeAndOneReadServesTheMembershipToo)
{
    fake.on("GET", kPlanToWatch, jsonAnswer(kPlanned));

    const CatalogPage page = runTask(source.fetchRow(CatalogRowId::watchlist, 10));
    // The answer holds shows, anime and then movies, yet the row starts with the movies. Two of
    // its six entries are missing: the one with nothing but a rating names no title, and "Slug
    // only" has no usable id.
    ASSERT_EQ(titlesOf(page.items), (QStringList{"Heat", "Lost", "Akira", "Frieren"}));
    const CatalogItem &heat = page.items[0];
    EXPECT_EQ(heat.kind, MediaKind::movie);
    EXPECT_EQ(heat.addedAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(heat.userRating, 7.0);
    EXPECT_EQ(heat.ids.imdb, QStringLiteral("tt0113277"));
    EXPECT_EQ(page.items[1].kind, MediaKind::show);
    // The service sent this count as the string "121" and the one for Frieren as a number; a count
    // in text form must be read too.
    EXPECT_EQ(page.items[1].episodeCount, 121);
    // An anime film takes the kind of a movie and keeps its format beside it. That format later
    // helps to choose the catalogue for its details.
    EXPECT_EQ(page.items[2].kind, MediaKind::movie);
    EXPECT_EQ(page.items[2].format, CatalogFormat::movie);
    EXPECT_EQ(page.items[2].episodeCount, std::nullopt);
    EXPECT_EQ(page.items[3].kind, MediaKind::show);
    EXPECT_EQ(page.items[3].unairedEpisodeCount, 3);

    // Reading the row doesn't by itself make the membership known. Until ensureWatchlistLoaded()
    // has run the answer is nullopt, "unknown", which is not the same as false.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, idsOf({{"imdb", "tt0113277"}})), std::nullopt);
    int notified = 0;
    QObject::connect(&source.watchlistChanges(), &WatchlistChangeNotifier::changed, [&] { ++notified; });
    runTask(source.ensureWatchlistLoaded());
    // Taking over the list the row had read is announced once, and the count of reads below stays
    // at one.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(planToWatchReads(), 1);

    struct Asked
    {
        MediaKind kind;
        Json ids;
        bool expected;
    };
    // One shared id is enough for a match: Simkl id 31 finds Frieren although TMDB id 5 is not in
    // the list. Anime are entered under both kinds, so Akira, a film, is also found when asked for
    // as a show. Without ids nothing can match, which gives false.
    const Asked asked[] = {
            {MediaKind::movie, {{"imdb", "tt0113277"}}, true},
            {MediaKind::show, {{"tvdb", 73739}}, true},
            {MediaKind::movie, {{"tvdb", 73739}}, false}, // the kind is part of the key
            {MediaKind::movie, {{"mal", 47}}, true}, // an anime is found as a movie
            {MediaKind::show, {{"simkl", 30}}, true}, // and as a show
            {MediaKind::show, {{"simkl", 31}, {"tmdb", 5}}, true},
            {MediaKind::movie, {{"simkl", 99}}, false},
            {MediaKind::movie, Json::object(), false},
    };
    for (const Asked &a : asked)
        EXPECT_EQ(source.isOnWatchlist(a.kind, idsOf(a.ids)), a.expected) << a.ids.dump();

    // A stale watchlist row drops the held list too, so page 1 reads the service again.
    clock.advance(15 * kMinuteMs);
    // Page 2 is served from the old row even now, so the count stays at one until page 1 is asked
    // for.
    runTask(source.fetchRow(CatalogRowId::watchlist, 10, 2));
    EXPECT_EQ(planToWatchReads(), 1);
    runTask(source.fetchRow(CatalogRowId::watchlist, 10));
    EXPECT_EQ(planToWatchReads(), 2);
}

TEST_F(SimklCatalogSourceTest, ASearchAsksTheThreeCataloguesAtOnceAndKeepsThirtyInTheirOrder)
{
    // Spaces and tabs are trimmed first, and an empty query ends there without a request.
    EXPECT_TRUE(runTask(source.search(QStringLiteral("  \t "))).isEmpty());
    EXPECT_TRUE(fake.requests().isEmpty());

    Json shows = numberedEntries(10, 101);
    // Placed as the fourth of eleven hits, so that leaving it out shifts the ones behind it:
    // "Title 104" moves up and ten usable shows remain.
    shows.insert(shows.begin() + 3, Json{{"title", "Slug only"}, {"ids", Json{{"slug", "x"}}}});
    fake.on("GET", QStringLiteral("/search/movie"), jsonAnswer(numberedEntries(10, 1)));
    fake.on("GET", QStringLiteral("/search/tv"), jsonAnswer(shows));
    // Eleven anime and not ten: with ten movies and ten usable shows that makes 31 hits, one more
    // than the search keeps. "Title 211" falls off and "Title 210" is the last.
    fake.on("GET", QStringLiteral("/search/anime"), jsonAnswer(numberedEntries(11, 201)));

    const QList<CatalogItem> found = runTask(source.search(QStringLiteral("  heat ")));
    ASSERT_EQ(found.size(), 30);
    EXPECT_EQ(found[0].title, QStringLiteral("Title 1"));
    EXPECT_EQ(found[0].kind, MediaKind::movie);
    EXPECT_EQ(found[10].title, QStringLiteral("Title 101"));
    EXPECT_EQ(found[13].title, QStringLiteral("Title 104")); // the slug-only hit is left out
    EXPECT_EQ(found[10].kind, MediaKind::show);
    EXPECT_EQ(found[20].title, QStringLiteral("Title 201"));
    EXPECT_EQ(found[29].title, QStringLiteral("Title 210"));
    // Each catalogue is asked once, with the trimmed query and a limit of 10, however many entries
    // the fake then returns.
    for (const char *path : {"/search/movie", "/search/tv", "/search/anime"}) {
        const QList<RecordedRequest> sent = fake.requestsTo("GET", QLatin1String(path));
        ASSERT_EQ(sent.size(), 1) << path;
        EXPECT_EQ(sent[0].query.queryItemValue(QStringLiteral("q")), QStringLiteral("heat"));
        EXPECT_EQ(sent[0].query.queryItemValue(QStringLiteral("limit")), QStringLiteral("10"));
    }

    // One failing catalogue fails the search.
    fake.on("GET", QStringLiteral("/search/tv"), ScriptedResponse::withStatus(500));
    // The movie and anime answers are still good, but the caller gets the error and no partial
    // list, so a missing catalogue can't pass for one without hits.
    EXPECT_TRUE(failureOf(source.search(QStringLiteral("heat"))));
}

TEST_F(SimklCatalogSourceTest, ADetailIsAskedOfTheRightCatalogueAndKeepsTwentyRecommendations)
{
    // Without a Simkl id nothing is asked.
    const CatalogItem bare{.source = CatalogSourceId::simkl,
                           .kind = MediaKind::movie,
                           .title = QStringLiteral("X"),
                           .ids = idsOf({{"imdb", "tt1"}})};
    const CatalogDetail unchanged = runTask(source.fetchDetail(bare));
    // The item comes back as it was, with cast, recommendations and relations empty, and not as an
    // error.
    EXPECT_EQ(unchanged, (CatalogDetail{bare, {}, {}, {}}));
    EXPECT_TRUE(fake.requests().isEmpty());

    // An entry met in the trending anime row is an anime, whatever its kind.
    fake.onStatic(QStringLiteral("/discover/trending/anime/week_100.json"),
                  jsonAnswer(Json::array({Json{{"title", "Akira"}, {"ids", Json{{"simkl", 7}}}}})));
    // Reading the row is what makes the source remember Simkl id 7 as an anime. Without this step
    // the last case below would be asked of /movies/7, as nothing in its item says anime.
    runTask(source.fetchRow(CatalogRowId::trendingAnime, 5));

    struct Case
    {
        MediaKind kind;
        Json ids;
        std::optional<CatalogFormat> format;
        const char *path;
    };
    // The kind alone chooses between movies and tv, and an episode goes to tv. Three signs
    // overrule it and lead to anime: an anime format such as ova, a MAL or AniList id, or an id
    // remembered from an anime list.
    const Case cases[] = {
            {MediaKind::movie, {{"simkl", 1}}, std::nullopt, "/movies/1"},
            {MediaKind::show, {{"simkl", 2}}, std::nullopt, "/tv/2"},
            {MediaKind::episode, {{"simkl", 3}}, std::nullopt, "/tv/3"},
            {MediaKind::show, {{"simkl", 4}}, CatalogFormat::ova, "/anime/4"},
            {MediaKind::movie, {{"simkl", 5}, {"mal", 9}}, std::nullopt, "/anime/5"},
            {MediaKind::show, {{"simkl", 6}, {"anilist", 9}}, std::nullopt, "/anime/6"},
            {MediaKind::movie, {{"simkl", 7}}, std::nullopt, "/anime/7"},
    };
    for (const Case &c : cases) {
        // A null answer adds nothing to the item, so the whole item can be compared with the one
        // passed in and the test is left with the choice of path.
        fake.on("GET", QLatin1String(c.path), ScriptedResponse::json("null"));
        fake.clearRequests();
        CatalogItem item{
                .source = CatalogSourceId::simkl, .kind = c.kind, .title = QStringLiteral("T"), .ids = idsOf(c.ids)};
        item.format = c.format;
        EXPECT_EQ(runTask(source.fetchDetail(item)).item, item) << c.path;
        ASSERT_EQ(fake.requests().size(), 1) << c.path;
        EXPECT_EQ(fake.requests()[0].path, FakeSimklApi::apiPath(QLatin1String(c.path)));
    }
}

TEST_F(SimklCatalogSourceTest, ADetailEnrichesTheListedEntryAndAnAnswerThatIsNoObjectLeavesItAsItWas)
{
    // Twenty-five recommendations, of which the first twenty are kept: "Title 1001" to "Title
    // 1020".
    Json recommendations = numberedEntries(25, 1001);
    // Only the first one is marked as anime; it's fetched again below to show that the mark was
    // remembered.
    recommendations[0]["type"] = "anime";
    recommendations[0]["users_percent"] = "85%";
    fake.on("GET", QStringLiteral("/movies/20"),
            jsonAnswer(Json{{"title", "Heat"},
                            {"overview", "A heist."},
                            {"ids", Json{{"simkl", 20}, {"tmdb", 949}}},
                            {"trailers", Json::array({Json{{"youtube", "0xbBLOK9Vp0"}}})},
                            {"users_recommendations", recommendations}}));
    CatalogItem listed{.source = CatalogSourceId::simkl,
                       .kind = MediaKind::movie,
                       .title = QStringLiteral("Heat"),
                       .ids = idsOf({{"simkl", 20}, {"imdb", "tt0113277"}})};
    // The scripted answer has neither this rating nor the IMDb id, so finding both in the result
    // proves that the answer is merged into the listed item and doesn't replace it.
    listed.userRating = 7;

    const CatalogDetail detail = runTask(source.fetchDetail(listed));
    EXPECT_EQ(detail.item.overview, QStringLiteral("A heist."));
    EXPECT_EQ(detail.item.userRating, 7.0);
    EXPECT_EQ(detail.item.ids.imdb, QStringLiteral("tt0113277"));
    EXPECT_EQ(detail.item.ids.tmdb, 949);
    // The service gives just the video key; the full address is built from it.
    EXPECT_EQ(detail.item.trailerUrl, QStringLiteral("https://www.youtube.com/watch?v=0xbBLOK9Vp0"));
    EXPECT_TRUE(detail.cast.isEmpty());
    EXPECT_TRUE(detail.relations.isEmpty());
    ASSERT_EQ(detail.recommendations.size(), 20);
    EXPECT_EQ(detail.recommendations[0].title, QStringLiteral("Title 1001"));
    // The text "85%" becomes the fraction 0.85, so the field runs from 0 to 1 and not to 100.
    EXPECT_EQ(detail.recommendations[0].recommendationPercent, 0.85);
    EXPECT_EQ(detail.recommendations[19].title, QStringLiteral("Title 1020"));

    // The anime recommendation is remembered: its detail is asked of the anime catalogue.
    fake.clearRequests();
    fake.on("GET", QStringLiteral("/anime/1001"), ScriptedResponse::json("null"));
    runTask(source.fetchDetail(detail.recommendations[0]));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].path, FakeSimklApi::apiPath(QStringLiteral("/anime/1001")));

    // An array, a null and an empty body are three answers that are no object. None of them is an
    // error here: the listed item is returned untouched.
    for (const QByteArray &body : {QByteArray("[]"), QByteArray("null"), QByteArray()}) {
        fake.on("GET", QStringLiteral("/movies/20"), ScriptedResponse::json(body));
        EXPECT_EQ(runTask(source.fetchDetail(listed)), (CatalogDetail{listed, {}, {}, {}})) << body.constData();
    }
}

TEST_F(SimklCatalogSourceTest, ALibraryItemIsPlacedByItsImdbTmdbAndTvdbIdsWithoutARequest)
{
    struct Case
    {
        ExternalIds external;
        std::optional<CatalogItemIds> expected;
    };
    // The library keeps the ids as text and the catalogue wants numbers, so "603" becomes 603. An
    // AniDB id alone places nothing, and the result is nullopt, not a set of empty ids.
    const Case cases[] = {
            {ExternalIds{.imdb = QStringLiteral("tt1")}, idsOf({{"imdb", "tt1"}})},
            {ExternalIds{.tmdb = QStringLiteral("603"), .tvdb = QStringLiteral("81189")},
             idsOf({{"tmdb", 603}, {"tvdb", 81189}})},
            {ExternalIds{.anidb = QStringLiteral("5")}, std::nullopt},
            {ExternalIds{}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runTask(source.resolveItemIds(MediaKind::show, c.external)), c.expected);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(SimklCatalogSourceTest, AnAddGoesToThePlanToWatchListAndTheListIsReadAgainAfterwards)
{
    fake.on("GET", kPlanToWatch, jsonAnswer(kPlanned));
    runTask(source.fetchRow(CatalogRowId::watchlist, 10));
    runTask(source.ensureWatchlistLoaded());
    // One read served both the row and the membership; the counts further down build on it.
    ASSERT_EQ(planToWatchReads(), 1);

    // Five ids go in, but the slug and the Trakt id are left out of the body below.
    const CatalogItemIds show = idsOf({{"simkl", 40}, {"imdb", "tt1"}, {"tvdb", 2}, {"slug", "s"}, {"trakt", 3}});
    runTask(source.addToWatchlist(MediaKind::show, show));
    const QList<RecordedRequest> added = fake.requestsTo("POST", kAddToList);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(jsonOf(added[0].body),
              parseJson(std::string_view(
                      R"({"shows":[{"to":"plantowatch","ids":{"simkl":40,"imdb":"tt1","tvdb":2}}]})")));
    // True without another read: the added entry joins the held membership at once and is found by
    // any one of its ids, here the TVDB id.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::show, idsOf({{"tvdb", 2}})), true);

    // The clock hasn't moved, so this second read comes from the add, which dropped the stored
    // row, and not from age.
    runTask(source.fetchRow(CatalogRowId::watchlist, 10));
    EXPECT_EQ(planToWatchReads(), 2);

    // A failed add is undone by the watchlist and leaves the held list alone.
    fake.on("POST", kAddToList, ScriptedResponse::withStatus(500));
    EXPECT_TRUE(failureOf(source.addToWatchlist(MediaKind::movie, idsOf({{"simkl", 50}}))));
    // False and not nullopt: undoing the add takes the entry out again but leaves the membership
    // loaded.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, idsOf({{"simkl", 50}})), false);
    runTask(source.fetchRow(CatalogRowId::watchlist, 10));
    // After a failed add the stored row is still valid, so page 1 needs no new read.
    EXPECT_EQ(planToWatchReads(), 2);

    // An entry without an id Simkl knows is refused before anything is sent.
    fake.clearRequests();
    EXPECT_TRUE(failureAs<StateError>(source.addToWatchlist(MediaKind::movie, idsOf({{"trakt", 1}}))));
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(SimklCatalogSourceTest, ARemovalErasesHistoryOnlyWhileTheEntryIsStillOnTheLivePlanToWatchList)
{
    fake.on("GET", kPlanToWatch, jsonAnswer(kPlanned));
    runTask(source.ensureWatchlistLoaded());
    runTask(source.fetchRow(CatalogRowId::watchlist, 10));
    // Both the membership and the row are held now, so a further read during the removal can't be
    // the first load.
    ASSERT_EQ(planToWatchReads(), 1);

    // Heat is still planned: the list is read again live, not from what is held.
    runTask(source.removeFromWatchlist(MediaKind::movie, idsOf({{"imdb", "tt0113277"}})));
    EXPECT_EQ(planToWatchReads(), 2);
    QList<RecordedRequest> removed = fake.requestsTo("POST", kHistoryRemove);
    ASSERT_EQ(removed.size(), 1);
    // The body repeats the ids the caller gave. The Simkl id 20 known from the list is not added.
    EXPECT_EQ(jsonOf(removed[0].body), parseJson(std::string_view(R"({"movies":[{"ids":{"imdb":"tt0113277"}}]})")));
    // Asked by an id the removal didn't name: the whole entry is gone, along with the other ids it
    // was listed under.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, idsOf({{"simkl", 20}})), false);

    // Meanwhile the user began Lost and Akira elsewhere: they left the plan-to-watch list.
    Json begun = kPlanned;
    // Emptying the shows takes Lost out, and erasing the first anime takes Akira out. Heat and
    // Frieren stay in the service's answer.
    begun["shows"] = Json::array();
    begun["anime"].erase(0);
    fake.on("GET", kPlanToWatch, jsonAnswer(begun));
    fake.clearRequests();
    for (const auto &[kind, ids] :
         {std::pair{MediaKind::show, idsOf({{"simkl", 10}})}, std::pair{MediaKind::movie, idsOf({{"mal", 47}})}}) {
        runTask(source.removeFromWatchlist(kind, ids));
        // The held list still had both titles. They leave the membership although nothing was
        // sent, because the live read no longer found them.
        EXPECT_EQ(source.isOnWatchlist(kind, ids), false);
    }
    EXPECT_TRUE(fake.requestsTo("POST", kHistoryRemove).isEmpty());
    EXPECT_EQ(planToWatchReads(), 2); // one live read for each

    // An anime show still planned is removed from the shows.
    runTask(source.removeFromWatchlist(MediaKind::show, idsOf({{"simkl", 31}})));
    // Requests were last cleared before the two removals that sent nothing, so the single one
    // found here belongs to Frieren.
    removed = fake.requestsTo("POST", kHistoryRemove);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(jsonOf(removed[0].body), parseJson(std::string_view(R"({"shows":[{"ids":{"simkl":31}}]})")));

    // A failing live read fails the removal, which the watchlist undoes.
    fake.on("GET", kPlanToWatch, ScriptedResponse::withStatus(502));
    EXPECT_TRUE(failureOf(source.removeFromWatchlist(MediaKind::movie, idsOf({{"simkl", 20}, {"imdb", "tt0113277"}}))));
    // Still the one request for Frieren. When the live list can't be read, no history is removed
    // on the strength of the held one.
    EXPECT_EQ(fake.requestsTo("POST", kHistoryRemove).size(), 1);
}

TEST_F(SimklCatalogSourceTest, APlanToWatchReadThatEndsAfterAChangeIsHandedOutButNotKept)
{
    // Makes the manual clock the one the whole app reads, the fake included; a delayed answer then
    // stays open until the test advances the time.
    ScopedClock appTime(clock); // the fake's answer waits on it
    fake.on("GET", kPlanToWatch, jsonAnswer(kPlanned).after(1'000));
    QCoro::Task<CatalogPage> early = source.fetchRow(CatalogRowId::watchlist, 10);
    // The change below must fall between the request and its answer. Waiting until the fake has
    // recorded the request fixes that order.
    ASSERT_TRUE(spinUntil([&] { return planToWatchReads() == 1; }));

    // Scripts the reads to come. The one in flight still ends with the four planned titles, so a
    // full or an empty row tells which read it came from.
    fake.on("GET", kPlanToWatch, jsonAnswer(Json{{"movies", Json::array()}}));
    runTask(source.addToWatchlist(MediaKind::movie, idsOf({{"simkl", 60}})));
    clock.advance(1'000);
    // The caller who waited still gets the four entries of its own read, outdated as they are.
    EXPECT_EQ(runTask(std::move(early)).items.size(), 4);

    // Neither the list nor the row of that read was kept.
    EXPECT_TRUE(runTask(source.fetchRow(CatalogRowId::watchlist, 10)).items.isEmpty());
    // Had the early read been stored after the add, this would still be one and the row above
    // would show its four titles.
    EXPECT_EQ(planToWatchReads(), 2);
}

TEST_F(SimklCatalogSourceTest, AFailedPlanToWatchReadLeavesMembershipUnknownAndDisposeEndsTheNotifier)
{
    // Clears earlier messages, so the warning looked for below must come from this test's failed
    // load.
    MemoryLogOutput::clearLogs();
    fake.on("GET", kPlanToWatch, ScriptedResponse::withStatus(500));
    // The load reports its failure in the log and doesn't throw. Callers notice it by the
    // membership staying unknown.
    runTask(source.ensureWatchlistLoaded());
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, idsOf({{"simkl", 20}})), std::nullopt);
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Simkl: Plan to Watch snapshot load failed")));

    fake.on("GET", kPlanToWatch, jsonAnswer(kPlanned));
    // A failed load isn't remembered as done, so a second call asks the service again and
    // succeeds.
    runTask(source.ensureWatchlistLoaded());
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, idsOf({{"simkl", 20}})), true);

    fake.onStatic(QStringLiteral("/discover/trending/tv/week_100.json"), jsonAnswer(numberedEntries(2)));
    runTask(source.fetchRow(CatalogRowId::trendingShows, 5));
    source.dispose();
    EXPECT_TRUE(source.watchlistChanges().disposed());
    // The stored rows went with it.
    runTask(source.fetchRow(CatalogRowId::trendingShows, 5));
    // The clock stood still, so only the loss of the stored rows in dispose() explains the second
    // read. The source can still fetch afterwards.
    EXPECT_EQ(staticReads(), 2);
}

} // namespace zorvan::test::simkl_catalog_source_tests
