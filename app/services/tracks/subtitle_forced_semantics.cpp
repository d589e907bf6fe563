/*
 * Combines the forced flag with what the titles say; a server stream has two titles to check, a
 * player track one.
 */
#include "app/services/tracks/subtitle_forced_semantics.h"

#include "app/media/items/track_label_builder.h"

namespace zorvan {

bool effectiveForced(const MediaSubtitleTrack &stream)
{
    return stream.forced || titleSaysForced(stream.title) || titleSaysForced(stream.displayTitle);
}

bool effectiveForced(const SubtitleTrack &track)
{
    return track.isForced || titleSaysForced(track.title);
}

} // namespace zorvan
