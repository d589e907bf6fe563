/*
 * Maps a hub to its header icon by searching the lower-cased title for keywords. hubIconFor tests
 * for continue-watching hubs first, then walks the table from iconRows top to bottom and falls
 * back to defaultHubIcon.
 */
#include "app/widgets/hubs/hub_icons.h"

#include <array>
#include <initializer_list>

namespace zorvan {

namespace {

struct IconRow
{
    // Written in lower case because they are compared with a lower-cased title; a keyword with a
    // capital letter would never match.
    std::initializer_list<const char16_t *> keywords;
    IconGlyph glyph;
};

constexpr IconGlyph continueWatchingIcon{0xE1C4};
constexpr IconGlyph defaultHubIcon{0xE65F};
constexpr IconGlyph trendingIcon{0xE8E5};

// In order: the first row with a keyword in the title wins, so "top rated"
// comes before "top " and "rated", "unwatched" before "watched".
const std::array<IconRow, 26> &iconRows()
{
    // Built once and kept, so the returned reference stays valid between calls. The row count is
    // part of the type, so adding a row means raising 26 here and in the return type.
    static const std::array<IconRow, 26> rows{{
            {{u"trending"}, trendingIcon},
            {{u"popular", u"imdb"}, IconGlyph{0xE80E}},
            {{u"seasonal"}, IconGlyph{0xEBCC}},
            {{u"newly", u"new release"}, IconGlyph{0xEF76}},
            {{u"recently released", u"recent"}, IconGlyph{0xEFD6}},
            {{u"top rated", u"highest rated"}, IconGlyph{0xF09A}},
            {{u"top "}, IconGlyph{0xEA3F}},
            {{u"thriller"}, IconGlyph{0xF083}},
            {{u"comedy", u"comedier"}, IconGlyph{0xEA22}},
            {{u"action"}, IconGlyph{0xE3E7}},
            {{u"drama"}, IconGlyph{0xEA66}},
            {{u"fantasy"}, IconGlyph{0xE663}},
            {{u"science", u"sci-fi"}, IconGlyph{0xEB9B}},
            {{u"horror", u"skräck"}, IconGlyph{0xF174}},
            {{u"romance", u"romantic"}, IconGlyph{0xE87E}},
            {{u"adventure", u"äventyr"}, IconGlyph{0xE87A}},
            {{u"playlist", u"watchlist"}, IconGlyph{0xE05F}},
            {{u"unwatched", u"unplayed"}, IconGlyph{0xE8F5}},
            {{u"watched", u"played"}, IconGlyph{0xE8F4}},
            {{u"network", u"more from"}, IconGlyph{0xE63B}},
            {{u"actor", u"director"}, IconGlyph{0xF0D3}},
            {{u"80", u"90", u"00"}, IconGlyph{0xE8B3}},
            {{u"rediscover", u"start watching"}, IconGlyph{0xE037}},
            {{u"rated"}, IconGlyph{0xF09A}},
            {{u"recommended"}, IconGlyph{0xF577}},
            {{u"genre"}, IconGlyph{0xE72C}},
    }};
    return rows;
}

} // namespace

HubIcon hubIconFor(const MediaHub &hub)
{
    const QString title = hub.title.toLower();
    if (hub.isContinueWatchingHub() || title.contains(u"continue watching") || title.contains(u"on deck"))
        return {continueWatchingIcon};
    for (const IconRow &row : iconRows()) {
        for (const char16_t *keyword : row.keywords) {
            // Matches anywhere in the title, even inside a word: "Best of 2000" hits "00", and
            // "Recently Watched" stops at "recent" before "watched" is tried. Mirroring follows
            // the glyph, so another row given trendingIcon would mirror too.
            if (title.contains(QStringView(keyword)))
                return {row.glyph, row.glyph == trendingIcon};
        }
    }
    return {defaultHubIcon};
}

} // namespace zorvan
