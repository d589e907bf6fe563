// Another version, quality preset, audio or subtitle stream of the playing
// item: a subtitle the player can show itself is switched on the running
// player, a Plex stream choice is told to the server first, and everything
// else reopens the same item in place at the current position.

#include "app/screens/video_player/playback_error_rules.h"
#include "app/screens/video_player/source_switch_rules.h"
#include "app/screens/video_player/video_player_layout.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_transport.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_client.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/track_manager.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// Switches version, preset, audio or subtitle under a single playback transition lease, so a
// switch that cannot get one ends as busy. Live TV accepts a subtitle change alone and hands it to
// the live controller; everything else goes to performPlaybackSourceSwitch. That one tries a lone
// subtitle on the running player through selectSourceSubtitleLocally, then compares targets with
// the current selection, tells a Plex server about streams and reloads the item in place. Nearly
// every await is followed by a check that screen, player and lease are still the same, because
// other playback work can run meanwhile.
QCoro::Task<PlaybackSourceChangeOutcome> VideoPlayerSession::switchPlaybackSource(PlaybackSourceChange change)
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!m_screen.isOpen() || !player)
        co_return PlaybackSourceChangeOutcome::unavailable;
    const bool subtitleAlone =
            change.newSubtitleChoice && !change.newMediaIndex && !change.newPreset && !change.newAudioStreamId;
    // The live path further down dereferences newSubtitleChoice, which this check makes certain to
    // be set.
    if (m_screen.isLiveTv() && !subtitleAlone)
        co_return PlaybackSourceChangeOutcome::unavailable;
    const PlaybackTransitionLeasePtr lease = tryAcquirePlaybackTransition(PlaybackTransition::switchingSource);
    if (!lease)
        co_return PlaybackSourceChangeOutcome::busy;
    // Taken before the first await, since the screen can be gone by the time the coroutine
    // resumes.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // An exception is parked here so the lease is released on the failing path as well, before the
    // caller sees the error.
    std::exception_ptr escaped;
    PlaybackSourceChangeOutcome outcome = PlaybackSourceChangeOutcome::failed;
    try {
        if (m_screen.isLiveTv())
            outcome = co_await m_screen.liveTv()->switchLiveSubtitle(*change.newSubtitleChoice);
        else
            outcome = co_await performPlaybackSourceSwitch(player, change, lease);
    } catch (...) {
        escaped = std::current_exception();
    }
    // Releasing touches the session, so it is skipped once the screen's life has ended.
    if (alive.alive())
        releasePlaybackTransition(lease);
    if (escaped)
        std::rethrow_exception(escaped);
    co_return outcome;
}

QCoro::Task<PlaybackSourceChangeOutcome>
VideoPlayerSession::performPlaybackSourceSwitch(std::shared_ptr<Player> player, PlaybackSourceChange change,
                                                PlaybackTransitionLeasePtr lease)
{
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // The test to repeat after an await: the screen lives and is open, the player is the same
    // object, and the session still holds this very lease for a source switch. The life token
    // comes first because the other terms read members.
    const auto isCurrentSourceSwitch = [this, alive, player, lease] {
        return alive.alive() && m_screen.isOpen() && m_screen.sharedPlayer() == player
                && m_playbackTransitionLease == lease && m_playbackTransition == PlaybackTransition::switchingSource;
    };
    // Used for errors only. It reads the lease's own superseded flag instead of comparing it with
    // the session's current lease, so an error still reaches the user when the session no longer
    // holds the lease but nothing superseded it.
    const auto wasSuperseded = [this, alive, player, lease] {
        return !alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player || lease->superseded;
    };
    // Looks the stream up in the media info current at the time of the call, so after a reload it
    // searches the reopened source. An id that is not listed there leaves the earlier remembered
    // track alone.
    const auto rememberAudio = [this, &change] {
        const std::optional<MediaSourceInfo> info = m_screen.session()->currentMediaInfo();
        if (!change.newAudioStreamId || !info)
            return;
        for (const MediaAudioTrack &track : info->audioTracks) {
            if (track.id == *change.newAudioStreamId) {
                m_userSelectedAudioTrack = PlaybackSubtitleResolver::audioTrackForSource(track);
                return;
            }
        }
    };
    const auto rememberSubtitle = [this, &change] {
        const std::optional<MediaSourceInfo> info = m_screen.session()->currentMediaInfo();
        if (!change.newSubtitleChoice || !info)
            return;
        // A choice that yields no preference keeps the previous one instead of clearing it.
        if (std::optional<SubtitlePreference> preference =
                    sessionPreferenceForSourceSubtitleChoice(*change.newSubtitleChoice, info->subtitleTracks))
            m_userSubtitlePreference = std::move(preference);
    };

    std::shared_ptr<PlexClient> plex;
    if (m_currentMetadata.backend() == MediaBackend::plex && m_currentMetadata.serverId()
        && m_screen.environment().app) {
        try {
            // The cast gives null for a client of another type. That and a failed lookup are
            // tolerated here, because a preset change needs no client; only a changed audio or
            // subtitle stream makes a null client an error below.
            plex = std::dynamic_pointer_cast<PlexClient>(
                    m_screen.environment().app->serverManager().getPlexClient(*m_currentMetadata.serverId()));
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("No Plex client for the source switch"), errorText(std::current_exception()));
        }
    }
    const bool subtitleAlone =
            change.newSubtitleChoice && !change.newMediaIndex && !change.newPreset && !change.newAudioStreamId;

    try {
        if (subtitleAlone) {
            const bool applied =
                    co_await selectSourceSubtitleLocally(player, *change.newSubtitleChoice, isCurrentSourceSwitch);
            // Checked before the result, because the local attempt also returns false when the
            // switch lost its place. Only a false from a switch that is still current may go on to
            // a reopen.
            if (!isCurrentSourceSwitch())
                co_return PlaybackSourceChangeOutcome::superseded;
            if (applied)
                co_return PlaybackSourceChangeOutcome::applied;
        }

        const int mediaIndex = change.newMediaIndex.value_or(m_effectiveSelectedMediaIndex);
        const TranscodeQualityPreset preset = change.newPreset.value_or(m_selectedQualityPreset);
        // Parts the change leaves out fall back to the current selection: with audio stream 7
        // selected, a request for a new preset alone keeps 7 as the target and so does not count
        // as an audio change.
        const std::optional<int> audioStreamId =
                change.newAudioStreamId ? change.newAudioStreamId : m_selectedAudioStreamId;
        const QList<MediaSubtitleTrack> controlTracks = m_screen.layout()->sourceSubtitleTracksForControls();
        const std::optional<PlaybackSourceSubtitleChoice> currentChoice =
                m_screen.layout()->selectedSourceSubtitleChoiceForControls(controlTracks);

        // Stays empty when the requested stream cannot be resolved to a track, which is different
        // from an explicit off.
        std::optional<SubtitlePreference> subtitleOverride;
        if (!change.newSubtitleChoice) {
            // No subtitle was asked for, so the one now selected is handed to the reload, which is
            // told not to carry tracks over by itself.
            if (m_playbackSession && m_playbackSession->subtitleSelection)
                subtitleOverride = SubtitlePreference::trackOrNull(m_playbackSession->subtitleSelection->track);
        } else if (change.newSubtitleChoice->off) {
            subtitleOverride = SubtitlePreference::off();
        } else if (change.newSubtitleChoice->streamId) {
            if (std::optional<SubtitleTrack> track = PlaybackSubtitleResolver::preferredTrackForSource(
                        m_screen.session()->currentMediaInfo(), *change.newSubtitleChoice->streamId))
                subtitleOverride = SubtitlePreference::track(std::move(*track));
        }

        std::optional<QString> mediaSourceId = m_selectedMediaSourceId;
        const QList<MediaVersion> versions = m_screen.session()->availableVersions();
        if (change.newMediaIndex) {
            // If the version list has no id for the new index, the old source id stays; the
            // differing index alone still marks a version change.
            if (std::optional<QString> id = PlaybackSession::mediaSourceIdForIndex(versions, mediaIndex))
                mediaSourceId = std::move(id);
        }
        const SourceSwitchChanges changes = sourceSwitchChanges({.currentMediaIndex = m_effectiveSelectedMediaIndex,
                                                                 .currentMediaSourceId = m_selectedMediaSourceId,
                                                                 .currentPreset = m_selectedQualityPreset,
                                                                 .currentAudioStreamId = m_selectedAudioStreamId,
                                                                 .currentSubtitleChoice = currentChoice,
                                                                 .targetMediaIndex = mediaIndex,
                                                                 .targetMediaSourceId = mediaSourceId,
                                                                 .targetPreset = preset,
                                                                 .targetAudioStreamId = audioStreamId,
                                                                 .requestedSubtitleChoice = change.newSubtitleChoice});
        // Picking what is already playing reopens nothing, yet it is still stored as the user's
        // own choice.
        if (!changes.any()) {
            rememberAudio();
            rememberSubtitle();
            co_return PlaybackSourceChangeOutcome::unchanged;
        }

        if (changes.version) {
            SettingsService *settings = m_screen.settingsOrNull();
            // Saved before the reload, so the preference is written even if the reopening then
            // fails.
            if (settings)
                co_await saveMediaVersionPreferenceFor(*settings, m_currentMetadata, mediaIndex, versions);
            if (!isCurrentSourceSwitch())
                co_return PlaybackSourceChangeOutcome::superseded;
        }

        if (m_currentMetadata.backend() == MediaBackend::plex && (changes.audio || changes.subtitle)) {
            const std::optional<MediaSourceInfo> info = m_screen.session()->currentMediaInfo();
            const i18n::Translations &texts = *m_screen.environment().app->texts().current();
            // The stream choice is stored against a media part, so without a client or a part id
            // the switch ends in the handler below before any reload starts.
            if (!plex || !info || !info->partId)
                throw PlaybackException(texts.messages()->streamSelectionUnavailable(),
                                        PlaybackFailureReason::invalidPlaybackData);
            // An unchanged audio stream is left empty so that only real changes are sent.
            std::optional<int> audio = changes.audio ? audioStreamId : std::nullopt;
            std::optional<int> subtitle;
            // A subtitle change is reported only when a choice was requested, so the dereference
            // holds. Off is sent as 0, while a choice of stream 12 is sent as 12.
            if (changes.subtitle)
                subtitle = change.newSubtitleChoice->off ? 0 : change.newSubtitleChoice->streamId.value_or(0);
            const bool selected = co_await plex->playback().selectStreams(*info->partId, audio, subtitle);
            if (!selected)
                throw PlaybackException(texts.messages()->streamSelectionFailed(), PlaybackFailureReason::unknown);
            if (!isCurrentSourceSwitch())
                co_return PlaybackSourceChangeOutcome::superseded;
        }

        // The position is read after the awaits above, so playback that ran on during them is not
        // repeated.
        MediaItem reopened = m_currentMetadata.copyWith({.viewOffsetMs = player->currentPosition().count()});
        // The remembered audio id belongs to the old version's streams. With 7 remembered, a move
        // from version 0 to 1 passes no id unless the change names one, while a preset change
        // passes 7.
        const std::optional<int> reopenAudio = changes.version ? change.newAudioStreamId : audioStreamId;
        MediaReloadRequest request{.item = std::move(reopened),
                                   .carryTracks = false,
                                   .reason = QStringLiteral("source switch"),
                                   .preferredSubtitleTrackOverride = subtitleOverride,
                                   .qualityPreset = preset,
                                   .resumePosition = player->currentPosition(),
                                   .selectedAudioStreamId = reopenAudio,
                                   .selectedMediaIndex = mediaIndex,
                                   .selectedMediaSourceId = mediaSourceId,
                                   .transitionLease = lease,
                                   .useCurrentAudioStreamSelection = !changes.version};
        // The request carries the lease already held, which ties the reload to this transition.
        const MediaReloadOutcome outcome = co_await reloadMediaInPlace(std::move(request));
        // Must precede the remember calls, which use the screen. The outcome itself reports a
        // superseded reload, so the full check is not repeated.
        if (!alive.alive())
            co_return PlaybackSourceChangeOutcome::superseded;
        switch (outcome) {
        case MediaReloadOutcome::rejected:
            co_return PlaybackSourceChangeOutcome::busy;
        case MediaReloadOutcome::superseded:
            co_return PlaybackSourceChangeOutcome::superseded;
        case MediaReloadOutcome::opened:
            rememberAudio();
            rememberSubtitle();
            co_return PlaybackSourceChangeOutcome::applied;
        case MediaReloadOutcome::failed:
            break;
        }
        co_return PlaybackSourceChangeOutcome::failed;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A switch overtaken by something newer ends quietly, without an error message over the
        // new playback.
        if (wasSuperseded())
            co_return PlaybackSourceChangeOutcome::superseded;
        if (m_screen.isOpen() && m_screen.environment().app)
            m_screen.showMessage(m_screen.environment().app->texts().current()->messages()->errorLoading(
                                         {.error = userErrorText(error)}),
                                 true);
        co_return PlaybackSourceChangeOutcome::failed;
    }
}

// Returns true only when the running player took the choice. False means either that a reopen is
// needed or that the switch is no longer current, and the caller has to tell the two apart.
QCoro::Task<bool> VideoPlayerSession::selectSourceSubtitleLocally(std::shared_ptr<Player> player,
                                                                  PlaybackSourceSubtitleChoice choice,
                                                                  std::function<bool()> isCurrent)
{
    const std::optional<PlaybackSubtitleSelection> selection =
            m_playbackSession ? m_playbackSession->subtitleSelection : std::nullopt;
    const std::optional<int> currentIndex = selection ? selection->streamId : std::nullopt;
    const std::optional<MediaSourceInfo> info = m_screen.session()->currentMediaInfo();
    const QList<MediaSubtitleTrack> sourceTracks = info ? info->subtitleTracks : QList<MediaSubtitleTrack>{};
    const bool transcoding = m_screen.isTranscoding();
    const bool currentHasSidecar = m_playbackSession && currentIndex
            && m_screen.transport()->sidecarForSourceStreamId(*m_playbackSession, *currentIndex);
    const bool usable = sourceSubtitleUsableLocally(sourceTracks, choice.streamId,
                                                    m_currentMetadata.backend() == MediaBackend::plex);
    // Decided before the player is touched, so a refusal leaves its tracks as they were.
    if (localSubtitleSwitchNeedsReopen({.transcoding = transcoding,
                                        .currentStreamId = currentIndex,
                                        .currentHasSidecar = currentHasSidecar,
                                        .requestsOff = choice.off,
                                        .requestedUsableLocally = usable}))
        co_return false;

    const LifeGuard::Token alive = m_screen.screenLife().token();
    if (choice.off) {
        const SubtitleTrack off{.id = QStringLiteral("no"), .title = QStringLiteral("Off")};
        // Off clears the secondary subtitle as well as the primary one, and the transport is told
        // of each only after the player has finished that step.
        co_await player->selectSecondarySubtitleTrack(off);
        if (!alive.alive() || !isCurrent())
            co_return false;
        m_screen.transport()->onSecondarySubtitleTrackChanged(off);
        co_await player->selectSubtitleTrack(off);
        if (!alive.alive() || !isCurrent())
            co_return false;
        co_await m_screen.transport()->onSubtitleTrackChanged(off);
        co_return true;
    }
    if (!choice.streamId)
        co_return false;
    // The iterator stays valid across the awaits below because the list is a constant local of
    // this coroutine.
    const auto requested = std::find_if(sourceTracks.begin(), sourceTracks.end(),
                                        [&](const MediaSubtitleTrack &t) { return t.id == *choice.streamId; });
    if (requested == sourceTracks.end())
        co_return false;
    std::optional<PlayerSubtitleSidecar> sidecar;
    if (m_playbackSession)
        sidecar = m_screen.transport()->sidecarForSourceStreamId(*m_playbackSession, *choice.streamId);
    // Also finds streams that did not count as usable locally: in direct play an embedded subtitle
    // can match one of the player's own tracks.
    const std::optional<SubtitleTrack> nativeTrack =
            PlaybackSubtitleResolver::nativeTrackForSource({.streams = sourceTracks,
                                                            .sessionPrimaryStreamId = currentIndex,
                                                            .sidecarIsContainer = sidecar && !sidecar->external,
                                                            .hasSidecar = sidecar.has_value(),
                                                            .playerTracks = player->state().tracks.subtitle,
                                                            .currentSubtitle = player->state().track.subtitle,
                                                            .requested = *requested});
    if (nativeTrack) {
        co_await player->selectSubtitleTrack(*nativeTrack);
        if (!alive.alive() || !isCurrent())
            co_return false;
        // The source stream id goes along with the player's track, as the two are numbered
        // separately.
        co_await m_screen.transport()->onSubtitleTrackChanged(*nativeTrack, *choice.streamId);
        co_return true;
    }
    if (transcoding && sidecar && m_trackManager) {
        // The player has no track for it yet: the track manager selects it once the list is ready.
        const SubtitleTrack track = PlaybackSubtitleResolver::subtitleTrackForSource(*requested, sidecar);
        // A local owner keeps this manager alive over the await, even if the session replaces its
        // own.
        const std::shared_ptr<TrackManager> manager = m_trackManager;
        manager->setSubtitlePreference(SubtitlePreference::track(track));
        co_await m_screen.transport()->onSubtitleTrackChanged(track, *choice.streamId);
        if (!alive.alive() || !isCurrent())
            co_return false;
        // Comes last, so the preference set above is in place when the selection is applied.
        manager->applyTrackSelectionWhenReady();
        co_return true;
    }
    co_return false;
}

} // namespace zorvan
