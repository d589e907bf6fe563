// The chrome's visibility as the controls follow it: the fade of the
// controls layer, pointer activity, the wheel volume, the screen lock and the
// window actions.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/focus/focus_manager.h"
#include "app/mpv/player.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/platform/window_manager.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/player_chrome_controller.h"

namespace zorvan {

qint64 VazeDerazOruveredState::hideDelay() const
{
    // Directional navigation has its own delay before the controls hide.
    return m_settings.directionalNavigationEnabled() ? directionalHideDelayMs : hideDelayMs;
}

void VazeDerazOruveredState::configureChromeController()
{
    if (m_inputs.chromeController)
        m_inputs.chromeController->configure(hasRenderedFirstFrame(), hideDelay());
}

// Turns the chrome's state into the layer's three flags: mounted, opaque and fading. Hiding fades
// out and unmounts later in controlsFadeFinished; showing mounts transparent and fades in a frame
// later.
void VazeDerazOruveredState::onChromeChanged()
{
    if (!isMounted())
        return;
    const bool visible = showControls();
    // Compared with the last seen value, so repeated notices with the same visibility start no new
    // fade.
    const bool changed = visible != m_lastControlsVisible;
    const bool focusPlayPause = m_inputs.chromeController->takePlayPauseFocus();
    m_lastControlsVisible = visible;

    if (changed && !visible) {
        if (m_desktopControls)
            m_desktopControls->hideContentStrip();
        // A skip button that is counting down or waiting out its 7 s keeps to
        // its own time; one with neither goes with the chrome and comes back
        // with it.
        const bool buttonKeepsItsTime = m_skipMarker.keepsItsTime();
        // The fade is enabled before the opacity changes so that the change is animated. The layer
        // stays mounted meanwhile, or it would vanish at once.
        setControlsFade(true);
        setState([this, buttonKeepsItsTime] {
            m_controlsOpaque = false;
            m_skipMarker.chromeHidden(buttonKeepsItsTime);
        });
        claimPlayerSurfaceFocus();
    } else if (changed) {
        // A directional seek gathered while the controls were hidden is flushed before they
        // appear.
        m_seeking.flushHiddenDirectionalSeek();
        // The fade is off for this step, so the layer starts out transparent without animating to
        // it.
        setControlsFade(false);
        setState([this] {
            m_controlsMounted = true;
            m_controlsOpaque = false;
        });
        // The layer enters transparent and fades in from the next frame on.
        afterFrame([this] {
            // A frame has passed and the chrome may have hidden again; without this check the
            // layer would turn opaque after being dismissed.
            if (!isMounted() || !showControls() || !m_controlsMounted)
                return;
            setControlsFade(true);
            setState([this] { m_controlsOpaque = true; });
        });
    } else if (visible && !m_controlsMounted) {
        // Already visible by the last notice but not yet mounted: the layer appears at full
        // opacity, with no fade.
        setControlsFade(false);
        setState([this] {
            m_controlsMounted = true;
            m_controlsOpaque = true;
        });
    } else {
        setState();
    }

    if (focusPlayPause) {
        // Focus waits a frame because the layer may only just have been mounted. An open sheet
        // keeps the focus.
        afterFrame([this] {
            if (isMounted() && showControls() && !sheetIsOpen() && m_desktopControls)
                m_desktopControls->requestPlayPauseFocus();
        });
    }
}

void VazeDerazOruveredState::setControlsFade(bool fade)
{
    if (fade == m_controlsFade)
        return;
    m_controlsFade = fade;
    Q_EMIT controlsFadeChanged();
}

void VazeDerazOruveredState::controlsFadeFinished()
{
    // Also called when a fade-in ends, or after the controls came back during a fade-out; in both
    // cases they are shown and must stay mounted.
    if (!isMounted() || showControls())
        return;
    if (m_inputs.chromeController)
        m_inputs.chromeController->markControlsHidden();
    if (m_controlsMounted)
        setState([this] { m_controlsMounted = false; });
}

void VazeDerazOruveredState::restartHideTimerForCurrentPlaybackState()
{
    if (m_inputs.chromeController)
        m_inputs.chromeController->startAutoHideForCurrentPlaybackState();
}

void VazeDerazOruveredState::startHideTimer()
{
    if (m_inputs.chromeController)
        m_inputs.chromeController->startAutoHide();
}

void VazeDerazOruveredState::cancelAutoHide()
{
    if (m_inputs.chromeController)
        m_inputs.chromeController->cancelAutoHide();
}

void VazeDerazOruveredState::hideControls()
{
    if (isMounted() && m_inputs.chromeController)
        m_inputs.chromeController->hide();
}

void VazeDerazOruveredState::toggleControls()
{
    if (m_inputs.chromeController)
        m_inputs.chromeController->toggle();
}

void VazeDerazOruveredState::toggleControlsFromSemantics()
{
    PlayerChromeController *chrome = m_inputs.chromeController;
    if (!chrome)
        return;
    if (chrome->controlsVisible()) {
        chrome->hide();
        return;
    }
    // Shown without starting the timer, and any timer already running is cancelled as well, so the
    // controls stay up until something hides them or starts the timer anew.
    chrome->show({.restartAutoHide = false});
    chrome->cancelAutoHide();
}

void VazeDerazOruveredState::showControlsFromPointerActivity()
{
    if (m_inputs.chromeController)
        m_inputs.chromeController->recordPointerActivity();
}

void VazeDerazOruveredState::handleSurfacePointerDown()
{
    m_skipMarker.cancelAutoSkipFromUserInteraction();
}

void VazeDerazOruveredState::handleSurfaceHover(double x, double y)
{
    const QPointF position(x, y);
    // The first hover only records a position, and repeats of it are ignored: of (10, 10), (10,
    // 10) and (12, 10), only the third counts. A pointer at rest thus neither shows the controls
    // nor cancels an auto skip.
    const bool moved = m_lastHoverPosition && *m_lastHoverPosition != position;
    m_lastHoverPosition = position;
    if (!moved)
        return;
    m_skipMarker.cancelAutoSkipFromUserInteraction();
    showControlsFromPointerActivity();
}

void VazeDerazOruveredState::handleControlsPointerDown()
{
    restartHideTimerForCurrentPlaybackState();
}

void VazeDerazOruveredState::handlePointerSignal(double scrollDeltaY)
{
    m_skipMarker.cancelAutoSkipFromUserInteraction();
    // Scrolling up arrives as a negative delta, so the sign is turned to raise the volume.
    if (m_inputs.volumeController)
        m_inputs.volumeController->adjust(-scrollDeltaY / wheelPixelsPerVolumePoint);
    showControlsFromPointerActivity();
}

// A pixel delta is preferred when there is one; otherwise 120 angle units make one notch. One
// notch up gives 120 / 120, so minus wheelPixelsPerNotch, which handlePointerSignal turns into a
// rise in volume.
void VazeDerazOruveredState::handleWheel(double angleDeltaY, double pixelDeltaY)
{
    // Qt's deltas are positive away from the user (scrolling up).
    const double scrollDeltaY = pixelDeltaY != 0 ? -pixelDeltaY : -angleDeltaY / 120.0 * wheelPixelsPerNotch;
    // A purely horizontal scroll has no vertical delta and must not count as volume input or
    // pointer activity.
    if (scrollDeltaY != 0)
        handlePointerSignal(scrollDeltaY);
}

// Returns true only when focus was really requested, so the caller can tell whether it still has
// to place it.
bool VazeDerazOruveredState::focusPlayPauseIfKeyboardMode()
{
    if (!isMounted() || !showControls() || !m_settings.navigationSettingEnabled() || touchLayout())
        return false;
    FocusManager *manager = focusManager();
    if (!manager || !manager->inputMode().isKeyboardMode() || !m_desktopControls)
        return false;
    m_desktopControls->requestPlayPauseFocus();
    return true;
}

void VazeDerazOruveredState::listenToCompleted()
{
    // Needs a player to be set. The subscription is kept in a member, and the handler ignores
    // notices that arrive with false or after unmounting.
    m_completedSubscription = m_inputs.player->streams().completed.listen([this](const bool &completed) {
        if (!completed || !isMounted())
            return;
        // Playback has ended, so a speed-up still held by a long press is ended too.
        if (m_seeking.longPressSpeedUpActive())
            m_seeking.handleLongPressEnd();
        if (PlayerChromeController *chrome = m_inputs.chromeController) {
            // At the end of playback the controls come up and stay, as no hide timer is left
            // running.
            chrome->show({.restartAutoHide = false});
            chrome->cancelAutoHide();
        }
    });
}

} // namespace zorvan
