// The identity records: reading the stored connections and checking a PIN.
//
//   ConnectionList_Registry  ConnectionRegistry::list() of 500 Jellyfin
//                            connections: the select through the worker, each
//                            row's config parsed, its token revealed by the
//                            vault and the record built (a registry of its own
//                            for each read, so no read is answered from the
//                            rows a registry keeps)
//   ConnectionList_Raw       the same rows by the sqlite3 C API on the calling
//                            thread: select, nlohmann parse of each config and
//                            the vault's reveal of each token, one after another
//   PinVerify                verifyPin of a stored PIN hash: one PBKDF2 run of
//                            the stored count (100,000)
//
// Target: the registry within 2x of the raw read; one PIN check near 50 ms at most.

#include "app/composition/context/app_context.h"
#include "app/profiles/profile_pin.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <memory>

using namespace zorvan;

namespace {

constexpr int kConnections = 500;

test::TempDataRoot *g_root = nullptr;
std::unique_ptr<AppContext> g_context;

// One context with its database holding the rows, made once.
AppContext &populated()
{
    if (g_context)
        return *g_context;
    g_context = std::make_unique<AppContext>(g_root->paths());
    test::runTask(g_context->openDatabase(false));
    for (int i = 0; i < kConnections; ++i) {
        const QString user = QStringLiteral("user%1").arg(i);
        const JellyfinConnection connection({.id = JellyfinConnection::connectionId(QStringLiteral("machine"), user),
                                             .createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i),
                                             .baseUrl = QStringLiteral("http://127.0.0.1:8096"),
                                             .baseUrls = {QStringLiteral("http://192.0.2.10:8096")},
                                             .serverName = QStringLiteral("Den"),
                                             .serverMachineId = QStringLiteral("machine"),
                                             .userId = user,
                                             .userName = QStringLiteral("Name ") + user,
                                             .accessToken = QStringLiteral("token-") + user,
                                             .deviceId = QStringLiteral("device"),
                                             .primaryImageTag = QStringLiteral("tag")});
        test::runTask(g_context->connectionRegistry().upsert(connection));
    }
    return *g_context;
}

void ConnectionList_Registry(benchmark::State &state)
{
    AppContext &context = populated();
    AppDatabaseAccess database = [&context]() -> AppDatabase & { return context.database(); };
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state) {
            ConnectionRegistry registry(database, context.credentialVault());
            auto list = co_await registry.list();
            if (list.size() != size_t(kConnections))
                state.SkipWithError("rows missing");
            benchmark::DoNotOptimize(list);
        }
    }());
}

void ConnectionList_Raw(benchmark::State &state)
{
    AppContext &context = populated();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(context.database().file().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v3(db, "SELECT id, kind, config_json, created_at FROM connections ORDER BY created_at", -1,
                       SQLITE_PREPARE_PERSISTENT, &select, nullptr);
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state) {
            std::vector<std::pair<std::string, QString>> tokens;
            while (sqlite3_step(select) == SQLITE_ROW) {
                const std::string_view config(reinterpret_cast<const char *>(sqlite3_column_text(select, 2)),
                                              size_t(sqlite3_column_bytes(select, 2)));
                const Json json = parseJson(config);
                std::optional<QString> token = co_await context.credentialVault().reveal(
                        QString::fromStdString(json["accessToken"].get<std::string>()));
                tokens.emplace_back(json["userId"].get<std::string>(), token.value_or(QString()));
            }
            sqlite3_reset(select);
            if (tokens.size() != size_t(kConnections))
                state.SkipWithError("rows missing");
            benchmark::DoNotOptimize(tokens);
        }
    }());
    sqlite3_finalize(select);
    sqlite3_close(db);
}

void PinVerify(benchmark::State &state)
{
    const QString stored = computePinHash(QStringLiteral("0123"));
    for (auto _ : state) {
        if (!verifyPin(QStringLiteral("0123"), stored))
            state.SkipWithError("PIN did not verify");
    }
}

} // namespace

BENCHMARK(ConnectionList_Registry)->Unit(benchmark::kMillisecond);
BENCHMARK(ConnectionList_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(PinVerify)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::TempDataRoot root;
    g_root = &root;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_context)
        test::runTask(g_context->database().close());
    g_context.reset();
    return 0;
}
