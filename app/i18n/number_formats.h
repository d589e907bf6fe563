#pragma once

#include <QDateTime>
#include <QString>

namespace zorvan {

namespace i18n {
class Translations;
}

// Number and date texts in the locale of the texts passed in (Traditional
// Chinese formats as zh_TW), for counts, shares and sums shown as facts.

// The locale's short compact form: 950 gives "950", 1234 "1.2K", 2500000 "2.5M".
QString formatCompactNumber(const i18n::Translations &texts, qint64 value);
// A share 0..1 in the locale's percent format: 0.123 gives "12%".
QString formatPercent(const i18n::Translations &texts, double fraction);
// A sum of US dollars without decimals in the locale's currency layout:
// 150000000 gives "$150,000,000" in English.
QString formatWholeDollars(const i18n::Translations &texts, qint64 dollars);
// The date in local time with the locale's "yMMMd" pattern ("May 1, 2024");
// empty for an invalid date.
QString formatMediumDate(const i18n::Translations &texts, const QDateTime &date);
// The locale's full name of the ISO weekday (1 Monday .. 7 Sunday); empty
// for any other number.
QString formatIsoWeekdayName(const i18n::Translations &texts, int weekday);

} // namespace zorvan
