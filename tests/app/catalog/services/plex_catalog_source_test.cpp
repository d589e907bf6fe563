// Plex's online catalogue as a catalogue source, against a loopback Discover
// provider: the record mapping, the watchlist row and snapshot, search, the
// home hubs and one hub's page, details, the lookup by outside ids and the
// watchlist changes by rating key.

#include "app/catalog/services/plex_catalog_source.h"

#include "app/media/items/external_ids.h"
#include "app/services/plex/plex_discover_client.h"
#include "app/utils/errors.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/support/coro.h"
#include "tests/support/expected_failure.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::plex_catalog_source_tests {

// The record goes through text and the application's own decoder, so the mapper reads the value
// types that decoder yields and not the test library's. Integers, fractions and null keep the JSON
// form they are dumped in.
JsonValue parse(const Json &json)
{
    return DecodedJson::parse(QByteArray::fromStdString(json.dump()));
}

// Empty when the record gives no entry. Tests that expect an entry mostly assert on it before they
// dereference, so that a rejected record ends the test there with a clear failure.
std::optional<CatalogItem> mapped(const Json &record)
{
    return PlexCatalogSource::toCatalogItem(parse(record));
}

// A movie record with a rating key and a title, `extra` merged over it.
Json movie(const std::string &ratingKey, Json extra = Json::object())
{
    Json out{{"type", "movie"}, {"ratingKey", ratingKey}, {"title", "Movie " + ratingKey}};
    // Keys in `extra` replace those set above, which is how a test turns the record into an
    // episode or blanks its title. A null in `extra` stays in the record as a null value; it does
    // not remove the key.
    out.update(extra);
    return out;
}

// The show counterpart of movie(). The same rating key may be given to both helpers, and the two
// records then differ in type and title only, which the search test relies on.
Json show(const std::string &ratingKey, Json extra = Json::object())
{
    Json out{{"type", "show"}, {"ratingKey", ratingKey}, {"title", "Show " + ratingKey}};
    out.update(extra);
    return out;
}

// Wraps the members in the MediaContainer root that the scripted metadata, hub and search answers
// share. The members are taken by value and moved in, so a caller may build them in place.
QByteArray container(Json members)
{
    return QByteArray::fromStdString(Json{{"MediaContainer", std::move(members)}}.dump());
}

// Joins error kind and message into one string, so a single comparison checks both, as in
// "StateError: Plex: no rating key for item".
QString kindAndText(const std::exception_ptr &error)
{
    const ErrorDescription d = describeError(error);
    return d.kind + QStringLiteral(": ") + d.text;
}

// Titles in list order. Comparing these lists checks which records were kept and the order they
// came out in, without spelling out whole entries.
QStringList titles(const QList<CatalogItem> &items)
{
    QStringList out;
    for (const CatalogItem &item : items)
        out.append(item.title);
    return out;
}

// Midnight in the machine's local zone, because the mapper reads a date without a time that way.
// An expectation built in UTC would be a different instant wherever the local zone is not UTC.
QDateTime localDate(int year, int month, int day)
{
    return QDate(year, month, day).startOfDay();
}

// Gives each test a fresh https server and a source that talks to it. No routes are scripted up
// front, so a test sets up the paths it needs and can count requests from zero.
class PlexCatalogSourceTest : public ::testing::Test
{
protected:
    // Makes a new client on each call, so a test can build a second source beside the fixture's
    // own, as the TV mode test does. Only the Discover provider host is pointed at the loopback
    // server, and the HTTP client takes its TLS configuration from that server because it runs in
    // https mode.
    std::unique_ptr<PlexDiscoverClient> makeClient()
    {
        return std::make_unique<PlexDiscoverClient>(
                PlexDiscoverSession{QStringLiteral("account-token"), QStringLiteral("client-id")},
                PlexDiscoverClientOptions{.hosts = PlexHosts{.discoverProvider = server.baseUrl().toString()},
                                          .client = createPlatformClient(nullptr, server.clientSslConfiguration())});
    }

    // Lists the recorded requests as "METHOD target" with the query string included. Comparisons
    // against it therefore pin the order of the query parameters and their percent-encoding as
    // well as the path.
    QStringList targets() const
    {
        QStringList out;
        for (const RecordedRequest &request : server.requests())
            out.append(QString::fromLatin1(request.method + ' ' + request.target));
        return out;
    }

    // The watchlist as ranges of `records`, the way the provider pages it.
    void serveWatchlist(Json records)
    {
        // The handler owns the records and cuts a range out of them per request, so one call
        // serves whatever pages a test asks for. A later call for the same path replaces the list.
        server.on("GET", QStringLiteral("/library/sections/watchlist/all"),
                  [records = std::move(records)](const RecordedRequest &request) {
                      // A parameter that is absent reads as an empty text and so as 0. Without a
                      // size the range is empty, which would show up in a test as missing entries.
                      const int start = request.query.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toInt();
                      const int size = request.query.queryItemValue(QStringLiteral("X-Plex-Container-Size")).toInt();
                      Json range = Json::array();
                      // The upper bound is cut to the list's length. With 6 records, start 4 and
                      // size 2 give the indices 4 and 5, and a start past the end gives an empty
                      // range and not an error.
                      for (int i = start; i < std::min<int>(start + size, int(records.size())); ++i)
                          range.push_back(records[size_t(i)]);
                      // The total is the length of the full list, not of the range. It counts
                      // records the source will later drop, such as episodes.
                      return ScriptedResponse::json(
                              container({{"totalSize", records.size()}, {"Metadata", std::move(range)}}));
                  });
    }

    // Must stay declared before `source`: members are initialised in this order, and makeClient()
    // reads the server's address and TLS configuration. Destruction runs the other way, so the
    // source goes before the server it talks to.
    FakeHttpServer server{FakeHttpServer::Mode::https};
    // The second argument is the TV mode switch, off here. It decides whether hub requests leave
    // out the image lists.
    PlexCatalogSource source{makeClient(), false};
};

// Fills nearly every key the mapper reads and mixes in padding, duplicates, numbers as text and
// unusable elements, so one record shows both the field sources and the cleaning rules. The
// expected values below say which source wins.
TEST(PlexCatalogRecordTest, FullRecordFillsEveryField)
{
    const Json record = {
            {"type", "show"},
            {"ratingKey", "5d77"},
            {"guid", "plex://show/5d77"},
            {"Guid", Json::array({{{"id", "imdb://tt0903747"}}, {{"id", "tmdb://1396"}}, {{"id", "tvdb://81189"}}})},
            {"title", "  Breaking Bad "},
            {"originalTitle", "Breaking Bad"},
            {"year", "2008"},
            {"summary", "A teacher turns."},
            {"Summary", Json::array({{{"tag", "A chemistry teacher turns to making drugs."}}})},
            {"duration", 2'820'000},
            {"rating", 96},
            {"audienceRating", 9.7},
            {"ratingImage", "rottentomatoes://image.rating.ripe"},
            {"audienceRatingImage", "rottentomatoes://image.rating.upright"},
            {"imdbRatingCount", "2000000"},
            {"Rating",
             Json::array({{{"image", "imdb://image.rating"}, {"type", "audience"}, {"value", 9.5}},
                          {{"image", "themoviedb://image.rating"}, {"value", "8.9"}}})},
            {"Genre", Json::array({{{"tag", "Drama"}}, {{"name", "Crime"}}, {{"tag", "Drama"}}, "not an object"})},
            {"contentRating", " TV-MA "},
            {"isContinuingSeries", false},
            {"leafCount", 62},
            {"studio", " AMC "},
            {"network", "Elsewhere"},
            {"thumb", "https://img.example/poster.jpg"},
            {"Image",
             Json::array({{{"type", "background"}, {"url", "https://img.example/bg.jpg"}},
                          {{"type", "clearLogo"}, {"url", "https://img.example/logo.png"}},
                          {{"type", "clearLogoWide"}, {"url", "https://img.example/wide.png"}},
                          {{"type", "banner"}, {"url", "https://img.example/banner.jpg"}}})},
            {"originallyAvailableAt", "2008-01-20"},
            {"lastEpisodeOriginallyAvailableAt", "2013-09-29"},
            {"lastSeasonOriginallyAvailableAt", "2013-08-11"},
            {"nextEpisodeOriginallyAvailableAt", "2030-01-01T20:00:00Z"},
            {"tagline", " Remember my name. "},
            {"Studio", Json::array({{{"tag", "Sony"}}, {{"tag", "High Bridge"}}})},
            {"Country", Json::array({{{"tag", "United States of America"}}, {{"tag", "us"}}, {{"name", "Narnia"}}})},
            {"Director", Json::array({{{"tag", "Vince Gilligan"}}})},
            {"Writer",
             Json::array({{{"name", "Vince Gilligan"}}, {{"role", "Peter Gould"}}, {{"tag", "Peter Gould"}}})},
            {"Producer", Json::array({{{"tag", "Vince Gilligan"}}, {{"tag", " "}}})},
            {"CommonSenseMedia",
             Json::array(
                     {{{"oneLiner", "Fun but scary"}, {"AgeRating", Json::array({{{"age", "x"}}, {{"age", 13.7}}})}},
                      {{"oneLiner", "Fun but scary"}, {"AgeRating", Json::array({{{"age", 13}}})}},
                      {{"AgeRating", Json::array({{{"age", "16"}}})}}})},
            {"budget", 3'000'000},
            {"revenue", "12"},
    };
    const std::optional<CatalogItem> item = mapped(record);
    ASSERT_TRUE(item);

    CatalogItem expected;
    expected.source = CatalogSourceId::plex;
    expected.kind = MediaKind::show;
    // The padding around the title is trimmed. The comparison with originalTitle works on the
    // trimmed form, or the two would count as different.
    expected.title = QStringLiteral("Breaking Bad");
    expected.year = 2008;
    // The longer of the two texts wins: the tag in the `Summary` list over the plain `summary`.
    expected.overview = QStringLiteral("A chemistry teacher turns to making drugs.");
    // The duration is in milliseconds: 2,820,000 / 60,000 = 47 minutes.
    expected.runtimeMinutes = 47;
    // A rating above 10 is read as a percentage, so 96 becomes 9.6. The audienceRating of 9.7 is
    // not used here, because `rating` already gave a usable value.
    expected.rating = 9.6;
    // A genre's name may stand under `tag` or `name`. The second "Drama" is dropped as a
    // duplicate, and the element that is plain text instead of an object is skipped.
    expected.genres = QStringList{QStringLiteral("Drama"), QStringLiteral("Crime")};
    expected.certification = QStringLiteral("TV-MA");
    // Follows from isContinuingSeries being false. The end date below depends on it too: a show
    // that is still airing gets none.
    expected.airStatus = CatalogAirStatus::ended;
    expected.episodeCount = 62;
    // `studio` comes before `network`, so "Elsewhere" is not used.
    expected.network = QStringLiteral("AMC");
    // The Plex id is the rating key; the outside ids come from the `Guid` list, with the numeric
    // ones turned into numbers.
    expected.ids = {.plex = QStringLiteral("5d77"), .imdb = QStringLiteral("tt0903747"), .tmdb = 1396, .tvdb = 81189};
    expected.posterUrl = QStringLiteral("https://img.example/poster.jpg");
    expected.backdropUrl = QStringLiteral("https://img.example/bg.jpg");
    // The wide logo is preferred even though the plain clearLogo comes first in the list.
    expected.logoUrl = QStringLiteral("https://img.example/wide.png");
    expected.bannerUrl = QStringLiteral("https://img.example/banner.jpg");
    // The first two entries pair the flat rating fields with the image that names their source,
    // and the other two come from the `Rating` list. Values are on a scale of ten whether they
    // came as 96, 9.7 or the text "8.9". The vote count, given as text, belongs to the IMDb entry
    // alone.
    expected.ratings = QList<MediaRatingSource>{
            {QStringLiteral("rottenTomatoesCritic"), 9.6, std::nullopt},
            {QStringLiteral("rottenTomatoesAudience"), 9.7, std::nullopt},
            {QStringLiteral("imdb"), 9.5, 2'000'000},
            {QStringLiteral("tmdb"), 8.9, std::nullopt},
    };
    // This value carries a time and a zone, so it is kept as that instant in UTC and not moved to
    // local midnight as the plain dates are.
    expected.nextEpisode = CatalogNextEpisode{std::nullopt, QDateTime(QDate(2030, 1, 1), QTime(20, 0), Qt::UTC)};
    expected.releaseDate = localDate(2008, 1, 20);
    // The last episode's date is taken ahead of the last season's, 2013-08-11.
    expected.endDate = localDate(2013, 9, 29);
    // The same as the title: no second title.
    expected.originalTitle = std::nullopt;
    expected.tagline = QStringLiteral("Remember my name.");
    // The `Studio` list fills this field, independently of the single `studio` text that became
    // the network.
    expected.studios = QStringList{QStringLiteral("Sony"), QStringLiteral("High Bridge")};
    // A known country name and its code both become the code, so "United States of America" and
    // "us" leave one "US". A name that is not known is kept in upper case.
    expected.countries = QStringList{QStringLiteral("US"), QStringLiteral("NARNIA")};
    // Credits are grouped by role in the order director, writer, producer. Duplicates are dropped
    // within one role only: Peter Gould is a writer once, while Vince Gilligan keeps an entry in
    // all three roles. The blank producer is skipped.
    expected.credits = QList<CatalogCredit>{{QStringLiteral("Vince Gilligan"), CatalogCreditRole::director},
                                            {QStringLiteral("Vince Gilligan"), CatalogCreditRole::writer},
                                            {QStringLiteral("Peter Gould"), CatalogCreditRole::writer},
                                            {QStringLiteral("Vince Gilligan"), CatalogCreditRole::producer}};
    // One line per review, made of the age and the one-liner. In the first, the age "x" is
    // unusable, so the next one counts and 13.7 is cut to 13. The second review yields the same
    // line and is dropped. The third has an age only, hence "16+" without a separator.
    expected.contentAdvisory = QStringLiteral("13+ \u00B7 Fun but scary\n16+");
    expected.budget = 3'000'000;
    expected.revenue = 12;
    EXPECT_EQ(*item, expected);
    // What the model stores reads back the same.
    EXPECT_EQ(CatalogItem::fromJson(item->toJson()), *item);
}

TEST(PlexCatalogRecordTest, RecordsWithoutKindTitleOrRatingKeyGiveNoEntry)
{
    // Each record breaks one requirement. Three have a kind that is neither movie nor show, or
    // none; two have a blank or null title; the last two have no rating key or a blank one. The
    // final record relies on `extra` replacing the empty key set by movie().
    const Json rejected[] = {
            movie("1", {{"type", "episode"}}), movie("2", {{"type", "person"}}),
            movie("3", {{"type", nullptr}}),   movie("4", {{"title", "   "}}),
            movie("5", {{"title", nullptr}}),  Json{{"type", "movie"}, {"title", "No key"}},
            movie("", {{"ratingKey", " "}}),
    };
    for (const Json &record : rejected)
        EXPECT_FALSE(mapped(record)) << record.dump();

    // Numbers where texts belong read as their text form.
    const std::optional<CatalogItem> numbers = mapped({{"type", "movie"}, {"ratingKey", 42}, {"title", 1917}});
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->title, QStringLiteral("1917"));
    EXPECT_EQ(numbers->ids.plex, QStringLiteral("42"));
}

TEST(PlexCatalogRecordTest, ScalarReadersTolerateOddValues)
{
    // Each row adds its keys to an otherwise valid movie, and an odd value costs only its own
    // field, never the entry. Minutes are cut, not rounded: 119,999 ms gives 1. Ratings up to 10
    // stay as they are, so 10 remains 10, while 85 becomes 8.5. A rating of 120 or -1 is out of
    // range and hands over to audienceRating, where 64 gives 6.4 and a list gives nothing.
    const struct
    {
        Json extra;
        std::optional<qint64> runtime;
        std::optional<double> rating;
        std::optional<qint64> year;
    } cases[] = {
            {{{"duration", 5'400'000}}, 90, std::nullopt, std::nullopt},
            {{{"duration", 119'999}}, 1, std::nullopt, std::nullopt},
            {{{"duration", "abc"}}, std::nullopt, std::nullopt, std::nullopt},
            {{{"duration", "5400000"}, {"year", 1999.9}}, 90, std::nullopt, 1999},
            {{{"rating", 7.5}}, std::nullopt, 7.5, std::nullopt},
            {{{"rating", 85}}, std::nullopt, 8.5, std::nullopt},
            {{{"rating", 10}}, std::nullopt, 10, std::nullopt},
            {{{"rating", "6.5"}, {"year", "two thousand"}}, std::nullopt, 6.5, std::nullopt},
            {{{"rating", 120}, {"audienceRating", 64}}, std::nullopt, 6.4, std::nullopt},
            {{{"rating", -1}, {"audienceRating", Json::array()}}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<CatalogItem> item = mapped(movie("1", c.extra));
        ASSERT_TRUE(item);
        // The record is printed on failure, since the rows have no names and the line number is
        // the same for all of them.
        EXPECT_EQ(item->runtimeMinutes, c.runtime) << c.extra.dump();
        EXPECT_EQ(item->rating, c.rating) << c.extra.dump();
        EXPECT_EQ(item->year, c.year) << c.extra.dump();
    }
}

// Calls idsFor() directly and not through mapped(), so the id rules are checked apart from the
// rest of the entry.
TEST(PlexCatalogRecordTest, GuidsGiveTheFirstIdOfEachScheme)
{
    const struct
    {
        Json guids;
        CatalogItemIds expected;
    } cases[] = {
            {{{"guid", "plex://movie/5d77"},
              {"Guid", Json::array({{{"id", "imdb://tt0111161"}}, {{"id", "tmdb://278"}}, {{"id", "tmdb://999"}}})}},
             {.imdb = QStringLiteral("tt0111161"), .tmdb = 278}},
            {{{"guid", "TVDB://81189"}}, {.tvdb = 81189}},
            {{{"guid", "://5"}, {"Guid", Json::array({{{"id", "tmdb"}}, {{"id", "imdb://"}}})}}, {}},
            // A value that is no number leaves the id unset, so a later one sets it.
            {{{"guid", "tmdb://abc"}, {"Guid", {{"id", "Tmdb://12"}}}}, {.tmdb = 12}},
            {{{"guid", "imdb://tt1"}, {"Guid", Json::array({{{"id", "imdb://tt2"}}, {{"id", "anidb://3"}}})}},
             {.imdb = QStringLiteral("tt1")}},
    };
    for (const auto &c : cases) {
        CatalogItemIds expected = c.expected;
        expected.plex = QStringLiteral("7");
        EXPECT_EQ(PlexCatalogSource::idsFor(parse(movie("7", c.guids))), expected) << c.guids.dump();
    }
}

TEST(PlexCatalogRecordTest, ShowStatusDatesOverviewAndArtworkFallbacks)
{
    // The flag may come as the text "true". With no next episode date, the next season's date
    // stands in for it.
    const std::optional<CatalogItem> airing = mapped(show("1",
                                                          {{"isContinuingSeries", "true"},
                                                           {"lastEpisodeOriginallyAvailableAt", "2020-01-01"},
                                                           {"nextSeasonOriginallyAvailableAt", "2031-05-02"}}));
    ASSERT_TRUE(airing);
    EXPECT_EQ(airing->airStatus, CatalogAirStatus::airing);
    // The last episode's date is known, but a show that continues has no end.
    EXPECT_FALSE(airing->endDate);
    ASSERT_TRUE(airing->nextEpisode);
    EXPECT_EQ(airing->nextEpisode->airsAt, localDate(2031, 5, 2));

    // The number 0 reads as false, so the show has ended. The unreadable episode date falls back
    // to the season's date, and the number 5 is no date, so there is no next episode.
    const std::optional<CatalogItem> ended = mapped(show("2",
                                                         {{"isContinuingSeries", 0},
                                                          {"lastEpisodeOriginallyAvailableAt", "not a date"},
                                                          {"lastSeasonOriginallyAvailableAt", "2019-05-19"},
                                                          {"nextEpisodeOriginallyAvailableAt", 5}}));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->airStatus, CatalogAirStatus::ended);
    EXPECT_EQ(ended->endDate, localDate(2019, 5, 19));
    EXPECT_FALSE(ended->nextEpisode);

    // A movie takes none of the show fields.
    const std::optional<CatalogItem> film = mapped(movie("3",
                                                         {{"isContinuingSeries", false},
                                                          {"leafCount", 3},
                                                          {"lastEpisodeOriginallyAvailableAt", "2019-05-19"},
                                                          {"nextEpisodeOriginallyAvailableAt", "2031-05-02"}}));
    ASSERT_TRUE(film);
    // Each of these would be set if the same keys stood on a show, as the records above and the
    // full record demonstrate.
    EXPECT_FALSE(film->airStatus || film->episodeCount || film->endDate || film->nextEpisode);

    // Candidate lengths are 80, 40, 120 and 120. The longest wins and the earlier of two equal
    // ones is kept, so the text of c is expected and not that of d. It also shows that an element
    // may hold its text under `summary` instead of `tag`.
    const std::string eighty(80, 'b');
    const std::optional<CatalogItem> overview = mapped(movie("4",
                                                             {{"summary", eighty},
                                                              {"Summary",
                                                               Json::array({{{"tag", std::string(40, 'a')}},
                                                                            {{"summary", std::string(120, 'c')}},
                                                                            {{"tag", std::string(120, 'd')}}})}}));
    EXPECT_EQ(overview->overview, QString(120, u'c'));

    // First row: a coverPoster beats the coverArt listed before it, and the one with a blank
    // address is passed over; without a studio the network is used. Second row: `Image` may be a
    // single object, and coverArt serves when there is no poster, while a studio that is present
    // but blank leaves the network unset although one is given. Third row: a numeric thumb reads
    // as the text "7".
    const struct
    {
        Json extra;
        std::optional<QString> poster;
        std::optional<QString> network;
    } fallbacks[] = {
            {{{"Image",
               Json::array({{{"type", "coverArt"}, {"url", "art"}},
                            {{"type", "coverPoster"}, {"url", " "}},
                            {{"type", "coverPoster"}, {"url", "poster"}}})},
              {"network", "HBO"}},
             QStringLiteral("poster"),
             QStringLiteral("HBO")},
            {{{"Image", {{"type", "coverArt"}, {"url", "art"}}}, {"studio", " "}, {"network", "HBO"}},
             QStringLiteral("art"),
             std::nullopt},
            {{{"thumb", 7}, {"studio", nullptr}, {"network", " "}}, QStringLiteral("7"), std::nullopt},
    };
    for (const auto &c : fallbacks) {
        const std::optional<CatalogItem> item = mapped(show("5", c.extra));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->posterUrl, c.poster) << c.extra.dump();
        EXPECT_EQ(item->network, c.network) << c.extra.dump();
    }
}

TEST(PlexCatalogRecordTest, CountriesAndAdvisoryLines)
{
    // "Japan" and "jp" reduce to the same code and leave one entry, and the empty tag is skipped.
    // AgeRating is a single object here, where the full record has a list.
    const std::optional<CatalogItem> item = mapped(movie(
            "1",
            {{"Country", Json::array({{{"tag", "Japan"}}, {{"tag", "jp"}}, {{"name", " Narnia "}}, {{"tag", ""}}})},
             {"CommonSenseMedia", Json::array({{{"oneLiner", "Fun but scary"}, {"AgeRating", {{"age", 13}}}}})}}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->countries, (QStringList{QStringLiteral("JP"), QStringLiteral("NARNIA")}));
    EXPECT_EQ(item->contentAdvisory, QStringLiteral("13+ \u00B7 Fun but scary"));

    // Lists that are empty, or whose elements hold nothing usable, leave the field unset. They do
    // not give an empty list, which would compare as a value.
    const std::optional<CatalogItem> bare = mapped(movie("2",
                                                         {{"Country", Json::array({" "})},
                                                          {"CommonSenseMedia", Json::array({Json::object()})},
                                                          {"Genre", Json::array()},
                                                          {"Director", Json::array({{{"role", " "}}})}}));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->countries || bare->contentAdvisory || bare->genres || bare->credits);
}

// Checks how a page number becomes a range, and that records are mapped only after the provider
// has cut that range.
TEST_F(PlexCatalogSourceTest, WatchlistRowPagesTheProviderWatchlist)
{
    Json records = Json::array();
    for (int i = 0; i < 5; ++i)
        records.push_back(movie(std::to_string(i)));
    // Sits at index 5, the last place, so that it falls on the final page and shows that the total
    // and the entries can differ.
    records.push_back(movie("9", {{"type", "episode"}}));
    serveWatchlist(records);

    // The arguments after the row are the page size and the page number, counted from 1. Page 1 of
    // 2 starts at record 0.
    const CatalogPage first = runTask(source.fetchRow(CatalogRowId::watchlist, 2, 1));
    EXPECT_EQ(titles(first.items), (QStringList{QStringLiteral("Movie 0"), QStringLiteral("Movie 1")}));
    EXPECT_TRUE(first.hasMore);
    // The provider's own total, so the episode is counted although it never becomes an entry.
    EXPECT_EQ(first.total, 6);
    // The episode is left out; nothing lies past the last page.
    const CatalogPage last = runTask(source.fetchRow(CatalogRowId::watchlist, 2, 3));
    EXPECT_EQ(titles(last.items), QStringList{QStringLiteral("Movie 4")});
    EXPECT_FALSE(last.hasMore);
    EXPECT_EQ(targets(),
              (QStringList{
                      "GET /library/sections/watchlist/all?X-Plex-Container-Start=0&X-Plex-Container-Size=2"
                      "&includeGuids=1&includeMeta=1",
                      "GET /library/sections/watchlist/all?X-Plex-Container-Start=4&X-Plex-Container-Size=2"
                      "&includeGuids=1&includeMeta=1",
              }));

    server.clearRequests();
    EXPECT_EQ(source.supportedRows(), QList<CatalogRowId>{CatalogRowId::watchlist});
    // Walks the whole enum, so a row added later must either be refused with this message or be
    // given an exception here.
    for (const CatalogRowId row : enumValues<CatalogRowId>()) {
        if (row == CatalogRowId::watchlist)
            continue;
        EXPECT_EQ(kindAndText(expectedFailure(source.fetchRow(row, 10))),
                  QStringLiteral("ArgumentError: Plex does not serve ") + enumName(row));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PlexCatalogSourceTest, SearchMapsResultsInOrderOnceEach)
{
    // A result's `Metadata` may be one record or a list, and of a list only the first record
    // counts: Show 2 is kept and Movie 3 is not. The person gives no entry. "Again" repeats the
    // movie with key 1 from the earlier group, so the first one stays.
    server.on("GET", QStringLiteral("/library/search"),
              ScriptedResponse::json(
                      container({{"SearchResults",
                                  Json::array({{{"SearchResult",
                                                 Json::array({{{"Metadata", movie("1")}},
                                                              {{"Metadata", Json::array({show("2"), movie("3")})}},
                                                              {{"Metadata", movie("4", {{"type", "person"}})}}})}},
                                               {{"SearchResult",
                                                 Json::array({{{"Metadata", movie("1", {{"title", "Again"}})}},
                                                              {{"Metadata", show("1")}}})}}})}})));

    const QList<CatalogItem> found = runTask(source.search(QStringLiteral("  heat ")));
    // A movie and a show of the same rating key are two entries.
    EXPECT_EQ(titles(found),
              (QStringList{QStringLiteral("Movie 1"), QStringLiteral("Show 2"), QStringLiteral("Show 1")}));
    ASSERT_EQ(server.requests().size(), 1);
    // The padding is trimmed before the query is sent.
    EXPECT_EQ(server.requests()[0].query.queryItemValue(QStringLiteral("query")), QStringLiteral("heat"));

    server.clearRequests();
    // A query that is blank after trimming is answered with an empty list and no request.
    EXPECT_TRUE(runTask(source.search(QStringLiteral("   "))).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

// The source remembers which path belongs to which hub key when it fetches the home hubs, and
// fetchHub() depends on that memory. The steps below therefore build on each other and cannot be
// reordered.
TEST_F(PlexCatalogSourceTest, HubsRememberTheirPathsForViewAll)
{
    const auto hubList = [](Json hubs) { return ScriptedResponse::json(container({{"Hub", std::move(hubs)}})); };
    // One hub per outcome: one with more records than the home row holds, one whose records give
    // no entry, and one with a style of its own.
    server.on("GET", QStringLiteral("/hubs/sections/home"),
              hubList(Json::array(
                      {{{"type", "movie"},
                        {"key", "/hubs/trending"},
                        {"hubIdentifier", "trending"},
                        {"title", "Trending"},
                        {"style", "shelf"}},
                       {{"type", "mixed"}, {"key", "/hubs/people"}, {"hubIdentifier", "people"}, {"title", "People"}},
                       {{"type", "mixed"},
                        {"key", "/hubs/platforms"},
                        {"hubIdentifier", "platforms"},
                        {"title", "Where to watch"},
                        {"style", "availabilityPlatforms"}}})));
    // The fake returns these 30 whatever limit is asked for, while reporting a total of 40. The
    // cut to the home row's length seen below is thus made by the source itself.
    Json trending = Json::array();
    for (int i = 0; i < 30; ++i)
        trending.push_back(movie(std::to_string(i)));
    server.on("GET", QStringLiteral("/hubs/trending"),
              ScriptedResponse::json(container({{"totalSize", 40}, {"Metadata", trending}})));
    // Neither record maps: one is a person, the other has an empty title.
    server.on("GET", QStringLiteral("/hubs/people"),
              ScriptedResponse::json(container(
                      {{"Metadata", Json::array({movie("p", {{"type", "person"}}), movie("q", {{"title", ""}})})}})));
    server.on("GET", QStringLiteral("/hubs/platforms"),
              ScriptedResponse::json(container({{"Metadata", Json::array({show("s", {{"year", 2020}})})}})));

    const QList<CatalogHub> hubs = runTask(source.fetchHubs());
    // The hub whose records give no entry is left out.
    ASSERT_EQ(hubs.size(), 2);
    EXPECT_EQ(hubs[0].key, QStringLiteral("trending"));
    EXPECT_EQ(hubs[0].title, QStringLiteral("Trending"));
    EXPECT_EQ(hubs[0].style, CatalogHubStyle::shelf);
    // 25 of the 30 records are kept, and the 5 left over make hasMore true.
    EXPECT_EQ(hubs[0].page.items.size(), 25);
    EXPECT_TRUE(hubs[0].page.hasMore);
    EXPECT_EQ(hubs[0].page.total, 40);
    EXPECT_EQ(hubs[1].key, QStringLiteral("platforms"));
    EXPECT_EQ(hubs[1].style, CatalogHubStyle::availabilityPlatforms);
    EXPECT_EQ(titles(hubs[1].page.items), QStringList{QStringLiteral("Show s")});
    EXPECT_FALSE(hubs[1].page.hasMore);

    server.clearRequests();
    // All 30 fit within the limit of 100, so nothing more is announced although the provider
    // reports 40. A hub is read with one request, and hasMore does not follow from the total.
    const CatalogPage all = runTask(source.fetchHub(QStringLiteral("trending"), 100));
    EXPECT_EQ(all.items.size(), 30);
    EXPECT_FALSE(all.hasMore);
    EXPECT_EQ(all.total, 40);
    // Outside TV mode both the media and the image lists are left out of the answer. The limit is
    // passed to the provider as it was given.
    EXPECT_EQ(targets(),
              QStringList{QStringLiteral("GET /hubs/trending?limit=100&includeGuids=1&includeMeta=1"
                                         "&includeUserState=1&excludeElements=Media%2CImage")});
    // Never a second page, and no page of a hub that was left out or never seen.
    server.clearRequests();
    // An unknown key or a page past the first is no failure: the answer is an empty page, given
    // without asking the provider. "people" counts as unknown because the hub was dropped and its
    // path not kept.
    for (const auto &[hub, page] : {std::pair("trending", 2), std::pair("people", 1), std::pair("unknown", 1)}) {
        EXPECT_EQ(runTask(source.fetchHub(QString::fromLatin1(hub), 100, page)), CatalogPage{}) << hub;
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // A failed call keeps the hubs it knew; a successful one forgets those that dropped out.
    server.on("GET", QStringLiteral("/hubs/sections/home"), ScriptedResponse::withStatus(503));
    EXPECT_TRUE(expectedFailure(source.fetchHubs()));
    // The key still resolves after the failed refresh, so a view-all page that is open keeps
    // working while the provider is down.
    EXPECT_EQ(runTask(source.fetchHub(QStringLiteral("platforms"), 10)).items.size(), 1);
    server.on("GET", QStringLiteral("/hubs/sections/home"),
              hubList(Json::array({{{"type", "movie"},
                                    {"key", "/hubs/trending"},
                                    {"hubIdentifier", "trending"},
                                    {"title", "Trending"}}})));
    EXPECT_EQ(runTask(source.fetchHubs()).size(), 1);
    server.clearRequests();
    // The last successful list named trending only. It replaced the remembered paths instead of
    // adding to them, so the key is unknown now and no request goes out.
    EXPECT_EQ(runTask(source.fetchHub(QStringLiteral("platforms"), 10)), CatalogPage{});
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PlexCatalogSourceTest, TvModeKeepsTheImageListsOfHubPages)
{
    // A second source on the same server, this time with the TV mode switch on.
    PlexCatalogSource tv{makeClient(), true};
    server.on("GET", QStringLiteral("/hubs/sections/home"),
              ScriptedResponse::json(container(
                      {{"Hub", Json::array({{{"key", "/hubs/a"}, {"hubIdentifier", "a"}, {"title", "A"}}})}})));
    server.on("GET", QStringLiteral("/hubs/a"),
              ScriptedResponse::json(container(
                      {{"Metadata",
                        Json::array({movie("1",
                                           {{"Image",
                                             Json::array({{{"type", "clearLogo"},
                                                           {"url", "https://img.example/logo.png"}}})}})})}})));
    const QList<CatalogHub> hubs = runTask(tv.fetchHubs());
    ASSERT_EQ(hubs.size(), 1);
    // The logo can come from the image list only, so finding it shows that the list was read.
    // value(0) gives a default entry on an empty page, which makes this a failed comparison and
    // not an access out of range.
    EXPECT_EQ(hubs[0].page.items.value(0).logoUrl, QStringLiteral("https://img.example/logo.png"));
    // Only Media is left out now, where the request without TV mode also excludes Image.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/hubs/a"))
                      .value(0)
                      .query.queryItemValue(QStringLiteral("excludeElements")),
              QStringLiteral("Media"));
}

TEST_F(PlexCatalogSourceTest, DetailEnrichesTheEntryWithCastAndRelatedTitles)
{
    // The year, the poster and, set below, the IMDb id exist on this entry only. The detail record
    // lacks them, so whatever survives the merge must come from here.
    CatalogItem listed = *mapped(movie("603", {{"year", 1999}, {"thumb", "https://img.example/list.jpg"}}));
    listed.ids.imdb = QStringLiteral("tt0133093");

    // `tag` or `name` holds the person, `role` the character. Names, characters and image
    // addresses are trimmed, and a blank character is left unset. The third element has a
    // character but no person.
    Json roles = Json::array({{{"tag", " Keanu Reeves "}, {"role", " Neo "}, {"thumb", " https://img.example/k.jpg "}},
                              {{"name", "Carrie-Anne Moss"}, {"role", ""}},
                              {{"role", "Nameless"}}});
    for (int i = 0; i < 20; ++i)
        roles.push_back({{"tag", "Extra " + std::to_string(i)}});
    server.on("GET", QStringLiteral("/library/metadata/603"),
              ScriptedResponse::json(
                      container({{"Metadata",
                                  Json::array({movie("603",
                                                     {{"title", "The Matrix"},
                                                      {"tagline", "Free your mind"},
                                                      {"Role", roles},
                                                      {"Guid", Json::array({{{"id", "tmdb://603"}}})}})})}})));
    // These 15 and the second list make 25 distinct titles: r0 to r14 as movies and r15 to r24 as
    // shows. The repeated r0 and the episode drop out before the cut to 20, so they take no
    // places.
    Json related = Json::array();
    for (int i = 0; i < 15; ++i)
        related.push_back(movie("r" + std::to_string(i)));
    Json more = Json::array({movie("r0"), movie("e", {{"type", "episode"}})});
    for (int i = 15; i < 25; ++i)
        more.push_back(show("r" + std::to_string(i)));
    server.on(
            "GET", QStringLiteral("/library/metadata/603/related"),
            ScriptedResponse::json(container({{"Hub", Json::array({{{"Metadata", related}}, {{"Metadata", more}}})}})));

    // The detail record wins where it has a value, and the listed entry fills the rest. Title and
    // tagline are new, 1999 is kept, and the ids are combined: IMDb from the list, TMDB from the
    // detail record.
    const CatalogDetail detail = runTask(source.fetchDetail(listed));
    EXPECT_EQ(detail.item.title, QStringLiteral("The Matrix"));
    EXPECT_EQ(detail.item.tagline, QStringLiteral("Free your mind"));
    EXPECT_EQ(detail.item.year, 1999);
    EXPECT_EQ(detail.item.ids,
              (CatalogItemIds{.plex = QStringLiteral("603"), .imdb = QStringLiteral("tt0133093"), .tmdb = 603}));
    // 20 places, one of them taken by the element without a name.
    ASSERT_EQ(detail.cast.size(), 19);
    EXPECT_EQ(detail.cast[0],
              (CatalogCastMember{QStringLiteral("Keanu Reeves"), QStringLiteral("Neo"),
                                 QStringLiteral("https://img.example/k.jpg")}));
    EXPECT_EQ(detail.cast[1], (CatalogCastMember{QStringLiteral("Carrie-Anne Moss"), std::nullopt, std::nullopt}));
    // The cut comes before the names are checked. The first 20 of 23 elements are the 3 above and
    // Extra 0 to 16; without the nameless one, 19 remain and the last has index 18.
    EXPECT_EQ(detail.cast[18].name, QStringLiteral("Extra 16"));
    ASSERT_EQ(detail.recommendations.size(), 20);
    // Index 15 is the first title of the second list that counts, which places it directly after
    // the 15 of the first.
    EXPECT_EQ(detail.recommendations[15].title, QStringLiteral("Show r15"));
    EXPECT_TRUE(detail.relations.isEmpty());
}

TEST_F(PlexCatalogSourceTest, DetailLoadsThatFailOrFindNothingDegrade)
{
    CatalogItem listed = *mapped(movie("1"));

    // Not found: the entry as it is, without a log line.
    MemoryLogOutput::clearLogs();
    // Nothing is scripted for this entry yet, so both the detail and the related request are
    // answered as not found.
    CatalogDetail detail = runTask(source.fetchDetail(listed));
    EXPECT_EQ(detail, (CatalogDetail{listed, {}, {}, {}}));
    EXPECT_FALSE(logged(QStringLiteral("Plex: detail metadata failed")));
    EXPECT_FALSE(logged(QStringLiteral("Plex: related metadata failed")));

    // A failure of either load is logged and counts as nothing.
    server.on("GET", QStringLiteral("/library/metadata/1"), ScriptedResponse::withStatus(500));
    // The related records may also stand directly in the container, without a hub around them.
    server.on("GET", QStringLiteral("/library/metadata/1/related"),
              ScriptedResponse::json(container({{"Metadata", Json::array({movie("2")})}})));
    // The two loads are independent: the failed detail load leaves the listed entry unchanged, and
    // the related titles still arrive. The next step swaps the failing side.
    detail = runTask(source.fetchDetail(listed));
    EXPECT_EQ(detail.item, listed);
    EXPECT_EQ(titles(detail.recommendations), QStringList{QStringLiteral("Movie 2")});
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Plex: detail metadata failed")));

    server.on("GET", QStringLiteral("/library/metadata/1"),
              ScriptedResponse::json(container(
                      {{"Metadata", Json::array({movie("1", {{"Role", Json::array({{{"tag", "Someone"}}})}})})}})));
    server.on("GET", QStringLiteral("/library/metadata/1/related"), ScriptedResponse::withStatus(502));
    detail = runTask(source.fetchDetail(listed));
    EXPECT_EQ(detail.cast.size(), 1);
    EXPECT_TRUE(detail.recommendations.isEmpty());
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Plex: related metadata failed")));

    // A cast list that starts with 25 unnamed places has no one in it.
    Json roles = Json::array();
    for (int i = 0; i < 25; ++i)
        roles.push_back({{"role", "Nameless"}});
    // At index 25, beyond the 20 places that are looked at, so this name is never reached. Had the
    // unnamed elements been dropped before the cut, it would be the one cast member.
    roles.push_back({{"tag", "Late"}});
    server.on("GET", QStringLiteral("/library/metadata/1"),
              ScriptedResponse::json(container({{"Metadata", Json::array({movie("1", {{"Role", roles}})})}})));
    EXPECT_TRUE(runTask(source.fetchDetail(listed)).cast.isEmpty());

    // Without a rating key nothing is asked.
    server.clearRequests();
    CatalogItem unkeyed = listed;
    // A null text counts as having no rating key, the same as an id that was never set.
    unkeyed.ids.plex = QString();
    EXPECT_EQ(runTask(source.fetchDetail(unkeyed)), (CatalogDetail{unkeyed, {}, {}, {}}));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PlexCatalogSourceTest, OutsideIdsResolveToTheRatingKeyOfTheSameKind)
{
    // Stands in for the provider's matching by guid: one match in a list, one as a single object,
    // one without a rating key, and not found for the rest.
    server.on("GET", QStringLiteral("/library/metadata/matches"), [](const RecordedRequest &request) {
        // The guid travels percent-encoded, as in tmdb%3A%2F%2F278, so it is fully decoded before
        // it is compared with plain text.
        const QString guid = request.query.queryItemValue(QStringLiteral("guid"), QUrl::FullyDecoded);
        if (guid == u"imdb://tt0111161")
            return ScriptedResponse::json(container(
                    {{"Metadata",
                      Json::array({movie(
                              "5d77",
                              {{"Guid", Json::array({{{"id", "imdb://tt0111161"}}, {{"id", "tmdb://278"}}})}})})}}));
        if (guid == u"tmdb://1396")
            return ScriptedResponse::json(container({{"Metadata", show("b", {{"guid", "plex://show/b"}})}}));
        if (guid == u"tvdb://5")
            return ScriptedResponse::json(container({{"Metadata", Json::array({show("", {{"ratingKey", nullptr}})})}}));
        return ScriptedResponse::withStatus(404);
    });
    // With several ids the IMDb one is asked about first, and an asked id that the match lacks is
    // carried over: tvdb 9 joins the match's own ids. A match of the other kind, one without a
    // rating key and a not-found answer all give no result instead of an error. AniDB ids, null
    // texts and a TMDB id that is no number cannot be asked about, so nothing is sent.
    const struct
    {
        MediaKind kind;
        ExternalIds asked;
        std::optional<CatalogItemIds> expected;
        const char *guid; // the guid sent; none when nothing is sent
    } cases[] = {
            {MediaKind::movie,
             {.imdb = QStringLiteral("tt0111161"), .tvdb = QStringLiteral("9")},
             CatalogItemIds{
                     .plex = QStringLiteral("5d77"), .imdb = QStringLiteral("tt0111161"), .tmdb = 278, .tvdb = 9},
             "imdb://tt0111161"},
            {MediaKind::show,
             {.tmdb = QStringLiteral("1396"), .anidb = QStringLiteral("4")},
             CatalogItemIds{.plex = QStringLiteral("b"), .tmdb = 1396},
             "tmdb://1396"},
            // The match is a show where a movie was asked for.
            {MediaKind::movie, {.tmdb = QStringLiteral("1396")}, std::nullopt, "tmdb://1396"},
            {MediaKind::show, {.tvdb = QStringLiteral("5")}, std::nullopt, "tvdb://5"},
            {MediaKind::movie, {.imdb = QStringLiteral("tt404")}, std::nullopt, "imdb://tt404"},
            {MediaKind::movie, {.anidb = QStringLiteral("4")}, std::nullopt, nullptr},
            {MediaKind::movie, {.imdb = QString(), .tmdb = QStringLiteral("x")}, std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        server.clearRequests();
        // Gives the failure message a printable word for the rows whose guid is a null pointer.
        const char *sent = c.guid ? c.guid : "nothing";
        EXPECT_EQ(runTask(source.resolveItemIds(c.kind, c.asked)), c.expected) << sent;
        if (c.guid) {
            // Exactly one lookup per call. Asserted, because the next line reads the first
            // request.
            ASSERT_EQ(server.requests().size(), 1);
            EXPECT_EQ(server.requests()[0].query.queryItemValue(QStringLiteral("guid"), QUrl::FullyDecoded),
                      QString::fromLatin1(c.guid));
        } else {
            EXPECT_TRUE(server.requests().isEmpty());
        }
    }
}

TEST_F(PlexCatalogSourceTest, WatchlistSnapshotAnswersMembershipByAnyId)
{
    // 153 records in all, so the snapshot needs a full page of 100 and a second one of 53. x149
    // sits at index 152 and is found only if the second page was read.
    Json records = Json::array();
    records.push_back(movie("m1", {{"Guid", Json::array({{{"id", "imdb://tt0111161"}}, {{"id", "tmdb://278"}}})}}));
    records.push_back(show("s1", {{"guid", "tvdb://81189"}}));
    records.push_back(movie("e1", {{"type", "episode"}}));
    for (int i = 0; i < 150; ++i)
        records.push_back(movie("x" + std::to_string(i)));
    serveWatchlist(records);

    // Unknown, not false: before the snapshot is loaded the source cannot say that something is
    // missing from the list.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, {.tmdb = 278}), std::nullopt);
    int changes = 0;
    QObject::connect(&source.watchlistChanges(), &WatchlistChangeNotifier::changed, [&changes] { ++changes; });
    runTask(source.ensureWatchlistLoaded());
    // One notification for the whole load, not one per page.
    EXPECT_EQ(changes, 1);
    // Pages of 100 until the provider has no more.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().value(1).query.queryItemValue(QStringLiteral("X-Plex-Container-Size")),
              QStringLiteral("100"));

    // Any one of an entry's ids finds it, but the kind is part of the match: TMDB 278 is on the
    // list as a movie and not as a show. The episode never entered the snapshot. Empty ids give a
    // plain false, because once the list is loaded the answer is known.
    const struct
    {
        MediaKind kind;
        CatalogItemIds ids;
        bool on;
    } cases[] = {
            {MediaKind::movie, {.tmdb = 278}, true},
            {MediaKind::movie, {.imdb = QStringLiteral("tt0111161")}, true},
            {MediaKind::movie, {.plex = QStringLiteral("x149")}, true},
            {MediaKind::show, {.tvdb = 81189}, true},
            {MediaKind::show, {.tmdb = 278}, false},
            {MediaKind::movie, {.plex = QStringLiteral("e1")}, false},
            {MediaKind::movie, {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(source.isOnWatchlist(c.kind, c.ids), c.on) << c.ids.allKeys().join(u',').toStdString();
}

// Guards against a provider whose total is never reached, which would otherwise keep the load
// running page after page.
TEST_F(PlexCatalogSourceTest, SnapshotStopsAtFiftyPagesOfAHundred)
{
    // A provider that always reports more.
    server.on("GET", QStringLiteral("/library/sections/watchlist/all"), [](const RecordedRequest &request) {
        // The rating key is made from the requested offset, so each page brings one distinct
        // movie: k0, k100 and so on.
        const QString start = request.query.queryItemValue(QStringLiteral("X-Plex-Container-Start"));
        return ScriptedResponse::json(
                container({{"totalSize", 1'000'000}, {"Metadata", Json::array({movie("k" + start.toStdString())})}}));
    });
    MemoryLogOutput::clearLogs();
    runTask(source.ensureWatchlistLoaded());
    EXPECT_EQ(server.requests().size(), 50);
    // The offset grows by the page size and not by the number of records received, so page 50
    // starts at 49 * 100 = 4900 although only one record came per page.
    EXPECT_EQ(server.requests().last().query.queryItemValue(QStringLiteral("X-Plex-Container-Start")),
              QStringLiteral("4900"));
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Plex: watchlist snapshot truncated at 50 keys (50 pages)")));
    // Reaching the limit is not a failure. What was read up to then, the last page included,
    // answers as usual.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, {.plex = QStringLiteral("k4900")}), true);
}

TEST_F(PlexCatalogSourceTest, ChangesGoByRatingKeyLookedUpWhenMissing)
{
    // The entry has two keys, its rating key and an IMDb id, so that a removal by one of them can
    // be checked through the other.
    serveWatchlist(Json::array({movie("m1", {{"guid", "imdb://tt1"}})}));
    server.on("PUT", QStringLiteral("/actions/addToWatchlist"), ScriptedResponse::json("{}"));
    server.on("PUT", QStringLiteral("/actions/removeFromWatchlist"), ScriptedResponse::json("{}"));
    server.on("GET", QStringLiteral("/library/metadata/matches"), [](const RecordedRequest &request) {
        if (request.query.queryItemValue(QStringLiteral("guid"), QUrl::FullyDecoded) == u"tmdb://278")
            return ScriptedResponse::json(container({{"Metadata", movie("m278", {{"guid", "tmdb://278"}})}}));
        return ScriptedResponse::withStatus(404);
    });
    // The snapshot has to be there first; without it the membership checks below would answer
    // unknown.
    runTask(source.ensureWatchlistLoaded());
    int changes = 0;
    // Connected after the load, so the notification of the load itself is not counted.
    QObject::connect(&source.watchlistChanges(), &WatchlistChangeNotifier::changed, [&changes] { ++changes; });

    // With a rating key: straight to the provider.
    server.clearRequests();
    runTask(source.removeFromWatchlist(MediaKind::movie, {.plex = QStringLiteral("m1")}));
    EXPECT_EQ(targets(), QStringList{QStringLiteral("PUT /actions/removeFromWatchlist?ratingKey=m1")});
    // The whole entry went, its IMDb key too.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, {.imdb = QStringLiteral("tt1")}), false);

    // Without one: looked up by the outside ids first.
    server.clearRequests();
    // A slug cannot be looked up, so the TMDB id is used for the match.
    runTask(source.addToWatchlist(MediaKind::movie, {.slug = QStringLiteral("ignored"), .tmdb = 278}));
    // The order matters: the provider's change call takes a rating key, so the lookup has to
    // answer before the change is sent.
    EXPECT_EQ(targets(),
              (QStringList{QStringLiteral("GET /library/metadata/matches?guid=tmdb%3A%2F%2F278&includeGuids=1"),
                           QStringLiteral("PUT /actions/addToWatchlist?ratingKey=m278")}));
    // Known under the key that the lookup found, although the caller passed only a TMDB id and a
    // slug.
    EXPECT_EQ(source.isOnWatchlist(MediaKind::movie, {.plex = QStringLiteral("m278")}), true);

    // No match: a state error before any change, and nothing sent.
    const struct
    {
        CatalogItemIds ids;
        const char *error;
    } unresolved[] = {
            {{.imdb = QStringLiteral("tt0111161")}, "StateError: Plex: no rating key for imdb:tt0111161"},
            {{.plex = QString(), .tvdb = 7}, "StateError: Plex: no rating key for tvdb:7"},
            {{.slug = QStringLiteral("the-matrix")}, "StateError: Plex: no rating key for slug:the-matrix"},
            {{}, "StateError: Plex: no rating key for item"},
    };
    for (const auto &c : unresolved) {
        server.clearRequests();
        changes = 0;
        EXPECT_EQ(kindAndText(expectedFailure(source.removeFromWatchlist(MediaKind::movie, c.ids))),
                  QString::fromLatin1(c.error));
        // Only the change call is checked, because a lookup may well have been sent before the
        // error.
        EXPECT_TRUE(server.requestsTo(QStringLiteral("/actions/removeFromWatchlist")).isEmpty()) << c.error;
    }
    EXPECT_EQ(changes, 0);

    // A refused change is undone.
    server.on("PUT", QStringLiteral("/actions/addToWatchlist"), ScriptedResponse::withStatus(500));
    // s9 was never on the list and the provider refuses it, so the check below must find it absent
    // again. The answer is false and not unknown, since the snapshot stays loaded.
    EXPECT_TRUE(expectedFailure(source.addToWatchlist(MediaKind::show, {.plex = QStringLiteral("s9")})));
    EXPECT_EQ(source.isOnWatchlist(MediaKind::show, {.plex = QStringLiteral("s9")}), false);
}

TEST_F(PlexCatalogSourceTest, DisposeSilencesTheNotifierThenClosesTheClient)
{
    serveWatchlist(Json::array({movie("1")}));
    runTask(source.ensureWatchlistLoaded());
    int changes = 0;
    // Connected after the load, so from here on the counter would catch a notification from
    // dispose() or from the failing call.
    QObject::connect(&source.watchlistChanges(), &WatchlistChangeNotifier::changed, [&changes] { ++changes; });
    source.dispose();
    // The notifier object can still be reached after dispose(), so a view that holds on to it can
    // ask about its state.
    EXPECT_TRUE(source.watchlistChanges().disposed());
    server.clearRequests();
    // The closed client turns the call down on its own, which is why the server sees no request.
    EXPECT_TRUE(expectedFailure(source.fetchRow(CatalogRowId::watchlist, 10)));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(changes, 0);
}

} // namespace zorvan::test::plex_catalog_source_tests
