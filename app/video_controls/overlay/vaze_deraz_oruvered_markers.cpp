// Skip markers and auto-skip of the controls: which marker holds the playhead,
// the skip button's visibility and look, the auto-skip countdown, the 7 s
// dismiss timer and the skip itself.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/mpv/player.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/platform_detector.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/seeking_rules.h"
#include "app/video_controls/skip_marker_rules.h"

#include <algorithm>

namespace zorvan {

namespace {

// A position sync looks up the marker under the playhead and, when it changed, hands it to
// updateCurrentMarker, which starts the countdown or the dismiss timer. The countdown's last tick
// and the button's Select key both lead through performAutoSkip to the skipMarker coroutine, which
// seeks past the marker, completes the item or goes to the next one. m_currentMarker ties this
// together: timer callbacks check it again before acting, and clearCurrentMarker resets it along
// with the timers. No marker becomes current before the first frame is rendered.
constexpr qint64 autoSkipTickMs = 200;
constexpr qint64 skipButtonDismissMs = 7000;

} // namespace

// ---- which marker is current ----

void VazeDerazOruveredState::applyPlaybackExtras(QList<MediaChapter> chapters, QList<MediaMarker> markers)
{
    // Lists and loaded flags change in one step, so the flags never announce lists that aren't in
    // place yet.
    if (!setStateIfMounted([&] {
            m_chapters = std::move(chapters);
            m_markers = std::move(markers);
            m_chaptersLoaded = true;
            m_markersLoaded = true;
        }))
        return;
    // A marker already under the playhead becomes current now instead of at the next position
    // sync.
    syncCurrentMarkerForCurrentPosition();
}

void VazeDerazOruveredState::syncCurrentMarkerForPosition(PlayerDuration position)
{
    if (!hasRenderedFirstFrame() || m_markers.isEmpty() || !m_markersLoaded) {
        clearCurrentMarker();
        return;
    }
    const std::optional<MediaMarker> found = markerAtPosition(m_markers, position);
    // Two empty optionals compare equal, so moving outside the markers changes nothing. Returning
    // for an unchanged marker also matters inside one: going on would restart the countdown and
    // undo a dismissal at each sync.
    const bool same = found == m_currentMarker;
    if (same || !isMounted())
        return;
    updateCurrentMarker(found);
}

void VazeDerazOruveredState::syncCurrentMarkerForCurrentPosition()
{
    syncCurrentMarkerForPosition(m_inputs.player ? m_inputs.player->state().position : PlayerDuration(0));
}

void VazeDerazOruveredState::updateCurrentMarker(const std::optional<MediaMarker> &marker)
{
    if (!hasRenderedFirstFrame() || !marker) {
        clearCurrentMarker();
        return;
    }
    // Done here because the focus node may not have existed earlier; repeated calls do nothing.
    installSkipMarkerKeys();
    setState([&] {
        m_currentMarker = marker;
        // A dismissal belongs to one marker, so the next one shows its button again.
        m_skipButtonDismissed = false;
    });
    startAutoSkipTimer(*marker);
    // A marker that will be skipped by itself keeps its button during the countdown. It gets the
    // dismiss timer only if the user cancels that countdown.
    if (!shouldAutoSkipForMarker(*marker))
        startSkipButtonDismissTimer();
    FocusManager *manager = focusManager();
    if (PlatformDetector::isTV() && manager && manager->inputMode().isKeyboardMode()) {
        // Waits a frame so that the state change above can bring up the button before it is asked
        // to take the focus.
        afterFrame([this] {
            if (isMounted() && m_skipMarkerFocusNode)
                m_skipMarkerFocusNode->requestFocus();
        });
    }
}

void VazeDerazOruveredState::clearCurrentMarker()
{
    // With nothing left to clear it returns without a state change, which keeps repeated syncs
    // without markers cheap.
    if (!m_currentMarker && !m_skipButtonDismissed && !m_autoSkipTimer.isActive() && m_autoSkipProgress == 0.0
        && !m_skipButtonDismissTimer.isActive())
        return;
    if (m_currentMarker || m_skipButtonDismissed) {
        m_currentMarker.reset();
        m_skipButtonDismissed = false;
        setStateIfMounted({});
    }
    releaseSkipMarkerFocusToSurface();
    cancelAutoSkipTimer();
    cancelSkipButtonDismissTimer();
}

// ---- auto-skip ----

bool VazeDerazOruveredState::shouldAutoSkipForMarker(const MediaMarker &marker) const
{
    // Until the settings are loaded, their declared defaults decide.
    if (!settingsReady())
        return shouldAutoSkipMarker(marker, SettingsService::autoSkipIntro.defaultValue,
                                    SettingsService::autoSkipCredits.defaultValue);
    return shouldAutoSkipMarker(marker, autoSkipIntro(), autoSkipCredits());
}

bool VazeDerazOruveredState::shouldShowAutoSkip() const
{
    return m_currentMarker && shouldAutoSkipForMarker(*m_currentMarker);
}

void VazeDerazOruveredState::startAutoSkipTimer(const MediaMarker &marker)
{
    cancelAutoSkipTimer();
    const qint64 delay = settingsReady() ? autoSkipDelay() : SettingsService::autoSkipDelay.defaultValue;
    // A delay of zero or less starts no countdown, which also keeps totalTicks from being zero in
    // the division below.
    if (!hasRenderedFirstFrame() || !shouldAutoSkipForMarker(marker) || delay <= 0)
        return;
    m_autoSkipProgress = 0.0;
    m_autoSkipTicks = 0;
    // The delay is in seconds: 5 gives 5 * 1000 / 200 = 25 ticks, and after the tenth the progress
    // is 10 / 25 = 0.4.
    const qint64 totalTicks = delay * 1000 / autoSkipTickMs;
    m_autoSkipTimer.start(
            autoSkipTickMs,
            [this, marker, totalTicks] {
                // The marker was captured by value at the start, so a countdown outlived by its
                // marker stops itself instead of skipping another one.
                if (!isMounted() || !m_currentMarker || *m_currentMarker != marker) {
                    m_autoSkipTimer.stop();
                    return;
                }
                ++m_autoSkipTicks;
                setState([&] {
                    m_autoSkipProgress = std::clamp(double(m_autoSkipTicks) / double(totalTicks), 0.0, 1.0);
                });
                if (m_autoSkipTicks >= totalTicks) {
                    // Stopped before the skip, so no further tick can start a second one.
                    m_autoSkipTimer.stop();
                    performAutoSkip(true);
                }
            },
            true);
}

void VazeDerazOruveredState::cancelAutoSkipTimer()
{
    // Read before the stop, since afterwards the timer is inactive either way.
    const bool hadTimer = m_autoSkipTimer.isActive();
    m_autoSkipTimer.stop();
    if (!isMounted())
        return;
    // A timer stopped before its first tick still needs the state change: progress is 0, but the
    // label depends on whether the timer is running.
    if (!hadTimer && m_autoSkipProgress == 0.0)
        return;
    setState([this] { m_autoSkipProgress = 0.0; });
}

bool VazeDerazOruveredState::cancelAutoSkipFromUserInteraction()
{
    // The return value tells whether a countdown was really interrupted.
    if (!m_autoSkipTimer.isActive())
        return false;
    cancelAutoSkipTimer();
    // The marker stays current, so the button remains for a manual skip until the dismiss timer
    // runs out.
    if (m_currentMarker && !m_skipButtonDismissed)
        startSkipButtonDismissTimer();
    return true;
}

// ---- the dismiss timer ----

void VazeDerazOruveredState::startSkipButtonDismissTimer()
{
    cancelSkipButtonDismissTimer();
    if (!hasRenderedFirstFrame())
        return;
    m_skipButtonDismissTimer.start(skipButtonDismissMs, [this] {
        if (!isMounted() || !m_currentMarker)
            return;
        // The marker itself is kept. Clearing it would make the next sync find it as new and bring
        // the button back.
        setState([this] { m_skipButtonDismissed = true; });
        // With the controls showing, a dismissed button is still visible and may keep the focus.
        if (!showControls())
            releaseSkipMarkerFocusToSurface();
        cancelAutoSkipTimer();
    });
}

void VazeDerazOruveredState::cancelSkipButtonDismissTimer()
{
    m_skipButtonDismissTimer.stop();
}

// ---- the button ----

bool VazeDerazOruveredState::isSkipMarkerButtonVisible() const
{
    // A play-next focus node suppresses the button altogether. A dismissed button comes back
    // whenever the controls are shown.
    return hasRenderedFirstFrame() && m_currentMarker && !m_inputs.playNextFocusNode
            && (!m_skipButtonDismissed || showControls());
}

QString VazeDerazOruveredState::skipMarkerLabel() const
{
    if (!m_currentMarker || !m_services.texts)
        return {};
    const qint64 delay = settingsReady() ? autoSkipDelay() : SettingsService::autoSkipDelay.defaultValue;
    const SkipMarkerButtonInputs inputs{
            .marker = *m_currentMarker,
            .duration = m_inputs.player ? m_inputs.player->state().duration : PlayerDuration(0),
            .hasNextItem = bool(m_inputs.onNext),
            .isAutoSkipCountingDown = m_autoSkipTimer.isActive(),
            .autoSkipEnabled = shouldShowAutoSkip(),
            .autoSkipDelay = delay,
            .autoSkipProgress = m_autoSkipProgress,
    };
    return skipMarkerButtonLook(*m_services.texts->current(), inputs).label;
}

int VazeDerazOruveredState::skipMarkerIcon() const
{
    if (!m_currentMarker)
        return 0;
    const PlayerDuration duration = m_inputs.player ? m_inputs.player->state().duration : PlayerDuration(0);
    // The next-item icon needs both a marker that reaches the end and somewhere to go; otherwise
    // the skip is shown as fast-forward.
    const bool showNext = markerRunsToEnd(*m_currentMarker, duration) && m_inputs.onNext;
    return int((showNext ? icons::skipNext : icons::fastForward).codePoint);
}

bool VazeDerazOruveredState::skipMarkerCountingDown() const
{
    return m_autoSkipTimer.isActive() && shouldShowAutoSkip();
}

bool VazeDerazOruveredState::skipMarkerFocused() const
{
    return m_skipMarkerFocusNode && m_skipMarkerFocusNode->hasPrimaryFocus();
}

void VazeDerazOruveredState::skipMarkerNavigateDown()
{
    if (m_desktopControls)
        m_desktopControls->requestPlayPauseFocus();
}

void VazeDerazOruveredState::installSkipMarkerKeys()
{
    // The flag prevents a second signal connection when the next marker becomes current.
    if (m_skipMarkerKeysInstalled || !m_skipMarkerFocusNode)
        return;
    m_skipMarkerKeysInstalled = true;
    connect(m_skipMarkerFocusNode, &FocusNode::hasPrimaryFocusChanged, this, [this] { setStateIfMounted({}); });
    m_skipMarkerFocusNode->setKeyHandler([this](const AppKeyEvent &event) {
        const int key = event.logicalKey;
        if (key == Qt::Key_Down && event.isDown()) {
            skipMarkerNavigateDown();
            return KeyResult::handled;
        }
        // Repeats and releases of Select are consumed as well, so they can't pass on to the
        // surface and toggle playback.
        if (isSelectKey(key)) {
            if (event.isDown())
                activateSkipMarker();
            return KeyResult::handled;
        }
        return KeyResult::ignored;
    });
}

void VazeDerazOruveredState::activateSkipMarker()
{
    if (!isSkipMarkerButtonVisible())
        return;
    // Stopped first, or a tick could start another skip while this one is still waiting for its
    // seek.
    cancelAutoSkipTimer();
    performAutoSkip(false);
}

// ---- the skip ----

void VazeDerazOruveredState::performAutoSkip(bool skipAutoPlayCountdown)
{
    // The flag matters only for a marker that runs to the end. The countdown passes true and
    // completes the item even if there is a next one; the button passes false and goes to the next
    // item when it can.
    if (!m_inputs.canControlPlayback || !m_currentMarker || !hasRenderedFirstFrame())
        return;
    runDetached(skipMarker(skipAutoPlayCountdown), QStringLiteral("Skipping the marker failed"));
}

QCoro::Task<void> VazeDerazOruveredState::skipMarker(bool skipAutoPlayCountdown)
{
    if (!m_inputs.canControlPlayback || !m_currentMarker || !hasRenderedFirstFrame() || !m_inputs.player)
        co_return;
    // Copied before the first co_await, because the current marker can change or be cleared while
    // the coroutine is suspended.
    const MediaMarker marker = *m_currentMarker;
    Player *player = m_inputs.player;
    const bool runsToEnd = markerRunsToEnd(marker, player->state().duration);
    const LifeGuard::Token life = m_life.token();
    if (!runsToEnd) {
        co_await seekToPosition(PlayerDuration(marker.endTimeOffset));
    } else if (skipAutoPlayCountdown || !m_inputs.onNext) {
        // Also copied ahead of the wait: this object may be gone once the pause has finished, and
        // its inputs with it.
        const std::function<void(bool)> onVideoCompleted = m_inputs.onVideoCompleted;
        co_await player->pause();
        if (onVideoCompleted)
            onVideoCompleted(skipAutoPlayCountdown);
    } else {
        abandoningBurst(m_inputs.onNext)();
    }
    // The token has to be tested first, since isMounted() already reads this object.
    if (!life.alive() || !isMounted())
        co_return;
    setState([this] { m_currentMarker.reset(); });
    // After completion or a jump to the next item the focus is left where it is.
    if (!runsToEnd)
        releaseSkipMarkerFocusToSurface();
    cancelAutoSkipTimer();
    cancelSkipButtonDismissTimer();
}

void VazeDerazOruveredState::releaseSkipMarkerFocusToSurface()
{
    if (m_skipMarkerFocusNode && m_skipMarkerFocusNode->hasPrimaryFocus())
        claimPlayerSurfaceFocus();
}

} // namespace zorvan
