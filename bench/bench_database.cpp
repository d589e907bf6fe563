// The application database through its worker thread against the raw sqlite3
// C API running the same statements with the same pragmas on the calling thread.
//
//   ApiCachePut / ApiCacheGet    ApiCache::put/get of 10 KB, 100 KB and 1 MB
//                                responses, JSON encoding and decoding included on
//                                both sides (the 1 MB ones are encoded and decoded
//                                on the worker)
//   CacheRowPut / CacheRowGet    the same rows as pre-encoded text through the
//                                typed layer (no JSON on either side)
//   ProgressUpsert               upsertProgressAction: one transaction with a
//                                select and an update of the queued position
//   *Spaced                      one job after 5 ms of idle event loop, the way
//                                a UI thread asks: arg pin 1 keeps the caller and
//                                the worker on the caller's CPU. Counters p50_us
//                                and p90_us are the per-job median and 90th
//                                percentile; the time column is their mean.
//   PlainThreadSpaced            the yardstick of a hand-over: a bare thread
//                                woken by a condition variable, the caller
//                                blocked on another until the job is done
//   EmptyJobBesidePlainThread    both of the above in turn, each after its own
//                                idle wait, with their medians side by side

#include "app/database/app_database.h"
#include "app/services/servers/api_cache.h"
#include "app/utils/clock.h"
#include "bench/bench_support.h"
#include "tests/support/coro.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>

using namespace zorvan;

namespace {

// Times the same database work by two routes: as jobs on AppDatabase's worker thread, awaited in
// coroutines that test::runTask drives, and as prepared statements stepped on RawDb by the calling
// thread. makeResponse supplies the payload for both sides of the cache benchmarks, and fixed keys
// make repeated puts hit one row. The plain benchmarks are timed by the library around their loop.
// The spaced ones sleep before a job, time the job alone and hand that time to the library, most
// of them through runSpaced and Samples. main must set g_dir before a benchmark asks freshFile for
// a database.
QTemporaryDir *g_dir = nullptr;
// Not reset between benchmarks. The library may call a benchmark function several times while it
// looks for an iteration count, and the growing number gives every such call an empty database of
// its own.
int g_files = 0;

// Needs g_dir to be set. The first call gives bench-1.db. The files stay until the temporary
// directory is destroyed at the end of main.
QString freshFile()
{
    return g_dir->path() + QStringLiteral("/bench-%1.db").arg(++g_files);
}

// A response of about `bytes` bytes shaped like a metadata listing.
Json makeResponse(int64_t bytes)
{
    // Adds items until their own encoded sizes reach `bytes`. The envelope and the commas are not
    // counted and the last item may overshoot, so the encoded result is somewhat larger than
    // asked. With `bytes` at 0 the list is empty.
    Json items = Json::array();
    Json response = {{"MediaContainer", {{"size", 0}, {"Metadata", nullptr}}}};
    int64_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        // The numbers vary with i so that items differ, and the summary letter wraps after z: i =
        // 27 gives 27 % 26 = 1, a run of 120 times 'b'.
        Json item = {{"ratingKey", std::to_string(1000 + i)},
                     {"title", "Episode title number " + std::to_string(i)},
                     {"summary", std::string(120, char('a' + i % 26))},
                     {"index", i},
                     {"duration", 1'420'000 + i},
                     {"rating", 7.5},
                     {"Media", {{{"id", i}, {"videoResolution", "1080"}, {"container", "mkv"}}}}};
        size += int64_t(item.dump().size());
        items.push_back(std::move(item));
    }
    // The count has to be taken before the next line moves the items away.
    response["MediaContainer"]["size"] = items.size();
    response["MediaContainer"]["Metadata"] = std::move(items);
    return response;
}

// Adds only a public constructor to ApiCache, so that a benchmark can build a cache directly on
// its own database.
class TestCache : public ApiCache
{
public:
    explicit TestCache(std::shared_ptr<AppDatabase> db) : ApiCache(std::move(db)) {}
};

// A raw connection with the database's pragmas, tables and indexes.
class RawDb
{
public:
    RawDb()
    {
        sqlite3_open_v2(freshFile().toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // WAL mode is stored in the database file, while the two settings after it belong to this
        // connection. With WAL and synchronous=NORMAL a commit does not wait for a disk sync, so
        // the write benchmarks mostly time statement work.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys = ON");
        // The whole schema, indexes included, as the database creates it.
        for (const db::SchemaEntity &entity : db::schema::allSchemaEntities())
            exec(db::schema::createSql(entity).c_str());
    }
    ~RawDb()
    {
        // Statements go before the connection: sqlite3_close refuses with SQLITE_BUSY while one is
        // still unfinalized, and the connection would stay open.
        for (sqlite3_stmt *s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // The returned statement belongs to this object: callers reset it but must not finalize it,
    // and it is valid as long as the RawDb lives. SQLITE_PREPARE_PERSISTENT tells SQLite that it
    // will be kept and reused. The SQL text is needed only during the call, so a temporary string
    // will do.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        m_statements.push_back(s);
        return s;
    }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

// Binds without copying: SQLITE_STATIC makes SQLite read the caller's buffer when the statement is
// stepped. The string must therefore stay alive and unchanged until the step is over, and be bound
// again before the next step if it has gone. Parameter numbers start at 1.
void bindText(sqlite3_stmt *s, int i, const std::string &text)
{
    sqlite3_bind_text64(s, i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// The first put of a key inserts; later ones take the conflict branch and overwrite data and
// cached_at. As the put benchmarks repeat one key, all but their first iteration measure an
// overwrite.
const char *const kPut = "INSERT INTO \"api_cache\" (\"cache_key\", \"data\", \"cached_at\") VALUES (?, ?, ?) "
                         "ON CONFLICT (\"cache_key\") DO UPDATE SET \"data\" = excluded.\"data\", "
                         "\"cached_at\" = excluded.\"cached_at\"";
const char *const kGet = "SELECT data FROM api_cache WHERE cache_key = ?";

// A temporary passed as `data` is good enough here, since it lives until this call has stepped and
// reset the statement. No transaction is open, so the step commits by itself. The reset makes the
// statement ready for the next call.
void rawPut(sqlite3_stmt *put, const std::string &key, const std::string &data)
{
    bindText(put, 1, key);
    bindText(put, 2, data);
    sqlite3_bind_int64(put, 3, QDateTime::currentSecsSinceEpoch());
    sqlite3_step(put);
    sqlite3_reset(put);
}

// The API cache's write through the typed layer, with the text already encoded.
void layerPut(db::Connection &c, std::string data)
{
    // The fixed key is the one the raw put benchmarks use, and the conflict mode matches kPut, so
    // both sides write the same row. `data` comes by value: a caller that keeps its text pays for
    // one copy per call.
    db::ColumnMap columns(db::ApiCacheData::table());
    columns.set("cache_key", std::string("s1:/library/metadata/1"));
    columns.set("data", std::move(data));
    columns.set("cached_at", qint64(QDateTime::currentSecsSinceEpoch()));
    db::insertColumns(c, columns, {.mode = db::InsertMode::onConflictUpdate});
}

// --- API cache, JSON included ---

void ApiCachePut_Worker(benchmark::State &state)
{
    auto db = std::make_shared<AppDatabase>(freshFile());
    TestCache cache(db);
    const Json response = makeResponse(state.range(0));
    // One coroutine holds the whole loop, so starting and ending runTask is not paid per
    // iteration. The lambda object is a temporary that lives until runTask returns, which keeps
    // its reference captures usable across the awaits.
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state) {
            Json data = response; // the caller hands its response over
            co_await cache.put(QStringLiteral("s1"), QStringLiteral("/library/metadata/1"), std::move(data));
        }
    }());
}

void ApiCachePut_Raw(benchmark::State &state)
{
    RawDb raw;
    sqlite3_stmt *put = raw.prepare(kPut);
    const Json response = makeResponse(state.range(0));
    const std::string key = "s1:/library/metadata/1";
    for (auto _ : state) {
        // Copied inside the timed loop because the worker variant must also copy before it can
        // move the response away.
        Json data = response;
        rawPut(put, key, data.dump());
    }
}

void ApiCacheGet_Worker(benchmark::State &state)
{
    auto db = std::make_shared<AppDatabase>(freshFile());
    TestCache cache(db);
    // Stores the row before the timed loop, so the gets find it and the work of the first job
    // stays out of the figures.
    test::runTask(cache.put(QStringLiteral("s1"), QStringLiteral("/m"), makeResponse(state.range(0))));
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state) {
            auto object = co_await cache.get(QStringLiteral("s1"), QStringLiteral("/m"));
            // Keeps the compiler from dropping a result that nothing else reads.
            benchmark::DoNotOptimize(object);
        }
    }());
}

// Reads the row of a response of state.range(0) bytes; `decode` parses it too.
void rawGet(benchmark::State &state, bool decode)
{
    RawDb raw;
    sqlite3_stmt *put = raw.prepare(kPut);
    sqlite3_stmt *get = raw.prepare(kGet);
    const std::string key = "s1:/m";
    rawPut(put, key, makeResponse(state.range(0)).dump());
    for (auto _ : state) {
        bindText(get, 1, key);
        sqlite3_step(get);
        // The text is fetched before its length, so that the byte count describes this UTF-8 form.
        // The pointer is valid only until the statement is reset or stepped again, so parsing or
        // copying must come before the sqlite3_reset below.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(get, 0));
        const size_t size = size_t(sqlite3_column_bytes(get, 0));
        if (decode) {
            Json object = Json::parse(text, text + size);
            benchmark::DoNotOptimize(object);
        } else {
            // An owned copy, to match the std::string that CacheRowGet_Worker brings back from its
            // job.
            std::string data(text, size);
            benchmark::DoNotOptimize(data);
        }
        sqlite3_reset(get);
    }
}

void ApiCacheGet_Raw(benchmark::State &state)
{
    rawGet(state, true);
}

// --- the same rows without JSON: the layer and the worker alone ---

void CacheRowPut_Worker(benchmark::State &state)
{
    auto db = std::make_shared<AppDatabase>(freshFile());
    // Encoded once before the loop, which leaves JSON out of the timing.
    const std::string data = makeResponse(state.range(0)).dump();
    test::runTask([&]() -> QCoro::Task<void> {
        auto job = [&](db::Connection &c) { layerPut(c, data); };
        for (auto _ : state)
            co_await db->run(job);
    }());
}

// Stands between the worker and raw variants: it runs layerPut on the calling thread. Its gap to
// CacheRowPut_Worker is the hand-over, and its gap to CacheRowPut_Raw is the typed layer.
void CacheRowPut_Layer(benchmark::State &state)
{
    const QString file = freshFile();
    {
        // The inner scope closes this database before the direct connection below opens the same
        // file.
        AppDatabase db(file); // creates the schema
        test::runTask(db.run([](db::Connection &) {}));
    }
    db::Connection c(file);
    // This connection is opened without AppDatabase, so the settings have to be applied by hand
    // before timing starts.
    db::applyConnectionSettings(c);
    const std::string data = makeResponse(state.range(0)).dump();
    for (auto _ : state)
        layerPut(c, data);
}

void CacheRowPut_Raw(benchmark::State &state)
{
    RawDb raw;
    sqlite3_stmt *put = raw.prepare(kPut);
    const std::string data = makeResponse(state.range(0)).dump();
    for (auto _ : state) {
        // Built in the loop because layerPut also builds its key string on each call.
        const std::string key = "s1:/library/metadata/1";
        rawPut(put, key, data);
    }
}

void CacheRowGet_Worker(benchmark::State &state)
{
    auto db = std::make_shared<AppDatabase>(freshFile());
    test::runTask(db->run([&](db::Connection &c) {
        c.execute(kPut, {std::string("s1:/m"), makeResponse(state.range(0)).dump(), qint64(0)});
    }));
    // Made once, outside the job, and it outlives the jobs that bind it by reference.
    const db::SqlValue key = std::string("s1:/m");
    test::runTask([&]() -> QCoro::Task<void> {
        auto job = [&](db::Connection &c) {
            db::Statement s = c.prepare(kGet);
            s.bindRef(1, key);
            s.step();
            // The statement ends with the job, so the text is copied into a string that can travel
            // back to the caller's thread.
            return std::string(s.textView(0));
        };
        for (auto _ : state) {
            std::string data = co_await db->run(job);
            benchmark::DoNotOptimize(data);
        }
    }());
}

void CacheRowGet_Raw(benchmark::State &state)
{
    rawGet(state, false);
}

// --- the hand-over alone ---

void EmptyJob_Worker(benchmark::State &state)
{
    // Without SQL in the job, what remains is the cost of queueing it and resuming the caller. The
    // jobs follow each other directly, unlike in EmptyJobSpaced_Worker, where both threads have
    // been idle first.
    auto db = std::make_shared<AppDatabase>(freshFile());
    test::runTask([&]() -> QCoro::Task<void> {
        auto job = [](db::Connection &) {};
        for (auto _ : state)
            co_await db->run(job);
    }());
}

// --- jobs from an idle caller ---

constexpr qint64 kIdleMs = 5;

// Keeps the calling thread, and the threads it starts meanwhile, on the CPU it
// runs on now.
class CpuPin
{
public:
    // Threads inherit the affinity of the thread that starts them, so a pin must be constructed
    // before the database or worker whose thread it should cover. With `pin` false, or when the
    // current mask cannot be read, nothing changes and the destructor does nothing.
    explicit CpuPin(bool pin)
    {
        if (!pin || sched_getaffinity(0, sizeof(m_saved), &m_saved) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        m_pinned = sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    ~CpuPin()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof(m_saved), &m_saved);
    }
    // A copy would restore the saved mask a second time, perhaps while another pin is in force.
    CpuPin(const CpuPin &) = delete;
    CpuPin &operator=(const CpuPin &) = delete;

private:
    // Holds a mask to restore only when m_pinned is true.
    cpu_set_t m_saved{};
    bool m_pinned = false;
};

class Samples
{
public:
    void add(double seconds) { m_seconds.push_back(seconds); }
    void report(benchmark::State &state)
    {
        // Without samples the indexing below would read past the end of an empty vector.
        if (m_seconds.empty())
            return;
        std::sort(m_seconds.begin(), m_seconds.end());
        // With 400 samples these are the sorted elements 200 and 360. An even count takes the
        // upper of the two middle values rather than their mean, and a single sample serves as
        // both figures.
        state.counters["p50_us"] = m_seconds[m_seconds.size() / 2] * 1e6;
        state.counters["p90_us"] = m_seconds[m_seconds.size() * 9 / 10] * 1e6;
    }

private:
    std::vector<double> m_seconds;
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `job` once per iteration after kIdleMs of idle event loop and times it alone.
void runSpaced(benchmark::State &state, const std::function<QCoro::Task<void>()> &job)
{
    Samples samples;
    test::runTask([&]() -> QCoro::Task<void> {
        // The sleep lies inside the library's loop but before `start`, so only SetIterationTime
        // leaves it out. A benchmark that uses this helper must therefore be registered with
        // UseManualTime, or some 5 ms of idling would be added to each result.
        for (auto _ : state) {
            co_await sleepFor(kIdleMs);
            const auto start = Clock::now();
            co_await job();
            const double seconds = secondsSince(start);
            state.SetIterationTime(seconds);
            samples.add(seconds);
        }
    }());
    samples.report(state);
}

// The same for work done on the calling thread.
void runSpacedInline(benchmark::State &state, const std::function<void()> &work)
{
    // The wrapper does not suspend, so the work runs to its end on the calling thread and blocks
    // the event loop meanwhile. Going through runSpaced gives it the same idle wait and clock
    // readings as the worker's jobs.
    runSpaced(state, [&]() -> QCoro::Task<void> {
        work();
        co_return;
    });
}

void EmptyJobSpaced_Worker(benchmark::State &state)
{
    CpuPin pin(state.range(0) == 1);
    auto db = std::make_shared<AppDatabase>(freshFile());
    test::runTask(db->run([](db::Connection &) {})); // opened
    runSpaced(state, [&]() -> QCoro::Task<void> {
        // A local of the coroutine, so it lives in the coroutine's frame until the awaited run has
        // finished.
        const auto emptyJob = [](db::Connection &) {};
        co_await db->run(emptyJob);
    });
}

// A bare worker thread: the job goes in under a lock and a condition variable
// wakes the thread; the caller sleeps on a second one until the job is done.
class PlainWorker
{
public:
    PlainWorker() : m_thread([this] { loop(); }) {}
    ~PlainWorker()
    {
        {
            // Setting the flag under the lock keeps the wake-up from falling between the thread's
            // check of its condition and its wait. The join must end before the mutex and
            // condition variables are destroyed.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // For one caller at a time, as there is a single job slot and a single done flag. The job must
    // not be empty: loop() takes an empty function for no work, and the caller would wait forever.
    void runAndWait(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        m_job = std::move(job);
        m_done = false;
        m_wake.notify_one();
        // Waiting releases the mutex, which is what lets the woken thread take the job. The
        // condition also covers a spurious wake-up.
        m_finished.wait(lock, [this] { return m_done; });
    }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The condition is checked before sleeping, so a job posted before the thread first
            // gets here is not missed. If a stop and a job are both pending, the job runs first
            // and the next pass returns.
            m_wake.wait(lock, [this] { return m_stopping || m_job; });
            if (!m_job)
                return;
            auto job = std::move(m_job);
            // A moved-from std::function may still hold something, so it is cleared; otherwise the
            // wait above could see the same job again.
            m_job = nullptr;
            // The job runs without the lock, which is taken again before m_done changes so that
            // the waiting caller sees the flag properly.
            lock.unlock();
            job();
            lock.lock();
            m_done = true;
            m_finished.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::function<void()> m_job;
    bool m_done = false;
    bool m_stopping = false;
    // Declared last because members are initialised in this order: the thread enters loop() at
    // once and uses the mutex, the condition variables and the flags.
    std::thread m_thread;
};

void PlainThreadSpaced(benchmark::State &state)
{
    CpuPin pin(state.range(0) == 1);
    PlainWorker worker;
    runSpacedInline(state, [&] { worker.runAndWait([] {}); });
}

void EmptyJobBesidePlainThread(benchmark::State &state)
{
    CpuPin pin(state.range(0) == 1);
    auto db = std::make_shared<AppDatabase>(freshFile());
    test::runTask(db->run([](db::Connection &) {})); // opened
    PlainWorker worker;
    zorvan::bench::SideBySide times("worker", "us", 1e6);
    test::runTask([&]() -> QCoro::Task<void> {
        const auto emptyJob = [](db::Connection &) {};
        // Taking both measurements in each pass exposes them to the same drift in machine load and
        // clock speed.
        for (auto _ : state) {
            co_await sleepFor(kIdleMs);
            auto start = Clock::now();
            co_await db->run(emptyJob);
            const double seconds = secondsSince(start);
            times.ours(seconds);
            // Only the database job feeds the time column; the plain thread's figure appears
            // through `times` alone.
            state.SetIterationTime(seconds);
            co_await sleepFor(kIdleMs);
            start = Clock::now();
            worker.runAndWait([] {});
            times.peer(secondsSince(start));
        }
    }());
    times.report(state);
}

void ApiCacheGetSpaced_Worker(benchmark::State &state)
{
    // The pin is the second argument here because the first is the response size; the empty-job
    // benchmarks have it as their first.
    CpuPin pin(state.range(1) == 1);
    auto db = std::make_shared<AppDatabase>(freshFile());
    TestCache cache(db);
    test::runTask(cache.put(QStringLiteral("s1"), QStringLiteral("/m"), makeResponse(state.range(0))));
    runSpaced(state, [&]() -> QCoro::Task<void> {
        auto object = co_await cache.get(QStringLiteral("s1"), QStringLiteral("/m"));
        benchmark::DoNotOptimize(object);
    });
}

void ApiCacheGetSpaced_Raw(benchmark::State &state)
{
    CpuPin pin(state.range(1) == 1);
    RawDb raw;
    sqlite3_stmt *put = raw.prepare(kPut);
    sqlite3_stmt *get = raw.prepare(kGet);
    const std::string key = "s1:/m";
    rawPut(put, key, makeResponse(state.range(0)).dump());
    // The same read as in rawGet with decoding: the parse has to finish before the reset makes the
    // text pointer invalid.
    runSpacedInline(state, [&] {
        bindText(get, 1, key);
        sqlite3_step(get);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(get, 0));
        Json object = Json::parse(text, text + sqlite3_column_bytes(get, 0));
        benchmark::DoNotOptimize(object);
        sqlite3_reset(get);
    });
}

void ApiCachePutSpaced_Worker(benchmark::State &state)
{
    CpuPin pin(state.range(1) == 1);
    auto db = std::make_shared<AppDatabase>(freshFile());
    TestCache cache(db);
    // No row is stored beforehand here, so an empty job keeps the database's first-use work out of
    // the first timed put.
    test::runTask(db->run([](db::Connection &) {}));
    const Json response = makeResponse(state.range(0));
    runSpaced(state, [&]() -> QCoro::Task<void> {
        Json data = response;
        co_await cache.put(QStringLiteral("s1"), QStringLiteral("/library/metadata/1"), std::move(data));
    });
}

void ApiCachePutSpaced_Raw(benchmark::State &state)
{
    CpuPin pin(state.range(1) == 1);
    RawDb raw;
    sqlite3_stmt *put = raw.prepare(kPut);
    const Json response = makeResponse(state.range(0));
    const std::string key = "s1:/library/metadata/1";
    runSpacedInline(state, [&] {
        Json data = response;
        rawPut(put, key, data.dump());
    });
}

// --- offline progress upsert transaction ---

void ProgressUpsert_Worker(benchmark::State &state)
{
    auto db = std::make_shared<AppDatabase>(freshFile());
    qint64 offset = 0;
    test::runTask([&]() -> QCoro::Task<void> {
        // The item stays the same, so the first iteration adds the queued position and the
        // following ones update it, with a new offset each time.
        const WatchActionItem item{.serverId = ServerId(QStringLiteral("s1")),
                                   .ratingKey = QStringLiteral("42"),
                                   .profileId = QStringLiteral("p1")};
        for (auto _ : state) {
            const WatchProgress progress{.viewOffsetMs = ++offset, .durationMs = 1'000'000};
            auto written = co_await db->upsertProgressAction(item, progress);
            benchmark::DoNotOptimize(written);
        }
    }());
}

void ProgressUpsert_Raw(benchmark::State &state)
{
    RawDb raw;
    // IMMEDIATE takes the write lock at the start, so the transaction need not upgrade from
    // reading to writing between the select and the write.
    sqlite3_stmt *begin = raw.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt *commit = raw.prepare("COMMIT");
    // The scope is tested with IS NULL because an equals sign does not match NULL in SQL. The rows
    // come in ascending id order, so the first one read is the oldest.
    sqlite3_stmt *select = raw.prepare(
            ("SELECT " + db::OfflineWatchProgressItem::table().selectList()
             + " FROM \"offline_watch_progress\" WHERE global_key = ? AND profile_id = ? AND client_scope_id IS NULL "
               "AND action_type = ? ORDER BY id ASC")
                    .c_str());
    sqlite3_stmt *insert = raw.prepare(
            "INSERT INTO \"offline_watch_progress\" (\"profile_id\", \"server_id\", \"client_scope_id\", "
            "\"rating_key\", "
            "\"global_key\", \"action_type\", \"view_offset\", \"duration\", \"should_mark_watched\", \"created_at\", "
            "\"updated_at\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *update = raw.prepare(
            "UPDATE \"offline_watch_progress\" SET \"profile_id\" = ?, \"client_scope_id\" = ?, \"view_offset\" = ?, "
            "\"duration\" = ?, \"should_mark_watched\" = ?, \"updated_at\" = ?, \"sync_attempts\" = ?, "
            "\"last_error\" = ? WHERE id = ?");
    // Named strings that outlive the loop, since bindText keeps pointers to them. The key is the
    // server and the item joined by a colon.
    const std::string key = "s1:42", profile = "p1", progress = "progress", server = "s1", item = "42";
    qint64 offset = 0;
    for (auto _ : state) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        ++offset;
        sqlite3_step(begin);
        sqlite3_reset(begin);
        bindText(select, 1, key);
        bindText(select, 2, profile);
        bindText(select, 3, progress);
        qint64 id = 0, updatedAt = 0;
        std::string scratch;
        bool found = false;
        // Steps through all matching rows but keeps the id and time of the first. Columns 0 and 11
        // and the bound of 14 rest on the column order of selectList(), so they must change
        // together with the table.
        while (sqlite3_step(select) == SQLITE_ROW) {
            if (!found) {
                id = sqlite3_column_int64(select, 0);
                updatedAt = sqlite3_column_int64(select, 11);
                found = true;
            }
            for (int c = 0; c < 14; ++c) // read the whole row, as the layer does
                if (sqlite3_column_type(select, c) == SQLITE_TEXT)
                    scratch.assign(reinterpret_cast<const char *>(sqlite3_column_text(select, c)));
        }
        // Ends the read before the same table is written and the transaction committed.
        sqlite3_reset(select);
        // True in the first iteration, when the table is empty; later iterations find that row and
        // take the update branch.
        if (!found) {
            bindText(insert, 1, profile);
            bindText(insert, 2, server);
            sqlite3_bind_null(insert, 3);
            bindText(insert, 4, item);
            bindText(insert, 5, key);
            bindText(insert, 6, progress);
            sqlite3_bind_int64(insert, 7, offset);
            sqlite3_bind_int64(insert, 8, 1'000'000);
            sqlite3_bind_int64(insert, 9, 0);
            sqlite3_bind_int64(insert, 10, now);
            sqlite3_bind_int64(insert, 11, now);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        } else {
            bindText(update, 1, profile);
            sqlite3_bind_null(update, 2);
            sqlite3_bind_int64(update, 3, offset);
            sqlite3_bind_int64(update, 4, 1'000'000);
            sqlite3_bind_int64(update, 5, 0);
            // Makes the time grow with every update, even within one millisecond: a stored 1000
            // with now at 1000 gives 1001, while now at 1005 gives 1005.
            sqlite3_bind_int64(update, 6, std::max(updatedAt + 1, now));
            sqlite3_bind_int64(update, 7, 0);
            sqlite3_bind_null(update, 8);
            sqlite3_bind_int64(update, 9, id);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
}

} // namespace

// The sizes are 10,240, 102,400 and 1,048,576 bytes. Wall-clock time is needed because the
// worker's share runs on another thread, which the caller's CPU time would miss.
BENCHMARK(ApiCachePut_Worker)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(ApiCachePut_Raw)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(ApiCacheGet_Worker)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(ApiCacheGet_Raw)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(CacheRowPut_Worker)->Arg(10 << 10)->Arg(100 << 10)->UseRealTime();
BENCHMARK(CacheRowPut_Layer)->Arg(10 << 10)->Arg(100 << 10)->UseRealTime();
BENCHMARK(CacheRowPut_Raw)->Arg(10 << 10)->Arg(100 << 10)->UseRealTime();
BENCHMARK(CacheRowGet_Worker)->Arg(10 << 10)->Arg(100 << 10)->UseRealTime();
BENCHMARK(CacheRowGet_Raw)->Arg(10 << 10)->Arg(100 << 10)->UseRealTime();
BENCHMARK(EmptyJob_Worker)->UseRealTime();
BENCHMARK(ProgressUpsert_Worker)->UseRealTime();
BENCHMARK(ProgressUpsert_Raw)->UseRealTime();
// The count is fixed because the library would otherwise choose it from the manual time alone: at
// 50 us a job, half a second of measured time means 10,000 iterations and 50 s of sleeping. With
// 400 the idle waits take about 2 s.
BENCHMARK(EmptyJobSpaced_Worker)->ArgName("pin")->Arg(0)->Arg(1)->UseManualTime()->Iterations(400);
BENCHMARK(PlainThreadSpaced)->ArgName("pin")->Arg(0)->Arg(1)->UseManualTime()->Iterations(400);
// Two idle waits per iteration make this about 4 s for each pin value.
BENCHMARK(EmptyJobBesidePlainThread)->ArgName("pin")->Arg(0)->Arg(1)->UseManualTime()->Iterations(400);
// The product gives two runs, 10,240 bytes without and with the pin.
BENCHMARK(ApiCacheGetSpaced_Worker)
        ->ArgNames({"bytes", "pin"})
        ->ArgsProduct({{10 << 10}, {0, 1}})
        ->UseManualTime()
        ->Iterations(400);
BENCHMARK(ApiCacheGetSpaced_Raw)
        ->ArgNames({"bytes", "pin"})
        ->ArgsProduct({{10 << 10}, {0, 1}})
        ->UseManualTime()
        ->Iterations(400);
BENCHMARK(ApiCachePutSpaced_Worker)
        ->ArgNames({"bytes", "pin"})
        ->ArgsProduct({{10 << 10}, {0, 1}})
        ->UseManualTime()
        ->Iterations(400);
BENCHMARK(ApiCachePutSpaced_Raw)
        ->ArgNames({"bytes", "pin"})
        ->ArgsProduct({{10 << 10}, {0, 1}})
        ->UseManualTime()
        ->Iterations(400);

int main(int argc, char **argv)
{
    // glibc adapts its trim and mmap thresholds to the largest block freed so
    // far, so a benchmark would run against an allocator shaped by the ones
    // before it. Fixed thresholds give each side of a pair the same allocator.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    // At 64 MiB, freed memory at the top of the heap is mostly kept for reuse. The 8 MiB mmap
    // threshold above keeps the buffers of the 1 MB responses on the heap too, rather than in
    // mappings made and dropped per allocation.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Must exist before the benchmarks run, since their coroutines and sleeps depend on Qt's event
    // loop.
    QCoreApplication app(argc, argv);
    // Outlives the benchmarks, whose databases are local to their functions and closed by the time
    // the directory is removed on return.
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
