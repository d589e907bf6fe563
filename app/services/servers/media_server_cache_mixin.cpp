/*
 * Sorts a server's answer into what the response cache can store, a JSON object, and what it can
 * merely name in a warning.
 */
#include "app/services/servers/media_server_cache_mixin.h"

#include "app/utils/json/json_view.h"

namespace zorvan {

CacheableBody cacheableBody(const MediaServerResponse &response)
{
    // With neither field set, putCacheResponse stores nothing and logs nothing.
    if (response.data.isNone())
        return {};
    if (response.data.isText())
        return {.otherTypeName = QStringLiteral("String")};
    const JsonValue json = response.data.json();
    switch (json.kind()) {
    case JsonValue::Kind::object:
        return {.object = json_view::toOwned(json)};
    case JsonValue::Kind::list:
        return {.otherTypeName = QStringLiteral("List")};
    case JsonValue::Kind::text:
        return {.otherTypeName = QStringLiteral("String")};
    case JsonValue::Kind::integer:
        return {.otherTypeName = QStringLiteral("int")};
    case JsonValue::Kind::real:
        return {.otherTypeName = QStringLiteral("double")};
    case JsonValue::Kind::boolean:
        return {.otherTypeName = QStringLiteral("bool")};
    // A JSON null counts as no body, so it causes no warning, unlike a list or a number.
    case JsonValue::Kind::null:
        break;
    }
    return {};
}

} // namespace zorvan
