/*
 * Pure decisions for a source switch, computed from their arguments alone: which parts differ,
 * whether the player can load a subtitle itself, and whether a local subtitle change needs a
 * reopen.
 */
#include "app/screens/video_player/source_switch_rules.h"

#include "app/utils/json/json_utils.h"

#include <algorithm>

namespace zorvan {

SourceSwitchChanges sourceSwitchChanges(const SourceSwitchComparison &c)
{
    SourceSwitchChanges changes;
    // Source ids count only when the current one is known: index 0 to 0 with no current id is no
    // version change, whatever the target id.
    changes.version = c.targetMediaIndex != c.currentMediaIndex
            || (c.currentMediaSourceId && c.targetMediaSourceId != c.currentMediaSourceId);
    changes.preset = c.targetPreset != c.currentPreset;
    changes.audio = c.targetAudioStreamId != c.currentAudioStreamId;
    // Without a request the subtitle never counts as changed; with one, an unknown current choice
    // always does.
    if (c.requestedSubtitleChoice) {
        const auto &requested = *c.requestedSubtitleChoice;
        changes.subtitle = !c.currentSubtitleChoice || c.currentSubtitleChoice->off != requested.off
                || c.currentSubtitleChoice->streamId != requested.streamId;
    }
    return changes;
}

bool sourceSubtitleUsableLocally(const QList<MediaSubtitleTrack> &sourceTracks, std::optional<int> requestedStreamId,
                                 bool isPlexItem)
{
    if (!requestedStreamId)
        return false;
    return std::any_of(sourceTracks.begin(), sourceTracks.end(), [&](const MediaSubtitleTrack &track) {
        return track.id == *requestedStreamId && (track.external || (isPlexItem && track.key && !track.key->isEmpty()));
    });
}

bool localSubtitleSwitchNeedsReopen(const LocalSubtitleSwitchInputs &in)
{
    if (!in.transcoding)
        return false;
    // Applies to switching off too: current stream 3 without a sidecar forces a reopen.
    const bool carriedByTranscode = in.currentStreamId.has_value() && !in.currentHasSidecar;
    return carriedByTranscode || (!in.requestsOff && !in.requestedUsableLocally);
}

QString playerDelaySecondsText(qint64 milliseconds)
{
    return json_utils::realText(double(milliseconds) / 1000.0);
}

} // namespace zorvan
