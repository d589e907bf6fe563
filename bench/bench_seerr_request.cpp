// A Seerr session's call against a bare Qt request, both on the loopback fake
// serving a 1 KB JSON body over one kept-alive connection: SeerrClient::request
// (the request frame: the Seerr HTTP client's ordered headers with the
// connect.sid cookie, its time-out and log line, the decode, the status check)
// next to a QNetworkAccessManager GET of the same URL with the same Cookie
// header that reads the body and nothing more. Target: the client's median
// within 1.5x of Qt's.
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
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

const QByteArray kCookie = "s%3Abench-session.c2lnbmF0dXJl";

QByteArray seerrBenchBody()
{
    QByteArray body = R"({"id":603,"title":"The Matrix","overview":")";
    body += QByteArray(1024 - body.size() - 2, 'x');
    body += R"("})";
    return body;
}

// The fake answering the movie path with the 1 KB body, for the run of one benchmark.
struct SeerrBenchServer
{
    SeerrBenchServer()
    {
        http.on("GET", QStringLiteral("/api/v1/movie/603"), [](const test::RecordedRequest &request) {
            if (request.header("Cookie") != "connect.sid=" + kCookie)
                return test::ScriptedResponse::json(R"({"message":"Unauthorized"})", 401);
            return test::ScriptedResponse::json(seerrBenchBody());
        });
    }
    test::FakeHttpServer http{test::FakeHttpServer::Mode::http};
};

void BM_SeerrRequestGet1KB(benchmark::State &state)
{
    SeerrBenchServer server;
    SeerrEnvironment environment;
    environment.makeTransport = [] { return createPlatformClient(nullptr, std::nullopt, HttpCookies::none); };
    environment.reauths = std::make_shared<SeerrReauthCoalescer>();
    SeerrAuthService auth(environment);
    SeerrSession session;
    session.baseUrl = server.http.baseUrl().toString();
    session.cookie = QString::fromLatin1(kCookie);
    session.userId = 1;
    SeerrClient client(session, auth, {[] {}, [](const SeerrSession &) {}, {}});
    const auto get = [&] {
        return QCoro::waitFor(client.request(QStringLiteral("GET"), QStringLiteral("/movie/603")));
    };
    get(); // the connection is open before timing
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<JsonValue> answer = get();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!answer || !answer->isObject())
            state.SkipWithError("no JSON answer");
    }
    client.dispose();
    reportPercentiles(state, micros);
}
BENCHMARK(BM_SeerrRequestGet1KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

void BM_BareQtGetWithCookie1KB(benchmark::State &state)
{
    SeerrBenchServer server;
    QNetworkAccessManager manager;
    QNetworkRequest request(server.http.url(QStringLiteral("/api/v1/movie/603")));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Cookie", "connect.sid=" + kCookie);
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
BENCHMARK(BM_BareQtGetWithCookie1KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    return bench::runQuietQtBenchmarks(argc, argv);
}
