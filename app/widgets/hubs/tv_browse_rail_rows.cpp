// The rail's layout (per-hub measures, section offsets, the window) and its
// scrolling: each row centres its slot, the vertical list brings the active
// hub to the top.
#include "app/widgets/hubs/tv_browse_rail.h"

#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// Has no start value, so the glide begins at the property's current value. The callback runs only
// when the animation reaches its end, not when stopAnimations cuts it short.
void animateTo(QQuickItem *flickable, const char *property, double target, int durationMs,
               std::function<void()> finished = {})
{
    // Being a direct child of the flickable lets stopAnimations find the animation, and ends it
    // together with the item.
    auto *animation = new QPropertyAnimation(flickable, property, flickable);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(target);
    if (finished)
        QObject::connect(animation, &QAbstractAnimation::finished, flickable, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void stopAnimations(QQuickItem *flickable, const char *property)
{
    // Stopping only schedules the deletion, so the pointers in this list stay valid through the
    // loop. One stopped earlier may still be found here, and stopping it again does nothing.
    for (QPropertyAnimation *animation : flickable->findChildren<QPropertyAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->propertyName() == property)
            animation->stop();
    }
}

} // namespace

// ---- inputs of the layout ----

void TvBrowseRailState::setAvailableWidth(double width)
{
    if (width == m_layout.availableWidth)
        return;
    m_layout.availableWidth = width;
    layoutRail();
}

void TvBrowseRailState::setScreenSize(QSizeF size)
{
    if (size == m_layout.screenSize)
        return;
    m_layout.screenSize = size;
    layoutRail();
}

void TvBrowseRailState::setBleed(double bleed)
{
    if (bleed == m_layout.bleed)
        return;
    m_layout.bleed = bleed;
    // A new bleed does not measure the hubs again; readers are only told to fetch the value.
    Q_EMIT layoutChanged();
}

void TvBrowseRailState::setDensity(int density)
{
    if (density == m_layout.density)
        return;
    m_layout.density = density;
    layoutRail();
}

void TvBrowseRailState::setEpisodePosterModeIndex(int mode)
{
    // Clamps before the cast so that any integer from QML becomes a mode within the range: -1
    // turns into 0, and a number above episodeThumbnail turns into episodeThumbnail.
    const auto next = EpisodePosterMode(std::clamp(mode, 0, int(EpisodePosterMode::episodeThumbnail)));
    if (next == m_layout.episodePosterMode)
        return;
    m_layout.episodePosterMode = next;
    layoutRail();
}

void TvBrowseRailState::setFullCardLayout(bool on)
{
    if (on == m_layout.fullCardLayout)
        return;
    m_layout.fullCardLayout = on;
    layoutRail();
}

void TvBrowseRailState::followCards()
{
    followCardSettings(m_inputs.cards, this, m_cardSettings, [this](const MediaCardSettings &settings, bool changed) {
        // Clamped before the comparison, so a stored density of 9 equals a current 5 and causes no
        // new layout.
        const int density = std::clamp(settings.libraryDensity, 1, 5);
        if (density == m_layout.density && settings.episodePosterMode == m_layout.episodePosterMode
            && settings.tvFullCardLayout == m_layout.fullCardLayout)
            return;
        m_layout.density = density;
        m_layout.episodePosterMode = settings.episodePosterMode;
        m_layout.fullCardLayout = settings.tvFullCardLayout;
        // The values are stored above in any case; a report that is no change, or one before
        // mounting, leaves them for the next layoutRail to use.
        if (changed && m_mounted)
            layoutRail();
    });
}

// The host's answer for this hub wins; without a callback or an answer the setting's mode applies.
EpisodePosterMode TvBrowseRailState::modeFor(const MediaHub &hub) const
{
    if (m_inputs.episodePosterModeForHub) {
        if (const std::optional<EpisodePosterMode> mode = m_inputs.episodePosterModeForHub(hub))
            return *mode;
    }
    return m_layout.episodePosterMode;
}

double TvBrowseRailState::wideScaleFor(const MediaHub &hub) const
{
    if (m_inputs.widePosterScaleForHub) {
        if (const std::optional<double> scale = m_inputs.widePosterScaleForHub(hub))
            return *scale;
    }
    return 1.0;
}

// ---- the layout ----

void TvBrowseRailState::layoutRail()
{
    // Measures before the signal, so that listeners read the new build. The two callbacks let the
    // measuring ask for each hub's own mode and scale.
    m_measures.measure(
            m_inputs.hubs, m_layout, [this](const MediaHub &hub) { return modeFor(hub); },
            [this](const MediaHub &hub) { return wideScaleFor(hub); });
    Q_EMIT layoutChanged();
}

double TvBrowseRailState::slotExtent(int hubIndex, int slot) const
{
    const auto metrics = metricsFor(hubIndex);
    // Metrics come from the last build while the hubs are the current inputs, so an index may have
    // metrics and yet no hub once the list has shrunk.
    if (!metrics || hubIndex >= hubCount())
        return 0;
    const MediaHub &hub = m_inputs.hubs[hubIndex];
    return TvBrowseRailLayout::itemExtentForIndex(trailingFor(hub) != TvRailTrailing::none, hub, slot, *metrics,
                                                  scale());
}

bool TvBrowseRailState::isPersonHub(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < hubCount() && TvBrowseRailLayout::isPersonHub(m_inputs.hubs[hubIndex]);
}

int TvBrowseRailState::hubIcon(int hubIndex) const
{
    if (hubIndex < 0 || hubIndex >= hubCount() || !m_inputs.iconForHub)
        return 0;
    return int(m_inputs.iconForHub(m_inputs.hubs[hubIndex], hubIndex).codePoint);
}

QString TvBrowseRailState::serverName(int hubIndex) const
{
    return hubIndex >= 0 && hubIndex < hubCount() ? m_inputs.hubs[hubIndex].serverName.value_or(QString()) : QString();
}

// ---- rows ----

double TvBrowseRailState::initialRowOffset(int hubIndex) const
{
    // Works from the measures alone, so a row can ask for its offset before it is attached.
    const auto metrics = metricsFor(hubIndex);
    if (!metrics || hubIndex >= hubCount())
        return 0;
    const MediaHub &hub = m_inputs.hubs[hubIndex];
    // A remembered offset wins over centring the slot. It is found by the hub's key, so a row
    // keeps its place when its index changes.
    const auto remembered = m_rowOffsets.constFind(tvRailHubKey(hub));
    if (remembered != m_rowOffsets.constEnd())
        return *remembered;
    const bool trailing = trailingFor(hub) != TvRailTrailing::none;
    const double max =
            TvBrowseRailLayout::estimatedMaxScrollExtent(trailing, hub, *metrics, scale(), rowViewportWidth());
    return TvBrowseRailLayout::scrollOffsetForIndex(trailing, hub, rowSlot(hubIndex), *metrics, max, scale(),
                                                    rowViewportWidth());
}

void TvBrowseRailState::setRowOffset(int hubIndex, double offset)
{
    if (hubIndex >= 0 && hubIndex < hubCount())
        m_rowOffsets.insert(tvRailHubKey(m_inputs.hubs[hubIndex]), offset);
}

void TvBrowseRailState::attachRow(int hubIndex, QQuickItem *row)
{
    // Rows are kept by hub key, and attaching another row for the same hub replaces the earlier
    // one.
    if (hubIndex >= 0 && hubIndex < hubCount())
        m_horizontalControllers.insert(tvRailHubKey(m_inputs.hubs[hubIndex]), row);
}

void TvBrowseRailState::attachVerticalList(QQuickItem *list)
{
    m_verticalController = list;
}

void TvBrowseRailState::registerSection(int hubIndex, QQuickItem *section)
{
    // Sections are kept by index, unlike rows, because scrollActiveHubToTop looks them up by the
    // active index.
    m_hubSectionKeys.insert(hubIndex, section);
}

// ---- scrolling ----

void TvBrowseRailState::scrollToItem(bool animate, int durationMs)
{
    // Centres the active slot in its row. It does nothing without an active hub, an attached row
    // or measures for that hub.
    const MediaHub *hub = activeHub();
    if (!hub)
        return;
    const QString key = tvRailHubKey(*hub);
    QQuickItem *row = m_horizontalControllers.value(key);
    const auto metrics = m_measures.metricsForKey(key);
    if (!row || !metrics)
        return;
    const double s = m_measures.scaleForKey(key);
    const double viewport = row->width();
    const bool trailing = trailingFor(*hub) != TvRailTrailing::none;
    const double max = TvBrowseRailLayout::estimatedMaxScrollExtent(trailing, *hub, *metrics, s, viewport);
    // An infinite or NaN width has no centre, and a target computed from it would end up in
    // contentX.
    if (!std::isfinite(viewport) || !std::isfinite(max))
        return;
    const double target =
            TvBrowseRailLayout::scrollOffsetForIndex(trailing, *hub, m_activeItemIndex, *metrics, max, s, viewport);
    // The row's own offsets start at minus its leading padding (its margin).
    const double margin = row->property("leftMargin").toDouble();
    // Adding the margin gives an offset counted from 0, as the layout functions use: with a margin
    // of 17, a contentX of -17 is offset 0. Writing back subtracts it again, so a target of 397
    // becomes 380.
    const double current = row->property("contentX").toDouble() + margin;
    if (std::abs(current - target) <= 0.5)
        return;
    // A glide still running would keep writing contentX and pull the row away from the new target.
    stopAnimations(row, "contentX");
    // Only moves of up to two and a half viewports glide: in a row 1000 wide, 2500 is animated and
    // 2600 jumps.
    if (animate && durationMs > 0 && std::abs(target - current) <= 2.5 * viewport) {
        animateTo(row, "contentX", target - margin, durationMs);
        return;
    }
    row->setProperty("contentX", target - margin);
}

void TvBrowseRailState::jumpActiveRowToSlot()
{
    scrollToItem(false);
}

void TvBrowseRailState::setSnapshotting(bool on)
{
    if (on == m_snapshotting)
        return;
    m_snapshotting = on;
    Q_EMIT snapshottingChanged();
}

void TvBrowseRailState::startVerticalScrollAnimation(QQuickItem *list, double target)
{
    // The token ties the finish callback to this scroll, so the callback leaves snapshotting alone
    // once the token is no longer alive.
    const LifeGuard::Token scroll = m_scrolls.begin();
    // Set before the movement starts. A scroll cut short never calls back, so snapshotting then
    // stays on until a later scroll finishes or a jump clears it.
    if (m_reducedEffects)
        setSnapshotting(true);
    stopAnimations(list, "contentY");
    animateTo(list, "contentY", target, verticalScrollMs, [this, scroll] {
        if (scroll.alive() && m_mounted)
            setSnapshotting(false);
    });
}

void TvBrowseRailState::scrollActiveHubToTop(bool animate)
{
    // The list, the active index and the offsets are read when the callback runs, not when the
    // method is called; only the animate flag is fixed at the call.
    afterFrame([this, animate] {
        QQuickItem *list = m_verticalController;
        double target = 0;
        const QList<double> &offsets = m_measures.hubOffsets();
        if (list && m_activeHubIndex >= 0 && m_activeHubIndex < offsets.size()) {
            // Near the end of the list a hub cannot reach the top: with an offset of 900 and a
            // maximum of 700 the target is 700.
            target = std::clamp(offsets[m_activeHubIndex], 0.0, m_measures.maxVerticalOffset());
        } else {
            // Without a measured offset for the active index, the registered section's own
            // position serves as the target.
            QQuickItem *section = m_hubSectionKeys.value(m_activeHubIndex);
            if (!section || !list)
                return;
            target = section->y();
        }
        if (animate) {
            startVerticalScrollAnimation(list, target);
            return;
        }
        // A jump has no finish callback, and stopping a running scroll does not fire one either,
        // so the old token is retired and snapshotting cleared by hand.
        m_scrolls.supersede();
        setSnapshotting(false);
        stopAnimations(list, "contentY");
        list->setProperty("contentY", target);
    });
}

} // namespace zorvan
