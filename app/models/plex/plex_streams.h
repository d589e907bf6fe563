#pragma once

#include "app/media/items/media_stream.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The streams of one part (file) of a Plex media version, and the display
// criteria of a video stream. List answers may leave a part's `Stream` array
// out; the version's summary fields (codecs, channel count, words such as HDR10
// or DV in its titles and file name) then stand in for it.
// Pure functions; each reads either JSON tree.
namespace zorvan {

// The MediaStream list of one part: the accepted entries of `streams` (a list
// or a single entry; video, audio and subtitle), followed by each fallback
// stream whose kind none of them has. Without entries, the fallback streams.
template <JsonTree V>
QList<MediaStream> mediaStreamsFromPlexPart(const V &streams, const V &version, const V &part);

// Up to two streams derived from the version's summary: an HDR video stream
// when the hints say so, then the main audio stream when a codec or a channel
// count is known.
template <JsonTree V>
QList<MediaStream> fallbackStreamsFromPlexMedia(const V &version, const V &part);

// The lower-case runs of a-z and 0-9 in the version's videoProfile,
// displayTitle and extendedDisplayTitle and the part's file.
template <JsonTree V>
QSet<QString> mediaDisplayHintTokens(const V &version, const V &part);

// The display criteria of a video stream, absent when the stream is absent or
// the criteria are not usable. `version` (may be null) gives the size when the
// stream has none.
template <JsonTree V>
std::optional<MediaDisplayCriteria> plexDisplayCriteriaFromJson(const V *version, const V *stream);

} // namespace zorvan
