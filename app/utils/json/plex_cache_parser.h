#pragma once

#include "app/utils/json.h"

namespace zorvan {

// Readers of a cached Plex response: {"MediaContainer": {"Metadata": [{...}, ...], ...}}.
// They answer pointers into the response (null for none), so nothing is copied.
class PlexCacheParser
{
public:
    // The response's "MediaContainer" when it is an object.
    static const Json *extractMediaContainer(const Json *response);
    // The container's "Metadata" list; FormatException when it is there but no list.
    static const Json *extractMetadataList(const Json *response);
    // The first element of that list; FormatException when it is no object.
    static const Json *extractFirstMetadata(const Json *response);
    static Json *extractFirstMetadata(Json *response);
};

} // namespace zorvan
