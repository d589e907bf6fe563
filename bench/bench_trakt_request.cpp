// A Trakt account client's call against a bare Qt request, both on the
// loopback fake serving a 1 KB JSON body over one kept-alive connection:
// TraktClient::request (the frame: due check, headers, the tracker HTTP
// client's time-out and log line, the status check, the decode) next to a
// QNetworkAccessManager GET of the same URL that reads the body and nothing
// more. Target: the client's median within 1.5x of Qt's.
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/http/managed_http_client.h"

#include "bench/bench_support.h"
#include "tests/support/fake_http_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <chrono>
#include <vector>

using namespace zorvan;

namespace {

using bench::reportPercentiles;

QByteArray traktBenchBody()
{
    QByteArray body = R"({"user":{"username":"alice","name":")";
    body += QByteArray(1024 - body.size() - 3, 'x');
    body += R"("}})";
    return body;
}

// The fake answering the settings path with the 1 KB body, for the run of one benchmark.
struct TraktBenchServer
{
    TraktBenchServer()
    {
        http.on("GET", QStringLiteral("/users/settings"), test::ScriptedResponse::json(traktBenchBody()));
    }
    test::FakeHttpServer http{test::FakeHttpServer::Mode::http};
};

void BM_TraktRequestGet1KB(benchmark::State &state)
{
    TraktBenchServer server;
    TrackerDeployment deployment;
    deployment.traktApiBase = server.http.baseUrl();
    deployment.traktClientId = QStringLiteral("bench-client");
    TrackerSession session;
    session.accessToken = QStringLiteral("bench-token");
    session.createdAt = 1;
    TraktClient client(
            session, [] {}, {}, deployment, createPlatformClient(nullptr));
    QCoro::waitFor(client.request("GET", QStringLiteral("/users/settings"))); // the connection is open before timing
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const JsonValue answer = QCoro::waitFor(client.request("GET", QStringLiteral("/users/settings")));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!answer.isObject())
            state.SkipWithError("no JSON answer");
    }
    client.dispose();
    reportPercentiles(state, micros);
}
BENCHMARK(BM_TraktRequestGet1KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

void BM_BareQtGet1KB(benchmark::State &state)
{
    TraktBenchServer server;
    QNetworkAccessManager manager;
    const QNetworkRequest request(server.http.url(QStringLiteral("/users/settings")));
    const auto fetch = [&] {
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const bool ok = reply->error() == QNetworkReply::NoError && reply->readAll().size() == 1024;
        reply->deleteLater();
        return ok;
    };
    fetch();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!fetch())
            state.SkipWithError("no answer");
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_BareQtGet1KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    return bench::runQuietQtBenchmarks(argc, argv);
}
