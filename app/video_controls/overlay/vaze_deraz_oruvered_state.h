#pragma once

#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_chapter.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_stream.h"
#include "app/media/items/media_version.h"
#include "app/media/playback/live_tv_support.h"
#include "app/media/playback/playback_markers.h"
#include "app/media/playback/playback_types.h"
#include "app/mixins/screen_state.h"
#include "app/models/shader_preset.h"
#include "app/mpv/player_types.h"
#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/services/playback/scrub_frames.h"
#include "app/services/settings/base_shared_preferences_service.h"
#include "app/services/settings/settings_enums.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/throttle.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"
#include "app/video_controls/overlay/skip_marker_state.h"
#include "app/video_controls/playback_source_change.h"
#include "app/video_controls/playback_source_outcomes.h"
#include "app/widgets/controls/settings_effect_mixin.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QTouchEvent;

namespace zorvan {

class AppLifecycleObserver;
class DesktopVideoControlsState;
class DebouncedSeekAccumulator;
class DeviceAdjustmentService;
class FilePickerService;
class FocusManager;
class FocusNode;
class FrameScheduler;
class FullscreenStateManager;
class KeyboardShortcutsService;
class PipService;
class PlaybackStateProvider;
class Player;
class PlayerChromeController;
class PlayerToastController;
class ServerClientLookup;
template <typename K>
class LatestAsyncWrite;
class ShaderProvider;
class ShaderService;
class SleepTimerService;
class VideoVolumeController;
class VideoControlsTouchHost;
class VideoControlsTouchInput;
struct ChapterSeekResolution;
struct TrackControlsState;
class WatchTogetherProvider;
class WindowManager;
struct DesktopVideoControlsInputs;
namespace i18n {
class TranslationProvider;
}

// What the player screen hands the controls each time it rebuilds them. The
// screen supplies every field; a callback is empty where the screen has none.
struct VazeDerazOruveredInputs
{
    Player *player = nullptr;
    VideoVolumeController *volumeController = nullptr;
    // The item being played; its global key identifies it.
    std::optional<MediaItem> metadata;
    // Next and previous episode or channel; empty when there is none or the user may not navigate.
    std::function<void()> onNext;
    std::function<void()> onPrevious;
    QList<MediaVersion> availableVersions;
    int selectedMediaIndex = 0;
    TranscodeQualityPreset selectedQualityPreset = TranscodeQualityPreset::original;
    bool transcoderVideoSupported = false;
    bool isTranscoding = false;
    bool isOfflinePlayback = false;
    QList<MediaAudioTrack> sourceAudioTracks;
    std::optional<int> activeAudioStreamId;
    QList<MediaSubtitleTrack> sourceSubtitleTracks;
    PlaybackSourceSubtitleChoice selectedSourceSubtitleChoice;
    std::optional<int> secondarySourceSubtitleStreamIndex;
    QList<PlaybackSubtitleSidecar> sidecarSubtitles;
    std::optional<int> sourcePartId;
    std::function<QCoro::Task<PlaybackSourceChangeOutcome>(PlaybackSourceChange)> onSwitchPlaybackSource;
    int boxFitModeIndex = 0;
    double zoomScale = 1.0;
    std::function<void()> onCycleBoxFitMode;
    std::function<void(double)> onSetVideoZoom;
    std::function<void()> onZoomIn;
    std::function<void()> onZoomOut;
    std::function<void()> onResetVideoZoom;
    std::function<void()> onCycleAudioTrack;
    std::function<void()> onCycleSubtitleTrack;
    std::function<void(AudioTrack)> onAudioTrackChanged;
    std::function<void(SubtitleTrack)> onSubtitleTrackChanged;
    std::function<void(SubtitleTrack)> onSecondarySubtitleTrackChanged;
    // The screen's absolute seek.
    std::function<QCoro::Task<void>(PlayerDuration)> onSeek;
    // Play, pause or toggle.
    std::function<QCoro::Task<void>(TransportCommand)> onTransport;
    // Told the final position of a user seek (watch together).
    std::function<void(PlayerDuration)> onSeekCompleted;
    // Leaves the player.
    std::function<void()> onBack;
    // The end of the item; the flag skips the play-next countdown.
    std::function<void(bool skipAutoPlayCountdown)> onVideoCompleted;
    bool canControlPlayback = true;
    bool canNavigateMediaItems = true;
    // Turns true once the first video frame is shown.
    ObservableValue<bool> *firstFrameNotifier = nullptr;
    // Present while the play-next prompt is shown.
    QPointer<FocusNode> playNextFocusNode;
    PlayerChromeController *chromeController = nullptr;
    ShaderService *shaderService = nullptr;
    std::function<void()> onRefreshScreen;
    // Scrub preview frames; empty without a preview source.
    ScrubFrameLookup scrubThumbnailLoader;
    bool isLive = false;
    std::optional<QString> liveChannelName;
    std::optional<CaptureBuffer> liveCaptureBuffer;
    bool isAtLiveEdge = false;
    double liveStartEpoch = 0;
    std::optional<qint64> livePositionEpoch;
    std::function<void(qint64 epochSeconds)> onSeekLiveToEpoch;
    std::function<void(int seconds)> onLiveSeekBy;
    std::function<void()> onJumpToLiveEdge;
    bool ambientLightingEnabled = false;
    std::function<void()> onToggleAmbientLighting;
    PlayerToastController *toastController = nullptr;
};

// The services the controls reach, given once before they are mounted.
struct VazeDerazOruveredServices
{
    PreferenceServices *preferences = nullptr;
    FullscreenStateManager *fullscreen = nullptr;
    PipService *pip = nullptr;
    WindowManager *windowManager = nullptr;
    DeviceAdjustmentService *deviceAdjustment = nullptr;
    PlaybackStateProvider *playbackState = nullptr;
    // The application's lifecycle (the device levels follow it); none: not followed.
    AppLifecycleObserver *lifecycle = nullptr;
    // Loads the keyboard shortcuts; empty: no shortcuts.
    std::function<QCoro::Task<std::shared_ptr<KeyboardShortcutsService>>()> keyboardShortcuts;
    i18n::TranslationProvider *texts = nullptr;
    // After-frame work; none: the window's focus manager's.
    FrameScheduler *frames = nullptr;
    // Whether the player's route is the current one; empty: the route chain of the controls.
    std::function<bool()> isRouteCurrent;
    // Sheets of the control row: the process's sleep timer and file picker; none: not offered.
    SleepTimerService *sleepTimer = nullptr;
    FilePickerService *filePicker = nullptr;
    // The form factor: true, the touch layout; none: the platform's.
    std::optional<bool> touchLayout;
    // The profile session's watch-together provider (the header's session
    // pill); none outside a profile session.
    WatchTogetherProvider *watchTogether = nullptr;
};

// The on-screen controls over the video (VazeDerazOruvered.qml): it owns no
// playback, it turns pointer, key, remote and gamepad input into calls on
// the player and the screen's callbacks, shows and hides the chrome through
// the screen's PlayerChromeController and stacks the layers around the
// desktop layout. The item itself carries the player surface's focus node
// ("PlayerSurface"), so it sees every key a focused control leaves.
//
// One state over one set of fields; its behaviour is spread over source
// files, one per concern (visibility, keys, navigation, seeking, tracks,
// markers, source switching). The host sets the services, then the inputs,
// then mounts it; every later setInputs runs the update step. UI thread only.
class VazeDerazOruveredState : public QQuickItem, public MountedSetStateMixin<SettingsEffectMixin<ScreenState>>
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/video_controls/desktop_video_controls.h")
    Q_MOC_INCLUDE("app/video_controls/player_toast_controller.h")
    Q_MOC_INCLUDE("app/watch_together/providers/watch_together_provider.h")
    Q_PROPERTY(bool pipActive READ pipActive NOTIFY pipActiveChanged)
    Q_PROPERTY(bool touchLayout READ touchLayout NOTIFY touchLayoutChanged)
    Q_PROPERTY(zorvan::WatchTogetherProvider *watchTogether READ watchTogether NOTIFY watchTogetherChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY controlsChanged)
    Q_PROPERTY(bool controlsMounted READ controlsMounted NOTIFY controlsChanged)
    Q_PROPERTY(bool controlsOpaque READ controlsOpaque NOTIFY controlsChanged)
    // Whether the layer's latest opacity change fades (200 ms) or takes effect at once;
    // told before the change itself.
    Q_PROPERTY(bool controlsFade READ controlsFade NOTIFY controlsFadeChanged)
    Q_PROPERTY(bool hasFirstFrame READ hasRenderedFirstFrame NOTIFY firstFrameChanged)
    Q_PROPERTY(bool contentStripVisible READ contentStripVisible NOTIFY contentStripVisibleChanged)
    Q_PROPERTY(bool isScreenLocked READ isScreenLocked NOTIFY lockChanged)
    Q_PROPERTY(bool showLockIcon READ showLockIcon NOTIFY lockChanged)
    Q_PROPERTY(bool showPerformanceOverlay READ showPerformanceOverlayValue NOTIFY performanceOverlayChanged)
    Q_PROPERTY(bool autoHidePerformanceOverlay READ autoHidePerformanceOverlayValue NOTIFY performanceOverlayChanged)
    Q_PROPERTY(zorvan::PlayerToastController *toastController READ toastController NOTIFY toastControllerChanged)
    Q_PROPERTY(zorvan::DesktopVideoControlsState *desktopControls READ desktopControls WRITE setDesktopControls NOTIFY
                       desktopControlsChanged)
    // Seeking, scrubbing and gestures (the layers' values)
    Q_PROPERTY(bool skipFeedbackVisible READ skipFeedbackVisible NOTIFY skipFeedbackChanged)
    Q_PROPERTY(double skipFeedbackOpacity READ skipFeedbackOpacity NOTIFY skipFeedbackChanged)
    Q_PROPERTY(bool skipFeedbackForward READ skipFeedbackForward NOTIFY skipFeedbackChanged)
    Q_PROPERTY(int skipFeedbackSeconds READ skipFeedbackSeconds NOTIFY skipFeedbackChanged)
    Q_PROPERTY(bool showSpeedUpIndicator READ showSpeedUpIndicator NOTIFY speedUpIndicatorChanged)
    Q_PROPERTY(QString skipFeedbackLabel READ skipFeedbackLabel NOTIFY skipFeedbackChanged)
    // The brightness (left) or volume (right) pill of a touch edge drag.
    Q_PROPERTY(bool edgeIndicatorVisible READ edgeIndicatorVisible NOTIFY edgeIndicatorChanged)
    Q_PROPERTY(bool edgeIndicatorLeft READ edgeIndicatorLeft NOTIFY edgeIndicatorChanged)
    Q_PROPERTY(double edgeIndicatorValue READ edgeIndicatorValue NOTIFY edgeIndicatorChanged)
    // The skip button of the marker under the playhead.
    Q_PROPERTY(zorvan::SkipMarkerState *skipMarker READ skipMarker CONSTANT)

public:
    static constexpr qint64 hideDelayMs = 3000;
    static constexpr qint64 directionalHideDelayMs = 5000;
    static constexpr qint64 lockIconMs = 3000;
    static constexpr qint64 timelineSeekThrottleMs = 200;
    // One wheel notch (an angle delta of 120) scrolls 100 logical pixels.
    static constexpr double wheelPixelsPerNotch = 100;
    static constexpr double wheelPixelsPerVolumePoint = 20;

    explicit VazeDerazOruveredState(QQuickItem *parent = nullptr);
    ~VazeDerazOruveredState() override;
    // The screen state's rebuild, not QQuickItem's named states.
    using ScreenState::setState;

    // Before mount().
    void setServices(VazeDerazOruveredServices services);
    // Before mount(): kept; afterwards the update step against the inputs before.
    void setInputs(VazeDerazOruveredInputs inputs);
    const VazeDerazOruveredInputs &inputs() const { return m_inputs; }

    // ---- what QML and the host read ----
    bool pipActive() const;
    // A phone or tablet outside TV mode; never on this desktop, unless the
    // services switch the form factor. QML builds its layout from it as soon
    // as the item is made, before the host sets the services: a form factor the
    // services switch is told by touchLayoutChanged.
    bool touchLayout() const;
    bool showControls() const;
    bool controlsMounted() const { return m_controlsMounted; }
    bool controlsOpaque() const { return m_controlsOpaque; }
    bool controlsFade() const { return m_controlsFade; }
    bool hasRenderedFirstFrame() const;
    bool contentStripVisible() const;
    bool isScreenLocked() const { return m_isScreenLocked; }
    bool showLockIcon() const { return m_showLockIcon; }
    bool isAlwaysOnTop() const { return m_isAlwaysOnTop; }
    bool isFullscreen() const { return m_isFullscreen; }
    PlayerToastController *toastController() const { return m_inputs.toastController; }
    DesktopVideoControlsState *desktopControls() const;
    void setDesktopControls(DesktopVideoControlsState *controls);
    FocusNode *focusNode() const { return m_focusNode; }
    DebouncedSeekAccumulator *hiddenSeek() const { return m_hiddenSeek.get(); }
    KeyboardShortcutsService *keyboardShortcuts() const { return m_keyboardShortcuts.get(); }
    const QList<MediaChapter> &chapters() const { return m_chapters; }
    const QList<MediaMarker> &markers() const { return m_skipMarker.markers(); }
    bool chaptersLoaded() const { return m_chaptersLoaded; }
    bool markersLoaded() const { return m_skipMarker.markersLoaded(); }

    // ---- what the member objects reach ----
    FocusManager *focusManager() const;
    // After the next frame; dropped when the controls go first.
    void afterFrame(std::function<void()> work);
    i18n::TranslationProvider *texts() const { return m_services.texts; }
    const LifeGuard &life() const { return m_life; }
    // Whether the settings below can be read.
    bool settingsReady() const;

    // ---- settings read on demand (a StateError before the settings are ready) ----
    int seekTimeSmall() const;
    int rewindOnResume() const;
    int audioSyncOffset() const;
    int subtitleSyncOffset() const;
    bool isRotationLocked() const;
    bool autoSkipIntro() const;
    bool autoSkipCredits() const;
    int autoSkipDelay() const;
    bool showPerformanceOverlay() const;
    bool autoHidePerformanceOverlay() const;
    bool clickVideoTogglesPlayback() const;
    bool showChapterMarkersOnTimeline() const;
    // The two overlay settings for the layers: their defaults while the settings are not ready.
    bool showPerformanceOverlayValue() const;
    bool autoHidePerformanceOverlayValue() const;
    // The navigation setting, and the D-pad navigation of the player (it or a TV).
    bool navigationSettingEnabled() const;
    bool directionalNavigationEnabled() const;

    // ---- chrome visibility and window actions ----
    // 5 s with directional navigation, else 3 s.
    qint64 hideDelay() const;
    void configureChromeController();
    Q_INVOKABLE void restartHideTimerForCurrentPlaybackState();
    Q_INVOKABLE void startHideTimer();
    // Stops the chrome's auto-hide (a menu of the header is open).
    Q_INVOKABLE void cancelAutoHide();
    WatchTogetherProvider *watchTogether() const { return m_services.watchTogether; }
    void hideControls();
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void toggleControlsFromSemantics();
    Q_INVOKABLE void showControlsFromPointerActivity();
    // A pointer scroll: the vertical delta in logical pixels (down is positive).
    void handlePointerSignal(double scrollDeltaY);
    // A wheel event as QML's WheelHandler gives it: pixelDelta when the device has one, else angleDelta.
    Q_INVOKABLE void handleWheel(double angleDeltaY, double pixelDeltaY);
    Q_INVOKABLE void toggleScreenLock();
    Q_INVOKABLE void unlockScreen();
    // A tap on the lock layer: the unlock hint again.
    Q_INVOKABLE void showUnlockHint();
    void startLockIconHideTimer();
    Q_INVOKABLE void toggleRotationLock();
    Q_INVOKABLE void toggleAlwaysOnTop();
    QCoro::Task<void> toggleAlwaysOnTopTask();
    Q_INVOKABLE void toggleFullscreen();
    // The controls layer's opacity animation ended.
    Q_INVOKABLE void controlsFadeFinished();
    bool focusPlayPauseIfKeyboardMode();
    // Pointer down on the desktop layout (it lets the event through).
    Q_INVOKABLE void handleControlsPointerDown();
    // Pointer down and hover anywhere over the controls.
    Q_INVOKABLE void handleSurfacePointerDown();
    // Hover over the controls at a position. Only movement is activity: the
    // first report after the pointer came in sets where it is, and a report at
    // the same place (the window re-sending hover when the scene changes under a
    // resting mouse) is none.
    Q_INVOKABLE void handleSurfaceHover(double x, double y);
    Q_INVOKABLE void handleSurfaceHoverLeft() { m_lastHoverPosition.reset(); }

    // ---- keys ----
    KeyResult handleControlsKeyEvent(const AppKeyEvent &event, bool touchLayout);
    KeyResult handleLocalPlayerNavigationKeyEvent(const AppKeyEvent &event, int key);
    std::optional<TransportCommand> transportCommandFor(const AppKeyEvent &event) const;
    KeyResult dispatchShortcut(const AppKeyEvent &event, std::function<void()> onSkipMarker = {});
    void activatePlayerSurfaceSelect(bool requestFocus);
    void showScreenshotToast();
    // The global key handler, before focus routing: true consumes the key.
    bool handleGlobalKeyEvent(const AppKeyEvent &event);
    std::optional<TransportCommand> playPauseActivation(const AppKeyEvent &event) const;

    // ---- focus and navigation ----
    bool sheetIsOpen() const;
    void claimPlayerSurfaceFocus();
    void requestPlayPauseFocus();
    void showControlsWithFocus(bool requestFocus = true);
    Q_INVOKABLE void hideControlsFromKeyboard();
    // What the desktop layout is given on every build.
    DesktopVideoControlsInputs buildDesktopControlsListener();

    // ---- the life of the controls ----
    void onFirstFrameReady();
    void onRateChanged(double rate);
    void onEdgeAdjustmentPipChanged();
    void onWindowEnterFullScreen();
    void onWindowLeaveFullScreen();
    void onWindowFocus();

    // Seeking, scrubbing and gestures
    QCoro::Task<void> seekToPosition(PlayerDuration target, bool notifyCompletion = true);
    QCoro::Task<void> seekByOffset(PlayerDuration offset);
    QCoro::Task<void> seekByTime(bool forward);
    void keyboardSeekBy(int seconds);
    void seekByWithFeedback(PlayerDuration offset);
    void hiddenDirectionalSeek(bool forward, bool repeat);
    void flushHiddenDirectionalSeek();
    void registerSkipFeedback(bool forward, int seconds);
    void showSkipFeedback(bool forward);
    void dismissSkipFeedback();
    void seekToNextChapter();
    void seekToPreviousChapter();
    void seekToChapterWithFeedback(bool forward);
    void throttledSeek(PlayerDuration position);
    QCoro::Task<void> seekToTimelinePosition(PlayerDuration position);
    void finalizeSeek(PlayerDuration position);
    void holdTimelineScrub();
    void releaseTimelineScrub();
    QCoro::Task<void> playOrPause(TransportCommand command = TransportCommand::toggle);
    Q_INVOKABLE void handleDesktopClickToggle();
    Q_INVOKABLE void handleOuterTap();
    Q_INVOKABLE void handleControlsOverlayTap(double x, double y, double width, double height);
    Q_INVOKABLE void handleLongPressStart();
    Q_INVOKABLE void handleLongPressEnd();
    std::function<void()> abandoningBurst(std::function<void()> action);
    std::function<void(qint64)> liveSeekAbandoningBurst(std::function<void(qint64)> action);
    void refreshDeviceAdjustmentValues();
    void cancelEdgeAdjustmentGesture();
    // Touch routing of the touch layout: every touch point in the window goes
    // to the two-finger and edge trackers (nothing is consumed).
    void routeTouchEvent(const QTouchEvent &event);
    Q_INVOKABLE void handleTapInSkipZone(bool forward);
    Q_INVOKABLE bool isGlobalPositionInEdgeAdjustmentZone(double globalX, double globalY) const;
    // A pointer down on the touch layout: the auto-hide restarts, unless the strip is open.
    Q_INVOKABLE void handleTouchLayoutPointerDown();
    // The touch entry; none outside the touch layout or without a device adjustment service.
    VideoControlsTouchInput *touchInput() const { return m_touchInput.get(); }
    QString skipFeedbackLabel() const;
    bool edgeIndicatorVisible() const;
    bool edgeIndicatorLeft() const;
    double edgeIndicatorValue() const;
    bool skipFeedbackVisible() const;
    double skipFeedbackOpacity() const;
    bool skipFeedbackForward() const;
    int skipFeedbackSeconds() const;
    bool showSpeedUpIndicator() const;
    ChapterSeekResolution resolveChapterSeek(bool forward) const;
    QCoro::Task<void> applyChapterSeek(ChapterSeekResolution resolution, bool forward);
    QCoro::Task<void> seekToChapter(bool forward);
    bool longPressSpeedUpActive() const { return m_longPressSpeedUp; }

    // Tracks and chapters
    // What the track, chapter and source concerns reach besides the services above.
    struct TrackServices
    {
        // The server clients: whether an item is on a Plex server, and the
        // Plex client that lists a downloaded subtitle. None: no servers.
        const ServerClientLookup *servers = nullptr;
        // The presets the shader toggle chooses from; none: the built-in ones.
        ShaderProvider *shaderProvider = nullptr;
        // The enclosing player screen's move to a queue item; empty: no player screen.
        std::function<void(const MediaItem &)> navigateToQueueItem;
    };
    // Before mount().
    void setTrackServices(TrackServices services);
    void toggleSubtitles();
    void nextAudioTrack();
    void nextSubtitleTrack();
    void nextChapter();
    void previousChapter();
    void toggleShader();
    QCoro::Task<void> toggleShaderTask();
    // The snapshot the control row and the sheets read; `onToggleAlwaysOnTop`
    // empty: the controls' own toggle.
    TrackControlsState buildTrackControlsState(std::function<void()> onToggleAlwaysOnTop = {});
    bool isPlexBackedMetadata() const;
    bool hasBurnedSourceSubtitle() const;
    void setSubtitleVisibility(bool visible);
    void onSubtitleTrackChanged(const SubtitleTrack &track);
    bool subtitlesVisible() const { return m_subtitlesVisible; }
    bool confirmedSubtitlesVisible() const { return m_confirmedSubtitlesVisible; }

    // Skip markers
    SkipMarkerState *skipMarker() { return &m_skipMarker; }
    const SkipMarkerState *skipMarker() const { return &m_skipMarker; }
    // Loaded chapters and markers of the current item, in one rebuild; then the
    // marker of the position.
    void applyPlaybackExtras(QList<MediaChapter> chapters, QList<MediaMarker> markers);

    // Source switching
    void onQueueItemSelected(const MediaItem &item);
    // Reopens playback on another version, preset, audio stream or server
    // subtitle; a failure shows an error snack bar.
    QCoro::Task<void> switchVersionAndQuality(PlaybackSourceChange change);
    // After the server downloaded a subtitle for the item: waits until it lists it, then switches to it.
    QCoro::Task<SubtitleDownloadApplyOutcome> onSubtitleDownloaded(QString ratingKey, QString serverId);

    // Playback extras
    QCoro::Task<void> loadPlaybackExtras(bool forceRefresh = false);

    // Sheets of the control row
    struct SheetServices
    {
        SettingsService *settings = nullptr; // none before the settings are ready
        PlaybackStateProvider *playbackState = nullptr;
        SleepTimerService *sleepTimer = nullptr;
        FilePickerService *filePicker = nullptr;
    };
    SheetServices sheetServices() const;
    const TrackServices &trackServices() const { return m_trackServices; }
    // The item's audio or subtitle offset in effect (ms): what a sync bar last
    // applied to it, else what its scope keeps.
    qint64 syncOffsetInEffect(bool subtitle) const;

Q_SIGNALS:
    // Every rebuild, after the signals of the sections whose values changed.
    void stateChanged();
    void pipActiveChanged();
    void controlsChanged();
    void firstFrameChanged();
    void contentStripVisibleChanged();
    void lockChanged();
    void performanceOverlayChanged();
    void toastControllerChanged();
    void skipFeedbackChanged();
    void speedUpIndicatorChanged();
    void edgeIndicatorChanged();
    void controlsFadeChanged();
    void desktopControlsChanged();
    void touchLayoutChanged();
    void watchTogetherChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void componentComplete() override;
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override
    {
        m_sections.notify();
        m_skipMarker.notify();
        Q_EMIT stateChanged();
    }
    PreferenceServices &preferenceServices() override;

private:
    // The update step: a new player, chrome controller or item.
    void didUpdateInputs(const VazeDerazOruveredInputs &old);
    void startStep();
    void listenToChrome(PlayerChromeController *chrome);
    void setControlsFade(bool fade);
    void onChromeChanged();
    void listenToPlayingState();
    void listenToCompleted();
    void listenToPosition();
    void listenToFirstFrame();
    void attachPlayerStreams();
    QCoro::Task<void> initKeyboardService();
    QCoro::Task<void> initAlwaysOnTopState();
    void applyRotationLock(bool locked);
    SettingsService &settings() const;
    FrameScheduler *frames() const;
    KeyPressGuards *keyGuards() const;
    bool isRouteCurrent() const;
    bool surfaceHasPrimaryFocus() const;
    // The surface or a control inside it (a button of the chrome) has the focus.
    bool focusIsInsideControls() const;
    void initTouchInput();
    void disposeTouchInput();
    void watchWindowTouches(QQuickWindow *window);
    // What the layers' properties show, by section.
    QVariantList pipActiveSection() const { return {pipActive()}; }
    QVariantList controlsSection() const { return {showControls(), m_controlsMounted, m_controlsOpaque}; }
    QVariantList firstFrameSection() const { return {hasRenderedFirstFrame()}; }
    QVariantList contentStripVisibleSection() const { return {contentStripVisible()}; }
    QVariantList lockSection() const { return {m_isScreenLocked, m_showLockIcon}; }
    QVariantList performanceOverlaySection() const
    {
        return {showPerformanceOverlayValue(), autoHidePerformanceOverlayValue()};
    }
    QVariantList toastControllerSection() const { return {sectionPointer(toastController())}; }
    QVariantList skipFeedbackSection() const;
    QVariantList speedUpIndicatorSection() const { return {showSpeedUpIndicator()}; }
    QVariantList edgeIndicatorSection() const
    {
        return {edgeIndicatorVisible(), edgeIndicatorLeft(), edgeIndicatorValue()};
    }

    // Declared first, so it goes last.
    NotifySections<VazeDerazOruveredState> m_sections{
            *this,
            {{&VazeDerazOruveredState::pipActiveSection, &VazeDerazOruveredState::pipActiveChanged},
             {&VazeDerazOruveredState::controlsSection, &VazeDerazOruveredState::controlsChanged},
             {&VazeDerazOruveredState::firstFrameSection, &VazeDerazOruveredState::firstFrameChanged},
             {&VazeDerazOruveredState::contentStripVisibleSection, &VazeDerazOruveredState::contentStripVisibleChanged},
             {&VazeDerazOruveredState::lockSection, &VazeDerazOruveredState::lockChanged},
             {&VazeDerazOruveredState::performanceOverlaySection, &VazeDerazOruveredState::performanceOverlayChanged},
             {&VazeDerazOruveredState::toastControllerSection, &VazeDerazOruveredState::toastControllerChanged},
             {&VazeDerazOruveredState::skipFeedbackSection, &VazeDerazOruveredState::skipFeedbackChanged},
             {&VazeDerazOruveredState::speedUpIndicatorSection, &VazeDerazOruveredState::speedUpIndicatorChanged},
             {&VazeDerazOruveredState::edgeIndicatorSection, &VazeDerazOruveredState::edgeIndicatorChanged}}};
    VazeDerazOruveredServices m_services;
    VazeDerazOruveredInputs m_inputs;

    bool m_lastControlsVisible = false;
    bool m_controlsMounted = false;
    bool m_controlsOpaque = false;
    bool m_controlsFade = false;
    QList<MediaChapter> m_chapters;
    bool m_chaptersLoaded = false;
    FocusNode *m_focusNode = nullptr;
    std::unique_ptr<DebouncedSeekAccumulator> m_hiddenSeek;
    std::unique_ptr<Throttle> m_seekThrottle;
    QPointer<DesktopVideoControlsState> m_desktopControls;
    std::shared_ptr<KeyboardShortcutsService> m_keyboardShortcuts;
    bool m_isScreenLocked = false;
    bool m_showLockIcon = false;
    ClockTimer m_lockIconTimer;
    bool m_isAlwaysOnTop = false;
    bool m_isFullscreen = false;
    std::optional<double> m_lastRate;
    std::optional<QPointF> m_lastHoverPosition;
    QMetaObject::Connection m_chromeConnection;
    QPointer<PlayerChromeController> m_listenedChrome;
    QMetaObject::Connection m_firstFrameConnection;
    QMetaObject::Connection m_pipConnection;
    QList<QMetaObject::Connection> m_windowConnections;
    QMetaObject::Connection m_lifecycleConnection;
    NotifierSubscription m_playingSubscription;
    NotifierSubscription m_completedSubscription;
    NotifierSubscription m_positionSubscription;
    NotifierSubscription m_rateSubscription;
    int m_globalKeyHandlerId = 0;
    QPointer<FocusManager> m_globalKeyManager;
    LifeGuard m_life;

    // Seeking, scrubbing and gestures
    // A click or tap on the video: play/pause with "click_video_toggles_playback", else the chrome.
    void toggleForClick();
    std::optional<PlayerDuration> m_lastTimelineSeekTarget;
    std::optional<SharedFuture<void>> m_lastTimelineSeekFuture;
    std::optional<bool> m_hiddenSeekForward;
    int m_hiddenSeekRepeats = 0;
    bool m_skipFeedbackVisible = false;
    double m_skipFeedbackOpacity = 0.0;
    bool m_skipFeedbackForward = true;
    int m_skipFeedbackSeconds = 0;
    ClockTimer m_skipFeedbackHoldTimer;
    ClockTimer m_skipFeedbackFadeTimer;
    std::optional<qint64> m_lastDesktopClickAt;
    bool m_longPressSpeedUp = false;
    std::optional<double> m_rateBeforeLongPress;
    bool m_showSpeedUpIndicator = false;
    // Rate toasts stay silent until then (steady clock, ms).
    std::optional<qint64> m_suppressRateToastUntil;
    std::unique_ptr<VideoControlsTouchHost> m_touchHost;
    std::unique_ptr<VideoControlsTouchInput> m_touchInput;
    QPointer<QQuickWindow> m_touchWindow;

    // Tracks and chapters
    TrackServices m_trackServices;
    bool m_subtitlesVisible = true;
    bool m_confirmedSubtitlesVisible = true;
    int m_subtitleVisibilityRequest = 0;
    // The visibility writes of the current player, shared through the registry of players.
    std::shared_ptr<LatestAsyncWrite<QString>> m_subtitleVisibilityWrites;

    // Skip markers
    SkipMarkerState m_skipMarker{*this};

    // Source switching

    // Playback extras
    bool m_extrasLoading = false;
    std::optional<QString> m_extrasLoadingKey;
};

// The key classes of the player surface (logical keys). Qt names no media
// skip keys; fast forward and rewind are the media seek keys.
bool isDirectionalKey(int key);
bool isHorizontalKey(int key);
bool isMediaTrackKey(int key);
bool isMediaSeekKey(int key);

// The preset the shader shortcut switches to: "Off" while a preset is on, else
// the last enabled one, else the first enabled preset of the list, else NVScaler.
ShaderPreset resolveShaderTogglePreset(const QList<ShaderPreset> &presets, const ShaderPreset &current,
                                       const ShaderPreset &lastEnabled);

} // namespace zorvan
