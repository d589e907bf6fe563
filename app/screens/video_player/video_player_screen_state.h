#pragma once

// The player screen's state: a thin screen object that owns one part per
// concern (session, start-up, lifecycle, transport, exit, layout, playback
// services, errors, display matching, episodes, prompts, live TV, companion
// remote, watch together, picture, media controls), each a QObject QML reads
// through a constant property. The screen keeps the route, its environment,
// the chrome and what QML reads of the screen as a whole; each part keeps the
// state of its concern, which the screen and the other parts reach through
// that part's accessors.
// VideoPlayerScreen.qml only draws what this state and its parts say.

#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_item.h"
#include "app/media/playback/playback_types.h"
#include "app/mpv/player.h"
#include "app/mpv/player_types.h"
#include "app/navigation/video_player_navigation.h"
#include "app/profiles/media_server_user_profile.h"
#include "app/services/platform/keelson.h"
#include "app/services/platform/wakelock_controller.h"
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
#include "app/utils/async/life_guard.h"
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
    // The system's transport controls (the run has one way to them, as their
    // event channel has one stream on the messenger's end); none: the player
    // shows nothing there and hears no media keys from them.
    std::optional<keelson::Keelson> transportControls;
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

class VideoPlayerCompanionRemote;
class VideoPlayerDisplayMatching;
class VideoPlayerEpisodes;
class VideoPlayerErrors;
class VideoPlayerExit;
class VideoPlayerLayout;
class VideoPlayerLifecycle;
class VideoPlayerLiveTv;
class VideoPlayerMediaControls;
class VideoPlayerPicture;
class VideoPlayerPlaybackServices;
class VideoPlayerPrompts;
class VideoPlayerSession;
class VideoPlayerStartup;
class VideoPlayerTransport;
class VideoPlayerWatchTogetherBridge;

class VideoPlayerScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player route")
    Q_MOC_INCLUDE("app/video_controls/overlay/vaze_deraz_oruvered_state.h")
    Q_MOC_INCLUDE("app/mpv/video_state.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_exit.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_startup.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_lifecycle.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_layout.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_transport.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_playback_services.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_display_matching.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_errors.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_session.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_episodes.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_prompts.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_media_controls.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_picture.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_watch_together_bridge.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_companion_remote.h")
    Q_MOC_INCLUDE("app/screens/video_player/video_player_live_tv.h")
    // Which face the screen shows: the loading page, the error view or the player.
    Q_PROPERTY(Face face READ face NOTIFY faceChanged)
    Q_PROPERTY(QString initializationError READ initializationError NOTIFY faceChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY overlaysChanged)
    Q_PROPERTY(bool videoReady READ videoReady NOTIFY overlaysChanged)
    Q_PROPERTY(bool isExiting READ isExiting NOTIFY overlaysChanged)
    // The buffering spinner: buffering or no first frame yet, and not exiting.
    Q_PROPERTY(bool showBuffering READ showBuffering NOTIFY overlaysChanged)
    Q_PROPERTY(zorvan::PlayerChromeController *chromeController READ chromeController CONSTANT)
    Q_PROPERTY(zorvan::PlayerToastController *toastController READ toastController CONSTANT)
    Q_PROPERTY(zorvan::FocusNode *screenFocusNode READ screenFocusNode NOTIFY screenFocusNodeChanged)
    Q_PROPERTY(bool tvLayout READ deviceIsTv CONSTANT)
    // The pointer leaving the player hides the chrome, except on the touch layout.
    Q_PROPERTY(bool hideChromeOnPointerExit READ hideChromeOnPointerExit CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerExit *exit MEMBER m_exit CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerStartup *startup MEMBER m_startup CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerLifecycle *lifecycle MEMBER m_lifecycle CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerLayout *layout MEMBER m_layout CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerTransport *transport MEMBER m_transport CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerPlaybackServices *playbackServices MEMBER m_playbackServices CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerDisplayMatching *displayMatching MEMBER m_displayMatching CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerErrors *errors MEMBER m_errors CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerSession *session MEMBER m_session CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerEpisodes *episodes MEMBER m_episodes CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerPrompts *prompts MEMBER m_prompts CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerMediaControls *mediaControls MEMBER m_mediaControls CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerPicture *picture MEMBER m_picture CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerWatchTogetherBridge *watchTogether MEMBER m_watchTogetherBridge CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerCompanionRemote *companionRemote MEMBER m_companionRemote CONSTANT)
    Q_PROPERTY(zorvan::VideoPlayerLiveTv *liveTv MEMBER m_liveTv CONSTANT)

public:
    enum class Face { Loading, Error, Player };
    Q_ENUM(Face)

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

    // The route opens the screen once it is shown (the player starts) and
    // closes it when it goes (the player stops; the destructor closes it too).
    // Each runs once; close() only after open().
    void open();
    void close();
    // Opened and not closed yet: late events and answers are dropped otherwise.
    bool isOpen() const { return m_phase == Phase::open; }

    const VideoPlayerScreenArgs &args() const { return m_args; }
    // Before open(): where messages go and whether the route is current (the page's own).
    void setMessageSink(decltype(VideoPlayerScreenEnvironment::showMessage) sink)
    {
        m_env.showMessage = std::move(sink);
    }
    void setRouteCurrent(std::function<bool()> isCurrent) { m_env.isRouteCurrent = std::move(isCurrent); }
    // Player screens alive that hold the screen orientation, as `guard` counts them.
    static int orientationHoldingScreens(const VideoPlayerActiveRouteGuard &guard);
    const VideoPlayerScreenEnvironment &environment() const { return m_env; }
    bool isLiveTv() const;

    // ---- what QML reads ----
    Face face() const;
    QString initializationError() const;
    QString title() const;
    bool isBuffering() const;
    bool videoReady() const;
    bool isExiting() const;
    bool showBuffering() const;
    PlayerChromeController *chromeController() const { return m_chromeController.get(); }
    PlayerToastController *toastController() const { return m_toastController.get(); }
    FocusNode *screenFocusNode() const { return m_screenFocusNode; }

    // ---- what QML calls ----
    Q_INVOKABLE void retry();
    Q_INVOKABLE void back();
    // The player surface's focus node ("VideoPlayerScreen"), attached by the page.
    Q_INVOKABLE void attachScreenFocusNode(zorvan::FocusNode *node);
    // The same for the page's root item (its focus node is made when it has none).
    Q_INVOKABLE void attachScreenItem(QQuickItem *item);
    // The page's overlay sheet host: the controls' sheets open in it, Back
    // closes its top sheet first, and a pop it refuses with no sheet open is
    // the player's Back (onSheetHostPopBlocked).
    Q_INVOKABLE void attachSheetHost(zorvan::OverlaySheetHostState *host);
    Q_INVOKABLE void onSheetHostPopBlocked();

    // Read by tests and the overlays.
    Player *player() const;
    const std::shared_ptr<Player> &sharedPlayer() const;
    // Ends the screen's coroutines quietly once it is destroyed:
    // `co_await screenLife().guard(load())`, or a token's `alive()`.
    const LifeGuard &screenLife() const { return m_life; }
    bool isTranscoding() const;
    // The playback session of the screen (the media open, its info and reloads).
    VideoPlayerSession *session() const { return m_session; }
    VideoPlayerMediaControls *mediaControls() const { return m_mediaControls; }
    VideoPlayerExit *exit() const { return m_exit; }
    VideoPlayerEpisodes *episodes() const { return m_episodes; }
    VideoPlayerLayout *layout() const { return m_layout; }
    VideoPlayerTransport *transport() const { return m_transport; }
    VideoPlayerLiveTv *liveTv() const { return m_liveTv; }
    VideoPlayerWatchTogetherBridge *watchTogetherBridge() const { return m_watchTogetherBridge; }
    VideoPlayerStartup *startup() const { return m_startup; }
    VideoPlayerLifecycle *lifecycle() const { return m_lifecycle; }
    VideoPlayerPlaybackServices *playbackServices() const { return m_playbackServices; }
    VideoPlayerPrompts *prompts() const { return m_prompts; }
    VideoPlayerPicture *picture() const { return m_picture; }
    VideoPlayerErrors *errors() const { return m_errors; }
    VideoPlayerDisplayMatching *displayMatching() const { return m_displayMatching; }
    VideoPlayerCompanionRemote *companionRemote() const { return m_companionRemote; }
    const std::shared_ptr<TrackManager> &trackManager() const;
    const std::optional<MediaItem> &nextEpisode() const;
    // The volume controller while it drives `player`; none otherwise.
    VideoVolumeController *volumeControllerFor(const Player *player) const;
    TranscodeQualityPreset selectedQualityPreset() const;
    bool isOfflinePlayback() const;
    bool effectiveIsOffline() const;
    bool offlineLibraryMode() const { return m_args.isOffline; }
    // The settings; none before they are ready.
    SettingsService *settingsOrNull() const;
    // A snack bar over the player.
    void showMessage(const QString &text, bool error = false, std::optional<qint64> durationMs = std::nullopt);
    bool isPlayerInitialized() const;
    const std::optional<PlaybackSession> &playbackSession() const;
    const MediaItem &currentMetadata() const;
    PlaybackTransition playbackTransition() const;
    bool hasFirstFrame() const;
    bool playbackStartFailed() const;
    // The start of the current stream failed for good: nothing more is started or reported for it.
    void markPlaybackStartFailed();
    PlaybackProgressTracker *progressTracker() const;
    // The player's last error line of the current stream, if any.
    const std::optional<QString> &lastPlayerErrorMessage() const;
    // The live TV session's state; none for other playback.
    LiveTvSessionState *liveSession() const;
    SharedFuture<void> playerInitialization() const;

Q_SIGNALS:
    // The face shown and its error text.
    void faceChanged();
    void titleChanged();
    void screenFocusNodeChanged();
    void overlaysChanged();
    // State a part keeps changed (through update()); the parts that publish
    // from it (prompts, controls' inputs) read it again.
    void sharedStateChanged();

public:
    // A playback attempt: valid while no newer attempt began and the player is unchanged.
    struct PlaybackAttempt
    {
        VideoPlayerScreenState *owner = nullptr;
        LifeGuard::Token alive;
        LifeGuard::Token generation;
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

    // ---- what the parts share of the screen ----
    // Runs `change` on the parts' state, then tells QML and the parts what changed.
    void update(const std::function<void()> &change = {});
    // The same while open; true when it ran.
    bool updateIfOpen(const std::function<void()> &change);
    std::shared_ptr<MediaServerClient> getMediaServerClient() const;
    std::shared_ptr<MediaServerClient> getOnlineMediaServerClient() const;
    bool deviceIsTv() const;
    bool deviceIsMobile() const;
    bool hideChromeOnPointerExit() const { return !deviceIsMobile() || deviceIsTv(); }
    void afterFrame(std::function<void()> callback);
    KeyPressGuards &keyGuards();
    WakelockController &wakelockController();

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    // =======================================================================
    // Fields
    // =======================================================================

    // Destroyed last: the screen's coroutines end once it is gone.
    LifeGuard m_life;
    enum class Phase { created, open, closed };
    Phase m_phase = Phase::created;
    // What QML was last told.
    Face m_publishedFace = Face::Loading;
    QString m_publishedError;
    QString m_publishedTitle;

    VideoPlayerScreenArgs m_args;
    VideoPlayerScreenEnvironment m_env;

    // screen and input
    QMetaObject::Connection m_sheetHostConnection;
    std::unique_ptr<PlayerChromeController> m_chromeController;
    std::unique_ptr<PlayerToastController> m_toastController;
    QPointer<FocusNode> m_screenFocusNode;
    bool m_isPhone = false;
    QMetaObject::Connection m_sleepTimerPromptSubscription;
    QMetaObject::Connection m_lifecycleSubscription;
    // The exit road's wait for this screen's stopped report.
    std::shared_ptr<void> m_exitFlush;
    std::unique_ptr<KeyPressGuards> m_ownKeyGuards;

    // The parts, one per concern: children made by the constructor, deleted
    // by the destructor after unmount.
    VideoPlayerLiveTv *m_liveTv = nullptr;
    VideoPlayerCompanionRemote *m_companionRemote = nullptr;
    VideoPlayerWatchTogetherBridge *m_watchTogetherBridge = nullptr;
    VideoPlayerPicture *m_picture = nullptr;
    VideoPlayerMediaControls *m_mediaControls = nullptr;
    VideoPlayerPrompts *m_prompts = nullptr;
    VideoPlayerEpisodes *m_episodes = nullptr;
    VideoPlayerSession *m_session = nullptr;
    VideoPlayerErrors *m_errors = nullptr;
    VideoPlayerDisplayMatching *m_displayMatching = nullptr;
    VideoPlayerPlaybackServices *m_playbackServices = nullptr;
    VideoPlayerTransport *m_transport = nullptr;
    VideoPlayerLayout *m_layout = nullptr;
    VideoPlayerLifecycle *m_lifecycle = nullptr;
    VideoPlayerStartup *m_startup = nullptr;
    VideoPlayerExit *m_exit = nullptr;
};

} // namespace zorvan
