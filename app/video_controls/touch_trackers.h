#pragma once

#include "app/utils/clock.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>

// The small state machines that classify raw touches on the video surface:
// the skip and edge zones, the two-finger tap and the vertical edge drag. Plain
// objects owned by the controls' touch input; UI thread only.
namespace zorvan {

// Which edge a drag adjusts: the left one the screen brightness, the right one
// the media volume.
enum class MobileEdgeAdjustmentSide { left, right };

enum class MobileEdgeAdjustmentEventType { none, candidate, activated, update, ended, cancelled };

// What the edge tracker makes of a pointer event. `delta` is the vertical drag
// as a fraction of the usable height, positive upwards; `wasActivated` tells,
// on `cancelled`, whether the drag had become an adjustment.
struct MobileEdgeAdjustmentEvent
{
    MobileEdgeAdjustmentEventType type = MobileEdgeAdjustmentEventType::none;
    std::optional<MobileEdgeAdjustmentSide> side;
    double delta = 0.0;
    bool wasActivated = false;

    bool operator==(const MobileEdgeAdjustmentEvent &) const = default;
};

// The skip zones: a band without the top and bottom 15 % of the height, and
// in it the leftmost and the rightmost 35 % of the width.
struct MobileSkipZoneDimensions
{
    double bottomInset = 0;
    double zoneWidth = 0;
    double topInset = 0;
};

MobileSkipZoneDimensions mobileSkipZoneDimensions(QSizeF size);
// Backward (false) in the left zone, forward (true) in the right one, none
// elsewhere; the band's bounds are outside it.
std::optional<bool> mobileSkipZoneForTap(QPointF position, QSizeF size);
// 14 % of the width within 48..96 pixels, and never more than half the width.
double mobileEdgeAdjustmentZoneWidth(QSizeF size);
// The edge zone of a position in the skip zones' band, or none.
std::optional<MobileEdgeAdjustmentSide> mobileEdgeAdjustmentZoneForPosition(QPointF position, QSizeF size);

// The seconds of a double-tap seek: "10s" below a minute (with the short
// seconds unit given), the timestamp form from a minute on ("1:00", "1:00:00").
QString formatSkipFeedbackLabel(int seconds, const QString &secondsShort);

// A touch as the two-finger tracker remembers it: where (global) and when
// (steady milliseconds) it went down.
struct TrackedTouch
{
    QPointF position;
    qint64 downTime = 0;
};

// Recognises a quick tap with exactly two fingers: neither moves more than
// `slop` pixels, and at most `maxTapDuration` passes from the earlier finger's
// down to the last lift. Positions are global.
class TwoFingerTapTracker
{
public:
    explicit TwoFingerTapTracker(Clock &clock = appClock(), qint64 maxTapDuration = 300, double slop = 18);

    void pointerDown(int pointer, QPointF position);
    void pointerMove(int pointer, QPointF position);
    // True when this lift completes a two-finger tap.
    bool pointerUp(int pointer, QPointF position);
    void pointerCancel(int pointer);
    // Two or more touches are down, or a chord is pending.
    bool isChordActive() const { return m_touches.size() >= 2 || m_isCandidate; }

private:
    void _invalidateWhenMoved(int pointer, QPointF position);
    void _clearCandidate();

    Clock &m_clock;
    const qint64 m_maxTapDuration;
    const double m_slop;
    QHash<int, TrackedTouch> m_touches;
    std::optional<qint64> m_chordStartedAt;
    bool m_isCandidate = false;
    bool m_isInvalidated = false;
};

// Follows one finger from an edge zone and reports when it becomes a vertical
// drag and by how much. A second finger cancels the drag and blocks tracking
// until every finger is up. Positions are local to the surface.
class MobileEdgeAdjustmentTracker
{
public:
    explicit MobileEdgeAdjustmentTracker(double slop = 18, double dominanceRatio = 1.5);

    MobileEdgeAdjustmentEvent pointerDown(int pointer, QPointF position, QSizeF size);
    MobileEdgeAdjustmentEvent pointerMove(int pointer, QPointF position);
    MobileEdgeAdjustmentEvent pointerUp(int pointer, QPointF position);
    MobileEdgeAdjustmentEvent pointerCancel(int pointer);
    // Stops the gesture from outside (a chord, the screen lock, the app
    // leaving the screen, disposal) and forgets every finger.
    MobileEdgeAdjustmentEvent cancel();

private:
    MobileEdgeAdjustmentEvent _cancelTracking(bool markBlocked, bool clearAll);
    void _resetTracking(bool clearAll);
    double _deltaFraction(QPointF position) const;

    const double m_slop;
    const double m_dominanceRatio;
    QSet<int> m_activePointers;
    std::optional<int> m_trackedPointer;
    std::optional<QPointF> m_startPosition;
    std::optional<QSizeF> m_surfaceSize;
    std::optional<MobileEdgeAdjustmentSide> m_side;
    bool m_activated = false;
    bool m_blockedUntilRelease = false;
};

} // namespace zorvan
