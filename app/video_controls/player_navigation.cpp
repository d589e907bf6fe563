/*
 * Turns key events into navigation kinds and settles what each does in the player. A key is
 * classified first, handlePlayerNavigationKeyAction() then decides on which event its action runs,
 * and the coordinator's handle() maps the kind to one step: go home, dismiss a prompt, or a
 * disposition that is chosen and applied separately. Only Escape in a full-screen window waits; it
 * picks its step again if the window did not leave full screen. The focus helpers decide which
 * node receives these keys.
 */
#include "app/video_controls/player_navigation.h"

#include "app/focus/focus_node.h"
#include "app/keys/key_classification.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/platform_detector.h"
#include "app/video_controls/player_chrome_controller.h"

namespace zorvan {

namespace {

// The keypad modifier is left out, so Home on the numeric keypad still counts as unmodified.
constexpr Qt::KeyboardModifiers navigationModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

PlayerNavigationKey classifyPlayerNavigationKey(const AppKeyEvent &event, bool isAppleTV, bool textEditingFocused)
{
    const int key = event.logicalKey;
    const bool fromKeyboard = event.device == KeyDevice::keyboard;
    const bool modified = (event.modifiers & navigationModifiers) != Qt::NoModifier;
    // Settled before isBackKey(), and without looking at modifiers: Shift+Escape navigates too.
    if (key == Qt::Key_Escape)
        return !fromKeyboard || isAppleTV ? PlayerNavigationKey::back : PlayerNavigationKey::physicalEscape;
    if (isBackKey(key))
        return PlayerNavigationKey::back;
    if (key == Qt::Key_Backspace && fromKeyboard && !modified)
        return textEditingFocused ? PlayerNavigationKey::none : PlayerNavigationKey::back;
    if (key == Qt::Key_Home || key == Qt::Key_HomePage) {
        if (modified)
            return PlayerNavigationKey::none;
        // Only the keyboard's Home moves a text cursor; Browser Home, or Home from a remote, goes
        // home even while a field has the focus.
        if (key == Qt::Key_Home && fromKeyboard && textEditingFocused)
            return PlayerNavigationKey::none;
        return PlayerNavigationKey::home;
    }
    return PlayerNavigationKey::none;
}

KeyResult handlePlayerNavigationKeyAction(KeyPressGuards &guards, const AppKeyEvent &event, PlayerNavigationKey key,
                                          const std::function<void()> &action)
{
    return handlePlayerNavigationKeyAction(guards, event, key, action, PlatformDetector::isAppleTV());
}

KeyResult handlePlayerNavigationKeyAction(KeyPressGuards &guards, const AppKeyEvent &event, PlayerNavigationKey key,
                                          const std::function<void()> &action, bool isAppleTV)
{
    if (key == PlayerNavigationKey::none)
        return KeyResult::ignored;
    const bool marksBack = key != PlayerNavigationKey::home;
    // The mark lasts for one frame, so the key-down needs its own besides the one on key-up.
    if (marksBack && event.isDown())
        guards.backCoordinator.markHandled();
    if (isBackKey(event.logicalKey))
        return handleBackKeyAction(guards, event, action, isAppleTV);
    // Backspace arrives here: its down and repeats return handled without acting, and its up runs
    // the action once. `action` must not be empty.
    if (event.isUp()) {
        if (marksBack)
            guards.backCoordinator.markHandled();
        action();
    }
    return KeyResult::handled;
}

bool videoPlayerNavigationPreference(const PreferenceServices &preferences)
{
    const std::shared_ptr<SettingsService> settings = preferences.settingsOrNull();
    return settings && settings->read(SettingsService::videoPlayerNavigationEnabled);
}

bool playerDirectionalNavigationEnabled(const PreferenceServices &preferences)
{
    return videoPlayerNavigationPreference(preferences) || PlatformDetector::isTV();
}

FocusNode &playerSurfaceFocusNode(FocusNode &node, const QString &label,
                                  std::function<bool()> directionalNavigationEnabled,
                                  std::function<bool(int key)> alsoOwns)
{
    node.setDebugLabel(label);
    node.setSkipTraversal(true);
    // Answering true makes the node own the key. Both functions are asked on each arrow press, so
    // a changed setting applies at once; whatever they capture must live as long as the node uses
    // them. `enabled` must be set, while `alsoOwns` may be empty.
    node.setDirectionalKeys(
            [enabled = std::move(directionalNavigationEnabled), alsoOwns = std::move(alsoOwns)](int key) {
                if (!isDpadDirection(key))
                    return false;
                if (!enabled())
                    return true;
                return alsoOwns && alsoOwns(key);
            });
    return node;
}

bool primePlayerNavigationFocusForEvent(const AppKeyEvent &event, FocusNode &node, bool isAppleTV, bool allowed,
                                        bool blocked, bool textEditingFocused)
{
    if (!allowed || blocked || !event.isDown())
        return false;
    // Passing the text focus on keeps a Backspace typed into a field from moving the focus away.
    if (classifyPlayerNavigationKey(event, isAppleTV, textEditingFocused) == PlayerNavigationKey::none)
        return false;
    node.requestFocus();
    return true;
}

PlayerNavigationCoordinator::PlayerNavigationCoordinator(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

void PlayerNavigationCoordinator::handle(PlayerNavigationKey key)
{
    if (key == PlayerNavigationKey::none)
        return;
    // Home comes before the prompt check, so it leaves even while a prompt is shown.
    if (key == PlayerNavigationKey::home) {
        m_callbacks.goHome();
        return;
    }
    if (m_callbacks.isPromptShown()) {
        m_callbacks.dismissPromptForBack();
        return;
    }
    // On a touch platform Back leaves at once, without closing the strip or hiding the controls
    // first; a physical Escape still goes through the dispositions.
    if (key == PlayerNavigationKey::back && m_callbacks.isTouchPlatform()) {
        m_callbacks.exitPlayer();
        return;
    }
    applyDisposition(chooseDisposition(key));
}

PlayerBackDisposition PlayerNavigationCoordinator::chooseDisposition(PlayerNavigationKey key) const
{
    // The order peels off one layer per press. With the strip open in full screen, Escape closes
    // the strip, then leaves full screen, then hides the controls if they are still shown, then
    // exits. Back skips the full-screen step.
    if (m_callbacks.chrome->contentStripVisible())
        return PlayerBackDisposition::closeContentStrip;
    if (key == PlayerNavigationKey::physicalEscape && m_callbacks.isWindowFullscreen())
        return PlayerBackDisposition::exitFullscreenIfActive;
    if (m_callbacks.areControlsShown())
        return PlayerBackDisposition::hideControls;
    return PlayerBackDisposition::exitPlayer;
}

void PlayerNavigationCoordinator::applyDisposition(PlayerBackDisposition disposition)
{
    switch (disposition) {
    case PlayerBackDisposition::closeContentStrip:
        m_callbacks.chrome->setContentStripVisible(false);
        return;
    case PlayerBackDisposition::exitFullscreenIfActive:
        // handle() is synchronous, so the wait for the window runs as a task of its own.
        runDetached(handlePhysicalEscape(), QStringLiteral("Leaving full screen on Escape failed"));
        return;
    case PlayerBackDisposition::hideControls:
        // Holds are respected here: a held chrome stays up, and the player is not left either.
        m_callbacks.chrome->hide();
        return;
    case PlayerBackDisposition::exitPlayer:
        m_callbacks.exitPlayer();
        return;
    }
}

QCoro::Task<void> PlayerNavigationCoordinator::handlePhysicalEscape()
{
    if (m_escapeInFlight)
        co_return;
    m_escapeInFlight = true;
    const LifeGuard::Token life = m_life.token();
    try {
        // Read before the wait, because auto-hide may take the chrome down meanwhile; Escape then
        // still counts as hiding the controls instead of leaving the player.
        const bool controlsShownBefore = m_callbacks.areControlsShown();
        const bool left = co_await life.guard(m_callbacks.leaveFullscreen());
        if (left || !m_callbacks.isScreenMounted()) {
            m_escapeInFlight = false;
            co_return;
        }
        // The window did not leave full screen, so the press falls to the next layer. Full screen
        // is not considered again, which keeps this from calling itself.
        if (m_callbacks.chrome->contentStripVisible())
            applyDisposition(PlayerBackDisposition::closeContentStrip);
        else if (controlsShownBefore || m_callbacks.areControlsShown())
            applyDisposition(PlayerBackDisposition::hideControls);
        else
            applyDisposition(PlayerBackDisposition::exitPlayer);
        m_escapeInFlight = false;
    } catch (...) {
        // The coordinator may have been destroyed during the wait; the token lives in the
        // coroutine, so it can be asked before a member is touched.
        if (life.alive())
            m_escapeInFlight = false;
        throw;
    }
}

} // namespace zorvan
