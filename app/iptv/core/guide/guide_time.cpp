/*
 * Splits an instant into a local day number and the milliseconds of that day, and derives weekdays
 * and day distances from the split. The zone's offset is added first and the result is then
 * treated as plain calendar time.
 */
#include "app/iptv/core/guide/guide_time.h"

#include "app/i18n/translations.h"
#include <QDateTime>
#include <QHashFunctions>

#include <array>

namespace zorvan {

namespace {

// C++ division truncates towards zero, so a negative inexact quotient is lowered by one: -1 ms
// gives day -1, not 0.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

QString twoDigitsOf(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

qint64 GuideTimeZone::localOffsetMs(qint64 instantMs)
{
    // offsetFromUtc is in seconds; callers add the result to milliseconds.
    return qint64(QDateTime::fromMSecsSinceEpoch(instantMs, Qt::LocalTime).offsetFromUtc()) * 1000;
}

GuideLocalTime::GuideLocalTime(qint64 instantMs, const GuideTimeZone &zone)
{
    const qint64 local = instantMs + zone.offsetMsAt(instantMs);
    day = floorDiv(local, dayMs);
    // Because `day` is floored, this stays within 0..dayMs - 1 even before 1970: local -1 becomes
    // 86,399,999, which reads as 23:59.
    msOfDay = local - day * dayMs;
}

int GuideLocalTime::weekday() const
{
    // Day 0 gives 4, Thursday. The remainder can be negative: day -5 gives -1, lifted to 6,
    // Saturday.
    const qint64 index = (day + 4) % 7;
    return int(index < 0 ? index + 7 : index);
}

QString GuideLocalTime::toString() const
{
    return QStringLiteral("GuideLocalTime(day %1, %2:%3)").arg(day).arg(twoDigitsOf(hour()), twoDigitsOf(minute()));
}

size_t qHash(const GuideLocalTime &value, size_t seed)
{
    return qHashMulti(seed, value.day, value.msOfDay);
}

qint64 GuideTime::dayOffsetOf(qint64 instantMs, qint64 nowMs, const GuideTimeZone &zone)
{
    // Counts local midnights crossed, not spans of 24 hours: from 23:30 to 00:15 is 1.
    return std::max<qint64>(0, GuideLocalTime(instantMs, zone).day - GuideLocalTime(nowMs, zone).day);
}

QString GuideTime::weekdayName(const i18n::Translations &texts, qint64 day)
{
    const i18n::TranslationsIptv &t = *texts.iptv();
    // Only `day` is set, as weekday() reads nothing else.
    GuideLocalTime local;
    local.day = day;
    switch (local.weekday()) {
    case 0:
        return t.sunday();
    case 1:
        return t.monday();
    case 2:
        return t.tuesday();
    case 3:
        return t.wednesday();
    case 4:
        return t.thursday();
    case 5:
        return t.friday();
    default:
        return t.saturday();
    }
}

} // namespace zorvan
