// Matching catalogue entries to library items over a scripted lookup and a
// manual clock: the question the servers are asked, and which answers are
// reused and for how long.

#include "app/catalog/services/catalog_library_matcher.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/media_items.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_library_matcher_tests {

// Runs the matcher over a lookup that records each question and takes its answers from a queue. A
// match either asks one question, kept as a LookupCall with the arguments the lookup was given, or
// is served from an earlier answer, and counting the recorded calls tells the two apart. Answers
// leave the queue from the front, so a test has to script them in the order in which its matches
// will ask. Matcher and test share the manual clock, and advancing it is what makes a kept answer
// run out.
struct LookupCall
{
    ExternalIds ids;
    MediaKind kind;
    std::optional<QString> plexGuid;
    std::optional<ExternalSeasonRef> season;
    QStringList titles;
    std::optional<int> year;
};

// Answers each call with the next scripted answer (none left: no items); an
// answer of std::nullopt fails the call.
class ScriptedLookup
{
public:
    std::vector<LookupCall> calls;
    std::deque<std::optional<QList<MediaItem>>> answers;

    // The returned function points back to this object, so the object must stay where it is and
    // outlive every matcher that was given the function.
    LibraryMatchLookup lookup()
    {
        return [this](ExternalIds ids, MediaKind kind, std::optional<QString> plexGuid,
                      std::optional<ExternalSeasonRef> season, QStringList titles,
                      std::optional<int> year) -> QCoro::Task<QList<MediaItem>> {
            // Recorded before the answer is chosen, so a lookup that fails is counted too.
            calls.push_back({ids, kind, plexGuid, season, titles, year});
            // Two kinds of nothing are kept apart: a scripted std::nullopt stays empty and fails
            // the call below, while an exhausted queue gives an empty list, which is a valid
            // answer.
            std::optional<QList<MediaItem>> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            } else {
                answer = QList<MediaItem>();
            }
            // Thrown inside the coroutine, the error is held by the task and reaches whoever
            // awaits it, as an error from a real lookup would.
            if (!answer)
                throw StateError(QStringLiteral("lookup failed"));
            co_return std::move(*answer);
        };
    }
};

// Only the Trakt id varies. Title, year and TMDB id 603 stay the same, so two of these movies are
// told apart by one id alone.
CatalogItem traktMovie(qint64 trakt, QString title = QStringLiteral("The Matrix"))
{
    return CatalogItem{.source = CatalogSourceId::trakt,
                       .kind = MediaKind::movie,
                       .title = std::move(title),
                       .year = 1999,
                       .ids = {.trakt = trakt, .tmdb = 603}};
}

// Makes a new item on each call, which is why the tests compare results by idsOf.
QList<MediaItem> oneItem()
{
    return {plexItem(MediaKind::movie, {.title = QStringLiteral("The Matrix")})};
}

// The matcher comes last because it is built from the other two members, and it is destroyed first
// for the same reason.
class CatalogLibraryMatcherTest : public ::testing::Test
{
protected:
    ManualClock clock;
    ScriptedLookup lookup;
    CatalogLibraryMatcher matcher{lookup.lookup(), &clock};

    QList<MediaItem> match(const CatalogItem &item) { return runTask(matcher.match(item)); }
};

// A title alone is not enough to ask with. The second match shows that the result does not depend
// on an earlier call.
TEST_F(CatalogLibraryMatcherTest, AnEntryWithoutIdsAsksNothing)
{
    const CatalogItem bare{.source = CatalogSourceId::trakt, .kind = MediaKind::movie, .title = QStringLiteral("Up")};
    EXPECT_TRUE(match(bare).isEmpty());
    EXPECT_TRUE(match(bare).isEmpty());
    EXPECT_TRUE(lookup.calls.empty());
}

TEST_F(CatalogLibraryMatcherTest, TheQuestionCarriesIdsGuidTitlesSeasonAndYear)
{
    struct Case
    {
        const char *name;
        CatalogItem item;
        QStringList titles;
        std::optional<QString> plexGuid;
        std::optional<int> year;
    };
    // The titles hold the entry's own title and at most one more. A sequel marker is cut off to
    // make the second: "Blade Runner 2049" is also asked as "Blade Runner". If nothing is cut, an
    // alternative title takes that place, as with Frieren. The year is held back when a marker was
    // cut or the season reference is above 1, so 2026 is not sent for season 2, but 2023 is for
    // season 1.
    const std::vector<Case> cases = {
            {"a sequel by its title sends no year",
             {.source = CatalogSourceId::trakt,
              .kind = MediaKind::movie,
              .title = QStringLiteral("Blade Runner 2049"),
              .year = 2017,
              .ids = {.trakt = 1, .imdb = QStringLiteral("tt1856101"), .tmdb = 335984}},
             {QStringLiteral("Blade Runner 2049"), QStringLiteral("Blade Runner")},
             std::nullopt,
             std::nullopt},
            {"the second title is not used once the first gives two",
             {.source = CatalogSourceId::mal,
              .kind = MediaKind::show,
              .title = QStringLiteral("Attack on Titan Season 3 Part 2"),
              .altTitles = {QStringLiteral("Shingeki no Kyojin 3")},
              .year = 2019,
              .ids = {.mal = 38524}},
             {QStringLiteral("Attack on Titan Season 3 Part 2"), QStringLiteral("Attack on Titan")},
             std::nullopt,
             std::nullopt},
            {"a sequel by its season reference sends no year",
             {.source = CatalogSourceId::anilist,
              .kind = MediaKind::show,
              .title = QStringLiteral("Frieren"),
              .altTitles = {QStringLiteral("Sousou no Frieren")},
              .season = ExternalSeasonRef{.tvdb = 2},
              .year = 2026,
              .ids = {.anilist = 182255, .tvdb = 424536}},
             {QStringLiteral("Frieren"), QStringLiteral("Sousou no Frieren")},
             std::nullopt,
             std::nullopt},
            {"a first season sends its year",
             {.source = CatalogSourceId::anilist,
              .kind = MediaKind::show,
              .title = QStringLiteral("Frieren"),
              .season = ExternalSeasonRef{.tvdb = 1, .tmdb = 1},
              .year = 2023,
              .ids = {.anilist = 154587}},
             {QStringLiteral("Frieren")},
             std::nullopt,
             2023},
            {"a Plex show",
             {.source = CatalogSourceId::plex,
              .kind = MediaKind::show,
              .title = QStringLiteral("The Bear"),
              .year = 2022,
              .ids = {.plex = QStringLiteral("5d9c0874ffd9ef001e99607a")}},
             {QStringLiteral("The Bear")},
             QStringLiteral("plex://show/5d9c0874ffd9ef001e99607a"),
             2022},
            {"a Plex season is asked as a show",
             {.source = CatalogSourceId::plex,
              .kind = MediaKind::season,
              .title = QStringLiteral("The Bear"),
              .ids = {.plex = QStringLiteral("abc")}},
             {QStringLiteral("The Bear")},
             QStringLiteral("plex://show/abc"),
             std::nullopt},
            {"a Plex movie",
             {.source = CatalogSourceId::plex,
              .kind = MediaKind::movie,
              .title = QStringLiteral("Heat"),
              .year = 1995,
              .ids = {.plex = QStringLiteral("def"), .tmdb = 949}},
             {QStringLiteral("Heat")},
             QStringLiteral("plex://movie/def"),
             1995},
            {"a Plex id of another source gives no guid",
             {.source = CatalogSourceId::trakt,
              .kind = MediaKind::movie,
              .title = QStringLiteral("Heat"),
              .ids = {.plex = QStringLiteral("def"), .trakt = 7}},
             {QStringLiteral("Heat")},
             std::nullopt,
             std::nullopt},
            {"an empty Plex id gives no guid",
             {.source = CatalogSourceId::plex,
              .kind = MediaKind::movie,
              .title = QStringLiteral("Heat"),
              .ids = {.plex = QString(), .tmdb = 949}},
             {QStringLiteral("Heat")},
             std::nullopt,
             std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh lookup and matcher for each case, so no kept answer can take the place of a
        // question. The lookup is declared first because the matcher's function points to it.
        ScriptedLookup scripted;
        CatalogLibraryMatcher fresh(scripted.lookup(), &clock);
        runTask(fresh.match(c.item));
        // Stops here if nothing was asked, since `front()` below needs at least one call.
        ASSERT_EQ(scripted.calls.size(), 1u);
        const LookupCall &call = scripted.calls.front();
        EXPECT_EQ(call.ids, c.item.ids.toExternalIds());
        // The kind goes out as it is, even for the Plex season: that question has kind `season`,
        // and only its guid says "show".
        EXPECT_EQ(call.kind, c.item.kind);
        EXPECT_EQ(call.plexGuid, c.plexGuid);
        EXPECT_EQ(call.season, c.item.season);
        EXPECT_EQ(call.titles, c.titles);
        EXPECT_EQ(call.year, c.year);
    }
}

TEST_F(CatalogLibraryMatcherTest, AnEmptyAnswerIsReusedForTenMinutesAFoundOneForGood)
{
    const CatalogItem missing = traktMovie(1);
    const CatalogItem found = traktMovie(2);
    // In the order of the first two matches: nothing for movie 1, an item for movie 2.
    lookup.answers = {QList<MediaItem>(), oneItem()};

    EXPECT_TRUE(match(missing).isEmpty());
    EXPECT_EQ(idsOf(match(found)), idsOf(oneItem()));
    ASSERT_EQ(lookup.calls.size(), 2u);

    // 9 minutes and 59 seconds after the empty answer it is still reused, and no third question is
    // asked.
    clock.advance(9 * 60 * 1000 + 59 * 1000);
    EXPECT_TRUE(match(missing).isEmpty());
    EXPECT_EQ(lookup.calls.size(), 2u);

    // This makes exactly ten minutes, at which point the empty answer no longer counts. The queue
    // is empty by now, so a new answer is set before asking again.
    clock.advance(1000);
    lookup.answers = {oneItem()};
    EXPECT_EQ(idsOf(match(missing)), idsOf(oneItem()));
    EXPECT_EQ(lookup.calls.size(), 3u);

    // The LL suffix makes the product 64 bits wide: a year is 31,536,000,000 ms, far beyond a
    // 32-bit int.
    clock.advance(365LL * 24 * 3600 * 1000);
    EXPECT_EQ(idsOf(match(found)), idsOf(oneItem()));
    // Movie 1 began with an empty answer, but the item found later replaced it and is now kept
    // without a time limit as well.
    EXPECT_EQ(idsOf(match(missing)), idsOf(oneItem()));
    EXPECT_EQ(lookup.calls.size(), 3u);
}

TEST_F(CatalogLibraryMatcherTest, AnswersAreKeptPerSourceAndPerSetOfIds)
{
    // The key joins the source, the kind, one id and then the full set of ids, so a change in any
    // of these leads to a separate answer.
    EXPECT_EQ(CatalogLibraryMatcher::matchKey(traktMovie(1)), QStringLiteral("trakt/movie/trakt:1/tmdb:603,trakt:1"));

    lookup.answers = {oneItem(), oneItem(), oneItem()};
    CatalogItem trakt = traktMovie(1);
    CatalogItem simkl = trakt;
    // Same movie and same ids, but another source, hence another key.
    simkl.source = CatalogSourceId::simkl;
    CatalogItem grown = trakt;
    // An entry that gains an id is asked about anew, because the larger set may match where the
    // smaller one did not.
    grown.ids.imdb = QStringLiteral("tt0133093");

    // The first three matches ask one question each, and the same three again are all served from
    // what was kept, which leaves the count at 3.
    match(trakt);
    match(simkl);
    match(grown);
    match(trakt);
    match(simkl);
    match(grown);
    EXPECT_EQ(lookup.calls.size(), 3u);
}

TEST_F(CatalogLibraryMatcherTest, AFailedLookupFailsTheCallAndKeepsNothing)
{
    // The first lookup fails and the second answers with no items.
    lookup.answers = {std::nullopt, QList<MediaItem>()};
    EXPECT_THROW(match(traktMovie(1)), StateError);
    EXPECT_TRUE(match(traktMovie(1)).isEmpty());
    // The clock has not moved between the two matches, so the second question shows that a failure
    // is not kept for ten minutes the way an empty answer is.
    EXPECT_EQ(lookup.calls.size(), 2u);
}

} // namespace zorvan::test::catalog_library_matcher_tests
