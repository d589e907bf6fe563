#pragma once

#include "app/models/hot_key.h"
#include "app/utils/enum_traits.h"

#include <QString>

#include <optional>

namespace zorvan {

// The player's keyboard shortcut actions, in declaration order.
ZORVAN_ENUM(ShortcutAction, playPause, volumeUp, volumeDown, seekForward, seekBackward, seekForwardLarge,
            seekBackwardLarge, fullscreenToggle, muteToggle, subtitleToggle, audioTrackNext, subtitleTrackNext,
            chapterNext, chapterPrevious, episodeNext, episodePrevious, speedIncrease, speedDecrease, speedReset,
            zoomIn, zoomOut, zoomReset, subSeekNext, subSeekPrev, shaderToggle, skipMarker, screenshot)

// The id stored in "keyboard_hotkeys": the snake-case form of the name
// ("play_pause", "seek_forward_large", ...).
QString shortcutActionId(ShortcutAction action);
std::optional<ShortcutAction> shortcutActionFromId(const QString &id);

// The hot key an action has while the user has set none.
HotKey defaultHotKey(ShortcutAction action);

} // namespace zorvan
