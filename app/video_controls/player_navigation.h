#pragma once

#include "app/focus/key_actions.h"
#include "app/keys/key_event.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace zorvan {

class FocusNode;
class PlayerChromeController;
class PreferenceServices;

// The keys the player settles as navigation.
enum class PlayerNavigationKey { none, back, physicalEscape, home };

// What Back and Escape do in the player, in the order they are considered.
enum class PlayerBackDisposition { closeContentStrip, exitFullscreenIfActive, hideControls, exitPlayer };

// Escape is `back` from a remote or a gamepad (or on Apple TV), else
// `physicalEscape`; Go Back, Browser Back and gamepad B are `back`; Backspace
// from the keyboard without Shift, Control, Alt or Meta is `back` unless a
// text field has the focus; Home and Browser Home without those modifiers are
// `home`, except Home from the keyboard into a text field. Anything else: none.
PlayerNavigationKey classifyPlayerNavigationKey(const AppKeyEvent &event, bool isAppleTV, bool textEditingFocused);

// Runs `action` once per press of a navigation key: back keys through the
// shared back routine (on key up; on an Apple TV on key down), Backspace and
// Home on key up with their down and repeats swallowed. Every event of a
// navigation key is handled; back is marked handled for the frame (not for
// Home). The four-argument form asks the platform whether it is an Apple TV.
KeyResult handlePlayerNavigationKeyAction(KeyPressGuards &guards, const AppKeyEvent &event, PlayerNavigationKey key,
                                          const std::function<void()> &action);
KeyResult handlePlayerNavigationKeyAction(KeyPressGuards &guards, const AppKeyEvent &event, PlayerNavigationKey key,
                                          const std::function<void()> &action, bool isAppleTV);

// "video_player_navigation_enabled"; false while the settings are not ready.
bool videoPlayerNavigationPreference(const PreferenceServices &preferences);
// The preference, or a TV: D-pad navigation of the player.
bool playerDirectionalNavigationEnabled(const PreferenceServices &preferences);

// Makes `node` a player surface: labelled, skipped by traversal, owning every
// arrow key while directional navigation is off and, while it is on, the
// arrows `alsoOwns` answers true for (none without it).
FocusNode &playerSurfaceFocusNode(FocusNode &node, const QString &label,
                                  std::function<bool()> directionalNavigationEnabled,
                                  std::function<bool(int key)> alsoOwns = {});

// On the key-down of a navigation key, while allowed and not blocked, gives
// `node` the focus and answers true; it never consumes the key.
bool primePlayerNavigationFocusForEvent(const AppKeyEvent &event, FocusNode &node, bool isAppleTV, bool allowed,
                                        bool blocked, bool textEditingFocused);

// What Back, Escape and Home do for the player screen, consulted on the key
// up that runs them. Escape in a full-screen window leaves full screen; Back
// closes the content strip, then hides the chrome, then leaves the player.
// UI thread only; the one wait is leaving full screen, during which a second
// Escape does nothing.
class PlayerNavigationCoordinator
{
public:
    struct Callbacks
    {
        PlayerChromeController *chrome = nullptr;
        std::function<bool()> isPromptShown;
        std::function<void()> dismissPromptForBack;
        // The player exists with its first frame and the chrome is present.
        std::function<bool()> areControlsShown;
        // Leaves window full screen when it is on; whether it did.
        std::function<QCoro::Task<bool>()> leaveFullscreen;
        // False while the navigation setting is on.
        std::function<bool()> isWindowFullscreen;
        std::function<bool()> isTouchPlatform;
        std::function<void()> exitPlayer;
        std::function<void()> goHome;
        std::function<bool()> isScreenMounted;
    };

    explicit PlayerNavigationCoordinator(Callbacks callbacks);
    ~PlayerNavigationCoordinator() { m_life.end(); }
    PlayerNavigationCoordinator(const PlayerNavigationCoordinator &) = delete;
    PlayerNavigationCoordinator &operator=(const PlayerNavigationCoordinator &) = delete;

    void handle(PlayerNavigationKey key);
    // The disposition Back or Escape would take now.
    PlayerBackDisposition chooseDisposition(PlayerNavigationKey key) const;
    bool escapeInFlight() const { return m_escapeInFlight; }

    // The full-screen road of Escape; an error clears the guard and is passed on.
    QCoro::Task<void> handlePhysicalEscape();

private:
    void applyDisposition(PlayerBackDisposition disposition);

    Callbacks m_callbacks;
    bool m_escapeInFlight = false;
    LifeGuard m_life;
};

} // namespace zorvan
