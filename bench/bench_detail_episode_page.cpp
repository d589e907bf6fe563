// Appending a page of 200 episodes to the detail page's episode list
// (MediaDetailScreen.qml over its MediaDetailScreenState, the next page asked
// of a fake client that answers at once), measured from the request to the
// rendered frame, against the yardstick: a bare ListView laid out in full
// inside a page's scroll, which makes every one of the 200 plain delegates (a
// box and a title) it appends to a ListModel, and renders the frame. The
// episode list is laid out in full too but makes only the rows near the
// screen.
// Each round starts from a fresh first page of 200. Target: within 3 times
// the yardstick.
// Run offscreen or under Xvfb: QT_QPA_PLATFORM=offscreen ./bench_detail_episode_page
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "bench/bench_support.h"
#include "bench/quick_bench_scene.h"
#include "tests/app/screens/media_detail/media_detail_fixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zorvan;

constexpr int kRounds = 20;

const char *bareListQml = R"(
import QtQuick
Item {
    width: 1280; height: 720
    function appendPage(from) {
        for (let i = from; i < from + 200; ++i)
            episodes.append({ title: "Episode " + i });
    }
    ListModel { id: episodes }
    Flickable {
        anchors.fill: parent
        contentHeight: list.height
        ListView {
            id: list
            width: parent.width
            height: contentHeight
            interactive: false
            model: episodes
            delegate: Item {
                width: list.width; height: 56
                Rectangle { width: 48; height: 48; color: "#335577" }
                Text { x: 60; anchors.verticalCenter: parent.verticalCenter; text: model.title; color: "white" }
            }
        }
    }
}
)";

MediaItem show()
{
    return MediaItem::create(MediaBackend::jellyfin, QStringLiteral("show"), MediaKind::show,
                             {.title = QStringLiteral("The Show"), .serverId = QStringLiteral("j1")});
}

void BM_DetailEpisodePageAppend(benchmark::State &state)
{
    bench::QuickBenchScene scene;
    std::vector<double> times;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto env = std::make_shared<test::RecordingDetailEnvironment>();
            auto client = env->addClient(QStringLiteral("j1"), MediaBackend::jellyfin);
            client->items.insert(QStringLiteral("show"), show());
            client->children.insert(
                    QStringLiteral("show"),
                    {MediaItem::create(
                             MediaBackend::jellyfin, QStringLiteral("s1"), MediaKind::season,
                             {.title = QStringLiteral("Season 1"), .index = 1, .serverId = QStringLiteral("j1")}),
                     MediaItem::create(
                             MediaBackend::jellyfin, QStringLiteral("s2"), MediaKind::season,
                             {.title = QStringLiteral("Season 2"), .index = 2, .serverId = QStringLiteral("j1")})});
            client->children.insert(
                    QStringLiteral("s1"),
                    test::episodesOf(MediaBackend::jellyfin, QStringLiteral("s1"), 1, 400, QStringLiteral("j1")));
            auto screen = std::make_unique<MediaDetailScreenState>(MediaDetailScreen{.metadata = show()}, env);
            QQmlComponent component(&scene.engine,
                                    QUrl(QStringLiteral("qrc:/Zorvan/screens/media_detail/MediaDetailScreen.qml")));
            std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
            if (!page)
                qFatal("%s", qPrintable(component.errorString()));
            page->setParentItem(scene.window.contentItem());
            page->setSize(QSizeF(1280, 720));
            page->setProperty("screen", QVariant::fromValue(screen.get()));
            screen->mount();
            test::drainEvents();
            scene.grab();
            QElapsedTimer clock;
            clock.start();
            test::runTask(screen->episodeList()->paging()->loadMoreEpisodeList());
            scene.renderFrame();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (screen->episodeList()->episodes().size() != 400)
                qFatal("the page was not appended");
            page.reset();
            screen.reset();
        }
    }
    state.counters["p50_ms"] = bench::percentile(times, 0.50);
    state.counters["p95_ms"] = bench::percentile(times, 0.95);
}

void BM_BareListViewAppend(benchmark::State &state)
{
    bench::QuickBenchScene scene;
    std::vector<double> times;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::unique_ptr<QQuickItem> root = scene.load(bareListQml);
            QMetaObject::invokeMethod(root.get(), "appendPage", Q_ARG(QVariant, 0));
            scene.grab();
            QElapsedTimer clock;
            clock.start();
            QMetaObject::invokeMethod(root.get(), "appendPage", Q_ARG(QVariant, 200));
            scene.renderFrame();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["p50_ms"] = bench::percentile(times, 0.50);
    state.counters["p95_ms"] = bench::percentile(times, 0.95);
}

BENCHMARK(BM_DetailEpisodePageAppend)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListViewAppend)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
