#pragma once

#include "app/keys/shortcut_action.h"
#include "app/models/hot_key.h"

#include <Qt>

#include <functional>
#include <optional>

namespace zorvan {

// What a key press asks of the IPTV player on the desktop.
enum class IptvKeyAction {
    togglePause,
    play,
    pause,
    back10,
    forward10,
    volumeUp,
    volumeDown,
    toggleMute,
    toggleFullscreen,
    toggleCaptions,
    goLive,
    previousChannel,
    nextChannel,
    showControls,
};

// The hot key a player shortcut action has now, or none when it has none.
using IptvShortcutLookup = std::function<std::optional<HotKey>(ShortcutAction)>;

// Each action's default hot key: the lookup until the user's bindings are read.
IptvShortcutLookup defaultIptvShortcuts();

// The action of a key press: first the user's bindings of the eight shortcut
// actions the IPTV player knows (the physical key and exactly the held
// modifiers), then, with no modifier held, the player's fixed keys (L and End
// go live, Page Up and Page Down zap, Enter shows the controls, F11 toggles
// full screen, the media keys play and pause). Pure.
std::optional<IptvKeyAction> iptvKeyAction(const IptvShortcutLookup &lookup, int logicalKey,
                                           Qt::KeyboardModifiers modifiers, quint32 physicalKey);

} // namespace zorvan
