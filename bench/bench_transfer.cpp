// The transfer manager against curl, both fetching from the tests' fake HTTP
// server on 127.0.0.1 (a streamed seeded body, served from a thread of its own)
// into the same folder:
// - Download: the whole body (1 GiB by default) through TransferManager, from
//   enqueue to its completion, next to `curl -o` (target: within 1.2x).
// - ResumeAfterKill: a child process enqueues the body and is killed (SIGKILL)
//   once its partial file holds half of it (512 MiB), beside 2,000 task records;
//   a new process takes the task up. Timed from the new process's start to the
//   first resumed byte in the partial file ("ours"; "manager" counts from the
//   manager's construction inside it), next to `curl -C -` resuming a copy of
//   the same partial file (target: within 1.5x).
// Median of 5 runs each. ZORVAN_BENCH_TRANSFER_BYTES and
// ZORVAN_BENCH_TRANSFER_RECORDS change the sizes.

#include "app/composition/context/app_context.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/transfer/transfer_connectivity.h"
#include "app/downloads/services/transfer/transfer_manager.h"
#include "app/downloads/services/transfer/transfer_task_store.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "bench/bench_support.h"
#include "tests/support/fake_http_server.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvan;

namespace {

// Two benchmarks time the transfer manager and a curl process against one fake server running on
// its own thread. BM_Download hosts the manager in this process and spins the event loop until a
// final status arrives. BM_ResumeAfterKill launches this same executable with --transfer-child, so
// one process can be killed and a successor can open the same database and partial file. Parent
// and child share the directory named on the command line, the child's output line and the
// monotonic clock. Progress of another process is read from file sizes on disk, which works alike
// for the child and for curl.
const QString kBenchTransferGroup = QStringLiteral("video_downloads");

qint64 benchTransferBytes()
{
    // An unset, unparsable or out-of-int-range variable reads as 0, so it selects the default, as
    // does a negative value: 1 << 30 = 1,073,741,824 bytes.
    const qint64 bytes = qEnvironmentVariableIntValue("ZORVAN_BENCH_TRANSFER_BYTES");
    return bytes > 0 ? bytes : qint64(1) << 30;
}

int benchTransferRecords()
{
    const int records = qEnvironmentVariableIntValue("ZORVAN_BENCH_TRANSFER_RECORDS");
    return records > 0 ? records : 2000;
}

// CLOCK_MONOTONIC is one clock for every process of the machine.
double benchMonotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Each call stats the path afresh. A missing file gives -1, below every real size, so a poller can
// start before the file exists.
qint64 benchFileSize(const QString &path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_size) : -1;
}

// Polls `path` until its size passes `above` (or the process ends); the moment.
double benchWaitForGrowth(const QString &path, qint64 above, QProcess &process)
{
    for (;;) {
        // The comparison is strict: passing the size of a partial file waits for the first byte
        // beyond it, while passing size / 2 - 1 is met at exactly half.
        if (benchFileSize(path) > above)
            return benchMonotonicSeconds();
        if (process.state() == QProcess::NotRunning && !process.waitForFinished(0))
            return -1;
        ::usleep(100);
    }
}

// The answer is constant, so the manager's view of the network does not depend on the machine
// running the benchmark.
class BenchWifi final : public TransferConnectivity
{
public:
    QStringList current() const override { return {connectivity::wifi}; }
};

// The fake server on a thread of its own, answering every GET with the body.
class BenchTransferServer
{
public:
    explicit BenchTransferServer(qint64 size)
    {
        // The anchor moves before the thread starts, and the server is then created by a call
        // running on that thread, which gives its Qt objects the right thread affinity. The
        // blocking call also means m_port is set before the constructor returns, so url() can read
        // it from the caller's thread without a lock.
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
                &m_anchor,
                [this, size] {
                    m_server = new test::FakeHttpServer();
                    // The fixed seed and ETag keep the body and its validator identical from one
                    // request to the next, which resuming a partial file depends on.
                    const test::StreamedBody body{.seed = 77, .size = size, .etag = "\"bench\""};
                    m_server->otherwise([body](const test::RecordedRequest &request) {
                        return test::ScriptedResponse::streamed(request, body);
                    });
                    m_port = m_server->port();
                },
                Qt::BlockingQueuedConnection);
    }
    ~BenchTransferServer()
    {
        // The server has to be deleted on its own thread while that thread's event loop still
        // runs, so this precedes quit(). The wait() then ensures the thread has ended before the
        // members are destroyed.
        QMetaObject::invokeMethod(
                &m_anchor, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path; }

private:
    QObject m_anchor; // lives on the server's thread
    QThread m_thread;
    test::FakeHttpServer *m_server = nullptr;
    quint16 m_port = 0;
};

// The options hold a plain pointer to the connectivity object, so callers declare it before the
// manager. Passing the same directory again gives the same database path, which is how a second
// child finds the first one's tasks.
TransferManagerOptions benchManagerOptions(const QString &dir, TransferConnectivity &connectivity)
{
    TransferManagerOptions options;
    options.databasePath = dir + QStringLiteral("/transfers.sqlite");
    options.applicationSupportPath = dir + QStringLiteral("/support");
    options.connectivity = &connectivity;
    return options;
}

TransferTask benchTask(const QString &url)
{
    TransferTask task = TransferTask::withNewId();
    task.url = url;
    task.filename = QStringLiteral("movie.mkv");
    task.directory = QStringLiteral("downloads");
    task.group = kBenchTransferGroup;
    task.allowPause = true;
    task.metaData = QStringLiteral("server:1");
    return task;
}

// Spins the event loop until `done`.
template <typename Pred>
void benchSpin(Pred done)
{
    // The predicate is tested before any events are processed, so a transfer that has already
    // finished returns at once.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

template <typename T>
T benchRun(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The child process: `--transfer-child <dir> <url>` enqueues the body (an
// empty url takes up what the killed run left) and runs until it completes.
int runTransferChild(const QString &dir, const QString &url)
{
    const double started = benchMonotonicSeconds();
    AppContext context{AppPaths(dir + QStringLiteral("/data"))};
    BenchWifi wifi;
    const double constructing = benchMonotonicSeconds();
    TransferManager manager(benchManagerOptions(dir, wifi), context.credentialVault());
    bool done = false;
    // Callbacks are registered before anything is enqueued or rescheduled, so a final status that
    // arrives early still sets done.
    QCoro::waitFor(manager.registerCallbacks(
            kBenchTransferGroup,
            [&](const TransferStatusUpdate &u) {
                if (isFinalTransferStatus(u.status))
                    done = true;
            },
            [](const TransferProgressUpdate &) {}));
    QCoro::waitFor(manager.configureHoldingQueue({1, 1, 1}));
    QCoro::waitFor(manager.resumeFromBackground());
    if (!url.isEmpty()) {
        if (!QCoro::waitFor(manager.enqueue(benchTask(url))))
            return 2;
        // The parent ends the first child with SIGKILL, which runs no destructors, so preference
        // writes still pending are flushed now. The store pointer may be null if none was opened.
        if (auto store = context.preferences().openedStore())
            QCoro::waitFor(store->flush());
    } else {
        QCoro::waitFor(manager.rescheduleKilledTasks());
    }
    std::printf("started %.6f constructing %.6f\n", started, constructing);
    std::fflush(stdout);
    benchSpin([&] { return done; });
    return 0;
}

QString benchCurl()
{
    return QStandardPaths::findExecutable(QStringLiteral("curl"));
}

// The time covers process start, transfer and exit. The -1 lifts QProcess's default 30-second
// limit, which a large body could exceed.
double benchRunCurl(const QStringList &args)
{
    QProcess curl;
    const double start = benchMonotonicSeconds();
    curl.start(benchCurl(), args);
    curl.waitForFinished(-1);
    return benchMonotonicSeconds() - start;
}

void BM_Download(benchmark::State &state)
{
    if (benchCurl().isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    const qint64 size = benchTransferBytes();
    BenchTransferServer server(size);
    QTemporaryDir data;
    AppContext context{AppPaths(data.path() + QStringLiteral("/data"))};
    BenchWifi wifi;
    bench::SideBySide times("manager", "ms", 1e3);
    for (auto _ : state) {
        // A new directory per iteration gives the manager an empty database and no earlier partial
        // file. The inner scope destroys the manager before curl runs, so the two do not compete.
        QTemporaryDir dir;
        {
            TransferManager manager(benchManagerOptions(dir.path(), wifi), context.credentialVault());
            bool done = false;
            benchRun(manager.registerCallbacks(
                    kBenchTransferGroup,
                    [&](const TransferStatusUpdate &u) { done = done || isFinalTransferStatus(u.status); },
                    [](const TransferProgressUpdate &) {}));
            const double start = benchMonotonicSeconds();
            benchRun(manager.enqueue(benchTask(server.url(QStringLiteral("/movie")))));
            benchSpin([&] { return done; });
            times.ours(benchMonotonicSeconds() - start);
        }
        const QString ours = dir.path() + QStringLiteral("/support/downloads/movie.mkv");
        // A final status can also be a failure, so the file's size decides whether the run counts
        // as complete. The file is then removed so that two full bodies never share the disk.
        if (benchFileSize(ours) != size)
            state.SkipWithError("the transfer did not complete");
        QFile::remove(ours);
        // The manager's transfer has already created this folder, and curl's -o does not create
        // one by itself.
        const QString theirs = dir.path() + QStringLiteral("/support/downloads/curl.bin");
        times.peer(benchRunCurl({QStringLiteral("-s"), QStringLiteral("-o"), theirs, server.url("/movie")}));
        if (benchFileSize(theirs) != size)
            state.SkipWithError("curl did not complete");
        QFile::remove(theirs);
    }
    times.report(state);
}
BENCHMARK(BM_Download)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResumeAfterKill(benchmark::State &state)
{
    if (benchCurl().isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    const qint64 size = benchTransferBytes();
    BenchTransferServer server(size);
    const QString url = server.url(QStringLiteral("/movie?X-Plex-Token=benchtoken"));
    bench::SideBySide times("restart", "ms", 1e3);
    std::vector<double> managerTimes;
    for (auto _ : state) {
        QTemporaryDir dir;
        {
            TransferTaskStore store(dir.path() + QStringLiteral("/transfers.sqlite"));
            // Counting from 1 leaves room for the live transfer: with 2,000 records, 1,999
            // completed ones are inserted here and the child adds the last. The scope closes the
            // store before the child opens the same database.
            for (int i = 1; i < benchTransferRecords(); ++i) {
                StoredTransferTask stored;
                stored.record.task = benchTask(QStringLiteral("enc:v1:old"));
                stored.record.task.filename = QStringLiteral("old%1.mkv").arg(i);
                stored.record.status = TransferTaskStatus::complete;
                stored.record.progress = 1.0;
                store.insert(stored);
            }
        }
        const QString part = dir.path() + QStringLiteral("/support/downloads/movie.mkv.part");
        QProcess first;
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--transfer-child"), dir.path(), url});
        // With the default size, half is 536,870,912, so the wait ends once the file holds at
        // least that many bytes.
        benchWaitForGrowth(part, size / 2 - 1, first);
        ::kill(pid_t(first.processId()), SIGKILL);
        first.waitForFinished(-1);
        // The size is read after the child has exited, when the file can no longer grow. It is the
        // threshold for both contenders, and the copy gives curl the same starting point.
        const qint64 kept = benchFileSize(part);
        const QString curlPart = dir.path() + QStringLiteral("/support/downloads/curl.part");
        QFile::copy(part, curlPart);

        QProcess second;
        const double start = benchMonotonicSeconds();
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--transfer-child"), dir.path(), QString()});
        const double firstByte = benchWaitForGrowth(part, kept, second);
        // The child runs until its whole transfer ends, so it is gone before curl starts and takes
        // none of the server's bandwidth.
        second.waitForFinished(-1);
        double constructing = 0;
        // The child's log may come first on its output.
        const QByteArray output = second.readAllStandardOutput();
        const qsizetype marker = output.indexOf("started ");
        if (marker >= 0)
            std::sscanf(output.constData() + marker, "started %*f constructing %lf", &constructing);
        if (firstByte < 0)
            state.SkipWithError("the restarted transfer did not resume");
        times.ours(firstByte - start);
        // The subtraction spans two processes and is valid because both read the same monotonic
        // clock. It leaves out process launch and application context setup, which the "ours" time
        // includes.
        managerTimes.push_back((firstByte - constructing) * 1e3);

        QProcess curl;
        const double curlStart = benchMonotonicSeconds();
        curl.start(
                benchCurl(),
                {QStringLiteral("-s"), QStringLiteral("-C"), QStringLiteral("-"), QStringLiteral("-o"), curlPart, url});
        const double curlFirstByte = benchWaitForGrowth(curlPart, kept, curl);
        curl.waitForFinished(-1);
        if (curlFirstByte < 0 || benchFileSize(curlPart) != size)
            state.SkipWithError("curl did not resume");
        times.peer(curlFirstByte - curlStart);
    }
    times.report(state);
    state.counters["manager_p50_ms"] = bench::percentile(managerTimes, 0.5);
}
BENCHMARK(BM_ResumeAfterKill)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The child mode is recognised before the benchmark library sees the arguments. An empty url
    // is still passed as an argument, so argc is 4 for a resuming child too.
    if (argc == 4 && qstrcmp(argv[1], "--transfer-child") == 0) {
        QCoreApplication app(argc, argv);
        QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.debug=false\nzorvan.*.info=false"));
        return runTransferChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    return zorvan::bench::runQuietQtBenchmarks(argc, argv);
}
