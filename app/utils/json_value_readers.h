#pragma once

#include "app/utils/decoded_json.h"

#include <QString>
#include <QStringList>

#include <optional>

// Tolerant readers over decoded answers (JsonValue), the same rules as the
// readers of app/utils/json_utils.h over stored JSON: a count may come as a
// number or a text, a flag as a bool, a number or a text, a list as a list or
// a single value. None of them fails for any input.
namespace zorvan::json_value {

// A number gives its integer part (toward zero); a text the integer it spells.
std::optional<qint64> flexibleInt(const JsonValue &value);
qint64 flexibleIntOrZero(const JsonValue &value);
// true for true, the integer 1, and the texts "1" and "true" in any case.
bool flexibleBool(const JsonValue &value);
// Like flexibleBool for bools, integers and texts; none for anything else.
std::optional<bool> flexibleBoolNullable(const JsonValue &value);
// The texts of a list (a single value counting as a list of one), each split
// at "," with the parts trimmed and empty parts dropped; none when nothing is left.
std::optional<QStringList> flexibleCsvStringList(const JsonValue &value);
// A non-empty text, else none.
std::optional<QString> nonEmptyText(const JsonValue &value);
// The text form of a scalar: a text as it is, an integer or real in its JSON
// form, a bool as "true" or "false"; none for null, lists and objects.
std::optional<QString> scalarText(const JsonValue &value);

} // namespace zorvan::json_value
