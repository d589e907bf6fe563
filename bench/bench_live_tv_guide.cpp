// The live TV guide.
//
// A horizontal fling of the programme grid: the guide tab (GuideTab.qml over
// its state) with 500 channels and six hours of half-hour episodes from the
// tests' fake live TV client, in a 1920×1080 window, against the yardstick: a
// bare ListView of 500 rows of 12 rectangles with a text each over the same
// area, flung the same way. Each frame drags the grid by 40 px with the
// pointer and is rendered as one frame of the window's own render loop; the
// two sides are flung in turn in each iteration and their p95 frame times
// printed side by side. Target: the guide's p95 within 1.5 times the
// yardstick's.
//
// Indexing 20,000 programmes onto 2,000 channels as the guide does after a
// load, against a plain QHash group-by of the same records by channel
// identifier. Target: within 2 times the group-by.
//
// Run under Xvfb: DISPLAY=:N QT_QPA_PLATFORM=xcb ./bench_live_tv_guide

#include "app/live_tv/screens/tabs/guide_programs.h"
#include "app/live_tv/screens/tabs/guide_tab_state.h"
#include "app/utils/clock.h"
#include "bench/bench_support.h"
#include "bench/pointer_fling.h"
#include "bench/quick_bench_scene.h"
#include "tests/app/live_tv/screens/guide_fixtures.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace zorvan;

constexpr int kChannels = 500;
constexpr int kSlots = 12; // six hours of half-hour programmes
constexpr int kFrames = 400;
constexpr double kStepPx = 40;
const QString kServer = QStringLiteral("s1");

// The fixed present: the window opens at 13:00 local, 70 minutes before it.
qint64 nowMs()
{
    return QDateTime(QDate(2026, 6, 5), QTime(14, 10)).toMSecsSinceEpoch();
}

// Half-hour episodes filling the window on every channel, in time order
// across the channels, as a server lists its grid, each naming its guide
// provider.
QList<LiveTvProgram> schedule(int channels, int halfHours)
{
    const qint64 windowStart = QDateTime(QDate(2026, 6, 5), QTime(13, 0)).toSecsSinceEpoch();
    QList<LiveTvProgram> programs;
    programs.reserve(qsizetype(channels) * halfHours);
    for (int slot = 0; slot < halfHours; ++slot) {
        for (int c = 0; c < channels; ++c) {
            const qint64 begins = windowStart + qint64(slot) * 1800;
            LiveTvProgram program =
                    test::guideProgram(QStringLiteral("c%1").arg(c), QStringLiteral("p%1-%2").arg(c).arg(slot), begins,
                                       begins + 1800, kServer);
            program.title = QStringLiteral("Episode %1").arg(slot + 1);
            program.grandparentTitle = QStringLiteral("Show %1").arg((c * 7 + slot) % 97);
            program.parentIndex = 1 + c % 5;
            program.index = 1 + slot;
            program.providerIdentifier = QStringLiteral("tv.plex.provider.epg");
            programs.append(std::move(program));
        }
    }
    return programs;
}

// The channels as the live TV screen gives them to the guide: with their
// lineup, DVR and favourites source.
QList<LiveTvChannel> channelList(int channels)
{
    QList<LiveTvChannel> list;
    list.reserve(channels);
    for (int c = 0; c < channels; ++c) {
        LiveTvChannel channel = test::guideChannel(QStringLiteral("c%1").arg(c), kServer);
        channel.number = QString::number(c + 1);
        channel.lineup = QStringLiteral("lineup://tv.plex.providers.epg.cloud/bench#lineup");
        channel.liveDvrKey = QStringLiteral("dvr1");
        channel.favoriteSource = QStringLiteral("server://s1/tv.plex.provider.epg");
        list.append(std::move(channel));
    }
    return list;
}

constexpr auto guideTabQml = R"(
import QtQuick
import Zorvan

GuideTab {
    width: 1920
    height: 1080
}
)";

// The guide's grid area (right of the channel column, below the navigation
// bar and the time header) with rows of the guide's height and blocks of its
// half-hour width.
constexpr auto bareListQml = R"(
import QtQuick

Item {
    width: 1920
    height: 1080

    ListView {
        objectName: "bareList"
        x: 132
        y: 80
        width: parent.width - x
        height: parent.height - y
        clip: true
        contentWidth: 12 * 180
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        model: 500
        delegate: Row {
            id: row
            required property int index
            height: 64
            spacing: 2
            Repeater {
                model: 12
                Rectangle {
                    required property int index
                    width: 178
                    height: 62
                    color: "#1e2833"
                    Text {
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Show " + ((row.index * 7 + index) % 97)
                        color: "white"
                        font.pixelSize: 14
                    }
                }
            }
        }
    }
}
)";

// The present fixed on a manual clock before the scene starts (so no refresh
// tick moves the guide while it is flung).
struct FixedClock
{
    FixedClock() { clock.setWallMs(nowMs()); }
    ManualClock clock;
    ScopedClock scoped{clock};
};

// A 1920×1080 window and a live TV server with 500 channels' programmes.
class GuideScene : private FixedClock, public bench::QuickBenchScene
{
public:
    GuideScene() : bench::QuickBenchScene({.focus = true, .size = QSize(1920, 1080)})
    {
        client->guide.schedule = schedule(kChannels, kSlots);
    }

    GuideTabInputs inputs()
    {
        GuideTabInputs in;
        in.channels = channels;
        in.isFavorite = [](const LiveTvChannel &channel) { return channel.key.endsWith(u'7'); };
        in.onToggleFavorite = [](const LiveTvChannel &) {};
        in.onNavigateUp = [] {};
        in.onBack = [] {};
        in.liveTvServers = [] { return QList<LiveTvServerInfo>{{kServer, QStringLiteral("plex"), {}, {}}}; };
        in.clientForServer = [this](const QString &id) {
            return id == kServer ? std::shared_ptr<MediaServerClient>(client) : nullptr;
        };
        in.texts = &locale.currentTranslations();
        return in;
    }

    // Renders frames until the guide has its programmes and settles.
    bool untilLoaded(const GuideTabState &guide)
    {
        QElapsedTimer waited;
        waited.start();
        while ((!guide.hasLoaded() || guide.isLoading()) && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            renderFrame();
        }
        for (int i = 0; i < 5; ++i)
            renderFrame();
        return guide.hasLoaded();
    }

    std::shared_ptr<test::GuideFakeClient> client = std::make_shared<test::GuideFakeClient>(kServer);
    QList<LiveTvChannel> channels = channelList(kChannels);
};

// The programme blocks built in the visual tree under `item`.
int builtBlocks(QQuickItem *item)
{
    int blocks = item->inherits("QQuickLoader") && item->property("item").value<QObject *>() ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        blocks += builtBlocks(child);
    return blocks;
}

// Counts the frames the window renders while it lives.
class SwapCounter
{
public:
    explicit SwapCounter(QQuickWindow &window)
        : m_connection(QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++swaps; }))
    {}
    ~SwapCounter() { QObject::disconnect(m_connection); }
    int swaps = 0;

private:
    QMetaObject::Connection m_connection;
};

QQuickItem *named(QQuickItem *root, const QString &name)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// The guide and the yardstick flung in turn in each iteration.
void BM_GuideFling500Channels(benchmark::State &state)
{
    GuideScene scene;
    std::vector<double> guideFrames, bareFrames;
    int guideSwaps = 0, bareSwaps = 0;
    int blocks = 0;
    for (auto _ : state) {
        double total = 0;
        {
            std::unique_ptr<QQuickItem> view = scene.load(guideTabQml);
            auto *guide = qobject_cast<GuideTabState *>(view.get());
            guide->setInputs(scene.inputs());
            QQuickItem *grid = named(view.get(), QStringLiteral("guideGridScroll"));
            QQuickItem *rows = named(view.get(), QStringLiteral("guideGridRows"));
            const bool loaded = scene.untilLoaded(*guide);
            if (!loaded || !grid || !rows || rows->property("count").toInt() < kChannels) {
                state.SkipWithError("the guide did not load its grid");
                return;
            }
            scene.grab();
            SwapCounter counter(scene.window);
            const std::vector<double> frames = bench::flingWithPointer(
                    scene, grid, {.orientation = Qt::Horizontal, .frames = kFrames, .stepPx = kStepPx});
            guideSwaps += counter.swaps;
            for (double ms : frames)
                total += ms;
            guideFrames.insert(guideFrames.end(), frames.begin(), frames.end());
            blocks = builtBlocks(view.get());
            view.reset();
            QCoreApplication::processEvents();
        }
        {
            std::unique_ptr<QQuickItem> view = scene.load(bareListQml);
            QQuickItem *list = named(view.get(), QStringLiteral("bareList"));
            scene.grab();
            SwapCounter counter(scene.window);
            const std::vector<double> frames = bench::flingWithPointer(
                    scene, list, {.orientation = Qt::Horizontal, .frames = kFrames, .stepPx = kStepPx});
            bareSwaps += counter.swaps;
            bareFrames.insert(bareFrames.end(), frames.begin(), frames.end());
            view.reset();
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(total / 1000);
    }
    const double guideP95 = bench::percentile(guideFrames, 0.95);
    const double bareP95 = bench::percentile(bareFrames, 0.95);
    state.counters["p95_ms"] = guideP95;
    state.counters["bare_p95_ms"] = bareP95;
    state.counters["p95_ratio"] = bareP95 > 0 ? guideP95 / bareP95 : 0;
    state.counters["target_p95_ratio"] = 1.5;
    state.counters["p50_ms"] = bench::percentile(guideFrames, 0.50);
    state.counters["bare_p50_ms"] = bench::percentile(bareFrames, 0.50);
    state.counters["blocks_built"] = blocks;
    // Frames the window rendered for each frame the fling asked for (above 1:
    // something in the scene asked for frames of its own).
    state.counters["swaps_per_frame"] = guideFrames.empty() ? 0 : double(guideSwaps) / double(guideFrames.size());
    state.counters["bare_swaps_per_frame"] = bareFrames.empty() ? 0 : double(bareSwaps) / double(bareFrames.size());
}
BENCHMARK(BM_GuideFling500Channels)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- indexing a load's programmes onto the channels ----

constexpr int kIndexChannels = 2000;
constexpr int kIndexSlots = 10;

struct IndexInput
{
    QList<LiveTvProgram> records = schedule(kIndexChannels, kIndexSlots);
    QList<LiveTvChannel> channels = channelList(kIndexChannels);
    // The records as a load holds them.
    GuideProgramList programs = [this] {
        GuideProgramList list;
        list.reserve(records.size());
        for (const LiveTvProgram &record : std::as_const(records))
            list.append(std::make_shared<const LiveTvProgram>(record));
        return list;
    }();
};

const IndexInput &indexInput()
{
    static const IndexInput input;
    return input;
}

// The group-by's mean time per index, for the guide's ratio to it.
double plainGroupByNs = 0;

void BM_PlainGroupBy20kPrograms(benchmark::State &state)
{
    const IndexInput &input = indexInput();
    QElapsedTimer clock;
    qint64 ns = 0;
    QHash<QString, QList<LiveTvProgram>> previous;
    for (auto _ : state) {
        clock.start();
        QHash<QString, QList<LiveTvProgram>> byChannel;
        for (const LiveTvProgram &program : input.records) {
            if (program.channelIdentifier)
                byChannel[*program.channelIdentifier].append(program);
        }
        benchmark::DoNotOptimize(byChannel);
        ns += clock.nsecsElapsed();
        if (byChannel.size() != kIndexChannels)
            state.SkipWithError("the group-by lost channels");
        // Freed after the next index is made, as in a running application
        // (freeing it first would hand the heap's top back to the system
        // and time the page faults of taking it again).
        previous = std::move(byChannel);
    }
    plainGroupByNs = double(ns) / double(state.iterations());
}
BENCHMARK(BM_PlainGroupBy20kPrograms)->Unit(benchmark::kMillisecond);

void BM_GuideIndex20kPrograms(benchmark::State &state)
{
    const IndexInput &input = indexInput();
    QElapsedTimer clock;
    qint64 ns = 0;
    std::optional<GuidePrograms> previous;
    for (auto _ : state) {
        clock.start();
        GuidePrograms programs;
        programs.setPrograms(input.programs, input.channels);
        benchmark::DoNotOptimize(programs);
        ns += clock.nsecsElapsed();
        if (programs.programsForChannel(input.channels.last()).size() != kIndexSlots)
            state.SkipWithError("the guide lost programmes");
        previous = std::move(programs);
    }
    if (plainGroupByNs > 0) {
        state.counters["ratio_to_group_by"] = double(ns) / double(state.iterations()) / plainGroupByNs;
        state.counters["target_ratio"] = 2;
    }
}
BENCHMARK(BM_GuideIndex20kPrograms)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
