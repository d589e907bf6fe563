// The player's streams wired to the screen, the playback services around an
// opened item (progress reports, transport controls, presence, trackers), the
// recovery of a stream that ends early or stalls, and the tear-down of a
// failed start-up attempt.

#include "app/screens/video_player/services/video_player_playback_services.h"
#include "app/screens/video_player/display_matching/video_player_display_matching.h"
#include "app/screens/video_player/episodes/video_player_episodes.h"
#include "app/screens/video_player/errors/video_player_errors.h"
#include "app/screens/video_player/exit/video_player_exit.h"
#include "app/screens/video_player/live_tv/video_player_live_tv.h"
#include "app/screens/video_player/media_controls/video_player_media_controls.h"
#include "app/screens/video_player/picture/video_player_picture.h"
#include "app/screens/video_player/prompts/video_player_prompts.h"
#include "app/screens/video_player/session/video_player_session.h"
#include "app/screens/video_player/startup/video_player_startup.h"
#include "app/screens/video_player/transport/video_player_transport.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/watch_together/video_player_watch_together_bridge.h"

#include "app/composition/app_context.h"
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

VideoPlayerPlaybackServices::VideoPlayerPlaybackServices(VideoPlayerScreenState &screen)
    : QObject(&screen), m_screen(screen)
{}

VideoPlayerPlaybackServices::~VideoPlayerPlaybackServices() = default;

// ---- the player's streams --------------------------------------------------

QCoro::Task<void> VideoPlayerPlaybackServices::wirePlayerStreams(std::shared_ptr<Player> player)
{
    const LifeGuard::Token alive = m_screen.screenLife().token();
    std::vector<QCoro::Task<void>> cancels = m_screen.m_startup->cancelPlayerStreamSubscriptions(false);
    co_await awaitAll(std::move(cancels));
    if (!alive.alive() || !m_screen.isOpen() || m_screen.m_player != player)
        co_return;
    m_lastSeenPositionMs.reset();
    std::weak_ptr<Player> weak = player;
    auto mine = [this, weak] {
        const std::shared_ptr<Player> p = weak.lock();
        return p && p == m_screen.m_player ? p : nullptr;
    };
    PlayerStreams &streams = player->streams();
    m_screen.m_playerSubscriptions.push_back(streams.playing.listen([this, mine](bool playing) {
        if (mine())
            onPlayingStateChanged(playing);
    }));
    m_screen.m_playerSubscriptions.push_back(streams.completed.listen([this, mine](bool completed) {
        if (const std::shared_ptr<Player> p = mine())
            onPlayerCompleted(p, completed);
    }));
    m_screen.m_playerSubscriptions.push_back(streams.error.listen([this, mine](const PlayerError &error) {
        if (mine())
            m_screen.m_errors->onPlayerError(error);
    }));
    m_screen.m_playerSubscriptions.push_back(streams.log.listen([this, mine](const PlayerLog &log) {
        if (mine()
            && (log.level == PlayerLogLevel::fatal || log.level == PlayerLogLevel::error
                || log.level == PlayerLogLevel::warn))
            m_screen.m_errors->onPlayerLog(log);
    }));
    m_screen.m_playerSubscriptions.push_back(streams.buffering.listen([this, mine](bool buffering) {
        if (mine())
            m_screen.m_isBuffering.setValue(buffering);
    }));
    const std::optional<QString> &serverId = m_screen.m_currentMetadata.serverId();
    if (!m_screen.isOfflinePlayback() && !m_screen.isLiveTv() && serverId && m_screen.m_env.app) {
        m_serverWasOffline = false;
        m_screen.m_playerSubscriptions.push_back(m_screen.m_env.app->serverManager().statusStream().listen(
                [this, mine](const ServerStatusMap &statuses) {
                    if (mine())
                        onServerStatus(statuses);
                }));
    }
    m_screen.m_playerSubscriptions.push_back(streams.playbackRestart.listen([this, mine](const PlayerSignal &) {
        const std::shared_ptr<Player> p = mine();
        if (!p)
            return;
        m_screen.m_errors->forgetStreamErrors();
        m_screen.m_liveTv->resetLiveRetryOnPlaybackRestart();
        runDetached(markFirstFrameReady(p), QStringLiteral("First frame handling failed"));
    }));
    m_screen.m_playerSubscriptions.push_back(streams.position.listen([this, mine](PlayerDuration position) {
        if (const std::shared_ptr<Player> p = mine())
            onPlayerPosition(p, position);
    }));
}

void VideoPlayerPlaybackServices::onPlayerPosition(const std::shared_ptr<Player> &player, PlayerDuration position)
{
    const qint64 ms = position.count();
    if (!m_screen.m_hasFirstFrame) {
        if (m_lastSeenPositionMs && *m_lastSeenPositionMs != ms)
            runDetached(markFirstFrameReady(player), QStringLiteral("First frame handling failed"));
        m_lastSeenPositionMs = ms;
    }
    if (m_screen.m_spuriousEofPositionMs && ms >= *m_screen.m_spuriousEofPositionMs + 30000) {
        m_screen.m_spuriousEofRecoveryCount = 0;
        m_screen.m_spuriousEofPositionMs.reset();
    }
    m_screen.m_completionLatch.classifyPosition(m_screen.m_autoPlayTimer && m_screen.m_autoPlayTimer->isActive(),
                                                player->state().duration.count(), ms, m_screen.m_showPlayNextDialog);
}

void VideoPlayerPlaybackServices::onPlayerCompleted(const std::shared_ptr<Player> &player, bool completed)
{
    if (!completed) {
        m_lastSeenPositionMs.reset();
        const qint64 duration = player->state().duration.count();
        if (duration <= 0 || player->currentPosition().count() < duration - CompletionLatch::kThresholdMs)
            m_screen.m_prompts->rearmCompletionLatch();
        return;
    }
    if (interceptSpuriousEof(player))
        return;
    runDetached(m_screen.m_prompts->onVideoCompleted(true), QStringLiteral("End of item handling failed"));
}

QCoro::Task<void> VideoPlayerPlaybackServices::markFirstFrameReady(std::shared_ptr<Player> player)
{
    if (!m_screen.isOpen() || m_screen.m_player != player || m_screen.m_hasFirstFrame || m_screen.m_playbackStartFailed)
        co_return;
    m_screen.m_hasFirstFrame = true;
    m_screen.m_videoReady.setValue(true);
    m_screen.m_errors->disarmHttp503Watchdog();
    if (m_screen.m_progressTracker && player->state().playing && !player->state().completed) {
        const std::shared_ptr<PlaybackProgressTracker> tracker = m_screen.m_progressTracker;
        runDetached(tracker->sendProgress(QStringLiteral("playing")), QStringLiteral("Progress report failed"),
                    LogLevel::debug);
    }
    if (m_screen.m_displayMatching->displayMode())
        co_await m_screen.m_displayMatching->applyDisplayMatching();
}

void VideoPlayerPlaybackServices::onPlayingStateChanged(bool playing)
{
    m_screen.wakelockController().setEnabled(playing);
    if (m_screen.m_progressTracker) {
        const std::shared_ptr<PlaybackProgressTracker> tracker = m_screen.m_progressTracker;
        runDetached(tracker->sendProgress(playing ? QStringLiteral("playing") : QStringLiteral("paused")),
                    QStringLiteral("Progress report failed"), LogLevel::debug);
    }
    m_screen.m_mediaControls->updateMediaControlsPlaybackState();
    if (m_screen.m_env.app) {
        if (playing) {
            runDetached(m_screen.m_env.app->discordRpc().resumePlayback(), QStringLiteral("Presence update failed"));
            m_screen.m_env.app->trackers().resumePlayback();
        } else {
            runDetached(m_screen.m_env.app->discordRpc().pausePlayback(), QStringLiteral("Presence update failed"));
            m_screen.m_env.app->trackers().pausePlayback();
        }
    }
}

// ---- the services ----------------------------------------------------------

QCoro::Task<void> VideoPlayerPlaybackServices::initializeServices()
{
    const std::shared_ptr<Player> player = m_screen.m_player;
    if (!m_screen.isOpen() || !player || m_screen.m_playbackStartFailed || !m_screen.m_env.app)
        co_return;
    if (m_screen.isLiveTv()) {
        m_screen.m_liveTv->startLiveTimelineUpdates();
        co_return;
    }
    std::shared_ptr<MediaServerClient> client = m_screen.m_playbackSession && m_screen.m_playbackSession->context.client
            ? m_screen.m_playbackSession->context.client
            : m_screen.getOnlineMediaServerClient();
    auto manager = std::make_shared<MediaControlsManager>(keelson::Keelson::overChannels(m_screen.m_env.messenger));
    m_screen.m_mediaControlsManager = manager;

    MediaControlRouter::Callbacks callbacks;
    callbacks.canControlPlayback = [this] { return m_screen.m_watchTogetherBridge->canControlPlayback(); };
    callbacks.canNavigateTracks = [this] { return m_screen.m_watchTogetherBridge->canNavigateMediaItems(); };
    auto onPlay = [this] {
        const std::shared_ptr<Player> p = m_screen.m_player;
        if (!p)
            return;
        auto run = [](VideoPlayerScreenState *self, LifeGuard::Token alive,
                      std::shared_ptr<Player> p) -> QCoro::Task<void> {
            co_await self->m_mediaControls->seekBackForRewind(p);
            if (!alive.alive())
                co_return;
            co_await self->m_transport->playWithPlaybackIntent(p);
            if (!alive.alive())
                co_return;
            self->m_wasPlayingBeforeBackground = false;
            self->m_transport->announceTransportCommand(true);
            self->m_mediaControls->updateMediaControlsPlaybackState();
        };
        runDetached(run(&m_screen, m_screen.screenLife().token(), p), QStringLiteral("Media control play failed"));
    };
    // Pauses from a media control press, then tells the controls what plays.
    auto pauseFromMediaControl = [this](std::shared_ptr<Player> p) {
        auto run = [](VideoPlayerScreenState *self, LifeGuard::Token alive,
                      std::shared_ptr<Player> p) -> QCoro::Task<void> {
            co_await self->m_transport->pauseWithPlaybackIntent(p);
            if (!alive.alive())
                co_return;
            self->m_transport->announceTransportCommand(false);
            self->m_mediaControls->updateMediaControlsPlaybackState();
        };
        runDetached(run(&m_screen, m_screen.screenLife().token(), std::move(p)),
                    QStringLiteral("Media control pause failed"));
    };
    auto onPause = [this, pauseFromMediaControl] {
        const std::shared_ptr<Player> p = m_screen.m_player;
        if (!p)
            return;
        if (m_screen.m_displayMatching->frameRateMatcherSuppressesPause()) {
            appLogger(lcVideoPlayer())
                    .info(QStringLiteral("Media control: Pause event suppressed (frame rate switch in progress)"));
            return;
        }
        pauseFromMediaControl(p);
    };
    callbacks.onPlay = onPlay;
    callbacks.onPause = onPause;
    callbacks.onTogglePlayPause = [this, onPlay, pauseFromMediaControl] {
        const std::shared_ptr<Player> p = m_screen.m_player;
        if (!p)
            return;
        if (p->state().playing && !p->state().completed) {
            pauseFromMediaControl(p);
        } else {
            onPlay();
        }
    };
    callbacks.onSeek = [this](MediaControlRouter::Duration position) {
        const std::shared_ptr<Player> p = m_screen.m_player;
        if (!p)
            return;
        runDetached(m_screen.m_mediaControls->seekPlayback(clampSeekPosition(
                            std::chrono::duration_cast<PlayerDuration>(position), p->state().duration)),
                    QStringLiteral("Media control seek failed"));
    };
    callbacks.onNext = [this] {
        if (m_screen.m_nextEpisode)
            runDetached(m_screen.m_episodes->playNext(), QStringLiteral("Play next failed"));
    };
    callbacks.onPrevious = [this] {
        runDetached(m_screen.m_episodes->restartOrPlayPrevious(), QStringLiteral("Play previous failed"));
    };
    callbacks.onStop = [this] {
        runDetached(m_screen.m_exit->handleBackButton(), QStringLiteral("Player exit failed"));
    };
    callbacks.onSkipForward = [this](std::optional<MediaControlRouter::Duration> interval) {
        const PlayerDuration step = std::chrono::duration_cast<PlayerDuration>(
                interval.value_or(MediaControlRouter::Duration(std::chrono::seconds(15))));
        runDetached(m_screen.m_mediaControls->seekRelative(step), QStringLiteral("Skip failed"));
    };
    callbacks.onSkipBackward = [this](std::optional<MediaControlRouter::Duration> interval) {
        const PlayerDuration step = std::chrono::duration_cast<PlayerDuration>(
                interval.value_or(MediaControlRouter::Duration(std::chrono::seconds(15))));
        runDetached(m_screen.m_mediaControls->seekRelative(-step), QStringLiteral("Skip failed"));
    };
    callbacks.onSetSpeed = [this](double rate) {
        if (m_screen.m_player)
            runDetached(m_screen.m_player->setRate(rate), QStringLiteral("Speed change failed"));
    };
    m_screen.m_mediaControlsRouter = std::make_shared<MediaControlRouter>(std::move(callbacks));
    m_screen.m_serviceSubscriptions.push_back(
            keelson::Keelson::overChannels(m_screen.m_env.messenger)
                    .listenControlEvents([router = std::weak_ptr<MediaControlRouter>(m_screen.m_mediaControlsRouter)](
                                                 const keelson::MediaControlEvent &event) {
                        // Audio-session events route to nothing on this platform.
                        if (const std::shared_ptr<MediaControlRouter> r = router.lock())
                            r->route(event);
                    }));

    wirePerItemPlaybackServices(client, m_screen.m_session->currentMediaInfo(), m_screen.m_currentMetadata,
                                m_screen.m_session->playbackPlayMethod(), m_screen.m_session->playbackPlaySessionId());

    const LifeGuard::Token alive = m_screen.screenLife().token();
    co_await m_screen.m_mediaControls->syncMediaControlsAvailability();
    if (!alive.alive() || !m_screen.isOpen() || m_screen.m_player != player
        || m_screen.m_mediaControlsManager != manager)
        co_return;
    std::weak_ptr<Player> weak = player;
    PlayerStreams &streams = player->streams();
    m_screen.m_serviceSubscriptions.push_back(
            streams.playing.listen([this](bool) { m_screen.m_mediaControls->updateMediaControlsPlaybackState(); }));
    m_screen.m_serviceSubscriptions.push_back(streams.position.listen([this, weak](PlayerDuration position) {
        const std::shared_ptr<Player> p = weak.lock();
        if (!p || p != m_screen.m_player || !m_screen.m_env.app)
            return;
        if (m_screen.m_mediaControlsManager)
            runDetached(m_screen.m_mediaControlsManager->updatePlaybackState(
                                p->state().playing && !p->state().completed, position, p->state().rate),
                        QStringLiteral("Media controls update failed"), LogLevel::debug);
        m_screen.m_env.app->discordRpc().updatePosition(position);
        m_screen.m_env.app->trackers().updatePosition(position);
        m_screen.m_env.app->trackers().updateDuration(p->state().duration);
    }));
    m_screen.m_serviceSubscriptions.push_back(streams.rate.listen([this](double rate) {
        if (m_screen.m_env.app)
            m_screen.m_env.app->discordRpc().updatePlaybackSpeed(rate);
    }));
    m_screen.m_serviceSubscriptions.push_back(streams.seekable.listen([this](bool) {
        runDetached(m_screen.m_mediaControls->syncMediaControlsAvailability(),
                    QStringLiteral("Media controls update failed"), LogLevel::debug);
    }));
}

void VideoPlayerPlaybackServices::wirePerItemPlaybackServices(std::shared_ptr<MediaServerClient> client,
                                                              std::optional<MediaSourceInfo> info, MediaItem item,
                                                              std::optional<QString> playMethod,
                                                              std::optional<QString> playSessionId)
{
    if (m_screen.m_playbackStartFailed || !m_screen.m_player || !m_screen.m_env.app)
        return;
    rebindProgressTracker(client, info, item, playMethod, playSessionId);
    if (m_screen.m_mediaControlsManager) {
        const std::optional<MediaControlsManager::Duration> duration =
                keelson::durationOfMilliseconds(item.durationMs());
        const std::shared_ptr<MediaControlsManager> manager = m_screen.m_mediaControlsManager;
        auto send = [](std::shared_ptr<MediaControlsManager> manager, std::shared_ptr<MediaServerClient> client,
                       std::optional<MediaControlsManager::Duration> duration, MediaItem item) -> QCoro::Task<void> {
            co_await manager->updateMetadata(client.get(), duration, std::move(item));
        };
        runDetached(send(manager, client, duration, item), QStringLiteral("Media controls update failed"));
    }
    if (client) {
        runDetached(m_screen.m_env.app->discordRpc().startPlayback(item, client),
                    QStringLiteral("Presence start failed"));
        m_screen.m_env.app->trackers().startPlayback(item, client, false);
    }
}

void VideoPlayerPlaybackServices::rebindProgressTracker(std::shared_ptr<MediaServerClient> client,
                                                        std::optional<MediaSourceInfo> info, MediaItem item,
                                                        std::optional<QString> playMethod,
                                                        std::optional<QString> playSessionId)
{
    if (m_screen.m_playbackStartFailed || !m_screen.m_player || !m_screen.m_env.app)
        return;
    PlaybackProgressTrackerOptions options{.item = item};
    options.player = m_screen.m_player.get();
    options.offlineWatchSync = &m_screen.m_env.app->offlineWatchSync();
    options.watchStateNotifier = &m_screen.m_env.app->watchStateNotifier();
    options.promotionNotifier = &m_screen.m_env.app->watchPatchPromotionNotifier();
    options.settings = m_screen.settingsOrNull();
    options.canReportPlayback = [this, alive = m_screen.screenLife().token()] {
        return alive.alive() && m_screen.m_hasFirstFrame && !m_screen.m_playbackStartFailed;
    };
    options.hasRenderedPlayback = [this, alive = m_screen.screenLife().token()] {
        return alive.alive() && m_screen.m_hasFirstFrame;
    };
    if (!client) {
        if (!m_screen.isOfflinePlayback())
            return;
        options.isOffline = true;
    } else {
        options.client = client;
        options.playMethod = playMethod
                ? playMethod
                : std::optional<QString>(m_screen.isTranscoding() ? QStringLiteral("Transcode")
                                                                  : QStringLiteral("DirectPlay"));
        options.queueOnOnlineFailure = m_screen.m_playbackSession
                ? m_screen.m_playbackSession->context.reportingMode == PlaybackReportingMode::onlineWithOfflineFallback
                : m_screen.effectiveIsOffline();
        options.playSessionId = playSessionId;
        options.mediaInfo = info;
        options.subtitleOffIsDeliberate = [this, alive = m_screen.screenLife().token()] {
            return !alive.alive() || !m_screen.m_playbackSession || !m_screen.m_playbackSession->subtitleSelection
                    || !m_screen.m_playbackSession->subtitleSelection->preference;
        };
        const std::shared_ptr<PlexClient> plex = std::dynamic_pointer_cast<PlexClient>(client);
        if (plex && options.playMethod == u"Transcode") {
            const QString session = m_screen.m_playbackTranscodeSessionId;
            options.onPausedKeepalive = [plex, session]() -> QCoro::Task<void> {
                co_await plex->playback().pingTranscodeSession(session);
            };
        }
        options.onScrobbled = [this, alive = m_screen.screenLife().token(), item, info, client]() -> QCoro::Task<void> {
            if (!alive.alive() || !m_screen.m_env.playbackState)
                co_return;
            const std::optional<QString> partId =
                    info && info->partId ? std::optional<QString>(QString::number(*info->partId)) : std::nullopt;
            const QList<MediaItem> siblings = m_screen.m_env.playbackState->sameFileSiblings(item, partId);
            for (const MediaItem &sibling : siblings) {
                const bool watched = sibling.leafWatchFraction() ? *sibling.leafWatchFraction() >= 1
                                                                 : sibling.viewCount().value_or(0) > 0;
                if (watched)
                    continue;
                co_await markWatchedFromPlaybackStop(*client, m_screen.m_env.app->watchStateNotifier(), sibling);
                if (!alive.alive())
                    co_return;
                co_await m_screen.m_env.app->trackers().markWatched(sibling, client);
                appLogger(lcVideoPlayer())
                        .debug(QStringLiteral("Scrobbled same-file sibling ") + sibling.id() + QStringLiteral(" of ")
                               + item.id());
            }
        };
    }
    m_screen.m_progressTracker = PlaybackProgressTracker::create(std::move(options));
    m_screen.m_progressTracker->startTracking();
}

// ---- recovery of a stream that ends early ----------------------------------

bool VideoPlayerPlaybackServices::interceptSpuriousEof(const std::shared_ptr<Player> &player)
{
    if (m_screen.isLiveTv() || m_screen.isOfflinePlayback()
        || m_screen.m_playbackTransition != PlaybackTransition::idle)
        return false;
    if (m_screen.m_streamRecoveryParked)
        return true;
    const qint64 playerDuration = player->state().duration.count();
    const qint64 metadataDuration = m_screen.m_currentMetadata.durationMs().value_or(0);
    const qint64 duration = std::max(playerDuration, metadataDuration);
    const qint64 position = player->currentPosition().count();
    if (duration < 1 || position >= duration - 10000)
        return false;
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
                             .arg(m_screen.m_spuriousEofRecoveryCount + 1));
    if (m_screen.m_spuriousEofRecoveryCount < 2) {
        ++m_screen.m_spuriousEofRecoveryCount;
        m_screen.m_spuriousEofPositionMs = position;
        runDetached(recoverFromSpuriousEof(player), QStringLiteral("Stream recovery failed"));
    } else {
        parkAfterFailedRecovery();
    }
    return true;
}

QCoro::Task<void> VideoPlayerPlaybackServices::recoverFromSpuriousEof(std::shared_ptr<Player> player)
{
    MediaReloadRequest request{.item = m_screen.m_currentMetadata,
                               .carryTracks = true,
                               .reason = QStringLiteral("spurious EOF recovery"),
                               .resumePosition = player->currentPosition(),
                               .showErrorUi = false,
                               .startPaused = !m_screen.m_playbackIntentPlaying};
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const MediaReloadOutcome outcome = co_await m_screen.m_session->reloadMediaInPlace(std::move(request));
    if (alive.alive() && outcome == MediaReloadOutcome::failed)
        parkAfterFailedRecovery();
}

void VideoPlayerPlaybackServices::parkAfterFailedRecovery(std::optional<PlayerDuration> resumeAt)
{
    m_screen.m_streamRecoveryParked = true;
    m_parkedResumePosition = resumeAt;
    m_screen.wakelockController().setEnabled(false);
    if (m_screen.m_env.app)
        m_screen.showMessage(m_screen.m_env.app->texts().current()->messages()->streamInterrupted(), true);
}

QCoro::Task<void> VideoPlayerPlaybackServices::retrySpuriousEofRecovery(QString reason,
                                                                        std::optional<PlayerDuration> resumePosition)
{
    const std::shared_ptr<Player> player = m_screen.m_player;
    if (!player || m_screen.m_playbackTransition != PlaybackTransition::idle)
        co_return;
    appLogger(lcVideoPlayer()).info(QStringLiteral("Retrying dead-stream recovery (") + reason + u')');
    m_screen.m_streamRecoveryParked = false;
    const std::optional<PlayerDuration> parkedAt = std::exchange(m_parkedResumePosition, std::nullopt);
    MediaReloadRequest request{.item = m_screen.m_currentMetadata,
                               .carryTracks = true,
                               .reason = QStringLiteral("stream recovery (") + reason + u')',
                               .resumePosition = resumePosition ? resumePosition
                                       : parkedAt               ? parkedAt
                                                  : std::optional<PlayerDuration>(player->currentPosition()),
                               .showErrorUi = false,
                               .startPaused = !m_screen.m_playbackIntentPlaying};
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const std::optional<PlayerDuration> retriedAt = request.resumePosition;
    const MediaReloadOutcome outcome = co_await m_screen.m_session->reloadMediaInPlace(std::move(request));
    if (alive.alive() && outcome == MediaReloadOutcome::failed)
        parkAfterFailedRecovery(parkedAt ? retriedAt : std::nullopt);
}

void VideoPlayerPlaybackServices::onServerStatus(const ServerStatusMap &statuses)
{
    const std::optional<QString> &serverId = m_screen.m_currentMetadata.serverId();
    if (!serverId || !statuses.contains(*serverId))
        return;
    if (!statuses.value(*serverId)) {
        m_serverWasOffline = true;
        return;
    }
    if (!m_serverWasOffline || !(m_screen.m_isBuffering.value() || m_screen.m_streamRecoveryParked))
        return;
    m_serverWasOffline = false;
    if (m_screen.m_streamRecoveryParked)
        runDetached(retrySpuriousEofRecovery(QStringLiteral("server back online")),
                    QStringLiteral("Stream recovery failed"));
    else
        runDetached(forceStreamReconnect(), QStringLiteral("Stream reconnect failed"));
}

QCoro::Task<void> VideoPlayerPlaybackServices::forceStreamReconnect()
{
    const std::shared_ptr<Player> player = m_screen.m_player;
    if (!player || !m_screen.m_isPlayerInitialized)
        co_return;
    const PlayerDuration position = player->currentPosition();
    appLogger(lcVideoPlayer())
            .info(QStringLiteral("Network restored while buffering, forcing stream reconnect at %1s")
                          .arg(position.count() / 1000));
    m_screen.m_prompts->rearmCompletionLatch();
    co_await m_screen.m_mediaControls->seekPlayback(position);
}

// ---- tear-down of a failed attempt -----------------------------------------

QCoro::Task<void> VideoPlayerPlaybackServices::tearDownFailedPlayerAttempt(std::shared_ptr<Player> player)
{
    if (m_screen.m_player && m_screen.m_player != player)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        std::vector<QCoro::Task<void>> cancels = m_screen.m_startup->cancelPlayerStreamSubscriptions(true);
        co_await awaitAll(std::move(cancels));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to cancel player subscriptions during initialization rollback"),
                         errorText(std::current_exception()));
    }
    if (!alive.alive())
        co_return;
    const std::shared_ptr<PlaybackProgressTracker> tracker = std::move(m_screen.m_progressTracker);
    if (tracker)
        tracker->stopTracking();
    if (std::shared_ptr<TrackManager> manager = std::move(m_screen.m_trackManager))
        manager->dispose();
    if (std::shared_ptr<MediaControlsManager> manager = std::move(m_screen.m_mediaControlsManager)) {
        try {
            co_await manager->clear();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to clear media controls during initialization rollback"),
                             errorText(std::current_exception()));
        }
        manager->dispose();
        if (!alive.alive())
            co_return;
    }
    m_screen.m_mediaControlsRouter.reset();
    if (m_screen.isLiveTv())
        m_screen.m_liveTv->stopLiveTimelineUpdates();
    m_screen.m_mediaControls->detachPipListener();
    if (m_screen.m_autoPipReady) {
        m_screen.m_autoPipReady = false;
        if (m_screen.m_env.app) {
            try {
                co_await m_screen.m_env.app->pip().setAutoPipReady(false);
            } catch (...) {
                appLogger(lcVideoPlayer())
                        .warning(QStringLiteral("Failed to disable auto-PiP during initialization rollback"),
                                 errorText(std::current_exception()));
            }
            if (!alive.alive())
                co_return;
        }
    }
    co_await m_screen.m_picture->tearDownShaderServices();
    if (!alive.alive())
        co_return;
    m_screen.m_session->clearScrubPreview();
    if (m_screen.m_videoLayoutPlayer == player.get()) {
        m_screen.m_videoLayoutPlayer = nullptr;
        m_screen.m_videoLayoutSize.reset();
    }
    m_screen.m_playbackContextFuture.reset();
    m_screen.m_playbackSession.reset();
    m_screen.m_mediaControlsSuspendedForTvBackground = false;
    if (tracker && m_screen.m_env.app) {
        try {
            std::vector<QCoro::Task<void>> stops;
            stops.push_back(m_screen.m_env.app->discordRpc().stopPlayback());
            stops.push_back(m_screen.m_env.app->trackers().stopPlayback());
            co_await awaitAll(std::move(stops));
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to stop scrobblers during initialization rollback"),
                             errorText(std::current_exception()));
        }
        if (!alive.alive())
            co_return;
    }
    const SharedFuture<void> wakelock = m_screen.wakelockController().setEnabled(false);
    co_await wakelock;
    if (alive.alive() && m_screen.isOpen()) {
        m_screen.m_isBuffering.setValue(false);
        m_screen.m_videoReady.setValue(false);
        m_screen.m_hasFirstFrame = false;
        m_screen.m_errors->disarmHttp503Watchdog();
    }
}

} // namespace zorvan
