#pragma once

// Where the programme guide puts things: the time axis, the visible window
// of a horizontal offset, and the pills of one channel row in that window.
// Pure arithmetic in points and epoch milliseconds; no state, no rendering.

#include "app/iptv/core/models/iptv_models.h"

#include <QList>
#include <QtGlobal>

namespace zorvan {

namespace GuideGeometry {
inline constexpr qint64 kMinuteMs = 60'000;
inline constexpr qint64 kHalfHourMs = 1'800'000;
inline constexpr qint64 kDayMs = 86'400'000;
// The axis runs 72 hours from its origin; the day picker stops 2 hours short.
inline constexpr qint64 kAxisMinutes = 4320;
inline constexpr qint64 kWindowMs = 259'200'000;
inline constexpr qint64 kLatestLeftEdgeMs = 252'000'000;
// Programmes within a minute of the visible window still get a pill.
inline constexpr qint64 kEdgeMarginMs = 60'000;

inline constexpr double kSideMargin = 16;
inline constexpr double kChannelColumn = 112;
inline constexpr double kColumnGap = 4;
// The strip's left edge from the screen's left edge, and what the strip
// leaves of the width (both side margins, the column and its gap).
inline constexpr double kStripLeft = kSideMargin + kChannelColumn + kColumnGap;
inline constexpr double kStripInset = kStripLeft + kSideMargin;
inline constexpr double kRowHeight = 64;
inline constexpr double kRowPitch = 72;
inline constexpr double kPillGap = 4;
} // namespace GuideGeometry

// One pill of a row: the index of its programme in the row's list (-1 for the
// placeholder that fills a row without a pill), its left edge in the visible
// strip and its width, in points.
struct GuidePill
{
    int programme = -1;
    double x = 0;
    double width = 0;

    bool isPlaceholder() const { return programme < 0; }
    bool operator==(const GuidePill &) const = default;
};

// The visible part of the time axis at a horizontal offset.
class GuideRowLayout
{
public:
    GuideRowLayout(qint64 originMs, double offset, double pointsPerMinute, double viewport);

    qint64 leftEdgeMs() const { return m_left; }
    qint64 windowMs() const { return m_window; }
    qint64 rightEdgeMs() const { return m_left + m_window; }

    // The pills of a row whose programmes ascend by start: every programme
    // that reaches into the window (with a minute's margin), drawn from the
    // axis origin at the earliest and cut at the strip's left edge, less the
    // gap after it; the placeholder alone when none is left.
    QList<GuidePill> place(const QList<Programme> &programmes) const;

    // The start of the axis for a present: the half hour it falls in.
    static qint64 originOf(qint64 nowMs);
    static double axisWidth(double pointsPerMinute) { return double(GuideGeometry::kAxisMinutes) * pointsPerMinute; }
    static double maxOffset(double pointsPerMinute, double viewport);
    // Points from the strip's left edge to an instant, at an offset.
    static double xOf(qint64 instantMs, qint64 originMs, double pointsPerMinute, double offset);
    // The offset that keeps the same instant at the left edge when the
    // origin moves on (the axis start when it had been within the dropped part).
    static double offsetAfterOriginMove(double offset, qint64 oldOriginMs, qint64 newOriginMs, double pointsPerMinute);
    // The offset that shows the same time of day `days` later (or earlier),
    // kept between the axis start and its last reachable left edge, and
    // within the scroll range.
    static double offsetForDayJump(qint64 leftEdgeMs, int days, qint64 originMs, double pointsPerMinute,
                                   double maxOffset);

    // The offset that shows the start of a pill at `startX` on the axis (and
    // as much of its `width` as the viewport holds); `offset` itself when it
    // shows them already.
    static double offsetToReveal(double startX, double width, double offset, double viewport, double maxOffset);

private:
    qint64 m_origin;
    double m_offset;
    double m_scale;
    qint64 m_left;
    qint64 m_window;
    double m_viewport;
};

} // namespace zorvan
