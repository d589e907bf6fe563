#pragma once

#include "app/models/hot_key.h"

#include <QString>

#include <optional>

namespace zorvan {

// The player's keyboard shortcut actions, in declaration order.
enum class ShortcutAction {
    playPause,
    volumeUp,
    volumeDown,
    seekForward,
    seekBackward,
    seekForwardLarge,
    seekBackwardLarge,
    fullscreenToggle,
    muteToggle,
    subtitleToggle,
    audioTrackNext,
    subtitleTrackNext,
    chapterNext,
    chapterPrevious,
    episodeNext,
    episodePrevious,
    speedIncrease,
    speedDecrease,
    speedReset,
    zoomIn,
    zoomOut,
    zoomReset,
    subSeekNext,
    subSeekPrev,
    shaderToggle,
    skipMarker,
    screenshot,
};

template <>
struct EnumNames<ShortcutAction> {
    static constexpr std::string_view type = "ShortcutAction";
    static constexpr std::array<std::string_view, 27> names = {
        "playPause",      "volumeUp",        "volumeDown",     "seekForward",       "seekBackward",
        "seekForwardLarge", "seekBackwardLarge", "fullscreenToggle", "muteToggle",      "subtitleToggle",
        "audioTrackNext", "subtitleTrackNext", "chapterNext",   "chapterPrevious",   "episodeNext",
        "episodePrevious", "speedIncrease",  "speedDecrease",  "speedReset",        "zoomIn",
        "zoomOut",        "zoomReset",       "subSeekNext",    "subSeekPrev",       "shaderToggle",
        "skipMarker",     "screenshot",
    };
};

// The id stored in "keyboard_hotkeys": the snake-case form of the name
// ("play_pause", "seek_forward_large", ...).
QString shortcutActionId(ShortcutAction action);
std::optional<ShortcutAction> shortcutActionFromId(const QString &id);

// The hot key an action has while the user has set none.
HotKey defaultHotKey(ShortcutAction action);

} // namespace zorvan
