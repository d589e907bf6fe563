#pragma once

#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_view.h"

#include <QString>
#include <QStringList>

#include <optional>

// Tolerant readers over decoded answers (JsonValue): a count may come as a
// number or a text, a flag as a bool, a number or a text, a list as a list or
// a single value. None of them fails for any input. The number and flag rules
// are those of json_view, shared with the stored JSON.
namespace zorvan::json_value {

using json_view::flexibleBool;
using json_view::flexibleBoolNullable;
using json_view::flexibleInt;
inline qint64 flexibleIntOrZero(const JsonValue &value)
{
    return flexibleInt(value).value_or(0);
}
// The texts of a list (a single value counting as a list of one), each split
// at "," with the parts trimmed and empty parts dropped; none when nothing is left.
std::optional<QStringList> flexibleCsvStringList(const JsonValue &value);
// A non-empty text, else none.
std::optional<QString> nonEmptyText(const JsonValue &value);
// The text form of a scalar: a text as it is, an integer or real in its JSON
// form, a bool as "true" or "false"; none for null, lists and objects.
std::optional<QString> scalarText(const JsonValue &value);

} // namespace zorvan::json_value
