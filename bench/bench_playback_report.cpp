// One progress report through PlaybackReportSession and the Jellyfin client
// to a loopback server, p50/p99 per report, next to a bare
// QNetworkAccessManager POST of the same body to the same server
// (target: the session's median within 1.3x of the bare POST's); the client's
// own report call alone tells the session's share from the client's.
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/playback/playback_report_session.h"
#include "bench/loopback_server.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace zorvan;

namespace {

using bench::percentile;
using bench::reportPercentiles;

bench::LoopbackServer &server()
{
    // The three benchmarks share one server, built by the first call and kept until the program
    // ends, so its address stays the same.
    static bench::LoopbackServer instance(true);
    return instance;
}

JellyfinConnection connection()
{
    JellyfinConnectionFields fields;
    // The connection id is derived from the same server and user ids as the fields below, so they
    // have to change together.
    fields.id = JellyfinConnection::connectionId(QStringLiteral("srv-1"), QStringLiteral("user-1"));
    fields.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    fields.baseUrl = server().url();
    fields.baseUrls = {server().url()};
    fields.serverName = QStringLiteral("srv-1");
    fields.serverMachineId = QStringLiteral("srv-1");
    fields.userId = QStringLiteral("user-1");
    fields.userName = QStringLiteral("alice");
    fields.accessToken = QStringLiteral("tok-1");
    fields.deviceId = QStringLiteral("dev-1");
    return JellyfinConnection(fields);
}

PlaybackReportSnapshotPtr progress(qint64 positionMs)
{
    auto snapshot = std::make_shared<PlaybackReportSnapshot>();
    snapshot->state = QStringLiteral("playing");
    snapshot->position = std::chrono::milliseconds(positionMs);
    snapshot->duration = std::chrono::milliseconds(5'400'000);
    // The coroutine returns fixed values without waiting, so no lookup time enters a report. The
    // values match those in BM_ClientProgress, which keeps the two comparable.
    snapshot->streamSelection = []() -> QCoro::Task<PlaybackStreamSelection> {
        co_return PlaybackStreamSelection{
                .mediaSourceId = QStringLiteral("ms-1"), .audioStreamIndex = 1, .subtitleStreamIndex = -1};
    };
    return snapshot;
}

void BM_ReportSessionProgress(benchmark::State &state)
{
    JellyfinClientEnvironment environment;
    const auto onUnauthorized = [] {};
    // Client and session are made once, outside the loop, so the samples hold reports only.
    const std::shared_ptr<JellyfinClient> client =
            QCoro::waitFor(JellyfinClient::create(connection(), onUnauthorized, environment));
    const auto session = PlaybackReportSession::create({.client = client,
                                                        .itemId = QStringLiteral("item-1"),
                                                        .playSessionId = QStringLiteral("ps-1"),
                                                        .playMethod = QStringLiteral("DirectPlay")});
    QCoro::waitFor(session->report(progress(0))); // the start report opens the connection
    std::vector<double> micros;
    qint64 position = 0;
    for (auto _ : state) {
        // Each report moves 10 s on, so no two carry the same position.
        position += 10'000;
        const auto start = std::chrono::steady_clock::now();
        // waitFor runs the event loop until the report's task is done, so the sample covers the
        // whole wait. Building the snapshot is inside the timed span as well.
        const bool delivered = QCoro::waitFor(session->report(progress(position)));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!delivered)
            state.SkipWithError("report not delivered");
    }
    reportPercentiles(state, micros);
}
// Wall time is used because a report includes waiting for the server, which CPU time would not
// show. Of 2000 samples, about 20 lie above p99.
BENCHMARK(BM_ReportSessionProgress)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// The client's report call without the session around it.
void BM_ClientProgress(benchmark::State &state)
{
    JellyfinClientEnvironment environment;
    const auto onUnauthorized = [] {};
    const std::shared_ptr<JellyfinClient> client =
            QCoro::waitFor(JellyfinClient::create(connection(), onUnauthorized, environment));
    // Carries the same ids, duration and stream choices as the session's snapshot, so the gap
    // between the two medians is what the session adds. The struct is moved into the call and
    // built anew each time, within the timing.
    const auto report = [&](qint64 positionMs) {
        MediaPlaybackSupport::ProgressReport progress{.audioStreamIndex = 1,
                                                      .durationMs = 5'400'000,
                                                      .itemId = QStringLiteral("item-1"),
                                                      .mediaSourceId = QStringLiteral("ms-1"),
                                                      .playMethod = QStringLiteral("DirectPlay"),
                                                      .playSessionId = QStringLiteral("ps-1"),
                                                      .positionMs = positionMs,
                                                      .subtitleStreamIndex = -1};
        QCoro::waitFor(client->playback().reportPlaybackProgress(std::move(progress)));
    };
    // Keeps the first call out of the samples, as the session benchmark does with its start
    // report.
    report(0);
    std::vector<double> micros;
    qint64 position = 0;
    for (auto _ : state) {
        position += 10'000;
        const auto start = std::chrono::steady_clock::now();
        report(position);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_ClientProgress)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// The same body posted by Qt's network stack alone.
void BM_BareQtPost(benchmark::State &state)
{
    // One manager serves all the posts, since it can keep the connection open between requests; a
    // new one each time would measure connecting too.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server().url(QStringLiteral("/Sessions/Playing/Progress"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Emby-Token", "tok-1");
    // A fixed text, so no JSON is built while timing. Its 100,000,000 ticks of 100 ns are 10 s,
    // the position of the first timed report in the other two benchmarks.
    const QByteArray body = R"({"ItemId":"item-1","MediaSourceId":"ms-1","AudioStreamIndex":1,)"
                            R"("SubtitleStreamIndex":-1,"PositionTicks":100000000,"CanSeek":true,)"
                            R"("IsPaused":false,"IsMuted":false,"PlayMethod":"DirectPlay",)"
                            R"("RepeatMode":"RepeatNone","PlaybackOrder":"Default","PlaySessionId":"ps-1"})";
    const auto post = [&] {
        QNetworkReply *reply = manager.post(request, body);
        QEventLoop loop;
        // The finished signal comes from the event loop and not from inside post(), so connecting
        // after the post does not miss it.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const bool ok = reply->error() == QNetworkReply::NoError;
        // The error is read first; deleteLater then frees the reply once an event loop runs again,
        // such as that of the next post.
        reply->deleteLater();
        return ok;
    };
    post(); // the connection is open before timing
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = post();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // An HTTP error status counts as a failure here too, because QNetworkReply reports it as
        // an error.
        if (!ok)
            state.SkipWithError("POST failed");
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_BareQtPost)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    // The helper's result becomes the exit code. No server is set up here, because the first
    // benchmark to ask for it builds it.
    return zorvan::bench::runQuietQtBenchmarks(argc, argv);
}
