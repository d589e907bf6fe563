#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// The left and right corner radii of one segment (top and bottom alike).
struct SegmentRadii
{
    qreal left = 0;
    qreal right = 0;
    bool operator==(const SegmentRadii &) const = default;
};

// A segment's corners: the selected one a pill (20 all round while pressed);
// the others tight inside (8, 5 while pressed) and round at the group's ends.
SegmentRadii expressiveSegmentRadii(int index, int count, bool selected, bool pressed);

// The colours a segment's fill is made from.
struct SegmentPalette
{
    QColor primary;
    QColor surface;
    QColor content;
};

// A segment's fill: the selected one the primary colour (a quarter towards the
// surface while focused), the others the content colour at 0.18 focused, 0.12
// hovered, else 0.08. `focused` means focused in keyboard mode.
QColor expressiveSegmentFill(const SegmentPalette &palette, bool selected, bool focused, bool hovered);

// The state of ExpressiveButtonGroup.qml, a single-choice segmented control:
// which segment a pointer holds, was last released or hovers, the corner and
// fill rules and their animation times, and the commit of a segment. The group
// never changes `selected` itself: it tells `selectionChanged` and its owner
// passes the new value back.
class ExpressiveButtonGroupState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Each segment: { value, label, icon }.
    Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY segmentsChanged)
    Q_PROPERTY(QVariant selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(int pressedIndex READ pressedIndex NOTIFY interactionChanged)
    Q_PROPERTY(int releasedIndex READ releasedIndex NOTIFY interactionChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY interactionChanged)
    // Visual effects reduced: every change is immediate.
    Q_PROPERTY(bool reducedEffects MEMBER m_reducedEffects NOTIFY reducedEffectsChanged)

public:
    static constexpr int pressDuration = 120;
    static constexpr int fillDuration = 200;
    static constexpr int shapeDuration = 350;

    using QObject::QObject;

    QVariantList segments() const { return m_segments; }
    // A different number of segments forgets the pressed, released and hovered ones.
    void setSegments(const QVariantList &segments);
    QVariant selected() const { return m_selected; }
    // Another value forgets the released segment, so the next change takes the slow shape time.
    void setSelected(const QVariant &selected);
    int pressedIndex() const { return m_pressed.value_or(-1); }
    int releasedIndex() const { return m_released.value_or(-1); }
    int hoveredIndex() const { return m_hovered.value_or(-1); }

    Q_INVOKABLE bool isSelected(int index) const;
    Q_INVOKABLE qreal leftRadius(int index, bool selected, bool pressed) const;
    Q_INVOKABLE qreal rightRadius(int index, bool selected, bool pressed) const;
    Q_INVOKABLE QColor fill(bool selected, bool focused, bool hovered, const QColor &primary, const QColor &surface,
                            const QColor &content) const;
    // `ms`, or 0 while effects are reduced.
    Q_INVOKABLE int reducedDuration(int ms) const { return m_reducedEffects ? 0 : ms; }
    // The corner and fill animation of a segment: quick while it is pressed or
    // was the last released, else the slow shape time.
    Q_INVOKABLE int shapeAnimationDuration(bool pressed, bool released) const;

    // Pointer input on segment `index`.
    Q_INVOKABLE void pointerDown(int index);
    // Released or cancelled.
    Q_INVOKABLE void pointerUp(int index);
    Q_INVOKABLE void hoverEntered(int index);
    Q_INVOKABLE void hoverExited(int index);
    // A tap or the select key: tells another value, nothing for the selected one.
    Q_INVOKABLE void commit(int index);

Q_SIGNALS:
    void segmentsChanged();
    void selectedChanged();
    void interactionChanged();
    void reducedEffectsChanged();
    void selectionChanged(const QVariant &value);

private:
    QVariant valueAt(int index) const;

    QVariantList m_segments;
    QVariant m_selected;
    std::optional<int> m_pressed;
    std::optional<int> m_released;
    std::optional<int> m_hovered;
    bool m_reducedEffects = false;
};

} // namespace zorvan
