// What the screen remembers of the user's track choices, and the play, pause
// and toggle commands every caller goes through.

#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/i18n/translation_provider.h"
#include "app/services/app_context.h"
#include "app/services/tracks/track_manager.h"
#include "app/services/tracks/track_matching.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_toast_controller.h"

namespace zorvan {

// ---- track-change memory ---------------------------------------------------

QCoro::Task<void> VideoPlayerScreenState::onAudioTrackChanged(AudioTrack track)
{
    // "auto" and "no" name no concrete track, so an earlier pick stays remembered. With track "2"
    // remembered, choosing "no" still leaves "2" here, while the manager below is told about "no".
    if (track.id != u"auto" && track.id != u"no")
        m_userSelectedAudioTrack = track;
    // The local share keeps the manager alive through the await even if the member is reset
    // meanwhile.
    if (std::shared_ptr<TrackManager> manager = m_trackManager)
        co_await manager->onAudioTrackSelectedByUser(std::move(track));
}

QCoro::Task<void> VideoPlayerScreenState::onSubtitleTrackChanged(SubtitleTrack track, std::optional<int> sourceStreamId)
{
    // Must come before the await: it reads `track`, which is moved away below, and it records the
    // pick without waiting for the manager.
    rememberNativeSubtitleSelection(track, sourceStreamId);
    if (std::shared_ptr<TrackManager> manager = m_trackManager)
        co_await manager->onSubtitleTrackSelectedByUser(std::move(track), sourceStreamId);
}

void VideoPlayerScreenState::onSecondarySubtitleTrackChanged(SubtitleTrack track)
{
    // The secondary slot has no source stream id to offer and does not notify the track manager;
    // the pick is only remembered here.
    rememberNativeSubtitleSelectionForSlot(track, SubtitleSelectionSlot::secondary);
}

void VideoPlayerScreenState::rememberNativeSubtitleSelection(const SubtitleTrack &track,
                                                             std::optional<int> sourceStreamId)
{
    rememberNativeSubtitleSelectionForSlot(track, SubtitleSelectionSlot::primary, sourceStreamId);
}

// Returns a copy of the first sidecar with this stream id, or nothing when the stream has none.
std::optional<PlayerSubtitleSidecar> VideoPlayerScreenState::sidecarForSourceStreamId(const PlaybackSession &session,
                                                                                      int streamId)
{
    for (const PlayerSubtitleSidecar &sidecar : playerSidecarsOf(session.context.result)) {
        if (sidecar.streamId == streamId)
            return sidecar;
    }
    return std::nullopt;
}

// Records a pick for one slot in two places: the user's preference and, when a session exists,
// that session's subtitle selection. The picked track is first traced to a stream of the source,
// by given id, then by the slot's current file, then by matching against the player's tracks.
void VideoPlayerScreenState::rememberNativeSubtitleSelectionForSlot(const SubtitleTrack &track,
                                                                    SubtitleSelectionSlot slot,
                                                                    std::optional<int> sourceStreamId)
{
    const bool primary = slot == SubtitleSelectionSlot::primary;
    std::optional<SubtitlePreference> &preference =
            primary ? m_userSubtitlePreference : m_userSecondarySubtitlePreference;
    if (track.id == u"no") {
        // Off is remembered even without a session, whereas a real track needs one, because its
        // preference is taken from the selection built further down.
        preference = SubtitlePreference::off();
        if (!m_playbackSession)
            return;
        const PlaybackSubtitleSelection current =
                m_playbackSession->subtitleSelection.value_or(PlaybackSubtitleSelection::empty());
        // Starts blank. Turning the primary off therefore drops the secondary from the selection
        // as well, while turning the secondary off carries the four primary fields over and leaves
        // the secondary ones unset.
        PlaybackSubtitleSelection next;
        if (primary) {
            next.track = SubtitleTrack::off();
        } else {
            next.track = current.track;
            next.streamId = current.streamId;
            next.sidecar = current.sidecar;
            next.preference = current.preference;
        }
        updatePlaybackSessionSubtitleSelection(*m_playbackSession, std::move(next));
        setStateIfMounted({});
        return;
    }
    if (!m_playbackSession)
        return;
    const PlaybackSession &session = *m_playbackSession;
    // A copy, so it still holds the old selection once the session has been updated.
    const PlaybackSubtitleSelection current = session.subtitleSelection.value_or(PlaybackSubtitleSelection::empty());
    const QList<MediaSubtitleTrack> streams = session.context.result.mediaInfo
            ? session.context.result.mediaInfo->subtitleTracks
            : QList<MediaSubtitleTrack>();
    std::optional<MediaSubtitleTrack> stream;
    auto byId = [&](int id) -> std::optional<MediaSubtitleTrack> {
        for (const MediaSubtitleTrack &s : streams) {
            if (s.id == id)
                return s;
        }
        return std::nullopt;
    };
    if (sourceStreamId) {
        stream = byId(*sourceStreamId);
    } else if (track.isExternal) {
        // An external track without an id takes the slot's stream only if the files agree. If the
        // slot holds stream 7 from file A, a track from A resolves to 7, and one from B goes on to
        // the matching below.
        const std::optional<int> slotStreamId = primary ? current.streamId : current.secondaryStreamId;
        const std::optional<PlayerSubtitleSidecar> &slotSidecar = primary ? current.sidecar : current.secondarySidecar;
        if (slotStreamId) {
            const std::optional<QString> slotFile = slotSidecar ? slotSidecar->track.uri : std::optional<QString>();
            if (slotFile == track.uri)
                stream = byId(*slotStreamId);
        }
    }
    // Also reached when a given stream id is not among the source's streams. Without a player the
    // stream stays unknown and the pick is built from the track alone.
    if (!stream && m_player) {
        stream = findPlexTrackForMpvSubtitle(track, streams, m_player->state().tracks.subtitle);
    }
    std::optional<PlayerSubtitleSidecar> sidecar;
    if (stream)
        sidecar = sidecarForSourceStreamId(session, stream->id);
    PlaybackSubtitleSelection next = subtitleSelectionForUserPick(current, primary, sidecar, stream, track);
    // The conditional yields a temporary copy whose life the reference extends, so `picked` does
    // not depend on `next`, which is moved from below.
    const SubtitleTrack &picked = primary ? next.track : next.secondaryTrack.value_or(SubtitleTrack{});
    // A pick with an empty id leaves the earlier preference in place, though the session selection
    // is still updated.
    if (!picked.id.isEmpty())
        preference = SubtitlePreference::track(picked);
    updatePlaybackSessionSubtitleSelection(session, std::move(next));
    setStateIfMounted({});
}

// ---- transport -------------------------------------------------------------

QCoro::Task<void> VideoPlayerScreenState::remoteTransport(TransportCommand command, QString source)
{
    // A command from outside the controls is dropped when the screen is unmounted or another route
    // is on top; without a route callback the route counts as current.
    if (!isMounted() || (m_env.isRouteCurrent && !m_env.isRouteCurrent()))
        co_return;
    const std::shared_ptr<Player> player = m_player;
    if (!m_isPlayerInitialized || !player) {
        appLogger(lcVideoPlayer()).debug(source + QStringLiteral(" play/pause ignored: player not ready"));
        co_return;
    }
    if (!canControlPlayback()) {
        appLogger(lcVideoPlayer()).debug(source + QStringLiteral(" play/pause ignored: playback control unavailable"));
        co_return;
    }
    // Taken before the first await: this object may be destroyed while suspended, and the shared
    // flag can still be read then.
    const std::shared_ptr<const bool> alive = liveness();
    try {
        // True for play or toggle on a paused player. Toggle while playing is a pause, and play
        // while playing changes nothing, so neither seeks back.
        const bool resumes = command != TransportCommand::pause && !player->state().playing;
        if (resumes) {
            co_await seekBackForRewind(player);
            // The flag is tested first because isMounted() and m_player belong to this object. A
            // player replaced during the seek must not receive the command.
            if (!*alive || !isMounted() || m_player != player)
                co_return;
        }
        co_await runTransportCommand(command, player);
    } catch (...) {
        // Uses no members, so it also works if the screen went away during the await.
        appLogger(lcVideoPlayer())
                .warning(source + QStringLiteral(" play/pause failed"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> VideoPlayerScreenState::handleControlsTransport(TransportCommand command)
{
    const std::shared_ptr<Player> player = m_player;
    if (!player)
        co_return;
    co_await runTransportCommand(command, player);
}

QCoro::Task<void> VideoPlayerScreenState::runTransportCommand(TransportCommand command, std::shared_ptr<Player> player)
{
    const std::shared_ptr<const bool> alive = liveness();
    switch (command) {
    case TransportCommand::toggle:
        co_await playOrPauseWithPlaybackIntent(player);
        break;
    case TransportCommand::pause:
        co_await pauseWithPlaybackIntent(player);
        break;
    case TransportCommand::play:
        co_await playWithPlaybackIntent(player);
        break;
    }
    // Announces the intent and not the player's state, which may lag behind the command. A command
    // that throws skips this line.
    if (*alive)
        announceTransportCommand(m_playbackIntentPlaying);
}

QCoro::Task<void> VideoPlayerScreenState::playWithPlaybackIntent(std::shared_ptr<Player> player)
{
    m_playbackIntentPlaying = true;
    // Order matters: an interrupted live stream is retried, then a parked recovery is resumed, and
    // a plain play is sent only if neither applies. A retry already in flight is not started
    // twice.
    if (isLiveTv() && isLiveStreamInterrupted()) {
        if (isLiveRetryInFlight())
            co_return;
        co_await retryLiveStream();
        co_return;
    }
    if (m_streamRecoveryParked && m_playbackTransition == PlaybackTransition::idle) {
        co_await retrySpuriousEofRecovery(QStringLiteral("play pressed"));
        co_return;
    }
    co_await player->play();
}

QCoro::Task<void> VideoPlayerScreenState::pauseWithPlaybackIntent(std::shared_ptr<Player> player)
{
    m_playbackIntentPlaying = false;
    co_await player->pause();
}

QCoro::Task<void> VideoPlayerScreenState::playOrPauseWithPlaybackIntent(std::shared_ptr<Player> player)
{
    // With the stream interrupted there is nothing to pause, so toggle acts as play whatever the
    // player reports.
    if (isLiveTv() && isLiveStreamInterrupted()) {
        co_await playWithPlaybackIntent(std::move(player));
        co_return;
    }
    if (m_streamRecoveryParked && m_playbackTransition == PlaybackTransition::idle) {
        m_playbackIntentPlaying = true;
        co_await retrySpuriousEofRecovery(QStringLiteral("play/pause pressed"));
        co_return;
    }
    // Read before the command, which flips the state: a playing player gives intent false, a
    // paused one true.
    m_playbackIntentPlaying = !player->state().playing;
    co_await player->playOrPause();
}

void VideoPlayerScreenState::announceTransportCommand(bool playing)
{
    // The message stands in for the controls, so it is skipped while they are visible.
    if (!isMounted() || m_chromeController->controlsVisible() || !m_env.app)
        return;
    const i18n::Translations &texts = *m_env.app->texts().current();
    m_toastController->showTransport(playing ? icons::playArrow : icons::pause,
                                     playing ? texts.videoControls()->playbackResumed()
                                             : texts.videoControls()->playbackPaused());
}

} // namespace zorvan
