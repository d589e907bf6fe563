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
#include "app/video_controls/overlay/controls_seeking.h"
#include "app/video_controls/overlay/controls_settings.h"
#include "app/video_controls/overlay/controls_touch.h"
#include "app/video_controls/overlay/controls_tracks.h"
#include "app/video_controls/overlay/controls_window_actions.h"
#include "app/video_controls/overlay/screen_lock_state.h"
#include "app/video_controls/overlay/skip_feedback_state.h"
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

namespace zorvan {

class AppLifecycleObserver;
class DesktopVideoControlsState;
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
class ShaderService;
class SleepTimerService;
class VideoVolumeController;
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
// It keeps the chrome's visibility, the keys and the focus road; each other
// concern is a member object with its own state (seeking, the seek feedback,
// tracks and sources, the skip button, the screen lock, the window actions,
// touch, the settings it reads), and every rebuild tells each member's view.
// The host sets the services, then the inputs, then mounts it; every later
// setInputs runs the update step. UI thread only.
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
    Q_PROPERTY(zorvan::ScreenLockState *screenLock READ screenLock CONSTANT)
    Q_PROPERTY(bool showPerformanceOverlay READ showPerformanceOverlayValue NOTIFY performanceOverlayChanged)
    Q_PROPERTY(bool autoHidePerformanceOverlay READ autoHidePerformanceOverlayValue NOTIFY performanceOverlayChanged)
    Q_PROPERTY(zorvan::PlayerToastController *toastController READ toastController NOTIFY toastControllerChanged)
    Q_PROPERTY(zorvan::DesktopVideoControlsState *desktopControls READ desktopControls WRITE setDesktopControls NOTIFY
                       desktopControlsChanged)
    // Seeking, scrubbing and gestures, and the feedback of a relative seek
    Q_PROPERTY(zorvan::ControlsSeeking *seeking READ seeking CONSTANT)
    Q_PROPERTY(zorvan::SkipFeedbackState *skipFeedback READ skipFeedback CONSTANT)
    // Taps, touch routing and the edge drag of the touch layout.
    Q_PROPERTY(zorvan::ControlsTouch *touch READ touch CONSTANT)
    // The skip button of the marker under the playhead.
    Q_PROPERTY(zorvan::SkipMarkerState *skipMarker READ skipMarker CONSTANT)

public:
    static constexpr qint64 hideDelayMs = 3000;
    static constexpr qint64 directionalHideDelayMs = 5000;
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
    ScreenLockState *screenLock() { return &m_screenLock; }
    const ScreenLockState *screenLock() const { return &m_screenLock; }
    ControlsWindowActions *windowActions() { return &m_windowActions; }
    const ControlsWindowActions *windowActions() const { return &m_windowActions; }
    PlayerToastController *toastController() const { return m_inputs.toastController; }
    DesktopVideoControlsState *desktopControls() const;
    void setDesktopControls(DesktopVideoControlsState *controls);
    FocusNode *focusNode() const { return m_focusNode; }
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
    const VazeDerazOruveredServices &services() const { return m_services; }
    // The settings the controls read on demand.
    const ControlsSettings &controlsSettings() const { return m_settings; }
    // The two overlay settings for the layers: their defaults while the settings are not ready.
    bool showPerformanceOverlayValue() const { return m_settings.showPerformanceOverlayValue(); }
    bool autoHidePerformanceOverlayValue() const { return m_settings.autoHidePerformanceOverlayValue(); }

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
    bool sheetHoldsKeys() const;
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
    void onWindowFocus();

    // Seeking, scrubbing and gestures
    ControlsSeeking *seeking() { return &m_seeking; }
    const ControlsSeeking *seeking() const { return &m_seeking; }
    SkipFeedbackState *skipFeedback() { return &m_skipFeedback; }
    const SkipFeedbackState *skipFeedback() const { return &m_skipFeedback; }
    // The touch side: taps, touch routing and the edge drag.
    ControlsTouch *touch() { return &m_touch; }
    const ControlsTouch *touch() const { return &m_touch; }

    // Tracks, chapters and sources
    using TrackServices = ControlsTrackServices;
    // Before mount().
    void setTrackServices(TrackServices services) { m_tracks.setServices(std::move(services)); }
    const TrackServices &trackServices() const { return m_tracks.services(); }
    ControlsTracks *tracks() { return &m_tracks; }
    const ControlsTracks *tracks() const { return &m_tracks; }

    // Skip markers
    SkipMarkerState *skipMarker() { return &m_skipMarker; }
    const SkipMarkerState *skipMarker() const { return &m_skipMarker; }
    // Loaded chapters and markers of the current item, in one rebuild; then the
    // marker of the position.
    void applyPlaybackExtras(QList<MediaChapter> chapters, QList<MediaMarker> markers);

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

Q_SIGNALS:
    // Every rebuild, after the signals of the sections whose values changed.
    void stateChanged();
    void pipActiveChanged();
    void controlsChanged();
    void firstFrameChanged();
    void contentStripVisibleChanged();
    void performanceOverlayChanged();
    void toastControllerChanged();
    void controlsFadeChanged();
    void desktopControlsChanged();
    void touchLayoutChanged();
    void watchTogetherChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void componentComplete() override;
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override
    {
        m_sections.notify();
        m_skipMarker.notify();
        m_screenLock.notify();
        m_touch.notify();
        m_skipFeedback.notify();
        m_seeking.notify();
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
    void applyRotationLock(bool locked);
    FrameScheduler *frames() const;
    KeyPressGuards *keyGuards() const;
    bool isRouteCurrent() const;
    bool surfaceHasPrimaryFocus() const;
    // The surface or a control inside it (a button of the chrome) has the focus.
    bool focusIsInsideControls() const;
    void watchWindowTouches(QQuickWindow *window);
    // What the layers' properties show, by section.
    QVariantList pipActiveSection() const { return {pipActive()}; }
    QVariantList controlsSection() const { return {showControls(), m_controlsMounted, m_controlsOpaque}; }
    QVariantList firstFrameSection() const { return {hasRenderedFirstFrame()}; }
    QVariantList contentStripVisibleSection() const { return {contentStripVisible()}; }
    QVariantList performanceOverlaySection() const
    {
        return {showPerformanceOverlayValue(), autoHidePerformanceOverlayValue()};
    }
    QVariantList toastControllerSection() const { return {sectionPointer(toastController())}; }

    // Declared first, so it goes last.
    NotifySections<VazeDerazOruveredState> m_sections{
            *this,
            {
                    {&VazeDerazOruveredState::pipActiveSection, &VazeDerazOruveredState::pipActiveChanged},
                    {&VazeDerazOruveredState::controlsSection, &VazeDerazOruveredState::controlsChanged},
                    {&VazeDerazOruveredState::firstFrameSection, &VazeDerazOruveredState::firstFrameChanged},
                    {&VazeDerazOruveredState::contentStripVisibleSection,
                     &VazeDerazOruveredState::contentStripVisibleChanged},
                    {&VazeDerazOruveredState::performanceOverlaySection,
                     &VazeDerazOruveredState::performanceOverlayChanged},
                    {&VazeDerazOruveredState::toastControllerSection, &VazeDerazOruveredState::toastControllerChanged},
            }};
    VazeDerazOruveredServices m_services;
    ControlsSettings m_settings;
    VazeDerazOruveredInputs m_inputs;

    bool m_lastControlsVisible = false;
    bool m_controlsMounted = false;
    bool m_controlsOpaque = false;
    bool m_controlsFade = false;
    QList<MediaChapter> m_chapters;
    bool m_chaptersLoaded = false;
    FocusNode *m_focusNode = nullptr;
    QPointer<DesktopVideoControlsState> m_desktopControls;
    std::shared_ptr<KeyboardShortcutsService> m_keyboardShortcuts;
    std::optional<double> m_lastRate;
    std::optional<QPointF> m_lastHoverPosition;
    QMetaObject::Connection m_chromeConnection;
    QPointer<PlayerChromeController> m_listenedChrome;
    QMetaObject::Connection m_firstFrameConnection;
    QMetaObject::Connection m_pipConnection;
    QMetaObject::Connection m_lifecycleConnection;
    NotifierSubscription m_playingSubscription;
    NotifierSubscription m_completedSubscription;
    NotifierSubscription m_positionSubscription;
    NotifierSubscription m_rateSubscription;
    int m_globalKeyHandlerId = 0;
    QPointer<FocusManager> m_globalKeyManager;
    LifeGuard m_life;

    ScreenLockState m_screenLock{*this};
    ControlsWindowActions m_windowActions{*this};

    // Seeking, scrubbing and gestures
    SkipFeedbackState m_skipFeedback{*this};
    ControlsSeeking m_seeking{*this};
    ControlsTouch m_touch{*this};

    // Tracks, chapters and sources
    ControlsTracks m_tracks{*this};

    // Skip markers
    SkipMarkerState m_skipMarker{*this};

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
