#pragma once

// Local calendar arithmetic on instants (milliseconds since the Unix epoch,
// UTC) for the IPTV guide and its neighbours. Pure and stateless.

#include <QString>
#include <QtGlobal>

namespace zorvan {

namespace i18n {
class Translations;
}

// The offset of local time from UTC, per instant, so that daylight-saving
// time is honoured at each instant on its own.
struct GuideTimeZone
{
    using OffsetFunction = qint64 (*)(qint64 instantMs);

    OffsetFunction offset;

    qint64 offsetMsAt(qint64 instantMs) const { return offset(instantMs); }

    // The platform's local time zone (the TZ environment on this system).
    static qint64 localOffsetMs(qint64 instantMs);
};

// The zone every IPTV screen uses.
inline constexpr GuideTimeZone kGuideLocalZone{&GuideTimeZone::localOffsetMs};

// An instant seen in local time: whole local days since 1970-01-01 (floored,
// negative before 1970) and the milliseconds since local midnight.
struct GuideLocalTime
{
    static constexpr qint64 dayMs = 86'400'000;
    static constexpr qint64 minuteMs = 60'000;

    qint64 day = 0;
    qint64 msOfDay = 0;

    GuideLocalTime() = default;
    explicit GuideLocalTime(qint64 instantMs, const GuideTimeZone &zone = kGuideLocalZone);

    int hour() const { return int(msOfDay / 3'600'000); }
    int minute() const { return int((msOfDay / minuteMs) % 60); }
    // 0 = Sunday .. 6 = Saturday (1970-01-01 was a Thursday).
    int weekday() const;

    bool operator==(const GuideLocalTime &) const = default;
    // "GuideLocalTime(day 20000, 21:05)", for logs.
    QString toString() const;
};
size_t qHash(const GuideLocalTime &value, size_t seed = 0);

namespace GuideTime {
// The local day of `instantMs` minus that of `nowMs`, never below 0.
qint64 dayOffsetOf(qint64 instantMs, qint64 nowMs, const GuideTimeZone &zone = kGuideLocalZone);
// "Sunday" .. "Saturday" for a local day number, in `texts`.
QString weekdayName(const i18n::Translations &texts, qint64 day);
} // namespace GuideTime

} // namespace zorvan
