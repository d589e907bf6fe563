/*
 * Pins the JSON form of TrackerContext: which members are written and in what order, how leniently
 * they are read back, and which input is refused. A context goes through toJson and fromJson and
 * must compare equal afterwards. Optional members are left out when unset, and refused input ends
 * in a TypeError and not in a half-filled context.
 */
#include "app/trackers/core/tracker_context.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

ExternalIds contextShowIds()
{
    ExternalIds ids;
    ids.imdb = QStringLiteral("tt0903747");
    ids.tvdb = QStringLiteral("81189");
    return ids;
}

// Lists the keys in the order the object holds them. That order is the order of writing and not
// the alphabet, since "external" is expected before "anime".
std::vector<std::string> contextMemberNames(const Json &json)
{
    std::vector<std::string> names;
    for (auto it = json.begin(); it != json.end(); ++it)
        names.push_back(it.key());
    return names;
}

TEST(TrackerContextTest, WritesItsMembersInOrderAndOnlyTheOnesThatAreSet)
{
    AnimeIds anime;
    anime.mal = 1535;
    const TrackerContext episode =
            TrackerContext::episode(anime, 3, contextShowIds(), QStringLiteral("srv:4"), QStringLiteral("901"), 2, 27);
    const Json json = episode.toJson();
    EXPECT_EQ(contextMemberNames(json),
              (std::vector<std::string>{"external", "anime", "isMovie", "ratingKey", "libraryGlobalKey", "season",
                                        "episodeNumber", "animeProgress"}));
    // The tvdb id is held as text but written as the number 81189, while imdb stays a string.
    // Reading has to turn the number back into text, or the round trip below would not compare
    // equal.
    EXPECT_EQ(json.dump(),
              R"({"external":{"imdb":"tt0903747","tvdb":81189},"anime":{"mal":1535},"isMovie":false,)"
              R"("ratingKey":"901","libraryGlobalKey":"srv:4","season":2,"episodeNumber":3,)"
              R"("animeProgress":27})");
    EXPECT_EQ(TrackerContext::fromJson(json), episode);

    // A movie has no place in a show, and without anime ids or a library
    // those members are left out too.
    const TrackerContext movie =
            TrackerContext::movie(std::nullopt, contextShowIds(), std::nullopt, QStringLiteral("77"));
    EXPECT_EQ(contextMemberNames(movie.toJson()), (std::vector<std::string>{"external", "isMovie", "ratingKey"}));
    EXPECT_EQ(TrackerContext::fromJson(movie.toJson()), movie);
}

TEST(TrackerContextTest, ReadsNumbersOfAnyKindAndLeavesMissingMembersEmpty)
{
    // Numbers are cut to whole ones and not rounded, so 7.9 becomes 7. A null number counts as
    // unset, whereas a null libraryGlobalKey is refused.
    const TrackerContext read = TrackerContext::fromJson(Json::parse(
            R"({"external":{},"isMovie":false,"ratingKey":"5","season":2.0,"episodeNumber":7.9,"animeProgress":null})"));
    EXPECT_EQ(read.season, 2);
    EXPECT_EQ(read.episodeNumber, 7);
    EXPECT_EQ(read.animeProgress, std::nullopt);
    EXPECT_EQ(read.libraryGlobalKey, std::nullopt);
    EXPECT_EQ(read.anime, std::nullopt);

    // "anime" of another kind is passed over rather than refused.
    EXPECT_EQ(
            TrackerContext::fromJson(Json::parse(R"({"external":{},"anime":7,"isMovie":true,"ratingKey":"5"})")).anime,
            std::nullopt);
}

TEST(TrackerContextTest, RefusesAMissingOrMistypedMember)
{
    // Numbers too large for a 32-bit int are refused and not wrapped: 4294967296 is 2^32 and would
    // otherwise turn into season 0.
    const char *cases[] = {
            R"({"isMovie":true,"ratingKey":"5"})", // no "external"
            R"({"external":[],"isMovie":true,"ratingKey":"5"})",
            R"({"external":{},"ratingKey":"5"})", // no "isMovie"
            R"({"external":{},"isMovie":"true","ratingKey":"5"})",
            R"({"external":{},"isMovie":true})", // no "ratingKey"
            R"({"external":{},"isMovie":true,"ratingKey":5})",
            R"({"external":{},"isMovie":true,"ratingKey":"5","libraryGlobalKey":3})",
            R"({"external":{},"isMovie":true,"ratingKey":"5","libraryGlobalKey":null})",
            R"({"external":{},"isMovie":false,"ratingKey":"5","season":"2"})",
            R"({"external":{},"isMovie":false,"ratingKey":"5","episodeNumber":true})",
            R"({"external":{},"isMovie":false,"ratingKey":"5","animeProgress":1e300})",
            R"({"external":{},"isMovie":false,"ratingKey":"5","season":4294967296})",
            R"([])",
    };
    for (const char *text : cases)
        EXPECT_THROW(TrackerContext::fromJson(Json::parse(text)), TypeError) << text;
}

} // namespace
} // namespace zorvan
