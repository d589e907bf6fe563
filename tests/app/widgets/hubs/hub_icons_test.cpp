/*
 * Checks that hubIconFor() finds a hub's icon by the first keyword that matches its title, and
 * that a certain hub key goes before the title. Titles that hold two keywords pin down the order
 * in which they are tried, so changing that order shows up here.
 */
#include "app/widgets/hubs/hub_icons.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// The default key has no icon of its own, so the title decides unless a test passes another key.
MediaHub hubTitled(const QString &title, const QString &key = QStringLiteral("/hubs/x"))
{
    MediaHub hub;
    hub.hubKey = key;
    hub.title = title;
    return hub;
}

} // namespace

TEST(HubIcons, TitleKeywordsPickTheFirstMatchingRow)
{
    struct Case
    {
        const char *title;
        char32_t codePoint;
    };
    const Case cases[] = {
            {"Recently Added in Movies", 0xEFD6},
            {"Top 10 Trending", 0xE8E5},
            {"Top Rated Movies", 0xF09A}, // before "top " and "rated"
            {"Top Picks", 0xEA3F}, // "top " with its space
            {"Skräckfilmer", 0xF174}, // lower-cased, non-ASCII keyword
            {"Random", 0xE65F}, // no keyword
            {"Unwatched Shows", 0xE8F5}, // before "watched"
            {"Recently Watched", 0xEFD6}, // "recent" before "watched"
            {"Best of the 90s", 0xE8B3},
            {"Critically Rated", 0xF09A},
            {"More From HBO", 0xE63B},
            {"Continue Watching", 0xE1C4},
            {"On Deck", 0xE1C4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hubIconFor(hubTitled(QString::fromUtf8(c.title))).glyph.codePoint, c.codePoint) << c.title;
}

TEST(HubIcons, ContinueWatchingKeyWinsOverTheTitleAndOnlyTrendingMirrors)
{
    // The title alone would give 0xE8E5, as the trending case above shows, so the glyph found here
    // can only come from the key.
    const HubIcon byKey = hubIconFor(hubTitled(QStringLiteral("Trending now"), QStringLiteral("continueWatching")));
    EXPECT_EQ(byKey, HubIcon{IconGlyph{0xE1C4}});
    EXPECT_TRUE(hubIconFor(hubTitled(QStringLiteral("Trending"))).mirrorInRightToLeft);
    EXPECT_FALSE(hubIconFor(hubTitled(QStringLiteral("Popular"))).mirrorInRightToLeft);
    EXPECT_FALSE(hubIconFor(hubTitled(QString())).mirrorInRightToLeft);
}
