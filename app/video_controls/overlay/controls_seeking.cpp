// Seeking, scrubbing and gestures of the controls: relative seeks with their
// on-screen feedback, the accelerating arrow-key seek while the chrome is
// hidden, chapter jumps, timeline scrubbing, play/pause with rewind on
// resume, clicks on the video and the long-press speed-up.

#include "app/video_controls/overlay/controls_seeking.h"

#include "app/utils/async/throttle.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_toast_controller.h"
#include "app/video_controls/seeking_rules.h"

namespace zorvan {

namespace {

// Counted from the end of the long press: released at 1000 ms on the steady clock, rate toasts
// stay silent up to 1249 ms.
constexpr qint64 rateToastSilenceMs = 250;
constexpr double longPressRate = 2.0;

// PlayerDuration counts milliseconds, so 10 seconds become 10000.
PlayerDuration seconds(qint64 count)
{
    return PlayerDuration(count * 1000);
}

} // namespace

ControlsSeeking::ControlsSeeking(VazeDerazOruveredState &controls) : QObject(&controls), m_controls(controls) {}

// Defined here, where the accumulator and the throttle are complete types; the header only
// forward-declares them, and their unique_ptr members cannot be destroyed from there.
ControlsSeeking::~ControlsSeeking() = default;

const VazeDerazOruveredInputs &ControlsSeeking::inputs() const
{
    return m_controls.inputs();
}

// Builds the two helpers that the other methods test for null, so seeks that need them do nothing
// before this call. The accumulated target of the hidden seek comes back through seekToPosition,
// which clamps it and reports its completion.
void ControlsSeeking::mount()
{
    m_seekThrottle = std::make_unique<Throttle>(timelineSeekThrottleMs);
    DebouncedSeekAccumulator::Callbacks hidden = playerSeekCallbacks(
            inputs().player,
            [this](PlayerDuration target) {
                runDetached(seekToPosition(target), QStringLiteral("Hidden seek failed"));
            },
            [this] { m_controls.setStateIfMounted({}); }, [this] { m_controls.skipFeedback()->dismiss(); });
    // Without a player the accumulator starts with no playhead jumps to follow; attachPlayer hands
    // them over later.
    m_hiddenSeek = std::make_unique<DebouncedSeekAccumulator>(
            std::move(hidden), inputs().player ? &inputs().player->streams().playheadJump : nullptr);
}

// The pending seeks stop first, so none fires during the teardown. The rate is put back only while
// a long press is still active; handleLongPressEnd has otherwise restored it and emptied the
// stored value.
void ControlsSeeking::dispose()
{
    if (m_seekThrottle)
        m_seekThrottle->cancel();
    if (m_hiddenSeek)
        m_hiddenSeek->dispose();
    if (m_longPressSpeedUp && m_rateBeforeLongPress && inputs().player)
        runDetached(inputs().player->setRate(*m_rateBeforeLongPress), QStringLiteral("Restoring the rate failed"));
}

void ControlsSeeking::attachPlayer(Player *player)
{
    if (m_hiddenSeek)
        m_hiddenSeek->attachPlayheadJumps(player ? &player->streams().playheadJump : nullptr);
}

// Relative seeks can be pending in two places, the hidden accumulator and the desktop layout,
// which may not exist. Both must drop theirs, or a target worked out for the old item could be
// applied to the next one.
void ControlsSeeking::abandonPendingSeeks()
{
    if (m_hiddenSeek)
        m_hiddenSeek->cancel();
    if (DesktopVideoControlsState *desktop = m_controls.desktopControls())
        desktop->abandonPendingSeek();
    m_controls.skipFeedback()->dismiss();
}

// Reading a setting can throw before the preferences are there, so ready() is asked first and the
// setting's default step stands in until then.
qint64 ControlsSeeking::seekStepSeconds() const
{
    return m_controls.controlsSettings().ready() ? m_controls.controlsSettings().seekTimeSmall()
                                                 : SettingsService::seekTimeSmall.defaultValue;
}

// True during the whole press, then until the deadline set on release. Both parts are needed,
// since the press and the release each change the rate.
bool ControlsSeeking::rateToastSilenced() const
{
    return m_longPressSpeedUp || (m_suppressRateToastUntil && appClock().steadyMs() < *m_suppressRateToastUntil);
}

// ---- absolute and relative seeks ----

QCoro::Task<void> ControlsSeeking::seekToPosition(PlayerDuration target, bool notifyCompletion)
{
    if (!inputs().player || !inputs().onSeek)
        co_return;
    // The clamped target, the life token and the callback are taken before the suspension, because
    // this object may be gone when the seek finishes. The token must therefore be tested first,
    // ahead of any use of m_controls.
    const PlayerDuration clamped = clampSeekPosition(*inputs().player, target);
    const LifeGuard::Token life = m_controls.life().token();
    const std::function<void(PlayerDuration)> onSeekCompleted = inputs().onSeekCompleted;
    co_await inputs().onSeek(clamped);
    if (life.alive() && notifyCompletion && m_controls.isMounted() && onSeekCompleted)
        onSeekCompleted(clamped);
}

QCoro::Task<void> ControlsSeeking::seekByOffset(PlayerDuration offset)
{
    if (inputs().isLive && inputs().onLiveSeekBy) {
        // Live seeking works in whole seconds and the division drops the rest towards zero: 1500
        // ms gives 1, -1500 ms gives -1.
        inputs().onLiveSeekBy(int(offset.count() / 1000));
        co_return;
    }
    if (!inputs().player)
        co_return;
    // Starts from the position the player reports now. Calls in quick succession may thus start
    // from the same position; seekByWithFeedback goes through the accumulator instead.
    co_await seekToPosition(inputs().player->state().position + offset);
}

QCoro::Task<void> ControlsSeeking::seekByTime(bool forward)
{
    const qint64 step = seekStepSeconds();
    co_await seekByOffset(seconds(forward ? step : -step));
}

void ControlsSeeking::keyboardSeekBy(int secondsOffset)
{
    seekByWithFeedback(seconds(secondsOffset));
}

void ControlsSeeking::seekByWithFeedback(PlayerDuration offset)
{
    // A zero offset has no direction to show, so it leaves here, before the feedback is
    // registered.
    if (!inputs().canControlPlayback || offset == PlayerDuration(0))
        return;
    const bool forward = offset >= PlayerDuration(0);
    if (inputs().isLive && inputs().onLiveSeekBy) {
        // The amount is handled without its sign, because the feedback takes direction and seconds
        // separately; the sign is put back for the live seek.
        const qint64 moved = liveSeekSeconds(offset);
        inputs().onLiveSeekBy(int(forward ? moved : -moved));
        m_controls.skipFeedback()->registerSkip(forward, int(moved));
        return;
    }
    // With no known duration there is no range to seek in, so neither a seek nor feedback starts.
    if (!inputs().player || inputs().player->state().duration <= PlayerDuration(0) || !m_hiddenSeek)
        return;
    m_hiddenSeek->seekBy(offset);
    m_controls.skipFeedback()->registerSkip(forward, int(zorvan::skipFeedbackSeconds(offset)));
}

void ControlsSeeking::hiddenDirectionalSeek(bool forward, bool repeat)
{
    if (!inputs().canControlPlayback)
        return;
    // The remembered direction is empty before the first press and after a flush, and an empty
    // optional differs from both true and false. The first press and a reversal therefore both
    // restart the count.
    if (m_hiddenSeekForward != forward) {
        m_hiddenSeekForward = forward;
        m_hiddenSeekRepeats = 0;
    }
    // A press followed by two repeats gives counts 0, 1, 2. A reversal that arrives as a repeat
    // starts at 1, as the reset comes first.
    if (repeat)
        ++m_hiddenSeekRepeats;
    const qint64 small = seekStepSeconds();
    const qint64 step = hiddenSeekStepMs(small, repeat, m_hiddenSeekRepeats);
    seekByWithFeedback(PlayerDuration(forward ? step : -step));
}

// Forgetting direction and count makes the next press start again from the unaccelerated step.
void ControlsSeeking::flushHiddenDirectionalSeek()
{
    m_hiddenSeekForward.reset();
    m_hiddenSeekRepeats = 0;
    if (m_hiddenSeek)
        m_hiddenSeek->flush();
}

// ---- chapters ----

ChapterSeekResolution ControlsSeeking::resolveChapterSeek(bool forward) const
{
    const PlayerDuration position = inputs().player ? inputs().player->state().position : PlayerDuration(0);
    return zorvan::resolveChapterSeek(position, m_controls.chapters(), forward);
}

// Three cases: chapters with a target seek to it; chapters without a target do nothing, rather
// than falling back to a step; no chapters at all seek by the small step.
QCoro::Task<void> ControlsSeeking::applyChapterSeek(ChapterSeekResolution resolution, bool forward)
{
    if (resolution.hasChapters) {
        if (resolution.target)
            co_await m_controls.life().guard(seekToPosition(*resolution.target));
        co_return;
    }
    const qint64 step = seekStepSeconds();
    co_await seekByOffset(seconds(forward ? step : -step));
}

QCoro::Task<void> ControlsSeeking::seekToChapter(bool forward)
{
    ChapterSeekResolution resolution = resolveChapterSeek(forward);
    co_await applyChapterSeek(std::move(resolution), forward);
}

void ControlsSeeking::seekToNextChapter()
{
    runDetached(seekToChapter(true), QStringLiteral("Seeking to the next chapter failed"));
}

void ControlsSeeking::seekToPreviousChapter()
{
    runDetached(seekToChapter(false), QStringLiteral("Seeking to the previous chapter failed"));
}

// The chapter is resolved once and used for both the toast and the seek, so the two agree even if
// playback moves on in between.
void ControlsSeeking::seekToChapterWithFeedback(bool forward)
{
    const ChapterSeekResolution resolution = resolveChapterSeek(forward);
    // The step fallback is taken here and not left to applyChapterSeek, whose plain seek would
    // show no skip feedback.
    if (!resolution.hasChapters) {
        const qint64 step = seekStepSeconds();
        seekByWithFeedback(seconds(forward ? step : -step));
        return;
    }
    if (!resolution.target)
        return;
    // Only the notice depends on the toast controller and the texts; the seek below runs without
    // them.
    if (inputs().toastController && m_controls.texts()) {
        const ChapterSeekNotice notice = chapterSeekNotice(*m_controls.texts()->current(), resolution, forward);
        inputs().toastController->show(notice.icon, notice.text);
    }
    runDetached(applyChapterSeek(resolution, forward), QStringLiteral("Seeking to a chapter failed"));
}

// ---- the timeline ----

void ControlsSeeking::throttledSeek(PlayerDuration position)
{
    if (!m_seekThrottle)
        return;
    // The throttle may run this later, so the position is captured by value and the token is
    // checked before `this` is used.
    m_seekThrottle->run([this, life = m_controls.life().token(), position] {
        if (life.alive())
            runDetached(seekToTimelinePosition(position), QStringLiteral("Timeline seek failed"));
    });
}

QCoro::Task<void> ControlsSeeking::seekToTimelinePosition(PlayerDuration position)
{
    if (!inputs().player)
        co_return;
    const PlayerDuration clamped = clampSeekPosition(*inputs().player, position);
    // Completion is not reported for seeks during a scrub; finalizeSeek does that once for the
    // whole gesture.
    const SharedFuture<void> seek = share(seekToPosition(clamped, false));
    // Recorded before waiting, so that finalizeSeek can find a seek that is still under way.
    m_lastTimelineSeekTarget = clamped;
    m_lastTimelineSeekFuture = seek;
    co_await seek;
}

void ControlsSeeking::finalizeSeek(PlayerDuration position)
{
    // A throttled seek still waiting would otherwise run after the final one and pull playback
    // back to an older position.
    if (m_seekThrottle)
        m_seekThrottle->cancel();
    if (!inputs().player)
        return;
    const PlayerDuration clamped = clampSeekPosition(*inputs().player, position);
    // Both values are emptied as they are read, so the next scrub is not compared with this one's
    // target.
    const std::optional<PlayerDuration> target = std::exchange(m_lastTimelineSeekTarget, std::nullopt);
    const std::optional<SharedFuture<void>> seek = std::exchange(m_lastTimelineSeekFuture, std::nullopt);
    if (!target || !shouldSkipDuplicateTimelineSeek(clamped, *target)) {
        runDetached(seekToPosition(clamped), QStringLiteral("Timeline seek failed"));
        return;
    }
    // The last throttled seek went there already: only report it, once it has landed.
    const std::function<void(PlayerDuration)> onSeekCompleted = inputs().onSeekCompleted;
    if (!seek) {
        if (onSeekCompleted)
            onSeekCompleted(clamped);
        return;
    }
    // A failed seek reports no completion. The callback was copied above, so it stays the one that
    // was set when the scrub ended.
    seek->onReady([this, life = m_controls.life().token(), seek = *seek, onSeekCompleted, clamped] {
        if (life.alive() && m_controls.isMounted() && !seek.hasError() && onSeekCompleted)
            onSeekCompleted(clamped);
    });
}

// Pairs with releaseTimelineScrub.
void ControlsSeeking::holdTimelineScrub()
{
    if (inputs().chromeController)
        inputs().chromeController->hold(PlayerChromeHold::scrub);
}

void ControlsSeeking::releaseTimelineScrub()
{
    if (inputs().chromeController)
        inputs().chromeController->release(PlayerChromeHold::scrub);
}

// ---- play and pause, clicks ----

QCoro::Task<void> ControlsSeeking::playOrPause(TransportCommand command)
{
    if (!inputs().canControlPlayback || !inputs().onTransport)
        co_return;
    Player *player = inputs().player;
    const bool paused = player && !player->state().playing;
    // A play command while already playing counts as resuming but not as paused, so it causes no
    // rewind.
    const bool resumes = command == TransportCommand::play || (command == TransportCommand::toggle && paused);
    const qint64 rewind = m_controls.controlsSettings().ready() ? m_controls.controlsSettings().rewindOnResume()
                                                                : SettingsService::rewindOnResume.defaultValue;
    // Copied before the rewind suspends, so the command does not depend on the inputs afterwards.
    const std::function<QCoro::Task<void>(TransportCommand)> onTransport = inputs().onTransport;
    if (resumes && paused && rewind > 0 && inputs().onSeek) {
        // Paused at 60 s with a rewind of 10, playback seeks to 50 s and the transport command
        // follows once that seek is done. `player` is non-null here, as `paused` requires it.
        const PlayerDuration target = clampSeekPosition(*player, player->state().position - seconds(rewind));
        const LifeGuard::Token life = m_controls.life().token();
        co_await life.guard(inputs().onSeek(target));
    }
    co_await onTransport(command);
}

void ControlsSeeking::toggleForClick()
{
    const bool clickToggles = m_controls.controlsSettings().ready()
            ? m_controls.controlsSettings().clickVideoTogglesPlayback()
            : SettingsService::clickVideoTogglesPlayback.defaultValue;
    // The chrome is also toggled when playback may not be controlled, whatever the setting says.
    if (inputs().canControlPlayback && clickToggles)
        runDetached(playOrPause(TransportCommand::toggle), QStringLiteral("Play or pause failed"));
    else
        m_controls.toggleControls();
}

// Each click acts at once instead of waiting for a possible second one. A double click therefore
// toggles twice, which normally cancels out, and then switches full screen.
void ControlsSeeking::handleDesktopClickToggle()
{
    toggleForClick();
    const qint64 now = appClock().steadyMs();
    if (!isDesktopDoubleClick(m_lastDesktopClickAt, now)) {
        m_lastDesktopClickAt = now;
        return;
    }
    // Forgetting the time makes a quick third click the start of a new pair instead of another
    // double click.
    m_lastDesktopClickAt.reset();
    m_controls.windowActions()->toggleFullscreen();
}

// ---- the long-press speed-up ----

void ControlsSeeking::handleLongPressStart()
{
    // A second start during a press must be ignored: it would store the raised rate as the one to
    // return to.
    if (!inputs().canControlPlayback || inputs().isLive || !inputs().player || m_longPressSpeedUp)
        return;
    // The flag is set before the rate changes, so rateToastSilenced already holds when the change
    // is reported.
    m_controls.setState([this] {
        m_longPressSpeedUp = true;
        m_rateBeforeLongPress = inputs().player->state().rate;
        m_showSpeedUpIndicator = true;
    });
    runDetached(inputs().player->setRate(longPressRate), QStringLiteral("Speeding up failed"));
}

void ControlsSeeking::handleLongPressEnd()
{
    // An end can arrive for a press whose start was refused; there is no rate to restore then.
    if (!m_longPressSpeedUp)
        return;
    // The window opens before the rate is restored and the flag cleared, leaving no gap in which a
    // toast could appear.
    m_suppressRateToastUntil = appClock().steadyMs() + rateToastSilenceMs;
    const double rate = m_rateBeforeLongPress.value_or(1.0);
    if (inputs().player)
        runDetached(inputs().player->setRate(rate), QStringLiteral("Restoring the rate failed"));
    m_longPressSpeedUp = false;
    m_rateBeforeLongPress.reset();
    m_showSpeedUpIndicator = false;
    m_controls.setStateIfMounted({});
}

// ---- navigation that drops pending seeks ----

std::function<void()> ControlsSeeking::abandoningBurst(std::function<void()> action)
{
    // An empty action stays empty, so callers can still test whether the navigation exists.
    if (!action)
        return {};
    // Pending seeks are dropped before the action moves elsewhere. The action runs even when the
    // controls are gone; only the cleanup depends on them.
    return [this, life = m_controls.life().token(), action = std::move(action)] {
        if (life.alive())
            abandonPendingSeeks();
        action();
    };
}

std::function<void(qint64)> ControlsSeeking::liveSeekAbandoningBurst(std::function<void(qint64)> action)
{
    if (!action)
        return {};
    // Unlike abandoningBurst, this only dismisses the skip feedback and leaves the accumulators
    // alone.
    return [this, life = m_controls.life().token(), action = std::move(action)](qint64 epochSeconds) {
        if (life.alive())
            m_controls.skipFeedback()->dismiss();
        action(epochSeconds);
    };
}

} // namespace zorvan
