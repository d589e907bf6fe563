// An AniList account as a catalogue source, against the loopback AniList
// endpoint and an anime id mapping file on disk: its rows (the airing one by
// the season of the clock's date), search, the media record as a catalogue
// entry, details, placing a library item, and the planning list as a
// watchlist that never overwrites or takes away an anime the user has started.

#include "app/catalog/services/anilist_catalog_source.h"
#include "app/catalog/services/watchlist_refusal.h"
#include "app/i18n/locale_settings.h"
#include "app/media/items/external_ids.h"
#include "app/trackers/services/anilist/anilist_client.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "tests/app/catalog/services/anime_mapping_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/fake_anilist_api.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::anilist_catalog_source_tests {

// Runs the AniList catalogue source against scripted GraphQL answers and checks both what it
// returns and what it sent. A test registers an answer under a piece of query text, runs one of
// the source's coroutines to its end, and then reads the result, the thrown error or the recorded
// calls. An answer set with `answer` serves every matching call until it is replaced, while
// `answerNext` covers a single call. The fixture ties the manual clock, the mapping store, the
// client and the source together, so season, id mapping and watchlist state depend on the script
// alone. The constants below are those pieces of query text, used to script answers and to find
// calls again.
const QString kViewerDocument = QStringLiteral("Viewer { id }");
const QString kPageDocument = QStringLiteral("Page(page: $page");
const QString kPlanningDocument = QStringLiteral("MediaListCollection(");
const QString kDetailDocument = QStringLiteral("Media(id: $id, type: ANIME)");
// Reading an entry's status and reading its id are two queries on the same field, so the text goes
// as far as the selected fields to tell them apart.
const QString kEntryDocument = QStringLiteral("mediaListEntry { status repeat }");
const QString kEntryIdDocument = QStringLiteral("mediaListEntry { id }");
const QString kSaveStatusDocument = QStringLiteral("SaveMediaListEntry(mediaId: $mediaId, status: $status)");
const QString kDeleteDocument = QStringLiteral("DeleteMediaListEntry");

// The visitor is empty because only the result of visitError counts: whether the error was an E.
template <typename E>
bool isError(const std::exception_ptr &error)
{
    return visitError<E>(error, [](const E &) {});
}

QString failureText(const std::exception_ptr &error)
{
    // Stays empty when the visitor does not run, which lets the change cases compare a success
    // with an empty string.
    QString text;
    visitError<Error>(error, [&](const Error &e) { text = e.message(); });
    return text;
}

// Builds the smallest media record the source accepts, an id and a romaji title, so id 1 is called
// "Title 1". Whatever a test is about comes in through `extra`.
Json media(qint64 id, std::optional<qint64> idMal = std::nullopt, Json extra = Json::object())
{
    Json out{{"id", id}, {"title", {{"romaji", "Title " + std::to_string(id)}}}};
    // The key is left out altogether, not set to null, when a record has no MyAnimeList id.
    if (idMal)
        out["idMal"] = *idMal;
    // Replaces whole top-level keys without merging nested objects: a `title` in `extra` drops the
    // generated romaji title.
    out.update(extra);
    return out;
}

// One page of a browse or search answer; `hasNext` is what the source reports as hasMore.
ScriptedResponse page(const Json &items, bool hasNext = false)
{
    return FakeAnilistApi::data(Json{{"Page", {{"pageInfo", {{"hasNextPage", hasNext}}}, {"media", items}}}});
}

// One chunk of the planning list. Each media sits inside a list entry here, unlike in a page,
// where the media stand directly in the array.
ScriptedResponse planning(const Json &items, bool hasNextChunk = false)
{
    Json entries = Json::array();
    for (const Json &item : items)
        entries.push_back(Json{{"media", item}});
    return FakeAnilistApi::data(
            Json{{"MediaListCollection",
                  {{"lists", Json::array({Json{{"entries", entries}}})}, {"hasNextChunk", hasNextChunk}}}});
}

// The list-snapshot answer of an anime whose entry has `status`; none: no entry.
ScriptedResponse entry(std::optional<const char *> status)
{
    // A null mediaListEntry stands for an anime that is on no list, while the media itself is
    // still found.
    Json listEntry = nullptr;
    if (status)
        listEntry = Json{{"status", *status}, {"repeat", 0}};
    return FakeAnilistApi::data(Json{{"Media", {{"episodes", 12}, {"mediaListEntry", listEntry}}}});
}

// Noon UTC keeps the calendar date the same in local time for offsets from -12:00 to just under
// +12:00. The season test converts to local time and stands on first and last days of months,
// where a shift by one day would change the season.
qint64 msAt(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
}

// Gives each test a signed-in client and a source of its own, with the viewer query already
// answered. No list or page is scripted here, so a test sets those answers before it relies on
// their content.
class AnilistCatalogSourceTest : public ::testing::Test
{
protected:
    AnilistCatalogSourceTest()
    {
        MemoryLogOutput::clearLogs();
        TrackerSession session;
        session.service = TrackerService::anilist;
        session.accessToken = QStringLiteral("ani-token");
        session.expiresAt = 4'000'000'000;
        session.createdAt = 1'700'000'000;
        client = std::make_shared<AnilistClient>(session, api.endpoint(), api.clients(), [] {});
        source = std::make_unique<AnilistCatalogSource>(*client, mappings.store(), &clock);
        // The 77 comes back as `userId` in the planning list query, which shows that the viewer's
        // id went from this answer into the request.
        api.answer(kViewerDocument, FakeAnilistApi::data(Json{{"Viewer", {{"id", 77}}}}));
    }
    ~AnilistCatalogSourceTest() override
    {
        // The source was built on the client, so it is disposed and destroyed while the client is
        // still in working order.
        source->dispose();
        source.reset();
        client->dispose();
    }

    // Keeps the order of the recorded calls, so `back()` on the result is the latest call of that
    // query and `size()` tells how often it was sent.
    QList<FakeAnilistApi::Call> calls(const QString &needle) const
    {
        QList<FakeAnilistApi::Call> out;
        for (const FakeAnilistApi::Call &call : api.calls()) {
            if (call.query.contains(needle))
                out.append(call);
        }
        return out;
    }

    // Members are built from top to bottom: the clock has to exist before the scoped clock and the
    // mapping fixture take it, and the mappings and the API before the constructor body makes the
    // client and the source. Destruction runs the other way round.
    ManualClock clock{msAt(2025, 6, 1)};
    ScopedClock scoped{clock};
    AnimeMappingFixture mappings{clock};
    FakeAnilistApi api;
    std::shared_ptr<AnilistClient> client;
    std::unique_ptr<AnilistCatalogSource> source;
};

// Checks the season twice for each date: as computed by the static function, and as sent in the
// request of the airing row.
TEST_F(AnilistCatalogSourceTest, TheAiringRowAsksTheSeasonOfTheClocksDate)
{
    struct Case
    {
        qint64 nowMs;
        const char *season;
        int year;
    };
    // December counts towards the winter of the following year, so 15 December 2024 gives WINTER
    // 2025 just as 15 January 2025 does. The other dates stand mostly at the edges: 28 February is
    // still winter and 1 March spring, 31 May is spring and 1 June summer.
    const QList<Case> cases{
            {msAt(2024, 12, 15), "WINTER", 2025}, {msAt(2025, 1, 15), "WINTER", 2025},
            {msAt(2025, 2, 28), "WINTER", 2025},  {msAt(2025, 3, 1), "SPRING", 2025},
            {msAt(2025, 5, 31), "SPRING", 2025},  {msAt(2025, 6, 1), "SUMMER", 2025},
            {msAt(2025, 9, 1), "FALL", 2025},     {msAt(2025, 11, 30), "FALL", 2025},
    };
    api.answer(kPageDocument, page(Json::array({media(1)})));
    for (const Case &c : cases) {
        // The source was given this same clock, so moving it is enough; no new source is needed
        // for each date.
        clock.setWallMs(c.nowMs);
        SCOPED_TRACE(clock.now().toString(Qt::ISODate).toStdString());
        EXPECT_EQ(AnilistCatalogSource::currentAnimeSeason(clock.now().toLocalTime()),
                  std::make_pair(QString::fromLatin1(c.season), c.year));
        runTask(source->fetchRow(CatalogRowId::airingAnime, 20));
        const Json &variables = api.calls().back().variables;
        // `value` with a default turns an absent variable into a failed comparison.
        EXPECT_EQ(variables.value("season", ""), c.season);
        EXPECT_EQ(variables.value("seasonYear", 0), c.year);
    }
}

// Reads three rows through two kinds of query, then loads the watchlist snapshot on the same
// source to see what is shared between them.
TEST_F(AnilistCatalogSourceTest, RowsReadTheirListsAndTheViewerIsAskedOnce)
{
    struct Case
    {
        CatalogRowId row;
        QString needle;
        std::optional<const char *> sort;
    };
    // A case without a sort is the watchlist row, which reads the viewer's planning list in
    // chunks; the others read sorted pages.
    const QList<Case> cases{
            {CatalogRowId::trendingAnime, kPageDocument, "TRENDING_DESC"},
            {CatalogRowId::popularAnime, kPageDocument, "POPULARITY_DESC"},
            {CatalogRowId::watchlist, kPlanningDocument, std::nullopt},
    };
    // The record in the middle has a title but no id, and the next page is announced.
    api.answer(kPageDocument, page(Json::array({media(1, 5), Json{{"title", {{"romaji", "no id"}}}}, media(2)}), true));
    api.answer(kPlanningDocument, planning(Json::array({media(1, 5), media(2)}), true));
    for (const Case &c : cases) {
        SCOPED_TRACE(enumName(c.row).toStdString());
        // A limit of 25 and page 3 must arrive as perPage and page for the sorted rows, and as
        // perChunk and chunk for the planning list.
        const CatalogPage result = runTask(source->fetchRow(c.row, 25, 3));
        const Json &variables = api.calls().back().variables;
        EXPECT_TRUE(api.calls().back().query.contains(c.needle));
        if (c.sort) {
            EXPECT_EQ(variables["sort"], Json::array({*c.sort}));
            EXPECT_EQ(variables["page"], 3);
            EXPECT_EQ(variables["perPage"], 25);
        } else {
            EXPECT_EQ(variables["userId"], 77);
            EXPECT_EQ(variables["chunk"], 3);
            EXPECT_EQ(variables["perChunk"], 25);
        }
        EXPECT_TRUE(result.hasMore);
        // The record without an id is dropped, so the three media of a page also give two items.
        // Item 0 keeps the AniList id 1 of its own record although the mapping row of MAL 5 names
        // 105, and it takes the first of that row's two IMDb ids.
        ASSERT_EQ(result.items.size(), 2);
        // Mapped through the MyAnimeList id: the row's ids and season.
        EXPECT_EQ(result.items[0].ids,
                  (CatalogItemIds{
                          .mal = 5, .anilist = 1, .imdb = QStringLiteral("tt0000005"), .tmdb = 605, .tvdb = 500}));
        EXPECT_EQ(result.items[0].season, (ExternalSeasonRef{.tvdb = 1, .tmdb = 1}));
        // Media 2 names no MyAnimeList id and no mapping row holds AniList 2, so its own id is all
        // it has.
        EXPECT_EQ(result.items[1].ids, CatalogItemIds{.anilist = 2});
    }

    // The snapshot load reuses the viewer id the row read.
    api.answer(kPlanningDocument, planning(Json::array({media(1, 5), media(2)})));
    runTask(source->ensureWatchlistLoaded());
    EXPECT_EQ(calls(kViewerDocument).size(), 1);
    // The snapshot is read in chunks of 500, whatever limit the row was asked with.
    EXPECT_EQ(calls(kPlanningDocument).back().variables["perChunk"], 500);
    // One matching id is enough and the kind does not count: media 1 is found by its MAL id alone,
    // even when asked as a movie. Comparing with true or false also requires an answer to be
    // there, since an empty optional equals neither.
    EXPECT_EQ(source->isOnWatchlist(MediaKind::movie, {.mal = 5}), true);
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.anilist = 2}), true);
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.mal = 6, .anilist = 3}), false);
}

TEST_F(AnilistCatalogSourceTest, AFailedViewerReadFailsTheRowAndIsAskedAgain)
{
    // Fails one viewer call only; the next one gets the fixture's answer again.
    api.answerNext(kViewerDocument, ScriptedResponse::withStatus(500));
    EXPECT_TRUE(failureOf(source->fetchRow(CatalogRowId::watchlist, 20)));
    runTask(source->ensureWatchlistLoaded());
    // Two calls mean that the failure was not kept as the viewer's answer: the load asked again
    // and went through.
    EXPECT_EQ(calls(kViewerDocument).size(), 2);
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.anilist = 1}), false);
}

// Both halves rest on the call log being empty, so the search that does send something has to come
// last.
TEST_F(AnilistCatalogSourceTest, UnservedRowsAndBlankSearchesSendNothing)
{
    // Walks the whole enum and skips what the source says it supports, so a row added to the enum
    // later is checked here without a new case.
    for (const CatalogRowId row : enumValues<CatalogRowId>()) {
        if (source->supportedRows().contains(row))
            continue;
        SCOPED_TRACE(enumName(row).toStdString());
        const std::exception_ptr error = failureOf(source->fetchRow(row, 20));
        EXPECT_TRUE(isError<ArgumentError>(error));
        EXPECT_EQ(failureText(error), QStringLiteral("AniList does not serve ") + enumName(row));
    }
    // Three spaces trim to nothing, which gives an empty result and no request.
    EXPECT_TRUE(runTask(source->search(QStringLiteral("   "))).isEmpty());
    EXPECT_TRUE(api.calls().isEmpty());

    api.answer(kPageDocument, page(Json::array({media(1)})));
    // The text is trimmed before it is sent: " ab " is asked as "ab".
    EXPECT_EQ(runTask(source->search(QStringLiteral(" ab "))).size(), 1);
    EXPECT_EQ(api.calls().back().variables["search"], "ab");
    EXPECT_EQ(api.calls().back().variables["sort"], Json::array({"SEARCH_MATCH"}));
}

// Maps three records in one page: a full one, and two sparse ones whose values are partly of a
// kind the mapping does not take.
TEST_F(AnilistCatalogSourceTest, AMediaBecomesAnEntry)
{
    // Several values are there to be dropped or folded: a synonym equal to the romaji title, a
    // TRENDING rank, the same person as Director and Series Director, an Original Creator, and a
    // link with a file address.
    const Json full =
            media(1, 5,
                  {{"title",
                    {{"english", "Sky Journey"},
                     {"romaji", "Sora no Tabi"},
                     {"native", "SKY JOURNEY"},
                     {"userPreferred", "Sky Journey"}}},
                   {"synonyms", {"Sora no Tabi", "SnT"}},
                   {"format", "TV"},
                   {"status", "CANCELLED"},
                   {"episodes", 12},
                   {"duration", 24},
                   {"averageScore", 81},
                   {"meanScore", 79},
                   {"popularity", 5000},
                   {"favourites", 300},
                   {"season", "FALL"},
                   {"seasonYear", 2023},
                   {"startDate", {{"year", 2023}, {"month", 10}, {"day", 2}}},
                   {"source", "WEB_NOVEL"},
                   {"countryOfOrigin", "jp"},
                   {"coverImage", {{"extraLarge", "https://img/xl.jpg"}, {"color", " #A1B2C3 "}}},
                   {"trailer", {{"id", "abc"}, {"site", "youtube"}}},
                   {"nextAiringEpisode", {{"airingAt", 1'700'000'000}, {"episode", 7}}},
                   {"rankings",
                    {{{"rank", 12}, {"type", "POPULAR"}, {"allTime", false}, {"season", "FALL"}, {"year", 2023}},
                     {{"rank", 40}, {"type", "RATED"}, {"allTime", true}},
                     {{"rank", 2}, {"type", "TRENDING"}}}},
                   {"tags", {{{"name", "Travel"}, {"rank", 90}, {"isMediaSpoiler", true}}}},
                   {"externalLinks",
                    {{{"site", "Official"}, {"url", "https://sky.example"}},
                     {{"site", "Stream"}, {"url", "https://stream.example/sky"}},
                     {{"site", "Local"}, {"url", "file:///etc/passwd"}}}},
                   {"streamingEpisodes",
                    {{{"site", "Stream"}, {"url", "https://stream.example/sky"}},
                     {{"site", "Other"}, {"url", "https://other.example"}}}},
                   {"staff",
                    {{"edges",
                      {{{"role", "Director"}, {"node", {{"name", {{"full", "Aki"}}}}}},
                       {{"role", "Series Director"}, {"node", {{"name", {{"full", "Aki"}}}}}},
                       {{"role", "Script (eps 1-3)"}, {"node", {{"name", {{"full", "Ben"}}}}}},
                       {{"role", "Original Creator"}, {"node", {{"name", {{"full", "Cal"}}}}}},
                       {{"role", "Music"}, {"node", {{"name", {{"full", "Dee"}}}}}}}}}},
                   {"characters", {{"edges", Json::array()}}}});
    // Has the same FINISHED status as the series below, so that the difference in the results
    // comes from the format.
    const Json movie = media(2, std::nullopt,
                             {{"format", "MOVIE"},
                              {"status", "FINISHED"},
                              {"episodes", 1},
                              {"coverImage", {{"color", "#abc"}}},
                              {"trailer", {{"id", "x"}, {"site", "dailymotion"}}}});
    const Json series =
            media(3, std::nullopt, {{"format", "ONA"}, {"status", "FINISHED"}, {"coverImage", {{"color", "red"}}}});
    api.answer(kPageDocument, page(Json::array({full, movie, series})));
    const QList<CatalogItem> items = runTask(source->fetchRow(CatalogRowId::popularAnime, 3)).items;
    ASSERT_EQ(items.size(), 3);

    const CatalogItem &sky = items[0];
    EXPECT_EQ(sky.source, CatalogSourceId::anilist);
    EXPECT_EQ(sky.kind, MediaKind::show);
    EXPECT_EQ(sky.title, QStringLiteral("Sky Journey"));
    // The native title differs only in letter case: no original title, yet an alternative one.
    EXPECT_EQ(sky.originalTitle, std::nullopt);
    // Romaji and native titles come first, then the synonyms. "Sora no Tabi" is both a romaji
    // title and a synonym and is listed once, and the English title is left out because it is the
    // main title.
    EXPECT_EQ(sky.altTitles,
              (QStringList{QStringLiteral("Sora no Tabi"), QStringLiteral("SKY JOURNEY"), QStringLiteral("SnT")}));
    EXPECT_EQ(sky.airStatus, CatalogAirStatus::canceled);
    EXPECT_EQ(sky.episodeCount, 12);
    EXPECT_EQ(sky.runtimeMinutes, 24);
    // Scores go from a scale of 100 to one of 10: the average of 81 becomes the rating 8.1, and
    // the mean of 79 becomes the 7.9 listed under "anilist".
    EXPECT_EQ(sky.rating, 8.1);
    EXPECT_EQ(sky.ratings, (QList<MediaRatingSource>{{QStringLiteral("anilist"), 7.9, std::nullopt}}));
    EXPECT_EQ(sky.year, 2023);
    // The colour is trimmed and put in lower case: " #A1B2C3 " becomes "#a1b2c3".
    EXPECT_EQ(sky.accentColor, QStringLiteral("#a1b2c3"));
    EXPECT_EQ(sky.trailerUrl, QStringLiteral("https://www.youtube.com/watch?v=abc"));
    EXPECT_EQ(sky.audience, (CatalogAudience{.listed = 5000, .favorited = 300}));
    EXPECT_EQ(sky.nextEpisode,
              (CatalogNextEpisode{.episode = 7, .airsAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)}));
    EXPECT_EQ(sky.releaseDate, QDate(2023, 10, 2).startOfDay(Qt::UTC));
    EXPECT_EQ(sky.broadcastSeason, (CatalogSeasonInfo{.name = CatalogSeasonName::fall, .year = 2023}));
    EXPECT_EQ(sky.format, CatalogFormat::tv);
    EXPECT_EQ(sky.sourceMaterial, CatalogSourceMaterial::novel);
    EXPECT_EQ(sky.countries, QStringList{QStringLiteral("JP")});
    // The POPULAR and RATED ranks are kept in their order, and the TRENDING one has no place in
    // the result.
    EXPECT_EQ(sky.ranks,
              (QList<CatalogRank>{{12, CatalogRankScope::popular, false, 2023, CatalogSeasonName::fall},
                                  {40, CatalogRankScope::rated}}));
    EXPECT_EQ(sky.tags, (QList<CatalogTag>{{QStringLiteral("Travel"), 90, true}}));
    // One credit per person and role: Aki directs twice but appears once. "Script (eps 1-3)"
    // counts as writer in spite of the episode note, Music becomes composer, and Original Creator
    // gives no credit.
    EXPECT_EQ(sky.credits,
              (QList<CatalogCredit>{{QStringLiteral("Aki"), CatalogCreditRole::director},
                                    {QStringLiteral("Ben"), CatalogCreditRole::writer},
                                    {QStringLiteral("Dee"), CatalogCreditRole::composer}}));
    // The streaming link takes the place of the external one of the same address; a file address is never kept.
    EXPECT_EQ(sky.links,
              (QList<CatalogLink>{{QStringLiteral("Official"), QStringLiteral("https://sky.example"), false},
                                  {QStringLiteral("Stream"), QStringLiteral("https://stream.example/sky"), true},
                                  {QStringLiteral("Other"), QStringLiteral("https://other.example"), true}}));
    // An empty list of characters is a known, empty cast. It differs from the movie below, whose
    // record has no characters at all and whose cast stays unset.
    EXPECT_EQ(sky.cast, QList<CatalogCastMember>());
    EXPECT_EQ(sky.isAdult, std::nullopt);

    EXPECT_EQ(items[1].kind, MediaKind::movie);
    // A finished movie gets no air status and its single episode no count, while the finished
    // series gets `ended`.
    EXPECT_EQ(items[1].airStatus, std::nullopt);
    EXPECT_EQ(items[1].episodeCount, std::nullopt);
    // A three-digit colour is not taken, and neither is the name "red" of the series; the
    // six-digit one above was.
    EXPECT_EQ(items[1].accentColor, std::nullopt);
    // Only the site differs in kind from the first record: a dailymotion trailer gives no address.
    EXPECT_EQ(items[1].trailerUrl, std::nullopt);
    EXPECT_EQ(items[1].cast, std::nullopt);
    EXPECT_EQ(items[2].airStatus, CatalogAirStatus::ended);
    EXPECT_EQ(items[2].format, CatalogFormat::ona);
    EXPECT_EQ(items[2].accentColor, std::nullopt);
}

TEST_F(AnilistCatalogSourceTest, DetailsGroupRelationsAndKeepAKnownCast)
{
    // The PREQUEL node has a title but no id, and the two SEQUEL edges are not next to each other.
    const Json detail{
            {"Media",
             media(1, 5,
                   {{"description", "A trip."},
                    {"characters", {{"edges", {{{"role", "MAIN"}, {"node", {{"name", {{"full", "Mika"}}}}}}}}}},
                    {"recommendations", {{"nodes", {{{"mediaRecommendation", media(40, 71)}}}}}},
                    {"relations",
                     {{"edges",
                       {{{"relationType", "SEQUEL"}, {"node", media(10)}},
                        {{"relationType", "SIDE_STORY"}, {"node", media(11)}},
                        {{"relationType", "PREQUEL"}, {"node", Json{{"title", {{"romaji", "x"}}}}}},
                        {{"relationType", "SEQUEL"}, {"node", media(12)}},
                        {{"relationType", "CHARACTER"}, {"node", media(13)}}}}}}})}};
    api.answer(kDetailDocument, FakeAnilistApi::data(detail));

    // As a row would hand it on: with mapped ids, and with a season that names TVDB but not TMDB.
    const CatalogItem listed{.source = CatalogSourceId::anilist,
                             .kind = MediaKind::show,
                             .title = QStringLiteral("Title 1"),
                             .season = ExternalSeasonRef{.tvdb = 1},
                             .ids = {.mal = 5, .anilist = 1, .tvdb = 500}};
    CatalogDetail out = runTask(source->fetchDetail(listed));
    // The presence of this variable is the sign that the cast was asked for.
    EXPECT_TRUE(api.calls().back().variables.contains("castPerPage"));
    // Five edges give three groups: 10 and 12 share the sequel group, 11 is the side story, and 13
    // falls under `other` because CHARACTER has no type of its own here. The prequel without an id
    // leaves no group behind.
    ASSERT_EQ(out.relations.size(), 3);
    EXPECT_EQ(out.relations[0].type, CatalogRelationType::sequel);
    ASSERT_EQ(out.relations[0].items.size(), 2);
    EXPECT_EQ(out.relations[0].items[1].ids.anilist, 12);
    EXPECT_EQ(out.relations[1].type, CatalogRelationType::sideStory);
    EXPECT_EQ(out.relations[2].type, CatalogRelationType::other);
    ASSERT_EQ(out.recommendations.size(), 1);
    // Related media go through the mapping too: MAL 71 leads to TVDB 700.
    EXPECT_EQ(out.recommendations[0].ids.tvdb, 700);
    EXPECT_EQ(out.cast, (QList<CatalogCastMember>{{QStringLiteral("Mika"), QStringLiteral("MAIN"), std::nullopt}}));
    // What the row knew stays: ids, the season reference.
    EXPECT_EQ(out.item.ids.tvdb, 500);
    // The mapping row of MAL 5 also names TMDB season 1, yet the reference of the listed entry is
    // returned as it was.
    EXPECT_EQ(out.item.season, listed.season);
    EXPECT_EQ(out.item.overview, QStringLiteral("A trip."));

    // An entry that already has its cast asks for none and keeps it.
    CatalogItem withCast = listed;
    withCast.cast = QList<CatalogCastMember>{{QStringLiteral("Known")}};
    out = runTask(source->fetchDetail(withCast));
    EXPECT_FALSE(api.calls().back().variables.contains("castPerPage"));
    // The scripted answer still holds Mika, so getting "Known" back shows that the entry's own
    // cast wins over the answer.
    EXPECT_EQ(out.cast, *withCast.cast);

    // Without an AniList id nothing is asked.
    const qsizetype before = api.calls().size();
    const CatalogItem foreign{
            .source = CatalogSourceId::anilist, .kind = MediaKind::show, .title = QStringLiteral("F")};
    out = runTask(source->fetchDetail(foreign));
    // The entry comes back unchanged and the call does not fail.
    EXPECT_EQ(out.item, foreign);
    EXPECT_EQ(api.calls().size(), before);
}

TEST_F(AnilistCatalogSourceTest, ALibraryItemIsPlacedByTheMapping)
{
    struct Case
    {
        const char *name;
        MediaKind kind;
        ExternalIds ids;
        std::optional<qint64> anilist;
        std::optional<qint64> mal;
    };
    // The file lists season 2 of TVDB 700 before season 1, so 171 is chosen by its season and not
    // by its position. TVDB 800 has only seasons 2 and 3, and there the first row, 182, is taken.
    const QList<Case> cases{
            {"a show's first season", MediaKind::show, {.tvdb = QStringLiteral("700")}, 171, 71},
            {"no first season: the first row", MediaKind::show, {.tvdb = QStringLiteral("800")}, 182, 82},
            // The series row of TMDB 900 has no AniList id and does not count.
            {"a movie", MediaKind::movie, {.tmdb = QStringLiteral("900")}, 191, 91},
            {"a show of that TMDB id", MediaKind::show, {.tmdb = QStringLiteral("900")}, 191, 91},
            {"a row without an AniList id",
             MediaKind::show,
             {.imdb = QStringLiteral("tt0000006")},
             std::nullopt,
             std::nullopt},
            {"nothing to look up", MediaKind::show, {}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CatalogItemIds> ids = runTask(source->resolveItemIds(c.kind, c.ids));
        if (!c.anilist) {
            EXPECT_EQ(ids, std::nullopt);
            continue;
        }
        // The result holds the item's own ids plus the AniList and MAL ids of the row, and nothing
        // else from it. For TVDB 700 that is tvdb 700, anilist 171 and mal 71.
        CatalogItemIds expected = CatalogItemIds::fromExternal(c.ids);
        expected.anilist = c.anilist;
        expected.mal = c.mal;
        EXPECT_EQ(ids, expected);
    }
    // Placing an item needs the mapping file alone.
    EXPECT_TRUE(api.calls().isEmpty());
}

// Runs each change against a live status that may differ from the loaded snapshot, and checks the
// calls sent, the error, the text for the user and the snapshot afterwards.
TEST_F(AnilistCatalogSourceTest, ChangesTouchOnlyAnEntryThatIsAbsentOrPlanning)
{
    struct Case
    {
        const char *name;
        bool add;
        std::optional<const char *> liveStatus; // none: not on the list
        bool written; // a save (add) or a delete (remove) is sent
        QString failure;
        QString told = {}; // what the user reads of the failure
    };
    // The two directions treat a started anime differently. Removing it succeeds without sending a
    // delete, so the progress on AniList stays. Adding it fails with a text that names the status.
    // An entry already in planning is simply saved again.
    const QList<Case> cases{
            {"remove a current entry", false, "CURRENT", false, {}},
            {"remove a completed entry", false, "COMPLETED", false, {}},
            {"remove a planning entry", false, "PLANNING", true, {}},
            {"remove an anime on no list", false, std::nullopt, false, {}},
            {"add an anime on no list", true, std::nullopt, true, {}},
            {"add a planning entry again", true, "PLANNING", true, {}},
            {"add a current entry", true, "CURRENT", false, QStringLiteral("AniList: already on your list as CURRENT"),
             QStringLiteral("Not added: you're watching this on AniList")},
            {"add a completed entry", true, "COMPLETED", false,
             QStringLiteral("AniList: already on your list as COMPLETED"),
             QStringLiteral("Not added: you've completed this on AniList")},
            {"add a paused entry", true, "PAUSED", false, QStringLiteral("AniList: already on your list as PAUSED"),
             QStringLiteral("Not added: this is paused on your AniList list")},
            {"add a rewatched entry", true, "REPEATING", false,
             QStringLiteral("AniList: already on your list as REPEATING"),
             QStringLiteral("Not added: you're rewatching this on AniList")},
    };
    const i18n::LocaleSettings texts;
    // Anime 1 starts on the watchlist for the removals, and anime 2, used for the additions,
    // starts off it.
    api.answer(kPlanningDocument, planning(Json::array({media(1, 5)})));
    // A delete names the list entry and not the anime, so the source looks up the entry's id
    // first; 900 is set apart from the media ids 1 and 2.
    api.answer(kEntryIdDocument, FakeAnilistApi::data(Json{{"Media", {{"mediaListEntry", {{"id", 900}}}}}}));
    runTask(source->ensureWatchlistLoaded());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogItemIds ids = c.add ? CatalogItemIds{.anilist = 2} : CatalogItemIds{.mal = 5, .anilist = 1};
        api.answer(kEntryDocument, entry(c.liveStatus));
        // The call log runs on through all cases, so each one looks only at what was added after
        // this mark.
        const qsizetype before = api.calls().size();
        // Reading the optional directly relies on the snapshot loaded before the loop.
        const bool wasOn = *source->isOnWatchlist(MediaKind::show, ids);

        std::exception_ptr error;
        if (c.add)
            error = failureOf(source->addToWatchlist(MediaKind::show, ids));
        else
            error = failureOf(source->removeFromWatchlist(MediaKind::show, ids));

        const QList<FakeAnilistApi::Call> sent = api.calls().mid(before);
        // The live entry is read first.
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_TRUE(sent.front().query.contains(kEntryDocument));
        // Only the AniList id goes out, even when the caller also gave a MAL id.
        EXPECT_EQ(sent.front().variables, (Json{{"mediaId", *ids.anilist}}));
        const QString write = c.add ? kSaveStatusDocument : kDeleteDocument;
        const auto writes = std::count_if(sent.begin(), sent.end(),
                                          [&](const FakeAnilistApi::Call &call) { return call.query.contains(write); });
        EXPECT_EQ(writes, c.written ? 1 : 0);
        // The save is the last call of the change and always asks for PLANNING.
        if (c.add && c.written) {
            EXPECT_EQ(sent.back().variables, (Json{{"mediaId", 2}, {"status", "PLANNING"}}));
        }
        EXPECT_EQ(failureText(error), c.failure);
        if (error) {
            EXPECT_EQ(watchlistChangeFailureText(texts.currentTranslations(), error), c.told);
        }
        // A failed change is rolled back.
        const bool expectedOn = c.failure.isEmpty() ? c.add : wasOn;
        EXPECT_EQ(source->isOnWatchlist(MediaKind::show, ids), expectedOn);

        // Put 1 back on and take 2 off for the next case.
        api.answer(kEntryDocument, entry("PLANNING"));
        // The live status was just set to PLANNING, which allows both an add and a remove. With
        // the status of the case still in place, COMPLETED for instance, putting anime 1 back
        // would be refused.
        if (!c.add && !*source->isOnWatchlist(MediaKind::show, {.anilist = 1}))
            runTask(source->addToWatchlist(MediaKind::show, {.mal = 5, .anilist = 1}));
        if (c.add && *source->isOnWatchlist(MediaKind::show, {.anilist = 2}))
            runTask(source->removeFromWatchlist(MediaKind::show, {.anilist = 2}));
    }
}

// Covers changes whose ids do not include an AniList id: the mapping supplies one, or the change
// fails before anything is sent.
TEST_F(AnilistCatalogSourceTest, AChangeFindsItsAnilistIdOrFailsWithTheMappingText)
{
    runTask(source->ensureWatchlistLoaded());
    // No live entry, so every add below that finds an id goes through to the save.
    api.answer(kEntryDocument, entry(std::nullopt));

    // A MyAnimeList id whose row has an AniList id; the Plex key is dropped.
    runTask(source->addToWatchlist(MediaKind::show, {.plex = QStringLiteral("r"), .mal = 5}));
    // The mapping row of MAL 5 gives 105, and the snapshot then knows the anime under that id.
    EXPECT_EQ(calls(kSaveStatusDocument).back().variables["mediaId"], 105);
    EXPECT_EQ(source->isOnWatchlist(MediaKind::show, {.anilist = 105}), true);

    // Outside ids only: through the mapping.
    runTask(source->addToWatchlist(MediaKind::show, {.tvdb = 700}));
    // The first season of TVDB 700 is chosen, as it is when a library item is placed.
    EXPECT_EQ(calls(kSaveStatusDocument).back().variables["mediaId"], 171);

    const qsizetype before = api.calls().size();
    // MAL 6 does have a row, but one without an AniList id, which counts the same as having no
    // row.
    std::exception_ptr error = failureOf(source->addToWatchlist(MediaKind::show, {.mal = 6}));
    EXPECT_TRUE(isError<StateError>(error));
    EXPECT_EQ(failureText(error), QStringLiteral("AniList: no anime mapping for mal:6"));
    // With no id to name, the text says "item".
    error = failureOf(source->removeFromWatchlist(MediaKind::show, {}));
    EXPECT_EQ(failureText(error), QStringLiteral("AniList: no anime mapping for item"));
    // Neither failure got as far as reading the live entry.
    EXPECT_EQ(api.calls().size(), before);
}

} // namespace zorvan::test::anilist_catalog_source_tests
