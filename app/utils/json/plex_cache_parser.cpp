/*
 * Walks down a cached response one level at a time, each function calling the one for the level
 * above and passing its nullptr on. Absent data gives nullptr, while a "Metadata" of the wrong
 * shape throws, so callers can tell an empty cache entry from a malformed one.
 */
#include "app/utils/json/plex_cache_parser.h"

#include "app/utils/errors.h"

namespace zorvan {

const Json *PlexCacheParser::extractMediaContainer(const Json *response)
{
    if (!response || !response->is_object())
        return nullptr;
    const auto container = response->find("MediaContainer");
    if (container == response->end() || !container->is_object())
        return nullptr;
    return &*container;
}

const Json *PlexCacheParser::extractMetadataList(const Json *response)
{
    const Json *container = extractMediaContainer(response);
    if (!container)
        return nullptr;
    const auto metadata = container->find("Metadata");
    // An explicit null counts the same as a missing key; only other non-list values throw.
    if (metadata == container->end() || metadata->is_null())
        return nullptr;
    if (!metadata->is_array())
        throw FormatException(QStringLiteral("The cached MediaContainer's Metadata is not a list"));
    return &*metadata;
}

const Json *PlexCacheParser::extractFirstMetadata(const Json *response)
{
    const Json *list = extractMetadataList(response);
    if (!list || list->empty())
        return nullptr;
    const Json &first = list->front();
    if (!first.is_object())
        throw FormatException(QStringLiteral("The cached Metadata entry is not an object"));
    return &first;
}

Json *PlexCacheParser::extractFirstMetadata(Json *response)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever. Removing const again is allowed because the caller passed a modifiable response and
    // the result points into it.
    return const_cast<Json *>(extractFirstMetadata(static_cast<const Json *>(response)));
}

} // namespace zorvan
