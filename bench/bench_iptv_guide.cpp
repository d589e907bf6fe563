// The IPTV programme guide.
//
// A horizontal fling of the guide (IptvGuideScreen.qml over its state) on the
// tests' fake engine: one playlist of 1,000 channels with 72 hours of
// half-hour programmes each, in a 1920×1080 window, against the yardstick: a
// bare ListView of 1,000 rows of the guide's row height, each row a line of
// rectangles of a pill's size with a text each, over the same area, flung the
// same way. Each frame drags the grid by 40 px with the pointer and is
// rendered as one frame of the window's own render loop; the two sides are
// flung in turn in each iteration and their p95 frame times printed side by
// side. Target: the guide's p95 within 1.5 times the yardstick's.
//
// Run under Xvfb: DISPLAY=:N QT_QPA_PLATFORM=xcb ./bench_iptv_guide

#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/guide/iptv_guide_screen.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/utils/clock.h"
#include "bench/bench_support.h"
#include "bench/pointer_fling.h"
#include "bench/quick_bench_scene.h"
#include "tests/support/fake_iptv_service.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zorvan;

constexpr int kChannels = 1000;
constexpr int kSlots = 144; // 72 hours of half-hour programmes
constexpr int kFrames = 400;
constexpr double kStepPx = 40;
const QString kPlaylist = QStringLiteral("p1");

// The fixed present: 20:47 local, the axis from 20:30.
qint64 nowMs()
{
    return QDateTime(QDate(2026, 6, 5), QTime(20, 47)).toMSecsSinceEpoch();
}

std::shared_ptr<test::FakeIptvService> guideEngine()
{
    auto fake = std::make_shared<test::FakeIptvService>();
    Playlist playlist;
    playlist.id = kPlaylist;
    playlist.name = QStringLiteral("Bench");
    playlist.channelCount = kChannels;
    fake->playlistList = {playlist};
    fake->categoryLists.insert(kPlaylist, {{kPlaylist, QStringLiteral("all"), QStringLiteral("All channels")}});
    QList<Channel> channels;
    QList<Programme> programmes;
    programmes.reserve(qsizetype(kChannels) * kSlots);
    const qint64 origin = QDateTime(QDate(2026, 6, 5), QTime(20, 30)).toMSecsSinceEpoch();
    for (int c = 0; c < kChannels; ++c) {
        Channel channel;
        channel.playlistId = kPlaylist;
        channel.id = QStringLiteral("c%1").arg(c, 4, 10, QLatin1Char('0'));
        channel.name = QStringLiteral("Channel %1").arg(c + 1);
        channel.number = c + 1;
        channel.categoryId = QStringLiteral("all");
        for (int slot = 0; slot < kSlots; ++slot) {
            Programme programme;
            programme.playlistId = kPlaylist;
            programme.channelId = channel.id;
            programme.startMs = origin + qint64(slot) * 1'800'000;
            programme.endMs = programme.startMs + 1'800'000;
            programme.title = QStringLiteral("Show %1").arg((c * 7 + slot) % 97);
            programmes.append(std::move(programme));
        }
        channels.append(std::move(channel));
    }
    fake->channelLists.insert(kPlaylist, std::move(channels));
    fake->programmeList = std::move(programmes);
    return fake;
}

constexpr auto guideQml = R"(
import QtQuick
import Zorvan

IptvGuideScreen {
    width: 1920
    height: 1080
    playlistId: "p1"
    initialCategory: "category:all"
}
)";

// The guide's rows area (below the bars and the header) with rows of the
// guide's pitch and blocks of its half-hour pills, a text in each.
constexpr auto bareListQml = R"(
import QtQuick

Item {
    width: 1920
    height: 1080

    ListView {
        objectName: "bareList"
        y: 188
        width: parent.width
        height: parent.height - y
        clip: true
        contentWidth: 144 * 180 + 148
        flickableDirection: Flickable.HorizontalAndVerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        model: 1000
        delegate: Row {
            id: row
            required property int index
            x: 132
            height: 72
            spacing: 4
            Repeater {
                model: 144
                Rectangle {
                    required property int index
                    width: 176
                    height: 64
                    radius: 12
                    color: "#1e2833"
                    Text {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Show " + ((row.index * 7 + index) % 97)
                        color: "white"
                        font.pixelSize: 17
                    }
                }
            }
        }
    }
}
)";

struct FixedClock
{
    FixedClock() { clock.setWallMs(nowMs()); }
    ManualClock clock;
    ScopedClock scoped{clock};
};

class GuideScene : private FixedClock, public bench::QuickBenchScene
{
public:
    GuideScene() : bench::QuickBenchScene({.focus = true, .size = QSize(1920, 1080)}) {}

    std::shared_ptr<test::FakeIptvService> fake = guideEngine();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
};

QQuickItem *named(QQuickItem *root, const QString &name)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// Renders frames until the rows in view have their programmes.
bool untilLoaded(bench::QuickBenchScene &scene, IptvGuideScreen &guide)
{
    QElapsedTimer waited;
    waited.start();
    const auto loaded = [&guide] {
        return guide.viewState() == IptvGuideScreen::ViewState::rows
                && !guide.programmesOf({kPlaylist, QStringLiteral("c0000")}).isEmpty();
    };
    while (!loaded() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        scene.renderFrame();
    }
    for (int i = 0; i < 5; ++i)
        scene.renderFrame();
    return loaded();
}

void BM_IptvGuideFling1000Channels(benchmark::State &state)
{
    GuideScene scene;
    std::vector<double> guideFrames, bareFrames;
    for (auto _ : state) {
        double total = 0;
        {
            std::unique_ptr<QQuickItem> view = scene.load(
                    guideQml, {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(&scene.controller)}});
            auto *guide = view->findChild<IptvGuideScreen *>();
            QQuickItem *rows = named(view.get(), QStringLiteral("guideRows"));
            if (!guide || !rows || !untilLoaded(scene, *guide)) {
                state.SkipWithError("the guide did not load");
                return;
            }
            scene.grab();
            const std::vector<double> frames = bench::flingWithPointer(
                    scene, rows, {.orientation = Qt::Horizontal, .frames = kFrames, .stepPx = kStepPx});
            for (double ms : frames)
                total += ms;
            guideFrames.insert(guideFrames.end(), frames.begin(), frames.end());
            view.reset();
            QCoreApplication::processEvents();
        }
        {
            std::unique_ptr<QQuickItem> view = scene.load(bareListQml);
            QQuickItem *list = named(view.get(), QStringLiteral("bareList"));
            scene.grab();
            const std::vector<double> frames = bench::flingWithPointer(
                    scene, list, {.orientation = Qt::Horizontal, .frames = kFrames, .stepPx = kStepPx});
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
    state.counters["programme_requests"] = scene.fake->count(QStringLiteral("programmes"));
}
BENCHMARK(BM_IptvGuideFling1000Channels)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
