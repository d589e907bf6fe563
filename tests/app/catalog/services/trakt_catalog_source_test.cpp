// The Trakt account as a catalogue source, against the loopback Trakt API:
// the rows and their kinds and pages, search, the mapping of a title, the
// detail's cast, credits and related titles, the resolution of a library
// item's ids, and the watchlist snapshot and its changes.

#include "app/catalog/services/trakt_catalog_source.h"
#include "app/i18n/locale_settings.h"
#include "app/media/items/external_ids.h"
#include "app/media/items/media_item.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/errors.h"
#include "tests/app/trackers/services/trakt/trakt_fixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::trakt_catalog_source_tests {

// Turns a JSON value into the bytes of an answer, for the scripted responses and for the parser
// that the cast test calls directly.
QByteArray body(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

// A movie or show object with these ids and `extra` members.
Json media(Json ids, Json extra = Json::object())
{
    // `extra` is applied last and replaces members of the same name, so a test can pass its own
    // "title" in place of the default one.
    Json out{{"title", "Title"}, {"ids", std::move(ids)}};
    out.update(extra);
    return out;
}

Json movieEntry(qint64 trakt, const char *imdb)
{
    return Json{{"type", "movie"}, {"movie", media(Json{{"trakt", trakt}, {"imdb", imdb}})}};
}

Json showEntry(qint64 trakt, qint64 tvdb)
{
    return Json{{"type", "show"}, {"show", media(Json{{"trakt", trakt}, {"tvdb", tvdb}})}};
}

// Trakt reports paging in headers and not in the body. A list scripted without this helper has
// none of them and must map to no further page and no total.
ScriptedResponse paged(const Json &list, int page, int pageCount, qint64 total)
{
    return ScriptedResponse::json(body(list))
            .header("X-Pagination-Page", QByteArray::number(page))
            .header("X-Pagination-Page-Count", QByteArray::number(pageCount))
            .header("X-Pagination-Item-Count", QByteArray::number(total));
}

// Each test gets a fresh client and source against the loopback API, so no watchlist snapshot is
// carried from one test into the next.
class TraktCatalogSourceTest : public TraktFixture
{
protected:
    QStringList targets() const
    {
        // Gives path and query as they were sent, in order of arrival, so a comparison with this
        // list checks the parameters, their order and the number of requests at once.
        QStringList out;
        for (const RecordedRequest &request : api.requests())
            out.append(QString::fromLatin1(request.target));
        return out;
    }

    // The one title a list answer of `json` maps to.
    CatalogItem mapped(const Json &mediaJson)
    {
        // Replaces the answer scripted before, so a test may call this in a loop with a new title
        // each time. The row is the one of popular movies, so whatever is mapped comes out as a
        // movie, even with a show's fields.
        api.answer("GET", QStringLiteral("/movies/popular"), ScriptedResponse::json(body(Json::array({mediaJson}))));
        const CatalogPage page = runTask(source.fetchRow(CatalogRowId::popularMovies, 10));
        EXPECT_EQ(page.items.size(), 1);
        // value(0) gives a default item when the list is empty, so the failed size check above is
        // reported and the test doesn't read past the end.
        return page.items.value(0);
    }

    // Declared before the source, which keeps to this client: it has to exist when the source is
    // built and is destroyed after it.
    std::unique_ptr<TraktClient> client = makeClient(session());
    TraktCatalogSource source{*client};
};

TEST_F(TraktCatalogSourceTest, RowsAskTheirCallsAndMapEntriesWithTheRowsKind)
{
    // Rows without a type map with the row's kind; a watchlist row takes the kind of each entry.
    const Json bare = Json::array({Json{{"watchers", 7}, {"movie", media(Json{{"trakt", 1}})}}});
    // The two wrappers are crossed on purpose: the row of trending movies below gets this one,
    // which holds a "show", and the row of trending shows gets the one with a "movie". The
    // expected kinds follow the row, which proves that the key is not what decides.
    const Json bareShow = Json::array({Json{{"watchers", 7}, {"show", media(Json{{"trakt", 1}})}}});
    const Json list = Json::array({media(Json{{"trakt", 1}})});
    // `paged` tells whether the row takes part in paging. It decides both the expected hasMore and
    // the expected total.
    struct Case
    {
        CatalogRowId row;
        QString path;
        ScriptedResponse answer;
        const char *target;
        MediaKind kind;
        bool paged;
    };
    // The answers all carry the headers of page 2 of 3 with 55 entries. The two recommendation
    // rows send no page parameter and must ignore these headers, so they report no further page
    // and no total. The other five report more pages and 55.
    const Case cases[] = {
            {CatalogRowId::watchlist, QStringLiteral("/sync/watchlist"),
             paged(Json::array({showEntry(1, 2)}), 2, 3, 55), "/sync/watchlist?extended=full,images&page=2&limit=12",
             MediaKind::show, true},
            {CatalogRowId::recommendedMovies, QStringLiteral("/recommendations/movies"), paged(list, 2, 3, 55),
             "/recommendations/movies?extended=full,images&limit=12&ignore_collected=false&ignore_watchlisted=true",
             MediaKind::movie, false},
            {CatalogRowId::recommendedShows, QStringLiteral("/recommendations/shows"), paged(list, 2, 3, 55),
             "/recommendations/shows?extended=full,images&limit=12&ignore_collected=false&ignore_watchlisted=true",
             MediaKind::show, false},
            {CatalogRowId::trendingMovies, QStringLiteral("/movies/trending"), paged(bareShow, 2, 3, 55),
             "/movies/trending?extended=full,images&page=2&limit=12", MediaKind::movie, true},
            {CatalogRowId::trendingShows, QStringLiteral("/shows/trending"), paged(bare, 2, 3, 55),
             "/shows/trending?extended=full,images&page=2&limit=12", MediaKind::show, true},
            {CatalogRowId::popularMovies, QStringLiteral("/movies/popular"), paged(list, 2, 3, 55),
             "/movies/popular?extended=full,images&page=2&limit=12", MediaKind::movie, true},
            {CatalogRowId::popularShows, QStringLiteral("/shows/popular"), paged(list, 2, 3, 55),
             "/shows/popular?extended=full,images&page=2&limit=12", MediaKind::show, true},
    };
    // Collects the rows in the order of the table, which is compared with supportedRows()
    // afterwards. A row added to the source needs a case above, in the same place.
    QList<CatalogRowId> served;
    for (const Case &c : cases) {
        served.append(c.row);
        api.answer("GET", c.path, c.answer);
        api.http().clearRequests();
        const CatalogPage page = runTask(source.fetchRow(c.row, 12, 2));
        // The whole target is compared, so a changed limit, page or filter fails here even though
        // the fake would still answer.
        EXPECT_EQ(targets(), QStringList{QLatin1String(c.target)});
        ASSERT_EQ(page.items.size(), 1) << c.target;
        EXPECT_EQ(page.items[0].kind, c.kind) << c.target;
        EXPECT_EQ(page.items[0].source, CatalogSourceId::trakt);
        EXPECT_EQ(page.hasMore, c.paged) << c.target;
        EXPECT_EQ(page.total, c.paged ? std::optional<qint64>(55) : std::nullopt) << c.target;
    }
    EXPECT_EQ(source.supportedRows(), served);

    // The last page has no more.
    api.answer("GET", QStringLiteral("/movies/popular"), paged(list, 3, 3, 55));
    EXPECT_FALSE(runTask(source.fetchRow(CatalogRowId::popularMovies, 12, 3)).hasMore);

    api.http().clearRequests();
    // Goes through the enum itself, so that a new row id has to be either in the table or refused.
    for (const CatalogRowId row : enumValues<CatalogRowId>()) {
        if (served.contains(row))
            continue;
        const std::optional<ArgumentError> refused = errorAs<ArgumentError>(failureOf(source.fetchRow(row, 20)));
        ASSERT_TRUE(refused) << enumName(row).toStdString();
        EXPECT_EQ(refused->message(), QStringLiteral("Trakt does not serve ") + enumName(row));
    }
    // The refused rows came after the clearing above, so an empty list shows they were turned down
    // before the client was used.
    EXPECT_TRUE(api.requests().isEmpty());

    // The client's failures reach the caller.
    api.answer("GET", QStringLiteral("/shows/popular"), ScriptedResponse::json("{}", 503));
    const std::optional<TrackerApiException> failed =
            errorAs<TrackerApiException>(failureOf(source.fetchRow(CatalogRowId::popularShows, 20)));
    // The status is read from this error next, so the test stops if the failure was of another
    // type.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->statusCode(), 503);
}

// A lying Trakt: a row of a hundred thousand films where a few were asked
// for, titles and overviews of a megabyte. The client reads no more than a
// page holds (answer_bounds::kMaxPageEntries), and the page the explore rows
// keep (boundAnsweredPage) holds what the row asked for, its texts cut to
// what a screen shows.
TEST_F(TraktCatalogSourceTest, ALyingServiceRowIsCutToWhatWasAskedForAndItsTextsToTheScreens)
{
    Json films = Json::array();
    // 1 << 20 is 1'048'576 characters, used below for both the title and the overview of the first
    // film. The other films keep the short default title, which keeps the answer from growing
    // beyond reason.
    const std::string longText(1 << 20, 'x');
    for (int i = 0; i < 100'000; ++i)
        films.push_back(media(Json{{"trakt", i + 1}},
                              i == 0 ? Json{{"title", longText}, {"overview", longText}} : Json::object()));
    api.answer("GET", QStringLiteral("/movies/popular"), ScriptedResponse::json(body(films)));
    CatalogPage page = runTask(source.fetchRow(CatalogRowId::popularMovies, 25));
    // The first cut is made on reading: 100'000 entries come in, kMaxPageEntries are left,
    // although the row asked for 25.
    EXPECT_EQ(page.items.size(), answer_bounds::kMaxPageEntries);
    // The second cut works on the page in place: it drops entries beyond the 25 asked for and
    // shortens the texts of the rest. Calling it here stands for what a holder of the page does,
    // since fetchRow() alone leaves more entries than were asked for.
    boundAnsweredPage(page, 25, QStringLiteral("Explore: row popularMovies"));
    ASSERT_EQ(page.items.size(), 25);
    EXPECT_EQ(page.items.first().title.size(), answer_bounds::kMaxNameLength);
    // An overview lost on the way would count as an empty string here and fail the comparison, so
    // the text must be shortened and not dropped.
    EXPECT_EQ(page.items.first().overview.value_or(QString()).size(), answer_bounds::kMaxTextLength);
}

TEST_F(TraktCatalogSourceTest, ListsKeepMoviesAndShowsWithAUsableId)
{
    // A movie, a show and a season on the watchlist give two entries; a row
    // with neither movie nor show, and a title without any usable id, are left out.
    const Json watchlist = Json::array({
            movieEntry(1, "tt0000001"),
            showEntry(2, 81189),
            Json{{"type", "season"}, {"season", {{"number", 1}}}, {"show", media(Json{{"trakt", 2}})}},
            Json{{"type", "episode"}, {"episode", {{"number", 1}}}},
            Json{{"type", "movie"}, {"movie", media(Json::object())}},
            Json{{"listed_at", "2026-01-02T03:04:05.000Z"}, {"show", media(Json{{"slug", "only-a-slug"}})}},
    });
    // Sent without paging headers, which is what the last two expectations on this page rely on.
    api.answer("GET", QStringLiteral("/sync/watchlist"), ScriptedResponse::json(body(watchlist)));
    const CatalogPage page = runTask(source.fetchRow(CatalogRowId::watchlist, 50));
    // Three of six rows remain: the movie, the typed show and the untyped one. The season is left
    // out although it names a show with a good id, the episode has no title object, and the second
    // movie has no ids.
    ASSERT_EQ(page.items.size(), 3);
    EXPECT_EQ(page.items[0].kind, MediaKind::movie);
    EXPECT_EQ(page.items[0].ids.imdb, QStringLiteral("tt0000001"));
    EXPECT_EQ(page.items[1].kind, MediaKind::show);
    EXPECT_EQ(page.items[1].ids.tvdb, 81189);
    // Without a type, a row holding a show is a show.
    EXPECT_EQ(page.items[2].kind, MediaKind::show);
    EXPECT_EQ(page.items[2].ids.slug, QStringLiteral("only-a-slug"));
    // The time of listing comes from the row around the title, not from the title itself.
    EXPECT_EQ(page.items[2].addedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    EXPECT_FALSE(page.hasMore);
    EXPECT_EQ(page.total, std::nullopt);

    // Search trims the query and keeps a hit whose movie has only a slug.
    api.answer("GET", QStringLiteral("/search/movie,show"),
               ScriptedResponse::json(
                       body(Json::array({Json{{"type", "movie"}, {"movie", media(Json{{"slug", "heat-1995"}})}},
                                         Json{{"type", "person"}, {"person", {{"name", "Al"}}}}}))));
    api.http().clearRequests();
    const QList<CatalogItem> hits = runTask(source.search(QStringLiteral("  heat  ")));
    // The spaces around the query are gone, and a search always asks for page 1 with 30 entries.
    // Movies and shows come from a single call.
    EXPECT_EQ(targets(),
              QStringList{QStringLiteral("/search/movie,show?query=heat&extended=full,images&page=1&limit=30")});
    // The person is dropped because it is neither a movie nor a show.
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].ids.slug, QStringLiteral("heat-1995"));
    EXPECT_EQ(hits[0].kind, MediaKind::movie);

    api.http().clearRequests();
    // A query of nothing but blanks is empty after trimming and gives an empty result without a
    // request.
    EXPECT_TRUE(runTask(source.search(QStringLiteral(" \t "))).isEmpty());
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(TraktCatalogSourceTest, ATitleMapsEveryFieldItCarries)
{
    // One title with movie fields and show fields together, since the same mapping serves both.
    // Several members hold an empty, repeated or differently cased value to show how each is
    // cleaned.
    const CatalogItem item = mapped(
            media(Json{{"trakt", 481}, {"slug", "the-matrix-1999"}, {"imdb", "tt0133093"}, {"tmdb", 603}, {"tvdb", 9}},
                  Json{{"title", "The Matrix"},
                       {"year", 1999},
                       {"overview", "Neo."},
                       {"tagline", "Free your mind"},
                       {"original_title", "Matrix"},
                       {"released", "1999-03-31"},
                       {"first_aired", "1999-01-01T00:00:00.000Z"},
                       {"runtime", 136},
                       {"rating", 8.2},
                       {"votes", 41000},
                       {"genres", Json::array({"action", "science-fiction"})},
                       {"certification", "R"},
                       {"trailer", "https://youtube.com/watch?v=abc"},
                       {"comment_count", 12},
                       {"language", "EN"},
                       {"languages", Json::array({"en", "fr"})},
                       {"available_translations", Json::array({"fr", "", "de"})},
                       {"country", "us"},
                       {"favorited_by",
                        Json::array({Json{{"username", "neo"}, {"name", "Neo"}, {"notes", "Watch it"}},
                                     Json{{"username", ""}}})},
                       {"recommended_by", Json::array({Json{{"username", "trinity"}}})},
                       {"status", "ended"},
                       {"network", "HBO"},
                       {"aired_episodes", 10},
                       {"airs", {{"day", "MONDAY"}, {"time", "21:00"}, {"timezone", "America/New_York"}}},
                       {"images",
                        {{"poster", Json::array({"media.trakt.tv/p.jpg"})},
                         {"fanart", Json::array({"media.trakt.tv/f.jpg"})},
                         {"logo", Json::array({"https://media.trakt.tv/l.png"})}}}}));

    EXPECT_EQ(item.source, CatalogSourceId::trakt);
    EXPECT_EQ(item.kind, MediaKind::movie);
    EXPECT_EQ(item.title, QStringLiteral("The Matrix"));
    // The original title has a field of its own and isn't repeated among the alternative titles.
    EXPECT_TRUE(item.altTitles.isEmpty());
    EXPECT_EQ(item.ids,
              (CatalogItemIds{.trakt = 481,
                              .slug = QStringLiteral("the-matrix-1999"),
                              .imdb = QStringLiteral("tt0133093"),
                              .tmdb = 603,
                              .tvdb = 9}));
    EXPECT_EQ(item.year, 1999);
    EXPECT_EQ(item.overview, QStringLiteral("Neo."));
    EXPECT_EQ(item.tagline, QStringLiteral("Free your mind"));
    EXPECT_EQ(item.originalTitle, QStringLiteral("Matrix"));
    // The release date wins over the first air time.
    EXPECT_EQ(item.releaseDate, QDateTime(QDate(1999, 3, 31), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(item.runtimeMinutes, 136);
    EXPECT_EQ(item.rating, 8.2);
    EXPECT_EQ(item.votes, 41000);
    EXPECT_EQ(item.genres, (QStringList{QStringLiteral("action"), QStringLiteral("science-fiction")}));
    EXPECT_EQ(item.certification, QStringLiteral("R"));
    EXPECT_EQ(item.trailerUrl, QStringLiteral("https://youtube.com/watch?v=abc"));
    // Only the comment count was sent, so the other audience figures stay unset and don't become
    // zero.
    EXPECT_EQ(item.audience, (CatalogAudience{.comments = 12}));
    // Built from three members: "language", then "languages", then "available_translations". "EN"
    // is lowered to "en", the repeated "en" and "fr" are skipped and the empty string is dropped,
    // which leaves en, fr, de.
    EXPECT_EQ(item.languages, (QStringList{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de")}));
    // Country codes go the other way and are raised: "us" becomes "US".
    EXPECT_EQ(item.countries, QStringList{QStringLiteral("US")});
    // The list is dereferenced in the next check, so a missing one has to stop the test here.
    ASSERT_TRUE(item.recommenders);
    // Those who favorited the title come first, then those who recommended it, each with the
    // matching reason. The entry with an empty username is dropped.
    EXPECT_EQ(*item.recommenders,
              (QList<CatalogRecommender>{
                      {.username = QStringLiteral("neo"),
                       .name = QStringLiteral("Neo"),
                       .note = QStringLiteral("Watch it"),
                       .reason = CatalogRecommendationReason::favorited},
                      {.username = QStringLiteral("trinity"), .reason = CatalogRecommendationReason::recommended}}));
    EXPECT_EQ(item.airStatus, CatalogAirStatus::ended);
    EXPECT_EQ(item.network, QStringLiteral("HBO"));
    // The count is taken from the aired episodes.
    EXPECT_EQ(item.episodeCount, 10);
    // Weekdays are numbered from Monday as 1, and the name is matched in any case.
    EXPECT_EQ(item.broadcast,
              (CatalogBroadcast{
                      .weekday = 1, .time = QStringLiteral("21:00"), .timezone = QStringLiteral("America/New_York")}));
    EXPECT_EQ(item.posterUrl, QStringLiteral("https://media.trakt.tv/p.jpg"));
    EXPECT_EQ(item.backdropUrl, QStringLiteral("https://media.trakt.tv/f.jpg"));
    EXPECT_EQ(item.logoUrl, QStringLiteral("https://media.trakt.tv/l.png"));
    // A popular title sits in no list, so there is no time of listing to take over.
    EXPECT_EQ(item.addedAt, std::nullopt);

    // A bare title: nothing but its kind, source, empty title and ids.
    const CatalogItem bare = mapped(Json{{"ids", {{"tmdb", 5}}}});
    EXPECT_EQ(bare,
              (CatalogItem{.source = CatalogSourceId::trakt,
                           .kind = MediaKind::movie,
                           .title = QString(),
                           .ids = CatalogItemIds{.tmdb = 5}}));

    // A title listed without ids is still an entry of its own kind.
    const CatalogItem nothing = TraktCatalogSource::toCatalogItem(TraktCatalogMedia{}, MediaKind::movie);
    // With no id at all the last part reads "null". Such titles of the same kind would share this
    // id, which is why the list rows leave them out.
    EXPECT_EQ(nothing.toMediaItem().id(), QStringLiteral("catalog:trakt:movie/null"));
}

TEST_F(TraktCatalogSourceTest, StatusBroadcastAndAddressesAreReadByTheirRules)
{
    struct StatusCase
    {
        const char *status;
        std::optional<CatalogAirStatus> expected;
    };
    // The words are compared exactly as written. "Ended" with a capital and "cancelled" with two l
    // are unknown words and give no status, where a guess could show a wrong one.
    const StatusCase statuses[] = {
            {"returning series", CatalogAirStatus::airing},
            {"continuing", CatalogAirStatus::airing},
            {"ended", CatalogAirStatus::ended},
            {"canceled", CatalogAirStatus::canceled},
            {"in production", CatalogAirStatus::upcoming},
            {"post production", CatalogAirStatus::upcoming},
            {"planned", CatalogAirStatus::upcoming},
            {"upcoming", CatalogAirStatus::upcoming},
            {"pilot", CatalogAirStatus::upcoming},
            {"rumored", CatalogAirStatus::upcoming},
            {"Ended", std::nullopt},
            {"cancelled", std::nullopt},
    };
    for (const StatusCase &c : statuses)
        EXPECT_EQ(mapped(media(Json{{"trakt", 1}}, {{"status", c.status}})).airStatus, c.expected) << c.status;

    struct AirsCase
    {
        const char *name;
        Json airs;
        std::optional<CatalogBroadcast> expected;
    };
    const QString zone = QStringLiteral("Europe/Paris");
    // Day and time are judged apart. "9:00" has four characters and is dropped, yet Friday remains
    // as 5. "Someday" and "24:00" are both unusable, and the timezone left over doesn't make a
    // broadcast by itself. "+1:00" has the right length but a sign where a digit belongs.
    const AirsCase airs[] = {
            {"any case, seconds dropped",
             {{"day", "sUnDaY"}, {"time", "09:30:15"}, {"timezone", "Europe/Paris"}},
             CatalogBroadcast{.weekday = 7, .time = QStringLiteral("09:30"), .timezone = zone}},
            {"a four-character time", {{"day", "Friday"}, {"time", "9:00"}}, CatalogBroadcast{.weekday = 5}},
            {"hour 24", {{"day", "Someday"}, {"time", "24:00"}, {"timezone", "Europe/Paris"}}, std::nullopt},
            {"minute 60", {{"time", "23:60"}}, std::nullopt},
            {"a time alone", {{"time", "00:00"}}, CatalogBroadcast{.time = QStringLiteral("00:00")}},
            {"only a timezone", {{"timezone", "Europe/Paris"}}, std::nullopt},
            {"a sign in the hour", {{"time", "+1:00"}}, std::nullopt},
    };
    for (const AirsCase &c : airs)
        EXPECT_EQ(mapped(media(Json{{"trakt", 1}}, {{"airs", c.airs}})).broadcast, c.expected) << c.name;

    struct DateCase
    {
        Json fields;
        std::optional<QDateTime> expected;
    };
    // An unreadable release date, "soon", gives no date even though a good first air time stands
    // beside it. The presence of "released" decides which member is read, not whether it can be
    // parsed.
    const DateCase dates[] = {
            {{{"first_aired", "2008-01-20T02:00:00.000Z"}},
             QDateTime(QDate(2008, 1, 20), QTime(2, 0), QTimeZone::utc())},
            {{{"released", "soon"}, {"first_aired", "2008-01-20T02:00:00.000Z"}}, std::nullopt},
            {Json::object(), std::nullopt},
    };
    for (const DateCase &c : dates)
        EXPECT_EQ(mapped(media(Json{{"trakt", 1}}, c.fields)).releaseDate, c.expected) << c.fields.dump();

    // A trailer is kept only as a web address.
    struct TrailerCase
    {
        const char *trailer;
        std::optional<QString> expected;
    };
    // Only the scheme is looked at. Plain http is kept as it is and not raised to https, while
    // file, javascript and the app's own scheme are dropped, so a service's answer can't hand the
    // app such an address to open.
    const TrailerCase trailers[] = {
            {"file:///etc/passwd", std::nullopt},
            {"zorvan://play", std::nullopt},
            {"javascript:alert(1)", std::nullopt},
            {"http://youtube.com/watch?v=a", QStringLiteral("http://youtube.com/watch?v=a")},
    };
    for (const TrailerCase &c : trailers)
        EXPECT_EQ(mapped(media(Json{{"trakt", 1}}, {{"trailer", c.trailer}})).trailerUrl, c.expected) << c.trailer;

    // Watchers alone make an audience; an empty country gives no countries.
    const CatalogItem trending = [&] {
        // Uses the trending row, as the number of watchers stands in the row around the title and
        // a popular title has no such row.
        api.answer("GET", QStringLiteral("/shows/trending"),
                   ScriptedResponse::json(body(Json::array(
                           {Json{{"watchers", 40}, {"show", media(Json{{"trakt", 1}}, {{"country", ""}})}}}))));
        return runTask(source.fetchRow(CatalogRowId::trendingShows, 10)).items.value(0);
    }();
    EXPECT_EQ(trending.audience, (CatalogAudience{.watchingNow = 40}));
    // An empty code counts as no country: the field stays unset and doesn't hold a list with one
    // empty string.
    EXPECT_EQ(trending.countries, std::nullopt);
    EXPECT_EQ(trending.languages, std::nullopt);
    EXPECT_EQ(trending.recommenders, std::nullopt);
}

Json castEntry(const QString &name, Json extra = Json::object())
{
    Json out{{"person", {{"name", name.toStdString()}}}};
    // The update is not a deep one: a "person" in `extra` replaces the whole object, so a caller
    // who adds images must repeat the name.
    out.update(extra);
    return out;
}

Json castList(int count, const char *prefix)
{
    Json out = Json::array();
    // Numbered from 1, so the number in the last name kept equals how many were kept from that
    // list.
    for (int i = 1; i <= count; ++i)
        out.push_back(castEntry(QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i)));
    return out;
}

TEST_F(TraktCatalogSourceTest, ADetailAsksPeopleAndRelatedTitlesTogether)
{
    // Has one entry for each rule: a cast member without a name, an empty character, a person with
    // two roles, a name repeated in another case, jobs given as one word or as a list, and jobs
    // that earn no credit.
    const Json people{
            {"cast",
             Json::array({castEntry(QStringLiteral("Bryan Cranston"),
                                    {{"characters", Json::array({"Walter White", "", "Heisenberg"})},
                                     {"episode_count", 62},
                                     {"person",
                                      {{"name", "Bryan Cranston"},
                                       {"images", {{"headshot", Json::array({"media.trakt.tv/h.jpg"})}}}}}}),
                          castEntry(QString()), castEntry(QStringLiteral("Aaron Paul"), {{"episode_count", 62}}),
                          castEntry(QStringLiteral("Extra"))})},
            {"crew",
             {{"directing",
               Json::array({castEntry(QStringLiteral("Vince Gilligan"), {{"job", "Director"}}),
                            castEntry(QStringLiteral("Michelle MacLaren"), {{"jobs", Json::array({"CO-DIRECTOR"})}})})},
              {"writing",
               Json::array({castEntry(QStringLiteral("Vince Gilligan"), {{"job", "Screenplay"}}),
                            castEntry(QStringLiteral("Peter Gould"), {{"job", "Story Editor"}})})},
              {"production",
               Json::array({castEntry(QStringLiteral("Mark Johnson"), {{"job", "Executive Producer"}}),
                            castEntry(QStringLiteral("mark johnson"), {{"job", "Producer"}}),
                            castEntry(QStringLiteral("Stewart Lyons"), {{"jobs", Json::array({"Line Producer"})}}),
                            castEntry(QStringLiteral("Someone"), {{"job", "Production Design"}})})}}}};
    api.answer("GET", QStringLiteral("/shows/1388/people"), ScriptedResponse::json(body(people)));
    // The second related title has no ids and must not become a recommendation.
    api.answer("GET", QStringLiteral("/shows/1388/related"),
               ScriptedResponse::json(body(Json::array({media(Json{{"trakt", 2}}), media(Json::object())}))));

    // Has both a Trakt id and a slug. The paths expected below show that the Trakt id is
    // preferred.
    const CatalogItem item{.source = CatalogSourceId::trakt,
                           .kind = MediaKind::show,
                           .title = QStringLiteral("Breaking Bad"),
                           .ids = CatalogItemIds{.trakt = 1388, .slug = QStringLiteral("breaking-bad")}};
    const CatalogDetail detail = runTask(source.fetchDetail(item));

    QStringList paths;
    for (const RecordedRequest &request : api.requests())
        paths.append(request.path);
    // The two calls run together and may arrive in either order, so the paths are sorted before
    // they are compared.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/shows/1388/people"), QStringLiteral("/shows/1388/related")}));

    EXPECT_EQ(detail.item.title, QStringLiteral("Breaking Bad"));
    EXPECT_EQ(detail.item.ids, item.ids);
    // Names are repeated only across roles: Vince Gilligan is both director and writer, but "mark
    // johnson" is the same producer as "Mark Johnson" and counts once. "CO-DIRECTOR" and "Line
    // Producer" are accepted, while "Story Editor" and "Production Design" give no credit.
    EXPECT_EQ(detail.item.credits,
              (QList<CatalogCredit>{{QStringLiteral("Vince Gilligan"), CatalogCreditRole::director},
                                    {QStringLiteral("Michelle MacLaren"), CatalogCreditRole::director},
                                    {QStringLiteral("Vince Gilligan"), CatalogCreditRole::writer},
                                    {QStringLiteral("Mark Johnson"), CatalogCreditRole::producer},
                                    {QStringLiteral("Stewart Lyons"), CatalogCreditRole::producer}}));
    // The second line joins the characters with commas, skipping the empty one, and then the
    // episode count after a dot. Aaron Paul has no character, so his line starts with the count
    // and no dot. "Extra" has neither, so the line stays unset.
    EXPECT_EQ(detail.cast,
              (QList<CatalogCastMember>{{.name = QStringLiteral("Bryan Cranston"),
                                         .secondary = QStringLiteral("Walter White, Heisenberg \u00B7 62 eps"),
                                         .imageUrl = QStringLiteral("https://media.trakt.tv/h.jpg")},
                                        {.name = QStringLiteral("Aaron Paul"), .secondary = QStringLiteral("62 eps")},
                                        {.name = QStringLiteral("Extra")}}));
    // Related titles carry no type, so they take the kind of the title they were asked for.
    ASSERT_EQ(detail.recommendations.size(), 1);
    EXPECT_EQ(detail.recommendations[0].kind, MediaKind::show);
    EXPECT_EQ(detail.recommendations[0].ids.trakt, 2);
    EXPECT_TRUE(detail.relations.isEmpty());
}

TEST_F(TraktCatalogSourceTest, TheCastHoldsTwentyMembersCastFirst)
{
    // castFrom() is a static method and gets its wording, such as the "eps" after a count, from
    // the translations passed in. No client or request is involved.
    const i18n::LocaleSettings texts;
    struct Case
    {
        int cast;
        int guests;
        int expectedCast;
        int expectedGuests;
    };
    // The limit of twenty is filled from the cast first: 30 members take all of it, 15 leave room
    // for five of the ten guests, and with no cast the three guests stand alone.
    for (const Case c : {Case{30, 0, 20, 0}, Case{15, 10, 15, 5}, Case{0, 3, 0, 3}}) {
        TraktPeople people;
        // Both lists are read through the parser's "cast" member. The guests are then moved to
        // their own field, so the two hold entries of the same form.
        people.cast = TraktPeople::fromJson(DecodedJson::parse(body(Json{{"cast", castList(c.cast, "Cast")}}))).cast;
        people.guestStars =
                TraktPeople::fromJson(DecodedJson::parse(body(Json{{"cast", castList(c.guests, "Guest")}}))).cast;
        const QList<CatalogCastMember> cast = TraktCatalogSource::castFrom(people, texts.currentTranslations());
        int casts = 0;
        int guests = 0;
        for (const CatalogCastMember &member : cast)
            ++(member.name.startsWith(u"Cast") ? casts : guests);
        EXPECT_EQ(casts, c.expectedCast) << c.cast << "+" << c.guests;
        EXPECT_EQ(guests, c.expectedGuests) << c.cast << "+" << c.guests;
        // The members kept are the first ones of each list.
        const int lastNumber = c.expectedGuests ? c.expectedGuests : c.expectedCast;
        // An empty list would have no last member to look at. With 15 cast members and 10 guests
        // the last one is "Guest 5".
        ASSERT_FALSE(cast.isEmpty());
        // The space in front of the number keeps "Guest 15" from passing for "Guest 5".
        EXPECT_TRUE(cast.last().name.endsWith(u' ' + QString::number(lastNumber))) << cast.last().name.toStdString();
    }
    // No people at all, as after a failed call, gives an empty cast and not an error.
    EXPECT_TRUE(TraktCatalogSource::castFrom(std::nullopt, texts.currentTranslations()).isEmpty());
}

TEST_F(TraktCatalogSourceTest, ADetailDegradesWithoutFailingAndNeedsAnId)
{
    // A movie is asked by its slug when it has no Trakt id; a failed people
    // call is logged and leaves cast and credits empty.
    api.answer("GET", QStringLiteral("/movies/heat-1995/people"), ScriptedResponse::json("{}", 500));
    api.answer("GET", QStringLiteral("/movies/heat-1995/related"),
               ScriptedResponse::json(body(Json::array({media(Json{{"trakt", 3}})}))));
    // Has a slug and an IMDb id but no Trakt id, and the slug is what goes into the paths scripted
    // above.
    const CatalogItem heat{
            .source = CatalogSourceId::trakt,
            .kind = MediaKind::movie,
            .title = QStringLiteral("Heat"),
            .ids = CatalogItemIds{.slug = QStringLiteral("heat-1995"), .imdb = QStringLiteral("tt0113277")}};
    const CatalogDetail degraded = runTask(source.fetchDetail(heat));
    // The item equals the one passed in, so its credits are still unset and weren't turned into an
    // empty list.
    EXPECT_EQ(degraded.item, heat);
    EXPECT_TRUE(degraded.cast.isEmpty());
    // The related titles arrived although the people call failed: each half of the detail stands
    // on its own.
    ASSERT_EQ(degraded.recommendations.size(), 1);
    EXPECT_EQ(degraded.recommendations[0].kind, MediaKind::movie);
    // The log names the title by its IMDb id, though the request was made with the slug.
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: catalog people load failed for movie/imdb:tt0113277")));

    // Both failing: the entry as it was, nothing else.
    api.answer("GET", QStringLiteral("/movies/tt0113277/people"), ScriptedResponse::closeConnection());
    api.answer("GET", QStringLiteral("/movies/tt0113277/related"), ScriptedResponse::json("{}", 404));
    CatalogItem byImdb = heat;
    // With the slug gone, the IMDb id is next in line, which completes the order Trakt id, slug,
    // IMDb id.
    byImdb.ids.slug.reset();
    EXPECT_EQ(runTask(source.fetchDetail(byImdb)), (CatalogDetail{byImdb, {}, {}, {}}));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: catalog related load failed for movie/imdb:tt0113277")));

    api.http().clearRequests();
    // TMDB and TVDB ids can't stand in the path of a title, so an item with only these two has no
    // detail to ask for.
    const CatalogItem noId{.source = CatalogSourceId::trakt,
                           .kind = MediaKind::movie,
                           .title = QStringLiteral("Nothing"),
                           .ids = CatalogItemIds{.tmdb = 5, .tvdb = 6}};
    EXPECT_EQ(runTask(source.fetchDetail(noId)), (CatalogDetail{noId, {}, {}, {}}));
    // The test ends with no request sent, so an unusable id costs no failing call.
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(TraktCatalogSourceTest, ALibraryItemIsPlacedByItsImdbTmdbAndTvdbIds)
{
    struct Case
    {
        ExternalIds external;
        std::optional<CatalogItemIds> expected;
    };
    // Ids are text in the library and partly numbers here. "x" is no number and is dropped, and as
    // nothing else is left the item can't be placed. An AniDB id is ignored: beside a TVDB id it
    // changes nothing, alone it gives nullopt.
    const Case cases[] = {
            {ExternalIds{.imdb = QStringLiteral("tt1"), .tmdb = QStringLiteral("2"), .tvdb = QStringLiteral("3")},
             CatalogItemIds{.imdb = QStringLiteral("tt1"), .tmdb = 2, .tvdb = 3}},
            {ExternalIds{.tvdb = QStringLiteral("3"), .anidb = QStringLiteral("4")}, CatalogItemIds{.tvdb = 3}},
            {ExternalIds{.anidb = QStringLiteral("4")}, std::nullopt},
            {ExternalIds{.tmdb = QStringLiteral("x")}, std::nullopt},
            {ExternalIds{}, std::nullopt},
    };
    for (const Case &c : cases) {
        // The kind plays no part in this, so a season is placed by the same ids as a movie.
        for (const MediaKind kind : {MediaKind::movie, MediaKind::season})
            EXPECT_EQ(runTask(source.resolveItemIds(kind, c.external)), c.expected);
    }
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(TraktCatalogSourceTest, TheWatchlistSnapshotStopsAtFourPages)
{
    // Every page reports more: pages 1 to 4 are read, and the truncation is logged.
    for (int page = 1; page <= 4; ++page)
        api.http().enqueue(
                "GET", QStringLiteral("/sync/watchlist"),
                paged(Json::array({movieEntry(page, "tt0000001"), showEntry(100 + page, 81189)}), page, 9, 2000));
    // Before the first load the answer is "unknown", not false.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.trakt = 1}), std::nullopt);
    int changes = 0;
    QObject::connect(&source.watchlistChanges(), &WatchlistChangeNotifier::changed, [&] { ++changes; });
    runTask(source.ensureWatchlistLoaded());

    // Exactly four requests of 250 entries each, although the headers promise nine pages. The
    // limit bounds how long a very large watchlist can keep the load busy.
    EXPECT_EQ(targets(),
              (QStringList{QStringLiteral("/sync/watchlist?extended=full,images&page=1&limit=250"),
                           QStringLiteral("/sync/watchlist?extended=full,images&page=2&limit=250"),
                           QStringLiteral("/sync/watchlist?extended=full,images&page=3&limit=250"),
                           QStringLiteral("/sync/watchlist?extended=full,images&page=4&limit=250")}));
    // The shared IMDb and TVDB keys count once: 4 Trakt movie keys, 4 Trakt show keys, 2 shared.
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Trakt: watchlist snapshot truncated at 10 keys (4 pages)")));
    // One announcement for the finished snapshot, not one for each page.
    EXPECT_EQ(changes, 1);
    // Trakt id 4 was on the fourth page, so the last page read still counts in full.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.trakt = 4}), true);
    // An id that isn't in the snapshot gives false even when the snapshot was cut short. Entries
    // beyond the fourth page therefore read as not listed.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.trakt = 5}), false);
    // Keys carry the kind: a show with a movie's Trakt id is not on it.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::show, CatalogItemIds{.trakt = 4}), false);
    EXPECT_EQ(source.isOnWatchlist(MediaKind::show, CatalogItemIds{.tvdb = 81189}), true);
}

TEST_F(TraktCatalogSourceTest, WatchlistChangesSendTheIdsUnderTheKindsList)
{
    // The show is listed with three ids, each of which must find it. The season has no show beside
    // it and adds nothing to the snapshot.
    api.answer("GET", QStringLiteral("/sync/watchlist"),
               ScriptedResponse::json(body(Json::array(
                       {Json{{"type", "show"},
                             {"show", media(Json{{"trakt", 1388}, {"slug", "breaking-bad"}, {"tvdb", 81189}})}},
                        Json{{"type", "season"}, {"season", {{"ids", {{"trakt", 9}}}}}}}))));
    runTask(source.ensureWatchlistLoaded());
    // The later checks expect false, which would prove nothing if the entry hadn't been found to
    // begin with.
    ASSERT_EQ(source.isOnWatchlist(MediaKind::show, CatalogItemIds{.slug = QStringLiteral("breaking-bad")}), true);

    // Removing by one id removes the whole entry and sends that one id.
    runTask(source.removeFromWatchlist(MediaKind::show, CatalogItemIds{.tvdb = 81189}));
    const QList<RecordedRequest> removes = api.requestsTo(QStringLiteral("/sync/watchlist/remove"));
    ASSERT_EQ(removes.size(), 1);
    // Sends the TVDB id alone, under "shows". The Trakt id and the slug known from the snapshot
    // are not added.
    EXPECT_EQ(parseJson(removes[0].body), (Json{{"shows", Json::array({Json{{"ids", {{"tvdb", 81189}}}}})}}));
    // The removal named one id, but the entry must be gone under all three it was listed with;
    // otherwise it would still seem to be on the list when asked by another.
    for (const CatalogItemIds &ids :
         {CatalogItemIds{.trakt = 1388}, CatalogItemIds{.slug = QStringLiteral("breaking-bad")},
          CatalogItemIds{.tvdb = 81189}})
        EXPECT_EQ(source.isOnWatchlist(MediaKind::show, ids), false);

    // An add sends every id in Trakt's order under "movies".
    const CatalogItemIds matrix{.trakt = 481,
                                .slug = QStringLiteral("the-matrix-1999"),
                                .mal = 7,
                                .imdb = QStringLiteral("tt0133093"),
                                .tmdb = 603};
    runTask(source.addToWatchlist(MediaKind::movie, matrix));
    // The snapshot was read with a GET on this same path, so the list holds that request too and
    // the add is the last one.
    const QList<RecordedRequest> adds = api.requestsTo(QStringLiteral("/sync/watchlist"));
    ASSERT_EQ(adds.last().method, "POST");
    // Compares the raw bytes, so the order of the ids counts here. The MAL id of the entry is
    // missing because it isn't sent.
    EXPECT_EQ(adds.last().body,
              R"({"movies":[{"ids":{"trakt":481,"slug":"the-matrix-1999","imdb":"tt0133093","tmdb":603}}]})");
    // Known at once by the TMDB id, with no new read of the watchlist.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, CatalogItemIds{.tmdb = 603}), true);

    // A refused add is undone and its error reaches the caller; 204 is a refusal too.
    int changes = 0;
    // Connected only now, so the load, the removal and the add before it aren't counted.
    QObject::connect(&source.watchlistChanges(), &WatchlistChangeNotifier::changed, [&] { ++changes; });
    api.answer("POST", QStringLiteral("/sync/watchlist"), ScriptedResponse::withStatus(204));
    const std::optional<TrackerApiException> refused = errorAs<TrackerApiException>(
            failureOf(source.addToWatchlist(MediaKind::show, CatalogItemIds{.imdb = QStringLiteral("tt0903747")})));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->statusCode(), 204);
    // Two announcements for the one refused add: the entry is put on the list before the answer
    // comes and taken off again when it is refused.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(source.isOnWatchlist(MediaKind::show, CatalogItemIds{.imdb = QStringLiteral("tt0903747")}), false);

    // Once disposed nothing is announced; the client stays open and the change still goes out.
    source.dispose();
    api.answer("POST", QStringLiteral("/sync/watchlist"), ScriptedResponse::json("{}", 201));
    runTask(source.addToWatchlist(MediaKind::show, CatalogItemIds{.imdb = QStringLiteral("tt0903747")}));
    // Still the two from the refused add, although this change succeeded.
    EXPECT_EQ(changes, 2);
    // `adds` was taken before the refused call, so the two requests more are the refused add and
    // the one sent after dispose().
    EXPECT_EQ(api.requestsTo(QStringLiteral("/sync/watchlist")).size(), adds.size() + 2);
}

} // namespace zorvan::test::trakt_catalog_source_tests
