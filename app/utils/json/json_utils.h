#pragma once

#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

// Tolerant readers for loosely typed JSON from servers and stored files: a
// count may come as a number or a text, a flag as a bool, a number or a text,
// a list as a list or a single value. None of them fails for any JSON input.
namespace zorvan::json_utils {

// A number gives its integer part (toward zero); a text the integer it spells.
std::optional<qint64> flexibleInt(const Json &value);
qint64 flexibleIntOrZero(const Json &value);
std::optional<double> flexibleDouble(const Json &value);
// true for true, the integer 1, and the texts "1" and "true" in any case.
bool flexibleBool(const Json &value);
// Like flexibleBool for bools, integers and texts; none for anything else.
std::optional<bool> flexibleBoolNullable(const Json &value);

// The list and map readers answer views into `value` and copy no element:
// what they return is valid as long as `value` is, unchanged.

// null gives none, a list its elements, any other value a list of that one value.
std::optional<std::span<const Json>> flexibleList(const Json &value);
std::optional<QStringList> flexibleStringList(const Json &value);
// Each text split at "," with the parts trimmed and empty parts dropped.
std::optional<QStringList> flexibleCsvStringList(const Json &value);
// The objects among flexibleList(value).
std::vector<std::reference_wrapper<const Json>> flexibleMapList(const Json &value);
// The value when it is an object, else the first object of a list; nullptr
// when there is none.
const Json *firstFlexibleMap(const Json &value);

// `parse` returns T (or std::optional<T>, an empty result counting as a
// failure); a throwing parse gives none or skips the element.
template <typename Parse>
auto parseFlexibleJsonObject(const Json &value, Parse parse);
template <typename Parse>
auto parseFlexibleJsonList(const Json &value, Parse parse);

// Each element of a list, replaced by element[mapKey] for objects when a key
// is given, kept when it is then a text. Not a list: none.
std::optional<QStringList> stringListFromRaw(const Json &value, const std::optional<QString> &mapKey = std::nullopt,
                                             bool nullIfEmpty = false);
template <typename List>
std::optional<List> nullIfEmptyList(const List &list)
{
    if (list.empty())
        return std::nullopt;
    return list;
}

// The text form of map[key]; none when the key is absent or null.
std::optional<QString> readStringField(const Json &map, const QString &key);
// The text form of a value, "" for null.
QString stringOrEmpty(const Json &value);
// The first text that is not blank, trimmed.
std::optional<QString> firstNonBlank(const QList<std::optional<QString>> &texts);

// The text form of a real, the same as in the JSON the system writes: the
// shortest digits that read back to the same number, plain decimals from
// 0.0001 to below 1e15 with ".0" on whole numbers ("8.0", "-0.0"), exponents
// beyond ("1e-06", "1e+21"); "NaN", "Infinity" and "-Infinity", which JSON
// cannot hold.
QString realText(double value);

// The text form of any JSON value: texts as they are, numbers as in JSON
// (reals by realText), lists and objects in a bracketed listing.
QString textForm(const Json &value);

// ---------------------------------------------------------------------------

namespace detail {
template <typename R>
struct ParsedValue
{
    using type = R;
    static std::optional<R> wrap(R &&r) { return std::optional<R>(std::move(r)); }
};
template <typename R>
struct ParsedValue<std::optional<R>>
{
    using type = R;
    static std::optional<R> wrap(std::optional<R> &&r) { return std::move(r); }
};
} // namespace detail

template <typename Parse>
auto parseFlexibleJsonObject(const Json &value, Parse parse)
{
    using R = std::invoke_result_t<Parse &, const Json &>;
    using Traits = detail::ParsedValue<std::remove_cvref_t<R>>;
    using T = typename Traits::type;
    const Json *map = firstFlexibleMap(value);
    if (!map)
        return std::optional<T>();
    try {
        return Traits::wrap(parse(*map));
    } catch (...) {
        appLogger(lcCore()).debug(QStringLiteral("A JSON object did not parse"), errorText(std::current_exception()));
        return std::optional<T>();
    }
}

template <typename Parse>
auto parseFlexibleJsonList(const Json &value, Parse parse)
{
    using R = std::invoke_result_t<Parse &, const Json &>;
    using Traits = detail::ParsedValue<std::remove_cvref_t<R>>;
    QList<typename Traits::type> out;
    for (const Json &map : flexibleMapList(value)) {
        try {
            if (auto parsed = Traits::wrap(parse(map)))
                out.append(std::move(*parsed));
        } catch (...) {
            appLogger(lcCore()).debug(QStringLiteral("Skipping a JSON list element that does not parse"),
                                      errorText(std::current_exception()));
        }
    }
    return out;
}

} // namespace zorvan::json_utils
