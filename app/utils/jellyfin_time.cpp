/*
 * Converts tick counts and ISO date texts into milliseconds, epoch seconds and dates without a
 * time; an absent or empty text gives none.
 */
#include "app/utils/jellyfin_time.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace zorvan {

template <JsonTree V>
std::optional<qint64> jellyfinTicksToMs(const V &value)
{
    // Integers are tried first because a double holds every whole number exactly only up to 2^53.
    // Both paths drop the fraction toward zero.
    if (const std::optional<qint64> ticks = json_view::integer(value))
        return *ticks / kJellyfinTicksPerMs;
    const std::optional<double> ticks = json_view::number(value);
    if (!ticks || !std::isfinite(*ticks))
        return std::nullopt;
    return qint64(std::trunc(*ticks / double(kJellyfinTicksPerMs)));
}

// The template's body is in this file, so another tree type needs its own line here to link.
template std::optional<qint64> jellyfinTicksToMs(const Json &);
template std::optional<qint64> jellyfinTicksToMs(const JsonValue &);

std::optional<qint64> jellyfinIsoToEpochSeconds(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // A text without "Z" or an offset is read as local time.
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

std::optional<QString> jellyfinIsoToYmd(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // "2024-01-02T03:04:05Z" has its "T" at 10, so the first ten characters are returned, with no
    // time zone conversion.
    const qsizetype t = text->indexOf(QLatin1Char('T'));
    return t >= 1 ? text->left(t) : *text;
}

} // namespace zorvan
