#pragma once

#include "app/utils/json/decoded_json.h"

#include <QList>
#include <QString>

#include <optional>
#include <string_view>

namespace zorvan {

// The strict readers of Trakt's answers. A missing member and JSON null give
// none; a member of another JSON type than the field's throws TypeError
// naming the member, which fails the decoding of the whole answer.
namespace trakt_json {

// A JSON string only.
std::optional<QString> text(const JsonValue &object, std::string_view name);
// Any JSON number, truncated toward zero.
std::optional<qint64> integer(const JsonValue &object, std::string_view name);
// Any JSON number as a real.
std::optional<double> real(const JsonValue &object, std::string_view name);
// A list holding only strings.
std::optional<QStringList> texts(const JsonValue &object, std::string_view name);
// A JSON object.
std::optional<JsonValue> object(const JsonValue &object, std::string_view name);
// A JSON list.
std::optional<JsonValue> list(const JsonValue &object, std::string_view name);

// Each object element of `list` read with `read`, in order; elements of another type are skipped.
template <typename T, typename Read>
QList<T> objectsOf(const JsonValue &list, Read &&read)
{
    QList<T> out;
    list.forEachElement([&](const JsonValue &element) {
        if (element.isObject())
            out.append(read(element));
    });
    return out;
}

} // namespace trakt_json

} // namespace zorvan
