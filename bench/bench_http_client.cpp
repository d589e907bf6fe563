// The media-server HTTP client against yardsticks, all on the loopback:
// - get() of a 1 KB JSON body, p50/p99 per request, next to curl fetching the
//   same URL over one reused connection (target: within 1.5x; curl's rows are
//   skipped when it is not installed) and, to tell the client's share from
//   Qt's, a bare QNetworkAccessManager GET;
// - the longest event-loop stall seen by a 1 ms timer while a 5 MB body of
//   5,000 items arrives and decodes through the client (off the loop), next to
//   the same body decoded inline on the loop (target: under a tenth); the
//   same two for the decode alone, without the transfer;
// - the decoded body's JsonValue readers walking every member of that body,
//   next to simdjson alone doing the same walk (target: within 1.5x).
#include "app/utils/async/next_turn.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/json/decoded_json.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

using namespace zorvan;

namespace {

using bench::percentile;
using bench::reportPercentiles;

QByteArray smallBody()
{
    QByteArray body = R"({"MediaContainer":{"size":1,"identifier":"com.example","Metadata":[{"title":")";
    body += QByteArray(1024 - body.size() - 5, 'x');
    body += R"("}]}})";
    return body;
}

// About 5 MB: 5,000 items of about 1 KB with nested lists, numbers of both
// kinds, booleans and nulls.
QByteArray bigBody()
{
    std::string out = R"({"MediaContainer":{"size":5000,"Metadata":[)";
    for (int i = 0; i < 5000; ++i) {
        if (i)
            out += ',';
        const std::string n = std::to_string(i);
        out += R"({"ratingKey":")" + n + R"(","title":"Episode title number )" + n + R"(","summary":")"
                + std::string(560, char('a' + i % 26)) + R"(","index":)" + n + R"(,"rating":)" + n + R"(.5,"viewed":)"
                + (i % 2 ? "true" : "false") + R"(,"parent":null,"Media":[{"id":)" + n
                + R"(,"videoResolution":"1080","duration":1434000},{"id":)" + n
                + R"(,"videoResolution":"4k","duration":1434000}],"Genre":[{"tag":"Drama"},{"tag":"Comedy"}],)"
                + R"("Role":[{"id":901,"tag":"Actor one","role":"Part one"},{"id":902,"tag":"Actor two","role":"Part two"}]})";
    }
    out += "]}}";
    return QByteArray::fromStdString(out);
}

// Serves "/small" and "/big" on 127.0.0.1 with keep-alive, from a thread of
// its own: a server is outside the program, and its writes of the 5 MB body
// on the measured loop would be counted as the loop's stalls.
class LoopbackServer final : public QThread
{
public:
    LoopbackServer() : m_small(smallBody()), m_big(bigBody())
    {
        std::future<quint16> port = m_port.get_future();
        start();
        m_listening = port.get();
    }
    ~LoopbackServer() override
    {
        quit();
        wait();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_listening); }
    const QByteArray &big() const { return m_big; }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(&server);
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    qsizetype end;
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        const QByteArray head = buffer->left(end);
                        buffer->remove(0, end + 4);
                        const QByteArray &body = head.contains(" /big ") ? m_big : m_small;
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n");
                        socket->write(body);
                    }
                });
            }
        });
        m_port.set_value(server.serverPort());
        exec();
    }

private:
    const QByteArray m_small;
    const QByteArray m_big;
    std::promise<quint16> m_port;
    quint16 m_listening = 0;
};

LoopbackServer &server()
{
    static LoopbackServer instance;
    return instance;
}

void BM_ClientGet1KB(benchmark::State &state)
{
    MediaServerHttpClient client(MediaServerHttpClientOptions{.baseUrl = server().base()});
    QCoro::waitFor(client.get(QStringLiteral("/small"))); // the connection is open before timing
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const MediaServerResponse response = QCoro::waitFor(client.get(QStringLiteral("/small")));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!response.data.isJson())
            state.SkipWithError("no JSON answer");
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_ClientGet1KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// Qt's network stack alone: the same request without the client around it.
void BM_BareQtGet1KB(benchmark::State &state)
{
    QNetworkAccessManager manager;
    const QNetworkRequest request(QUrl(server().base() + QStringLiteral("/small")));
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

// curl fetches the URL `count` times over one connection and prints each
// transfer's total time.
void BM_CurlGet1KB(benchmark::State &state)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("curl is not installed");
        for (auto _ : state) {}
        return;
    }
    const int count = 2000;
    std::vector<double> micros;
    for (auto _ : state) {
        QStringList arguments{QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("%{time_total}\\n")};
        for (int i = 0; i < count + 1; ++i)
            arguments << QStringLiteral("-o") << QStringLiteral("/dev/null")
                      << server().base() + QStringLiteral("/small");
        QProcess process;
        process.start(curl, arguments);
        QElapsedTimer wall;
        wall.start();
        while (process.state() != QProcess::NotRunning && wall.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            process.waitForFinished(0);
        }
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) // the first opens the connection
            if (!lines[i].isEmpty())
                micros.push_back(lines[i].toDouble() * 1e6);
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
    }
    if (micros.size() != size_t(count))
        state.SkipWithError("curl did not report every transfer");
    reportPercentiles(state, micros);
}
BENCHMARK(BM_CurlGet1KB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Runs `work` on the loop with a 1 ms timer ticking and gives the longest
// gap between ticks beyond the timer's own millisecond, in ms.
template <typename Work>
double longestStall(Work &&work)
{
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    work();
    ticker.stop();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return std::max(0.0, double(longest) / 1e6 - 1.0);
}

void reportStalls(benchmark::State &state, const std::vector<double> &stalls)
{
    state.counters["stall_max_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["stall_p50_ms"] = percentile(stalls, 0.5);
}

void BM_StallGet5MBDecodedOffLoop(benchmark::State &state)
{
    MediaServerHttpClient client(MediaServerHttpClientOptions{.baseUrl = server().base()});
    std::vector<double> stalls;
    for (auto _ : state) {
        stalls.push_back(longestStall([&] {
            const MediaServerResponse response = QCoro::waitFor(client.get(QStringLiteral("/big")));
            if (response.data.json().member("MediaContainer").member("Metadata").size() != 5000)
                state.SkipWithError("the body did not decode");
        }));
    }
    reportStalls(state, stalls);
}
BENCHMARK(BM_StallGet5MBDecodedOffLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// The same transfer, its bytes then decoded on the loop.
QCoro::Task<JsonValue> getAndDecodeInline(MediaServerHttpClient &client)
{
    const QByteArray bytes = co_await client.getBytes(QStringLiteral("/big"));
    co_await NextTurn{};
    co_return DecodedJson::parse(bytes);
}

void BM_StallGet5MBDecodedInline(benchmark::State &state)
{
    MediaServerHttpClient client(MediaServerHttpClientOptions{.baseUrl = server().base()});
    std::vector<double> stalls;
    for (auto _ : state) {
        stalls.push_back(longestStall([&] {
            const JsonValue body = QCoro::waitFor(getAndDecodeInline(client));
            if (body.member("MediaContainer").member("Metadata").size() != 5000)
                state.SkipWithError("the body did not decode");
        }));
    }
    reportStalls(state, stalls);
}
BENCHMARK(BM_StallGet5MBDecodedInline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// The decode alone: the client's decoding (off the loop for a body this size)...
void BM_StallDecode5MBOffLoop(benchmark::State &state)
{
    std::vector<double> stalls;
    for (auto _ : state) {
        stalls.push_back(longestStall([&] {
            const ResponseData data = QCoro::waitFor(decodeResponseBody(server().big(), "application/json"));
            if (data.json().member("MediaContainer").member("Metadata").size() != 5000)
                state.SkipWithError("the body did not decode");
        }));
    }
    reportStalls(state, stalls);
}
BENCHMARK(BM_StallDecode5MBOffLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// ...and the same parse on the loop.
QCoro::Task<JsonValue> decodeInline(QByteArray bytes)
{
    co_await NextTurn{};
    co_return DecodedJson::parse(bytes);
}

void BM_StallDecode5MBInline(benchmark::State &state)
{
    std::vector<double> stalls;
    for (auto _ : state) {
        stalls.push_back(longestStall([&] {
            const JsonValue body = QCoro::waitFor(decodeInline(server().big()));
            if (body.member("MediaContainer").member("Metadata").size() != 5000)
                state.SkipWithError("the body did not decode");
        }));
    }
    reportStalls(state, stalls);
}
BENCHMARK(BM_StallDecode5MBInline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// What a walk reads of every value, so that neither walk can skip work.
struct Tally
{
    qint64 values = 0;
    qint64 textBytes = 0;
    qint64 integers = 0;
    double reals = 0;
};

void walk(const JsonValue &value, Tally &tally)
{
    ++tally.values;
    switch (value.kind()) {
    case JsonValue::Kind::object:
        value.forEachMember([&](std::string_view name, const JsonValue &member) {
            tally.textBytes += qint64(name.size());
            walk(member, tally);
        });
        break;
    case JsonValue::Kind::list:
        value.forEachElement([&](const JsonValue &element) { walk(element, tally); });
        break;
    case JsonValue::Kind::text:
        tally.textBytes += qint64(value.utf8()->size());
        break;
    case JsonValue::Kind::integer:
        tally.integers += *value.integer();
        break;
    case JsonValue::Kind::real:
        tally.reals += *value.real();
        break;
    case JsonValue::Kind::boolean:
        tally.integers += *value.boolean() ? 1 : 0;
        break;
    case JsonValue::Kind::null:
        break;
    }
}

void walk(simdjson::dom::element value, Tally &tally)
{
    ++tally.values;
    switch (value.type()) {
    case simdjson::dom::element_type::OBJECT:
        for (simdjson::dom::key_value_pair field : simdjson::dom::object(value)) {
            tally.textBytes += qint64(field.key.size());
            walk(field.value, tally);
        }
        break;
    case simdjson::dom::element_type::ARRAY:
        for (simdjson::dom::element element : simdjson::dom::array(value))
            walk(element, tally);
        break;
    case simdjson::dom::element_type::STRING:
        tally.textBytes += qint64(std::string_view(value).size());
        break;
    case simdjson::dom::element_type::INT64:
        tally.integers += int64_t(value);
        break;
    case simdjson::dom::element_type::UINT64:
        tally.integers += qint64(uint64_t(value));
        break;
    case simdjson::dom::element_type::DOUBLE:
        tally.reals += double(value);
        break;
    case simdjson::dom::element_type::BOOL:
        tally.integers += bool(value) ? 1 : 0;
        break;
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
}

// Walks the whole body from `root` once per iteration.
template <typename Root>
void walkEveryValue(benchmark::State &state, const Root &root)
{
    for (auto _ : state) {
        Tally tally;
        walk(root, tally);
        benchmark::DoNotOptimize(tally);
        state.counters["values"] = double(tally.values);
    }
}

void BM_WalkJsonValue5MB(benchmark::State &state)
{
    walkEveryValue(state, DecodedJson::parse(server().big()));
}
BENCHMARK(BM_WalkJsonValue5MB)->Unit(benchmark::kMillisecond);

void BM_WalkSimdjson5MB(benchmark::State &state)
{
    simdjson::dom::parser parser;
    const QByteArray &big = server().big();
    const simdjson::padded_string padded(big.constData(), size_t(big.size()));
    walkEveryValue(state, simdjson::dom::element(parser.parse(padded)));
}
BENCHMARK(BM_WalkSimdjson5MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A log line per request would measure the console.
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.http.debug=false\nzorvan.http.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
