// The search tab from the last key to the results drawn: SearchScreen.qml over
// the search tab's own state and environment (the real Plex client of an
// application context against a loopback server answering 110 results and
// their posters), from the moment the field's text changes to the first
// frame that shows the results with the posters of every visible card,
// against the yardstick: the search's 500 ms debounce plus the raw answer of
// the same request read from the same server, timed in the same run. Each
// round searches a new title, so neither the answer nor the posters come
// from a cache. Target: the tab within 1.2 times the yardstick.
// Run under Xvfb: DISPLAY=:N QT_QPA_PLATFORM=xcb ./bench_search_screen

#include "app/composition/context/app_context.h"
#include "app/screens/main/search_tab_body.h"
#include "app/screens/search_screen.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/app_paths.h"
#include "app/utils/json.h"
#include "bench/bench_support.h"
#include "bench/file_server.h"
#include "bench/loopback_plex.h"
#include "bench/quick_bench_scene.h"

#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zorvan;
using zorvan::bench::FileServer;

constexpr int kResults = 110;
const QString kMachine = QStringLiteral("bench-plex");

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

QByteArray posterPng(int shade)
{
    QImage image(240, 360, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x55, shade % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The answer of a search for "<word> <round>": kResults movies and shows of
// that round (their keys and posters its own); the categories searched
// again after a full answer find nothing more.
QByteArray searchAnswer(const QUrlQuery &query)
{
    const QString text = query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
    const int round = text.section(QLatin1Char(' '), -1).toInt();
    Json results = Json::array();
    // The client sends the list's commas encoded (%2C), which a pretty
    // decoding keeps.
    if (query.queryItemValue(QStringLiteral("searchTypes"), QUrl::FullyDecoded) == QLatin1String("movies,tv,music")) {
        for (int i = 0; i < kResults; ++i) {
            const std::string key = std::to_string(round * 1000 + i);
            const bool show = i % 4 == 3;
            results.push_back(Json{{"score", 1.0 - i / 1000.0},
                                   {"Metadata",
                                    Json{{"ratingKey", key},
                                         {"key", "/library/metadata/" + key},
                                         {"type", show ? "show" : "movie"},
                                         {"title", text.toStdString() + " Part " + std::to_string(i)},
                                         {"summary", "A film about colour and light, number " + std::to_string(i)},
                                         {"year", 1980 + i % 40},
                                         {"duration", 6000000},
                                         {"thumb", "/library/metadata/" + key + "/thumb/1700000000"},
                                         {"librarySectionID", show ? 2 : 1},
                                         {"librarySectionTitle", show ? "Shows" : "Movies"}}}});
        }
    }
    return QByteArray::fromStdString(
            Json{{"MediaContainer", Json{{"size", results.size()}, {"SearchResult", results}}}}.dump());
}

constexpr auto searchQml = R"(
import QtQuick
import Zorvan

SearchScreen {
    width: 1280
    height: 720
}
)";

// Every item under `root` in the visual tree. A list's delegates are items
// of its content item but no QObject children of it, so findChildren misses them.
QList<QQuickItem *> visualDescendants(QQuickItem *root)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending = root->childItems();
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        found.append(item);
        pending.append(item->childItems());
    }
    return found;
}

// The window and one application over a loopback Plex server, its artwork
// given to the engine as the application gives it.
class SearchScene : public bench::QuickBenchScene
{
public:
    SearchScene() : bench::QuickBenchScene({.focus = true})
    {
        server.onQuery("/library/search", [](const QUrlQuery &query) {
            return FileServer::Answer{searchAnswer(query), "application/json"};
        });
        server.onQuery("/photo/:/transcode", [this](const QUrlQuery &) {
            return FileServer::Answer{poster, "image/png"};
        });
        context = std::make_unique<AppContext>(AppPaths(dir.path()));
        run(context->openDatabase(false));
        run(context->preferences().settings());
        run(zorvan::bench::connectLoopbackPlex(*context, server.url(), kMachine, QStringLiteral("p1")));
        context->provideQmlSingletons(engine);
        body = std::make_unique<SearchTabBody>(*context);
        view = load(searchQml, {{QStringLiteral("body"), QVariant::fromValue(static_cast<QObject *>(body.get()))}});
        body->attachView(view.get());
        settle(20);
    }
    ~SearchScene()
    {
        view.reset();
        body.reset();
        run(context->serverManager().shutdown());
    }

    void settle(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            renderFrame();
        }
    }

    // The search screen shows results and every card inside the list's
    // window has its picture.
    bool resultsDrawn() const
    {
        SearchScreenState *state = body->searchScreen();
        if (state->body() != SearchScreenState::Body::results)
            return false;
        auto *results = view->findChild<QQuickItem *>(QStringLiteral("searchResults"));
        if (!results)
            return false;
        const QRectF shown = results->mapRectToScene(QRectF(0, 0, results->width(), results->height()));
        int cards = 0;
        for (QQuickItem *card : visualDescendants(results)) {
            if (!card->objectName().startsWith(QLatin1String("searchResult:")))
                continue;
            const QRectF at = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            if (!card->isVisible() || !shown.intersects(at))
                continue;
            ++cards;
            bool pictured = false;
            // An Image item (status 1 is Image.Ready) showing an artwork picture.
            for (QQuickItem *image : visualDescendants(card)) {
                if (image->inherits("QQuickImage") && image->isVisible() && image->property("status").toInt() == 1
                    && image->property("source").toUrl().scheme() == QLatin1String("image"))
                    pictured = true;
            }
            if (!pictured)
                return false;
        }
        return cards > 0;
    }

    FileServer server;
    QByteArray poster = posterPng(0x77);
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<SearchTabBody> body;
    std::unique_ptr<QQuickItem> view;
};

// One search of the tab: the text set as the field sets it, then frames
// until the results are drawn; the time in ms, or a negative value when they
// never are.
double searchOnce(SearchScene &scene, int round)
{
    SearchScreenState *state = scene.body->searchScreen();
    state->setSearchText(QString());
    scene.settle(10);
    QElapsedTimer clock;
    clock.start();
    state->setSearchText(QStringLiteral("Colour %1").arg(round));
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        scene.renderFrame();
        if (scene.resultsDrawn())
            return double(clock.nsecsElapsed()) / 1e6;
    }
    return -1;
}

// The yardstick: the debounce, then the same request's raw answer.
double yardstickOnce(SearchScene &scene, QNetworkAccessManager &network, int round)
{
    QUrl url(scene.server.url(QStringLiteral("/library/search")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("query"), QStringLiteral("Colour %1").arg(round));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("100"));
    query.addQueryItem(QStringLiteral("searchTypes"), QStringLiteral("movies,tv,music"));
    url.setQuery(query);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(int(DebouncedMediaSearch::debounceMs), &loop, [&] {
        QNetworkReply *reply = network.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&loop, reply] {
            reply->readAll();
            reply->deleteLater();
            loop.quit();
        });
    });
    loop.exec();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Both, interleaved in each round so they see the same machine load.
void BM_SearchLastKeyToResultsDrawn(benchmark::State &state)
{
    SearchScene scene;
    QNetworkAccessManager network;
    std::vector<double> tab, yardstick;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const double ms = searchOnce(scene, round);
        if (ms < 0) {
            state.SkipWithError("the search screen never drew its results");
            return;
        }
        tab.push_back(ms);
        yardstick.push_back(yardstickOnce(scene, network, round));
        state.SetIterationTime(ms / 1000);
    }
    const double tabMs = bench::percentile(tab, 0.5);
    const double yardstickMs = bench::percentile(yardstick, 0.5);
    state.counters["tab_p50_ms"] = tabMs;
    state.counters["yardstick_p50_ms"] = yardstickMs;
    state.counters["ratio"] = tabMs / yardstickMs;
    state.counters["target_ratio"] = 1.2;
}
BENCHMARK(BM_SearchLastKeyToResultsDrawn)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
