#pragma once

#include "app/widgets/hubs/tv_browse_rail_layout.h"
#include "app/widgets/hubs/tv_rail_measures.h"

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

class MediaCardEnvironment;
class TvBrowseRailState;

// The TV rail's layout: its inputs (the width the parent offers, the screen
// when that is unbounded, the side navigation's bleed and the settings
// "library_density", "episode_poster_mode" and "tv_full_card_layout", those of
// the cards once the rail has cards) and the measures of its last build,
// recomputed on every change of an input or of the rail's hubs. TvBrowseRail.qml
// reads it as the rail's `layout`. Owned by its rail. UI thread only.
class TvRailLayoutModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per rail: TvBrowseRailState.layout")
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY sizeChanged)
    Q_PROPERTY(QSizeF screenSize READ screenSize WRITE setScreenSize NOTIFY sizeChanged)
    Q_PROPERTY(double screenWidth READ screenWidth NOTIFY sizeChanged)
    Q_PROPERTY(double bleed READ bleed WRITE setBleed NOTIFY bleedChanged)
    Q_PROPERTY(int density READ density WRITE setDensity NOTIFY settingsChanged)
    Q_PROPERTY(int episodePosterMode READ episodePosterModeIndex WRITE setEpisodePosterModeIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool fullCardLayout READ fullCardLayout WRITE setFullCardLayout NOTIFY settingsChanged)
    // The build's revision and the window the vertical list scrolls in.
    Q_PROPERTY(int layoutRevision READ layoutRevision NOTIFY measured)
    Q_PROPERTY(double rowViewportWidth READ rowViewportWidth NOTIFY measured)
    Q_PROPERTY(double windowHeight READ windowHeight NOTIFY measured)
    Q_PROPERTY(double bottomPadding READ bottomPadding NOTIFY measured)
    Q_PROPERTY(double bandHeight READ bandHeight NOTIFY measured)
    // The TV scale and the measures that follow it alone.
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(double inset READ inset NOTIFY scaleChanged)
    Q_PROPERTY(double expansion READ expansion NOTIFY scaleChanged)
    Q_PROPERTY(double pillWidth READ pillWidth NOTIFY scaleChanged)
    Q_PROPERTY(double pillHeight READ pillHeight NOTIFY scaleChanged)

public:
    // The rail must outlive this object (it owns it).
    explicit TvRailLayoutModel(TvBrowseRailState &rail);

    // ---- inputs
    double availableWidth() const { return m_settings.availableWidth; }
    void setAvailableWidth(double width);
    QSizeF screenSize() const { return m_settings.screenSize; }
    void setScreenSize(QSizeF size);
    double screenWidth() const { return m_settings.screenSize.width(); }
    double bleed() const { return m_settings.bleed; }
    void setBleed(double bleed);
    int density() const { return m_settings.density; }
    void setDensity(int density);
    EpisodePosterMode episodePosterMode() const { return m_settings.episodePosterMode; }
    int episodePosterModeIndex() const { return int(m_settings.episodePosterMode); }
    void setEpisodePosterModeIndex(int mode);
    bool fullCardLayout() const { return m_settings.fullCardLayout; }
    void setFullCardLayout(bool on);
    // Follows the density, poster mode and full-card layout of the cards'
    // settings (none: keeps its own).
    void followCards(MediaCardEnvironment *cards);
    // A hub's poster mode and wide-card scale: the host's, else the setting's
    // and 1.
    EpisodePosterMode modeFor(const MediaHub &hub) const;
    double wideScaleFor(const MediaHub &hub) const;

    // ---- the measures of the last build
    // Measures the rail's hubs again.
    void relayout();
    const TvRailMeasures &measures() const { return m_measures; }
    int layoutRevision() const { return m_measures.revision(); }
    double scale() const { return m_measures.scale(); }
    double inset() const { return m_measures.inset(); }
    double expansion() const { return m_measures.expansion(); }
    double rowViewportWidth() const { return m_measures.rowViewportWidth(); }
    double windowHeight() const { return m_measures.windowHeight(); }
    double bottomPadding() const { return m_measures.bottomPadding(); }
    double bandHeight() const { return 12 * scale() + windowHeight() + 8 * scale(); }
    double pillWidth() const { return TvBrowseRailLayout::viewAllItemWidthForScale(scale()); }
    double pillHeight() const { return TvBrowseRailLayout::viewAllPillHeightForScale(scale()); }
    const QList<double> &hubOffsets() const { return m_measures.hubOffsets(); }
    double maxVerticalOffset() const { return m_measures.maxVerticalOffset(); }
    std::optional<TvBrowseRailLayoutMetrics> metricsFor(int hubIndex) const { return m_measures.metricsFor(hubIndex); }

    // ---- a hub's row (0 outside the hubs)
    Q_INVOKABLE double sectionHeight(int hubIndex) const { return m_measures.sectionHeight(hubIndex); }
    Q_INVOKABLE double railHeight(int hubIndex) const
    {
        return metricOf(hubIndex, &TvBrowseRailLayoutMetrics::railHeight);
    }
    Q_INVOKABLE double cardWidth(int hubIndex) const
    {
        return metricOf(hubIndex, &TvBrowseRailLayoutMetrics::cardWidth);
    }
    Q_INVOKABLE double cardHeight(int hubIndex) const
    {
        return metricOf(hubIndex, &TvBrowseRailLayoutMetrics::cardHeight);
    }
    Q_INVOKABLE double rowPadding(int hubIndex) const
    {
        return metricOf(hubIndex, &TvBrowseRailLayoutMetrics::horizontalPadding);
    }
    Q_INVOKABLE double slotExtent(int hubIndex, int slot) const;
    Q_INVOKABLE bool isPersonHub(int hubIndex) const;

Q_SIGNALS:
    void sizeChanged();
    void bleedChanged();
    void settingsChanged();
    void measured();
    void scaleChanged();

private:
    // One measure of a hub of the last build; 0 outside its hubs.
    double metricOf(int hubIndex, double TvBrowseRailLayoutMetrics::*field) const
    {
        const auto metrics = metricsFor(hubIndex);
        return metrics ? (*metrics).*field : 0;
    }

    TvBrowseRailState &m_rail;
    TvRailLayoutSettings m_settings;
    QMetaObject::Connection m_cardSettings;
    TvRailMeasures m_measures;
};

} // namespace zorvan
