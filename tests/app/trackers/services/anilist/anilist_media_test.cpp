// How one AniList Media object is read: the lenient numbers, the strict
// texts, the list rules and the derived values.

#include "app/trackers/core/anilist/anilist_media.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::anilist_media_tests {

// Writes the value out as text and parses it again, so the tests enter through DecodedJson with
// real bytes and not with a tree built in memory.
AnilistMedia read(const Json &json)
{
    return AnilistMedia::fromJson(DecodedJson::parse(QByteArray::fromStdString(json.dump())));
}

// The first case fixes the order of decoding: the ampersand entity goes first, so "a&amp;lt;b"
// becomes "a&lt;b" and then "a<b". Line breaks turn into newlines whatever their spelling or case.
// Markup that leaves no text behind gives no value, the same as empty or missing input.
TEST(AnilistMediaTest, StripHtmlDecodesInOrder)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
            {QStringLiteral("a&amp;lt;b"), QStringLiteral("a<b")},
            {QStringLiteral("one<br />two &amp; three"), QStringLiteral("one\ntwo & three")},
            {QStringLiteral("<i>Spike</i> &quot;Spiegel&quot;<BR>&#39;x&apos;&nbsp;&gt;"),
             QStringLiteral("Spike \"Spiegel\"\n'x' >")},
            {QStringLiteral("<b></b><br>"), std::nullopt},
            {QString(), std::nullopt},
            {std::nullopt, std::nullopt},
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(AnilistMedia::stripHtml(html), text) << html.value_or(QStringLiteral("none")).toStdString();
}

// A number that cannot be read is treated as absent, while a text field holding another JSON type
// throws.
TEST(AnilistMediaTest, NumbersAreLenientTextsStrict)
{
    // The string "21" is accepted, 1.9 is cut to 1 and "x" gives no value. The adult flag is the
    // exception to this leniency: the string "true" does not set it.
    const AnilistMedia media = read(Json{{"id", "21"},
                                         {"idMal", 1.9},
                                         {"episodes", "x"},
                                         {"title", {{"english", " Bebop "}, {"romaji", nullptr}}},
                                         {"format", "MOVIE"},
                                         {"isAdult", "true"},
                                         {"description", "a<br>b"}});
    EXPECT_EQ(media.id, 21);
    EXPECT_EQ(media.idMal, 1);
    EXPECT_EQ(media.episodes, std::nullopt);
    // The stored title keeps its spaces, and trimming happens when the display title is derived.
    // The null romaji title does not get in the way.
    EXPECT_EQ(media.titleEnglish, QStringLiteral(" Bebop "));
    EXPECT_EQ(media.displayTitle(), QStringLiteral("Bebop"));
    EXPECT_TRUE(media.isMovie());
    EXPECT_FALSE(media.isAdult);
    EXPECT_EQ(media.description, QStringLiteral("a\nb"));

    // A number as format, or an array as native title, makes the whole object fail to load instead
    // of losing one field.
    EXPECT_THROW(read(Json{{"format", 3}}), TypeError);
    EXPECT_THROW(read(Json{{"title", {{"native", Json::array()}}}}), TypeError);
    // A nested object of another kind is simply not there.
    EXPECT_EQ(read(Json{{"title", "Bebop"}}).displayTitle(), QString());
}

// One object runs through the filters of all the list fields. In these lists a bad element is
// dropped on its own, without failing the media object.
TEST(AnilistMediaTest, ListRules)
{
    Json tags = Json::array();
    // The first of the 25 tags has a blank name, which lets the test see whether the limit is
    // applied before or after blank names are removed.
    for (int i = 0; i < 25; ++i)
        tags.push_back(Json{{"name", i == 0 ? " " : "tag" + std::to_string(i)}, {"rank", i}});
    const AnilistMedia media = read(Json{
            {"genres", Json::array({" Action ", "", 3, "Drama"})},
            {"synonyms", Json::array()},
            {"studios",
             {{"nodes",
               Json::array({Json{{"name", " Sunrise "}}, Json{{"name", "Sunrise"}}, Json{{"name", 4}},
                            Json{{"name", "Bones"}}})}}},
            {"tags", tags},
            {"externalLinks",
             Json::array({Json{{"site", "Site"}, {"url", "https://a.example/x"}},
                          Json{{"site", ""}, {"url", "https://b.example"}},
                          Json{{"site", "Ftp"}, {"url", "ftp://c.example/file"}}})},
            {"streamingEpisodes",
             Json::array(
                     {Json{{"site", ""}, {"title", "Ep 1"}, {"url", " http://d.example/1 "}, {"thumbnail", "t.jpg"}}})},
            {"staff",
             {{"edges",
               Json::array({Json{{"role", "Director"}, {"node", {{"name", {{"full", "Watanabe"}}}}}},
                            Json{{"role", 3}, {"node", {{"name", {{"full", "X"}}}}}}})}}},
            {"characters", {{"edges", Json::array({Json{{"node", {{"name", {{"full", " "}}}}}}})}}},
            {"rankings", Json::array({Json{{"rank", 0}}, Json{{"rank", 3}, {"allTime", true}, {"type", "POPULAR"}}})},
            {"nextAiringEpisode", {{"airingAt", 0}, {"episode", 3}}},
    });
    // Names are trimmed, then the blank one and the number are dropped.
    EXPECT_EQ(media.genres, (QStringList{QStringLiteral("Action"), QStringLiteral("Drama")}));
    // An empty array is read as no list at all here, which differs from the characters further
    // down.
    EXPECT_EQ(media.synonyms, std::nullopt);
    // Duplicates are found after trimming, so " Sunrise " and "Sunrise" are one studio. The first
    // one left also serves as the network.
    EXPECT_EQ(media.studios, (QStringList{QStringLiteral("Sunrise"), QStringLiteral("Bones")}));
    EXPECT_EQ(media.network(), QStringLiteral("Sunrise"));
    ASSERT_TRUE(media.tags.has_value());
    // Blank names go first and the limit of 20 comes after, so the result runs from tag1 to tag20.
    // Counting the blank one would have ended it at tag19.
    EXPECT_EQ(media.tags->size(), 20);
    EXPECT_EQ(media.tags->front().name, QStringLiteral("tag1"));
    EXPECT_EQ(media.tags->back().name, QStringLiteral("tag20"));
    // A link needs a site name and a web address, so the blank site and the ftp link are dropped.
    EXPECT_EQ(media.externalLinks,
              (QList<AnilistLink>{{QStringLiteral("Site"), std::nullopt, QStringLiteral("https://a.example/x")}}));
    // Here a blank site is not fatal, because the episode title takes its place. The address is
    // trimmed too.
    EXPECT_EQ(media.streamingLinks,
              (QList<AnilistLink>{
                      {QStringLiteral("Ep 1"), QStringLiteral("t.jpg"), QStringLiteral("http://d.example/1")}}));
    // The staff entry with a number as role is left out. It does not throw as a wrongly typed
    // format does.
    EXPECT_EQ(media.staff, (QList<AnilistStaff>{{QStringLiteral("Watanabe"), QStringLiteral("Director")}}));
    // The edges were present but their sole name was blank, so the list exists and is empty. With
    // no characters key, as in the last check, there is no list.
    EXPECT_EQ(media.characters, QList<AnilistCharacter>());
    ASSERT_TRUE(media.rankings.has_value());
    // Rank 0 is not a ranking and is dropped, leaving the entry with rank 3.
    ASSERT_EQ(media.rankings->size(), 1);
    EXPECT_TRUE(media.rankings->front().allTime);
    // An airing time of 0 means there is no next episode, even though the episode number is set.
    EXPECT_EQ(media.nextAiringEpisode, std::nullopt);
    EXPECT_EQ(read(Json::object()).characters, std::nullopt);
}

TEST(AnilistMediaTest, DatesImagesAndTrailers)
{
    // 2024 is a leap year, so February 29 is a real date and the 30th is not. An impossible date
    // gives no value and is not rolled over into March.
    EXPECT_EQ(read(Json{{"startDate", {{"year", 2024}, {"month", 2}, {"day", 29}}}}).releaseDate(), QDate(2024, 2, 29));
    EXPECT_EQ(read(Json{{"startDate", {{"year", 2024}, {"month", 2}, {"day", 30}}}}).releaseDate(), std::nullopt);
    EXPECT_EQ(read(Json{{"endDate", {{"year", 2024}, {"month", 13}, {"day", 1}}}}).finalEpisodeDate(), std::nullopt);
    // Without a day the date is incomplete, and it is not filled in with the first of the month.
    EXPECT_EQ(read(Json{{"startDate", {{"year", 2024}, {"month", 5}}}}).releaseDate(), std::nullopt);

    // A blank extra large cover counts as missing, so the large one is used, trimmed. An empty
    // banner gives no backdrop.
    const AnilistMedia images =
            read(Json{{"coverImage", {{"extraLarge", " "}, {"large", " l.jpg "}}}, {"bannerImage", ""}});
    EXPECT_EQ(images.posterUrl(), QStringLiteral("l.jpg"));
    EXPECT_EQ(images.backdropUrl(), std::nullopt);

    // The id is trimmed before it goes into the address. The site name is matched without regard
    // to case, as the lower-case spelling below shows.
    EXPECT_EQ(read(Json{{"trailer", {{"id", " abc "}, {"site", "YouTube"}}}}).trailerUrl(),
              QStringLiteral("https://www.youtube.com/watch?v=abc"));
    // Other sites give no trailer address, even with a usable id.
    EXPECT_EQ(read(Json{{"trailer", {{"id", "abc"}, {"site", "dailymotion"}}}}).trailerUrl(), std::nullopt);
    // An id that spells an address is still only an id on YouTube.
    EXPECT_EQ(read(Json{{"trailer", {{"id", "javascript:alert(1)"}, {"site", "youtube"}}}}).trailerUrl(),
              QStringLiteral("https://www.youtube.com/watch?v=javascript%3Aalert%281%29"));
}

} // namespace zorvan::test::anilist_media_tests
