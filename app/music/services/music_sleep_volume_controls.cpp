// The music service's sleep timer (pause after a chosen time or at the end of
// the current track), its volume with the coalesced "music_volume" writes, and
// its link to the system media transport controls: the card, the play state,
// the enabled buttons and the control and audio-interruption events.

#include "app/music/services/music_playback_service_impl.h"

#include "app/music/services/music_log.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// A transport skip without an interval of its own.
constexpr PlayerDuration kMusicControlsDefaultSkip = std::chrono::seconds(15);

keelson::Duration musicControlsDuration(PlayerDuration duration)
{
    return std::chrono::duration_cast<keelson::Duration>(duration);
}

keelson::RepeatMode musicControlsRepeat(MusicRepeatMode mode)
{
    // The switch has no default, so a compiler can warn when a new mode is added; off and any
    // value outside the enum reach the return below it.
    switch (mode) {
    case MusicRepeatMode::off:
        break;
    case MusicRepeatMode::all:
        return keelson::RepeatMode::all;
    case MusicRepeatMode::one:
        return keelson::RepeatMode::one;
    }
    return keelson::RepeatMode::none;
}

// Inverse of musicControlsRepeat; the two must stay in step, or a repeat mode set from the system
// card would come back to it as a different one.
MusicRepeatMode musicRepeatOfControls(keelson::RepeatMode mode)
{
    switch (mode) {
    case keelson::RepeatMode::none:
        break;
    case keelson::RepeatMode::all:
        return MusicRepeatMode::all;
    case keelson::RepeatMode::one:
        return MusicRepeatMode::one;
    }
    return MusicRepeatMode::off;
}

} // namespace

// ---- sleep timer -----------------------------------------------------------

void MusicPlaybackServiceImpl::setSleepTimer(std::optional<Duration> duration, bool endOfTrack)
{
    // A duration starts a countdown, endOfTrack sets just the flag and wins when both are given,
    // and neither one leaves the timer cleared. Each call replaces the earlier setting.
    if (isDisposed())
        return;
    // Read before cancelSleepTimer, which resets the flag; otherwise the comparison below would
    // miss a change from true to false.
    const bool wasEndOfTrack = m_sleepTimerEndOfTrack;
    cancelSleepTimer();
    m_sleepTimerEndOfTrack = endOfTrack;
    if (!endOfTrack && duration) {
        m_sleepTimerDuration = duration;
        const LifeGuard::Token alive = m_life.token();
        // A negative duration counts as zero. The callback captures the life token because it
        // holds a bare `this`, which must not be touched once the service is destroyed.
        m_sleepTimer = clock().schedule(std::max<qint64>(0, duration->count()), [this, alive] {
            if (alive.alive())
                onSleepTimerFired();
        });
    }
    // Setting the flag withdraws the player's next entry, clearing it arms one again.
    if (wasEndOfTrack != endOfTrack)
        requestArmNext();
    safeNotifyListeners();
}

void MusicPlaybackServiceImpl::cancelSleepTimer()
{
    // The member is emptied before the cancel, so the id is used once and sleepTimerActive()
    // reports false from here on.
    if (const std::optional<Clock::TimerId> timer = std::exchange(m_sleepTimer, std::nullopt))
        clock().cancel(*timer);
    m_sleepTimerDuration.reset();
    m_sleepTimerEndOfTrack = false;
}

void MusicPlaybackServiceImpl::onSleepTimerFired()
{
    // The id is spent once the timer fires. Dropping it here keeps a later cancelSleepTimer from
    // cancelling an id that no longer belongs to this timer.
    m_sleepTimer.reset();
    m_sleepTimerDuration.reset();
    if (isDisposed())
        return;
    runDetached(pause(), QStringLiteral("Music pause at the sleep timer failed"));
    safeNotifyListeners();
}

// ---- volume ----------------------------------------------------------------

QCoro::Task<void> MusicPlaybackServiceImpl::setVolume(double value, bool persist)
{
    // NaN has to be stopped here: std::clamp passes it through, and it compares unequal to
    // everything, so it would be stored and announced as a change.
    if (isDisposed() || std::isnan(value))
        co_return;
    const double volume = std::clamp(value, 0.0, 100.0);
    // Tasks start when they are created, so the player change and the settings write overlap; the
    // caller then waits for both.
    std::vector<QCoro::Task<void>> work;
    if (volume != m_volume) {
        m_volume = volume;
        m_volumeNotifier.notify(volume);
        if (m_player)
            work.push_back(m_player->setVolume(volume));
        refreshControlsEnabled();
    }
    // Outside the change test on purpose: after setVolume(40, false) during a drag, setVolume(40,
    // true) changes nothing audible but must still store 40.
    if (persist)
        work.push_back(scheduleVolumeWrite(volume));
    const LifeGuard::Token alive = m_life.token();
    co_await alive.guard(awaitAll(std::move(work)));
}

// Coalesces writes: one loop runs at a time and takes the newest pending value. If 30 is being
// written while 40 and then 50 arrive, 40 is overwritten and the loop writes 50 next. All callers
// wait for the same drain, so each returns when the loop has run dry.
QCoro::Task<void> MusicPlaybackServiceImpl::scheduleVolumeWrite(double value)
{
    m_pendingVolume = value;
    if (!m_volumeWriteDrain) {
        m_volumeWritePromise.emplace();
        m_volumeWriteDrain = m_volumeWritePromise->future();
        // Copied before the loop starts, because runVolumeWrites resets m_volumeWriteDrain at its
        // end and can get there without suspending, for example when there are no settings.
        const SharedFuture<void> drain = *m_volumeWriteDrain;
        runDetached(runVolumeWrites(), QStringLiteral("Music volume write loop failed"));
        co_await drain;
        co_return;
    }
    const SharedFuture<void> drain = *m_volumeWriteDrain;
    co_await drain;
}

QCoro::Task<void> MusicPlaybackServiceImpl::runVolumeWrites()
{
    const LifeGuard::Token alive = m_life.token();
    std::exception_ptr firstError;
    // The token is tested first, since m_pendingVolume may be read only while the service exists.
    while (alive.alive() && m_pendingVolume) {
        // Taking the value out before the wait lets a newer one arrive during the write and be
        // picked up by the next round.
        const double value = *std::exchange(m_pendingVolume, std::nullopt);
        if (!m_deps.settings)
            continue;
        try {
            co_await alive.guard(m_deps.settings->write(SettingsService::musicVolume, value));
        } catch (...) {
            // A failed write doesn't stop the loop, so a newer value still gets its turn. The
            // first error is kept and reaches every waiter of this drain, including those whose
            // own value was stored.
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (!alive.alive())
        co_return;
    // Both members are cleared before the promise completes, so a waiter that resumes and sets the
    // volume again starts a new loop instead of joining the finished one.
    std::optional<Promise<void>> promise = std::exchange(m_volumeWritePromise, std::nullopt);
    m_volumeWriteDrain.reset();
    if (!promise)
        co_return;
    if (firstError)
        promise->setException(firstError);
    else
        promise->setValue();
}

// ---- transport controls ----------------------------------------------------

void MusicPlaybackServiceImpl::ensureControls()
{
    // Safe to call repeatedly: existing controls are kept. A given factory takes precedence, and
    // if it returns null there is no fallback to keelson.
    if (m_controls || isDisposed())
        return;
    if (m_deps.controlsFactory)
        m_controls = m_deps.controlsFactory();
    else if (m_deps.keelson)
        m_controls = std::make_unique<MediaControlsManager>(*m_deps.keelson);
    if (!m_controls)
        return;
    if (m_deps.keelson) {
        m_controlEventSubscription = m_deps.keelson->listenControlEvents(
                [this](const keelson::MediaControlEvent &event) { onControlEvent(event); },
                [](std::exception_ptr error) {
                    appLogger(lcMusic()).debug(QStringLiteral("Media control event failed"), errorText(error));
                });
    }
}

void MusicPlaybackServiceImpl::refreshControlsEnabled()
{
    if (!m_controls)
        return;
    MediaControlsManager::ControlsEnabled enabled;
    // Next is the one button that depends on the queue; the others are fixed.
    enabled.canGoNext = m_queue.nextIndex(/*manual=*/true).has_value();
    enabled.canGoPrevious = true;
    enabled.canPlayPause = true;
    enabled.canSeek = true;
    enabled.canSkip = true;
    enabled.canSetSpeed = false;
    runDetached(m_controls->setControlsEnabled(enabled), QStringLiteral("Media controls update failed"),
                LogLevel::debug);
    // The service keeps volume as 0 to 100 and the controls take 0 to 1, so 40 is sent as 0.4;
    // onSetVolume converts back.
    const keelson::MediaQueueInfo queue{.shuffle = m_queue.shuffled(),
                                        .repeat = musicControlsRepeat(m_queue.repeatMode()),
                                        .volume = m_volume / 100.0};
    runDetached(m_controls->updateQueueInfo(queue), QStringLiteral("Media controls update failed"), LogLevel::debug);
}

void MusicPlaybackServiceImpl::updateControlsPlaybackState(bool force)
{
    if (!m_controls || !m_player)
        return;
    // A player can still report playing at the end of its file, so completion is checked too.
    const bool playing = playerPlaying() && !playerCompleted();
    runDetached(m_controls->updatePlaybackState(playing, musicControlsDuration(position()), 1.0, force),
                QStringLiteral("Media controls update failed"), LogLevel::debug);
}

void MusicPlaybackServiceImpl::sendControlsMetadata(const MediaItem &track, const MusicSource &source)
{
    if (!m_controls)
        return;
    // The source's own client is preferred to a lookup. This local pointer holds it just until the
    // method returns, while the detached update receives a raw pointer.
    const std::shared_ptr<MediaServerClient> client = source.client ? source.client : clientFor(track);
    // The manager reads the client before its first wait.
    runDetached(m_controls->updateMetadata(client.get(), keelson::durationOfMilliseconds(track.durationMs()), track),
                QStringLiteral("Media controls update failed"), LogLevel::debug);
}

void MusicPlaybackServiceImpl::onControlEvent(const keelson::MediaControlEvent &event)
{
    if (isDisposed() || !m_currentTrack)
        return;
    // Built on the first event that arrives with a current track, then reused. The callbacks
    // capture `this`, so the router must not outlive the service.
    if (!m_controlRouter) {
        const auto detach = [](QCoro::Task<void> task) {
            runDetached(std::move(task), QStringLiteral("Music transport control failed"));
        };
        MediaControlRouter::Callbacks callbacks;
        callbacks.canControlPlayback = [] { return true; };
        callbacks.canNavigateTracks = [] { return true; };
        callbacks.onPlay = [this, detach] { detach(play()); };
        callbacks.onPause = [this, detach] { detach(pause()); };
        callbacks.onTogglePlayPause = [this, detach] { detach(togglePlayPause()); };
        callbacks.onStop = [this, detach] { detach(stop()); };
        callbacks.onNext = [this, detach] { detach(next()); };
        callbacks.onPrevious = [this, detach] { detach(previous()); };
        callbacks.onSeek = [this, detach](keelson::Duration position) {
            detach(seek(std::chrono::duration_cast<PlayerDuration>(position)));
        };
        callbacks.onSkipForward = [this, detach](std::optional<keelson::Duration> interval) {
            detach(seekRelative(interval ? std::chrono::duration_cast<PlayerDuration>(*interval)
                                         : kMusicControlsDefaultSkip));
        };
        callbacks.onSkipBackward = [this, detach](std::optional<keelson::Duration> interval) {
            // The interval is negated for seekRelative; without one this moves by -15 seconds.
            detach(seekRelative(
                    -(interval ? std::chrono::duration_cast<PlayerDuration>(*interval) : kMusicControlsDefaultSkip)));
        };
        callbacks.onSetSpeed = [](double) {};
        callbacks.onSetShuffle = [this](bool shuffle) {
            // The event carries the wanted state while toggleShuffle flips the current one, so an
            // equal state must be skipped.
            if (shuffle != m_queue.shuffled())
                toggleShuffle();
        };
        callbacks.onSetRepeat = [this](keelson::RepeatMode mode) { setRepeatMode(musicRepeatOfControls(mode)); };
        // Leaves persist at its default of true, so a volume set from the system is also stored.
        callbacks.onSetVolume = [this, detach](double volume) { detach(setVolume(volume * 100.0)); };
        m_controlRouter = std::make_unique<MediaControlRouter>(std::move(callbacks));
    }
    if (m_controlRouter->route(event))
        return;

    using namespace keelson;
    if (event.as<AudioInterruptionBeganEvent>() || event.as<AudioRouteOldDeviceUnavailableEvent>()) {
        // Must be read before pause(), which would make the player look idle and lose the fact
        // that music was playing.
        m_resumeAfterInterruption = m_player && playerPlaying() && !playerCompleted();
        runDetached(pause(), QStringLiteral("Music pause at an audio interruption failed"));
    } else if (const auto *ended = event.as<AudioInterruptionEndedEvent>()) {
        // Resumes when the system allows it and the interruption found music playing. The flag is
        // cleared either way, so one interruption can't cause a second resume.
        const bool resume = ended->shouldResume && m_resumeAfterInterruption;
        m_resumeAfterInterruption = false;
        if (resume)
            runDetached(play(), QStringLiteral("Music resume after an audio interruption failed"));
    } else if (event.as<AudioRouteNewDeviceAvailableEvent>()) {
        if (m_resumeAfterInterruption) {
            m_resumeAfterInterruption = false;
            runDetached(play(), QStringLiteral("Music resume on a new audio device failed"));
        }
    }
}

QCoro::Task<void> MusicPlaybackServiceImpl::teardownControls()
{
    // Cancelled first, so no control event reaches the service during the waits below. With
    // m_controls moved out, the other methods see no controls, and ensureControls can make a new
    // manager meanwhile.
    m_controlEventSubscription.cancel();
    // The manager lives in this frame until its last message is answered.
    const std::unique_ptr<MediaControlsManager> controls = std::move(m_controls);
    if (!controls)
        co_return;
    co_await controls->setBackgroundMode(false);
    co_await controls->clear();
    controls->dispose();
}

} // namespace zorvan
