/*
 * Finds the marker at a playback position and turns its state into the skip button's label, icon
 * and countdown. Credits become a jump to the next item when they run to the end and an item
 * follows. Nothing is stored between calls.
 */
#include "app/video_controls/skip_marker_rules.h"

#include "app/i18n/translations.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

std::optional<MediaMarker> markerAtPosition(const QList<MediaMarker> &markers, PlayerDuration position)
{
    const qint64 at = position.count();
    for (const MediaMarker &marker : markers) {
        if (marker.startTimeOffset <= at && at < marker.endTimeOffset)
            return marker;
    }
    return std::nullopt;
}

bool markerRunsToEnd(const MediaMarker &marker, PlayerDuration duration)
{
    // The length test comes first because an unknown length of 0 minus the end offset would always
    // pass the 1000 ms limit.
    return marker.isCredits() && duration.count() > 0 && duration.count() - marker.endTimeOffset <= 1000;
}

SkipMarkerButtonLook skipMarkerButtonLook(const i18n::Translations &texts, const SkipMarkerButtonInputs &inputs)
{
    const bool showNext = markerRunsToEnd(inputs.marker, inputs.duration) && inputs.hasNextItem;
    SkipMarkerButtonLook look;
    if (showNext)
        look.label = texts.videoControls()->nextEpisode();
    else if (inputs.marker.isCredits())
        look.label = texts.videoControls()->skipCredits();
    else
        look.label = texts.videoControls()->skipIntro();
    look.icon = showNext ? icons::skipNext : icons::fastForward;
    look.showCountdown = inputs.isAutoSkipCountingDown && inputs.autoSkipEnabled;
    if (look.showCountdown) {
        const double delay = double(inputs.autoSkipDelay);
        // Rounds up: a delay of 5 at progress 0.5 gives ceil(2.5) = 3. At progress 1 the result is
        // 0 and the label carries no number.
        look.secondsLeft =
                std::clamp<qint64>(qint64(std::ceil(delay - inputs.autoSkipProgress * delay)), 0, inputs.autoSkipDelay);
        if (look.secondsLeft > 0)
            look.label += QStringLiteral(" (%1)").arg(look.secondsLeft);
    }
    return look;
}

} // namespace zorvan
