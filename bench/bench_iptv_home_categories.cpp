// The IPTV home of a panel with 20,000 categories.
//
// The live TV home (IptvHomeScreen.qml over its state) of one playlist whose
// engine answers 20,000 categories, on the tests' fake engine, in a
// 1920×1080 window: opened until its category tiles are shown, then its page
// scrolled to the last tile and back, as a user looks through them. Beside
// it, the yardsticks: the same program with the same engine holding the same
// categories, its category list asked once and kept, and the same window
// with no page ("engine alone"); and the same home of a panel of 20
// categories. Each side runs in a process of its own, the three in turn,
// three times; the figures are the medians of the peaks (VmHWM):
// "home_peak_mb", "engine_alone_peak_mb" and their difference, what the
// page with its state, model and tiles costs; "home_over_home_of_20_mb",
// what the 19,980 more categories cost. "tiles_made" is the most category
// tiles that existed at once; "open_ms" the time to the first tiles. In a
// sanitized build the sides run without the sanitizer's quarantine of freed
// memory (see countLiveMemoryInChildren).
//
// Run: ./bench_iptv_home_categories (offscreen unless QT_QPA_PLATFORM names another)

#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/home/iptv_home_screen.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_screens.h"
#include "bench/bench_support.h"
#include "bench/program_run.h"
#include "bench/quick_bench_scene.h"
#include "tests/support/fake_iptv_service.h"

#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace zorvan;

constexpr int kCategories = 20000;
constexpr int kSmallPanel = 20;
constexpr int kRounds = 3;
const QString kPlaylist = QStringLiteral("p1");

std::shared_ptr<test::FakeIptvService> panelEngine(int categoryCount)
{
    auto fake = std::make_shared<test::FakeIptvService>();
    Playlist playlist;
    playlist.id = kPlaylist;
    playlist.name = QStringLiteral("Panel");
    playlist.channelCount = categoryCount;
    playlist.categoryCount = categoryCount;
    fake->playlistList = {playlist};
    QList<ChannelCategory> categories;
    categories.reserve(categoryCount);
    for (int i = 0; i < categoryCount; ++i)
        categories.append({kPlaylist, QString::number(i + 1), QStringLiteral("Category %1 | Live").arg(i + 1)});
    fake->categoryLists.insert(kPlaylist, std::move(categories));
    return fake;
}

// This process's peak resident memory (VmHWM), in MB.
double peakMb()
{
    return bench::statusMb("VmHWM:");
}

constexpr auto homeQml = R"(
import QtQuick
import Zorvan

IptvHomeScreen {
    width: 1920
    height: 1080
    playlistId: "p1"
}
)";

struct PanelScene
{
    explicit PanelScene(int categoryCount) : fake(panelEngine(categoryCount))
    {
        screens.setController(&controller);
        QmlSingletons::provide(scene.engine, screens);
        controller.warmUp();
    }

    bench::QuickBenchScene scene{{.focus = true, .size = QSize(1920, 1080)}};
    std::shared_ptr<test::FakeIptvService> fake;
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
    IptvScreens screens{nullptr};
};

QQuickItem *named(QQuickItem *root, const QString &name)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// The category tiles in the item tree (a view's delegates are its items' children).
int tilesMade(QQuickItem *item)
{
    int count = item->objectName() == QLatin1String("iptvCategoryTile") ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += tilesMade(child);
    return count;
}

// The home side of a panel of `categoryCount` categories. Prints
// "home <peak MB> <open ms> <tiles made>".
int openHome(int categoryCount)
{
    PanelScene panel(categoryCount);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QQuickItem> view = panel.scene.load(homeQml);
    auto *home = view->property("homeState").value<IptvHomeScreenState *>();
    QQuickItem *list = named(view.get(), QStringLiteral("iptvHomeList"));
    if (!home || !list)
        return 1;
    while (!home->categoryTiles()->loaded() && clock.elapsed() < 60000)
        panel.scene.renderFrame();
    if (!home->categoryTiles()->loaded())
        return 1;
    panel.scene.renderFrame();
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    int tiles = tilesMade(view.get());
    // Down to the last tile in 40 steps, and back to the top.
    const double end = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
    for (int step = 1; step <= 80; ++step) {
        const double at = step <= 40 ? end * step / 40 : end * (80 - step) / 40;
        list->setProperty("contentY", at);
        panel.scene.renderFrame();
        tiles = std::max(tiles, tilesMade(view.get()));
    }
    std::printf("home %.1f %.1f %d\n", peakMb(), openMs, tiles);
    std::fflush(stdout);
    return 0;
}

// The yardstick: the same engine and window, the category list asked once
// and kept. Prints "alone <peak MB>".
int engineAlone()
{
    PanelScene panel(kCategories);
    if (!bench::spinUntil([&] { return panel.controller.loaded(); }, 60000))
        return 1;
    const std::unique_ptr<IptvLiveQuery<QList<ChannelCategory>>> categories = panel.fake->categories(kPlaylist);
    if (!bench::spinUntil([&] { return categories->ready(); }, 60000))
        return 1;
    for (int i = 0; i < 10; ++i)
        panel.scene.renderFrame();
    std::printf("alone %.1f %lld\n", peakMb(), static_cast<long long>(categories->current()->size()));
    std::fflush(stdout);
    return 0;
}

QStringList runSide(const QString &side, const QStringList &arguments = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--side=") + side} + arguments);
    if (!child.waitForFinished(180000) || child.exitCode() != 0)
        return {};
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(' '));
        if (fields.size() >= 2 && fields.first() == side)
            return fields;
    }
    return {};
}

void BM_IptvHome20000Categories(benchmark::State &state)
{
    std::vector<double> homeMb, smallHomeMb, aloneMb, openMs, tiles;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const QStringList alone = runSide(QStringLiteral("alone"));
            const QStringList small = runSide(QStringLiteral("home"), {QString::number(kSmallPanel)});
            const QStringList home = runSide(QStringLiteral("home"), {QString::number(kCategories)});
            if (alone.size() < 3 || small.size() < 4 || home.size() < 4) {
                state.SkipWithError("a side did not finish");
                return;
            }
            aloneMb.push_back(alone.at(1).toDouble());
            smallHomeMb.push_back(small.at(1).toDouble());
            homeMb.push_back(home.at(1).toDouble());
            openMs.push_back(home.at(2).toDouble());
            tiles.push_back(home.at(3).toDouble());
        }
    }
    const double home = bench::percentile(homeMb, 0.5), alone = bench::percentile(aloneMb, 0.5);
    state.counters["categories"] = kCategories;
    state.counters["home_peak_mb"] = home;
    state.counters["engine_alone_peak_mb"] = alone;
    state.counters["home_over_alone_mb"] = home - alone;
    state.counters["home_of_20_categories_peak_mb"] = bench::percentile(smallHomeMb, 0.5);
    state.counters["home_over_home_of_20_mb"] = home - bench::percentile(smallHomeMb, 0.5);
    state.counters["open_ms"] = bench::percentile(openMs, 0.5);
    state.counters["tiles_made"] = *std::max_element(tiles.begin(), tiles.end());
}
BENCHMARK(BM_IptvHome20000Categories)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    zorvan::bench::countLiveMemoryInChildren();
    // One side, run by the benchmark in a process of its own.
    return zorvan::bench::runQuickBenchmarks(argc, argv, [argc, argv]() -> std::optional<int> {
        for (int i = 1; i < argc; ++i) {
            const QByteArray argument(argv[i]);
            if (argument == "--side=home")
                return i + 1 < argc ? openHome(QByteArray(argv[i + 1]).toInt()) : 2;
            if (argument == "--side=alone")
                return engineAlone();
        }
        return std::nullopt;
    });
}
