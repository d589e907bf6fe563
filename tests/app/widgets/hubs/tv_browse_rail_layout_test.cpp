/*
 * Checks the arithmetic that sizes the rows of the browse rail and places their scroll offsets. A
 * hub's type and the kinds of its items choose the card shape, and the resulting metrics are then
 * fed to the functions for item extents, scroll range and centring offset. The row heights in turn
 * build the estimate for the whole rail. Expected values are often written as sums, so that the
 * parts of a size stay visible.
 */
#include "app/widgets/hubs/tv_browse_rail_layout.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

MediaItem railItem(MediaKind kind, int n = 0)
{
    return MediaItem(PlexMediaItem{.id = QString::number(n), .kind = kind});
}

// The type doubles as the hub key. It matters even without items, because an empty hub has nothing
// else to take its shape from.
MediaHub typedHub(const QString &type, QList<MediaItem> items, bool more = false)
{
    MediaHub h;
    h.hubKey = type;
    h.type = type;
    h.items = std::move(items);
    h.more = more;
    return h;
}

QList<MediaItem> movies(int count)
{
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.append(railItem(MediaKind::movie, i));
    return items;
}

TEST(TvBrowseRailLayout, ScaledMeasuresAreClamped)
{
    struct Case
    {
        double s, inset, expansion, pillWidth, pillHeight;
    };
    // Case is named in the first entry so that the list's element type can be deduced. At 1.35 the
    // inset and expansion still scale freely (24 * 1.35 = 32.4), but the pill is capped: 104 *
    // 1.35 would be 140.4 and gives 132, and 44 * 1.35 would be 59.4 and gives 54.
    for (const Case c : {Case{1, 24, 12, 104, 44}, {0.85, 20.4, 10.2, 88.4, 37.4}, {1.35, 32.4, 16.2, 132, 54}}) {
        EXPECT_DOUBLE_EQ(TvBrowseRailLayout::horizontalInsetForScale(c.s), c.inset) << c.s;
        EXPECT_DOUBLE_EQ(TvBrowseRailLayout::railInteractionExpansionForScale(c.s), c.expansion) << c.s;
        EXPECT_DOUBLE_EQ(TvBrowseRailLayout::viewAllItemWidthForScale(c.s), c.pillWidth) << c.s;
        EXPECT_DOUBLE_EQ(TvBrowseRailLayout::viewAllPillHeightForScale(c.s), c.pillHeight) << c.s;
    }
}

TEST(TvBrowseRailLayout, HubMetricsByShapeAndLayout)
{
    const MediaHub posters = typedHub(QStringLiteral("movie"), movies(5));
    const MediaHub emptyEpisodes = typedHub(QStringLiteral("episode"), {});
    const MediaHub clipsAndMovies =
            typedHub(QStringLiteral("mixed"), {railItem(MediaKind::clip, 1), railItem(MediaKind::movie, 2)});
    // The item is a clip, yet the hub's person type wins, so the row gets square artwork and is
    // not reported as mixed.
    const MediaHub people = typedHub(QStringLiteral("person"), {railItem(MediaKind::clip, 1)});
    const MediaHub albums =
            typedHub(QStringLiteral("album"), {railItem(MediaKind::album, 1), railItem(MediaKind::artist, 2)});

    // The two flags stand last with defaults, so a row of the table names them when it expects one
    // of them to be set.
    struct Case
    {
        const char *name;
        const MediaHub *hub;
        EpisodePosterMode mode;
        bool fullCard;
        double spacing, cardWidth, cardHeight, railHeight;
        bool mixed = false;
        bool person = false;
    };
    // Artwork is 6 narrower than its card, so a 420 card has 414 * 9 / 16 = 232.875. The same 6
    // explains the other heights: a 200 card leaves 194, which is 194 high when square and 194 *
    // 1.5 = 291 as a poster. Full cards keep the whole 200 and reach 300.
    const double wideArtwork = (420 - 6) * 9.0 / 16.0;
    const Case cases[] = {
            {"poster hub", &posters, EpisodePosterMode::seriesPoster, false, 0, 200, 291, 352},
            {"poster hub, full cards", &posters, EpisodePosterMode::seriesPoster, true, 12, 200, 300, 319},
            {"empty episode hub with thumbnails is wide", &emptyEpisodes, EpisodePosterMode::episodeThumbnail, false, 0,
             420, wideArtwork, 275 + 19},
            {"empty episode hub with posters", &emptyEpisodes, EpisodePosterMode::seasonPoster, false, 0, 200, 291,
             352},
            {"clips among movies are laid out as posters", &clipsAndMovies, EpisodePosterMode::seriesPoster, false, 0,
             200, 291, 352, true},
            {"clips among movies with thumbnails are wide", &clipsAndMovies, EpisodePosterMode::episodeThumbnail, false,
             0, 420, wideArtwork, 275 + 19, true},
            {"people keep square artwork and two text lines", &people, EpisodePosterMode::seriesPoster, false, 0, 200,
             194, 252 + 19, false, true},
            {"square covers stay square", &albums, EpisodePosterMode::seriesPoster, false, 0, 200, 194, 236 + 19},
    };
    for (const Case &c : cases) {
        const TvBrowseRailLayoutMetrics m = TvBrowseRailLayout::metricsForHub(5, c.mode, c.fullCard, *c.hub, 1896, 1.0);
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(m.itemSpacing, c.spacing);
        EXPECT_DOUBLE_EQ(m.cardWidth, c.cardWidth);
        EXPECT_DOUBLE_EQ(m.cardHeight, c.cardHeight);
        EXPECT_DOUBLE_EQ(m.railHeight, c.railHeight);
        EXPECT_EQ(m.mixedHubContext, c.mixed);
        EXPECT_EQ(m.isPersonHub, c.person);
        // Outset and padding are the same for all the shapes, so they are plain numbers here and
        // not columns of the table.
        EXPECT_DOUBLE_EQ(m.clipOutset, 5);
        EXPECT_DOUBLE_EQ(m.horizontalPadding, 17);
    }

    // Density 1 fits seven posters: the width falls to its floor of 170, drawn at 80 percent.
    EXPECT_DOUBLE_EQ(
            TvBrowseRailLayout::metricsForHub(1, EpisodePosterMode::seriesPoster, false, posters, 1000, 1.0).cardWidth,
            136);
    // A wide hub takes its own scale instead of the 80 percent.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::metricsForHub(5, EpisodePosterMode::episodeThumbnail, false, emptyEpisodes,
                                                       1896, 1.0, 0.5)
                             .cardWidth,
                     210);
}

TEST(TvBrowseRailLayout, CentringOffsetsKeepTheEndsInPlace)
{
    // Twenty items and the more flag make 21 slots; index 20 is the trailing View All slot.
    const MediaHub row = typedHub(QStringLiteral("movie"), movies(20), true);
    const TvBrowseRailLayoutMetrics m =
            TvBrowseRailLayout::metricsForHub(5, EpisodePosterMode::seriesPoster, false, row, 1896, 1.0);
    const double viewport = 1000;
    const double maxOffset = TvBrowseRailLayout::estimatedMaxScrollExtent(true, row, m, 1.0, viewport);
    // Padding on both sides, twenty cards and the View All slot, less the viewport: 34 + 4000 +
    // 104 - 1000 = 3138.
    EXPECT_DOUBLE_EQ(maxOffset, 2 * 17 + 20 * 200 + 104 - viewport);
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::itemExtentForIndex(true, row, 20, m, 1.0), 104);
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::itemExtentForIndex(true, row, 3, m, 1.0), 200);

    // Centring the first card would need 17 + 100 - 500 = -383, so the offset is held at 0.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::scrollOffsetForIndex(true, row, 0, m, maxOffset, 1.0, viewport), 0);
    // Left padding, the ten cards before it and half of its own width give the card's centre; half
    // the viewport is then taken off, which leaves 1617.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::scrollOffsetForIndex(true, row, 10, m, maxOffset, 1.0, viewport),
                     17 + 10 * 200 + 100 - 500);
    // The centre of the trailing slot would ask for 17 + 4000 + 52 - 500 = 3569, beyond the range
    // of 3138, so the row stops at its end. An index past the last slot ends there too.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::scrollOffsetForIndex(true, row, 20, m, maxOffset, 1.0, viewport), maxOffset);
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::scrollOffsetForIndex(true, row, 99, m, maxOffset, 1.0, viewport), maxOffset);
    // Without any slot there is nothing to centre, so the answer is 0 although the index and the
    // range passed in are not.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::scrollOffsetForIndex(false, typedHub(QStringLiteral("movie"), {}), 3, m,
                                                              maxOffset, 1.0, viewport),
                     0);
    // A short row does not scroll at all.
    const MediaHub shortRow = typedHub(QStringLiteral("movie"), movies(2));
    // Two cards with padding take 434 of the 1000, and the negative difference is held at 0.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::estimatedMaxScrollExtent(false, shortRow, m, 1.0, viewport), 0);
}

TEST(TvBrowseRailLayout, RailHeightEstimate)
{
    const MediaHub posters = typedHub(QStringLiteral("movie"), movies(5));
    const MediaHub episodes = typedHub(QStringLiteral("episode"), {railItem(MediaKind::episode, 1)});
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::viewportHeightFor(1, 1.0, 300), 300);
    // A second hub adds a strip of 30, which scales while the row height passed in does not: 300 +
    // 30 * 1.2 = 336. With a single hub the strip is left out.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::viewportHeightFor(2, 1.2, 300), 336);

    const QSizeF screen(1920, 1080);
    // No hubs means no height at all; the fixed parts around the rows are not counted for an empty
    // rail.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::estimateHeight(5, EpisodePosterMode::seriesPoster, false, {}, screen), 0);
    // The 352 is the poster row from the metrics test. Around it stand the 36 header band and the
    // 12 and 8 of the rail, 408 in all. A second hub of the same height adds the strip of 30 and
    // not another row.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::estimateHeight(5, EpisodePosterMode::seriesPoster, false, {posters}, screen),
                     12 + 36 + 352 + 8);
    EXPECT_DOUBLE_EQ(
            TvBrowseRailLayout::estimateHeight(5, EpisodePosterMode::seriesPoster, false, {posters, posters}, screen),
            12 + 36 + 352 + 30 + 8);
    EXPECT_DOUBLE_EQ(
            TvBrowseRailLayout::estimateHeight(5, EpisodePosterMode::seriesPoster, false, {posters}, QSizeF(10, 1080)),
            0);
    // The tallest row counts: a hub shown as posters by its own override.
    const auto posterModeForEpisodes = [](const MediaHub &h) -> std::optional<EpisodePosterMode> {
        // Returning no value leaves the mode passed to the call in force, so the override touches
        // episode hubs alone.
        if (h.type == QLatin1String("episode"))
            return EpisodePosterMode::seriesPoster;
        return std::nullopt;
    };
    // The same hub is measured twice. Without an override the thumbnail mode makes it a wide row
    // of 294; with the override it becomes a poster row of 352.
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::maxActiveRailHeight(5, EpisodePosterMode::episodeThumbnail, {}, false,
                                                             {episodes}, {}, 1896, 1.0),
                     275 + 19);
    EXPECT_DOUBLE_EQ(TvBrowseRailLayout::maxActiveRailHeight(5, EpisodePosterMode::episodeThumbnail,
                                                             posterModeForEpisodes, false, {episodes}, {}, 1896, 1.0),
                     352);
}

} // namespace
