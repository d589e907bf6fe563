#pragma once

#include "app/media/playback/playback_markers.h"
#include "app/mpv/player_types.h"
#include "app/utils/material_icons.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The first marker in list order that contains the position (start <= position < end).
std::optional<MediaMarker> markerAtPosition(const QList<MediaMarker> &markers, PlayerDuration position);

// Credits follow "auto_skip_credits"; intros and every other type "auto_skip_intro".
inline bool shouldAutoSkipMarker(const MediaMarker &marker, bool autoSkipIntro, bool autoSkipCredits)
{
    return marker.isCredits() ? autoSkipCredits : autoSkipIntro;
}

// Credits that end at most 1 s before the end of a media of known length.
bool markerRunsToEnd(const MediaMarker &marker, PlayerDuration duration);

// What the skip button shows.
struct SkipMarkerButtonInputs
{
    MediaMarker marker;
    PlayerDuration duration{0};
    bool hasNextItem = false;
    bool isAutoSkipCountingDown = false;
    bool autoSkipEnabled = false;
    qint64 autoSkipDelay = 5; // seconds
    double autoSkipProgress = 0.0; // 0..1
};

struct SkipMarkerButtonLook
{
    QString label; // "Skip Intro", "Skip Credits", "Next Episode", with " (n)" while counting down
    IconGlyph icon; // skip-next for "Next Episode", else fast-forward
    bool showCountdown = false;
    qint64 secondsLeft = 0;
};

SkipMarkerButtonLook skipMarkerButtonLook(const i18n::Translations &texts, const SkipMarkerButtonInputs &inputs);

} // namespace zorvan
