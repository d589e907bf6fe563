// A switch to a local profile linked to three Jellyfin servers, from the
// commit of the active profile until the binder's pass has settled, next to
// the yardstick: the three servers' clients made and health-checked side by
// side directly (the switch should stay within 1.5x of it). Each switch
// starts from a profile without servers, so every pass makes its clients
// anew, as the yardstick does. Loopback only.
#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile_registry.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/profiles/active_profile_binder.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/utils/async/task_helpers.h"
#include "bench/loopback_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace zorvan;

namespace {

// Id and Name agree with the userId and userName that connectionTo() gives each connection.
const QByteArray userRecord = R"({"Id":"user-1","Name":"alice","Policy":{"IsAdministrator":false}})";

// The index keeps the three connections apart. The id is derived from the server id and the user,
// and the user is the same for all, so without distinct server ids they would share one id.
// Creation times lie one second apart, which gives them a definite order.
JellyfinConnection connectionTo(const bench::LoopbackServer &server, int index)
{
    JellyfinConnectionFields fields;
    const QString serverId = QStringLiteral("srv-%1").arg(index);
    fields.id = JellyfinConnection::connectionId(serverId, QStringLiteral("user-1"));
    fields.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + index, Qt::UTC);
    fields.baseUrl = server.url();
    fields.baseUrls = {server.url()};
    fields.serverName = serverId;
    fields.serverMachineId = serverId;
    fields.userId = QStringLiteral("user-1");
    fields.userName = QStringLiteral("alice");
    fields.accessToken = QStringLiteral("tok-%1").arg(index);
    fields.deviceId = QStringLiteral("dev-1");
    return JellyfinConnection(fields);
}

// Blocks by running the event loop until the task ends, so the loopback servers on this thread can
// go on answering. It needs the QCoreApplication made in main(); an exception from the task comes
// out here.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Three loopback servers and a context whose profile "local-three" is linked to them.
struct World
{
    // Members are destroyed in reverse order: the context goes before the servers it talks to, and
    // the folder with its database goes last.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<bench::LoopbackServer>> servers;
    std::vector<JellyfinConnection> connections;
    std::unique_ptr<AppContext> context;
    LocalProfile none{.id = "local-none", .displayName = "none", .createdAt = QDateTime::currentDateTimeUtc()};
    LocalProfile three{.id = "local-three", .displayName = "three", .createdAt = QDateTime::currentDateTimeUtc()};

    World()
    {
        // The database is opened before the first upsert. Profiles and each connection are stored
        // before the link that names them by id. "local-none" gets no link, which makes it the
        // empty starting point of each switch.
        context = std::make_unique<AppContext>(AppPaths(dir.path()));
        run(context->openDatabase(false));
        for (int i = 0; i < 3; ++i) {
            servers.push_back(std::make_unique<bench::LoopbackServer>(true, userRecord));
            connections.push_back(connectionTo(*servers.back(), i));
        }
        run(context->profileRegistry().upsert(Profile(none)));
        run(context->profileRegistry().upsert(Profile(three)));
        for (const JellyfinConnection &connection : connections) {
            run(context->connectionRegistry().upsert(Connection(connection)));
            const ProfileConnection link{.profileId = three.id, .connectionId = connection.id};
            run(context->profileConnectionRegistry().upsert(link));
        }
    }
};

// Both parameters are taken by value, as the coroutine outlives the call that starts it and a
// reference could dangle at a suspension. The environment still holds a plain pointer to the
// identity service, which must outlive the task.
QCoro::Task<void> healthCheck(JellyfinClientEnvironment environment, JellyfinConnection connection)
{
    const auto onUnauthorized = [] {};
    auto client = co_await JellyfinClient::create(std::move(connection), onUnauthorized, environment);
    // A server that is not online ends the task with an exception, so a failed check does not pass
    // for a quick one.
    if (co_await client->checkHealth() != HealthStatus::online)
        throw StateError(QStringLiteral("the server is not online"));
    co_await client->closeGracefully(std::chrono::milliseconds(0));
}

void BM_ThreeHealthChecksSideBySide(benchmark::State &state)
{
    World world;
    DeviceIdentityService identity([] { return QStringLiteral("Bench PC"); });
    const JellyfinClientEnvironment environment{.identity = &identity};
    for (auto _ : state) {
        std::vector<QCoro::Task<void>> checks;
        // Each task starts when called and runs to its first suspension, so all three checks are
        // under way before awaitAll() waits for them. Awaiting each in turn here would add their
        // times up.
        for (const JellyfinConnection &connection : world.connections)
            checks.push_back(healthCheck(environment, connection));
        QCoro::waitFor(awaitAll(std::move(checks)));
    }
}
// Real time, because much of a check is waiting on sockets, which CPU time would hardly show.
BENCHMARK(BM_ThreeHealthChecksSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwitchToThreeJellyfinServersUntilSettled(benchmark::State &state)
{
    World world;
    ActiveProfileProvider &provider = world.context->activeProfileProvider();
    ActiveProfileBinder &binder = world.context->activeProfileBinder();
    // The provider is initialised, the binder started and its first pass settled before timing, so
    // none of that work falls into the first switch.
    run(provider.initialize());
    binder.start();
    run(provider.awaitBindingSettle());
    for (auto _ : state) {
        // The mark names the same profile as the commit and comes before it, so it is in place
        // when the commit sets off the pass.
        binder.markUserInitiatedActivation(world.three.id);
        provider.commitActiveProfile(Profile(world.three));
        // A false result marks the run as failed, so its time is not reported as that of a good
        // switch.
        if (!run(provider.awaitBindingSettle()))
            state.SkipWithError("the pass failed");
        // The way back is left out of the time but still awaited. Otherwise its pass could run
        // into the next timed switch, and without the return the next commit would name the
        // profile already active.
        state.PauseTiming();
        provider.commitActiveProfile(Profile(world.none));
        run(provider.awaitBindingSettle());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchToThreeJellyfinServersUntilSettled)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Made before any benchmark runs, since sockets and waitFor() need the application's event
    // loop.
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.info=false\nzorvan.*.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
