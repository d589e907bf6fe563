/*
 * Runs the start-up conversion of legacy Plex sign-in state into a stored connection and checks
 * what it leaves behind. A case writes the old keys, scripts what the two Plex fetchers answer,
 * lets the bootstrap run once for each simulated start, and then reads the keys, registries and
 * log. The rule behind the cases is that the marker is set only when the conversion is complete;
 * until then the legacy state it needs stays in place for the next start. The last case goes
 * through a whole context instead and destroys it while the bootstrap waits for an answer.
 */
#include "app/composition/context/connection_bootstrap.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/profiles/profile.h"
#include "app/profiles/profile_registry.h"
#include "app/services/plex/plex_home_cache_codec.h"
#include "app/services/servers/server_registry.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/plex_home_fixture.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/memory_log.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// Doubles as the value stored under "plex_token" and the token expected on the resulting
// connection.
const QString kToken = u"legacy-token"_s;
// The key under which the bootstrap records that the conversion is done. The tests read and write
// it directly, so it has to match the bootstrap's key exactly.
const QString kMarker = u"profile_migration_v1_done"_s;

// The title is derived from the id, "u1" giving "u1 title". The admin flag matters where the
// bootstrap has to choose a user by itself.
PlexHomeUser bootstrapHomeUser(const QString &uuid, bool admin = false)
{
    PlexHomeUser user;
    user.uuid = uuid;
    user.title = uuid + u" title"_s;
    user.admin = admin;
    return user;
}

// Builds the old cache's form, an object with its list under "users". Each entry goes through the
// user's own toJson(), so the fields stay in step with the type.
Json legacyHomeCache(const QList<PlexHomeUser> &users)
{
    Json list = Json::array();
    for (const PlexHomeUser &user : users)
        list.push_back(user.toJson());
    return Json{{"id", 7}, {"users", list}};
}

using test::logged;

// A start of the application over a store the test prepares: the Plex
// account service is replaced by fetchers the test scripts.
class ConnectionBootstrapTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        // The registries keep their rows in this database, so it is open before a case stores or
        // reads anything.
        runTask(context().openDatabase(false));
        store = storage();
    }

    // One call is one start of the application: the server registry and the bootstrap are built
    // anew, and only what is in the store and the database carries over from an earlier call.
    void runBootstrap()
    {
        // The lambda gets a plain pointer; the fixture's `store` keeps the object alive for the
        // whole run.
        StorageService *s = store.get();
        ServerRegistry servers([s]() -> QCoro::Task<std::optional<QString>> { co_return s->getServersListJson(); });
        PlexHomeUsersFetcher fetchHome = [this](QString token) -> QCoro::Task<QList<PlexHomeUser>> {
            // Noted before the failure check, so the list counts failed requests too.
            homeFetchTokens.append(token);
            if (homeFetchFails)
                throw MediaServerHttpException(MediaServerHttpErrorType::connectionError, u"no network"_s);
            co_return homeUsers;
        };
        PlexUserInfoFetcher fetchInfo = [this](QString) -> QCoro::Task<Json> {
            if (userInfoFails)
                throw MediaServerHttpException(MediaServerHttpErrorType::connectionError, u"no network"_s);
            co_return userInfo;
        };
        ConnectionBootstrap bootstrap(*store, context().connectionRegistry(), servers, context().profileRegistry(),
                                      std::move(fetchHome), std::move(fetchInfo));
        // Runs to the end before returning, which the locals and the fetchers' captured `this`
        // depend on.
        runTask(bootstrap.run());
    }

    void write(const QString &key, const QString &value) { runTask(store->writeString(key, value)); }
    bool has(const QString &key) { return store->readNullableString(key).has_value(); }
    // A missing marker reads as false, the same as one that was never set.
    bool markerSet() { return store->readBool(kMarker, false); }
    std::vector<Connection> connections() { return runTask(context().connectionRegistry().list()); }
    void expectRetryWithoutHomeUsers(bool storedEarlier);

    std::shared_ptr<StorageService> store;
    QList<PlexHomeUser> homeUsers;
    bool homeFetchFails = false;
    // The default answer leads to the connection id "plex.acc1", made from the uuid, and to the
    // label "alice", made from the username.
    Json userInfo = Json{{"uuid", "acc1"}, {"username", "alice"}, {"email", "alice@example.com"}};
    bool userInfoFails = false;
    QStringList homeFetchTokens;
};

TEST_F(ConnectionBootstrapTest, AFreshInstallationSetsTheMarkerAndLaterStartsOnlyDropTheServerList)
{
    runBootstrap();
    EXPECT_TRUE(markerSet());
    EXPECT_TRUE(connections().empty());

    // Written after the first start has set the marker: the second start still removes this key,
    // but makes no connection and asks for no Home users.
    write(u"servers_list"_s, u"[]"_s);
    write(u"plex_token"_s, QString());
    runBootstrap();
    EXPECT_FALSE(has(u"servers_list"_s));
    EXPECT_TRUE(connections().empty());
    EXPECT_TRUE(homeFetchTokens.isEmpty());
}

TEST_F(ConnectionBootstrapTest, TheLegacyAccountBecomesAConnectionWithItsChosenHomeUserActive)
{
    write(u"plex_token"_s, kToken);
    write(u"home_users_cache"_s,
          QString::fromStdString(
                  legacyHomeCache({bootstrapHomeUser(u"u1"_s, true), bootstrapHomeUser(u"u2"_s)}).dump()));
    write(u"home_users_cache_expiry"_s, u"123"_s);
    // The chosen user is u2, while the administrator is u1, so the result below shows that the old
    // choice was kept and not replaced by the administrator.
    write(u"current_user_uuid"_s, u"u2"_s);
    write(u"servers_list"_s, u"[]"_s);
    // A stored row of an unrelated Plex Home account, there so that the clean-up checked at the
    // end has something to remove.
    runTask(context().profileRegistry().upsert(
            Profile(Profile::virtualPlexHome(u"plex.old"_s, bootstrapHomeUser(u"x"_s)))));

    runBootstrap();

    const std::vector<Connection> stored = connections();
    ASSERT_EQ(stored.size(), 1u);
    const PlexAccountConnection *account = stored.front().plexAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->id, u"plex.acc1"_s);
    EXPECT_EQ(account->accountToken, kToken);
    EXPECT_EQ(account->accountLabel, u"alice"_s);
    // The profile id is "plex-home-", the connection id, a dash and the user's uuid: "plex.acc1"
    // and "u2" give "plex-home-plex.acc1-u2".
    EXPECT_EQ(store->getActiveProfileId(), u"plex-home-plex.acc1-u2"_s);
    for (const QString &key : {u"plex_token"_s, u"home_users_cache"_s, u"home_users_cache_expiry"_s,
                               u"current_user_uuid"_s, u"servers_list"_s})
        EXPECT_FALSE(has(key)) << key.toStdString();
    EXPECT_TRUE(markerSet());
    // The legacy cache now lives under the new connection's id, with both users in their old
    // order.
    const QList<PlexHomeUser> cached =
            decodePlexHomeUsersCache(store->getPlexHomeUsersCacheJson(u"plex.acc1"_s).value_or(QString()));
    ASSERT_EQ(cached.size(), 2);
    EXPECT_EQ(cached[1].uuid, u"u2"_s);
    // The copied cache was enough: no request for the Home users.
    EXPECT_TRUE(homeFetchTokens.isEmpty());
    // Old rows of Plex Home profiles are gone.
    EXPECT_EQ(runTask(context().profileRegistry().dropAllPlexHomeRows()), 0);
}

// Without Home users the conversion waits: only a row this start made from
// the token goes again; one stored earlier with that token keeps its links
// and Home cache. The next start with the Home reachable completes it.
void ConnectionBootstrapTest::expectRetryWithoutHomeUsers(bool storedEarlier)
{
    write(u"plex_token"_s, kToken);
    homeFetchFails = true;
    if (storedEarlier) {
        // Has the same token as the legacy key but an id that the user information would not
        // produce, so finding this row again depends on the token.
        PlexAccountConnection earlier;
        earlier.id = u"plex.earlier"_s;
        earlier.createdAt = QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC);
        earlier.accountToken = kToken;
        runTask(context().connectionRegistry().upsert(earlier));
        // A local profile that uses the account. Its link is what would be lost if the bootstrap
        // removed the connection and made it again.
        ProfileConnection borrower;
        borrower.profileId = u"local-borrower"_s;
        borrower.connectionId = earlier.id;
        borrower.userToken = u"user-token"_s;
        runTask(context().profileConnectionRegistry().upsert(borrower));
        // The stored list is empty, so the conversion cannot be completed from it. What counts
        // later is that the entry is still there.
        runTask(store->savePlexHomeUsersCache(earlier.id, {}));
    }

    runBootstrap();

    EXPECT_FALSE(markerSet());
    // The token has to survive the failed start, since the next one needs it to try again.
    EXPECT_EQ(store->getPlexToken(), kToken);
    const std::vector<Connection> stored = connections();
    if (storedEarlier) {
        // A failed ASSERT leaves only this helper; both callers end right after it, so nothing
        // runs on a wrong state.
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored.front().id(), u"plex.earlier"_s);
        EXPECT_EQ(runTask(context().profileConnectionRegistry().listForConnection(u"plex.earlier"_s)).size(), 1u);
        EXPECT_TRUE(store->getPlexHomeUsersCacheJson(u"plex.earlier"_s).has_value());
    } else {
        // The row made during this start is taken back, so no account without profiles stays
        // behind.
        EXPECT_TRUE(stored.empty());
    }
    // The log names the connection that was tried: the existing row's id, or the one derived from
    // the user information, "plex.acc1".
    EXPECT_TRUE(logged(u"Migration: could not hydrate Plex Home profiles for %1; will retry later"_s.arg(
            storedEarlier ? u"plex.earlier"_s : u"plex.acc1"_s)));

    // The second start, with the Home reachable. It ends with exactly one connection in both
    // variants, so the earlier row is reused and not doubled.
    homeFetchFails = false;
    homeUsers = {bootstrapHomeUser(u"u1"_s, true)};
    runBootstrap();
    EXPECT_TRUE(markerSet());
    EXPECT_FALSE(has(u"plex_token"_s));
    EXPECT_EQ(connections().size(), 1u);
}

TEST_F(ConnectionBootstrapTest, WithoutHomeUsersARowThisStartMadeIsRemovedAgain)
{
    expectRetryWithoutHomeUsers(false);
}

TEST_F(ConnectionBootstrapTest, WithoutHomeUsersARowStoredEarlierKeepsItsLinksAndCache)
{
    expectRetryWithoutHomeUsers(true);
}

TEST_F(ConnectionBootstrapTest, AFailedUserInformationRequestKeysTheAccountByTheClientIdentifier)
{
    userInfoFails = true;
    // The administrator is second in the list, so falling back to the first user would give u1 and
    // fail the expectation of u9.
    homeUsers = {bootstrapHomeUser(u"u1"_s), bootstrapHomeUser(u"u9"_s, true)};
    write(u"plex_token"_s, kToken);
    // An id that no Home user has, which forces the bootstrap to choose another one.
    write(u"current_user_uuid"_s, u"gone"_s);
    // Text that does not parse: the bootstrap has to log it and go on to ask for the users.
    write(u"home_users_cache"_s, u"{not json"_s);
    PlexServer server;
    server.name = u"Den"_s;
    server.clientIdentifier = u"srv1"_s;
    server.accessToken = u"server-token"_s;
    server.connections = {PlexConnection{.protocol = u"http"_s,
                                         .address = u"127.0.0.1"_s,
                                         .port = 32400,
                                         .uri = u"http://127.0.0.1:32400"_s,
                                         .local = true}};
    // The old server list is a JSON array in one string; its single server should turn up on the
    // new account.
    write(u"servers_list"_s, QString::fromStdString(Json::array({server.toJson()}).dump()));

    runBootstrap();

    // Read after the run, so it returns the identifier the bootstrap worked with; the connection
    // id below is "plex." followed by it.
    const QString clientId = runTask(store->getOrCreateClientIdentifier());
    const std::vector<Connection> stored = connections();
    ASSERT_EQ(stored.size(), 1u);
    const PlexAccountConnection *account = stored.front().plexAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->id, u"plex."_s + clientId);
    // Without user information there is no username to show, so the label is the plain "Plex".
    EXPECT_EQ(account->accountLabel, u"Plex"_s);
    ASSERT_EQ(account->servers.size(), 1);
    EXPECT_EQ(account->servers.front().clientIdentifier, u"srv1"_s);
    // The broken legacy cache was skipped for the Home's own list, and the
    // unknown legacy user gave way to the administrator.
    EXPECT_EQ(homeFetchTokens, QStringList{kToken});
    EXPECT_EQ(store->getActiveProfileId(), u"plex-home-plex."_s + clientId + u"-u9"_s);
    EXPECT_TRUE(logged(u"Migration: legacy Plex Home UUID gone not found; using u9 instead"_s));
    EXPECT_TRUE(logged(u"Plex Home cache migration failed"_s));
    // Neither the failed lookup nor the broken cache keeps the conversion from completing, unlike
    // missing Home users.
    EXPECT_TRUE(markerSet());
}

TEST_F(ConnectionBootstrapTest, WithTheMarkerSetLateLegacyStateIsSelectedAgain)
{
    PlexAccountConnection account;
    account.id = u"plex.acc1"_s;
    account.createdAt = QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC);
    account.accountToken = u"account-token"_s;
    runTask(context().connectionRegistry().upsert(account));
    // The conversion counts as done, and no legacy token is written: the account can only be the
    // one already stored.
    runTask(store->writeBool(kMarker, true));
    // Another profile is active beforehand, so the expectation below shows that the late legacy
    // choice replaces it.
    runTask(store->setActiveProfileId(u"local-someone"_s));
    write(u"current_user_uuid"_s, u"u2"_s);
    write(u"home_users_cache"_s,
          QString::fromStdString(
                  legacyHomeCache({bootstrapHomeUser(u"u1"_s, true), bootstrapHomeUser(u"u2"_s)}).dump()));

    runBootstrap();

    EXPECT_EQ(store->getActiveProfileId(), u"plex-home-plex.acc1-u2"_s);
    EXPECT_FALSE(has(u"current_user_uuid"_s));
    EXPECT_FALSE(has(u"home_users_cache"_s));
    // The legacy cache is gone as a key of its own but has been kept under the account's id.
    EXPECT_TRUE(store->getPlexHomeUsersCacheJson(u"plex.acc1"_s).has_value());
}

TEST_F(ConnectionBootstrapTest, LegacyStateWithoutAnAccountWaitsForTheNextStart)
{
    // A chosen user without any token or stored account: there is nothing the choice could be
    // attached to.
    write(u"current_user_uuid"_s, u"u2"_s);

    runBootstrap();

    // Setting the marker here would give up the old choice, so it stays unset and the user's id
    // remains stored.
    EXPECT_FALSE(markerSet());
    EXPECT_EQ(store->getCurrentUserUUID(), u"u2"_s);
    EXPECT_TRUE(
            logged(u"Migration: legacy profile state present but Plex account was not migrated; will retry later"_s));
}

TEST_F(ConnectionBootstrapTest, AFailedLookupLogsNoTokenOrPinOfItsAddress)
{
    // Only this case's entries are looked at: earlier cases of the process log
    // texts of their own ("0123456789abcdef" holds "1234").
    MemoryLogOutput::clearLogs();
    setLoggerLevel(true);
    write(u"plex_token"_s, kToken);
    homeUsers = {bootstrapHomeUser(u"u1"_s, true)};
    // Builds the bootstrap by hand instead of calling runBootstrap(), because the user-information
    // fetcher must fail with a message that contains a full address.
    StorageService *s = store.get();
    ServerRegistry servers([s]() -> QCoro::Task<std::optional<QString>> { co_return s->getServersListJson(); });
    PlexHomeUsersFetcher fetchHome = [this](QString) -> QCoro::Task<QList<PlexHomeUser>> { co_return homeUsers; };
    PlexUserInfoFetcher fetchInfo = [](QString) -> QCoro::Task<Json> {
        throw MediaServerHttpException(MediaServerHttpErrorType::unknown,
                                       u"GET https://127.0.0.1/user?X-Plex-Token=tok123&pin=1234 failed"_s);
        // Never reached, but the keyword makes the lambda a coroutine. The exception is then kept
        // in the task and surfaces where the bootstrap awaits it, as a failed request would.
        co_return Json();
    };
    ConnectionBootstrap bootstrap(*store, context().connectionRegistry(), servers, context().profileRegistry(),
                                  std::move(fetchHome), std::move(fetchInfo));
    runTask(bootstrap.run());

    EXPECT_TRUE(markerSet());
    bool lookupLogged = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        // The message and the error text are joined, since the address could appear in either of
        // them.
        const QString text = entry.message + entry.error.value_or(QString());
        lookupLogged = lookupLogged || text.startsWith(u"Plex user-info lookup failed"_s);
        EXPECT_FALSE(text.contains(u"tok123"_s)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"1234"_s)) << text.toStdString();
    }
    // Guards against an empty result: without an entry for the failed lookup, the loop above would
    // pass while checking nothing relevant.
    EXPECT_TRUE(lookupLogged);
}

// The application quits while the start-up's identity bootstrap waits for an
// account's Home users: the context goes, the answer arrives after it, and
// the bootstrap ends with an error without touching what went.
class IdentityBootstrapAtExit : public test::PlexHomeFixture
{};

TEST_F(IdentityBootstrapAtExit, AnAnswerAfterTheContextWentEndsTheBootstrapUntouched)
{
    store(plexAccount(u"plex.acc1"_s, kToken));
    account.addAccount(kToken, {{.uuid = u"u1"_s, .title = u"Ann"_s, .admin = true}});
    // The answer falls due 5000 ms later on the fixture's clock, which is moved by hand below, so
    // the request is still open when the context goes.
    account.delayHomeUsers(5000);

    bool ended = false;
    std::optional<QString> failure;
    // The detached coroutine writes to these locals and reads its captures through this closure,
    // so the test must not return before `ended` is set.
    auto bootstrap = [&]() -> QCoro::Task<void> {
        // Only StateError is caught. With any other exception `ended` would stay false and the
        // wait for it would fail.
        try {
            co_await runIdentityBootstrap(*context);
        } catch (const StateError &error) {
            failure = error.toString();
        }
        ended = true;
    };
    runDetached(bootstrap(), u"bootstrap"_s);
    // Waits until the request has really been sent; destroying the context earlier would not test
    // an answer that comes too late.
    ASSERT_TRUE(test::spinUntil([&] { return account.homeUserRequests().size() == 1; }));

    // The quit: the context is torn down while the request is out.
    if (auto prefsStore = context->preferences().openedStore())
        runTask(prefsStore->flush());
    context.reset();
    // Makes the delayed answer due, now that the context it was meant for no longer exists.
    clock.advance(5000);
    ASSERT_TRUE(test::spinUntil([&] { return ended; }));
    // `ended` is set after a normal end as well; a stored failure shows that the bootstrap stopped
    // with an error.
    EXPECT_TRUE(failure.has_value());

    // The next start finds the account as it was, the conversion not done.
    context = std::make_unique<AppContext>(
            root.paths(),
            AppContextOptions{.plexAccount = PlexAccountClientOptions{.hosts = account.hosts(),
                                                                      .ssl = account.clientSslConfiguration()}});
    runTask(context->openDatabase(false));
    // The fixture's pointers referred to registries of the destroyed context, so they are set to
    // the new one before they are used.
    connections = &context->connectionRegistry();
    links = &context->profileConnectionRegistry();
    EXPECT_EQ(runTask(connections->list()).size(), 1u);
    // The interrupted run did not mark the conversion as done, so this start can still carry it
    // out.
    EXPECT_FALSE(storage()->readBool(kMarker, false));
}

} // namespace
} // namespace zorvan
