#include "app/iptv/core/guide/guide_copy.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

constexpr qint64 halfDayMs = 43'200'000;

const QString &separator()
{
    static const QString text = QStringLiteral(" · ");
    return text;
}

QString dayWordOf(qint64 startMs, qint64 nowMs)
{
    const qint64 startDay = GuideLocalTime(startMs).day;
    const qint64 nowDay = GuideLocalTime(nowMs).day;
    if (startDay == nowDay)
        return QStringLiteral("Today");
    if (startDay == nowDay + 1)
        return QStringLiteral("Tomorrow");
    return GuideTime::weekdayName(startDay);
}

} // namespace

QString GuideCopy::twoDigits(qint64 value)
{
    return value > 9 ? QString::number(value) : QStringLiteral("0") + QString::number(value);
}

QString GuideCopy::duration(qint64 minutes)
{
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours == 0)
        return QString::number(rest) + QStringLiteral("m");
    if (rest == 0)
        return QString::number(hours) + QStringLiteral("h");
    return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

qint64 GuideCopy::minutesUntil(qint64 laterMs, qint64 earlierMs)
{
    const qint64 gap = std::max<qint64>(0, laterMs - earlierMs);
    return std::max<qint64>(1, (gap + GuideLocalTime::minuteMs - 1) / GuideLocalTime::minuteMs);
}

QString GuideCopy::clock(qint64 instantMs, bool use24Hour)
{
    const GuideLocalTime local(instantMs);
    const QString minutes = twoDigits(local.minute());
    if (use24Hour)
        return twoDigits(local.hour()) + QLatin1Char(':') + minutes;
    return QString::number((local.hour() + 11) % 12 + 1) + QLatin1Char(':') + minutes;
}

QString GuideCopy::meridiem(qint64 instantMs)
{
    return GuideLocalTime(instantMs).hour() > 11 ? QStringLiteral("PM") : QStringLiteral("AM");
}

QString GuideCopy::timeOfDay(qint64 instantMs, bool use24Hour)
{
    if (use24Hour)
        return clock(instantMs, true);
    return clock(instantMs, false) + QLatin1Char(' ') + meridiem(instantMs);
}

std::optional<QString> GuideCopy::numberOf(const Channel &channel)
{
    if (channel.number < 1)
        return std::nullopt;
    return QString::number(channel.number);
}

std::optional<QString> GuideCopy::next(const std::optional<Programme> &programme, bool use24Hour)
{
    if (!programme)
        return std::nullopt;
    return QStringLiteral("Next ") + clock(programme->startMs, use24Hour) + separator() + programme->title;
}

QString GuideCopy::timeRange(qint64 startMs, qint64 endMs, bool use24Hour)
{
    static const QString dash = QStringLiteral(" – ");
    if (use24Hour)
        return clock(startMs, true) + dash + clock(endMs, true);
    const bool sameHalf = meridiem(startMs) == meridiem(endMs) && endMs - startMs < halfDayMs;
    const QString start = sameHalf ? clock(startMs, false) : timeOfDay(startMs, false);
    return start + dash + timeOfDay(endMs, false);
}

QString GuideCopy::remaining(qint64 endMs, qint64 nowMs)
{
    return duration(minutesUntil(endMs, nowMs)) + QStringLiteral(" left");
}

QString GuideCopy::startsIn(qint64 startMs, qint64 nowMs, bool use24Hour)
{
    const qint64 minutes = minutesUntil(startMs, nowMs);
    if (minutes < 60)
        return QStringLiteral("Starts in %1 min").arg(minutes);
    if (minutes < 360)
        return QStringLiteral("Starts in ") + duration(minutes);
    return dayWordOf(startMs, nowMs) + QLatin1Char(' ') + timeOfDay(startMs, use24Hour);
}

QString GuideCopy::heroTiming(const Programme &programme, qint64 nowMs, bool use24Hour)
{
    const QString range = timeRange(programme.startMs, programme.endMs, use24Hour);
    if (nowMs >= programme.endMs)
        return range;
    if (programme.startMs <= nowMs)
        return range + separator() + remaining(programme.endMs, nowMs);
    return range + separator() + startsIn(programme.startMs, nowMs, use24Hour);
}

QString GuideCopy::dayLabel(qint64 dayOffset, qint64 instantMs)
{
    if (dayOffset < 1)
        return QStringLiteral("Today");
    if (dayOffset == 1)
        return QStringLiteral("Tomorrow");
    return GuideTime::weekdayName(GuideLocalTime(instantMs).day);
}

QString GuideCopy::detailsTiming(const Programme &programme, qint64 nowMs, bool use24Hour)
{
    QStringList parts{dayLabel(GuideTime::dayOffsetOf(programme.startMs, nowMs), programme.startMs),
                      timeRange(programme.startMs, programme.endMs, use24Hour)};
    const bool airing = programme.startMs <= nowMs && nowMs < programme.endMs;
    if (airing)
        parts << remaining(programme.endMs, nowMs);
    else if (programme.startMs > nowMs && programme.startMs - nowMs < soonMs)
        parts << startsIn(programme.startMs, nowMs, use24Hour);
    return parts.join(separator());
}

QString GuideCopy::searchStarts(qint64 startMs, qint64 nowMs, bool use24Hour)
{
    const QString time = timeOfDay(startMs, use24Hour);
    if (startMs <= nowMs)
        return QStringLiteral("Started ") + time;
    const qint64 minutes = minutesUntil(startMs, nowMs);
    const QString when =
            minutes < 60 ? QStringLiteral("in %1 min").arg(minutes) : QStringLiteral("in ") + duration(minutes);
    return QStringLiteral("Starts ") + time + separator() + when;
}

QString GuideCopy::eyebrow(const Channel &channel)
{
    const std::optional<QString> number = numberOf(channel);
    return (number ? channel.name + separator() + *number : channel.name).toUpper();
}

QString GuideCopy::behindLive(double secondsBehind)
{
    const double rounded = std::round(secondsBehind);
    if (!(rounded >= 1))
        return QStringLiteral("LIVE");
    const qint64 seconds = qint64(std::min(rounded, 9.0e15));
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const qint64 rest = seconds % 60;
    if (hours == 0)
        return QStringLiteral("-%1:%2").arg(minutes).arg(twoDigits(rest));
    return QStringLiteral("-%1:%2:%3").arg(hours).arg(twoDigits(minutes), twoDigits(rest));
}

QString GuideCopy::reconnecting(int attempt)
{
    return QStringLiteral("Reconnecting… (%1/%2)")
            .arg(std::clamp(attempt, 1, reconnectAttempts))
            .arg(reconnectAttempts);
}

} // namespace zorvan
