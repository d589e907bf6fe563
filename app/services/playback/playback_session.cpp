/*
 * Builds the record of what is playing from a resolved context, working out the quality and source
 * id in effect, and makes changed copies of it.
 */
#include "app/services/playback/playback_session.h"

namespace zorvan {

PlaybackSession PlaybackSession::fromContext(PlaybackContext context, std::optional<QString> fallbackMediaSourceId,
                                             TranscodeQualityPreset requestedQuality,
                                             std::optional<PlaybackSubtitleSelection> subtitleSelection)
{
    // Refers into `context`, so everything needed from it must be read before the context is moved
    // into the returned session.
    const PlaybackInitializationResult &result = context.result;
    const TranscodeQualityPreset quality =
            result.transcodeFallbackReason ? TranscodeQualityPreset::original : requestedQuality;
    std::optional<QString> sourceId = result.mediaSourceId;
    // With versions "a" and "b" and selected index 1, a result that names no source gets "b".
    if (!sourceId)
        sourceId = mediaSourceIdForIndex(result.availableVersions, result.selectedMediaIndex);
    if (!sourceId)
        sourceId = std::move(fallbackMediaSourceId);
    return PlaybackSession{.context = std::move(context),
                           .qualityPreset = quality,
                           .selectedMediaSourceId = std::move(sourceId),
                           .subtitleSelection = std::move(subtitleSelection)};
}

std::optional<QString> PlaybackSession::mediaSourceIdForIndex(const QList<MediaVersion> &versions, int index)
{
    if (index < 0 || index >= versions.size())
        return std::nullopt;
    return versions.at(index).id;
}

// This session stays unchanged; the copy differs in its subtitle choice alone.
PlaybackSession PlaybackSession::withSubtitleSelection(std::optional<PlaybackSubtitleSelection> selection) const
{
    PlaybackSession copy = *this;
    copy.subtitleSelection = std::move(selection);
    return copy;
}

} // namespace zorvan
