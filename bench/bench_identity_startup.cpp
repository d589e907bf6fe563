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
//
// Target: the path within 2x of the raw reads.
//
// Run: cmake --build --preset test -j 2 --target bench_identity_startup
//      build/test/bin/bench_identity_startup

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile_registry.h"
#include "app/providers/active_profile_provider.h"
#include "app/services/app_context.h"
#include "app/services/connection_bootstrap.h"
#include "app/services/plex_home_cache_codec.h"
#include "app/services/plex_home_service.h"
#include "app/services/profile_teardown.h"
#include "app/services/server_registry.h"
#include "app/services/storage_service.h"
#include "app/utils/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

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

void IdentityStartup_Raw(benchmark::State &state)
{
    AppContext &context = populated();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(context.database().file().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *connections = nullptr;
    sqlite3_stmt *profiles = nullptr;
    sqlite3_stmt *links = nullptr;
    sqlite3_prepare_v3(db, "SELECT id, kind, config_json FROM connections ORDER BY created_at", -1,
                       SQLITE_PREPARE_PERSISTENT, &connections, nullptr);
    sqlite3_prepare_v3(db, "SELECT id, config_json FROM profiles WHERE kind = 'local' ORDER BY sort_order", -1,
                       SQLITE_PREPARE_PERSISTENT, &profiles, nullptr);
    sqlite3_prepare_v3(db, "SELECT profile_id, connection_id, user_token FROM profile_connections", -1,
                       SQLITE_PREPARE_PERSISTENT, &links, nullptr);
    CredentialVault &vault = context.credentialVault();
    auto text = [](sqlite3_stmt *statement, int column) {
        return std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                size_t(sqlite3_column_bytes(statement, column)));
    };
    test::runTask([&]() -> QCoro::Task<void> {
        for (auto _ : state) {
            int tokens = 0;
            int homeUsers = 0;
            std::vector<QString> accountIds;
            while (sqlite3_step(connections) == SQLITE_ROW) {
                const Json config = parseJson(text(connections, 2));
                const bool plex = text(connections, 1) == "plex";
                const char *key = plex ? "accountToken" : "accessToken";
                std::optional<QString> token =
                        co_await vault.reveal(QString::fromStdString(config[key].get<std::string>()));
                tokens += token.has_value();
                if (plex) {
                    accountIds.push_back(QString::fromUtf8(text(connections, 0)));
                    for (const Json &server : config["servers"]) {
                        std::optional<QString> serverToken =
                                co_await vault.reveal(QString::fromStdString(server["accessToken"].get<std::string>()));
                        tokens += serverToken.has_value();
                    }
                }
            }
            sqlite3_reset(connections);
            int profileCount = 0;
            while (sqlite3_step(profiles) == SQLITE_ROW) {
                const Json config = parseJson(text(profiles, 1));
                benchmark::DoNotOptimize(config);
                ++profileCount;
            }
            sqlite3_reset(profiles);
            while (sqlite3_step(links) == SQLITE_ROW) {
                std::optional<QString> token = co_await vault.reveal(QString::fromUtf8(text(links, 2)));
                tokens += token.has_value();
            }
            sqlite3_reset(links);
            for (const QString &id : accountIds)
                homeUsers += int(decodePlexHomeUsersCache(
                                         g_storage->getPlexHomeUsersCacheJson(id).value_or(QStringLiteral("[]")))
                                         .size());
            if (profileCount != kLocalProfiles || homeUsers != kAccounts * kHomeUsers)
                state.SkipWithError("rows missing");
            benchmark::DoNotOptimize(tokens);
        }
    }());
    sqlite3_finalize(connections);
    sqlite3_finalize(profiles);
    sqlite3_finalize(links);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(IdentityStartup_Path)->Unit(benchmark::kMillisecond);
BENCHMARK(IdentityStartup_Raw)->Unit(benchmark::kMillisecond);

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
