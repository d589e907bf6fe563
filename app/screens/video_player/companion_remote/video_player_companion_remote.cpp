// The companion remote while a player screen is open: the player's handlers
// on the receiver, the remote told that a player is active, and the subtitle
// and audio cycling and full-screen toggle that the controls share.

#include "app/screens/video_player/video_player_companion_remote.h"
#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_layout.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/companion_remote/providers/companion_remote_receiver.h"
#include "app/composition/context/app_context.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/track_manager.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// Made a child of the screen, which therefore deletes it, so m_screen and this object end
// together. Work that outlives a wait or a stored callback takes the screen's life token and tests
// it before touching either.
VideoPlayerCompanionRemote::VideoPlayerCompanionRemote(VideoPlayerScreenState &screen)
    : QObject(&screen), m_screen(screen)
{}

VideoPlayerCompanionRemote::~VideoPlayerCompanionRemote() = default;

CompanionRemoteReceiver *VideoPlayerCompanionRemote::companionRemoteReceiver() const
{
    return m_screen.environment().companionRemoteReceiver;
}

void VideoPlayerCompanionRemote::setupCompanionRemoteCallbacks()
{
    CompanionRemoteReceiver *receiver = companionRemoteReceiver();
    if (!receiver)
        return;

    const LifeGuard::Token alive = m_screen.screenLife().token();
    // Wraps a handler so that it runs only while the screen lives and is open. The token is tested
    // first because m_screen is a plain reference: isOpen() may be asked only once the screen is
    // known to exist.
    const auto whileMounted = [this, alive](std::function<void()> action) {
        return [this, alive, action = std::move(action)] {
            if (alive.alive() && m_screen.isOpen())
                action();
        };
    };
    CompanionRemoteReceiver::PlayerHandlers handlers;
    handlers.onStop = whileMounted(
            [this] { runDetached(m_screen.exit()->handleBackButton(), QStringLiteral("Companion stop failed")); });
    handlers.onNextTrack = whileMounted([this] {
        if (m_screen.nextEpisode())
            runDetached(m_screen.episodes()->playNext(), QStringLiteral("Companion next failed"));
    });
    // No test for a previous episode, unlike the next handler: without one,
    // restartOrPlayPrevious() starts the current item again, so the button still has something to
    // do.
    handlers.onPreviousTrack = whileMounted([this] {
        runDetached(m_screen.episodes()->restartOrPlayPrevious(), QStringLiteral("Companion previous failed"));
    });
    handlers.onSeekForward = [this] { dispatchCompanionSeek(1); };
    handlers.onSeekBackward = [this] { dispatchCompanionSeek(-1); };
    handlers.onVolumeUp = [this] { dispatchCompanionVolume(10); };
    handlers.onVolumeDown = [this] { dispatchCompanionVolume(-10); };
    handlers.onVolumeMute = [this] { dispatchCompanionMute(); };
    // Track changes from the remote follow the Watch Together rule for playback control; a
    // participant without it gets no reaction here. The audio handler below does the same.
    handlers.onSubtitles = whileMounted([this] {
        if (m_screen.watchTogetherBridge()->canControlPlayback())
            cycleSubtitleTrack();
    });
    handlers.onAudioTracks = whileMounted([this] {
        if (m_screen.watchTogetherBridge()->canControlPlayback())
            cycleAudioTrack();
    });
    handlers.onFullscreen =
            whileMounted([this] { runDetached(toggleFullscreen(), QStringLiteral("Full screen failed")); });
    receiver->openPlayer(&m_screen, std::move(handlers), whileMounted([this] { m_screen.exit()->handleHomeButton(); }));
    // Read only after openPlayer() has run. This copy is what takeSavedCompanionHomeHandler()
    // later hands out.
    m_savedCompanionHomeHandler = receiver->savedHome;

    m_companionRemoteProvider = m_screen.environment().companionRemote;
    // The handlers stay registered without a provider; only the playerActive message is left out.
    if (!m_companionRemoteProvider) {
        appLogger(lcVideoPlayer()).debug(QStringLiteral("CompanionRemote provider unavailable"));
        return;
    }
    m_companionRemoteProvider->sendCommand(QStringLiteral("syncState"),
                                           QVariantMap{{QStringLiteral("playerActive"), true}});
}

void VideoPlayerCompanionRemote::cleanupCompanionRemoteCallbacks()
{
    CompanionRemoteReceiver *receiver = companionRemoteReceiver();
    // A newer player screen may have taken over the receiver. Closing it from here would then
    // remove that screen's handlers, and sending playerActive false would tell the remote that
    // nothing plays, so this path only drops the provider pointer.
    if (!receiver || receiver->playerOwner != &m_screen) {
        m_companionRemoteProvider = nullptr;
        return;
    }
    receiver->closePlayer(&m_screen);
    m_savedCompanionHomeHandler = {};
    if (m_companionRemoteProvider)
        m_companionRemoteProvider->sendCommand(QStringLiteral("syncState"),
                                               QVariantMap{{QStringLiteral("playerActive"), false}});
    m_companionRemoteProvider = nullptr;
}

std::function<void()> VideoPlayerCompanionRemote::takeSavedCompanionHomeHandler()
{
    // The exchange hands the handler over once: a second call, or one after a full cleanup,
    // returns an empty function, which the caller must test before invoking.
    return std::exchange(m_savedCompanionHomeHandler, {});
}

void VideoPlayerCompanionRemote::dispatchCompanionSeek(int direction)
{
    if (!m_screen.isOpen() || !m_screen.player() || !m_screen.watchTogetherBridge()->canControlPlayback())
        return;
    SettingsService *settings = m_screen.settingsOrNull();
    // The direction carries the sign: with no settings service, a backward press gives 10 * -1, a
    // seek of -10 seconds.
    const int step = (settings ? settings->read(SettingsService::seekTimeSmall) : 10) * direction;
    // The lambda captures nothing on purpose of lifetime: its parameters are copied into the
    // coroutine frame, while captures would sit in the closure, which is gone once this method
    // returns. After the wait only the token is consulted, not self.
    auto seek = [](VideoPlayerScreenState *self, LifeGuard::Token alive, int seconds) -> QCoro::Task<void> {
        try {
            co_await self->mediaControls()->seekRelative(std::chrono::seconds(seconds));
        } catch (...) {
            if (alive.alive())
                appLogger(lcVideoPlayer())
                        .warning(QStringLiteral("Companion seek failed"), errorText(std::current_exception()));
        }
    };
    runDetached(seek(&m_screen, m_screen.screenLife().token(), step), QStringLiteral("Companion seek failed"));
}

void VideoPlayerCompanionRemote::dispatchCompanionVolume(double delta)
{
    // Volume, like mute below, does not ask canControlPlayback() as a seek does; it needs only an
    // open screen and a controller for the current player.
    VideoVolumeController *volume = m_screen.volumeControllerFor(m_screen.player());
    if (!m_screen.isOpen() || !volume)
        return;
    volume->adjust(delta);
}

void VideoPlayerCompanionRemote::dispatchCompanionMute()
{
    VideoVolumeController *volume = m_screen.volumeControllerFor(m_screen.player());
    if (!m_screen.isOpen() || !volume)
        return;
    volume->toggleMute();
}

void VideoPlayerCompanionRemote::cycleSubtitleTrack()
{
    const QList<MediaSubtitleTrack> sources = m_screen.layout()->sourceSubtitleTracksForControls();
    // Offline, or without source tracks to choose from, the player's own tracks are cycled at
    // once. Otherwise the press is only counted, since changing a source subtitle can mean
    // switching the playback source and must wait its turn.
    if (m_screen.isOfflinePlayback() || sources.isEmpty()) {
        cycleSubtitleTrackNatively();
        return;
    }
    // Presses are added up and one drain works them off. If two more arrive while the first waits
    // for a transition to end, the count is 3 and a single switch moves three places on, instead
    // of three switches in a row.
    ++m_pendingSubtitleCycles;
    if (!m_drainingSubtitleCycles)
        runDetached(drainSubtitleCycles(), QStringLiteral("Subtitle cycling failed"));
}

void VideoPlayerCompanionRemote::cycleSubtitleTrackNatively()
{
    if (!m_screen.trackManager())
        return;
    // An empty result means no track was chosen, and then the remembered selection stays as it
    // was.
    if (const std::optional<SubtitleTrack> track = m_screen.trackManager()->cycleSubtitleTrack())
        m_screen.transport()->rememberNativeSubtitleSelection(*track);
}

QCoro::Task<void> VideoPlayerCompanionRemote::drainSubtitleCycles()
{
    const LifeGuard::Token alive = m_screen.screenLife().token();
    m_drainingSubtitleCycles = true;
    try {
        while (alive.alive() && m_screen.isOpen() && m_pendingSubtitleCycles > 0) {
            // A switch must not start during another playback transition. The screen can close or
            // go during this wait, hence the second test before anything is read.
            co_await m_screen.session()->waitForPlaybackTransitionIdle();
            if (!alive.alive() || !m_screen.isOpen())
                break;
            // Taken after the wait, to include presses that came during it. Only this number is
            // subtracted later, so presses made during the switch itself remain for the next
            // round.
            const int count = m_pendingSubtitleCycles;
            if (count == 0)
                break;
            // Read afresh in each round, since the transition just waited for may have changed the
            // item and its tracks.
            const QList<MediaSubtitleTrack> sources = m_screen.layout()->sourceSubtitleTracksForControls();
            if (!m_screen.offlineLibraryMode() && !m_screen.effectiveIsOffline() && !sources.isEmpty()) {
                // With no known selection, counting starts from the off choice.
                const PlaybackSourceSubtitleChoice selected =
                        m_screen.layout()->selectedSourceSubtitleChoiceForControls(sources).value_or(
                                PlaybackSourceSubtitleChoice::offChoice());
                const PlaybackSourceSubtitleChoice wanted =
                        PlaybackSubtitleResolver::advanceSourceChoice(sources, selected, count);
                PlaybackSourceChange change;
                change.newSubtitleChoice = wanted;
                PlaybackSourceChangeOutcome outcome = PlaybackSourceChangeOutcome::unavailable;
                if (m_screen.isLiveTv())
                    outcome = co_await m_screen.liveTv()->switchLiveSubtitle(wanted);
                else
                    outcome = co_await m_screen.session()->switchPlaybackSource(change);
                // The counter and the flag belong to an object that goes with the screen, so
                // neither is touched here.
                if (!alive.alive())
                    co_return;
                // Busy leaves the count in place, and the loop waits again: 2 pending presses plus
                // a new one become a move of 3. Other outcomes use the presses up, so a switch
                // that fails is not repeated endlessly.
                if (outcome == PlaybackSourceChangeOutcome::busy)
                    continue;
                m_pendingSubtitleCycles -= count;
            } else {
                m_pendingSubtitleCycles -= count;
                // The source tracks went away while the presses waited; each press becomes one
                // native step.
                for (int i = 0; i < count; ++i)
                    cycleSubtitleTrackNatively();
            }
        }
    } catch (...) {
        // Cleared before rethrowing; left set, it would keep later presses from starting a drain.
        if (alive.alive())
            m_drainingSubtitleCycles = false;
        throw;
    }
    if (alive.alive())
        m_drainingSubtitleCycles = false;
}

void VideoPlayerCompanionRemote::cycleAudioTrack()
{
    if (m_screen.trackManager())
        m_screen.trackManager()->cycleAudioTrack();
}

QCoro::Task<void> VideoPlayerCompanionRemote::toggleFullscreen()
{
    if (m_screen.environment().app)
        co_await m_screen.environment().app->fullscreen().toggleFullscreen();
}

} // namespace zorvan
