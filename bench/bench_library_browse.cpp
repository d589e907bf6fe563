// A fling through a 100,000-title Plex movie library in the libraries
// browse tab (LibraryBrowseTab.qml over its state, the real Plex client
// against a loopback server that answers every page and poster, media cards
// in the grid), against the yardstick: a bare ListView of rows of plain
// rectangles flung the same way. Each frame drags the view by 40 px with
// the pointer, as a user scrolls it (so the grid's card budget applies), and
// is rendered as one frame of the window's own render loop (polish, sync,
// render, swap); the frame times give the p95. Targets: the tab's p95 within
// 1.5 times the yardstick's, and at most about 850 items loaded afterwards
// (the pages around the window, not the whole library).
// Run under Xvfb: DISPLAY=:N QT_QPA_PLATFORM=xcb ./bench_library_browse

#include "app/focus/frame_scheduler.h"
#include "app/screens/libraries/tabs/context_library_tab_environment.h"
#include "app/screens/libraries/tabs/library_browse_tab.h"
#include "app/services/app_context.h"
#include "app/services/preference_services.h"
#include "app/utils/app_paths.h"
#include "app/utils/json.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "bench/bench_support.h"
#include "bench/file_server.h"
#include "bench/loopback_plex.h"
#include "bench/quick_bench_scene.h"

#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace zorvan;
using zorvan::bench::FileServer;

constexpr int kTitles = 100000;
constexpr int kFrames = 400;
constexpr double kStepPx = 40;
const QString kMachine = QStringLiteral("bench-plex");

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

QByteArray posterPng()
{
    QImage image(240, 360, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x55, 0x77));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray json(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// The titles [start, start + size) of the library, sorted by title.
QByteArray libraryPage(int start, int size)
{
    Json metadata = Json::array();
    for (int i = start; i < std::min(kTitles, start + size); ++i) {
        const std::string key = std::to_string(100000 + i);
        metadata.push_back(Json{{"ratingKey", key},
                                {"key", "/library/metadata/" + key},
                                {"type", "movie"},
                                {"title", std::string(1, char('A' + i * 26 / kTitles)) + " Title " + std::to_string(i)},
                                {"year", 1980 + i % 40},
                                {"duration", 6000000},
                                {"thumb", "/library/metadata/" + key + "/thumb/1700000000"},
                                {"librarySectionID", 1}});
    }
    return json(
            Json{{"MediaContainer",
                  Json{{"size", metadata.size()}, {"totalSize", kTitles}, {"offset", start}, {"Metadata", metadata}}}});
}

void serveLibrary(FileServer &server)
{
    server.onQuery("/library/sections/1/all", [](const QUrlQuery &query) {
        const int start = query.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toInt();
        const int size = std::clamp(query.queryItemValue(QStringLiteral("X-Plex-Container-Size")).toInt(), 0, 1000);
        return FileServer::Answer{libraryPage(start, size), "application/json"};
    });
    server.on("GET", "/library/sections/1/sorts",
              {json(Json{{"MediaContainer",
                          Json{{"Directory",
                                Json::array({Json{{"key", "titleSort"},
                                                  {"descKey", "titleSort:desc"},
                                                  {"title", "Title"},
                                                  {"defaultDirection", "asc"}}})}}}}),
               "application/json"});
    server.on("GET", "/library/sections/1/filters",
              {json(Json{{"MediaContainer", Json{{"Directory", Json::array()}}}}), "application/json"});
    Json letters = Json::array();
    for (int c = 0; c < 26; ++c) {
        const int from = (c * kTitles + 25) / 26;
        const int to = ((c + 1) * kTitles + 25) / 26;
        letters.push_back(Json{{"title", std::string(1, char('A' + c))}, {"size", to - from}});
    }
    server.on("GET", "/library/sections/1/firstCharacter",
              {json(Json{{"MediaContainer", Json{{"Directory", letters}}}}), "application/json"});
    const QByteArray poster = posterPng();
    server.onQuery("/photo/:/transcode", [poster](const QUrlQuery &) {
        return FileServer::Answer{poster, "image/png"};
    });
}

constexpr auto browseTabQml = R"(
import QtQuick
import Zorvan

LibraryBrowseTab {
    width: 1280
    height: 720
}
)";

constexpr auto bareListQml = R"(
import QtQuick

ListView {
    id: list
    property real rowH
    property int columns
    width: 1280
    height: 720
    model: Math.ceil(100000 / columns)
    cacheBuffer: 0
    boundsBehavior: Flickable.StopAtBounds
    delegate: Row {
        required property int index
        height: list.rowH
        spacing: 8
        Repeater {
            model: list.columns
            Rectangle {
                required property int index
                width: (1280 - 16) / list.columns - 8
                height: list.rowH - 8
                color: "#335577"
            }
        }
    }
}
)";

// The window, one application over a loopback Plex server with the library
// (its artwork services given to the engine), and its browse tab's
// environment.
class BrowseScene : public bench::QuickBenchScene
{
public:
    BrowseScene() : bench::QuickBenchScene({.focus = true})
    {
        serveLibrary(server);
        context = std::make_unique<AppContext>(AppPaths(dir.path()));
        run(context->openDatabase(false));
        run(context->preferences().settings());
        run(zorvan::bench::connectLoopbackPlex(*context, server.url(), kMachine, QStringLiteral("p1")));
        // The artwork of the context, as the application gives it to its
        // engine: the posters' URLs are built by the connected server's client
        // and loaded through the context's image cache.
        context->provideQmlSingletons(engine);
        cards = std::make_unique<ContextMediaCardEnvironment>(*context, nullptr, ContextMediaCardEnvironment::Hooks{});
        tabs = std::make_unique<ContextLibraryTabEnvironment>(
                *context, run(context->preferences().storage()), manager->frames(), nullptr, cards.get(),
                ContextLibraryTabEnvironment::Hooks{.windowSize = [] { return QSizeF(1280, 720); }});
    }
    ~BrowseScene() { run(context->serverManager().shutdown()); }

    // Flings `view` through kFrames rendered frames with the pointer, as a
    // user drags a list: a press near the bottom, a move of kStepPx upwards
    // each frame, and at the top a release at rest (no flick animation, whose
    // pace would follow the clock), the next press in the frame after. The
    // frame times in ms.
    std::vector<double> fling(QQuickItem *view)
    {
        QQuickItem *list = view->inherits("QQuickListView") ? view : nullptr;
        for (QQuickItem *candidate : view->findChildren<QQuickItem *>()) {
            if (!list && candidate->inherits("QQuickListView"))
                list = candidate;
        }
        if (!list)
            qFatal("no list view to fling");
        const QPointF origin = list->mapToScene(QPointF(list->width() / 2, 0));
        const double lowest = origin.y() + list->height() - 40;
        const double highest = origin.y() + 80;
        QPointF point;
        bool pressed = false;
        std::vector<double> frames;
        frames.reserve(kFrames);
        QElapsedTimer clock;
        for (int i = 0; i < kFrames; ++i) {
            clock.restart();
            if (!pressed) {
                point = QPointF(origin.x(), lowest);
                send(QEvent::MouseButtonPress, point, 16);
                pressed = true;
            }
            point.ry() -= kStepPx;
            send(QEvent::MouseMove, point, 16);
            if (point.y() - kStepPx < highest) {
                send(QEvent::MouseButtonRelease, point, 200);
                pressed = false;
            }
            renderFrame();
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            snapshot(i);
        }
        if (pressed)
            send(QEvent::MouseButtonRelease, point, 200);
        return frames;
    }

    // One pointer event of the left button at `point` of the window, `delay`
    // ms after the previous one (the gesture's own clock: nothing waits).
    void send(QEvent::Type type, QPointF point, int delay)
    {
        const QPoint at = point.toPoint();
        if (type == QEvent::MouseButtonPress)
            QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at, delay);
        else if (type == QEvent::MouseMove)
            QTest::mouseMove(&window, at, delay);
        else
            QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at, delay);
    }

    FileServer server;
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<ContextMediaCardEnvironment> cards;
    std::unique_ptr<ContextLibraryTabEnvironment> tabs;
};

void report(benchmark::State &state, const std::vector<double> &frames)
{
    state.counters["p95_ms"] = bench::percentile(frames, 0.95);
    state.counters["p50_ms"] = bench::percentile(frames, 0.50);
}

void BM_LibraryBrowseFling100k(benchmark::State &state)
{
    BrowseScene scene;
    std::vector<double> all;
    size_t loaded = 0;
    for (auto _ : state) {
        MediaLibrary library;
        library.id = QStringLiteral("1");
        library.backend = MediaBackend::plex;
        library.name = QStringLiteral("Movies");
        library.kind = MediaKind::movie;
        library.serverId = kMachine;
        library.serverName = QStringLiteral("Bench");
        LibraryBrowseTab widget;
        widget.library = library;
        widget.isActive = true;
        LibraryBrowseTabState tab(*scene.tabs, widget);
        tab.mount();
        QElapsedTimer waited;
        waited.start();
        while ((tab.isLoading() || tab.totalCount() < kTitles) && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scene.renderFrame();
        }
        if (tab.totalCount() != kTitles) {
            state.SkipWithError("the browse tab did not load the library");
            return;
        }
        std::unique_ptr<QQuickItem> view = scene.load(
                browseTabQml, {{QStringLiteral("tabState"), QVariant::fromValue(static_cast<QObject *>(&tab))}});
        scene.window.grabWindow();
        const std::vector<double> frames = scene.fling(view.get());
        // Let the pages asked for on the way arrive.
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scene.renderFrame();
        }
        loaded = std::max(loaded, tab.itemsByIndex().size());
        double total = 0;
        for (double ms : frames)
            total += ms;
        state.SetIterationTime(total / 1000);
        all.insert(all.end(), frames.begin(), frames.end());
        view.reset();
        tab.unmount();
        QCoreApplication::processEvents();
    }
    report(state, all);
    state.counters["items_loaded"] = double(loaded);
    state.counters["target_items_loaded"] = 850;
}
BENCHMARK(BM_LibraryBrowseFling100k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareListViewRowsFling(benchmark::State &state)
{
    BrowseScene scene;
    std::vector<double> all;
    for (auto _ : state) {
        std::unique_ptr<QQuickItem> view =
                scene.load(bareListQml, {{QStringLiteral("rowH"), 280.0}, {QStringLiteral("columns"), 6}});
        scene.window.grabWindow();
        const std::vector<double> frames = scene.fling(view.get());
        double total = 0;
        for (double ms : frames)
            total += ms;
        state.SetIterationTime(total / 1000);
        all.insert(all.end(), frames.begin(), frames.end());
        view.reset();
        QCoreApplication::processEvents();
    }
    report(state, all);
}
BENCHMARK(BM_BareListViewRowsFling)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
