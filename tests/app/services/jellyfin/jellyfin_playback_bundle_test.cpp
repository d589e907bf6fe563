/*
 * Checks how one media source is picked from a server's list, under three sets of rules that are
 * easy to confuse. The playback bundle wants an exact id and otherwise falls back to an index; the
 * negotiated source ignores letter case and rejects malformed lists with an exception; the
 * download source ignores case too but tolerates broken entries. The last test covers which
 * playback errors may lead to the static stream. Merging the selectors would break at least one of
 * these contracts.
 */
#include "app/exceptions/media_server_exceptions.h"
#include "app/services/jellyfin/jellyfin_playback_bundle.h"
#include "app/utils/errors.h"
#include "tests/app/models/plex/plex_json_trees.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::jsonTree;

namespace {

// The ids differ in letter case and the last source has no container, which the cases below depend
// on.
const char *const itemJson = R"({"Id": "i1", "Chapters": [{"StartPositionTicks": 0}], "Trickplay": {"x": 1},
    "MediaSources": [{"Id": "AbC", "Container": "mkv", "Name": "4K"},
                     {"Id": "def", "Container": "mp4", "Name": "1080p"},
                     {"Id": "ghi", "Name": "720p"}]})";

// One row of the selection table; the name is printed on failure, because the loop runs all rows
// from the same line.
struct BundleCase
{
    const char *name;
    std::optional<QString> requested;
    int index;
    std::optional<QString> signature;
    int expectedIndex;
};

// The order of precedence is id, then index, then the first source. " def " is trimmed and gives 1
// although the index says 0; 7 and -1 lie outside the list of three and give 0.
TEST(JellyfinPlaybackBundle, ChoosesTheSource)
{
    const Json raw = jsonTree<Json>(itemJson);
    const BundleCase cases[] = {
            {"exact id", QStringLiteral(" def "), 0, std::nullopt, 1},
            // In the bundle the id must match exactly; the index decides otherwise.
            {"id in another case", QStringLiteral("abc"), 2, std::nullopt, 2},
            {"index", std::nullopt, 1, std::nullopt, 1},
            {"index past the end", std::nullopt, 7, std::nullopt, 0},
            {"negative index", QStringLiteral(""), -1, std::nullopt, 0},
            {"unknown signature keeps the index", std::nullopt, 2, QStringLiteral("8k:av1:webm"), 2},
    };
    for (const BundleCase &c : cases) {
        const std::optional<JellyfinPlaybackBundle> bundle =
                jellyfinPlaybackBundleFromRaw(raw, c.requested, c.index, c.signature);
        ASSERT_TRUE(bundle) << c.name;
        EXPECT_EQ(bundle->index, c.expectedIndex) << c.name;
        // Choosing a source does not shorten the version list; the alternatives stay available.
        EXPECT_EQ(bundle->versions.size(), 3) << c.name;
    }

    const JellyfinPlaybackBundle bundle = *jellyfinPlaybackBundleFromRaw(raw, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(bundle.sourceId, QStringLiteral("AbC"));
    EXPECT_EQ(bundle.container, QStringLiteral("mkv"));
    EXPECT_EQ(bundle.chapters.size(), 1u);
    // Trickplay data is handed on as the raw tree, not yet interpreted.
    EXPECT_EQ(bundle.trickplay, jsonTree<Json>(R"({"x": 1})"));
    EXPECT_EQ(jellyfinPlaybackBundleFromRaw(raw, std::nullopt, 2, std::nullopt)->container, std::nullopt);
}

// In the last record the entry at index 0 is a number. The result is empty although a proper
// source follows, so the selection does not move on to the next usable entry.
TEST(JellyfinPlaybackBundle, NoPlayableSource)
{
    for (const char *json : {R"({"MediaSources": []})", R"({"MediaSources": {"Id": "a"}})", R"([1])",
                             R"({"MediaSources": [3, {"Id": "a"}]})"})
        EXPECT_EQ(jellyfinPlaybackBundleFromRaw(jsonTree<Json>(json), std::nullopt, 0, std::nullopt), std::nullopt)
                << json;
    // An id of the wrong kind is an error, unlike a missing source, and callers have to handle
    // both outcomes.
    EXPECT_THROW(jellyfinPlaybackBundleFromRaw(jsonTree<Json>(R"({"MediaSources": [{"Id": 5}]})"), std::nullopt, 0,
                                               std::nullopt),
                 TypeError);
}

// The id is trimmed when read, and a blank one counts as not pinned, so blanks never reach a
// request.
TEST(JellyfinPlaybackBundle, PinnedSourceId)
{
    JellyfinPlaybackBundle bundle;
    EXPECT_EQ(bundle.pinnedSourceId(), std::nullopt);
    bundle.sourceId = QStringLiteral("  ");
    EXPECT_EQ(bundle.pinnedSourceId(), std::nullopt);
    bundle.sourceId = QStringLiteral(" ms1 ");
    EXPECT_EQ(bundle.pinnedSourceId(), QStringLiteral("ms1"));
}

template <typename V>
class JellyfinSourceSelection : public ::testing::Test
{};
TYPED_TEST_SUITE(JellyfinSourceSelection, test::BothJsonTrees);

// Without an id, or with a blank one, the first source is taken. An id that matches nothing gives
// no source; it does not fall back to the first.
TYPED_TEST(JellyfinSourceSelection, NegotiatedSource)
{
    const auto sources = jsonTree<TypeParam>(R"([{"Id": "AbC"}, {"Id": "def"}])");
    // Returns the id as the server spells it, so the checks show which entry was found and not
    // merely what was asked for.
    const auto pick = [&](std::optional<QString> id) {
        const std::optional<TypeParam> found = selectJellyfinNegotiatedMediaSource(sources, id);
        return found ? json_view::text(json_view::member(*found, "Id")) : std::nullopt;
    };
    EXPECT_EQ(pick(std::nullopt), QStringLiteral("AbC"));
    EXPECT_EQ(pick(QStringLiteral(" ")), QStringLiteral("AbC"));
    // Letter case does not matter here.
    EXPECT_EQ(pick(QStringLiteral("abc")), QStringLiteral("AbC"));
    EXPECT_EQ(pick(QStringLiteral("DEF")), QStringLiteral("def"));
    EXPECT_EQ(pick(QStringLiteral("x")), std::nullopt);

    EXPECT_EQ(selectJellyfinNegotiatedMediaSource(jsonTree<TypeParam>("[]"), std::optional<QString>()), std::nullopt);
    EXPECT_EQ(selectJellyfinNegotiatedMediaSource(jsonTree<TypeParam>("{}"), std::optional<QString>()), std::nullopt);
    EXPECT_THROW(selectJellyfinNegotiatedMediaSource(jsonTree<TypeParam>(R"([1])"), std::optional<QString>()),
                 FormatException);
    EXPECT_THROW(selectJellyfinNegotiatedMediaSource(jsonTree<TypeParam>(R"([{"Id": 1}])"), std::optional<QString>()),
                 FormatException);
    // The broken entry stands before the wanted "b" and must not be stepped over: the whole answer
    // is refused.
    EXPECT_THROW(selectJellyfinNegotiatedMediaSource(jsonTree<TypeParam>(R"([{"Id": "a"}, 2, {"Id": "b"}])"),
                                                     std::optional<QString>(QStringLiteral("b"))),
                 FormatException);
}

// Here an id, once given, is final: "abc" beats index 2, and "zzz" finds nothing even though index
// 0 would be valid. The index counts only when no id is given.
TYPED_TEST(JellyfinSourceSelection, DownloadSource)
{
    const auto sources = jsonTree<TypeParam>(R"([{"Id": "AbC"}, 2, {"Id": "ghi"}])");
    const auto pick = [&](std::optional<QString> id, int index) {
        const std::optional<TypeParam> found = selectJellyfinDownloadMediaSource(sources, id, index);
        return found ? json_view::text(json_view::member(*found, "Id")) : std::nullopt;
    };
    EXPECT_EQ(pick(QStringLiteral("abc"), 2), QStringLiteral("AbC"));
    EXPECT_EQ(pick(QStringLiteral("zzz"), 0), std::nullopt);
    EXPECT_EQ(pick(std::nullopt, 2), QStringLiteral("ghi"));
    // Past the end means the first source, whereas an index inside the list that points at
    // something other than a map gives none.
    EXPECT_EQ(pick(std::nullopt, 9), QStringLiteral("AbC"));
    EXPECT_EQ(pick(std::nullopt, 1), std::nullopt); // not a map
    EXPECT_EQ(selectJellyfinDownloadMediaSource(jsonTree<TypeParam>("[]"), std::optional<QString>(), 0), std::nullopt);
}

// The static stream may be tried when the server or its answer failed, but not when the user was
// refused or cancelled, since a second request would go against that outcome.
TEST(JellyfinPlaybackFallback, StaticStreamOnlyForFailuresThatAreNotAboutTheUser)
{
    // The 401 and 403 rows use the type "unknown", so the status code alone has to rule them out;
    // the cancelled row has no status, so there the type must decide.
    const auto http = [](MediaServerHttpErrorType type, std::optional<int> status) {
        return std::make_exception_ptr(MediaServerHttpException(type, QStringLiteral("HTTP"), status));
    };
    struct Case
    {
        const char *name;
        std::exception_ptr error;
        bool fallback;
    } const cases[] = {
            {"401", http(MediaServerHttpErrorType::unknown, 401), false},
            {"403", http(MediaServerHttpErrorType::unknown, 403), false},
            {"cancelled", http(MediaServerHttpErrorType::cancelled, std::nullopt), false},
            {"sign-in refused", std::make_exception_ptr(MediaServerAuthException(QStringLiteral("no"))), false},
            {"500", http(MediaServerHttpErrorType::unknown, 500), true},
            {"404", http(MediaServerHttpErrorType::unknown, 404), true},
            {"time-out", http(MediaServerHttpErrorType::receiveTimeout, std::nullopt), true},
            {"malformed", std::make_exception_ptr(FormatException(QStringLiteral("bad"))), true},
            {"type", std::make_exception_ptr(TypeError(QStringLiteral("bad"))), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canUseJellyfinStaticStreamFallback(c.error), c.fallback) << c.name;
}

} // namespace
