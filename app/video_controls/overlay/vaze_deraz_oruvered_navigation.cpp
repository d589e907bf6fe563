// Where the focus sits in the player (the bare surface, the play/pause
// button, the skip button, a sheet) and the wiring of the desktop layout.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/focus/focus_node.h"
#include "app/mpv/player.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/settings/settings_service.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/widgets/sheets/overlay_sheet.h"

namespace zorvan {

// Tells where the focus may go and hands the desktop controls their data and callbacks. Two sheet
// tests differ on purpose: sheetIsOpen still holds while a sheet slides out and blocks focus
// moves, whereas sheetHoldsKeys lets go as soon as closing begins. Focus is mostly requested after
// a frame, and those callbacks check again that the widget is mounted, because the state can
// change in between. buildDesktopControlsListener connects the buttons to the same seeking and
// track helpers that the shortcuts use.
bool VazeDerazOruveredState::sheetIsOpen() const
{
    OverlaySheetController *sheets = OverlaySheetController::maybeOf(const_cast<VazeDerazOruveredState *>(this));
    return sheets && sheets->host().isOpen();
}

bool VazeDerazOruveredState::sheetHoldsKeys() const
{
    // A sheet sliding out has given the focus back: the keys pressed then
    // are the player's (a Space right after a pick pauses).
    OverlaySheetController *sheets = OverlaySheetController::maybeOf(const_cast<VazeDerazOruveredState *>(this));
    return sheets && sheets->host().isOpen() && !sheets->host().isClosing();
}

void VazeDerazOruveredState::claimPlayerSurfaceFocus()
{
    // An open sheet keeps its focus, even while it is sliding out.
    if (!m_focusNode || sheetIsOpen())
        return;
    m_focusNode->requestFocus();
    afterFrame([this] {
        // A second try for the case where the first request didn't hold or something else took the
        // focus during the frame. It is dropped if a sheet has opened or another route is in
        // front.
        if (isMounted() && !surfaceHasPrimaryFocus() && !sheetIsOpen() && isRouteCurrent())
            m_focusNode->requestFocus();
    });
}

void VazeDerazOruveredState::requestPlayPauseFocus()
{
    afterFrame([this] {
        // Everything is tested inside the callback, since the controls may have been hidden or a
        // sheet opened after the request was made.
        if (isMounted() && showControls() && !sheetIsOpen() && m_desktopControls)
            m_desktopControls->requestPlayPauseFocus();
    });
}

void VazeDerazOruveredState::showControlsWithFocus(bool requestFocus)
{
    // The chrome is shown before the frame is awaited, so the play/pause button can be there when
    // it is asked to take the focus.
    if (m_inputs.chromeController)
        m_inputs.chromeController->show();
    afterFrame([this, requestFocus] {
        if (!isMounted())
            return;
        // With true the focus enters the button row. With false it goes to the surface, where the
        // next Select again reaches activatePlayerSurfaceSelect.
        if (requestFocus) {
            if (m_desktopControls)
                m_desktopControls->requestPlayPauseFocus();
        } else if (!surfaceHasPrimaryFocus() && m_focusNode) {
            m_focusNode->requestFocus();
        }
    });
}

void VazeDerazOruveredState::hideControlsFromKeyboard()
{
    // The play-next node comes first, then the skip button, and either one ends the call with the
    // controls still showing. They are hidden only when neither takes the focus.
    if (m_inputs.playNextFocusNode) {
        m_inputs.playNextFocusNode->requestFocus();
        return;
    }
    if (m_skipMarker.focusIfCurrent())
        return;
    if (showControls())
        hideControls();
}

DesktopVideoControlsInputs VazeDerazOruveredState::buildDesktopControlsListener()
{
    // Copied to a local so that the chrome callbacks capture the pointer alone. They test it for
    // null, but it must stay valid for as long as the inputs are used.
    PlayerChromeController *chrome = m_inputs.chromeController;
    // Needs an active queue as well as permission to change items. When false, the selection
    // callback below is left empty too.
    const bool showQueue =
            m_services.playbackState && m_services.playbackState->isQueueActive() && m_inputs.canNavigateMediaItems;
    // Before the settings are loaded, chapter markers are shown and the small seek step takes its
    // declared default.
    const bool settingsReady = m_services.preferences && m_services.preferences->settingsOrNull();
    // Flags and settings are read once, at this call, while callbacks that capture this read the
    // state when they run. Next and previous go through abandoningBurst just as in
    // dispatchShortcut, so button and key behave alike.
    DesktopVideoControlsInputs inputs{
            .player = m_inputs.player,
            .volumeController = m_inputs.volumeController,
            .metadata = m_inputs.metadata,
            .onNext = m_seeking.abandoningBurst(m_inputs.onNext),
            .onPrevious = m_seeking.abandoningBurst(m_inputs.onPrevious),
            .onPlayPause = [this] { runDetached(m_seeking.playOrPause(), QStringLiteral("Play or pause failed")); },
            .chapters = m_chapters,
            .chaptersLoaded = m_chaptersLoaded,
            .showChapterMarkers = !settingsReady || m_settings.showChapterMarkersOnTimeline(),
            .seekTimeSmall =
                    settingsReady ? m_settings.seekTimeSmall() : int(SettingsService::seekTimeSmall.defaultValue),
            .onPreviousChapter = [this] { m_seeking.seekToPreviousChapter(); },
            .onNextChapter = [this] { m_seeking.seekToNextChapter(); },
            .onSeekBackward =
                    [this] { runDetached(m_seeking.seekByTime(false), QStringLiteral("Seeking back failed")); },
            .onSeekForward =
                    [this] { runDetached(m_seeking.seekByTime(true), QStringLiteral("Seeking forward failed")); },
            .onTimelineSeek = [this](PlayerDuration position) { m_seeking.throttledSeek(position); },
            .onTimelineSeekEnd = [this](PlayerDuration position) { m_seeking.finalizeSeek(position); },
            .onScrubStart = [this] { m_seeking.holdTimelineScrub(); },
            .onScrubEnd = [this] { m_seeking.releaseTimelineScrub(); },
            .onUserActivity = [this] { restartHideTimerForCurrentPlaybackState(); },
            .onHideFromKeyboard = [this] { hideControlsFromKeyboard(); },
            .canControl = m_inputs.canControlPlayback,
            .isLive = m_inputs.isLive,
            .onBack = m_inputs.onBack,
            .hasFirstFrame = m_inputs.firstFrameNotifier,
            .getThumbnailData = m_inputs.scrubThumbnailLoader,
            .captureBuffer = m_inputs.liveCaptureBuffer,
            .isAtLiveEdge = m_inputs.isAtLiveEdge,
            .streamStartEpoch = m_inputs.liveStartEpoch,
            .onLiveSeek = m_seeking.liveSeekAbandoningBurst(m_inputs.onSeekLiveToEpoch),
            .liveSeekBy = m_inputs.onLiveSeekBy,
            .onGoToLive = m_seeking.abandoningBurst(m_inputs.onJumpToLiveEdge),
            .directionalNavigationEnabled = m_settings.directionalNavigationEnabled(),
            .serverId = m_inputs.metadata ? m_inputs.metadata->serverId() : std::nullopt,
            .showQueue = showQueue,
            .onQueueItemSelected = showQueue ? std::function<void(const MediaItem &)>(
                                           [this](const MediaItem &item) { m_tracks.onQueueItemSelected(item); })
                                             : std::function<void(const MediaItem &)>(),
            .playbackState = m_services.playbackState,
            .settings = sheetServices().settings,
            .cancelAutoHide =
                    [chrome] {
                        if (chrome)
                            chrome->cancelAutoHide();
                    },
            .startAutoHide = [this] { startHideTimer(); },
            .onContentStripVisibilityChanged =
                    [chrome](bool open) {
                        // Tells the chrome controller about the strip; the Back handling clears
                        // the same flag when it dismisses the strip.
                        if (chrome)
                            chrome->setContentStripVisible(open);
                    },
            .chromeController = chrome,
            .seekPlayback = m_inputs.onSeek,
            .onSeekApplied = m_inputs.onSeekCompleted,
    };
    return inputs;
}

} // namespace zorvan
