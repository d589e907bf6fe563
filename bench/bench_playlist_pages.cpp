// A 5,000-entry playlist loaded by the playlist page (the real Plex client
// against a loopback server, 25 pages of 200, until the page can be edited)
// against 25 sequential raw fetches of the same pages whose bodies are parsed
// by nlohmann-json. Medians of the runs; the target is within 1.3x.

#include "app/composition/context/app_context.h"
#include "app/screens/lists/list_page_environments.h"
#include "app/screens/playlist/playlist_detail_screen.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/app_paths.h"
#include "app/utils/json.h"
#include "bench/bench_support.h"
#include "bench/file_server.h"
#include "bench/loopback_plex.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace zorvan;
using zorvan::bench::FileServer;
using Clock = std::chrono::steady_clock;

// Each iteration gets the same entries twice from one loopback server: first through a mounted
// page state until it allows edits, then through a plain loop of fetch and parse. The fixture
// builds every answer beforehand, so during the timing the server only looks up a finished body.
// Both halves wait by polling the Qt loop on this thread, and each checks its entry count before
// its time is recorded. The counters then compare the two medians.
constexpr int kEntries = 5000;
constexpr int kPage = 200;
const QString kMachine = QStringLiteral("bench-plex");
const QByteArray kItemsPath = QByteArrayLiteral("/playlists/77/items");

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Blocks until the task is done while events go on being handled, for callers such as the
// fixture's constructor and destructor that cannot co_await.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The page of entries from `start`, as a Plex server answers it.
QByteArray pageBody(int start)
{
    Json metadata = Json::array();
    // The bound cuts a last page short if kEntries is no multiple of kPage. With 5000 and 200 the
    // last start, 4800, ends exactly at 5000.
    for (int i = start; i < std::min(kEntries, start + kPage); ++i) {
        // Keys and playlist item ids differ for every entry across the pages: entry 0 has key
        // 10000 and item id 50000, entry 4999 has 14999 and 54999.
        const std::string key = std::to_string(10000 + i);
        metadata.push_back(Json{{"ratingKey", key},
                                {"key", "/library/metadata/" + key},
                                {"type", "movie"},
                                {"title", "Entry " + std::to_string(i)},
                                {"year", 1990 + i % 30},
                                {"duration", 5400000},
                                {"thumb", "/library/metadata/" + key + "/thumb/1700000000"},
                                {"playlistItemID", 50000 + i},
                                {"librarySectionID", 1},
                                {"viewOffset", i % 7 == 0 ? 60000 : 0}});
    }
    const Json container{
            {"MediaContainer", Json{{"size", metadata.size()}, {"totalSize", kEntries}, {"Metadata", metadata}}}};
    return QByteArray::fromStdString(container.dump());
}

struct Fixture
{
    FileServer server;
    // Members are destroyed in reverse order, so the context goes before the directory its paths
    // point into, and the server goes last.
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;
    std::vector<QByteArray> pages;

    Fixture()
    {
        for (int start = 0; start < kEntries; start += kPage)
            pages.push_back(pageBody(start));
        server.onQuery(kItemsPath, [this](const QUrlQuery &query) {
            const int start = query.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toInt();
            // Turns an offset into a page index: start 400 gives page 2. The clamp keeps the index
            // within the vector: a missing parameter reads as 0 and gives the first page, and
            // start 5000 would be index 25 but gives the last page, 24. The requested page size is
            // not looked at.
            return FileServer::Answer{pages.at(size_t(std::clamp(start / kPage, 0, int(pages.size()) - 1))),
                                      "application/json"};
        });
        context = std::make_unique<AppContext>(AppPaths(dir.path()));
        run(context->openDatabase(false));
        run(context->preferences().settings());
        run(zorvan::bench::connectLoopbackPlex(*context, server.url(), kMachine, QStringLiteral("p1")));
    }
    // The body of a destructor runs before the members are destroyed, so the shutdown still has a
    // live context and server to finish with.
    ~Fixture() { run(context->serverManager().shutdown()); }
};

// Gives up after 60 seconds without reporting it, so callers must check the result themselves. The
// 1 ms limit makes this a poll: the condition is tested again after each short pass over the
// events.
void spinUntil(const std::function<bool()> &done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_PlaylistPageLoadsEveryEntry(benchmark::State &state)
{
    Fixture fixture;
    ContextDetailPageEnvironment environment(*fixture.context);
    const MediaPlaylist playlist{.id = QStringLiteral("77"),
                                 .name = QStringLiteral("Road Trip"),
                                 .smart = false,
                                 .mediaType = QStringLiteral("video"),
                                 .serverId = kMachine};
    std::vector<double> pageMs, rawMs;
    QNetworkAccessManager network;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The inner scope destroys the page before the raw fetches begin, so the two halves do
            // not overlap.
            PlaylistDetailScreenState page(environment, playlist);
            page.mount();
            spinUntil([&] { return page.canMutatePlaylist(); });
            // Also catches a wait that ran into its deadline.
            if (page.items().size() != kEntries) {
                state.SkipWithError("the playlist page did not load every entry");
                return;
            }
            // Taken before unmount(), which leaves the page's teardown out of its time.
            pageMs.push_back(msSince(t0));
            page.unmount();
        }

        t0 = Clock::now();
        size_t parsed = 0;
        for (int start = 0; start < kEntries; start += kPage) {
            QUrl url(fixture.server.url(QString::fromLatin1(kItemsPath)));
            url.setQuery(QStringLiteral("X-Plex-Container-Start=%1&X-Plex-Container-Size=%2").arg(start).arg(kPage));
            QNetworkRequest request(url);
            request.setRawHeader("Accept", "application/json");
            QNetworkReply *reply = network.get(request);
            // The next request is sent only after this one has finished, which makes the raw
            // fetches strictly sequential.
            spinUntil([reply] { return reply->isFinished(); });
            const QByteArray body = reply->readAll();
            // The body has been copied out; the reply itself is freed by a later pass of the event
            // loop.
            reply->deleteLater();
            // Parsing lies inside the timed span, as it does for the page.
            const Json json = Json::parse(body.constBegin(), body.constEnd());
            parsed += json["MediaContainer"]["Metadata"].size();
        }
        if (parsed != size_t(kEntries)) {
            state.SkipWithError("the raw fetches did not read every entry");
            return;
        }
        rawMs.push_back(msSince(t0));
        // Only the page's time, in seconds, becomes the iteration time; the raw fetches show up in
        // the counters alone.
        state.SetIterationTime(pageMs.back() / 1000.0);
    }
    const double page = bench::percentile(pageMs, 0.5);
    const double raw = bench::percentile(rawMs, 0.5);
    state.counters["page_median_ms"] = page;
    state.counters["raw_median_ms"] = raw;
    // Above 1 the page is the slower one: 130 ms against 100 ms gives 1.3, just on the target. A
    // raw median of 0 gives 0 instead of a division by zero.
    state.counters["ratio"] = raw > 0 ? page / raw : 0;
    state.counters["target_ratio"] = 1.3;
}
BENCHMARK(BM_PlaylistPageLoadsEveryEntry)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Keeps the writing of debug and info lines out of the times; warnings still show.
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.debug=false\nzorvan.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
