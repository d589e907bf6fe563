#pragma once

#include "app/utils/export.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QString>

#include <concepts>
#include <optional>
#include <string_view>

// Read access to either JSON tree the system meets: `JsonValue`, a body decoded
// from outside by simdjson, and `Json`, the ordered value the system keeps itself (cache rows, stored
// records). A reader written once against these functions (a template over
// `JsonTree`) reads both: a server answer and the cached copy of the same
// answer follow the same member rules.
//
// Like JsonValue's own readers these never throw; a reader of the wrong kind
// gives none and member() of a missing name gives a null value.
namespace zorvan {

template <typename V>
concept JsonTree = std::same_as<V, Json> || std::same_as<V, JsonValue>;

namespace json_view {

using Kind = JsonValue::Kind;

APP_EXPORT Kind kind(const Json &value);
inline Kind kind(const JsonValue &value)
{
    return value.kind();
}

template <JsonTree V>
bool isNull(const V &value)
{
    return kind(value) == Kind::null;
}
template <JsonTree V>
bool isObject(const V &value)
{
    return kind(value) == Kind::object;
}
template <JsonTree V>
bool isList(const V &value)
{
    return kind(value) == Kind::list;
}

// The raw UTF-8 of a text value.
APP_EXPORT std::optional<std::string_view> utf8(const Json &value);
inline std::optional<std::string_view> utf8(const JsonValue &value)
{
    return value.utf8();
}
template <JsonTree V>
std::optional<QString> text(const V &value)
{
    const std::optional<std::string_view> view = utf8(value);
    if (!view)
        return std::nullopt;
    return QString::fromUtf8(view->data(), qsizetype(view->size()));
}

// An integer value (none for reals and for integers beyond 64 signed bits).
APP_EXPORT std::optional<qint64> integer(const Json &value);
inline std::optional<qint64> integer(const JsonValue &value)
{
    return value.integer();
}
// A number of either kind as a real.
APP_EXPORT std::optional<double> number(const Json &value);
inline std::optional<double> number(const JsonValue &value)
{
    return value.number();
}
APP_EXPORT std::optional<bool> boolean(const Json &value);
inline std::optional<bool> boolean(const JsonValue &value)
{
    return value.boolean();
}

// A member of an object; a null value when absent or not an object. The Json
// form answers a reference into `value` (a shared null for a missing member).
APP_EXPORT const Json &member(const Json &value, std::string_view name);
inline JsonValue member(const JsonValue &value, std::string_view name)
{
    return value.member(name);
}
APP_EXPORT bool has(const Json &value, std::string_view name);
inline bool has(const JsonValue &value, std::string_view name)
{
    return value.has(name);
}

// The number of elements of a list or members of an object; 0 for anything else.
inline qsizetype size(const JsonValue &value)
{
    return value.size();
}
inline qsizetype size(const Json &value)
{
    return value.is_array() || value.is_object() ? qsizetype(value.size()) : 0;
}

// fn(const V &) for each element of a list; nothing for another kind.
template <typename Fn>
void forEachElement(const Json &value, Fn &&fn)
{
    if (!value.is_array())
        return;
    for (const Json &element : value)
        fn(element);
}
template <typename Fn>
void forEachElement(const JsonValue &value, Fn &&fn)
{
    value.forEachElement(fn);
}

// fn(std::string_view name, const V &) for each member of an object, in order.
template <typename Fn>
void forEachMember(const Json &value, Fn &&fn)
{
    if (!value.is_object())
        return;
    for (auto it = value.begin(); it != value.end(); ++it)
        fn(std::string_view(it.key()), it.value());
}
template <typename Fn>
void forEachMember(const JsonValue &value, Fn &&fn)
{
    value.forEachMember(fn);
}

// fn(const V &) for each element of a list, or once for any other value but
// null (a single value standing for a list of one).
template <JsonTree V, typename Fn>
void forEachFlexible(const V &value, Fn &&fn)
{
    if (isList(value))
        forEachElement(value, fn);
    else if (!isNull(value))
        fn(value);
}

// The value as the system's own ordered tree (a copy for a decoded body).
APP_EXPORT Json toOwned(const JsonValue &value);
// The same with every text cut to `maxTextBytes` bytes (at a character's
// start) and every list to its first `maxListEntries` elements: the copy a
// record of a hostile answer is kept as.
APP_EXPORT Json toOwnedBounded(const JsonValue &value, qsizetype maxTextBytes, qsizetype maxListEntries);
inline const Json &toOwned(const Json &value)
{
    return value;
}

// ---- lenient readers, one rule for both trees -------------------------------

// A number gives its integer part (toward zero); a text the integer it spells
// in decimal (surrounding blanks allowed); anything else none.
template <JsonTree V>
std::optional<qint64> flexibleInt(const V &value);
// A real's integer part (toward zero); none when it is not finite or no
// 64-bit integer holds it.
APP_EXPORT std::optional<qint64> integerFromDouble(double d);
// The integer a text spells in decimal (surrounding blanks allowed), as
// flexibleInt reads a text; none for anything else.
APP_EXPORT std::optional<qint64> integerFromText(std::string_view utf8);
// A number as a real; a text parsed as a real (blank or unparsable: none).
template <JsonTree V>
std::optional<double> flexibleDouble(const V &value);
// A boolean as it is; an integer is true only when it is 1; a text is true for
// "1" or "true" in any letter case; anything else none.
template <JsonTree V>
std::optional<bool> flexibleBoolNullable(const V &value);
template <JsonTree V>
bool flexibleBool(const V &value)
{
    return flexibleBoolNullable(value).value_or(false);
}
// Texts as they are, numbers as JSON writes them (reals by realText), lists
// and objects in a bracketed listing, null as "null".
template <JsonTree V>
QString textForm(const V &value);
// The text form of a value, none for null (a missing member reads as null).
template <JsonTree V>
std::optional<QString> textOf(const V &value)
{
    if (isNull(value))
        return std::nullopt;
    return textForm(value);
}

// A text trimmed; none for any other kind, or when nothing is left.
template <JsonTree V>
std::optional<QString> trimmedText(const V &value)
{
    std::optional<QString> t = text(value);
    if (!t)
        return std::nullopt;
    *t = t->trimmed();
    return t->isEmpty() ? std::nullopt : t;
}

} // namespace json_view
} // namespace zorvan
