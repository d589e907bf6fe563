// What the player view hands the controls on every rebuild, the size of the
// video area told to the video surface once per frame, and the source
// subtitles the controls and the remote offer.

#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/mpv/player_native.h"
#include "app/mpv/video_state.h"
#include "app/services/app_context.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/source_subtitle_tracks.h"

#include <QSet>

#include <cmath>

namespace zorvan {

// ---- the controls ----------------------------------------------------------

void VideoPlayerScreenState::attachControls(VazeDerazOruveredState *controls)
{
    // Attaching the same controls again stops here, so they are not given services or mounted a
    // second time.
    if (m_controls == controls)
        return;
    // Stored before the null check so that attaching null detaches the old controls:
    // pushControlsInputs() then finds nothing to push to.
    m_controls = controls;
    if (!controls)
        return;
    VazeDerazOruveredServices services;
    if (m_env.app) {
        AppContext *app = m_env.app;
        services.preferences = &app->preferences();
        services.fullscreen = &app->fullscreen();
        services.pip = &app->pip();
        services.playbackState = m_env.playbackState;
        // Handed over as a function, so the shortcuts are looked up at each call and not fixed at
        // the time of attaching.
        services.keyboardShortcuts = [app] { return app->keyboardShortcuts(); };
        services.texts = &app->texts();
        services.sleepTimer = &app->sleepTimer();
        services.filePicker = &app->filePicker();
    }
    services.frames = m_env.frames;
    services.lifecycle = m_env.lifecycle;
    services.isRouteCurrent = m_env.isRouteCurrent;
    // Services and inputs both go in before mount(), so the controls have them from the moment
    // they are mounted.
    controls->setServices(std::move(services));
    pushControlsInputs();
    controls->mount();
    // Once for the screen, whichever controls are attached: the push reads m_controls.
    connect(this, &VideoPlayerScreenState::stateChanged, this, &VideoPlayerScreenState::pushControlsInputs,
            Qt::UniqueConnection);
}

void VideoPlayerScreenState::attachVideoSurface(VideoState *surface)
{
    // The cast yields null when there is no player or when it is not a PlayerNative, and the
    // surface is then handed null.
    if (surface)
        surface->setPlayer(dynamic_cast<PlayerNative *>(m_player.get()));
}

// Builds a complete new set of inputs from the current state on each call. A callback whose
// condition does not hold is left unset, so nothing carries over from the previous push.
void VideoPlayerScreenState::pushControlsInputs()
{
    if (!m_controls)
        return;
    VazeDerazOruveredInputs in;
    in.player = m_player.get();
    in.volumeController = m_volumeController.get();
    in.metadata = m_currentMetadata;
    in.toastController = m_toastController.get();
    in.chromeController = m_chromeController.get();
    in.shaderService = m_shaderService.get();

    const bool mayControl = canControlPlayback();
    const bool mayNavigate = canNavigateMediaItems();
    const std::pair<bool, bool> permissions{mayControl, mayNavigate};
    // The first push always counts as a change because the stored pair starts empty. Later pushes
    // resync the media controls only when one of the two permissions differs, which avoids an
    // update on every rebuild.
    if (m_watchTogetherPermissions != permissions) {
        m_watchTogetherPermissions = permissions;
        // The resync waits for the end of the frame, by which time the screen may be destroyed or
        // unmounted, so both are checked before it starts.
        afterFrame([this, alive = liveness()] {
            if (*alive && isMounted())
                runDetached(syncMediaControlsAvailability(), QStringLiteral("Media controls update failed"),
                            LogLevel::debug);
        });
    }
    // On live TV next and previous step through channels; otherwise they move between episodes.
    if (isLiveTv()) {
        if (hasNextChannel())
            in.onNext = [this] { runDetached(switchLiveChannel(1), QStringLiteral("Channel switch failed")); };
        if (hasPreviousChannel())
            in.onPrevious = [this] { runDetached(switchLiveChannel(-1), QStringLiteral("Channel switch failed")); };
    } else {
        if (m_nextEpisode && !m_isLoadingNext && mayNavigate)
            in.onNext = [this] { runDetached(playNext(), QStringLiteral("Play next failed")); };
        // An episode keeps its previous action even with no earlier episode, since the same action
        // can restart the current one. Other items need a previous episode.
        if ((m_currentMetadata.isEpisode() || m_previousEpisode) && mayNavigate)
            in.onPrevious = [this] { runDetached(restartOrPlayPrevious(), QStringLiteral("Play previous failed")); };
    }

    in.availableVersions = availableVersions();
    in.selectedMediaIndex = m_effectiveSelectedMediaIndex;
    in.selectedQualityPreset = m_selectedQualityPreset;
    in.transcoderVideoSupported = m_serverSupportsVideoTranscode;
    in.isTranscoding = isTranscoding();
    in.isOfflinePlayback = isOfflinePlayback();
    const std::optional<MediaSourceInfo> info = currentMediaInfo();
    if (info)
        in.sourceAudioTracks = info->audioTracks;
    in.activeAudioStreamId = m_selectedAudioStreamId;
    in.sourceSubtitleTracks = sourceSubtitleTracksForControls();
    // The choice is looked up in the list just built, so it cannot name a track the controls were
    // not given. An empty list gives no choice, which is shown as off.
    in.selectedSourceSubtitleChoice = selectedSourceSubtitleChoiceForControls(in.sourceSubtitleTracks)
                                              .value_or(PlaybackSourceSubtitleChoice::offChoice());
    if (m_playbackSession && m_playbackSession->subtitleSelection)
        in.secondarySourceSubtitleStreamIndex = m_playbackSession->subtitleSelection->secondaryStreamId;
    if (m_playbackSession)
        in.sidecarSubtitles = m_playbackSession->context.result.externalSubtitles;
    if (info && info->partId)
        in.sourcePartId = int(*info->partId);
    // Returns the task to the controls so they can await the outcome. The callbacks that use
    // runDetached() return nothing and only have their failures logged.
    in.onSwitchPlaybackSource = [this](PlaybackSourceChange change) { return switchPlaybackSource(std::move(change)); };
    in.boxFitModeIndex = boxFitModeIndex();
    in.zoomScale = zoomScale();
    in.onCycleBoxFitMode = [this] { cycleBoxFitMode(); };
    in.onSetVideoZoom = [this](double zoom) { setVideoZoom(zoom); };
    in.onZoomIn = [this] { zoomVideoIn(); };
    in.onZoomOut = [this] { zoomVideoOut(); };
    in.onResetVideoZoom = [this] { resetVideoZoom(); };
    in.onCycleAudioTrack = [this] { cycleAudioTrack(); };
    in.onCycleSubtitleTrack = [this] { cycleSubtitleTrack(); };
    in.onAudioTrackChanged = [this](AudioTrack track) {
        runDetached(onAudioTrackChanged(std::move(track)), QStringLiteral("Audio track change failed"));
    };
    in.onSubtitleTrackChanged = [this](SubtitleTrack track) {
        runDetached(onSubtitleTrackChanged(std::move(track)), QStringLiteral("Subtitle track change failed"));
    };
    in.onSecondarySubtitleTrackChanged = [this](SubtitleTrack track) {
        onSecondarySubtitleTrackChanged(std::move(track));
    };
    in.onSeek = [this](PlayerDuration position) { return seekPlayback(position); };
    in.onTransport = [this](TransportCommand command) { return handleControlsTransport(command); };
    in.onSeekCompleted = [this](PlayerDuration position) { notifyWatchTogetherSeek(position); };
    in.onBack = [this] { runDetached(handleBackButton(), QStringLiteral("Player exit failed")); };
    in.onVideoCompleted = [this](bool skipAutoPlayCountdown) {
        runDetached(onVideoCompleted(true, skipAutoPlayCountdown), QStringLiteral("End of item handling failed"));
    };
    in.canControlPlayback = mayControl;
    in.canNavigateMediaItems = mayNavigate;
    // This is the address of the screen's own member, so it is valid only as long as the screen
    // exists.
    in.firstFrameNotifier = &m_videoReady;
    if (m_showPlayNextDialog)
        in.playNextFocusNode = m_playNextConfirmFocusNode;
    in.onRefreshScreen = [this] { setStateIfMounted({}); };
    // The loader is set only while scrub frames are available, so its presence tells the controls
    // whether previews can be requested.
    if (m_scrubFrames && m_scrubFrames->isAvailable())
        in.scrubThumbnailLoader = [this](PlayerDuration position) { return getThumbnailData(position); };
    in.isLive = isLiveTv();
    if (isLiveTv())
        fillLiveControlsInputs(in);
    in.ambientLightingEnabled = ambientLightingEnabled();
    if (m_ambientLightingService)
        in.onToggleAmbientLighting = [this] { toggleAmbientLighting(); };
    m_controls->setInputs(std::move(in));
}

// ---- the video area --------------------------------------------------------

void VideoPlayerScreenState::videoAreaResized(double width, double height)
{
    scheduleVideoLayoutUpdate(QSizeF(width, height));
}

// Converts the panel height from the area's own units to the 720-line scale and adds it to the
// base margin. With controls shown, an area 720 high gives 22 + 150 = 172, and one 1080 high gives
// 22 + 100 = 122: the taller the area, the smaller the share the panel covers.
int VideoPlayerScreenState::subtitleBottomMargin(bool controlsShown, double areaHeight)
{
    // libmpv's own margin, and the height the desktop panel takes at the
    // bottom (timeline, transport row and their gaps) with some air above it.
    constexpr int kMpvMargin = 22;
    constexpr double kControlsPanelHeight = 150;
    if (!controlsShown)
        return kMpvMargin;
    // An unknown height, passed as zero, is treated as 720, which makes the scale factor 1 and
    // also avoids a division by zero.
    const double height = areaHeight > 0 ? areaHeight : 720;
    // Rounding up keeps the margin from falling short of the panel: a height of 700 gives 154.3,
    // which becomes 155 and a total of 177.
    return kMpvMargin + int(std::ceil(kControlsPanelHeight * 720 / height));
}

void VideoPlayerScreenState::updateSubtitleMargin()
{
    if (!m_player || !m_isPlayerInitialized)
        return;
    const int margin = subtitleBottomMargin(m_chromeController->controlsVisible(),
                                            m_videoLayoutSize ? m_videoLayoutSize->height() : 0);
    // The player is part of the comparison because a new player has not been told the margin yet,
    // even when the number is unchanged.
    if (m_subtitleMarginPlayer == m_player.get() && m_subtitleMargin == margin)
        return;
    m_subtitleMarginPlayer = m_player.get();
    m_subtitleMargin = margin;
    runDetached(m_player->setProperty(QStringLiteral("sub-margin-y"), QString::number(margin)),
                QStringLiteral("Subtitle margin update failed"), LogLevel::debug);
}

bool VideoPlayerScreenState::isSameVideoLayoutSize(QSizeF a, QSizeF b)
{
    // Each axis may differ by up to 0.1, so layout rounding does not count as a resize: widths of
    // 1280 and 1280.05 match, while 1280 and 1280.2 do not.
    return std::abs(a.width() - b.width()) <= 0.1 && std::abs(a.height() - b.height()) <= 0.1;
}

void VideoPlayerScreenState::scheduleVideoLayoutUpdate(QSizeF size)
{
    if (!m_player)
        return;
    // A size already applied to this player needs no work. The same size on a different player
    // still goes through, because that player has not received it.
    if (m_videoLayoutSize && m_videoLayoutPlayer == m_player.get() && isSameVideoLayoutSize(*m_videoLayoutSize, size))
        return;
    // A newer size replaces the waiting one while the callback already scheduled is kept. Widths
    // of 800, 850 and 900 arriving within one frame lead to a single update with 900.
    m_pendingVideoLayoutSize = size;
    if (m_videoLayoutUpdateScheduled)
        return;
    m_videoLayoutUpdateScheduled = true;
    afterFrame([this, alive = liveness()] {
        if (!*alive)
            return;
        // Cleared before the early returns below. If one of them left the flag set, no later
        // resize could schedule an update.
        m_videoLayoutUpdateScheduled = false;
        if (!isMounted() || !m_pendingVideoLayoutSize || !m_player)
            return;
        const QSizeF size = *m_pendingVideoLayoutSize;
        if (m_videoLayoutSize && m_videoLayoutPlayer == m_player.get()
            && isSameVideoLayoutSize(*m_videoLayoutSize, size))
            return;
        m_videoLayoutSize = size;
        // Size and player are stored as a pair, since the size means something only for the player
        // it was applied to.
        m_videoLayoutPlayer = m_player.get();
        ++m_videoLayoutUpdates;
        applyVideoLayoutSize(size);
        // Has to follow the assignment of m_videoLayoutSize, because the margin is computed from
        // the height stored there.
        updateSubtitleMargin();
    });
}

// ---- source subtitles ------------------------------------------------------

QList<MediaSubtitleTrack> VideoPlayerScreenState::sourceSubtitleTracksForControls() const
{
    if (isLiveTv())
        return liveSubtitleTracks();
    if (!m_playbackSession)
        return {};
    QSet<int> sidecarIds;
    // Collects the stream ids that are also delivered as external files, so the selection below
    // can take them into account along with whether the stream is transcoded. Sidecars without a
    // stream id are left out.
    for (const PlaybackSubtitleSidecar &s : m_playbackSession->context.result.externalSubtitles) {
        if (s.streamId)
            sidecarIds.insert(*s.streamId);
    }
    const std::optional<MediaSourceInfo> &info = m_playbackSession->context.result.mediaInfo;
    return selectableSourceSubtitleTracks(info ? info->subtitleTracks : QList<MediaSubtitleTrack>(), isTranscoding(),
                                          sidecarIds);
}

// Sources are tried in order: the live choice on live TV, then the session's own selection, then a
// track marked as selected in the media info, and finally off. No value is returned only when
// there are no tracks at all.
std::optional<PlaybackSourceSubtitleChoice>
VideoPlayerScreenState::selectedSourceSubtitleChoiceForControls(const QList<MediaSubtitleTrack> &tracks) const
{
    if (tracks.isEmpty())
        return std::nullopt;
    if (isLiveTv())
        return liveBurnedSubtitleChoice().value_or(PlaybackSourceSubtitleChoice::offChoice());
    if (m_playbackSession && m_playbackSession->subtitleSelection) {
        const PlaybackSubtitleSelection &selection = *m_playbackSession->subtitleSelection;
        // An explicit off ends the search here. Otherwise a track marked as selected in the list
        // would turn subtitles back on.
        if (selection.isOff())
            return PlaybackSourceSubtitleChoice::offChoice();
        // A selected stream missing from the list falls through to the marked tracks. With stream
        // 7 selected and only tracks 3 and 5 listed, the result is 5 if that one is marked, or off
        // if neither is.
        for (const MediaSubtitleTrack &t : tracks) {
            if (selection.streamId && t.id == *selection.streamId)
                return PlaybackSourceSubtitleChoice{false, t.id};
        }
    }
    for (const MediaSubtitleTrack &t : tracks) {
        // A track whose selected flag is unset counts as not selected, and the first marked track
        // wins.
        if (t.selected.value_or(false))
            return PlaybackSourceSubtitleChoice{false, t.id};
    }
    return PlaybackSourceSubtitleChoice::offChoice();
}

} // namespace zorvan
