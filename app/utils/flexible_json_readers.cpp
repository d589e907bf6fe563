/*
 * Reads JSON values that may come as one item or as a list.
 */
#include "app/utils/flexible_json_readers.h"

namespace zorvan::flexible {

std::optional<QList<JsonValue>> list(const JsonValue &value)
{
    // Null gives none, not an empty list; a single 5 gives [5].
    if (value.isNull())
        return std::nullopt;
    if (value.isList())
        return value.list();
    return QList<JsonValue>{value};
}

QList<JsonValue> mapList(const JsonValue &value)
{
    QList<JsonValue> maps;
    if (value.isObject()) {
        maps.append(value);
        return maps;
    }
    value.forEachElement([&maps](const JsonValue &element) {
        if (element.isObject())
            maps.append(element);
    });
    return maps;
}

std::optional<JsonValue> firstMap(const JsonValue &value)
{
    if (value.isObject())
        return value;
    std::optional<JsonValue> first;
    value.forEachElement([&first](const JsonValue &element) {
        // The walk continues after a match, so the !first test keeps later objects from replacing
        // it: [1, {a}, {b}] gives {a}.
        if (!first && element.isObject())
            first = element;
    });
    return first;
}

} // namespace zorvan::flexible
