// Reopening media on the player the screen already has: another item,
// another source of the same item or the same source again, under the
// screen's transition lease and a playback attempt. Every wait is followed by
// a check that this reload is still the current one; a reload that fails
// before the new media opened puts the previous item back.

#include "app/screens/video_player/playback_error_rules.h"
#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_errors.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/plex/plex_client.h"
#include "app/services/profiles/user_profile_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/track_manager.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/providers/watch_together_provider.h"

#include <QScopeGuard>

namespace zorvan {

namespace {

// A track of one source means nothing for another: the carried copy keeps
// what describes it and drops what identifies it.
AudioTrack carriedAudioTrack(const AudioTrack &track)
{
    AudioTrack carried = track;
    carried.id = QStringLiteral("carried");
    carried.bitrate.reset();
    carried.isForced = false;
    return carried;
}

} // namespace

QCoro::Task<MediaReloadOutcome> VideoPlayerSession::reloadMediaInPlace(MediaReloadRequest request)
{
    if (m_screen.isLiveTv()) {
        m_screen.episodes()->clearEpisodeLoadingFlags();
        co_return MediaReloadOutcome::rejected;
    }
    if (!m_screen.isOpen())
        co_return MediaReloadOutcome::rejected;
    if (!m_screen.sharedPlayer()) {
        m_screen.episodes()->clearEpisodeLoadingFlags();
        co_return MediaReloadOutcome::rejected;
    }
    PlaybackTransitionLeasePtr lease;
    if (request.transitionLease) {
        if (advancePlaybackTransition(request.transitionLease))
            lease = request.transitionLease;
    } else {
        lease = tryAcquirePlaybackTransition(PlaybackTransition::reloadingMedia);
    }
    if (!lease) {
        m_screen.episodes()->clearEpisodeLoadingFlags();
        co_return MediaReloadOutcome::rejected;
    }

    const LifeGuard::Token alive = m_screen.screenLife().token();
    std::exception_ptr escaped;
    MediaReloadOutcome outcome = MediaReloadOutcome::failed;
    try {
        outcome = co_await runMediaReload(std::move(request), lease);
    } catch (...) {
        escaped = std::current_exception();
    }
    if (alive.alive()) {
        releasePlaybackTransition(lease);
        m_screen.episodes()->clearEpisodeLoadingFlags();
    }
    if (escaped)
        std::rethrow_exception(escaped);
    co_return outcome;
}

QCoro::Task<MediaReloadOutcome> VideoPlayerSession::runMediaReload(MediaReloadRequest request,
                                                                   PlaybackTransitionLeasePtr lease)
{
    Q_UNUSED(lease);
    const bool restoring = std::exchange(m_restoringAfterFailedReload, false);
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    const PlaybackAttempt attempt = beginPlaybackAttempt(player, true);
    const auto isCurrentReload = [this, attempt] {
        return attempt.isCurrent() && !m_playbackStartFailed && !m_screen.exit()->isExiting().value();
    };

    // What is restored when the reload fails before the new media opened.
    const MediaItem previousItem = m_currentMetadata;
    std::optional<VideoPlayerLaunchIdentity> previousIdentity;
    if (m_screen.environment().routeGuard && m_screen.environment().routeGuard->activeState() == &m_screen)
        previousIdentity = m_screen.environment().routeGuard->activeIdentity();
    const bool previousVideoReady = m_screen.playbackServices()->videoReady().value();
    const bool previousHasFirstFrame = m_screen.playbackServices()->hasFirstFrame();
    const bool previousStartFailed = m_playbackStartFailed;
    const PlayerDuration previousPosition = player->currentPosition();
    const std::optional<MediaSourceInfo> previousInfo = m_screen.session()->currentMediaInfo();
    const std::optional<qint64> previousPartId = previousInfo ? previousInfo->partId : std::nullopt;
    const std::optional<QString> previousSourceId = previousInfo ? previousInfo->mediaSourceId : std::nullopt;
    m_playbackStartFailed = false;

    const bool itemChanged = previousItem.globalKey() != request.item.globalKey();
    const TrackSelection shown = player->state().track;
    std::optional<AudioTrack> audioInput;
    std::optional<SubtitlePreference> subtitleInput;
    std::optional<SubtitlePreference> secondaryInput;
    if (request.carryTracks) {
        audioInput = request.preservedAudioTrack ? request.preservedAudioTrack : shown.audio;
        subtitleInput = request.preservedSubtitleTrack ? request.preservedSubtitleTrack
                                                       : SubtitlePreference::trackOrNull(shown.subtitle);
        secondaryInput = request.preservedSecondarySubtitleTrack
                ? request.preservedSecondarySubtitleTrack
                : SubtitlePreference::trackOrNull(shown.secondarySubtitle);
    }
    if (request.preferredSubtitleTrackOverride)
        subtitleInput = request.preferredSubtitleTrackOverride;

    // Preparation.
    const bool wasPlaying = m_screen.transport()->playbackIntentPlaying();
    bool wtOwnsStart = false;
    bool wtAttached = false;
    try {
        if (!m_screen.environment().app)
            throw StateError(QStringLiteral("The player screen has no application context"));
        wtOwnsStart = m_screen.watchTogetherBridge()->watchTogetherOwnsPlaybackStart();
        wtAttached = m_screen.environment().watchTogether && m_screen.environment().watchTogether->isInSession()
                && m_screen.environment().watchTogether->hasAttachedPlayer();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        appLogger(lcVideoPlayer())
                .error(QStringLiteral("Failed to prepare media reload during ") + request.reason, errorText(error));
        if (m_screen.isOpen() && request.showErrorUi && m_screen.environment().app)
            m_screen.showMessage(m_screen.environment().app->texts().current()->messages()->errorLoading(
                                         {.error = userErrorText(error)}),
                                 true);
        m_screen.episodes()->clearEpisodeLoadingFlags();
        co_return MediaReloadOutcome::failed;
    }
    const bool playNow = wasPlaying && !wtOwnsStart && !request.startPaused;
    if (!isCurrentReload())
        co_return MediaReloadOutcome::superseded;

    const int mediaIndex = request.selectedMediaIndex.value_or(m_effectiveSelectedMediaIndex);
    const TranscodeQualityPreset preset = request.qualityPreset.value_or(m_selectedQualityPreset);
    std::optional<int> audioStreamId = request.selectedAudioStreamId;
    if (!audioStreamId && request.useCurrentAudioStreamSelection)
        audioStreamId = m_selectedAudioStreamId;
    const VideoPlayerLaunchIdentity identity = VideoPlayerLaunchIdentity::make(
            request.item.globalKey(), mediaIndex, request.selectedMediaSourceId, preset, m_screen.args().isOffline);
    const bool sameSource = !itemChanged && mediaIndex == m_effectiveSelectedMediaIndex
            && (!request.selectedMediaSourceId || request.selectedMediaSourceId == previousSourceId);
    if (!sameSource && audioInput)
        audioInput = carriedAudioTrack(*audioInput);
    m_currentMetadata = request.item;

    // After the main step, on every way out: the player joins the session again.
    const auto reattach = qScopeGuard([this, alive, player, &wtAttached, reason = request.reason] {
        if (!wtAttached || !alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player
            || !m_screen.environment().watchTogether)
            return;
        WatchTogetherProvider &together = *m_screen.environment().watchTogether;
        const std::optional<QString> serverId = m_currentMetadata.serverId();
        if (!together.isInSession() || !serverId || together.hasAttachedPlayer())
            return;
        try {
            together.attachPlayer(
                    {.player = player.get(),
                     .firstFrameReady = m_screen.playbackServices()->videoReady().value(),
                     .title = m_currentMetadata.displayTitle(),
                     .ratingKey = m_currentMetadata.id(),
                     .seekDelegate = [this, alive](std::chrono::milliseconds position) -> QCoro::Task<void> {
                         if (alive.alive())
                             co_await m_screen.mediaControls()->seekPlayback(position);
                     },
                     .serverId = *serverId});
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to reattach Watch Together after ") + reason,
                             errorText(std::current_exception()));
        }
    });
    bool opened = false;
    bool beforeArmRan = false;
    bool openCommandSent = false;
    try {
        if (m_screen.environment().routeGuard)
            m_screen.environment().routeGuard->update(&m_screen, identity);
        m_screen.prompts()->unfocusPlayNextPrompt();
        m_screen.prompts()->setShowPlayNextDialog(false);
        if (m_screen.prompts()->autoPlayTimer())
            m_screen.prompts()->autoPlayTimer()->stop();
        m_screen.playbackServices()->videoReady().setValue(false);
        if (wtAttached)
            m_screen.environment().watchTogether->detachPlayer();

        try {
            co_await player->pause();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to pause before ") + request.reason,
                             errorText(std::current_exception()));
        }
        if (!alive.alive() || !isCurrentReload())
            co_return MediaReloadOutcome::superseded;

        QCoro::Task<void> stopped = m_screen.exit()->sendStoppedProgressOnce();
        const std::optional<PlayerDuration> resume =
                co_await resolveOpenResumePosition(m_screen.args().isOffline, request.item, request.resumePosition);
        if (!alive.alive() || !isCurrentReload())
            co_return MediaReloadOutcome::superseded;
        PlaybackSourceResolver resolver(m_screen.startup()->sourceDependencies());
        co_await stopped;
        if (!alive.alive() || !isCurrentReload())
            co_return MediaReloadOutcome::superseded;

        PlaybackInitializationOptions options{.item = request.item,
                                              .selectedMediaIndex = mediaIndex,
                                              .selectedMediaSourceId = request.selectedMediaSourceId,
                                              .preferredVersionSignature = request.preferredVersionSignature,
                                              .qualityPreset = enumName(preset),
                                              .selectedAudioStreamId = audioStreamId,
                                              .sessionIdentifier = m_playbackSessionIdentifier,
                                              .transcodeSessionId = m_playbackTranscodeSessionId};
        const PlaybackContext context = co_await resolver.resolve(std::move(options), m_screen.args().isOffline);
        if (!alive.alive() || !isCurrentReload())
            co_return MediaReloadOutcome::superseded;

        const PlaybackInitializationResult &result = context.result;
        const std::shared_ptr<MediaServerClient> client = context.client;
        const std::shared_ptr<PlexClient> plexClient = std::dynamic_pointer_cast<PlexClient>(client);
        const i18n::Translations &texts = *m_screen.environment().app->texts().current();
        if (result.videoUrl.isEmpty())
            throw PlaybackException(texts.messages()->noVideoUrl(), PlaybackFailureReason::noPlayableSource);
        const bool playsLocalFile = playbackSourceKindOf(result) == PlaybackSourceKind::localFile;
        std::optional<PlayerDuration> startAt = resume;
        if (playsLocalFile && !m_screen.args().isOffline) {
            startAt = co_await resolveOpenResumePosition(true, request.item, request.resumePosition);
            if (!alive.alive() || !isCurrentReload())
                co_return MediaReloadOutcome::superseded;
        }
        const bool preserveSubtitleIdentity = result.mediaInfo
                && ((previousSourceId && result.mediaInfo->mediaSourceId == previousSourceId)
                    || (previousPartId && result.mediaInfo->partId == previousPartId));
        const PlaybackSubtitleSelection selection = co_await resolveSubtitleSelectionForOpen(
                request.item, audioInput, secondaryInput, subtitleInput, result, preserveSubtitleIdentity);
        if (!alive.alive() || !isCurrentReload())
            co_return MediaReloadOutcome::superseded;
        const PlaybackSession session =
                PlaybackSession::fromContext(context, request.selectedMediaSourceId, preset, selection);
        if (result.transcodeFallbackReason && preset != TranscodeQualityPreset::original)
            m_screen.showMessage(texts.videoControls()->transcodeUnavailableFallback(), true);
        const std::shared_ptr<SettingsService> settings = co_await m_screen.environment().app->preferences().settings();
        if (!alive.alive() || !isCurrentReload())
            co_return MediaReloadOutcome::superseded;
        const bool localFlag = playsLocalFile || m_screen.args().isOffline;

        OpenMediaRequest open;
        open.resetFirstFrame = false;
        open.player = player;
        open.requestAudioFocus = []() -> QCoro::Task<void> { co_return; };
        open.profile = [this]() -> std::optional<MediaServerUserProfile> {
            return m_screen.environment().app ? m_screen.environment().app->userProfileProvider().profileSettings()
                                              : std::nullopt;
        };
        if (!playsLocalFile)
            open.headers = context.streamHeaders;
        open.isCurrent = isCurrentReload;
        open.staleGuard = isCurrentReload;
        open.isOffline = localFlag;
        open.item = request.item;
        open.client = [plexClient] { return std::shared_ptr<MediaServerClient>(plexClient); };
        open.preservedAudioTrack = audioInput;
        open.isTranscoding = [transcoding = result.isTranscoding] { return transcoding; };
        open.playDecision = [playNow](bool) { return playNow; };
        open.result = result;
        open.startPosition = [startAt] { return startAt; };
        open.session = session;
        open.settings = settings.get();
        open.selection = selection;
        open.wtOwnsStart = [wtOwnsStart] { return wtOwnsStart; };
        open.beforeArm = [this, isCurrentReload, &beforeArmRan]() -> QCoro::Task<bool> {
            if (!isCurrentReload())
                co_return false;
            beforeArmRan = true;
            if (std::shared_ptr<PlaybackProgressTracker> tracker =
                        std::move(m_screen.playbackServices()->progressTracker()))
                tracker->stopTracking();
            if (m_screen.environment().app) {
                runDetached(m_screen.environment().app->discordRpc().stopPlayback(),
                            QStringLiteral("Presence stop failed"));
                runDetached(m_screen.environment().app->trackers().stopPlayback(),
                            QStringLiteral("Tracker stop failed"));
            }
            co_return isCurrentReload();
        };
        open.onOpening = [this, &openCommandSent] {
            openCommandSent = true;
            m_screen.playbackServices()->setHasFirstFrame(false);
            m_screen.errors()->disarmHttp503Watchdog();
        };
        open.onOpened = [this, &opened, session] {
            opened = true;
            commitPlaybackSession(session);
        };
        open.afterOpen = [this, itemChanged, previousPartId, client, item = request.item](bool, bool,
                                                                                          bool) -> QCoro::Task<bool> {
            m_screen.prompts()->completionLatch().reset();
            if (itemChanged) {
                m_screen.playbackServices()->resetSpuriousEofRecovery();
            }
            const std::optional<MediaSourceInfo> info = m_screen.session()->currentMediaInfo();
            if (!itemChanged && previousPartId && info && info->partId == previousPartId)
                m_screen.update();
            else
                resetScrubPreviewForNewItem(client, info, item);
            m_screen.episodes()->clearEpisodeLoadingFlags();
            if (itemChanged)
                m_screen.episodes()->showChromeForSwappedItem();
            if (std::shared_ptr<TrackManager> manager = std::move(m_trackManager))
                manager->dispose();
            co_return true;
        };
        const std::optional<ResolvedMediaOpenResult> openResult = co_await openResolvedMedia(std::move(open));
        if (!alive.alive())
            co_return MediaReloadOutcome::superseded;
        if (!openResult || !isCurrentReload())
            co_return MediaReloadOutcome::superseded;

        m_screen.playbackServices()->wirePerItemPlaybackServices(
                client, m_screen.session()->currentMediaInfo(), request.item, result.playMethod,
                result.playSessionId.isEmpty() ? std::nullopt : std::optional<QString>(result.playSessionId));
        if (itemChanged)
            runDetached(m_screen.episodes()->reapplyScopedPlayerPrefsForItemChange(request.item, previousItem),
                        QStringLiteral("Failed to re-apply scoped player settings after item change"));
        m_screen.update([&] {
            m_screen.episodes()->forgetNeighbours();
            m_screen.prompts()->resetPlayNextRetries();
        });
        if (m_screen.environment().playbackState)
            m_screen.environment().playbackState->setCurrentItem(request.item);
        runDetached(m_screen.episodes()->loadAdjacentEpisodesFor(request.item, attempt.generation),
                    QStringLiteral("Could not load adjacent episodes"));
        if (!isCurrentReload())
            co_return MediaReloadOutcome::superseded;
        co_return MediaReloadOutcome::opened;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!alive.alive() || !attempt.isCurrent() || m_playbackStartFailed || m_screen.exit()->isExiting().value())
            co_return MediaReloadOutcome::superseded;
        m_screen.episodes()->setLastPlaybackFailureReason(std::nullopt);
        try {
            std::rethrow_exception(error);
        } catch (const PlaybackException &e) {
            m_screen.episodes()->setLastPlaybackFailureReason(e.reason());
        } catch (...) {
            // Only a playback failure names its reason.
            m_screen.episodes()->setLastPlaybackFailureReason(std::nullopt);
        }
        m_screen.prompts()->completionLatch().reset();
        if (!opened) {
            m_currentMetadata = previousItem;
            if (previousIdentity && m_screen.environment().routeGuard)
                m_screen.environment().routeGuard->update(&m_screen, *previousIdentity);
            m_screen.playbackServices()->videoReady().setValue(previousVideoReady);
            m_screen.playbackServices()->setHasFirstFrame(previousHasFirstFrame);
            m_playbackStartFailed = previousStartFailed;
            if (m_screen.playbackServices()->progressTracker())
                m_screen.playbackServices()->progressTracker()->resumeAfterStoppedReport();
            // The restored item's reports stopped with the arm step: wire them again.
            if (beforeArmRan && m_screen.sharedPlayer() == player) {
                const std::shared_ptr<MediaServerClient> client =
                        m_playbackSession ? m_playbackSession->context.client : nullptr;
                m_screen.playbackServices()->wirePerItemPlaybackServices(
                        client, m_screen.session()->currentMediaInfo(), m_currentMetadata,
                        m_screen.session()->playbackPlayMethod(), m_screen.session()->playbackPlaySessionId());
            }
            if (openCommandSent && !restoring && m_screen.isOpen() && m_screen.sharedPlayer() == player) {
                // The player was given the new item: the restored one opens again where it was.
                runInNextTurn([this, alive, item = previousItem, previousPosition] {
                    if (alive.alive() && m_screen.isOpen())
                        runDetached(reopenRestoredItem(item, previousPosition),
                                    QStringLiteral("Failed to reopen the restored item"));
                });
            } else if (wasPlaying && !openCommandSent && m_screen.isOpen() && m_screen.sharedPlayer() == player) {
                runDetached(m_screen.transport()->playWithPlaybackIntent(player),
                            QStringLiteral("Resume after a failed reload failed"));
            }
        } else if (!m_screen.playbackServices()->progressTracker() && m_screen.sharedPlayer() == player) {
            const std::shared_ptr<MediaServerClient> client =
                    m_playbackSession ? m_playbackSession->context.client : nullptr;
            m_screen.playbackServices()->wirePerItemPlaybackServices(
                    client, m_screen.session()->currentMediaInfo(), m_currentMetadata,
                    m_screen.session()->playbackPlayMethod(), m_screen.session()->playbackPlaySessionId());
        }
        m_screen.update([&] { m_screen.episodes()->endNeighbourLoad(); });
        if (itemChanged)
            m_screen.episodes()->showChromeForSwappedItem();
        appLogger(lcVideoPlayer())
                .error(QStringLiteral("Failed to reload media in-place during ") + request.reason, errorText(error));
        if (m_screen.isOpen() && request.showErrorUi && m_screen.environment().app)
            m_screen.showMessage(m_screen.environment().app->texts().current()->messages()->errorLoading(
                                         {.error = userErrorText(error)}),
                                 true);
        co_return opened ? MediaReloadOutcome::opened : MediaReloadOutcome::failed;
    }
}

QCoro::Task<void> VideoPlayerSession::reopenRestoredItem(MediaItem item, PlayerDuration position)
{
    const LifeGuard::Token alive = m_screen.screenLife().token();
    MediaReloadRequest request{.item = std::move(item),
                               .carryTracks = true,
                               .reason = QStringLiteral("restore after a failed reload"),
                               .resumePosition = position,
                               .showErrorUi = false,
                               .startPaused = !m_screen.transport()->playbackIntentPlaying()};
    m_restoringAfterFailedReload = true;
    const MediaReloadOutcome outcome = co_await reloadMediaInPlace(std::move(request));
    if (!alive.alive())
        co_return;
    m_restoringAfterFailedReload = false; // a reload that never ran leaves it set
    // A restore that fails parks where the item was; it does not restore itself again.
    if (outcome == MediaReloadOutcome::failed)
        m_screen.playbackServices()->parkAfterFailedRecovery(position);
}

} // namespace zorvan
