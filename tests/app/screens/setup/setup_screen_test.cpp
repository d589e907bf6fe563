/*
 * Drives the start sequence of SetupScreenState from stored connections to the hand-over, with
 * scripted callbacks in place of the real services. The fixture's fields are the script: a test
 * changes them, builds a screen from deps(), and runs loadSavedCredentials() either to its end
 * through run() or step by step by draining events. The callbacks write back into the same
 * fixture, as counters, phases and breadcrumbs, which the checks read afterwards. Time comes from
 * a manual clock, so the network timeout needs no real waiting. A test that changes what deps()
 * hands over must do so before the screen is built.
 */
#include "app/screens/setup/setup_screen.h"

#include "app/downloads/services/download_provider.h"
#include "app/i18n/locale_settings.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Both operations finish at once and just count their calls. The counters tell the two kinds of
// start apart: the online test expects one refresh, the offline test one load.
class CountingDownloads final : public DownloadProvider
{
public:
    QCoro::Task<void> ensureLoaded() override
    {
        ++loads;
        co_return;
    }
    QCoro::Task<void> refreshMetadataFromCache() override
    {
        ++refreshes;
        co_return;
    }
    int loads = 0;
    int refreshes = 0;
};

// Gives one account with one server per name. Server identifiers are the name with a prefix, so
// "Den" becomes "id-Den", and the events sent in the row test must use that form to find their
// row.
Connection plexAccount(const QStringList &serverNames)
{
    PlexAccountConnection account;
    account.id = QStringLiteral("plex-1");
    for (const QString &name : serverNames) {
        PlexServer server;
        server.name = name;
        server.clientIdentifier = QStringLiteral("id-") + name;
        account.servers.push_back(server);
    }
    return Connection(account);
}

// Here the machine id is the key for status events: "Basement" gives "machine-Basement", while the
// connection id is "machine-Basement/user". An event carrying the connection id would not be the
// same string.
Connection setupJellyfin(const QString &name)
{
    JellyfinConnection connection;
    connection.id = QStringLiteral("machine-") + name + QStringLiteral("/user");
    connection.serverName = name;
    connection.serverMachineId = QStringLiteral("machine-") + name;
    return Connection(connection);
}

using zorvan::test::logged;

// A set-up screen over scripted identities: one stored Plex account with the
// servers given, an active profile, a network, a binding that succeeds.
class SetupScreenTest : public ::testing::Test
{
public:
    // The log store is reached through static calls and so outlives a single test. Without the
    // clearing, a line logged by an earlier test could satisfy a later logged() check.
    void SetUp() override { MemoryLogOutput::clearLogs(); }
    // A check left hanging ends, so no coroutine outlives the test.
    void TearDown() override
    {
        // Completing the promise resumes a check that is still suspended, and the draining then
        // lets it run to its end. Both happen here because the fixture's fields, which the check
        // reads, still exist during TearDown.
        neverAnswers.setValue();
        test::drainEvents();
    }

    // A member coroutine: its frame keeps the fixture, not the closure of the
    // screen's callback, which a hanging check outlives.
    QCoro::Task<QStringList> checkConnectivity()
    {
        if (connectivityHangs) {
            // The future is held in a local of the coroutine frame, so it stays alive for as long
            // as the check is suspended on it.
            const SharedFuture<void> never = neverAnswers.future();
            co_await never;
        }
        co_return QStringList(connectivity);
    }

    // The callbacks capture the fixture and read its fields when they are called, so a change made
    // after the screen is built still takes effect. The recovery outcome is different: it is
    // passed as a plain value when deps() runs and has to be set beforehand. The screen must not
    // outlive the fixture.
    SetupScreenDependencies deps()
    {
        return {
                .recovery = recovery,
                .bootMigration = [this]() -> QCoro::Task<int> {
                    // A throw inside a coroutine does not leave the call itself. The task keeps
                    // the exception and raises it where the task is awaited, so the screen meets
                    // it at its co_await, like a real asynchronous failure.
                    if (migrationFails)
                        throw StateError(QStringLiteral("bootstrap broke"));
                    co_return int(pruned);
                },
                .checkConnectivity = [this] { return checkConnectivity(); },
                .loadConnections = [this]() -> QCoro::Task<std::vector<Connection>> {
                    if (connectionsFail)
                        throw StateError(QStringLiteral("unreadable"));
                    co_return std::vector<Connection>(connections);
                },
                .reloadProfiles = [this]() -> QCoro::Task<void> {
                    ++reloads;
                    co_return;
                },
                .hasActiveProfile = [this] { return hasActive; },
                .profileCount = [this] { return profiles; },
                .startBinding = [this] { ++bindingsStarted; },
                .requiresSelectionOnOpen = [this]() -> QCoro::Task<bool> { co_return bool(requiresPicker); },
                .showProfilePicker = [this]() -> QCoro::Task<void> {
                    ++pickers;
                    // Plays the user's answer: after the picker closes, hasActiveProfile reports
                    // whatever the test put in activeAfterPicker, so the picker can also end
                    // without a profile.
                    hasActive = activeAfterPicker;
                    co_return;
                },
                .currentBindingResult = [this] { return bound; },
                .awaitBindingSettle = [this]() -> QCoro::Task<bool> { co_return bool(bound); },
                .servers = &servers,
                .downloads = &downloads,
                .markPhase = [this](const QString &phase) { phases.push_back(phase); },
                .breadcrumb = [this](const QString &crumb) { breadcrumbs.push_back(crumb); },
                .texts = [this] { return &locale.currentTranslations(); },
        };
    }

    // The dependencies with a binding that settles when `settle` completes.
    SetupScreenDependencies depsSettlingWith(Promise<bool> &settle)
    {
        // Starts from the ordinary callbacks and replaces just the settle step, so the start
        // sequence stops there until the test completes the promise. The promise is captured by
        // reference and has to be declared before the screen that uses it.
        SetupScreenDependencies d = deps();
        d.awaitBindingSettle = [&settle]() -> QCoro::Task<bool> {
            // The reference to the promise is used before the coroutine suspends. After that it
            // needs just the future in its own frame.
            const SharedFuture<bool> result = settle.future();
            co_return co_await result;
        };
        return d;
    }

    // Runs the start sequence to its end and gives the hand-over.
    std::optional<SetupHandOver> run(SetupScreenState &screen)
    {
        // Blocks until the whole sequence has finished. The result is an optional, so a screen
        // that ended without handing over compares unequal to any expected target.
        test::runTask(screen.loadSavedCredentials());
        return screen.handedOver();
    }

    // The clock is declared before the scope that refers to it, so it is destroyed after that
    // scope has ended.
    ManualClock clock;
    ScopedClock scoped{clock};
    const i18n::LocaleSettings locale;
    MultiServerManager servers{MultiServerManagerOptions{}};
    CountingDownloads downloads;
    TvosDatabaseRecoveryOutcome recovery = TvosDatabaseRecoveryOutcome::notApplicable;
    bool migrationFails = false;
    int pruned = 0;
    bool connectivityHangs = false;
    Promise<void> neverAnswers;
    QStringList connectivity{QStringLiteral("wifi")};
    bool connectionsFail = false;
    // The defaults from here on describe a start that succeeds: one stored server, one active
    // profile, no forced picker and a binding that reports true. A test states just its
    // differences from this.
    std::vector<Connection> connections{plexAccount({QStringLiteral("Den")})};
    int reloads = 0;
    bool hasActive = true;
    int profiles = 1;
    int bindingsStarted = 0;
    bool requiresPicker = false;
    int pickers = 0;
    bool activeAfterPicker = true;
    bool bound = true;
    QStringList phases;
    QStringList breadcrumbs;
};

using Target = SetupHandOver::Target;

TEST_F(SetupScreenTest, ABoundProfileOpensTheOnlineSessionWithEveryPhaseInOrder)
{
    SetupScreenState screen(deps());
    EXPECT_EQ(run(screen), (SetupHandOver{.target = Target::session}));
    // The whole list is compared, so a missing, repeated or reordered phase fails, as does an
    // extra one.
    EXPECT_EQ(phases,
              (QStringList{QStringLiteral("credentials_loaded"), QStringLiteral("binding_started"),
                           QStringLiteral("binding_settled"), QStringLiteral("main_screen")}));
    EXPECT_EQ(bindingsStarted, 1);
    EXPECT_EQ(downloads.refreshes, 1);
    EXPECT_EQ(screen.statusText(), QStringLiteral("Connecting to servers..."));
    EXPECT_EQ(pickers, 0);
}

TEST_F(SetupScreenTest, WithoutNetworkTheOfflineSessionOpensWithoutServerRows)
{
    connectivity = {QStringLiteral("none")};
    SetupScreenState screen(deps());
    EXPECT_EQ(run(screen), (SetupHandOver{.target = Target::session, .isOfflineMode = true}));
    EXPECT_EQ(screen.statusText(), QStringLiteral("Starting offline mode..."));
    EXPECT_TRUE(screen.serverRows().empty());
    EXPECT_EQ(downloads.loads, 1);
    EXPECT_EQ(bindingsStarted, 0);
    // The two binding phases are absent because an offline start goes from the loaded credentials
    // straight to the main screen.
    EXPECT_EQ(phases, (QStringList{QStringLiteral("credentials_loaded"), QStringLiteral("main_screen")}));
    // The index also fixes the position: the network result is the second breadcrumb of a start.
    EXPECT_EQ(breadcrumbs.at(1), QStringLiteral("Network check done: hasNetwork=false"));
}

TEST_F(SetupScreenTest, AConnectivityCheckThatNeverAnswersCountsAsNetworkAfterThreeSeconds)
{
    connectivityHangs = true;
    SetupScreenState screen(deps());
    QCoro::Task<void> start = screen.loadSavedCredentials();
    // Lets the start reach the hanging check before the clock moves. Time advanced before the
    // timeout is running would not count towards it.
    test::drainEvents();
    clock.advance(2999);
    test::drainEvents();
    EXPECT_FALSE(start.isReady());
    EXPECT_EQ(screen.statusText(), QStringLiteral("Checking network..."));
    // 2999 ms plus this one makes 3000 ms, the point at which the check is given up. The wait that
    // follows is needed because the start goes on through the event loop.
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return start.isReady(); }));
    EXPECT_EQ(screen.handedOver(), (SetupHandOver{.target = Target::session}));
    EXPECT_EQ(breadcrumbs.at(1), QStringLiteral("Network check done: hasNetwork=true"));
}

TEST_F(SetupScreenTest, ServerRowsFollowTheManagersEventsAndNeverGainUnknownServers)
{
    // Two connections but four servers: three under the Plex account and one for Jellyfin. Rows
    // and the hand-off breadcrumb count servers, not connections.
    connections = {plexAccount({QStringLiteral("Den"), QStringLiteral("Attic"), QStringLiteral("Office")}),
                   setupJellyfin(QStringLiteral("Basement"))};
    // The binding is still running: the rows stay on screen meanwhile.
    Promise<bool> settle;
    SetupScreenState screen(depsSettlingWith(settle));
    QCoro::Task<void> start = screen.loadSavedCredentials();
    test::drainEvents();
    // Stops the test here on a wrong count, because the fourth row is read by index below.
    ASSERT_EQ(screen.serverRows().size(), 4u);
    EXPECT_EQ(breadcrumbs.last(), QStringLiteral("Handing off to MainScreen with 3 Plex + 1 MediaBrowser server(s)"));
    const QVariantList connecting = screen.serverRowsForQml();
    EXPECT_EQ(connecting.at(3).toMap().value(QStringLiteral("name")), QStringLiteral("Basement"));
    EXPECT_EQ(connecting.at(3).toMap().value(QStringLiteral("state")).toInt(),
              int(SetupScreenState::ServerState::connecting));

    // Two separate streams feed the rows. The progress event marks Den online, and the status map
    // sets Attic offline and Basement online. Office appears in neither and keeps its unset state,
    // while id-Elsewhere matches no row and must not create one.
    servers.connectProgressStream().notify({.online = true, .serverId = QStringLiteral("id-Den")});
    servers.statusStream().notify(ServerStatusMap{{QStringLiteral("id-Attic"), false},
                                                  {QStringLiteral("machine-Basement"), true},
                                                  {QStringLiteral("id-Elsewhere"), true}});
    test::drainEvents();
    std::vector<std::optional<bool>> states;
    for (const SetupServerRow &row : screen.serverRows())
        states.push_back(row.online);
    // Unset is a third state beside true and false: no event has arrived for that server yet. The
    // QML rows above showed it as connecting.
    EXPECT_EQ(states, (std::vector<std::optional<bool>>{true, false, std::nullopt, true}));
    EXPECT_EQ(screen.serverRows().size(), 4u);

    // Releases the start, which has been held at the settle step so that the rows could be
    // observed.
    settle.setValue(true);
    ASSERT_TRUE(test::spinUntil([&] { return start.isReady(); }));
    EXPECT_EQ(screen.handedOver(), (SetupHandOver{.target = Target::session}));
}

TEST_F(SetupScreenTest, RequiredPickerWithoutAProfileOrServersLeadsOffline)
{
    profiles = 2;
    // The profile is active at first, so it is this flag that brings up the picker. The picker
    // then leaves no active profile, and the start ends offline although bound still has its
    // default of true.
    requiresPicker = true;
    activeAfterPicker = false;
    SetupScreenState screen(deps());
    EXPECT_EQ(run(screen), (SetupHandOver{.target = Target::session, .isOfflineMode = true}));
    EXPECT_EQ(pickers, 1);
    EXPECT_TRUE(logged(QStringLiteral("Setup: no servers online after startup bind; starting offline mode")));
}

TEST_F(SetupScreenTest, APickerBeforeABoundProfileSkipsTheMainScreensOwnPrompt)
{
    // No picker is required on opening here. It appears because no profile is active while two
    // exist, and its answer is then carried over as skipInitialProfileSelection so that the user
    // is not asked twice.
    hasActive = false;
    profiles = 2;
    activeAfterPicker = true;
    SetupScreenState screen(deps());
    EXPECT_EQ(run(screen), (SetupHandOver{.target = Target::session, .skipInitialProfileSelection = true}));
    EXPECT_EQ(pickers, 1);
}

TEST_F(SetupScreenTest, SignInIsWhereAStartWithoutUsableIdentitiesGoes)
{
    struct Case
    {
        const char *name;
        std::function<void(SetupScreenTest &)> arrange;
        // Empty braces in the table mean a hand-over with its default members, which is the plain
        // sign-in. The recovery case adds a notice and the recovery step to it.
        SetupHandOver expected;
        QString logLine;
    };
    const QString recoveryText = QStringLiteral(
            "Zorvan could not safely recover local sign-in and pending playback data. Please sign in again.");
    const Case cases[] = {
            {"nothing stored", [](SetupScreenTest &t) { t.connections.clear(); }, {}, {}},
            {"unreadable connections",
             [](SetupScreenTest &t) { t.connectionsFail = true; },
             {},
             QStringLiteral("Setup: failed to load connections; returning to auth")},
            {"no profile after the reload",
             [](SetupScreenTest &t) {
                 // Both values matter. With two profiles the same missing active profile leads to
                 // the picker, as the test above shows; with none there is nothing to pick.
                 t.hasActive = false;
                 t.profiles = 0;
             },
             {},
             QStringLiteral("Setup: stored connections exist but no profiles resolved after bootstrap; "
                            "returning to auth")},
            {"database recovery required",
             [](SetupScreenTest &t) { t.recovery = TvosDatabaseRecoveryOutcome::recoveryRequired; },
             {.notice = recoveryText, .recoveryStep = true},
             {}},
    };
    for (const Case &c : cases) {
        // The framework calls this once per test, not per case, so the loop calls it again to
        // clear the log. The fields below are then put back to their defaults, because a case
        // changes the shared fixture and would otherwise affect the next one.
        SetUp();
        connections = {plexAccount({QStringLiteral("Den")})};
        connectionsFail = false;
        hasActive = true;
        profiles = 1;
        recovery = TvosDatabaseRecoveryOutcome::notApplicable;
        // Has to come after the resets and before deps(), which copies the recovery outcome.
        c.arrange(*this);
        SetupScreenState screen(deps());
        EXPECT_EQ(run(screen), c.expected) << c.name;
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(logged(c.logLine)) << c.name;
        }
        // The counter is not reset between cases. That works because it must stay at zero through
        // all of them.
        EXPECT_EQ(bindingsStarted, 0) << c.name;
    }
}

TEST_F(SetupScreenTest, BootMigrationLogsPruningAndItsFailureWithoutStoppingTheStart)
{
    struct Case
    {
        int pruned;
        bool fails;
        QString logLine;
    };
    // One and two pruned connections cover the singular and plural wording. In the third case the
    // migration throws before it can return a count, and the start must still reach the session.
    const Case cases[] = {
            {1, false, QStringLiteral("Setup: pruned 1 unreferenced MediaBrowser connection")},
            {2, false, QStringLiteral("Setup: pruned 2 unreferenced MediaBrowser connections")},
            {0, true, QStringLiteral("Boot-time migration failed")},
    };
    for (const Case &c : cases) {
        MemoryLogOutput::clearLogs();
        pruned = c.pruned;
        migrationFails = c.fails;
        SetupScreenState screen(deps());
        EXPECT_EQ(run(screen), (SetupHandOver{.target = Target::session}));
        EXPECT_TRUE(logged(c.logLine)) << c.logLine.toStdString();
    }
}

TEST_F(SetupScreenTest, AScreenDisposedWhileWaitingNeverNavigates)
{
    Promise<bool> settle;
    SetupScreenState screen(depsSettlingWith(settle));
    QCoro::Task<void> start = screen.loadSavedCredentials();
    test::drainEvents();
    // The start is suspended at the settle step at this point. The promise is completed
    // afterwards, so the coroutine resumes on a disposed screen and must still run to its end, but
    // without a hand-over or the last phase.
    screen.dispose();
    settle.setValue(true);
    ASSERT_TRUE(test::spinUntil([&] { return start.isReady(); }));
    EXPECT_FALSE(screen.handedOver().has_value());
    EXPECT_FALSE(phases.contains(QStringLiteral("main_screen")));
}

} // namespace
