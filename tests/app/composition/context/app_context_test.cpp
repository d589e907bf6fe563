/*
 * Checks that one process can hold two AppContexts with nothing in common, and that the services
 * inside one context are wired to each other. The fixture cases change something through context
 * `a` and read the same thing through `b`, so state shared by the process would show up as a value
 * leaking across. The other cases work on one context, with its client maker replaced by a fake or
 * with a local fake server to talk to, and follow a connection from the server manager to what the
 * aggregation or the client returns. Database work comes after openDatabase(), because database()
 * throws StateError until then.
 */
#include "app/composition/context/app_context.h"
#include "app/services/jellyfin/jellyfin_api_cache.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/database_api_cache.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_managed_clients.h"
#include "tests/support/fake_plex_server.h"
#include "tests/support/temp_data_root.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;
using namespace Qt::StringLiterals;

namespace {

// Waits for the query to finish, so an insert awaited before the call is counted. The context's
// database has to be open already.
qint64 connectionCount(AppContext &context)
{
    return runTask(
            context.database().run([](db::Connection &c) { return c.scalarInt("SELECT COUNT(*) FROM connections"); }));
}

// Two contexts in one process, each over its own folders.
class TwoContexts : public ::testing::Test
{
protected:
    // The folders are declared before the contexts: members are built in this order and destroyed
    // in reverse, so each folder exists when its context reads paths() and is still there while
    // the context shuts down.
    test::TempDataRoot rootA;
    test::TempDataRoot rootB;
    // Held by pointer so that a case can drop a context and build another over the same folders,
    // as the stored-state case does at its end.
    std::unique_ptr<AppContext> a = std::make_unique<AppContext>(rootA.paths());
    std::unique_ptr<AppContext> b = std::make_unique<AppContext>(rootB.paths());
};

// Writes each kind of stored state through A, looks for it through B, then rebuilds A to show that
// the values had really been stored and not just kept in memory.
TEST_F(TwoContexts, ShareNoStoredState)
{
    // Settings and other preference state.
    auto settingsA = runTask(a->preferences().settings());
    auto settingsB = runTask(b->preferences().settings());
    EXPECT_NE(settingsA, settingsB);
    // Two different service objects could still sit on one store, so the stores are compared as
    // well.
    EXPECT_NE(settingsA->storePtr(), settingsB->storePtr());
    // B reads false without any write, so A has to write true: a leak of false could not be told
    // from B's own value.
    runTask(settingsA->write(SettingsCatalogue::hideSpoilers, true));
    EXPECT_TRUE(settingsA->read(SettingsCatalogue::hideSpoilers));
    EXPECT_FALSE(settingsB->read(SettingsCatalogue::hideSpoilers));
    runTask(runTask(a->preferences().storage())->setActiveProfileId(u"p1"_s));
    EXPECT_EQ(runTask(b->preferences().storage())->getActiveProfileId(), std::nullopt);

    // Database rows.
    runTask(a->openDatabase(false));
    runTask(b->openDatabase(false));
    // The row goes in by plain SQL, without the connection registry, since only the number of rows
    // matters here.
    runTask(a->database().run([](db::Connection &c) {
        c.exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) "
               "VALUES ('c', 'plex', 'n', '{}', 1)");
    }));
    EXPECT_EQ(connectionCount(*a), 1);
    EXPECT_EQ(connectionCount(*b), 0);
    EXPECT_NE(a->database().file(), b->database().file());

    // Each context has its own vault key, wrapped by its own machine key.
    const QString secret = runTask(a->credentialVault().protect(u"token"_s));
    // Revealing through A first proves the protected text is well formed; the nullopt from B then
    // comes from its different key and not from damaged input.
    EXPECT_EQ(runTask(a->credentialVault().reveal(secret)), u"token"_s);
    EXPECT_EQ(runTask(b->credentialVault().reveal(secret)), std::nullopt);

    // The start-up failure record.
    const auto record = StartupFailureRecord::fromError(std::make_exception_ptr(StateError(u"boom"_s)), u"1"_s,
                                                        u"windows"_s, false, std::nullopt);
    runTask(a->startupDiagnostics().record(record));
    // Both places are checked: the record B holds in memory and the one it would read back from
    // its folder.
    EXPECT_EQ(b->startupDiagnostics().current(), std::nullopt);
    EXPECT_EQ(runTask(b->startupDiagnostics().peekPersisted()), std::nullopt);

    // A new context over A's folders finds what A stored, and nothing of B's.
    runTask(settingsA->store().flush());
    // Settings are flushed and the database is closed first, because the next line opens the same
    // folders again.
    runTask(a->database().close());
    // make_unique finishes before the assignment destroys the old context, so for a moment two
    // contexts stand over A's folders. `settingsA` still points at the old context's service and
    // is not used after this.
    a = std::make_unique<AppContext>(rootA.paths());
    EXPECT_TRUE(runTask(a->preferences().settings())->read(SettingsCatalogue::hideSpoilers));
    // The new context starts with its database closed, whatever the old one had open.
    runTask(a->openDatabase(false));
    EXPECT_EQ(connectionCount(*a), 1);
    // Comparing the id shows that the very record stored earlier came back, not merely some
    // record.
    EXPECT_EQ(runTask(a->startupDiagnostics().peekPersisted())->id(), record.id());
}

// Covers what the services hold while running. B's database stays closed throughout, which the
// last two expectations rely on.
TEST_F(TwoContexts, ShareNoStateInMemory)
{
    runTask(a->localeSettings().setLocale(i18n::AppLocale::de));
    EXPECT_EQ(a->localeSettings().currentLocale(), i18n::AppLocale::de);
    EXPECT_EQ(b->localeSettings().currentLocale(), i18n::AppLocale::en);
    // The current text table follows the locale of its own context, so German in A and English in
    // B give two different objects.
    EXPECT_NE(a->texts().current(), b->texts().current());

    int heardByA = 0;
    int heardByB = 0;
    auto subscriptionA = a->libraryRefreshNotifier().listenCollections([&] { ++heardByA; });
    auto subscriptionB = b->libraryRefreshNotifier().listenCollections([&] { ++heardByB; });
    b->libraryRefreshNotifier().notifyCollectionsChanged();
    // One turn of the event loop lets a queued notification arrive before the counters are read.
    // Without it, A's zero would prove little.
    QTest::qWait(0);
    EXPECT_EQ(heardByA, 0);
    EXPECT_EQ(heardByB, 1);

    a->devicePerformance().setReduced(true);
    // Reduced performance in A lowers its image cache to 3 requests at a time, while B keeps 6.
    EXPECT_EQ(a->imageCache().requestLimiter()->maxConcurrent(), 3);
    EXPECT_EQ(b->imageCache().requestLimiter()->maxConcurrent(), 6);
    EXPECT_NE(a->imageCache().cache().config().directory, b->imageCache().cache().config().directory);

    runTask(a->openDatabase(false));
    // Addresses are compared, so the cache must sit on A's own database object and not on a second
    // one for the same file.
    EXPECT_EQ(&PlexApiCache::instance(a->apiCaches())->database(), &a->database());
    EXPECT_EQ(&JellyfinApiCache::instance(a->apiCaches())->database(), &a->database());
    // Emby has no cache object of its own: it resolves to the Jellyfin instance.
    EXPECT_EQ(a->apiCaches().forBackend(MediaBackend::emby), JellyfinApiCache::instance(a->apiCaches()));
    // A already has a Plex cache from opening its database, so this registers a second one for the
    // same backend. B must notice neither and still throws for Plex.
    a->apiCaches().registerInstance(std::make_shared<test::DatabaseApiCache>(a->databaseOrNull()),
                                    {MediaBackend::plex});
    EXPECT_NO_THROW(a->apiCaches().forBackend(MediaBackend::plex));
    EXPECT_THROW(b->apiCaches().forBackend(MediaBackend::plex), StateError);
    EXPECT_THROW(b->database(), StateError); // B never opened its database
}

// The QML singleton `Texts` is the provider of the context the engine was given.
TEST_F(TwoContexts, EachEngineReadsItsOwnContextsTexts)
{
    // German in A and the default English in B make the tables differ, so an engine bound to the
    // wrong context would return the wrong address.
    runTask(a->localeSettings().setLocale(i18n::AppLocale::de));
    const QByteArray source = "import QtQml\nimport Zorvan\nQtObject { property QtObject table: Texts.current }\n";
    auto tableSeenBy = [&](QQmlEngine &engine) -> QObject * {
        // Lets the engine find the application's QML module among the compiled-in resources.
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        // The component is compiled from the bytes in `source`; the URL only gives it a name and a
        // base for relative paths, and no such file has to exist.
        component.setData(source, QUrl(u"qrc:/test/table.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        // nullptr stands for two outcomes: the component could not be created, or the object
        // exists but its `table` property holds no object.
        if (!object)
            return nullptr;
        // `object` is destroyed on return. The caller gets just the address of the table, which it
        // compares with the one the context hands out.
        return object->property("table").value<QObject *>();
    };
    // The engines are locals of the test body, so they are gone before the fixture destroys the
    // contexts that gave them their singletons.
    QQmlEngine engineA;
    QQmlEngine engineB;
    a->provideQmlSingletons(engineA);
    b->provideQmlSingletons(engineB);
    EXPECT_EQ(tableSeenBy(engineA), a->texts().current());
    EXPECT_EQ(tableSeenBy(engineB), b->texts().current());

    QQmlEngine bare; // given no context: the singleton fails, nothing else does
    EXPECT_EQ(tableSeenBy(bare), nullptr);
}

// A context's server access layer: it starts with its own Jellyfin and Emby
// makers only (a server that cannot be reached stays offline), and a backend
// registered later serves the manager, the aggregation and the libraries
// provider through the context's own wiring.
TEST(AppContextServers, ARegisteredBackendFeedsTheManagerAggregationAndLibraries)
{
    test::TempDataRoot root;
    auto context = std::make_unique<AppContext>(root.paths());
    // Building it opened, wrote and sent nothing.
    QDirIterator files(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // GoogleTest evaluates the streamed message only when the expectation fails, so next() is
    // called just when there is a file to name.
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();

    // The context's own Jellyfin client registers the token with the process-wide redaction.
    const auto forgetSecrets = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });
    const JellyfinConnection user = test::jellyfinUser(u"S"_s, u"u"_s, u"t"_s, {u"http://127.0.0.1:1/j"_s});
    // The one address is port 1 of the loopback interface, where the test expects no answer, so
    // adding the user reports false.
    EXPECT_FALSE(runTask(context->serverManager().addJellyfinConnection(user)));
    context->serverManager().removeJellyfinConnection(user); // so the maker registered next makes a new client
    const PlexServer plex{.name = u"P"_s, .clientIdentifier = u"P"_s, .accessToken = u"t"_s};
    const PlexAccountConnection account{.id = u"a"_s, .clientIdentifier = u"d"_s, .servers = {plex}};
    // The Plex server lists no connections, so there is no address to try and the set of servers
    // online comes back empty.
    EXPECT_TRUE(runTask(context->serverManager().refreshTokensForProfile(account, u"p"_s)).isEmpty());
    EXPECT_EQ(context->serverManager().onlineServerIds(), QStringList{});

    // Kept by the test as well as by the manager, so the calls the fake received can be counted at
    // the end.
    std::shared_ptr<test::FakeJellyfinClient> made;
    ServerClientFactories::MediaBrowser jellyfin;
    jellyfin.client = [&made](JellyfinConnection c,
                              std::function<void()>) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
        made = std::make_shared<test::FakeJellyfinClient>(std::move(c));
        made->libraries = {
                MediaLibrary{.id = u"1"_s, .name = u"Films"_s, .kind = MediaKind::movie, .serverId = u"S"_s}};
        co_return std::shared_ptr<ManagedJellyfinClient>(made); // a copy: co_return of `made` would move it out
    };
    // Takes the place of the context's own Jellyfin maker: from here on, adding a Jellyfin user
    // produces the fake.
    context->serverClientFactories().registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));

    const std::shared_ptr<StorageService> storage = runTask(context->preferences().storage());
    LibrariesProvider libraries([] { return false; }, context->serverProvider(), *storage);
    // No server is online yet at this point, so the library found below can only come from the
    // connection added next.
    libraries.initialize(context->dataAggregation());
    EXPECT_TRUE(runTask(context->serverManager().addJellyfinConnection(user)));
    // The provider loads by itself after the server appears, and no task is returned to wait for;
    // the event loop is turned until its state says loaded.
    ASSERT_TRUE(test::spinUntil([&] { return libraries.loadState() == LibrariesLoadState::loaded; }));
    ASSERT_EQ(libraries.libraries().size(), 1);
    // The key joins the server id and the library id: "S" and "1" give "S:1".
    EXPECT_EQ(libraries.libraries().first().globalKey(), u"S:1"_s);
    EXPECT_EQ(context->serverProvider().onlineServerIds(), QStringList{u"S"_s});
    const LibrariesAggregation all = runTask(context->dataAggregation().getMediaLibrariesFromAllServers());
    EXPECT_EQ(all.succeededServerIds.ids(), QStringList{u"S"_s});
    // One fetch belongs to the provider's own load, the other to the direct aggregation call
    // above.
    EXPECT_EQ(made->calls.count(u"fetchLibraries"_s), 2);
    libraries.dispose();
}

// A fan-out keeps the clients it asks alive: a user removed while the call
// runs is closed by the manager but answers the call.
TEST(AppContextServers, AClientRemovedDuringAFanOutAnswersIt)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    // A weak pointer, so the test itself does not keep the client alive and expired() tells
    // whether anybody else still does.
    std::weak_ptr<test::FakeJellyfinClient> made;
    Promise<void> gate;
    ServerClientFactories::MediaBrowser jellyfin;
    jellyfin.client = [&](JellyfinConnection c,
                          std::function<void()>) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
        auto client = std::make_shared<test::FakeJellyfinClient>(std::move(c));
        client->libraries = {
                MediaLibrary{.id = u"1"_s, .name = u"Films"_s, .kind = MediaKind::movie, .serverId = u"S"_s}};
        client->beforeCall = [&gate](QString name) -> QCoro::Task<void> {
            // Both the fan-out's fetch and the manager's close stop here until the gate opens;
            // other calls, such as those made while connecting, pass straight through.
            if (name == u"fetchLibraries" || name == u"closeGracefully")
                co_await gate.future();
        };
        made = client;
        co_return client;
    };
    context.serverClientFactories().registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));
    const JellyfinConnection user = test::jellyfinUser(u"S"_s, u"u"_s, u"t"_s, {u"http://127.0.0.1:1/j"_s});
    ASSERT_TRUE(runTask(context.serverManager().addJellyfinConnection(user)));

    std::optional<LibrariesAggregation> result;
    // The closure has a name because the coroutine reads its captures through it: a temporary
    // lambda would be gone while the call still waits at the gate.
    auto fanOut = [&]() -> QCoro::Task<void> {
        result = co_await context.dataAggregation().getMediaLibrariesFromAllServers();
    };
    auto running = fanOut();
    // Gives the fan-out time to reach the gate, so the removal below happens in the middle of the
    // call.
    test::drainEvents();
    context.serverManager().removeJellyfinConnection(user);
    // The manager forgets the client at once, although the object itself lives on.
    EXPECT_EQ(context.serverManager().getClient(u"S"_s), nullptr);
    ASSERT_FALSE(made.expired()); // held by the call and by its close
    gate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->succeededServerIds.ids(), QStringList{u"S"_s});
    // With the answer given and the close finished, the last owner lets go. Polling is needed
    // because this may take further event-loop turns.
    ASSERT_TRUE(test::spinUntil([&] { return made.expired(); }));
}

} // namespace

TEST_F(TwoContexts, PlayersOfAContextShareItsChannelOwnersAndFonts)
{
    // All three video players use the same messenger end, so the different owners found below come
    // from the contexts and not from separate messengers.
    engine::MessengerPair messengers;
    const QString events = u"com.quilby/mpv_player/events"_s;
    auto first = a->createVideoPlayer(messengers.app());
    auto second = a->createVideoPlayer(messengers.app());
    auto other = b->createVideoPlayer(messengers.app());
    EXPECT_EQ(a->playerChannelOwners().owner(events), second.get()); // the newest user of the channel
    EXPECT_EQ(b->playerChannelOwners().owner(events), other.get());
    // Audio players use a channel name of their own, looked up in the same owner table of the
    // context.
    auto music = a->createAudioPlayer(messengers.app());
    EXPECT_EQ(a->playerChannelOwners().owner(u"com.quilby/mpv_audio_player/events"_s), music.get());
    EXPECT_NE(&a->subtitleFonts(), &b->subtitleFonts());
}

// Uses the context's own Plex maker with real requests to a local fake server, where the cases
// above replace the client itself.
TEST(AppContextPlex, TheManagerConnectsAPlexServerThroughTheContextsClientAndBrowsesIt)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    runTask(context.openDatabase(false));
    test::FakePlexServer server(u"M1"_s);
    server.container(u"/library/sections"_s,
                     Json{{"Directory", Json::array({Json{{"key", "1"}, {"title", "Films"}, {"type", "movie"}}})}});
    server.servePages(u"/library/metadata/7/children"_s,
                      Json::array({Json{{"ratingKey", "8"}, {"type", "season"}, {"title", "Season 1"}}}));
    const QUrl url(server.baseUrl());
    // The identifier has to be the one the fake server was given, "M1": the manager reports the
    // server online and finds its client under this id.
    const PlexServer plex{.name = u"Den"_s,
                          .clientIdentifier = u"M1"_s,
                          .accessToken = u"tok"_s,
                          .connections = {PlexConnection{.protocol = u"http"_s,
                                                         .address = u"127.0.0.1"_s,
                                                         .port = url.port(),
                                                         .uri = server.baseUrl(),
                                                         .local = true}}};

    const PlexAccountConnection account{.id = u"acct"_s, .clientIdentifier = u"device"_s, .servers = {plex}};
    const QSet<QString> online = runTask(context.serverManager().refreshTokensForProfile(account, u"p"_s));
    EXPECT_EQ(online, QSet<QString>{u"M1"_s});
    const std::shared_ptr<MediaServerClient> client = context.serverManager().getClient(u"M1"_s);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->backend(), MediaBackend::plex);
    const QList<MediaLibrary> libraries = runTask(client->fetchLibraries());
    ASSERT_EQ(libraries.size(), 1);
    EXPECT_EQ(libraries[0].name, u"Films"_s);
    EXPECT_EQ(runTask(client->fetchChildren(u"7"_s)).size(), 1);
    // The browse carried the account's token and the installation's identity.
    const test::RecordedRequest last = server.requestsTo(u"/library/metadata/7/children"_s).last();
    EXPECT_EQ(last.header("X-Plex-Token"), "tok");
    // The header carries the account's identifier, "device", and not the server's "M1".
    EXPECT_EQ(last.header("X-Plex-Client-Identifier"), "device");
}
