// Redaction throughput over a mix of typical log lines, next to a single plain
// QRegularExpression scan of the same lines as the yardstick;
// BM_RedactBesideRegexScan times both in turn and prints them side by side.
#include "app/utils/logging/log_redaction_manager.h"
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <QRegularExpression>
#include <QStringList>

using namespace zorvan;

namespace {

QStringList corpus()
{
    const QStringList templates = {
            QStringLiteral("GET "
                           "http://user:pw@10.1.2.3:32400/library/sections/%1/"
                           "all?X-Plex-Token=abcdefghij1234567890&X-Plex-Container-Start=0"),
            QStringLiteral("Loaded %1 items for hub home.continue in 43 ms"),
            QStringLiteral("Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload%1.signature"),
            QStringLiteral("{\"user\":\"bob\",\"password\":\"p\\\"w%1\",\"remember\":true,\"server\":\"https://"
                           "media.example.org:8920\"}"),
            QStringLiteral("Authorization: MediaBrowser Client=\"Zorvan\", Device=\"PC\", DeviceId=\"d%1\", "
                           "Version=\"1.0\", Token=\"0123456789abcdef0123456789abcdef\""),
            QStringLiteral(
                    "PlaybackSession: position %1 ms reported to https://plex.example.com:32400 (state playing)"),
            QStringLiteral("Cookie: session=abc%1; theme=dark; lang=en"),
            QStringLiteral("Download 4f2a%1 progress 57% at 12.4 MB/s, 1.2 GB of 2.1 GB"),
    };
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines.append(templates[i % templates.size()].arg(i));
    return lines;
}

qint64 bytesOf(const QStringList &lines)
{
    qint64 total = 0;
    for (const QString &line : lines)
        total += line.size() * 2;
    return total;
}

void registerTypicalValues()
{
    LogRedactionManager::clearTrackedValues();
    for (int i = 0; i < 20; ++i) {
        LogRedactionManager::registerServer(QStringLiteral("https://server%1.example.com:32400").arg(i),
                                            QStringLiteral("registered-token-%1-abcdefghijklmnop").arg(i));
        LogRedactionManager::registerCustomValue(QStringLiteral("custom secret %1").arg(i));
    }
}

void BM_Redact(benchmark::State &state)
{
    const QStringList lines = corpus();
    registerTypicalValues();
    for (auto _ : state) {
        for (const QString &line : lines)
            benchmark::DoNotOptimize(LogRedactionManager::redact(line));
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(lines));
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_Redact);

void BM_RedactNothingRegistered(benchmark::State &state)
{
    const QStringList lines = corpus();
    LogRedactionManager::clearTrackedValues();
    for (auto _ : state) {
        for (const QString &line : lines)
            benchmark::DoNotOptimize(LogRedactionManager::redact(line));
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(lines));
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_RedactNothingRegistered);

// The yardstick: one precompiled case-insensitive pattern searched through every line.
QRegularExpression plainScanPattern()
{
    QRegularExpression re(QStringLiteral(R"((?:password|token|authorization)[ \t]*[:=])"),
                          QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
}

int plainScan(const QRegularExpression &re, const QStringList &lines)
{
    int found = 0;
    for (const QString &line : lines) {
        auto it = re.globalMatch(line);
        while (it.hasNext()) {
            it.next();
            ++found;
        }
    }
    return found;
}

void BM_PlainRegexScan(benchmark::State &state)
{
    const QStringList lines = corpus();
    const QRegularExpression re = plainScanPattern();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainScan(re, lines));
    state.SetBytesProcessed(state.iterations() * bytesOf(lines));
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_PlainRegexScan);

// Redaction with the typical registrations and the plain scan over the same
// lines, in turn; the MB/s counters are of the medians.
void BM_RedactBesideRegexScan(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QStringList lines = corpus();
    registerTypicalValues();
    const QRegularExpression re = plainScanPattern();
    zorvan::bench::SideBySide times("redact", "us", 1e6);
    std::vector<double> ours, peer;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const QString &line : lines)
            benchmark::DoNotOptimize(LogRedactionManager::redact(line));
        ours.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        times.ours(ours.back());
        t0 = Clock::now();
        benchmark::DoNotOptimize(plainScan(re, lines));
        peer.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        times.peer(peer.back());
    }
    times.report(state);
    const double megabytes = double(bytesOf(lines)) / 1e6;
    state.counters["redact_MB_s"] = megabytes / zorvan::bench::percentile(ours, 0.5);
    state.counters["peer_MB_s"] = megabytes / zorvan::bench::percentile(peer, 0.5);
}
BENCHMARK(BM_RedactBesideRegexScan)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
