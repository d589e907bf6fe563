// The companion remote while a player screen is open: the player's handlers
// on the receiver, the remote told that a player is active, and the subtitle
// and audio cycling and full-screen toggle that the controls share.

#include "app/screens/video_player/video_player_screen_state.h"

#include "app/screens/video_player/video_player_log.h"
#include "app/services/app_context.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/services/remote/companion_remote_provider.h"
#include "app/services/remote/companion_remote_receiver.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/track_manager.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// Installs handlers on a shared receiver that other player screens may also take over, and hands
// the receiver back at the end. Setup keeps the receiver's own Home handler before replacing it,
// and cleanup undoes this only while the receiver still names this screen. Remote commands arrive
// as plain callbacks, so each checks that the screen is mounted before acting, and longer work
// runs as detached coroutines. Subtitle presses are counted and worked off by a single drain
// coroutine, because changing a source track can mean a slow source switch.
CompanionRemoteReceiver *VideoPlayerScreenState::companionRemoteReceiver() const
{
    return m_env.companionRemoteReceiver;
}

void VideoPlayerScreenState::setupCompanionRemoteCallbacks()
{
    CompanionRemoteReceiver *receiver = companionRemoteReceiver();
    if (!receiver)
        return;
    // Saved only when the slot is empty. If a second player screen sets up before the first has
    // cleaned up, homeHandler() already belongs to the first player, and saving it would lose the
    // original handler.
    if (!receiver->savedHomeHandler)
        receiver->savedHomeHandler = receiver->homeHandler();
    m_savedCompanionHomeHandler = receiver->savedHomeHandler;
    receiver->playerScreen = this;

    const std::shared_ptr<const bool> alive = liveness();
    // The liveness flag is shared, so it can be read after the screen is destroyed. It must be
    // tested before isMounted(), which needs the screen itself.
    const auto whileMounted = [this, alive](std::function<void()> action) {
        return [this, alive, action = std::move(action)] {
            if (*alive && isMounted())
                action();
        };
    };
    CompanionRemoteReceiver::PlayerHandlers &handlers = receiver->playerHandlers;
    handlers.stop = whileMounted([this] { runDetached(handleBackButton(), QStringLiteral("Companion stop failed")); });
    handlers.nextTrack = whileMounted([this] {
        if (m_nextEpisode)
            runDetached(playNext(), QStringLiteral("Companion next failed"));
    });
    handlers.previousTrack =
            whileMounted([this] { runDetached(restartOrPlayPrevious(), QStringLiteral("Companion previous failed")); });
    handlers.seekForward = [this] { dispatchCompanionSeek(1); };
    handlers.seekBackward = [this] { dispatchCompanionSeek(-1); };
    handlers.volumeUp = [this] { dispatchCompanionVolume(10); };
    handlers.volumeDown = [this] { dispatchCompanionVolume(-10); };
    handlers.volumeMute = [this] { dispatchCompanionMute(); };
    handlers.subtitles = whileMounted([this] {
        if (canControlPlayback())
            cycleSubtitleTrack();
    });
    handlers.audioTracks = whileMounted([this] {
        if (canControlPlayback())
            cycleAudioTrack();
    });
    handlers.fullscreen =
            whileMounted([this] { runDetached(toggleFullscreen(), QStringLiteral("Full screen failed")); });
    // Replaced only after the former handler was saved above; in the other order the player would
    // save its own handler as the one to restore.
    receiver->homeHandler() = whileMounted([this] { handleHomeButton(); });

    m_companionRemoteProvider = m_env.companionRemote;
    if (!m_companionRemoteProvider) {
        appLogger(lcVideoPlayer()).debug(QStringLiteral("CompanionRemote provider unavailable"));
        return;
    }
    m_companionRemoteProvider->sendCommand(QStringLiteral("syncState"),
                                           QVariantMap{{QStringLiteral("playerActive"), true}});
}

void VideoPlayerScreenState::cleanupCompanionRemoteCallbacks()
{
    CompanionRemoteReceiver *receiver = companionRemoteReceiver();
    // When a newer player has claimed the receiver, its handlers stay untouched and no
    // playerActive false is sent, since that would contradict the newer player's own message.
    if (!receiver || receiver->playerScreen != this) {
        m_companionRemoteProvider = nullptr;
        return;
    }
    receiver->playerHandlers = {};
    // The exchange restores the original handler and empties the slot in one step, so the next
    // player to set up saves a fresh one.
    receiver->homeHandler() = std::exchange(receiver->savedHomeHandler, {});
    receiver->playerScreen = nullptr;
    m_savedCompanionHomeHandler = {};
    if (m_companionRemoteProvider)
        m_companionRemoteProvider->sendCommand(QStringLiteral("syncState"),
                                               QVariantMap{{QStringLiteral("playerActive"), false}});
    m_companionRemoteProvider = nullptr;
}

std::function<void()> VideoPlayerScreenState::takeSavedCompanionHomeHandler()
{
    // Hands the handler over once; a second call gets an empty function.
    return std::exchange(m_savedCompanionHomeHandler, {});
}

void VideoPlayerScreenState::dispatchCompanionSeek(int direction)
{
    if (!isMounted() || !m_player || !canControlPlayback())
        return;
    SettingsService *settings = settingsOrNull();
    // The direction gives the sign: with no settings service, -1 yields 10 * -1 = -10 seconds.
    const int step = (settings ? settings->read(SettingsService::seekTimeSmall) : 10) * direction;
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine frame while captures would die with the lambda when this method
    // returns.
    auto seek = [](VideoPlayerScreenState *self, std::shared_ptr<const bool> alive, int seconds) -> QCoro::Task<void> {
        try {
            co_await self->seekRelative(std::chrono::seconds(seconds));
        } catch (...) {
            if (*alive)
                appLogger(lcVideoPlayer())
                        .warning(QStringLiteral("Companion seek failed"), errorText(std::current_exception()));
        }
    };
    runDetached(seek(this, liveness(), step), QStringLiteral("Companion seek failed"));
}

void VideoPlayerScreenState::dispatchCompanionVolume(double delta)
{
    // The controller is used only while it was set up for the current player; after a player swap
    // the command is dropped until the two match again.
    if (!isMounted() || !m_player || !m_volumeController || m_volumeControllerPlayer != m_player.get())
        return;
    m_volumeController->adjust(delta);
}

void VideoPlayerScreenState::dispatchCompanionMute()
{
    if (!isMounted() || !m_player || !m_volumeController || m_volumeControllerPlayer != m_player.get())
        return;
    m_volumeController->toggleMute();
}

void VideoPlayerScreenState::cycleSubtitleTrack()
{
    const QList<MediaSubtitleTrack> sources = sourceSubtitleTracksForControls();
    if (isOfflinePlayback() || sources.isEmpty()) {
        cycleSubtitleTrackNatively();
        return;
    }
    // Presses only add to the count, and one drain runs at a time. If two more presses arrive
    // while the first waits for idle, the count is 3 and a single switch moves three steps.
    ++m_pendingSubtitleCycles;
    if (!m_drainingSubtitleCycles)
        runDetached(drainSubtitleCycles(), QStringLiteral("Subtitle cycling failed"));
}

void VideoPlayerScreenState::cycleSubtitleTrackNatively()
{
    if (!m_trackManager)
        return;
    if (const std::optional<SubtitleTrack> track = m_trackManager->cycleSubtitleTrack())
        rememberNativeSubtitleSelection(*track);
}

QCoro::Task<void> VideoPlayerScreenState::drainSubtitleCycles()
{
    const std::shared_ptr<const bool> alive = liveness();
    m_drainingSubtitleCycles = true;
    try {
        while (*alive && isMounted() && m_pendingSubtitleCycles > 0) {
            co_await waitForPlaybackTransitionIdle();
            if (!*alive || !isMounted())
                break;
            // A snapshot, since presses may still arrive during the switch below. With 1 taken and
            // 2 added meanwhile, subtracting 1 leaves 2 for the next round.
            const int count = m_pendingSubtitleCycles;
            if (count == 0)
                break;
            const QList<MediaSubtitleTrack> sources = sourceSubtitleTracksForControls();
            // Checked again after the wait, because the item or its tracks may have changed since
            // the press.
            if (!offlineLibraryMode() && !effectiveIsOffline() && !sources.isEmpty()) {
                // With no known selection, cycling starts from subtitles off.
                const PlaybackSourceSubtitleChoice selected = selectedSourceSubtitleChoiceForControls(sources).value_or(
                        PlaybackSourceSubtitleChoice::offChoice());
                const PlaybackSourceSubtitleChoice wanted =
                        PlaybackSubtitleResolver::advanceSourceChoice(sources, selected, count);
                PlaybackSourceChange change;
                change.newSubtitleChoice = wanted;
                PlaybackSourceChangeOutcome outcome = PlaybackSourceChangeOutcome::unavailable;
                if (isLiveTv())
                    outcome = co_await switchLiveSubtitle(wanted);
                else
                    outcome = co_await switchPlaybackSource(change);
                if (!*alive)
                    co_return;
                // A busy switch consumed nothing, so the presses stay counted and the loop waits
                // for idle again. Other outcomes, unavailable included, use them up.
                if (outcome == PlaybackSourceChangeOutcome::busy)
                    continue;
                m_pendingSubtitleCycles -= count;
            } else {
                m_pendingSubtitleCycles -= count;
                for (int i = 0; i < count; ++i)
                    cycleSubtitleTrackNatively();
            }
        }
    } catch (...) {
        // Cleared on failure too, otherwise later presses would be counted but no drain would
        // start for them.
        if (*alive)
            m_drainingSubtitleCycles = false;
        throw;
    }
    if (*alive)
        m_drainingSubtitleCycles = false;
}

void VideoPlayerScreenState::cycleAudioTrack()
{
    if (m_trackManager)
        m_trackManager->cycleAudioTrack();
}

QCoro::Task<void> VideoPlayerScreenState::toggleFullscreen()
{
    if (m_env.app)
        co_await m_env.app->fullscreen().toggleFullscreen();
}

} // namespace zorvan
