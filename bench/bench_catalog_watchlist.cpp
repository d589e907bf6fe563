// The watchlist membership of the Plex catalogue source: a snapshot of 5,000
// entries (movies and shows with a rating key and IMDb, TMDB and TVDB ids),
// loaded over a loopback Discover provider in 50 pages of 100 the way the app
// loads it, then 1,000 isOnWatchlist questions (half of them about entries on
// the list, asked by every id a card carries or by one of them, half about
// entries that are not), next to building the same membership keys and
// looking them up in a bare QHash. The target is within two times the bare
// lookup; IsOnWatchlistBesideQHash times both in turn and prints the medians
// side by side with their ratio. SnapshotLoadOverLoopback times the load.
#include "app/catalog/services/plex_catalog_source.h"
#include "app/services/plex/plex_discover_client.h"
#include "app/utils/http/managed_http_client.h"
#include "bench/bench_support.h"
#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace zorvan;

namespace {

constexpr int kEntries = 5'000;
constexpr int kQuestions = 1'000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

MediaKind kindOf(int i)
{
    return i % 3 == 0 ? MediaKind::show : MediaKind::movie;
}

// The ids the provider gives entry i (and a card of it carries).
CatalogItemIds idsOf(int i)
{
    return {.plex = QStringLiteral("5d77%1").arg(i, 6, 16, QLatin1Char('0')),
            .imdb = QStringLiteral("tt%1").arg(1'000'000 + i),
            .tmdb = 10'000 + i,
            .tvdb = 70'000 + i};
}

Json record(int i)
{
    const CatalogItemIds ids = idsOf(i);
    const bool show = kindOf(i) == MediaKind::show;
    return {{"type", show ? "show" : "movie"},
            {"ratingKey", ids.plex->toStdString()},
            {"guid", (show ? "plex://show/" : "plex://movie/") + ids.plex->toStdString()},
            {"title", "Title " + std::to_string(i)},
            {"year", 1980 + i % 40},
            {"thumb", "https://metadata-static.plex.tv/" + std::to_string(i) + ".jpg"},
            {"Guid",
             Json::array({{{"id", "imdb://" + ids.imdb->toStdString()}},
                          {{"id", "tmdb://" + std::to_string(*ids.tmdb)}},
                          {{"id", "tvdb://" + std::to_string(*ids.tvdb)}}})}};
}

// The Discover watchlist of kEntries records, served by range.
class LoopbackWatchlist
{
public:
    LoopbackWatchlist()
    {
        m_pages.reserve(kEntries / 100);
        http.on("GET", QStringLiteral("/library/sections/watchlist/all"), [this](const test::RecordedRequest &r) {
            const int start = r.query.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toInt();
            const int size = r.query.queryItemValue(QStringLiteral("X-Plex-Container-Size")).toInt();
            return test::ScriptedResponse::json(page(start, size));
        });
    }

    std::unique_ptr<PlexCatalogSource> source()
    {
        auto client = std::make_unique<PlexDiscoverClient>(
                PlexDiscoverSession{QStringLiteral("account-token"), QStringLiteral("client-id")},
                PlexDiscoverClientOptions{.hosts = PlexHosts{.discoverProvider = http.baseUrl().toString()},
                                          .client = createPlatformClient(nullptr, http.clientSslConfiguration())});
        return std::make_unique<PlexCatalogSource>(std::move(client), false);
    }

    test::FakeHttpServer http{test::FakeHttpServer::Mode::https};

private:
    // Encoded once per range, so the server's share of a load stays small.
    QByteArray page(int start, int size)
    {
        const QString key = QString::number(start) + u':' + QString::number(size);
        if (const auto it = m_pages.constFind(key); it != m_pages.cend())
            return it.value();
        Json records = Json::array();
        for (int i = start; i < std::min(start + size, kEntries); ++i)
            records.push_back(record(i));
        const QByteArray body = QByteArray::fromStdString(
                Json{{"MediaContainer", {{"totalSize", kEntries}, {"Metadata", std::move(records)}}}}.dump());
        m_pages.insert(key, body);
        return body;
    }

    QHash<QString, QByteArray> m_pages;
};

struct Question
{
    MediaKind kind;
    CatalogItemIds ids;
};

// Half on the list (every id, or one of them), half not (of the right form).
std::vector<Question> questions()
{
    std::vector<Question> out;
    out.reserve(kQuestions);
    for (int q = 0; q < kQuestions; ++q) {
        const bool onList = q % 2 == 0;
        const int i = onList ? (q * 37) % kEntries : kEntries + q;
        const CatalogItemIds all = idsOf(i);
        CatalogItemIds asked;
        switch (q % 8) {
        case 2:
            asked.imdb = all.imdb;
            break;
        case 4:
            asked.tmdb = all.tmdb;
            break;
        case 6:
            asked.plex = all.plex;
            break;
        default:
            asked = all;
        }
        out.push_back({kindOf(i), asked});
    }
    return out;
}

// The load the app makes, run to its end.
std::unique_ptr<PlexCatalogSource> loadedSource(LoopbackWatchlist &watchlist)
{
    std::unique_ptr<PlexCatalogSource> source = watchlist.source();
    test::runTask(source->ensureWatchlistLoaded());
    return source;
}

void IsOnWatchlistBesideQHash(benchmark::State &state)
{
    LoopbackWatchlist watchlist;
    const std::unique_ptr<PlexCatalogSource> source = loadedSource(watchlist);
    // The bare yardstick holds the same keys.
    QHash<QString, int> bare;
    for (int i = 0; i < kEntries; ++i) {
        for (const QString &key : defaultMembershipKeys(kindOf(i), idsOf(i)))
            bare.insert(key, i);
    }
    const std::vector<Question> asked = questions();
    int expectedHits = 0;
    for (const Question &q : asked) {
        const std::optional<bool> on = source->isOnWatchlist(q.kind, q.ids);
        if (!on) {
            state.SkipWithError("the snapshot did not load");
            return;
        }
        expectedHits += *on ? 1 : 0;
    }
    if (expectedHits != kQuestions / 2) {
        state.SkipWithError("the snapshot does not hold the served entries");
        return;
    }

    zorvan::bench::SideBySide times("isOnWatchlist", "us", 1e6);
    for (auto _ : state) {
        auto start = Clock::now();
        int hits = 0;
        for (const Question &q : asked)
            hits += source->isOnWatchlist(q.kind, q.ids).value_or(false) ? 1 : 0;
        times.ours(secondsSince(start));
        benchmark::DoNotOptimize(hits);

        start = Clock::now();
        int bareHits = 0;
        for (const Question &q : asked) {
            const QStringList keys = defaultMembershipKeys(q.kind, q.ids);
            bool found = false;
            for (const QString &key : keys) {
                if (bare.contains(key)) {
                    found = true;
                    break;
                }
            }
            bareHits += found ? 1 : 0;
        }
        times.peer(secondsSince(start));
        benchmark::DoNotOptimize(bareHits);
        if (hits != bareHits)
            state.SkipWithError("the two lookups disagree");
    }
    times.report(state);
    state.counters["keys"] = double(bare.size());
}
BENCHMARK(IsOnWatchlistBesideQHash)->Unit(benchmark::kMicrosecond)->Iterations(2'000);

void SnapshotLoadOverLoopback(benchmark::State &state)
{
    LoopbackWatchlist watchlist;
    loadedSource(watchlist); // every page encoded once before the timed loads
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::unique_ptr<PlexCatalogSource> source = loadedSource(watchlist);
        millis.push_back(secondsSince(start) * 1e3);
        benchmark::DoNotOptimize(source->isOnWatchlist(MediaKind::movie, idsOf(1)));
    }
    state.counters["p50_ms"] = zorvan::bench::percentile(millis, 0.5);
    state.counters["pages"] = double(watchlist.http.requests().size()) / double(state.iterations() + 1);
}
BENCHMARK(SnapshotLoadOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuietQtBenchmarks(argc, argv);
}
