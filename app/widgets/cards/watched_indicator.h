#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/enum_traits.h"

#include <QString>

#include <optional>

namespace zorvan {

// The two sizes of the watch-state overlay on artwork.
ZORVAN_ENUM(WatchedIndicatorSize, standard, compact)

// Logical pixels: distance from the top and right edges, padding around the
// check mark, its size, the count badge's height (and minimum width) and text
// size, the bars' bottom corner radius and height.
struct WatchedIndicatorMetrics
{
    double inset = 0;
    double padding = 0;
    double iconSize = 0;
    double badgeHeight = 0;
    double badgeFontSize = 0;
    double cornerRadius = 0;
    double barHeight = 0;
};

// Its text form is enumText's: "WatchedIndicatorSize.standard".
WatchedIndicatorMetrics watchedIndicatorMetrics(WatchedIndicatorSize size);

// The layers drawn over an item's artwork. An item in progress shows the bar
// instead of the check mark, even when its view count marks it watched; a
// watched item never shows a count.
struct WatchedIndicatorLayers
{
    bool watchedMark = false;
    std::optional<int> unwatchedCount; // the count badge
    std::optional<double> playbackProgress; // 0..1, the progress bar
    std::optional<double> seasonProgress; // 0..1, a partly watched season

    friend bool operator==(const WatchedIndicatorLayers &, const WatchedIndicatorLayers &) = default;
};

// `showUnwatchedCount` overrides the setting's value `settingShowsCount`.
WatchedIndicatorLayers watchedIndicatorLayers(const MediaItem &item, std::optional<bool> showUnwatchedCount,
                                              bool settingShowsCount, bool showProgress);

// The count badge's text: the decimal count, "999+" from 1000 on.
QString unwatchedCountText(int count);
// viewOffset / duration within 0..1; 0 when the duration is below 1.
double mediaProgressValue(qint64 viewOffset, qint64 duration);

} // namespace zorvan
