// The trackers provider over the five real trackers and their API clients,
// each service's API faked on the loopback: the account's name asked after a
// sign-in, the token revoked after a disconnect, the catalog clients.

#include "app/trackers/services/anilist/anilist_client.h"
#include "app/trackers/services/app_trackers.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/trackers/services/mdblist/mdblist_client.h"
#include "app/trackers/services/simkl/simkl_client.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "tests/app/trackers/screens/trackers_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_anilist_api.h"
#include "tests/support/fake_mal_api.h"
#include "tests/support/fake_mdblist_api.h"
#include "tests/support/fake_simkl_api.h"
#include "tests/support/fake_trakt_api.h"
#include "tests/support/memory_log.h"
#include "tests/support/test_ca.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::RecordedRequest;
using zorvan::test::runTask;
using zorvan::test::ScriptedResponse;

namespace {

// These tests run the provider with real trackers and clients against five local fakes whose
// addresses are merged into one deployment. A connect replaces only the authorize step with a
// prepared session, so asking for the name, saving and binding run as they normally do. Results
// are checked from three sides: the session the provider holds, the account stored for profile p1,
// and the requests the fakes saw. A profile has to be made active before an account is connected
// or bound.
class TrackersProviderClientsTest : public test::PrefsFixture
{
protected:
    TrackersProviderClientsTest()
    {
        MemoryLogOutput::clearLogs();
        // The Trakt fake's deployment is taken whole and the fields of the other services are
        // copied over it one by one. A field that is not copied keeps the value it has there, so a
        // new service needs its own lines here.
        deployment = trakt.deployment();
        const TrackerDeployment simklHosts = simkl.deployment();
        deployment.simklApiBase = simklHosts.simklApiBase;
        deployment.simklStaticBase = simklHosts.simklStaticBase;
        deployment.simklImageBase = simklHosts.simklImageBase;
        deployment.simklClientId = simklHosts.simklClientId;
        const TrackerDeployment mdblistHosts = mdblist.deployment();
        deployment.mdblistApiBase = mdblistHosts.mdblistApiBase;
        deployment.mdblistClientId = mdblistHosts.mdblistClientId;
        const TrackerDeployment malHosts = mal.deployment();
        deployment.malApiBase = malHosts.malApiBase;
        deployment.malTokenBase = malHosts.malTokenBase;
        deployment.malClientId = malHosts.malClientId;
        deployment.anilistApiBase = anilist.endpoint();
        // The provider is built last because it takes the finished deployment and works on the
        // trackers and the coordinator, which are already constructed as members.
        provider = std::make_unique<TrackersProvider>(TrackersProviderServices{
                .trackers = trackerLookupOf(trackers),
                .coordinator = coordinator,
                .preferences = prefs(),
                .vault = context().credentialVault(),
                .deployment = deployment,
                .makeClient =
                        [] {
                            // One client configuration serves all five fakes, since it trusts the
                            // shared test certificate authority.
                            return std::shared_ptr<HttpStreamClient>(
                                    createPlatformClient(nullptr, test::TestCa::shared().clientConfiguration()));
                        },
                // The sign-in is the session `signedIn` holds; the name, the
                // save and the binding are the provider's own steps.
                .pipeline =
                        [this](TrackerConnectSteps steps) {
                            // The session is copied when the pipeline starts, so changing signedIn
                            // later does not affect a connect that is already running.
                            const std::optional<TrackerSession> session = signedIn;
                            // The inner coroutine gets the session as a parameter because
                            // parameters are copied into the coroutine frame. A capture would live
                            // in the lambda object, which may be gone by the time the coroutine
                            // resumes.
                            steps.authorize = [session]() -> QCoro::Task<std::optional<TrackerSession>> {
                                return [](std::optional<TrackerSession> made)
                                               -> QCoro::Task<std::optional<TrackerSession>> {
                                    co_return made;
                                }(session);
                            };
                            return runConnectPipeline(std::move(steps));
                        },
        });
    }
    ~TrackersProviderClientsTest() override
    {
        // The provider is shut down and destroyed explicitly while the trackers, the coordinator
        // and the fakes it talks to still exist.
        provider->dispose();
        provider.reset();
    }

    // A session of `service` with the token its fake accepts, without a name.
    static TrackerSession sessionOf(TrackerService service)
    {
        // Trakt gets a refresh token as well, so that its fake can grant a refresh. The default
        // branch builds the token from the service's name, which gives the mdblist-access that
        // later tests look for.
        switch (service) {
        case TrackerService::trakt: {
            TrackerSession session =
                    test::trackerSessionOf(service, QString::fromLatin1(test::FakeTraktApi::kFirstAccessToken));
            session.refreshToken = QString::fromLatin1(test::FakeTraktApi::kFirstRefreshToken);
            return session;
        }
        case TrackerService::simkl:
            return test::trackerSessionOf(service, QString::fromLatin1(test::FakeSimklApi::kAccessToken));
        default:
            return test::trackerSessionOf(service, enumName(service) + QStringLiteral("-access"));
        }
    }

    bool connect(TrackerService service)
    {
        // This has to be set before the connect call, because the replaced authorize step takes
        // its session from here.
        signedIn = sessionOf(service);
        // The callbacks that would show a code or a sign-in page do nothing, since the prepared
        // session makes that step unnecessary.
        switch (service) {
        case TrackerService::trakt:
            return runTask(provider->connectTrakt([](const DeviceCode &) {}));
        case TrackerService::simkl:
            return runTask(provider->connectSimkl([](const DeviceCode &) {}));
        case TrackerService::mdblist:
            return runTask(provider->connectMdblist([](const DeviceCode &) {}));
        case TrackerService::mal:
            return runTask(provider->connectMal([](const OAuthProxyStart &) {}));
        case TrackerService::anilist:
            return runTask(provider->connectAnilist([](const OAuthProxyStart &) {}));
        }
        return false;
    }

    // Every session of the five stored for "p1", then bound.
    void bindAllConnected()
    {
        // The sessions must be saved before the profile is switched, because the switch is what
        // loads and binds them. No sign-in runs on this path, so signedIn is not used.
        for (TrackerService service : allTrackerServices)
            runTask(TrackerAccountStore::forService(service, prefs(), context().credentialVault())
                            .save(QStringLiteral("p1"), sessionOf(service)));
        runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    }

    // This reads through a fresh store and not through the provider, so it shows what was really
    // saved or deleted and not what the provider remembers.
    std::optional<TrackerSession> stored(TrackerService service)
    {
        return runTask(TrackerAccountStore::forService(service, prefs(), context().credentialVault())
                               .load(QStringLiteral("p1")));
    }

    test::FakeTraktApi trakt;
    test::FakeSimklApi simkl;
    test::FakeMdblistApi mdblist;
    test::FakeMalApi mal;
    test::FakeAnilistApi anilist;
    TrackerDeployment deployment;
    AppTrackers trackers{prefs()};
    test::RecordingCoordinator coordinator;
    // Set by connect and read by the pipeline in the constructor.
    std::optional<TrackerSession> signedIn;
    std::unique_ptr<TrackersProvider> provider;
};

// MDBList's revoke sends its fields as a form, unlike Trakt's JSON. The value is returned with
// percent escapes decoded, and a missing key gives an empty result.
QByteArray formValue(const RecordedRequest &request, const QString &key)
{
    return QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(key, QUrl::FullyDecoded).toUtf8();
}

} // namespace

TEST_F(TrackersProviderClientsTest, AConnectFillsInTheNameEachServiceReportsForTheAccount)
{
    // The AniList fake names no viewer on its own, so the name must be scripted here; the other
    // four fakes answer with one by default.
    anilist.answer(QStringLiteral("Viewer"), test::FakeAnilistApi::data(Json{{"Viewer", {{"name", "ani-user"}}}}));
    runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    const struct
    {
        TrackerService service;
        QString name;
    } cases[] = {{TrackerService::trakt, QStringLiteral("alice")},
                 {TrackerService::simkl, QStringLiteral("Simkl Tester")},
                 {TrackerService::mdblist, QString::fromLatin1(test::FakeMdblistApi::kUsername)},
                 {TrackerService::mal, QString::fromLatin1(test::FakeMalApi::kUsername)},
                 {TrackerService::anilist, QStringLiteral("ani-user")}};
    // The accounts are connected one after another in the same profile, and each name is checked
    // both in the provider and in the store.
    for (const auto &c : cases) {
        const std::string label = enumName(c.service).toStdString();
        EXPECT_TRUE(connect(c.service)) << label;
        EXPECT_EQ(provider->usernameOf(c.service), c.name) << label;
        // This stops the test before the lines below read from an empty optional.
        ASSERT_TRUE(stored(c.service).has_value()) << label;
        EXPECT_EQ(stored(c.service)->username, c.name) << label;
        // Filling in the name must leave the token that was signed in with unchanged.
        EXPECT_EQ(stored(c.service)->accessToken, sessionOf(c.service).accessToken) << label;
    }
    // Each name was asked with the new account's token.
    ASSERT_EQ(trakt.requestsTo(QStringLiteral("/users/settings")).size(), 1);
    // Here access-0 is the first token of the Trakt fake, the one sessionOf signs in with.
    EXPECT_EQ(trakt.requestsTo(QStringLiteral("/users/settings")).first().header("Authorization"),
              QByteArray("Bearer access-0"));
    ASSERT_EQ(mdblist.requestsTo(QStringLiteral("/user")).size(), 1);
    EXPECT_EQ(mdblist.requestsTo(QStringLiteral("/user")).first().header("Authorization"),
              QByteArray("Bearer mdblist-access"));
    ASSERT_EQ(mal.apiRequests().size(), 1);
    // The recorded path includes the version prefix of the API base, while answers for this fake
    // are scripted without it.
    EXPECT_EQ(mal.apiRequests().first().path, QStringLiteral("/v2/users/@me"));
    EXPECT_EQ(simkl.requestsTo("GET", QStringLiteral("/users/settings")).size(), 1);
}

// The refresh happens inside the name request, before anything has been saved. If the pipeline
// stored the session that authorize returned, it would keep tokens that have already been
// replaced.
TEST_F(TrackersProviderClientsTest, TokensRefreshedWhileTheNameIsAskedForAreTheOnesSaved)
{
    runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    // Each refuses the signed-in token once: the client refreshes and asks again.
    trakt.http().enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::json("{}", 401));
    mdblist.answerNext("GET", QStringLiteral("/user"), ScriptedResponse::json("{}", 401));
    mal.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::json("{}", 401));
    const struct
    {
        TrackerService service;
        QString accessToken;
        QString name;
    } cases[] = {{TrackerService::trakt, QStringLiteral("access-1"), QStringLiteral("alice")},
                 {TrackerService::mdblist, QString::fromLatin1(test::FakeMdblistApi::kNewAccessToken),
                  QString::fromLatin1(test::FakeMdblistApi::kUsername)},
                 {TrackerService::mal, QString::fromLatin1(test::FakeMalApi::kNewAccessToken),
                  QString::fromLatin1(test::FakeMalApi::kUsername)}};
    for (const auto &c : cases) {
        const std::string label = enumName(c.service).toStdString();
        EXPECT_TRUE(connect(c.service)) << label;
        const std::optional<TrackerSession> saved = stored(c.service);
        ASSERT_TRUE(saved.has_value()) << label;
        // The expected token is the one the refresh handed out, not the one that sessionOf made.
        EXPECT_EQ(saved->accessToken, c.accessToken) << label;
        EXPECT_NE(saved->refreshToken, sessionOf(c.service).refreshToken) << label;
        EXPECT_EQ(saved->username, c.name) << label;
        // The provider and the store must agree on the whole session, or the next start would load
        // something other than what is in use now.
        EXPECT_EQ(provider->session(c.service), saved) << label;
    }
    // One refused request leads to exactly one refresh: neither the repeated request nor the later
    // binding asks for another.
    EXPECT_EQ(trakt.grantedRefreshes(), 1);
}

// Each service fails in its own way: an error status, a user that is text where an object is
// needed, a name that is a number, and two answers with no name in them. The connect must succeed
// each time.
TEST_F(TrackersProviderClientsTest, AnAnswerWithoutAUsableNameConnectsTheAccountWithoutOne)
{
    runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    trakt.answer("GET", QStringLiteral("/users/settings"), ScriptedResponse::json("{}", 503));
    simkl.on("GET", QStringLiteral("/users/settings"), ScriptedResponse::json(R"({"user": "someone"})"));
    mdblist.answer("GET", QStringLiteral("/user"), ScriptedResponse::json(R"({"username": 5})"));
    mal.answer("GET", QStringLiteral("/users/@me"), ScriptedResponse::json(R"({"id": 1})"));
    // AniList's endpoint names no viewer (200 {"data": {}}).
    const struct
    {
        TrackerService service;
        // A null pointer means that no debug line is looked for. It does not claim that nothing
        // was logged.
        const char *failure; // the debug line of a fetch that failed, if it did
    } cases[] = {{TrackerService::trakt, "Trakt: getUserSettings failed (non-fatal)"},
                 {TrackerService::simkl, nullptr},
                 {TrackerService::mdblist, "MDBList: getUser failed (non-fatal)"},
                 {TrackerService::mal, nullptr},
                 {TrackerService::anilist, nullptr}};
    for (const auto &c : cases) {
        const std::string label = enumName(c.service).toStdString();
        MemoryLogOutput::clearLogs();
        EXPECT_TRUE(connect(c.service)) << label;
        // Whole sessions are compared, so this proves both that the tokens are untouched and that
        // no made-up name was filled in.
        EXPECT_EQ(provider->session(c.service), sessionOf(c.service)) << label;
        EXPECT_EQ(stored(c.service), sessionOf(c.service)) << label;
        if (c.failure) {
            EXPECT_TRUE(test::logged(LogLevel::debug, QString::fromLatin1(c.failure))) << label;
        }
        // A missing name must not be reported as a failed connect either.
        EXPECT_FALSE(test::logged(LogLevel::warning, enumName(c.service) + QStringLiteral(" connect failed"))) << label;
    }
}

TEST_F(TrackersProviderClientsTest, DisconnectingTraktOrMdblistRevokesTheOldTokenOnceTheAccountIsGone)
{
    bindAllConnected();
    // What the program knows of each account when its revoke arrives.
    std::optional<bool> traktConnectedAtRevoke;
    // The state is sampled when the request reaches the fake. Looking after the disconnect has
    // returned would prove nothing, since the account is gone by then whichever step came first.
    QObject::connect(&trakt.http(), &test::FakeHttpServer::requestReceived, provider.get(),
                     [&](const RecordedRequest &request) {
                         // Both the provider's view and the tracker's client count: if either
                         // still holds the account when the revoke arrives, the sample is true and
                         // the test fails.
                         if (request.path == QStringLiteral("/oauth/revoke"))
                             traktConnectedAtRevoke = provider->isConnected(TrackerService::trakt)
                                     || trackers.trakt().client() != nullptr;
                     });
    std::optional<bool> mdblistConnectedAtRevoke;
    QObject::connect(&mdblist.http(), &test::FakeHttpServer::requestReceived, provider.get(),
                     [&](const RecordedRequest &request) {
                         if (request.path == QStringLiteral("/oauth/revoke_token/"))
                             mdblistConnectedAtRevoke = provider->isConnected(TrackerService::mdblist)
                                     || trackers.mdblist().trackerClient() != nullptr;
                     });

    runTask(provider->disconnectTrakt());
    ASSERT_EQ(trakt.requestsTo(QStringLiteral("/oauth/revoke")).size(), 1);
    const QJsonObject revoke =
            QJsonDocument::fromJson(trakt.requestsTo(QStringLiteral("/oauth/revoke")).first().body).object();
    // The old token must be kept aside for this request, because the session it came from has
    // already been dropped.
    EXPECT_EQ(revoke.value(QStringLiteral("token")).toString(), QStringLiteral("access-0"));
    // The optional is compared with false on purpose: it stays empty if no revoke arrived, and an
    // empty optional does not equal false, so that case fails as well.
    EXPECT_EQ(traktConnectedAtRevoke, false);
    EXPECT_FALSE(stored(TrackerService::trakt).has_value());

    runTask(provider->disconnectMdblist());
    ASSERT_EQ(mdblist.requestsTo(QStringLiteral("/oauth/revoke_token/")).size(), 1);
    EXPECT_EQ(formValue(mdblist.requestsTo(QStringLiteral("/oauth/revoke_token/")).first(), QStringLiteral("token")),
              QByteArray("mdblist-access"));
    EXPECT_EQ(mdblistConnectedAtRevoke, false);
    EXPECT_FALSE(stored(TrackerService::mdblist).has_value());

    // The other three have no revoke: their disconnect sends nothing.
    const qsizetype simklSeen = simkl.requests().size();
    // The counts are taken after the revokes and just before the three disconnects, so that only
    // requests made by those would change them.
    const qsizetype malSeen = mal.requests().size();
    const std::size_t anilistSeen = std::size_t(anilist.calls().size());
    runTask(provider->disconnectSimkl());
    runTask(provider->disconnectMal());
    runTask(provider->disconnectAnilist());
    EXPECT_EQ(simkl.requests().size(), simklSeen);
    EXPECT_EQ(mal.requests().size(), malSeen);
    EXPECT_EQ(std::size_t(anilist.calls().size()), anilistSeen);
    for (TrackerService service : allTrackerServices)
        EXPECT_FALSE(provider->isConnected(service)) << enumName(service).toStdString();
}

TEST_F(TrackersProviderClientsTest, ARefusedRevokeLeavesTheAccountDisconnected)
{
    bindAllConnected();
    // Both services answer the revoke with a server error, so neither confirms that the token is
    // gone.
    trakt.http().enqueue("POST", QStringLiteral("/oauth/revoke"), ScriptedResponse::json("{}", 503));
    mdblist.answer("POST", QStringLiteral("/oauth/revoke_token/"), ScriptedResponse::json("{}", 500));

    runTask(provider->disconnectTrakt());
    runTask(provider->disconnectMdblist());
    // The refused revoke was sent once and not repeated.
    EXPECT_EQ(trakt.requestsTo(QStringLiteral("/oauth/revoke")).size(), 1);
    EXPECT_EQ(mdblist.requestsTo(QStringLiteral("/oauth/revoke_token/")).size(), 1);
    // The local account is removed before the revoke is sent, so the refusal has nothing to undo
    // in the provider or in the store.
    for (TrackerService service : {TrackerService::trakt, TrackerService::mdblist}) {
        EXPECT_FALSE(provider->isConnected(service)) << enumName(service).toStdString();
        EXPECT_FALSE(stored(service).has_value()) << enumName(service).toStdString();
    }
    // A second disconnect has no session to revoke.
    runTask(provider->disconnectTrakt());
    // The count is still the one from the first disconnect.
    EXPECT_EQ(trakt.requestsTo(QStringLiteral("/oauth/revoke")).size(), 1);
}

// What a user's revoking the app looks like from here: every call is refused
// and so is the token refresh. The session ends under the very call that
// learnt of it, so nothing the call still stands on may go with it: the slot
// empties, the stored session goes (the next start would meet it again), and
// the service reads as not connected.
TEST_F(TrackersProviderClientsTest, ASessionTheServiceRefusesRefreshAndAllEndsUnderTheCallThatLearntIt)
{
    bindAllConnected();
    // This is the answer to the refresh. Together with the 401 on the call itself, it leaves the
    // client no valid token to go on with.
    const ScriptedResponse refused = ScriptedResponse::json(R"({"error": "invalid_grant"})", 401);
    trakt.http().enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::json("{}", 401));
    trakt.http().enqueue("POST", QStringLiteral("/oauth/token"), refused);
    mdblist.answerNext("GET", QStringLiteral("/user"), ScriptedResponse::json("{}", 401));
    mdblist.answer("POST", QStringLiteral("/oauth/token/"), refused);
    mal.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::json("{}", 401));
    mal.tokenNext(refused);
    // For Simkl and AniList no refresh answer is scripted: the 401 on the call is enough to end
    // the session.
    simkl.on("GET", QStringLiteral("/users/settings"), ScriptedResponse::json("{}", 401));
    anilist.answer(QStringLiteral("Viewer"), ScriptedResponse::json("{}", 401));

    const struct
    {
        TrackerService service;
        // Each call is kept as a function so that the client is looked up when the case runs, not
        // when the table is built.
        std::function<std::exception_ptr()> call;
    } cases[] = {
            {TrackerService::trakt, [&] { return test::failureOf(provider->traktCatalogClient()->getUserSettings()); }},
            {TrackerService::mdblist, [&] { return test::failureOf(provider->mdblistCatalogClient()->getUser()); }},
            {TrackerService::mal, [&] { return test::failureOf(provider->malCatalogClient()->getMyUser()); }},
            {TrackerService::simkl, [&] { return test::failureOf(provider->simklCatalogClient()->getUserSettings()); }},
            {TrackerService::anilist,
             [&] { return test::failureOf(provider->anilistCatalogClient()->getViewerName()); }},
    };
    for (const auto &c : cases) {
        const std::string label = enumName(c.service).toStdString();
        // The call below goes through the catalog client, which is null for a service that is not
        // connected. It also shows that the sessions ended by earlier cases left this one alone.
        ASSERT_TRUE(provider->isConnected(c.service)) << label;
        // Ending the session does not swallow the error: the caller still gets the failure of its
        // own request.
        EXPECT_NE(c.call(), nullptr) << label;
        EXPECT_FALSE(provider->isConnected(c.service)) << label;
        EXPECT_EQ(provider->session(c.service), std::nullopt) << label;
        // The provider forgets the session at once, but the stored copy may be deleted a little
        // later, so the event loop is run until it is gone.
        EXPECT_TRUE(test::spinUntil([&] { return !stored(c.service).has_value(); })) << label;
    }
}

TEST_F(TrackersProviderClientsTest, TheCatalogClientsAreTheTrackersClientsWhileConnected)
{
    // No profile has been made active yet, so there is no account and no client.
    EXPECT_EQ(provider->traktCatalogClient(), nullptr);
    bindAllConnected();
    // These compare identity, not content: the catalog and the tracker share one client, so a
    // token refreshed through one is seen by the other.
    EXPECT_EQ(provider->traktCatalogClient(), trackers.trakt().client());
    EXPECT_EQ(provider->simklCatalogClient(), trackers.simkl().client());
    EXPECT_EQ(provider->mdblistCatalogClient(), trackers.mdblist().trackerClient());
    EXPECT_EQ(provider->malCatalogClient(), trackers.mal().client());
    EXPECT_EQ(provider->anilistCatalogClient(), trackers.anilist().client());
    // This guards the next line, which reads the session through the pointer.
    ASSERT_NE(provider->traktCatalogClient(), nullptr);
    EXPECT_EQ(provider->traktCatalogClient()->session(), sessionOf(TrackerService::trakt));
    EXPECT_NE(provider->anilistCatalogClient(), nullptr);

    runTask(provider->disconnectSimkl());
    // Disconnecting one service empties its own client only; the MAL client is still there.
    EXPECT_EQ(provider->simklCatalogClient(), nullptr);
    EXPECT_NE(provider->malCatalogClient(), nullptr);
    // Another profile has none of them.
    runTask(provider->onActiveProfileChanged(QStringLiteral("p2")));
    // Nothing was stored for p2, so the switch unbinds the clients that belonged to p1 instead of
    // carrying them over.
    EXPECT_EQ(provider->traktCatalogClient(), nullptr);
    EXPECT_EQ(provider->malCatalogClient(), nullptr);
}
