// The MDBList account as a catalogue source, against the loopback MDBList
// API: its one row and its pages, search, the reading of a media entry and
// its ids, the resolution of a library item's ids, and the watchlist
// snapshot and its changes.

#include "app/catalog/services/mdblist_catalog_source.h"
#include "app/media/items/external_ids.h"
#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/mdblist/mdblist_client.h"
#include "app/utils/errors.h"
#include "tests/app/trackers/services/mdblist/mdblist_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/oversized_answers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::mdblist_catalog_source_tests {

// Dumps the value without whitespace and takes the bytes as UTF-8, so what the fake server sends,
// or `itemFor` parses, is ordinary JSON text.
QByteArray body(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

// Goes through text on purpose: `itemFor` takes a `DecodedJson` value rather than the `Json` the
// cases are written in, so each case is serialised and parsed again.
JsonValue parsed(const Json &json)
{
    return DecodedJson::parse(body(json));
}

// `count` usable entries titled "<prefix> <n>" with TMDB ids from `firstId`.
Json entries(int count, const char *prefix, qint64 firstId = 1, const char *type = nullptr)
{
    // Started as an array so that a count of 0 gives `[]`; a default `Json` would stay null.
    Json out = Json::array();
    for (int i = 0; i < count; ++i) {
        // Titles count from 1 while ids count from `firstId`: `entries(35, "Show", 100)` runs from
        // "Show 1" with TMDB id 100 to "Show 35" with 134. A different `firstId` keeps the ids of
        // two lists apart.
        Json entry{{"title", std::string(prefix) + " " + std::to_string(i + 1)}, {"ids", {{"tmdb", firstId + i}}}};
        // Watchlist entries go without a type, since their kind comes from the list that holds
        // them; search hits need one, as a hit without a type is dropped.
        if (type)
            entry["type"] = type;
        out.push_back(std::move(entry));
    }
    return out;
}

// Runs the task to its failure and keeps the error only if the visitor is called with an `E`. An
// empty result therefore means the expected error was not seen, and callers assert on it before
// they read the message.
template <typename E, typename T>
std::optional<E> failureAs(QCoro::Task<T> &&task)
{
    // Filled from inside the visitor, because `visitError` hands the error to a callback; the copy
    // outlives the failure it came from.
    std::optional<E> found;
    visitError<E>(failureOf(std::move(task)), [&](const E &e) { found = e; });
    return found;
}

// The fakes are a base class, so they are built before the client that needs their session and
// environment, and destroyed after it. GoogleTest makes a new fixture for each test, so the
// recorded requests and the loaded watchlist of one test never reach the next.
class MdblistCatalogSourceTest : public ::testing::Test, protected MdblistFakes
{
protected:
    // The destructor body runs before any member is destroyed, so the client is disposed while it,
    // the source and the fakes still exist.
    ~MdblistCatalogSourceTest() override { client.dispose(); }

    // The path and query of each recorded request, in the order of the record. The list grows
    // until `clearRequests` is called, so a test that expects exact targets clears it first or
    // relies on the fresh fixture.
    QStringList targets() const
    {
        QStringList out;
        for (const RecordedRequest &request : api.requests())
            out.append(QString::fromLatin1(request.target));
        return out;
    }

    // Scripts the answer by path alone, so one call serves every limit and offset; the snapshot
    // test depends on this to get the same page four times. A later call for the path takes the
    // place of the earlier one.
    void answerWatchlist(const Json &answer)
    {
        api.answer("GET", QStringLiteral("/watchlist/items"), ScriptedResponse::json(body(answer)));
    }

    // Must stay declared before `source`, which is constructed from it: members are built in
    // declaration order and destroyed in reverse. Both callbacks do nothing, so no test here
    // notices when the client calls them.
    MdblistClient client{session(), [] {}, [](const TrackerSession &) {}, *environment};
    MdblistCatalogSource source{client};
};

TEST_F(MdblistCatalogSourceTest, TheWatchlistRowPagesByOffset)
{
    // The tail shared by every watchlist request. The commas are written as `%2C` because the
    // target is compared as it was sent, before any decoding.
    const QByteArray append = "&append_to_response=genres%2Cposter%2Cdescription";
    struct Case
    {
        int limit;
        int page;
        QByteArray query;
    };
    // The offset is (page - 1) * limit and is left out when it is 0: limit 100 on page 3 gives
    // 200. A limit of 0 is raised to 1, so page 4 gives offset 3, and pages 0 and -2 count as page
    // 1.
    const Case cases[] = {
            {100, 3, "limit=100&offset=200"},
            {100, 1, "limit=100"},
            {0, 4, "limit=1&offset=3"},
            {25, 0, "limit=25"},
            {25, -2, "limit=25"},
    };
    // An empty object is enough here, since these cases look only at the request.
    answerWatchlist(Json::object());
    for (const Case &c : cases) {
        // Leaves exactly one request to compare in each round.
        api.http().clearRequests();
        runTask(source.fetchRow(CatalogRowId::watchlist, c.limit, c.page));
        EXPECT_EQ(targets(), QStringList{QString::fromLatin1("/watchlist/items?" + c.query + append)})
                << c.limit << " " << c.page;
    }

    // Movies first, then shows; without pagination, more exactly when the page is full.
    answerWatchlist(Json{{"movies", entries(40, "Movie")}, {"shows", entries(35, "Show", 100)}});
    // 40 movies and 35 shows make 75 items, below the limit of 100, so the page is not full. The
    // entries carry no type, so the kinds checked below can only come from the two lists.
    const CatalogPage full = runTask(source.fetchRow(CatalogRowId::watchlist, 100));
    ASSERT_EQ(full.items.size(), 75);
    EXPECT_EQ(full.items[0].kind, MediaKind::movie);
    // Index 39 is the last movie and index 40 the first show, which pins the seam between the two
    // lists.
    EXPECT_EQ(full.items[39].title, QStringLiteral("Movie 40"));
    EXPECT_EQ(full.items[40].kind, MediaKind::show);
    EXPECT_EQ(full.items[40].title, QStringLiteral("Show 1"));
    EXPECT_FALSE(full.hasMore);
    EXPECT_EQ(full.total, std::nullopt);
    // The same 75 items against a limit of 50 count as a full page: reaching or passing the limit
    // is enough, equality is not needed.
    EXPECT_TRUE(runTask(source.fetchRow(CatalogRowId::watchlist, 50)).hasMore);

    struct PaginationCase
    {
        const char *name;
        Json pagination;
        bool hasMore;
        std::optional<qint64> total;
    };
    // The total is the sum of the totals present, 3 + 4 = 7, and stays empty when there is none.
    // Numbers and flags may come as texts: "9" is 9 and "true" is yes, while "maybe" is no. A list
    // is not a usable flag, so the page size decides, as it does when the flag is missing. A
    // usable flag wins over a full page.
    const PaginationCase paginations[] = {
            {"movies alone", {{"total_movies", 120}}, true, 120},
            {"both, no more", {{"has_more", false}, {"total_movies", 3}, {"total_shows", 4}}, false, 7},
            {"more as a text", {{"has_more", "true"}, {"total_shows", "9"}}, true, 9},
            {"a flag that is a list", {{"has_more", Json::array()}}, true, std::nullopt},
            {"a text that is no yes", {{"has_more", "maybe"}}, false, std::nullopt},
            {"no totals", {{"has_more", 0}}, false, std::nullopt},
    };
    for (const PaginationCase &c : paginations) {
        answerWatchlist(Json{{"movies", entries(2, "Movie")}, {"pagination", c.pagination}});
        // Two items against a limit of 2: without a usable flag, more.
        const CatalogPage page = runTask(source.fetchRow(CatalogRowId::watchlist, 2));
        EXPECT_EQ(page.hasMore, c.hasMore) << c.name;
        EXPECT_EQ(page.total, c.total) << c.name;
    }

    // An answer that is no object: an empty last page.
    api.answer("GET", QStringLiteral("/watchlist/items"), ScriptedResponse::json("[1]"));
    // Compared with a default page, so no items, no further page and no total are checked at once.
    EXPECT_EQ(runTask(source.fetchRow(CatalogRowId::watchlist, 10)), CatalogPage{});

    EXPECT_EQ(source.supportedRows(), QList<CatalogRowId>{CatalogRowId::watchlist});
    // Cleared so that the emptiness check after the loop covers the refused rows alone.
    api.http().clearRequests();
    // Walks every value of the enum, so a row added later must either be refused with this message
    // or be dealt with here.
    for (const CatalogRowId row : enumValues<CatalogRowId>()) {
        if (row == CatalogRowId::watchlist)
            continue;
        const std::optional<ArgumentError> refused = failureAs<ArgumentError>(source.fetchRow(row, 20));
        ASSERT_TRUE(refused) << enumName(row).toStdString();
        EXPECT_EQ(refused->message(), QStringLiteral("MDBList does not serve ") + enumName(row));
    }
    // The refusal comes from the source itself: no unsupported row reached the server.
    EXPECT_TRUE(api.requests().isEmpty());

    // The client's failures reach the caller.
    api.answer("GET", QStringLiteral("/watchlist/items"), ScriptedResponse::withStatus(429).header("Retry-After", "5"));
    EXPECT_TRUE(failureAs<TrackerRateLimitException>(source.fetchRow(CatalogRowId::watchlist, 10)));
}

TEST_F(MdblistCatalogSourceTest, SearchKeepsMoviesAndShowsUpToThirty)
{
    // Seven hits of which three survive. "series" and "show" both become shows; a person, a
    // missing type and an element that is no object are dropped. The type is matched by exact
    // case, so "Movie" is dropped too. The survivors also carry their ids in three different
    // places.
    Json hits = Json::array({
            Json{{"type", "movie"}, {"title", "Heat"}, {"id", 949}},
            Json{{"type", "series"}, {"title", "The Wire"}, {"ids", {{"tvdbid", 79126}}}},
            Json{{"type", "person"}, {"title", "Al Pacino"}, {"id", 1158}},
            Json{{"type", "show"}, {"title", "Lost"}, {"imdb_id", "tt0411008"}},
            Json{{"type", "Movie"}, {"title", "Case"}, {"id", 1}},
            Json{{"title", "No type"}, {"id", 2}},
            "a text",
    });
    api.answer("GET", QStringLiteral("/search/any"), ScriptedResponse::json(body(Json{{"search", hits}})));
    const QList<CatalogItem> found = runTask(source.search(QStringLiteral("  heat ")));
    // The query is trimmed before it is sent, and the limit of 30 is part of the request.
    EXPECT_EQ(targets(), QStringList{QStringLiteral("/search/any?query=heat&limit=30")});
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].kind, MediaKind::movie);
    EXPECT_EQ(found[0].ids, CatalogItemIds{.tmdb = 949});
    EXPECT_EQ(found[1].kind, MediaKind::show);
    EXPECT_EQ(found[1].ids, CatalogItemIds{.tvdb = 79126});
    EXPECT_EQ(found[2].kind, MediaKind::show);
    EXPECT_EQ(found[2].ids, CatalogItemIds{.imdb = QStringLiteral("tt0411008")});

    // The server ignores the requested limit and sends 45 hits, so the cut to 30 has to happen on
    // the source's side.
    api.answer("GET", QStringLiteral("/search/any"),
               ScriptedResponse::json(body(Json{{"search", entries(45, "Hit", 1, "movie")}})));
    const QList<CatalogItem> capped = runTask(source.search(QStringLiteral("hit")));
    ASSERT_EQ(capped.size(), 30);
    // The first thirty are kept in the order of the answer; hits 31 to 45 are dropped.
    EXPECT_EQ(capped.last().title, QStringLiteral("Hit 30"));

    // An answer that is no object, a `search` that is no list and a missing `search` all give an
    // empty result instead of a failure.
    for (const char *answer : {"[]", R"({"search":"none"})", "{}"}) {
        api.answer("GET", QStringLiteral("/search/any"), ScriptedResponse::json(answer));
        EXPECT_TRUE(runTask(source.search(QStringLiteral("hit"))).isEmpty()) << answer;
    }

    // A query of blanks alone is empty once trimmed and is answered without a request.
    api.http().clearRequests();
    EXPECT_TRUE(runTask(source.search(QStringLiteral("   "))).isEmpty());
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(MdblistCatalogSourceTest, AnEntryIsReadByTheFirstKeyOfEachId)
{
    struct IdsCase
    {
        const char *name;
        Json entry;
        std::optional<CatalogItemIds> expected; // none: the entry is skipped
    };
    // Keys in `ids` are looked at before the entry's own `imdb_id`, `id` (read as the TMDB id) and
    // `tvdb_id`. The first key holding a value settles the id even if the value is unusable: an
    // empty `imdb` hides `imdb_id`, and a `tmdb` of "abc" hides `id` 603. Null counts as absent
    // and lets the next key speak. An entry left without any id is skipped.
    const IdsCase cases[] = {
            {"tmdbid and imdb_id",
             {{"ids", {{"tmdbid", 603}}}, {"imdb_id", "tt0133093"}},
             CatalogItemIds{.imdb = QStringLiteral("tt0133093"), .tmdb = 603}},
            {"every id in ids",
             {{"ids", {{"trakt", 1}, {"imdb", "tt1"}, {"tmdb", 2}, {"tvdb", 3}}},
              {"imdb_id", "tt9"},
              {"id", 9},
              {"tvdb_id", 9}},
             CatalogItemIds{.trakt = 1, .imdb = QStringLiteral("tt1"), .tmdb = 2, .tvdb = 3}},
            {"the second key of each",
             {{"ids", {{"traktid", "11"}, {"imdbid", "tt2"}, {"tmdbid", 12}, {"tvdbid", 13}}}},
             CatalogItemIds{.trakt = 11, .imdb = QStringLiteral("tt2"), .tmdb = 12, .tvdb = 13}},
            {"the entry's own ids", {{"id", "604"}, {"tvdb_id", 5}}, CatalogItemIds{.tmdb = 604, .tvdb = 5}},
            {"an empty imdb hides imdb_id",
             {{"ids", {{"imdb", ""}, {"tvdb", 7}}}, {"imdb_id", "tt0133093"}},
             CatalogItemIds{.tvdb = 7}},
            {"a tmdb that is no number hides id",
             {{"ids", {{"tmdb", "abc"}}}, {"id", 603}, {"imdb_id", "tt3"}},
             CatalogItemIds{.imdb = QStringLiteral("tt3")}},
            {"a null key gives way",
             {{"ids", {{"imdb", nullptr}}}, {"imdb_id", "tt4"}},
             CatalogItemIds{.imdb = QStringLiteral("tt4")}},
            {"ids that are no object", {{"ids", Json::array({1})}, {"id", 8}}, CatalogItemIds{.tmdb = 8}},
            {"no id at all", {{"ids", Json::object()}}, std::nullopt},
            {"only an unusable id", {{"ids", {{"imdb", ""}}}, {"imdb_id", "tt5"}}, std::nullopt},
    };
    for (const IdsCase &c : cases) {
        Json entry = c.entry;
        // Every case needs a usable title, because an entry without one is skipped whatever its
        // ids are; this way the ids alone decide.
        entry["title"] = "Title";
        const std::optional<CatalogItem> item = MdblistCatalogSource::itemFor(parsed(entry), MediaKind::movie);
        // Checked apart from the ids, so that a wrongly kept or skipped entry is reported and
        // neither optional is read while empty.
        EXPECT_EQ(item.has_value(), c.expected.has_value()) << c.name;
        if (item && c.expected) {
            EXPECT_EQ(item->ids, *c.expected) << c.name;
        }
    }

    struct ScoreCase
    {
        Json score;
        std::optional<double> rating;
    };
    // The score is divided by ten, and both ends of 0 to 100 count. A score outside is dropped,
    // not clamped: 150 gives no rating rather than 10. The text "85" is read as a number, and a
    // missing rating never costs the entry itself.
    const ScoreCase scores[] = {{72, 7.2},
                                {0, 0.0},
                                {100, 10.0},
                                {150, std::nullopt},
                                {-1, std::nullopt},
                                {"85", 8.5},
                                {nullptr, std::nullopt}};
    for (const ScoreCase &c : scores) {
        const std::optional<CatalogItem> item = MdblistCatalogSource::itemFor(
                parsed(Json{{"title", "T"}, {"id", 1}, {"score", c.score}}), MediaKind::movie);
        ASSERT_TRUE(item);
        // An exact comparison of doubles, so the way the score is scaled matters: multiplying by
        // 0.1 instead of dividing by 10 may round to a neighbour of the literal.
        EXPECT_EQ(item->rating, c.rating) << c.score.dump();
    }

    // One entry with every field filled. The title keeps its outer blanks, unlike a search query;
    // a null `year` gives way to the text "1999" in `release_year`; the genre 5 is dropped while
    // its neighbours stay. The kind is the one passed in, as nothing in the entry names it.
    const std::optional<CatalogItem> full =
            MdblistCatalogSource::itemFor(parsed(Json{{"title", " The Matrix "},
                                                      {"ids", {{"imdb", "tt0133093"}, {"tmdb", 603}}},
                                                      {"year", nullptr},
                                                      {"release_year", "1999"},
                                                      {"description", "Neo."},
                                                      {"genres", Json::array({"action", 5, "science-fiction"})},
                                                      {"poster", "https://img.mdblist.com/p.jpg"},
                                                      {"watchlist_at", "2026-01-02T03:04:05Z"},
                                                      {"score", 87}}),
                                          MediaKind::show);
    ASSERT_TRUE(full);
    CatalogItem expected{.source = CatalogSourceId::mdblist,
                         .kind = MediaKind::show,
                         .title = QStringLiteral(" The Matrix "),
                         .ids = CatalogItemIds{.imdb = QStringLiteral("tt0133093"), .tmdb = 603}};
    expected.year = 1999;
    expected.overview = QStringLiteral("Neo.");
    expected.rating = 8.7;
    expected.genres = QStringList{QStringLiteral("action"), QStringLiteral("science-fiction")};
    expected.posterUrl = QStringLiteral("https://img.mdblist.com/p.jpg");
    // The trailing Z makes the date UTC; the zone is given here so that the result does not hang
    // on the zone of the machine.
    expected.addedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    EXPECT_EQ(*full, expected);

    struct OtherCase
    {
        const char *name;
        Json entry;
        bool kept;
    };
    // A title must be a non-empty text, and the number 5 is not converted. Empty optional fields
    // do not cost the entry its place.
    const OtherCase others[] = {
            {"an empty title", {{"title", ""}, {"id", 1}}, false},
            {"a title that is a number", {{"title", 5}, {"id", 1}}, false},
            {"empty texts and lists",
             {{"title", "T"}, {"id", 1}, {"description", ""}, {"poster", ""}, {"genres", Json::array()}},
             true},
    };
    for (const OtherCase &c : others) {
        const std::optional<CatalogItem> item = MdblistCatalogSource::itemFor(parsed(c.entry), MediaKind::movie);
        EXPECT_EQ(item.has_value(), c.kept) << c.name;
        if (item) {
            // Empty texts and an empty genre list are read as no value, so a reader of the item
            // need not tell an empty string from an absent one.
            EXPECT_EQ(item->overview, std::nullopt);
            EXPECT_EQ(item->posterUrl, std::nullopt);
            EXPECT_EQ(item->genres, std::nullopt);
            EXPECT_EQ(item->year, std::nullopt);
            EXPECT_EQ(item->addedAt, std::nullopt);
        }
    }
    // The year key wins while it holds a value; a date that does not parse is none.
    const std::optional<CatalogItem> dated = MdblistCatalogSource::itemFor(
            parsed(Json{{"title", "T"}, {"id", 1}, {"year", 2001}, {"release_year", 1999}, {"watchlist_at", "soon"}}),
            MediaKind::movie);
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->year, 2001);
    EXPECT_EQ(dated->addedAt, std::nullopt);
}

TEST_F(MdblistCatalogSourceTest, DetailsAndLibraryIdsNeedNoRequest)
{
    const CatalogItem item{.source = CatalogSourceId::mdblist,
                           .kind = MediaKind::movie,
                           .title = QStringLiteral("Heat"),
                           .ids = CatalogItemIds{.tmdb = 949}};
    // The detail is the item handed in with its other three parts empty.
    EXPECT_EQ(runTask(source.fetchDetail(item)), (CatalogDetail{item, {}, {}, {}}));

    // Library ids are texts while catalogue ids are numbers except for IMDb, so "2" has to come
    // back as 2.
    const ExternalIds all{.imdb = QStringLiteral("tt1"),
                          .tmdb = QStringLiteral("2"),
                          .tvdb = QStringLiteral("3"),
                          .anidb = QStringLiteral("4")};
    struct Case
    {
        MediaKind kind;
        ExternalIds external;
        std::optional<CatalogItemIds> expected;
    };
    // Only movies and shows resolve; a season or an episode gives nothing even with every id
    // present. AniDB is not carried over, and when it is the only id the answer is none rather
    // than an empty set of ids.
    const Case cases[] = {
            {MediaKind::movie, all, CatalogItemIds{.imdb = QStringLiteral("tt1"), .tmdb = 2, .tvdb = 3}},
            {MediaKind::show, ExternalIds{.tvdb = QStringLiteral("3")}, CatalogItemIds{.tvdb = 3}},
            {MediaKind::season, all, std::nullopt},
            {MediaKind::episode, all, std::nullopt},
            {MediaKind::movie, ExternalIds{.anidb = QStringLiteral("4")}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runTask(source.resolveItemIds(c.kind, c.external)), c.expected) << enumName(c.kind).toStdString();
    // Nothing was cleared in this test, so this covers the detail and all the resolutions.
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(MdblistCatalogSourceTest, TheWatchlistSnapshotStopsAtFourPages)
{
    // Every page claims there is more, so only the page limit ends the loading.
    answerWatchlist(
            Json{{"movies", entries(2, "Movie")},
                 {"shows", Json::array({Json{{"title", "Lost"}, {"ids", {{"imdb", "tt0411008"}, {"tvdb", 73739}}}}})},
                 {"pagination", {{"has_more", true}}}});
    // Before the snapshot is loaded the answer is unknown, which is not the same as false.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.tmdb = 1}), std::nullopt);
    runTask(source.ensureWatchlistLoaded());
    const QByteArray append = "&append_to_response=genres%2Cposter%2Cdescription";
    // Pages of 250 with offsets 0, 250, 500 and 750, the first left out of the query.
    EXPECT_EQ(targets(),
              (QStringList{QString::fromLatin1("/watchlist/items?limit=250" + append),
                           QString::fromLatin1("/watchlist/items?limit=250&offset=250" + append),
                           QString::fromLatin1("/watchlist/items?limit=250&offset=500" + append),
                           QString::fromLatin1("/watchlist/items?limit=250&offset=750" + append)}));
    // The count is of distinct keys, not entries: one TMDB id for each of two movies plus the IMDb
    // and TVDB ids of the show make 4. The same entries coming back on later pages add nothing.
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("MDBList: watchlist snapshot truncated at 4 keys (4 pages)")));
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.tmdb = 2}), true);
    // TMDB id 2 is listed, but as a movie: the kind is part of the match.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::show, CatalogItemIds{.tmdb = 2}), false);
    EXPECT_EQ(source.isOnWatchlist(MediaKind::show, CatalogItemIds{.imdb = QStringLiteral("tt0411008")}), true);

    // Removing by one id removes the whole entry and posts the ids given.
    api.answer("POST", QStringLiteral("/watchlist/items/remove"), ScriptedResponse::json(R"({"deleted":{"shows":1}})"));
    api.answer("POST", QStringLiteral("/watchlist/items/add"), ScriptedResponse::json(R"({"added":{"movies":1}})"));
    // The entry is found by its IMDb id although it has no Trakt id in the snapshot.
    runTask(source.removeFromWatchlist(MediaKind::show,
                                       CatalogItemIds{.trakt = 4, .imdb = QStringLiteral("tt0411008")}));
    const QList<RecordedRequest> removes = api.requestsTo(QStringLiteral("/watchlist/items/remove"));
    ASSERT_EQ(removes.size(), 1);
    EXPECT_EQ(removes[0].method, "POST");
    // The bodies are compared as text, so the order of the keys counts. The TVDB id known from the
    // snapshot is not added to the ids given.
    EXPECT_EQ(removes[0].body, R"({"shows":[{"imdb":"tt0411008","trakt":4}]})");
    // The TVDB id was not passed to the removal, so false here shows that the entry's other ids
    // went with it.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::show, CatalogItemIds{.tvdb = 73739}), false);

    runTask(source.addToWatchlist(
            MediaKind::movie,
            CatalogItemIds{.trakt = 9, .anilist = 3, .imdb = QStringLiteral("tt0111161"), .tmdb = 278, .tvdb = 5}));
    const QList<RecordedRequest> adds = api.requestsTo(QStringLiteral("/watchlist/items/add"));
    ASSERT_EQ(adds.size(), 1);
    // The AniList id is left out of the body, while the four others are sent.
    EXPECT_EQ(adds[0].body, R"({"movies":[{"imdb":"tt0111161","tmdb":278,"tvdb":5,"trakt":9}]})");
    // The scripted watchlist still lacks 278, so this can only come from the change the source
    // applied itself.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.tmdb = 278}), true);
}

TEST_F(MdblistCatalogSourceTest, AChangeWithoutAnIdOrOfAnotherKindFailsBeforeAnyRequest)
{
    answerWatchlist(Json{{"movies", entries(1, "Movie")}});
    // Loaded first, because an unloaded snapshot would answer "unknown" and the checks for false
    // and true below would not hold.
    runTask(source.ensureWatchlistLoaded());
    int changes = 0;
    // Counts announcements through a reference to a local, so the count is valid only while the
    // test body runs.
    QObject::connect(&source.watchlistChanges(), &WatchlistChangeNotifier::changed, [&] { ++changes; });
    api.http().clearRequests();

    struct Case
    {
        const char *name;
        MediaKind kind;
        CatalogItemIds ids;
        bool add;
        QString message;
    };
    const QString noId = QStringLiteral("MDBList watchlist mutation requires an external id");
    const QString kinds = QStringLiteral("MDBList watchlists only accept movies and shows");
    // The season and the episode carry a TMDB id, so their refusal is about the kind alone; the
    // first two have an allowed kind but no id that MDBList takes.
    const Case cases[] = {
            {"only an AniList id", MediaKind::movie, CatalogItemIds{.anilist = 21}, true, noId},
            {"only a slug", MediaKind::show, CatalogItemIds{.slug = QStringLiteral("lost")}, false, noId},
            {"a season", MediaKind::season, CatalogItemIds{.tmdb = 1}, false, kinds},
            {"an episode", MediaKind::episode, CatalogItemIds{.tmdb = 7}, true, kinds},
    };
    for (const Case &c : cases) {
        changes = 0;
        const std::optional<ArgumentError> refused = failureAs<ArgumentError>(
                c.add ? source.addToWatchlist(c.kind, c.ids) : source.removeFromWatchlist(c.kind, c.ids));
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(refused->message(), c.message) << c.name;
        // The optimistic change is undone (an add or a remove that found its entry tells twice).
        EXPECT_EQ(source.isOnWatchlist(c.kind, c.ids), false) << c.name;
        // Zero means the snapshot was never touched, two a change and its undoing. A single
        // announcement would leave listeners with a change that was never taken back.
        EXPECT_NE(changes, 1) << c.name;
    }
    // The season with TMDB id 1 shares its number with the listed movie, and its failed removal
    // left the movie alone.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.tmdb = 1}), true);
    EXPECT_TRUE(api.requests().isEmpty());

    // A refused change is undone too and its error reaches the caller.
    api.answer("POST", QStringLiteral("/watchlist/items/remove"), ScriptedResponse::withStatus(500));
    changes = 0;
    EXPECT_TRUE(
            failureAs<TrackerApiException>(source.removeFromWatchlist(MediaKind::movie, CatalogItemIds{.tmdb = 1})));
    // One announcement for the removal and one for putting the entry back after the 500.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.tmdb = 1}), true);

    // Once disposed nothing is announced; the client stays open.
    source.dispose();
    api.answer("POST", QStringLiteral("/watchlist/items/remove"), ScriptedResponse::json("{}"));
    runTask(source.removeFromWatchlist(MediaKind::movie, CatalogItemIds{.tmdb = 1}));
    // Still the 2 of the refused removal: the successful one after disposal added none.
    EXPECT_EQ(changes, 2);
    // The refused removal and the one after disposal, one request each; the failed one was not
    // sent again.
    EXPECT_EQ(api.requestsTo(QStringLiteral("/watchlist/items/remove")).size(), 2);
}

// A catalogue row's answer is held to the answer cap: announced longer or
// endless, the row fails with the cap's error and the body stops being read.
TEST_F(MdblistCatalogSourceTest, AnAnswerPastTheCapFailsTheRow)
{
    // The fetch is passed as a callable, since a task runs only once and each oversized answer
    // needs a fetch of its own.
    expectOversizedAnswersFail(api.http(), "GET", QStringLiteral("/watchlist/items"),
                               [this] { return failureOf(source.fetchRow(CatalogRowId::watchlist, 10)); });
}

} // namespace zorvan::test::mdblist_catalog_source_tests
