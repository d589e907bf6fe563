/*
 * Turns counts, shares, dollar sums and dates into display text for the locale of the texts passed
 * in. The number functions build an ICU formatter per call and send its result through
 * finishedNumberText, which swaps in a plain Qt text when ICU reports an error. The date functions
 * check their input and hand over to the shared formatters.
 */
#include "app/i18n/number_formats.h"

#include "app/i18n/app_locale.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"

#include <unicode/numberformatter.h>

#include <QDate>
#include <QTime>

#include <string>

namespace zorvan {

namespace {

// A bare "zh" would give Simplified Chinese formats in ICU, so zhHant is named by region instead.
icu::Locale numberFormatLocale(const i18n::Translations &texts)
{
    const i18n::AppLocale locale = texts.locale();
    const std::string tag =
            locale == i18n::AppLocale::zhHant ? std::string("zh_TW") : i18n::languageCode(locale).toStdString();
    return icu::Locale(tag.c_str());
}

QString numberTextFromIcu(const icu::UnicodeString &text)
{
    QString out = QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
    // ICU puts no-break spaces into some formats, such as German "12 %"; they become ordinary
    // spaces here, so a text can wrap at them.
    out.replace(QChar(0x202F), QLatin1Char(' '));
    out.replace(QChar(0x00A0), QLatin1Char(' '));
    return out;
}

// The formatted text, else `fallback` when ICU fails.
QString finishedNumberText(const icu::number::FormattedNumber &formatted, UErrorCode &status, const QString &fallback)
{
    // Formatting and toString can each fail, so status is looked at before and after the
    // conversion.
    if (U_FAILURE(status))
        return fallback;
    const icu::UnicodeString text = formatted.toString(status);
    return U_FAILURE(status) ? fallback : numberTextFromIcu(text);
}

} // namespace

QString formatCompactNumber(const i18n::Translations &texts, qint64 value)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(numberFormatLocale(texts))
                                                           .notation(icu::number::Notation::compactShort())
                                                           .formatInt(int64_t(value), status);
    return finishedNumberText(formatted, status, QString::number(value));
}

QString formatPercent(const i18n::Translations &texts, double fraction)
{
    UErrorCode status = U_ZERO_ERROR;
    // The percent unit adds the sign but does not multiply, hence the scale: 0.123 becomes 12.3,
    // then "12%". ICU rounds halves to even, so 0.125 gives "12%", while the qRound fallback gives
    // "13%".
    const icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(numberFormatLocale(texts))
                                                           .unit(icu::NoUnit::percent())
                                                           .scale(icu::number::Scale::powerOfTen(2))
                                                           .precision(icu::number::Precision::integer())
                                                           .formatDouble(fraction, status);
    return finishedNumberText(formatted, status, QString::number(qRound(fraction * 100)) + QLatin1Char('%'));
}

QString formatWholeDollars(const i18n::Translations &texts, qint64 dollars)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit usd(u"USD", status);
    if (U_FAILURE(status))
        return QStringLiteral("$") + QString::number(dollars);
    // Without the integer precision the currency's own two decimals would appear, as in
    // "$150,000,000.00".
    const icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(numberFormatLocale(texts))
                                                           .unit(usd)
                                                           .precision(icu::number::Precision::integer())
                                                           .formatInt(int64_t(dollars), status);
    return finishedNumberText(formatted, status, QStringLiteral("$") + QString::number(dollars));
}

// The conversion to local time decides the day: 23:30 UTC on May 1 shows as May 2 in a zone two
// hours ahead.
QString formatMediumDate(const i18n::Translations &texts, const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // The ISO text of the local date-time reads back as local time.
    return formatAbbreviatedDate(texts, date.toLocalTime().toString(Qt::ISODate));
}

QString formatIsoWeekdayName(const i18n::Translations &texts, int weekday)
{
    if (weekday < 1 || weekday > 7)
        return {};
    // 1 January 2024 was a Monday.
    const QDateTime day(QDate(2024, 1, weekday), QTime(12, 0), Qt::UTC);
    // The day of the month equals the weekday number: 3 gives 3 January 2024, a Wednesday.
    return formatWeekdayName(texts, day);
}

} // namespace zorvan
