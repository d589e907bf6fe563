/*
 * Brings a value that may be null, single or a list into one shape; the map readers walk it
 * through json_view and keep entries that share ownership of the body.
 */
#include "app/utils/json/flexible_json_readers.h"

#include "app/utils/json/json_view.h"

namespace zorvan::flexible {

std::optional<QList<JsonValue>> list(const JsonValue &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isList())
        return value.list();
    return QList<JsonValue>{value};
}

// A map stands for a list of one, as everywhere in json_view.
QList<JsonValue> mapList(const JsonValue &value)
{
    QList<JsonValue> maps;
    json_view::forEachFlexible(value, [&maps](const JsonValue &entry) {
        if (entry.isObject())
            maps.append(entry);
    });
    return maps;
}

std::optional<JsonValue> firstMap(const JsonValue &value)
{
    std::optional<JsonValue> first;
    // The callback cannot end the walk, so testing first keeps a later object from replacing the
    // one found.
    json_view::forEachFlexible(value, [&first](const JsonValue &entry) {
        if (!first && entry.isObject())
            first = entry;
    });
    return first;
}

} // namespace zorvan::flexible
