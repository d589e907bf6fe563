/*
 * Places programmes on the guide's horizontal time axis and moves the six-hour window that axis
 * shows. The free functions turn start and end seconds into pixel spans, then decide which spans a
 * scrolled view needs and how far their text shifts. The window's moves end by storing a new start
 * and an end derived from it, so the two stay six hours apart, and by settling whether the window
 * follows the present.
 */
#include "app/live_tv/screens/tabs/guide_window.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"

#include <algorithm>

namespace zorvan {

namespace guide_geometry {

std::optional<BlockSpan> blockSpan(std::optional<qint64> beginsAt, std::optional<qint64> endsAt, qint64 windowStart,
                                   qint64 windowEnd)
{
    // A missing start or end means the window's own edge. With a window of 0 to 21600, a programme
    // from -600 to 1800 is cut to 0 to 1800 and gets left 0, width 180.
    const qint64 start = std::clamp(beginsAt.value_or(windowStart), windowStart, windowEnd);
    const qint64 end = std::clamp(endsAt.value_or(windowEnd), windowStart, windowEnd);
    if (start >= end)
        return std::nullopt;
    const double perSecond = pixelsPerMinute / 60.0;
    // The minimum applies to the width alone: 30 seconds would be 3 pixels and become 6, so a
    // short block can reach over the start of the next one.
    return BlockSpan{double(start - windowStart) * perSecond,
                     std::max(double(end - start) * perSecond, minimumBlockWidth)};
}

bool blockIsBuilt(const BlockSpan &span, double offset, double viewWidth)
{
    return !(span.left + span.width < std::max(offset - cullMargin, 0.0)
             || span.left > offset + viewWidth + cullMargin);
}

double blockTextInset(const BlockSpan &span, double offset, double gap)
{
    // The inset stops 32 pixels plus the gap before the block's end: a 180 pixel block scrolled
    // 160 past its start gets 146. The inner max keeps the upper bound from falling below 0, which
    // clamp requires.
    return std::clamp(offset - span.left, 0.0, std::max(span.width - gap - 32, 0.0));
}

} // namespace guide_geometry

void GuideTimeWindow::initTimeRange(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const QTime time = local.time();
    // At 20:47 this gives 20:30, and the window then runs from 19:30 to 01:30.
    QDateTime start(local.date(), QTime(time.hour(), time.minute() >= 30 ? 30 : 0));
    start = start.addSecs(-3600);
    m_start = start;
    m_end = start.addSecs(windowSecs);
    m_followsNow = true;
}

void GuideTimeWindow::setRange(QDateTime start, const QDateTime &now)
{
    m_start = std::move(start);
    // Computed from the member, since the parameter has been moved from.
    m_end = m_start.addSecs(windowSecs);
    m_followsNow = nowInWindow(now);
}

void GuideTimeWindow::shiftTimeRange(int hours, const QDateTime &now)
{
    setRange(m_start.addSecs(qint64(hours) * 3600), now);
}

void GuideTimeWindow::applyDay(QDate date, const QDateTime &now)
{
    const QTime time = m_start.toLocalTime().time();
    setRange(QDateTime(date, QTime(time.hour(), time.minute())), now);
}

void GuideTimeWindow::applyTimeSlot(QDate day, int hour, const QDateTime &now)
{
    setRange(QDateTime(day, QTime(hour, 0)), now);
}

double GuideTimeWindow::xForTime(const QDateTime &time) const
{
    const qint64 minutes = (time.toMSecsSinceEpoch() - m_start.toMSecsSinceEpoch()) / 60000;
    return double(minutes) * guide_geometry::pixelsPerMinute;
}

double GuideTimeWindow::xForEpochSeconds(double seconds) const
{
    // The same scale as xForTime but with fractions kept: 90 seconds give 9 pixels here and 6
    // there.
    return (seconds - double(startSecs())) / 1800.0 * 180.0;
}

std::optional<double> GuideTimeWindow::nowLineX(const QDateTime &now, double offset) const
{
    if (now < m_start || now > m_end)
        return std::nullopt;
    // Scrolling can push the line under the channel column, where it is not drawn.
    const double x = xForTime(now) + guide_geometry::channelColumnWidth - offset;
    if (x < guide_geometry::channelColumnWidth)
        return std::nullopt;
    return x;
}

QString GuideTimeWindow::dayLabel(const i18n::Translations &texts, QDate date, const QDateTime &now)
{
    // Calendar dates, not midnight plus 24 hours: the day after a 23- or
    // 25-hour day is still tomorrow.
    const QDate today = now.toLocalTime().date();
    if (date == today)
        return texts.liveTv()->today();
    if (date == today.addDays(1))
        return texts.liveTv()->tomorrow();
    // Noon serves only to carry the date; midnight can be missing on a day when the clocks change.
    return formatWeekdayName(texts, QDateTime(date, QTime(12, 0)));
}

QList<GuideTimeSlot> GuideTimeWindow::timeSlots(const i18n::Translations &texts)
{
    const auto *t = texts.liveTv();
    return {{t->midnight(), 0}, {t->overnight(), 2}, {t->morning(), 6},
            {t->daytime(), 12}, {t->evening(), 18},  {t->lateNight(), 22}};
}

} // namespace zorvan
