// The Seerr server as a catalogue source, against the loopback Seerr API:
// its rows and search, the list and detail mappings, the server state of an
// entry, the detail fetch and its degraded answers, and the permission test.

#include "app/catalog/services/seerr_catalog_source.h"
#include "app/media/items/external_ids.h"
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/utils/errors.h"
#include "tests/app/seerr/services/seerr_test_fixture.h"

#include <gtest/gtest.h>

#include <functional>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::seerr_catalog_source_tests {

// The address the source is expected to build from the poster path "/p.jpg". The list mapping test
// compares against it, and the detail fetch test uses it as a poster already known from a list.
const QString kPoster = QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/p.jpg");

// Turns a JSON literal into text and decodes it again, so the mappers get the JsonValue their
// fromJson functions take rather than the type the literals are written in.
JsonValue parse(const Json &json)
{
    return DecodedJson::parse(QByteArray::fromStdString(json.dump()));
}

// The argument is a copy, so the defaults filled in here do not reach the caller's literal. A test
// that gives no id therefore expects .tmdb = 603, and one that gives no mediaType gets a film.
SeerrMedia media(Json json)
{
    // Tests for the key, not its value: an id or mediaType that is present stays as given.
    if (!json.contains("id"))
        json["id"] = 603;
    if (!json.contains("mediaType"))
        json["mediaType"] = "movie";
    return SeerrMedia::fromJson(parse(json));
}

SeerrDetails details(const Json &json)
{
    return SeerrDetails::fromJson(parse(json));
}

// Wraps results in the envelope of a paged answer, by default the single page 1 of 1.
Json page(Json results, Json extra = Json::object())
{
    Json out{{"page", 1}, {"totalPages", 1}, {"results", std::move(results)}};
    // Keys in extra replace the defaults and new ones are added: {"page", 3}, {"totalPages", 4},
    // {"totalResults", 61} makes page 3 of 4 with a total.
    out.update(extra);
    return out;
}

// Numbering starts at 1 for both id and title, so the twentieth entry is "Title 20". The detail
// fetch test relies on that to see where a longer list is cut.
Json entries(int count, const char *type = "movie")
{
    Json out = Json::array();
    for (int i = 1; i <= count; ++i)
        out.push_back(Json{{"id", i}, {"mediaType", type}, {"title", "Title " + std::to_string(i)}});
    return out;
}

// Puts a real client and source in front of the fake API that the base fixture provides. Tests set
// answers on api, run a task of the source, and check both the mapped result and the requests
// recorded. The members build on one another, so their order of declaration matters.
class SeerrCatalogSourceTest : public SeerrFixture
{
protected:
    // Dereferences the pointer without a check, so neither this nor setPermissions may be called
    // once a test has reset m_client.
    SeerrClient &client() { return *m_client; }

    // The recorded request targets, path and query together, in the order the API recorded them.
    // Tests call clearRequests first when they want to see the targets of one step alone.
    QStringList targets() const
    {
        QStringList out;
        for (const RecordedRequest &request : api.requests())
            out.append(QString::fromLatin1(request.target));
        return out;
    }

    // Changes one field in a copy of the client's current session and hands the whole session
    // back, so the rest of the login stays as the fixture set it up.
    void setPermissions(qint64 permissions)
    {
        SeerrSession session = client().session();
        session.permissions = permissions;
        client().updateSession(session);
    }

    SeerrAuthService auth{environment()};
    // Owned through a pointer so that a test can destroy the client while the source still exists.
    // The first two callbacks do nothing and the last one answers with no string.
    std::unique_ptr<SeerrClient> m_client = std::make_unique<SeerrClient>(
            api.session(), auth,
            SeerrClientCallbacks{[] {}, [](const SeerrSession &) {},
                                 []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
    // Must stay below m_client: members are initialised in order of declaration, and this one
    // dereferences the pointer. On teardown the source goes first, then the client, then auth.
    SeerrCatalogSource source{*m_client};
};

TEST_F(SeerrCatalogSourceTest, RowsAskTheirListsAndMapThePage)
{
    // Three results go in and two items are expected. The middle one has a blank title and an
    // empty name, which leaves nothing to show, so it is dropped and "Series" moves up to index 1.
    const Json results = Json::array({Json{{"id", 1}, {"mediaType", "movie"}, {"title", "Film"}},
                                      Json{{"id", 2}, {"mediaType", "tv"}, {"title", " "}, {"name", ""}},
                                      Json{{"id", 3}, {"mediaType", "tv"}, {"name", "Series"}}});
    // One body serves the five lists, so a wrong path shows up in the recorded target and not in
    // the items.
    for (const char *path : {"/discover/trending", "/discover/movies", "/discover/tv", "/discover/movies/upcoming",
                             "/discover/tv/upcoming"})
        api.answer("GET", QString::fromLatin1(path),
                   FakeSeerrApi::jsonAnswer(page(results, {{"page", 3}, {"totalPages", 4}, {"totalResults", 61}})));

    // Pairs each served row with its exact target. The language parameter is expected on trending
    // and on the two upcoming lists, but not on the popular ones.
    const std::pair<CatalogRowId, const char *> rows[] = {
            {CatalogRowId::trending, "/api/v1/discover/trending?page=3&language=en"},
            {CatalogRowId::popularMovies, "/api/v1/discover/movies?page=3"},
            {CatalogRowId::popularShows, "/api/v1/discover/tv?page=3"},
            {CatalogRowId::upcomingMovies, "/api/v1/discover/movies/upcoming?page=3&language=en"},
            {CatalogRowId::upcomingShows, "/api/v1/discover/tv/upcoming?page=3&language=en"},
    };
    // Collects the rows in table order and is later compared with supportedRows() as a list, so
    // the order of the table above is part of the check.
    QList<CatalogRowId> served;
    for (const auto &[row, target] : rows) {
        served.append(row);
        api.clearRequests();
        // The last argument becomes page=3 in the target, while the 7 appears in no target and
        // does not change the two items returned.
        const CatalogPage answer = runTask(source.fetchRow(row, 7, 3));
        EXPECT_EQ(targets(), QStringList{QLatin1String(target)});
        ASSERT_EQ(answer.items.size(), 2) << target;
        EXPECT_EQ(answer.items[0].title, QStringLiteral("Film"));
        EXPECT_EQ(answer.items[0].kind, MediaKind::movie);
        EXPECT_EQ(answer.items[1].title, QStringLiteral("Series"));
        EXPECT_EQ(answer.items[1].kind, MediaKind::show);
        // The answer says page 3 of 4, so one more page remains. The total of 61 is passed on from
        // the server and is not a count of the mapped items.
        EXPECT_TRUE(answer.hasMore);
        EXPECT_EQ(answer.total, 61);
    }
    EXPECT_EQ(source.supportedRows(), served);

    api.clearRequests();
    // Walks the whole enum instead of a list of refused rows, so a row added later must either be
    // put in the table above or be refused with this message.
    for (const CatalogRowId row : enumValues<CatalogRowId>()) {
        if (served.contains(row))
            continue;
        const std::optional<ArgumentError> refused = failsWith<ArgumentError>(source.fetchRow(row, 20));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message(), QStringLiteral("Seerr does not serve ") + enumName(row));
    }
    // The requests were cleared before the loop, so an empty record proves that unsupported rows
    // are refused before anything is sent.
    EXPECT_TRUE(api.requests().isEmpty());
    EXPECT_EQ(failsWith<ArgumentError>(source.fetchRow(CatalogRowId::watchlist, 20))->message(),
              QStringLiteral("Seerr does not serve watchlist"));

    // The client's failures reach the caller.
    api.answerNext("GET", QStringLiteral("/discover/tv"), FakeSeerrApi::jsonAnswer(Json{{"message", "Down"}}, 503));
    // The 503 answer takes the place of the standing one for a single request. The source must let
    // the client's exception through rather than return an empty page.
    EXPECT_TRUE(failsWith<SeerrApiException>(source.fetchRow(CatalogRowId::popularShows, 20)));
}

TEST_F(SeerrCatalogSourceTest, SearchReadsTheFirstPageOfATrimmedQuery)
{
    // Of the three results one survives: the person is neither film nor series, and the film with
    // id 7 has no title. The answer claims nine pages, yet a search is expected to send one
    // request, for page 1.
    api.answer("GET", QStringLiteral("/search"),
               FakeSeerrApi::jsonAnswer(page(Json::array({Json{{"id", 5}, {"mediaType", "person"}, {"name", "P"}},
                                                          Json{{"id", 6}, {"mediaType", "tv"}, {"name", "Found"}},
                                                          Json{{"id", 7}, {"mediaType", "movie"}}}),
                                             {{"totalPages", 9}})));
    // Spaces and a tab trim down to nothing, which gives an empty result without a request. This
    // has to run before the real search, as the check on the next line expects no requests so far.
    EXPECT_TRUE(runTask(source.search(QStringLiteral("  \t "))).isEmpty());
    EXPECT_TRUE(api.requests().isEmpty());

    const QList<CatalogItem> found = runTask(source.search(QStringLiteral(" dune ")));
    EXPECT_EQ(targets(), QStringList{QStringLiteral("/api/v1/search?query=dune&page=1&language=en")});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].title, QStringLiteral("Found"));
    EXPECT_EQ(found[0].ids, (CatalogItemIds{.tmdb = 6}));
}

TEST_F(SeerrCatalogSourceTest, ListEntryMapping)
{
    // No id or mediaType is given, so media() supplies 603 and "movie". Most strings carry padding
    // or odd case on purpose, to show that the mapping cleans them.
    const CatalogItem movie = source.toCatalogItem(media(Json{
            {"title", " Arrival "},
            {"originalTitle", "Arrival"},
            {"overview", "  Words.  "},
            {"voteAverage", 7.9},
            {"voteCount", 1200},
            {"posterPath", "/p.jpg"},
            {"backdropPath", "/b.jpg"},
            {"releaseDate", "2016-11-10"},
            {"originalLanguage", " EN "},
            {"originCountry", Json::array({"us", " ", "Japan", "XX", "US"})},
            {"adult", false},
    }));
    EXPECT_EQ(movie.source, CatalogSourceId::seerr);
    EXPECT_EQ(movie.kind, MediaKind::movie);
    EXPECT_EQ(movie.title, QStringLiteral("Arrival"));
    // The original title equals the trimmed title, so it adds nothing: it is expected neither here
    // nor in originalTitle below.
    EXPECT_TRUE(movie.altTitles.isEmpty());
    EXPECT_EQ(movie.year, 2016);
    EXPECT_EQ(movie.overview, QStringLiteral("Words."));
    EXPECT_EQ(movie.rating, 7.9);
    EXPECT_EQ(movie.votes, 1200);
    EXPECT_EQ(movie.ids, (CatalogItemIds{.tmdb = 603}));
    EXPECT_EQ(movie.posterUrl, kPoster);
    EXPECT_EQ(movie.posterVariants->size(), 7u);
    // Variants are keyed by width in pixels. The key 600 holds the cropped size that posterUrl
    // also uses, and for backdrops the widest key, 1920, holds the same address as backdropUrl.
    EXPECT_EQ(movie.posterVariants->at(342), QStringLiteral("https://image.tmdb.org/t/p/w342/p.jpg"));
    EXPECT_EQ(movie.posterVariants->at(600), kPoster);
    EXPECT_EQ(movie.backdropUrl, QStringLiteral("https://image.tmdb.org/t/p/w1920_and_h800_multi_faces/b.jpg"));
    EXPECT_EQ(movie.backdropVariants,
              (std::map<int, QString>{
                      {300, QStringLiteral("https://image.tmdb.org/t/p/w300/b.jpg")},
                      {780, QStringLiteral("https://image.tmdb.org/t/p/w780/b.jpg")},
                      {1280, QStringLiteral("https://image.tmdb.org/t/p/w1280/b.jpg")},
                      {1920, QStringLiteral("https://image.tmdb.org/t/p/w1920_and_h800_multi_faces/b.jpg")}}));
    EXPECT_EQ(movie.releaseDate, QDate(2016, 11, 10).startOfDay());
    EXPECT_EQ(movie.originalTitle, std::nullopt);
    EXPECT_EQ(movie.languages, QStringList{QStringLiteral("en")});
    // Traced through the input: "us" is upper-cased, the blank is dropped, the name "Japan"
    // becomes its code, the unknown "XX" is kept as it is, and the second "US" is a duplicate. The
    // order of first appearance is kept.
    EXPECT_EQ(movie.countries, (QStringList{QStringLiteral("US"), QStringLiteral("JP"), QStringLiteral("XX")}));
    EXPECT_EQ(movie.isAdult, false);
    EXPECT_EQ(movie.serverState, std::nullopt);

    const CatalogItem show = source.toCatalogItem(media(Json{{"mediaType", "tv"},
                                                             {"name", "Dark"},
                                                             {"originalName", " Dunkel "},
                                                             {"firstAirDate", "2017-12-01"},
                                                             {"adult", true},
                                                             {"posterPath", ""},
                                                             {"originCountry", Json::array({" "})}}));
    EXPECT_EQ(show.kind, MediaKind::show);
    EXPECT_EQ(show.ids, (CatalogItemIds{.tmdb = 603}));
    // The input says adult is true, but the flag is read for films alone, so a series reports it
    // as unknown rather than true or false.
    EXPECT_EQ(show.isAdult, std::nullopt);
    EXPECT_EQ(show.year, 2017);
    EXPECT_EQ(show.releaseDate, QDate(2017, 12, 1).startOfDay());
    // Unlike the film above, this original name differs from the title once trimmed, so it is
    // kept.
    EXPECT_EQ(show.originalTitle, QStringLiteral("Dunkel"));
    EXPECT_EQ(show.posterUrl, std::nullopt);
    // An empty path gives no variants at all, not an empty map. The same holds for the countries
    // below, where a list with nothing but a blank entry becomes nullopt.
    EXPECT_EQ(show.posterVariants, std::nullopt);
    EXPECT_EQ(show.countries, std::nullopt);
    EXPECT_EQ(show.languages, std::nullopt);

    // A blank original title is none; an empty release date does not fall
    // back to the first air date.
    const CatalogItem partial = source.toCatalogItem(
            media(Json{{"title", "A"}, {"originalTitle", "  "}, {"releaseDate", ""}, {"firstAirDate", "1999-01-01"}}));
    EXPECT_EQ(partial.originalTitle, std::nullopt);
    EXPECT_EQ(partial.releaseDate, std::nullopt);
    // The year follows the release date, so the 1999 of the first air date must not turn up here
    // either.
    EXPECT_EQ(partial.year, std::nullopt);
}

TEST_F(SeerrCatalogSourceTest, ImageHostIsASetting)
{
    // The host is given with a trailing slash, and the expected address still has a single slash
    // before "t".
    SeerrCatalogSource own(client(), QUrl(QStringLiteral("https://images.example.org/")));
    EXPECT_EQ(own.tmdbImageUrl(QStringLiteral("/x.png"), u"w92"),
              QStringLiteral("https://images.example.org/t/p/w92/x.png"));
    // Only an https host is taken.
    SeerrCatalogSource plain(client(), QUrl(QStringLiteral("http://images.example.org")));
    EXPECT_EQ(plain.tmdbImageUrl(QStringLiteral("/x.png"), u"w92"),
              QStringLiteral("https://image.tmdb.org/t/p/w92/x.png"));
    // Both forms of a missing path, nullopt and a null string, give nullopt instead of an address
    // that ends at the size.
    EXPECT_EQ(source.tmdbImageUrl(std::nullopt, u"w92"), std::nullopt);
    EXPECT_EQ(source.tmdbBackdropVariants(QString()), std::nullopt);
}

TEST_F(SeerrCatalogSourceTest, ServerStateOfAnEntry)
{
    // Sends mediaInfo through the full list mapping, so the cases test what a caller of
    // toCatalogItem sees. A nullptr becomes a JSON null.
    const auto state = [&](const Json &mediaInfo) {
        return source.toCatalogItem(media(Json{{"title", "T"}, {"mediaInfo", mediaInfo}})).serverState;
    };
    // Without the second argument the is4k key is left out entirely. The cases below expect such a
    // request to count as a standard one, just like an explicit false.
    const auto request = [](int status, std::optional<bool> is4k = std::nullopt) {
        Json out{{"id", 1}, {"status", status}};
        if (is4k)
            out["is4k"] = *is4k;
        return out;
    };
    using Availability = CatalogAvailability;
    using Request = CatalogRequestState;
    struct Case
    {
        const char *name;
        Json mediaInfo;
        std::optional<CatalogServerState> state;
    };
    // Media status and request status are read together. Request status 2 is expected as
    // processing beside media status 3, but as approved beside media status 4; media status 2 with
    // no request at all also reads as approved. In the seasons case number 0 is skipped, which
    // leaves seasons 1 and 2, one of them available: 1 of 2. When no field can be filled, the
    // result is nullopt and not an empty state.
    const Case cases[] = {
            {"season counts skip specials",
             Json{{"status", 1},
                  {"seasons",
                   Json::array({Json{{"seasonNumber", 0}, {"status", 5}}, Json{{"seasonNumber", 1}, {"status", 5}},
                                Json{{"seasonNumber", 2}, {"status", 2}}})}},
             CatalogServerState{.availableSeasons = 1, .totalSeasons = 2}},
            {"specials alone give no counts",
             Json{{"status", 5}, {"seasons", Json::array({Json{{"seasonNumber", 0}, {"status", 5}}})}},
             CatalogServerState{.availability = Availability::available}},
            {"pending request while processing", Json{{"status", 3}, {"requests", Json::array({request(1)})}},
             CatalogServerState{.availability = Availability::unavailable, .request = Request::pending}},
            {"approved request while processing", Json{{"status", 3}, {"requests", Json::array({request(2, false)})}},
             CatalogServerState{.availability = Availability::unavailable, .request = Request::processing}},
            {"no request, media pending", Json{{"status", 2}},
             CatalogServerState{.availability = Availability::unavailable, .request = Request::approved}},
            {"declined alone", Json{{"requests", Json::array({request(3)})}},
             CatalogServerState{.request = Request::declined}},
            {"4K pending beside standard approved",
             Json{{"status", 4}, {"status4k", 1}, {"requests", Json::array({request(2), request(1, true)})}},
             CatalogServerState{.availability = Availability::partiallyAvailable,
                                .request = Request::approved,
                                .request4k = Request::pending}},
            {"deleted", Json{{"status", 6}, {"status4k", 5}},
             CatalogServerState{.availability = Availability::unavailable, .availability4k = Availability::available}},
            {"nothing known", Json{{"status", 9}, {"status4k", 1}, {"requests", Json::array()}}, std::nullopt},
            {"no media record", nullptr, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(state(c.mediaInfo), c.state) << c.name;
}

TEST_F(SeerrCatalogSourceTest, CertificationTrailerAndAirStatus)
{
    // The US entry wins although GB comes first, and its code is matched in lower case. Its own
    // rating is blank, so the release dates are searched: the first certification is empty, the
    // second gives "PG-13" after trimming.
    const Json releases{
            {"results",
             Json::array({Json{{"iso_3166_1", "GB"}, {"rating", "12A"}},
                          Json{{"iso_3166_1", "us"},
                               {"rating", " "},
                               {"release_dates",
                                Json::array({Json{{"certification", ""}}, Json{{"certification", " PG-13 "}}})}}})}};
    EXPECT_EQ(source.toDetailCatalogItem(details(Json{{"releases", releases}}), MediaKind::movie).certification,
              QStringLiteral("PG-13"));
    // The US entry is there but blank, and the German one has no dates to read, so the search goes
    // on to the next country with a usable value, the French "U".
    const Json noUs{{"results",
                     Json::array({Json{{"iso_3166_1", "US"}, {"rating", ""}},
                                  Json{{"iso_3166_1", "DE"}, {"release_dates", Json::array()}},
                                  Json{{"iso_3166_1", "FR"}, {"rating", "U"}}})}};
    EXPECT_EQ(source.toDetailCatalogItem(details(Json{{"releases", noUs}}), MediaKind::movie).certification,
              QStringLiteral("U"));
    // Series take their certification from contentRatings. The US value is again preferred over
    // the German one listed before it.
    const Json ratings{{"results",
                        Json::array({Json{{"iso_3166_1", "DE"}, {"rating", "16"}},
                                     Json{{"iso_3166_1", "US"}, {"rating", "TV-MA"}}})}};
    EXPECT_EQ(source.toDetailCatalogItem(details(Json{{"contentRatings", ratings}}), MediaKind::show).certification,
              QStringLiteral("TV-MA"));
    // A series reads no movie releases.
    EXPECT_EQ(source.toDetailCatalogItem(details(Json{{"releases", releases}}), MediaKind::show).certification,
              std::nullopt);

    struct TrailerCase
    {
        const char *name;
        Json videos;
        std::optional<QString> trailer;
    };
    // Type and site match in any case, and addresses and keys are trimmed. A bare key counts for
    // YouTube alone, so the Vimeo entry is passed over. An entry whose url is not accepted is
    // skipped as a whole: its key "x" is not tried, and "k2" of the next entry is used.
    const TrailerCase trailers[] = {
            {"second trailer's YouTube key",
             Json::array({Json{{"type", "Trailer"}, {"key", "abc"}, {"site", "Vimeo"}},
                          Json{{"type", "TRAILER"}, {"key", " k1 "}, {"site", "youtube"}}}),
             QStringLiteral("https://www.youtube.com/watch?v=k1")},
            {"a local file is no trailer",
             Json::array({Json{{"type", "Trailer"}, {"url", "file:///etc/passwd"}, {"key", "x"}, {"site", "YouTube"}},
                          Json{{"type", "Trailer"}, {"key", "k2"}, {"site", "YouTube"}}}),
             QStringLiteral("https://www.youtube.com/watch?v=k2")},
            {"a key that is an address of another scheme",
             Json::array({Json{{"type", "Trailer"}, {"key", "javascript:alert(1)"}, {"site", "YouTube"}}}),
             std::nullopt},
            {"url first, clips skipped",
             Json::array(
                     {Json{{"type", "Clip"}, {"url", "https://c.example/clip"}},
                      Json{{"type", "trailer"}, {"url", " https://t.example/t "}, {"key", "k"}, {"site", "YouTube"}}}),
             QStringLiteral("https://t.example/t")},
            {"no trailer", Json::array({Json{{"type", "Teaser"}, {"key", "k"}, {"site", "YouTube"}}}), std::nullopt},
    };
    for (const TrailerCase &c : trailers) {
        const SeerrDetails read = details(Json{{"relatedVideos", c.videos}});
        EXPECT_EQ(source.toDetailCatalogItem(read, MediaKind::movie).trailerUrl, c.trailer) << c.name;
        // The same videos read as a series must give no trailer.
        EXPECT_EQ(source.toDetailCatalogItem(read, MediaKind::show).trailerUrl, std::nullopt) << c.name;
    }

    // Columns are the server's text, the status expected for a series, and the one expected for a
    // film. They differ for "Released", which means ended for a series and nothing for a film. An
    // unknown text gives nullopt for both.
    const std::tuple<const char *, std::optional<CatalogAirStatus>, std::optional<CatalogAirStatus>> statuses[] = {
            {"Returning Series", CatalogAirStatus::airing, CatalogAirStatus::airing},
            {" Ended ", CatalogAirStatus::ended, CatalogAirStatus::ended},
            {"Cancelled", CatalogAirStatus::canceled, CatalogAirStatus::canceled},
            {"Canceled", CatalogAirStatus::canceled, CatalogAirStatus::canceled},
            {"In Production", CatalogAirStatus::upcoming, CatalogAirStatus::upcoming},
            {"Rumored", CatalogAirStatus::upcoming, CatalogAirStatus::upcoming},
            {"Released", CatalogAirStatus::ended, std::nullopt},
            {"Streaming", std::nullopt, std::nullopt},
    };
    for (const auto &[status, show, movie] : statuses) {
        const SeerrDetails read = details(Json{{"status", status}, {"lastAirDate", "2019-06-27"}});
        const CatalogItem asShow = source.toDetailCatalogItem(read, MediaKind::show);
        EXPECT_EQ(asShow.airStatus, show) << status;
        EXPECT_EQ(source.toDetailCatalogItem(read, MediaKind::movie).airStatus, movie) << status;
        // Computed from the expected status, not from the mapped item. Every case carries a last
        // air date, so whether endDate is set depends on the status alone: "Released" has one,
        // "Returning Series" has none.
        const bool over = show == CatalogAirStatus::ended || show == CatalogAirStatus::canceled;
        EXPECT_EQ(asShow.endDate.has_value(), over) << status;
    }
}

TEST_F(SeerrCatalogSourceTest, DetailMapping)
{
    // Twenty-two entries, two more than toCast takes. The second has a blank name and the first
    // alone has a picture, which covers the limit, the dropped entry and the missing image in one
    // list.
    Json cast = Json::array();
    for (int i = 1; i <= 22; ++i)
        cast.push_back(Json{{"name", i == 2 ? " " : "Actor " + std::to_string(i)},
                            {"character", " Role "},
                            {"profilePath", i == 1 ? Json("/a.jpg") : Json(nullptr)}});
    // Zeros here stand for unknown and must not reach the item: the runtime, the episode count,
    // the TVDB id and the budget. Several lists also hold blanks, duplicates and mixed case.
    const SeerrDetails read = details(Json{
            {"id", 1399},
            {"name", "Thrones"},
            {"originalName", "Thrones"},
            {"tagline", " Winter. "},
            {"runtime", 0},
            {"episodeRunTime", Json::array({0, 57})},
            {"genres", Json::array({Json{{"name", " Drama "}}, Json{{"name", ""}}})},
            {"networks", Json::array({Json{{"name", " "}}, Json{{"name", " HBO "}}})},
            {"productionCompanies", Json::array({Json{{"name", "Studio"}}})},
            {"keywords", Json::array({Json{{"name", "dragon"}}, Json{{"name", " "}}})},
            {"numberOfEpisodes", 0},
            {"seasons",
             Json::array({Json{{"seasonNumber", 0}, {"episodeCount", 3}},
                          Json{{"seasonNumber", 1}, {"episodeCount", 10}},
                          Json{{"seasonNumber", 2}, {"episodeCount", 0}}})},
            {"externalIds", {{"imdbId", " tt0944947 "}, {"tvdbId", 0}}},
            {"originCountry", Json::array({"US"})},
            {"productionCountries",
             Json::array({Json{{"iso_3166_1", "gb"}}, Json{{"name", "Ireland"}},
                          Json{{"iso_3166_1", "US"}, {"name", "United States"}}})},
            {"originalLanguage", "en"},
            {"languages", Json::array({"EN", "ga"})},
            {"spokenLanguages", Json::array({Json{{"iso_639_1", "is"}}, Json{{"name", "none"}}})},
            {"budget", 0},
            {"revenue", 50},
            {"adult", true},
            {"createdBy", Json::array({Json{{"name", "David"}}, Json{{"name", "David"}}})},
            {"credits",
             {{"cast", cast},
              {"crew",
               Json::array({Json{{"name", "Wri"}, {"job", "Writer"}}, Json{{"name", " Wri "}, {"job", "Screenplay"}},
                            Json{{"name", "Dan"}, {"job", "Director"}},
                            Json{{"name", "Dan"}, {"job", "Novel"}, {"department", " Writing "}},
                            Json{{"name", "Ramin"}, {"job", "Original Music Composer"}},
                            Json{{"name", "Pro"}, {"job", "Executive Producer"}},
                            Json{{"name", "Snd"}, {"job", "Sound Designer"}, {"department", "Sound"}},
                            Json{{"name", ""}, {"job", "Director"}}})}}},
    });
    const CatalogItem item = source.toDetailCatalogItem(read, MediaKind::show);
    EXPECT_EQ(item.kind, MediaKind::show);
    EXPECT_EQ(item.title, QStringLiteral("Thrones"));
    EXPECT_EQ(item.originalTitle, std::nullopt);
    EXPECT_EQ(item.tagline, QStringLiteral("Winter."));
    // The runtime of 0 is passed over, and so is the 0 at the head of episodeRunTime, which leaves
    // 57.
    EXPECT_EQ(item.runtimeMinutes, 57);
    EXPECT_EQ(item.genres, QStringList{QStringLiteral("Drama")});
    EXPECT_EQ(item.network, QStringLiteral("HBO"));
    EXPECT_EQ(item.studios, QStringList{QStringLiteral("Studio")});
    EXPECT_EQ(item.tags, (QList<CatalogTag>{{QStringLiteral("dragon")}}));
    // numberOfEpisodes is 0, so the seasons are added up: 3 + 10 + 0 = 13. The specials of season
    // 0 count here, unlike in the season counts of the server state.
    EXPECT_EQ(item.episodeCount, 13);
    EXPECT_EQ(item.ids, (CatalogItemIds{.imdb = QStringLiteral("tt0944947"), .tmdb = 1399}));
    // The origin country comes first, then the production countries: "gb" is upper-cased,
    // "Ireland" is found by name, and the second US is dropped. The languages merge three lists in
    // the same way, and the entry without a code adds nothing.
    EXPECT_EQ(item.countries, (QStringList{QStringLiteral("US"), QStringLiteral("GB"), QStringLiteral("IE")}));
    EXPECT_EQ(item.languages, (QStringList{QStringLiteral("en"), QStringLiteral("ga"), QStringLiteral("is")}));
    EXPECT_EQ(item.budget, std::nullopt);
    EXPECT_EQ(item.revenue, 50);
    EXPECT_EQ(item.isAdult, std::nullopt);
    // One credit per name and role, creators first. The two "David" entries merge, as do Writer
    // and Screenplay for "Wri". "Dan" stays twice because the roles differ, the second one coming
    // from the Writing department. The sound designer fits no role and the nameless director is
    // dropped.
    const QList<CatalogCredit> credits{
            {QStringLiteral("David"), CatalogCreditRole::creator},
            {QStringLiteral("Wri"), CatalogCreditRole::writer},
            {QStringLiteral("Dan"), CatalogCreditRole::director},
            {QStringLiteral("Dan"), CatalogCreditRole::writer},
            {QStringLiteral("Ramin"), CatalogCreditRole::composer},
            {QStringLiteral("Pro"), CatalogCreditRole::producer},
    };
    EXPECT_EQ(item.credits, credits);

    // Twenty entries are taken before the nameless one is dropped.
    const QList<CatalogCastMember> members = source.toCast(read);
    // Entries 1 to 20 without number 2 make 19, and the last is still "Actor 20". Dropping the
    // blank first would give 20 members ending with "Actor 21".
    ASSERT_EQ(members.size(), 19);
    EXPECT_EQ(members[0],
              (CatalogCastMember{QStringLiteral("Actor 1"), QStringLiteral("Role"),
                                 QStringLiteral("https://image.tmdb.org/t/p/w300/a.jpg")}));
    EXPECT_EQ(members[1].name, QStringLiteral("Actor 3"));
    EXPECT_EQ(members[1].imageUrl, std::nullopt);
    EXPECT_EQ(members.constLast().name, QStringLiteral("Actor 20"));

    // A film: its own IMDb id first, its runtime, its adult flag; nothing of series.
    const CatalogItem film =
            source.toDetailCatalogItem(details(Json{{"id", 0},
                                                    {"imdbId", "tt1"},
                                                    {"runtime", 116},
                                                    {"adult", false},
                                                    {"budget", 47000000},
                                                    {"numberOfEpisodes", 3},
                                                    {"externalIds", {{"imdbId", "tt2"}, {"tvdbId", 9}}}}),
                                       MediaKind::movie);
    // An id of 0 is no TMDB id, so that field stays empty. "tt1" from the film itself beats "tt2"
    // from externalIds, which still supplies the TVDB id.
    EXPECT_EQ(film.ids, (CatalogItemIds{.imdb = QStringLiteral("tt1"), .tvdb = 9}));
    EXPECT_EQ(film.runtimeMinutes, 116);
    EXPECT_EQ(film.isAdult, false);
    EXPECT_EQ(film.budget, 47000000);
    // The answer does contain numberOfEpisodes, but a film ignores it. Credits that were not sent
    // are nullopt, not an empty list.
    EXPECT_EQ(film.episodeCount, std::nullopt);
    EXPECT_EQ(film.credits, std::nullopt);
}

TEST_F(SeerrCatalogSourceTest, DetailFetchEnrichesAndDegrades)
{
    api.answer("GET", QStringLiteral("/movie/603"),
               FakeSeerrApi::jsonAnswer(Json{{"id", 603},
                                             {"title", "The Matrix"},
                                             {"imdbId", "tt0133093"},
                                             {"runtime", 136},
                                             {"credits", {{"cast", Json::array({Json{{"name", "Keanu"}}})}}}}));
    api.answer("GET", QStringLiteral("/movie/603/recommendations"), FakeSeerrApi::jsonAnswer(page(entries(25))));
    // The entry as a list would have given it. Its title differs from the server's and its poster
    // is missing from the detail answer, so the checks can tell replaced fields from kept ones.
    const CatalogItem listed{.source = CatalogSourceId::seerr,
                             .kind = MediaKind::movie,
                             .title = QStringLiteral("Matrix"),
                             .ids = {.tmdb = 603},
                             .posterUrl = kPoster};

    const CatalogDetail detail = runTask(source.fetchDetail(listed));
    QStringList sent = targets();
    // The test does not fix the order of the two calls, so the targets are sorted first. The
    // recommendations come out on top because "/" sorts before "?".
    sent.sort();
    EXPECT_EQ(sent,
              (QStringList{QStringLiteral("/api/v1/movie/603/recommendations?page=1&language=en"),
                           QStringLiteral("/api/v1/movie/603?language=en")}));
    EXPECT_EQ(detail.item.title, QStringLiteral("The Matrix"));
    EXPECT_EQ(detail.item.ids, (CatalogItemIds{.imdb = QStringLiteral("tt0133093"), .tmdb = 603}));
    EXPECT_EQ(detail.item.runtimeMinutes, 136);
    // The detail answer has no poster path, so the listed poster must survive the merge.
    EXPECT_EQ(detail.item.posterUrl, kPoster);
    EXPECT_EQ(detail.cast, (QList<CatalogCastMember>{{QStringLiteral("Keanu")}}));
    // The server sends 25 entries and the first 20 are kept.
    ASSERT_EQ(detail.recommendations.size(), 20);
    EXPECT_EQ(detail.recommendations.constLast().title, QStringLiteral("Title 20"));
    EXPECT_TRUE(detail.relations.isEmpty());

    // A failed detail call leaves the entry as listed; a failed
    // recommendation call leaves none.
    api.answerNext("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"message", "x"}}, 500));
    const CatalogDetail withoutDetails = runTask(source.fetchDetail(listed));
    EXPECT_EQ(withoutDetails.item, listed);
    EXPECT_TRUE(withoutDetails.cast.isEmpty());
    EXPECT_EQ(withoutDetails.recommendations.size(), 20);
    // This call fails by its shape: the body is a bare array where a page object is expected.
    api.answerNext("GET", QStringLiteral("/movie/603/recommendations"), FakeSeerrApi::jsonAnswer(Json::array()));
    const CatalogDetail withoutRecommendations = runTask(source.fetchDetail(listed));
    // The full item is back, which shows that the failing detail answer was used up by one request
    // and that lost recommendations do not affect the details.
    EXPECT_EQ(withoutRecommendations.item, detail.item);
    EXPECT_TRUE(withoutRecommendations.recommendations.isEmpty());

    // A series asks the series calls; an entry without a TMDB id asks nothing.
    api.clearRequests();
    CatalogItem series = listed;
    series.kind = MediaKind::show;
    series.ids = {.tmdb = 1399};
    // This test sets no answers for the series paths, so the result is ignored and the targets
    // alone are checked.
    runTask(source.fetchDetail(series));
    sent = targets();
    sent.sort();
    EXPECT_EQ(sent,
              (QStringList{QStringLiteral("/api/v1/tv/1399/recommendations?page=1&language=en"),
                           QStringLiteral("/api/v1/tv/1399?language=en")}));
    api.clearRequests();
    CatalogItem unknown = listed;
    unknown.ids = {.imdb = QStringLiteral("tt0133093")};
    // An IMDb id is not enough to address an entry on the server. The item comes back unchanged
    // with the three lists empty.
    EXPECT_EQ(runTask(source.fetchDetail(unknown)), (CatalogDetail{unknown, {}, {}, {}}));
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(SeerrCatalogSourceTest, PermissionToRequest)
{
    // The columns are the permission bits, then whether a film and whether a series may be
    // requested. The 4K and advanced bits grant nothing by themselves, even when combined.
    const std::tuple<qint64, bool, bool> cases[] = {
            {SeerrPermission::ADMIN, true, true},
            {SeerrPermission::REQUEST, true, true},
            {SeerrPermission::REQUEST_MOVIE, true, false},
            {SeerrPermission::REQUEST_TV, false, true},
            {SeerrPermission::REQUEST_4K | SeerrPermission::REQUEST_ADVANCED, false, false},
            {0, false, false},
    };
    for (const auto &[permissions, movie, show] : cases) {
        setPermissions(permissions);
        EXPECT_EQ(source.canRequest(MediaKind::movie), movie) << permissions;
        EXPECT_EQ(source.canRequest(MediaKind::show), show) << permissions;
        // A season follows the permission for series, so it shares the expected value of the line
        // above.
        EXPECT_EQ(source.canRequest(MediaKind::season), show) << permissions;
    }
    // Destroys the client while the source lives on. The source must notice this, answer false for
    // permissions and fail a fetch with StateError. It has to come last, since setPermissions
    // needs the client.
    m_client.reset();
    EXPECT_FALSE(source.canRequest(MediaKind::movie));
    EXPECT_TRUE(failsWith<StateError>(source.fetchRow(CatalogRowId::trending, 20)));
}

TEST_F(SeerrCatalogSourceTest, NoWatchlistAndIdsWithoutARequest)
{
    EXPECT_FALSE(source.supportsWatchlist());
    EXPECT_EQ(source.displayName(), QStringLiteral("Seerr"));
    EXPECT_EQ(source.id(), CatalogSourceId::seerr);
    // Counts change signals over the load and both refused changes. It must still be 0 afterwards,
    // as nothing about the list has changed.
    int notified = 0;
    QObject::connect(&source.watchlistChanges(), &WatchlistChangeNotifier::changed, [&] { ++notified; });
    runTask(source.ensureWatchlistLoaded());
    // The answer is a definite false, not the nullopt that stands for an unknown state.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, {.tmdb = 603}), false);
    for (const bool add : {true, false}) {
        // The conditional evaluates one branch, so each pass creates and runs a single task: first
        // the add, then the remove.
        const std::optional<StateError> refused =
                failsWith<StateError>(add ? source.addToWatchlist(MediaKind::movie, {.tmdb = 603})
                                          : source.removeFromWatchlist(MediaKind::movie, {.tmdb = 603}));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message(), QStringLiteral("Seerr has no watchlist"));
    }
    EXPECT_EQ(notified, 0);

    // A TMDB id is required: IMDb and TVDB ids together still give nullopt. When it is there, the
    // text ids become numbers, "603" to 603, and the AniDB id is not carried over.
    const std::pair<ExternalIds, std::optional<CatalogItemIds>> cases[] = {
            {ExternalIds{.imdb = QStringLiteral("tt1"), .tvdb = QStringLiteral("9")}, std::nullopt},
            {ExternalIds{.imdb = QStringLiteral("tt1"),
                         .tmdb = QStringLiteral("603"),
                         .tvdb = QStringLiteral("9"),
                         .anidb = QStringLiteral("4")},
             CatalogItemIds{.imdb = QStringLiteral("tt1"), .tmdb = 603, .tvdb = 9}},
            {ExternalIds{.tmdb = QStringLiteral("12")}, CatalogItemIds{.tmdb = 12}},
            {ExternalIds{}, std::nullopt},
    };
    for (const auto &[external, ids] : cases)
        EXPECT_EQ(runTask(source.resolveItemIds(MediaKind::show, external)), ids);
    // The record was not cleared in this test, so this covers the watchlist calls above as well as
    // the id lookups.
    EXPECT_TRUE(api.requests().isEmpty());

    source.dispose();
    EXPECT_TRUE(source.watchlistChanges().disposed());
}

} // namespace zorvan::test::seerr_catalog_source_tests
