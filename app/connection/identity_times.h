#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace zorvan {

// Identity tables keep times as whole milliseconds since the epoch and read
// them back as local times: in the system's zone as Qt read it once, which
// spares the C library's look at the zone file for every row of a listing.
inline QDateTime identityTimeFromMs(qint64 ms)
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}
inline std::optional<QDateTime> identityTimeFromMs(const std::optional<qint64> &ms)
{
    return ms ? std::optional(identityTimeFromMs(*ms)) : std::nullopt;
}
inline std::optional<qint64> identityTimeToMs(const std::optional<QDateTime> &time)
{
    return time ? std::optional(time->toMSecsSinceEpoch()) : std::nullopt;
}

// A time in the records' text forms: ISO 8601 with milliseconds, "null" for none.
inline QString identityTimeText(const std::optional<QDateTime> &time)
{
    return time ? time->toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

} // namespace zorvan
