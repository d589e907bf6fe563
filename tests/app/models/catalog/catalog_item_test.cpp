/*
 * Checks how catalogue items are read from JSON, how they choose an image for a width, how the
 * time to the next episode is computed and how a rank becomes a label. Nested card data is read
 * tolerantly, so a bad part goes missing without failing the item, while plain scalars of the
 * wrong kind throw. Most checks are small tables of inputs and expected results, and no state
 * passes between the tests.
 */
#include "app/models/catalog/catalog_item.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/models/catalog/catalog_labels.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Stamps the same source on each item, so the tests list only the fields they are about. The
// argument is a copy, which makes the change local.
CatalogItem decode(Json json)
{
    json["source"] = "trakt";
    return CatalogItem::fromJson(json);
}

} // namespace

TEST(CatalogItem, ReadsTheCardFieldsTolerantlyAndScalarsStrictly)
{
    const CatalogItem entry = decode(Json{
            {"episodeCount", 12},
            {"network", "HBO"},
            {"accentColor", "#aabbcc"},
            {"isAdult", false},
            {"recommendationCount", 3},
            {"recommendationPercent", 1},
            {"ranks",
             {{{"rank", 1}, {"scope", "rated"}},
              {{"rank", 2}, {"scope", "charts"}}, // unknown scope: dropped
              "text", // no object: skipped
              {{"rank", 5}, {"scope", "airing"}, {"allTime", false}, {"season", "fall"}, {"year", 2023}}}},
            {"audience", {{"watchingNow", 7}, {"viewers", 10}, {"viewersPeriod", "fortnight"}}},
            {"nextEpisode", {{"episode", 4}, {"airsAt", "2026-01-02T03:04:05Z"}}},
            {"serverState", {{"availability", "available"}, {"request4k", "pending"}, {"totalSeasons", 4}}},
    });
    EXPECT_EQ(entry.episodeCount, 12);
    EXPECT_EQ(entry.network, QStringLiteral("HBO"));
    EXPECT_EQ(entry.accentColor, QStringLiteral("#aabbcc"));
    EXPECT_EQ(entry.isAdult, false);
    EXPECT_EQ(entry.recommendationPercent, 1.0);
    ASSERT_TRUE(entry.ranks);
    // Four entries go in and two remain: a bad rank is dropped alone and does not cost the item
    // the others.
    ASSERT_EQ(entry.ranks->size(), 2);
    // The first rank does not mention allTime, which then reads as true.
    EXPECT_TRUE(entry.ranks->at(0).allTime);
    EXPECT_FALSE(entry.ranks->at(1).allTime);
    EXPECT_EQ(entry.ranks->at(1).season, CatalogSeasonName::fall);
    ASSERT_TRUE(entry.audience);
    EXPECT_EQ(entry.audience->watchingNow, 7);
    // "fortnight" is not a known period. Only that member is lost, and the count beside it
    // survives.
    EXPECT_FALSE(entry.audience->viewersPeriod);
    ASSERT_TRUE(entry.nextEpisode);
    EXPECT_EQ(entry.nextEpisode->airsAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    ASSERT_TRUE(entry.serverState);
    EXPECT_EQ(entry.serverState->availability, CatalogAvailability::available);
    EXPECT_EQ(entry.serverState->request4k, CatalogRequestState::pending);
    // The normal and the 4K request are separate members, so a pending 4K request does not fill in
    // the other.
    EXPECT_FALSE(entry.serverState->request);

    // Degrading values: absent, never a failure.
    const CatalogItem degraded = decode(Json{{"ranks", {{{"scope", "rated"}}}},
                                             {"nextEpisode", {{"airsAt", "soon"}}},
                                             {"audience", "many"},
                                             {"posterVariants", {{"x", "u"}}}});
    // The only rank has no number and is dropped, and a list with nothing left reads as absent,
    // not as empty. The same holds for the variants, whose sole key "x" is no width.
    EXPECT_FALSE(degraded.ranks);
    EXPECT_FALSE(degraded.nextEpisode);
    EXPECT_FALSE(degraded.audience);
    EXPECT_FALSE(degraded.posterVariants);

    // Scalars are not converted: a number in quotes is no count, and 1 is no boolean.
    EXPECT_THROW(decode(Json{{"episodeCount", "12"}}), TypeError);
    EXPECT_THROW(decode(Json{{"isAdult", 1}}), TypeError);
}

TEST(CatalogItem, ImageChoiceTakesTheNarrowestCoveringVariant)
{
    Json variants = Json::object();
    // JSON keys are texts, and as text "154" sorts before "92". The expected "v92" for width 1
    // relies on comparing widths as numbers.
    for (int width : {92, 154, 185, 342, 500, 600, 780})
        variants[std::to_string(width)] = "v" + std::to_string(width);
    variants["x"] = "dropped";
    const CatalogItem withDefault = decode(Json{{"posterUrl", "default"}, {"posterVariants", variants}});
    const CatalogItem withoutDefault = decode(Json{{"posterVariants", variants}, {"backdropUrl", "b"}});
    struct Case
    {
        // A reference, so both items must outlive the table; they are locals of the test.
        const CatalogItem &entry;
        int width;
        const char *expected;
    };
    // For 300 the narrowest variant at least that wide is 342, and a width equal to the request
    // covers it. Nothing covers 1000, so the default URL is used, or the widest variant, 780, when
    // there is no default.
    for (const Case &c :
         {Case{withDefault, 300, "v342"}, Case{withDefault, 342, "v342"}, Case{withDefault, 1000, "default"},
          Case{withoutDefault, 1000, "v780"}, Case{withoutDefault, 1, "v92"}})
        EXPECT_EQ(c.entry.posterFor(c.width), QString::fromLatin1(c.expected)) << c.width;
    EXPECT_EQ(withDefault.posterVariants->size(), 7u);
    // Without variants the plain URL serves whatever width is asked for; with neither there is no
    // image.
    EXPECT_EQ(withoutDefault.backdropFor(5000), QStringLiteral("b"));
    EXPECT_FALSE(withDefault.backdropFor(5000));
}

TEST(CatalogItem, NextEpisodeTimeUntilIsNeverNegative)
{
    const QDateTime airs(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    const CatalogNextEpisode next{.episode = 3, .airsAt = airs};
    // One second after airing the difference would be -1000 ms and is clamped to zero. An hour
    // before, it is 3,600,000 ms.
    EXPECT_EQ(next.timeUntil(airs.addSecs(1)).count(), 0);
    EXPECT_EQ(next.timeUntil(airs.addSecs(-3600)).count(), 3600 * 1000);
}

TEST(CatalogLabels, RanksBySeasonAndYearOrByScope)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    struct Case
    {
        CatalogRank rank;
        std::optional<QString> expected;
    };
    // An all-time rank is named by its scope even when a year is set, as 2020 in the first case
    // shows. Other ranks are named by season, year or both, and with neither there is no label at
    // all, since the scope is not used instead.
    const std::vector<Case> cases = {
            {{.rank = 1, .scope = CatalogRankScope::rated, .allTime = true, .year = 2020}, QStringLiteral("#1 rated")},
            {{.rank = 3, .scope = CatalogRankScope::popular}, QStringLiteral("#3 popular")},
            {{.rank = 12,
              .scope = CatalogRankScope::airing,
              .allTime = false,
              .year = 2023,
              .season = CatalogSeasonName::fall},
             QStringLiteral("#12 in Fall 2023")},
            {{.rank = 12, .scope = CatalogRankScope::airing, .allTime = false, .season = CatalogSeasonName::fall},
             QStringLiteral("#12 in Fall")},
            {{.rank = 12, .scope = CatalogRankScope::airing, .allTime = false, .year = 2023},
             QStringLiteral("#12 in 2023")},
            {{.rank = 12, .scope = CatalogRankScope::airing, .allTime = false}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rankLabel(texts, c.rank), c.expected) << c.rank.rank;
}
