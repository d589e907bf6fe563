#include "app/utils/json/jellyfin_time.h"

#include "app/utils/civil_date.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace zorvan {

template <JsonTree V>
std::optional<qint64> jellyfinTicksToMs(const V &value)
{
    if (const std::optional<qint64> ticks = json_view::integer(value))
        return *ticks / kJellyfinTicksPerMs;
    const std::optional<double> ticks = json_view::number(value);
    if (!ticks || !std::isfinite(*ticks))
        return std::nullopt;
    return qint64(std::trunc(*ticks / double(kJellyfinTicksPerMs)));
}

template std::optional<qint64> jellyfinTicksToMs(const Json &);
template std::optional<qint64> jellyfinTicksToMs(const JsonValue &);

namespace {

// A unit of a UTF-16 or a UTF-8 text: the form read below is ASCII, so any
// other unit fails it.
char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}
char16_t unitAt(std::string_view text, qsizetype i)
{
    return char16_t(uchar(text[std::size_t(i)]));
}

// The form servers send nearly always, "YYYY-MM-DDThh:mm:ss", then none,
// three or seven fraction digits, then "Z" or "+hh:mm"/"-hh:mm", read by hand:
// reading it through QDateTime (twice failing on seven digits, then a regular
// expression) was most of the cost of mapping a page of items. Any other form,
// or a value out of range, gives none and takes the general road.
template <typename Text>
std::optional<qint64> fastIsoToEpochSeconds(Text text)
{
    const qsizetype size = qsizetype(text.size());
    const auto at = [&](qsizetype i) { return unitAt(text, i); };
    const auto digits = [&](qsizetype start, qsizetype count) -> int {
        int value = 0;
        for (qsizetype i = start; i < start + count; ++i) {
            const char16_t c = at(i);
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + int(c - u'0');
        }
        return value;
    };
    if (size < 20 || at(4) != u'-' || at(7) != u'-' || at(10) != u'T' || at(13) != u':' || at(16) != u':')
        return std::nullopt;
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    if (day > daysInMonth(year, month))
        return std::nullopt;
    qsizetype pos = 19;
    int ms = 0;
    if (at(pos) == u'.') {
        qsizetype end = pos + 1;
        while (end < size && at(end) >= u'0' && at(end) <= u'9')
            ++end;
        const qsizetype count = end - pos - 1;
        if (count != 3 && count != 7)
            return std::nullopt;
        ms = digits(pos + 1, 3);
        pos = end;
    }
    int offsetSeconds = 0;
    if (pos == size - 1 && at(pos) == u'Z') {
        offsetSeconds = 0;
    } else if (pos == size - 6 && (at(pos) == u'+' || at(pos) == u'-') && at(pos + 3) == u':') {
        const int oh = digits(pos + 1, 2), om = digits(pos + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (at(pos) == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const qint64 seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60
            + second - offsetSeconds;
    // As QDateTime answers it: milliseconds divided by 1000, toward zero.
    return (seconds * 1000 + ms) / 1000;
}

} // namespace

std::optional<qint64> jellyfinIsoToEpochSeconds(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    if (const std::optional<qint64> fast = fastIsoToEpochSeconds(QStringView(*text)))
        return fast;
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(*text, Qt::ISODate);
    if (!parsed.isValid()) {
        // Servers send seven fraction digits ("2024-01-02T03:04:05.1234567Z"),
        // more than Qt reads: keep three.
        static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
        QString trimmed = *text;
        trimmed.replace(longFraction, QStringLiteral("\\1"));
        parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toSecsSinceEpoch();
}

std::optional<qint64> jellyfinUtf8IsoToEpochSeconds(std::optional<std::string_view> utf8)
{
    if (!utf8 || utf8->empty())
        return std::nullopt;
    if (const std::optional<qint64> fast = fastIsoToEpochSeconds(*utf8))
        return fast;
    return jellyfinIsoToEpochSeconds(QString::fromUtf8(utf8->data(), qsizetype(utf8->size())));
}

std::optional<std::string_view> jellyfinUtf8IsoYmdPart(std::optional<std::string_view> utf8)
{
    if (!utf8 || utf8->empty())
        return std::nullopt;
    // "T" is one byte in UTF-8 and never part of another character's bytes.
    const std::size_t t = utf8->find('T');
    return t != std::string_view::npos && t >= 1 ? utf8->substr(0, t) : *utf8;
}

std::optional<QString> jellyfinIsoToYmd(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const qsizetype t = text->indexOf(QLatin1Char('T'));
    return t >= 1 ? text->left(t) : *text;
}

} // namespace zorvan
