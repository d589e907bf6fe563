/*
 * Turns the TV scale, the available width, the settings and a hub's items into card sizes, row
 * heights and scroll offsets. metricsForHub starts from cardWidthFor and shapes one row; the slot
 * and scroll functions then take its metrics, which must belong to the same hub and scale. For the
 * height of the whole band, estimateHeight measures the hubs through maxActiveRailHeight and uses
 * the tallest row. Nothing is kept between calls, so equal arguments give equal results as long as
 * the override callbacks answer alike.
 */
#include "app/widgets/hubs/tv_browse_rail_layout.h"

#include "app/utils/layout_constants.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

double TvBrowseRailLayout::horizontalInsetForScale(double s)
{
    // A scale of 1 gives 24; below 0.75 the floor of 18 holds, and above about 1.67 the cap of 40.
    return std::clamp(24 * s, 18.0, 40.0);
}

double TvBrowseRailLayout::railInteractionExpansionForScale(double s)
{
    return std::clamp(12 * s, 8.0, 18.0);
}

double TvBrowseRailLayout::viewAllItemWidthForScale(double s)
{
    return std::clamp(104 * s, 88.0, 132.0);
}

double TvBrowseRailLayout::viewAllPillHeightForScale(double s)
{
    return std::clamp(44 * s, 36.0, 54.0);
}

bool TvBrowseRailLayout::isPersonHub(const MediaHub &hub)
{
    return hub.type == QLatin1String("person");
}

// Divides the usable width among a fractional number of visible slots, then keeps the card within
// limits that grow with the scale.
double TvBrowseRailLayout::cardWidthFor(int density, bool wide, double availableWidth, double reservedWidth,
                                        double spacing, double s)
{
    const double f = LibraryDensity::factor(density);
    // A larger density factor means fewer and wider cards: at factor 0 the view holds 4.2 wide or
    // 7 narrow slots, at factor 1 it holds 2.8 or 5.
    const double slotsPerView = wide ? 4.2 - 1.4 * f : 7 - 2 * f;
    const double usable = std::max(availableWidth - reservedWidth, 1.0);
    const double gaps = slotsPerView > 1 ? slotsPerView - 1 : 0;
    // With s = 1, factor 0, 1200 available, 34 reserved and a spacing of 12, a wide card gets
    // (1166 - 12 * 3.2) / 4.2, about 268, which the clamp below raises to 280. A negative width
    // from a very narrow view also ends at the lower limit.
    const double width = (usable - spacing * gaps) / slotsPerView;
    return wide ? std::clamp(width, 280 * s, 420 * s) : std::clamp(width, 170 * s, 250 * s);
}

TvBrowseRailLayoutMetrics TvBrowseRailLayout::metricsForHub(int density, EpisodePosterMode mode, bool fullCardLayout,
                                                            const MediaHub &hub, double availableWidth, double s,
                                                            double wideScale)
{
    const double spacing = fullCardLayout ? railInteractionExpansionForScale(s) : 0;
    const bool person = isPersonHub(hub);
    // An empty hub has no items to judge the shape by, so an episode hub in thumbnail mode is
    // sized wide from its type alone.
    const bool emptyEpisodeHub =
            hub.items.isEmpty() && hub.type == QLatin1String("episode") && mode == EpisodePosterMode::episodeThumbnail;
    bool anyWideItem = false;
    bool anyNarrowItem = false;
    // Starts false for an empty hub, which would otherwise count as all square because the loop
    // never runs.
    bool allSquare = !hub.items.isEmpty();
    for (const MediaItem &item : hub.items) {
        if (item.usesWideAspectRatio(mode))
            anyWideItem = true;
        else
            anyNarrowItem = true;
        if (item.cardShape(mode) != CardShape::square)
            allSquare = false;
    }
    const bool anyWide = !person && (emptyEpisodeHub || anyWideItem);
    const bool anyNarrow = !person && anyNarrowItem;
    const bool mixed = anyWide && anyNarrow;
    // A mixed hub has one card size for all its items: wide in thumbnail mode, narrow in the other
    // modes.
    const bool wide = anyWide && (!anyNarrow || mode == EpisodePosterMode::episodeThumbnail);
    allSquare = allSquare && !person;

    double width = cardWidthFor(density, wide, availableWidth, 34 * s, spacing, s);
    // The factor comes after the clamp in cardWidthFor, so a narrow card can be smaller than that
    // minimum: 170 becomes 136 at s = 1.
    width *= wide ? wideScale : 0.8;
    double artwork = fullCardLayout ? width : width - 6 * s;
    // Person and all-square hubs keep a height equal to the artwork's width; the rest become 16:9
    // or 2:3.
    if (!person && !allSquare)
        artwork *= wide ? 9.0 / 16.0 : 1.5;
    const double text = fullCardLayout ? 0 : (person ? 58 * s : 42 * s);

    TvBrowseRailLayoutMetrics metrics;
    metrics.isPersonHub = person;
    metrics.mixedHubContext = mixed;
    metrics.clipOutset = 5 * s;
    metrics.horizontalPadding = 17 * s;
    metrics.itemSpacing = spacing;
    metrics.cardWidth = width;
    metrics.cardHeight = artwork;
    // A narrow card of 160 at s = 1 without the full-card layout has artwork 154 wide and 231
    // high, so the row is ceil(42 + 231) + 5 + 14 = 292. Only text and artwork are rounded up, not
    // the scaled margins.
    metrics.railHeight = std::ceil(text + artwork) + 5 * s + 14 * s;
    return metrics;
}

double TvBrowseRailLayout::itemExtentForIndex(bool hasTrailing, const MediaHub &hub, int index,
                                              const TvBrowseRailLayoutMetrics &metrics, double s)
{
    // The trailing slot has its own width, whatever the cards measure. Any other index, even one
    // outside the hub, gets the card's extent.
    if (hasTrailing && index == hub.items.size())
        return viewAllItemWidthForScale(s) + metrics.itemSpacing;
    return metrics.cardWidth + metrics.itemSpacing;
}

double TvBrowseRailLayout::scrollOffsetForIndex(bool hasTrailing, const MediaHub &hub, int index,
                                                const TvBrowseRailLayoutMetrics &metrics, double maxOffset, double s,
                                                double viewportWidth)
{
    const int slots = int(hub.items.size()) + (hasTrailing ? 1 : 0);
    // Must come before the clamp below, whose upper bound would be -1 for an empty row.
    if (slots == 0)
        return 0;
    const int i = std::clamp(index, 0, slots - 1);
    // With padding 17, cards of 160, no spacing and a viewport of 1000, slot 5 gives 17 + 800 + 80
    // - 500 = 397. Slot 0 gives a negative value, which the clamp turns into 0.
    const double offset = metrics.horizontalPadding + i * (metrics.cardWidth + metrics.itemSpacing)
            + itemExtentForIndex(hasTrailing, hub, i, metrics, s) / 2 - viewportWidth / 2;
    return std::clamp(offset, 0.0, std::max(maxOffset, 0.0));
}

double TvBrowseRailLayout::estimatedMaxScrollExtent(bool hasTrailing, const MediaHub &hub,
                                                    const TvBrowseRailLayoutMetrics &metrics, double s,
                                                    double viewportWidth)
{
    // Padding counts on both sides: ten cards of 160 with padding 17 make 1634, so a viewport of
    // 1000 can scroll by 634. Content that fits gives 0.
    double content = 2 * metrics.horizontalPadding + hub.items.size() * (metrics.cardWidth + metrics.itemSpacing);
    if (hasTrailing)
        content += viewAllItemWidthForScale(s) + metrics.itemSpacing;
    return std::max(content - viewportWidth, 0.0);
}

double TvBrowseRailLayout::viewportHeightFor(int hubCount, double s, double largestSectionHeight)
{
    return largestSectionHeight + (hubCount >= 2 ? 30 * s : 0);
}

double TvBrowseRailLayout::maxActiveRailHeight(int density, EpisodePosterMode mode,
                                               const EpisodePosterModeForHub &episodePosterModeForHub,
                                               bool fullCardLayout, const QList<MediaHub> &hubs,
                                               const WidePosterScaleForHub &widePosterScaleForHub,
                                               double availableWidth, double s)
{
    double largest = 0;
    for (const MediaHub &hub : hubs) {
        // An unset callback and a callback without an answer both fall back to the general mode.
        const EpisodePosterMode hubMode =
                (episodePosterModeForHub ? episodePosterModeForHub(hub) : std::nullopt).value_or(mode);
        const double wideScale = (widePosterScaleForHub ? widePosterScaleForHub(hub) : std::nullopt).value_or(1.0);
        largest = std::max(
                largest, metricsForHub(density, hubMode, fullCardLayout, hub, availableWidth, s, wideScale).railHeight);
    }
    return largest;
}

double TvBrowseRailLayout::estimateHeight(int density, EpisodePosterMode mode, bool fullCardLayout,
                                          const QList<MediaHub> &hubs, const QSizeF &size,
                                          const EpisodePosterModeForHub &episodePosterModeForHub,
                                          const WidePosterScaleForHub &widePosterScaleForHub)
{
    if (hubs.isEmpty())
        return 0;
    const double s = TvLayoutConstants::scaleForSize(size);
    const double available = size.width() - horizontalInsetForScale(s);
    // Without this a page narrower than the inset would still be given a height, since
    // cardWidthFor never goes below its minimum.
    if (available <= 0)
        return 0;
    const double rail = maxActiveRailHeight(density, mode, episodePosterModeForHub, fullCardLayout, hubs,
                                            widePosterScaleForHub, available, s);
    // Two hubs with a tallest row of 292 at s = 1 give 12 + (36 + 292 + 30) + 8 = 378.
    // TvRailLayoutModel::bandHeight adds the same 12 and 8, so change them together.
    return 12 * s + viewportHeightFor(int(hubs.size()), s, 36 * s + rail) + 8 * s;
}

} // namespace zorvan
