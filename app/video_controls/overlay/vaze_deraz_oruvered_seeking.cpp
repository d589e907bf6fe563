// Seeking, scrubbing and gestures of the controls: relative seeks with their
// on-screen feedback, the accelerating arrow-key seek while the chrome is
// hidden, chapter jumps, timeline scrubbing, play/pause with rewind on
// resume, clicks on the video and the long-press speed-up.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_toast_controller.h"
#include "app/video_controls/seeking_rules.h"

namespace zorvan {

namespace {

// Runs from the latest showSkipFeedback call, since each call restarts it. With the 300 ms fade
// after it, the feedback is gone 1500 ms after the last skip.
constexpr qint64 skipFeedbackHoldMs = 1200;
// The theme's third motion duration.
constexpr qint64 skipFeedbackFadeMs = 300;
// handleLongPressEnd adds this to the steady clock, so with the clock at 10000 ms rate toasts stay
// suppressed until 10250 ms.
constexpr qint64 rateToastSilenceMs = 250;
constexpr double longPressRate = 2.0;

// PlayerDuration counts milliseconds, so a setting of 10 becomes 10000. The settings and the
// feedback count whole seconds, hence the conversions at both ends.
PlayerDuration seconds(qint64 count)
{
    return PlayerDuration(count * 1000);
}

} // namespace

// Callers ask this before each settings read and use the setting's own default when it is false,
// so seeking and clicking also work before the settings are loaded.
bool VazeDerazOruveredState::settingsReady() const
{
    return m_services.preferences && m_services.preferences->settingsOrNull();
}

// ---- absolute and relative seeks ----

QCoro::Task<void> VazeDerazOruveredState::seekToPosition(PlayerDuration target, bool notifyCompletion)
{
    if (!m_inputs.player || !m_inputs.onSeek)
        co_return;
    const PlayerDuration clamped = clampSeekPosition(*m_inputs.player, target);
    const LifeGuard::Token life = m_life.token();
    // Copied before the suspension because setInputs can replace m_inputs while the seek is under
    // way; the callback that was set at the start gets the report.
    const std::function<void(PlayerDuration)> onSeekCompleted = m_inputs.onSeekCompleted;
    co_await m_inputs.onSeek(clamped);
    // The token must be tested first: once the controls are gone, isMounted() would already read a
    // destroyed object.
    if (life.alive() && notifyCompletion && isMounted() && onSeekCompleted)
        onSeekCompleted(clamped);
}

QCoro::Task<void> VazeDerazOruveredState::seekByOffset(PlayerDuration offset)
{
    if (m_inputs.isLive && m_inputs.onLiveSeekBy) {
        // Live seeks take whole seconds and the division truncates towards zero: 1500 ms moves by
        // 1, -1500 ms by -1 and 900 ms by 0.
        m_inputs.onLiveSeekBy(int(offset.count() / 1000));
        co_return;
    }
    if (!m_inputs.player)
        co_return;
    // The offset counts from the position the player reports now. Unlike m_hiddenSeek in
    // seekByWithFeedback, quick repeated calls are not gathered here.
    co_await seekToPosition(m_inputs.player->state().position + offset);
}

QCoro::Task<void> VazeDerazOruveredState::seekByTime(bool forward)
{
    const qint64 step = settingsReady() ? seekTimeSmall() : SettingsService::seekTimeSmall.defaultValue;
    co_await seekByOffset(seconds(forward ? step : -step));
}

void VazeDerazOruveredState::keyboardSeekBy(int secondsOffset)
{
    seekByWithFeedback(seconds(secondsOffset));
}

// The relative seek that also shows its amount. A live stream is moved at once through its
// callback, while other playback hands the offset to m_hiddenSeek, which can still be flushed or
// cancelled later. Nothing is shown when no seek is made, as with a zero offset.
void VazeDerazOruveredState::seekByWithFeedback(PlayerDuration offset)
{
    if (!m_inputs.canControlPlayback || offset == PlayerDuration(0))
        return;
    const bool forward = offset >= PlayerDuration(0);
    if (m_inputs.isLive && m_inputs.onLiveSeekBy) {
        // liveSeekSeconds yields the magnitude; the direction is put back for the callback, while
        // the feedback takes the amount and the direction apart.
        const qint64 moved = liveSeekSeconds(offset);
        m_inputs.onLiveSeekBy(int(forward ? moved : -moved));
        registerSkipFeedback(forward, int(moved));
        return;
    }
    // Without a known duration there is no range to seek in, so a zero or negative one stops here
    // before any feedback appears.
    if (!m_inputs.player || m_inputs.player->state().duration <= PlayerDuration(0) || !m_hiddenSeek)
        return;
    m_hiddenSeek->seekBy(offset);
    registerSkipFeedback(forward, int(zorvan::skipFeedbackSeconds(offset)));
}

// Turns one arrow-key event into a step that may depend on how long the key has been held. One
// press followed by two auto-repeats passes the counts 0, 1 and 2 to hiddenSeekStepMs; the first
// event in the other direction starts again.
void VazeDerazOruveredState::hiddenDirectionalSeek(bool forward, bool repeat)
{
    if (!m_inputs.canControlPlayback)
        return;
    // m_hiddenSeekForward is an optional, and an empty one differs from both true and false, so
    // the first event after a flush also lands here.
    if (m_hiddenSeekForward != forward) {
        m_hiddenSeekForward = forward;
        m_hiddenSeekRepeats = 0;
    }
    if (repeat)
        ++m_hiddenSeekRepeats;
    const qint64 small = settingsReady() ? seekTimeSmall() : SettingsService::seekTimeSmall.defaultValue;
    const qint64 step = hiddenSeekStepMs(small, repeat, m_hiddenSeekRepeats);
    seekByWithFeedback(PlayerDuration(forward ? step : -step));
}

// Ends the run of key events. Clearing the direction makes the next event start with a count of
// zero, and the flush lets m_hiddenSeek deliver what it has gathered instead of waiting.
void VazeDerazOruveredState::flushHiddenDirectionalSeek()
{
    m_hiddenSeekForward.reset();
    m_hiddenSeekRepeats = 0;
    if (m_hiddenSeek)
        m_hiddenSeek->flush();
}

// ---- the skip feedback ----

void VazeDerazOruveredState::registerSkipFeedback(bool forward, int secondsShown)
{
    // Skips in the same direction add up while the feedback is visible, its fade included: 10 and
    // another 10 forward show 20, and a following 10 backward shows 10. This has to run before
    // showSkipFeedback, which overwrites the direction compared here.
    if (m_skipFeedbackVisible && m_skipFeedbackForward == forward)
        m_skipFeedbackSeconds += secondsShown;
    else
        m_skipFeedbackSeconds = secondsShown;
    showSkipFeedback(forward);
}

void VazeDerazOruveredState::showSkipFeedback(bool forward)
{
    if (!isMounted())
        return;
    // Both timers are stopped, since a fade left over from the previous skip would otherwise hide
    // the new feedback and zero its sum.
    m_skipFeedbackHoldTimer.stop();
    m_skipFeedbackFadeTimer.stop();
    setState([&] {
        m_skipFeedbackForward = forward;
        m_skipFeedbackVisible = true;
        m_skipFeedbackOpacity = 1.0;
    });
    m_skipFeedbackHoldTimer.start(skipFeedbackHoldMs, [this] {
        if (!isMounted())
            return;
        // Only the opacity changes at first. The visible flag stays set until the fade timer ends,
        // so the layer is still there to be faded.
        setState([this] { m_skipFeedbackOpacity = 0.0; });
        m_skipFeedbackFadeTimer.start(skipFeedbackFadeMs, [this] {
            setStateIfMounted([this] {
                m_skipFeedbackVisible = false;
                m_skipFeedbackSeconds = 0;
            });
        });
    });
}

// Takes the feedback away at once, without the fade, for moves to other content. With nothing
// shown and no sum left it returns early and spares a rebuild.
void VazeDerazOruveredState::dismissSkipFeedback()
{
    m_skipFeedbackHoldTimer.stop();
    m_skipFeedbackFadeTimer.stop();
    if (!m_skipFeedbackVisible && m_skipFeedbackSeconds == 0)
        return;
    m_skipFeedbackVisible = false;
    m_skipFeedbackOpacity = 0.0;
    m_skipFeedbackSeconds = 0;
    setStateIfMounted({});
}

// ---- chapters ----

ChapterSeekResolution VazeDerazOruveredState::resolveChapterSeek(bool forward) const
{
    const PlayerDuration position = m_inputs.player ? m_inputs.player->state().position : PlayerDuration(0);
    // The qualification is needed because the member of the same name hides the free function.
    return zorvan::resolveChapterSeek(position, m_chapters, forward);
}

QCoro::Task<void> VazeDerazOruveredState::applyChapterSeek(ChapterSeekResolution resolution, bool forward)
{
    // An item with chapters but no target in this direction stays where it is; the time step below
    // is only for items without chapters.
    if (resolution.hasChapters) {
        if (resolution.target)
            co_await m_life.guard(seekToPosition(*resolution.target));
        co_return;
    }
    const qint64 step = settingsReady() ? seekTimeSmall() : SettingsService::seekTimeSmall.defaultValue;
    co_await seekByOffset(seconds(forward ? step : -step));
}

QCoro::Task<void> VazeDerazOruveredState::seekToChapter(bool forward)
{
    ChapterSeekResolution resolution = resolveChapterSeek(forward);
    co_await applyChapterSeek(std::move(resolution), forward);
}

void VazeDerazOruveredState::seekToNextChapter()
{
    runDetached(seekToChapter(true), QStringLiteral("Seeking to the next chapter failed"));
}

void VazeDerazOruveredState::seekToPreviousChapter()
{
    runDetached(seekToChapter(false), QStringLiteral("Seeking to the previous chapter failed"));
}

// The chapter is resolved once and used for both the notice and the seek, so the two agree even if
// playback moves on in between. Without chapters it becomes an ordinary step with skip feedback.
void VazeDerazOruveredState::seekToChapterWithFeedback(bool forward)
{
    const ChapterSeekResolution resolution = resolveChapterSeek(forward);
    if (!resolution.hasChapters) {
        const qint64 step = settingsReady() ? seekTimeSmall() : SettingsService::seekTimeSmall.defaultValue;
        seekByWithFeedback(seconds(forward ? step : -step));
        return;
    }
    if (!resolution.target)
        return;
    if (m_inputs.toastController && m_services.texts) {
        const ChapterSeekNotice notice = chapterSeekNotice(*m_services.texts->current(), resolution, forward);
        m_inputs.toastController->show(notice.icon, notice.text);
    }
    runDetached(applyChapterSeek(resolution, forward), QStringLiteral("Seeking to a chapter failed"));
}

// ---- the timeline ----

void VazeDerazOruveredState::throttledSeek(PlayerDuration position)
{
    if (!m_seekThrottle)
        return;
    // The throttle may run this after the call has returned, so the token guards the use of the
    // controls and the position is captured by value.
    m_seekThrottle->run([this, life = m_life.token(), position] {
        if (life.alive())
            runDetached(seekToTimelinePosition(position), QStringLiteral("Timeline seek failed"));
    });
}

// Performs a seek during scrubbing and remembers its target and future for finalizeSeek.
// Completion is not reported here, because the scrub may still go on.
QCoro::Task<void> VazeDerazOruveredState::seekToTimelinePosition(PlayerDuration position)
{
    if (!m_inputs.player)
        co_return;
    const PlayerDuration clamped = clampSeekPosition(*m_inputs.player, position);
    const SharedFuture<void> seek = share(seekToPosition(clamped, false));
    // Stored before the wait, so that finalizeSeek can find the seek while it is still running.
    m_lastTimelineSeekTarget = clamped;
    m_lastTimelineSeekFuture = seek;
    co_await seek;
}

// Ends a scrub with exactly one of two paths: a new seek that reports itself, or a wait for the
// last throttled seek if that one already went close enough to the final position.
void VazeDerazOruveredState::finalizeSeek(PlayerDuration position)
{
    // Cancelled first, so that a throttled seek still waiting cannot run after the final one and
    // pull playback back.
    if (m_seekThrottle)
        m_seekThrottle->cancel();
    if (!m_inputs.player)
        return;
    const PlayerDuration clamped = clampSeekPosition(*m_inputs.player, position);
    // Taking both values out leaves them empty, so the next scrub is never compared with this
    // one's target.
    const std::optional<PlayerDuration> target = std::exchange(m_lastTimelineSeekTarget, std::nullopt);
    const std::optional<SharedFuture<void>> seek = std::exchange(m_lastTimelineSeekFuture, std::nullopt);
    if (!target || !shouldSkipDuplicateTimelineSeek(clamped, *target)) {
        runDetached(seekToPosition(clamped), QStringLiteral("Timeline seek failed"));
        return;
    }
    // The last throttled seek went there already: only report it, once it has landed.
    const std::function<void(PlayerDuration)> onSeekCompleted = m_inputs.onSeekCompleted;
    if (!seek) {
        if (onSeekCompleted)
            onSeekCompleted(clamped);
        return;
    }
    // A failed seek is not reported as completed. The captured copy of the future lets its result
    // be checked here after the member has been cleared.
    seek->onReady([this, life = m_life.token(), seek = *seek, onSeekCompleted, clamped] {
        if (life.alive() && isMounted() && !seek.hasError() && onSeekCompleted)
            onSeekCompleted(clamped);
    });
}

// Needs a matching releaseTimelineScrub; dispose also releases this hold in case the controls go
// away in the middle of a scrub.
void VazeDerazOruveredState::holdTimelineScrub()
{
    if (m_inputs.chromeController)
        m_inputs.chromeController->hold(PlayerChromeHold::scrub);
}

void VazeDerazOruveredState::releaseTimelineScrub()
{
    if (m_inputs.chromeController)
        m_inputs.chromeController->release(PlayerChromeHold::scrub);
}

// ---- play and pause, clicks ----

QCoro::Task<void> VazeDerazOruveredState::playOrPause(TransportCommand command)
{
    if (!m_inputs.canControlPlayback || !m_inputs.onTransport)
        co_return;
    Player *player = m_inputs.player;
    // Without a player this is false, so no rewind is tried, though the command is still sent.
    const bool paused = player && !player->state().playing;
    const bool resumes = command == TransportCommand::play || (command == TransportCommand::toggle && paused);
    const qint64 rewind = settingsReady() ? rewindOnResume() : SettingsService::rewindOnResume.defaultValue;
    // Copied because the seek below suspends, and m_inputs may have been replaced by the time the
    // command is sent.
    const std::function<QCoro::Task<void>(TransportCommand)> onTransport = m_inputs.onTransport;
    if (resumes && paused && rewind > 0 && m_inputs.onSeek) {
        const PlayerDuration target = clampSeekPosition(*player, player->state().position - seconds(rewind));
        const LifeGuard::Token life = m_life.token();
        co_await life.guard(m_inputs.onSeek(target));
    }
    co_await onTransport(command);
}

void VazeDerazOruveredState::toggleForClick()
{
    const bool clickToggles =
            settingsReady() ? clickVideoTogglesPlayback() : SettingsService::clickVideoTogglesPlayback.defaultValue;
    if (m_inputs.canControlPlayback && clickToggles)
        runDetached(playOrPause(TransportCommand::toggle), QStringLiteral("Play or pause failed"));
    else
        toggleControls();
}

// Each click acts at once instead of waiting for a possible second one. In a double click the
// second therefore toggles again before fullscreen changes.
void VazeDerazOruveredState::handleDesktopClickToggle()
{
    toggleForClick();
    const qint64 now = appClock().steadyMs();
    if (!isDesktopDoubleClick(m_lastDesktopClickAt, now)) {
        m_lastDesktopClickAt = now;
        return;
    }
    // Forgetting the time makes a third quick click the first of a new pair, so it does not switch
    // fullscreen back.
    m_lastDesktopClickAt.reset();
    toggleFullscreen();
}

// ---- the long-press speed-up ----

void VazeDerazOruveredState::handleLongPressStart()
{
    // The last test keeps a repeated start from saving the raised rate as the one to restore.
    if (!m_inputs.canControlPlayback || m_inputs.isLive || !m_inputs.player || m_longPressSpeedUp)
        return;
    setState([this] {
        m_longPressSpeedUp = true;
        m_rateBeforeLongPress = m_inputs.player->state().rate;
        m_showSpeedUpIndicator = true;
    });
    runDetached(m_inputs.player->setRate(longPressRate), QStringLiteral("Speeding up failed"));
}

void VazeDerazOruveredState::handleLongPressEnd()
{
    if (!m_longPressSpeedUp)
        return;
    // Set before the rate is restored, so that the change it causes falls inside the silent
    // period.
    m_suppressRateToastUntil = appClock().steadyMs() + rateToastSilenceMs;
    const double rate = m_rateBeforeLongPress.value_or(1.0);
    if (m_inputs.player)
        runDetached(m_inputs.player->setRate(rate), QStringLiteral("Restoring the rate failed"));
    // The state is cleared even when the player has gone, so the indicator cannot remain on
    // screen.
    m_longPressSpeedUp = false;
    m_rateBeforeLongPress.reset();
    m_showSpeedUpIndicator = false;
    setStateIfMounted({});
}

// ---- navigation that drops pending seeks ----

std::function<void()> VazeDerazOruveredState::abandoningBurst(std::function<void()> action)
{
    if (!action)
        return {};
    return [this, life = m_life.token(), action = std::move(action)] {
        if (life.alive()) {
            if (m_hiddenSeek)
                m_hiddenSeek->cancel();
            if (m_desktopControls)
                m_desktopControls->abandonPendingSeek();
            dismissSkipFeedback();
        }
        // Runs even after the controls are gone; only the clean-up depends on them.
        action();
    };
}

// The form for live positions. It clears the shown feedback only and leaves the seek accumulators
// alone.
std::function<void(qint64)> VazeDerazOruveredState::liveSeekAbandoningBurst(std::function<void(qint64)> action)
{
    if (!action)
        return {};
    return [this, life = m_life.token(), action = std::move(action)](qint64 epochSeconds) {
        if (life.alive())
            dismissSkipFeedback();
        action(epochSeconds);
    };
}

// ---- what the layers read ----

bool VazeDerazOruveredState::skipFeedbackVisible() const
{
    return m_skipFeedbackVisible;
}

double VazeDerazOruveredState::skipFeedbackOpacity() const
{
    return m_skipFeedbackOpacity;
}

bool VazeDerazOruveredState::skipFeedbackForward() const
{
    return m_skipFeedbackForward;
}

int VazeDerazOruveredState::skipFeedbackSeconds() const
{
    return m_skipFeedbackSeconds;
}

bool VazeDerazOruveredState::showSpeedUpIndicator() const
{
    return m_showSpeedUpIndicator;
}

} // namespace zorvan
