#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_version.h"
#include "app/media/playback/lyrics.h"
#include "app/models/plex/plex_metadata.h"
#include "app/models/plex/plex_response_models.h"
#include "app/models/plex/plex_streams.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// One extra rating offered to plexRatingSources: values of any kind.
struct PlexRatingOffer
{
    Json value;
    Json image;
    Json type;
};

// The Plex answer records as the backend-neutral media model. Pure functions
// without state; they never fail on their own (reading failures happen in the
// records they are given, or in the readers of the *FromJson forms).
struct PlexMappers
{
    static PlexMediaItem mediaItem(const PlexMetadataDto &record);
    // A cached `Metadata` map (with its `Image` list), stamped with the server
    // id alone, as an item.
    template <JsonTree V>
    static PlexMediaItem mediaItemFromCacheJson(const V &map, const QString &serverId);

    // A version with its parts; without parts, one placeholder part standing
    // for the first part's key and flags.
    static MediaVersion mediaVersion(const PlexMediaVersionDto &record);
    // A `Media` map as a version; parts without an id of their own are
    // numbered from the version's integer id ("0", "0:1", ... without one).
    template <JsonTree V>
    static MediaVersion mediaVersionFromJson(const V &map);
    static MediaRole role(const PlexRoleDto &record);
    static MediaHub mediaHub(const PlexHubDto &hub);
    static MediaLibrary mediaLibrary(const PlexLibraryDto &library);
    static MediaPlaylist mediaPlaylist(const PlexPlaylistDto &playlist);
    // By the album's format tags (EP or single) and subformat tags (live, then
    // compilation); albums otherwise.
    static DiscographyGroupKind discographyKind(const PlexMetadataDto &album);

    // The display criteria of a video stream (see plexDisplayCriteriaFromJson).
    template <JsonTree V>
    static std::optional<MediaDisplayCriteria> displayCriteriaFromJson(const V *version, const V *stream)
    {
        return plexDisplayCriteriaFromJson(version, stream);
    }
};

// A rating of any kind on the 0 to 10 scale: above 10 divided by 10; absent,
// unreadable, infinite, negative or above 100 gives none.
std::optional<double> normalizedPlexRating(const Json &value);

// The ratings of an item: the critic rating, the audience rating, then each
// extra entry, each named after the service its image or type names, a
// repeated source and value left out; none when no rating remains.
std::optional<QList<MediaRatingSource>> plexRatingSources(const Json &criticValue, const Json &criticImage,
                                                          const Json &audienceValue, const Json &audienceImage,
                                                          const Json &imdbRatingCount,
                                                          const QList<PlexRatingOffer> &extra);

} // namespace zorvan
