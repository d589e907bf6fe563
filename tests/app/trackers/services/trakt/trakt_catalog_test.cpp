// Trakt's catalog calls and their models: the addresses and queries sent,
// the pages read from the pagination headers, the strict reading of rows, and
// the image and people rules.

#include "app/trackers/services/trakt/trakt_catalog_reads.h"
#include "tests/app/trackers/services/trakt/trakt_fixture.h"

namespace zorvan::test {
namespace {

// Runs the Trakt catalog reads through one client on the fake API. Each test scripts an answer,
// runs the call to its end and then looks either at the request target that was sent or at the
// records read from the body. Targets are compared as raw bytes, so the order and escaping of the
// query count. Two kinds of bad input are kept apart: list elements that are no objects are
// skipped, while an object with a wrong field fails the whole call with TypeError.
class TraktCatalogTest : public TraktFixture
{
protected:
    // The reference is into the client and stays valid as long as the fixture does.
    TraktCatalogReads &catalog() { return m_client->catalog(); }
    // Needs at least one recorded request, so it is called only after a call has run.
    QByteArray lastTarget() const { return api.requests().last().target; }

private:
    // Built while the fixture is constructed, after the base class whose members makeClient and
    // session rely on. A change a test makes to the fixture comes after the client exists.
    std::unique_ptr<TraktClient> m_client = makeClient(session());
};

// One list element without its brackets, which the test adds. It carries the values with rules of
// their own: a runtime with a fraction, an image path without a scheme, an empty fanart list and a
// null name.
const char *const kMovieRow = R"({"type":"movie","listed_at":"2026-01-02T03:04:05.000Z","movie":{
    "title":"The Matrix","year":1999,"ids":{"trakt":481,"slug":"the-matrix-1999","imdb":"tt0133093","tmdb":603},
    "rating":8,"runtime":93.7,"votes":41000,"genres":["action","science-fiction"],
    "images":{"poster":["media.trakt.tv/p.jpg.webp"],"fanart":[],"thumb":["https://walter.trakt.tv/t.jpg"]},
    "favorited_by":[{"username":"neo","name":null}]}})";

TEST_F(TraktCatalogTest, EveryReadSendsItsPathAndQueryInOrder)
{
    api.answer("GET", QStringLiteral("/search/movie,show"), ScriptedResponse::json("[]"));
    // The spaces become plus signs and the ampersand %26, so the text cannot start another
    // parameter. The commas in the path and in "extended" stay as they are.
    runTask(catalog().searchCatalog(QStringLiteral("breaking bad & co")));
    EXPECT_EQ(lastTarget(), "/search/movie,show?query=breaking+bad+%26+co&extended=full,images&page=1&limit=30");

    // The call is stored as a function, so its task is created only in the loop, after the answer
    // for its path is in place.
    struct Case
    {
        QString path;
        std::function<QCoro::Task<void>()> call;
        QByteArray target;
    };
    // The reads return tasks of different result types; this wrapper drops the result so that one
    // table can hold them all. The task is taken by value, which keeps it in the coroutine's own
    // frame while it is suspended.
    const auto ignore = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    // Related titles are limited to 20 when no limit is passed, and guest stars are asked for with
    // shows but not with movies. In the last case the id "a/b" is sent as a%2Fb, one path segment,
    // although the fake is scripted under the decoded path.
    const Case cases[] = {
            {QStringLiteral("/sync/watchlist"), [&] { return ignore(catalog().getWatchlist(50, 2)); },
             "/sync/watchlist?extended=full,images&page=2&limit=50"},
            {QStringLiteral("/shows/trending"),
             [&] { return ignore(catalog().getTrending(TraktCatalogType::shows, 20, 1)); },
             "/shows/trending?extended=full,images&page=1&limit=20"},
            {QStringLiteral("/movies/popular"),
             [&] { return ignore(catalog().getPopular(TraktCatalogType::movies, 30, 3)); },
             "/movies/popular?extended=full,images&page=3&limit=30"},
            {QStringLiteral("/recommendations/movies"),
             [&] { return ignore(catalog().getRecommended(TraktCatalogType::movies, 10)); },
             "/recommendations/movies?extended=full,images&limit=10&ignore_collected=false&ignore_watchlisted=true"},
            {QStringLiteral("/shows/breaking-bad/related"),
             [&] { return ignore(catalog().getRelated(TraktCatalogType::shows, QStringLiteral("breaking-bad"))); },
             "/shows/breaking-bad/related?extended=full,images&limit=20"},
            {QStringLiteral("/movies/tt0133093/people"),
             [&] { return ignore(catalog().getPeople(TraktCatalogType::movies, QStringLiteral("tt0133093"))); },
             "/movies/tt0133093/people?extended=full,images"},
            {QStringLiteral("/shows/1388/people"),
             [&] { return ignore(catalog().getPeople(TraktCatalogType::shows, QStringLiteral("1388"))); },
             "/shows/1388/people?extended=full,images,guest_stars"},
            {QStringLiteral("/movies/a/b/related"),
             [&] { return ignore(catalog().getRelated(TraktCatalogType::movies, QStringLiteral("a/b"))); },
             "/movies/a%2Fb/related?extended=full,images&limit=20"},
    };
    for (const Case &c : cases) {
        // An empty list serves each of the reads, even the people call that expects an object,
        // because only the request is looked at.
        api.answer("GET", c.path, ScriptedResponse::json("[]"));
        runTask(c.call());
        EXPECT_EQ(lastTarget(), c.target) << c.target.toStdString();
        // The default session is not due for a refresh, so its first access token is sent
        // unchanged.
        EXPECT_EQ(api.requests().last().header("Authorization"), "Bearer access-0");
    }
}

TEST_F(TraktCatalogTest, PagesComeFromThePaginationHeadersAndRowsAreReadStrictly)
{
    // Three elements are sent: the movie row, a bare number and a show with nothing but a tvdb id.
    api.answer("GET", QStringLiteral("/sync/watchlist"),
               ScriptedResponse::json(QByteArray("[") + kMovieRow
                                      + R"(, 5, {"type":"show","show":{"ids":{"tvdb":81189}}}])"));
    const TrackerPage<TraktCatalogEntry> bare = runTask(catalog().getWatchlist(30, 1));
    // No pagination headers were sent: the page and the page count are 1, and the total stays
    // absent rather than being taken from the two rows.
    EXPECT_EQ(bare.page, 1);
    EXPECT_EQ(bare.pageCount, 1);
    EXPECT_EQ(bare.itemCount, std::nullopt);
    ASSERT_EQ(bare.items.size(), 2); // the number is skipped
    const TraktCatalogMedia &movie = *bare.items[0].movie;
    EXPECT_EQ(bare.items[0].listedAt, QStringLiteral("2026-01-02T03:04:05.000Z"));
    EXPECT_EQ(movie.title, QStringLiteral("The Matrix"));
    EXPECT_EQ(movie.rating, 8.0);
    // The fraction of 93.7 is cut off, not rounded, which would give 94.
    EXPECT_EQ(movie.runtime, 93);
    EXPECT_EQ(movie.ids.toJson().dump(), R"({"trakt":481,"slug":"the-matrix-1999","imdb":"tt0133093","tmdb":603})");
    EXPECT_EQ(movie.genres, (QStringList{QStringLiteral("action"), QStringLiteral("science-fiction")}));
    ASSERT_TRUE(movie.favoritedBy);
    EXPECT_EQ(movie.favoritedBy->first().username, QStringLiteral("neo"));
    EXPECT_EQ(movie.favoritedBy->first().name, std::nullopt);
    EXPECT_EQ(movie.images->primaryPoster(), QStringLiteral("https://media.trakt.tv/p.jpg.webp"));
    EXPECT_EQ(movie.images->primaryBackdrop(), QStringLiteral("https://walter.trakt.tv/t.jpg"));
    EXPECT_EQ(bare.items[1].show->ids.tvdb, 81189);

    // Now the headers decide: nine pages and 170 items, though the body holds a single row.
    api.answer("GET", QStringLiteral("/movies/trending"),
               ScriptedResponse::json(R"([{"watchers":12,"movie":{"ids":{"trakt":1}}}])")
                       .header("X-Pagination-Page", "2")
                       .header("X-Pagination-Page-Count", "9")
                       .header("X-Pagination-Item-Count", "170"));
    const TrackerPage<TraktCatalogEntry> paged = runTask(catalog().getTrending(TraktCatalogType::movies, 20, 2));
    EXPECT_EQ(paged.page, 2);
    EXPECT_EQ(paged.pageCount, 9);
    EXPECT_EQ(paged.itemCount, 170);
    EXPECT_EQ(paged.items.first().watchers, 12);

    // A body that is not a list is an empty list; a row of the wrong shape fails the call.
    struct Bad
    {
        const char *name;
        QByteArray body;
        bool fails;
    };
    // A missing "ids" fails the row, while a null title, rating or tmdb is read as absent. Numbers
    // are not taken from text, so "603" as a tmdb id fails.
    const Bad bodies[] = {
            {"an object", R"({"ids":{}})", false},
            {"not JSON", "<html>", false},
            {"empty", "", false},
            {"a title without ids", R"([{"title":"x"}])", true},
            {"a title that is a number", R"([{"ids":{},"title":5}])", true},
            {"genres holding a number", R"([{"ids":{},"genres":["a",1]}])", true},
            {"ids that are a list", R"([{"ids":[]}])", true},
            {"a tmdb id that is a text", R"([{"ids":{"tmdb":"603"}}])", true},
            {"airs that are a text", R"([{"ids":{},"airs":"Sunday"}])", true},
            {"nulls and a skipped number", R"([{"ids":{"tmdb":null},"title":null,"rating":null}, 7])", false},
    };
    for (const Bad &b : bodies) {
        api.answer("GET", QStringLiteral("/movies/popular"), ScriptedResponse::json(b.body));
        const std::exception_ptr error = failureOf(catalog().getPopular(TraktCatalogType::movies, 30, 1));
        EXPECT_EQ(bool(errorAs<TypeError>(error)), b.fails) << b.name;
        // The line above sees only a TypeError. This one makes sure that a body expected to pass
        // did not fail with some other error.
        if (!b.fails)
            EXPECT_FALSE(error) << b.name;
    }
    // The loop looked only at errors, so the accepted body is sent once more to check what was
    // read from it.
    api.answer("GET", QStringLiteral("/movies/popular"),
               ScriptedResponse::json(R"([{"ids":{"tmdb":null},"title":null,"rating":null}, 7])"));
    const TrackerPage<TraktCatalogMedia> nulls = runTask(catalog().getPopular(TraktCatalogType::movies, 30, 1));
    ASSERT_EQ(nulls.items.size(), 1);
    EXPECT_EQ(nulls.items[0].title, std::nullopt);
    EXPECT_TRUE(nulls.items[0].ids.isEmpty());

    // Entries wrap their movie or show: a wrapped movie without ids fails too.
    api.answer("GET", QStringLiteral("/sync/watchlist"), ScriptedResponse::json(R"([{"movie":{"title":"x"}}])"));
    // The row itself has no fields that are wrong; the error comes from the movie inside it and
    // still reaches the caller.
    EXPECT_TRUE(errorAs<TypeError>(failureOf(catalog().getWatchlist(30, 1))));
}

TEST_F(TraktCatalogTest, PeopleFlattenTheCrewDepartmentsInOrder)
{
    // The text "skip" in the cast, the object under "guest_stars" and the text under "sound" stand
    // where other types are expected; each adds nothing and none fails the call. The crew entries
    // name their work as a list, as a single text or not at all.
    api.answer("GET", QStringLiteral("/shows/1388/people"), ScriptedResponse::json(R"({
        "cast": [{"characters": ["Walter White"], "episode_count": 62, "person": {"name": "Bryan Cranston",
                  "images": {"headshot": ["walter.trakt.tv/h.jpg", "x"]}}}, "skip"],
        "guest_stars": {"not": "a list"},
        "crew": {"directing": [{"jobs": ["Director"], "person": {"name": "D"}}],
                 "sound": "not a list",
                 "writing": [{"job": "Writer", "person": {"name": "W1"}}, {"person": {"name": "W2"}}]}
    })"));
    const TraktPeople people = runTask(catalog().getPeople(TraktCatalogType::shows, QStringLiteral("1388")));
    ASSERT_EQ(people.cast.size(), 1);
    EXPECT_EQ(people.cast[0].episodeCount, 62);
    // Of the two headshot paths only the first is used, with a scheme put in front.
    EXPECT_EQ(people.cast[0].person->images->primaryHeadshot(), QStringLiteral("https://walter.trakt.tv/h.jpg"));
    EXPECT_TRUE(people.guestStars.isEmpty());
    QStringList crew;
    // A person without a name would add an empty text, so the comparison would show the entry
    // instead of hiding it.
    for (const TraktCastEntry &entry : people.crew)
        crew.append(entry.person->name.value_or(QString()));
    EXPECT_EQ(crew, (QStringList{QStringLiteral("D"), QStringLiteral("W1"), QStringLiteral("W2")}));

    // An answer that is a list, not an object, reads as three empty lists.
    api.answer("GET", QStringLiteral("/shows/1/people"), ScriptedResponse::json("[]"));
    const TraktPeople none = runTask(catalog().getPeople(TraktCatalogType::shows, QStringLiteral("1")));
    EXPECT_TRUE(none.cast.isEmpty() && none.guestStars.isEmpty() && none.crew.isEmpty());
}

TEST_F(TraktCatalogTest, ImageAddressesTakeTheFirstPathWithAScheme)
{
    struct Case
    {
        std::optional<QStringList> paths;
        std::optional<QString> url;
    };
    // Only the first path counts: when it is empty the result is absent, even though a usable path
    // follows. A scheme that is already there, http included, is left alone.
    const Case cases[] = {
            {QStringList{QStringLiteral("media.trakt.tv/a.jpg")}, QStringLiteral("https://media.trakt.tv/a.jpg")},
            {QStringList{QStringLiteral("http://h/a.jpg")}, QStringLiteral("http://h/a.jpg")},
            {QStringList{QString(), QStringLiteral("h/b.jpg")}, std::nullopt},
            {QStringList{}, std::nullopt},
            {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TraktImages::firstUrl(c.paths), c.url);
    TraktImages images;
    // The thumb is set first to show that it stands in for a missing fanart; once fanart is set
    // below, it takes over.
    images.thumb = QStringList{QStringLiteral("h/t.jpg")};
    EXPECT_EQ(images.primaryBackdrop(), QStringLiteral("https://h/t.jpg"));
    images.fanart = QStringList{QStringLiteral("h/f.jpg")};
    EXPECT_EQ(images.primaryBackdrop(), QStringLiteral("https://h/f.jpg"));
}

TEST_F(TraktCatalogTest, WatchlistChangesPostTheirBodiesAndAnAddAnswered204Fails)
{
    // The body is built by the caller and must arrive as it was given, with nothing added or
    // reordered.
    const Json body = Json::parse(R"({"movies":[{"ids":{"tmdb":603}}]})");
    runTask(catalog().addToWatchlist(body));
    runTask(catalog().removeFromWatchlist(body));
    EXPECT_EQ(api.requestsTo(QStringLiteral("/sync/watchlist"))[0].body, R"({"movies":[{"ids":{"tmdb":603}}]})");
    EXPECT_EQ(api.requestsTo(QStringLiteral("/sync/watchlist/remove")).size(), 1);

    // An enqueued answer serves one request and goes before the standing one. An add must be
    // answered with content, so a 204 is a failure that carries that status.
    api.http().enqueue("POST", QStringLiteral("/sync/watchlist"), ScriptedResponse::withStatus(204));
    const auto failed = errorAs<TrackerApiException>(failureOf(catalog().addToWatchlist(body)));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->statusCode(), 204);
    api.http().enqueue("POST", QStringLiteral("/sync/watchlist/remove"), ScriptedResponse::withStatus(204));
    // The same 204 is a success for a removal.
    EXPECT_FALSE(failureOf(catalog().removeFromWatchlist(body)));
}

} // namespace
} // namespace zorvan::test
