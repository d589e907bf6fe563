#pragma once

#include "app/media/items/media_file_info.h"
#include "app/media/items/media_stream.h"
#include "app/media/items/media_version.h"
#include "app/media/playback/playback_markers.h"
#include "app/media/playback/playback_types.h"
#include "app/models/plex/plex_video_playback_data.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A Plex item's full metadata as something a player can open: the version and
// part to play, the tokenised stream URL, tracks, chapters and display
// criteria; the same facts from cached metadata; and the file information
// sheet's versions. Pure apart from their log lines. A null metadata value
// stands for absent metadata.
namespace zorvan {

// Which version to play and how to reach it.
struct PlexPlaybackSelection
{
    QString serverBaseUrl; // followed directly by the part's key
    int requestedMediaIndex = 0;
    std::optional<QString> preferredVersionSignature;
    std::optional<QString> selectedMediaSourceId; // wins over index and signature when it names a version
    QString accessToken;
    // Told (requested or matched index, chosen index) when the choice moved
    // away from an unplayable version.
    std::function<void(int requested, int chosen)> onVersionFallback;
};

// Chooses the version (a selected source id, else the requested index or the
// preferred signature's match, moved to the first playable version when that
// one is not playable) and its first playable part, and reads its stream URL,
// tracks, chapters and display criteria.
template <JsonTree V>
PlexVideoPlaybackData parsePlexVideoPlaybackDataFromJson(const V &metadata, const PlexPlaybackSelection &selection);

// Tracks and display criteria of the first part of the version at
// `mediaIndex` (the first version when out of range), without a URL; none
// without versions or parts.
template <JsonTree V>
std::optional<MediaSourceInfo> plexMediaSourceInfoFromCacheJson(const V &metadata, int mediaIndex);

// The chapters (entries with an integer id) and their skip markers.
template <JsonTree V>
PlaybackExtras plexPlaybackExtrasFromCacheJson(const V &metadata, const ChapterFallbackOptions &options);
// Entries of `Chapter` with an integer id; a `thumb` that is not text fails with TypeError.
template <JsonTree V>
QList<MediaChapter> plexChaptersFromCacheJson(const V &metadata);
// Entries of `Marker` that have an id, a type, a start and an end.
template <JsonTree V>
QList<MediaMarker> plexMarkersFromCacheJson(const V &metadata);

// One version per `Media` map, none without; a strict text member of another
// kind fails the whole read with TypeError.
template <JsonTree V>
std::optional<MediaFileInfo> parsePlexFileInfoFromJson(const V &metadata);

} // namespace zorvan
