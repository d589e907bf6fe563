/*
 * Checks how PlexBinding makes a profile's Plex servers visible, using a fake account server, fake
 * Plex clients and a host that records what it is asked. A test stores an account connection and
 * usually a link holding the profile's cached token, scripts what the account server answers to
 * each token, then runs one bind and looks at the result, the stored token, the requests and the
 * log. Some work, such as storing a refreshed server list, goes on after the bind has returned, so
 * tests spin the event loop for it. The fixture wires factories, manager and binding together and
 * takes them down in a fixed order.
 */
#include "app/services/plex/plex_binding.h"

#include "app/connection/connection.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/plex_home_fixture.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/memory_log.h"

namespace zorvan {
namespace {

using test::FakePlexAccountServer;
using test::runTask;
using test::spinUntil;

const QString kAccountToken = QStringLiteral("account-token");
const QString kResources = QStringLiteral("/api/v2/resources");
const QString kIncorrect = QStringLiteral("Incorrect PIN. Please try again.");

// The manager's view of a Plex server: always online, never really connected.
class OnlinePlexClient : public test::FakeMediaServerClientT<ManagedPlexClient>
{
public:
    // The scope is a member of the base class, so it is assigned in the body and cannot appear in
    // the initializer list.
    explicit OnlinePlexClient(PlexClientRequest request)
        : FakeMediaServerClientT(request.serverId, MediaBackend::plex), url(request.baseUrl), token(request.accessToken)
    {
        scope = request.profileScope;
    }
    QString url;
    QString token;
    QString baseUrl() const override { return url; }
    QString profileScope() const override { return scope; }
    // Takes the first endpoint as the new address; value(0) yields an empty string for an empty
    // list instead of failing.
    void updateEndpointPreferences(QStringList endpoints) override { url = endpoints.value(0); }
    // Replaces scope and token on the same object and reports success, which lets a server's token
    // be renewed without making a new client.
    QCoro::Task<bool> applyProfileUpdate(QString newScope, QString newToken) override
    {
        scope = newScope;
        token = newToken;
        co_return true;
    }
    void setLanguage(QString) override {}
};

// Finds a server's first stored connection at once.
class FirstConnectionSearch : public PlexConnectionSearch
{
public:
    explicit FirstConnectionSearch(QList<PlexServerConnection> connections) : m_connections(std::move(connections)) {}
    // Hands out the stored connections in order without probing any, and ends with nullopt once
    // they run out or the search is cancelled.
    QCoro::Task<std::optional<PlexServerConnection>> next() override
    {
        if (m_cancelled || m_connections.isEmpty())
            co_return std::nullopt;
        co_return m_connections.takeFirst();
    }
    void cancel() override { m_cancelled = true; }

private:
    QList<PlexServerConnection> m_connections;
    bool m_cancelled = false;
};

// The binder as the binding sees it: one active profile and pass, and the
// marks, prompts and rebinds recorded.
class FakeBinderHost : public PlexBindingHost
{
public:
    QString activeProfileId;
    // The number of the current bind pass. Tests hand this value to the binding, which can pass it
    // back through isCurrentBind.
    quint64 generation = 1;
    bool initialDone = false;
    QSet<QString> preVerified;
    QStringList markedPreVerified;
    QStringList rebinds;
    // An answer of nullopt stands for a dismissed prompt, and so does an exhausted list, so an
    // unexpected extra prompt ends instead of hanging.
    QList<std::optional<QString>> pinAnswers;
    // One entry for each prompt, holding the error text shown with it; nullopt means that the
    // prompt carried no error.
    QList<std::optional<QString>> pinAsked;
    std::function<void()> onPrompt;

    // Both the pass and the profile must match. A test can thus make a running bind stale simply
    // by changing activeProfileId.
    bool isCurrentBind(const QString &profileId, quint64 pass) const override
    {
        return pass == generation && profileId == activeProfileId;
    }
    bool initialBindCompleted() const override { return initialDone; }
    // remove() returns true only if the id was there, so a mark is good for one bind and a second
    // query finds nothing.
    bool consumePlexHomePreVerified(const QString &profileId) override { return preVerified.remove(profileId); }
    void markPlexHomePreVerified(const QString &profileId) override { markedPreVerified << profileId; }
    // Records the request without binding again, so a test sees the state just as the first pass
    // left it.
    QCoro::Task<void> rebindIfActive(QString profileId) override
    {
        rebinds << profileId;
        co_return;
    }
    QCoro::Task<void> awaitBindingSettle() override { co_return; }
    QCoro::Task<std::optional<QString>> promptPin(Profile, std::optional<QString> errorMessage) override
    {
        pinAsked << errorMessage;
        // Runs before the answer is returned, which lets a test change the host while the prompt
        // counts as open.
        if (onPrompt)
            onPrompt();
        co_return pinAnswers.isEmpty() ? std::nullopt : pinAnswers.takeFirst();
    }
};

// The access token matters most here: the tests rely on a stored server binding straight away only
// if its token is the one the profile uses. Nothing connects to the address, since
// FirstConnectionSearch accepts it unprobed.
PlexServer storedServer(const QString &id, const QString &accessToken)
{
    PlexServer server{.name = QStringLiteral("Server ") + id, .clientIdentifier = id, .accessToken = accessToken};
    server.connections << PlexConnection{.protocol = QStringLiteral("http"),
                                         .address = QStringLiteral("127.0.0.1"),
                                         .port = 1,
                                         .uri = QStringLiteral("http://127.0.0.1:1"),
                                         .local = true};
    return server;
}

// Repeats the name and address that storedServer uses, so a fetched server with the same id
// differs from the stored one in its token at most.
Json resource(const QString &id, const QString &accessToken)
{
    return FakePlexAccountServer::serverResource(id, accessToken, QStringLiteral("Server ") + id,
                                                 QStringLiteral("http://127.0.0.1:1"));
}

QByteArray jsonList(const QList<Json> &values)
{
    Json list = Json::array();
    for (const Json &value : values)
        list.push_back(value);
    return QByteArray::fromStdString(list.dump());
}

QSet<QString> idSet(std::initializer_list<const char *> values)
{
    QSet<QString> out;
    for (const char *value : values)
        out.insert(QString::fromLatin1(value));
    return out;
}

// The id is built from the account id and the user's uuid, and the same two values fill the fields
// below. They must stay in step, and "plex.a" must match the id that storeAccount uses.
PlexHomeProfile homeProfile(const QString &uuid, const QString &name, bool isProtected)
{
    PlexHomeProfile profile;
    profile.id = plexHomeProfileId(QStringLiteral("plex.a"), uuid);
    profile.displayName = name;
    profile.parentConnectionId = QStringLiteral("plex.a");
    profile.plexHomeUserUuid = uuid;
    profile.plexProtected = isProtected;
    return profile;
}

LocalProfile localSam()
{
    LocalProfile profile;
    profile.id = QStringLiteral("local-1");
    profile.displayName = QStringLiteral("Sam");
    return profile;
}

using test::logged;

class PlexBindingTest : public test::PlexHomeFixture
{
protected:
    PlexBindingTest()
    {
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
        ServerClientFactories::Plex plex;
        plex.connectionSearch = [](PlexConnectionSearchRequest request) {
            return std::make_shared<FirstConnectionSearch>(request.server.connections);
        };
        // Every client made is also kept in the made list, so a test can tell whether a new client
        // was created or an existing one was updated.
        plex.client = [this](PlexClientRequest request) -> QCoro::Task<std::shared_ptr<ManagedPlexClient>> {
            auto client = std::make_shared<OnlinePlexClient>(std::move(request));
            made << client;
            co_return client;
        };
        factories.registerPlex(std::move(plex));
        manager = std::make_unique<MultiServerManager>(MultiServerManagerOptions{.clientFactories = &factories});
        binding = std::make_unique<PlexBinding>(PlexBindingDependencies{.host = host,
                                                                        .connections = *connections,
                                                                        .links = *links,
                                                                        .manager = *manager,
                                                                        .accountClients = context->plexAccountClients(),
                                                                        .locale = context->localeSettings()});
        // Kid can be switched to without a PIN, while Mum needs 1234. The PIN tests depend on that
        // difference.
        account.addAccount(
                kAccountToken,
                {{.uuid = QStringLiteral("kid"), .title = QStringLiteral("Kid")},
                 {.uuid = QStringLiteral("mum"), .title = QStringLiteral("Mum"), .pin = QStringLiteral("1234")}});
    }
    // Work started by a bind may still be running when a test ends. The loop is drained first,
    // then the binding goes while the manager it uses still exists, and the manager is shut down
    // and drained before it is destroyed.
    ~PlexBindingTest() override
    {
        test::drainEvents(20);
        binding.reset();
        runTask(manager->shutdown());
        test::drainEvents(20);
        manager.reset();
    }

    // Returns the connection as well as storing it, because a local bind takes the connection
    // directly while a Home bind finds it through connectionIndex(). Calling it again under the
    // same id sets the stored servers back for the next case.
    PlexAccountConnection storeAccount(const QList<PlexServer> &servers)
    {
        const PlexAccountConnection stored = plexAccount(QStringLiteral("plex.a"), kAccountToken, servers);
        store(stored);
        return stored;
    }
    // An upsert, so a loop can put the cached token back even after an earlier case replaced it.
    ProfileConnection storeLink(const QString &profileId, const std::optional<QString> &token, const QString &user)
    {
        const ProfileConnection link{.profileId = profileId,
                                     .connectionId = QStringLiteral("plex.a"),
                                     .userToken = token,
                                     .userIdentifier = user};
        runTask(links->upsert(link));
        return link;
    }
    // A missing link and a link without a token both give nullopt.
    std::optional<QString> linkToken(const QString &profileId)
    {
        const auto link = runTask(links->get(profileId, QStringLiteral("plex.a")));
        return link ? link->userToken : std::nullopt;
    }
    QHash<QString, Connection> connectionIndex()
    {
        QHash<QString, Connection> index;
        for (const Connection &connection : runTask(connections->list()))
            index.insert(connection.id(), connection);
        return index;
    }
    ProfileBindResult bindHome(const PlexHomeProfile &profile, bool interactive)
    {
        // The profile has to be active before the bind starts, or isCurrentBind would turn the
        // pass down as stale. The connections and links are read afresh for every call.
        host.activeProfileId = profile.id;
        return runTask(binding->bindPlexHome(profile, interactive, connectionIndex(), host.generation,
                                             runTask(links->listForProfile(profile.id))));
    }
    // Lists the token of each resource fetch in the order sent, which shows when the binding moved
    // from the cached token to a new one.
    QStringList resourceTokens() const
    {
        QStringList tokens;
        for (const test::RecordedRequest &request : account.resourceRequests())
            tokens << QString::fromUtf8(request.header("X-Plex-Token"));
        return tokens;
    }

    FakeBinderHost host;
    ServerClientFactories factories;
    QList<std::shared_ptr<OnlinePlexClient>> made;
    std::unique_ptr<MultiServerManager> manager;
    std::unique_ptr<PlexBinding> binding;
};

TEST_F(PlexBindingTest, CachedTokenAnsweredUnauthorizedIsWipedMintedOnceStoredAndFetchedAgain)
{
    // The stored server was issued to another token, so nothing binds before the fetch answers.
    storeAccount({storedServer(QStringLiteral("S1"), QStringLiteral("older-token"))});
    // The expected path is a fetch with cached-token answered 401, one switch that mints
    // minted-token, and a second fetch with that token, which returns S1.
    account.rejectToken(QStringLiteral("cached-token"), 401);
    account.setNextMintedToken(QStringLiteral("kid"), QStringLiteral("minted-token"));
    account.setServers(QStringLiteral("minted-token"),
                       {resource(QStringLiteral("S1"), QStringLiteral("minted-token"))});

    struct Case
    {
        const char *name;
        bool home; // a Plex Home profile at start-up, else a local profile's link
    };
    // The local link and the Home profile enter through different methods, yet must recover from
    // the rejected token in the same way.
    for (const Case c : {Case{"local profile link", false}, Case{"Home profile at start-up", true}}) {
        SCOPED_TRACE(c.name);
        account.http().clearRequests();
        const PlexHomeProfile kid = homeProfile(QStringLiteral("kid"), QStringLiteral("Kid"), false);
        const QString profileId = c.home ? kid.id : QStringLiteral("local-1");
        const ProfileConnection link = storeLink(profileId, QStringLiteral("cached-token"), QStringLiteral("kid"));
        ProfileBindResult result;
        if (c.home) {
            result = bindHome(kid, false);
        } else {
            host.activeProfileId = profileId;
            result = runTask(binding->bindLocalPlexConnection(
                    false, storeAccount({storedServer(QStringLiteral("S1"), QStringLiteral("older-token"))}),
                    host.generation, link, Profile(localSam())));
        }
        EXPECT_EQ(result, ProfileBindResult::visible(idSet({"S1"})));
        // Exactly one switch: the rejected token is replaced once and not retried in a loop.
        EXPECT_EQ(account.switchRequests().size(), 1);
        EXPECT_EQ(resourceTokens(), (QStringList{QStringLiteral("cached-token"), QStringLiteral("minted-token")}));
        EXPECT_EQ(linkToken(profileId), QStringLiteral("minted-token"));
        EXPECT_TRUE(logged(QStringLiteral("ActiveProfileBinder: cached token rejected (401) for %1 — re-minting")
                                   .arg(c.home ? QStringLiteral("Kid") : QStringLiteral("Sam"))));
        // The refreshed server list is stored in the background.
        EXPECT_TRUE(spinUntil([&] {
            // Read again on each turn, because the bind can return before the new list is written.
            // Waiting also keeps a late write from undoing the reset below.
            const auto stored = runTask(connections->getPlexAccount(QStringLiteral("plex.a")));
            return stored && stored->servers.value(0).accessToken == QStringLiteral("minted-token");
        }));
        // Puts back the older token, so the next case again cannot bind from storage and has to go
        // through the fetch.
        store(plexAccount(QStringLiteral("plex.a"), kAccountToken,
                          {storedServer(QStringLiteral("S1"), QStringLiteral("older-token"))}));
        account.setNextMintedToken(QStringLiteral("kid"), QStringLiteral("minted-token"));
    }
}

// Kid has no stored link here, so the bind starts by minting. When the new token is refused with
// 403 there is no second mint: both stored servers stay visible, but the manager lists them as
// having an authentication error.
TEST_F(PlexBindingTest, FreshTokenRejectedMarksTheAccountServersAsRejecting)
{
    storeAccount({storedServer(QStringLiteral("S1"), QStringLiteral("t1")),
                  storedServer(QStringLiteral("S2"), QStringLiteral("t2"))});
    account.setNextMintedToken(QStringLiteral("kid"), QStringLiteral("minted-token"));
    account.rejectToken(QStringLiteral("minted-token"), 403);
    host.initialDone = true;

    const ProfileBindResult result = bindHome(homeProfile(QStringLiteral("kid"), QStringLiteral("Kid"), false), true);
    EXPECT_EQ(result, ProfileBindResult::visible(idSet({"S1", "S2"})));
    EXPECT_EQ(manager->authErrorServerIds(), idSet({"S1", "S2"}));
    EXPECT_EQ(account.switchRequests().size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("ActiveProfileBinder: freshly minted token rejected for Kid")));
}

TEST_F(PlexBindingTest, HomeUserTokenAndPinPrompts)
{
    // The stored server carries cached-token, so a bind that may use the cache can show S1
    // straight from storage.
    storeAccount({storedServer(QStringLiteral("S1"), QStringLiteral("cached-token"))});
    account.setServers(QStringLiteral("cached-token"),
                       {resource(QStringLiteral("S1"), QStringLiteral("cached-token"))});
    account.setServers(QStringLiteral("mum-token"), {resource(QStringLiteral("S1"), QStringLiteral("mum-token"))});

    struct Case
    {
        // The expected number of switches counts every attempt, including one made with a wrong
        // PIN. The expected stored token shows whether a newly minted one was kept.
        const char *name;
        bool interactive;
        bool preVerified;
        QList<std::optional<QString>> answers;
        bool switchAwayDuringPrompt;
        QString lookup; // the outcome of the cache lookup
        QList<std::optional<QString>> asked;
        int switches;
        bool bound;
        std::optional<QString> storedToken;
    };
    // A wrong PIN costs one switch and brings a second prompt with the error text, so 0000
    // followed by 1234 gives two switches. A dismissed prompt sends none. If the profile changes
    // during the prompt, the one switch still goes out, but its token is neither stored nor used
    // to bind.
    const Case cases[] = {
            {"passive rebind",
             false,
             false,
             {},
             false,
             QStringLiteral("BYPASS"),
             {},
             0,
             false,
             QStringLiteral("cached-token")},
            {"pre-verified passive rebind",
             false,
             true,
             {},
             false,
             QStringLiteral("HIT"),
             {},
             0,
             true,
             QStringLiteral("cached-token")},
            {"wrong PIN, then the right one",
             true,
             false,
             {QStringLiteral("0000"), QStringLiteral("1234")},
             false,
             QStringLiteral("BYPASS"),
             {std::nullopt, kIncorrect},
             2,
             true,
             QStringLiteral("mum-token")},
            {"prompt dismissed",
             true,
             false,
             {std::nullopt},
             false,
             QStringLiteral("BYPASS"),
             {std::nullopt},
             0,
             false,
             QStringLiteral("cached-token")},
            {"profile switched during the prompt",
             true,
             false,
             {QStringLiteral("1234")},
             true,
             QStringLiteral("BYPASS"),
             {std::nullopt},
             1,
             false,
             QStringLiteral("cached-token")},
    };
    const PlexHomeProfile mum = homeProfile(QStringLiteral("mum"), QStringLiteral("Mum"), true);
    // With the initial bind done, Mum's cached token is used only when she is pre-verified. The
    // expected lookup line shows this by giving useCache and preVerified the same value.
    host.initialDone = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLogOutput::clearLogs();
        account.http().clearRequests();
        // Restores the cached token, which the case with the right PIN overwrites with mum-token.
        storeLink(mum.id, QStringLiteral("cached-token"), QStringLiteral("mum"));
        account.setNextMintedToken(QStringLiteral("mum"), QStringLiteral("mum-token"));
        host.preVerified.clear();
        if (c.preVerified)
            host.preVerified.insert(mum.id);
        host.pinAnswers = c.answers;
        host.pinAsked.clear();
        // Clearing the active profile makes isCurrentBind return false for the running pass.
        // bindHome sets it again at the start of the next case.
        host.onPrompt = c.switchAwayDuringPrompt ? std::function<void()>([this] { host.activeProfileId.clear(); })
                                                 : std::function<void()>();

        const ProfileBindResult result = bindHome(mum, c.interactive);
        // Compares only the visible ids, so a case that binds nothing is told by an empty set,
        // whatever the reason.
        EXPECT_EQ(result.visibleIds, c.bound ? idSet({"S1"}) : QSet<QString>());
        EXPECT_EQ(host.pinAsked, c.asked);
        EXPECT_EQ(account.switchRequests().size(), c.switches);
        EXPECT_EQ(linkToken(mum.id), c.storedToken);
        EXPECT_TRUE(logged(QStringLiteral("ActiveProfileBinder: cache lookup for Mum (account=plex.a, uuid=mum, "
                                          "useCache=%1, preVerified=%2): %3")
                                   .arg(c.preVerified ? QStringLiteral("true") : QStringLiteral("false"),
                                        c.preVerified ? QStringLiteral("true") : QStringLiteral("false"), c.lookup)));
        // Logged only for a bind that is neither interactive nor pre-verified: it would need a
        // PIN, but may not prompt for one.
        EXPECT_EQ(
                logged(QStringLiteral("ActiveProfileBinder: suppressing PIN-gated /switch for passive rebind of Mum")),
                !c.interactive && !c.preVerified);
        // The log gives the length of the token and not its text; mum-token has nine characters.
        EXPECT_EQ(logged(QStringLiteral(
                          "ActiveProfileBinder: persisted user-token for Mum (account=plex.a, uuid=mum, tokenLen=9)")),
                  c.storedToken == QStringLiteral("mum-token"));
    }
}

TEST_F(PlexBindingTest, StoredServersBindAtOnceAndTheFetchIsReconciledLater)
{
    struct Case
    {
        const char *name;
        QList<Json> fetched;
        bool rebinds;
    };
    // What matters is whether the set of servers changes. The same S1 needs no rebind, while an
    // additional S2 does.
    const Case cases[] = {
            {"same servers", {resource(QStringLiteral("S1"), QStringLiteral("cached-token"))}, false},
            {"a server more",
             {resource(QStringLiteral("S1"), QStringLiteral("cached-token")),
              resource(QStringLiteral("S2"), QStringLiteral("cached-token"))},
             true},
    };
    const QString profileId = QStringLiteral("local-1");
    host.activeProfileId = profileId;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.rebinds.clear();
        host.markedPreVerified.clear();
        const PlexAccountConnection stored =
                storeAccount({storedServer(QStringLiteral("S1"), QStringLiteral("cached-token"))});
        const ProfileConnection link = storeLink(profileId, QStringLiteral("cached-token"), QStringLiteral("kid"));
        account.setServers(QStringLiteral("cached-token"), c.fetched);
        // This queued answer is held back for 1,000 ms on the test clock, so the bind has to
        // return before the fetch has delivered anything.
        account.http().enqueue("GET", kResources, test::ScriptedResponse::json(jsonList(c.fetched)).after(1'000));
        account.http().clearRequests();
        const ProfileBindResult result =
                runTask(binding->bindLocalPlexConnection(false, stored, host.generation, link, Profile(localSam())));
        // S1 alone in both cases, since S2 is unknown until the delayed answer arrives.
        EXPECT_EQ(result, ProfileBindResult::visible(idSet({"S1"})));
        EXPECT_TRUE(runTask(links->get(profileId, QStringLiteral("plex.a")))->lastUsedAt.has_value());
        // The fetch must have reached the server before the clock moves, or the delay could start
        // only after the advance and the answer would not come.
        ASSERT_TRUE(spinUntil([&] { return account.resourceRequests().size() == 1; }));
        // Taken after S1 has bound, so later growth could come only from the refresh.
        const qsizetype madeBefore = made.size();

        // Cleared here so that the log checks below see nothing but the refresh, and nothing of
        // the previous case.
        MemoryLogOutput::clearLogs();
        clock.advance(1'000);
        ASSERT_TRUE(spinUntil(
                [&] { return logged(QStringLiteral("ActiveProfileBinder: resource refresh completed for Sam")); }));
        // A log line saying that the refresh completed does not prove that the list was saved, so
        // the stored server count is awaited separately.
        ASSERT_TRUE(spinUntil([&] {
            const auto saved = runTask(connections->getPlexAccount(QStringLiteral("plex.a")));
            return saved && saved->servers.size() == c.fetched.size();
        }));
        // Gives a wrongly requested rebind time to show up; without the pause, the case that
        // expects none could pass too early.
        test::drainEvents(50);
        EXPECT_EQ(host.rebinds, c.rebinds ? QStringList{profileId} : QStringList());
        // A rebind comes with a pre-verified mark for the same profile, and without a rebind no
        // mark may be left behind.
        EXPECT_EQ(host.markedPreVerified, c.rebinds ? QStringList{profileId} : QStringList());
        // The same servers get their tokens renewed in place; a changed list waits for the rebind.
        EXPECT_EQ(made.size(), madeBefore);
        EXPECT_EQ(logged(QStringLiteral("ActiveProfileBinder: server membership changed for Sam — rebinding")),
                  c.rebinds);
    }
}

// S1 was issued to the link's cached token and S2 to another one. With no answer from the network,
// S1 can still be shown, while S2 is held back for want of a matching token.
TEST_F(PlexBindingTest, UnreachableAccountApiKeepsCompatibleStoredServers)
{
    const PlexAccountConnection stored =
            storeAccount({storedServer(QStringLiteral("S1"), QStringLiteral("cached-token")),
                          storedServer(QStringLiteral("S2"), QStringLiteral("other-token"))});
    const ProfileConnection link =
            storeLink(QStringLiteral("local-1"), QStringLiteral("cached-token"), QStringLiteral("kid"));
    account.http().on("GET", kResources, test::ScriptedResponse::hang());
    host.activeProfileId = QStringLiteral("local-1");
    // The pass may outlive a failed assertion: its outcome goes to a holder its frame shares.
    auto result = std::make_shared<std::optional<ProfileBindResult>>();
    // The lambda captures nothing and takes its inputs as parameters, which the coroutine frame
    // then owns. Only the binding is held by reference, so it must outlive the pass.
    auto bind = [](PlexBinding &binding, PlexAccountConnection connection, quint64 pass, ProfileConnection link,
                   std::shared_ptr<std::optional<ProfileBindResult>> out) -> QCoro::Task<> {
        // A local of the coroutine, so the profile stays alive while the bind is suspended.
        const Profile profile(localSam());
        *out = co_await binding.bindLocalPlexConnection(false, std::move(connection), pass, std::move(link), profile);
    };
    // Started without waiting, because the test itself has to move the clock for the pass to
    // finish.
    QCoro::Task<> pass = bind(*binding, stored, host.generation, link, result);

    // Only S1 binds from storage, so the pass waits for the fetch: the clients
    // API and then the account API time out before anything answers.
    for (const qsizetype attempt : {1, 2}) {
        // The count rises to 1 and then to 2, one request for each API. Waiting for it before each
        // advance makes sure that the 15 seconds fall on a request already sent, 30 seconds in
        // all.
        ASSERT_TRUE(spinUntil([&] { return account.resourceRequests().size() == attempt; }));
        EXPECT_FALSE(result->has_value());
        clock.advance(15'000);
    }
    ASSERT_TRUE(spinUntil([&] { return result->has_value(); }));
    // S2 stays out even though it is stored, because its token belongs to someone else as far as
    // the link can tell.
    EXPECT_EQ(**result, ProfileBindResult::visible(idSet({"S1"})));
    EXPECT_TRUE(logged(QStringLiteral(
            "ActiveProfileBinder: deferring 1 cached Plex server for Sam until resource tokens refresh")));
    EXPECT_TRUE(logged(QStringLiteral("ActiveProfileBinder: resource refresh failed for Sam; using cached metadata")));
    // A timeout says nothing about the token, unlike a 401 or 403, so nothing is minted and the
    // stored token stays as it was.
    EXPECT_EQ(account.switchRequests().size(), 0);
    EXPECT_EQ(linkToken(QStringLiteral("local-1")), QStringLiteral("cached-token"));
}

} // namespace
} // namespace zorvan
