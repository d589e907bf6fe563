#pragma once

#include "app/media/items/media_file_info.h"
#include "app/media/items/media_stream.h"
#include "app/media/items/media_version.h"
#include "app/media/playback/playback_markers.h"
#include "app/media/playback/playback_types.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Jellyfin/Emby media sources, chapters and media segments as the playback
// types. Pure functions over loosely typed JSON: what does not fit is skipped.
namespace zorvan {

// One "MediaSources" entry as the player's source description: its audio and
// subtitle tracks with the server's default selections, the chapters (from
// the item's "Chapters"), the trickplay sets for this source (from the item's
// "Trickplay"), the display criteria and the aspect ratio of the first video
// stream. The stream URL is left empty.
template <JsonTree V>
MediaSourceInfo jellyfinMediaSourceToMediaSourceInfo(const V &source, const Json &chapters, const Json &trickplay);

// The "MediaSources" list as versions: the version id is the source's "Id"
// (its position when empty); names only when at least two distinct ones exist.
template <JsonTree V>
QList<MediaVersion> jellyfinSourcesToVersions(const V &sources);

// The player's chapters (with server-relative chapter image paths) and the
// skip markers: the chapters' markers merged with the server's.
PlaybackExtras jellyfinPlaybackExtrasFromRaw(const Json &raw, const QString &itemId,
                                             const ChapterFallbackOptions &options,
                                             const QList<MediaMarker> &serverMarkers);

// A /MediaSegments answer (a list, or a map holding it as "Items") as intro
// and credits markers; other segment types are dropped.
template <JsonTree V>
QList<MediaMarker> jellyfinMediaSegmentsToMarkers(const V &data);

// The trickplay sets of one source by tile width, from a flat manifest (width
// -> set) or one keyed by media source id; none when nothing usable is left.
template <JsonTree V>
std::optional<QMap<int, TrickplayInfo>> jellyfinTrickplayManifest(const V &value,
                                                                  const std::optional<QString> &mediaSourceId);

// The file information of an item record: one version per "MediaSources"
// entry that parses (malformed ones are skipped with a warning); none without
// a non-empty source list or when no version is left.
template <JsonTree V>
std::optional<MediaFileInfo> parseJellyfinFileInfoFromJson(const V &record);

// The aspect ratio of a video: "2.35:1" gives 2.35; without a usable ratio,
// width divided by height; none when neither can be told.
std::optional<double> jellyfinAspectRatio(const std::optional<QString> &text, std::optional<int> width,
                                          std::optional<int> height);

} // namespace zorvan
