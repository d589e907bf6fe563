#pragma once

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/keys/key_event_simulator.h"
#include "app/media/items/media_item.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/platform/native_window_service.h"
#include "app/services/platform/pip_service.h"
#include "app/services/platform/platform_services.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_navigation.h"
#include "app/video_controls/player_toast_controller.h"
#include "app/widgets/snack_bar.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/services/fake_window_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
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
    std::deque<Promise<void>> heldWrites;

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
    QCoro::Task<> setProperty(QString name, QString value) override
    {
        propertyWrites << name + QLatin1Char('=') + value;
        if (!holdPropertyWrites)
            co_return;
        Promise<void> answer;
        SharedFuture<void> done = answer.future();
        heldWrites.push_back(std::move(answer));
        co_await done;
    }
    void releaseWrite(std::exception_ptr failure = nullptr)
    {
        Promise<void> answer = std::move(heldWrites.front());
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
        m_channel.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            if (call.method == QLatin1String("isFullScreen")) {
                ++queries;
                return r->success(fullScreen);
            }
            if (call.method == QLatin1String("setFullScreen")) {
                fullScreen = call.arguments[u"isFullScreen"].toBool();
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

inline MediaItem testEpisode(const QString &id, const QString &title = QStringLiteral("Pilot"))
{
    MediaItem::Changes fields;
    fields.serverId = QStringLiteral("s1");
    fields.title = title;
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode, fields);
}

// A key event as the key road sees it; real keyboard keys carry their USB HID
// usage (`physicalKey`, else the simulator's table).
inline AppKeyEvent keyEvent(int logicalKey, KeyEventKind kind = KeyEventKind::down,
                            KeyDevice device = KeyDevice::keyboard, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                            std::optional<PhysicalKey> physicalKey = std::nullopt)
{
    AppKeyEvent event;
    event.logicalKey = logicalKey;
    event.kind = kind;
    event.device = device;
    event.modifiers = modifiers;
    event.physicalKey = physicalKey ? physicalKey->usbHidUsage : physicalKeyOf(logicalKey);
    event.synthetic = device != KeyDevice::keyboard;
    return event;
}

// How a case finds the player screen when the controls are mounted.
struct VideoControlsStart
{
    bool chromeVisible = true;
    PlayerDuration duration = std::chrono::minutes(40);
    bool playing = false;
    // The screen has a next item (`onNext`).
    bool withNext = true;
    // The desktop layout's play/pause button is in place (a plain item named
    // "playPause").
    bool desktopLayout = false;
};

// Playing a two-hour item with the chrome hidden, the desktop layout's
// play/pause button in place and no next item.
inline constexpr VideoControlsStart playingWithChromeHidden{.chromeVisible = false,
                                                            .duration = std::chrono::hours(2),
                                                            .playing = true,
                                                            .withNext = false,
                                                            .desktopLayout = true};

// The controls mounted in an offscreen 1280 by 720 window over a player
// screen item (whose own key handler settles Back, Escape and Home through a
// PlayerNavigationCoordinator) inside a snack-bar messenger, with the
// settings ready, a recording player, the screen's chrome and toast
// controllers and every callback the controls make recorded. Frames are
// drawn by hand and time runs on the manual clock.
class VideoControlsFixture : public ::testing::Test
{
protected:
    explicit VideoControlsFixture(VideoControlsStart start = {})
        : chrome(std::make_unique<PlayerChromeController>(start.chromeVisible)),
          withNext(start.withNext),
          withDesktopLayout(start.desktopLayout)
    {
        player.setDuration(start.duration);
        player.setPlaying(start.playing);
    }

    void SetUp() override
    {
        runTask(prefs.settings());
        manager = &FocusManager::install(window, {.frames = &frames});
        windowService.initialize();
        window.resize(1280, 720);
        screen.setParentItem(window.contentItem());
        screen.setSize(QSizeF(1280, 720));
        FocusNode *screenNode = FocusNode::of(&screen, true);
        screenNode->setRoute(true);
        screenNode->setKeyHandler([this](const AppKeyEvent &event) { return screenKeyHandler(event); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        unmountControls();
        volume.reset();
        chrome->dispose();
        toasts.dispose();
        // Lets the writes nobody waited for land.
        if (const auto store = prefs.openedStore())
            runTask(store->flush());
    }

    SettingsService &settings() { return prefs.settingsInstance(); }
    void write(const BoolPref &pref, bool value) { runTask(settings().write(pref, value)); }
    void write(const IntPref &pref, qint64 value) { runTask(settings().write(pref, value)); }
    void setNavigationSetting(bool on) { write(SettingsService::videoPlayerNavigationEnabled, on); }

    VazeDerazOruveredInputs inputs()
    {
        if (!volume)
            volume = std::make_unique<VideoVolumeController>(player, prefs, 50);
        return VazeDerazOruveredInputs{
                .player = &player,
                .volumeController = volume.get(),
                .metadata = item,
                .onNext = withNext ? std::function<void()>([this] { ++nexts; }) : std::function<void()>(),
                .onPrevious = [this] { ++previouses; },
                .isTranscoding = isTranscoding,
                .sourceSubtitleTracks = sourceSubtitleTracks,
                .selectedSourceSubtitleChoice = selectedSourceSubtitleChoice,
                .sidecarSubtitles = sidecarSubtitles,
                .onSwitchPlaybackSource =
                        [this](PlaybackSourceChange change) -> QCoro::Task<PlaybackSourceChangeOutcome> {
                    sourceChanges.push_back(change);
                    if (switchFailure)
                        std::rethrow_exception(switchFailure);
                    co_return PlaybackSourceChangeOutcome::applied;
                },
                .onSubtitleTrackChanged = [this](SubtitleTrack track) { subtitleTracksChosen << track.id; },
                .onSeek = [this](PlayerDuration target) -> QCoro::Task<void> {
                    seeks.push_back(target);
                    seekTimes.push_back(clock.steadyMs() - startMs);
                    player.setPosition(target);
                    if (holdSeeks) {
                        Promise<void> answer;
                        SharedFuture<void> done = answer.future();
                        heldSeeks.push_back(std::move(answer));
                        co_await done;
                    }
                },
                .onTransport = [this](TransportCommand command) -> QCoro::Task<void> {
                    transports.push_back(command);
                    co_return;
                },
                .onSeekCompleted = [this](PlayerDuration at) { seeksCompleted.push_back(at); },
                .onBack = [this] { ++backs; },
                .onVideoCompleted = [this](bool skipCountdown) { completions.push_back(skipCountdown); },
                .canControlPlayback = canControlPlayback,
                .firstFrameNotifier = &firstFrame,
                .chromeController = chrome.get(),
                .shaderService = shaderService,
                .onRefreshScreen = [this] { ++refreshes; },
                .isLive = isLive,
                .onLiveSeekBy = isLive ? std::function<void(int)>([this](int s) { liveSeeks.push_back(s); })
                                       : std::function<void(int)>(),
                .toastController = &toasts,
        };
    }
    VazeDerazOruveredServices services()
    {
        return VazeDerazOruveredServices{
                .preferences = &prefs,
                .fullscreen = &fullscreen,
                .pip = &pip,
                .windowManager = &windowManager,
                .deviceAdjustment = &deviceAdjustment,
                .playbackState = &playbackState,
                .keyboardShortcuts = withShortcuts
                        ? std::function([this] { return loadShortcuts(); })
                        : std::function<QCoro::Task<std::shared_ptr<KeyboardShortcutsService>>()>(),
                .texts = &texts,
                .frames = &frames,
                .isRouteCurrent = [] { return true; },
                .touchLayout = touchLayout,
        };
    }
    QCoro::Task<std::shared_ptr<KeyboardShortcutsService>> loadShortcuts()
    {
        auto service = std::make_shared<KeyboardShortcutsService>(prefs);
        co_await service->initialize();
        co_return service;
    }

    // A snack-bar messenger over the screen, where the controls go.
    QQuickItem *makeMessenger()
    {
        messenger = new SnackBarMessengerState(&screen);
        messenger->setSize(QSizeF(1280, 720));
        return messenger;
    }

    // Builds and mounts the controls (with the desktop layout's play/pause
    // button when the start asks for it) and runs their start step (after the
    // first frame; with the layout, also its second claim of the focus).
    void mount()
    {
        unmountControls();
        controls = std::make_unique<VazeDerazOruveredState>();
        controls->setParentItem(makeMessenger());
        controls->setSize(QSizeF(1280, 720));
        controls->setServices(services());
        controls->setTrackServices(trackServices);
        controls->setInputs(inputs());
        controls->mount();
        if (withDesktopLayout) {
            desktop = new DesktopVideoControlsState(controls.get());
            playPause = new QQuickItem(desktop);
            playPause->setObjectName(QStringLiteral("playPause"));
            FocusNode::of(playPause, true);
            desktop->setPlayPauseButton(playPause);
            desktop->setHost(controls.get());
        }
        frame(withDesktopLayout ? 2 : 1);
        if (withShortcuts) {
            ASSERT_TRUE(spinUntil([this] { return controls->keyboardShortcuts() != nullptr; }));
        }
        startMs = clock.steadyMs();
    }

    // Tears the controls down, so the next mount() starts afresh.
    void unmountControls()
    {
        controls.reset();
        delete messenger;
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

    // The road a key takes in the window; whether something handled it.
    bool dispatch(const AppKeyEvent &event) { return manager->dispatchKey(event); }
    // One event of a key, from a remote unless told otherwise.
    bool key(int logicalKey, KeyEventKind kind, KeyDevice device = KeyDevice::dpad)
    {
        return dispatch(keyEvent(logicalKey, kind, device));
    }
    // Down, `repeats` repeats and up, as one held key.
    void press(int logicalKey, KeyDevice device = KeyDevice::keyboard, int repeats = 0)
    {
        key(logicalKey, KeyEventKind::down, device);
        for (int i = 0; i < repeats; ++i)
            key(logicalKey, KeyEventKind::repeat, device);
        key(logicalKey, KeyEventKind::up, device);
    }

    QString focusedName() const
    {
        FocusNode *node = manager->primaryFocus();
        return node && node->item() ? node->item()->objectName() : QString();
    }

    // Advances the clock in steps of `stepMs` until `done` holds or `limitMs` passed.
    template <typename Pred>
    bool advanceUntil(Pred done, qint64 limitMs, qint64 stepMs = 10)
    {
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

    // The player screen's handler: navigation keys go to the coordinator,
    // once per press.
    KeyResult screenKeyHandler(const AppKeyEvent &event)
    {
        const PlayerNavigationKey key =
                classifyPlayerNavigationKey(event, false, manager && manager->isTextEditingFocused());
        return handlePlayerNavigationKeyAction(manager->guards(), event, key, [this, key] { coordinator.handle(key); });
    }
    // Leaving the window's full screen, as the screen asks for it.
    QCoro::Task<bool> leaveFullscreen()
    {
        if (!windowFullscreen)
            co_return false;
        windowFullscreen = false;
        ++fullscreenLeaves;
        co_return true;
    }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    TempDataRoot root;
    PreferenceServices prefs{root.paths()};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    engine::MessengerPair messengers;
    FullScreenSwitches runnerWindow{messengers.platform()};
    FullscreenStateManager fullscreen;
    NativeWindowService windowService{messengers.app(), fullscreen};
    QQuickItem screen;
    RecordingControlsPlayer player;
    ObservableValue<bool> firstFrame{true};
    std::unique_ptr<PlayerChromeController> chrome;
    PlayerToastController toasts;
    PipService pip;
    FakeWindowManager windowManager;
    DeviceAdjustmentService deviceAdjustment;
    PlaybackStateProvider playbackState;
    std::unique_ptr<VideoVolumeController> volume;

    // What the next inputs() and mount() hand the controls.
    MediaItem item = testEpisode(QStringLiteral("42"));
    bool withNext = true;
    bool withDesktopLayout = false;
    bool withShortcuts = false;
    // The controls' form factor (none: the platform's), set before SetUp.
    std::optional<bool> touchLayout;
    bool canControlPlayback = true;
    bool isLive = false;
    bool isTranscoding = false;
    QList<MediaSubtitleTrack> sourceSubtitleTracks;
    PlaybackSourceSubtitleChoice selectedSourceSubtitleChoice = PlaybackSourceSubtitleChoice::offChoice();
    QList<PlaybackSubtitleSidecar> sidecarSubtitles;
    ShaderService *shaderService = nullptr;
    VazeDerazOruveredState::TrackServices trackServices;
    std::exception_ptr switchFailure;
    bool holdSeeks = false;
    // The window's full screen as the screen's navigation sees it.
    bool windowFullscreen = false;

    SnackBarMessengerState *messenger = nullptr;
    std::unique_ptr<VazeDerazOruveredState> controls;
    DesktopVideoControlsState *desktop = nullptr;
    QQuickItem *playPause = nullptr;
    qint64 startMs = 0;

    // What the screen was asked.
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
    int previouses = 0;
    int refreshes = 0;
    int backs = 0;
    int homes = 0;
    int fullscreenLeaves = 0;

    PlayerNavigationCoordinator coordinator{{
            .chrome = chrome.get(),
            .isPromptShown = [] { return false; },
            .dismissPromptForBack = [] {},
            .areControlsShown = [this] { return firstFrame.value() && chrome->controlsPresent(); },
            .leaveFullscreen = [this] { return leaveFullscreen(); },
            .isWindowFullscreen = [this] { return !videoPlayerNavigationPreference(prefs) && windowFullscreen; },
            .isTouchPlatform = [] { return false; },
            .exitPlayer = [this] { ++backs; },
            .goHome = [this] { ++homes; },
            .isScreenMounted = [] { return true; },
    }};
};

} // namespace zorvan::test
