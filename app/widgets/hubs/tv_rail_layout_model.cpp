/*
 * Holds the inputs of the rail's layout and measures the hubs again when one that affects the
 * sizes changes. A setter ignores an equal value, otherwise stores it, announces it and, except
 * for the bleed, calls relayout. That method takes the hubs and the per-hub overrides from the
 * owning rail, so those must be in place before it runs. Its measured signal then tells readers,
 * among them TvRailCardModel, to fetch the new sizes.
 */
#include "app/widgets/hubs/tv_rail_layout_model.h"

#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/tv_browse_rail.h"

#include <algorithm>

namespace zorvan {

TvRailLayoutModel::TvRailLayoutModel(TvBrowseRailState &rail) : m_rail(rail) {}

// ---- inputs

void TvRailLayoutModel::setAvailableWidth(double width)
{
    if (width == m_settings.availableWidth)
        return;
    m_settings.availableWidth = width;
    // Comes before the new build, so a handler of sizeChanged still sees the old measures; those
    // who need sizes should wait for measured.
    Q_EMIT sizeChanged();
    relayout();
}

void TvRailLayoutModel::setScreenSize(QSizeF size)
{
    if (size == m_settings.screenSize)
        return;
    m_settings.screenSize = size;
    Q_EMIT sizeChanged();
    relayout();
}

void TvRailLayoutModel::setBleed(double bleed)
{
    if (bleed == m_settings.bleed)
        return;
    m_settings.bleed = bleed;
    // The last build's measures stay as they are, and layoutRevision does not announce a change.
    Q_EMIT bleedChanged();
}

void TvRailLayoutModel::setDensity(int density)
{
    if (density == m_settings.density)
        return;
    m_settings.density = density;
    Q_EMIT settingsChanged();
    relayout();
}

void TvRailLayoutModel::setEpisodePosterModeIndex(int mode)
{
    // The clamp keeps the cast within the enum's range, whatever integer QML writes.
    const auto next = EpisodePosterMode(std::clamp(mode, 0, int(EpisodePosterMode::episodeThumbnail)));
    if (next == m_settings.episodePosterMode)
        return;
    m_settings.episodePosterMode = next;
    Q_EMIT settingsChanged();
    relayout();
}

void TvRailLayoutModel::setFullCardLayout(bool on)
{
    if (on == m_settings.fullCardLayout)
        return;
    m_settings.fullCardLayout = on;
    Q_EMIT settingsChanged();
    relayout();
}

void TvRailLayoutModel::followCards(MediaCardEnvironment *cards)
{
    followCardSettings(cards, this, m_cardSettings, [this](const MediaCardSettings &settings, bool changed) {
        const int density = std::clamp(settings.libraryDensity, 1, 5);
        if (density == m_settings.density && settings.episodePosterMode == m_settings.episodePosterMode
            && settings.tvFullCardLayout == m_settings.fullCardLayout)
            return;
        m_settings.density = density;
        m_settings.episodePosterMode = settings.episodePosterMode;
        m_settings.fullCardLayout = settings.tvFullCardLayout;
        // Emitted once after all three values are stored, so no listener sees a mix of old and new
        // settings.
        Q_EMIT settingsChanged();
        // Before the rail is mounted the settings are only kept, and the next relayout applies
        // them.
        if (changed && m_rail.isMounted())
            relayout();
    });
}

EpisodePosterMode TvRailLayoutModel::modeFor(const MediaHub &hub) const
{
    // Read from the rail on each call, so an override the host replaces takes effect at the next
    // relayout.
    if (const auto &forHub = m_rail.inputs().episodePosterModeForHub) {
        if (const std::optional<EpisodePosterMode> mode = forHub(hub))
            return *mode;
    }
    return m_settings.episodePosterMode;
}

double TvRailLayoutModel::wideScaleFor(const MediaHub &hub) const
{
    if (const auto &forHub = m_rail.inputs().widePosterScaleForHub) {
        if (const std::optional<double> scale = forHub(hub))
            return *scale;
    }
    return 1.0;
}

// ---- the measures

void TvRailLayoutModel::relayout()
{
    // Replaces the last build as a whole; both signals follow, so their handlers never read
    // half-finished measures.
    m_measures.measure(
            m_rail.inputs().hubs, m_settings, [this](const MediaHub &hub) { return modeFor(hub); },
            [this](const MediaHub &hub) { return wideScaleFor(hub); });
    Q_EMIT measured();
    // Sent after every build, even when the scale is the same.
    Q_EMIT scaleChanged();
}

double TvRailLayoutModel::slotExtent(int hubIndex, int slot) const
{
    const auto metrics = metricsFor(hubIndex);
    // The rail's hubs may have become fewer since the last build, so having metrics does not prove
    // that the hub still exists.
    if (!metrics || hubIndex >= m_rail.hubCount())
        return 0;
    const MediaHub &hub = m_rail.inputs().hubs[hubIndex];
    return TvBrowseRailLayout::itemExtentForIndex(m_rail.trailingFor(hub) != TvRailTrailing::none, hub, slot, *metrics,
                                                  scale());
}

bool TvRailLayoutModel::isPersonHub(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < m_rail.hubCount()
            && TvBrowseRailLayout::isPersonHub(m_rail.inputs().hubs[hubIndex]);
}

} // namespace zorvan
