/*
 * Checks the ranking of media search results from the bottom up: text normalisation, the score of
 * a single item, then the sorted and capped list. The scoring test calls the detail functions
 * directly to compare exact numbers, while the ranking tests go through rankMediaSearchResults and
 * look at the order of ids. Items are built in memory with a title and an id, which is enough to
 * tell them apart.
 */
#include "app/media/items/media_item.h"
#include "app/utils/text/search_relevance.h"
#include "tests/support/media_items.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::q;

// The title argument replaces any title in extra, which is there for further fields such as
// titleSort.
MediaItem titled(const QString &id, const QString &title, MediaItem::Changes extra = {})
{
    extra.title = title;
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie, extra);
}

double scoreOf(const MediaItem &item, const QString &query)
{
    search_relevance_detail::NormalizedSearchQuery normalized(query);
    // The scorer takes pointers, so the fields are held in locals that outlive the call. Their
    // order counts: an exact match scores 1000 in the title, 980 in the second field and 900 in
    // the fourth.
    const std::optional<QString> title = item.title(), titleSort = item.titleSort(),
                                 originalTitle = item.originalTitle(), grandparent = item.grandparentTitle(),
                                 parent = item.parentTitle();
    return search_relevance_detail::scoreSearchFields({&title, &titleSort, &originalTitle, &grandparent, &parent},
                                                      normalized);
}

TEST(SearchRelevance, NormalizesCompatibilityFormsCaseAndSeparators)
{
    struct Case
    {
        std::optional<QString> in;
        QString out;
    };
    // Null and separators alone both come out empty, while the accent in "amélie" is kept.
    const Case cases[] = {
            {std::nullopt, q("")},
            {q("Star Wars: A New Hope"), q("star wars a new hope")},
            {q("  * * *  "), q("")},
            {q("\xEF\xBC\xB3\xEF\xBD\x94\xEF\xBD\x81\xEF\xBD\x92"), q("star")}, // full-width "Ｓｔａｒ"
            {q("Amélie — le Fabuleux"), q("amélie le fabuleux")},
            {q("\xEF\xAC\x81ve"), q("five")}, // the "fi" ligature
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeSearchText(c.in), c.out) << c.in.value_or(q("<none>")).toStdString();
}

TEST(SearchRelevance, ScoresTheTableOfStarWarsAndSimilarityRules)
{
    struct Case
    {
        const char *query;
        MediaItem item;
        double score;
    };
    // A title that starts with the query gets 900 plus 50 times the share of its normalised length
    // that the query covers: "star wars" is 9 of the 20 characters in "star wars a new hope", so
    // 900 + 22.5. Found further inside, the base is 800. "Starwars" and "a b" match only once
    // spaces are ignored and get 650.
    const Case cases[] = {
            {"star wars", titled(q("1"), q("Star Wars")), 1000},
            {"star wars", titled(q("2"), q("Star Wars: A New Hope")), 922.5},
            {"star wars", titled(q("3"), q("The Star Wars Holiday Special")), 800 + 50.0 * 9 / 29},
            {"star wars", titled(q("4"), q("Wars, Star")), 800},
            {"star wars", titled(q("5"), q("Starwars")), 650},
            {"star wars", titled(q("6"), q("Star Trek")), 450},
            {"matrix", titled(q("7"), q("The Matrix"), {.titleSort = q("Matrix")}), 980},
            {"matrix", titled(q("8"), q("Matrix Reloaded")), 920},
            {"ab", titled(q("9"), q("ba")), 0},
            {"ab", titled(q("10"), q("a b")), 650},
            {"star", titled(q("11"), q("\xEF\xBC\xB3\xEF\xBD\x94\xEF\xBD\x81\xEF\xBD\x92")), 1000},
            {"breaking bad",
             MediaItem::create(MediaBackend::plex, q("12"), MediaKind::episode,
                               {.title = q("Pilot"), .grandparentTitle = q("Breaking Bad")}),
             900},
            {"anything", titled(q("13"), q(" -- ")), 0},
    };
    // A tolerance is needed because 50 * 9 / 29 has no exact binary value.
    for (const Case &c : cases)
        EXPECT_NEAR(scoreOf(c.item, q(c.query)), c.score, 1e-9) << c.query << " / " << c.item.id().toStdString();
}

TEST(SearchRelevance, RanksBestFirstWithTiesInInputOrder)
{
    // The input is out of order on purpose. The two "Casablanca" items have the same title and so
    // the same score, which leaves their input order to decide.
    const QList<MediaItem> items = {
            titled(q("trek"), q("Star Trek")),    titled(q("holiday"), q("The Star Wars Holiday Special")),
            titled(q("exact"), q("Star Wars")),   titled(q("swapped"), q("Wars, Star")),
            titled(q("joined"), q("Starwars")),   titled(q("hope"), q("Star Wars: A New Hope")),
            titled(q("zero-a"), q("Casablanca")), titled(q("zero-b"), q("Casablanca")),
    };
    EXPECT_EQ(test::idsOf(rankMediaSearchResults(items, q("star wars"))),
              (QStringList{q("exact"), q("hope"), q("holiday"), q("swapped"), q("joined"), q("trek"), q("zero-a"),
                           q("zero-b")}));
    EXPECT_TRUE(rankMediaSearchResults(QList<MediaItem>{}, q("star")).isEmpty());
}

TEST(SearchRelevance, KeepsAHundredAndDropsTheLastOfTheLowest)
{
    QList<MediaItem> items;
    for (int i = 0; i < 101; ++i)
        items.append(titled(QString::number(i), i % 2 ? q("Zzz") : q("Alpha")));
    // 51 "Alpha" score 1000, 50 "Zzz" 0: the last "Zzz" (index 99) falls out.
    const QList<MediaItem> ranked = rankMediaSearchResults(items, q("alpha"));
    ASSERT_EQ(ranked.size(), 100);
    const QStringList ids = test::idsOf(ranked);
    EXPECT_FALSE(ids.contains(q("99")));
    EXPECT_EQ(ids.first(), q("0"));
    // The even ids 0 to 100 fill places 0 to 50. The odd ones follow from place 51, so the last
    // place, 99, holds 1 + 2 * 48 = 97.
    EXPECT_EQ(ids.at(50), q("100"));
    EXPECT_EQ(ids.at(51), q("1"));
    EXPECT_EQ(ids.last(), q("97"));

    QList<MediaItem> exactlyHundred = items.mid(0, 100);
    // Half of these titles are "Alpha" and don't match, yet they stay in the result: only the cap
    // removes items.
    EXPECT_EQ(rankMediaSearchResults(exactlyHundred, q("zzz")).size(), 100);
}

TEST(SearchRelevance, AQueryOfOnlySeparatorsGivesTheFirstHundredUnchanged)
{
    QList<MediaItem> items;
    // Titles count down while ids count up, so sorting by title would show in the ids.
    for (int i = 0; i < 130; ++i)
        items.append(titled(QString::number(i), QString::number(130 - i)));
    const QList<MediaItem> ranked = rankMediaSearchResults(items, q(" --- "));
    EXPECT_EQ(test::idsOf(ranked), test::idsOf(items.mid(0, 100)));
}

} // namespace
} // namespace zorvan
