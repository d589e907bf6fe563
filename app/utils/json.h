#pragma once

#include "app/utils/export.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace zorvan {

// The project's JSON value: member order is kept and integers stay apart from
// reals, which stored files and the value classes' writers rely on.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s)
{
    return s.toStdString();
}
inline QString fromStd(const std::string &s)
{
    return QString::fromStdString(s);
}

// The member `key` of `object`; nullptr when it has none or is no object.
inline const Json *findMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The deepest nesting of lists and objects a JSON text read from outside may
// have. Writing, copying and comparing a value recurse once per level, so a
// deeper text is refused when it is read, before any of them runs.
inline constexpr int kMaxJsonDepth = 256;

// The one reader of JSON texts that come from a file, an import, the store or a
// server. Throws FormatException (with the byte offset when known) for text
// that is not JSON or nests deeper than kMaxJsonDepth.
APP_EXPORT Json parseJson(std::string_view utf8);
APP_EXPORT Json parseJson(const QByteArray &utf8);
APP_EXPORT Json parseJson(const QString &text);
// The same, answering none for bad input (logged at debug level).
APP_EXPORT std::optional<Json> tryParseJson(std::string_view utf8);
APP_EXPORT std::optional<Json> tryParseJson(const QByteArray &utf8);
APP_EXPORT std::optional<Json> tryParseJson(const QString &text);

} // namespace zorvan
