// What the player view hands the controls on every rebuild, the size of the
// video area told to the video surface once per frame, and the source
// subtitles the controls and the remote offer.

#include "app/screens/video_player/video_player_layout.h"
#include "app/screens/video_player/video_player_companion_remote.h"
#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_picture.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/mpv/player_native.h"
#include "app/mpv/video_state.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/source_subtitle_tracks.h"

#include <QSet>

#include <cmath>

namespace zorvan {

// Gathers the state of the screen's parts into one VazeDerazOruveredInputs value and hands it to
// the attached controls, whose callbacks lead back into those same parts. attachControls sets
// services, pushes inputs and mounts, in that order, then lets sharedStateChanged repeat the push.
// Sizes take a separate path: videoAreaResized leaves a pending size, a callback after the frame
// applies it to the picture, and updateSubtitleMargin then works from the stored height.
// m_videoLayoutPlayer and m_subtitleMarginPlayer remember which player received a value, so a
// replaced player gets it again. Both after-frame callbacks test the screen's life token before
// they touch members.
VideoPlayerLayout::VideoPlayerLayout(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen) {}

VideoPlayerLayout::~VideoPlayerLayout() = default;

// ---- the controls ----------------------------------------------------------

void VideoPlayerLayout::attachControls(VazeDerazOruveredState *controls)
{
    // Attaching the same controls again changes nothing, so mount() does not run twice for them.
    // Null detaches: the pointer is stored first, and later pushes stop at the null check in
    // pushControlsInputs while the signal connection stays in place.
    if (m_controls == controls)
        return;
    m_controls = controls;
    if (!controls)
        return;
    VazeDerazOruveredServices services;
    // Without an app in the environment these services keep their defaults. The ones taken
    // straight from the environment further down are handed over in either case.
    if (m_screen.environment().app) {
        AppContext *app = m_screen.environment().app;
        services.preferences = &app->preferences();
        services.fullscreen = &app->fullscreen();
        services.pip = &app->pip();
        services.playbackState = m_screen.environment().playbackState;
        // The shortcuts are passed as a function, so the app is asked at the moment of use and not
        // once at attach time.
        services.keyboardShortcuts = [app] { return app->keyboardShortcuts(); };
        services.texts = &app->texts();
        services.sleepTimer = &app->sleepTimer();
        services.filePicker = &app->filePicker();
    }
    services.frames = m_screen.environment().frames;
    services.lifecycle = m_screen.environment().lifecycle;
    services.isRouteCurrent = m_screen.environment().isRouteCurrent;
    services.watchTogether = m_screen.environment().watchTogether;
    controls->setServices(std::move(services));
    VazeDerazOruveredState::TrackServices tracks;
    if (m_screen.environment().app) {
        tracks.servers = &m_screen.environment().app->serverLookup();
        tracks.shaderProvider = m_screen.environment().shaderProvider;
    }
    // The controls may call this after the screen has gone. This object is a child of the screen,
    // so the token has to be tested before m_screen is read.
    tracks.navigateToQueueItem = [this, alive = m_screen.screenLife().token()](const MediaItem &item) {
        if (alive.alive() && m_screen.isOpen())
            runDetached(m_screen.navigateToQueueItem(item), QStringLiteral("Opening the queue item failed"));
    };
    controls->setTrackServices(std::move(tracks));
    // The first push comes before mount(), so the controls mount with their services and inputs
    // already set. Anything new that they need while mounting belongs above this line.
    pushControlsInputs();
    controls->mount();
    // Once for the screen, whichever controls are attached: the push reads m_controls.
    connect(&m_screen, &VideoPlayerScreenState::sharedStateChanged, this, &VideoPlayerLayout::pushControlsInputs,
            Qt::UniqueConnection);
}

void VideoPlayerLayout::attachVideoSurface(VideoState *surface)
{
    // The cast gives null when there is no player or when the player is not a PlayerNative, and
    // the surface is then told null. A surface attached before the player exists therefore has to
    // be attached again later to receive it.
    if (surface)
        surface->setPlayer(dynamic_cast<PlayerNative *>(m_screen.sharedPlayer().get()));
}

void VideoPlayerLayout::pushControlsInputs()
{
    // Runs on attach and again on each sharedStateChanged. The inputs are built from scratch, so a
    // callback whose condition no longer holds falls back to its default without being cleared by
    // hand.
    if (!m_controls)
        return;
    VazeDerazOruveredInputs in;
    in.player = m_screen.sharedPlayer().get();
    in.volumeController = m_screen.startup()->volumeController().get();
    in.metadata = m_screen.currentMetadata();
    in.toastController = m_screen.toastController();
    in.chromeController = m_screen.chromeController();
    in.shaderService = m_screen.picture()->shaderService().get();

    const bool mayControl = m_screen.watchTogetherBridge()->canControlPlayback();
    const bool mayNavigate = m_screen.watchTogetherBridge()->canNavigateMediaItems();
    const std::pair<bool, bool> permissions{mayControl, mayNavigate};
    // The pair is stored before the sync is queued, so further pushes in the same frame queue
    // nothing more. Going from (true, true) to (true, false) queues one sync of the system media
    // controls, and the next push with (true, false) queues none. The sync waits until after the
    // frame and therefore checks the token and isOpen() again.
    if (m_watchTogetherPermissions != permissions) {
        m_watchTogetherPermissions = permissions;
        m_screen.afterFrame([this, alive = m_screen.screenLife().token()] {
            if (alive.alive() && m_screen.isOpen())
                runDetached(m_screen.mediaControls()->syncMediaControlsAvailability(),
                            QStringLiteral("Media controls update failed"), LogLevel::debug);
        });
    }
    // Next and previous mean neighbouring channels in live TV (steps of 1 and -1) and neighbouring
    // episodes otherwise. A direction that is not available leaves its callback unset.
    if (m_screen.isLiveTv()) {
        if (m_screen.liveTv()->hasNextChannel())
            in.onNext = [this] {
                runDetached(m_screen.liveTv()->switchLiveChannel(1), QStringLiteral("Channel switch failed"));
            };
        if (m_screen.liveTv()->hasPreviousChannel())
            in.onPrevious = [this] {
                runDetached(m_screen.liveTv()->switchLiveChannel(-1), QStringLiteral("Channel switch failed"));
            };
    } else {
        if (m_screen.episodes()->nextEpisode() && !m_screen.episodes()->isLoadingNext() && mayNavigate)
            in.onNext = [this] { runDetached(m_screen.episodes()->playNext(), QStringLiteral("Play next failed")); };
        // An episode gets this callback even when nothing precedes it, because
        // restartOrPlayPrevious can also restart the current one.
        if ((m_screen.currentMetadata().isEpisode() || m_screen.episodes()->previousEpisode()) && mayNavigate)
            in.onPrevious = [this] {
                runDetached(m_screen.episodes()->restartOrPlayPrevious(), QStringLiteral("Play previous failed"));
            };
    }

    in.availableVersions = m_screen.session()->availableVersions();
    in.selectedMediaIndex = m_screen.session()->effectiveSelectedMediaIndex();
    in.selectedQualityPreset = m_screen.session()->selectedQualityPreset();
    in.transcoderVideoSupported = m_screen.startup()->serverSupportsVideoTranscode();
    in.isTranscoding = m_screen.isTranscoding();
    in.isOfflinePlayback = m_screen.isOfflinePlayback();
    const std::optional<MediaSourceInfo> info = m_screen.session()->currentMediaInfo();
    if (info)
        in.sourceAudioTracks = info->audioTracks;
    in.activeAudioStreamId = m_screen.session()->selectedAudioStreamId();
    in.sourceSubtitleTracks = sourceSubtitleTracksForControls();
    // Reads the track list filled in by the line above, so the two must stay in this order. No
    // choice, which is the result for an empty list, is shown as off.
    in.selectedSourceSubtitleChoice = selectedSourceSubtitleChoiceForControls(in.sourceSubtitleTracks)
                                              .value_or(PlaybackSourceSubtitleChoice::offChoice());
    if (m_screen.session()->playbackSession() && m_screen.session()->playbackSession()->subtitleSelection)
        in.secondarySourceSubtitleStreamIndex =
                m_screen.session()->playbackSession()->subtitleSelection->secondaryStreamId;
    if (m_screen.session()->playbackSession())
        in.sidecarSubtitles = m_screen.session()->playbackSession()->context.result.externalSubtitles;
    if (info && info->partId)
        in.sourcePartId = int(*info->partId);
    in.onSwitchPlaybackSource = [this](PlaybackSourceChange change) {
        return m_screen.session()->switchPlaybackSource(std::move(change));
    };
    in.boxFitModeIndex = m_screen.picture()->boxFitModeIndex();
    in.zoomScale = m_screen.picture()->zoomScale();
    in.onCycleBoxFitMode = [this] { m_screen.picture()->cycleBoxFitMode(); };
    in.onSetVideoZoom = [this](double zoom) { m_screen.picture()->setVideoZoom(zoom); };
    in.onZoomIn = [this] { m_screen.picture()->zoomVideoIn(); };
    in.onZoomOut = [this] { m_screen.picture()->zoomVideoOut(); };
    in.onResetVideoZoom = [this] { m_screen.picture()->resetVideoZoom(); };
    in.onCycleAudioTrack = [this] { m_screen.companionRemote()->cycleAudioTrack(); };
    in.onCycleSubtitleTrack = [this] { m_screen.companionRemote()->cycleSubtitleTrack(); };
    in.onAudioTrackChanged = [this](AudioTrack track) {
        runDetached(m_screen.transport()->onAudioTrackChanged(std::move(track)),
                    QStringLiteral("Audio track change failed"));
    };
    in.onSubtitleTrackChanged = [this](SubtitleTrack track) {
        runDetached(m_screen.transport()->onSubtitleTrackChanged(std::move(track)),
                    QStringLiteral("Subtitle track change failed"));
    };
    in.onSecondarySubtitleTrackChanged = [this](SubtitleTrack track) {
        m_screen.transport()->onSecondarySubtitleTrackChanged(std::move(track));
    };
    // The seek itself goes through the media controls part. Watch Together hears of it separately,
    // through onSeekCompleted.
    in.onSeek = [this](PlayerDuration position) { return m_screen.mediaControls()->seekPlayback(position); };
    in.onTransport = [this](TransportCommand command) {
        return m_screen.transport()->handleControlsTransport(command);
    };
    in.onSeekCompleted = [this](PlayerDuration position) {
        m_screen.watchTogetherBridge()->notifyWatchTogetherSeek(position);
    };
    in.onBack = [this] { runDetached(m_screen.exit()->handleBackButton(), QStringLiteral("Player exit failed")); };
    in.onVideoCompleted = [this](bool skipAutoPlayCountdown) {
        runDetached(m_screen.prompts()->onVideoCompleted(true, skipAutoPlayCountdown),
                    QStringLiteral("End of item handling failed"));
    };
    in.canControlPlayback = mayControl;
    in.canNavigateMediaItems = mayNavigate;
    // The controls get a pointer to the notifier and not its present value, so they can follow it
    // when live playback sets it back to false for a new stream.
    in.firstFrameNotifier = &m_screen.playbackServices()->videoReady();
    if (m_screen.prompts()->showPlayNextDialog())
        in.playNextFocusNode = m_screen.prompts()->playNextConfirmFocusNode();
    in.onRefreshScreen = [this] { m_screen.updateIfOpen({}); };
    // The loader is set when a preview source exists and reports itself available. Otherwise the
    // controls get no thumbnail function at all.
    if (m_screen.session()->scrubPreviewSource() && m_screen.session()->scrubPreviewSource()->isAvailable())
        in.scrubThumbnailLoader = [this](PlayerDuration position) {
            return m_screen.session()->getThumbnailData(position);
        };
    in.isLive = m_screen.isLiveTv();
    // Adds the live fields to the same value, so this has to happen before the inputs are moved
    // away below.
    if (m_screen.isLiveTv())
        m_screen.liveTv()->fillLiveControlsInputs(in);
    in.ambientLightingEnabled = m_screen.picture()->ambientLightingEnabled();
    if (m_screen.picture()->ambientLightingService())
        in.onToggleAmbientLighting = [this] { m_screen.picture()->toggleAmbientLighting(); };
    m_controls->setInputs(std::move(in));
}

// ---- the video area --------------------------------------------------------

void VideoPlayerLayout::videoAreaResized(double width, double height)
{
    scheduleVideoLayoutUpdate(QSizeF(width, height));
}

int VideoPlayerLayout::subtitleBottomMargin(bool controlsShown, double areaHeight)
{
    // libmpv's own margin, and the height the desktop panel takes at the
    // bottom (timeline, transport row and their gaps) with some air above it.
    constexpr int kMpvMargin = 22;
    // The panel height is in pixels of the video area, while mpv counts sub-margin-y on a scale
    // where the window is 720 high. The return below converts: an area 1080 high gives 150 * 720 /
    // 1080 = 100, so the margin is 122, and an area 720 high gives 172.
    constexpr double kControlsPanelHeight = 150;
    if (!controlsShown)
        return kMpvMargin;
    // A height of zero or less means that no size is known yet. Taking 720 makes the scale 1 and
    // avoids a division by zero.
    const double height = areaHeight > 0 ? areaHeight : 720;
    return kMpvMargin + int(std::ceil(kControlsPanelHeight * 720 / height));
}

void VideoPlayerLayout::updateSubtitleMargin()
{
    // Nothing is sent before the player is initialised, and nothing is recorded either, so a later
    // call still sends the margin.
    if (!m_screen.sharedPlayer() || !m_screen.startup()->isPlayerInitialized())
        return;
    const int margin = subtitleBottomMargin(m_screen.chromeController()->controlsVisible(),
                                            m_videoLayoutSize ? m_videoLayoutSize->height() : 0);
    // The margin depends on whether the controls show and on the area height, so many calls end in
    // the same number. The player is compared too, because a new one has not been given the value.
    if (m_subtitleMarginPlayer == m_screen.sharedPlayer().get() && m_subtitleMargin == margin)
        return;
    // Recorded before the asynchronous write, so a second call made while the first is still
    // running does not send the same margin again.
    m_subtitleMarginPlayer = m_screen.sharedPlayer().get();
    m_subtitleMargin = margin;
    runDetached(m_screen.sharedPlayer()->setProperty(QStringLiteral("sub-margin-y"), QString::number(margin)),
                QStringLiteral("Subtitle margin update failed"), LogLevel::debug);
}

bool VideoPlayerLayout::isSameVideoLayoutSize(QSizeF a, QSizeF b)
{
    // Each axis may differ by up to 0.1, which absorbs rounding in the layout. 1280 and 1280.05
    // count as the same width, 1280 and 1280.2 do not.
    return std::abs(a.width() - b.width()) <= 0.1 && std::abs(a.height() - b.height()) <= 0.1;
}

void VideoPlayerLayout::scheduleVideoLayoutUpdate(QSizeF size)
{
    if (!m_screen.sharedPlayer())
        return;
    // The size must match and must have gone to the present player. After a player change the same
    // size is let through, since the new player's picture has not had it applied.
    if (m_videoLayoutSize && m_videoLayoutPlayer == m_screen.sharedPlayer().get()
        && isSameVideoLayoutSize(*m_videoLayoutSize, size))
        return;
    // A size that gets past the check above replaces the pending one, so several resizes within a
    // frame lead to a single applyVideoLayoutSize call.
    m_pendingVideoLayoutSize = size;
    if (m_videoLayoutUpdateScheduled)
        return;
    m_videoLayoutUpdateScheduled = true;
    m_screen.afterFrame([this, alive = m_screen.screenLife().token()] {
        if (!alive.alive())
            return;
        // Cleared before the other early returns. If it stayed set after one of them, no later
        // resize could schedule an update.
        m_videoLayoutUpdateScheduled = false;
        if (!m_screen.isOpen() || !m_pendingVideoLayoutSize || !m_screen.sharedPlayer())
            return;
        const QSizeF size = *m_pendingVideoLayoutSize;
        // Compared again because the applied size or the player may have changed between
        // scheduling and this callback.
        if (m_videoLayoutSize && m_videoLayoutPlayer == m_screen.sharedPlayer().get()
            && isSameVideoLayoutSize(*m_videoLayoutSize, size))
            return;
        // Stored before updateSubtitleMargin runs, because that method takes the area height from
        // here.
        m_videoLayoutSize = size;
        m_videoLayoutPlayer = m_screen.sharedPlayer().get();
        ++m_videoLayoutUpdates;
        m_screen.picture()->applyVideoLayoutSize(size);
        updateSubtitleMargin();
    });
}

// ---- source subtitles ------------------------------------------------------

QList<MediaSubtitleTrack> VideoPlayerLayout::sourceSubtitleTracksForControls() const
{
    if (m_screen.isLiveTv())
        return m_screen.liveTv()->liveSubtitleTracks();
    // Before a playback session exists there are no source tracks to offer, and the empty list
    // makes the choice below come out as none.
    if (!m_screen.session()->playbackSession())
        return {};
    // Collects the streams the server also delivers as separate subtitle files. Entries without a
    // stream id cannot be matched to a track and are left out. The set and the transcoding flag
    // decide, in selectableSourceSubtitleTracks, what can be offered.
    QSet<int> sidecarIds;
    for (const PlaybackSubtitleSidecar &s : m_screen.session()->playbackSession()->context.result.externalSubtitles) {
        if (s.streamId)
            sidecarIds.insert(*s.streamId);
    }
    const std::optional<MediaSourceInfo> &info = m_screen.session()->playbackSession()->context.result.mediaInfo;
    return selectableSourceSubtitleTracks(info ? info->subtitleTracks : QList<MediaSubtitleTrack>(),
                                          m_screen.isTranscoding(), sidecarIds);
}

std::optional<PlaybackSourceSubtitleChoice>
VideoPlayerLayout::selectedSourceSubtitleChoiceForControls(const QList<MediaSubtitleTrack> &tracks) const
{
    // The choice is looked up in this order: the burned-in track for live TV, then the session's
    // own selection, then the track the server marked as selected, then off.
    if (tracks.isEmpty())
        return std::nullopt;
    if (m_screen.isLiveTv())
        return m_screen.liveTv()->liveBurnedSubtitleChoice().value_or(PlaybackSourceSubtitleChoice::offChoice());
    if (m_screen.session()->playbackSession() && m_screen.session()->playbackSession()->subtitleSelection) {
        const PlaybackSubtitleSelection &selection = *m_screen.session()->playbackSession()->subtitleSelection;
        if (selection.isOff())
            return PlaybackSourceSubtitleChoice::offChoice();
        // The chosen stream may be absent from the offered list. It is then not reported as
        // selected, and the search goes on to the server's flag below.
        for (const MediaSubtitleTrack &t : tracks) {
            if (selection.streamId && t.id == *selection.streamId)
                return PlaybackSourceSubtitleChoice{false, t.id};
        }
    }
    for (const MediaSubtitleTrack &t : tracks) {
        if (t.selected.value_or(false))
            return PlaybackSourceSubtitleChoice{false, t.id};
    }
    return PlaybackSourceSubtitleChoice::offChoice();
}

} // namespace zorvan
