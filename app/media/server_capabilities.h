#pragma once

#include "app/media/media_backend.h"

namespace zorvan {

// What a server offers, by which callers decide what to show. One constant per
// backend; a Plex client replaces `supportsVideoTranscoding` with what its
// transcoder reported. Flags are in their fixed order.
struct ServerCapabilities {
    bool supportsMetadataEditing = true;
    bool supportsLiveTvDvr = false;
    bool supportsVideoTranscoding = true;
    bool supportsGlobalHubs = false;
    bool supportsRating = false;
    bool supportsFavorites = false;
    bool supportsRemoveFromContinueWatching = false;
    bool supportsSubtitleSearch = false;
    bool supportsTrackInstantMix = true;
    bool supportsAlbumInstantMix = true;
    bool supportsArtistInstantMix = true;
    bool supportsLibraryRefresh = true;

    // A copy with `supportsVideoTranscoding` replaced, every other flag kept.
    constexpr ServerCapabilities copyWith(bool videoTranscoding) const
    {
        ServerCapabilities copy = *this;
        copy.supportsVideoTranscoding = videoTranscoding;
        return copy;
    }

    friend constexpr bool operator==(const ServerCapabilities &, const ServerCapabilities &) = default;

    static constexpr ServerCapabilities plex()
    {
        return {.supportsLiveTvDvr = true,
                .supportsGlobalHubs = true,
                .supportsRating = true,
                .supportsRemoveFromContinueWatching = true,
                .supportsSubtitleSearch = true};
    }
    static constexpr ServerCapabilities jellyfin() { return {.supportsFavorites = true}; }
    static constexpr ServerCapabilities emby()
    {
        return {.supportsFavorites = true, .supportsRemoveFromContinueWatching = true};
    }
    static constexpr ServerCapabilities forBackend(MediaBackend backend)
    {
        switch (backend) {
        case MediaBackend::jellyfin:
            return jellyfin();
        case MediaBackend::emby:
            return emby();
        default:
            return plex();
        }
    }
};

} // namespace zorvan
