/*
 * Runs the binder against small fake Jellyfin servers and checks which servers end up held,
 * visible and expected after a bind pass. Profiles, links and the active id are put in storage
 * first; then the binder is started, or another profile is committed or reloaded. The provider's
 * settle task joins the two sides: it completes when binding is idle, and its bool is the outcome
 * of the pass. Binder, server manager and server provider come from one application context, so a
 * case can compare what each of them holds after the same pass.
 */
#include "app/services/profiles/active_profile_binder.h"

#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/providers/identity_fixture.h"

#include <QSignalSpy>

#include <optional>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::FakeJellyfinServer;
using test::runTask;
using test::ScriptedResponse;

// The result is a set, so comparisons ignore the order of the ids, and a repeated id collapses
// into one.
QSet<QString> sorted(const QStringList &ids)
{
    return QSet<QString>(ids.begin(), ids.end());
}

class ActiveProfileBinderTest : public test::IdentityFixture
{
protected:
    ActiveProfileBinder &binder() { return context().activeProfileBinder(); }
    MultiServerManager &manager() { return context().serverManager(); }
    MultiServerProvider &servers() { return context().serverProvider(); }

    // Starts the binder over the initialised view and waits for its first pass.
    bool startAndSettle()
    {
        // Reads the stored profiles, links and active id, so a case has to store them before it
        // calls this helper.
        runTask(provider().initialize());
        binder().start();
        return runTask(provider().awaitBindingSettle());
    }
    // Makes `profile` the active profile as an activation commits it, and waits for the bind.
    bool switchTo(const LocalProfile &profile)
    {
        // Only the provider learns of the commit; the stored active id stays as it was, and a
        // later reload from storage can bring the stored profile back.
        provider().commitActiveProfile(Profile(profile));
        return runTask(provider().awaitBindingSettle());
    }
    // An unset filter and an empty one both read as an empty set here; a case that must tell them
    // apart asks hasExplicitVisibleServerFilter() as well.
    QSet<QString> visible() { return manager().visibleServerIds().value_or(QSet<QString>()); }
};

// A stored Jellyfin server at a port where nothing answers any more.
struct GoneServer
{
    QString serverId;
    QString baseUrl;
};
GoneServer goneServer(const QString &serverId)
{
    // The server exists only while this function runs, which yields a well-formed address whose
    // port is given up again on return.
    FakeJellyfinServer server({.serverId = serverId});
    return {serverId, server.baseUrl()};
}

TEST_F(ActiveProfileBinderTest, ReachableAndRejectingServersAreVisibleAndOnlyUnreachableOnesFailThePass)
{
    enum class State { up, down, rejects };
    struct Case
    {
        const char *name;
        State a;
        State b;
        QSet<QString> visible;
        bool success;
        bool unreachable;
    };
    // A pass succeeds when at least one server answers, even with a refusal. In the third row A is
    // down and B answers 401, so B alone is visible and the pass still succeeds; only the second
    // row, where neither answers, counts as unreachable.
    const std::vector<Case> cases = {
            {"B down", State::up, State::down, {"A"}, true, false},
            {"both down", State::down, State::down, {}, false, true},
            {"B rejects the token", State::down, State::rejects, {"B"}, true, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        ++round;
        // Ids are new in each round (A1 and B1, then A2 and B2), so a server left over from an
        // earlier profile shows up as a foreign id in the last check.
        const QString a = QString("A%1").arg(round);
        const QString b = QString("B%1").arg(round);
        // Owns the running servers until the round ends; they have to keep answering through the
        // pass and the checks.
        std::vector<std::unique_ptr<FakeJellyfinServer>> live;
        const auto serverFor = [&](const QString &id, State state) {
            if (state == State::down) {
                const GoneServer gone = goneServer(id);
                return jellyfinConnection(id, gone.baseUrl);
            }
            live.push_back(std::make_unique<FakeJellyfinServer>(FakeJellyfinServer::Options{.serverId = id}));
            // This server still listens and refuses only the user record, which is what separates
            // it from one that is down.
            if (state == State::rejects)
                live.back()->setUserRecord("{}", 401);
            return connectionTo(*live.back());
        };
        const LocalProfile profile = addLocalProfile(QString("local-%1").arg(round));
        link(profile.id, serverFor(a, c.a));
        link(profile.id, serverFor(b, c.b));
        storeActiveId(profile.id);
        bool success = false;
        // The first round starts the binder. Later rounds keep it running and change the stored
        // active id, so the reload is what sets off their pass.
        if (round == 1) {
            success = startAndSettle();
        } else {
            runTask(provider().reloadFromStorage());
            success = runTask(provider().awaitBindingSettle());
        }
        // The table names servers by bare letter; adding the round turns "A" of the first row into
        // "A1".
        QSet<QString> expectedVisible;
        for (const QString &id : c.visible)
            expectedVisible.insert(id + QString::number(round));
        EXPECT_EQ(success, c.success) << c.name;
        EXPECT_EQ(visible(), expectedVisible) << c.name;
        // Expected ids follow from the links alone, so a server that is down is listed here
        // although it is not visible.
        EXPECT_EQ(sorted(servers().expectedServerIds()), QSet<QString>({a, b})) << c.name;
        EXPECT_EQ(binder().lastBindFailedUnreachable(), c.unreachable) << c.name;
        // Checks only that nothing foreign is held; it does not demand that a or b is there.
        for (const QString &held : manager().serverIds())
            EXPECT_TRUE(held == a || held == b) << c.name << ": the earlier profile's servers are removed";
    }
}

TEST_F(ActiveProfileBinderTest, ASwitchDuringAPassRunsAPassForTheNewProfile)
{
    FakeJellyfinServer serverA({.serverId = "A"});
    FakeJellyfinServer serverB({.serverId = "B"});
    // A answers its health check late, so the switch lands while its pass waits.
    serverA.server().on("GET", serverA.currentUserPath(),
                        ScriptedResponse::json(FakeJellyfinServer::userRecord("user-1", "alice", false)).after(300));
    const LocalProfile profileA = addLocalProfile("local-a");
    const LocalProfile profileB = addLocalProfile("local-b");
    link(profileA.id, connectionTo(serverA));
    link(profileB.id, connectionTo(serverB));
    storeActiveId(profileA.id);
    runTask(provider().initialize());

    // The spy has to exist before the binder starts, or the first request could go by unrecorded.
    QSignalSpy askedA(&serverA.server(), &FakeHttpServer::requestReceived);
    binder().start();
    ASSERT_TRUE(askedA.wait(5000));
    provider().commitActiveProfile(Profile(profileB));

    // The wait has to last until the pass for local-b is over. If it ended with the overtaken pass
    // for local-a, the ids below would not be B's.
    EXPECT_TRUE(runTask(provider().awaitBindingSettle()));
    EXPECT_EQ(binder().lastBoundProfileId(), profileB.id);
    EXPECT_EQ(visible(), QSet<QString>({"B"}));
    // A's late answer must not register A after the switch, neither as visible nor as a held
    // client.
    EXPECT_EQ(manager().serverIds(), QStringList({"B"}));
    EXPECT_EQ(sorted(servers().expectedServerIds()), QSet<QString>({"B"}));
}

TEST_F(ActiveProfileBinderTest, AFailedProfileWaitsForAnExplicitRebind)
{
    const GoneServer gone = goneServer("A");
    const LocalProfile profile = addLocalProfile("local-a");
    const LocalProfile other = addLocalProfile("local-b");
    link(profile.id, jellyfinConnection("A", gone.baseUrl));
    storeActiveId(profile.id);
    EXPECT_FALSE(startAndSettle());
    EXPECT_EQ(binder().lastFailedProfileId(), profile.id);
    EXPECT_FALSE(binder().lastBoundProfileId());

    // Capturing begins after the failed first pass, so the log lines checked below can only come
    // from the reload and what follows it.
    test::LogCapture log;
    runTask(provider().reloadFromStorage()); // a change notification for the same profile
    EXPECT_FALSE(provider().isBinding());
    EXPECT_FALSE(log.contains("rebinding for")) << "nothing retries a failed profile by itself";

    // The server is still gone, so this pass fails again; the log lines prove that it ran at all.
    runTask(binder().rebindActive());
    EXPECT_TRUE(log.contains("ActiveProfileBinder: rebinding for a (local-a)"));
    EXPECT_TRUE(log.contains("ActiveProfileBinder: rebind settled {profileId: local-a, success: false"));

    // A profile without links binds nothing and succeeds; every client goes.
    EXPECT_TRUE(switchTo(other));
    EXPECT_TRUE(log.contains("ActiveProfileBinder: b has no connections"));
    EXPECT_TRUE(manager().serverIds().isEmpty());
    EXPECT_EQ(binder().lastBoundProfileId(), other.id);
    // A successful pass for another profile also clears the remembered failure.
    EXPECT_FALSE(binder().lastFailedProfileId());

    // No active profile: nothing is bound, and the pass succeeds for no one.
    provider().commitActiveProfile(std::nullopt);
    EXPECT_TRUE(runTask(provider().awaitBindingSettle()));
    EXPECT_FALSE(binder().lastBoundProfileId());
    EXPECT_TRUE(servers().expectedServerIds().isEmpty());
}

TEST_F(ActiveProfileBinderTest, TheInitialBindWaitsForTheUsersPickWhenSelectionIsRequired)
{
    FakeJellyfinServer server({.serverId = "A"});
    const LocalProfile profile = addLocalProfile("local-a");
    // A second profile is needed, because selection on open is not required while there is only
    // one.
    addLocalProfile("local-b");
    link(profile.id, connectionTo(server));
    storeActiveId(profile.id);
    const auto settings = runTask(context().preferences().settings());
    runTask(settings->write(SettingsCatalogue::requireProfileSelectionOnOpen, true));

    test::LogCapture log;
    // A deferred pass settles as a success although nothing was bound; initialBindCompleted() is
    // what tells the two apart.
    EXPECT_TRUE(startAndSettle());
    EXPECT_TRUE(log.contains("ActiveProfileBinder: deferring initial bind for a until profile selection"));
    EXPECT_TRUE(manager().serverIds().isEmpty());
    EXPECT_FALSE(binder().lastBoundProfileId());
    EXPECT_FALSE(binder().initialBindCompleted());

    // The user picks the same profile: the pick is never deferred.
    binder().markUserInitiatedActivation(profile.id);
    EXPECT_TRUE(switchTo(profile));
    EXPECT_EQ(manager().serverIds(), QStringList({"A"}));
    EXPECT_TRUE(binder().initialBindCompleted());
}

TEST_F(ActiveProfileBinderTest, DisposeDuringAPassRegistersNothingMore)
{
    FakeJellyfinServer server({.serverId = "A"});
    server.server().on("GET", server.currentUserPath(),
                       ScriptedResponse::json(FakeJellyfinServer::userRecord("user-1", "alice", false)).after(200));
    const LocalProfile profile = addLocalProfile("local-a");
    link(profile.id, connectionTo(server));
    storeActiveId(profile.id);
    runTask(provider().initialize());
    QSignalSpy asked(&server.server(), &FakeHttpServer::requestReceived);
    binder().start();
    // Makes sure the request is out and its delayed answer still pending, so that dispose() lands
    // in the middle of the pass.
    ASSERT_TRUE(asked.wait(5000));
    binder().dispose();
    EXPECT_FALSE(runTask(provider().awaitBindingSettle()));
    EXPECT_FALSE(binder().lastBoundProfileId());
    // Passes when no filter was set at all, and also when one is set that leaves out A.
    EXPECT_FALSE(servers().hasExplicitVisibleServerFilter() && visible().contains("A"));
}

} // namespace
} // namespace zorvan
