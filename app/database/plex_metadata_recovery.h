#pragma once

#include "app/utils/json.h"

namespace zorvan {

// A copy of Plex metadata without the viewing state of the profile it was
// fetched for ("lastRatedAt", "lastViewedAt", "skipCount", "userRating",
// "viewCount", "viewOffset", "viewedLeafCount"), removed at every depth, with
// every other key kept in its order. The input is left unchanged.
Json sanitizePlexMetadataMapForOwnerlessTransfer(const Json &metadata);

} // namespace zorvan
