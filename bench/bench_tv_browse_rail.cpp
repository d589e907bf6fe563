// A held Right across the TV browse rail: 20 hubs of 50 cards under a
// spotlight page, one key repeat per iteration (the rail glides 65 ms per
// repeat), each move followed by a rendered frame; against a bare ListView of
// 50 plain delegates stepping its currentIndex the same way. Compare the
// per-move times (target: the rail within 2x of the bare list). The counters
// "cards_touched" and "headers_touched" are the focus notices of cards and
// headers per move (a move within a row touches two cards and no header; a
// move to another hub two cards and two headers).
// Run offscreen or under Xvfb: QT_QPA_PLATFORM=offscreen ./bench_tv_browse_rail
#include "app/focus/focus_manager.h"
#include "app/focus/focus_memory.h"
#include "app/focus/focus_node.h"
#include "app/services/artwork/artwork_image_provider.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/utils/app_paths.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/hubs/browse_navigation.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/hubs/tv_spotlight_scaffold.h"
#include "bench/bench_cards.h"
#include "bench/bench_support.h"
#include "bench/quick_bench_scene.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace zorvan;

constexpr int kHubs = 20;
constexpr int kCards = 50;

constexpr auto railPageQml = R"(
import QtQuick
import Zorvan

Item {
    width: 1280
    height: 720
    TvSpotlightScaffold {
        objectName: "page"
        anchors.fill: parent
        Item {
            objectName: "toolbar"
            width: 10; height: 10
            FocusNode.debugLabel: "toolbar"
        }
        TvBrowseRail {
            objectName: "rail"
            anchors.fill: parent
            screenSize: Qt.size(1280, 720)
        }
    }
}
)";

constexpr auto bareListQml = R"(
import QtQuick

ListView {
    width: 1280
    height: 720
    orientation: ListView.Horizontal
    model: 50
    cacheBuffer: 0
    interactive: false
    highlightMoveDuration: 65
    highlightRangeMode: ListView.ApplyRange
    preferredHighlightBegin: 540
    preferredHighlightEnd: 740
    delegate: Item {
        required property int index
        width: 200
        height: 340
        Rectangle {
            x: 3; y: 3
            width: 194
            height: 291
            color: ListView.isCurrentItem ? "#557799" : "#335577"
            border.width: ListView.isCurrentItem ? 2.5 : 0
            border.color: "white"
        }
        Text {
            y: 298
            x: 3
            width: 194
            text: "Item " + index
            color: "white"
            elide: Text.ElideRight
            font.pixelSize: 13
        }
    }
}
)";

MediaHub hub(int index)
{
    MediaHub h;
    h.hubKey = QStringLiteral("hub") + QString::number(index);
    h.title = QStringLiteral("Hub ") + QString::number(index);
    h.type = QStringLiteral("movie");
    h.serverId = QStringLiteral("s1");
    for (int i = 0; i < kCards; ++i) {
        const QString id = h.hubKey + QLatin1Char('-') + QString::number(i);
        h.items << MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                                     {.title = QStringLiteral("Item ") + QString::number(i),
                                      .summary = QStringLiteral("A card of the rail benchmark, with a summary "
                                                                "long enough to take two lines of the block."),
                                      .year = 2000 + i,
                                      .contentRating = QStringLiteral("PG-13"),
                                      .artPath = QStringLiteral("/art/backdrop.png"),
                                      .durationMs = 6'000'000,
                                      .serverId = QStringLiteral("s1")});
    }
    h.size = kCards;
    return h;
}

// A backdrop picture of its own, so the page shows artwork without a server.
QString backdropFile(const QTemporaryDir &dir)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1280, 720);
    gradient.setColorAt(0, QColor(0x1d, 0x3b, 0x6e));
    gradient.setColorAt(0.5, QColor(0x8a, 0x3f, 0x6b));
    gradient.setColorAt(1, QColor(0xe0, 0x9a, 0x3c));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    const QString path = dir.filePath(QStringLiteral("backdrop.png"));
    image.save(path);
    return path;
}

using Scene = bench::QuickBenchScene;

// The objects of type T held by the items under `root`. A view's delegates
// are not QObject children of the view (their model owns them), so they are
// found through the item tree, not through findChildren.
template <typename T>
QList<T *> inItemTree(QQuickItem *root)
{
    QList<T *> found;
    const std::function<void(QQuickItem *)> walk = [&found, &walk](QQuickItem *item) {
        for (QObject *child : item->children()) {
            if (T *object = qobject_cast<T *>(child))
                found << object;
        }
        for (QQuickItem *childItem : item->childItems())
            walk(childItem);
    };
    walk(root);
    return found;
}

AppKeyEvent repeatKey(int key)
{
    AppKeyEvent event;
    event.logicalKey = key;
    event.kind = KeyEventKind::repeat;
    event.device = KeyDevice::dpad;
    event.synthetic = true;
    return event;
}

// The rail's pages are never opened here: a held key only moves the focus.
class NoBrowseNavigation final : public BrowseNavigation
{
public:
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(QQuickItem *, MediaItem, MediaNavigationOptions) override
    {
        co_return MediaNavigationResult::unsupported;
    }
    void openHubDetail(QQuickItem *, HubDetailRequest) override {}
};

// The spotlight page over a rail of 20 hubs of 50 cards, the rail focused.
struct RailPage
{
    RailPage()
    {
        QmlSingletons::provide(scene.engine, images);
        scene.engine.addImageProvider(QStringLiteral("artwork"), new ArtworkImageProvider(cache, &scene.engine));
        root = scene.load(railPageQml, {}, QStringLiteral("qrc:/bench/rail.qml"));
        rail = root->findChild<TvBrowseRailState *>(QStringLiteral("rail"));
        page = root->findChild<TvSpotlightScaffoldState *>(QStringLiteral("page"));
        page->setProperty("localPaths", QVariantMap{{QStringLiteral("/art/backdrop.png"), backdropFile(dir)}});
        QList<MediaHub> hubs;
        for (int i = 0; i < kHubs; ++i)
            hubs << hub(i);
        page->setInputs({.hubs = hubs, .controller = &controller});
        TvBrowseRailInputs inputs;
        inputs.hubs = hubs;
        inputs.focusMemory = &memory;
        inputs.navigation = &navigation;
        inputs.cards = &cards;
        inputs.onItemFocused = [this](const MediaItem &item) { controller.select(item); };
        rail->setInputs(std::move(inputs));
        rail->requestFocus();
        scene.renderFrame();
        scene.renderFrame();
    }

    QTemporaryDir dir;
    DevicePerformance performance;
    PlexImageCacheManager cache{AppPaths(dir.path()), performance};
    ArtworkImages images{cache, performance, nullptr, [](const QQuickItem *) { return 1.0; }};
    Scene scene{{.focus = true}};
    bench::BenchCardEnvironment cards;
    HubFocusMemory memory;
    NoBrowseNavigation navigation;
    TvSpotlightController controller;
    std::unique_ptr<QQuickItem> root;
    TvBrowseRailState *rail = nullptr;
    TvSpotlightScaffoldState *page = nullptr;
};

void BM_TvRailHeldRight(benchmark::State &state)
{
    RailPage railPage;
    Scene &scene = railPage.scene;
    TvBrowseRailState *rail = railPage.rail;
    QQuickItem *root = railPage.root.get();

    int cardNotices = 0;
    int headerNotices = 0;
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        // Follow the selectors that exist now (rows are built lazily).
        std::vector<QMetaObject::Connection> connections;
        for (TvRailSlotFocus *card : inItemTree<TvRailSlotFocus>(root))
            connections.push_back(
                    QObject::connect(card, &TvRailSlotFocus::focusedChanged, [&cardNotices] { ++cardNotices; }));
        for (TvRailHeaderFocus *header : inItemTree<TvRailHeaderFocus>(root))
            connections.push_back(
                    QObject::connect(header, &TvRailHeaderFocus::activeChanged, [&headerNotices] { ++headerNotices; }));
        const bool rowEnd = rail->activeItemIndex() >= rail->slotCount(rail->activeHubIndex()) - 1;
        const bool lastHub = rail->activeHubIndex() >= rail->hubCount() - 1;
        const int key = !rowEnd ? Qt::Key_Right : lastHub ? Qt::Key_Up : Qt::Key_Down;

        timer.start();
        scene.manager->dispatchKey(repeatKey(key));
        scene.renderFrame();
        const double elapsed = double(timer.nsecsElapsed()) / 1e3;
        state.SetIterationTime(elapsed / 1e6);
        micros.push_back(elapsed);

        for (const QMetaObject::Connection &connection : connections)
            QObject::disconnect(connection);
    }
    bench::reportPercentiles(state, micros);
    state.counters["cards_touched"] = double(cardNotices) / double(state.iterations());
    state.counters["headers_touched"] = double(headerNotices) / double(state.iterations());
}
BENCHMARK(BM_TvRailHeldRight)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The focus leaving the rail for the page's toolbar and coming back: the dim
// scrim and every hub's artwork dim follow, nothing else is rebuilt.
void BM_TvRailFocusLeavesAndReturns(benchmark::State &state)
{
    RailPage railPage;
    FocusNode *toolbar = FocusNode::of(railPage.root->findChild<QQuickItem *>(QStringLiteral("toolbar")));
    std::vector<double> micros;
    QElapsedTimer timer;
    bool away = false;
    for (auto _ : state) {
        timer.start();
        away = !away;
        if (away)
            toolbar->requestFocus();
        else
            railPage.rail->requestFocus();
        railPage.scene.renderFrame();
        const double elapsed = double(timer.nsecsElapsed()) / 1e3;
        state.SetIterationTime(elapsed / 1e6);
        micros.push_back(elapsed);
    }
    bench::reportPercentiles(state, micros);
}
BENCHMARK(BM_TvRailFocusLeavesAndReturns)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BareListViewStep(benchmark::State &state)
{
    Scene scene{{.focus = true}};
    std::unique_ptr<QQuickItem> list = scene.load(bareListQml);
    scene.renderFrame();
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        const int next = (list->property("currentIndex").toInt() + 1) % 50;
        timer.start();
        list->setProperty("currentIndex", next);
        scene.renderFrame();
        const double elapsed = double(timer.nsecsElapsed()) / 1e3;
        state.SetIterationTime(elapsed / 1e6);
        micros.push_back(elapsed);
    }
    bench::reportPercentiles(state, micros);
}
BENCHMARK(BM_BareListViewStep)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
