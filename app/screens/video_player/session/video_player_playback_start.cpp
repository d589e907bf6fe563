// Playback attempts and transitions of the screen, the committed session and
// the first start of playback on a new player.

#include "app/screens/video_player/video_player_errors.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_picture.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/services/plex/plex_client.h"
#include "app/services/profiles/user_profile_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/track_manager.h"
#include "app/services/watch/local_playback_history.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

// ---- attempts --------------------------------------------------------------

bool VideoPlayerScreenState::PlaybackAttempt::isCurrent() const
{
    return alive.alive() && owner->session()->isCurrentPlaybackGeneration(generation, player);
}

VideoPlayerScreenState::PlaybackAttempt VideoPlayerSession::beginPlaybackAttempt(const std::shared_ptr<Player> &player,
                                                                                 bool isMediaReload)
{
    if (m_trackManager)
        m_trackManager->invalidatePendingSelection();
    const LifeGuard::Token generation = beginPlaybackGeneration(isMediaReload);
    return PlaybackAttempt{
            .owner = &m_screen, .alive = m_screen.screenLife().token(), .generation = generation, .player = player};
}

LifeGuard::Token VideoPlayerSession::beginPlaybackGeneration(bool isMediaReload)
{
    if (!isMediaReload)
        forcePlaybackTransitionIdle();
    return m_playbackAttempts.begin();
}

bool VideoPlayerSession::isCurrentPlaybackGeneration(const LifeGuard::Token &generation,
                                                     const std::shared_ptr<Player> &player) const
{
    return m_screen.isOpen() && player && player == m_screen.sharedPlayer() && m_playbackAttempts.isCurrent(generation);
}

// ---- transitions -----------------------------------------------------------

PlaybackTransitionLeasePtr VideoPlayerSession::tryAcquirePlaybackTransition(PlaybackTransition transition)
{
    if (m_playbackTransition != PlaybackTransition::idle)
        return nullptr;
    m_playbackTransitionLease = std::make_shared<PlaybackTransitionLease>();
    changePlaybackTransition(transition);
    return m_playbackTransitionLease;
}

bool VideoPlayerSession::advancePlaybackTransition(const PlaybackTransitionLeasePtr &lease)
{
    if (!lease || lease != m_playbackTransitionLease || m_playbackTransition != PlaybackTransition::switchingSource)
        return false;
    changePlaybackTransition(PlaybackTransition::reloadingMedia);
    return true;
}

void VideoPlayerSession::releasePlaybackTransition(const PlaybackTransitionLeasePtr &lease)
{
    if (!lease || lease != m_playbackTransitionLease)
        return;
    m_playbackTransitionLease.reset();
    changePlaybackTransition(PlaybackTransition::idle);
}

void VideoPlayerSession::releasePlaybackTransitionIdleWaits()
{
    if (m_playbackTransitionIdleCompleter) {
        m_playbackTransitionIdleCompleter->setValue();
        m_playbackTransitionIdleCompleter.reset();
    }
}

void VideoPlayerSession::forcePlaybackTransitionIdle()
{
    if (m_playbackTransitionLease)
        m_playbackTransitionLease->superseded = true;
    m_playbackTransitionLease.reset();
    changePlaybackTransition(PlaybackTransition::idle);
}

void VideoPlayerSession::changePlaybackTransition(PlaybackTransition transition)
{
    if (transition == m_playbackTransition)
        return;
    m_playbackTransition = transition;
    if (transition == PlaybackTransition::idle) {
        if (std::shared_ptr<Promise<void>> idle = std::move(m_playbackTransitionIdleCompleter))
            idle->setValue();
    } else if (!m_playbackTransitionIdleCompleter) {
        m_playbackTransitionIdleCompleter = std::make_shared<Promise<void>>();
    }
}

QCoro::Task<void> VideoPlayerSession::waitForPlaybackTransitionIdle()
{
    const LifeGuard::Token alive = m_screen.screenLife().token();
    while (alive.alive() && m_screen.isOpen() && m_playbackTransition != PlaybackTransition::idle) {
        if (!m_playbackTransitionIdleCompleter)
            m_playbackTransitionIdleCompleter = std::make_shared<Promise<void>>();
        const SharedFuture<void> idle = m_playbackTransitionIdleCompleter->future();
        co_await idle;
    }
}

// ---- the committed session -------------------------------------------------

void VideoPlayerSession::commitPlaybackSession(PlaybackSession session)
{
    const PlaybackInitializationResult &result = session.context.result;
    m_effectiveSelectedMediaIndex = result.selectedMediaIndex;
    m_selectedAudioStreamId = result.activeAudioStreamId;
    m_selectedMediaSourceId = session.selectedMediaSourceId;
    m_selectedQualityPreset = session.qualityPreset;
    m_screen.playbackServices()->unparkStreamRecovery();
    if (!result.isOffline && m_screen.environment().app)
        runDetached(m_screen.environment().app->localPlaybackHistory().recordPlayback(session.context.metadata),
                    QStringLiteral("Recording the local playback failed"), LogLevel::debug);
    m_playbackSession = std::move(session);
}

PlaybackSession VideoPlayerSession::updatePlaybackSessionSubtitleSelection(const PlaybackSession &session,
                                                                           PlaybackSubtitleSelection selection)
{
    m_playbackSession = session.withSubtitleSelection(std::move(selection));
    return *m_playbackSession;
}

// ---- the first start -------------------------------------------------------

QCoro::Task<void> VideoPlayerSession::startPlayback()
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!m_screen.isOpen() || !player)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const PlaybackAttempt attempt = beginPlaybackAttempt(player);
    m_screen.playbackServices()->setHasFirstFrame(false);
    m_playbackStartFailed = false;
    m_screen.errors()->disarmHttp503Watchdog();
    if (m_screen.isLiveTv()) {
        co_await m_screen.liveTv()->startLivePlayback(attempt);
        co_return;
    }
    const i18n::Translations &texts = *m_screen.environment().app->texts().current();
    bool mediaAvailable = false;
    try {
        std::optional<PlaybackContext> resolved;
        if (m_screen.args().isOffline) {
            PlaybackSourceResolver resolver(m_screen.startup()->sourceDependencies());
            PlaybackInitializationOptions options{.item = m_currentMetadata,
                                                  .selectedMediaIndex = m_effectiveSelectedMediaIndex,
                                                  .selectedMediaSourceId = m_selectedMediaSourceId,
                                                  .qualityPreset = enumName(m_selectedQualityPreset),
                                                  .selectedAudioStreamId = m_selectedAudioStreamId,
                                                  .sessionIdentifier = m_playbackSessionIdentifier,
                                                  .transcodeSessionId = m_playbackTranscodeSessionId};
            resolved = co_await resolver.resolve(std::move(options), true);
            if (!alive.alive())
                co_return;
            if (resolved->result.videoUrl.isEmpty())
                throw PlaybackException(texts.messages()->fileInfoNotAvailable(), PlaybackFailureReason::unknown);
        } else {
            if (!m_playbackContextFuture)
                throw PlaybackException(texts.messages()->playbackDataNotPrepared(), PlaybackFailureReason::unknown);
            const SharedFuture<PlaybackContext> pending = *m_playbackContextFuture;
            resolved = co_await pending;
            if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
                co_return;
            if (resolved->result.transcodeFallbackReason && m_selectedQualityPreset != TranscodeQualityPreset::original)
                m_screen.showMessage(texts.videoControls()->transcodeUnavailableFallback(), true);
        }
        const PlaybackContext &context = *resolved;

        const PlaybackSubtitleSelection selection = co_await resolveSubtitleSelectionForOpen(
                m_currentMetadata, std::nullopt, std::nullopt, std::nullopt, context.result);
        if (!attempt.isCurrent())
            co_return;
        commitPlaybackSession(
                PlaybackSession::fromContext(context, m_selectedMediaSourceId, m_selectedQualityPreset, selection));
        const std::shared_ptr<SettingsService> settings = co_await m_screen.environment().app->preferences().settings();
        if (!attempt.isCurrent())
            co_return;

        auto audioFocusRequested = std::make_shared<bool>(false);
        auto resumePosition = std::make_shared<std::optional<PlayerDuration>>();
        OpenMediaRequest request;
        request.resetFirstFrame = true;
        request.player = player;
        request.requestAudioFocus = [audioFocusRequested]() -> QCoro::Task<void> {
            // Audio focus is the platform's own on this desktop: nothing to ask for.
            *audioFocusRequested = true;
            co_return;
        };
        request.profile = [this]() -> std::optional<MediaServerUserProfile> {
            return m_screen.environment().app ? m_screen.environment().app->userProfileProvider().profileSettings()
                                              : std::nullopt;
        };
        request.headers = context.streamHeaders;
        request.isCurrent = [attempt] { return attempt.isCurrent(); };
        request.isOffline = m_screen.isOfflinePlayback();
        request.item = m_currentMetadata;
        request.client = [this] { return m_plexClient ? std::shared_ptr<MediaServerClient>(m_plexClient) : nullptr; };
        request.isTranscoding = [this] { return m_screen.isTranscoding(); };
        request.playDecision = [this](bool wtOwnsStart) {
            return !wtOwnsStart && m_screen.transport()->playbackIntentPlaying();
        };
        request.result = context.result;
        request.startPosition = [resumePosition] { return *resumePosition; };
        request.session = *m_playbackSession;
        request.settings = settings.get();
        request.selection = selection;
        request.wtOwnsStart = [this] { return m_screen.watchTogetherBridge()->watchTogetherOwnsPlaybackStart(); };
        request.beforePrime = [this, attempt, resumePosition, audioFocusRequested, player]() -> QCoro::Task<bool> {
            if (!*audioFocusRequested)
                *audioFocusRequested = true;
            if (!attempt.isCurrent())
                co_return false;
            const LifeGuard::Token alive = m_screen.screenLife().token();
            *resumePosition =
                    co_await resolveOpenResumePosition(m_screen.isOfflinePlayback(), m_currentMetadata, std::nullopt);
            co_return alive.alive() && m_screen.isOpen() && m_screen.sharedPlayer() == player;
        };
        request.beforeTrackSetup = [this, attempt, player]() -> QCoro::Task<bool> {
            if (m_screen.isOpen()) {
                std::shared_ptr<MediaServerClient> client = m_screen.getMediaServerClient();
                m_plexClient = std::dynamic_pointer_cast<PlexClient>(client);
                resetScrubPreviewForNewItem(client, m_screen.session()->currentMediaInfo(), m_currentMetadata);
            }
            const LifeGuard::Token alive = m_screen.screenLife().token();
            co_await m_screen.mediaControls()->initVideoFilterAndPip();
            if (!alive.alive())
                co_return false;
            if (attempt.isCurrent() && m_screen.sharedPlayer() == player)
                co_await m_screen.picture()->createShaderServicesFor(player);
            co_return alive.alive() && attempt.isCurrent();
        };
        request.afterOpen = [this](bool, bool frameRateHold, bool wtOwnsStart) -> QCoro::Task<bool> {
            if (!m_screen.isOfflinePlayback())
                m_screen.watchTogetherBridge()->attachToWatchTogetherAfterOpen(wtOwnsStart && frameRateHold);
            co_return true;
        };
        request.wtStartupHold = [this] { return m_screen.watchTogetherBridge()->watchTogetherStartupHold(); };
        request.onMediaAvailabilityChanged = [&mediaAvailable, alive](bool available) {
            if (alive.alive())
                mediaAvailable = available;
        };
        const std::optional<ResolvedMediaOpenResult> opened = co_await openResolvedMedia(std::move(request));
        if (!alive.alive() || !opened)
            co_return;
        m_screen.watchTogetherBridge()->completeWatchTogetherStartupHold();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!alive.alive())
            co_return;
        const PlaybackException *playback = nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const PlaybackException &e) {
            playback = &e;
            appLogger(lcVideoPlayer()).warning(QStringLiteral("Playback initialization failed"), errorText(error));
            if (attempt.isCurrent() && m_screen.isOpen()) {
                if (!mediaAvailable)
                    m_playbackStartFailed = true;
                m_screen.playbackServices()->videoReady().setValue(true);
                m_screen.showMessage(e.message(), true);
            }
        } catch (...) {
            appLogger(lcVideoPlayer()).error(QStringLiteral("Failed to start playback"), errorText(error));
            if (attempt.isCurrent() && m_screen.isOpen()) {
                if (!mediaAvailable)
                    m_playbackStartFailed = true;
                m_screen.playbackServices()->videoReady().setValue(true);
                m_screen.showMessage(texts.messages()->errorLoading({.error = displaySafeErrorText(error)}), true);
            }
        }
        Q_UNUSED(playback);
    }
}

} // namespace zorvan
