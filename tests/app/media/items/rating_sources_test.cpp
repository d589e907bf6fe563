/*
 * Checks the lookups behind rating badges and tracker matching. A source key and value give an
 * icon, text and aspect ratio; a key alone gives a label; and two sets of tracker ids are compared
 * key by key. Nested ids are first taken out of a tracker record and can then be handed directly
 * to the comparison. The cases lie close to the thresholds and type borders where a small change
 * would alter the result.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/items/rating_sources.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zorvan;

namespace {

// Builds the entry side from raw text, so numbers such as 603.0 or a 16-digit id pass through the
// real decoder instead of a C++ literal.
JsonValue json(const char *text)
{
    return DecodedJson::parse(QByteArrayView(text));
}

} // namespace

TEST(RatingSources, InfoOfEachSourceAndThreshold)
{
    // Stands for a rating without a usable number: the text becomes empty and the icon is the low
    // one where a source has two.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *source;
        // Ratings run on a scale of ten. IMDb shows one decimal, with 8.25 going up to 8.3; the
        // others show percent, so 7.3 becomes 73%.
        double value;
        // The icon follows the raw value, not the rounded text: 5.99 reads "60%" like 6.0 but
        // still gets the rotten icon, because the limit is 6.0 itself.
        const char *asset;
        const char *text;
        // Belongs to the icon rather than the source, so it changes together with the fresh or
        // rotten variant.
        double aspectRatio;
    };
    const Case cases[] = {
            {"imdb", 7, "imdb.svg", "7.0", 1.9839216092191976},
            {"imdb", 8.25, "imdb.svg", "8.3", 1.9839216092191976},
            {"tmdb", 7.3, "tmdb.svg", "73%", 1.3871064467766117},
            {"rottenTomatoes", 8.4, "rt_fresh.svg", "84%", 0.9823008849557522},
            {"rottenTomatoesCritic", 6.0, "rt_fresh.svg", "60%", 0.9823008849557522},
            {"rottenTomatoesCritic", 5.99, "rt_rotten.svg", "60%", 1.0357142857142858},
            {"rottenTomatoes", nan, "rt_rotten.svg", "", 1.0357142857142858},
            {"rottenTomatoesAudience", 6.0, "rt_upright.svg", "60%", 0.7589285714285714},
            {"rottenTomatoesAudience", 2.1, "rt_spilled.svg", "21%", 1.3218390804597702},
            {"rottenTomatoesAudience", nan, "rt_spilled.svg", "", 1.3218390804597702},
            {"imdb", nan, "imdb.svg", "", 1.9839216092191976},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.value));
        const std::optional<RatingInfo> info = ratingInfoForSource(QString::fromLatin1(c.source), c.value);
        // Must stop the test here, as the lines below dereference the optional.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->assetPath, QStringLiteral("assets/rating_icons/") + QString::fromLatin1(c.asset));
        EXPECT_EQ(info->text, QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(info->aspectRatio, c.aspectRatio);
    }
    // Keys are compared exactly; trackers and the plain critic score have no badge logo.
    for (const char *other : {"IMDb", "Tmdb", "rottentomatoes", "critic", "trakt", ""})
        EXPECT_FALSE(ratingInfoForSource(QString::fromLatin1(other), 7)) << other;
}

TEST(RatingSources, LabelsOfKnownKeysOnly)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // These keys cover more than the badges do: critic and trakt have a label but no badge info.
    const std::pair<const char *, const char *> cases[] = {
            {"critic", "Critics"},
            {"audience", "Audience"},
            {"imdb", "IMDb"},
            {"tmdb", "TMDB"},
            {"rottenTomatoes", "Rotten Tomatoes"},
            {"rottenTomatoesCritic", "Rotten Tomatoes critics"},
            {"rottenTomatoesAudience", "Rotten Tomatoes audience"},
            {"simkl", "Simkl"},
            {"mal", "MyAnimeList"},
            {"anilist", "AniList"},
            {"trakt", "Trakt"},
    };
    for (const auto &[source, label] : cases)
        EXPECT_EQ(ratingSourceLabel(texts, QString::fromLatin1(source)), QString::fromLatin1(label)) << source;
    // Keys are case-sensitive, so "Trakt" is unknown although "trakt" is in the table above.
    for (const char *unknown : {"mdblist", "Trakt", "letterboxd", ""})
        EXPECT_FALSE(ratingSourceLabel(texts, QString::fromLatin1(unknown))) << unknown;
}

TEST(RatingSources, TrackerIdsMatchAsTextOrAsInteger)
{
    struct Case
    {
        // Ids are compared under the same key only, and one agreeing key is enough. A null on both
        // sides is not an agreement.
        const char *entry;
        // Also takes an empty object and an array, neither of which can match. A real is cut to
        // its integer part, so 603.7 matches 603, while true does not match 1.
        Json wanted;
        bool matches;
    };
    // In the last two rows, 9007199254740993 is 2^53 + 1, which a double rounds to
    // 9007199254740992. Comparing as doubles would make the final row match.
    const Case cases[] = {
            // A text id against a number, either way round, and a number against a real.
            {R"({"tmdb":"603"})", Json{{"tmdb", 603}}, true},
            {R"({"tmdb":603})", Json{{"tmdb", "603"}}, true},
            {R"({"tmdb":603.0})", Json{{"tmdb", 603}}, true},
            {R"({"tmdb":603.7})", Json{{"tmdb", 603}}, true},
            {R"({"imdb":"tt0133093"})", Json{{"imdb", "tt0133093"}}, true},
            // Different ids and nothing else in common.
            {R"({"imdb":"tt0133093","tmdb":604})", Json{{"imdb", "tt0234215"}}, false},
            {R"({"tmdb":"604"})", Json{{"tmdb", 603}}, false},
            // A text that is no integer never matches a number.
            {R"({"tmdb":"603a"})", Json{{"tmdb", 603}}, false},
            {R"({"tmdb":true})", Json{{"tmdb", 1}}, false},
            // Missing wanted values and missing entry keys are passed over.
            {R"({"imdb":"tt1","tvdb":81189})", Json{{"imdb", nullptr}, {"tmdb", 1}, {"tvdb", 81189}}, true},
            {R"({"imdb":null,"tvdb":81189})", Json{{"imdb", nullptr}}, false},
            {R"({"slug":"the-matrix"})", Json{{"trakt", 12601}, {"slug", "the-matrix"}}, true},
            {R"({})", Json{{"tmdb", 603}}, false},
            {R"({"tmdb":603})", Json::object(), false},
            {R"({"tmdb":603})", Json::array({603}), false},
            // A big id past what a double keeps exactly still compares as an integer.
            {R"({"id":9007199254740993})", Json{{"id", "9007199254740993"}}, true},
            {R"({"id":9007199254740993})", Json{{"id", 9007199254740992}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + c.wanted.dump());
        EXPECT_EQ(trackerIdsMatch(json(c.entry), c.wanted), c.matches);
    }
    // An absent entry is simply no match, so callers can pass the result of trackerNestedIds
    // without testing it first.
    EXPECT_FALSE(trackerIdsMatch(std::nullopt, Json{{"tmdb", 603}}));
}

TEST(RatingSources, NestedIdsOnlyOfAnObjectsIdsObject)
{
    const std::optional<JsonValue> ids = trackerNestedIds(json(R"({"title":"x","ids":{"trakt":1,"tmdb":"603"}})"));
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->member("trakt").integer(), 1);
    EXPECT_TRUE(trackerIdsMatch(ids, Json{{"tmdb", 603}}));
    // Refused are a list around the record, ids one level deeper, and an ids member that is text,
    // an array or null. The search does not descend to find them.
    for (const char *none : {R"([{"ids":{"trakt":1}}])", R"({"movie":{"ids":{"trakt":1}}})", R"({"ids":"603"})",
                             R"({"ids":[1]})", R"({"ids":null})", "\"ids\"", "null"})
        EXPECT_FALSE(trackerNestedIds(json(none))) << none;
}
