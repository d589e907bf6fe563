/*
 * Walks a JSON tree recursively and builds a new one, leaving out the listed keys of each object
 * it meets.
 */
#include "app/database/plex_metadata_recovery.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zorvan {

namespace {

constexpr std::array<std::string_view, 7> kPerUserFields = {
        "lastRatedAt", "lastViewedAt", "skipCount", "userRating", "viewCount", "viewOffset", "viewedLeafCount",
};

bool isPerUserField(std::string_view key)
{
    // The match is exact and case-sensitive.
    return std::find(kPerUserFields.begin(), kPerUserFields.end(), key) != kPerUserFields.end();
}

} // namespace

Json sanitizePlexMetadataMapForOwnerlessTransfer(const Json &metadata)
{
    if (metadata.is_object()) {
        Json out = Json::object();
        for (auto it = metadata.begin(); it != metadata.end(); ++it) {
            // The key is tested before its value is visited, so a listed key goes with everything
            // beneath it, whatever its type.
            if (!isPerUserField(it.key()))
                out[it.key()] = sanitizePlexMetadataMapForOwnerlessTransfer(it.value());
        }
        return out;
    }
    if (metadata.is_array()) {
        Json out = Json::array();
        for (const Json &element : metadata)
            out.push_back(sanitizePlexMetadataMapForOwnerlessTransfer(element));
        return out;
    }
    // Strings, numbers, booleans and null end the recursion.
    return metadata;
}

} // namespace zorvan
