#pragma once

#include "app/utils/enum_traits.h"

#include <QString>

#include <optional>
#include <string_view>

namespace zorvan {

ZORVAN_ENUM(MediaKind, movie, show, season, episode, artist, album, track, collection, playlist, clip, photo, folder,
            unknown)

// The kind for a server's type word ("Series", "MusicAlbum", "movie", ...); unknown for anything else.
// The word is lower-cased but not trimmed.
MediaKind mediaKindFromString(const std::optional<QString> &word);
// The same for a word given as UTF-8.
MediaKind mediaKindFromUtf8(std::optional<std::string_view> word);

// A music item: an artist, an album or a track.
constexpr bool isMusicKind(MediaKind kind)
{
    return kind == MediaKind::artist || kind == MediaKind::album || kind == MediaKind::track;
}

// Containers whose watched state is counted over the leaves below them.
constexpr bool usesLeafWatchCounts(MediaKind kind)
{
    switch (kind) {
    case MediaKind::show:
    case MediaKind::season:
    case MediaKind::artist:
    case MediaKind::album:
    case MediaKind::collection:
    case MediaKind::playlist:
    case MediaKind::folder:
        return true;
    default:
        return false;
    }
}

} // namespace zorvan
