#pragma once

#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>
#include <string_view>

// Typed member readers for the JSON that reaches watch together from outside
// (sync payloads, stored recent rooms). A member of the wrong JSON type, or a
// required one that is missing, throws TypeError naming the key; an optional
// member may be absent or null.
namespace zorvan::wire {

inline QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

[[noreturn]] inline void wrongType(std::string_view key, const char *expected)
{
    throw TypeError(QStringLiteral("\"%1\" must be %2").arg(keyText(key), QLatin1String(expected)));
}

inline bool absent(const JsonValue &map, std::string_view key)
{
    return map.member(key).isNull();
}

inline std::optional<QString> optionalText(const JsonValue &map, std::string_view key)
{
    const JsonValue value = map.member(key);
    if (value.isNull())
        return std::nullopt;
    std::optional<QString> text = value.text();
    if (!text)
        wrongType(key, "a string");
    return text;
}

inline QString requiredText(const JsonValue &map, std::string_view key)
{
    std::optional<QString> text = optionalText(map, key);
    if (!text)
        wrongType(key, "a string");
    return *text;
}

inline std::optional<qint64> optionalInteger(const JsonValue &map, std::string_view key)
{
    const JsonValue value = map.member(key);
    if (value.isNull())
        return std::nullopt;
    std::optional<qint64> number = value.integer();
    if (!number)
        wrongType(key, "an integer");
    return number;
}

inline qint64 requiredInteger(const JsonValue &map, std::string_view key)
{
    std::optional<qint64> number = optionalInteger(map, key);
    if (!number)
        wrongType(key, "an integer");
    return *number;
}

// Any JSON number, taken as floating point.
inline std::optional<double> optionalNumber(const JsonValue &map, std::string_view key)
{
    const JsonValue value = map.member(key);
    if (value.isNull())
        return std::nullopt;
    std::optional<double> number = value.number();
    if (!number)
        wrongType(key, "a number");
    return number;
}

inline double requiredNumber(const JsonValue &map, std::string_view key)
{
    std::optional<double> number = optionalNumber(map, key);
    if (!number)
        wrongType(key, "a number");
    return *number;
}

[[noreturn]] inline void outOfRange(std::string_view key)
{
    throw ArgumentError(QStringLiteral("\"%1\" is out of range").arg(keyText(key)));
}

// An integer member within [min, max]; a value outside throws ArgumentError,
// so a message carrying it is dropped whole before any of it is used.
inline std::optional<qint64> optionalIntegerIn(const JsonValue &map, std::string_view key, qint64 min, qint64 max)
{
    const std::optional<qint64> number = optionalInteger(map, key);
    if (number && (*number < min || *number > max))
        outOfRange(key);
    return number;
}

inline qint64 requiredIntegerIn(const JsonValue &map, std::string_view key, qint64 min, qint64 max)
{
    const std::optional<qint64> number = optionalIntegerIn(map, key, min, max);
    if (!number)
        wrongType(key, "an integer");
    return *number;
}

// A finite number within [min, max]; anything else throws ArgumentError.
inline std::optional<double> optionalNumberIn(const JsonValue &map, std::string_view key, double min, double max)
{
    const std::optional<double> number = optionalNumber(map, key);
    if (number && !(std::isfinite(*number) && *number >= min && *number <= max))
        outOfRange(key);
    return number;
}

inline double requiredNumberIn(const JsonValue &map, std::string_view key, double min, double max)
{
    const std::optional<double> number = optionalNumberIn(map, key, min, max);
    if (!number)
        wrongType(key, "a number");
    return *number;
}

inline std::optional<bool> optionalBool(const JsonValue &map, std::string_view key)
{
    const JsonValue value = map.member(key);
    if (value.isNull())
        return std::nullopt;
    std::optional<bool> flag = value.boolean();
    if (!flag)
        wrongType(key, "a boolean");
    return flag;
}

inline bool requiredBool(const JsonValue &map, std::string_view key)
{
    std::optional<bool> flag = optionalBool(map, key);
    if (!flag)
        wrongType(key, "a boolean");
    return *flag;
}

inline void requireObject(const JsonValue &map, const char *what)
{
    if (!map.isObject())
        throw TypeError(QStringLiteral("%1 must be a JSON object").arg(QLatin1String(what)));
}

// The value at `index` of E's declaration order, or none outside it.
template <typename E>
std::optional<E> enumAt(qint64 index)
{
    if (index < 0 || index >= qint64(enumCount<E>()))
        return std::nullopt;
    return E(index);
}

} // namespace zorvan::wire
