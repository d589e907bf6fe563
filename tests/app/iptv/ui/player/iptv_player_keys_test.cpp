/*
 * Checks how a key press is turned into an action of the player, by calling the mapping function
 * directly with key values, so no window or event is needed. The shortcut lookup gets the first
 * say, and the fixed keys act only on a press that no binding takes. One table runs each press
 * against the default shortcuts and against a user's changed ones. A second test looks at bindings
 * with modifiers.
 */
#include "app/iptv/ui/player/iptv_player_keys.h"

#include <gtest/gtest.h>

#include <map>

namespace zorvan {
namespace {

using K = PhysicalKey;

// The physical keys pressed with the logical ones below, as a US keyboard gives them.
struct Press
{
    // Used only to tell the rows apart in a failure message.
    const char *name;
    int logical;
    // The key's USB HID usage, the same value a PhysicalKey carries, since a binding names a
    // physical key and not the character it types.
    quint32 physical;
    Qt::KeyboardModifiers modifiers;
};

TEST(IptvKeyActionTest, BindingsFirstThenFixedKeysWithoutModifiers)
{
    // A user binding of End to volume up; the rest keep their defaults.
    std::map<ShortcutAction, std::optional<HotKey>> bindings{
            {ShortcutAction::volumeUp, HotKey{K::end(), {}}},
            {ShortcutAction::subtitleToggle, std::nullopt},
    };
    // An entry with a key is the user's binding, an entry holding nullopt is an action left
    // without a key, and a missing entry falls back to the default. So End raises the volume, V
    // does nothing and Space still toggles pause.
    const IptvShortcutLookup custom = [&](ShortcutAction action) -> std::optional<HotKey> {
        const auto found = bindings.find(action);
        return found != bindings.end() ? found->second : defaultHotKey(action);
    };
    struct Case
    {
        Press press;
        // An empty value means that neither a binding nor a fixed key takes the press.
        std::optional<IptvKeyAction> defaults;
        std::optional<IptvKeyAction> user;
    };
    // Qt adds KeypadModifier to keypad keys by itself, so the keypad Enter row, which still acts,
    // shows that this flag does not count as a held modifier the way Shift, Control and Alt do.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Moving volume up to End changes two rows: Up no longer acts, and End no longer goes live
    // because the binding comes before its fixed meaning. L keeps going live in both columns.
    const Case cases[] = {
            {{"Space", Qt::Key_Space, K::space().usbHidUsage, none},
             IptvKeyAction::togglePause,
             IptvKeyAction::togglePause},
            {{"Left", Qt::Key_Left, K::arrowLeft().usbHidUsage, none}, IptvKeyAction::back10, IptvKeyAction::back10},
            {{"Right", Qt::Key_Right, K::arrowRight().usbHidUsage, none},
             IptvKeyAction::forward10,
             IptvKeyAction::forward10},
            {{"Up", Qt::Key_Up, K::arrowUp().usbHidUsage, none}, IptvKeyAction::volumeUp, std::nullopt},
            {{"M", Qt::Key_M, K::letter('m').usbHidUsage, none}, IptvKeyAction::toggleMute, IptvKeyAction::toggleMute},
            {{"F", Qt::Key_F, K::letter('f').usbHidUsage, none},
             IptvKeyAction::toggleFullscreen,
             IptvKeyAction::toggleFullscreen},
            {{"V unbound", Qt::Key_V, K::letter('v').usbHidUsage, none}, IptvKeyAction::toggleCaptions, std::nullopt},
            {{"End", Qt::Key_End, K::end().usbHidUsage, none}, IptvKeyAction::goLive, IptvKeyAction::volumeUp},
            {{"L", Qt::Key_L, K::letter('l').usbHidUsage, none}, IptvKeyAction::goLive, IptvKeyAction::goLive},
            {{"Page Up", Qt::Key_PageUp, K::pageUp().usbHidUsage, none},
             IptvKeyAction::previousChannel,
             IptvKeyAction::previousChannel},
            {{"Page Down", Qt::Key_PageDown, K::pageDown().usbHidUsage, none},
             IptvKeyAction::nextChannel,
             IptvKeyAction::nextChannel},
            {{"Enter", Qt::Key_Return, K::enter().usbHidUsage, none},
             IptvKeyAction::showControls,
             IptvKeyAction::showControls},
            {{"keypad Enter", Qt::Key_Enter, 0x00070058, Qt::KeypadModifier},
             IptvKeyAction::showControls,
             IptvKeyAction::showControls},
            {{"F11", Qt::Key_F11, K::function(11).usbHidUsage, none},
             IptvKeyAction::toggleFullscreen,
             IptvKeyAction::toggleFullscreen},
            {{"media Play", Qt::Key_MediaPlay, 0x000C00B0, none}, IptvKeyAction::play, IptvKeyAction::play},
            {{"media Pause", Qt::Key_MediaPause, 0x000C00B1, none}, IptvKeyAction::pause, IptvKeyAction::pause},
            {{"media Play/Pause", Qt::Key_MediaTogglePlayPause, 0x000C00CD, none},
             IptvKeyAction::togglePause,
             IptvKeyAction::togglePause},
            // A fixed key with a modifier does nothing unless a binding matches it.
            {{"Shift+L", Qt::Key_L, K::letter('l').usbHidUsage, Qt::ShiftModifier}, std::nullopt, std::nullopt},
            {{"Control+End", Qt::Key_End, K::end().usbHidUsage, Qt::ControlModifier}, std::nullopt, std::nullopt},
            {{"Alt+Page Up", Qt::Key_PageUp, K::pageUp().usbHidUsage, Qt::AltModifier}, std::nullopt, std::nullopt},
            {{"Shift+Space", Qt::Key_Space, K::space().usbHidUsage, Qt::ShiftModifier}, std::nullopt, std::nullopt},
            // The large seek of the video player is not the IPTV player's.
            {{"Shift+Right", Qt::Key_Right, K::arrowRight().usbHidUsage, Qt::ShiftModifier},
             std::nullopt,
             std::nullopt},
            {{"Q", Qt::Key_Q, K::letter('q').usbHidUsage, none}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(iptvKeyAction(defaultIptvShortcuts(), c.press.logical, c.press.modifiers, c.press.physical),
                  c.defaults)
                << c.press.name << " with the defaults";
        EXPECT_EQ(iptvKeyAction(custom, c.press.logical, c.press.modifiers, c.press.physical), c.user)
                << c.press.name << " with the user's bindings";
    }
}

TEST(IptvKeyActionTest, ABindingWithModifiersMatchesOnlyThoseModifiers)
{
    // Only mute has a key, Control+Shift+L. L is also a fixed key, so one physical key can show
    // both the binding and the fallback.
    const IptvShortcutLookup lookup = [](ShortcutAction action) -> std::optional<HotKey> {
        if (action == ShortcutAction::muteToggle)
            return HotKey{K::letter('l'), {HotKeyModifier::control, HotKeyModifier::shift}};
        return std::nullopt;
    };
    const quint32 l = K::letter('l').usbHidUsage;
    // The modifiers have to match as a whole set. With Control alone the press misses the binding,
    // and the fixed L does not take it either, as a modifier is held; bare L goes live.
    EXPECT_EQ(iptvKeyAction(lookup, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, l), IptvKeyAction::toggleMute);
    EXPECT_EQ(iptvKeyAction(lookup, Qt::Key_L, Qt::ControlModifier, l), std::nullopt);
    EXPECT_EQ(iptvKeyAction(lookup, Qt::Key_L, Qt::NoModifier, l), IptvKeyAction::goLive);
    // Without a lookup only the fixed keys act.
    EXPECT_EQ(iptvKeyAction({}, Qt::Key_Space, Qt::NoModifier, K::space().usbHidUsage), std::nullopt);
}

} // namespace
} // namespace zorvan
