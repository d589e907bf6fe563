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
//
// Opening a 10,000-movie library: from the tab's start until every cell on
// screen shows its card with its poster drawn (no skeleton, no placeholder),
// and the process's resident memory then, against the yardstick: a bare
// GridView that asks the same server for the same first page and shows its
// posters (the same JPEGs) in plain Images at the same cell size. Each side
// runs in a fresh process of this program, the two interleaved, and the
// medians are printed side by side. Targets: open within 1.5 times the
// yardstick's time, memory within 1.2 times its memory, and no page asked
// beyond the first while the grid stands still for a second after it has
// settled (the yardstick asks one page in all). Holding Down on that
// grid (a key repeat every 33 ms) then releasing it leaves no skeleton on
// screen 500 ms after the release, and every card on screen shows its poster
// within 100 ms of the time the yardstick, held the same way, takes to show
// all of its posters.
// Run under Xvfb: DISPLAY=:N QT_QPA_PLATFORM=xcb ./bench_library_browse

#include "app/composition/context/app_context.h"
#include "app/focus/frame_scheduler.h"
#include "app/screens/libraries/tabs/context_library_tab_environment.h"
#include "app/screens/libraries/tabs/library_browse_tab.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/app_paths.h"
#include "app/utils/json.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "bench/bench_support.h"
#include "bench/file_server.h"
#include "bench/loopback_plex.h"
#include "bench/memory_owners.h"
#include "bench/pointer_fling.h"
#include "bench/program_run.h"
#include "bench/quick_bench_scene.h"

#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace zorvan;
using zorvan::bench::FileServer;

constexpr int kTitles = 100000;
constexpr int kGridTitles = 10000;
constexpr int kFrames = 400;
constexpr double kStepPx = 40;
const QString kMachine = QStringLiteral("bench-plex");

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A poster as the server's transcoder gives it, as a PNG or a JPEG.
QByteArray posterImage(const char *format = "PNG")
{
    QImage image(240, 360, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x55, 0x77));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, qstrcmp(format, "JPEG") == 0 ? 85 : -1);
    return bytes;
}

QByteArray json(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// The titles [start, start + size) of a library of `titles`, sorted by title.
QByteArray libraryPage(int titles, int start, int size)
{
    Json metadata = Json::array();
    for (int i = start; i < std::min(titles, start + size); ++i) {
        const std::string key = std::to_string(100000 + i);
        metadata.push_back(Json{{"ratingKey", key},
                                {"key", "/library/metadata/" + key},
                                {"type", "movie"},
                                {"title", std::string(1, char('A' + i * 26 / titles)) + " Title " + std::to_string(i)},
                                {"year", 1980 + i % 40},
                                {"duration", 6000000},
                                {"thumb", "/library/metadata/" + key + "/thumb/1700000000"},
                                {"librarySectionID", 1}});
    }
    return json(
            Json{{"MediaContainer",
                  Json{{"size", metadata.size()}, {"totalSize", titles}, {"offset", start}, {"Metadata", metadata}}}});
}

// The pages of the library asked for so far (the server's thread counts them).
std::atomic<int> pagesAsked = 0;

void serveLibrary(FileServer &server, int titles = kTitles, bool jpeg = false)
{
    server.onQuery("/library/sections/1/all", [titles](const QUrlQuery &query) {
        ++pagesAsked;
        const int start = query.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toInt();
        const int size = std::clamp(query.queryItemValue(QStringLiteral("X-Plex-Container-Size")).toInt(), 0, 1000);
        return FileServer::Answer{libraryPage(titles, start, size), "application/json"};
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
    const QByteArray poster = posterImage(jpeg ? "JPEG" : "PNG");
    const QByteArray type = jpeg ? "image/jpeg" : "image/png";
    server.onQuery("/photo/:/transcode", [poster, type](const QUrlQuery &) {
        return FileServer::Answer{poster, type};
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
    explicit BrowseScene(int titles = kTitles, bool jpeg = false) : bench::QuickBenchScene({.focus = true})
    {
        serveLibrary(server, titles, jpeg);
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

    // Flings the list of `view` through kFrames rendered frames with the
    // pointer, upwards by kStepPx a frame. The frame times in ms.
    std::vector<double> fling(QQuickItem *view)
    {
        QQuickItem *list = view->inherits("QQuickListView") ? view : nullptr;
        for (QQuickItem *candidate : view->findChildren<QQuickItem *>()) {
            if (!list && candidate->inherits("QQuickListView"))
                list = candidate;
        }
        if (!list)
            qFatal("no list view to fling");
        return bench::flingWithPointer(*this, list, {.frames = kFrames, .stepPx = kStepPx});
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

// The browse tab's inputs for the served library.
LibraryBrowseTab browseMovies()
{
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
    return widget;
}

void BM_LibraryBrowseFling100k(benchmark::State &state)
{
    BrowseScene scene;
    std::vector<double> all;
    size_t loaded = 0;
    for (auto _ : state) {
        LibraryBrowseTabState tab(*scene.tabs, browseMovies());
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

// ---- opening a 10,000-movie grid, each side in a process of its own ----

constexpr auto bareGridQml = R"(
import QtQuick

GridView {
    id: grid
    property string base
    property int pageSize
    property int columns
    property real cellH
    width: 1280
    height: 720
    cellWidth: (width - 16) / columns
    cellHeight: cellH
    cacheBuffer: 0
    model: ListModel { id: items }
    // Appends the page of `size` titles from `start`.
    function fetch(start, size) {
        const request = new XMLHttpRequest();
        request.onreadystatechange = function() {
            if (request.readyState !== XMLHttpRequest.DONE)
                return;
            const page = JSON.parse(request.responseText).MediaContainer.Metadata;
            for (let i = 0; i < page.length; ++i)
                items.append({title: page[i].title, thumb: page[i].thumb});
        };
        request.open("GET", base + "/library/sections/1/all?X-Plex-Container-Start=" + start + "&X-Plex-Container-Size=" + size);
        request.setRequestHeader("Accept", "application/json");
        request.send();
    }
    Component.onCompleted: fetch(0, pageSize)
    delegate: Item {
        required property string title
        required property string thumb
        width: grid.cellWidth
        height: grid.cellHeight
        Image {
            objectName: "barePoster"
            x: 4; y: 4
            width: parent.width - 8
            height: parent.height - 44
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: width
            sourceSize.height: height
            source: grid.base + "/photo/:/transcode?width=" + Math.round(width) + "&height=" + Math.round(height)
                    + "&url=" + encodeURIComponent(thumb) + "&X-Plex-Token=bench-token"
        }
        Text {
            y: parent.height - 36
            x: 4
            width: parent.width - 8
            text: title
            color: "white"
            elide: Text.ElideRight
            font.pixelSize: 14
        }
    }
}
)";

bool onScreen(QQuickItem *item, const QRectF &screen)
{
    return item->isVisible() && item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersects(screen);
}

void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectNamed(child, name, found);
}

// The on-screen items of `view` named `name`.
QList<QQuickItem *> onScreenNamed(QQuickItem *view, const QString &name, const QRectF &screen)
{
    QList<QQuickItem *> found;
    collectNamed(view, name, found);
    QList<QQuickItem *> shown;
    for (QQuickItem *item : std::as_const(found)) {
        if (onScreen(item, screen))
            shown.append(item);
    }
    return shown;
}

constexpr int kImageReady = 1; // QQuickImageBase::Ready

// Every card on screen shows its poster and no skeleton is left.
bool gridSettled(QQuickItem *view, const QRectF &screen)
{
    if (!onScreenNamed(view, QStringLiteral("skeletonCard"), screen).isEmpty())
        return false;
    const QList<QQuickItem *> cards = onScreenNamed(view, QStringLiteral("mediaCard"), screen);
    if (cards.isEmpty())
        return false;
    for (QQuickItem *card : cards) {
        QList<QQuickItem *> pictures;
        collectNamed(card, QStringLiteral("artworkPicture"), pictures);
        if (pictures.isEmpty() || pictures.first()->property("status").toInt() != kImageReady)
            return false;
    }
    return true;
}

bool bareSettled(QQuickItem *view, const QRectF &screen)
{
    const QList<QQuickItem *> posters = onScreenNamed(view, QStringLiteral("barePoster"), screen);
    if (posters.isEmpty())
        return false;
    return std::all_of(posters.cbegin(), posters.cend(),
                       [](QQuickItem *p) { return p->property("status").toInt() == kImageReady; });
}

double residentMb()
{
    return bench::statusMb("VmRSS:");
}

// Holds Down for about 3 s (a repeat every 33 ms, each frame rendered), then
// releases it; the release's time on `clock`.
void holdDown(bench::QuickBenchScene &scene, QElapsedTimer &clock)
{
    QElapsedTimer held;
    for (int i = 0; i < 90; ++i) {
        held.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        QCoreApplication::sendEvent(&scene.window, &press);
        while (held.elapsed() < 33)
            scene.renderFrame();
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.window, &release);
    clock.start();
}

// Renders frame after frame from a release, 10 s at most, until `shown` has
// held after a frame and `done` holds; `done` is asked after every frame. The
// ms from the release to the first frame after which `shown` held, or -1.
template <typename Shown, typename Done>
double postersAfterRelease(bench::QuickBenchScene &scene, const QElapsedTimer &release, Shown shown, Done done)
{
    double ms = -1;
    while (release.elapsed() < 10000) {
        scene.renderFrame();
        if (ms < 0 && shown())
            ms = double(release.nsecsElapsed()) / 1e6;
        if (done() && ms >= 0)
            break;
    }
    return ms;
}

// Lets the window render as it asks to (nothing forces a frame) until
// `settled` holds after a frame, 20 s at most; the ms it took from `clock`'s
// start, or -1. `frames` counts the frames drawn meanwhile: each is a change
// of the screen.
template <typename Settled>
double untilSettled(bench::QuickBenchScene &scene, const QElapsedTimer &clock, int &frames, Settled settled)
{
    frames = 0;
    const QMetaObject::Connection counting =
            QObject::connect(&scene.window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    double ms = -1;
    while (clock.elapsed() < 20000) {
        QEventLoop loop;
        QObject::connect(&scene.window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(16, &loop, &QEventLoop::quit);
        loop.exec();
        if (frames > 0 && settled()) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    QObject::disconnect(counting);
    return ms;
}

// This process's resident memory by owner, as "owner=MB" fields joined by ';'.
QByteArray ownersField()
{
    const QList<double> owners = bench::memoryByOwner();
    QByteArrayList fields;
    for (qsizetype i = 0; i < owners.size(); ++i)
        fields.append(QByteArray::number(owners.at(i), 'f', 1));
    return fields.join(';');
}

// The grid side: opens the tab, lets it stand still for a second, then holds
// Down on its grid. Prints "zorvan <ms> <MB> <columns> <cell height> <first
// page> <skeletons> <rows> <pages asked> <screen changes> <MB by owner>
// <pages asked standing still> <posters after the release, ms>".
int openZorvanGrid()
{
    // The texture atlas the runner sizes for the program (runner_main.cpp).
    qputenv("QSG_ATLAS_WIDTH", "512");
    qputenv("QSG_ATLAS_HEIGHT", "512");
    BrowseScene scene(kGridTitles, true);
    const QRectF screen(0, 0, scene.window.width(), scene.window.height());
    QElapsedTimer clock;
    clock.start();
    LibraryBrowseTabState tab(*scene.tabs, browseMovies());
    tab.mount();
    std::unique_ptr<QQuickItem> view =
            scene.load(browseTabQml, {{QStringLiteral("tabState"), QVariant::fromValue(static_cast<QObject *>(&tab))}});
    int changes = 0;
    const double ms = untilSettled(scene, clock, changes, [&] { return gridSettled(view.get(), screen); });
    const int pages = pagesAsked;
    for (int i = 0; i < 10; ++i)
        scene.renderFrame();
    const double mb = residentMb();
    const QByteArray owners = ownersField();
    const LibraryAlphaScrollMetrics metrics = tab.scroll()->scrollMetrics();
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 1000)
        scene.renderFrame();
    const int pagesStandingStill = pagesAsked;

    // A keyboard user holds Down for about 3 s: a repeat every 33 ms.
    tab.focusGridItem(0);
    for (int i = 0; i < 5; ++i)
        scene.renderFrame();
    QElapsedTimer after;
    holdDown(scene, after);
    // The skeletons 500 ms after the release, and when the posters are all in.
    std::optional<qsizetype> skeletons;
    const double posters = postersAfterRelease(
            scene, after, [&] { return gridSettled(view.get(), screen); },
            [&] {
                if (!skeletons && after.elapsed() >= 500)
                    skeletons = onScreenNamed(view.get(), QStringLiteral("skeletonCard"), screen).size();
                return skeletons.has_value();
            });
    // How far holding Down scrolled the rows' list, in rows.
    int row = 0;
    double tallest = 0;
    for (QQuickItem *candidate : view->findChildren<QQuickItem *>()) {
        const double content = candidate->property("contentHeight").toDouble();
        if (candidate->inherits("QQuickListView") && metrics.itemHeight > 0 && content > tallest) {
            tallest = content;
            const double scrolled =
                    candidate->property("contentY").toDouble() - candidate->property("originY").toDouble();
            row = int(scrolled / metrics.itemHeight);
        }
    }
    std::printf("zorvan %.1f %.1f %d %.2f %d %lld %d %d %d %s %d %.1f\n", ms, mb, metrics.columnCount,
                metrics.itemHeight, tab.calculateInitialFetchSize(), static_cast<long long>(skeletons.value_or(-1)),
                row, pages, changes, owners.constData(), pagesStandingStill, posters);
    std::fflush(stdout);
    view.reset();
    tab.unmount();
    return ms < 0 ? 1 : 0;
}

// The yardstick: the same first page and posters in a bare GridView, then,
// with the rows a hold goes through fetched too, Down held on it the same
// way. Prints "bare <ms> <MB> <pages asked> <screen changes> <MB by owner>
// <posters after the release, ms> <rows>".
int openBareGrid(int columns, double cellHeight, int pageSize)
{
    bench::QuickBenchScene scene;
    FileServer server;
    serveLibrary(server, kGridTitles, true);
    const QRectF screen(0, 0, scene.window.width(), scene.window.height());
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QQuickItem> view = scene.load(bareGridQml,
                                                  {{QStringLiteral("base"), server.url()},
                                                   {QStringLiteral("pageSize"), pageSize},
                                                   {QStringLiteral("columns"), columns},
                                                   {QStringLiteral("cellH"), cellHeight}});
    int changes = 0;
    const double ms = untilSettled(scene, clock, changes, [&] { return bareSettled(view.get(), screen); });
    const int pages = pagesAsked;
    for (int i = 0; i < 10; ++i)
        scene.renderFrame();
    const double mb = residentMb();
    const QByteArray owners = ownersField();
    const int held = std::min(kGridTitles, pageSize + columns * 100);
    QMetaObject::invokeMethod(view.get(), "fetch", Q_ARG(QVariant, pageSize), Q_ARG(QVariant, held - pageSize));
    while (view->property("count").toInt() < held && clock.elapsed() < 20000)
        scene.renderFrame();
    view->forceActiveFocus();
    QElapsedTimer after;
    holdDown(scene, after);
    const double posters = postersAfterRelease(
            scene, after, [&] { return bareSettled(view.get(), screen); }, [] { return true; });
    const int row = int(view->property("contentY").toDouble() / cellHeight);
    std::printf("bare %.1f %.1f %d %d %s %.1f %d\n", ms, mb, pages, changes, owners.constData(), posters, row);
    std::fflush(stdout);
    return ms < 0 ? 1 : 0;
}

// One run of this program as one side; its printed fields.
QStringList runSide(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(' '));
        if (fields.size() >= 3
            && (fields.first() == QLatin1String("zorvan") || fields.first() == QLatin1String("bare")))
            return fields;
    }
    return {};
}

void BM_OpenMovieGrid10k(benchmark::State &state)
{
    constexpr int kRounds = 5;
    std::vector<double> gridMs, bareMs, gridMb, bareMb, skeletons, rows, gridPages, barePages, gridChanges, bareChanges,
            gridStillPages, gridPosters, barePosters, bareRows;
    std::vector<std::vector<double>> gridOwners(bench::kAnonymousOwner + 1), bareOwners(bench::kAnonymousOwner + 1);
    const auto addOwners = [](const QString &field, std::vector<std::vector<double>> &into) {
        const QStringList values = field.split(QLatin1Char(';'));
        for (qsizetype i = 0; i < values.size() && i < qsizetype(into.size()); ++i)
            into[std::size_t(i)].push_back(values.at(i).toDouble());
    };
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const QStringList grid = runSide({QStringLiteral("--open-grid=zorvan")});
            if (grid.size() < 13) {
                state.SkipWithError("the browse tab did not settle");
                return;
            }
            gridMs.push_back(grid.at(1).toDouble());
            gridMb.push_back(grid.at(2).toDouble());
            skeletons.push_back(grid.at(6).toDouble());
            rows.push_back(grid.at(7).toDouble());
            gridPages.push_back(grid.at(8).toDouble());
            gridChanges.push_back(grid.at(9).toDouble());
            addOwners(grid.at(10), gridOwners);
            gridStillPages.push_back(grid.at(11).toDouble());
            gridPosters.push_back(grid.at(12).toDouble());
            const QStringList bare = runSide({QStringLiteral("--open-grid=bare"), grid.at(3), grid.at(4), grid.at(5)});
            if (bare.size() < 8) {
                state.SkipWithError("the bare grid did not settle");
                return;
            }
            bareMs.push_back(bare.at(1).toDouble());
            bareMb.push_back(bare.at(2).toDouble());
            barePages.push_back(bare.at(3).toDouble());
            bareChanges.push_back(bare.at(4).toDouble());
            addOwners(bare.at(5), bareOwners);
            barePosters.push_back(bare.at(6).toDouble());
            bareRows.push_back(bare.at(7).toDouble());
        }
        state.SetIterationTime(bench::percentile(gridMs, 0.5) / 1000);
    }
    const double g = bench::percentile(gridMs, 0.5);
    const double b = bench::percentile(bareMs, 0.5);
    state.counters["open_ms"] = g;
    state.counters["bare_open_ms"] = b;
    state.counters["open_ratio"] = b > 0 ? g / b : 0;
    state.counters["target_open_ratio"] = 1.5;
    state.counters["rss_mb"] = bench::percentile(gridMb, 0.5);
    state.counters["bare_rss_mb"] = bench::percentile(bareMb, 0.5);
    state.counters["rss_ratio"] =
            bench::percentile(bareMb, 0.5) > 0 ? bench::percentile(gridMb, 0.5) / bench::percentile(bareMb, 0.5) : 0;
    state.counters["target_rss_ratio"] = 1.2;
    state.counters["held_down_rows"] = bench::percentile(rows, 0.5);
    state.counters["bare_held_down_rows"] = bench::percentile(bareRows, 0.5);
    state.counters["skeletons_500ms_after_release"] = *std::max_element(skeletons.begin(), skeletons.end());
    state.counters["pages_asked"] = bench::percentile(gridPages, 0.5);
    state.counters["bare_pages_asked"] = bench::percentile(barePages, 0.5);
    state.counters["pages_asked_standing_still"] = *std::max_element(gridStillPages.begin(), gridStillPages.end());
    state.counters["posters_after_release_ms"] = bench::percentile(gridPosters, 0.5);
    state.counters["bare_posters_after_release_ms"] = bench::percentile(barePosters, 0.5);
    state.counters["target_posters_after_release_ms"] = bench::percentile(barePosters, 0.5) + 100;
    state.counters["screen_changes"] = bench::percentile(gridChanges, 0.5);
    state.counters["bare_screen_changes"] = bench::percentile(bareChanges, 0.5);
    std::printf("open grid RSS by owner (median MB): %-36s %8s %8s %8s\n", "owner", "grid", "bare", "extra");
    for (int o = 0; o <= bench::kAnonymousOwner; ++o) {
        const double g = bench::percentile(gridOwners[std::size_t(o)], 0.5);
        const double b = bench::percentile(bareOwners[std::size_t(o)], 0.5);
        std::printf("open grid RSS by owner (median MB): %-36s %8.1f %8.1f %8.1f\n", bench::memoryOwnerName(o), g, b,
                    g - b);
    }
}
BENCHMARK(BM_OpenMovieGrid10k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // One side of the open-grid measure, run by the benchmark in a process of its own.
    return zorvan::bench::runQuickBenchmarks(argc, argv, [argc, argv]() -> std::optional<int> {
        for (int i = 1; i < argc; ++i) {
            const QByteArray argument(argv[i]);
            if (argument == "--open-grid=zorvan")
                return openZorvanGrid();
            if (argument == "--open-grid=bare")
                return i + 3 < argc ? openBareGrid(QByteArray(argv[i + 1]).toInt(), QByteArray(argv[i + 2]).toDouble(),
                                                   QByteArray(argv[i + 3]).toInt())
                                    : 2;
        }
        return std::nullopt;
    });
}
