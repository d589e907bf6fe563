/*
 * Reads single members out of a decoded Trakt answer and checks their JSON type. The readers go
 * through traktPresent() first, so a missing or null member leaves as nullopt before a type check
 * runs, while a present member of the wrong type ends in traktWrongType(). A caller therefore gets
 * a value, nullopt or a TypeError.
 */
#include "app/trackers/core/trakt/trakt_json.h"

#include "app/utils/errors.h"

#include <cmath>
#include <limits>

namespace zorvan::trakt_json {

namespace {

// Never returns, so a reader can use its optional right after the check. The name is built from
// pointer and length, as a string_view need not end in a zero byte.
[[noreturn]] void traktWrongType(std::string_view name, const char *wanted)
{
    throw TypeError(QStringLiteral("Trakt answer member \"%1\" is not %2")
                            .arg(QString::fromUtf8(name.data(), qsizetype(name.size())), QLatin1String(wanted)));
}

// The member, or none when it is missing or null.
std::optional<JsonValue> traktPresent(const JsonValue &object, std::string_view name)
{
    JsonValue value = object.member(name);
    if (value.isNull())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> text(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = traktPresent(object, name);
    if (!value)
        return std::nullopt;
    std::optional<QString> read = value->text();
    if (!read)
        traktWrongType(name, "a text");
    return read;
}

std::optional<qint64> integer(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = traktPresent(object, name);
    if (!value)
        return std::nullopt;
    if (const std::optional<qint64> whole = value->integer())
        return whole;
    // Tried when integer() gives none: 7.9 truncates to 7 and -7.9 to -7.
    const std::optional<double> number = value->real();
    if (!number)
        traktWrongType(name, "a number");
    const double truncated = std::trunc(*number);
    // A real beyond the integers' range cannot be one of Trakt's counts or ids.
    if (!std::isfinite(truncated) || truncated < double(std::numeric_limits<qint64>::min())
        || truncated >= double(std::numeric_limits<qint64>::max()))
        traktWrongType(name, "an integer within range");
    // The cast is defined only within the range tested above. The upper test is >= because
    // double(max) rounds up to 2^63, one past the largest qint64, while the minimum, -2^63, is
    // exact and allowed.
    return qint64(truncated);
}

std::optional<double> real(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = traktPresent(object, name);
    if (!value)
        return std::nullopt;
    std::optional<double> number = value->number();
    if (!number)
        traktWrongType(name, "a number");
    return number;
}

std::optional<QStringList> texts(const JsonValue &object, std::string_view name)
{
    const std::optional<JsonValue> value = traktPresent(object, name);
    if (!value)
        return std::nullopt;
    if (!value->isList())
        traktWrongType(name, "a list of texts");
    QStringList out;
    // A wrong element is noted here and reported after the walk, so ["a", 3] throws instead of
    // giving a shortened list. An empty list gives an empty QStringList, not nullopt.
    bool allTexts = true;
    value->forEachElement([&](const JsonValue &element) {
        std::optional<QString> read = element.text();
        if (!read)
            allTexts = false;
        else
            out.append(std::move(*read));
    });
    if (!allTexts)
        traktWrongType(name, "a list of texts");
    return out;
}

std::optional<JsonValue> object(const JsonValue &object, std::string_view name)
{
    std::optional<JsonValue> value = traktPresent(object, name);
    if (value && !value->isObject())
        traktWrongType(name, "an object");
    return value;
}

std::optional<JsonValue> list(const JsonValue &object, std::string_view name)
{
    std::optional<JsonValue> value = traktPresent(object, name);
    if (value && !value->isList())
        traktWrongType(name, "a list");
    return value;
}

} // namespace zorvan::trakt_json
