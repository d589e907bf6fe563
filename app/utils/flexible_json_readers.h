#pragma once

#include "app/utils/decoded_json.h"

#include <QList>
#include <QString>

#include <optional>

// Lenient readers of server answers decoded into JsonValue, for members whose
// shape varies between servers and versions: a single value where a list is
// expected, a number sent as text. None of them throws.
namespace zorvan::flexible {

// A list as it is, none for null, any other value as a one-element list.
std::optional<QList<JsonValue>> list(const JsonValue &value);
// The objects of list(value), in order; empty when there are none.
QList<JsonValue> mapList(const JsonValue &value);
// The first object of list(value), or none.
std::optional<JsonValue> firstMap(const JsonValue &value);
// A number's integer part (held within 64 bits), or the decimal integer a text
// spells (surrounding blanks allowed); none for anything else.
std::optional<qint64> integer(const JsonValue &value);
// A boolean as it is, an integer true only when 1, a text true for "1" or
// "true" in any case; none for every other value.
std::optional<bool> boolNullable(const JsonValue &value);
// The text form of a value: texts as they are, numbers as JSON writes them,
// booleans as "true"/"false", lists and objects as compact JSON; none for null.
std::optional<QString> textForm(const JsonValue &value);

} // namespace zorvan::flexible
