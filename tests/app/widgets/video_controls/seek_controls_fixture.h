#pragma once

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/services/fullscreen_state_manager.h"
#include "app/services/native_window_service.h"
#include "app/services/settings_service.h"
#include "app/utils/app_logger.h"
#include "app/utils/clock.h"
#include "app/utils/shared_future.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/video_controls/desktop_video_controls.h"
#include "app/widgets/video_controls/player_chrome_controller.h"
#include "app/widgets/video_controls/player_toast_controller.h"
#include "app/widgets/video_controls/vaze_deraz_oruvered_state.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <deque>
#include <vector>

namespace zorvan::test {

// A player that records what the controls ask of it: rates, property writes
// (which a test may hold and fail) and pauses.
class RecordingControlsPlayer : public FakePlayer
{
public:
    std::vector<double> rates;
    QStringList propertyWrites; // "name=value"
    int pauses = 0;
    // While set, property writes wait until released.
    bool holdPropertyWrites = false;
    // Oldest first; releaseWrite() answers them in the order they were made.
    std::deque<Promise<void>> heldWrites;

    // Records the rate and updates the player state before returning, so both are visible without
    // waiting on anything.
    QCoro::Task<> setRate(double rate) override
    {
        rates.push_back(rate);
        playerState.rate = rate;
        co_return;
    }
    QCoro::Task<> pause() override
    {
        ++pauses;
        playerState.playing = false;
        co_return;
    }
    // The write is recorded before any wait, so a test can see a held write in propertyWrites
    // while its caller is still suspended.
    QCoro::Task<> setProperty(QString name, QString value) override
    {
        propertyWrites << name + QLatin1Char('=') + value;
        if (!holdPropertyWrites)
            co_return;
        Promise<void> answer;
        // The future has to be taken before the promise is moved into the queue, because the local
        // promise is no longer usable afterwards.
        SharedFuture<void> done = answer.future();
        heldWrites.push_back(std::move(answer));
        co_await done;
    }
    // Ends the oldest held write, with an error if one is passed. At least one write must be held,
    // since front() on an empty deque is undefined.
    void releaseWrite(std::exception_ptr failure = nullptr)
    {
        Promise<void> answer = std::move(heldWrites.front());
        // The entry leaves the queue before it is answered, so a caller that resumes and writes
        // again finds the queue already up to date.
        heldWrites.pop_front();
        if (failure)
            answer.setException(failure);
        else
            answer.setValue();
    }
};

// The runner's side of the window channel: answers "isFullScreen" and counts
// the full-screen switches.
class FullScreenSwitches
{
public:
    explicit FullScreenSwitches(engine::BinaryMessenger platform) : m_channel(NativeWindowService::kChannel, platform)
    {
        // The handler captures this, so the object has to stay where it was built. Each path
        // answers the call once, and method names other than the two below get notImplemented().
        m_channel.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            if (call.method == QLatin1String("isFullScreen")) {
                ++queries;
                return r->success(fullScreen);
            }
            if (call.method == QLatin1String("setFullScreen")) {
                fullScreen = call.arguments[u"isFullScreen"].toBool();
                // Counts requests rather than changes: asking for full screen twice gives 2, even
                // though the second leaves the mode as it was.
                ++switches;
                return r->success();
            }
            r->notImplemented();
        });
    }

    bool fullScreen = false;
    int queries = 0;
    int switches = 0;

private:
    engine::MethodChannel m_channel;
};

// The controls' state over an offscreen window with the focus road (frames
// by hand), the app clock stopped, real settings and a host that records
// every callback the controls make.
class SeekControlsFixture : public PrefsFixture
{
public:
    SeekControlsFixture()
    {
        window.resize(1280, 720);
        manager = &FocusManager::install(window, {.frames = &frames});
        windowService.initialize();
        settingsService = settings();
        player.setDuration(std::chrono::hours(2));
        player.setPlaying(true);
    }

    ~SeekControlsFixture() override
    {
        // The controls hold pointers to chrome, toast and the player, so they go first, before the
        // controllers are disposed and the members destroyed.
        unmountControls();
        chrome.dispose();
        toast.dispose();
    }

    // Takes a snapshot of the fields at the time of the call; changing one later reaches the
    // controls only through another setInputs(). withNext and isLive also decide whether onNext
    // and onLiveSeekBy exist at all, as an empty function is passed otherwise.
    VazeDerazOruveredInputs inputs()
    {
        return VazeDerazOruveredInputs{
                .player = &player,
                .metadata = item,
                .onNext = withNext ? std::function<void()>([this] { ++nexts; }) : std::function<void()>(),
                .isTranscoding = isTranscoding,
                .sourceSubtitleTracks = sourceSubtitleTracks,
                .selectedSourceSubtitleChoice = selectedSourceSubtitleChoice,
                .sidecarSubtitles = sidecarSubtitles,
                .onSwitchPlaybackSource =
                        [this](PlaybackSourceChange change) -> QCoro::Task<PlaybackSourceChangeOutcome> {
                    // Recorded before the failure is raised, so a refused switch shows up in
                    // sourceChanges as well.
                    sourceChanges.push_back(change);
                    if (switchFailure)
                        std::rethrow_exception(switchFailure);
                    co_return PlaybackSourceChangeOutcome::applied;
                },
                .onSubtitleTrackChanged = [this](SubtitleTrack track) { subtitleTracksChosen << track.id; },
                .onSeek = [this](PlayerDuration target) -> QCoro::Task<void> {
                    seeks.push_back(target);
                    // Relative to the end of mount(): if mount() ended at clock 500, a seek at 750
                    // is stored as 250.
                    seekTimes.push_back(clock.steadyMs() - startMs);
                    // The position jumps before the hold, so with holdSeeks set the player already
                    // stands at the target while the seek itself is unfinished.
                    player.setPosition(target);
                    if (holdSeeks) {
                        Promise<void> answer;
                        SharedFuture<void> done = answer.future();
                        heldSeeks.push_back(std::move(answer));
                        co_await done;
                    }
                },
                .onTransport = [this](TransportCommand command) -> QCoro::Task<void> {
                    // Only recorded; the player's playing state is not touched, so a test that
                    // needs it changed must do that itself.
                    transports.push_back(command);
                    co_return;
                },
                .onSeekCompleted = [this](PlayerDuration at) { seeksCompleted.push_back(at); },
                .onVideoCompleted = [this](bool skipCountdown) { completions.push_back(skipCountdown); },
                .canControlPlayback = canControlPlayback,
                .firstFrameNotifier = &firstFrame,
                .chromeController = &chrome,
                .shaderService = shaderService,
                .onRefreshScreen = [this] { ++refreshes; },
                .isLive = isLive,
                .onLiveSeekBy = isLive ? std::function<void(int)>([this](int s) { liveSeeks.push_back(s); })
                                       : std::function<void(int)>(),
                .toastController = &toast,
        };
    }

    // Builds and mounts the controls, with the desktop layout's play/pause
    // button in place, and runs the first frame.
    void mount()
    {
        messenger = new SnackBarMessengerState(window.contentItem());
        messenger->setSize(QSizeF(1280, 720));
        controls = new VazeDerazOruveredState(messenger);
        controls->setSize(QSizeF(1280, 720));
        // Services, track services and inputs are all in place before controls->mount() runs.
        controls->setServices({.preferences = &prefs(), .fullscreen = &fullscreen, .texts = &texts, .frames = &frames});
        controls->setTrackServices(trackServices);
        controls->setInputs(inputs());
        controls->mount();
        desktop = new DesktopVideoControlsState(controls);
        playPause = new QQuickItem(desktop);
        playPause->setObjectName(QStringLiteral("playPause"));
        FocusNode::of(playPause, true);
        desktop->setPlayPauseButton(playPause);
        desktop->setHost(controls);
        window.show();
        // A failed assertion leaves mount() but not the calling test, and startMs then keeps its
        // earlier value.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frame(2); // the start step, then its second claim of the focus
        startMs = clock.steadyMs();
    }

    // Tears the controls down, so the next mount() starts afresh.
    void unmountControls()
    {
        // The controls are deleted before the messenger they were created under, and the desktop
        // layout and button go with them. Deleting null does nothing, so this also works before
        // the first mount(). The recorded lists and counters are kept, so a second mount() adds to
        // them.
        delete controls;
        delete messenger;
        controls = nullptr;
        messenger = nullptr;
        desktop = nullptr;
        playPause = nullptr;
    }

    void frame(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            frames.drawFrame();
        QCoreApplication::processEvents();
    }

    void key(int logicalKey, KeyEventKind kind, KeyDevice device = KeyDevice::dpad)
    {
        // Goes straight to the focus manager, not through the window. One call is one event, so a
        // full press takes a down and an up.
        manager->dispatchKey(AppKeyEvent{.kind = kind, .logicalKey = logicalKey, .device = device, .synthetic = true});
    }

    QString focusedName() const
    {
        // An empty result means either that nothing has focus or that the focused item has no
        // name.
        FocusNode *node = manager->primaryFocus();
        return node && node->item() ? node->item()->objectName() : QString();
    }

    void write(const BoolPref &pref, bool value) { runTask(settingsService->write(pref, value)); }
    void write(const IntPref &pref, qint64 value) { runTask(settingsService->write(pref, value)); }

    // Advances the clock in steps of `stepMs` until `done` holds or `limitMs` passed.
    template <typename Pred>
    bool advanceUntil(Pred done, qint64 limitMs, qint64 stepMs = 10)
    {
        // The condition is tested before each step, so the clock stays put if it already holds.
        // The last step may pass the limit: limitMs 25 with stepMs 10 advances 30 ms. stepMs must
        // be positive for the limit to end the loop.
        for (qint64 waited = 0; !done() && waited < limitMs; waited += stepMs) {
            clock.advance(stepMs);
            QCoreApplication::processEvents();
        }
        return done();
    }

    static bool logged(const QString &message)
    {
        for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
            if (entry.message.contains(message))
                return true;
        }
        return false;
    }

    ManualClock clock;
    // Declared ahead of the members below so that the manual clock is in force while they are
    // built and until they are gone.
    ScopedClock scopedClock{clock};
    std::shared_ptr<SettingsService> settingsService;
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    // Both ends of one channel pair: runnerWindow answers on the platform end what windowService
    // asks on the app end. It must be declared before both.
    engine::MessengerPair messengers;
    FullScreenSwitches runnerWindow{messengers.platform()};
    FullscreenStateManager fullscreen;
    NativeWindowService windowService{messengers.app(), fullscreen};
    RecordingControlsPlayer player;
    PlayerChromeController chrome{false};
    PlayerToastController toast;
    ObservableValue<bool> firstFrame{true};

    // What the next inputs() hands the controls.
    MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::episode,
                                       {.serverId = QStringLiteral("s1")});
    bool withNext = false;
    bool canControlPlayback = true;
    bool isLive = false;
    bool isTranscoding = false;
    QList<MediaSubtitleTrack> sourceSubtitleTracks;
    PlaybackSourceSubtitleChoice selectedSourceSubtitleChoice = PlaybackSourceSubtitleChoice::offChoice();
    QList<PlaybackSubtitleSidecar> sidecarSubtitles;
    ShaderService *shaderService = nullptr;
    VazeDerazOruveredState::TrackServices trackServices;
    // Unlike the fields above, this and holdSeeks are read when the callback runs, so a test can
    // change them after mount().
    std::exception_ptr switchFailure;
    bool holdSeeks = false;

    // These four are null except between mount() and unmountControls().
    SnackBarMessengerState *messenger = nullptr;
    VazeDerazOruveredState *controls = nullptr;
    DesktopVideoControlsState *desktop = nullptr;
    QQuickItem *playPause = nullptr;
    qint64 startMs = 0;

    // What the host was asked.
    std::vector<PlayerDuration> seeks;
    std::vector<qint64> seekTimes; // ms after mount()
    std::deque<Promise<void>> heldSeeks;
    std::vector<PlayerDuration> seeksCompleted;
    std::vector<TransportCommand> transports;
    std::vector<int> liveSeeks;
    std::vector<bool> completions;
    std::vector<PlaybackSourceChange> sourceChanges;
    QStringList subtitleTracksChosen;
    int nexts = 0;
    int refreshes = 0;
};

} // namespace zorvan::test
