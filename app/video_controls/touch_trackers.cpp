/*
 * Maps touch positions to skip and edge zones, and follows pointers from down to up to recognise a
 * two-finger tap or a vertical edge drag. The two-finger tracker gives its verdict when the last
 * finger lifts, while the edge tracker answers each call with an event, often `none`. Both
 * remember which pointers are down, so every down needs a matching up or cancel; otherwise a chord
 * or a block lingers. The edge tracker takes the surface size at the down and uses it for the
 * whole drag.
 */
#include "app/video_controls/touch_trackers.h"

#include "app/i18n/formatters.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

constexpr double kBandFraction = 0.15;
constexpr double kSkipZoneFraction = 0.35;
constexpr double kEdgeZoneFraction = 0.14;
constexpr double kEdgeZoneMin = 48;
constexpr double kEdgeZoneMax = 96;

bool inBand(QPointF position, QSizeF size)
{
    const MobileSkipZoneDimensions zones = mobileSkipZoneDimensions(size);
    return position.y() > zones.topInset && position.y() < size.height() - zones.bottomInset;
}

MobileEdgeAdjustmentEvent eventOf(MobileEdgeAdjustmentEventType type, std::optional<MobileEdgeAdjustmentSide> side,
                                  double delta = 0.0, bool wasActivated = false)
{
    return MobileEdgeAdjustmentEvent{.type = type, .side = side, .delta = delta, .wasActivated = wasActivated};
}

} // namespace

QString formatSkipFeedbackLabel(int seconds, const QString &secondsShort)
{
    if (seconds < 60)
        return QString::number(seconds) + secondsShort;
    return formatDurationTimestamp(std::chrono::seconds(seconds));
}

MobileSkipZoneDimensions mobileSkipZoneDimensions(QSizeF size)
{
    return MobileSkipZoneDimensions{.bottomInset = kBandFraction * size.height(),
                                    .zoneWidth = kSkipZoneFraction * size.width(),
                                    .topInset = kBandFraction * size.height()};
}

std::optional<bool> mobileSkipZoneForTap(QPointF position, QSizeF size)
{
    if (!inBand(position, size))
        return std::nullopt;
    // At width 1000 a tap left of 350 goes back and one right of 650 goes forward; 350 and 650
    // themselves belong to neither.
    const double zoneWidth = mobileSkipZoneDimensions(size).zoneWidth;
    if (position.x() < zoneWidth)
        return false;
    if (position.x() > size.width() - zoneWidth)
        return true;
    return std::nullopt;
}

double mobileEdgeAdjustmentZoneWidth(QSizeF size)
{
    const double width = size.width();
    // Half the width is applied last, so it beats the minimum and the two zones cannot overlap.
    // Width 1000 gives 140, capped to 96; 400 gives 56; 300 gives 42, raised to 48; 80 gives 48,
    // cut to 40.
    return std::min(std::max(std::min(kEdgeZoneFraction * width, kEdgeZoneMax), kEdgeZoneMin), width / 2);
}

std::optional<MobileEdgeAdjustmentSide> mobileEdgeAdjustmentZoneForPosition(QPointF position, QSizeF size)
{
    if (!inBand(position, size))
        return std::nullopt;
    const double zoneWidth = mobileEdgeAdjustmentZoneWidth(size);
    if (position.x() < zoneWidth)
        return MobileEdgeAdjustmentSide::left;
    if (position.x() > size.width() - zoneWidth)
        return MobileEdgeAdjustmentSide::right;
    return std::nullopt;
}

// ---- two-finger tap -----------------------------------------------------------

TwoFingerTapTracker::TwoFingerTapTracker(Clock &clock, qint64 maxTapDuration, double slop)
    : m_clock(clock), m_maxTapDuration(maxTapDuration), m_slop(slop)
{}

void TwoFingerTapTracker::pointerDown(int pointer, QPointF position)
{
    m_touches.insert(pointer, TrackedTouch{.position = position, .downTime = m_clock.steadyMs()});
    // Reaching two touches starts a fresh candidate and drops an invalidation left from the time
    // before, such as a first finger that had moved.
    if (m_touches.size() == 2) {
        m_isCandidate = true;
        m_isInvalidated = false;
        qint64 earliest = m_clock.steadyMs();
        for (const TrackedTouch &touch : std::as_const(m_touches))
            earliest = std::min(earliest, touch.downTime);
        // Time runs from the earlier finger: downs at 0 and 250 ms with the last lift at 320 ms
        // exceed the default 300 and are no tap.
        m_chordStartedAt = earliest;
    } else if (m_touches.size() > 2) {
        m_isInvalidated = true;
    }
}

void TwoFingerTapTracker::_invalidateWhenMoved(int pointer, QPointF position)
{
    const auto touch = m_touches.constFind(pointer);
    // Measures the straight distance from the down position, not the path travelled.
    if (touch != m_touches.cend() && QLineF(touch->position, position).length() > m_slop)
        m_isInvalidated = true;
}

void TwoFingerTapTracker::pointerMove(int pointer, QPointF position)
{
    _invalidateWhenMoved(pointer, position);
}

bool TwoFingerTapTracker::pointerUp(int pointer, QPointF position)
{
    if (!m_touches.contains(pointer))
        return false;
    // Must precede the removal, which discards the down position this lift is measured against.
    _invalidateWhenMoved(pointer, position);
    m_touches.remove(pointer);
    // The first lift decides nothing. The candidate stays pending, which keeps `isChordActive`
    // true until the other finger is up.
    if (!m_touches.isEmpty())
        return false;
    const bool tapped = m_isCandidate && !m_isInvalidated && m_chordStartedAt
            && m_clock.steadyMs() - *m_chordStartedAt <= m_maxTapDuration;
    _clearCandidate();
    return tapped;
}

void TwoFingerTapTracker::pointerCancel(int pointer)
{
    m_touches.remove(pointer);
    // Losing one touch spoils the chord for the finger still down. With none left, the flag is
    // cleared again.
    m_isInvalidated = true;
    if (m_touches.isEmpty())
        _clearCandidate();
}

void TwoFingerTapTracker::_clearCandidate()
{
    m_chordStartedAt.reset();
    m_isCandidate = false;
    m_isInvalidated = false;
}

// ---- edge drag ----------------------------------------------------------------

MobileEdgeAdjustmentTracker::MobileEdgeAdjustmentTracker(double slop, double dominanceRatio)
    : m_slop(slop), m_dominanceRatio(dominanceRatio)
{}

MobileEdgeAdjustmentEvent MobileEdgeAdjustmentTracker::pointerDown(int pointer, QPointF position, QSizeF size)
{
    // Recorded even while blocked, because the block ends only when this set runs empty.
    m_activePointers.insert(pointer);
    if (m_blockedUntilRelease)
        return {};
    // Blocks even if no drag was being followed; a `cancelled` event results only if one was.
    if (m_activePointers.size() > 1)
        return _cancelTracking(true, false);
    if (m_trackedPointer)
        return {};
    const std::optional<MobileEdgeAdjustmentSide> zone = mobileEdgeAdjustmentZoneForPosition(position, size);
    // The finger stays in the active set but is not tracked, so sliding into an edge zone later
    // starts nothing.
    if (!zone)
        return {};
    m_trackedPointer = pointer;
    m_startPosition = position;
    m_surfaceSize = size;
    m_side = zone;
    m_activated = false;
    return eventOf(MobileEdgeAdjustmentEventType::candidate, zone);
}

MobileEdgeAdjustmentEvent MobileEdgeAdjustmentTracker::pointerMove(int pointer, QPointF position)
{
    if (m_trackedPointer != pointer || !m_startPosition || !m_surfaceSize || !m_side)
        return {};
    const double dx = std::abs(position.x() - m_startPosition->x());
    const double dy = std::abs(position.y() - m_startPosition->y());
    // Once activated, direction is no longer tested, so sideways drift does not end the drag.
    if (m_activated)
        return eventOf(MobileEdgeAdjustmentEventType::update, m_side, _deltaFraction(position));
    // With the defaults 18 and 1.5, a move of dx 20, dy 10 is horizontal and cancels, as 20 > 15.
    // With dx 20, dy 15 neither this test nor the next decides against it, and the tracker waits
    // for more movement.
    if (dx >= m_slop && dx > m_dominanceRatio * dy)
        return _cancelTracking(true, false);
    if (dy < m_slop)
        return {};
    // dx 10, dy 20 activates, as 20 > 15. The delta counts from the down position, so the first
    // one already includes the slop.
    if (dy > m_dominanceRatio * dx) {
        m_activated = true;
        return eventOf(MobileEdgeAdjustmentEventType::activated, m_side, _deltaFraction(position));
    }
    // Too diagonal to be either, such as dx 15, dy 18, where 18 does not exceed 22.5.
    return _cancelTracking(true, false);
}

MobileEdgeAdjustmentEvent MobileEdgeAdjustmentTracker::pointerUp(int pointer, QPointF position)
{
    m_activePointers.remove(pointer);
    if (m_activePointers.isEmpty())
        m_blockedUntilRelease = false;
    if (m_trackedPointer != pointer)
        return {};
    // Side, state and delta are read before the reset, which clears the start position and size
    // they depend on.
    const std::optional<MobileEdgeAdjustmentSide> side = m_side;
    const bool activated = m_activated;
    const double delta = activated ? _deltaFraction(position) : 0.0;
    _resetTracking(false);
    // A candidate lifted before activation ends without any closing event.
    if (!activated || !side)
        return {};
    return eventOf(MobileEdgeAdjustmentEventType::ended, side, delta);
}

MobileEdgeAdjustmentEvent MobileEdgeAdjustmentTracker::pointerCancel(int pointer)
{
    m_activePointers.remove(pointer);
    const bool othersDown = !m_activePointers.isEmpty();
    if (!othersDown)
        m_blockedUntilRelease = false;
    if (m_trackedPointer != pointer)
        return {};
    // Fingers still down keep tracking blocked until they lift.
    return _cancelTracking(othersDown, false);
}

MobileEdgeAdjustmentEvent MobileEdgeAdjustmentTracker::cancel()
{
    return _cancelTracking(false, true);
}

// Copies the state, resets, then sets the block, since a full reset would wipe it. The block needs
// a finger still down, as a release is what ends it.
MobileEdgeAdjustmentEvent MobileEdgeAdjustmentTracker::_cancelTracking(bool markBlocked, bool clearAll)
{
    const std::optional<MobileEdgeAdjustmentSide> side = m_side;
    const std::optional<int> tracked = m_trackedPointer;
    const bool activated = m_activated;
    _resetTracking(clearAll);
    if (markBlocked && !m_activePointers.isEmpty())
        m_blockedUntilRelease = true;
    // Makes a repeated cancel silent.
    if (!tracked)
        return {};
    return eventOf(MobileEdgeAdjustmentEventType::cancelled, side, 0.0, activated);
}

void MobileEdgeAdjustmentTracker::_resetTracking(bool clearAll)
{
    m_trackedPointer.reset();
    m_startPosition.reset();
    m_surfaceSize.reset();
    m_side.reset();
    m_activated = false;
    if (clearAll) {
        m_activePointers.clear();
        m_blockedUntilRelease = false;
    }
}

// Screen y grows downwards, so start minus current is positive for an upward drag. At height 1000
// the usable part is 700, and 350 pixels up give 0.5. The result is not clamped: a drag leaving
// the band can exceed 1. The floor of 1 prevents a division by zero for a surface without height.
double MobileEdgeAdjustmentTracker::_deltaFraction(QPointF position) const
{
    if (!m_startPosition || !m_surfaceSize)
        return 0.0;
    const double height = m_surfaceSize->height();
    const double usable = std::max(1.0, height - 2 * kBandFraction * height);
    return (m_startPosition->y() - position.y()) / usable;
}

} // namespace zorvan
