/*
 * Decides which watch-state marks an item's artwork carries and how large they are.
 * watchedIndicatorLayers fills each layer separately from the item's progress, watched state and
 * counts, and leaves a layer empty when it has nothing to draw.
 */
#include "app/widgets/cards/watched_indicator.h"

#include <algorithm>

namespace zorvan {

WatchedIndicatorMetrics watchedIndicatorMetrics(WatchedIndicatorSize size)
{
    if (size == WatchedIndicatorSize::compact)
        return {.inset = 3,
                .padding = 2,
                .iconSize = 12,
                .badgeHeight = 20,
                .badgeFontSize = 10,
                .cornerRadius = 6,
                .barHeight = 3};
    return {.inset = 4,
            .padding = 4,
            .iconSize = 16,
            .badgeHeight = 24,
            .badgeFontSize = 12,
            .cornerRadius = 8,
            .barHeight = 4};
}

WatchedIndicatorLayers watchedIndicatorLayers(const MediaItem &item, std::optional<bool> showUnwatchedCount,
                                              bool settingShowsCount, bool showProgress)
{
    WatchedIndicatorLayers layers;
    const bool showCount = showUnwatchedCount.value_or(settingShowsCount);
    // With showProgress off, a partly played item does not count as in progress, so a watched one
    // keeps its check mark.
    const bool inProgress = showProgress && item.hasActiveProgress();
    const bool watched = item.isWatched();
    layers.watchedMark = watched && !inProgress;
    if (showCount && !watched && (item.isShow() || item.isSeason())) {
        if (const auto count = item.unwatchedCount(); count && *count > 0)
            layers.unwatchedCount = count;
    }
    // The dereferences need hasActiveProgress() to imply that both offset and duration are set.
    if (inProgress)
        layers.playbackProgress = mediaProgressValue(*item.viewOffsetMs(), *item.durationMs());
    if (item.isSeason()) {
        // The strict bounds leave out untouched and finished seasons; 0.3 draws a bar, 0 and 1 do
        // not.
        if (const auto fraction = item.leafWatchFraction(); fraction && *fraction > 0 && *fraction < 1)
            layers.seasonProgress = fraction;
    }
    return layers;
}

QString unwatchedCountText(int count)
{
    return count >= 1000 ? QStringLiteral("999+") : QString::number(count);
}

double mediaProgressValue(qint64 viewOffset, qint64 duration)
{
    // Keeps the division below from a zero divisor.
    if (duration < 1)
        return 0;
    return std::clamp(double(viewOffset) / double(duration), 0.0, 1.0);
}

} // namespace zorvan
