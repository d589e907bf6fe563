// Finding a cached Jellyfin item among 100,000 api_cache rows against the raw
// sqlite3 C API looking the same row up by its primary key.
//
//   FindItem_Resolver/scoped:1   JellyfinCacheResolver::findItem with the
//                                client's scope "<machine>/<user>": the user's
//                                row and the bare row of that user are asked
//                                by key, the found key parsed and checked
//   FindItem_Resolver/scoped:0   the same with the bare machine id, which
//                                reaches every user's rows of the item
//   FindItem_Raw                 SELECT ... WHERE cache_key = ? on the calling
//                                thread, the row's text copied out
//   ApiCacheGet                  ApiCache::get of the same row by its exact key
//                                through the worker: the cache's own lookup
//   WorkerRoundTrip              an empty job through the database's worker:
//                                the hand-over every database call pays
//
// The rows: 50 users of one server with 1,000 bare and 1,000 user-scoped
// item rows each, the server the bench asks about.

#include "app/database/app_database.h"
#include "app/services/jellyfin/jellyfin_cache_resolver.h"
#include "app/services/servers/api_cache.h"
#include "tests/support/coro.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

using namespace zorvan;

namespace {

constexpr int kUsers = 50;
constexpr int kItemsPerUser = 1000;

QTemporaryDir *g_dir = nullptr;
QString g_file;

std::string key(int user, int item, bool scoped)
{
    const std::string u = "user" + std::to_string(user);
    return std::string("machine") + (scoped ? "/" + u : "") + ":/Users/" + u + "/Items/item" + std::to_string(item);
}

// One database file with the rows, made once through the application's own schema.
const QString &populated()
{
    if (!g_file.isEmpty())
        return g_file;
    g_file = g_dir->path() + QStringLiteral("/jellyfin-cache.db");
    auto database = std::make_shared<AppDatabase>(g_file);
    auto fill = [](db::Connection &c) {
        c.transaction([&] {
            db::Statement insert = c.prepare("INSERT INTO api_cache (cache_key, data, cached_at) VALUES (?, ?, 0)");
            const std::string data = R"({"Id":"x","Name":"An item","Type":"Movie","UserData":{"Played":false}})";
            for (int user = 0; user < kUsers; ++user) {
                for (int item = 0; item < kItemsPerUser; ++item) {
                    for (bool scoped : {false, true}) {
                        insert.bindAll({key(user, item, scoped), data});
                        insert.run();
                        insert.reset();
                    }
                }
            }
        });
    };
    test::runTask(database->run(fill));
    test::runTask(database->close());
    return g_file;
}

void FindItem_Resolver(benchmark::State &state)
{
    const bool scoped = state.range(0) != 0;
    auto database = std::make_shared<AppDatabase>(populated());
    const JellyfinCacheResolver resolver(database);
    const QString serverId = scoped ? QStringLiteral("machine/user17") : QStringLiteral("machine");
    int item = 0;
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state) {
            const QString itemId = QStringLiteral("item") + QString::number(item++ % kItemsPerUser);
            auto found = co_await resolver.findItem(serverId, itemId);
            if (!found)
                state.SkipWithError("row not found");
            benchmark::DoNotOptimize(found);
        }
    }());
    test::runTask(database->close());
}

void FindItem_Raw(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(populated().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *get = nullptr;
    sqlite3_prepare_v3(db, "SELECT cache_key, data, cached_at, pinned FROM api_cache WHERE cache_key = ?", -1,
                       SQLITE_PREPARE_PERSISTENT, &get, nullptr);
    int item = 0;
    for (auto _ : state) {
        const std::string k = key(17, item++ % kItemsPerUser, true);
        sqlite3_bind_text64(get, 1, k.data(), k.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (sqlite3_step(get) != SQLITE_ROW)
            state.SkipWithError("row not found");
        std::string data(reinterpret_cast<const char *>(sqlite3_column_text(get, 1)),
                         size_t(sqlite3_column_bytes(get, 1)));
        benchmark::DoNotOptimize(data);
        sqlite3_reset(get);
    }
    sqlite3_finalize(get);
    sqlite3_close(db);
}

class PlainCache : public ApiCache
{
public:
    explicit PlainCache(std::shared_ptr<AppDatabase> db) : ApiCache(std::move(db)) {}
};

void ApiCacheGet(benchmark::State &state)
{
    auto database = std::make_shared<AppDatabase>(populated());
    PlainCache cache(database);
    const QString scope = QStringLiteral("machine/user17");
    int item = 0;
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state) {
            const QString path = QStringLiteral("/Users/user17/Items/item") + QString::number(item++ % kItemsPerUser);
            auto found = co_await cache.get(scope, path);
            if (!found)
                state.SkipWithError("row not found");
            benchmark::DoNotOptimize(found);
        }
    }());
    test::runTask(database->close());
}

void WorkerRoundTrip(benchmark::State &state)
{
    auto database = std::make_shared<AppDatabase>(populated());
    test::runTask([&]() -> QCoro::Task<void> {
        auto job = [](db::Connection &) { return 0; };
        for (auto _ : state)
            benchmark::DoNotOptimize(co_await database->run(job));
    }());
    test::runTask(database->close());
}

} // namespace

BENCHMARK(WorkerRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(ApiCacheGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindItem_Resolver)->ArgName("scoped")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindItem_Raw)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
