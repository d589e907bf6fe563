#pragma once

#include "app/utils/json/decoded_json.h"

#include <QList>
#include <QString>

#include <optional>

// Lenient list readers of server answers decoded into JsonValue, for members
// that hold a single value where a list is expected (the scalar readers are
// json_view's). None of them throws.
namespace zorvan::flexible {

// A list as it is, none for null, any other value as a one-element list.
std::optional<QList<JsonValue>> list(const JsonValue &value);
// The objects of list(value), in order; empty when there are none.
QList<JsonValue> mapList(const JsonValue &value);
// The first object of list(value), or none.
std::optional<JsonValue> firstMap(const JsonValue &value);

} // namespace zorvan::flexible
