/*
 * Builds a player screen that a test drives by hand, with the controls under test mounted over it.
 * Keys go in through dispatch() or press() and reach the controls or the screen's own handler by
 * way of the focus manager. What comes out lands in the RecordingPlayerHost, whose lists and
 * counters the test then reads. A test sets `item`, `canControlPlayback` and `withShortcuts`
 * before mount(), because inputs() and services() read them while mount() runs.
 */
#pragma once

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_event_simulator.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/media/media_item.h"
#include "app/services/fullscreen_state_manager.h"
#include "app/services/keyboard_shortcuts_service.h"
#include "app/services/pip_service.h"
#include "app/services/platform_services.h"
#include "app/services/playback_state_provider.h"
#include "app/services/preference_services.h"
#include "app/services/settings_service.h"
#include "app/services/video_volume_controller.h"
#include "app/utils/clock.h"
#include "app/widgets/video_controls/desktop_video_controls.h"
#include "app/widgets/video_controls/player_chrome_controller.h"
#include "app/widgets/video_controls/player_navigation.h"
#include "app/widgets/video_controls/player_toast_controller.h"
#include "app/widgets/video_controls/vaze_deraz_oruvered_state.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/services/fake_window_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvan::test {

// The player screen as the controls see it: every callback records what it
// was asked, the screen's own key handler settles Back, Escape and Home
// through a PlayerNavigationCoordinator, and full screen is a flag.
struct RecordingPlayerHost
{
    std::vector<TransportCommand> transports;
    std::vector<PlayerDuration> seeks;
    std::vector<PlayerDuration> seeksCompleted;
    // Counts both the controls' onBack and the coordinator's exitPlayer, so the number alone does
    // not tell which of the two asked.
    int backs = 0;
    int homes = 0;
    int nexts = 0;
    int previouses = 0;
    bool windowFullscreen = false;
    int fullscreenLeaves = 0;

    std::function<QCoro::Task<void>(TransportCommand)> onTransport()
    {
        // A QCoro::Task starts at once and this body never suspends, so the command is in the list
        // by the time the call returns. The lambda keeps `this`, so the host must outlive every
        // function handed out here.
        return [this](TransportCommand command) -> QCoro::Task<void> {
            transports.push_back(command);
            co_return;
        };
    }
    std::function<QCoro::Task<void>(PlayerDuration)> onSeek()
    {
        return [this](PlayerDuration position) -> QCoro::Task<void> {
            seeks.push_back(position);
            co_return;
        };
    }
    QCoro::Task<bool> leaveFullscreen()
    {
        // A window that is not full screen is left alone and not counted: with the flag set, two
        // calls in a row answer true, then false, and `fullscreenLeaves` ends at 1.
        if (!windowFullscreen)
            co_return false;
        windowFullscreen = false;
        ++fullscreenLeaves;
        co_return true;
    }
};

inline MediaItem testEpisode(const QString &id, const QString &title = QStringLiteral("Pilot"))
{
    MediaItem::Changes fields;
    fields.serverId = QStringLiteral("srv");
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
    // The usage is filled in for every device, not just the keyboard, and an explicit
    // `physicalKey` wins over the table.
    event.physicalKey = physicalKey ? physicalKey->usbHidUsage : physicalKeyOf(logicalKey);
    event.synthetic = device != KeyDevice::keyboard;
    return event;
}

// The controls mounted in an offscreen 1280 by 720 window over a player
// screen item, with the settings ready, a fake player, the screen's chrome
// and toast controllers and the recording host. Frames are drawn by hand and
// time runs on the manual clock.
class VideoControlsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Waits until the settings are open, since settings() later fetches them with a plain call
        // that has nothing to wait on.
        runTask(prefs.settings());
        // The manager shares `frames` with the controls (see services()), so one frame() call
        // moves both on.
        manager = &FocusManager::install(window, {.frames = &frames});
        window.resize(1280, 720);
        screen.setParentItem(window.contentItem());
        screen.setSize(QSizeF(1280, 720));
        FocusNode *screenNode = FocusNode::of(&screen, true);
        screenNode->setRoute(true);
        screenNode->setKeyHandler([this](const AppKeyEvent &event) { return screenKeyHandler(event); });
        player.playerState.duration = std::chrono::minutes(40);
        window.show();
        // A fatal failure here makes gtest skip the test body, but TearDown() still runs, which is
        // why it copes with controls that were never mounted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        // The controls were given a raw pointer to the volume controller, so they go first. The
        // flush comes after both, so a write started while they close is still waited for.
        controls.reset();
        volume.reset();
        // Lets the writes nobody waited for land.
        if (const auto store = prefs.openedStore())
            runTask(store->flush());
    }

    SettingsService &settings() { return prefs.settingsInstance(); }
    // Returns once the write is done, so the next key already meets the new value, for instance in
    // the coordinator's isWindowFullscreen.
    void setNavigationSetting(bool on) { runTask(settings().write(SettingsService::videoPlayerNavigationEnabled, on)); }

    VazeDerazOruveredInputs inputs()
    {
        // Made on first use and then kept, so a second inputs() call hands out the same
        // controller. The struct only borrows it, like the other pointers here, and the fixture
        // stays the owner.
        if (!volume)
            volume = std::make_unique<VideoVolumeController>(player, prefs, 50);
        return VazeDerazOruveredInputs{
                .player = &player,
                .volumeController = volume.get(),
                .metadata = item,
                .onNext = [this] { ++host.nexts; },
                .onPrevious = [this] { ++host.previouses; },
                .onSeek = host.onSeek(),
                .onTransport = host.onTransport(),
                .onSeekCompleted = [this](PlayerDuration p) { host.seeksCompleted.push_back(p); },
                .onBack = [this] { ++host.backs; },
                .canControlPlayback = canControlPlayback,
                .canNavigateMediaItems = true,
                .firstFrameNotifier = &firstFrame,
                .chromeController = chrome.get(),
                .toastController = &toasts,
        };
    }
    VazeDerazOruveredServices services()
    {
        // Without `withShortcuts` the controls get an empty function. Both branches of the
        // conditional must have one type, so the lambda is wrapped in std::function first.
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
        };
    }
    QCoro::Task<std::shared_ptr<KeyboardShortcutsService>> loadShortcuts()
    {
        // Each call builds a new service and hands it out only after initialize() has finished, so
        // the result can arrive later than the call. That is why mount() spins for it.
        auto service = std::make_shared<KeyboardShortcutsService>(prefs);
        co_await service->initialize();
        co_return service;
    }

    // Mounts the controls and runs their start step (after the first frame).
    void mount()
    {
        // On a second mount() the new controls are built before the assignment destroys the old
        // ones. Services and inputs are both set before controls->mount().
        controls = std::make_unique<VazeDerazOruveredState>();
        controls->setParentItem(&screen);
        controls->setSize(QSizeF(1280, 720));
        controls->setServices(services());
        controls->setInputs(inputs());
        controls->mount();
        frame();
        // A failed ASSERT leaves only mount(), not the test that called it, so the test body goes
        // on afterwards.
        if (withShortcuts)
            ASSERT_TRUE(spinUntil([this] { return controls->keyboardShortcuts() != nullptr; }));
    }
    void frame()
    {
        // Events are processed after the draw, so work that the frame callbacks queue has had a
        // pass before frame() returns.
        frames.drawFrame();
        QCoreApplication::processEvents();
    }

    // The road a key takes in the window; whether something handled it.
    bool dispatch(const AppKeyEvent &event) { return manager->dispatchKey(event); }
    // Down, `repeats` repeats and up, as one held key.
    void press(int key, KeyDevice device = KeyDevice::keyboard, int repeats = 0)
    {
        // With `repeats` at 2 this sends down, repeat, repeat, up. The results are dropped; a test
        // that needs to know whether a key was handled calls dispatch() itself.
        dispatch(keyEvent(key, KeyEventKind::down, device));
        for (int i = 0; i < repeats; ++i)
            dispatch(keyEvent(key, KeyEventKind::repeat, device));
        dispatch(keyEvent(key, KeyEventKind::up, device));
    }

    // The player screen's handler: navigation keys go to the coordinator,
    // once per press.
    KeyResult screenKeyHandler(const AppKeyEvent &event)
    {
        const PlayerNavigationKey key =
                classifyPlayerNavigationKey(event, false, manager && manager->isTextEditingFocused());
        return handlePlayerNavigationKeyAction(manager->guards(), event, key, [this, key] { coordinator.handle(key); });
    }

    // Members are built in this order and destroyed in reverse. The clock and its scope come
    // first, so everything below is built and destroyed under manual time.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    // Must stand before `prefs`, which is built from its paths.
    TempDataRoot root;
    PreferenceServices prefs{root.paths()};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    // Declared after `window`, so it is destroyed while the window it sits in still exists.
    QQuickItem screen;
    FakePlayer player;
    ObservableValue<bool> firstFrame{true};
    // The coordinator below takes this raw pointer when it is built, so a test changes this
    // controller's state and does not replace the object.
    std::unique_ptr<PlayerChromeController> chrome = std::make_unique<PlayerChromeController>(true);
    PlayerToastController toasts;
    FullscreenStateManager fullscreen;
    PipService pip;
    FakeWindowManager windowManager;
    DeviceAdjustmentService deviceAdjustment;
    PlaybackStateProvider playbackState;
    RecordingPlayerHost host;
    MediaItem item = testEpisode(QStringLiteral("1"));
    bool canControlPlayback = true;
    bool withShortcuts = false;
    std::unique_ptr<VideoVolumeController> volume;
    // The lambdas read the fixture at the time of the call, so a test may change `host` or
    // `firstFrame` midway. With the navigation setting on, isWindowFullscreen answers false even
    // while `host.windowFullscreen` is true.
    PlayerNavigationCoordinator coordinator{{
            .chrome = chrome.get(),
            .isPromptShown = [] { return false; },
            .dismissPromptForBack = [] {},
            .areControlsShown = [this] { return firstFrame.value() && chrome->controlsPresent(); },
            .leaveFullscreen = [this] { return host.leaveFullscreen(); },
            .isWindowFullscreen = [this] { return !videoPlayerNavigationPreference(prefs) && host.windowFullscreen; },
            .isTouchPlatform = [] { return false; },
            .exitPlayer = [this] { ++host.backs; },
            .goHome = [this] { ++host.homes; },
            .isScreenMounted = [] { return true; },
    }};
    // Declared last, so it is destroyed before the objects its inputs and services point to.
    std::unique_ptr<VazeDerazOruveredState> controls;
};

} // namespace zorvan::test
