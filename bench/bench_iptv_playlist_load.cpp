// Loading a big M3U playlist.
//
// A playlist of generated entries (100,000 by default; the 1,052,646 of a
// real 100 MB list with ZORVAN_BENCH_M3U_FULL=1), written into a temporary
// folder and served from a loopback server, is added to the engine's own
// program (zorvan_iptv_engine) and refreshed: the engine downloads it, reads
// it and stores every channel in its database, as the application does.
// Beside it, the yardstick: the same program on the same folder doing
// nothing ("list": the engine starts, opens its database, answers, closes).
// Each run is a process of its own; the figures are the best of three (of
// one at the full size):
// "load_peak_mb" and "engine_alone_peak_mb" are the peaks (VmHWM, read as
// each process exits) of the two, "rss_at_last_channel_mb" the best load's
// resident memory when it reports its last channel stored, so the peak after
// it shows what the end of a load adds beyond the storing. In a sanitized build the children run without the
// sanitizer's quarantine of freed memory (see countLiveMemoryInChildren).
//
// Run one at a time on a shared machine:
//   nice ./bench_iptv_playlist_load
//   ZORVAN_BENCH_M3U_FULL=1 nice ./bench_iptv_playlist_load --benchmark_filter=/1052646

#include "bench/bench_support.h"
#include "bench/file_server.h"
#include "bench/program_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

namespace {

using namespace zorvan;

// Runs of each side: the best of three, or one at the full size.
int runsFor(qint64 entries)
{
    return entries > 200'000 ? 1 : 3;
}
constexpr int kGroupSize = 500;

// Writes an M3U of `entries` channels, 500 to a group, each with a guide id,
// a logo and a stream address, as a provider's list has them.
bool writePlaylist(const QString &path, qint64 entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block = "#EXTM3U\n";
    for (qint64 i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        block += "#EXTINF:-1 tvg-id=\"c" + n + ".tv\" tvg-logo=\"http://l/" + n + ".png\" group-title=\"G"
                + QByteArray::number(i / kGroupSize) + "\",Channel " + n + "\nhttp://127.0.0.1/s/" + n + ".ts\n";
        if (block.size() >= (1 << 20)) {
            if (file.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return file.write(block) == block.size();
}

void playlistLoad(benchmark::State &state)
{
    const qint64 entries = state.range(0);
    const QString tool = QStringLiteral(ZORVAN_IPTV_ENGINE_TOOL);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zorvan-playlist-load-bench-XXXXXX"));
    const QString playlist = folder.filePath(QStringLiteral("playlist.m3u"));
    if (!writePlaylist(playlist, entries)) {
        state.SkipWithError("the playlist was not written");
        return;
    }
    const double playlistMb = double(QFile(playlist).size()) / (1024.0 * 1024.0);
    bench::FileServer server;
    server.on("GET", "/playlist.m3u", {{}, "audio/x-mpegurl", false, playlist});
    const QString engineDir = folder.filePath(QStringLiteral("engine"));
    const bench::ProgramRun added = bench::runProgram(
            {tool, QStringLiteral("--dir"), engineDir, QStringLiteral("add-m3u"), QStringLiteral("Big")},
            server.url(QStringLiteral("/playlist.m3u")).toUtf8() + '\n');
    const QString playlistId = QString::fromUtf8(added.output).trimmed();
    if (added.exitCode != 0 || playlistId.isEmpty()) {
        state.SkipWithError(("the playlist was not added: " + added.output.toStdString()).c_str());
        return;
    }

    double loadPeak = std::numeric_limits<double>::max(), alonePeak = loadPeak, seconds = loadPeak;
    double atLastChannel = loadPeak;
    const QByteArray lastChannel = "Channels " + QByteArray::number(entries) + '\n';
    for (auto _ : state) {
        for (int run = 0; run < runsFor(entries); ++run) {
            const bench::ProgramRun alone =
                    bench::runProgram({tool, QStringLiteral("--dir"), engineDir, QStringLiteral("list")}, {});
            if (alone.exitCode != 0) {
                state.SkipWithError("the engine alone failed");
                return;
            }
            alonePeak = std::min(alonePeak, alone.peakRssMb);

            double last = 0;
            const bench::ProgramRun loaded =
                    bench::runProgram({tool, QStringLiteral("--dir"), engineDir, QStringLiteral("refresh"), playlistId},
                                      {}, [&](pid_t pid, const QByteArray &output) {
                                          if (last == 0 && output.contains(lastChannel))
                                              last = bench::statusMb("VmRSS:", pid);
                                      });
            const QList<QByteArray> lines = loaded.output.trimmed().split('\n');
            if (loaded.exitCode != 0 || !lines.constLast().startsWith("Done(")) {
                state.SkipWithError(("the load failed: " + lines.constLast().toStdString()).c_str());
                return;
            }
            // The resident memory at the last channel is the best run's own,
            // so that the peak after it compares one run with itself.
            if (loaded.peakRssMb < loadPeak) {
                loadPeak = loaded.peakRssMb;
                atLastChannel = last;
            }
            seconds = std::min(seconds, loaded.seconds);
        }
    }
    state.counters["entries"] = double(entries);
    state.counters["playlist_mb"] = playlistMb;
    state.counters["load_s"] = seconds;
    state.counters["load_peak_mb"] = loadPeak;
    state.counters["engine_alone_peak_mb"] = alonePeak;
    state.counters["load_over_alone_mb"] = loadPeak - alonePeak;
    state.counters["rss_at_last_channel_mb"] = atLastChannel;
    state.counters["peak_after_last_channel_mb"] = loadPeak - atLastChannel;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<qint64> sizes = {100'000};
    if (qEnvironmentVariable("ZORVAN_BENCH_M3U_FULL") == QLatin1String("1"))
        sizes.push_back(1'052'646);
    for (const qint64 size : sizes)
        benchmark::RegisterBenchmark("BM_PlaylistLoad", playlistLoad)
                ->Arg(size)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    bench::countLiveMemoryInChildren();
    return bench::runQuietQtBenchmarks(argc, argv);
}
