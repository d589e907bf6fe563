/*
 * Checks free functions over Plex JSON and URLs: which library section an item belongs to, whether
 * a show's episodes appear without a season step, and how a token joins a URL. The first two are
 * driven by tables that pin precedence, where an early source either settles the answer or leaves
 * it to a later one.
 */
#include "app/utils/http/plex_url_helper.h"
#include "app/utils/json.h"
#include "app/utils/plex/plex_library_section_utils.h"
#include "app/utils/plex/plex_season_display.h"

#include "tests/app/models/plex/plex_json_trees.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {
using zorvan::test::q;
} // namespace

TEST(PlexLibrarySection, IdFromTheMembersThatNameIt)
{
    // A usable librarySectionID wins over the key, so the first row gives 4 and not 9. A value
    // that is no number does not end the search: "shared" is passed over for the key's 2, while
    // "x" beside a key without a section gives no id.
    const struct
    {
        const char *json;
        std::optional<qint64> id;
    } cases[] = {
            {R"({"librarySectionID": 4, "key": "/library/sections/9"})", 4},
            {R"({"targetLibrarySectionID": "6"})", 6},
            {R"({"key": "/library/sections/12/all"})", 12},
            {R"({"hubKey": "/hubs/sections/3"})", 3},
            {R"({"key": "/library/metadata/1?librarySectionID=8"})", 8},
            {R"({"key": "/library/metadata/1?x=1&sectionID=5"})", 5},
            {R"({"librarySectionKey": "shared", "key": "/library/sections/2"})", 2},
            {R"({"librarySectionID": "x", "key": "/library/metadata/1"})", std::nullopt},
            {R"(null)", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(plexLibrarySectionIdFromJson(test::jsonTree<Json>(c.json)), c.id) << c.json;
        // The same text goes through both JSON representations, which must agree.
        EXPECT_EQ(plexLibrarySectionIdFromJson(DecodedJson::parse(QByteArrayView(c.json))), c.id) << c.json;
    }
    EXPECT_EQ(plexLibrarySectionIdFromString(q("15")), 15);
    EXPECT_EQ(plexLibrarySectionIdFromString(q("shared")), std::nullopt);
    EXPECT_EQ(plexLibrarySectionIdFromString(std::nullopt), std::nullopt);
    EXPECT_EQ(plexLibrarySectionTitleFromJson(test::jsonTree<Json>(R"({"librarySectionTitle": "Films"})")), q("Films"));
    EXPECT_EQ(plexLibrarySectionTitleFromJson(test::jsonTree<Json>("{}")), std::nullopt);
}

TEST(PlexSeasonDisplay, ShowSettingThenSkipChildrenThenLibrary)
{
    // A 1 or 0 on the show is final: the second row stays false despite skipChildren and a library
    // value of "1". With -1 or no value the later sources decide, and a library "2" depends on the
    // season count: direct for 1 season, not for 2.
    const struct
    {
        const char *show;
        const char *library; // flattenSeasons preference, or null
        qsizetype seasons;
        bool direct;
    } cases[] = {
            {R"({"flattenSeasons": 1})", nullptr, 5, true},
            {R"({"flattenSeasons": 0, "skipChildren": true})", "1", 0, false},
            {R"({"flattenSeasons": -1, "skipChildren": "1"})", nullptr, 3, true},
            {R"({"flattenSeasons": -1})", "2", 1, true},
            {R"({"flattenSeasons": -1})", "2", 2, false},
            {R"({})", "1", 4, true},
            {R"({})", nullptr, 0, true},
            {R"({})", "0", 1, false},
    };
    for (const auto &c : cases) {
        QMap<QString, QString> prefs;
        // A null library leaves the key out of the map, which is a different input from "0".
        if (c.library)
            prefs.insert(q("flattenSeasons"), q(c.library));
        EXPECT_EQ(shouldShowPlexEpisodesDirectly(prefs, c.seasons, test::jsonTree<Json>(c.show)), c.direct)
                << c.show << " " << (c.library ? c.library : "-") << " " << c.seasons;
    }
}

TEST(PlexUrlHelper, AppendsTheTokenAsAQueryParameter)
{
    EXPECT_EQ(withPlexToken(q("https://h:32400/library/parts/1/file.mkv"), q("T")),
              q("https://h:32400/library/parts/1/file.mkv?X-Plex-Token=T"));
    // A URL that already has a query gets & instead of ?, and its %2F stays escaped.
    EXPECT_EQ(withPlexToken(q("https://h/photo?url=%2Fx"), q("a b")), q("https://h/photo?url=%2Fx&X-Plex-Token=a b"));
    // An empty token adds no parameter at all.
    EXPECT_EQ(withPlexToken(q("https://h/x"), QString()), q("https://h/x"));
}
