// Time to the first working endpoint when a server has one dead and one live
// candidate, next to one plain probe of the live endpoint alone as the
// yardstick (the race should stay within 1.2x of it plus 10 ms). "Dead" is
// either a refused port or a server that accepts and never answers. Loopback
// only.
#include "app/utils/http/endpoint_race.h"
#include "bench/loopback_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <memory>

using namespace zorvan;

namespace {

using bench::LoopbackServer;

QString refusedUrl()
{
    return QStringLiteral("http://127.0.0.1:%1/identity").arg(bench::refusedPort());
}

HttpRequest get(const QString &url)
{
    HttpRequest request;
    request.url = QUrl(url);
    return request;
}

QCoro::Task<bool> raceToFirst(QStringList candidates)
{
    EndpointRaceOptions<QString, EndpointProbeResult> options;
    options.candidates = std::move(candidates);
    options.raceLabel = QStringLiteral("Benchmark");
    options.isSuccess = [](const EndpointProbeResult &r) { return r.success; };
    options.urlOf = [](const QString &url) { return url; };
    options.probe = [](QString url, qint64 timeoutMs, QPointer<AbortController> abort) {
        return probeEndpointUrl(get(url), timeoutMs, abort);
    };
    auto stream = raceEndpointCandidates(std::move(options));
    auto it = co_await stream.begin();
    co_return it != stream.end();
}

void BM_PlainProbeOfLive(benchmark::State &state)
{
    LoopbackServer live(true);
    for (auto _ : state) {
        const EndpointProbeResult r =
                QCoro::waitFor(probeEndpointUrl(get(live.url(QStringLiteral("/identity"))), 2'000, nullptr));
        if (!r.success)
            state.SkipWithError("the live endpoint did not answer");
    }
}
BENCHMARK(BM_PlainProbeOfLive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RaceRefusedAndLive(benchmark::State &state)
{
    LoopbackServer live(true);
    const QStringList candidates{refusedUrl(), live.url(QStringLiteral("/identity"))};
    for (auto _ : state)
        if (!QCoro::waitFor(raceToFirst(candidates)))
            state.SkipWithError("no endpoint won");
}
BENCHMARK(BM_RaceRefusedAndLive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RaceSilentAndLive(benchmark::State &state)
{
    LoopbackServer live(true);
    LoopbackServer silent(false);
    const QStringList candidates{silent.url(QStringLiteral("/identity")), live.url(QStringLiteral("/identity"))};
    for (auto _ : state)
        if (!QCoro::waitFor(raceToFirst(candidates)))
            state.SkipWithError("no endpoint won");
    // Let the silent probes reach their time-outs before the servers go.
    QDeadlineTimer deadline(2'500);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
// The silent candidate's probes stay open until their 2 s time-out, so a
// bounded number of rounds keeps the open connections few.
BENCHMARK(BM_RaceSilentAndLive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The failed candidate's warning each round would measure the console.
    QLoggingCategory::setFilterRules(QStringLiteral(
            "zorvan.endpoints.debug=false\nzorvan.endpoints.info=false\nzorvan.endpoints.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
