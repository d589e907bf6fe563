// What the screen remembers of the user's track choices, and the play, pause
// and toggle commands every caller goes through.

#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/services/tracks/track_manager.h"
#include "app/services/tracks/track_matching.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_toast_controller.h"

namespace zorvan {

// Turns track picks into the session's remembered selection, and button or remote commands into
// player calls. A subtitle pick is matched to one of the server's streams, merged with the current
// selection and written back to the playback session. Commands meet in runTransportCommand, which
// picks one of three intent methods; these set m_playbackIntentPlaying before they wait, and may
// restart a broken stream instead of calling the player. The announcement afterwards is made from
// that intent.
VideoPlayerTransport::VideoPlayerTransport(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen) {}

VideoPlayerTransport::~VideoPlayerTransport() = default;

// ---- track-change memory ---------------------------------------------------

QCoro::Task<void> VideoPlayerTransport::onAudioTrackChanged(AudioTrack track)
{
    // "auto" and "no" are mpv's selectors and not real tracks, so they don't replace the
    // remembered audio track. The track manager is told about them all the same.
    if (track.id != u"auto" && track.id != u"no")
        m_screen.session()->rememberUserAudioTrack(track);
    if (std::shared_ptr<TrackManager> manager = m_screen.session()->trackManager())
        co_await manager->onAudioTrackSelectedByUser(std::move(track));
}

QCoro::Task<void> VideoPlayerTransport::onSubtitleTrackChanged(SubtitleTrack track, std::optional<int> sourceStreamId)
{
    // Remembered before the wait, so the session already holds the pick while the manager is
    // working, and also when there is no manager.
    rememberNativeSubtitleSelection(track, sourceStreamId);
    if (std::shared_ptr<TrackManager> manager = m_screen.session()->trackManager())
        co_await manager->onSubtitleTrackSelectedByUser(std::move(track), sourceStreamId);
}

void VideoPlayerTransport::onSecondarySubtitleTrackChanged(SubtitleTrack track)
{
    // Without a source stream id the stream has to be found by the track's file or by matching;
    // the track manager isn't involved for this slot.
    rememberNativeSubtitleSelectionForSlot(track, SubtitleSelectionSlot::secondary);
}

void VideoPlayerTransport::rememberNativeSubtitleSelection(const SubtitleTrack &track,
                                                           std::optional<int> sourceStreamId)
{
    rememberNativeSubtitleSelectionForSlot(track, SubtitleSelectionSlot::primary, sourceStreamId);
}

std::optional<PlayerSubtitleSidecar> VideoPlayerTransport::sidecarForSourceStreamId(const PlaybackSession &session,
                                                                                    int streamId)
{
    for (const PlayerSubtitleSidecar &sidecar : playerSidecarsOf(session.context.result)) {
        if (sidecar.streamId == streamId)
            return sidecar;
    }
    return std::nullopt;
}

void VideoPlayerTransport::rememberNativeSubtitleSelectionForSlot(const SubtitleTrack &track,
                                                                  SubtitleSelectionSlot slot,
                                                                  std::optional<int> sourceStreamId)
{
    const bool primary = slot == SubtitleSelectionSlot::primary;
    if (track.id == u"no") {
        // Off is remembered even with no playback session; only the session's own selection needs
        // one.
        m_screen.session()->rememberSubtitlePreference(slot, SubtitlePreference::off());
        if (!m_screen.session()->playbackSession())
            return;
        const PlaybackSubtitleSelection current =
                m_screen.session()->playbackSession()->subtitleSelection.value_or(PlaybackSubtitleSelection::empty());
        PlaybackSubtitleSelection next;
        // Turning the primary off starts from an empty selection, so a secondary subtitle goes
        // with it. Turning the secondary off copies the four primary fields and leaves the
        // secondary ones empty.
        if (primary) {
            next.track = SubtitleTrack::off();
        } else {
            next.track = current.track;
            next.streamId = current.streamId;
            next.sidecar = current.sidecar;
            next.preference = current.preference;
        }
        m_screen.session()->updatePlaybackSessionSubtitleSelection(*m_screen.session()->playbackSession(),
                                                                   std::move(next));
        m_screen.updateIfOpen({});
        return;
    }
    if (!m_screen.session()->playbackSession())
        return;
    // A reference to the session's own object, whereas the current selection is a copy. Nothing
    // may read the reference after the update at the end, which can replace what it refers to.
    const PlaybackSession &session = *m_screen.session()->playbackSession();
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
    // The stream is sought in order of certainty: the given id, then the slot's present stream if
    // an external track has the same file, then a match against the player's track list. A given
    // id that isn't among the streams skips the second step and goes to the match.
    if (sourceStreamId) {
        stream = byId(*sourceStreamId);
    } else if (track.isExternal) {
        const std::optional<int> slotStreamId = primary ? current.streamId : current.secondaryStreamId;
        const std::optional<PlayerSubtitleSidecar> &slotSidecar = primary ? current.sidecar : current.secondarySidecar;
        if (slotStreamId) {
            // Without a sidecar this stays empty and so can't equal a track that has a file.
            const std::optional<QString> slotFile = slotSidecar ? slotSidecar->track.uri : std::optional<QString>();
            if (slotFile == track.uri)
                stream = byId(*slotStreamId);
        }
    }
    // With no player there is no track list to match against; the pick then goes on without a
    // stream, and without a sidecar too.
    if (!stream && m_screen.sharedPlayer()) {
        stream = findPlexTrackForMpvSubtitle(track, streams, m_screen.sharedPlayer()->state().tracks.subtitle);
    }
    std::optional<PlayerSubtitleSidecar> sidecar;
    if (stream)
        sidecar = sidecarForSourceStreamId(session, stream->id);
    PlaybackSubtitleSelection next = subtitleSelectionForUserPick(current, primary, sidecar, stream, track);
    // The preference is taken from the merged selection, not from the track passed in. An empty id
    // means the slot ended up with no track, and the earlier preference stays.
    const SubtitleTrack &picked = primary ? next.track : next.secondaryTrack.value_or(SubtitleTrack{});
    if (!picked.id.isEmpty())
        m_screen.session()->rememberSubtitlePreference(slot, SubtitlePreference::track(picked));
    m_screen.session()->updatePlaybackSessionSubtitleSelection(session, std::move(next));
    m_screen.updateIfOpen({});
}

// ---- transport -------------------------------------------------------------

QCoro::Task<void> VideoPlayerTransport::remoteTransport(TransportCommand command, QString source)
{
    // A missing isRouteCurrent counts as current; if it is set, a screen covered by another route
    // ignores remote commands.
    if (!m_screen.isOpen() || (m_screen.environment().isRouteCurrent && !m_screen.environment().isRouteCurrent()))
        co_return;
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!m_screen.startup()->isPlayerInitialized() || !player) {
        appLogger(lcVideoPlayer()).debug(source + QStringLiteral(" play/pause ignored: player not ready"));
        co_return;
    }
    if (!m_screen.watchTogetherBridge()->canControlPlayback()) {
        appLogger(lcVideoPlayer()).debug(source + QStringLiteral(" play/pause ignored: playback control unavailable"));
        co_return;
    }
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        // True for play or toggle on a paused player. Play on one already playing gives false, so
        // it isn't moved back needlessly.
        const bool resumes = command != TransportCommand::pause && !player->state().playing;
        if (resumes) {
            co_await m_screen.mediaControls()->seekBackForRewind(player);
            // The rewind waits, and meanwhile the screen may close or a retry may bring in another
            // player; the command must not reach the old one.
            if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
                co_return;
        }
        co_await runTransportCommand(command, player);
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(source + QStringLiteral(" play/pause failed"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> VideoPlayerTransport::handleControlsTransport(TransportCommand command)
{
    // The on-screen controls skip the remote's checks and its rewind, and a failure goes to the
    // caller instead of the log.
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player)
        co_return;
    co_await runTransportCommand(command, player);
}

QCoro::Task<void> VideoPlayerTransport::runTransportCommand(TransportCommand command, std::shared_ptr<Player> player)
{
    const LifeGuard::Token alive = m_screen.screenLife().token();
    switch (command) {
    case TransportCommand::toggle:
        co_await alive.guard(playOrPauseWithPlaybackIntent(player));
        break;
    case TransportCommand::pause:
        co_await alive.guard(pauseWithPlaybackIntent(player));
        break;
    case TransportCommand::play:
        co_await alive.guard(playWithPlaybackIntent(player));
        break;
    }
    // Announces the intent rather than the command, because a toggle's direction is decided only
    // inside the call. The guards above protect this member access.
    announceTransportCommand(m_playbackIntentPlaying);
}

QCoro::Task<void> VideoPlayerTransport::playWithPlaybackIntent(std::shared_ptr<Player> player)
{
    m_playbackIntentPlaying = true;
    if (m_screen.isLiveTv() && m_screen.liveTv()->isLiveStreamInterrupted()) {
        // A retry already under way isn't started twice; the press still counts, since the intent
        // was set first.
        if (m_screen.liveTv()->isLiveRetryInFlight())
            co_return;
        co_await m_screen.screenLife().guard(m_screen.liveTv()->retryLiveStream());
        co_return;
    }
    // A parked recovery is resumed in place of a plain play, but only while no playback transition
    // is running.
    if (m_screen.playbackServices()->streamRecoveryParked()
        && m_screen.session()->playbackTransition() == PlaybackTransition::idle) {
        co_await m_screen.screenLife().guard(
                m_screen.playbackServices()->retrySpuriousEofRecovery(QStringLiteral("play pressed")));
        co_return;
    }
    co_await player->play();
}

QCoro::Task<void> VideoPlayerTransport::pauseWithPlaybackIntent(std::shared_ptr<Player> player)
{
    // Set before the wait, so code that runs while the pause is pending already sees the wish to
    // stay paused.
    m_playbackIntentPlaying = false;
    co_await player->pause();
}

QCoro::Task<void> VideoPlayerTransport::playOrPauseWithPlaybackIntent(std::shared_ptr<Player> player)
{
    // On an interrupted live stream a toggle always means play, whatever the player reports; the
    // same holds for a parked recovery below.
    if (m_screen.isLiveTv() && m_screen.liveTv()->isLiveStreamInterrupted()) {
        co_await m_screen.screenLife().guard(playWithPlaybackIntent(std::move(player)));
        co_return;
    }
    if (m_screen.playbackServices()->streamRecoveryParked()
        && m_screen.session()->playbackTransition() == PlaybackTransition::idle) {
        m_playbackIntentPlaying = true;
        co_await m_screen.playbackServices()->retrySpuriousEofRecovery(QStringLiteral("play/pause pressed"));
        co_return;
    }
    // Read before the player is asked, since its state flips afterwards: a playing player gives
    // the intent false.
    m_playbackIntentPlaying = !player->state().playing;
    co_await player->playOrPause();
}

void VideoPlayerTransport::announceTransportCommand(bool playing)
{
    // No toast while the controls are visible, and none without an application context, which
    // supplies the texts.
    if (!m_screen.isOpen() || m_screen.chromeController()->controlsVisible() || !m_screen.environment().app)
        return;
    const i18n::Translations &texts = *m_screen.environment().app->texts().current();
    m_screen.toastController()->showTransport(playing ? icons::playArrow : icons::pause,
                                              playing ? texts.videoControls()->playbackResumed()
                                                      : texts.videoControls()->playbackPaused());
}

} // namespace zorvan
