#pragma once

#include "app/utils/enum_traits.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// A Jellyfin or Emby user's "SubtitleMode"; Plex users have none.
ZORVAN_ENUM(SubtitlePlaybackMode, none, defaultMode, always, onlyForced, smart)

// "none", "default", "always", "onlyforced", "smart" after trimming and
// lower-casing; any other value is no mode.
std::optional<SubtitlePlaybackMode> subtitlePlaybackModeFromServer(const QString &value);

// The active server user's playback settings, as far as track selection reads them.
struct MediaServerUserProfile
{
    bool autoSelectAudio = true;
    std::optional<QString> defaultAudioLanguage;
    QStringList defaultAudioLanguages;
    std::optional<QString> defaultSubtitleLanguage;
    QStringList defaultSubtitleLanguages;
    std::optional<SubtitlePlaybackMode> subtitleMode;
};

} // namespace zorvan
