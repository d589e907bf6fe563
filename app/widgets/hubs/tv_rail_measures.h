#pragma once

#include "app/widgets/hubs/tv_browse_rail_layout.h"

#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// What the rail's measures are made from, besides its hubs.
struct TvRailLayoutSettings
{
    // The rail's own width; none (0 or not finite): the screen's.
    double availableWidth = 0;
    QSizeF screenSize{1920, 1080};
    // How far the band reaches past the page's edges (the layers draw it).
    double bleed = 0;
    int density = 5;
    EpisodePosterMode episodePosterMode = EpisodePosterMode::episodeThumbnail;
    bool fullCardLayout = false;
};

// The TV browse rail's measures of one build: the TV scale, the row viewport,
// each hub's metrics and section height, the section offsets and the window
// the vertical list scrolls in. A hub's metrics are also kept by its key, so
// a row keeps its measures while the rail rebuilds around it.
class TvRailMeasures
{
public:
    using ModeForHub = std::function<EpisodePosterMode(const MediaHub &)>;
    using WideScaleForHub = std::function<double(const MediaHub &)>;

    // Measures the hubs again; the revision counts the builds.
    void measure(const QList<MediaHub> &hubs, const TvRailLayoutSettings &settings, const ModeForHub &modeFor,
                 const WideScaleForHub &wideScaleFor);

    int revision() const { return m_revision; }
    double scale() const { return m_scale; }
    double inset() const { return m_inset; }
    double expansion() const { return m_expansion; }
    double rowViewportWidth() const { return m_rowViewportWidth; }
    double windowHeight() const { return m_windowHeight; }
    double bottomPadding() const { return m_bottomPadding; }
    const QList<double> &hubOffsets() const { return m_hubOffsets; }
    double maxVerticalOffset() const { return m_maxVerticalOffset; }

    // None outside the hubs of the last build.
    std::optional<TvBrowseRailLayoutMetrics> metricsFor(int hubIndex) const;
    // 0 outside the hubs of the last build.
    double sectionHeight(int hubIndex) const;
    // The last measures a hub key was built with, and their scale.
    std::optional<TvBrowseRailLayoutMetrics> metricsForKey(const QString &hubKey) const;
    double scaleForKey(const QString &hubKey) const { return m_scaleByHub.value(hubKey, 1.0); }

private:
    int m_revision = 0;
    double m_scale = 1;
    double m_inset = 24;
    double m_expansion = 12;
    double m_rowViewportWidth = 1;
    double m_windowHeight = 0;
    double m_bottomPadding = 0;
    QList<TvBrowseRailLayoutMetrics> m_metrics;
    QList<double> m_sectionHeights;
    QList<double> m_hubOffsets;
    double m_maxVerticalOffset = 0;
    QHash<QString, TvBrowseRailLayoutMetrics> m_metricsByHub;
    QHash<QString, double> m_scaleByHub;
};

} // namespace zorvan
