/*
 * Turns durations, dates, clock times, sizes, rates and ratings into the short texts the interface
 * shows. Words and date patterns come from ICU for the table's locale and are kept in that table's
 * LocaleFormats, whose lock guards their creation and the use of the date formats. Where ICU
 * fails, durations use English or abbreviated words, and dates use Qt's formatting or the input
 * text. Numbers with decimals go through toStringAsFixed(), which does its own rounding.
 */
#include "app/i18n/formatters.h"

#include "app/i18n/locale_formats.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvan {

namespace {

using i18n::AppLocale;
using i18n::DurationWords;
using i18n::TranslationTable;

// ---------------------------------------------------------------------------
// Locales

// The locale of clock times and dates: zh_TW for Traditional Chinese.
std::string dateLocaleTag(AppLocale locale)
{
    return locale == AppLocale::zhHant ? std::string("zh_TW") : i18n::languageCode(locale).toStdString();
}

// The locale of duration words: zh_Hant for Traditional Chinese; English for a
// language without its own duration words.
QString durationLocaleTag(AppLocale locale)
{
    // The tag must match an entry exactly, including the underscore in zh_Hant. Bulgarian, Danish
    // and Hungarian, for example, are not listed and so get English words.
    static const QStringList covered = {
            QStringLiteral("el"), QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("he"),
            QStringLiteral("pl"), QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("es"),
            QStringLiteral("sv"), QStringLiteral("nb"), QStringLiteral("tr"), QStringLiteral("it"),
            QStringLiteral("de"), QStringLiteral("nl"), QStringLiteral("zh"), QStringLiteral("zh_Hant"),
            QStringLiteral("th"), QStringLiteral("id"), QStringLiteral("ko"), QStringLiteral("ro"),
            QStringLiteral("ar"), QStringLiteral("cs"), QStringLiteral("fi"), QStringLiteral("ja"),
            QStringLiteral("uk"), QStringLiteral("vi")};
    const QString tag = locale == AppLocale::zhHant ? QStringLiteral("zh_Hant") : i18n::languageCode(locale);
    return covered.contains(tag) ? tag : QStringLiteral("en");
}

QString fromIcu(const icu::UnicodeString &text)
{
    // The length is passed because ICU's buffer need not end in a null character.
    QString out = QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
    // Newer locale data puts narrow no-break spaces before day periods; show a plain blank.
    out.replace(QChar(0x202F), QLatin1Char(' '));
    return out;
}

// ---------------------------------------------------------------------------
// Duration words

enum class DurationUnit { week, day, hour, minute, second, millisecond };

const DurationWords &englishWords()
{
    static const DurationWords en{{QStringLiteral("w"), QStringLiteral("d"), QStringLiteral("h"), QStringLiteral("min"),
                                   QStringLiteral("s"), QStringLiteral("ms")}};
    return en;
}

// The abbreviated unit words of a locale, taken from ICU's short unit patterns
// (the number and blanks removed).
DurationWords icuWords(const QString &tag)
{
    const icu::Locale locale(tag.toStdString().c_str());
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status))
        return englishWords();
    // In the order of DurationUnit, since the loop's index is also the index of the word. Each
    // call makes a new unit, which the Measure below takes over and deletes.
    icu::MeasureUnit *(*const makers[6])(UErrorCode &) = {
            &icu::MeasureUnit::createWeek,   &icu::MeasureUnit::createDay,    &icu::MeasureUnit::createHour,
            &icu::MeasureUnit::createMinute, &icu::MeasureUnit::createSecond, &icu::MeasureUnit::createMillisecond};
    DurationWords words;
    for (int i = 0; i < 6; ++i) {
        // Each word is the form the locale uses with 5, and it then serves for all amounts: German
        // "5 Std." leaves "Std.".
        const icu::Measure measure(icu::Formattable(int32_t(5)), makers[i](status), status);
        icu::UnicodeString text;
        icu::FieldPosition position;
        format.formatMeasures(&measure, 1, text, position, status);
        QString word = fromIcu(text);
        // Without Unicode properties \s covers only ASCII blanks, so the no-break space is named
        // on its own.
        static const QRegularExpression numberAndBlanks(QStringLiteral("[\\d\\s\\x{00A0}]+"));
        word.remove(numberAndBlanks);
        // One failed or empty word gives up the whole set, so a text does not mix a locale's words
        // with English ones.
        if (U_FAILURE(status) || word.isEmpty())
            return englishWords();
        words.words[i] = word;
    }
    return words;
}

// The words of the table's locale, made once and kept by the table; set once,
// they never change.
const DurationWords &durationWords(const TranslationTable &table)
{
    const QString tag = durationLocaleTag(table.locale());
    if (tag == QLatin1String("en"))
        return englishWords();
    i18n::LocaleFormats &formats = table.formats();
    // Held while the words are looked up and made, so two threads cannot both fill them. The
    // returned reference stays usable after the lock is released because the words are not
    // replaced.
    const std::lock_guard lock(formats.lock);
    if (!formats.durationWords)
        formats.durationWords = icuWords(tag);
    return *formats.durationWords;
}

QString unitWord(const TranslationTable &table, DurationUnit unit)
{
    return durationWords(table).words[int(unit)];
}

// Splits the duration into units, leaves out those that are zero and cuts off anything below the
// smallest one. 90,000 ms gives "1min 30s" in English down to seconds, and "1min" down to minutes.
// smallest must be second or coarser, as amounts has no entry for milliseconds.
QString durationInWords(const TranslationTable &table, qint64 ms, DurationUnit smallest)
{
    const QString sign = ms < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = ms < 0 ? -ms : ms;
    const qint64 seconds = magnitude / 1000;
    const qint64 amounts[] = {seconds / 604800, (seconds / 86400) % 7, (seconds / 3600) % 24, (seconds / 60) % 60,
                              seconds % 60};
    QStringList parts;
    for (int unit = 0; unit <= int(smallest); ++unit) {
        if (amounts[unit] > 0)
            parts.append(QString::number(amounts[unit]) + unitWord(table, DurationUnit(unit)));
    }
    if (parts.isEmpty())
        parts.append(QStringLiteral("0") + unitWord(table, smallest));
    return sign + parts.join(QLatin1Char(' '));
}

// The duration in ICU's wide unit words of the locale, down to minutes, the
// units joined as the locale lists them ("1 hour, 30 minutes"); "0 minutes"
// for less than a minute.
QString durationInWideWords(const TranslationTable &table, qint64 ms)
{
    const qint64 magnitude = ms < 0 ? -ms : ms;
    const qint64 minutes = magnitude / 60'000;
    const qint64 amounts[] = {minutes / 10080, (minutes / 1440) % 7, (minutes / 60) % 24, minutes % 60};
    icu::MeasureUnit *(*const makers[4])(UErrorCode &) = {&icu::MeasureUnit::createWeek, &icu::MeasureUnit::createDay,
                                                          &icu::MeasureUnit::createHour,
                                                          &icu::MeasureUnit::createMinute};
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    for (int unit = 0; unit < 4; ++unit) {
        // Zero units are left out, but minutes go in when nothing else did, so ICU gets at least
        // one measure.
        if (amounts[unit] > 0 || (unit == 3 && measures.empty()))
            measures.emplace_back(icu::Formattable(int64_t(amounts[unit])), makers[unit](status), status);
    }
    const icu::Locale icuLocale(durationLocaleTag(table.locale()).toStdString().c_str());
    icu::MeasureFormat format(icuLocale, UMEASFMT_WIDTH_WIDE, status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), int32_t(measures.size()), text, position, status);
    // ICU calls do nothing once the status holds an error, so one check at the end covers the
    // units, the format and the text. The abbreviated words take over then.
    if (U_FAILURE(status))
        return durationInWords(table, ms, DurationUnit::minute);
    // The sign is shown only when a whole minute is: -30,000 ms gives "0 minutes", not a negative
    // zero.
    return (ms < 0 && minutes > 0 ? QStringLiteral("-") : QString()) + fromIcu(text);
}

// ---------------------------------------------------------------------------
// Dates

// The date format of the skeleton in the table's locale, made once and kept by
// the table. Called under the formats' lock.
icu::SimpleDateFormat *dateFormat(const TranslationTable &table, const char *skeleton)
{
    i18n::LocaleFormats &formats = table.formats();
    auto it = formats.dateFormats.find(std::string_view(skeleton));
    if (it != formats.dateFormats.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(dateLocaleTag(table.locale()).c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    // The skeleton names only the wanted fields; the locale decides their order and separators.
    // "yMMMd" gives "Jan 5, 2024" in English and puts the day first in German.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return formats.dateFormats.emplace(skeleton, std::move(format)).first->second.get();
}

// Formats the date-time in its own zone: local times as local, UTC and fixed
// offsets as UTC.
std::optional<QString> formatSkeleton(const TranslationTable &table, const QDateTime &time, const char *skeleton)
{
    if (!time.isValid())
        return std::nullopt;
    // Held to the end, because the cached format is shared and setting its zone and then
    // formatting have to stay together; another thread could otherwise change the zone in between.
    const std::lock_guard lock(table.formats().lock);
    icu::SimpleDateFormat *format = dateFormat(table, skeleton);
    if (!format)
        return std::nullopt;
    // Local time at Qt's offset for that instant: Qt follows the system's zone
    // as it changes, where ICU's default zone stays the one first read.
    const bool local = time.timeSpec() == Qt::LocalTime;
    std::unique_ptr<icu::TimeZone> zone;
    // Qt gives the offset in seconds and ICU wants milliseconds: UTC+2 is 7,200 in Qt and
    // 7,200,000 in ICU.
    if (local)
        zone = std::make_unique<icu::SimpleTimeZone>(time.offsetFromUtc() * 1000, icu::UnicodeString("local"));
    else
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
    format->setTimeZone(*zone);
    icu::UnicodeString text;
    format->format(UDate(time.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    QString candidate = text.trimmed();
    // "2024-01-05 20:30:00" has a blank between date and time; it becomes the T of the ISO form.
    // The size check keeps at(10) inside the text.
    if (candidate.size() > 10 && candidate.at(10) == QLatin1Char(' '))
        candidate[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(candidate, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(candidate, Qt::ISODate);
    // A text with a date alone stands for the start of that day in local time.
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(candidate, Qt::ISODate);
        if (date.isValid())
            parsed = date.startOfDay();
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString formatIsoDate(const TranslationTable &table, const QString &isoText, const char *skeleton)
{
    const std::optional<QDateTime> date = parseIsoDate(isoText);
    // Text that is no ISO date is shown as it came, so the caller still has something to display.
    if (!date)
        return isoText;
    return formatSkeleton(table, *date, skeleton).value_or(isoText);
}

} // namespace

// ---------------------------------------------------------------------------

QString toStringAsFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN")
                : value > 0      ? QStringLiteral("Infinity")
                                 : QStringLiteral("-Infinity");
    // The exact decimal expansion of the binary value, then half away from zero.
    char buffer[512];
    // Thirty more decimals than asked for are written, so the rounding digit comes from the binary
    // value itself: 1.005 is stored slightly below that and gives "1.00" with two decimals. Asking
    // printf for the final count could round exact ties to even, and 2.5 would become "2".
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 30, std::fabs(value));
    std::string digits(buffer);
    const std::size_t point = digits.find('.');
    std::string integral = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1, std::size_t(decimals));
    const bool roundUp = digits[point + 1 + std::size_t(decimals)] >= '5';
    std::string kept = integral + fraction;
    if (roundUp) {
        int i = int(kept.size()) - 1;
        // Carries over nines: 9.96 with one decimal keeps "99", which turns to "00" and gets a 1
        // in front. The point goes back in counted from the right, giving "10.0".
        while (i >= 0 && kept[std::size_t(i)] == '9')
            kept[std::size_t(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[std::size_t(i)];
    }
    const std::size_t integralLength = kept.size() - std::size_t(decimals);
    QString text = QString::fromLatin1(kept.substr(0, integralLength));
    if (decimals > 0)
        text += QLatin1Char('.') + QString::fromLatin1(kept.substr(integralLength));
    if (value < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString padNumber(qint64 n, int width)
{
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

QString toBulletedString(const QStringList &texts)
{
    return texts.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> formatSeasonEpisodeLabel(std::optional<int> season, std::optional<int> episode)
{
    if (!season || !episode)
        return std::nullopt;
    return QStringLiteral("S%1 E%2").arg(*season).arg(*episode);
}

QString formatRating(double value)
{
    if (std::isfinite(value) && value == std::trunc(value))
        return QString::number(qint64(value));
    return toStringAsFixed(value, 1);
}

QString formatDurationTimestamp(milliseconds duration)
{
    const qint64 ms = duration.count();
    const qint64 magnitude = ms < 0 ? -ms : ms;
    // 3,725,000 ms hold 1 hour and 62 whole minutes, so 2 minutes and 5 seconds remain and the
    // text is "1:02:05". Without hours the minutes are not padded: 65,000 ms give "1:05".
    const qint64 hours = magnitude / 3'600'000;
    const qint64 wholeMinutes = magnitude / 60'000;
    const qint64 minutes = wholeMinutes - 60 * hours;
    const qint64 seconds = magnitude / 1000 - 60 * wholeMinutes;
    const QString sign = ms < 0 ? QStringLiteral("-") : QString();
    if (hours == 0)
        return sign + QString::number(minutes) + QLatin1Char(':') + padNumber(seconds, 2);
    return sign + QString::number(hours) + QLatin1Char(':') + padNumber(minutes, 2) + QLatin1Char(':')
            + padNumber(seconds, 2);
}

QString formatDurationTextual(const i18n::Translations &texts, qint64 ms, bool abbreviated)
{
    if (!abbreviated)
        return durationInWideWords(texts, ms);
    return durationInWords(texts, ms, DurationUnit::minute);
}

QString formatDurationWithSeconds(const i18n::Translations &texts, milliseconds duration)
{
    return durationInWords(texts, duration.count(), DurationUnit::second);
}

bool uses24HourClock(const QLocale &locale)
{
    // Qt's time patterns mark a 12-hour clock with AP, ap or similar, so a letter a in either case
    // tells the two apart.
    return !locale.timeFormat(QLocale::ShortFormat).contains(u'a', Qt::CaseInsensitive);
}

bool platformUses24HourClock()
{
    return uses24HourClock(QLocale::system());
}

QString formatMinutesLeft(const i18n::Translations &texts, qint64 remainingMs, MinutesLeftRounding rounding)
{
    const double minutes = double(remainingMs) / 60'000.0;
    const double rounded = rounding == MinutesLeftRounding::up ? std::ceil(minutes)
            : rounding == MinutesLeftRounding::down            ? std::floor(minutes)
                                                               : std::round(minutes);
    // Keeps the result from 1 minute to a day: 20,000 ms rounded down would be 0 and shows as 1.
    return texts.discover()->minutesLeft({.minutes = qint64(std::clamp(rounded, 1.0, 1440.0))});
}

QString formatClockTime(const i18n::Translations &texts, const QDateTime &time, bool use24h)
{
    // "H" forces hours from 0 to 23, while "j" asks for the locale's usual clock, which may itself
    // be a 24-hour one.
    return formatSkeleton(texts, time, use24h ? "Hm" : "jm").value_or(time.toString(QStringLiteral("HH:mm")));
}

QString formatFinishTime(const i18n::Translations &texts, milliseconds remaining, bool use24h, double playbackRate)
{
    // Faster playback shortens the wait: 3,600,000 ms at rate 2.0 end 30 minutes from now.
    const qint64 micros = std::llround(double(remaining.count()) * 1000.0 * (1.0 / playbackRate));
    const QDateTime finish = appClock().now().toLocalTime().addMSecs(micros / 1000);
    return formatClockTime(texts, finish, use24h);
}

QString formatAbbreviatedDate(const i18n::Translations &texts, const QString &isoText)
{
    return formatIsoDate(texts, isoText, "yMMMd");
}

QString formatFullDate(const i18n::Translations &texts, const QString &isoText)
{
    return formatIsoDate(texts, isoText, "yMMMMd");
}

QString formatRelativeDayLabel(const i18n::Translations &texts, const QDateTime &date,
                               const std::optional<QDateTime> &now)
{
    const QDate today = now.value_or(appClock().now().toLocalTime()).date();
    // Counts calendar days and not spans of 24 hours: from 23:50 to 00:10 is one day. Past days
    // and those further off show their short weekday.
    const qint64 days = today.daysTo(date.date());
    if (days == 0)
        return texts.liveTv()->today();
    if (days == 1)
        return texts.liveTv()->tomorrow();
    return formatSkeleton(texts, date, "E").value_or(date.toString(QStringLiteral("ddd")));
}

QString formatWeekdayName(const i18n::Translations &texts, const QDateTime &date)
{
    return formatSkeleton(texts, date, "EEEE").value_or(date.toString(QStringLiteral("dddd")));
}

QString formatPlaybackRate(const i18n::Translations &texts, double rate, bool normalAtOne)
{
    if (normalAtOne && std::fabs(rate - 1.0) < 0.005)
        return texts.videoSettings()->normalSpeed();
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    // Two decimals leave a point in the text, so only zeros after it can be stripped: "1.50" gives
    // "1.5x", "2.00" gives "2x" and "10.00" gives "10x".
    QString text = toStringAsFixed(rate, 2);
    const QRegularExpressionMatch match = trailingZeros.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    return text + QLatin1Char('x');
}

QString formatSyncOffset(const i18n::Translations &texts, double milliseconds)
{
    const QString sign = milliseconds >= 0 ? QStringLiteral("+") : QStringLiteral("-");
    // Rounded before the unit is chosen, so 9,999.6 counts as 10,000 and shows as "+10.0s" in
    // English, not as five digits of milliseconds.
    const double magnitude = std::round(std::fabs(milliseconds));
    if (magnitude < 10'000)
        return sign + QString::number(qint64(magnitude)) + unitWord(texts, DurationUnit::millisecond);
    return sign + toStringAsFixed(magnitude / 1000.0, 1) + unitWord(texts, DurationUnit::second);
}

// Steps are powers of 1024: 1,536 bytes give "1.5 KB" and 1,610,612,736 give "1.50 GB". Without
// decimals given, gigabytes get two and the smaller units one; plain bytes have none.
QString ByteFormatter::formatBytes(qint64 bytes, std::optional<int> decimals)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1'048'576)
        return toStringAsFixed(double(bytes) / 1024.0, decimals.value_or(1)) + QStringLiteral(" KB");
    if (bytes >= 1'073'741'824)
        return toStringAsFixed(double(bytes) / 1'073'741'824.0, decimals.value_or(2)) + QStringLiteral(" GB");
    return toStringAsFixed(double(bytes) / 1'048'576.0, decimals.value_or(1)) + QStringLiteral(" MB");
}

// Bit rates step by 1000, unlike the sizes above: 8,500 kbps give "8.5 Mbps".
QString ByteFormatter::formatBitrate(qint64 kbps)
{
    if (kbps < 1000)
        return QString::number(kbps) + QStringLiteral(" kbps");
    return toStringAsFixed(double(kbps) / 1000.0, 1) + QStringLiteral(" Mbps");
}

QString ByteFormatter::formatSpeed(double bytesPerSecond)
{
    if (bytesPerSecond < 1024)
        return toStringAsFixed(bytesPerSecond, 0) + QStringLiteral(" B/s");
    if (bytesPerSecond < 1'048'576)
        return toStringAsFixed(bytesPerSecond / 1024.0, 1) + QStringLiteral(" KB/s");
    return toStringAsFixed(bytesPerSecond / 1'048'576.0, 1) + QStringLiteral(" MB/s");
}

} // namespace zorvan
