// Time from the start of a Plex server's connection search to its first
// working connection, over six loopback candidates (three refusing, two that
// accept and never answer, one live), next to one probe of the live endpoint
// alone as the yardstick (the search should stay within 1.2x of it plus
// 10 ms). Both identify the server before it is sent the token. Loopback only.
#include "app/services/plex/plex_client.h"
#include "bench/loopback_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>

using namespace zorvan;

namespace {

const QByteArray kIdentity = R"({"MediaContainer":{"machineIdentifier":"m1"}})";

using bench::LoopbackServer;
using bench::refusedPort;

PlexConnection local(quint16 port)
{
    return PlexConnection{.protocol = QStringLiteral("http"),
                          .address = QStringLiteral("127.0.0.1"),
                          .port = port,
                          .uri = QStringLiteral("http://127.0.0.1:%1").arg(port),
                          .local = true};
}

DeviceIdentityService &identity()
{
    static DeviceIdentityService service([] { return QStringLiteral("Bench-PC"); });
    return service;
}

PlexProbeTarget liveTarget(const LoopbackServer &live)
{
    return PlexProbeTarget{.url = live.url(),
                           .token = QStringLiteral("token"),
                           .clientIdentifier = QStringLiteral("client"),
                           .expectedMachineIdentifier = QStringLiteral("m1")};
}

QCoro::Task<bool> searchToFirst(PlexServer server)
{
    PlexConnectionSearchOptions options{.clientIdentifier = QStringLiteral("client"),
                                        .probes = plexConnectionProbes({.identity = &identity()})};
    auto stream = findBestWorkingConnection(std::move(server), std::move(options));
    auto it = co_await stream.begin();
    co_return it != stream.end();
}

void settle(qint64 ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BM_ProbeOfLive(benchmark::State &state)
{
    LoopbackServer live(true, kIdentity);
    for (auto _ : state) {
        const ConnectionTestResult r =
                QCoro::waitFor(testPlexConnectionWithLatency(liveTarget(live), 2'000, {.identity = &identity()}));
        if (!r.success)
            state.SkipWithError("the live endpoint did not answer");
    }
}
BENCHMARK(BM_ProbeOfLive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchSixCandidates(benchmark::State &state)
{
    LoopbackServer live(true, kIdentity);
    LoopbackServer stallA(false);
    LoopbackServer stallB(false);
    PlexServer server{.name = QStringLiteral("Bench"),
                      .clientIdentifier = QStringLiteral("m1"),
                      .accessToken = QStringLiteral("token")};
    server.connections << local(refusedPort()) << local(stallA.port()) << local(refusedPort()) << local(stallB.port())
                       << local(refusedPort()) << local(live.port());
    for (auto _ : state)
        if (!QCoro::waitFor(searchToFirst(server)))
            state.SkipWithError("no connection was found");
    // Let the stalled probes reach their time-outs before the servers go.
    settle(2'500);
}
// The stalled candidates' probes stay open until their 2 s time-out, so a
// bounded number of rounds keeps the open connections few.
BENCHMARK(BM_SearchSixCandidates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The failed candidates' warnings each round would measure the console.
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.endpoints.debug=false\nzorvan.endpoints.info=false\n"
                                                    "zorvan.endpoints.warning=false\nzorvan.http.debug=false\n"
                                                    "zorvan.http.info=false\nzorvan.http.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
