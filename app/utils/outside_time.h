#pragma once

#include <QtGlobal>

#include <cmath>
#include <optional>

namespace zorvan::outside_time {

// Times and durations read from outside (a server's or a service's answer, a
// file, a stored record) are taken only within what a clock or a calendar
// really reaches, before any arithmetic is done with them: a sum of a time
// and a duration, or a change of unit, of values inside these bounds stays
// far inside 64 bits. A value outside them is treated as absent.

// A Unix time in seconds: from 1970 to the last second of the year 9999.
inline constexpr qint64 kLatestEpochSeconds = 253'402'300'799;
// A duration or a position: up to a hundred years (of 365.25 days).
inline constexpr qint64 kLongestSeconds = 3'155'760'000;
inline constexpr qint64 kLongestMilliseconds = kLongestSeconds * 1000;

constexpr std::optional<qint64> epochSeconds(qint64 value)
{
    return value >= 0 && value <= kLatestEpochSeconds ? std::optional<qint64>(value) : std::nullopt;
}
constexpr std::optional<qint64> epochSeconds(std::optional<qint64> value)
{
    return value ? epochSeconds(*value) : std::nullopt;
}

constexpr std::optional<qint64> seconds(qint64 value)
{
    return value >= 0 && value <= kLongestSeconds ? std::optional<qint64>(value) : std::nullopt;
}
constexpr std::optional<qint64> seconds(std::optional<qint64> value)
{
    return value ? seconds(*value) : std::nullopt;
}

constexpr std::optional<qint64> milliseconds(qint64 value)
{
    return value >= 0 && value <= kLongestMilliseconds ? std::optional<qint64>(value) : std::nullopt;
}
constexpr std::optional<qint64> milliseconds(std::optional<qint64> value)
{
    return value ? milliseconds(*value) : std::nullopt;
}

// A Unix time in milliseconds (the epoch bounds, in milliseconds).
constexpr std::optional<qint64> epochMilliseconds(qint64 value)
{
    return value >= 0 && value <= kLatestEpochSeconds * 1000 ? std::optional<qint64>(value) : std::nullopt;
}
constexpr std::optional<qint64> epochMilliseconds(std::optional<qint64> value)
{
    return value ? epochMilliseconds(*value) : std::nullopt;
}

// A number of seconds as a JSON real (or an integer read as one): its whole
// part, when it is a finite duration within the bounds above.
inline std::optional<qint64> wholeSeconds(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    const double whole = std::trunc(*value);
    if (whole < 0 || whole > double(kLongestSeconds))
        return std::nullopt;
    return qint64(whole);
}

} // namespace zorvan::outside_time
