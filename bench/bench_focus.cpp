// Arrow-key focus moves among 1,000 focusable wrappers against Qt's own focus
// chain step. Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_focus
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "bench/bench_support.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

namespace {

using namespace zorvan;

// Wrapper i sits in column i % columns and row i / columns. The benchmarks start from index (25 /
// 2) * 40 + 40 / 2 = 12 * 40 + 20 = 500, which is row 12, column 20, so there are neighbours on
// every side.
constexpr int columns = 40;
constexpr int rows = 25; // 1,000 wrappers

// A window holding a grid of wrappers, each with the three child items its
// QML form has (background fill, content holder, border).
struct Grid
{
    Grid()
    {
        manager = &FocusManager::install(window, {.frames = &frames});
        window.resize(columns * 110, rows * 60);
        for (int i = 0; i < columns * rows; ++i) {
            auto *wrapper = new FocusableWrapperState(window.contentItem());
            // The content item owns the wrapper as its QObject parent, and the wrapper owns its
            // three children, so everything goes with the window. The vector's pointers own
            // nothing.
            wrapper->setParent(window.contentItem());
            // A 100 x 50 wrapper in a 110 x 60 cell leaves gaps of 10 pixels; wrapper 500 lands at
            // (2200, 720).
            wrapper->setPosition(QPointF((i % columns) * 110, (i / columns) * 60));
            wrapper->setSize(QSizeF(100, 50));
            for (int c = 0; c < 3; ++c) {
                auto *child = new QQuickItem(wrapper);
                child->setParent(wrapper);
                child->setSize(QSizeF(100, 50));
            }
            wrappers.push_back(wrapper);
        }
    }
    // Declared before the window so that it is destroyed after it, since the manager installed on
    // the window was given its address.
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    std::vector<FocusableWrapperState *> wrappers;
};

AppKeyEvent arrow(int key)
{
    AppKeyEvent event;
    event.logicalKey = key;
    event.device = KeyDevice::dpad;
    event.synthetic = true;
    return event;
}

void BM_ArrowKeyMovesFocus(benchmark::State &state)
{
    Grid grid;
    // In the middle of the grid, moving right and back.
    grid.wrappers[(rows / 2) * columns + columns / 2]->requestFocus();
    const AppKeyEvent right = arrow(Qt::Key_Right);
    const AppKeyEvent left = arrow(Qt::Key_Left);
    bool toRight = true;
    for (auto _ : state) {
        const bool moved = grid.manager->dispatchKey(toRight ? right : left);
        benchmark::DoNotOptimize(moved);
        // Turning round after each key keeps the moves beside the middle cell, however many
        // iterations the library chooses.
        toRight = !toRight;
    }
}
BENCHMARK(BM_ArrowKeyMovesFocus)->Unit(benchmark::kMicrosecond);

void BM_QtFocusChainStep(benchmark::State &state)
{
    Grid grid;
    QQuickItem *item = grid.wrappers[(rows / 2) * columns + columns / 2];
    item->forceActiveFocus();
    bool forward = true;
    for (auto _ : state) {
        // The item stays the same, so this times the chain lookup alone, without a focus change.
        QQuickItem *next = item->nextItemInFocusChain(forward);
        benchmark::DoNotOptimize(next);
        forward = !forward;
    }
}
BENCHMARK(BM_QtFocusChainStep)->Unit(benchmark::kMicrosecond);

void BM_QtFocusChainStepMovingActiveFocus(benchmark::State &state)
{
    Grid grid;
    QQuickItem *item = grid.wrappers[(rows / 2) * columns + columns / 2];
    item->forceActiveFocus();
    bool forward = true;
    for (auto _ : state) {
        // Here the item found becomes the next start, so each iteration pays for both the lookup
        // and the change of active focus.
        item = item->nextItemInFocusChain(forward);
        item->forceActiveFocus(Qt::TabFocusReason);
        forward = !forward;
    }
}
BENCHMARK(BM_QtFocusChainStepMovingActiveFocus)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runOffscreenGuiBenchmarks(argc, argv);
}
