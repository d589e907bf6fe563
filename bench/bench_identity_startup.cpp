// The identity block of a start: what the set-up screen runs before binding.
//
//   IdentityStartup_Path  with the conversion marker set: the identity
//                         tables' reads queued as the block queues them, the
//                         connection bootstrap, the pruning of unreferenced Jellyfin
//                         connections and a first ActiveProfileProvider
//                         reloadFromStorage (its Plex Home service started
//                         and reloaded from the stored Home users), over 10
//                         Plex accounts of 6 Home users each, 20 Jellyfin
//                         connections, 30 local profiles and 120 links; each
//                         pass has registries of its own, as a start does, so
//                         no rows decoded in one pass serve the next
//   IdentityStartup_Raw   the same rows by the sqlite3 C API on the calling
//                         thread: every connection's config parsed and its
//                         tokens revealed, every profile's config parsed,
//                         every link's token revealed, every account's stored
//                         Home users decoded
//   IdentityStartup_Interleaved
//                         one pass of each per iteration, alternating which
//                         goes first, so a swing of the machine's speed meets
//                         both sides alike: the medians of each side's wall
//                         and calling-thread CPU time and of their ratios
//
// Target: the path within 2x of the raw reads.
//
// Run: cmake --build --preset bench -j 3 --target bench_identity_startup
//      build/bench/bin/bench_identity_startup

#include "app/composition/context/app_context.h"
#include "app/composition/context/connection_bootstrap.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile_registry.h"
#include "app/services/plex/plex_home_cache_codec.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/profile_teardown.h"
#include "app/services/servers/server_registry.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/logging/app_logger.h"
#include "bench/bench_support.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <chrono>
#include <ctime>
#include <memory>

using namespace zorvan;

namespace {

constexpr int kAccounts = 10;
constexpr int kHomeUsers = 6;
constexpr int kJellyfin = 20;
constexpr int kLocalProfiles = 30;
constexpr int kLinksPerProfile = 4; // 120 links

test::TempDataRoot *g_root = nullptr;
std::unique_ptr<AppContext> g_context;
std::shared_ptr<StorageService> g_storage;

QString accountId(int i)
{
    return QStringLiteral("plex.account%1").arg(i);
}

QString jellyfinId(int i)
{
    return JellyfinConnection::connectionId(QStringLiteral("machine%1").arg(i), QStringLiteral("user"));
}

QList<PlexHomeUser> homeUsersOf(int account)
{
    QList<PlexHomeUser> users;
    for (int u = 0; u < kHomeUsers; ++u) {
        PlexHomeUser user;
        user.id = u;
        user.uuid = QStringLiteral("%1%2").arg(account, 8, 16, QLatin1Char('0')).arg(u, 8, 16, QLatin1Char('0'));
        user.title = QStringLiteral("User %1.%2").arg(account).arg(u);
        user.admin = u == 0;
        user.thumb = QStringLiteral("https://plex.example/users/%1/avatar").arg(user.uuid);
        users.append(user);
    }
    return users;
}

AppContext &populated()
{
    if (g_context)
        return *g_context;
    g_context = std::make_unique<AppContext>(g_root->paths());
    test::runTask(g_context->openDatabase(false));
    g_storage = test::runTask(g_context->preferences().storage());
    test::runTask(g_storage->writeBool(QStringLiteral("profile_migration_v1_done"), true));
    for (int i = 0; i < kAccounts; ++i) {
        PlexAccountConnection account;
        account.id = accountId(i);
        account.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i);
        account.accountToken = QStringLiteral("account-token-%1").arg(i);
        account.clientIdentifier = QStringLiteral("client");
        account.accountLabel = QStringLiteral("account %1").arg(i);
        for (int s = 0; s < 2; ++s) {
            PlexServer server;
            server.name = QStringLiteral("Server %1.%2").arg(i).arg(s);
            server.clientIdentifier = QStringLiteral("srv%1x%2").arg(i).arg(s);
            server.accessToken = QStringLiteral("server-token-%1-%2").arg(i).arg(s);
            server.connections = {PlexConnection{.protocol = QStringLiteral("http"),
                                                 .address = QStringLiteral("127.0.0.1"),
                                                 .port = 32400,
                                                 .uri = QStringLiteral("http://127.0.0.1:32400"),
                                                 .local = true}};
            account.servers.append(server);
        }
        test::runTask(g_context->connectionRegistry().upsert(account));
        test::runTask(g_storage->savePlexHomeUsersCache(account.id, encodePlexHomeUsersCache(homeUsersOf(i))));
    }
    for (int i = 0; i < kJellyfin; ++i) {
        const JellyfinConnection connection({.id = jellyfinId(i),
                                             .createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'100'000 + i),
                                             .baseUrl = QStringLiteral("http://127.0.0.1:8096"),
                                             .serverName = QStringLiteral("Den %1").arg(i),
                                             .serverMachineId = QStringLiteral("machine%1").arg(i),
                                             .userId = QStringLiteral("user"),
                                             .userName = QStringLiteral("Someone"),
                                             .accessToken = QStringLiteral("jf-token-%1").arg(i),
                                             .deviceId = QStringLiteral("device")});
        test::runTask(g_context->connectionRegistry().upsert(connection));
    }
    for (int p = 0; p < kLocalProfiles; ++p) {
        LocalProfile profile;
        profile.id = QStringLiteral("local-%1").arg(p);
        profile.displayName = QStringLiteral("Profile %1").arg(p);
        profile.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'200'000 + p);
        profile.sortOrder = profile.createdAt.toMSecsSinceEpoch();
        test::runTask(g_context->profileRegistry().upsert(profile));
        for (int l = 0; l < kLinksPerProfile; ++l) {
            ProfileConnection link;
            link.profileId = profile.id;
            // Every Jellyfin connection is linked, so pruning keeps them all.
            link.connectionId = l % 2 == 0 ? jellyfinId((p * 2 + l / 2) % kJellyfin) : accountId((p + l) % kAccounts);
            link.userToken = QStringLiteral("user-token-%1-%2").arg(p).arg(l);
            link.userIdentifier = QStringLiteral("user");
            test::runTask(g_context->profileConnectionRegistry().upsert(link));
        }
    }
    test::runTask(g_storage->setActiveProfileId(QStringLiteral("local-0")));
    return *g_context;
}

QCoro::Task<void> startupIdentityPath(AppContext &context, StorageService &storage)
{
    AppDatabaseAccess database = [&context]() -> AppDatabase & { return context.database(); };
    ConnectionRegistry connections(database, context.credentialVault());
    ProfileConnectionRegistry links(database, context.credentialVault());
    ProfileRegistry profiles(database);
    ServerRegistry servers(
            [&storage]() -> QCoro::Task<std::optional<QString>> { co_return storage.getServersListJson(); });
    // With the marker set nothing is fetched; the Home service's refresh
    // reads the users as the account API would give them.
    PlexHomeUsersFetcher noHome = [](QString) -> QCoro::Task<QList<PlexHomeUser>> { co_return {}; };
    PlexUserInfoFetcher noInfo = [](QString) -> QCoro::Task<Json> { co_return Json::object(); };
    prefetchIdentityTables(connections, links, profiles);
    ConnectionBootstrap bootstrap(storage, connections, servers, profiles, std::move(noHome), std::move(noInfo));
    co_await bootstrap.run();
    ProfileConnectionCleanup cleanup(links, connections, storage);
    const int pruned = co_await cleanup.pruneUnreferencedJellyfinConnections();
    benchmark::DoNotOptimize(pruned);

    PlexHomeServiceOptions options;
    options.fetchUsers = [](QString token) -> QCoro::Task<QList<PlexHomeUser>> {
        co_return homeUsersOf(token.section(QLatin1Char('-'), 2).toInt());
    };
    PlexHomeService plexHome(connections, links, context.preferences(), std::move(options));
    ActiveProfileProvider provider(connections, plexHome, links, profiles, context.preferences());
    co_await provider.reloadFromStorage();
    if (provider.profiles().size() != kLocalProfiles + kAccounts * kHomeUsers)
        throw StateError(QStringLiteral("profiles missing"));
    provider.dispose();
    co_await plexHome.dispose();
}

void IdentityStartup_Path(benchmark::State &state)
{
    AppContext &context = populated();
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state)
            co_await startupIdentityPath(context, *g_storage);
    }());
}

// The raw side: the same rows by the sqlite3 C API on the calling thread.
class RawReads
{
public:
    explicit RawReads(AppContext &context) : m_vault(context.credentialVault())
    {
        sqlite3_open_v2(context.database().file().toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v3(m_db, "SELECT id, kind, config_json FROM connections ORDER BY created_at", -1,
                           SQLITE_PREPARE_PERSISTENT, &m_connections, nullptr);
        sqlite3_prepare_v3(m_db, "SELECT id, config_json FROM profiles WHERE kind = 'local' ORDER BY sort_order", -1,
                           SQLITE_PREPARE_PERSISTENT, &m_profiles, nullptr);
        sqlite3_prepare_v3(m_db, "SELECT profile_id, connection_id, user_token FROM profile_connections", -1,
                           SQLITE_PREPARE_PERSISTENT, &m_links, nullptr);
    }
    ~RawReads()
    {
        sqlite3_finalize(m_connections);
        sqlite3_finalize(m_profiles);
        sqlite3_finalize(m_links);
        sqlite3_close(m_db);
    }
    RawReads(const RawReads &) = delete;
    RawReads &operator=(const RawReads &) = delete;

    // One pass; false when rows are missing.
    QCoro::Task<bool> pass()
    {
        int tokens = 0;
        int homeUsers = 0;
        std::vector<QString> accountIds;
        while (sqlite3_step(m_connections) == SQLITE_ROW) {
            const Json config = parseJson(text(m_connections, 2));
            const bool plex = text(m_connections, 1) == "plex";
            const char *key = plex ? "accountToken" : "accessToken";
            std::optional<QString> token =
                    co_await m_vault.reveal(QString::fromStdString(config[key].get<std::string>()));
            tokens += token.has_value();
            if (plex) {
                accountIds.push_back(QString::fromUtf8(text(m_connections, 0)));
                for (const Json &server : config["servers"]) {
                    std::optional<QString> serverToken =
                            co_await m_vault.reveal(QString::fromStdString(server["accessToken"].get<std::string>()));
                    tokens += serverToken.has_value();
                }
            }
        }
        sqlite3_reset(m_connections);
        int profileCount = 0;
        while (sqlite3_step(m_profiles) == SQLITE_ROW) {
            const Json config = parseJson(text(m_profiles, 1));
            benchmark::DoNotOptimize(config);
            ++profileCount;
        }
        sqlite3_reset(m_profiles);
        while (sqlite3_step(m_links) == SQLITE_ROW) {
            std::optional<QString> token = co_await m_vault.reveal(QString::fromUtf8(text(m_links, 2)));
            tokens += token.has_value();
        }
        sqlite3_reset(m_links);
        for (const QString &id : accountIds)
            homeUsers += int(
                    decodePlexHomeUsersCache(g_storage->getPlexHomeUsersCacheJson(id).value_or(QStringLiteral("[]")))
                            .size());
        benchmark::DoNotOptimize(tokens);
        co_return profileCount == kLocalProfiles &&homeUsers == kAccounts *kHomeUsers;
    }

private:
    static std::string_view text(sqlite3_stmt *statement, int column)
    {
        return std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                size_t(sqlite3_column_bytes(statement, column)));
    }

    CredentialVault &m_vault;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_connections = nullptr;
    sqlite3_stmt *m_profiles = nullptr;
    sqlite3_stmt *m_links = nullptr;
};

void IdentityStartup_Raw(benchmark::State &state)
{
    AppContext &context = populated();
    RawReads raw(context);
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state)
            if (!co_await raw.pass())
                state.SkipWithError("rows missing");
    }());
}

// The calling thread's CPU time.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each iteration one path pass and one raw pass, alternating which goes
// first, so a swing of the machine's speed reaches both sides alike. Reports
// the medians of each side's wall and calling-thread CPU time and the median
// of the per-iteration ratios.
void IdentityStartup_Interleaved(benchmark::State &state)
{
    AppContext &context = populated();
    RawReads raw(context);
    std::vector<double> pathWall, rawWall, pathCpu, rawCpu, wallRatio, cpuRatio;
    test::runTask([&]() -> QCoro::Task<void> {
        bool pathFirst = true;
        for (auto _ : state) {
            double path[2] = {};
            double plain[2] = {};
            for (int side = 0; side < 2; ++side) {
                const bool runPath = (side == 0) == pathFirst;
                const double wall = wallMs();
                const double cpu = threadCpuMs();
                if (runPath) {
                    co_await startupIdentityPath(context, *g_storage);
                    path[0] = wallMs() - wall;
                    path[1] = threadCpuMs() - cpu;
                } else {
                    if (!co_await raw.pass())
                        state.SkipWithError("rows missing");
                    plain[0] = wallMs() - wall;
                    plain[1] = threadCpuMs() - cpu;
                }
            }
            pathFirst = !pathFirst;
            pathWall.push_back(path[0]);
            pathCpu.push_back(path[1]);
            rawWall.push_back(plain[0]);
            rawCpu.push_back(plain[1]);
            wallRatio.push_back(path[0] / plain[0]);
            cpuRatio.push_back(path[1] / plain[1]);
        }
    }());
    state.counters["path_ms"] = bench::percentile(pathWall, 0.5);
    state.counters["raw_ms"] = bench::percentile(rawWall, 0.5);
    state.counters["ratio"] = bench::percentile(wallRatio, 0.5);
    state.counters["path_cpu_ms"] = bench::percentile(pathCpu, 0.5);
    state.counters["raw_cpu_ms"] = bench::percentile(rawCpu, 0.5);
    state.counters["cpu_ratio"] = bench::percentile(cpuRatio, 0.5);
}

} // namespace

BENCHMARK(IdentityStartup_Path)->Unit(benchmark::kMillisecond);
BENCHMARK(IdentityStartup_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(IdentityStartup_Interleaved)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The level a start sets with debug logging off, as it is by default.
    setLoggerLevel(false);
    test::TempDataRoot root;
    g_root = &root;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_context)
        test::runTask(g_context->database().close());
    g_storage.reset();
    g_context.reset();
    return 0;
}
