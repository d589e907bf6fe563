// The home screen's first frame after its data provider's notice of 20
// continue-watching items and 15 hubs of 20 (the hero, the Continue Watching
// row and the hub rows with their cards), from the load that brings the
// notice until that frame is rendered, against the yardstick: a bare QML
// ListView of 16 rows of 20 plain delegates whose model arrives the same way
// (from none to 16 rows) and is rendered. Each side starts from a page shown
// empty in the window. Target: the home screen within 2x the yardstick.
// Run offscreen or under Xvfb: QT_QPA_PLATFORM=offscreen ./bench_home_first_frame
#include "app/i18n/locale_settings.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/screens/discover_screen.h"
#include "app/services/artwork/artwork_image_provider.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/services/home/discover_provider.h"
#include "app/utils/app_paths.h"
#include "bench/bench_cards.h"
#include "bench/bench_support.h"
#include "bench/quick_bench_scene.h"
#include "tests/support/fake_media_server_client.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using namespace zorvan;

// The on-deck items make one row and the hubs 15 more, which gives the 16 rows of the yardstick.
// In total the provider is fed 20 + 15 * 20 = 320 items.
constexpr int kOnDeck = 20;
constexpr int kHubs = 15;
constexpr int kCards = 20;

// The screen gets its state through its body object, so the page wraps the state passed in at
// creation in a small QtObject with an attachView that does nothing. The state is a required
// property, so the page can't be created without it.
constexpr auto homePageQml = R"(
import QtQuick
import Zorvan

Item {
    id: page
    required property DiscoverScreenState state
    width: 1280
    height: 720
    DiscoverScreen {
        anchors.fill: parent
        body: QtObject {
            readonly property DiscoverScreenState discoverScreen: page.state
            function attachView(view) {}
        }
    }
}
)";

// With rows at 0 the list has no delegates, so it can be rendered empty first. Each row is over
// 268 pixels tall (a 260 pixel list, 8 of spacing and a title), so the 720 pixel view and its 600
// pixel buffer hold only about five of the 16 rows at a time. The inner model's 20 has to match
// kCards for the comparison to hold.
constexpr auto bareListQml = R"(
import QtQuick

ListView {
    property int rows: 0
    width: 1280
    height: 720
    model: rows
    cacheBuffer: 600
    delegate: Column {
        required property int index
        width: 1280
        spacing: 8
        Text { x: 16; text: "Row " + index; color: "white"; font.pixelSize: 20; font.bold: true }
        ListView {
            width: 1280
            height: 260
            orientation: ListView.Horizontal
            spacing: 12
            model: 20
            delegate: Column {
                required property int index
                width: 140
                spacing: 4
                Rectangle { width: 140; height: 210; radius: 8; color: "#335577" }
                Text { width: 140; text: "Item " + index; color: "white"; elide: Text.ElideRight; font.pixelSize: 13 }
            }
        }
    }
}
)";

MediaItem homeBenchMovie(const QString &id, int i, bool resumed)
{
    MediaItem::Changes fields{.title = QStringLiteral("Movie ") + QString::number(i),
                              .summary = QStringLiteral("A film of the home benchmark with a summary long enough "
                                                        "for two lines of the hero's description."),
                              .year = 1990 + i % 30,
                              .contentRating = QStringLiteral("PG-13"),
                              .durationMs = 6'000'000,
                              .serverId = QStringLiteral("s1")};
    // Only a resumed movie gets an offset: 2,520,000 of 6,000,000 ms, or 42 % watched. Hub items
    // leave the field unset.
    if (resumed)
        fields.viewOffsetMs = 2'520'000;
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie, fields);
}

// A home data provider over one fake server that answers at once.
struct HomeBenchProviders
{
    // Fills the fake server first, then builds the aggregation over it and the provider over that.
    // The client callbacks capture this, so the object must stay where it was constructed.
    HomeBenchProviders()
    {
        for (int i = 0; i < kOnDeck; ++i)
            server->continueWatching << homeBenchMovie(QStringLiteral("cw-%1").arg(i), i, true);
        for (int h = 0; h < kHubs; ++h) {
            MediaHub hub;
            const QString identifier = QStringLiteral("hub-%1").arg(h);
            hub.hubIdentifier = identifier;
            hub.hubKey = QStringLiteral("/hubs/") + identifier;
            hub.title = h == 0 ? QStringLiteral("Recently Added Movies") : QStringLiteral("Hub %1").arg(h);
            hub.type = QStringLiteral("movie");
            hub.serverId = QStringLiteral("s1");
            for (int i = 0; i < kCards; ++i)
                hub.items << homeBenchMovie(QStringLiteral("h%1-%2").arg(h).arg(i), i, false);
            hub.size = kCards;
            server->globalHubs << hub;
        }
        aggregation = std::make_unique<DataAggregationService>(
                ServerClientSource{
                        .onlineClients =
                                [this] {
                                    // The key has to agree with the serverId on the items and hubs
                                    // and with the id listed as visible below; all of them are
                                    // "s1".
                                    return ServerClientList{{QStringLiteral("s1"), server}};
                                },
                        .getClient = [this](const QString &) -> std::shared_ptr<MediaServerClient> { return server; }},
                []() -> QCoro::Task<QHash<QString, qint64>> { co_return {}; });
        provider = std::make_unique<DiscoverProvider>(DiscoverProviderDependencies{
                .servers = {.visibleOnlineServerIds = [] { return QStringList{QStringLiteral("s1")}; },
                            .clientFor = {},
                            .subscribe = {}},
                .aggregation = aggregation.get(),
                .isBindingInProgress = [] { return false; },
                .watchEvents = &watchEvents,
                .deletions = &deletions});
    }
    // The provider is disposed while everything it was given is still alive. Members then go in
    // reverse order, so the provider is destroyed before the aggregation and the two notifiers
    // whose addresses it received.
    ~HomeBenchProviders() { provider->dispose(); }

    std::shared_ptr<test::FakeMediaServerClientT<>> server =
            std::make_shared<test::FakeMediaServerClientT<>>(QStringLiteral("s1"));
    WatchStateNotifier watchEvents;
    DeletionNotifier deletions;
    std::unique_ptr<DataAggregationService> aggregation;
    std::unique_ptr<DiscoverProvider> provider;
};

class HomeBenchEnvironment final : public DiscoverScreenEnvironment
{
public:
    // Not owned; the benchmark sets it before the screen state is made, and the providers outlive
    // this environment.
    DiscoverProvider *provider = nullptr;
    bench::BenchCardEnvironment cardEnvironment;

    DiscoverProvider *discover() const override { return provider; }
    const i18n::Translations &texts() const override { return cardEnvironment.locale.currentTranslations(); }
    MediaCardEnvironment *cards() override { return &cardEnvironment; }
    void openItem(const MediaItem &, bool) override {}
    void playItem(const MediaItem &) override {}
    void focusSidebar() override {}
};

// Polls the condition while running the event loop, for at most 30 seconds. It returns the same
// way on success and on time-out, so the caller has to test the condition again.
void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

bool homeLoaded(const DiscoverProvider &provider)
{
    // The hub list is tested for null before its size is read, and the size must be all 15, so a
    // partly delivered result does not end the wait.
    return provider.hubsLoadState() == DiscoverLoadState::loaded && provider.hubs() && provider.hubs()->size() == kHubs;
}

// The window with the artwork services the cards draw through (no picture
// is on a server: the cards show their placeholders).
struct HomeBenchScene
{
    HomeBenchScene()
    {
        QmlSingletons::provide(scene.engine, images);
        // The engine takes ownership of the image provider, which is why it is created with a bare
        // new.
        scene.engine.addImageProvider(QStringLiteral("artwork"), new ArtworkImageProvider(cache, &scene.engine));
    }

    QTemporaryDir dir;
    DevicePerformance performance;
    PlexImageCacheManager cache{AppPaths(dir.path()), performance};
    ArtworkImages images{cache, performance, nullptr, [](const QQuickItem *) { return 1.0; }};
    // Declared last so that the engine and its items are destroyed first, while the images, the
    // cache and the temporary directory they draw on still exist.
    bench::QuickBenchScene scene{{.focus = true}};
};

void BM_HomeFirstFrameAfterNotice(benchmark::State &state)
{
    HomeBenchScene home;
    bench::QuickBenchScene &scene = home.scene;
    QQmlComponent component(&scene.engine);
    component.setData(homePageQml, QUrl(QStringLiteral("qrc:/bench/home_page.qml")));
    // The two parts of each time: until the provider has every hub (its
    // pass and the screen's rebuilds on the way), then the frame.
    double untilNotice = 0;
    double frame = 0;
    for (auto _ : state) {
        HomeBenchProviders providers;
        HomeBenchEnvironment environment;
        environment.provider = providers.provider.get();
        auto screen = std::make_unique<DiscoverScreenState>(environment);
        std::unique_ptr<QQuickItem> page =
                scene.make(component, {{QStringLiteral("state"), QVariant::fromValue(screen.get())}});
        // Rendering the empty page before the clock starts keeps the cost of creating it out of
        // the measured time.
        scene.grab();
        QElapsedTimer clock;
        clock.start();
        const SharedFuture<void> loaded = providers.provider->load();
        spinUntil([&] { return homeLoaded(*providers.provider); });
        const double noticeMs = double(clock.nsecsElapsed()) / 1e6;
        scene.grab();
        // Both readings come from one running clock, so the frame's share is the difference: rows
        // ready at 12 ms and a frame done at 20 ms would count as 12 and 8.
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        untilNotice += noticeMs;
        frame += ms - noticeMs;
        // Catches a wait that ran into its time limit, so that an incomplete load is reported as
        // an error and not as a time.
        if (!homeLoaded(*providers.provider)) {
            state.SkipWithError("the home data did not load");
            return;
        }
        // Manual time is given in seconds, so 20 ms goes in as 0.02.
        state.SetIterationTime(ms / 1000);
        // The page goes before the screen state it is bound to, and the state before the
        // environment and providers, which live until the end of the loop body. Events posted by
        // this teardown are then handled outside the next timed span.
        page.reset();
        screen.reset();
        QCoreApplication::processEvents();
    }
    // The sums are divided by the iteration count, so the two counters are means per round and add
    // up to the mean total time.
    state.counters["notice_ms"] = untilNotice / double(state.iterations());
    state.counters["frame_ms"] = frame / double(state.iterations());
}
BENCHMARK(BM_HomeFirstFrameAfterNotice)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareListViewFirstFrame16RowsOf20(benchmark::State &state)
{
    bench::QuickBenchScene scene{{.focus = true}};
    QQmlComponent component(&scene.engine);
    component.setData(bareListQml, QUrl(QStringLiteral("qrc:/bench/bare_list.qml")));
    for (auto _ : state) {
        std::unique_ptr<QQuickItem> page = scene.make(component);
        scene.grab();
        QElapsedTimer clock;
        clock.start();
        // Changing the model from 0 to 16 is the counterpart of the provider's notice; the
        // delegates it calls for are built between here and the end of the grab.
        page->setProperty("rows", 16);
        scene.grab();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        page.reset();
        QCoreApplication::processEvents();
    }
}
// Manual timing leaves creating the list, its empty frame and its teardown out of the result, as
// on the home side, and the same 20 iterations are used.
BENCHMARK(BM_BareListViewFirstFrame16RowsOf20)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
