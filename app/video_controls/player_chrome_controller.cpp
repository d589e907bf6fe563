/*
 * Keeps the visibility flag, the set of holds and one timer in step. Calls that show, hold,
 * release or change the playback state update the flags, then start the timer again or cancel it.
 * The timer ends in hide(), which checks the holds once more. Presence rises together with
 * visibility but falls separately, in markControlsHidden(), so that a fade-out can finish first.
 */
#include "app/video_controls/player_chrome_controller.h"

namespace zorvan {

PlayerChromeController::PlayerChromeController(bool visible, QObject *parent)
    : QObject(parent),
      m_controlsVisible(visible),
      m_controlsPresent(visible),
      m_pointerClockStartMs(appClock().steadyMs())
{
    m_sections.remember();
}

PlayerChromeController::~PlayerChromeController()
{
    // The callbacks capture `this`, and m_holds, declared after the timer, is destroyed before it.
    m_autoHideTimer.stop();
}

void PlayerChromeController::notify()
{
    if (m_disposed)
        return;
    Q_EMIT changed();
    m_sections.notify();
}

void PlayerChromeController::show(ShowOptions options)
{
    m_controlsPresent = true;
    // Set before notify(), so a listener reacting to changed() already finds the request.
    if (options.focusPlayPause)
        m_pendingPlayPauseFocus = true;
    if (!m_controlsVisible) {
        m_controlsVisible = true;
        notify();
    } else if (options.focusPlayPause) {
        // No property differs here, so changed() alone announces the focus request.
        notify();
    }
    if (options.restartAutoHide)
        startAutoHideForCurrentPlaybackState();
}

bool PlayerChromeController::hide(bool ignoreHolds)
{
    if (!m_controlsVisible || (!m_holds.empty() && !ignoreHolds))
        return false;
    cancelAutoHide();
    m_controlsVisible = false;
    m_contentStripVisible = false;
    // Erased directly: release() would notify a second time and could start the timer again.
    m_holds.erase(PlayerChromeHold::contentStrip);
    notify();
    return true;
}

void PlayerChromeController::toggle()
{
    if (m_controlsVisible)
        hide();
    else
        show();
}

void PlayerChromeController::hold(PlayerChromeHold reason)
{
    // Holds are a set, not a count: one release ends a reason however often it was held.
    if (!m_holds.insert(reason).second)
        return;
    cancelAutoHide();
    m_controlsVisible = true;
    m_controlsPresent = true;
    notify();
}

void PlayerChromeController::release(PlayerChromeHold reason, ReleaseOptions options)
{
    if (m_holds.erase(reason) == 0)
        return;
    if (options.notify)
        notify();
    // With scrub and contentStrip both held, releasing scrub leaves the timer off; releasing
    // contentStrip then starts it.
    if (options.restartAutoHide && m_holds.empty())
        startAutoHideForCurrentPlaybackState();
}

void PlayerChromeController::setContentStripVisible(bool visible)
{
    if (visible == m_contentStripVisible)
        return;
    // Set before hold() or release(), so that their notify() already sees the new value.
    m_contentStripVisible = visible;
    if (visible)
        hold(PlayerChromeHold::contentStrip);
    else
        release(PlayerChromeHold::contentStrip);
}

void PlayerChromeController::startAutoHide()
{
    cancelAutoHide();
    if (!m_hasFirstFrame || !m_holds.empty() || !m_isPlaying)
        return;
    m_autoHideTimer.start(m_hideDelayMs, [this] {
        if (m_isPlaying && m_hasFirstFrame)
            hide();
    });
}

void PlayerChromeController::startPausedAutoHide()
{
    cancelAutoHide();
    if (!m_controlsVisible || !m_hasFirstFrame || !m_holds.empty())
        return;
    m_autoHideTimer.start(m_hideDelayMs, [this] { hide(); });
}

void PlayerChromeController::cancelAutoHide()
{
    m_autoHideTimer.stop();
}

void PlayerChromeController::startAutoHideForCurrentPlaybackState()
{
    if (!m_controlsVisible)
        cancelAutoHide();
    else if (m_isPlaying)
        startAutoHide();
    else
        startPausedAutoHide();
}

void PlayerChromeController::configure(bool hasFirstFrame, qint64 hideDelayMs)
{
    bool changedAny = false;
    if (hideDelayMs != m_hideDelayMs) {
        m_hideDelayMs = hideDelayMs;
        changedAny = true;
    }
    if (hasFirstFrame != m_hasFirstFrame) {
        m_hasFirstFrame = hasFirstFrame;
        changedAny = true;
    }
    // A running timer keeps the delay it was started with, so a new delay needs a fresh start.
    if (changedAny)
        startAutoHideForCurrentPlaybackState();
}

void PlayerChromeController::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    // While hidden only the state is recorded; the next show() picks the timer from it.
    if (!m_controlsVisible)
        return;
    if (playing)
        startAutoHide();
    else
        startPausedAutoHide();
}

void PlayerChromeController::setHasFirstFrame(bool hasFirstFrame)
{
    if (hasFirstFrame == m_hasFirstFrame)
        return;
    m_hasFirstFrame = hasFirstFrame;
    if (hasFirstFrame)
        startAutoHideForCurrentPlaybackState();
    else
        cancelAutoHide();
}

bool PlayerChromeController::recordPointerActivity()
{
    const qint64 now = appClock().steadyMs() - m_pointerClockStartMs;
    // The first movement passes even at time 0, since 0 - (-1000) is above 120. After one at 500,
    // a movement at 600 is dropped and one at 620 acts. Dropped ones leave the stamp alone, so
    // steady movement still gets through.
    if (m_controlsVisible && now - m_lastPointerActivityMs < pointerThrottleMs)
        return false;
    m_lastPointerActivityMs = now;
    show({.restartAutoHide = false});
    startAutoHideForCurrentPlaybackState();
    return true;
}

void PlayerChromeController::hideForPointerExit()
{
    // Other holds stay in the set, so a later show() starts no timer until they are released.
    if (!isHeld(PlayerChromeHold::pip))
        hide(true);
}

void PlayerChromeController::markControlsHidden()
{
    if (!m_controlsVisible)
        m_controlsPresent = false;
}

bool PlayerChromeController::takePlayPauseFocus()
{
    return std::exchange(m_pendingPlayPauseFocus, false);
}

void PlayerChromeController::dispose()
{
    cancelAutoHide();
    m_disposed = true;
}

} // namespace zorvan
