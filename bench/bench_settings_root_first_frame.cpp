// The settings tab opened to its first frame: from making its state (every
// row's state over the settings of a fresh context) and its page until that
// page is rendered, next to the yardstick timed in turn in the same
// iteration: a bare QML ListView of as many plain rows (an icon box, a title
// and a subtitle each) made and rendered. Median of 10. Target: the settings
// root within 2x the yardstick.
// Run under Xvfb (or offscreen): QT_QPA_PLATFORM=xcb ./bench_settings_root_first_frame
#include "app/composition/context/app_context.h"
#include "app/screens/settings/settings_screen.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/app_paths.h"
#include "bench/bench_support.h"
#include "bench/quick_bench_scene.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace zorvan;

// The rows the root shows for a user without libraries or IPTV, once the
// shortcuts service has loaded.
constexpr int kRows = 19;

constexpr auto settingsPageQml = R"(
import QtQuick
import Zorvan

SettingsScreen {
    width: 1280
    height: 720
}
)";

constexpr auto bareListQml = R"(
import QtQuick

ListView {
    width: 1280
    height: 720
    model: 19
    spacing: 2
    delegate: Item {
        required property int index
        width: 720
        x: 280
        height: 56
        Rectangle { x: 16; y: 16; width: 24; height: 24; radius: 4; color: "#557799" }
        Column {
            x: 56
            anchors.verticalCenter: parent.verticalCenter
            Text { text: "Setting " + index; color: "white"; font.pixelSize: 14 }
            Text { text: "What the setting does, in a line"; color: "#aaaaaa"; font.pixelSize: 13 }
        }
    }
}
)";

template <typename T>
T settledValue(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto run = [](QCoro::Task<T> task, std::optional<T> *out) -> QCoro::Task<void> { *out = co_await std::move(task); };
    QCoro::Task<void> running = run(std::move(task), &out);
    bench::spinUntil([&] { return out.has_value(); }, 10'000);
    return std::move(*out);
}

void BM_SettingsRootFirstFrame(benchmark::State &state)
{
    bench::QuickBenchScene scene({.focus = true});
    QTemporaryDir dir;
    AppContext context(AppPaths(dir.path()));
    const std::shared_ptr<SettingsService> settings = settledValue(context.preferences().settings());
    // The shortcuts service is loaded once, as the running program has it.
    settledValue(context.keyboardShortcuts());
    auto services = std::make_shared<TrackerScreensEnvironment>();
    services->texts = [&scene]() -> const i18n::Translations & { return scene.locale.currentTranslations(); };
    auto pages = std::make_shared<SettingsScreensEnvironment>();
    pages->services = services;
    pages->app = &context;

    QQmlComponent page(&scene.engine);
    page.setData(settingsPageQml, QUrl(QStringLiteral("qrc:/bench/settings_page.qml")));
    QQmlComponent bare(&scene.engine);
    bare.setData(bareListQml, QUrl(QStringLiteral("qrc:/bench/bare_list.qml")));
    bench::SideBySide figures("settings", "ms", 1e3);
    double stateMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto root = std::make_unique<SettingsScreenState>(pages);
        stateMs += double(clock.nsecsElapsed()) / 1e6;
        std::unique_ptr<QQuickItem> shown =
                scene.make(page, {{QStringLiteral("screen"), QVariant::fromValue(root.get())}});
        scene.grab();
        figures.ours(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the settings page could not be made");
            return;
        }
        shown.reset();
        root.reset();
        QCoreApplication::processEvents();

        QElapsedTimer peer;
        peer.start();
        std::unique_ptr<QQuickItem> list = scene.make(bare);
        scene.grab();
        figures.peer(double(peer.nsecsElapsed()) / 1e9);
        list.reset();
        QCoreApplication::processEvents();
    }
    figures.report(state);
    state.counters["state_ms"] = stateMs / double(state.iterations());
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_SettingsRootFirstFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
