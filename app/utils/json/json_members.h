#pragma once

#include "app/utils/json.h"

#include <QString>

#include <optional>

// Strict readers of stored JSON records: a member of the wrong type throws
// TypeError, a missing required member FormatException.
namespace zorvan::json_members {

// `text` decoded as a JSON object; FormatException otherwise.
Json parseObject(const QString &text);

QString requireString(const Json &object, const char *key);
// Absent or null gives none.
std::optional<QString> optionalString(const Json &object, const char *key);
double requireNumber(const Json &object, const char *key);
std::optional<double> optionalNumber(const Json &object, const char *key);

} // namespace zorvan::json_members
