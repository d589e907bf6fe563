// The keys of the controls: the global handler that sees every key first,
// the player surface's handler for what the focused controls leave, the
// transport keys and the shortcut dispatch.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translation_provider.h"
#include "app/mpv/player.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/platform_detector.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_navigation.h"
#include "app/video_controls/player_toast_controller.h"
#include "app/widgets/sheets/overlay_sheet.h"

namespace zorvan {

namespace {

// Key events come in through handleGlobalKeyEvent, where true means consumed, and
// handleControlsKeyEvent, where handled or ignored says the same. Both set navigation keys apart
// first, then turn transport keys into playOrPause, and give what is left to dispatchShortcut,
// which wraps the event and a table of callbacks for the shortcut service. The navigation setting
// and the touch layout decide which of the two handlers acts on play/pause. The order of the
// checks matters throughout, since an early return keeps the key from the later branches.
constexpr IconGlyph screenshotIcon{0xF056};
// The usage page sits in the upper 16 bits and the usage in the lower 16, the form in which
// event.physicalKey is compared below.
constexpr quint32 physicalSpace = 0x0007002C;
// The consumer page's Play/Pause.
constexpr quint32 physicalMediaPlayPause = 0x000C00CD;
constexpr double volumeStep = 10;

ShortcutKeyEvent::Kind shortcutKind(KeyEventKind kind)
{
    // The switch has no default, so a compiler can warn when a new enumerator is left out.
    switch (kind) {
    case KeyEventKind::down:
        return ShortcutKeyEvent::Kind::down;
    case KeyEventKind::repeat:
        return ShortcutKeyEvent::Kind::repeat;
    case KeyEventKind::up:
        return ShortcutKeyEvent::Kind::up;
    }
    // Reached only by a value outside the enumerators, which then counts as a release.
    return ShortcutKeyEvent::Kind::up;
}

} // namespace

// The open sheet or content strip gets the key first, then releases, transport keys, chapter keys,
// Select and Tab on the surface, shortcuts, and last the arrows of D-pad mode. For example, a
// Right press in D-pad mode with the chrome hidden falls through to hiddenDirectionalSeek(true,
// false), and its release flushes that seek.
KeyResult VazeDerazOruveredState::handleControlsKeyEvent(const AppKeyEvent &event, bool touchLayout)
{
    FocusManager *manager = focusManager();
    // Without a focus manager no text field counts as focused.
    const bool textEditing = manager && manager->isTextEditingFocused();
    const PlayerNavigationKey navigationKey =
            classifyPlayerNavigationKey(event, PlatformDetector::isAppleTV(), textEditing);
    if (handleLocalPlayerNavigationKeyEvent(event, int(navigationKey)) == KeyResult::handled)
        return KeyResult::handled;
    // Leaves before the release branch, so a navigation key neither flushes a hidden seek nor
    // reaches the shortcuts.
    if (navigationKey != PlayerNavigationKey::none)
        return KeyResult::ignored; // the screen's
    const int key = event.logicalKey;
    const bool chromeVisible = showControls();

    if (event.isUp()) {
        // The release of Left or Right ends a hidden seek. The second test covers chrome that
        // appeared while the key was held: the first half is then false, but a target may still be
        // pending.
        if ((!chromeVisible && isHorizontalKey(key))
            || (m_seeking.hiddenSeek() && m_seeking.hiddenSeek()->pendingTarget()))
            m_seeking.flushHiddenDirectionalSeek();
        // Releases end here. Reserved keys are consumed on the way up as well, so no handler
        // further on sees a release without its press.
        return isReservedControlKey(key) ? KeyResult::handled : KeyResult::ignored;
    }

    if (chromeVisible)
        restartHideTimerForCurrentPlaybackState();

    if (const std::optional<TransportCommand> command = transportCommandFor(event)) {
        // The counterpart of the test in handleGlobalKeyEvent, which toggles playback itself when
        // neither condition holds. Repeats are consumed without acting, so holding the key doesn't
        // flip playback back and forth.
        if ((m_settings.navigationSettingEnabled() || touchLayout) && event.isDown())
            runDetached(m_seeking.playOrPause(*command), QStringLiteral("Play or pause failed"));
        return KeyResult::handled;
    }
    if (event.isDown() && (isMediaSeekKey(key) || isMediaTrackKey(key))) {
        // Forward and Next go to the next chapter, and the other keys of these two groups go back.
        // The key is consumed even when playback may not be controlled.
        if (m_inputs.canControlPlayback)
            m_seeking.seekToChapterWithFeedback(key == Qt::Key_AudioForward || key == Qt::Key_MediaNext);
        return KeyResult::handled;
    }
    const bool surfaceFocused = surfaceHasPrimaryFocus();
    if (isSelectKey(key) && surfaceFocused) {
        const bool tvMode = manager && manager->isTvMode();
        // Worked out before the callback is built and captured by value, because the event is only
        // a reference.
        const bool requestFocus = eventRequestsFocusNavigation(event, m_focusNode, tvMode);
        return handleOneShotSelect(event, [this, requestFocus] { activatePlayerSurfaceSelect(requestFocus); });
    }
    if (key == Qt::Key_Tab && surfaceFocused) {
        // Once the first press has revealed the controls, a repeat would find the chrome visible
        // and be let through below; consuming it keeps a held Tab from moving the focus on.
        if (event.isRepeat())
            return KeyResult::handled;
        if (chromeVisible)
            return KeyResult::ignored;
        showControlsWithFocus();
        return KeyResult::handled;
    }

    const bool directional = isDirectionalKey(key);
    // Besides touch and a switched-off D-pad mode, keys other than arrows also come here in D-pad
    // mode.
    if (touchLayout || !directional || !m_settings.directionalNavigationEnabled()) {
        // Reserved keys count as handled whatever the shortcut service answers, so they don't
        // travel on. Tab is exempt and keeps the service's own result.
        const bool swallowed = isReservedControlKey(key) && key != Qt::Key_Tab;
        if (!m_keyboardShortcuts)
            return swallowed ? KeyResult::handled : KeyResult::ignored;
        const KeyResult result = dispatchShortcut(event, [this] { m_skipMarker.performAutoSkip(); });
        return swallowed ? KeyResult::handled : result;
    }

    // D-pad mode, an arrow.
    if (chromeVisible) {
        // From the bare surface the first arrow only enters the button row. With the focus
        // elsewhere the arrow is still consumed, so it can't seek while the controls are showing.
        if (surfaceFocused && m_desktopControls)
            m_desktopControls->requestPlayPauseFocus();
        return KeyResult::handled;
    }
    if (isHorizontalKey(key)) {
        // Left and Right seek without revealing the controls; the repeat flag tells a held key
        // from a single press.
        m_seeking.hiddenDirectionalSeek(key == Qt::Key_Right, event.isRepeat());
        return KeyResult::handled;
    }
    // Up and Down flush a pending hidden seek before the controls appear.
    m_seeking.flushHiddenDirectionalSeek();
    showControlsWithFocus();
    return KeyResult::handled;
}

KeyResult VazeDerazOruveredState::handleLocalPlayerNavigationKeyEvent(const AppKeyEvent &event, int key)
{
    // The key arrives as an int and must hold a PlayerNavigationKey value, as the caller's cast
    // provides.
    const auto navigationKey = PlayerNavigationKey(key);
    if (navigationKey == PlayerNavigationKey::none || navigationKey == PlayerNavigationKey::home)
        return KeyResult::ignored;
    KeyPressGuards *guards = keyGuards();
    if (!guards)
        return KeyResult::ignored;
    // Comes before the sheet and strip checks, so a press on a TV is marked even when this method
    // goes on to ignore the key.
    if (PlatformDetector::isTV() && event.isDown())
        guards->backCoordinator.markHandled();
    // The sheet is tested before the strip, so with both open one press acts on the sheet alone. A
    // sheet that is still sliding out also counts as open here.
    if (sheetIsOpen()) {
        return handlePlayerNavigationKeyAction(*guards, event, navigationKey, [this] {
            if (OverlaySheetController *sheets = OverlaySheetController::maybeOf(this))
                sheets->pop();
        });
    }
    if (contentStripVisible()) {
        // The strip's state is held both by the desktop controls and by the chrome controller, so
        // both are told before the hide timer restarts.
        return handlePlayerNavigationKeyAction(*guards, event, navigationKey, [this] {
            if (m_desktopControls)
                m_desktopControls->dismissContentStrip();
            if (m_inputs.chromeController)
                m_inputs.chromeController->setContentStripVisible(false);
            restartHideTimerForCurrentPlaybackState();
        });
    }
    return KeyResult::ignored;
}

std::optional<TransportCommand> VazeDerazOruveredState::transportCommandFor(const AppKeyEvent &event) const
{
    // The press, repeat or release phase isn't looked at here; the callers have to filter it.
    if (const std::optional<TransportCommand> command = classifyTransportKey(event.logicalKey))
        return command;
    if (!m_keyboardShortcuts) {
        // With no shortcut service there is no binding to look up, so these two physical keys
        // stand in for it.
        if (event.physicalKey == physicalSpace || event.physicalKey == physicalMediaPlayPause)
            return TransportCommand::toggle;
        return std::nullopt;
    }
    const std::optional<HotKey> playPause =
            m_keyboardShortcuts->hotkeys().hotKey(shortcutActionId(ShortcutAction::playPause));
    // Compares the physical key with the current playPause binding, so a rebound key is followed.
    // The zero test keeps an event without a physical key from matching a binding whose usage is
    // zero.
    if (playPause && event.physicalKey != 0 && event.physicalKey == playPause->key.usbHidUsage)
        return TransportCommand::toggle;
    return std::nullopt;
}

KeyResult VazeDerazOruveredState::dispatchShortcut(const AppKeyEvent &event, std::function<void()> onSkipMarker)
{
    // The player is dereferenced further down, so a missing one has to end the dispatch here.
    if (!m_keyboardShortcuts || !m_inputs.player)
        return KeyResult::ignored;
    // Only Shift, Control, Alt and Meta are kept; other flags, such as Qt's keypad modifier, would
    // otherwise be passed on as held keys.
    const ShortcutKeyEvent shortcutEvent{
            .kind = shortcutKind(event.kind),
            .key = PhysicalKey{event.physicalKey},
            .held = event.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
    };
    // Captured by the callbacks as a raw pointer that may be null, hence the check in each volume
    // action.
    VideoVolumeController *volume = m_inputs.volumeController;
    // Designated initializers must follow the declaration order of the struct, so a new action
    // goes in at the place its member has there.
    VideoPlayerShortcutActions actions{
            .playPause = [this] { runDetached(m_seeking.playOrPause(), QStringLiteral("Play or pause failed")); },
            .volumeUp =
                    [volume] {
                        if (volume)
                            volume->adjust(volumeStep);
                    },
            .volumeDown =
                    [volume] {
                        if (volume)
                            volume->adjust(-volumeStep);
                    },
            .seekBy = [this](int seconds) { m_seeking.keyboardSeekBy(seconds); },
            .toggleFullscreen = [this] { m_windowActions.toggleFullscreen(); },
            .toggleMute =
                    [volume] {
                        if (volume)
                            volume->toggleMute();
                    },
            .toggleSubtitles = [this] { m_tracks.toggleSubtitles(); },
            .nextAudioTrack = [this] { m_tracks.nextAudioTrack(); },
            .nextSubtitleTrack = [this] { m_tracks.nextSubtitleTrack(); },
            .nextChapter = [this] { m_tracks.nextChapter(); },
            .previousChapter = [this] { m_tracks.previousChapter(); },
            .toggleShaders = [this] { m_tracks.toggleShader(); },
            .zoomIn = m_inputs.onZoomIn,
            .zoomOut = m_inputs.onZoomOut,
            .zoomReset = m_inputs.onResetVideoZoom,
            .rateChanged =
                    [this](double rate) {
                        // Looked up when the rate changes, not when the table is built; without
                        // loaded settings the new rate is not stored.
                        const std::shared_ptr<SettingsService> service =
                                m_services.preferences ? m_services.preferences->settingsOrNull() : nullptr;
                        if (service)
                            runDetached(ScopedPlayerPrefs::write(*service, ScopedPlayerPrefs::playbackSpeed,
                                                                 m_inputs.metadata, rate),
                                        QStringLiteral("Storing the playback speed failed"));
                    },
            .showScreenshotToast = [this] { showScreenshotToast(); },
            .nextEpisode = m_seeking.abandoningBurst(m_inputs.onNext),
            .previousEpisode = m_seeking.abandoningBurst(m_inputs.onPrevious),
            .skipMarker = std::move(onSkipMarker),
            .canControlPlayback = m_inputs.canControlPlayback,
            .canNavigateMediaItems = m_inputs.canNavigateMediaItems,
    };
    // The adapter is owned by this local, so it lives until the service has returned.
    const std::unique_ptr<ShortcutPlayer> player = shortcutPlayer(*m_inputs.player);
    const ShortcutKeyResult result = m_keyboardShortcuts->handleVideoPlayerKeyEvent(shortcutEvent, *player, actions);
    return result == ShortcutKeyResult::handled ? KeyResult::handled : KeyResult::ignored;
}

void VazeDerazOruveredState::activatePlayerSurfaceSelect(bool requestFocus)
{
    // Without control over playback, Select can do no more than reveal the controls.
    if (!m_inputs.canControlPlayback) {
        showControlsWithFocus(requestFocus);
        return;
    }
    // The skip button takes Select only while the controls are hidden. Once they show, Select on
    // the surface means play/pause, even with the button on screen.
    if (!showControls() && m_skipMarker.isButtonVisible()) {
        m_skipMarker.activate();
        return;
    }
    showControlsWithFocus(requestFocus);
    runDetached(m_seeking.playOrPause(), QStringLiteral("Play or pause failed"));
}

void VazeDerazOruveredState::showScreenshotToast()
{
    if (m_inputs.toastController && m_services.texts)
        m_inputs.toastController->show(screenshotIcon, m_services.texts->current()->videoControls()->screenshotSaved());
}

bool VazeDerazOruveredState::handleGlobalKeyEvent(const AppKeyEvent &event)
{
    if (!isMounted() || !isRouteCurrent())
        return false;
    // Placed ahead of the sheet test, so a key pressed inside a sheet stops the auto-skip
    // countdown too. A release doesn't stop it.
    if (event.isDown() || event.isRepeat())
        m_skipMarker.cancelAutoSkipFromUserInteraction();
    if (sheetHoldsKeys())
        return false;
    FocusManager *manager = focusManager();
    const bool textEditing = manager && manager->isTextEditingFocused();
    if (classifyPlayerNavigationKey(event, PlatformDetector::isAppleTV(), textEditing) != PlayerNavigationKey::none)
        return false;
    // D-pad and touch modes leave the key to handleControlsKeyEvent, whose play/pause test is the
    // reverse of this one.
    if (m_settings.navigationSettingEnabled() || touchLayout())
        return false;
    if (const std::optional<TransportCommand> command = playPauseActivation(event)) {
        runDetached(m_seeking.playOrPause(*command), QStringLiteral("Play or pause failed"));
        return true;
    }
    // A focused button of the chrome takes its keys itself (the arrows walk the row).
    if (!focusIsInsideControls() && m_keyboardShortcuts && dispatchShortcut(event) == KeyResult::handled) {
        // After a handled shortcut the focus goes to the player surface, where the next key finds
        // it.
        if (m_focusNode)
            m_focusNode->requestFocus();
        return true;
    }
    return false;
}

std::optional<TransportCommand> VazeDerazOruveredState::playPauseActivation(const AppKeyEvent &event) const
{
    // Repeats and releases are dropped, so one press toggles once.
    if (!event.isDown())
        return std::nullopt;
    return transportCommandFor(event);
}

} // namespace zorvan
