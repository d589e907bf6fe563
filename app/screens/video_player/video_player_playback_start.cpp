// Playback attempts and transitions of the screen, the committed session and
// the first start of playback on a new player.

#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/i18n/translation_provider.h"
#include "app/services/app_context.h"
#include "app/services/plex/plex_client.h"
#include "app/services/profiles/user_profile_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/track_manager.h"
#include "app/services/watch/local_playback_history.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// ---- attempts --------------------------------------------------------------

bool VideoPlayerScreenState::PlaybackAttempt::isCurrent() const
{
    // The order matters: `owner` is a raw pointer and may dangle once the screen is gone, so the
    // shared liveness flag is read before it is followed.
    return alive && *alive && owner->isCurrentPlaybackGeneration(generation, player);
}

// Starts a new attempt and thereby makes the earlier ones stale. A track selection still pending
// for the previous item is invalidated first, so it cannot be applied to the new one. The returned
// value can be copied into callbacks and asked later whether it is still current.
VideoPlayerScreenState::PlaybackAttempt
VideoPlayerScreenState::beginPlaybackAttempt(const std::shared_ptr<Player> &player, bool isMediaReload)
{
    if (m_trackManager)
        m_trackManager->invalidatePendingSelection();
    const int generation = beginPlaybackGeneration(isMediaReload);
    return PlaybackAttempt{.owner = this, .alive = liveness(), .generation = generation, .player = player};
}

// A fresh start also forces the transition to idle, cutting off whatever operation held it. A
// media reload leaves the transition and its lease alone, so a reload running under a lease keeps
// it.
int VideoPlayerScreenState::beginPlaybackGeneration(bool isMediaReload)
{
    if (!isMediaReload)
        forcePlaybackTransitionIdle();
    // An attempt is recognised by its number: if one holds 4 and this returns 5, the holder of 4
    // is stale from here on.
    return ++m_playbackGeneration;
}

// The player is compared as well as the number, so swapping m_player makes an attempt stale even
// without a new generation. A null player is never current.
bool VideoPlayerScreenState::isCurrentPlaybackGeneration(int generation, const std::shared_ptr<Player> &player) const
{
    return isMounted() && player && player == m_player && generation == m_playbackGeneration;
}

// ---- transitions -----------------------------------------------------------

PlaybackTransitionLeasePtr VideoPlayerScreenState::tryAcquirePlaybackTransition(PlaybackTransition transition)
{
    // One transition at a time: a caller that gets null must not go on with its operation, as
    // another holds the player.
    if (m_playbackTransition != PlaybackTransition::idle)
        return nullptr;
    // The lease is told apart by its address, so a new object per transition keeps an old holder
    // from passing for the new one.
    m_playbackTransitionLease = std::make_shared<PlaybackTransitionLease>();
    changePlaybackTransition(transition);
    return m_playbackTransitionLease;
}

// Moves the holder of the current lease from switching the source to reloading the media. The
// state does not pass through idle, so those waiting for idle are not woken between the two
// phases. False means the lease is no longer the current one or the phase is a different one.
bool VideoPlayerScreenState::advancePlaybackTransition(const PlaybackTransitionLeasePtr &lease)
{
    if (!lease || lease != m_playbackTransitionLease || m_playbackTransition != PlaybackTransition::switchingSource)
        return false;
    changePlaybackTransition(PlaybackTransition::reloadingMedia);
    return true;
}

// A lease that is null or no longer current is ignored. An operation that was superseded can
// therefore release late without ending the transition of its successor.
void VideoPlayerScreenState::releasePlaybackTransition(const PlaybackTransitionLeasePtr &lease)
{
    if (!lease || lease != m_playbackTransitionLease)
        return;
    m_playbackTransitionLease.reset();
    changePlaybackTransition(PlaybackTransition::idle);
}

// Takes the transition away from its holder. The holder still has its own pointer to the lease, so
// the `superseded` mark reaches it there, and its later release is ignored because the member no
// longer matches.
void VideoPlayerScreenState::forcePlaybackTransitionIdle()
{
    if (m_playbackTransitionLease)
        m_playbackTransitionLease->superseded = true;
    m_playbackTransitionLease.reset();
    changePlaybackTransition(PlaybackTransition::idle);
}

void VideoPlayerScreenState::changePlaybackTransition(PlaybackTransition transition)
{
    // Nothing to announce when the state stays the same, for example when a fresh start forces
    // idle on an idle screen.
    if (transition == m_playbackTransition)
        return;
    m_playbackTransition = transition;
    if (transition == PlaybackTransition::idle) {
        // The promise leaves the member before it is completed. A waiter resumed by it may begin
        // another transition at once, which then makes a promise of its own instead of finding the
        // spent one.
        if (std::shared_ptr<Promise<void>> idle = std::move(m_playbackTransitionIdleCompleter))
            idle->setValue();
    } else if (!m_playbackTransitionIdleCompleter) {
        // Made on leaving idle and kept through later busy phases, so a waiter from the first
        // phase is woken by the final return to idle.
        m_playbackTransitionIdleCompleter = std::make_shared<Promise<void>>();
    }
}

QCoro::Task<void> VideoPlayerScreenState::waitForPlaybackTransitionIdle()
{
    const std::shared_ptr<const bool> alive = liveness();
    // A loop, because another transition may have begun by the time the waiter resumes. The
    // liveness flag is tested first, since after the wait the members may no longer exist.
    while (*alive && isMounted() && m_playbackTransition != PlaybackTransition::idle) {
        if (!m_playbackTransitionIdleCompleter)
            m_playbackTransitionIdleCompleter = std::make_shared<Promise<void>>();
        // A local copy of the future is awaited, as the member holding its promise is emptied when
        // the transition ends.
        const SharedFuture<void> idle = m_playbackTransitionIdleCompleter->future();
        co_await idle;
    }
}

// ---- the committed session -------------------------------------------------

void VideoPlayerScreenState::commitPlaybackSession(PlaybackSession session)
{
    const PlaybackInitializationResult &result = session.context.result;
    // The result's own index and audio stream are stored, since the resolver may have settled on
    // others than were asked for. A later resolve then starts from what is really in use.
    m_effectiveSelectedMediaIndex = result.selectedMediaIndex;
    m_selectedAudioStreamId = result.activeAudioStreamId;
    m_selectedMediaSourceId = session.selectedMediaSourceId;
    m_selectedQualityPreset = session.qualityPreset;
    // A newly committed session is not parked, so seeks go to the player again instead of to the
    // recovery.
    m_streamRecoveryParked = false;
    // Runs detached so that the start does not wait for the history, and a failure is logged at
    // debug level without stopping playback. Offline results are not recorded.
    if (!result.isOffline && m_env.app)
        runDetached(m_env.app->localPlaybackHistory().recordPlayback(session.context.metadata),
                    QStringLiteral("Recording the local playback failed"), LogLevel::debug);
    // Moved last, because `result` refers into `session` and the recording reads its metadata.
    m_playbackSession = std::move(session);
}

// Replaces the stored session by a copy with the new selection and returns that copy, so the
// caller continues with the same session the screen holds.
PlaybackSession VideoPlayerScreenState::updatePlaybackSessionSubtitleSelection(const PlaybackSession &session,
                                                                               PlaybackSubtitleSelection selection)
{
    m_playbackSession = session.withSubtitleSelection(std::move(selection));
    return *m_playbackSession;
}

// ---- the first start -------------------------------------------------------

QCoro::Task<void> VideoPlayerScreenState::startPlayback()
{
    const std::shared_ptr<Player> player = m_player;
    if (!isMounted() || !player)
        co_return;
    // The flag outlives the screen. After a co_await it has to be checked before any member is
    // touched, as the screen may have been destroyed during the wait.
    const std::shared_ptr<const bool> alive = liveness();
    const PlaybackAttempt attempt = beginPlaybackAttempt(player);
    // Cleared after the attempt begins and before anything is opened, so the outcome of an earlier
    // start is not taken for this one's.
    m_hasFirstFrame = false;
    m_playbackStartFailed = false;
    disarmHttp503Watchdog();
    // Live TV branches off before the context is looked at, so it needs no prepared playback
    // context.
    if (isLiveTv()) {
        co_await startLivePlayback(attempt);
        co_return;
    }
    const i18n::Translations &texts = *m_env.app->texts().current();
    // Tells a failed start from a later error: the open reports through a callback below whether
    // the media became available, and the handlers at the end mark the start as failed only if it
    // did not.
    bool mediaAvailable = false;
    try {
        std::optional<PlaybackContext> resolved;
        if (m_args.isOffline) {
            PlaybackSourceResolver resolver(sourceDependencies());
            PlaybackInitializationOptions options{.item = m_currentMetadata,
                                                  .selectedMediaIndex = m_effectiveSelectedMediaIndex,
                                                  .selectedMediaSourceId = m_selectedMediaSourceId,
                                                  .qualityPreset = enumName(m_selectedQualityPreset),
                                                  .selectedAudioStreamId = m_selectedAudioStreamId,
                                                  .sessionIdentifier = m_playbackSessionIdentifier,
                                                  .transcodeSessionId = m_playbackTranscodeSessionId};
            resolved = co_await resolver.resolve(std::move(options), true);
            if (!*alive)
                co_return;
            if (resolved->result.videoUrl.isEmpty())
                throw PlaybackException(texts.messages()->fileInfoNotAvailable(), PlaybackFailureReason::unknown);
        } else {
            if (!m_playbackContextFuture)
                throw PlaybackException(texts.messages()->playbackDataNotPrepared(), PlaybackFailureReason::unknown);
            // Copied out of the member, so the wait keeps its future even if the screen replaces
            // m_playbackContextFuture meanwhile.
            const SharedFuture<PlaybackContext> pending = *m_playbackContextFuture;
            resolved = co_await pending;
            // The player may have been exchanged while the context was being prepared; this start
            // then ends silently.
            if (!*alive || !isMounted() || m_player != player)
                co_return;
            // The message appears only if a quality other than the original was chosen. With the
            // original chosen, no transcode was requested, so there is nothing to tell the user.
            if (resolved->result.transcodeFallbackReason && m_selectedQualityPreset != TranscodeQualityPreset::original)
                showMessage(texts.videoControls()->transcodeUnavailableFallback(), true);
        }
        const PlaybackContext &context = *resolved;

        const PlaybackSubtitleSelection selection = co_await resolveSubtitleSelectionForOpen(
                m_currentMetadata, std::nullopt, std::nullopt, std::nullopt, context.result);
        if (!attempt.isCurrent())
            co_return;
        // Committed before the request is built, because the request copies *m_playbackSession and
        // its callbacks read the screen's current selection.
        commitPlaybackSession(
                PlaybackSession::fromContext(context, m_selectedMediaSourceId, m_selectedQualityPreset, selection));
        const std::shared_ptr<SettingsService> settings = co_await m_env.app->preferences().settings();
        if (!attempt.isCurrent())
            co_return;

        auto audioFocusRequested = std::make_shared<bool>(false);
        // Shared between two callbacks: beforePrime writes the position and startPosition reads
        // it. A value copied into the request now would still be empty, as the position is
        // resolved during the open.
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
            return m_env.app ? m_env.app->userProfileProvider().profileSettings() : std::nullopt;
        };
        request.headers = context.streamHeaders;
        // The attempt is captured by value, so the open can ask at any time, even after the screen
        // is gone.
        request.isCurrent = [attempt] { return attempt.isCurrent(); };
        request.isOffline = isOfflinePlayback();
        request.item = m_currentMetadata;
        request.client = [this] { return m_plexClient ? std::shared_ptr<MediaServerClient>(m_plexClient) : nullptr; };
        request.isTranscoding = [this] { return isTranscoding(); };
        // Evaluated when asked, so a pause pressed during the open counts. With an intent to play,
        // wtOwnsStart true gives false and wtOwnsStart false gives true.
        request.playDecision = [this](bool wtOwnsStart) { return !wtOwnsStart && m_playbackIntentPlaying; };
        request.result = context.result;
        request.startPosition = [resumePosition] { return *resumePosition; };
        request.session = *m_playbackSession;
        request.settings = settings.get();
        request.selection = selection;
        request.wtOwnsStart = [this] { return watchTogetherOwnsPlaybackStart(); };
        request.beforePrime = [this, attempt, resumePosition, audioFocusRequested, player]() -> QCoro::Task<bool> {
            if (!*audioFocusRequested)
                *audioFocusRequested = true;
            // A stale attempt stops before the resume position is resolved.
            if (!attempt.isCurrent())
                co_return false;
            const std::shared_ptr<const bool> alive = liveness();
            *resumePosition = co_await resolveOpenResumePosition(isOfflinePlayback(), m_currentMetadata, std::nullopt);
            // The flag comes first in the condition: if it is false, neither the mount state nor
            // m_player may be read.
            co_return *alive &&isMounted() && m_player == player;
        };
        request.beforeTrackSetup = [this, attempt, player]() -> QCoro::Task<bool> {
            if (isMounted()) {
                std::shared_ptr<MediaServerClient> client = getMediaServerClient();
                // The cast leaves m_plexClient null for any other kind of client, and
                // request.client then returns null as well.
                m_plexClient = std::dynamic_pointer_cast<PlexClient>(client);
                resetScrubPreviewForNewItem(client, currentMediaInfo(), m_currentMetadata);
            }
            const std::shared_ptr<const bool> alive = liveness();
            // The filter and picture-in-picture set-up is finished before shader services are
            // made. The attempt is checked again in between, so none are created for a player that
            // has been replaced.
            co_await initVideoFilterAndPip();
            if (!*alive)
                co_return false;
            if (attempt.isCurrent() && m_player == player)
                co_await createShaderServicesFor(player);
            co_return *alive &&attempt.isCurrent();
        };
        // Offline playback does not join a session. Online, the argument is true only if both
        // hold: a session owning the start without a frame rate hold passes false.
        request.afterOpen = [this](bool, bool frameRateHold, bool wtOwnsStart) -> QCoro::Task<bool> {
            if (!isOfflinePlayback())
                attachToWatchTogetherAfterOpen(wtOwnsStart && frameRateHold);
            co_return true;
        };
        request.wtStartupHold = [this] { return watchTogetherStartupHold(); };
        // The liveness flag is captured by value and tested before the local is written through
        // its reference.
        request.onMediaAvailabilityChanged = [&mediaAvailable, alive](bool available) {
            if (*alive)
                mediaAvailable = available;
        };
        const std::optional<ResolvedMediaOpenResult> opened = co_await openResolvedMedia(std::move(request));
        if (!*alive || !opened)
            co_return;
        // Reached once the open has returned a result; completing the hold lets those who took it
        // earlier go on.
        completeWatchTogetherStartupHold();
    } catch (...) {
        // Kept so that it can be rethrown below to sort playback errors from all others, and so
        // that both branches can log its text.
        const std::exception_ptr error = std::current_exception();
        if (!*alive)
            co_return;
        const PlaybackException *playback = nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const PlaybackException &e) {
            playback = &e;
            appLogger(lcVideoPlayer()).warning(QStringLiteral("Playback initialization failed"), errorText(error));
            // A superseded attempt still logs its error but leaves the flags and messages to the
            // attempt that replaced it.
            if (attempt.isCurrent() && isMounted()) {
                if (!mediaAvailable)
                    m_playbackStartFailed = true;
                // Set on failure too, so the screen does not stay in its not-ready state behind
                // the error message.
                m_videoReady.setValue(true);
                showMessage(e.message(), true);
            }
        } catch (...) {
            // Errors that are not a PlaybackException carry no text meant for the user, so the
            // message wraps a description of the error in a translated sentence. The flags are
            // handled as in the branch above.
            appLogger(lcVideoPlayer()).error(QStringLiteral("Failed to start playback"), errorText(error));
            if (attempt.isCurrent() && isMounted()) {
                if (!mediaAvailable)
                    m_playbackStartFailed = true;
                m_videoReady.setValue(true);
                showMessage(texts.messages()->errorLoading({.error = describeError(error).text}), true);
            }
        }
        Q_UNUSED(playback);
    }
}

} // namespace zorvan
