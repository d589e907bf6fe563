// The MyAnimeList account as a catalogue source, against the loopback
// MyAnimeList API and an anime id mapping file on disk: its rows and search,
// the anime record as a catalogue entry, details, placing a library item by
// its outside ids, and the Plan to Watch list as a watchlist that never takes
// away an anime the user has started.

#include "app/catalog/services/mal_catalog_source.h"
#include "app/catalog/services/watchlist_refusal.h"
#include "app/i18n/locale_settings.h"
#include "app/media/items/external_ids.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "tests/app/catalog/services/anime_mapping_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/fake_mal_api.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::mal_catalog_source_tests {

// A fixed time in milliseconds, shared by the manual clock and the session's times, so token
// expiry does not depend on when the tests run.
constexpr qint64 kNowMs = 1'700'000'000'000;

// Fields in `extra` replace the defaults of the same name: anime(5, {{"title", "X"}}) keeps id 5
// but loses "Title 5".
Json anime(qint64 id, Json extra = Json::object())
{
    Json out{{"id", id}, {"title", "Title " + std::to_string(id)}};
    out.update(extra);
    return out;
}

// A list answer of `nodes`; `ranks` (when given) are their ranking positions.
ScriptedResponse animePage(const Json &nodes, bool hasNext = false, const std::vector<int> &ranks = {})
{
    Json data = Json::array();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Json entry{{"node", nodes[i]}};
        // `ranks` may be shorter than `nodes`; the entries beyond its end simply carry no ranking.
        if (i < ranks.size())
            entry["ranking"] = Json{{"rank", ranks[i]}};
        data.push_back(entry);
    }
    Json paging = Json::object();
    // The link is present only when another page exists, and the row test expects it to show up as
    // hasMore.
    if (hasNext)
        paging["next"] = "https://api.myanimelist.net/v2/next";
    return ScriptedResponse::json(QByteArray::fromStdString(Json{{"data", data}, {"paging", paging}}.dump()));
}

template <typename E>
bool isError(const std::exception_ptr &error)
{
    // The handler is empty because only visitError's answer matters, which says whether the stored
    // exception is an E.
    return visitError<E>(error, [](const E &) {});
}

QString failureText(const std::exception_ptr &error)
{
    // Stays empty when there is no error to visit, so test tables can use an empty text to mean
    // success.
    QString text;
    visitError<Error>(error, [&](const Error &e) { text = e.message(); });
    return text;
}

// Connects a real client and source to the loopback API and a mapping file, all on a manual clock.
// A test scripts answers through `api` and then reads back the requests that arrived there.
class MalCatalogSourceTest : public ::testing::Test
{
protected:
    MalCatalogSourceTest()
    {
        MemoryLogOutput::clearLogs();
        TrackerSession session;
        session.service = TrackerService::mal;
        session.accessToken = QStringLiteral("mal-access");
        session.refreshToken = QStringLiteral("mal-refresh");
        // Session times are in seconds while the clock is in milliseconds: the token expires at
        // 1,700,003,600, one hour after the clock's now.
        session.expiresAt = kNowMs / 1000 + 3600;
        session.createdAt = kNowMs / 1000 - 100;
        client = std::make_shared<MalClient>(session, api.deployment(), api.clients(), [] {});
        source = std::make_unique<MalCatalogSource>(*client, mappings.store());
    }
    ~MalCatalogSourceTest() override
    {
        // The source was built on a reference to the client, so it is disposed and destroyed
        // before the client is.
        source->dispose();
        source.reset();
        client->dispose();
    }

    // Takes paths without the version prefix, so "/anime/5" matches a recorded "/v2/anime/5". The
    // results keep the order of arrival.
    QList<RecordedRequest> requests(const QByteArray &method, const QString &path) const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : api.apiRequests()) {
            if (request.method == method && request.path == QStringLiteral("/v2") + path)
                out.append(request);
        }
        return out;
    }

    // Must stay ahead of the members below, because the scoped clock and the mapping fixture are
    // both built on it.
    ManualClock clock{kNowMs};
    ScopedClock scoped{clock};
    AnimeMappingFixture mappings{clock};
    FakeMalApi api;
    std::shared_ptr<MalClient> client;
    std::unique_ptr<MalCatalogSource> source;
};

TEST_F(MalCatalogSourceTest, EachRowReadsItsListAndRanksItsEntries)
{
    struct Case
    {
        CatalogRowId row;
        QString path;
        QString rankingType; // empty: not a ranking
        QList<CatalogRank> ranks;
    };
    // The entry stands at position 3 of the answer's ranking, with popularity 120 and score rank 45.
    const QList<Case> cases{
            {CatalogRowId::watchlist,
             QStringLiteral("/users/@me/animelist"),
             {},
             {{120, CatalogRankScope::popular}, {45, CatalogRankScope::rated}}},
            {CatalogRowId::suggestedAnime,
             QStringLiteral("/anime/suggestions"),
             {},
             {{120, CatalogRankScope::popular}, {45, CatalogRankScope::rated}}},
            {CatalogRowId::airingAnime,
             QStringLiteral("/anime/ranking"),
             QStringLiteral("airing"),
             {{3, CatalogRankScope::airing}, {120, CatalogRankScope::popular}, {45, CatalogRankScope::rated}}},
            // The popularity ranking's own position replaces the popularity figure.
            {CatalogRowId::popularAnime,
             QStringLiteral("/anime/ranking"),
             QStringLiteral("bypopularity"),
             {{3, CatalogRankScope::popular}, {45, CatalogRankScope::rated}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(enumName(c.row).toStdString());
        api.http().clearRequests();
        // Three nodes at positions 3, 4 and 5. The middle one has no id and is dropped, which must
        // not move the last one up from 5 to 4.
        api.answerNext("GET", c.path,
                       animePage(Json::array({anime(5, {{"popularity", 120}, {"rank", 45}}), Json{{"title", "no id"}},
                                              anime(9)}),
                                 true, {3, 4, 5}));
        // Page 2 with a limit of 20 has to skip one full page, so the expected offset is (2 - 1) *
        // 20 = 20.
        const CatalogPage page = runTask(source->fetchRow(c.row, 20, 2));
        ASSERT_EQ(api.apiRequests().size(), 1);
        const RecordedRequest request = api.apiRequests().front();
        EXPECT_EQ(request.path, QStringLiteral("/v2") + c.path);
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("offset")), QStringLiteral("20"));
        // queryItemValue gives an empty string for a missing parameter, so the rows that are not
        // rankings are checked to send no ranking type.
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("ranking_type")), c.rankingType);
        if (c.row == CatalogRowId::watchlist) {
            EXPECT_EQ(request.query.queryItemValue(QStringLiteral("status")), QStringLiteral("plan_to_watch"));
        }

        EXPECT_TRUE(page.hasMore);
        EXPECT_EQ(page.total, std::nullopt);
        // The anime without an id is left out; the third keeps its own ranking position.
        ASSERT_EQ(page.items.size(), 2);
        EXPECT_EQ(page.items[0].ids.mal, 5);
        EXPECT_EQ(page.items[0].ranks, c.ranks);
        EXPECT_EQ(page.items[1].ids.mal, 9);
        if (c.rankingType.isEmpty()) {
            // This anime has neither a popularity nor a score rank, and a position in the answer
            // counts only for ranking rows. The result is then no value rather than an empty list.
            EXPECT_EQ(page.items[1].ranks, std::nullopt);
        } else {
            // The first expected rank of a ranking row is the one taken from the answer's
            // position, so its scope is reused here with position 5.
            const QList<CatalogRank> ownPosition{CatalogRank{.rank = 5, .scope = c.ranks.front().scope}};
            EXPECT_EQ(page.items[1].ranks, ownPosition);
        }
    }
}

TEST_F(MalCatalogSourceTest, RowsItDoesNotServeFailBeforeAnyRequest)
{
    // Goes through all enum values, so a row added later must be either supported or refused with
    // this same error.
    for (const CatalogRowId row : enumValues<CatalogRowId>()) {
        if (source->supportedRows().contains(row))
            continue;
        SCOPED_TRACE(enumName(row).toStdString());
        const std::exception_ptr error = failureOf(source->fetchRow(row, 20));
        ASSERT_TRUE(error);
        EXPECT_TRUE(isError<ArgumentError>(error));
        EXPECT_EQ(failureText(error), QStringLiteral("MAL does not serve ") + enumName(row));
    }
    EXPECT_TRUE(api.apiRequests().isEmpty());
    // The order is checked too, not only the set of rows.
    EXPECT_EQ(source->supportedRows(),
              (QList<CatalogRowId>{CatalogRowId::watchlist, CatalogRowId::suggestedAnime, CatalogRowId::airingAnime,
                                   CatalogRowId::popularAnime}));
}

TEST_F(MalCatalogSourceTest, SearchNeedsThreeCharacters)
{
    EXPECT_TRUE(runTask(source->search(QStringLiteral("ab"))).isEmpty());
    // Six characters as typed but two after trimming, so the length is measured on the trimmed
    // text.
    EXPECT_TRUE(runTask(source->search(QStringLiteral("  ab  "))).isEmpty());
    EXPECT_TRUE(api.apiRequests().isEmpty());

    api.answerNext("GET", QStringLiteral("/anime"), animePage(Json::array({anime(5)})));
    const QList<CatalogItem> found = runTask(source->search(QStringLiteral(" abc ")));
    ASSERT_EQ(api.apiRequests().size(), 1);
    // The trimmed text is also what gets sent, not the query as typed.
    EXPECT_EQ(api.apiRequests().front().query.queryItemValue(QStringLiteral("q")), QStringLiteral("abc"));
    EXPECT_EQ(api.apiRequests().front().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("30"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].ranks, std::nullopt);
}

TEST_F(MalCatalogSourceTest, AnAnimeBecomesAnEntryWithItsMappedIds)
{
    // Besides plain fields this holds a synonym equal to the English title, an empty synonym, a
    // capitalised season and a start time without its leading zero.
    const Json series = anime(5,
                              {{"title", "Sora no Tabi"},
                               {"alternative_titles",
                                {{"en", "Sky Journey"}, {"ja", "空の旅"}, {"synonyms", {"Sky Journey", "SnT", ""}}}},
                               {"media_type", "tv"},
                               {"status", "currently_airing"},
                               {"num_episodes", 12},
                               {"mean", 8.25},
                               {"num_scoring_users", 1000},
                               {"num_list_users", 5000},
                               {"start_season", {{"year", 2023}, {"season", "Fall"}}},
                               {"broadcast", {{"day_of_the_week", "Sunday"}, {"start_time", "9:00"}}},
                               {"source", "4_koma_manga"},
                               {"nsfw", "gray"},
                               {"end_date", "2023-12-24"},
                               {"main_picture", {{"medium", "https://cdn/m.jpg"}, {"large", "https://cdn/l.jpg"}}}});
    // Holds values that must be dropped: an unknown weekday, an hour of 24, an end date with month
    // 13, and an airing status and episode count that a movie does not get.
    const Json movie = anime(9,
                             {{"media_type", "movie"},
                              {"status", "finished_airing"},
                              {"num_episodes", 1},
                              {"broadcast", {{"day_of_the_week", "someday"}, {"start_time", "24:00"}}},
                              {"source", "Manga"},
                              {"nsfw", "white"},
                              {"end_date", "2023-13"}});
    const Json noEpisodes = anime(10,
                                  {{"media_type", "ova"},
                                   {"num_episodes", 0},
                                   {"broadcast", {{"day_of_the_week", "MONDAY"}, {"start_time", "23:30"}}},
                                   {"source", "light_novel"}});
    api.answerNext("GET", QStringLiteral("/anime/suggestions"), animePage(Json::array({series, movie, noEpisodes})));
    const QList<CatalogItem> items = runTask(source->fetchRow(CatalogRowId::suggestedAnime, 3)).items;
    ASSERT_EQ(items.size(), 3);

    const CatalogItem &sky = items[0];
    EXPECT_EQ(sky.source, CatalogSourceId::mal);
    EXPECT_EQ(sky.kind, MediaKind::show);
    // The English title becomes the shown title and the main title moves to originalTitle. It is
    // also the first of the alternative titles.
    EXPECT_EQ(sky.title, QStringLiteral("Sky Journey"));
    EXPECT_EQ(sky.originalTitle, QStringLiteral("Sora no Tabi"));
    // Of the synonyms only "SnT" remains: "Sky Journey" is already the shown title and the empty
    // one is dropped.
    EXPECT_EQ(sky.altTitles,
              (QStringList{QStringLiteral("Sora no Tabi"), QStringLiteral("空の旅"), QStringLiteral("SnT")}));
    // The API answer supplied only id 5; the other ids and the season come from the mapping file.
    EXPECT_EQ(sky.ids,
              (CatalogItemIds{.mal = 5,
                              .anilist = 105,
                              .simkl = 5005,
                              .imdb = QStringLiteral("tt0000005"),
                              .tmdb = 605,
                              .tvdb = 500}));
    EXPECT_EQ(sky.season, (ExternalSeasonRef{.tvdb = 1, .tmdb = 1}));
    EXPECT_EQ(sky.airStatus, CatalogAirStatus::airing);
    EXPECT_EQ(sky.episodeCount, 12);
    EXPECT_EQ(sky.rating, 8.25);
    EXPECT_EQ(sky.votes, 1000);
    EXPECT_EQ(sky.year, 2023);
    EXPECT_EQ(sky.audience, (CatalogAudience{.listed = 5000}));
    // "9:00" is not accepted as a time, so the time is left out while weekday and time zone stay.
    // Sunday is 7, as in Qt's day numbering, where Monday is 1.
    EXPECT_EQ(sky.broadcast, (CatalogBroadcast{.weekday = 7, .timezone = QStringLiteral("Asia/Tokyo")}));
    // The answer says "Fall" with a capital, so season names are matched without regard to case.
    EXPECT_EQ(sky.broadcastSeason, (CatalogSeasonInfo{.name = CatalogSeasonName::fall, .year = 2023}));
    EXPECT_EQ(sky.sourceMaterial, CatalogSourceMaterial::manga);
    // "gray" already counts as adult, "white" does not, and a missing value stays unknown, as the
    // third entry shows.
    EXPECT_EQ(sky.isAdult, true);
    // The date has no time of day and becomes midnight in UTC, so it does not shift with the
    // machine's time zone.
    EXPECT_EQ(sky.endDate, QDate(2023, 12, 24).startOfDay(Qt::UTC));
    EXPECT_EQ(sky.posterUrl, QStringLiteral("https://cdn/l.jpg"));
    EXPECT_EQ(sky.backdropUrl, std::nullopt);
    EXPECT_EQ(sky.recommendationCount, std::nullopt);

    const CatalogItem &film = items[1];
    EXPECT_EQ(film.kind, MediaKind::movie);
    EXPECT_EQ(film.airStatus, std::nullopt);
    EXPECT_EQ(film.episodeCount, std::nullopt);
    EXPECT_EQ(film.broadcast, std::nullopt);
    // "Manga" with a capital is not recognised and falls into the general group. Source names are
    // matched exactly, unlike seasons and weekdays.
    EXPECT_EQ(film.sourceMaterial, CatalogSourceMaterial::otherMedia);
    EXPECT_EQ(film.isAdult, false);
    EXPECT_EQ(film.endDate, std::nullopt);
    // No mapping row: the MyAnimeList id alone.
    EXPECT_EQ(film.ids, CatalogItemIds{.mal = 9});
    EXPECT_EQ(film.season, std::nullopt);
    EXPECT_EQ(film.originalTitle, std::nullopt);

    // An episode count of 0 is treated as unknown and not shown as zero episodes.
    EXPECT_EQ(items[2].episodeCount, std::nullopt);
    EXPECT_EQ(items[2].broadcast,
              (CatalogBroadcast{
                      .weekday = 1, .time = QStringLiteral("23:30"), .timezone = QStringLiteral("Asia/Tokyo")}));
    EXPECT_EQ(items[2].sourceMaterial, CatalogSourceMaterial::lightNovel);
    EXPECT_EQ(items[2].isAdult, std::nullopt);
}

TEST_F(MalCatalogSourceTest, DetailsGroupRelationsAndCountRecommendations)
{
    // The two sequels are separated by a side story, which tests the grouping. The prequel has no
    // id, so neither it nor an empty prequel group may appear.
    api.setAnime(
            5,
            anime(5,
                  {{"background", "Made in a year."},
                   {"statistics",
                    {{"num_list_users", 7000},
                     {"status",
                      {{"watching", 10}, {"completed", 20}, {"on_hold", 3}, {"dropped", 4}, {"plan_to_watch", 50}}}}},
                   {"related_anime",
                    {{{"node", anime(71)}, {"relation_type", "sequel"}},
                     {{"node", anime(30)}, {"relation_type", "side_story"}},
                     {{"node", Json{{"title", "no id"}}}, {"relation_type", "prequel"}},
                     {{"node", anime(72)}, {"relation_type", "sequel"}}}},
                   {"recommendations", {{{"node", anime(40)}, {"num_recommendations", 8}}}}}));
    // The second character has an empty name and must not become a cast member.
    api.answer(
            "GET", QStringLiteral("/anime/5/characters"),
            ScriptedResponse::json(
                    R"({"data":[{"node":{"first_name":"Mika","main_picture":{"medium":"https://cdn/mika.jpg"}},"role":"Main"},{"node":{"first_name":""},"role":"Supporting"}]})"));

    // Carries a rank that the detail answer does not contain, to show that loading details keeps
    // what the list already knew.
    const CatalogItem listed{.source = CatalogSourceId::mal,
                             .kind = MediaKind::show,
                             .title = QStringLiteral("Title 5"),
                             .ids = {.mal = 5, .anilist = 105},
                             .ranks = QList<CatalogRank>{{3, CatalogRankScope::airing}}};
    const CatalogDetail detail = runTask(source->fetchDetail(listed));
    ASSERT_EQ(detail.relations.size(), 2);
    EXPECT_EQ(detail.relations[0].type, CatalogRelationType::sequel);
    ASSERT_EQ(detail.relations[0].items.size(), 2);
    EXPECT_EQ(detail.relations[0].items[0].ids.mal, 71);
    // The related entry carries its mapped ids and season.
    EXPECT_EQ(detail.relations[0].items[0].ids.anilist, 171);
    // Only the tvdb season is set for this mapping row, so the tmdb season has to stay empty
    // instead of being copied.
    EXPECT_EQ(detail.relations[0].items[0].season, (ExternalSeasonRef{.tvdb = 1}));
    EXPECT_EQ(detail.relations[0].items[1].ids.mal, 72);
    EXPECT_EQ(detail.relations[1].type, CatalogRelationType::sideStory);
    ASSERT_EQ(detail.recommendations.size(), 1);
    // The count belongs to the recommendation and not to the anime, so it is set on the
    // recommended entry.
    EXPECT_EQ(detail.recommendations[0].recommendationCount, 8);
    EXPECT_EQ(detail.cast,
              (QList<CatalogCastMember>{
                      {QStringLiteral("Mika"), QStringLiteral("Main"), QStringLiteral("https://cdn/mika.jpg")}}));
    // The listed ranks and ids stay; the detail brings the list counts and background.
    EXPECT_EQ(detail.item.ranks, listed.ranks);
    EXPECT_EQ(detail.item.ids.anilist, 105);
    EXPECT_EQ(detail.item.background, QStringLiteral("Made in a year."));
    // The number of listings is taken from the statistics block, and each status has its own count
    // next to it.
    EXPECT_EQ(detail.item.audience,
              (CatalogAudience{
                      .listed = 7000, .planning = 50, .watching = 10, .completed = 20, .onHold = 3, .dropped = 4}));
}

TEST_F(MalCatalogSourceTest, AFailedDetailOrCharacterLoadDegrades)
{
    const CatalogItem listed{
            .source = CatalogSourceId::mal, .kind = MediaKind::show, .title = QStringLiteral("T"), .ids = {.mal = 5}};
    // The record fails while the characters load. The two are separate requests, so one failing
    // must not discard the other's result.
    api.answer("GET", QStringLiteral("/anime/5"), ScriptedResponse::withStatus(500));
    api.answer("GET", QStringLiteral("/anime/5/characters"),
               ScriptedResponse::json(R"({"data":[{"node":{"first_name":"Mika"},"role":"Main"}]})"));
    CatalogDetail detail = runTask(source->fetchDetail(listed));
    // Without a detail record the entry comes back exactly as it was listed, and the caller gets a
    // warning in the log instead of an exception.
    EXPECT_EQ(detail.item, listed);
    EXPECT_EQ(detail.cast.size(), 1);
    EXPECT_TRUE(detail.relations.isEmpty() && detail.recommendations.isEmpty());
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("MAL: anime detail load failed")));

    // Now the other way round: the record loads and the characters fail, which leaves the cast
    // empty but still fills in the overview.
    api.setAnime(5, anime(5, {{"synopsis", "Known."}}));
    api.answer("GET", QStringLiteral("/anime/5/characters"), ScriptedResponse::withStatus(500));
    detail = runTask(source->fetchDetail(listed));
    EXPECT_EQ(detail.item.overview, QStringLiteral("Known."));
    EXPECT_TRUE(detail.cast.isEmpty());
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("MAL: character load failed")));

    // No MyAnimeList id: nothing to ask.
    api.http().clearRequests();
    const CatalogItem foreign{.source = CatalogSourceId::mal, .kind = MediaKind::show, .title = QStringLiteral("F")};
    EXPECT_EQ(runTask(source->fetchDetail(foreign)).item, foreign);
    EXPECT_TRUE(api.apiRequests().isEmpty());
}

TEST_F(MalCatalogSourceTest, ALibraryItemIsPlacedOnTheRowThatFitsItsKind)
{
    struct Case
    {
        const char *name;
        MediaKind kind;
        ExternalIds ids;
        std::optional<qint64> mal;
    };
    // The mapping file decides these. The rows of tvdb 700 include season 1 as 71, which wins
    // although season 2 comes first. tmdb 900 has a movie row and a show row, so the kind chooses
    // between 91 and 90.
    const QList<Case> cases{
            {"a show's first season among seasons 2, 1, 3", MediaKind::show, {.tvdb = QStringLiteral("700")}, 71},
            {"no first season: the first row", MediaKind::show, {.tvdb = QStringLiteral("800")}, 82},
            {"a movie: the movie row", MediaKind::movie, {.tmdb = QStringLiteral("900")}, 91},
            {"a show on the same TMDB id: a row of season 1 or the first",
             MediaKind::show,
             {.tmdb = QStringLiteral("900")},
             90},
            {"nothing mapped", MediaKind::show, {.imdb = QStringLiteral("tt0000001")}, std::nullopt},
            {"no outside id at all", MediaKind::show, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CatalogItemIds> ids = runTask(source->resolveItemIds(c.kind, c.ids));
        if (!c.mal) {
            // No match is an empty optional, not a set of ids without a mal id, so the caller can
            // leave this source out.
            EXPECT_EQ(ids, std::nullopt);
            continue;
        }
        ASSERT_TRUE(ids.has_value());
        // The MyAnimeList id of the row, with the ids asked with rather than the row's.
        CatalogItemIds expected = CatalogItemIds::fromExternal(c.ids);
        // Only the mal id is added to the ids that were asked with. Other ids in the mapping row
        // must not slip into the result.
        expected.mal = c.mal;
        EXPECT_EQ(*ids, expected);
    }
    // Placing an item works from the mapping alone and never calls the API.
    EXPECT_TRUE(api.apiRequests().isEmpty());
}

TEST_F(MalCatalogSourceTest, TheWatchlistIsThePlanToWatchListByMalId)
{
    api.answerNext("GET", QStringLiteral("/users/@me/animelist"),
                   animePage(Json::array({anime(5), Json{{"title", "no id"}}, anime(9)})));
    // Unknown before the load, even though the scripted answer contains this anime.
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.mal = 5}), std::nullopt);
    runTask(source->ensureWatchlistLoaded());
    const QList<RecordedRequest> reads = requests("GET", QStringLiteral("/users/@me/animelist"));
    // The scripted answer has no next link, so the load ends after a single read.
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].query.queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
    // The same anime whatever kind the caller sees it as.
    EXPECT_EQ(source->isOnWatchlist(MediaKind::movie, {.mal = 5}), true);
    // Extra ids do not disturb the match, because only the mal id is used as a key.
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.mal = 9, .imdb = QStringLiteral("tt1")}), true);
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.mal = 6}), false);
    // The mapping file ties this imdb id to anime 5, which is on the list, but the membership
    // check does not consult the mapping and finds no key.
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.imdb = QStringLiteral("tt0000005")}), false);
}

TEST_F(MalCatalogSourceTest, ChangesTouchOnlyAnEntryThatIsAbsentOrPlanned)
{
    // Each case sets the live status of one anime, makes one change and checks the requests, the
    // error, its translated text and the resulting membership.
    struct Case
    {
        const char *name;
        bool add;
        std::optional<const char *> liveStatus; // none: not on the list (404 for the anime)
        bool written; // a PUT (add) or a DELETE (remove) is sent
        QString failure;
        QString told = {}; // what the user reads of the failure
    };
    const QList<Case> cases{
            {"remove a watching entry", false, "watching", false, {}},
            {"remove a completed entry", false, "completed", false, {}},
            {"remove a dropped entry", false, "dropped", false, {}},
            {"remove a planned entry", false, "plan_to_watch", true, {}},
            {"remove an anime on no list", false, std::nullopt, false, {}},
            {"add an anime on no list", true, std::nullopt, true, {}},
            {"add a planned entry again", true, "plan_to_watch", true, {}},
            {"add a watching entry", true, "watching", false, QStringLiteral("MAL: already on your list as watching"),
             QStringLiteral("Not added: you're watching this on MyAnimeList")},
            {"add a completed entry", true, "completed", false,
             QStringLiteral("MAL: already on your list as completed"),
             QStringLiteral("Not added: you've completed this on MyAnimeList")},
            {"add an entry on hold", true, "on_hold", false, QStringLiteral("MAL: already on your list as on_hold"),
             QStringLiteral("Not added: this is paused on your MyAnimeList list")},
            {"add a dropped entry", true, "dropped", false, QStringLiteral("MAL: already on your list as dropped"),
             QStringLiteral("Not added: you dropped this on MyAnimeList")},
    };
    const i18n::LocaleSettings texts;
    // 5 starts on the watchlist.
    api.answer("GET", QStringLiteral("/users/@me/animelist"), animePage(Json::array({anime(5)})));
    runTask(source->ensureWatchlistLoaded());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Adds use 9, which starts off the list, and removals use 5, which starts on it, so a
        // successful change always alters the membership.
        const qint64 id = c.add ? 9 : 5;
        if (c.liveStatus)
            api.setAnime(id, Json{{"num_episodes", 12}, {"my_list_status", {{"status", *c.liveStatus}}}});
        else
            api.answer("GET", QStringLiteral("/anime/%1").arg(id),
                       ScriptedResponse::json(R"({"error":"not_found"})", 404));
        // Cleared after the answers are set up, so that the first recorded request is one made by
        // the change itself.
        api.http().clearRequests();
        // Kept for the failing cases, where the membership has to return to this value. The
        // snapshot is loaded, so the optional holds one.
        const bool wasOn = *source->isOnWatchlist(MediaKind::show, {.mal = id});

        std::exception_ptr error;
        if (c.add)
            error = failureOf(source->addToWatchlist(MediaKind::show, {.mal = id}));
        else
            error = failureOf(source->removeFromWatchlist(MediaKind::show, {.mal = id}));

        // The live state is read first, never a remembered one.
        ASSERT_FALSE(api.apiRequests().isEmpty());
        EXPECT_EQ(api.apiRequests().front().method, "GET");
        EXPECT_EQ(api.apiRequests().front().path, QStringLiteral("/v2/anime/%1").arg(id));
        const QList<RecordedRequest> writes =
                requests(c.add ? "PUT" : "DELETE", QStringLiteral("/anime/%1/my_list_status").arg(id));
        // Removing an entry that is being watched sends no DELETE but is not an error either: the
        // anime leaves the watchlist while its status stays as it is.
        EXPECT_EQ(writes.size(), c.written ? 1 : 0);
        if (c.add && c.written) {
            EXPECT_EQ(writes[0].body, "status=plan_to_watch");
        }
        EXPECT_EQ(failureText(error), c.failure);
        // Only refused adds have an error in this table, and each status has its own text for the
        // user.
        if (error) {
            EXPECT_EQ(watchlistChangeFailureText(texts.currentTranslations(), error), c.told);
        }
        // A failed change is rolled back.
        const bool expectedOn = c.failure.isEmpty() ? c.add : wasOn;
        EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.mal = id}), expectedOn);

        // Put 5 back on and take 9 off for the next case.
        if (!c.add && !*source->isOnWatchlist(MediaKind::show, {.mal = 5})) {
            // The add reads the live state again. With the case's "watching" or "dropped" still
            // set it would be refused, so the anime is first made a planned one.
            api.setAnime(5, Json{{"my_list_status", {{"status", "plan_to_watch"}}}});
            runTask(source->addToWatchlist(MediaKind::show, {.mal = 5}));
        }
        if (c.add && *source->isOnWatchlist(MediaKind::show, {.mal = 9})) {
            api.setAnime(9, Json{{"my_list_status", {{"status", "plan_to_watch"}}}});
            runTask(source->removeFromWatchlist(MediaKind::show, {.mal = 9}));
        }
    }
}

TEST_F(MalCatalogSourceTest, AChangeNeedsAMalIdAndToleratesAnEntryGoneMeanwhile)
{
    runTask(source->ensureWatchlistLoaded());

    // Found through the mapping: the change carries the MyAnimeList id and the outside ids only.
    api.setAnime(71, Json{{"my_list_status", {{"status", "plan_to_watch"}}}});
    // The given ids have no mal id, so the change is placed through tvdb 700, whose first-season
    // row is 71. The request and the membership below both use that number.
    runTask(source->addToWatchlist(MediaKind::show, {.plex = QStringLiteral("r1"), .tvdb = 700}));
    EXPECT_EQ(requests("PUT", QStringLiteral("/anime/71/my_list_status")).size(), 1);
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.mal = 71}), true);

    // Not found: the mapping text names the canonical key, or "item".
    api.http().clearRequests();
    std::exception_ptr error =
            failureOf(source->addToWatchlist(MediaKind::show, {.imdb = QStringLiteral("tt0000001")}));
    EXPECT_TRUE(isError<StateError>(error));
    // The mapping has no row for this imdb id, so the error is a StateError raised before any
    // request, as the empty request list below confirms.
    EXPECT_EQ(failureText(error), QStringLiteral("MAL: no anime mapping for imdb:tt0000001"));
    error = failureOf(source->addToWatchlist(MediaKind::show, {}));
    EXPECT_EQ(failureText(error), QStringLiteral("MAL: no anime mapping for item"));
    EXPECT_TRUE(api.apiRequests().isEmpty());

    // Planned when read, deleted elsewhere before the delete arrived: still a success.
    api.answerNext("DELETE", QStringLiteral("/anime/71/my_list_status"), ScriptedResponse::withStatus(404));
    runTask(source->removeFromWatchlist(MediaKind::show, {.mal = 71}));
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.mal = 71}), false);

    // Any other failure of the delete undoes the removal.
    runTask(source->addToWatchlist(MediaKind::show, {.mal = 71}));
    // Unlike a 404, a 500 does not show that the entry is gone, so the error reaches the caller
    // and the entry goes back on the list.
    api.answerNext("DELETE", QStringLiteral("/anime/71/my_list_status"), ScriptedResponse::withStatus(500));
    EXPECT_TRUE(failureOf(source->removeFromWatchlist(MediaKind::show, {.mal = 71})));
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.mal = 71}), true);
}

} // namespace zorvan::test::mal_catalog_source_tests
