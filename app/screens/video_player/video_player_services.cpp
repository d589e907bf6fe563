// The player's streams wired to the screen, the playback services around an
// opened item (progress reports, transport controls, presence, trackers), the
// recovery of a stream that ends early or stalls, and the tear-down of a
// failed start-up attempt.

#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/i18n/translation_provider.h"
#include "app/services/app_context.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/platform/keelson.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/trackers/tracker_coordinator.h"
#include "app/services/tracks/track_manager.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// ---- the player's streams --------------------------------------------------

QCoro::Task<void> VideoPlayerScreenState::wirePlayerStreams(std::shared_ptr<Player> player)
{
    // This flag is taken before the first co_await because the state object may be destroyed
    // during a suspension. The check after the await reads *alive first, so no member is touched
    // on a dead object.
    const std::shared_ptr<const bool> alive = liveness();
    // The old subscriptions are cancelled and awaited before new ones are added, so a second
    // wiring does not leave two sets of listeners reacting to the same event.
    std::vector<QCoro::Task<void>> cancels = cancelPlayerStreamSubscriptions(false);
    co_await awaitAll(std::move(cancels));
    // Another player may have been installed while the cancels ran. Wiring the older one would
    // then put its listeners into the list that belongs to the new player.
    if (!*alive || !isMounted() || m_player != player)
        co_return;
    // A position kept from before would look like movement to onPlayerPosition: with 5000
    // remembered, a first sample of 0 would already count as a rendered frame.
    m_lastSeenPositionMs.reset();
    std::weak_ptr<Player> weak = player;
    // Guard shared by the listeners below. It yields the player while that is still the current
    // one and null otherwise, so a late event from a replaced player is dropped. The weak pointer
    // keeps the listeners from owning the player, whereas `this` is captured plainly, so the
    // subscriptions must be cancelled before the state goes away.
    auto mine = [this, weak] {
        const std::shared_ptr<Player> p = weak.lock();
        return p && p == m_player ? p : nullptr;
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
            onPlayerError(error);
    }));
    m_playerSubscriptions.push_back(streams.log.listen([this, mine](const PlayerLog &log) {
        if (mine()
            && (log.level == PlayerLogLevel::fatal || log.level == PlayerLogLevel::error
                || log.level == PlayerLogLevel::warn))
            onPlayerLog(log);
    }));
    // This value is more than a spinner flag: onServerStatus reads it to decide whether a
    // returning server calls for a reconnect.
    m_playerSubscriptions.push_back(streams.buffering.listen([this, mine](bool buffering) {
        if (mine())
            m_isBuffering.setValue(buffering);
    }));
    const std::optional<QString> &serverId = m_currentMetadata.serverId();
    // Server status matters just for an online item that is not live and names its server. The
    // offline mark is cleared first, so an outage seen under an earlier item cannot trigger a
    // reconnect for this one.
    if (!isOfflinePlayback() && !isLiveTv() && serverId && m_env.app) {
        m_serverWasOffline = false;
        m_playerSubscriptions.push_back(
                m_env.app->serverManager().statusStream().listen([this, mine](const ServerStatusMap &statuses) {
                    if (mine())
                        onServerStatus(statuses);
                }));
    }
    // A restart means that playback is running again, so the error message and HTTP statuses
    // gathered before it no longer describe the stream and are dropped. It is also one of two
    // triggers for the first frame; the other is a moving position in onPlayerPosition.
    m_playerSubscriptions.push_back(streams.playbackRestart.listen([this, mine](const PlayerSignal &) {
        const std::shared_ptr<Player> p = mine();
        if (!p)
            return;
        m_lastPlayerErrorMessage.reset();
        m_httpErrorStatuses.clear();
        resetLiveRetryOnPlaybackRestart();
        runDetached(markFirstFrameReady(p), QStringLiteral("First frame handling failed"));
    }));
    m_playerSubscriptions.push_back(streams.position.listen([this, mine](PlayerDuration position) {
        if (const std::shared_ptr<Player> p = mine())
            onPlayerPosition(p, position);
    }));
}

void VideoPlayerScreenState::onPlayerPosition(const std::shared_ptr<Player> &player, PlayerDuration position)
{
    const qint64 ms = position.count();
    // Until the first frame is known, two differing positions serve as proof of playback. With
    // samples 0, 0, 40 the first is stored, the second changes nothing and the third triggers
    // markFirstFrameReady. A single sample proves nothing, since it may just be the start
    // position.
    if (!m_hasFirstFrame) {
        if (m_lastSeenPositionMs && *m_lastSeenPositionMs != ms)
            runDetached(markFirstFrameReady(player), QStringLiteral("First frame handling failed"));
        m_lastSeenPositionMs = ms;
    }
    // The recovery budget is given back after 30 seconds of progress beyond the last early end.
    // After an early end at 600000 ms the count returns to 0 at 630000 ms. Resetting it sooner
    // would let a stream that breaks at the same spot be reloaded without limit.
    if (m_spuriousEofPositionMs && ms >= *m_spuriousEofPositionMs + 30000) {
        m_spuriousEofRecoveryCount = 0;
        m_spuriousEofPositionMs.reset();
    }
    m_completionLatch.classifyPosition(m_autoPlayTimer && m_autoPlayTimer->isActive(), player->state().duration.count(),
                                       ms, m_showPlayNextDialog);
}

// Handles both edges of the completed state. On true, interceptSpuriousEof gets the first say, and
// what it does not claim goes on to onVideoCompleted.
void VideoPlayerScreenState::onPlayerCompleted(const std::shared_ptr<Player> &player, bool completed)
{
    if (!completed) {
        m_lastSeenPositionMs.reset();
        const qint64 duration = player->state().duration.count();
        // The latch is re-armed when playback has left the closing stretch, for example after a
        // seek back; inside that stretch it stays as it is. A duration of 0 or less is tested
        // separately, because the subtraction would give a negative limit that no normal position
        // is below.
        if (duration <= 0 || player->currentPosition().count() < duration - CompletionLatch::kThresholdMs)
            rearmCompletionLatch();
        return;
    }
    if (interceptSpuriousEof(player))
        return;
    runDetached(onVideoCompleted(true), QStringLiteral("End of item handling failed"));
}

QCoro::Task<void> VideoPlayerScreenState::markFirstFrameReady(std::shared_ptr<Player> player)
{
    // Both first-frame triggers may fire for one start, so a repeated call must do nothing. The
    // flag is set before any suspension in this coroutine, which lets the first call win.
    if (!isMounted() || m_player != player || m_hasFirstFrame || m_playbackStartFailed)
        co_return;
    // This must precede the progress report below: the tracker's canReportPlayback callback reads
    // this flag and would still answer no.
    m_hasFirstFrame = true;
    m_videoReady.setValue(true);
    disarmHttp503Watchdog();
    // A playing event that arrived before the first frame met a canReportPlayback that answered
    // false. This report makes up for it once the picture is there, provided the player is still
    // playing.
    if (m_progressTracker && player->state().playing && !player->state().completed) {
        const std::shared_ptr<PlaybackProgressTracker> tracker = m_progressTracker;
        runDetached(tracker->sendProgress(QStringLiteral("playing")), QStringLiteral("Progress report failed"),
                    LogLevel::debug);
    }
    if (m_displayModeService)
        co_await applyDisplayMatching();
}

// Passes one change of the playing state on to the wakelock, the progress tracker, the media
// controls, the presence and the trackers. The tracker and the app may be null, and their parts
// are then skipped.
void VideoPlayerScreenState::onPlayingStateChanged(bool playing)
{
    wakelockController().setEnabled(playing);
    if (m_progressTracker) {
        const std::shared_ptr<PlaybackProgressTracker> tracker = m_progressTracker;
        runDetached(tracker->sendProgress(playing ? QStringLiteral("playing") : QStringLiteral("paused")),
                    QStringLiteral("Progress report failed"), LogLevel::debug);
    }
    updateMediaControlsPlaybackState();
    if (m_env.app) {
        if (playing) {
            runDetached(m_env.app->discordRpc().resumePlayback(), QStringLiteral("Presence update failed"));
            m_env.app->trackers().resumePlayback();
        } else {
            runDetached(m_env.app->discordRpc().pausePlayback(), QStringLiteral("Presence update failed"));
            m_env.app->trackers().pausePlayback();
        }
    }
}

// ---- the services ----------------------------------------------------------

QCoro::Task<void> VideoPlayerScreenState::initializeServices()
{
    // Kept so that the check after the co_await below can tell whether the player was replaced
    // meanwhile.
    const std::shared_ptr<Player> player = m_player;
    if (!isMounted() || !player || m_playbackStartFailed || !m_env.app)
        co_return;
    // Live TV gets its timeline updates and nothing else from here: no media controls, progress
    // tracker, presence or tracker wiring follows.
    if (isLiveTv()) {
        startLiveTimelineUpdates();
        co_return;
    }
    // The client of the opened session wins over the general online client, so reports go through
    // the one the session was set up with. The result may be null, which the per-item wiring below
    // accepts.
    std::shared_ptr<MediaServerClient> client = m_playbackSession && m_playbackSession->context.client
            ? m_playbackSession->context.client
            : getOnlineMediaServerClient();
    // Stored in the member before the wiring, because wirePerItemPlaybackServices sends the
    // metadata through it. The local copy also identifies this run after the co_await.
    auto manager = std::make_shared<MediaControlsManager>(keelson::Keelson::overChannels(m_env.messenger));
    m_mediaControlsManager = manager;

    MediaControlRouter::Callbacks callbacks;
    callbacks.canControlPlayback = [this] { return canControlPlayback(); };
    callbacks.canNavigateTracks = [this] { return canNavigateMediaItems(); };
    auto onPlay = [this] {
        const std::shared_ptr<Player> p = m_player;
        if (!p)
            return;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine frame, while captures would live in the closure object, which is gone
        // once this block ends and the coroutine may still be suspended.
        auto run = [](VideoPlayerScreenState *self, std::shared_ptr<const bool> alive,
                      std::shared_ptr<Player> p) -> QCoro::Task<void> {
            // The seek back is awaited before play, so playback starts from the rewound position.
            // Each co_await is followed by a liveness check because `self` is a raw pointer.
            co_await self->seekBackForRewind(p);
            if (!*alive)
                co_return;
            co_await self->playWithPlaybackIntent(p);
            if (!*alive)
                co_return;
            // An explicit play press settles what should happen now, so the state remembered from
            // before the background is dropped.
            self->m_wasPlayingBeforeBackground = false;
            self->announceTransportCommand(true);
            self->updateMediaControlsPlaybackState();
        };
        runDetached(run(this, liveness(), p), QStringLiteral("Media control play failed"));
    };
    // Pauses from a media control press, then tells the controls what plays.
    auto pauseFromMediaControl = [this](std::shared_ptr<Player> p) {
        auto run = [](VideoPlayerScreenState *self, std::shared_ptr<const bool> alive,
                      std::shared_ptr<Player> p) -> QCoro::Task<void> {
            co_await self->pauseWithPlaybackIntent(p);
            if (!*alive)
                co_return;
            self->announceTransportCommand(false);
            self->updateMediaControlsPlaybackState();
        };
        runDetached(run(this, liveness(), std::move(p)), QStringLiteral("Media control pause failed"));
    };
    auto onPause = [this, pauseFromMediaControl] {
        const std::shared_ptr<Player> p = m_player;
        if (!p)
            return;
        // Pause events during a frame rate switch are ignored. The toggle callback calls
        // pauseFromMediaControl directly and therefore does not pass through this filter.
        if (frameRateMatcherSuppressesPause()) {
            appLogger(lcVideoPlayer())
                    .info(QStringLiteral("Media control: Pause event suppressed (frame rate switch in progress)"));
            return;
        }
        pauseFromMediaControl(p);
    };
    callbacks.onPlay = onPlay;
    callbacks.onPause = onPause;
    callbacks.onTogglePlayPause = [this, onPlay, pauseFromMediaControl] {
        const std::shared_ptr<Player> p = m_player;
        if (!p)
            return;
        // A player that has reached its end may still report playing. Counting completed as not
        // playing makes a toggle there start playback again instead of pausing.
        if (p->state().playing && !p->state().completed) {
            pauseFromMediaControl(p);
        } else {
            onPlay();
        }
    };
    // The requested position comes from outside the player, so it is converted to the player's
    // unit and clamped against the current duration before the seek.
    callbacks.onSeek = [this](MediaControlRouter::Duration position) {
        const std::shared_ptr<Player> p = m_player;
        if (!p)
            return;
        runDetached(seekPlayback(clampSeekPosition(std::chrono::duration_cast<PlayerDuration>(position),
                                                   p->state().duration)),
                    QStringLiteral("Media control seek failed"));
    };
    callbacks.onNext = [this] {
        if (m_nextEpisode)
            runDetached(playNext(), QStringLiteral("Play next failed"));
    };
    callbacks.onPrevious = [this] { runDetached(restartOrPlayPrevious(), QStringLiteral("Play previous failed")); };
    callbacks.onStop = [this] { runDetached(handleBackButton(), QStringLiteral("Player exit failed")); };
    // The event may carry no interval, and 15 seconds is used then. The backward skip has the same
    // default and negates the step.
    callbacks.onSkipForward = [this](std::optional<MediaControlRouter::Duration> interval) {
        const PlayerDuration step = std::chrono::duration_cast<PlayerDuration>(
                interval.value_or(MediaControlRouter::Duration(std::chrono::seconds(15))));
        runDetached(seekRelative(step), QStringLiteral("Skip failed"));
    };
    callbacks.onSkipBackward = [this](std::optional<MediaControlRouter::Duration> interval) {
        const PlayerDuration step = std::chrono::duration_cast<PlayerDuration>(
                interval.value_or(MediaControlRouter::Duration(std::chrono::seconds(15))));
        runDetached(seekRelative(-step), QStringLiteral("Skip failed"));
    };
    callbacks.onSetSpeed = [this](double rate) {
        if (m_player)
            runDetached(m_player->setRate(rate), QStringLiteral("Speed change failed"));
    };
    // The member is the owning reference and the event listener below holds a weak one. Resetting
    // the member, as tearDownFailedPlayerAttempt does, is enough to make later control events fall
    // through.
    m_mediaControlsRouter = std::make_shared<MediaControlRouter>(std::move(callbacks));
    m_serviceSubscriptions.push_back(
            keelson::Keelson::overChannels(m_env.messenger)
                    .listenControlEvents([router = std::weak_ptr<MediaControlRouter>(m_mediaControlsRouter)](
                                                 const keelson::MediaControlEvent &event) {
                        // Audio-session events route to nothing on this platform.
                        if (const std::shared_ptr<MediaControlRouter> r = router.lock())
                            r->route(event);
                    }));

    // Done ahead of the co_await below, so the item is bound to its services even if this
    // coroutine gives up after the suspension.
    wirePerItemPlaybackServices(client, currentMediaInfo(), m_currentMetadata, playbackPlayMethod(),
                                playbackPlaySessionId());

    const std::shared_ptr<const bool> alive = liveness();
    co_await syncMediaControlsAvailability();
    // Comparing the manager as well as the player catches a second run of this method for the same
    // player, and a tear-down, which moves the manager out of the member. Going on would add
    // listeners for services that are no longer current.
    if (!*alive || !isMounted() || m_player != player || m_mediaControlsManager != manager)
        co_return;
    std::weak_ptr<Player> weak = player;
    PlayerStreams &streams = player->streams();
    m_serviceSubscriptions.push_back(streams.playing.listen([this](bool) { updateMediaControlsPlaybackState(); }));
    // Every position sample feeds the media controls, the presence and the trackers. The identity
    // check drops samples from a replaced player, and a completed player is shown as not playing.
    m_serviceSubscriptions.push_back(streams.position.listen([this, weak](PlayerDuration position) {
        const std::shared_ptr<Player> p = weak.lock();
        if (!p || p != m_player || !m_env.app)
            return;
        if (m_mediaControlsManager)
            runDetached(m_mediaControlsManager->updatePlaybackState(p->state().playing && !p->state().completed,
                                                                    position, p->state().rate),
                        QStringLiteral("Media controls update failed"), LogLevel::debug);
        m_env.app->discordRpc().updatePosition(position);
        m_env.app->trackers().updatePosition(position, p->state().duration);
    }));
    m_serviceSubscriptions.push_back(streams.rate.listen([this](double rate) {
        if (m_env.app)
            m_env.app->discordRpc().updatePlaybackSpeed(rate);
    }));
    // A stream can become seekable after it has opened, so the available controls are worked out
    // again on each change.
    m_serviceSubscriptions.push_back(streams.seekable.listen([this](bool) {
        runDetached(syncMediaControlsAvailability(), QStringLiteral("Media controls update failed"), LogLevel::debug);
    }));
}

// Binds one item to the progress tracker, the media controls, the presence and the trackers. The
// client may be null: the metadata then goes out with a null client pointer, and presence and
// trackers are not started.
void VideoPlayerScreenState::wirePerItemPlaybackServices(std::shared_ptr<MediaServerClient> client,
                                                         std::optional<MediaSourceInfo> info, MediaItem item,
                                                         std::optional<QString> playMethod,
                                                         std::optional<QString> playSessionId)
{
    if (m_playbackStartFailed || !m_player || !m_env.app)
        return;
    rebindProgressTracker(client, info, item, playMethod, playSessionId);
    if (m_mediaControlsManager) {
        // Stays empty when the item has no known duration, so that "unknown" is not passed on as a
        // length of zero.
        std::optional<MediaControlsManager::Duration> duration;
        if (item.durationMs())
            duration = MediaControlsManager::Duration(*item.durationMs());
        const std::shared_ptr<MediaControlsManager> manager = m_mediaControlsManager;
        // updateMetadata receives a bare client pointer. The shared pointers taken by value sit in
        // this coroutine's frame and keep both client and manager alive until the call has
        // finished.
        auto send = [](std::shared_ptr<MediaControlsManager> manager, std::shared_ptr<MediaServerClient> client,
                       std::optional<MediaControlsManager::Duration> duration, MediaItem item) -> QCoro::Task<void> {
            co_await manager->updateMetadata(client.get(), duration, std::move(item));
        };
        runDetached(send(manager, client, duration, item), QStringLiteral("Media controls update failed"));
    }
    if (client) {
        runDetached(m_env.app->discordRpc().startPlayback(item, client), QStringLiteral("Presence start failed"));
        m_env.app->trackers().startPlayback(item, client, false);
    }
}

void VideoPlayerScreenState::rebindProgressTracker(std::shared_ptr<MediaServerClient> client,
                                                   std::optional<MediaSourceInfo> info, MediaItem item,
                                                   std::optional<QString> playMethod,
                                                   std::optional<QString> playSessionId)
{
    if (m_playbackStartFailed || !m_player || !m_env.app)
        return;
    PlaybackProgressTrackerOptions options{.item = item};
    // A bare pointer, so the tracker does not keep the player alive. Tracking has to be stopped
    // before the player is destroyed.
    options.player = m_player.get();
    options.offlineWatchSync = &m_env.app->offlineWatchSync();
    options.watchStateNotifier = &m_env.app->watchStateNotifier();
    options.promotionNotifier = &m_env.app->watchPatchPromotionNotifier();
    options.settings = settingsOrNull();
    // The tracker is shared and may outlive the screen, so its callbacks test the liveness flag
    // before they read any member. Reports are held back until the first frame and after a failed
    // start.
    options.canReportPlayback = [this, alive = liveness()] {
        return *alive && m_hasFirstFrame && !m_playbackStartFailed;
    };
    options.hasRenderedPlayback = [this, alive = liveness()] { return *alive && m_hasFirstFrame; };
    // Without a client, tracking makes sense just for offline playback. For an online item no new
    // tracker is created.
    if (!client) {
        if (!isOfflinePlayback())
            return;
        options.isOffline = true;
    } else {
        options.client = client;
        // The caller's play method is used when there is one; otherwise the current transcoding
        // state picks the name. The keepalive test below looks at this final value.
        options.playMethod = playMethod
                ? playMethod
                : std::optional<QString>(isTranscoding() ? QStringLiteral("Transcode") : QStringLiteral("DirectPlay"));
        // The session's reporting mode decides whether failed online reports are queued for later.
        // With no session, the current offline state stands in for it.
        options.queueOnOnlineFailure = m_playbackSession
                ? m_playbackSession->context.reportingMode == PlaybackReportingMode::onlineWithOfflineFallback
                : effectiveIsOffline();
        options.playSessionId = playSessionId;
        options.mediaInfo = info;
        // Answers false in just one case: the screen is alive and the session's subtitle selection
        // carries a preference. A missing session, selection or preference counts as deliberate.
        // The session is read at call time, so later changes to it are seen.
        options.subtitleOffIsDeliberate = [this, alive = liveness()] {
            return !*alive || !m_playbackSession || !m_playbackSession->subtitleSelection
                    || !m_playbackSession->subtitleSelection->preference;
        };
        // The ping exists on the Plex client alone, so other servers get no keepalive. The session
        // id is copied here, which ties the ping to this transcode even if the member changes
        // later.
        const std::shared_ptr<PlexClient> plex = std::dynamic_pointer_cast<PlexClient>(client);
        if (plex && options.playMethod == u"Transcode") {
            const QString session = m_playbackTranscodeSessionId;
            options.onPausedKeepalive = [plex, session]() -> QCoro::Task<void> {
                co_await plex->pingTranscodeSession(session);
            };
        }
        // One media file can back several library items, such as a double episode. When this item
        // is scrobbled, the others that share its file are marked watched too.
        options.onScrobbled = [this, alive = liveness(), item, info, client]() -> QCoro::Task<void> {
            if (!*alive || !m_env.playbackState)
                co_return;
            const std::optional<QString> partId =
                    info && info->partId ? std::optional<QString>(QString::number(*info->partId)) : std::nullopt;
            const QList<MediaItem> siblings = m_env.playbackState->sameFileSiblings(item, partId);
            for (const MediaItem &sibling : siblings) {
                // The leaf fraction takes precedence where it exists: 0.75 is unwatched even with
                // a view count of 1, while 1.0 is watched. Without a fraction, any view count
                // above 0 is watched and a missing count is read as 0.
                const bool watched = sibling.leafWatchFraction() ? *sibling.leafWatchFraction() >= 1
                                                                 : sibling.viewCount().value_or(0) > 0;
                if (watched)
                    continue;
                // Siblings are handled one after another, the server first and then the trackers.
                // If the screen goes away in between, the remaining ones are left unmarked.
                co_await markWatchedFromPlaybackStop(*client, m_env.app->watchStateNotifier(), sibling);
                if (!*alive)
                    co_return;
                co_await m_env.app->trackers().markWatched(sibling, client);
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

bool VideoPlayerScreenState::interceptSpuriousEof(const std::shared_ptr<Player> &player)
{
    // Returning false lets the end count as genuine. Live and offline playback are not recovered
    // by a reload here, and during a transition another operation is already replacing the stream.
    if (isLiveTv() || isOfflinePlayback() || m_playbackTransition != PlaybackTransition::idle)
        return false;
    // While recovery is parked, further completed events are swallowed. Otherwise the broken
    // stream would run the end-of-item handling.
    if (m_streamRecoveryParked)
        return true;
    const qint64 playerDuration = player->state().duration.count();
    const qint64 metadataDuration = m_currentMetadata.durationMs().value_or(0);
    // A cut-off stream can make the player report too short a length, so the longer value counts.
    // With 1200000 ms from the player, 2700000 ms from the metadata and a stop at 1200000 ms, the
    // player's value alone would suggest a normal ending.
    const qint64 duration = std::max(playerDuration, metadataDuration);
    const qint64 position = player->currentPosition().count();
    // An end within the last 10 seconds is accepted as genuine. For 3600000 ms, a stop at 3589999
    // is early and one at 3590000 is not. With no known duration nothing can be judged, so the end
    // is accepted.
    if (duration < 1 || position >= duration - 10000)
        return false;
    // The furthest buffered point, or 0 without ranges. It goes into the log and has no part in
    // the decision.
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
    // Two reloads are allowed before the stream is parked. The stored position is where
    // onPlayerPosition measures its 30 seconds from before it clears the count. Either branch
    // claims the event, so the item is not treated as finished.
    if (m_spuriousEofRecoveryCount < 2) {
        ++m_spuriousEofRecoveryCount;
        m_spuriousEofPositionMs = position;
        runDetached(recoverFromSpuriousEof(player), QStringLiteral("Stream recovery failed"));
    } else {
        parkAfterFailedRecovery();
    }
    return true;
}

// Reloads the current item at the position where it broke, keeping the chosen tracks and the
// user's wish to play or pause. The reload shows no error of its own; on failure
// parkAfterFailedRecovery shows the message instead.
QCoro::Task<void> VideoPlayerScreenState::recoverFromSpuriousEof(std::shared_ptr<Player> player)
{
    MediaReloadRequest request{.item = m_currentMetadata,
                               .carryTracks = true,
                               .reason = QStringLiteral("spurious EOF recovery"),
                               .resumePosition = player->currentPosition(),
                               .showErrorUi = false,
                               .startPaused = !m_playbackIntentPlaying};
    const std::shared_ptr<const bool> alive = liveness();
    const MediaReloadOutcome outcome = co_await reloadMediaInPlace(std::move(request));
    if (*alive && outcome == MediaReloadOutcome::failed)
        parkAfterFailedRecovery();
}

// Stops automatic recovery until retrySpuriousEofRecovery is called. An empty resumeAt means that
// the retry falls back to the player's own position. The wakelock is released, since nothing is
// playing.
void VideoPlayerScreenState::parkAfterFailedRecovery(std::optional<PlayerDuration> resumeAt)
{
    m_streamRecoveryParked = true;
    m_parkedResumePosition = resumeAt;
    wakelockController().setEnabled(false);
    if (m_env.app)
        showMessage(m_env.app->texts().current()->messages()->streamInterrupted(), true);
}

QCoro::Task<void> VideoPlayerScreenState::retrySpuriousEofRecovery(QString reason,
                                                                   std::optional<PlayerDuration> resumePosition)
{
    const std::shared_ptr<Player> player = m_player;
    // Tested before the parked state is touched, so a call that comes during another transition
    // leaves that state intact for a later retry.
    if (!player || m_playbackTransition != PlaybackTransition::idle)
        co_return;
    appLogger(lcVideoPlayer()).info(QStringLiteral("Retrying dead-stream recovery (") + reason + u')');
    // Cleared before the reload, because interceptSpuriousEof would otherwise swallow an early end
    // of the new stream without acting on it.
    m_streamRecoveryParked = false;
    const std::optional<PlayerDuration> parkedAt = std::exchange(m_parkedResumePosition, std::nullopt);
    // The resume position is picked in order: the caller's, then the parked one, then the player's
    // current one. With none given and 90 s parked, the reload starts at 90 s even if the player
    // now reports 0.
    MediaReloadRequest request{.item = m_currentMetadata,
                               .carryTracks = true,
                               .reason = QStringLiteral("stream recovery (") + reason + u')',
                               .resumePosition = resumePosition ? resumePosition
                                       : parkedAt               ? parkedAt
                                                  : std::optional<PlayerDuration>(player->currentPosition()),
                               .showErrorUi = false,
                               .startPaused = !m_playbackIntentPlaying};
    const std::shared_ptr<const bool> alive = liveness();
    // Copied here because the request is moved into the reload on the next step.
    const std::optional<PlayerDuration> retriedAt = request.resumePosition;
    const MediaReloadOutcome outcome = co_await reloadMediaInPlace(std::move(request));
    // If a position had been parked, the one just tried is parked again, so repeated failures do
    // not lose it. Otherwise the next retry asks the player again.
    if (*alive && outcome == MediaReloadOutcome::failed)
        parkAfterFailedRecovery(parkedAt ? retriedAt : std::nullopt);
}

// Reacts to the change from offline to online, not to the online state itself. A server missing
// from the map is unknown rather than offline, so nothing changes.
void VideoPlayerScreenState::onServerStatus(const ServerStatusMap &statuses)
{
    const std::optional<QString> &serverId = m_currentMetadata.serverId();
    if (!serverId || !statuses.contains(*serverId))
        return;
    if (!statuses.value(*serverId)) {
        m_serverWasOffline = true;
        return;
    }
    // When the server returns while playback still runs from its buffer, nothing is done and the
    // offline mark stays set. A later online status that finds the player buffering or parked can
    // then still act on it.
    if (!m_serverWasOffline || !(m_isBuffering.value() || m_streamRecoveryParked))
        return;
    m_serverWasOffline = false;
    // A parked stream has ended and needs a full reload, while one that is merely buffering is
    // revived by a seek.
    if (m_streamRecoveryParked)
        runDetached(retrySpuriousEofRecovery(QStringLiteral("server back online")),
                    QStringLiteral("Stream recovery failed"));
    else
        runDetached(forceStreamReconnect(), QStringLiteral("Stream reconnect failed"));
}

// The reconnect is a seek to the position the player already holds. The completion latch is
// re-armed before it, as playback is about to continue from there.
QCoro::Task<void> VideoPlayerScreenState::forceStreamReconnect()
{
    const std::shared_ptr<Player> player = m_player;
    if (!player || !m_isPlayerInitialized)
        co_return;
    const PlayerDuration position = player->currentPosition();
    appLogger(lcVideoPlayer())
            .info(QStringLiteral("Network restored while buffering, forcing stream reconnect at %1s")
                          .arg(position.count() / 1000));
    rearmCompletionLatch();
    co_await seekPlayback(position);
}

// ---- tear-down of a failed attempt -----------------------------------------

QCoro::Task<void> VideoPlayerScreenState::tearDownFailedPlayerAttempt(std::shared_ptr<Player> player)
{
    // If another player has taken over, the services in the members belong to it and must not be
    // released. A null m_player is accepted, so an attempt whose player was already detached can
    // still be cleared up.
    if (m_player && m_player != player)
        co_return;
    const std::shared_ptr<const bool> alive = liveness();
    // Errors are caught and logged at this step, as at several below, so that one failing service
    // does not keep the rest from being released.
    try {
        std::vector<QCoro::Task<void>> cancels = cancelPlayerStreamSubscriptions(true);
        co_await awaitAll(std::move(cancels));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to cancel player subscriptions during initialization rollback"),
                         errorText(std::current_exception()));
    }
    if (!*alive)
        co_return;
    // Moved out of the member so that nothing finds the tracker during the awaits below. The local
    // copy is also the later evidence that item services had been started.
    const std::shared_ptr<PlaybackProgressTracker> tracker = std::move(m_progressTracker);
    if (tracker)
        tracker->stopTracking();
    if (std::shared_ptr<TrackManager> manager = std::move(m_trackManager))
        manager->dispose();
    // The local pointer owns the manager, so dispose() runs even when clear() throws or the screen
    // dies during the await. That is why liveness is tested after it.
    if (std::shared_ptr<MediaControlsManager> manager = std::move(m_mediaControlsManager)) {
        try {
            co_await manager->clear();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to clear media controls during initialization rollback"),
                             errorText(std::current_exception()));
        }
        manager->dispose();
        if (!*alive)
            co_return;
    }
    m_mediaControlsRouter.reset();
    if (isLiveTv())
        stopLiveTimelineUpdates();
    detachPipListener();
    if (m_autoPipReady) {
        // Cleared before the await, so a second pass during the suspension does not repeat the
        // call.
        m_autoPipReady = false;
        if (m_env.app) {
            try {
                co_await m_env.app->pip().setAutoPipReady(false);
            } catch (...) {
                appLogger(lcVideoPlayer())
                        .warning(QStringLiteral("Failed to disable auto-PiP during initialization rollback"),
                                 errorText(std::current_exception()));
            }
            if (!*alive)
                co_return;
        }
    }
    co_await tearDownShaderServices();
    if (!*alive)
        co_return;
    clearScrubPreview();
    // The layout data is dropped just when it was made for this player; the address serves purely
    // as an identity check.
    if (m_videoLayoutPlayer == player.get()) {
        m_videoLayoutPlayer = nullptr;
        m_videoLayoutSize.reset();
    }
    m_playbackContextFuture.reset();
    m_playbackSession.reset();
    m_mediaControlsSuspendedForTvBackground = false;
    // Presence and trackers are stopped when a progress tracker had been bound, which is the sign
    // that the per-item wiring was reached.
    if (tracker && m_env.app) {
        try {
            std::vector<QCoro::Task<void>> stops;
            stops.push_back(m_env.app->discordRpc().stopPlayback());
            stops.push_back(m_env.app->trackers().stopPlayback());
            co_await awaitAll(std::move(stops));
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to stop scrobblers during initialization rollback"),
                             errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
    }
    const SharedFuture<void> wakelock = wakelockController().setEnabled(false);
    co_await wakelock;
    // The screen's flags are reset last, after the final suspension. m_hasFirstFrame has to return
    // to false, since markFirstFrameReady refuses to run while it is true and a new attempt would
    // not be shown as ready.
    if (*alive && isMounted()) {
        m_isBuffering.setValue(false);
        m_videoReady.setValue(false);
        m_hasFirstFrame = false;
        disarmHttp503Watchdog();
    }
}

} // namespace zorvan
