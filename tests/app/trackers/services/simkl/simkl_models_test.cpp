// Simkl's records read on their own: ids, the derived values of a trending
// entry, the names rule and the image addresses.

#include "app/trackers/core/simkl/simkl_catalog.h"
#include "app/trackers/core/simkl/simkl_images.h"
#include "app/trackers/services/simkl/simkl_client.h"

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

// Checks the Simkl records with no server and no event loop: each test turns JSON text or a bare
// field value into a record and compares what is derived from it. simklDecoded feeds the fromJson
// calls and the names rule, while the runtime, year and trailer checks fill a SimklTrendingItem
// directly. A value that is tolerated but unusable ends as an absent optional, while a wrong type
// in a checked field throws TypeError. The image checks only join a host and a path into
// addresses.
JsonValue simklDecoded(const char *text)
{
    return DecodedJson::parse(QByteArray(text));
}

TEST(SimklIdsTest, IdsReadTheirFallbacksAndWriteNoSlug)
{
    // A null "simkl" gives way to "simkl_id", and digits held as text count as a number, so "4711"
    // becomes 4711. Text that is no number leaves tmdb absent instead of failing, and 81189.9
    // loses its fraction.
    const SimklIds ids = SimklIds::fromJson(simklDecoded(
            R"({"simkl":null,"simkl_id":"4711","slug":"x","imdb":"","tmdb":"not a number","tvdb":81189.9})"));
    EXPECT_EQ(ids.simkl, 4711);
    EXPECT_EQ(ids.tmdb, std::nullopt);
    EXPECT_EQ(ids.tvdb, 81189);
    EXPECT_TRUE(ids.hasId());
    // The slug "x" was read but is not written. The empty imdb is written because it is present,
    // while the absent tmdb gets no key.
    EXPECT_EQ(ids.toJson().dump(), R"({"simkl":4711,"imdb":"","tvdb":81189})");

    SimklIds slugOnly;
    slugOnly.slug = QStringLiteral("lost");
    // A slug alone does not count as an id, so such a record also writes an empty object.
    EXPECT_FALSE(slugOnly.hasId());
    EXPECT_EQ(slugOnly.toJson().dump(), "{}");
    // Unlike the numeric ids, imdb is not converted: a number in its place throws.
    EXPECT_THROW(SimklIds::fromJson(simklDecoded(R"({"imdb":7})")), TypeError);

    CatalogItemIds catalog = ids.toCatalogItemIds();
    EXPECT_EQ(catalog.slug, QStringLiteral("x"));
    EXPECT_EQ(catalog.plex, std::nullopt);
    EXPECT_EQ(catalog.trakt, std::nullopt);
    // Simkl has no place for these two, so setting them shows that the way back drops them and
    // still ends at the ids it started from.
    catalog.trakt = 9;
    catalog.plex = QStringLiteral("plex://movie/1");
    EXPECT_EQ(SimklIds::fromCatalogItemIds(catalog), ids);
}

TEST(SimklTrendingItemTest, RuntimesAndYearsReadOnlyTheirOneForm)
{
    // Hours count sixty minutes, so "1h 30m" is 60 + 30 = 90. Letter case and outer spaces do not
    // matter and either part may stand alone, but a total of zero, a bare number or the unit "min"
    // gives no value.
    const std::pair<const char *, std::optional<int>> runtimes[] = {
            {"1h 30m", 90},
            {"2H", 120},
            {"45 m", 45},
            {" 1h30m ", 90},
            {"0h 0m", std::nullopt},
            {"90", std::nullopt},
            {"1h 30min", std::nullopt},
            {"", std::nullopt},
    };
    for (const auto &[text, minutes] : runtimes) {
        SimklTrendingItem item;
        item.runtime = QString::fromLatin1(text);
        EXPECT_EQ(item.runtimeMinutes(), minutes) << text;
    }
    // The year is the last of three parts split by slashes; two parts, dashes or a last part that
    // is no number give none.
    const std::pair<const char *, std::optional<int>> dates[] = {
            {"11/23/2024", 2024}, {"2024-11-23", std::nullopt}, {"11/23", std::nullopt}, {"1/2/x", std::nullopt}};
    for (const auto &[text, year] : dates) {
        SimklTrendingItem item;
        item.releaseDate = QString::fromLatin1(text);
        EXPECT_EQ(item.year(), year) << text;
    }
    SimklTrendingItem withTrailer;
    withTrailer.trailer = QStringLiteral("dQw4w9WgXcQ");
    EXPECT_EQ(trailerUrl(withTrailer), QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    // A trailer of blanks counts as no trailer, so no address with an empty video id is built.
    withTrailer.trailer = QStringLiteral("  ");
    EXPECT_EQ(trailerUrl(withTrailer), std::nullopt);
}

TEST(SimklTrendingItemTest, AWrongTypeWhereTheRecordWantsOneFailsIt)
{
    // Null genres and ratings and a textual rank are accepted; null ids, in the last text below,
    // are not.
    EXPECT_NO_THROW(SimklTrendingItem::fromJson(simklDecoded(R"({"ids":{},"genres":null,"ratings":null,"rank":"x"})")));
    for (const char *bad :
         {R"({"ids":{},"title":5})", R"({"ids":{},"genres":"Drama"})", R"({"ids":{},"genres":["Drama",1]})",
          R"({"ids":{},"ratings":[]})", R"({"ids":{},"ratings":{"simkl":4}})", R"({"ids":null})"}) {
        EXPECT_THROW(SimklTrendingItem::fromJson(simklDecoded(bad)), TypeError) << bad;
    }
    // A name is a text or an object whose "name" is a text. The other two elements are skipped
    // without failing the list, whereas an input that is no list gives no list at all.
    EXPECT_EQ(simklTitleNames(simklDecoded(R"(["A",{"name":"B"},{"name":1},2])")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(simklTitleNames(simklDecoded(R"("A")")), std::nullopt);
}

TEST(SimklImagesTest, PostersAndFanArtAreSizedFilesOnTheImageHost)
{
    const QUrl host(QStringLiteral("https://simkl.in"));
    EXPECT_EQ(simklPosterUrl(host, QStringLiteral("ab/cd")), QStringLiteral("https://simkl.in/posters/ab/cd_m.webp"));
    EXPECT_EQ(simklFanartUrl(host, QStringLiteral("ab/cd")),
              QStringLiteral("https://simkl.in/fanart/ab/cd_medium.webp"));
    const std::optional<std::map<int, QString>> posters = simklPosterVariants(host, QStringLiteral("p"));
    ASSERT_TRUE(posters.has_value());
    EXPECT_EQ(*posters,
              (std::map<int, QString>{{40, QStringLiteral("https://simkl.in/posters/p_s.webp")},
                                      {84, QStringLiteral("https://simkl.in/posters/p_cm.webp")},
                                      {170, QStringLiteral("https://simkl.in/posters/p_c.webp")},
                                      {190, QStringLiteral("https://simkl.in/posters/p_ca.webp")},
                                      {340, QStringLiteral("https://simkl.in/posters/p_m.webp")}}));
    const std::optional<std::map<int, QString>> fanart = simklFanartVariants(host, QStringLiteral("f"));
    ASSERT_TRUE(fanart.has_value());
    // The map is ordered by its keys, so begin() is the smallest size and rbegin() the largest.
    EXPECT_EQ(fanart->size(), 4u);
    EXPECT_EQ(fanart->begin()->second, QStringLiteral("https://simkl.in/fanart/f_s48.webp"));
    EXPECT_EQ(fanart->rbegin()->first, 1920);

    // An absent path and a present but null string must both give no address, not one with an
    // empty file name.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        EXPECT_EQ(simklPosterUrl(host, none), std::nullopt);
        EXPECT_EQ(simklPosterVariants(host, none), std::nullopt);
        EXPECT_EQ(simklFanartVariants(host, none), std::nullopt);
    }
}

} // namespace
} // namespace zorvan::test
