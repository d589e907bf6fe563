/*
 * Turns a key press into an action of the IPTV player. The shortcuts from the lookup are tried
 * first, in table order, by physical key and modifiers. A press that matches none of them and has
 * no modifier held goes on to the fixed keys, then to the media transport keys; if those do not
 * know it either, there is no action.
 */
#include "app/iptv/ui/player/iptv_player_keys.h"

#include "app/keys/key_classification.h"
#include "app/services/input/keyboard_shortcuts_service.h"

#include <array>
#include <utility>

namespace zorvan {

namespace {

// The player shortcut actions the IPTV player acts on, in the order they are tried.
constexpr std::array<std::pair<ShortcutAction, IptvKeyAction>, 8> boundActions{{
        {ShortcutAction::playPause, IptvKeyAction::togglePause},
        {ShortcutAction::seekBackward, IptvKeyAction::back10},
        {ShortcutAction::seekForward, IptvKeyAction::forward10},
        {ShortcutAction::volumeUp, IptvKeyAction::volumeUp},
        {ShortcutAction::volumeDown, IptvKeyAction::volumeDown},
        {ShortcutAction::muteToggle, IptvKeyAction::toggleMute},
        {ShortcutAction::fullscreenToggle, IptvKeyAction::toggleFullscreen},
        {ShortcutAction::subtitleToggle, IptvKeyAction::toggleCaptions},
}};

// The keypad flag is left out on purpose: Enter on the numeric pad arrives with it and must still
// reach the fixed keys.
constexpr Qt::KeyboardModifiers heldModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

std::optional<IptvKeyAction> fixedKeyAction(int logicalKey)
{
    switch (logicalKey) {
    case Qt::Key_L:
    case Qt::Key_End:
        return IptvKeyAction::goLive;
    case Qt::Key_PageUp:
        return IptvKeyAction::previousChannel;
    case Qt::Key_PageDown:
        return IptvKeyAction::nextChannel;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return IptvKeyAction::showControls;
    case Qt::Key_F11:
        return IptvKeyAction::toggleFullscreen;
    default:
        break;
    }
    if (const std::optional<TransportCommand> command = classifyTransportKey(logicalKey)) {
        switch (*command) {
        case TransportCommand::play:
            return IptvKeyAction::play;
        case TransportCommand::pause:
            return IptvKeyAction::pause;
        case TransportCommand::toggle:
            return IptvKeyAction::togglePause;
        }
    }
    return std::nullopt;
}

} // namespace

IptvShortcutLookup defaultIptvShortcuts()
{
    return [](ShortcutAction action) -> std::optional<HotKey> { return defaultHotKey(action); };
}

std::optional<IptvKeyAction> iptvKeyAction(const IptvShortcutLookup &lookup, int logicalKey,
                                           Qt::KeyboardModifiers modifiers, quint32 physicalKey)
{
    // An empty lookup skips the shortcuts and leaves the fixed keys working.
    if (lookup) {
        for (const auto &[shortcut, action] : boundActions) {
            const std::optional<HotKey> hotKey = lookup(shortcut);
            // Compares the key's position, so a shortcut stays put when the keyboard layout
            // changes. If play/pause and seek back share a key, play/pause wins because it stands
            // earlier in the table.
            if (hotKey && hotKey->key.usbHidUsage == physicalKey && hotKeyModifiersMatch(hotKey->modifiers, modifiers))
                return action;
        }
    }
    // L alone goes live, but Ctrl+L without a matching shortcut does nothing here.
    if (modifiers & heldModifiers)
        return std::nullopt;
    return fixedKeyAction(logicalKey);
}

} // namespace zorvan
