/*
 * Exercises MainAppState over a real AppContext and a temporary data root, with the memory
 * reading, image cache and network answer supplied by the test. The first fixture uses a manual
 * clock to check resume and pause handling, the IPTV engine, the watchdog, access to the current
 * session's services, and the exit teardown. The second stores connections to servers on the
 * loopback address and follows a start from the set-up screen to an online or offline session.
 * Most outcomes arrive through coroutines, so the tests run the event loop before they check them.
 */
#include "app/composition/root/main_app_state.h"

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/database/database_worker.h"
#include "app/music/services/music_playback_service_impl.h"
#include "app/navigation/root_navigation.h"
#include "app/profiles/profile.h"
#include "app/screens/session/profile_session_screen.h"
#include "app/services/playback/playback_coordinator.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/theme/focus_theme.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/bars/side_navigation_rail.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/fake_plex_account_server.h"
#include "tests/support/fake_plex_server.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace zorvan;

namespace {

constexpr qint64 kBytesPerMiB = 1024 * 1024;

// Holds a reference, not a copy, so assigning the fixture's rss later changes what the next
// reading returns. The variable must outlive this object.
class FixedRss final : public ResidentSetSource
{
public:
    explicit FixedRss(qint64 &bytes) : m_bytes(bytes) {}
    qint64 residentBytes() override { return m_bytes; }

private:
    qint64 &m_bytes;
};

// Reports the same 20 MiB in one image that is not live, even after an eviction, so there is
// always something to evict and each trigger can be counted.
class OneImageCache final : public EvictableImageCache
{
public:
    qint64 cachedBytes() const override { return 20 * kBytesPerMiB; }
    int cachedCount() const override { return 1; }
    int liveCount() const override { return 0; }
    void evict() override { ++evictions; }
    int evictions = 0;
};

using zorvan::test::logged;

LocalProfile localProfileNamed(const QString &id)
{
    return LocalProfile{.id = id, .displayName = id, .sortOrder = 1, .createdAt = QDateTime::currentDateTimeUtc()};
}

// A root state over a context with its database open; the window never hides
// when `hideHangs` is set, and the process's end is recorded.
class MainAppStateTest : public ::testing::Test
{
protected:
    MainAppStateTest()
    {
        // The log is static and outlives a single test, so a line left by an earlier one could
        // satisfy a later check.
        MemoryLogOutput::clearLogs();
        test::runTask(context->openDatabase(false));
    }
    ~MainAppStateTest() override
    {
        // A window left hiding ends, and the tracker writes a pause began to
        // flush finish, so no coroutine outlives the test.
        neverHidden.setValue();
        test::runTask(context->trackers().flushWriteQueueAndWait());
        test::drainEvents();
        LogRedactionManager::clearTrackedValues();
    }

    // Sets the memory source, cache, server check and window hiding over whatever the caller
    // passed; other options, such as the IPTV ones, are kept. The state refers to fixture members,
    // so a test destroys it before the fixture ends.
    std::unique_ptr<MainAppState> makeState(MainAppOptions options = {})
    {
        options.residentSet = std::make_unique<FixedRss>(rss);
        options.imageCache = &cache;
        options.followNetwork = false;
        options.serverCheck = [this]() -> QCoro::Task<void> {
            ++serverChecks;
            co_return;
        };
        options.hideWindow = [this]() -> QCoro::Task<void> {
            ++hides;
            if (hideHangs) {
                // The promise is settled in the fixture's destructor, so with hideHangs set this
                // wait lasts through the whole test body.
                const SharedFuture<void> never = neverHidden.future();
                co_await never;
            }
        };
        return std::make_unique<MainAppState>(*context, navigation, std::move(options));
    }

    // Members are destroyed in reverse order. The clock and its scope come before the context, so
    // they are in place when it is built and still there when it is torn down.
    ManualClock clock;
    ScopedClock scoped{clock};
    test::TempDataRoot root;
    // Declared before the context because its quit callback writes here.
    std::vector<int> quits;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(
            root.paths(),
            AppContextOptions{.computerNameReader = [] { return QStringLiteral("Den PC"); },
                              .exit = AppExitOptions{.quit = [this](int code) { quits.push_back(code); }}});
    RootNavigation navigation{nullptr};
    qint64 rss = 100 * kBytesPerMiB;
    OneImageCache cache;
    int serverChecks = 0;
    int hides = 0;
    bool hideHangs = false;
    Promise<void> neverHidden;
};

TEST_F(MainAppStateTest, ResumeChecksTheServersAtMostEveryTwoMinutesAndPauseEvictsAboveOneGibibyte)
{
    std::unique_ptr<MainAppState> state = makeState();
    AppLifecycleObserver lifecycle;
    state->observe(lifecycle);

    struct Step
    {
        qint64 advanceMs;
        AppLifecycleState state;
        int serverChecks;
    };
    // 60,000 + 59,999 = 119,999 ms after the first check is one short of two minutes, so the count
    // stays at 1. One more millisecond makes 120,000 and a second check runs. The last step shows
    // that becoming inactive does not check.
    const Step steps[] = {
            {0, AppLifecycleState::resumed, 1}, // the first resume checks at once
            {60'000, AppLifecycleState::resumed, 1}, {59'999, AppLifecycleState::resumed, 1},
            {1, AppLifecycleState::resumed, 2},      {0, AppLifecycleState::inactive, 2},
    };
    for (const Step &step : steps) {
        clock.advance(step.advanceMs);
        // Handed straight to the state, not through the observer, so one resume can follow another
        // without a pause between them.
        state->onLifecycleChanged(step.state);
        test::drainEvents();
        EXPECT_EQ(serverChecks, step.serverChecks) << step.advanceMs;
    }

    // Exactly 1,024 MiB is not above the limit, so this pause evicts nothing. One byte more is,
    // and the next lifecycle change evicts.
    rss = 1024 * kBytesPerMiB;
    lifecycle.update(Qt::ApplicationSuspended, QWindow::Windowed);
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::paused);
    EXPECT_EQ(cache.evictions, 0);
    rss = 1024 * kBytesPerMiB + 1;
    // An active application with no window state counts as detached, which applies the same memory
    // limit as a pause.
    lifecycle.update(Qt::ApplicationActive, std::nullopt);
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::detached);
    EXPECT_EQ(cache.evictions, 1);
    // Reported with no lifecycle change, so the second eviction comes from the pressure call
    // itself.
    state->onMemoryPressure();
    EXPECT_EQ(cache.evictions, 2);
    EXPECT_TRUE(logged(QStringLiteral("System memory pressure, evicting image caches")));
}

TEST_F(MainAppStateTest, TheIptvControllerStartsAtOnceFollowsTheWindowAndClosesAtExit)
{
    // The test keeps its own reference, so the engine can still be asked about its calls and its
    // closing after the state has shut down.
    auto engine = std::make_shared<test::FakeIptvService>();
    int starts = 0;
    MainAppOptions options;
    options.iptv = IptvFeature{true};
    options.startIptvEngine = [engine, &starts]() -> QCoro::Task<std::shared_ptr<IptvService>> {
        ++starts;
        co_return engine;
    };
    std::unique_ptr<MainAppState> state = makeState(std::move(options));
    AppLifecycleObserver lifecycle;
    state->observe(lifecycle);
    ASSERT_TRUE(test::spinUntil([&] { return state->iptv().loaded(); }));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(state->iptv().isEnabled());
    // Taken once loading is done, so refreshes made while loading are not counted. One suspend and
    // resume must then add exactly one.
    const int stale = engine->count(QStringLiteral("refreshStale"));
    lifecycle.update(Qt::ApplicationSuspended, QWindow::Windowed);
    lifecycle.update(Qt::ApplicationActive, QWindow::Windowed);
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::resumed);
    ASSERT_TRUE(test::spinUntil([&] { return engine->count(QStringLiteral("refreshStale")) == stale + 1; }));

    test::runTask(state->shutdownForExit());
    // Waited for separately, so the test does not depend on the engine being closed at the moment
    // shutdownForExit() finishes.
    ASSERT_TRUE(test::spinUntil([&] { return engine->isClosed(); }));
}

TEST_F(MainAppStateTest, WithoutTheFeatureNoIptvEngineStarts)
{
    int starts = 0;
    MainAppOptions options;
    // The feature is left unset on purpose: a start function alone must not be enough to start an
    // engine.
    options.startIptvEngine = [&starts]() -> QCoro::Task<std::shared_ptr<IptvService>> {
        ++starts;
        co_return std::make_shared<test::FakeIptvService>();
    };
    std::unique_ptr<MainAppState> state = makeState(std::move(options));
    // Gives a start queued by the constructor the chance to run, so the zero below means that none
    // was requested.
    test::drainEvents();
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(state->iptv().isEnabled());
}

TEST_F(MainAppStateTest, TheWatchdogRunsFromTheStart)
{
    std::unique_ptr<MainAppState> state = makeState();
    rss = 1600 * kBytesPerMiB;
    // No lifecycle observer is attached, so the eviction can only come from the watchdog's own
    // interval. Nothing else in this test would read the 1,600 MiB.
    clock.advance(MemoryWatchdog::kIntervalMs);
    EXPECT_EQ(cache.evictions, 1);
}

// The list launches and the player pages reach the playback state of the
// session current when they ask: a new session's, none once it is gone.
TEST_F(MainAppStateTest, TheRootNavigationReadsTheCurrentSessionsPlaybackState)
{
    std::unique_ptr<MainAppState> state = makeState();
    EXPECT_EQ(navigation.sessionPlaybackState(), nullptr);
    // The session state is made a child of this object, so resetting the owner is how the test
    // ends the session.
    auto owner = std::make_unique<QObject>();
    ProfileSessionState *session = state->createProfileSessionState(false, true, owner.get());
    PlaybackStateProvider *queue = navigation.sessionPlaybackState();
    ASSERT_NE(queue, nullptr);
    // The provider comes back under a more general type, so it is cast before comparing. The
    // navigation must give the session's own object, not a second one.
    EXPECT_EQ(queue,
              dynamic_cast<PlaybackStateProvider *>(&session->providers().provider(ProfileProviderId::playbackState)));
    // Asking again must give the same object as long as the session is current.
    EXPECT_EQ(navigation.sessionPlaybackState(), queue);
    owner.reset();
    EXPECT_EQ(navigation.sessionPlaybackState(), nullptr);
}

// The music screens reach the music service of the session current, which
// a video claim can stop; it goes with its session.
TEST_F(MainAppStateTest, TheRootNavigationReadsTheCurrentSessionsMusicService)
{
    std::unique_ptr<MainAppState> state = makeState();
    EXPECT_EQ(navigation.sessionMusicPlayback(), nullptr);
    auto owner = std::make_unique<QObject>();
    ProfileSessionState *session = state->createProfileSessionState(false, true, owner.get());
    MusicPlaybackService *music = navigation.sessionMusicPlayback();
    ASSERT_NE(music, nullptr);
    EXPECT_NE(dynamic_cast<MusicPlaybackServiceImpl *>(music), nullptr);
    EXPECT_EQ(music, &session->providers().provider(ProfileProviderId::musicPlayback));
    EXPECT_EQ(navigation.sessionMusicPlayback(), music);
    EXPECT_EQ(music->status(), MusicPlaybackStatus::idle);
    // The session is registered with the coordinator while the music service is still idle. It has
    // to end with its owner, or the coordinator would go on reporting music that no longer exists.
    EXPECT_TRUE(context->playbackCoordinator().hasMusicSession());
    owner.reset();
    EXPECT_EQ(navigation.sessionMusicPlayback(), nullptr);
    EXPECT_FALSE(context->playbackCoordinator().hasMusicSession());
}

TEST_F(MainAppStateTest, TwoExitRequestsRunOneTeardownThatClosesTheDatabaseWithItsRows)
{
    std::unique_ptr<MainAppState> state = makeState();
    // The root state started the download engine; the teardown disposes it.
    DownloadManagerService *engine = context->downloadEngine();
    ASSERT_NE(engine, nullptr);
    test::runTask(context->profileRegistry().upsert(Profile(localProfileNamed(QStringLiteral("local-kept")))));

    // Both requests are made before the loop is run for either. One hide and a single quit with
    // code 0 then show that they shared one teardown.
    QCoro::Task<bool> first = context->appExit().requestExit();
    QCoro::Task<bool> second = context->appExit().requestExit();
    ASSERT_TRUE(test::spinUntil([&] { return first.isReady() && second.isReady(); }));
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(state->exitTeardownStarted());
    EXPECT_EQ(quits, std::vector<int>{0});
    // This pointer was taken before the exit. The context is still alive here, so the engine can
    // be asked whether it was disposed.
    EXPECT_TRUE(engine->isDisposed());
    EXPECT_FALSE(logged(QStringLiteral("Graceful window close failed; exiting immediately")));
    // Closed with a checkpoint: no write-ahead log is left beside it.
    EXPECT_FALSE(QFile::exists(AppDatabaseLocation::of(root.paths()).file + QStringLiteral("-wal")));
    // Later writes fail clearly.
    const std::exception_ptr late = test::failureOf(
            context->profileRegistry().upsert(Profile(localProfileNamed(QStringLiteral("local-late")))));
    ASSERT_TRUE(late);
    EXPECT_THROW(std::rethrow_exception(late), db::DatabaseClosedError);

    // What was committed is there when the database is opened again.
    state.reset();
    // The state was built over the old context, so it has to be gone before this assignment
    // destroys that context. The new one uses the same root paths and so opens the same database
    // file.
    context = std::make_unique<AppContext>(root.paths());
    test::runTask(context->openDatabase(false));
    const std::vector<Profile> kept = test::runTask(context->profileRegistry().list());
    // One row proves both halves: the profile stored before the exit was kept, and the late one
    // left nothing behind.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().id(), QStringLiteral("local-kept"));
}

TEST_F(MainAppStateTest, AWindowThatDoesNotHideDelaysTheTeardownOneSecond)
{
    hideHangs = true;
    std::unique_ptr<MainAppState> state = makeState();
    QCoro::Task<void> teardown = state->shutdownForExit();
    // Lets the teardown reach its wait before the clock moves; otherwise the second could be
    // counted from a later moment.
    test::drainEvents();
    // The limit is 1,000 ms. After 999 the teardown is still waiting for the window; one more
    // millisecond makes it give up, log the failure and carry on.
    clock.advance(999);
    test::drainEvents();
    EXPECT_FALSE(teardown.isReady());
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return teardown.isReady(); }));
    EXPECT_TRUE(logged(QStringLiteral("Failed to hide window before exit teardown")));
    // Once started, the teardown never runs again.
    test::runTask(state->shutdownForExit());
    EXPECT_EQ(hides, 1);
}

} // namespace

namespace {

// A start over stored identities and servers that all live on 127.0.0.1: a
// Plex account with three servers (the third not running) and a Jellyfin
// connection its Home user borrows. The set-up screen is the root state's,
// over the real context; only the network's answer is the test's.
class SetupOverLoopbackServers : public ::testing::Test
{
protected:
    // Builds the whole saved state before a root state exists, because the start under test reads
    // it: an account with its servers, a Jellyfin connection, and a link that lends this
    // connection to a Home user.
    SetupOverLoopbackServers()
    {
        MemoryLogOutput::clearLogs();
        AppContextOptions options;
        options.plexAccount =
                PlexAccountClientOptions{.hosts = account.hosts(), .ssl = account.clientSslConfiguration()};
        options.computerNameReader = [] { return QStringLiteral("Den PC"); };
        context = std::make_unique<AppContext>(root.paths(), std::move(options));
        test::runTask(context->openDatabase(false));
        // Stopped before any connection is tried, yet still listed below with its address, so its
        // row has to end as offline instead of being left out.
        attic.stop();

        QList<PlexServer> servers;
        QList<Json> resources;
        // The rows are later expected in this order, followed by the Jellyfin server.
        for (test::FakePlexServer *server : {&den, &loft, &attic}) {
            const QUrl url(server->baseUrl());
            // One string serves as both name and identifier, so the stored server and the one the
            // account lists are recognised as the same.
            const QString name = server->machineIdentifier();
            // Each server is described twice: here as saved with the account, and below as the
            // account server lists it. Identifier, token and address agree, so refreshing the list
            // does not change where the start connects.
            servers.push_back(PlexServer{.name = name,
                                         .clientIdentifier = name,
                                         .accessToken = QStringLiteral("server-token"),
                                         .connections = {PlexConnection{.protocol = QStringLiteral("http"),
                                                                        .address = QStringLiteral("127.0.0.1"),
                                                                        .port = url.port(),
                                                                        .uri = server->baseUrl(),
                                                                        .local = true}}});
            resources.push_back(test::FakePlexAccountServer::serverResource(name, QStringLiteral("server-token"), name,
                                                                            server->baseUrl()));
        }
        account.addAccount(kAccountToken,
                           {{.uuid = QStringLiteral("u1"), .title = QStringLiteral("Ann"), .admin = true}});
        account.setServers(kAccountToken, resources);
        // Ann's own token, should the binding switch to her.
        account.setNextMintedToken(QStringLiteral("u1"), QStringLiteral("ann-token"));
        // The same servers are listed under her token, so the start finds them with either token.
        account.setServers(QStringLiteral("ann-token"), resources);
        PlexAccountConnection plex;
        plex.id = QStringLiteral("plex.acc1");
        plex.accountToken = kAccountToken;
        plex.clientIdentifier = QStringLiteral("device");
        plex.accountLabel = QStringLiteral("ann");
        plex.createdAt = QDateTime::currentDateTimeUtc();
        plex.servers = servers;
        test::runTask(context->connectionRegistry().upsert(Connection(plex)));

        // The id joins the server id and the user id with a slash, so it begins with "garage-1/".
        // User and token are read from the fake server's own options, so the saved connection
        // matches what that server expects.
        const JellyfinConnection garageUser(
                {.id = garage.options().serverId + QStringLiteral("/") + garage.options().userId,
                 .createdAt = QDateTime::currentDateTimeUtc(),
                 .baseUrl = garage.baseUrl(),
                 .baseUrls = {garage.baseUrl()},
                 .serverName = QStringLiteral("Garage"),
                 .serverMachineId = garage.options().serverId,
                 .userId = garage.options().userId,
                 .userName = garage.options().userName,
                 .accessToken = garage.options().accessToken,
                 .deviceId = QStringLiteral("device")});
        test::runTask(context->connectionRegistry().upsert(Connection(garageUser)));
        // Stored after the connection it names, because a link to an unknown connection is
        // refused. The profile id is derived from the account connection's id and "u1", the user
        // added to the account server above; if either differed, the link would belong to another
        // profile.
        test::runTask(context->profileConnectionRegistry().upsert(
                ProfileConnection{.profileId = plexHomeProfileId(plex.id, QStringLiteral("u1")),
                                  .connectionId = garageUser.id,
                                  .userToken = garage.options().accessToken,
                                  .userIdentifier = garage.options().userId}));
    }
    ~SetupOverLoopbackServers() override
    {
        // The order matters: the state works over the context and goes first, then the server
        // manager stops, the preferences are flushed and the database is closed. Running the loop
        // in between lets work that is still queued finish.
        state.reset();
        test::runTask(context->serverManager().shutdown());
        test::drainEvents(20);
        // Null when the preferences were not opened, in which case there is nothing to flush.
        if (auto store = context->preferences().openedStore())
            test::runTask(store->flush());
        test::runTask(context->database().close());
        test::drainEvents(20);
        LogRedactionManager::clearTrackedValues();
    }

    void makeState(QStringList connectivity)
    {
        MainAppOptions options;
        options.residentSet = std::make_unique<FixedRss>(rss);
        options.imageCache = &cache;
        options.followNetwork = false;
        // The list is captured by value and copied for each answer, so repeated questions about
        // the network get the same reply.
        options.connectivity = [connectivity]() -> QCoro::Task<QStringList> { co_return QStringList(connectivity); };
        state = std::make_unique<MainAppState>(*context, navigation, std::move(options));
    }

    // The rows as the screen draws them: name and state.
    static QStringList rows(const SetupScreenState &screen)
    {
        QStringList out;
        for (const QVariant &row : screen.serverRowsForQml()) {
            const QVariantMap map = row.toMap();
            const int state = map.value(QStringLiteral("state")).toInt();
            // Writes the state by its enum key, as in "Den online". valueToKey returns null for a
            // number that is no state, which would leave just the name and a space and make the
            // comparison fail.
            out << map.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                            + QLatin1String(QMetaEnum::fromType<SetupScreenState::ServerState>().valueToKey(state));
        }
        return out;
    }

    static inline const QString kAccountToken = QStringLiteral("account-token");
    test::TempDataRoot root;
    test::FakePlexAccountServer account;
    test::FakePlexServer den{QStringLiteral("Den")};
    test::FakePlexServer loft{QStringLiteral("Loft")};
    test::FakePlexServer attic{QStringLiteral("Attic")};
    test::FakeJellyfinServer garage{{.serverId = QStringLiteral("garage-1"), .serverName = QStringLiteral("Garage")}};
    // Declared after the fake servers and before the state. Destruction runs backwards, so the
    // context never outlives the servers it talks to, nor the state its context.
    std::unique_ptr<AppContext> context;
    RootNavigation navigation{nullptr};
    qint64 rss = 100 * kBytesPerMiB;
    OneImageCache cache;
    std::unique_ptr<MainAppState> state;
};

TEST_F(SetupOverLoopbackServers, FourRowsTurnGreenOrRedAsTheServersAnswerThenTheOnlineSessionOpens)
{
    makeState({QStringLiteral("wifi")});
    QObject owner;
    SetupScreenState *screen = state->createSetupScreenState(&owner);
    // Kept as a task and not awaited here, so the rows can be watched while the start is still
    // running.
    QCoro::Task<void> start = screen->loadSavedCredentials();
    // Three servers from the account plus the borrowed Jellyfin one. The stopped server counts
    // too, as it gets a row like the others.
    ASSERT_TRUE(test::spinUntil([&] { return screen->serverRows().size() == 4; }));
    // Has a longer limit than the other waits, since a start that includes a server that is down
    // can take longer. On a timeout the rows are printed to show how far each server came.
    ASSERT_TRUE(test::spinUntil([&] { return start.isReady(); }, 30000)) << rows(*screen).join(u", ").toStdString();
    // The start may finish before the last server has answered, so the rows are compared once none
    // is still connecting.
    ASSERT_TRUE(test::spinUntil([&] { return !rows(*screen).join(u' ').contains(u"connecting"); }))
            << rows(*screen).join(u", ").toStdString();
    EXPECT_EQ(rows(*screen),
              (QStringList{QStringLiteral("Den online"), QStringLiteral("Loft online"), QStringLiteral("Attic offline"),
                           QStringLiteral("Garage online")}));
    ASSERT_TRUE(screen->handedOver());
    // Compares the whole value, so the offline flag must have its default too: one server that is
    // down does not make the session an offline one.
    EXPECT_EQ(*screen->handedOver(), (SetupHandOver{.target = SetupHandOver::Target::session}));
}

TEST_F(SetupOverLoopbackServers, WithoutConnectivityTheOfflineSessionsRailOffersReconnectDownloadsSettingsFullScreen)
{
    makeState({QStringLiteral("none")});
    QObject owner;
    SetupScreenState *screen = state->createSetupScreenState(&owner);
    test::runTask(screen->loadSavedCredentials());
    EXPECT_EQ(screen->statusText(), QStringLiteral("Starting offline mode..."));
    // Without a network no server is tried, although four are saved, so there are no rows to show.
    EXPECT_TRUE(screen->serverRows().empty());
    ASSERT_TRUE(screen->handedOver());
    EXPECT_EQ(*screen->handedOver(), (SetupHandOver{.target = SetupHandOver::Target::session, .isOfflineMode = true}));

    // The offline session's main screen, drawn as the profile navigator shows it.
    FocusTheme theme({.mode = ThemeMode::oled, .reducedEffects = true});
    // Declared after the theme, so the engine, which is given the theme as a singleton, is
    // destroyed first.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The context's singletons and the theme are provided before the component is created, because
    // its bindings look them up while it is being built.
    context->provideQmlSingletons(engine);
    QmlSingletons::provide(engine, theme);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/main/MainScreen.qml")));
    // A mistake in the QML shows up here, with its error text, and not as a null view further
    // down.
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(view);
    window.resize(1280, 720);
    // Sets the visual parent only. Ownership stays with the unique_ptr, so the view must be
    // deleted before the window goes.
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(1280, 720));
    // The offline flag comes from the set-up screen's hand-over, not from a literal, so this also
    // checks that the two screens fit together. The view is the owner of the new state.
    MainScreenState *main = state->createMainScreenState(screen->handOverOffline(), false, view.get());
    ASSERT_NE(main, nullptr);
    view->setProperty("screen", QVariant::fromValue(main));
    auto *rail = view->findChild<SideNavigationRailState *>(QStringLiteral("mainScreenRail"));
    ASSERT_TRUE(test::spinUntil([&] {
        // Looked up again on each pass: the rail may appear only after the screen property has
        // been set, and a pointer from an earlier search would stay null.
        rail = view->findChild<SideNavigationRailState *>(QStringLiteral("mainScreenRail"));
        return rail != nullptr;
    }));
    // The exact list matters: an offline session offers a way to reconnect and what works without
    // servers, and no further entries.
    EXPECT_EQ(rail->focusOrder(), (QStringList{"reconnect", "downloads", "settings", "fullscreen"}));
    // Deletes the view, and with it the main screen state it owns, while the set-up screen,
    // window, engine and theme still exist.
    view.reset();
}

} // namespace
