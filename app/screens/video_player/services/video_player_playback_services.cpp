// The player's streams wired to the screen, the playback services around an
// opened item (progress reports, transport controls, presence, trackers), the
// recovery of a stream that ends early or stalls, and the tear-down of a
// failed start-up attempt.

#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_display_matching.h"
#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_errors.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_layout.h"
#include "app/screens/video_player/video_player_lifecycle.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_picture.h"
#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/platform/keelson.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/tracks/track_manager.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// The screen is both the QObject parent and the reference every method here works through, so this
// object must not outlive it. A coroutine can still resume after the screen has gone, which is why
// the coroutines below take a life token before they wait and test it before they touch m_screen
// again.
VideoPlayerPlaybackServices::VideoPlayerPlaybackServices(VideoPlayerScreenState &screen)
    : QObject(&screen), m_screen(screen)
{}

VideoPlayerPlaybackServices::~VideoPlayerPlaybackServices() = default;

// ---- the player's streams --------------------------------------------------

QCoro::Task<void> VideoPlayerPlaybackServices::wirePlayerStreams(std::shared_ptr<Player> player)
{
    // Taken before the first co_await, because m_screen itself may not be readable afterwards.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    std::vector<QCoro::Task<void>> cancels = m_screen.startup()->cancelPlayerStreamSubscriptions(false);
    co_await awaitAll(std::move(cancels));
    // While the cancellations were awaited the screen may have been destroyed or closed, or given
    // another player. The token is tested first, as the other two tests read the screen. Going on
    // for a stale player would add its listeners beside those of the current one.
    if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
        co_return;
    // Positions of the previous player must not be compared with those of this one, or the first
    // event of the new player could look like movement and pass for a first frame.
    m_lastSeenPositionMs.reset();
    // The listeners hold the player weakly, so a subscription does not keep it alive.
    std::weak_ptr<Player> weak = player;
    // Gives the player back as long as it exists and is still the one on the screen, and null
    // otherwise. An event that arrives late, after the screen has switched players, is dropped
    // this way without any further bookkeeping.
    auto mine = [this, weak] {
        const std::shared_ptr<Player> p = weak.lock();
        return p && p == m_screen.sharedPlayer() ? p : nullptr;
    };
    PlayerStreams &streams = player->streams();
    m_playerSubscriptions.push_back(streams.playing.listen([this, mine](bool playing) {
        if (mine())
            onPlayingStateChanged(playing);
    }));
    m_playerSubscriptions.push_back(streams.completed.listen([this, mine](bool completed) {
        if (const std::shared_ptr<Player> p = mine())
            onPlayerCompleted(p, completed);
    }));
    m_playerSubscriptions.push_back(streams.error.listen([this, mine](const PlayerError &error) {
        if (mine())
            m_screen.errors()->onPlayerError(error);
    }));
    // Info and more verbose levels are dropped here, so the error handling sees warnings, errors
    // and fatal entries.
    m_playerSubscriptions.push_back(streams.log.listen([this, mine](const PlayerLog &log) {
        if (mine()
            && (log.level == PlayerLogLevel::fatal || log.level == PlayerLogLevel::error
                || log.level == PlayerLogLevel::warn))
            m_screen.errors()->onPlayerLog(log);
    }));
    // Besides informing the screen, this value decides in onServerStatus whether a returning
    // server calls for a reconnect.
    m_playerSubscriptions.push_back(streams.buffering.listen([this, mine](bool buffering) {
        if (mine())
            m_isBuffering.setValue(buffering);
    }));
    const std::optional<QString> &serverId = m_screen.currentMetadata().serverId();
    // Server status matters to items streamed from a known server. Offline items do not depend on
    // one, and live TV keeps its own retry handling.
    if (!m_screen.isOfflinePlayback() && !m_screen.isLiveTv() && serverId && m_screen.environment().app) {
        // An outage seen under the previous player must not trigger a reconnect for this one.
        m_serverWasOffline = false;
        m_playerSubscriptions.push_back(m_screen.environment().app->serverManager().statusStream().listen(
                [this, mine](const ServerStatusMap &statuses) {
                    if (mine())
                        onServerStatus(statuses);
                }));
    }
    // A restart means that the player is delivering again, so remembered stream errors and the
    // live retry state are dropped, and the first frame counts as shown. onPlayerPosition can
    // reach the same conclusion from moving positions; markFirstFrameReady lets the first of the
    // two through.
    m_playerSubscriptions.push_back(streams.playbackRestart.listen([this, mine](const PlayerSignal &) {
        const std::shared_ptr<Player> p = mine();
        if (!p)
            return;
        m_screen.errors()->forgetStreamErrors();
        m_screen.liveTv()->resetLiveRetryOnPlaybackRestart();
        runDetached(markFirstFrameReady(p), QStringLiteral("First frame handling failed"));
    }));
    m_playerSubscriptions.push_back(streams.position.listen([this, mine](PlayerDuration position) {
        if (const std::shared_ptr<Player> p = mine())
            onPlayerPosition(p, position);
    }));
}

// Runs on each position event and does three jobs: it detects the first frame when no restart
// event has done so, forgives earlier stream recoveries once playback has moved on, and keeps the
// completion latch informed.
void VideoPlayerPlaybackServices::onPlayerPosition(const std::shared_ptr<Player> &player, PlayerDuration position)
{
    const qint64 ms = position.count();
    if (!m_hasFirstFrame) {
        // A single position proves nothing, since a player can report its start position before it
        // shows anything. Two different values do: with 0, 0, 41 the third event marks the first
        // frame, while 0, 0, 0 never does.
        if (m_lastSeenPositionMs && *m_lastSeenPositionMs != ms)
            runDetached(markFirstFrameReady(player), QStringLiteral("First frame handling failed"));
        m_lastSeenPositionMs = ms;
    }
    // Getting 30 seconds past the last early end shows that the recovery worked, so the allowance
    // of two attempts is restored. After an early end at 600000 ms the count returns to zero at
    // 630000 ms. Until then a stream that keeps failing around the same place uses up its
    // attempts.
    if (m_spuriousEofPositionMs && ms >= *m_spuriousEofPositionMs + 30000) {
        m_spuriousEofRecoveryCount = 0;
        m_spuriousEofPositionMs.reset();
    }
    m_screen.prompts()->completionLatch().classifyPosition(
            m_screen.prompts()->autoPlayTimer() && m_screen.prompts()->autoPlayTimer()->isActive(),
            player->state().duration.count(), ms, m_screen.prompts()->showPlayNextDialog());
}

// Handles both edges of the completed flag. True is an end of stream, which may be genuine or
// premature; false means that playback has left the end, for instance after a seek or a reload.
void VideoPlayerPlaybackServices::onPlayerCompleted(const std::shared_ptr<Player> &player, bool completed)
{
    if (!completed) {
        // The next position event only sets a new baseline, so the jump away from the end is not
        // taken for playback movement.
        m_lastSeenPositionMs.reset();
        const qint64 duration = player->state().duration.count();
        // The latch is rearmed if the duration is unknown or the player now stands before the
        // threshold zone at the end. Within that zone it stays as it is, so the same ending is not
        // handled twice.
        if (duration <= 0 || player->currentPosition().count() < duration - CompletionLatch::kThresholdMs)
            m_screen.prompts()->rearmCompletionLatch();
        return;
    }
    // This has to come before the normal end handling: a stream that broke halfway would otherwise
    // count as a finished item.
    if (interceptSpuriousEof(player))
        return;
    runDetached(m_screen.prompts()->onVideoCompleted(true), QStringLiteral("End of item handling failed"));
}

// Does the work of the first frame once per attempt. Restart and position events may both start
// it, so everything but the first call leaves at the guard; tearDownFailedPlayerAttempt clears the
// flag for the next attempt.
QCoro::Task<void> VideoPlayerPlaybackServices::markFirstFrameReady(std::shared_ptr<Player> player)
{
    if (!m_screen.isOpen() || m_screen.sharedPlayer() != player || m_hasFirstFrame
        || m_screen.session()->playbackStartFailed())
        co_return;
    // Set before anything is awaited, so a second event cannot get past the guard. It must also
    // precede the progress report below, because the tracker's canReportPlayback callback answers
    // false until this flag is true.
    m_hasFirstFrame = true;
    m_videoReady.setValue(true);
    m_screen.errors()->disarmHttp503Watchdog();
    // The player may have reported playing before the first frame, at a time when reports were not
    // yet allowed. This sends the report that fits the present state; a paused or finished player
    // gets none.
    if (m_progressTracker && player->state().playing && !player->state().completed) {
        const std::shared_ptr<PlaybackProgressTracker> tracker = m_progressTracker;
        runDetached(tracker->sendProgress(QStringLiteral("playing")), QStringLiteral("Progress report failed"),
                    LogLevel::debug);
    }
    if (m_screen.displayMatching()->displayMode())
        co_await m_screen.displayMatching()->applyDisplayMatching();
}

// Passes a play or pause change on to everything that mirrors it: the wakelock, which is held only
// during playback, the progress tracker, the transport controls, the presence and the trackers.
// The calls run detached, so a slow or failing service does not hold up the others.
void VideoPlayerPlaybackServices::onPlayingStateChanged(bool playing)
{
    m_screen.wakelockController().setEnabled(playing);
    if (m_progressTracker) {
        const std::shared_ptr<PlaybackProgressTracker> tracker = m_progressTracker;
        runDetached(tracker->sendProgress(playing ? QStringLiteral("playing") : QStringLiteral("paused")),
                    QStringLiteral("Progress report failed"), LogLevel::debug);
    }
    m_screen.mediaControls()->updateMediaControlsPlaybackState();
    if (m_screen.environment().app) {
        if (playing) {
            runDetached(m_screen.environment().app->discordRpc().resumePlayback(),
                        QStringLiteral("Presence update failed"));
            m_screen.environment().app->trackers().resumePlayback();
        } else {
            runDetached(m_screen.environment().app->discordRpc().pausePlayback(),
                        QStringLiteral("Presence update failed"));
            m_screen.environment().app->trackers().pausePlayback();
        }
    }
}

// ---- the services ----------------------------------------------------------

QCoro::Task<void> VideoPlayerPlaybackServices::initializeServices()
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!m_screen.isOpen() || !player || m_screen.session()->playbackStartFailed() || !m_screen.environment().app)
        co_return;
    // Live TV reports through its own timeline and gets none of the services below: no progress
    // tracker, no presence and no media key router.
    if (m_screen.isLiveTv()) {
        m_screen.liveTv()->startLiveTimelineUpdates();
        co_return;
    }
    // The client the playback session was opened with comes first, so that reports go where the
    // stream comes from. The result can be null, as in offline playback; rebindProgressTracker and
    // wirePerItemPlaybackServices both handle that.
    std::shared_ptr<MediaServerClient> client =
            m_screen.session()->playbackSession() && m_screen.session()->playbackSession()->context.client
            ? m_screen.session()->playbackSession()->context.client
            : m_screen.getOnlineMediaServerClient();
    // The run's transport controls, which the screen shows what plays on and
    // hears the media keys from while its services live (music shows and
    // hears through the same one: the controls' event channel has one stream).
    const std::optional<keelson::Keelson> &transportControls = m_screen.environment().transportControls;
    // Stays null without transport controls. The local copy is compared with the member after the
    // wait below, to notice whether the services were replaced or torn down meanwhile.
    std::shared_ptr<MediaControlsManager> manager;
    if (transportControls) {
        manager = std::make_shared<MediaControlsManager>(*transportControls);
        m_mediaControlsManager = manager;
    }

    MediaControlRouter::Callbacks callbacks;
    // The two permission callbacks ask the watch-together bridge at the time of each call, so a
    // change of rights during playback takes effect without rebuilding the router.
    callbacks.canControlPlayback = [this] { return m_screen.watchTogetherBridge()->canControlPlayback(); };
    callbacks.canNavigateTracks = [this] { return m_screen.watchTogetherBridge()->canNavigateMediaItems(); };
    auto onPlay = [this] {
        const std::shared_ptr<Player> p = m_screen.sharedPlayer();
        if (!p)
            return;
        // A lambda without captures: a coroutine frame copies its parameters but not the closure's
        // captures, and this closure is gone when onPlay returns while the detached task may still
        // be waiting. Screen, token and player are therefore passed as arguments.
        auto run = [](VideoPlayerScreenState *self, LifeGuard::Token alive,
                      std::shared_ptr<Player> p) -> QCoro::Task<void> {
            // The rewind comes first, so playback starts from the earlier position instead of
            // jumping back after it has begun. The token is tested after each wait because self
            // points at the screen.
            co_await self->mediaControls()->seekBackForRewind(p);
            if (!alive.alive())
                co_return;
            co_await self->transport()->playWithPlaybackIntent(p);
            if (!alive.alive())
                co_return;
            // From here on the user's own command stands, so the remembered state from before the
            // app went to the background is dropped. The command is announced and the controls
            // refreshed only after the player has been told to play.
            self->lifecycle()->forgetPlayingBeforeBackground();
            self->transport()->announceTransportCommand(true);
            self->mediaControls()->updateMediaControlsPlaybackState();
        };
        runDetached(run(&m_screen, m_screen.screenLife().token(), p), QStringLiteral("Media control play failed"));
    };
    // Pauses from a media control press, then tells the controls what plays.
    auto pauseFromMediaControl = [this](std::shared_ptr<Player> p) {
        auto run = [](VideoPlayerScreenState *self, LifeGuard::Token alive,
                      std::shared_ptr<Player> p) -> QCoro::Task<void> {
            co_await self->transport()->pauseWithPlaybackIntent(p);
            if (!alive.alive())
                co_return;
            self->transport()->announceTransportCommand(false);
            self->mediaControls()->updateMediaControlsPlaybackState();
        };
        runDetached(run(&m_screen, m_screen.screenLife().token(), std::move(p)),
                    QStringLiteral("Media control pause failed"));
    };
    auto onPause = [this, pauseFromMediaControl] {
        const std::shared_ptr<Player> p = m_screen.sharedPlayer();
        if (!p)
            return;
        // During a frame rate switch a pause event from the system is not taken as the user's
        // wish, and playback is left alone.
        if (m_screen.displayMatching()->frameRateMatcherSuppressesPause()) {
            appLogger(lcVideoPlayer())
                    .info(QStringLiteral("Media control: Pause event suppressed (frame rate switch in progress)"));
            return;
        }
        pauseFromMediaControl(p);
    };
    callbacks.onPlay = onPlay;
    callbacks.onPause = onPause;
    callbacks.onTogglePlayPause = [this, onPlay, pauseFromMediaControl] {
        const std::shared_ptr<Player> p = m_screen.sharedPlayer();
        if (!p)
            return;
        // A finished item can still have its playing flag set. It counts as not playing here, so
        // the toggle key on an ended item goes the way of play.
        if (p->state().playing && !p->state().completed) {
            pauseFromMediaControl(p);
        } else {
            onPlay();
        }
    };
    // The position comes from outside the player and may lie beyond the item, hence the clamping
    // against the duration known at this moment.
    callbacks.onSeek = [this](MediaControlRouter::Duration position) {
        const std::shared_ptr<Player> p = m_screen.sharedPlayer();
        if (!p)
            return;
        runDetached(m_screen.mediaControls()->seekPlayback(clampSeekPosition(
                            std::chrono::duration_cast<PlayerDuration>(position), p->state().duration)),
                    QStringLiteral("Media control seek failed"));
    };
    // Without a next episode the key does nothing.
    callbacks.onNext = [this] {
        if (m_screen.episodes()->nextEpisode())
            runDetached(m_screen.episodes()->playNext(), QStringLiteral("Play next failed"));
    };
    callbacks.onPrevious = [this] {
        runDetached(m_screen.episodes()->restartOrPlayPrevious(), QStringLiteral("Play previous failed"));
    };
    callbacks.onStop = [this] {
        runDetached(m_screen.exit()->handleBackButton(), QStringLiteral("Player exit failed"));
    };
    // Controls that name no interval get 15 seconds. onSkipBackward uses the same default and
    // negates the step, so a backward interval of 30 seconds becomes a relative seek of -30
    // seconds.
    callbacks.onSkipForward = [this](std::optional<MediaControlRouter::Duration> interval) {
        const PlayerDuration step = std::chrono::duration_cast<PlayerDuration>(
                interval.value_or(MediaControlRouter::Duration(std::chrono::seconds(15))));
        runDetached(m_screen.mediaControls()->seekRelative(step), QStringLiteral("Skip failed"));
    };
    callbacks.onSkipBackward = [this](std::optional<MediaControlRouter::Duration> interval) {
        const PlayerDuration step = std::chrono::duration_cast<PlayerDuration>(
                interval.value_or(MediaControlRouter::Duration(std::chrono::seconds(15))));
        runDetached(m_screen.mediaControls()->seekRelative(-step), QStringLiteral("Skip failed"));
    };
    callbacks.onSetSpeed = [this](double rate) {
        if (m_screen.sharedPlayer())
            runDetached(m_screen.sharedPlayer()->setRate(rate), QStringLiteral("Speed change failed"));
    };
    m_mediaControlsRouter = std::make_shared<MediaControlRouter>(std::move(callbacks));
    if (transportControls) {
        // The listener holds the router weakly. Once the tear-down has reset
        // m_mediaControlsRouter, a media key that still arrives finds nothing to route to.
        m_serviceSubscriptions.push_back(transportControls->listenControlEvents(
                [router = std::weak_ptr<MediaControlRouter>(m_mediaControlsRouter)](
                        const keelson::MediaControlEvent &event) {
                    // Audio-session events route to nothing on this platform.
                    if (const std::shared_ptr<MediaControlRouter> r = router.lock())
                        r->route(event);
                }));
    }

    // Done before the wait below, so progress, presence and trackers start without depending on
    // how long the controls take.
    wirePerItemPlaybackServices(client, m_screen.session()->currentMediaInfo(), m_screen.currentMetadata(),
                                m_screen.session()->playbackPlayMethod(), m_screen.session()->playbackPlaySessionId());

    const LifeGuard::Token alive = m_screen.screenLife().token();
    co_await m_screen.mediaControls()->syncMediaControlsAvailability();
    // The manager comparison catches a tear-down or a second set-up that took place during the
    // wait, even when the player is the same. Without it the listeners below would be added for
    // services that are no longer in use.
    if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player || m_mediaControlsManager != manager)
        co_return;
    std::weak_ptr<Player> weak = player;
    PlayerStreams &streams = player->streams();
    m_serviceSubscriptions.push_back(
            streams.playing.listen([this](bool) { m_screen.mediaControls()->updateMediaControlsPlaybackState(); }));
    // One position event feeds the transport controls, the presence and the trackers. The duration
    // goes along each time, so the trackers learn it when the player does, even if it was unknown
    // at the start.
    m_serviceSubscriptions.push_back(streams.position.listen([this, weak](PlayerDuration position) {
        const std::shared_ptr<Player> p = weak.lock();
        if (!p || p != m_screen.sharedPlayer() || !m_screen.environment().app)
            return;
        if (m_mediaControlsManager)
            runDetached(m_mediaControlsManager->updatePlaybackState(p->state().playing && !p->state().completed,
                                                                    position, p->state().rate),
                        QStringLiteral("Media controls update failed"), LogLevel::debug);
        m_screen.environment().app->discordRpc().updatePosition(position);
        m_screen.environment().app->trackers().updatePosition(position);
        m_screen.environment().app->trackers().updateDuration(p->state().duration);
    }));
    m_serviceSubscriptions.push_back(streams.rate.listen([this](double rate) {
        if (m_screen.environment().app)
            m_screen.environment().app->discordRpc().updatePlaybackSpeed(rate);
    }));
    // Whether seeking is offered on the transport controls depends on the stream, so a change in
    // seekability syncs them again.
    m_serviceSubscriptions.push_back(streams.seekable.listen([this](bool) {
        runDetached(m_screen.mediaControls()->syncMediaControlsAvailability(),
                    QStringLiteral("Media controls update failed"), LogLevel::debug);
    }));
}

// Points the services at one item: a progress tracker bound to it, its metadata on the transport
// controls, and the start of presence and trackers. It builds no manager or router of its own, so
// those from initializeServices are reused.
void VideoPlayerPlaybackServices::wirePerItemPlaybackServices(std::shared_ptr<MediaServerClient> client,
                                                              std::optional<MediaSourceInfo> info, MediaItem item,
                                                              std::optional<QString> playMethod,
                                                              std::optional<QString> playSessionId)
{
    if (m_screen.session()->playbackStartFailed() || !m_screen.sharedPlayer() || !m_screen.environment().app)
        return;
    rebindProgressTracker(client, info, item, playMethod, playSessionId);
    if (m_mediaControlsManager) {
        const std::optional<MediaControlsManager::Duration> duration =
                keelson::durationOfMilliseconds(item.durationMs());
        const std::shared_ptr<MediaControlsManager> manager = m_mediaControlsManager;
        // updateMetadata takes the client as a raw pointer. The coroutine's parameters keep the
        // manager and the client alive until the update has finished, which a plain detached call
        // would not do for the client.
        auto send = [](std::shared_ptr<MediaControlsManager> manager, std::shared_ptr<MediaServerClient> client,
                       std::optional<MediaControlsManager::Duration> duration, MediaItem item) -> QCoro::Task<void> {
            co_await manager->updateMetadata(client.get(), duration, std::move(item));
        };
        runDetached(send(manager, client, duration, item), QStringLiteral("Media controls update failed"));
    }
    // Presence and trackers need the server's client to describe the item, so playback without one
    // starts neither.
    if (client) {
        runDetached(m_screen.environment().app->discordRpc().startPlayback(item, client),
                    QStringLiteral("Presence start failed"));
        m_screen.environment().app->trackers().startPlayback(item, client, false);
    }
}

// Builds a progress tracker for the item and starts it. There are two modes: with a client it
// reports online, and without one it works offline, provided that this is offline playback. No
// client in an online session means that no tracker is made.
void VideoPlayerPlaybackServices::rebindProgressTracker(std::shared_ptr<MediaServerClient> client,
                                                        std::optional<MediaSourceInfo> info, MediaItem item,
                                                        std::optional<QString> playMethod,
                                                        std::optional<QString> playSessionId)
{
    if (m_screen.session()->playbackStartFailed() || !m_screen.sharedPlayer() || !m_screen.environment().app)
        return;
    PlaybackProgressTrackerOptions options{.item = item};
    // A raw pointer: the options do not keep the player alive.
    options.player = m_screen.sharedPlayer().get();
    options.offlineWatchSync = &m_screen.environment().app->offlineWatchSync();
    options.watchStateNotifier = &m_screen.environment().app->watchStateNotifier();
    options.promotionNotifier = &m_screen.environment().app->watchPatchPromotionNotifier();
    options.settings = m_screen.settingsOrNull();
    // Reports wait for a first frame and stop when the start-up has failed, so an item that never
    // showed a picture is not reported as watched. The token is tested first because the tracker
    // may ask after the screen has gone.
    options.canReportPlayback = [this, alive = m_screen.screenLife().token()] {
        return alive.alive() && m_hasFirstFrame && !m_screen.session()->playbackStartFailed();
    };
    options.hasRenderedPlayback = [this, alive = m_screen.screenLife().token()] {
        return alive.alive() && m_hasFirstFrame;
    };
    if (!client) {
        if (!m_screen.isOfflinePlayback())
            return;
        options.isOffline = true;
    } else {
        options.client = client;
        // A method given by the caller wins; otherwise it follows from whether the screen is
        // transcoding. The test for the Transcode keepalive below reads the resulting value, so it
        // covers both cases.
        options.playMethod = playMethod
                ? playMethod
                : std::optional<QString>(m_screen.isTranscoding() ? QStringLiteral("Transcode")
                                                                  : QStringLiteral("DirectPlay"));
        // With a session, its reporting mode decides whether failed online reports are queued for
        // later. Without one, the screen's own offline state decides.
        options.queueOnOnlineFailure = m_screen.session()->playbackSession()
                ? m_screen.session()->playbackSession()->context.reportingMode
                        == PlaybackReportingMode::onlineWithOfflineFallback
                : m_screen.effectiveIsOffline();
        options.playSessionId = playSessionId;
        options.mediaInfo = info;
        // Answers true unless the session holds a subtitle selection whose preference is set. A
        // destroyed screen or a missing session or selection also gives true.
        options.subtitleOffIsDeliberate = [this, alive = m_screen.screenLife().token()] {
            return !alive.alive() || !m_screen.session()->playbackSession()
                    || !m_screen.session()->playbackSession()->subtitleSelection
                    || !m_screen.session()->playbackSession()->subtitleSelection->preference;
        };
        const std::shared_ptr<PlexClient> plex = std::dynamic_pointer_cast<PlexClient>(client);
        // The ping exists only on Plex clients, so another server's client gets no keepalive even
        // when it transcodes. The session id is copied now, which ties the pings to the transcode
        // this tracker was made for.
        if (plex && options.playMethod == u"Transcode") {
            const QString session = m_screen.session()->playbackTranscodeSessionId();
            options.onPausedKeepalive = [plex, session]() -> QCoro::Task<void> {
                co_await plex->playback().pingTranscodeSession(session);
            };
        }
        // When the item is scrobbled, other library items that play from the same file are marked
        // watched too, on the server and in the trackers. They are handled one after another, and
        // the loop stops if the screen goes away.
        options.onScrobbled = [this, alive = m_screen.screenLife().token(), item, info, client]() -> QCoro::Task<void> {
            if (!alive.alive() || !m_screen.environment().playbackState)
                co_return;
            const std::optional<QString> partId =
                    info && info->partId ? std::optional<QString>(QString::number(*info->partId)) : std::nullopt;
            const QList<MediaItem> siblings = m_screen.environment().playbackState->sameFileSiblings(item, partId);
            for (const MediaItem &sibling : siblings) {
                // Items with leaves count as watched when all of them are: 9 of 10 gives 0.9 and
                // is still marked. Without a leaf fraction, a single view is enough to skip the
                // item, and an absent view count means unwatched.
                const bool watched = sibling.leafWatchFraction() ? *sibling.leafWatchFraction() >= 1
                                                                 : sibling.viewCount().value_or(0) > 0;
                if (watched)
                    continue;
                co_await markWatchedFromPlaybackStop(*client, m_screen.environment().app->watchStateNotifier(),
                                                     sibling);
                if (!alive.alive())
                    co_return;
                co_await alive.guard(m_screen.environment().app->trackers().markWatched(sibling, client));
                appLogger(lcVideoPlayer())
                        .debug(QStringLiteral("Scrobbled same-file sibling ") + sibling.id() + QStringLiteral(" of ")
                               + item.id());
            }
        };
    }
    m_progressTracker = PlaybackProgressTracker::create(std::move(options));
    m_progressTracker->startTracking();
}

// ---- recovery of a stream that ends early ----------------------------------

bool VideoPlayerPlaybackServices::interceptSpuriousEof(const std::shared_ptr<Player> &player)
{
    if (m_screen.isLiveTv() || m_screen.isOfflinePlayback()
        || m_screen.session()->playbackTransition() != PlaybackTransition::idle)
        return false;
    // While parked the stream is already known to be dead. Further end events are swallowed so
    // that they neither finish the item nor start another attempt.
    if (m_streamRecoveryParked)
        return true;
    const qint64 playerDuration = player->state().duration.count();
    const qint64 metadataDuration = m_screen.currentMetadata().durationMs().value_or(0);
    // The larger of the two durations is used, because a truncated stream can make the player
    // report a shorter one. With 900000 ms from the player, 3600000 ms from the metadata and an
    // end at 900000 ms, the end is recognised as early.
    const qint64 duration = std::max(playerDuration, metadataDuration);
    const qint64 position = player->currentPosition().count();
    // The last 10 seconds count as a regular end. For an item of 3600000 ms, an end at 3589999 ms
    // is early and one at 3590000 ms is not. If neither source knows the duration, nothing can be
    // judged and the end is accepted.
    if (duration < 1 || position >= duration - 10000)
        return false;
    // Only for the log line: how far the buffered data reached when the stream ended.
    qint64 cacheEnd = 0;
    for (const BufferRange &range : player->state().bufferRanges)
        cacheEnd = std::max<qint64>(cacheEnd, range.end.count());
    appLogger(lcVideoPlayer())
            .warning(QStringLiteral("Spurious EOF at %1ms (playerDuration=%2ms, metadataDuration=%3ms, cacheEnd=%4ms), "
                                    "recovery attempt %5/2")
                             .arg(position)
                             .arg(playerDuration)
                             .arg(metadataDuration)
                             .arg(cacheEnd)
                             .arg(m_spuriousEofRecoveryCount + 1));
    // Two early ends lead to a reload, the third parks the stream, unless playback got 30 seconds
    // past the last one in between. The position recorded here is the one onPlayerPosition
    // measures that distance from.
    if (m_spuriousEofRecoveryCount < 2) {
        ++m_spuriousEofRecoveryCount;
        m_spuriousEofPositionMs = position;
        runDetached(recoverFromSpuriousEof(player), QStringLiteral("Stream recovery failed"));
    } else {
        parkAfterFailedRecovery();
    }
    return true;
}

// Reloads the same item in place from where it stopped, keeping the chosen tracks. A reload that
// fails parks the stream; any other outcome is left as it is.
QCoro::Task<void> VideoPlayerPlaybackServices::recoverFromSpuriousEof(std::shared_ptr<Player> player)
{
    // Whether to start paused follows the user's intent and not the player's state, which says
    // little once the stream has ended. The error display is turned off because a failure is
    // announced by parkAfterFailedRecovery.
    MediaReloadRequest request{.item = m_screen.currentMetadata(),
                               .carryTracks = true,
                               .reason = QStringLiteral("spurious EOF recovery"),
                               .resumePosition = player->currentPosition(),
                               .showErrorUi = false,
                               .startPaused = !m_screen.transport()->playbackIntentPlaying()};
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const MediaReloadOutcome outcome = co_await m_screen.session()->reloadMediaInPlace(std::move(request));
    if (alive.alive() && outcome == MediaReloadOutcome::failed)
        parkAfterFailedRecovery();
}

// Gives up for now: end events are swallowed, the display may sleep again and the user is told.
// The state lasts until retrySpuriousEofRecovery clears it. Without a resumeAt the next retry
// reads the position from the player.
void VideoPlayerPlaybackServices::parkAfterFailedRecovery(std::optional<PlayerDuration> resumeAt)
{
    m_streamRecoveryParked = true;
    m_parkedResumePosition = resumeAt;
    m_screen.wakelockController().setEnabled(false);
    if (m_screen.environment().app)
        m_screen.showMessage(m_screen.environment().app->texts().current()->messages()->streamInterrupted(), true);
}

// Leaves the parked state and tries one more reload. Unlike the automatic recovery it does not
// count as an attempt, but it does not restore the allowance either: with the count at two,
// another early end before 30 seconds of progress parks the stream again.
QCoro::Task<void> VideoPlayerPlaybackServices::retrySpuriousEofRecovery(QString reason,
                                                                        std::optional<PlayerDuration> resumePosition)
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player || m_screen.session()->playbackTransition() != PlaybackTransition::idle)
        co_return;
    appLogger(lcVideoPlayer()).info(QStringLiteral("Retrying dead-stream recovery (") + reason + u')');
    // Cleared before the reload, so that an early end of the reloaded stream is examined again
    // instead of being swallowed.
    m_streamRecoveryParked = false;
    const std::optional<PlayerDuration> parkedAt = std::exchange(m_parkedResumePosition, std::nullopt);
    // The resume position is the caller's if given, then the one saved when parking, then the
    // player's current one. With 120 s saved, none passed in and the player at 0 s, playback
    // resumes at 120 s.
    MediaReloadRequest request{.item = m_screen.currentMetadata(),
                               .carryTracks = true,
                               .reason = QStringLiteral("stream recovery (") + reason + u')',
                               .resumePosition = resumePosition ? resumePosition
                                       : parkedAt               ? parkedAt
                                                  : std::optional<PlayerDuration>(player->currentPosition()),
                               .showErrorUi = false,
                               .startPaused = !m_screen.transport()->playbackIntentPlaying()};
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // Copied out because the request is moved into the call on the next line.
    const std::optional<PlayerDuration> retriedAt = request.resumePosition;
    const MediaReloadOutcome outcome = co_await m_screen.session()->reloadMediaInPlace(std::move(request));
    // If a position had been saved, the one just tried is saved again, so a further retry does not
    // fall back to a player that may have lost its place. Otherwise the next retry asks the player
    // as before.
    if (alive.alive() && outcome == MediaReloadOutcome::failed)
        parkAfterFailedRecovery(parkedAt ? retriedAt : std::nullopt);
}

// Looks for the change from offline to online of the server that holds the item. An update that
// does not mention this server changes nothing.
void VideoPlayerPlaybackServices::onServerStatus(const ServerStatusMap &statuses)
{
    const std::optional<QString> &serverId = m_screen.currentMetadata().serverId();
    if (!serverId || !statuses.contains(*serverId))
        return;
    if (!statuses.value(*serverId)) {
        m_serverWasOffline = true;
        return;
    }
    // Coming back matters only if playback suffers from the outage. When the player still runs
    // from its buffer the flag stays set, so a later online update that finds it buffering can
    // still act on it.
    if (!m_serverWasOffline || !(m_isBuffering.value() || m_streamRecoveryParked))
        return;
    m_serverWasOffline = false;
    // A parked stream has ended and needs a reload, while a buffering one is still open and a seek
    // is enough.
    if (m_streamRecoveryParked)
        runDetached(retrySpuriousEofRecovery(QStringLiteral("server back online")),
                    QStringLiteral("Stream recovery failed"));
    else
        runDetached(forceStreamReconnect(), QStringLiteral("Stream reconnect failed"));
}

// Seeks to the current position, which makes the player ask for the data again without moving the
// viewer. The completion latch is rearmed first, so an end reached after the reconnect is handled.
QCoro::Task<void> VideoPlayerPlaybackServices::forceStreamReconnect()
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player || !m_screen.startup()->isPlayerInitialized())
        co_return;
    const PlayerDuration position = player->currentPosition();
    appLogger(lcVideoPlayer())
            .info(QStringLiteral("Network restored while buffering, forcing stream reconnect at %1s")
                          .arg(position.count() / 1000));
    m_screen.prompts()->rearmCompletionLatch();
    co_await m_screen.mediaControls()->seekPlayback(position);
}

// ---- tear-down of a failed attempt -----------------------------------------

QCoro::Task<void> VideoPlayerPlaybackServices::tearDownFailedPlayerAttempt(std::shared_ptr<Player> player)
{
    // If the screen already holds another player, a newer attempt owns the shared state and must
    // not be disturbed. An empty slot does not stop the tear-down.
    if (m_screen.sharedPlayer() && m_screen.sharedPlayer() != player)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        std::vector<QCoro::Task<void>> cancels = m_screen.startup()->cancelPlayerStreamSubscriptions(true);
        co_await awaitAll(std::move(cancels));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to cancel player subscriptions during initialization rollback"),
                         errorText(std::current_exception()));
    }
    if (!alive.alive())
        co_return;
    // Moving it out empties the member at once, so play and pause events during the waits below
    // send no more reports. The local copy is also what later tells whether presence and trackers
    // need stopping.
    const std::shared_ptr<PlaybackProgressTracker> tracker = std::move(m_progressTracker);
    if (tracker)
        tracker->stopTracking();
    if (std::shared_ptr<TrackManager> manager = std::move(m_screen.session()->trackManager()))
        manager->dispose();
    if (std::shared_ptr<MediaControlsManager> manager = std::move(m_mediaControlsManager)) {
        try {
            co_await manager->clear();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to clear media controls during initialization rollback"),
                             errorText(std::current_exception()));
        }
        // Disposed before the token is tested, so the manager is released even if the screen went
        // away during the wait; it is held by the local pointer alone at this place in the code.
        manager->dispose();
        if (!alive.alive())
            co_return;
    }
    m_mediaControlsRouter.reset();
    if (m_screen.isLiveTv())
        m_screen.liveTv()->stopLiveTimelineUpdates();
    m_screen.mediaControls()->detachPipListener();
    // The flag is lowered before the platform call, so the screen no longer counts on auto-PiP
    // even if that call fails.
    if (m_screen.picture()->autoPipReady()) {
        m_screen.picture()->setAutoPipReady(false);
        if (m_screen.environment().app) {
            try {
                co_await m_screen.environment().app->pip().setAutoPipReady(false);
            } catch (...) {
                appLogger(lcVideoPlayer())
                        .warning(QStringLiteral("Failed to disable auto-PiP during initialization rollback"),
                                 errorText(std::current_exception()));
            }
            if (!alive.alive())
                co_return;
        }
    }
    co_await m_screen.picture()->tearDownShaderServices();
    if (!alive.alive())
        co_return;
    m_screen.session()->clearScrubPreview();
    m_screen.layout()->forgetVideoLayoutFor(player.get());
    m_screen.session()->forgetPlaybackContext();
    m_screen.lifecycle()->endMediaControlsTvSuspension();
    // A tracker shows that the attempt got as far as the per-item services, which also start
    // presence and trackers. Without one, there is nothing of theirs to stop here.
    if (tracker && m_screen.environment().app) {
        try {
            std::vector<QCoro::Task<void>> stops;
            stops.push_back(m_screen.environment().app->discordRpc().stopPlayback());
            stops.push_back(m_screen.environment().app->trackers().stopPlayback());
            co_await awaitAll(std::move(stops));
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to stop scrobblers during initialization rollback"),
                             errorText(std::current_exception()));
        }
        if (!alive.alive())
            co_return;
    }
    // Unlike the other places that switch the wakelock, this one waits for the result, so it is
    // released before the attempt counts as torn down.
    const SharedFuture<void> wakelock = m_screen.wakelockController().setEnabled(false);
    co_await wakelock;
    // Reset last, when the old services are gone. With m_hasFirstFrame false, markFirstFrameReady
    // can run again for the next attempt, and progress reports are held back until it does. A
    // closed screen needs no reset.
    if (alive.alive() && m_screen.isOpen()) {
        m_isBuffering.setValue(false);
        m_videoReady.setValue(false);
        m_hasFirstFrame = false;
        m_screen.errors()->disarmHttp503Watchdog();
    }
}

} // namespace zorvan
