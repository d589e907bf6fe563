// 10,000 arrow key events (5,000 presses of Left and Right) through the key
// road to the player surface of the video controls, with the chrome hidden in
// D-pad mode, next to the same presses as Qt key events on a bare QQuickItem
// whose key handlers accept them. Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_video_controls
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/app_paths.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"
#include "tests/app/focus/synthetic_key.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace zorvan;

// Each iteration sends presses * 2 = 10,000 events, because the loops count key downs and key ups
// separately.
constexpr int presses = 5000; // a down and an up each

// The controls mounted over a hidden chrome, the navigation setting on.
struct MountedControls
{
    MountedControls()
    {
        // The settings are awaited first because the next line writes through the instance that
        // this load provides.
        QCoro::waitFor(prefs.settings());
        QCoro::waitFor(prefs.settingsInstance().write(SettingsService::videoPlayerNavigationEnabled, true));
        manager = &FocusManager::install(window, {.frames = &frames});
        window.resize(1280, 720);
        controls.setParentItem(window.contentItem());
        controls.setSize(QSizeF(1280, 720));
        controls.setServices({.preferences = &prefs, .frames = &frames, .isRouteCurrent = [] { return true; }});
        controls.setInputs({.firstFrameNotifier = &firstFrame, .chromeController = &chrome});
        controls.mount();
        // The scheduler is driven by hand, so a frame passes only when drawFrame is called. This
        // one completes the mount's frame before focus is requested.
        frames.drawFrame();
        controls.focusNode()->requestFocus();
    }
    // The destructor body runs before any member is destroyed, so the controls unmount while the
    // window, the chrome and the preferences they were given still exist.
    ~MountedControls() { controls.unmount(); }

    // Declaration order matters here: prefs takes its path from dir, and controls, declared last,
    // is destroyed before everything it holds a pointer to.
    QTemporaryDir dir;
    PreferenceServices prefs{AppPaths(dir.path())};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    ObservableValue<bool> firstFrame{true};
    PlayerChromeController chrome{false};
    VazeDerazOruveredState controls;
};

void BM_ArrowKeysThroughThePlayerSurface(benchmark::State &state)
{
    MountedControls mounted;
    // The four events form one cycle, Right down and up, then Left down and up. The loop picks
    // them with i % 4, and 10,000 events make 2,500 whole cycles, so each iteration ends on a
    // released Left.
    const AppKeyEvent events[] = {
            test::syntheticKey(Qt::Key_Right, KeyEventKind::down), test::syntheticKey(Qt::Key_Right, KeyEventKind::up),
            test::syntheticKey(Qt::Key_Left, KeyEventKind::down), test::syntheticKey(Qt::Key_Left, KeyEventKind::up)};
    for (auto _ : state) {
        int handled = 0;
        for (int i = 0; i < presses * 2; ++i)
            handled += mounted.manager->dispatchKey(events[i % 4]) ? 1 : 0;
        benchmark::DoNotOptimize(handled);
    }
    // The result counts only if the chrome stayed hidden and the surface kept the focus. Otherwise
    // the later keys would have taken another road than the one being measured.
    if (mounted.chrome.controlsVisible() || !mounted.controls.focusNode()->hasPrimaryFocus())
        state.SkipWithError("the arrows left the hidden surface");
    state.counters["events"] = presses * 2;
}
BENCHMARK(BM_ArrowKeysThroughThePlayerSurface)->Unit(benchmark::kMicrosecond);

// A Qt Quick item that takes every key.
class BareKeyItem : public QQuickItem
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        ++keys;
        event->accept();
    }
};

void BM_ArrowKeysToABareQuickItem(benchmark::State &state)
{
    QQuickWindow window;
    window.resize(1280, 720);
    BareKeyItem item;
    item.setParentItem(window.contentItem());
    item.setSize(QSizeF(1280, 720));
    item.setFlag(QQuickItem::ItemIsFocusScope);
    item.forceActiveFocus();
    for (auto _ : state) {
        for (int i = 0; i < presses * 2; ++i) {
            // This gives the same sequence as the other benchmark: i = 0 and 1 are Right down and
            // up, 2 and 3 are Left down and up, and 4 is Right again.
            const int key = (i / 2) % 2 == 0 ? Qt::Key_Right : Qt::Key_Left;
            QKeyEvent event(i % 2 == 0 ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
            // sendEvent delivers synchronously and straight to the item, so the event can live on
            // the stack and the window's own key delivery is not part of the time.
            QCoreApplication::sendEvent(&item, &event);
        }
        benchmark::DoNotOptimize(item.keys);
    }
    state.counters["events"] = presses * 2;
}
BENCHMARK(BM_ArrowKeysToABareQuickItem)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform plug-in is chosen while QGuiApplication is constructed, so the default must be
    // set before that. A platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.debug=false\nzorvan.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
