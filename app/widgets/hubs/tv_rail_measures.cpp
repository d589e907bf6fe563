/*
 * Turns the hubs and the layout settings into the numbers the rail is drawn and scrolled by. One
 * call of measure() rebuilds the lists that are read by hub index, in hub order, and updates two
 * maps read by hub key. The index lookups answer for the last build alone, while the key lookups
 * still know a hub that has since left.
 */
#include "app/widgets/hubs/tv_rail_measures.h"

#include "app/utils/layout_constants.h"
#include "app/widgets/hubs/tv_browse_rail.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

void TvRailMeasures::measure(const QList<MediaHub> &hubs, const TvRailLayoutSettings &settings,
                             const ModeForHub &modeFor, const WideScaleForHub &wideScaleFor)
{
    const double s = TvLayoutConstants::scaleForSize(settings.screenSize);
    m_scale = s;
    m_inset = TvBrowseRailLayout::horizontalInsetForScale(s);
    // Capped at the inset, so the row viewport is no wider than the available width: 1920 with an
    // inset of 24 and an expansion of 12 gives rows of 1896 and a viewport of 1908.
    m_expansion = std::clamp(TvBrowseRailLayout::railInteractionExpansionForScale(s), 0.0, m_inset);
    const double width = settings.availableWidth > 0 && std::isfinite(settings.availableWidth)
            ? settings.availableWidth
            : settings.screenSize.width();
    const double rowWidth = std::max(width - m_inset, 1.0);
    m_rowViewportWidth = std::max(rowWidth + m_expansion, 1.0);

    // Only the index lists start afresh. The maps by key are overwritten entry by entry; of two
    // hubs with the same key, the later one's metrics stay.
    m_metrics.clear();
    m_sectionHeights.clear();
    m_hubOffsets.clear();
    double offset = 0;
    double largest = 0;
    for (const MediaHub &hub : hubs) {
        const TvBrowseRailLayoutMetrics metrics = TvBrowseRailLayout::metricsForHub(
                settings.density, modeFor(hub), settings.fullCardLayout, hub, rowWidth, s, wideScaleFor(hub));
        const double height = metrics.railHeight + 36 * s;
        const QString key = tvRailHubKey(hub);
        m_metricsByHub.insert(key, metrics);
        m_scaleByHub.insert(key, s);
        m_metrics << metrics;
        m_sectionHeights << height;
        // Stored before the height is added: heights of 300 and 320 give offsets 0 and 300, and a
        // running total of 620.
        m_hubOffsets << offset;
        offset += height;
        largest = std::max(largest, height);
    }
    m_windowHeight = hubs.isEmpty() ? 0 : TvBrowseRailLayout::viewportHeightFor(int(hubs.size()), s, largest);
    // Room below the last hub so that it too can reach the top. With heights 300 and 320 and a
    // window of 700 the padding is 380, and the largest offset 620 + 380 - 700 = 300, just where
    // the last hub starts.
    m_bottomPadding = m_sectionHeights.isEmpty() ? 0 : std::max(m_windowHeight - m_sectionHeights.last(), 0.0);
    m_maxVerticalOffset = std::max(offset + m_bottomPadding - m_windowHeight, 0.0);
    ++m_revision;
}

std::optional<TvBrowseRailLayoutMetrics> TvRailMeasures::metricsFor(int hubIndex) const
{
    if (hubIndex < 0 || hubIndex >= m_metrics.size())
        return std::nullopt;
    return m_metrics[hubIndex];
}

double TvRailMeasures::sectionHeight(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < m_sectionHeights.size() ? m_sectionHeights[hubIndex] : 0;
}

std::optional<TvBrowseRailLayoutMetrics> TvRailMeasures::metricsForKey(const QString &hubKey) const
{
    const auto found = m_metricsByHub.constFind(hubKey);
    if (found == m_metricsByHub.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace zorvan
