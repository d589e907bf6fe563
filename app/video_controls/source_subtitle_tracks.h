#pragma once

#include "app/media/items/media_stream.h"

#include <QList>
#include <QSet>

namespace zorvan {

// The server subtitle streams the controls may offer for switching, in their
// order. While transcoding: a sidecar opened with the source, or a stream the
// server can convert (a text stream only when it is not a file of its own).
// In direct play: an embedded stream (or one the server delivers apart), or a
// file of its own that was opened as a sidecar.
QList<MediaSubtitleTrack> selectableSourceSubtitleTracks(const QList<MediaSubtitleTrack> &tracks, bool isTranscoding,
                                                         const QSet<int> &sidecarStreamIds);

} // namespace zorvan
