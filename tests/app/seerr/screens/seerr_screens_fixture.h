/*
 * Gives the Seerr screen tests a real account provider, a scripted HTTPS server and an environment
 * whose outside effects the tests control. The constructor wires these together: the provider's
 * transport accepts the server's test certificate, and the environment points at the provider and
 * at the fixture's own callbacks. Tests steer it by scripting server answers and by changing
 * `plexToken` and `confirmAnswer`, which are read anew on each request for them. Screens built on
 * the environment must be gone before the fixture is, because the environment holds the provider
 * only as a raw pointer.
 */
#pragma once

#include "app/i18n/translations.h"
#include "app/seerr/screens/seerr_screens.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/seerr/services/seerr_session_store.h"
#include "app/services/profiles/credential_vault.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

namespace zorvan::test {

// The Seerr screens over a profile's account provider that talks to a
// loopback server over HTTPS (the test CA), bound to profile "p1". Frame
// callbacks run at once; confirmations answer `confirmAnswer`.
class SeerrScreensFixture : public PrefsFixture
{
protected:
    SeerrScreensFixture()
    {
        // Copied into the transport factory below, so each transport it makes accepts the loopback
        // server's certificate.
        const QSslConfiguration ssl = server.clientSslConfiguration();
        provider = std::make_unique<SeerrAccountProvider>(SeerrAccountProviderServices{
                .preferences = prefs(),
                .vault = context().credentialVault(),
                .environment = SeerrEnvironment{
                        .makeTransport =
                                [ssl] {
                                    return std::shared_ptr<HttpStreamClient>(
                                            createPlatformClient(nullptr, ssl, HttpCookies::none));
                                },
                        .clock = nullptr,
                        .texts = [this]() -> const i18n::Translations & { return texts(); },
                        .languageCode = [] { return QStringLiteral("en"); },
                        .reauths = std::make_shared<SeerrReauthCoalescer>(),
                },
        });
        // The member is read when the supplier is called, not when it is set, so a test can take
        // the token away between probe and sign-in. The lambda is no coroutine itself; it passes
        // the value on to one.
        provider->setPlexTokenSupplier(
                [this]() -> QCoro::Task<std::optional<QString>> { return plexTokenNow(plexToken); });
        // Run to its end here, so that a test's first sign-in or `adoptSession()` already has a
        // profile to save under.
        runTask(provider->onActiveProfileChanged(QStringLiteral("p1")));
        environment->seerr = provider.get();
        environment->texts = [this]() -> const i18n::Translations & { return texts(); };
        // Runs the work inside the call, so no frame has to be drawn for it.
        environment->afterFrame = [](std::function<void()> work) { work(); };
        environment->confirm = [this](ConfirmDialogRequest request) -> QCoro::Task<bool> {
            // The title is noted before the answer is given, so a declined dialog is recorded too.
            confirmations.append(request.title);
            return answerNow(confirmAnswer);
        };
    }
    // Disposes the provider while the server and the environment still exist; the members are
    // destroyed only after this body.
    ~SeerrScreensFixture() override { provider->dispose(); }

    const i18n::Translations &texts() { return *context().texts().current(); }
    // Each call builds a new store over the same preferences and vault, so it sees what the
    // provider has saved, not what it remembers.
    SeerrSessionStore store() { return SeerrSessionStore(prefs(), context().credentialVault()); }
    // "127.0.0.1:<port>", as a user types the fake's address.
    QString typedAddress() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
    QString httpsAddress() const { return QStringLiteral("https://") + typedAddress(); }

    // The public settings of an initialized server with these sign-in options.
    void servePublicSettings(bool localLogin, bool mediaServerLogin, std::optional<int> mediaServerType,
                             const QByteArray &title = "Home Seerr")
    {
        Json settings{{"initialized", true},
                      {"applicationTitle", title.toStdString()},
                      {"localLogin", localLogin},
                      {"mediaServerLogin", mediaServerLogin}};
        // Without a type the key is left out altogether, rather than sent as null.
        if (mediaServerType)
            settings["mediaServerType"] = *mediaServerType;
        server.on("GET", QStringLiteral("/api/v1/settings/public"),
                  ScriptedResponse::json(QByteArray::fromStdString(settings.dump())));
    }
    // A sign-in at `path` that answers the user and the connect.sid cookie.
    void serveSignIn(const QString &path, const QByteArray &cookie = "sid-1")
    {
        // The answer pairs the user (id 7, "Viewer") with the cookie that a sign-in needs to
        // succeed; `path` selects the method being served.
        server.on("POST", path,
                  ScriptedResponse::json(R"({"id":7,"displayName":"Viewer","permissions":2})")
                          .header("Set-Cookie", "connect.sid=" + cookie + "; Path=/; HttpOnly"));
    }

    // Takes the token by value, so the coroutine frame owns its copy even if the test changes the
    // member meanwhile.
    static QCoro::Task<std::optional<QString>> plexTokenNow(std::optional<QString> token) { co_return token; }
    static QCoro::Task<bool> answerNow(bool answer) { co_return answer; }

    // Declared before the provider and therefore destroyed after it, as members go in reverse
    // order.
    FakeHttpServer server{FakeHttpServer::Mode::https};
    std::unique_ptr<SeerrAccountProvider> provider;
    SeerrScreensEnvironmentPtr environment = std::make_shared<SeerrScreensEnvironment>();
    std::optional<QString> plexToken;
    bool confirmAnswer = true;
    QStringList confirmations;
};

} // namespace zorvan::test
