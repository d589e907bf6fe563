// The explore tab's first frame after its rows load: a Trakt source of 7 rows
// of 20 entries holds its answers while the page shows its progress; from
// their release until every row is in the explore provider and that frame is
// rendered (the rows' hub sections with their cards), next to the yardstick
// timed in turn in the same iteration: a bare QML ListView of the same 7 rows
// of 20 plain delegates (a title and a poster box each) whose model goes from
// none to 7 and is rendered. Target: the explore tab within 2x the yardstick.
// Run offscreen or under Xvfb: QT_QPA_PLATFORM=offscreen ./bench_explore_first_frame
#include "app/catalog/explore/explore_provider.h"
#include "app/catalog/screens/explore_screen_state.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/i18n/locale_settings.h"
#include "app/services/artwork/artwork_image_provider.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/app_paths.h"
#include "bench/bench_cards.h"
#include "bench/bench_support.h"
#include "bench/quick_bench_scene.h"

#include "app/utils/async/shared_future.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace zorvan;

constexpr int kRows = 7;
constexpr int kEntries = 20;

constexpr auto explorePageQml = R"(
import QtQuick
import Zorvan

Item {
    id: page
    required property ExploreScreenState state
    width: 1280
    height: 720
    ExploreScreen {
        anchors.fill: parent
        body: QtObject {
            readonly property ExploreScreenState exploreScreen: page.state
            function attachView(view) {}
        }
    }
}
)";

// The same rows drawn plainly: a title over a horizontal list of poster
// boxes with their titles.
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
                Text { width: 140; text: "Film " + index; color: "white"; elide: Text.ElideRight; font.pixelSize: 13 }
            }
        }
    }
}
)";

CatalogItem benchEntry(int row, int n)
{
    CatalogItem item;
    item.source = CatalogSourceId::trakt;
    item.kind = row % 2 == 0 ? MediaKind::movie : MediaKind::show;
    item.title = QStringLiteral("Film %1").arg(row * 100 + n);
    item.year = 1990 + n;
    item.overview = QStringLiteral("An entry of the explore benchmark with an overview of a sentence or two.");
    item.ids.trakt = row * 1000 + n;
    return item;
}

// A Trakt source whose rows answer with 20 entries and more to come once
// `release` is set.
class BenchRowSource final : public CatalogSource
{
public:
    explicit BenchRowSource(Promise<void> release) : m_release(std::move(release)) {}

    CatalogSourceId id() const override { return CatalogSourceId::trakt; }
    QString displayName() const override { return QStringLiteral("Trakt"); }
    QList<CatalogRowId> supportedRows() const override
    {
        return {CatalogRowId::watchlist,      CatalogRowId::recommendedMovies, CatalogRowId::recommendedShows,
                CatalogRowId::trendingMovies, CatalogRowId::trendingShows,     CatalogRowId::popularMovies,
                CatalogRowId::popularShows};
    }
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int, int page) override
    {
        const SharedFuture<void> released = m_release.future();
        co_await released;
        CatalogPage answer;
        if (page == 1) {
            for (int n = 0; n < kEntries; ++n)
                answer.items.append(benchEntry(int(row), n));
            answer.hasMore = true;
        }
        co_return answer;
    }
    QCoro::Task<QList<CatalogItem>> search(QString) override { co_return QList<CatalogItem>(); }
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override
    {
        CatalogDetail detail;
        detail.item = std::move(item);
        co_return detail;
    }
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind, ExternalIds) override
    {
        co_return std::nullopt;
    }
    void dispose() override { m_changes.dispose(); }
    WatchlistChangeNotifier &watchlistChanges() override { return m_changes; }
    bool supportsWatchlist() const override { return true; }
    QCoro::Task<void> ensureWatchlistLoaded() override { co_return; }
    std::optional<bool> isOnWatchlist(MediaKind, const CatalogItemIds &) const override { return std::nullopt; }
    QCoro::Task<void> addToWatchlist(MediaKind, CatalogItemIds) override { co_return; }
    QCoro::Task<void> removeFromWatchlist(MediaKind, CatalogItemIds) override { co_return; }

private:
    Promise<void> m_release;
    WatchlistChangeNotifier m_changes;
};

// The session's sources with Trakt connected and its explore provider.
struct ExploreBenchProviders
{
    ExploreBenchProviders()
    {
        CatalogSourcesProviderServices services;
        services.factories.trakt = [this](TraktClient &) {
            return std::unique_ptr<CatalogSource>(new BenchRowSource(release));
        };
        sources = std::make_unique<CatalogSourcesProvider>(std::move(services));
        sources->update(CatalogAccountClients{.trakt = traktClient});
        explore = std::make_unique<ExploreProvider>(
                *sources, [this]() -> const i18n::Translations & { return locale.currentTranslations(); });
    }
    ~ExploreBenchProviders()
    {
        explore->dispose();
        sources->dispose();
    }
    bool rowsLoaded() const
    {
        return explore->loadState() == ExploreLoadState::loaded && explore->rowHubs()
                && explore->rowHubs()->size() == kRows;
    }

    i18n::LocaleSettings locale;
    Promise<void> release;
    std::shared_ptr<TraktClient> traktClient = std::make_shared<TraktClient>(
            TrackerSession{}, [] {}, [](const TrackerSession &) {}, TrackerDeployment::standard(), nullptr);
    std::unique_ptr<CatalogSourcesProvider> sources;
    std::unique_ptr<ExploreProvider> explore;
};

class ExploreBenchEnvironment final : public ExploreScreenEnvironment
{
public:
    explicit ExploreBenchEnvironment(ExploreBenchProviders &providers) : m_providers(providers) {}

    ExploreProvider *explore() const override { return m_providers.explore.get(); }
    CatalogSourcesProvider *sources() const override { return m_providers.sources.get(); }
    const i18n::Translations &texts() const override { return cards_.locale.currentTranslations(); }
    MediaCardEnvironment *cards() override { return &cards_; }
    void focusSidebar() override {}
    void openCatalogSearch(std::shared_ptr<CatalogSource>) override {}

private:
    ExploreBenchProviders &m_providers;
    bench::BenchCardEnvironment cards_;
};

// The window with the artwork services the cards draw through (no entry has
// a poster: the cards show their placeholders).
struct ExploreBenchScene
{
    ExploreBenchScene()
    {
        QmlSingletons::provide(scene.engine, images);
        scene.engine.addImageProvider(QStringLiteral("artwork"), new ArtworkImageProvider(cache, &scene.engine));
    }

    QTemporaryDir dir;
    DevicePerformance performance;
    PlexImageCacheManager cache{AppPaths(dir.path()), performance};
    ArtworkImages images{cache, performance, nullptr, [](const QQuickItem *) { return 1.0; }};
    bench::QuickBenchScene scene{{.focus = true}};
};

void BM_ExploreFirstFrameAfterRowsLoad(benchmark::State &state)
{
    ExploreBenchScene explore;
    bench::QuickBenchScene &scene = explore.scene;
    QQmlComponent page(&scene.engine);
    page.setData(explorePageQml, QUrl(QStringLiteral("qrc:/bench/explore_page.qml")));
    QQmlComponent bare(&scene.engine);
    bare.setData(bareListQml, QUrl(QStringLiteral("qrc:/bench/bare_list.qml")));
    bench::SideBySide figures("explore", "ms", 1e3);
    // The two parts of our time: until the provider has every row (its load
    // and the screen's rebuilds on the way), then the frame; and, apart, the
    // provider's own part: the same load with no screen over it.
    double untilRows = 0;
    double frame = 0;
    double providerOnly = 0;
    for (auto _ : state) {
        {
            ExploreBenchProviders alone;
            const SharedFuture<void> loading = alone.explore->load();
            QElapsedTimer clock;
            clock.start();
            alone.release.setValue();
            bench::spinUntil([&] { return alone.rowsLoaded(); }, 30'000);
            providerOnly += double(clock.nsecsElapsed()) / 1e6;
        }

        ExploreBenchProviders providers;
        ExploreBenchEnvironment environment(providers);
        auto screen = std::make_unique<ExploreScreenState>(environment);
        std::unique_ptr<QQuickItem> shown =
                scene.make(page, {{QStringLiteral("state"), QVariant::fromValue(screen.get())}});
        if (!shown) {
            state.SkipWithError("the explore page could not be made");
            return;
        }
        // The screen started the load; the page shows its progress.
        const SharedFuture<void> loaded = providers.explore->load();
        scene.grab();
        QElapsedTimer clock;
        clock.start();
        providers.release.setValue();
        bench::spinUntil([&] { return providers.rowsLoaded(); }, 30'000);
        const double rowsMs = double(clock.nsecsElapsed()) / 1e6;
        scene.grab();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (!providers.rowsLoaded()) {
            state.SkipWithError("the explore rows did not load");
            return;
        }
        untilRows += rowsMs;
        frame += ms - rowsMs;
        figures.ours(ms / 1e3);
        shown.reset();
        screen.reset();
        QCoreApplication::processEvents();

        std::unique_ptr<QQuickItem> list = scene.make(bare);
        scene.grab();
        QElapsedTimer peer;
        peer.start();
        list->setProperty("rows", kRows);
        scene.grab();
        figures.peer(double(peer.nsecsElapsed()) / 1e9);
        list.reset();
        QCoreApplication::processEvents();
    }
    figures.report(state);
    state.counters["rows_ms"] = untilRows / double(state.iterations());
    state.counters["frame_ms"] = frame / double(state.iterations());
    state.counters["provider_ms"] = providerOnly / double(state.iterations());
}
BENCHMARK(BM_ExploreFirstFrameAfterRowsLoad)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
