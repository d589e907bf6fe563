#pragma once

// The player screen's state: one class over one set of fields, its behaviour
// spread over source files, one per concern (start-up, lifecycle, transport,
// playback start, exit, open, services, layout, errors, display matching,
// episodes, queue, prompts, reload, source switch, live TV, companion remote,
// watch together, shaders, hooks). Each concern's declarations sit in its
// block below. VideoPlayerScreen.qml only draws what this state says.

#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/focus/key_classification.h"
#include "app/focus/key_event.h"
#include "app/media/items/media_item.h"
#include "app/media/playback/playback_types.h"
#include "app/mixins/screen_state.h"
#include "app/mpv/player.h"
#include "app/mpv/player_types.h"
#include "app/navigation/video_player_navigation.h"
#include "app/profiles/media_server_user_profile.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/playback_session.h"
#include "app/services/playback/playback_source_resolver.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/services/playback/scrub_frames.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/base_shared_preferences_service.h"
#include "app/services/settings/settings_enums.h"
#include "app/services/tracks/subtitle_preference.h"
#include "app/services/watch/episode_navigation_service.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/video_controls/playback_source_change.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_navigation.h"
#include "app/video_controls/player_toast_controller.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include "engine/binary_messenger.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zorvan {

class AmbientLightingService;
class AppLifecycleObserver;
class AppContext;
class CompanionRemoteProvider;
class CompanionRemoteReceiver;
class DisplayModeService;
class EpisodeNavigationService;
class FocusNode;
class FrameRateMatcher;
class FrameScheduler;
class LiveSeekAccumulator;
class LiveTvPlaybackSession;
class LiveTvSessionState;
struct LiveSeekWindow;
struct LiveTvChannel;
namespace i18n {
class Translations;
}
class MediaControlsManager;
class MediaControlRouter;
class MediaServerClient;
class OfflineWatchSyncService;
class OpenHttp503Watchdog;
class PlaybackProgressTracker;
class PlayerChromeController;
class PlayerNavigationCoordinator;
class PlayerToastController;
class PlexClient;
class SettingsService;
class ShaderProvider;
class ShaderService;
class TrackManager;
class TrackPlayer;
class UserProfileProvider;
class VideoFilterManager;
class VideoVolumeController;
class WatchTogetherProvider;
class VazeDerazOruveredState;
class VideoState;
struct LiveTvSessionArgs;
struct VazeDerazOruveredInputs;

// ---------------------------------------------------------------------------
// Small values of the screen
// ---------------------------------------------------------------------------

// Keeps the system awake while video plays: calls never overlap, and rapid
// on/off/on requests end in the last one asked for. One per program.
class WakelockController
{
public:
    using Toggle = std::function<QCoro::Task<void>(bool enabled)>;
    explicit WakelockController(Toggle toggle);
    // The session bus's screen saver inhibit when the bus offers it, else a toggle that does nothing.
    static Toggle screenSaverInhibitToggle();

    // Queues one reconciliation towards `enabled`; completes when it ran.
    SharedFuture<void> setEnabled(bool enabled);
    bool desired() const { return m_desired; }
    std::optional<bool> applied() const { return m_applied; }

private:
    QCoro::Task<void> reconcile();

    Toggle m_toggle;
    SharedFuture<void> m_chain;
    std::optional<bool> m_applied;
    bool m_desired = false;
};

// Makes sure the end of an item is handled once; re-armed when the position
// moves more than the threshold before the end while no countdown is up.
class CompletionLatch
{
public:
    static constexpr qint64 kThresholdMs = 2000;

    void classifyPosition(bool autoPlayTimerActive, qint64 durationMs, qint64 positionMs, bool playNextVisible);
    void rearmIfClear(bool autoPlayTimerActive, bool playNextVisible);
    void latch() { m_latched = true; }
    void reset() { m_latched = false; }
    bool isLatched() const { return m_latched; }

private:
    bool m_latched = false;
};

enum class PlaybackTransition { idle, switchingSource, reloadingMedia, switchingChannel };
// "_PlaybackTransition.<name>", as the logs write it.
QString playbackTransitionText(PlaybackTransition transition);

// The identity token of a transition's holder; marked superseded when the
// transition is forced back to idle.
struct PlaybackTransitionLease
{
    bool superseded = false;
};
using PlaybackTransitionLeasePtr = std::shared_ptr<PlaybackTransitionLease>;

enum class SubtitleSelectionSlot { primary, secondary };

// The outcome of an in-place reload.
enum class MediaReloadOutcome { rejected, superseded, opened, failed };

// An in-place reload request (the reload's named arguments).
struct MediaReloadRequest
{
    MediaItem item;
    bool carryTracks = false;
    QString reason;
    std::optional<SubtitlePreference> preferredSubtitleTrackOverride;
    std::optional<QString> preferredVersionSignature;
    std::optional<AudioTrack> preservedAudioTrack;
    std::optional<SubtitlePreference> preservedSubtitleTrack;
    std::optional<SubtitlePreference> preservedSecondarySubtitleTrack;
    std::optional<TranscodeQualityPreset> qualityPreset;
    std::optional<PlayerDuration> resumePosition;
    std::optional<int> selectedAudioStreamId;
    std::optional<int> selectedMediaIndex;
    std::optional<QString> selectedMediaSourceId;
    bool showErrorUi = true;
    bool startPaused = false;
    PlaybackTransitionLeasePtr transitionLease;
    bool useCurrentAudioStreamSelection = true;
};

// The screen's route arguments.
using VideoPlayerScreenArgs = VideoPlayerRouteArgs;

// What the screen is built over: the application's services, the player
// channels' messenger, the frames of its window and the UI around the route.
// Every hook may be left empty; an empty hook does nothing (or answers the
// value named beside it).
struct VideoPlayerScreenEnvironment
{
    AppContext *app = nullptr;
    // The app end of the messenger the player channels live on.
    engine::BinaryMessenger messenger;
    // After-frame work of the screen's window.
    FrameScheduler *frames = nullptr;
    // Per-profile parts; none outside a profile session. The playback state
    // goes with its session, which a profile switch may end first.
    QPointer<PlaybackStateProvider> playbackState;
    WatchTogetherProvider *watchTogether = nullptr;
    CompanionRemoteProvider *companionRemote = nullptr;
    // The application's companion-remote command receiver and shader presets; none: not used.
    CompanionRemoteReceiver *companionRemoteReceiver = nullptr;
    ShaderProvider *shaderProvider = nullptr;
    // Tunes a live channel; empty: through the live TV server that carries it.
    std::function<QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>>(LiveTvChannel)> tuneLiveChannel;
    // The application's lifecycle; none: not followed.
    AppLifecycleObserver *lifecycle = nullptr;
    // The window's guards that keep one press from acting twice; none: the screen's own.
    KeyPressGuards *keyGuards = nullptr;
    // The guards every launch shares (the route guard lives here).
    VideoPlayerActiveRouteGuard *routeGuard = nullptr;

    // Makes the player of a start-up attempt; empty: the context's video player.
    std::function<std::shared_ptr<Player>()> createPlayer;
    // The program's wake lock, shared by every player screen; none: one over
    // the session bus's screen saver inhibit, made on first use.
    std::shared_ptr<WakelockController> wakelock;
    // The local progress of a downloaded item (ms) by global key; empty: none.
    std::function<QCoro::Task<std::optional<qint64>>(QString globalKey)> localViewOffsetMs;

    // Device kind.
    std::function<bool()> isTv; // false
    std::function<bool()> isMobile; // false
    std::function<bool()> isPhone; // false
    std::function<bool()> isHandheld; // false

    // The route: whether it is the current one (true), whether the navigator
    // can pop it (true), pop it with a result, pop to the first route.
    std::function<bool()> isRouteCurrent;
    std::function<bool()> canPop;
    std::function<void(bool result)> pop;
    std::function<void()> popToFirst;
    // The route chain of the screen is the current one (true).
    std::function<bool()> isRouteChainCurrent;

    // Messages: a snack bar with an optional duration; error styles it red.
    std::function<void(const QString &text, bool error, std::optional<qint64> durationMs)> showMessage;
    // A confirmation dialog: title, message, confirm label, destructive style; the answer.
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirm, bool destructive)> confirm;
    // The overlay sheet host of the screen: whether a sheet is open, close the top one.
    std::function<bool()> hasOpenSheet;
    std::function<void()> closeTopSheet;
    // The back key coordinator: whether back was handled this frame, mark it handled.
    std::function<bool()> backHandledThisFrame;
    std::function<void()> markBackHandled;

    // Told the name of each start-up stage as an attempt enters it. Empty: nobody.
    std::function<void(const QString &stage)> startupStageEntered;

    // flow: a notice dialog the user cannot dismiss by tapping outside, with
    // one button (its label given); completes when it was closed. Empty: none shown.
    std::function<QCoro::Task<void>(QString title, QString message, QString closeLabel)> showNotice;
    // flow: the launch context a replacement player route is pushed through. Empty: none.
    std::function<std::shared_ptr<VideoPlayerLaunchContext>()> launchContext;
    // flow: end
};

// ---- rules of the screen shared with the controls and the reload ----

// The player's tracks for the sidecar subtitles the server offered.
QList<PlayerSubtitleSidecar> playerSidecarsOf(const PlaybackInitializationResult &result);
// The session's selection after the user picked a subtitle for one slot.
PlaybackSubtitleSelection subtitleSelectionForUserPick(const PlaybackSubtitleSelection &selection, bool primarySlot,
                                                       const std::optional<PlayerSubtitleSidecar> &sidecar,
                                                       const std::optional<MediaSubtitleTrack> &sourceStream,
                                                       const SubtitleTrack &track);
// The subtitle preference to carry to another item.
std::optional<SubtitlePreference>
subtitlePreferenceForItemChange(const std::optional<SubtitleTrack> &selectionTrack, bool hasSelection,
                                const std::optional<SubtitleTrack> &playerTrack,
                                const std::optional<SubtitlePreference> &remembered,
                                const std::optional<SubtitlePreference> &declinedPreference);
// The session's preference for a source subtitle choice of the controls.
std::optional<SubtitlePreference>
sessionPreferenceForSourceSubtitleChoice(const PlaybackSourceSubtitleChoice &choice,
                                         const QList<MediaSubtitleTrack> &sourceTracks);

// ---------------------------------------------------------------------------
// The state
// ---------------------------------------------------------------------------

class VideoPlayerScreenState : public QObject, public MountedSetStateMixin<ScreenState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player route")
    Q_MOC_INCLUDE("app/video_controls/overlay/vaze_deraz_oruvered_state.h")
    Q_MOC_INCLUDE("app/mpv/video_state.h")
    // Which face the screen shows: "loading", "error" or "player".
    Q_PROPERTY(QString face READ face NOTIFY stateChanged)
    Q_PROPERTY(QString initializationError READ initializationError NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY overlaysChanged)
    Q_PROPERTY(bool videoReady READ videoReady NOTIFY overlaysChanged)
    Q_PROPERTY(bool isExiting READ isExiting NOTIFY overlaysChanged)
    // The buffering spinner: buffering or no first frame yet, and not exiting.
    Q_PROPERTY(bool showBuffering READ showBuffering NOTIFY overlaysChanged)
    // Prompts (drawn by the prompt overlays).
    Q_PROPERTY(bool showPlayNextDialog READ showPlayNextDialog NOTIFY stateChanged)
    Q_PROPERTY(int autoPlayCountdown READ autoPlayCountdown NOTIFY stateChanged)
    Q_PROPERTY(bool showStillWatchingPrompt READ showStillWatchingPrompt NOTIFY stateChanged)
    Q_PROPERTY(int stillWatchingCountdown READ stillWatchingCountdown NOTIFY stateChanged)
    Q_PROPERTY(zorvan::PlayerChromeController *chromeController READ chromeController CONSTANT)
    Q_PROPERTY(zorvan::PlayerToastController *toastController READ toastController CONSTANT)
    Q_PROPERTY(zorvan::FocusNode *screenFocusNode READ screenFocusNode NOTIFY stateChanged)

public:
    VideoPlayerScreenState(VideoPlayerScreenArgs args, VideoPlayerScreenEnvironment environment,
                           QObject *parent = nullptr);
    ~VideoPlayerScreenState() override;

    // ---- the route (Part of the screen: route and state) ----
    // The active player route was launched with an equal identity.
    static bool isNavigationActive(const VideoPlayerActiveRouteGuard &guard, const VideoPlayerLaunchIdentity &identity);
    // The global key of the item on the active player route; none without one.
    static std::optional<QString> activeGlobalKey(const VideoPlayerActiveRouteGuard &guard);
    // The queue sheet's entry: moves to `item` when items may be navigated.
    QCoro::Task<void> navigateToQueueItem(MediaItem item);

    const VideoPlayerScreenArgs &args() const { return m_args; }
    // Before mount(): where messages go and whether the route is current (the page's own).
    void setMessageSink(decltype(VideoPlayerScreenEnvironment::showMessage) sink)
    {
        m_env.showMessage = std::move(sink);
    }
    void setRouteCurrent(std::function<bool()> isCurrent) { m_env.isRouteCurrent = std::move(isCurrent); }
    // Player screens alive that hold the screen orientation, as `guard` counts them.
    static int orientationHoldingScreens(const VideoPlayerActiveRouteGuard &guard);
    // libmpv's "sub-margin-y" (in its 720-line scale) for a video area of
    // `areaHeight`: its own 22, raised over the control panel while the
    // controls show, so subtitles never sit under the transport row.
    static int subtitleBottomMargin(bool controlsShown, double areaHeight);
    const VideoPlayerScreenEnvironment &environment() const { return m_env; }
    bool isLiveTv() const;

    // ---- what QML reads ----
    QString face() const;
    QString initializationError() const { return m_playerInitializationError.value_or(QString()); }
    QString title() const;
    bool isBuffering() const { return m_isBuffering.value(); }
    bool videoReady() const { return m_videoReady.value(); }
    bool isExiting() const { return m_isExiting.value(); }
    bool showBuffering() const;
    bool showPlayNextDialog() const { return m_showPlayNextDialog; }
    int autoPlayCountdown() const { return m_autoPlayCountdown; }
    bool showStillWatchingPrompt() const { return m_showStillWatchingPrompt; }
    int stillWatchingCountdown() const { return m_stillWatchingCountdown; }
    PlayerChromeController *chromeController() const { return m_chromeController.get(); }
    PlayerToastController *toastController() const { return m_toastController.get(); }
    FocusNode *screenFocusNode() const { return m_screenFocusNode; }

    // ---- what QML calls ----
    Q_INVOKABLE void retry() { retryPlayerInitialization(); }
    Q_INVOKABLE void back();
    // The controls item of the player view, given its inputs on every rebuild.
    Q_INVOKABLE void attachControls(zorvan::VazeDerazOruveredState *controls);
    // The video surface of the player view: it is handed the player.
    Q_INVOKABLE void attachVideoSurface(zorvan::VideoState *surface);
    // The size of the video area, each time it is laid out.
    Q_INVOKABLE void videoAreaResized(double width, double height);
    // The player surface's focus node ("VideoPlayerScreen"), attached by the page.
    Q_INVOKABLE void attachScreenFocusNode(zorvan::FocusNode *node);
    // The same for the page's root item (its focus node is made when it has none).
    Q_INVOKABLE void attachScreenItem(QQuickItem *item);
    // The page's overlay sheet host: the controls' sheets open in it, Back
    // closes its top sheet first, and a pop it refuses with no sheet open is
    // the player's Back (onSheetHostPopBlocked).
    Q_INVOKABLE void attachSheetHost(zorvan::OverlaySheetHostState *host);
    Q_INVOKABLE void onSheetHostPopBlocked();
    // Focus nodes of the prompt buttons, attached by the overlays.
    Q_INVOKABLE void attachPromptFocusNodes(zorvan::FocusNode *playNextCancel, zorvan::FocusNode *playNextConfirm,
                                            zorvan::FocusNode *stillWatchingPause,
                                            zorvan::FocusNode *stillWatchingContinue);

    // Read by tests and the overlays.
    Player *player() const { return m_player.get(); }
    bool isPlayerInitialized() const { return m_isPlayerInitialized; }
    const std::optional<PlaybackSession> &playbackSession() const { return m_playbackSession; }
    const MediaItem &currentMetadata() const { return m_currentMetadata; }
    PlaybackTransition playbackTransition() const { return m_playbackTransition; }
    bool hasFirstFrame() const { return m_hasFirstFrame; }
    bool playbackStartFailed() const { return m_playbackStartFailed; }
    SharedFuture<void> playerInitialization() const;
    const std::optional<MediaItem> &nextEpisode() const { return m_nextEpisode; }
    // The lifecycle observer entry.
    void didChangeAppLifecycleState(AppLifecycleState state);
    // A key event that reaches the screen's focus node.
    KeyResult handleScreenKey(const AppKeyEvent &event);

    // The scrub frame of the playing item at `position`; none without frames.
    std::optional<ScrubFrame> getThumbnailData(PlayerDuration position) const;

Q_SIGNALS:
    void stateChanged();
    void overlaysChanged();

protected:
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override { Q_EMIT stateChanged(); }

private:
    friend class VideoPlayerScreenTestAccess;

    // A playback attempt: valid while no newer attempt began and the player is unchanged.
    struct PlaybackAttempt
    {
        VideoPlayerScreenState *owner = nullptr;
        std::shared_ptr<const bool> alive;
        int generation = 0;
        std::shared_ptr<Player> player;
        bool isCurrent() const;
    };

    // The open procedure's values.
    struct MediaOpenResult
    {
        bool opened = false;
        bool sidecarFallback = false;
    };
    struct PlaybackOpenTiming
    {
        std::optional<PlayerDuration> startPosition;
        std::optional<PlayerDuration> timelineDuration;
    };
    struct ResolvedMediaOpenResult
    {};
    // What `openResolvedMedia` is given (its inputs and named hooks).
    struct OpenMediaRequest
    {
        std::function<QCoro::Task<bool>(bool playNow, bool frameRateHold, bool wtOwnsStart)> afterOpen;
        bool resetFirstFrame = false;
        std::shared_ptr<Player> player;
        std::function<QCoro::Task<void>()> requestAudioFocus;
        std::function<std::optional<MediaServerUserProfile>()> profile;
        std::optional<QMap<QString, QString>> headers;
        std::function<bool()> isCurrent;
        bool isOffline = false;
        std::optional<MediaItem> item;
        std::function<std::shared_ptr<MediaServerClient>()> client;
        std::optional<AudioTrack> preservedAudioTrack;
        std::function<bool()> isTranscoding;
        std::function<bool(bool wtOwnsStart)> playDecision;
        PlaybackInitializationResult result;
        std::function<std::optional<PlayerDuration>()> startPosition;
        std::optional<PlaybackSession> session;
        SettingsService *settings = nullptr;
        PlaybackSubtitleSelection selection;
        std::function<bool()> wtOwnsStart;
        // Named hooks.
        std::function<QCoro::Task<bool>()> beforePrime;
        std::function<QCoro::Task<bool>()> beforeArm;
        std::function<QCoro::Task<bool>()> beforeTrackSetup;
        std::function<void()> onOpening;
        std::function<void()> onOpened;
        std::function<void(bool)> onMediaAvailabilityChanged;
        std::function<bool()> staleGuard;
        std::function<std::shared_ptr<Promise<void>>()> wtStartupHold;
    };

    // ===== route and state =====
    bool isOfflinePlayback() const;
    bool effectiveIsOffline() const;
    bool isTranscoding() const;
    bool offlineLibraryMode() const { return m_args.isOffline; }
    std::optional<MediaSourceInfo> currentMediaInfo() const;
    std::optional<QString> playbackPlayMethod() const;
    std::optional<QString> playbackPlaySessionId() const;
    QList<MediaVersion> availableVersions() const;
    std::shared_ptr<MediaServerClient> getMediaServerClient() const;
    std::shared_ptr<MediaServerClient> getOnlineMediaServerClient() const;
    SettingsService *settingsOrNull() const;
    bool deviceIsTv() const;
    bool deviceIsMobile() const;
    void showMessage(const QString &text, bool error = false, std::optional<qint64> durationMs = std::nullopt);
    void afterFrame(std::function<void()> callback);
    KeyPressGuards &keyGuards();
    WakelockController &wakelockController();

    // ===== start-up =====
    SharedFuture<void> startPlayerInitialization(bool retry);
    void retryPlayerInitialization();
    QCoro::Task<void> runPlayerInitializationAttempt(int generation, bool retry);
    bool isPlayerInitializationCurrent(int generation) const;
    bool ownsPlayerInitializationAttempt(int generation, const std::shared_ptr<Player> &player) const;
    QCoro::Task<void> disposePlayerInitializationAttempt(std::shared_ptr<Player> player);
    void disposeVolumeControllerForPlayer(const std::shared_ptr<Player> &player);
    std::vector<QCoro::Task<void>> cancelPlayerStreamSubscriptions(bool includeServices);
    QCoro::Task<void> waitForProfileSettingsIfNeeded();
    QCoro::Task<void> configurePlayer(std::shared_ptr<Player> player, SettingsService &settings);
    PlaybackSourceDependencies sourceDependencies() const;

    // ===== lifecycle =====
    void enqueueLifecycleTransition(const QString &name, std::function<QCoro::Task<void>()> action);
    void recordLifecycleState(const QString &state, const QString &action = {});
    QCoro::Task<void> handleAppHidden();
    QCoro::Task<void> handleAppResumed();
    void suspendLiveTimelineForBackground();
    void resumeLiveTimelineAfterBackgroundIfNeeded();
    bool shouldSkipForPip() const;

    // ===== track-change memory and transport =====
    QCoro::Task<void> onAudioTrackChanged(AudioTrack track);
    QCoro::Task<void> onSubtitleTrackChanged(SubtitleTrack track, std::optional<int> sourceStreamId = std::nullopt);
    void onSecondarySubtitleTrackChanged(SubtitleTrack track);
    void rememberNativeSubtitleSelection(const SubtitleTrack &track, std::optional<int> sourceStreamId = std::nullopt);
    void rememberNativeSubtitleSelectionForSlot(const SubtitleTrack &track, SubtitleSelectionSlot slot,
                                                std::optional<int> sourceStreamId = std::nullopt);
    static std::optional<PlayerSubtitleSidecar> sidecarForSourceStreamId(const PlaybackSession &session, int streamId);
    QCoro::Task<void> remoteTransport(TransportCommand command, QString source);
    QCoro::Task<void> handleControlsTransport(TransportCommand command);
    // The one step both callers run: the command with its playback intent, then its toast.
    QCoro::Task<void> runTransportCommand(TransportCommand command, std::shared_ptr<Player> player);
    QCoro::Task<void> playWithPlaybackIntent(std::shared_ptr<Player> player);
    QCoro::Task<void> pauseWithPlaybackIntent(std::shared_ptr<Player> player);
    QCoro::Task<void> playOrPauseWithPlaybackIntent(std::shared_ptr<Player> player);
    void announceTransportCommand(bool playing);

    // ===== playback attempts, transitions and start =====
    PlaybackAttempt beginPlaybackAttempt(const std::shared_ptr<Player> &player, bool isMediaReload = false);
    int beginPlaybackGeneration(bool isMediaReload);
    bool isCurrentPlaybackGeneration(int generation, const std::shared_ptr<Player> &player) const;
    PlaybackTransitionLeasePtr tryAcquirePlaybackTransition(PlaybackTransition transition);
    bool advancePlaybackTransition(const PlaybackTransitionLeasePtr &lease);
    void releasePlaybackTransition(const PlaybackTransitionLeasePtr &lease);
    void forcePlaybackTransitionIdle();
    void changePlaybackTransition(PlaybackTransition transition);
    QCoro::Task<void> waitForPlaybackTransitionIdle();
    void commitPlaybackSession(PlaybackSession session);
    PlaybackSession updatePlaybackSessionSubtitleSelection(const PlaybackSession &session,
                                                           PlaybackSubtitleSelection selection);
    QCoro::Task<void> startPlayback();

    // ===== keys, back and exit =====
    void handleScreenPlayerNavigation(PlayerNavigationKey key);
    void handleHomeButton();
    QCoro::Task<void> handleBackButton(bool navigateHome = false);
    QCoro::Task<void> exitPlayerRoute(bool navigateHome);
    QCoro::Task<std::optional<PlayerDuration>> pauseAndHidePlayerForRouteExit();
    void finishPlayerNavigation(bool navigateHome);
    QCoro::Task<void> restoreSystemUiAndOrientation();
    SharedFuture<void> sendStoppedProgressOnce(std::optional<PlayerDuration> positionOverride = std::nullopt);
    void onScreenFocusChanged();
    bool primeInitializationNavigationFocus(const AppKeyEvent &event);

    // ===== opening media =====
    QCoro::Task<std::optional<ResolvedMediaOpenResult>> openResolvedMedia(OpenMediaRequest request);
    QCoro::Task<MediaOpenResult> openMediaOnPlayer(const OpenMediaRequest &request, Media media,
                                                   QList<SubtitleTrack> subtitlesAtOpen, bool playNow,
                                                   PlaybackOpenTiming timing);
    QCoro::Task<void> applyNetworkStreamTuning(bool networkVod, bool transcoding, std::shared_ptr<Player> player,
                                               std::optional<MediaVersion> version);
    static PlaybackOpenTiming playbackOpenTiming(std::optional<qint64> durationMs, bool transcoding,
                                                 std::optional<PlayerDuration> start);
    PlaybackSession commitSidecarFallbackSession(const PlaybackSession &session);
    QCoro::Task<PlaybackSubtitleSelection>
    resolveSubtitleSelectionForOpen(MediaItem item, std::optional<AudioTrack> preservedAudio,
                                    std::optional<SubtitlePreference> preservedSecondary,
                                    std::optional<SubtitlePreference> subtitleOverride,
                                    PlaybackInitializationResult result, bool preserveSubtitleSourceIdentity = true);
    QCoro::Task<std::optional<PlayerDuration>> resolveOpenResumePosition(bool offline, MediaItem item,
                                                                         std::optional<PlayerDuration> requested);
    void buildTrackManager(const OpenMediaRequest &request, const PlaybackSubtitleSelection &selection);
    void resetScrubPreviewForNewItem(std::shared_ptr<MediaServerClient> client, std::optional<MediaSourceInfo> info,
                                     MediaItem item);
    void queueScrubPreviewLoad(std::shared_ptr<MediaServerClient> client, std::optional<MediaSourceInfo> info,
                               MediaItem item);

    // ===== playback services wiring =====
    QCoro::Task<void> wirePlayerStreams(std::shared_ptr<Player> player);
    QCoro::Task<void> initializeServices();
    void wirePerItemPlaybackServices(std::shared_ptr<MediaServerClient> client, std::optional<MediaSourceInfo> info,
                                     MediaItem item, std::optional<QString> playMethod,
                                     std::optional<QString> playSessionId);
    void rebindProgressTracker(std::shared_ptr<MediaServerClient> client, std::optional<MediaSourceInfo> info,
                               MediaItem item, std::optional<QString> playMethod, std::optional<QString> playSessionId);
    QCoro::Task<void> markFirstFrameReady(std::shared_ptr<Player> player);
    void onPlayingStateChanged(bool playing);
    void onPlayerPosition(const std::shared_ptr<Player> &player, PlayerDuration position);
    void onPlayerCompleted(const std::shared_ptr<Player> &player, bool completed);
    void onServerStatus(const ServerStatusMap &statuses);
    bool interceptSpuriousEof(const std::shared_ptr<Player> &player);
    QCoro::Task<void> recoverFromSpuriousEof(std::shared_ptr<Player> player);
    // Parks the stream until play, a seek or the server's return retries it;
    // `resumeAt` is where that retry reopens (none: the player's position).
    void parkAfterFailedRecovery(std::optional<PlayerDuration> resumeAt = std::nullopt);
    QCoro::Task<void> retrySpuriousEofRecovery(QString reason, std::optional<PlayerDuration> resumePosition = {});
    QCoro::Task<void> forceStreamReconnect();
    QCoro::Task<void> tearDownFailedPlayerAttempt(std::shared_ptr<Player> player);

    // ===== layout =====
    void scheduleVideoLayoutUpdate(QSizeF size);
    static bool isSameVideoLayoutSize(QSizeF a, QSizeF b);
    void pushControlsInputs();
    QList<MediaSubtitleTrack> sourceSubtitleTracksForControls() const;
    std::optional<PlaybackSourceSubtitleChoice>
    selectedSourceSubtitleChoiceForControls(const QList<MediaSubtitleTrack> &tracks) const;

    // ===== errors =====
    // (flow) The error and log handlers the wiring feeds, the safe error text.
    void onPlayerError(const PlayerError &error);
    void onPlayerLog(const PlayerLog &log);
    QString safePlaybackErrorMessage(const std::exception_ptr &error) const;
    void onOpenHttp503Persistent();
    // The 503 watchdog: disarmed at the first frame, a tear-down and every start.
    void disarmHttp503Watchdog();
    // flow: the rest of the errors area.
    void armHttp503Watchdog();
    void carryOutFailureAction(PlaybackFailureAction action, const PlayerError &error);
    QCoro::Task<void> showFailureDialog(PlaybackFailureAction action);
    // The live state's retry level and the start of one more retry (the level
    // raised, a retry in flight); the new level.
    int liveRetryLevel() const;
    int beginLiveRetry();
    // flow: end

    // ===== display matching =====
    // (flow)
    void onFullscreenChanged(bool fullscreen);
    QCoro::Task<void> applyDisplayMatching();
    bool frameRateMatcherSuppressesPause() const;
    void disposeFrameRateMatcher();
    // flow: the rest of the display matching area.
    QCoro::Task<void> restoreDisplayMode();
    // flow: end

    // ===== episodes, queue and prompts =====
    // (flow)
    QCoro::Task<void> playNext();
    QCoro::Task<void> restartOrPlayPrevious();
    QCoro::Task<void> navigateToEpisode(MediaItem item);
    QCoro::Task<void> ensurePlayQueue();
    QCoro::Task<void> loadAdjacentEpisodes();
    void dismissPlaybackPromptForBack();
    void showStillWatchingDialog();
    QCoro::Task<void> onVideoCompleted(bool completed, bool skipAutoPlayCountdown = false);
    void rearmCompletionLatch();
    void cancelAutoPlay();
    void onStillWatchingPause();
    void onStillWatchingContinue();
    // Timers and focus of the prompts, released by dispose.
    void disposePromptTimers();
    // flow: the rest of the episodes, queue and prompts area.
    QCoro::Task<MediaReloadOutcome> navigateToEpisodeOutcome(MediaItem item);
    QCoro::Task<void> playPrevious();
    QCoro::Task<void> replaceScreenWithPlayer(MediaItem item);
    void clearEpisodeLoadingFlags();
    void showChromeForSwappedItem();
    QCoro::Task<void> reapplyScopedPlayerPrefsForItemChange(MediaItem item, MediaItem previousItem);
    QCoro::Task<void> loadAdjacentEpisodesFor(MediaItem item, std::optional<int> attemptGeneration);
    QCoro::Task<AdjacentEpisodes> loadAdjacentEpisodesOffline(MediaItem item);
    void commitAdjacentEpisodes(const MediaItem &item, const AdjacentEpisodes &neighbours,
                                std::optional<int> attemptGeneration);
    void primeNextEpisodePlaybackMetadata(const std::optional<MediaItem> &next);
    QCoro::Task<void> presentPlayNextRetryPrompt(bool afterCompletion);
    void startAutoPlayTimer();
    void unfocusPlayNextPrompt();
    void unfocusStillWatchingPrompt();
    void dismissStillWatching();
    void onStillWatchingTimeout();
    // Keyboard focus of a prompt: a TV, or the window in keyboard input mode.
    bool promptTakesKeyboardFocus() const;
    // A watch-together session is open (host or guest); the watch together area answers it.
    bool watchTogetherSessionActive() const;
    // flow: end

    // ===== reload =====
    // (flow)
    QCoro::Task<MediaReloadOutcome> reloadMediaInPlace(MediaReloadRequest request);
    // flow: the rest of the reload area.
    QCoro::Task<MediaReloadOutcome> runMediaReload(MediaReloadRequest request, PlaybackTransitionLeasePtr lease);
    // A reload that failed after its open command went out: the restored item
    // opened again where it was; parked when that fails too.
    QCoro::Task<void> reopenRestoredItem(MediaItem item, PlayerDuration position);
    // flow: end

    // ===== source switch =====
    // (flow)
    QCoro::Task<PlaybackSourceChangeOutcome> switchPlaybackSource(PlaybackSourceChange change);
    // flow: the rest of the source switch area.
    QCoro::Task<PlaybackSourceChangeOutcome> performPlaybackSourceSwitch(std::shared_ptr<Player> player,
                                                                         PlaybackSourceChange change,
                                                                         PlaybackTransitionLeasePtr lease);
    QCoro::Task<bool> selectSourceSubtitleLocally(std::shared_ptr<Player> player, PlaybackSourceSubtitleChoice choice,
                                                  std::function<bool()> isCurrent);
    // flow: end

    // ===== live TV =====
    friend class VideoPlayerLiveTestAccess;
    // (live) The live start of a playback attempt, the live timeline, the
    // interrupted-stream retry, channel switching and the live seek.
    QCoro::Task<void> startLivePlayback(PlaybackAttempt attempt);
    QCoro::Task<void> sendLiveTimeline(QString state);
    void startLiveTimelineUpdates();
    void stopLiveTimelineUpdates();
    bool isLiveTimelineRunning() const;
    bool isLiveStreamInterrupted() const;
    bool isLiveRetryInFlight() const;
    QCoro::Task<void> retryLiveStream();
    // The first frame of a stream resets the live retry state.
    void resetLiveRetryOnPlaybackRestart();
    // Timeline suspended for background / exit on resume (the live state's flags).
    bool liveExitOnResume() const;
    void setLiveExitOnResume(bool exit);
    bool takeLiveTimelineSuspended();
    void setLiveTimelineSuspended(bool suspended);
    bool liveStopsInBackground() const;
    QCoro::Task<void> switchLiveChannel(int delta);
    bool hasNextChannel() const;
    bool hasPreviousChannel() const;
    QList<MediaSubtitleTrack> liveSubtitleTracks() const;
    std::optional<PlaybackSourceSubtitleChoice> liveBurnedSubtitleChoice() const;
    // The controls' live inputs.
    void fillLiveControlsInputs(VazeDerazOruveredInputs &inputs);
    void disposeLive();
    // The live state and the live seek accumulator, made on first use.
    LiveTvSessionState &liveState();
    LiveSeekAccumulator &liveSeekAccumulator();
    const i18n::Translations *liveTexts() const;
    QString liveText(QString (*pick)(const i18n::Translations &), const char *fallback) const;
    QString liveChannelDisplayName(const LiveTvChannel &channel) const;
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startLiveSession(LiveTvChannel channel);
    QCoro::Task<std::optional<bool>> showWatchFromStartDialog(qint64 startEpoch, qint64 nowEpoch);
    QCoro::Task<void> setLiveStreamOptions(std::shared_ptr<Player> player);
    QCoro::Task<void> openLiveStream(std::shared_ptr<Player> player, QString url);
    void abandonLiveSession(const std::shared_ptr<LiveTvPlaybackSession> &session);
    qint64 rawPositionEpoch() const;
    qint64 currentPositionEpoch() const;
    std::optional<LiveSeekWindow> liveSeekBounds() const;
    void onLiveSeekTargetChanged();
    QCoro::Task<bool> seekLivePosition(qint64 target);
    QCoro::Task<void> runLiveSeek(qint64 target);
    QCoro::Task<void> seekLiveToEpoch(qint64 target);
    QCoro::Task<void> jumpToLiveEdge();
    QCoro::Task<PlaybackSourceChangeOutcome> switchLiveSubtitle(PlaybackSourceSubtitleChoice choice);
    // A player failure on live TV: raises the fallback level and marks a
    // retry in flight; false when no automatic retry is left.
    bool beginLiveFailureRetry();

    // ===== companion remote =====
    // (live)
    void setupCompanionRemoteCallbacks();
    void cleanupCompanionRemoteCallbacks();
    void cycleAudioTrack();
    void cycleSubtitleTrack();
    std::function<void()> takeSavedCompanionHomeHandler();
    CompanionRemoteReceiver *companionRemoteReceiver() const;
    void dispatchCompanionSeek(int direction);
    void dispatchCompanionVolume(double delta);
    void dispatchCompanionMute();
    void cycleSubtitleTrackNatively();
    QCoro::Task<void> drainSubtitleCycles();
    QCoro::Task<void> toggleFullscreen();

    // ===== watch together =====
    // (live)
    bool canControlPlayback() const;
    bool canNavigateMediaItems() const;
    bool watchTogetherOwnsPlaybackStart() const;
    bool watchTogetherGuestInSession() const;
    QCoro::Task<void> leaveWatchTogetherSession();
    void notifyWatchTogetherMediaChange(const MediaItem &item);
    void notifyWatchTogetherSeek(PlayerDuration position);
    void notifyWatchTogetherHostExited();
    void detachFromWatchTogetherSession();
    void setWatchTogetherBackgrounded(bool backgrounded);
    // After the open: the start-up hold (when `needsHold`) and the attach.
    void attachToWatchTogetherAfterOpen(bool needsHold);
    std::shared_ptr<Promise<void>> watchTogetherStartupHold() const;
    void completeWatchTogetherStartupHold();
    WatchTogetherProvider *activeWatchTogetherSession() const;
    void attachToWatchTogetherSession(const std::shared_ptr<Promise<void>> &startupHold);
    QCoro::Task<bool> handlePlayerMediaSwitch(QString ratingKey, QString serverId, QString title);
    void showSwitchFailureToastOnce(const QString &key, const QString &message);

    // ===== shaders, zoom and ambient lighting =====
    // (live)
    QCoro::Task<void> createShaderServicesFor(std::shared_ptr<Player> player);
    void cycleBoxFitMode();
    void setVideoZoom(double zoom);
    void zoomVideoIn();
    void zoomVideoOut();
    void resetVideoZoom();
    void toggleAmbientLighting();
    int boxFitModeIndex() const;
    double zoomScale() const;
    bool ambientLightingEnabled() const;
    void applyVideoLayoutSize(QSizeF size);
    // Tells the player the subtitle margin for the controls' visibility, once per change.
    void updateSubtitleMargin();
    QCoro::Task<void> tearDownShaderServices();
    QCoro::Task<void> applySavedShaderPreset();
    QCoro::Task<bool> enableAmbientLighting(std::shared_ptr<AmbientLightingService> service);
    QCoro::Task<void> restoreAmbientLighting();
    void updateAmbientLightingOnResize(QSizeF size);
    // Zoom and fit changes turn ambient lighting off without touching the setting.
    void switchAmbientLightingOffForFraming();
    double setVideoZoom(double scale, bool showToast);
    void showZoomToast(double scale);

    // ===== prompt overlays =====
    // (live) What the overlays draw besides the prompt flags, and the prompt buttons.
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY stateChanged)
    Q_PROPERTY(QString nextEpisodeLine READ nextEpisodeLine NOTIFY stateChanged)
    Q_PROPERTY(bool queueShuffled READ queueShuffled NOTIFY stateChanged)
    Q_PROPERTY(bool pipShown READ pipActive NOTIFY stateChanged)
    Q_PROPERTY(bool tvLayout READ deviceIsTv CONSTANT)
    Q_PROPERTY(QObject *watchTogetherProvider READ watchTogetherProviderObject CONSTANT)
    bool hasNextEpisode() const { return m_nextEpisode.has_value(); }
    QString nextEpisodeLine() const;
    bool queueShuffled() const;
    QObject *watchTogetherProviderObject() const;
    Q_INVOKABLE void playNextCancelPressed();
    Q_INVOKABLE void playNextConfirmPressed();
    Q_INVOKABLE void stillWatchingPausePressed();
    Q_INVOKABLE void stillWatchingContinuePressed();

    // ===== picture-in-picture, media controls and seeking =====
    // (live)
    QCoro::Task<void> initVideoFilterAndPip();
    QCoro::Task<void> seekPlayback(PlayerDuration position);
    QCoro::Task<void> seekRelative(PlayerDuration delta);
    QCoro::Task<void> seekBackForRewind(std::shared_ptr<Player> player);
    void updateMediaControlsPlaybackState();
    QCoro::Task<void> syncMediaControlsAvailability();
    QCoro::Task<void> restoreMediaControlsAfterResume();
    void detachPipListener();
    bool pipActive() const;
    void attachPipStateListener();
    void onPipStateChanged();
    void preparePipFiltersForEntry();
    void restorePipFiltersAfterExit();
    void clearAutoPipEnteringCallback();
    // Always false here: the desktop has no AirPlay.
    static bool airPlaySupported() { return false; }
    void disposeAirPlay();

    // =======================================================================
    // Fields
    // =======================================================================

    VideoPlayerScreenArgs m_args;
    VideoPlayerScreenEnvironment m_env;

    // identity and selection
    MediaItem m_currentMetadata;
    int m_effectiveSelectedMediaIndex = 0;
    std::optional<QString> m_selectedMediaSourceId;
    TranscodeQualityPreset m_selectedQualityPreset = TranscodeQualityPreset::original;
    std::optional<int> m_selectedAudioStreamId;
    QString m_playbackSessionIdentifier;
    QString m_playbackTranscodeSessionId;
    bool m_serverSupportsVideoTranscode = false;
    std::optional<SharedFuture<PlaybackContext>> m_playbackContextFuture;
    std::optional<PlaybackSession> m_playbackSession;

    // player and start-up
    std::shared_ptr<Player> m_player;
    std::shared_ptr<VideoVolumeController> m_volumeController;
    Player *m_volumeControllerPlayer = nullptr;
    bool m_isPlayerInitialized = false;
    std::optional<QString> m_playerInitializationError;
    std::optional<SharedFuture<void>> m_playerInitializationFuture;
    int m_playerInitializationGeneration = 0;
    QString m_playerBackend = QStringLiteral("unknown");
    std::shared_ptr<DisplayModeService> m_displayModeService;
    bool m_listensToFullscreenChanges = false;
    QMetaObject::Connection m_fullscreenConnection;
    bool m_exitFullscreenOnPlayerClose = false;
    int m_rewindOnResumeSeconds = 0;
    bool m_autoPipEnabled = false;

    // playback attempts and transitions
    int m_playbackGeneration = 0;
    PlaybackTransition m_playbackTransition = PlaybackTransition::idle;
    PlaybackTransitionLeasePtr m_playbackTransitionLease;
    std::shared_ptr<Promise<void>> m_playbackTransitionIdleCompleter;
    // Waits for the profile's settings still pending; a closed screen ends them.
    std::vector<Promise<void>> m_profileSettingsWaits;
    bool m_playbackIntentPlaying = true;

    // readiness
    ObservableValue<bool> m_isBuffering{false};
    ObservableValue<bool> m_videoReady{false};
    ObservableValue<bool> m_isExiting{false};
    bool m_hasFirstFrame = false;
    bool m_playbackStartFailed = false;

    // screen and input
    std::unique_ptr<PlayerChromeController> m_chromeController;
    std::unique_ptr<PlayerToastController> m_toastController;
    std::unique_ptr<PlayerNavigationCoordinator> m_playerNavigationCoordinator;
    QPointer<FocusNode> m_screenFocusNode;
    QPointer<FocusNode> m_playNextCancelFocusNode;
    QPointer<FocusNode> m_playNextConfirmFocusNode;
    QPointer<FocusNode> m_stillWatchingPauseFocusNode;
    QPointer<FocusNode> m_stillWatchingContinueFocusNode;
    bool m_screenFocusRestorePending = false;
    bool m_isPhone = false;
    bool m_isHandlingBack = false;
    bool m_isReplacingRoute = false;
    QMetaObject::Connection m_sleepTimerPromptSubscription;
    QMetaObject::Connection m_lifecycleSubscription;
    // The exit road's wait for this screen's stopped report.
    std::shared_ptr<void> m_exitFlush;
    QPointer<VazeDerazOruveredState> m_controls;
    std::unique_ptr<KeyPressGuards> m_ownKeyGuards;

    // per-playback collaborators
    std::shared_ptr<TrackManager> m_trackManager;
    std::shared_ptr<TrackPlayer> m_trackPlayer;
    std::shared_ptr<PlaybackProgressTracker> m_progressTracker;
    std::shared_ptr<MediaControlsManager> m_mediaControlsManager;
    std::shared_ptr<MediaControlRouter> m_mediaControlsRouter;
    std::optional<ScrubPreviewSource> m_scrubPreviewSource;
    std::shared_ptr<ScrubFrameSource> m_scrubFrames; // set once frames were found
    void clearScrubPreview();
    std::shared_ptr<PlexClient> m_plexClient;
    std::shared_ptr<EpisodeNavigationService> m_episodeNavigationService;

    // lifecycle
    SharedFuture<void> m_lifecycleTransitionChain;
    bool m_hiddenForBackground = false;
    bool m_wasPlayingBeforeBackground = false;
    bool m_pipTransitionInFlight = false;
    bool m_mediaControlsSuspendedForTvBackground = false;
    bool m_playerSuspendedForTvBackground = false;
    CompletionLatch m_completionLatch;

    // track-change memory
    std::optional<AudioTrack> m_userSelectedAudioTrack;
    std::optional<SubtitlePreference> m_userSubtitlePreference;
    std::optional<SubtitlePreference> m_userSecondarySubtitlePreference;

    // player and service subscriptions (wiring)
    std::vector<NotifierSubscription> m_playerSubscriptions;
    std::vector<NotifierSubscription> m_serviceSubscriptions;
    std::vector<QMetaObject::Connection> m_playerConnections;
    std::vector<QMetaObject::Connection> m_serviceConnections;
    std::optional<qint64> m_lastSeenPositionMs;
    bool m_serverWasOffline = false;
    int m_spuriousEofRecoveryCount = 0;
    std::optional<qint64> m_spuriousEofPositionMs;
    bool m_streamRecoveryParked = false;
    // Where the retry of a parked stream reopens, when the player's own
    // position is not the item's (it was given another item that failed).
    std::optional<PlayerDuration> m_parkedResumePosition;
    // Set while the item a failed reload left is opened again.
    bool m_restoringAfterFailedReload = false;

    // layout
    std::optional<QSizeF> m_videoLayoutSize;
    Player *m_videoLayoutPlayer = nullptr;
    std::optional<QSizeF> m_pendingVideoLayoutSize;
    bool m_videoLayoutUpdateScheduled = false;
    int m_videoLayoutUpdates = 0;
    // The subtitle margin last given to which player.
    std::optional<int> m_subtitleMargin;
    Player *m_subtitleMarginPlayer = nullptr;
    bool m_zoomGestureActive = false;
    bool m_zoomGestureEngaged = false;
    std::optional<double> m_zoomGestureStartScale;
    int m_zoomGestureUpdates = 0;
    std::optional<std::pair<bool, bool>> m_watchTogetherPermissions;

    // errors (flow)
    std::set<int> m_httpErrorStatuses;
    std::optional<QString> m_lastPlayerErrorMessage;
    std::shared_ptr<OpenHttp503Watchdog> m_http503Watchdog;
    // errors: fields added by flow
    // errors: end

    // display matching (flow)
    std::shared_ptr<FrameRateMatcher> m_frameRateMatcher;
    // display matching: fields added by flow
    // display matching: end

    // episodes and prompts (flow)
    std::optional<MediaItem> m_nextEpisode;
    std::optional<MediaItem> m_previousEpisode;
    QueueNavigationStatus m_nextEpisodeStatus = QueueNavigationStatus::failed;
    std::optional<QString> m_primedNextEpisodeKey;
    bool m_isLoadingNext = false;
    bool m_isLoadingPrevious = false;
    std::optional<PlaybackFailureReason> m_lastPlaybackFailureReason;
    bool m_showPlayNextDialog = false;
    std::unique_ptr<ClockTimer> m_autoPlayTimer;
    int m_autoPlayCountdown = 5;
    int m_playNextRetryCount = 0;
    bool m_retryingAdjacentForCompletion = false;
    bool m_showStillWatchingPrompt = false;
    int m_stillWatchingCountdown = 30;
    std::unique_ptr<ClockTimer> m_stillWatchingTimer;
    // episodes and prompts: fields added by flow
    // episodes and prompts: end

    // reload (flow)
    // reload: fields added by flow
    // reload: end

    // source switch (flow)
    // source switch: fields added by flow
    // source switch: end

    // live TV (live)
    std::shared_ptr<LiveTvSessionState> m_live;
    std::shared_ptr<LiveSeekAccumulator> m_liveSeek;
    // live TV: fields added by live
    // The report 3 s after the timeline updates start.
    std::unique_ptr<ClockTimer> m_liveFirstTimelineReport;
    // live TV: end

    // companion remote (live)
    std::function<void()> m_savedCompanionHomeHandler;
    CompanionRemoteProvider *m_companionRemoteProvider = nullptr;
    int m_pendingSubtitleCycles = 0;
    bool m_drainingSubtitleCycles = false;
    // companion remote: fields added by live
    // companion remote: end

    // watch together (live)
    WatchTogetherProvider *m_watchTogetherProvider = nullptr;
    std::optional<QString> m_lastMediaSwitchFailureKey;
    std::shared_ptr<Promise<void>> m_watchTogetherStartupHold;
    // watch together: fields added by live
    // watch together: end

    // shaders, zoom and ambient lighting (live)
    std::shared_ptr<VideoFilterManager> m_videoFilterManager;
    std::shared_ptr<ShaderService> m_shaderService;
    std::shared_ptr<AmbientLightingService> m_ambientLightingService;
    // shaders: fields added by live
    // shaders: end

    // hooks: picture-in-picture, media controls, seeking (live)
    bool m_autoPipReady = false;
    bool m_pipFramingSaved = false;
    // hooks: fields added by live
    QMetaObject::Connection m_pipStateConnection;
    std::function<void()> m_autoPipEnteringCallback;
    // hooks: end
};

} // namespace zorvan
