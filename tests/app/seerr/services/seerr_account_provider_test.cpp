/*
 * Runs a real account provider against a preference store, a local HTTP server and a vault whose
 * steps a test can hold back, then checks which session ends up bound, stored and announced. The
 * usual path is to save a session straight into the store, switch the provider to a profile, act
 * on the provider or its client, and read the results back. Holding a secret freezes a load or
 * save midway, so the order of overlapping calls is set by hand and not by timing. A held call
 * must be started without waiting for it, and released before the test waits for its end.
 */
#include "app/i18n/translations.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/seerr/services/seerr_session_store.h"
#include "app/services/profiles/credential_vault.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>

using namespace zorvan;
using zorvan::test::FakeHttpServer;
using zorvan::test::RecordedRequest;
using zorvan::test::runTask;
using zorvan::test::ScriptedResponse;

namespace {

// The application's vault, with values the test can hold up or fail: a
// protect or reveal of a held plain value waits until the test releases it.
class GatedVault final : public TokenVault
{
public:
    explicit GatedVault(TokenVault &real) : m_real(real) {}

    // Holding a value again puts a new promise in place of the old one, so release a value before
    // holding it a second time.
    void hold(const QString &plain) { m_gates[plain] = Promise<void>(); }
    // Releasing a value that is not held does nothing.
    void release(const QString &plain)
    {
        auto gate = m_gates.find(plain);
        if (gate == m_gates.end())
            return;
        // The promise is copied out and its entry erased before it is fulfilled, so code that
        // resumes and asks for the same value finds no gate.
        Promise<void> promise = gate->second;
        m_gates.erase(gate);
        promise.setValue();
    }
    // Matches the whole text, so refusing "refused" leaves "refused-cookie" alone. The refusal
    // lasts as long as the vault and affects protecting, not revealing.
    void failProtecting(const QString &plain) { m_failing.append(plain); }

    bool holdsProtectedForm(const QString &text) const override { return m_real.holdsProtectedForm(text); }
    QCoro::Task<QString> protect(QString text) override
    {
        // The gate comes before the refusal: a value both held and failing throws after its
        // release.
        co_await gateOf(text);
        if (m_failing.contains(text))
            throw StateError(QStringLiteral("the vault refused"));
        co_return co_await m_real.protect(text);
    }
    QCoro::Task<std::optional<QString>> reveal(QString text) override
    {
        // Gates are keyed by plain text while the argument is the stored form, so the real vault
        // has to reveal it before the gate can be looked up.
        std::optional<QString> plain = co_await m_real.reveal(text);
        if (plain)
            co_await gateOf(*plain);
        co_return plain;
    }
    QCoro::Task<Json> protectConnectionConfig(QString kind, Json config) override
    {
        // Connection configs go straight through; holds and refusals do not apply to them.
        return m_real.protectConnectionConfig(std::move(kind), std::move(config));
    }
    QCoro::Task<RevealedConnectionConfig> revealConnectionConfig(QString kind, Json config) override
    {
        return m_real.revealConnectionConfig(std::move(kind), std::move(config));
    }

private:
    // A value without a gate gets a future that is already complete, so awaiting it holds nothing
    // up.
    SharedFuture<void> gateOf(const QString &plain) const
    {
        const auto gate = m_gates.find(plain);
        return gate == m_gates.end() ? SharedFuture<void>::completed() : gate->second.future();
    }

    TokenVault &m_real;
    std::map<QString, Promise<void>> m_gates;
    QStringList m_failing;
};

// A call left running; `done` once it ended, `error` when it failed.
struct Running
{
    bool done = false;
    std::exception_ptr error;
};

// Both arguments are taken by value, so the task and the record stay alive in the coroutine even
// if the test drops its own pointer.
QCoro::Task<void> follow(QCoro::Task<void> task, std::shared_ptr<Running> running)
{
    try {
        co_await std::move(task);
    } catch (...) {
        running->error = std::current_exception();
    }
    // Set last, after any error is recorded, so a test that waits for `done` can read `error`
    // straight away.
    running->done = true;
}

// The task's exception ends up in the record and does not escape into the detached run; the test
// has to look at `error` itself.
std::shared_ptr<Running> start(QCoro::Task<void> task)
{
    auto running = std::make_shared<Running>();
    runDetached(follow(std::move(task), running), QStringLiteral("a started call"));
    return running;
}

class SeerrAccountProviderTest : public test::PrefsFixture
{
protected:
    // Log checks search the collected lines, so those of an earlier test must be gone first.
    SeerrAccountProviderTest() { MemoryLogOutput::clearLogs(); }
    ~SeerrAccountProviderTest() override
    {
        // Runs before the members are destroyed, so the provider is disposed while the vault, the
        // server and the re-auth coalescer still exist.
        if (provider)
            provider->dispose();
    }

    SeerrEnvironment environment()
    {
        return SeerrEnvironment{
                .makeTransport =
                        [] {
                            return std::shared_ptr<HttpStreamClient>(
                                    createPlatformClient(nullptr, std::nullopt, HttpCookies::none));
                        },
                .clock = nullptr,
                .texts = [this]() -> const i18n::Translations & { return *context().texts().current(); },
                .languageCode = [] { return QStringLiteral("en"); },
                .reauths = reauths,
        };
    }
    // Every provider made here shares the fixture's preferences, vault and coalescer, so a second
    // one sees what the first has stored.
    std::unique_ptr<SeerrAccountProvider> makeProvider()
    {
        auto made = std::make_unique<SeerrAccountProvider>(
                SeerrAccountProviderServices{.preferences = prefs(), .vault = vault, .environment = environment()});
        return made;
    }
    // Uses the application's vault directly, not the gated one, so the test's own saves and loads
    // are neither held nor refused.
    SeerrSessionStore store() { return SeerrSessionStore(prefs(), context().credentialVault()); }
    std::shared_ptr<PreferenceStore> prefStore() { return runTask(prefs().sharedCache()); }
    std::optional<SeerrSession> stored(const QString &profileId) { return runTask(store().load(profileId)); }

    // The cookie follows from the secret: "leaving" gives "leaving-cookie". The default user id 7
    // matches signedIn(7, ...), which therefore counts as the same user signing in again.
    SeerrSession sessionOf(const QString &secret, qint64 userId = 7)
    {
        SeerrSession session;
        session.baseUrl = server.baseUrl().toString(QUrl::StripTrailingSlash);
        session.method = SeerrAuthMethod::local;
        session.identifier = QStringLiteral("viewer@example.com");
        session.secret = secret;
        session.cookie = secret + QStringLiteral("-cookie");
        session.userId = userId;
        session.permissions = 2;
        session.displayName = QStringLiteral("Viewer");
        session.createdAt = 1'700'000'000;
        return session;
    }
    // Name and permissions differ from those of sessionOf(), so a renewed session can be told from
    // the stored one.
    static ScriptedResponse signedIn(qint64 userId, const QByteArray &cookie)
    {
        return ScriptedResponse::json(QByteArrayLiteral(R"({"id":)") + QByteArray::number(userId)
                                      + QByteArrayLiteral(R"(,"displayName":"Viewer Again","permissions":34})"))
                .header("Set-Cookie", "connect.sid=" + cookie + "; Path=/; HttpOnly");
    }

    // Declaration order matters: makeProvider() reads `reauths` and `vault`, so both must be
    // initialised before `provider`, and they are destroyed after it.
    FakeHttpServer server;
    std::shared_ptr<SeerrReauthCoalescer> reauths = std::make_shared<SeerrReauthCoalescer>();
    GatedVault vault{context().credentialVault()};
    std::unique_ptr<SeerrAccountProvider> provider = makeProvider();
};

} // namespace

TEST_F(SeerrAccountProviderTest, BindsTheProfilesStoredSessionAndTheEmptyProfileReadsTheBareKey)
{
    runTask(store().save(QString(), sessionOf(QStringLiteral("bare"))));
    runTask(store().save(QStringLiteral("p1"), sessionOf(QStringLiteral("p1"))));
    QSignalSpy changes(provider.get(), &DisposableChangeNotifier::changed);

    // No active profile reads the same entry that was saved under the empty profile id, not that
    // of "p1".
    runTask(provider->onActiveProfileChanged(std::nullopt));
    ASSERT_TRUE(provider->session().has_value());
    EXPECT_EQ(*provider->session(), sessionOf(QStringLiteral("bare")));
    ASSERT_NE(provider->client(), nullptr);
    EXPECT_EQ(provider->client()->session(), sessionOf(QStringLiteral("bare")));
    EXPECT_EQ(provider->displayName(), QStringLiteral("Viewer"));
    // Binding the session and building its client are announced together, as one change.
    EXPECT_EQ(changes.count(), 1);

    // A profile with nothing stored is unbound: no session, no client.
    auto other = makeProvider();
    runTask(other->onActiveProfileChanged(QStringLiteral("p9")));
    EXPECT_FALSE(other->session().has_value());
    EXPECT_EQ(other->client(), nullptr);
    EXPECT_FALSE(other->isSignedIn());
    other->dispose();
}

TEST_F(SeerrAccountProviderTest, TwoProfileChangesWhoseLoadsEndInReverseOrderBindTheLaterOne)
{
    runTask(store().save(QStringLiteral("p1"), sessionOf(QStringLiteral("first"))));
    runTask(store().save(QStringLiteral("p2"), sessionOf(QStringLiteral("second"))));
    // Stops the load of "p1" at the point where its secret is revealed; the load of "p2" has
    // another secret and runs through.
    vault.hold(QStringLiteral("first"));

    const auto earlier = start(provider->onActiveProfileChanged(QStringLiteral("p1")));
    runTask(provider->onActiveProfileChanged(QStringLiteral("p2")));
    ASSERT_TRUE(provider->session().has_value());
    EXPECT_EQ(provider->session()->secret, QStringLiteral("second"));
    // Kept so that the end of the test can show that the late load did not replace the client, not
    // merely that the secret is the same.
    SeerrClient *bound = provider->client();

    vault.release(QStringLiteral("first"));
    ASSERT_TRUE(test::spinUntil([&] { return earlier->done; }));
    // The overtaken load ends quietly: being late is not an error for its caller.
    EXPECT_FALSE(earlier->error);
    EXPECT_EQ(provider->profileId(), QStringLiteral("p2"));
    EXPECT_EQ(provider->session()->secret, QStringLiteral("second"));
    EXPECT_EQ(provider->client(), bound);
}

TEST_F(SeerrAccountProviderTest, AnAdoptedSessionIsStoredProtectedThenBound)
{
    runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    QSignalSpy changes(provider.get(), &DisposableChangeNotifier::changed);

    runTask(provider->adoptSession(sessionOf(QStringLiteral("adopted-secret"))));
    EXPECT_EQ(provider->session(), sessionOf(QStringLiteral("adopted-secret")));
    ASSERT_NE(provider->client(), nullptr);
    EXPECT_EQ(changes.count(), 1);

    // The check on the file below needs the pending write to be on disk.
    runTask(prefStore()->flush());
    const Json json = tryParseJson(*prefStore()->getString(QStringLiteral("user_p1_seerr_session"))).value_or(Json());
    EXPECT_TRUE(QString::fromStdString(json.value("secret", std::string())).startsWith(QStringLiteral("enc:v1:")));
    EXPECT_TRUE(QString::fromStdString(json.value("cookie", std::string())).startsWith(QStringLiteral("enc:v1:")));
    const QByteArray file = readStoreFile();
    // Covers the cookie as well, since its plain form "adopted-secret-cookie" contains the secret.
    EXPECT_FALSE(file.contains("adopted-secret"));
    // Loading through the store reveals both values again, so the round trip must give back the
    // very same session.
    EXPECT_EQ(stored(QStringLiteral("p1")), sessionOf(QStringLiteral("adopted-secret")));
}

TEST_F(SeerrAccountProviderTest, AFailedSaveBindsNothingReachesTheCallerAndStopsNoLaterWrite)
{
    runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    vault.failProtecting(QStringLiteral("refused"));

    // The vault refuses the secret, so the save fails before the provider has bound anything, and
    // the error comes out of adoptSession().
    EXPECT_THROW(runTask(provider->adoptSession(sessionOf(QStringLiteral("refused")))), StateError);
    EXPECT_FALSE(provider->session().has_value());
    EXPECT_EQ(provider->client(), nullptr);
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("Seerr: session persistence failed")));
    EXPECT_FALSE(stored(QStringLiteral("p1")).has_value());

    // A failed write must not block the ones queued after it, so the next adoption on the same
    // provider has to succeed.
    runTask(provider->adoptSession(sessionOf(QStringLiteral("accepted"))));
    EXPECT_EQ(stored(QStringLiteral("p1")), sessionOf(QStringLiteral("accepted")));
    EXPECT_TRUE(provider->isSignedIn());
}

TEST_F(SeerrAccountProviderTest, ASessionAdoptedWhileTheProviderIsDisposedIsStoredButNotBound)
{
    runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    vault.hold(QStringLiteral("late"));
    QSignalSpy changes(provider.get(), &DisposableChangeNotifier::changed);

    // Waits inside the vault for "late", so the provider is disposed while the save is still under
    // way.
    const auto adopting = start(provider->adoptSession(sessionOf(QStringLiteral("late"))));
    provider->dispose();
    vault.release(QStringLiteral("late"));
    ASSERT_TRUE(test::spinUntil([&] { return adopting->done; }));

    EXPECT_FALSE(adopting->error);
    EXPECT_FALSE(provider->session().has_value());
    EXPECT_EQ(provider->client(), nullptr);
    EXPECT_EQ(changes.count(), 0);
    // Disposal drops the binding and the signal but not the write: the user's sign-in is there at
    // the next start.
    EXPECT_EQ(stored(QStringLiteral("p1")), sessionOf(QStringLiteral("late")));
}

TEST_F(SeerrAccountProviderTest, DisconnectUnbindsFirstThenForgetsTheSessionAndSignsOut)
{
    server.on("POST", QStringLiteral("/api/v1/auth/logout"), ScriptedResponse::json("{}"));
    runTask(store().save(QStringLiteral("p1"), sessionOf(QStringLiteral("leaving"))));
    runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    ASSERT_TRUE(provider->isSignedIn());

    // Listeners hear of it while the entry is still stored and before the sign-out.
    bool storedWhenTold = false;
    // Both variables start with values the checks reject, so a listener that is not called fails
    // the test.
    qsizetype requestsWhenTold = -1;
    // Fetched beforehand, so the listener can look into the store without running a task of its
    // own.
    const std::shared_ptr<PreferenceStore> cache = prefStore();
    QObject::connect(provider.get(), &DisposableChangeNotifier::changed, provider.get(), [&] {
        storedWhenTold = cache->containsKey(QStringLiteral("user_p1_seerr_session"));
        requestsWhenTold = server.requests().size();
    });
    runTask(provider->disconnect());

    EXPECT_TRUE(storedWhenTold);
    EXPECT_EQ(requestsWhenTold, 0);
    EXPECT_FALSE(provider->session().has_value());
    EXPECT_EQ(provider->client(), nullptr);
    EXPECT_FALSE(prefStore()->containsKey(QStringLiteral("user_p1_seerr_session")));
    const QList<RecordedRequest> logouts = server.requestsTo(QStringLiteral("/api/v1/auth/logout"));
    ASSERT_EQ(logouts.size(), 1);
    EXPECT_EQ(logouts.first().method, "POST");
    EXPECT_EQ(logouts.first().header("Cookie"), "connect.sid=leaving-cookie");

    // Without a session: the stored entry goes all the same, nothing is sent.
    runTask(store().save(QStringLiteral("p1"), sessionOf(QStringLiteral("stray"))));
    runTask(provider->disconnect());
    EXPECT_FALSE(prefStore()->containsKey(QStringLiteral("user_p1_seerr_session")));
    // Still the one logout from the first disconnect.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(SeerrAccountProviderTest, ASilentSignInUpdatesTheBoundSessionAndStoresIt)
{
    runTask(store().save(QStringLiteral("p1"), sessionOf(QStringLiteral("old"))));
    runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
    SeerrClient *client = provider->client();
    // The queued 401 answers the first request; the lasting answer set next serves the repeat
    // after the sign-in.
    server.enqueue("GET", QStringLiteral("/api/v1/auth/me"), ScriptedResponse::withStatus(401));
    server.on("GET", QStringLiteral("/api/v1/auth/me"), ScriptedResponse::json(R"({"id":7})"));
    server.on("POST", QStringLiteral("/api/v1/auth/local"), signedIn(7, "fresh"));
    QSignalSpy changes(provider.get(), &DisposableChangeNotifier::changed);

    runTask(client->request(QStringLiteral("GET"), QStringLiteral("/auth/me")));

    ASSERT_TRUE(provider->session().has_value());
    EXPECT_EQ(provider->session()->cookie, QStringLiteral("fresh"));
    EXPECT_EQ(provider->session()->displayName, QStringLiteral("Viewer Again"));
    // The client is kept and its session renewed in place, so pointers held by callers stay valid
    // across a silent sign-in.
    EXPECT_EQ(provider->client(), client);
    EXPECT_EQ(changes.count(), 1);
    // The request may return before the renewed session is written, so the store is polled.
    ASSERT_TRUE(test::spinUntil([&] {
        const std::optional<SeerrSession> saved = stored(QStringLiteral("p1"));
        return saved && saved->cookie == QStringLiteral("fresh");
    }));
}

TEST_F(SeerrAccountProviderTest, ASessionRefusedForGoodIsForgottenAndANewOneStaysStored)
{
    const struct
    {
        const char *name;
        // The silent sign-in's answer, after the first 401.
        ScriptedResponse signIn;
        // Repeats of the request after the sign-in; the first attempt is not counted.
        int requestsAfterSignIn;
    } cases[] = {
            // Signed in again, yet the repeat is refused too.
            {"refused after signing in again", signedIn(7, "fresh"), 1},
            // The server signs in someone else: nothing of theirs is kept or repeated.
            {"another user", signedIn(8, "stranger"), 0},
            {"the sign-in refused", ScriptedResponse::withStatus(401), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // Saved anew in each round, because the round before leaves "reconnected" under the same
        // profile.
        runTask(store().save(QStringLiteral("p1"), sessionOf(QStringLiteral("doomed"))));
        auto bound = makeProvider();
        runTask(bound->onActiveProfileChanged(QStringLiteral("p1")));
        ASSERT_NE(bound->client(), nullptr);
        // A lasting 401, so a repeat after a successful sign-in is refused as well.
        server.on("GET", QStringLiteral("/api/v1/status"), ScriptedResponse::withStatus(401));
        server.enqueue("POST", QStringLiteral("/api/v1/auth/local"), c.signIn);

        EXPECT_THROW(runTask(bound->client()->request(QStringLiteral("GET"), QStringLiteral("/status"))),
                     SeerrAuthException);
        EXPECT_FALSE(bound->session().has_value());
        EXPECT_EQ(bound->client(), nullptr);
        // Two requests for the first case (1 + 1), one for the others (1 + 0), where no repeat may
        // be sent.
        EXPECT_EQ(server.requestsTo(QStringLiteral("/api/v1/status")).size(), 1 + c.requestsAfterSignIn);

        // The clear queued by the invalidation runs before the next save.
        runTask(bound->adoptSession(sessionOf(QStringLiteral("reconnected"))));
        // If the queued clear ran after this save, the new session would be lost and nothing would
        // load here.
        EXPECT_EQ(stored(QStringLiteral("p1")), sessionOf(QStringLiteral("reconnected")));
        bound->dispose();
    }
}

TEST_F(SeerrAccountProviderTest, ThePlexTokenIsTheSuppliersAndNoneWhenItHasNone)
{
    // No supplier has been set yet, which counts as having no token.
    EXPECT_EQ(runTask(provider->resolvePlexToken()), std::nullopt);

    provider->setPlexTokenSupplier(
            []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("plex-token"); });
    EXPECT_EQ(runTask(provider->resolvePlexToken()), QStringLiteral("plex-token"));

    provider->setPlexTokenSupplier([]() -> QCoro::Task<std::optional<QString>> {
        // The co_return after the throw is not reached, but it makes the lambda a coroutine, so
        // the error arises when the task is awaited and not at the call.
        throw StateError(QStringLiteral("no identity"));
        co_return std::nullopt;
    });
    // The supplier's error is logged and turned into "no token" instead of reaching the caller.
    EXPECT_EQ(runTask(provider->resolvePlexToken()), std::nullopt);
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("Seerr: Plex token resolution failed")));
}
