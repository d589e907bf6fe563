#pragma once

// What several benchmark programs share: latency percentiles and a main that
// runs the benchmarks inside a Qt application without per-request log lines.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zorvan::bench {

// The value at fraction `p` (0-1) of the sorted values; 0 without values.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Runs the event loop until `done` holds or `limitMs` passed, asking `done`
// every `pollMs` (0: at every turn of the loop); false at the limit.
inline bool spinUntil(const std::function<bool()> &done, int limitMs = 10000, int pollMs = 0)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start(pollMs);
    loop.exec();
    return done();
}

// Adds the median and 99th percentile of per-iteration microseconds.
inline void reportPercentiles(benchmark::State &state, const std::vector<double> &micros)
{
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
}

// Zorvan's figure and its peer's, timed in turn within one iteration so both
// see the same machine: the medians of each and their ratio as counters
// ("<name>_p50_<unit>", "peer_p50_<unit>", "ratio").
class SideBySide
{
public:
    // `scale`: how many of the unit one second is (1e3 for ms, 1e6 for µs).
    SideBySide(const char *name, const char *unit, double scale) : m_name(name), m_unit(unit), m_scale(scale) {}
    void ours(double seconds) { m_ours.push_back(seconds * m_scale); }
    void peer(double seconds) { m_peer.push_back(seconds * m_scale); }
    void report(benchmark::State &state) const
    {
        const double ours = percentile(m_ours, 0.5), peer = percentile(m_peer, 0.5);
        state.counters[std::string(m_name) + "_p50_" + m_unit] = ours;
        state.counters[std::string("peer_p50_") + m_unit] = peer;
        state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    }

private:
    const char *m_name;
    const char *m_unit;
    double m_scale;
    std::vector<double> m_ours, m_peer;
};

// Runs the registered benchmarks in a QCoreApplication; debug and info lines
// are off, since a log line per request would measure the console.
inline int runQuietQtBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.debug=false\nzorvan.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Runs the registered benchmarks in a QGuiApplication on the offscreen
// platform unless QT_QPA_PLATFORM names another.
inline int runOffscreenGuiBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zorvan::bench
