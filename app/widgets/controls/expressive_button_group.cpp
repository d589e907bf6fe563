/*
 * Provides the corner radii, fills and interaction state of a row of joined buttons. The free
 * functions define the look; the state class supplies its segment count to them and tracks at most
 * one pressed, one released and one hovered index. pointerUp turns a press into a released index,
 * which lasts until the selection or the number of segments changes. commit emits the wanted value
 * without storing it, so the selection moves when setSelected is called.
 */
#include "app/widgets/controls/expressive_button_group.h"

#include "app/theme/mono_tokens.h"
#include "app/widgets/controls/focusable_controls.h"

namespace zorvan {

namespace {

constexpr qreal pill = 100;

} // namespace

SegmentRadii expressiveSegmentRadii(int index, int count, bool selected, bool pressed)
{
    if (selected)
        return pressed ? SegmentRadii{MonoTokens{}.radiusLarge, MonoTokens{}.radiusLarge} : SegmentRadii{pill, pill};
    const qreal inner = pressed ? MonoTokens{}.radiusInner : MonoTokens{}.radiusSmall;
    // Only the outer ends of the row are fully rounded: of three segments the first has a pill on
    // its left, the last on its right, and a single segment has both.
    return {index == 0 ? pill : inner, index == count - 1 ? pill : inner};
}

QColor expressiveSegmentFill(const SegmentPalette &palette, bool selected, bool focused, bool hovered)
{
    if (selected)
        return focused ? mixColors(palette.primary, palette.surface, 0.25) : palette.primary;
    // Focus outranks hover, so a segment with both gets 0.18.
    return withAlpha(palette.content, focused ? 0.18 : hovered ? 0.12 : 0.08);
}

void ExpressiveButtonGroupState::setSegments(const QVariantList &segments)
{
    if (segments == m_segments)
        return;
    const bool countChanged = segments.size() != m_segments.size();
    m_segments = segments;
    // The indices are positions, which may name another segment or none once the count differs.
    // With an equal count they are kept, so an update of the segments' contents does not break off
    // a press.
    if (countChanged && (m_pressed || m_released || m_hovered)) {
        m_pressed.reset();
        m_released.reset();
        m_hovered.reset();
        Q_EMIT interactionChanged();
    }
    Q_EMIT segmentsChanged();
}

void ExpressiveButtonGroupState::setSelected(const QVariant &selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (m_released) {
        m_released.reset();
        Q_EMIT interactionChanged();
    }
    Q_EMIT selectedChanged();
}

QVariant ExpressiveButtonGroupState::valueAt(int index) const
{
    if (index < 0 || index >= m_segments.size())
        return {};
    return m_segments.at(index).toMap().value(QStringLiteral("value"));
}

bool ExpressiveButtonGroupState::isSelected(int index) const
{
    // The range check is needed because valueAt returns an invalid QVariant outside the list,
    // which would equal a selection that is itself invalid.
    return index >= 0 && index < m_segments.size() && valueAt(index) == m_selected;
}

qreal ExpressiveButtonGroupState::leftRadius(int index, bool selected, bool pressed) const
{
    return expressiveSegmentRadii(index, int(m_segments.size()), selected, pressed).left;
}

qreal ExpressiveButtonGroupState::rightRadius(int index, bool selected, bool pressed) const
{
    return expressiveSegmentRadii(index, int(m_segments.size()), selected, pressed).right;
}

QColor ExpressiveButtonGroupState::fill(bool selected, bool focused, bool hovered, const QColor &primary,
                                        const QColor &surface, const QColor &content) const
{
    return expressiveSegmentFill({primary, surface, content}, selected, focused, hovered);
}

int ExpressiveButtonGroupState::shapeAnimationDuration(bool pressed, bool released) const
{
    // A released segment keeps the press timing, so it springs back as quickly as it was pushed
    // in.
    return reducedDuration(pressed || released ? pressDuration : shapeDuration);
}

void ExpressiveButtonGroupState::pointerDown(int index)
{
    m_pressed = index;
    Q_EMIT interactionChanged();
}

void ExpressiveButtonGroupState::pointerUp(int index)
{
    m_pressed.reset();
    m_released = index;
    Q_EMIT interactionChanged();
}

void ExpressiveButtonGroupState::hoverEntered(int index)
{
    if (m_hovered == index)
        return;
    m_hovered = index;
    Q_EMIT interactionChanged();
}

void ExpressiveButtonGroupState::hoverExited(int index)
{
    // When the pointer moves to a neighbour, its enter may arrive before this exit; the test keeps
    // the newer hover.
    if (m_hovered != index)
        return;
    m_hovered.reset();
    Q_EMIT interactionChanged();
}

void ExpressiveButtonGroupState::commit(int index)
{
    // Choosing the current segment again emits nothing.
    if (index < 0 || index >= m_segments.size() || isSelected(index))
        return;
    Q_EMIT selectionChanged(valueAt(index));
}

} // namespace zorvan
