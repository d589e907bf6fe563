/*
 * Converts between time and points on the guide's axis. The constructor turns a scroll offset into
 * a window of instants, which place() uses to pick a row's programmes before it works out their
 * pills in points. The static functions compute scroll offsets and keep them from going below the
 * axis start. The scale is a divisor in the constructor, so it must not be zero.
 */
#include "app/iptv/ui/guide/guide_row_layout.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

using namespace GuideGeometry;

GuideRowLayout::GuideRowLayout(qint64 originMs, double offset, double pointsPerMinute, double viewport)
    : m_origin(originMs),
      m_offset(offset),
      m_scale(pointsPerMinute),
      m_left(originMs + std::llround(offset / pointsPerMinute * double(kMinuteMs))),
      m_window(std::llround(viewport / pointsPerMinute * double(kMinuteMs))),
      m_viewport(viewport)
{}

QList<GuidePill> GuideRowLayout::place(const QList<Programme> &programmes) const
{
    QList<GuidePill> pills;
    const qint64 from = m_left - kEdgeMarginMs;
    const qint64 to = rightEdgeMs() + kEdgeMarginMs;
    for (qsizetype i = 0; i < programmes.size(); ++i) {
        const Programme &p = programmes.at(i);
        if (p.endMs <= from)
            continue;
        if (p.startMs >= to)
            break; // the rest start later still
        const qint64 start = std::max(p.startMs, m_origin);
        double width = double(p.endMs - start) / double(kMinuteMs) * m_scale - kPillGap;
        if (width <= 0)
            continue;
        double x = double(start - m_origin) / double(kMinuteMs) * m_scale - m_offset;
        // Only the left side is cut; a pill may run past the right edge. At 4 points a minute and
        // offset 250, a programme from minute 30 to 90 has x = -130 and width 236, which becomes x
        // = 0 and width 106.
        if (x < 0) {
            width += x;
            x = 0;
            if (width <= 0)
                continue;
        }
        pills.append(GuidePill{int(i), x, width});
    }
    if (pills.isEmpty())
        pills.append(GuidePill{-1, 0, m_viewport});
    return pills;
}

qint64 GuideRowLayout::originOf(qint64 nowMs)
{
    // The remainder takes the sign of nowMs, so an instant before the epoch needs the shift to
    // round down: -1 gives -1,800,000, not 0.
    qint64 rest = nowMs % kHalfHourMs;
    if (rest < 0)
        rest += kHalfHourMs;
    return nowMs - rest;
}

double GuideRowLayout::maxOffset(double pointsPerMinute, double viewport)
{
    return std::max(0.0, axisWidth(pointsPerMinute) - viewport);
}

double GuideRowLayout::xOf(qint64 instantMs, qint64 originMs, double pointsPerMinute, double offset)
{
    return double(instantMs - originMs) / double(kMinuteMs) * pointsPerMinute - offset;
}

double GuideRowLayout::offsetAfterOriginMove(double offset, qint64 oldOriginMs, qint64 newOriginMs,
                                             double pointsPerMinute)
{
    return std::max(0.0, offset - double(newOriginMs - oldOriginMs) / double(kMinuteMs) * pointsPerMinute);
}

double GuideRowLayout::offsetForDayJump(qint64 leftEdgeMs, int days, qint64 originMs, double pointsPerMinute,
                                        double maxOffset)
{
    // From one hour after the origin, three days on would be hour 73; the clamp makes it hour 70,
    // or 16,800 points at 4 a minute, before maxOffset applies.
    const qint64 target = std::clamp(leftEdgeMs + qint64(days) * kDayMs, originMs, originMs + kLatestLeftEdgeMs);
    return std::clamp(double(target - originMs) / double(kMinuteMs) * pointsPerMinute, 0.0, maxOffset);
}

double GuideRowLayout::offsetToReveal(double startX, double width, double offset, double viewport, double maxOffset)
{
    // A pill wider than the viewport counts as exactly viewport wide, so revealing it from the
    // left puts its start at the left edge.
    const double shown = std::min(width, viewport);
    double target = offset;
    if (startX < offset)
        target = startX;
    else if (startX + shown > offset + viewport)
        target = startX + shown - viewport;
    return std::clamp(target, 0.0, std::max(0.0, maxOffset));
}

} // namespace zorvan
