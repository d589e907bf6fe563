/*
 * Builds two AppContext objects in one process, each over its own temporary data root, and checks
 * that what is done through one cannot be seen through the other. The fixture creates both
 * contexts for each test; a test then changes one context and reads the same thing back from the
 * other. Stored state, in-memory state, QML singletons and player channels are covered in turn.
 * Queries need openDatabase() to have run on that context first. The last part of the stored-state
 * test replaces context A with a fresh one over the same folders, to show that the separation is
 * not simply lost data.
 */
#include "app/services/app_context.h"
#include "app/services/settings_service.h"
#include "app/services/storage_service.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;
using namespace Qt::StringLiterals;

namespace {

// Adds nothing to ApiCache beyond a constructor the test can call; the registry check below just
// needs an instance to register.
class TestCache : public ApiCache
{
public:
    explicit TestCache(std::shared_ptr<AppDatabase> db) : ApiCache(std::move(db)) {}
};

// Needs the context's database to be open already: database() throws StateError before
// openDatabase() has run.
qint64 connectionCount(AppContext &context)
{
    return runTask(
            context.database().run([](db::Connection &c) { return c.scalarInt("SELECT COUNT(*) FROM connections"); }));
}

// Two contexts in one process, each over its own folders.
class TwoContexts : public ::testing::Test
{
protected:
    // The roots come before the contexts because the contexts are built from their paths. Members
    // are destroyed in reverse order, so both contexts are gone before the roots.
    test::TempDataRoot rootA;
    test::TempDataRoot rootB;
    std::unique_ptr<AppContext> a = std::make_unique<AppContext>(rootA.paths());
    std::unique_ptr<AppContext> b = std::make_unique<AppContext>(rootB.paths());
};

TEST_F(TwoContexts, ShareNoStoredState)
{
    // Settings and other preference state.
    auto settingsA = runTask(a->preferences().settings());
    auto settingsB = runTask(b->preferences().settings());
    EXPECT_NE(settingsA, settingsB);
    // Two different services could still sit on one store, so the stores are compared as well.
    EXPECT_NE(settingsA->storePtr(), settingsB->storePtr());
    runTask(settingsA->write(SettingsCatalogue::hideSpoilers, true));
    EXPECT_TRUE(settingsA->read(SettingsCatalogue::hideSpoilers));
    EXPECT_FALSE(settingsB->read(SettingsCatalogue::hideSpoilers));
    // The inner runTask obtains the storage service, the outer one runs the write on it.
    runTask(runTask(a->preferences().storage())->setActiveProfileId(u"p1"_s));
    EXPECT_EQ(runTask(b->preferences().storage())->getActiveProfileId(), std::nullopt);

    // Database rows.
    runTask(a->openDatabase(false));
    runTask(b->openDatabase(false));
    runTask(a->database().run([](db::Connection &c) {
        c.exec("INSERT INTO connections (id, kind, display_name, config_json, created_at) "
               "VALUES ('c', 'plex', 'n', '{}', 1)");
    }));
    EXPECT_EQ(connectionCount(*a), 1);
    EXPECT_EQ(connectionCount(*b), 0);
    EXPECT_NE(a->database().file(), b->database().file());

    // Each context has its own vault key, wrapped by its own machine key.
    const QString secret = runTask(a->credentialVault().protect(u"token"_s));
    // A reads its own secret back first, so the empty result from B below comes from the different
    // key and not from a malformed secret.
    EXPECT_EQ(runTask(a->credentialVault().reveal(secret)), u"token"_s);
    EXPECT_EQ(runTask(b->credentialVault().reveal(secret)), std::nullopt);

    // The start-up failure record.
    const auto record = StartupFailureRecord::fromError(std::make_exception_ptr(StateError(u"boom"_s)), u"1"_s,
                                                        u"windows"_s, false, std::nullopt);
    runTask(a->startupDiagnostics().record(record));
    // Both the record held in memory and the one written to disk must be absent from B.
    EXPECT_EQ(b->startupDiagnostics().current(), std::nullopt);
    EXPECT_EQ(runTask(b->startupDiagnostics().peekPersisted()), std::nullopt);

    // A new context over A's folders finds what A stored, and nothing of B's.
    runTask(settingsA->store().flush());
    runTask(a->database().close());
    a = std::make_unique<AppContext>(rootA.paths());
    EXPECT_TRUE(runTask(a->preferences().settings())->read(SettingsCatalogue::hideSpoilers));
    runTask(a->openDatabase(false));
    EXPECT_EQ(connectionCount(*a), 1);
    EXPECT_EQ(runTask(a->startupDiagnostics().peekPersisted())->id(), record.id());
}

TEST_F(TwoContexts, ShareNoStateInMemory)
{
    runTask(a->localeSettings().setLocale(i18n::AppLocale::de));
    EXPECT_EQ(a->localeSettings().currentLocale(), i18n::AppLocale::de);
    EXPECT_EQ(b->localeSettings().currentLocale(), i18n::AppLocale::en);
    EXPECT_NE(a->texts().current(), b->texts().current());

    int heardByA = 0;
    int heardByB = 0;
    auto subscriptionA = a->libraryRefreshNotifier().listenCollections([&] { ++heardByA; });
    auto subscriptionB = b->libraryRefreshNotifier().listenCollections([&] { ++heardByB; });
    b->libraryRefreshNotifier().notifyCollectionsChanged();
    // Gives pending events a turn, so a notification delivered late, to either listener, is
    // counted before the checks.
    QTest::qWait(0);
    EXPECT_EQ(heardByA, 0);
    EXPECT_EQ(heardByB, 1);

    a->devicePerformance().setReduced(true);
    // Reduced performance lowers A's limit to 3 requests at a time, while B keeps 6.
    EXPECT_EQ(a->imageCache().requestLimiter()->maxConcurrent(), 3);
    EXPECT_EQ(b->imageCache().requestLimiter()->maxConcurrent(), 6);
    EXPECT_NE(a->imageCache().cache().config().directory, b->imageCache().cache().config().directory);

    runTask(a->openDatabase(false));
    a->apiCaches().registerInstance(std::make_shared<TestCache>(a->databaseOrNull()), {MediaBackend::plex});
    EXPECT_NO_THROW(a->apiCaches().forBackend(MediaBackend::plex));
    EXPECT_THROW(b->apiCaches().forBackend(MediaBackend::plex), StateError);
    EXPECT_THROW(b->database(), StateError); // B never opened its database
}

// The QML singleton `Texts` is the provider of the context the engine was given.
TEST_F(TwoContexts, EachEngineReadsItsOwnContextsTexts)
{
    runTask(a->localeSettings().setLocale(i18n::AppLocale::de));
    const QByteArray source = "import QtQml\nimport Zorvan\nQtObject { property QtObject table: Texts.current }\n";
    auto tableSeenBy = [&](QQmlEngine &engine) -> QObject * {
        // Lets the engine find the Zorvan module among the compiled-in resources.
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        component.setData(source, QUrl(u"qrc:/test/table.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        // create() gives null when the component has errors, for example when its source cannot be
        // loaded.
        if (!object)
            return nullptr;
        // The object is deleted on return, so only the address of the table it saw is handed out
        // for comparison.
        return object->property("table").value<QObject *>();
    };
    // Local to the test body, so the engines are destroyed before the fixture's contexts that
    // serve them.
    QQmlEngine engineA;
    QQmlEngine engineB;
    a->provideQmlSingletons(engineA);
    b->provideQmlSingletons(engineB);
    EXPECT_EQ(tableSeenBy(engineA), a->texts().current());
    EXPECT_EQ(tableSeenBy(engineB), b->texts().current());

    QQmlEngine bare; // given no context: the singleton fails, nothing else does
    EXPECT_EQ(tableSeenBy(bare), nullptr);
}

} // namespace

TEST_F(TwoContexts, PlayersOfAContextShareItsChannelOwnersAndFonts)
{
    engine::MessengerPair messengers;
    const QString events = u"com.quilby/mpv_player/events"_s;
    auto first = a->createVideoPlayer(messengers.app());
    auto second = a->createVideoPlayer(messengers.app());
    // B's player uses the same messenger and the same channel name, yet ownership is kept per
    // context: it does not displace A's second player.
    auto other = b->createVideoPlayer(messengers.app());
    EXPECT_EQ(a->playerChannelOwners().owner(events), second.get()); // the newest user of the channel
    EXPECT_EQ(b->playerChannelOwners().owner(events), other.get());
    auto music = a->createAudioPlayer(messengers.app());
    EXPECT_EQ(a->playerChannelOwners().owner(u"com.quilby/mpv_audio_player/events"_s), music.get());
    EXPECT_NE(&a->subtitleFonts(), &b->subtitleFonts());
}
