/*
 * Counts a subtitle track as forced when either its own flag or the wording of a title says so.
 */
#include "app/services/subtitle_forced_semantics.h"

#include "app/media/track_label_builder.h"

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
