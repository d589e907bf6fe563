#pragma once

#include "app/media/items/media_version.h"
#include "app/services/playback/playback_source_resolver.h"
#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/services/settings/settings_enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// The running playback as the player screen commits it after a start or a
// reload: the resolved context and what is actually in effect.
struct PlaybackSession
{
    PlaybackContext context;
    TranscodeQualityPreset qualityPreset = TranscodeQualityPreset::original;
    std::optional<QString> selectedMediaSourceId;
    std::optional<PlaybackSubtitleSelection> subtitleSelection;

    // The quality asked for, or `original` when the server fell back to
    // direct play; the result's source id, else the id of its selected
    // version, else `fallbackMediaSourceId`.
    static PlaybackSession fromContext(PlaybackContext context, std::optional<QString> fallbackMediaSourceId,
                                       TranscodeQualityPreset requestedQuality,
                                       std::optional<PlaybackSubtitleSelection> subtitleSelection);
    // The id of the version at `index`; none when out of range.
    static std::optional<QString> mediaSourceIdForIndex(const QList<MediaVersion> &versions, int index);

    PlaybackSession withSubtitleSelection(std::optional<PlaybackSubtitleSelection> selection) const;
};

} // namespace zorvan
