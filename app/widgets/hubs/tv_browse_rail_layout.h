#pragma once

#include "app/media/items/episode_options.h"
#include "app/media/items/media_hub.h"

#include <QList>
#include <QSizeF>

#include <functional>
#include <optional>

namespace zorvan {

// The measures of one hub's row in the TV browse rail, fixed for a build.
struct TvBrowseRailLayoutMetrics
{
    bool isPersonHub = false;
    // The hub holds items of a wide aspect ratio and others (never a person hub).
    bool mixedHubContext = false;
    // Room above and below the row for the focus scale and glow.
    double clipOutset = 0;
    // Before the first and after the last slot.
    double horizontalPadding = 0;
    // After every slot.
    double itemSpacing = 0;
    double cardWidth = 0;
    // The artwork box.
    double cardHeight = 0;
    double railHeight = 0;

    friend bool operator==(const TvBrowseRailLayoutMetrics &, const TvBrowseRailLayoutMetrics &) = default;
};

// Per-hub overrides of the episode poster mode and the wide-card scale; a
// missing answer is the setting's mode and a scale of 1.
using EpisodePosterModeForHub = std::function<std::optional<EpisodePosterMode>(const MediaHub &)>;
using WidePosterScaleForHub = std::function<std::optional<double>(const MediaHub &)>;

// Every measure of the TV browse rail, derived from the TV scale `s`, the
// available width, the density setting, the episode poster mode, the
// full-card setting and a hub's content. Pure functions; logical pixels.
class TvBrowseRailLayout
{
public:
    TvBrowseRailLayout() = delete;

    static double horizontalInsetForScale(double s);
    static double railInteractionExpansionForScale(double s);
    static double viewAllItemWidthForScale(double s);
    static double viewAllPillHeightForScale(double s);
    static bool isPersonHub(const MediaHub &hub);

    // A card's width before posters are drawn at 80 percent.
    static double cardWidthFor(int density, bool wide, double availableWidth, double reservedWidth, double spacing,
                               double s);
    static TvBrowseRailLayoutMetrics metricsForHub(int density, EpisodePosterMode mode, bool fullCardLayout,
                                                   const MediaHub &hub, double availableWidth, double s,
                                                   double wideScale = 1.0);
    // The trailing "View All" slot is the one at index = item count.
    static double itemExtentForIndex(bool hasTrailing, const MediaHub &hub, int index,
                                     const TvBrowseRailLayoutMetrics &metrics, double s);
    // The offset that centres the slot, within 0 … maxOffset.
    static double scrollOffsetForIndex(bool hasTrailing, const MediaHub &hub, int index,
                                       const TvBrowseRailLayoutMetrics &metrics, double maxOffset, double s,
                                       double viewportWidth);
    static double estimatedMaxScrollExtent(bool hasTrailing, const MediaHub &hub,
                                           const TvBrowseRailLayoutMetrics &metrics, double s, double viewportWidth);
    static double viewportHeightFor(int hubCount, double s, double largestSectionHeight);
    // The height of the whole rail band of a page of `size`, so pages can
    // reserve it before the rail is built.
    static double estimateHeight(int density, EpisodePosterMode mode, bool fullCardLayout, const QList<MediaHub> &hubs,
                                 const QSizeF &size, const EpisodePosterModeForHub &episodePosterModeForHub = {},
                                 const WidePosterScaleForHub &widePosterScaleForHub = {});
    static double maxActiveRailHeight(int density, EpisodePosterMode mode,
                                      const EpisodePosterModeForHub &episodePosterModeForHub, bool fullCardLayout,
                                      const QList<MediaHub> &hubs, const WidePosterScaleForHub &widePosterScaleForHub,
                                      double availableWidth, double s);
};

} // namespace zorvan
