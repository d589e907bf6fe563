#pragma once

#include "app/utils/json/decoded_json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// How Simkl's records read their members. A reader that says it fails throws
// TypeError naming the record and the key; the others never fail.
namespace zorvan::simkl_json {

// A text, or none when the member is missing or null; fails for any other value.
std::optional<QString> text(const JsonValue &object, std::string_view key, const char *record);
// A number truncated to an integer or a decimal text; none for anything else.
std::optional<qint64> integer(const JsonValue &object, std::string_view key);
// A number or a text spelling a real; none for anything else.
std::optional<double> real(const JsonValue &object, std::string_view key);
// The texts of a list (a single value taken as a list of one); other elements
// are skipped; none when no text is left.
std::optional<QStringList> strings(const JsonValue &value);
// A list of names: each text, or each object's "name" text; none when the
// value is no list or no name is left.
std::optional<QStringList> names(const JsonValue &value);
// A list of texts, or none when missing or null; fails for another value or
// for any element that is no text.
std::optional<QStringList> genres(const JsonValue &object, std::string_view key, const char *record);
// The member when it is an object, none when missing or null; fails otherwise.
std::optional<JsonValue> optionalObject(const JsonValue &object, std::string_view key, const char *record);
// The member, which must be an object.
JsonValue requiredObject(const JsonValue &object, std::string_view key, const char *record);
// The value when it is an object, else the first object of a list; none otherwise.
std::optional<JsonValue> lenientObject(const JsonValue &value);

} // namespace zorvan::simkl_json
