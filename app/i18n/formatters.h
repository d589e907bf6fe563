#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Shared text formats of the screens: durations, clock times, dates, playback
// rates, sync offsets, ratings, season and episode labels. Language-dependent
// words and date patterns follow the locale of the texts passed in (the
// context's current texts).
namespace zorvan {

namespace i18n {
class Translations;
}

using std::chrono::milliseconds;

// Decimal text of n left-padded with "0" to `width` characters.
QString padNumber(qint64 n, int width);
// The texts joined with " · ".
QString toBulletedString(const QStringList &texts);
// "S1 E5"; none when either number is missing.
std::optional<QString> formatSeasonEpisodeLabel(std::optional<int> season, std::optional<int> episode);
// Whole numbers as integers, others with one decimal (7.25 gives 7.3).
QString formatRating(double value);
// "59:59", "1:00:05", "-1:30".
QString formatDurationTimestamp(milliseconds duration);
// Abbreviated words down to minutes: "1h 5min", "0min", "1w 1d 2h"; not
// abbreviated, the locale's wide unit words: "1 hour, 30 minutes", "0 minutes".
QString formatDurationTextual(const i18n::Translations &texts, qint64 ms, bool abbreviated = true);
// Abbreviated words down to seconds.
QString formatDurationWithSeconds(const i18n::Translations &texts, milliseconds duration);
// How a time left is brought to whole minutes for "{minutes} min left".
enum class MinutesLeftRounding { nearest, up, down };
// "{minutes} min left" for `remainingMs` left, the minutes rounded as asked
// and kept within 1 to 1440: while anything is left it never reads "0 min left".
QString formatMinutesLeft(const i18n::Translations &texts, qint64 remainingMs, MinutesLeftRounding rounding);
// Whether `locale` writes times of day on the 24-hour clock: its short time
// format has no day-period mark ("HH:mm" in German and in the C locale, not
// "h:mm AP" in US English).
bool uses24HourClock(const QLocale &locale);
// The platform's hour cycle (the system locale's), which every screen's
// times of day follow: the player's, the guides', the clocks'.
bool platformUses24HourClock();
// The time of day in the locale: 24-hour when use24h, else the locale's hour cycle.
QString formatClockTime(const i18n::Translations &texts, const QDateTime &time, bool use24h);
// The clock time at which playback ends: now + remaining / rate.
QString formatFinishTime(const i18n::Translations &texts, milliseconds remaining, bool use24h, double playbackRate);
// The date of an ISO-8601 text in the locale ("May 1, 2024"); the input when it does not parse.
QString formatAbbreviatedDate(const i18n::Translations &texts, const QString &isoText);
// The same with the month written out ("May 1, 2024" / "1. Mai 2024").
QString formatFullDate(const i18n::Translations &texts, const QString &isoText);
// "Today", "Tomorrow" or the abbreviated weekday of the date.
QString formatRelativeDayLabel(const i18n::Translations &texts, const QDateTime &date,
                               const std::optional<QDateTime> &now = std::nullopt);
// The full weekday name of the date in the locale ("Wednesday").
QString formatWeekdayName(const i18n::Translations &texts, const QDateTime &date);
// "1.5x", "1x", "0.75x"; the localized "Normal" near 1 when normalAtOne.
QString formatPlaybackRate(const i18n::Translations &texts, double rate, bool normalAtOne = false);
// "+250ms", "-12.3s".
QString formatSyncOffset(const i18n::Translations &texts, double milliseconds);

// Fixed-point text with exactly `decimals` digits after the point, the exact
// binary value rounded half away from zero (2.25 with one decimal gives 2.3).
QString toStringAsFixed(double value, int decimals);

// Sizes, bit rates and transfer speeds.
class ByteFormatter
{
public:
    ByteFormatter() = delete;

    // "1023 B", "1.5 KB", "12.3 MB", "1.00 GB"; `decimals` overrides the
    // default of 1 (KB, MB) or 2 (GB).
    static QString formatBytes(qint64 bytes, std::optional<int> decimals = std::nullopt);
    // "999 kbps", "15.5 Mbps".
    static QString formatBitrate(qint64 kbps);
    // "1024 B/s", "1.5 KB/s", "1.0 MB/s".
    static QString formatSpeed(double bytesPerSecond);
};

} // namespace zorvan
