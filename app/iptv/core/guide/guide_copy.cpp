/*
 * Builds the IPTV screens' time and channel texts from a few shared pieces. Instants become local
 * clock times through GuideLocalTime, gaps become whole minutes through minutesUntil, and duration
 * words those minutes. The longer lines, such as heroTiming and detailsTiming, join these pieces
 * with a middle dot. Nothing here reads the current time or keeps state between calls, so a screen
 * that wants a countdown to move must call again with a newer `nowMs`.
 */
#include "app/iptv/core/guide/guide_copy.h"

#include "app/i18n/translations.h"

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

// Compares local day numbers, not elapsed hours: at 23:00, a start at 06:00 is already tomorrow.
// Days other than today and tomorrow get the bare weekday name.
QString dayWordOf(const i18n::Translations &texts, qint64 startMs, qint64 nowMs)
{
    const qint64 startDay = GuideLocalTime(startMs).day;
    const qint64 nowDay = GuideLocalTime(nowMs).day;
    if (startDay == nowDay)
        return texts.liveTv()->today();
    if (startDay == nowDay + 1)
        return texts.liveTv()->tomorrow();
    return GuideTime::weekdayName(texts, startDay);
}

} // namespace

QString GuideCopy::twoDigits(qint64 value)
{
    return value > 9 ? QString::number(value) : QStringLiteral("0") + QString::number(value);
}

// Drops the part that is zero: 45 gives minutes only, 120 gives hours only, and 125 gives 2 hours
// and 5 minutes. Zero falls in the minutes-only case.
QString GuideCopy::duration(const i18n::Translations &texts, qint64 minutes)
{
    const i18n::TranslationsIptv &t = *texts.iptv();
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours == 0)
        return t.durationMinutes({.n = rest});
    if (rest == 0)
        return t.durationHours({.n = hours});
    return t.durationHoursMinutes({.hours = hours, .minutes = rest});
}

// Adding one millisecond less than a minute before dividing rounds up: a gap of 60,001 ms gives 2,
// while exactly 60,000 gives 1. A gap of zero, or a `laterMs` already past, also gives 1, so
// countdowns do not show 0 minutes.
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
    // Maps hours 0..23 to 12, 1..11, 12, 1..11: hour 0 gives 11 % 12 + 1 = 12, and hour 13 gives
    // 24 % 12 + 1 = 1. The hour is not padded, unlike in the 24-hour form.
    return QString::number((local.hour() + 11) % 12 + 1) + QLatin1Char(':') + minutes;
}

QString GuideCopy::meridiem(const i18n::Translations &texts, qint64 instantMs)
{
    return GuideLocalTime(instantMs).hour() > 11 ? texts.iptv()->pm() : texts.iptv()->am();
}

QString GuideCopy::timeOfDay(const i18n::Translations &texts, qint64 instantMs, bool use24Hour)
{
    if (use24Hour)
        return clock(instantMs, true);
    return clock(instantMs, false) + QLatin1Char(' ') + meridiem(texts, instantMs);
}

// Numbers below 1 count as no number, so eyebrow then shows the name alone.
std::optional<QString> GuideCopy::numberOf(const Channel &channel)
{
    if (channel.number < 1)
        return std::nullopt;
    return QString::number(channel.number);
}

std::optional<QString> GuideCopy::next(const i18n::Translations &texts, const std::optional<Programme> &programme,
                                       bool use24Hour)
{
    if (!programme)
        return std::nullopt;
    return texts.iptv()->nextProgramme(
            {.time = timeOfDay(texts, programme->startMs, use24Hour), .title = programme->title});
}

QString GuideCopy::timeRange(const i18n::Translations &texts, qint64 startMs, qint64 endMs, bool use24Hour)
{
    static const QString dash = QStringLiteral(" – ");
    if (use24Hour)
        return clock(startMs, true) + dash + clock(endMs, true);
    // The start may drop its AM or PM only if the end's also holds for it. Equal halves are not
    // enough: 8:00 AM to 9:00 AM the next day are both AM but 25 hours apart, so both keep theirs.
    const bool sameHalf = meridiem(texts, startMs) == meridiem(texts, endMs) && endMs - startMs < halfDayMs;
    const QString start = sameHalf ? clock(startMs, false) : timeOfDay(texts, startMs, false);
    return start + dash + timeOfDay(texts, endMs, false);
}

QString GuideCopy::remaining(const i18n::Translations &texts, qint64 endMs, qint64 nowMs)
{
    return texts.iptv()->timeLeft({.duration = duration(texts, minutesUntil(endMs, nowMs))});
}

// The wording depends on the rounded-up minutes: 59 gives a minute count, 60 to 359 a duration,
// and from 360 on the day and time of day, since a long countdown says less than a clock time.
QString GuideCopy::startsIn(const i18n::Translations &texts, qint64 startMs, qint64 nowMs, bool use24Hour)
{
    const qint64 minutes = minutesUntil(startMs, nowMs);
    if (minutes < 60)
        return texts.iptv()->startsInMinutes({.n = minutes});
    if (minutes < 360)
        return texts.iptv()->startsIn({.duration = duration(texts, minutes)});
    return dayWordOf(texts, startMs, nowMs) + QLatin1Char(' ') + timeOfDay(texts, startMs, use24Hour);
}

// The end is exclusive and the start inclusive: at exactly `endMs` only the range remains, and at
// exactly `startMs` the programme counts as running and shows the time left.
QString GuideCopy::heroTiming(const i18n::Translations &texts, const Programme &programme, qint64 nowMs, bool use24Hour)
{
    const QString range = timeRange(texts, programme.startMs, programme.endMs, use24Hour);
    if (nowMs >= programme.endMs)
        return range;
    if (programme.startMs <= nowMs)
        return range + separator() + remaining(texts, programme.endMs, nowMs);
    return range + separator() + startsIn(texts, programme.startMs, nowMs, use24Hour);
}

// `dayOffset` is the caller's count of local days ahead; `instantMs` matters only from 2 on, where
// it supplies the weekday.
QString GuideCopy::dayLabel(const i18n::Translations &texts, qint64 dayOffset, qint64 instantMs)
{
    if (dayOffset < 1)
        return texts.liveTv()->today();
    if (dayOffset == 1)
        return texts.liveTv()->tomorrow();
    return GuideTime::weekdayName(texts, GuideLocalTime(instantMs).day);
}

QString GuideCopy::detailsTiming(const i18n::Translations &texts, const Programme &programme, qint64 nowMs,
                                 bool use24Hour)
{
    // dayOffsetOf does not go below 0, so a programme that began at 23:00 yesterday and is still
    // running after midnight is labelled as today.
    QStringList parts{dayLabel(texts, GuideTime::dayOffsetOf(programme.startMs, nowMs), programme.startMs),
                      timeRange(texts, programme.startMs, programme.endMs, use24Hour)};
    const bool airing = programme.startMs <= nowMs && nowMs < programme.endMs;
    // Ended programmes, and those starting `soonMs` or more from now, get no third part, only the
    // day and the range.
    if (airing)
        parts << remaining(texts, programme.endMs, nowMs);
    else if (programme.startMs > nowMs && programme.startMs - nowMs < soonMs)
        parts << startsIn(texts, programme.startMs, nowMs, use24Hour);
    return parts.join(separator());
}

// A start equal to `nowMs` counts as started. For later ones the clock time is always given, with
// the wait in minutes below 60 and as a duration from 60 on: a wait of 125 minutes reads as 2
// hours and 5 minutes.
QString GuideCopy::searchStarts(const i18n::Translations &texts, qint64 startMs, qint64 nowMs, bool use24Hour)
{
    const i18n::TranslationsIptv &t = *texts.iptv();
    const QString time = timeOfDay(texts, startMs, use24Hour);
    if (startMs <= nowMs)
        return t.startedAt({.time = time});
    const qint64 minutes = minutesUntil(startMs, nowMs);
    if (minutes < 60)
        return t.startsAtInMinutes({.time = time, .n = minutes});
    return t.startsAtIn({.time = time, .duration = duration(texts, minutes)});
}

QString GuideCopy::eyebrow(const Channel &channel)
{
    const std::optional<QString> number = numberOf(channel);
    return (number ? channel.name + separator() + *number : channel.name).toUpper();
}

QString GuideCopy::behindLive(const i18n::Translations &texts, double secondsBehind)
{
    const double rounded = std::round(secondsBehind);
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // reads as live. A lag of 0.4 s rounds to 0 and is live; 0.5 s rounds to 1 and shows "-0:01".
    if (!(rounded >= 1))
        return texts.liveTv()->live();
    // The cap keeps huge or infinite values within qint64, where converting an out-of-range double
    // is undefined.
    const qint64 seconds = qint64(std::min(rounded, 9.0e15));
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const qint64 rest = seconds % 60;
    if (hours == 0)
        return QStringLiteral("-%1:%2").arg(minutes).arg(twoDigits(rest));
    // 3725 seconds split into 1 hour, 62 % 60 = 2 minutes and 5 seconds: "-1:02:05". Minutes are
    // padded only when an hour stands before them.
    return QStringLiteral("-%1:%2:%3").arg(hours).arg(twoDigits(minutes), twoDigits(rest));
}

QString GuideCopy::reconnecting(const i18n::Translations &texts, int attempt)
{
    // The attempt shown stays within 1..reconnectAttempts, so 0 reads as the first and 5 as the
    // last.
    return texts.iptv()->reconnecting(
            {.attempt = std::clamp(attempt, 1, reconnectAttempts), .attempts = reconnectAttempts});
}

} // namespace zorvan
