/*
 * Reads one simdjson element as a kind, text, number or boolean, and finds an object's member by
 * name. The typed readers turn a simdjson error or an unsuited type into an empty optional instead
 * of throwing. They take the element as given: a default-constructed one belongs to no document,
 * so a caller tests its owner first, as JsonRef does.
 */
#pragma once

#include "app/utils/json/decoded_json.h"

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string_view>

// The typed readers of one element of a decoded body, under JsonValue's own
// check for a null value.
namespace zorvan::json_element {

inline JsonValue::Kind kindOf(const simdjson::dom::element &element)
{
    using Kind = JsonValue::Kind;
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY:
        return Kind::list;
    case simdjson::dom::element_type::OBJECT:
        return Kind::object;
    // An integer above the signed 64-bit maximum still has kind integer: for 9223372036854775808,
    // integerOf gives none while numberOf gives a double.
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
        return Kind::integer;
    case simdjson::dom::element_type::DOUBLE:
        return Kind::real;
    case simdjson::dom::element_type::STRING:
        return Kind::text;
    case simdjson::dom::element_type::BOOL:
        return Kind::boolean;
    case simdjson::dom::element_type::NULL_VALUE:
        return Kind::null;
    }
    return Kind::null;
}

inline std::optional<std::string_view> utf8Of(const simdjson::dom::element &element)
{
    std::string_view view;
    if (element.get_string().get(view) != simdjson::SUCCESS)
        return std::nullopt;
    return view;
}

// Reals and integers beyond 64 signed bits are not integers here.
inline std::optional<qint64> integerOf(const simdjson::dom::element &element)
{
    int64_t value = 0;
    if (element.is_int64() && element.get_int64().get(value) == simdjson::SUCCESS)
        return value;
    return std::nullopt;
}

inline std::optional<double> realOf(const simdjson::dom::element &element)
{
    double value = 0;
    // get_double() also converts integers, so the type is tested first: 3 gives none here, 3.0
    // gives 3.
    if (element.type() != simdjson::dom::element_type::DOUBLE || element.get_double().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

// Integers are converted to double, so large ones can lose precision: 9007199254740993 reads as
// 9007199254740992.
inline std::optional<double> numberOf(const simdjson::dom::element &element)
{
    double value = 0;
    if (!element.is_number() || element.get_double().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

inline std::optional<bool> booleanOf(const simdjson::dom::element &element)
{
    bool value = false;
    if (element.get_bool().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

// The value of the first member `name` of an object, false when there is
// none.
inline bool memberOf(const simdjson::dom::object &object, std::string_view name, simdjson::dom::element &value)
{
    const auto end = object.end();
    for (auto field = object.begin(); field != end; ++field) {
        // The length is passed along, so a name holding an escaped zero character is compared
        // whole.
        if (std::string_view(field.key_c_str(), field.key_length()) == name) {
            value = field.value();
            return true;
        }
    }
    return false;
}

} // namespace zorvan::json_element
