/*
 * Turns an XMLTV date-time text into UTC epoch milliseconds. The parser measures the leading run
 * of digits, reads a signed zone behind it if there is one, then cuts the date and time fields out
 * of the digits by position and checks their ranges. The zone offset is subtracted last, since the
 * fields are local to that zone.
 */
#include "app/iptv/core/xmltv/xmltv_time.h"

#include "app/utils/civil_date.h"

namespace zorvan {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Does no checking of its own: the caller must have counted enough digits first.
int number(QStringView digits, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + (digits[i].unicode() - u'0');
    return value;
}

} // namespace

std::optional<qint64> XmltvTime::parse(QStringView input)
{
    const QStringView text = input.trimmed();
    qsizetype digitCount = 0;
    while (digitCount < text.size() && isDigit(text[digitCount]))
        ++digitCount;
    // Twelve digits reach down to the minutes.
    if (digitCount < 12)
        return std::nullopt;

    qint64 offsetSeconds = 0;
    const QStringView zone = text.mid(digitCount).trimmed();
    if (!zone.isEmpty() && (zone[0] == u'+' || zone[0] == u'-')) {
        int zoneDigits[4] = {};
        int zoneCount = 0;
        for (qsizetype i = 1; i < zone.size(); ++i) {
            if (zone[i] == u':')
                continue;
            if (!isDigit(zone[i]))
                break;
            if (zoneCount == 4)
                return std::nullopt; // more than hours and minutes
            zoneDigits[zoneCount++] = zone[i].unicode() - u'0';
        }
        if (zoneCount != 2 && zoneCount != 4)
            return std::nullopt;
        const int zoneHours = zoneDigits[0] * 10 + zoneDigits[1];
        const int zoneMinutes = zoneCount == 4 ? zoneDigits[2] * 10 + zoneDigits[3] : 0;
        offsetSeconds = qint64(zoneHours) * 3600 + qint64(zoneMinutes) * 60;
        if (offsetSeconds > 64800)
            return std::nullopt;
        if (zone[0] == u'-')
            offsetSeconds = -offsetSeconds;
    }

    const int year = number(text, 0, 4);
    const int month = number(text, 4, 2);
    const int day = number(text, 6, 2);
    const int hour = number(text, 8, 2);
    const int minute = number(text, 10, 2);
    // A thirteenth digit alone is ignored and the seconds stay 0.
    const int second = digitCount >= 14 ? number(text, 12, 2) : 0;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // "202401011200 +0200" is 12:00 local time; taking off 7200 seconds gives 10:00 UTC.
    const qint64 seconds =
            daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
    return (seconds - offsetSeconds) * 1000;
}

} // namespace zorvan
