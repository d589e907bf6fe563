/*
 * Drives the Seerr connect page from the typed address to an adopted session, against a loopback
 * HTTPS server. A probe fetches the instance's public settings and moves the page from the address
 * step to the sign-in step; those settings and the Plex token decide which forms and buttons
 * appear. A sign-in then posts to the server, hands the session to the account provider and emits
 * `finished`. Most tests therefore script the public settings first, probe, and only then type
 * credentials. Failures must leave the page on its step with a text to show.
 */
#include "app/seerr/screens/seerr_connect_screen.h"
#include "tests/app/seerr/screens/seerr_screens_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;
using zorvan::test::ScriptedResponse;
using Form = SeerrConnectScreenState::CredentialForm;

namespace {

class SeerrConnectScreenTest : public test::SeerrScreensFixture
{
protected:
    // The screen is already built when this body runs, so it can be started here.
    SeerrConnectScreenTest() { screen.start(); }
    // Stops the screen while the provider still works: the base class disposes the provider only
    // after this destructor and the screen's own have run.
    ~SeerrConnectScreenTest() override { screen.stop(); }

    // Types the fake's address and probes it.
    void probeTheFake()
    {
        // The spaces around the address check that the probe trims what was typed.
        screen.urlController()->setText(QStringLiteral("  ") + typedAddress() + QStringLiteral(" "));
        runTask(screen.runProbe());
    }
    void typeCredentials(const QString &identifier, const QString &password)
    {
        screen.identifierController()->setText(identifier);
        screen.passwordController()->setText(password);
    }

    // `environment` belongs to the base class, which is constructed first, so it is filled in by
    // the time the screen receives it.
    SeerrConnectScreenState screen{environment};
};

} // namespace

TEST_F(SeerrConnectScreenTest, AnAddressWithoutSchemeIsProbedOverHttpsAndABlankOneIsRequired)
{
    // A blank address is refused on the page itself, before any request goes out.
    screen.urlController()->setText(QStringLiteral("   "));
    runTask(screen.runProbe());
    EXPECT_EQ(screen.errorTextOrEmpty(), QStringLiteral("Required"));
    EXPECT_TRUE(server.requests().isEmpty());

    servePublicSettings(true, false, std::nullopt);
    probeTheFake();
    EXPECT_EQ(screen.errorTextOrEmpty(), QString());
    EXPECT_EQ(screen.step(), SeerrConnectScreenState::Step::signIn);
    EXPECT_EQ(screen.probedAddress(), httpsAddress());
    EXPECT_EQ(screen.instanceLabel(), QStringLiteral("Home Seerr"));
    // Exactly one request in total: the blank attempt sent none and the probe needs only the
    // public settings.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, QStringLiteral("/api/v1/settings/public"));

    // "Change" goes back with the address kept.
    screen.changeServer();
    EXPECT_EQ(screen.step(), SeerrConnectScreenState::Step::address);
    // Trimmed because `probeTheFake()` typed spaces around the address.
    EXPECT_EQ(screen.urlController()->text().trimmed(), typedAddress());

    // An address with a scheme is used as typed: plain http does not reach this server.
    screen.urlController()->setText(QStringLiteral("http://") + typedAddress());
    runTask(screen.runProbe());
    EXPECT_EQ(screen.step(), SeerrConnectScreenState::Step::address);
    // The screen names the address as the user typed it (the log masks it).
    EXPECT_TRUE(screen.errorTextOrEmpty().startsWith(QStringLiteral("Could not reach http://") + typedAddress() + u':'))
            << screen.errorTextOrEmpty().toStdString();
}

// A server that does not speak TLS on the port typed: the failure names that
// address whole, as the field shows it.
TEST_F(SeerrConnectScreenTest, ATlsFailureNamesTheAddressAsTyped)
{
    // The scheme is left out, so the screen picks https by itself and the TLS handshake meets a
    // plain HTTP server.
    test::FakeHttpServer plain(test::FakeHttpServer::Mode::http);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(plain.port());
    screen.urlController()->setText(address);
    runTask(screen.runProbe());
    EXPECT_EQ(screen.step(), SeerrConnectScreenState::Step::address);
    EXPECT_TRUE(screen.errorTextOrEmpty().startsWith(QStringLiteral("Could not reach https://") + address + u':'))
            << screen.errorTextOrEmpty().toStdString();
    EXPECT_FALSE(screen.errorTextOrEmpty().contains(QStringLiteral("x.x"))) << screen.errorTextOrEmpty().toStdString();
}

TEST_F(SeerrConnectScreenTest, TheServersSignInOptionsChooseTheButtonsAndTheFormThatOpens)
{
    // `type` is the media server type the instance reports: 1 Plex, 2 Jellyfin, 3 Emby. `open` is
    // the form shown without a choice by the user, `serverButton` and `localButton` what is
    // offered besides it.
    const struct
    {
        const char *name;
        bool localLogin;
        bool mediaServerLogin;
        std::optional<int> type;
        std::optional<QString> plexToken;
        Form open;
        bool plex;
        bool noMethod;
        Form serverButton;
        bool localButton;
    } cases[] = {
            {"Plex without a token, no local login", false, true, 1, std::nullopt, Form::none, false, true, Form::none,
             false},
            {"Plex with a token and local login", true, true, 1, QStringLiteral("tok"), Form::none, true, false,
             Form::none, true},
            {"Plex with an empty token, local login", true, true, 1, QString(), Form::local, false, false, Form::none,
             false},
            {"Jellyfin only", false, true, 2, std::nullopt, Form::jellyfin, false, false, Form::none, false},
            {"Emby and local login", true, true, 3, std::nullopt, Form::none, false, false, Form::emby, true},
            {"local only", true, false, std::nullopt, std::nullopt, Form::local, false, false, Form::none, false},
            {"nothing at all", false, false, 2, std::nullopt, Form::none, false, true, Form::none, false},
    };
    // A form opens by itself only when it is the single way in. Emby with local login leaves two
    // ways, so none opens and both are offered as buttons; an empty Plex token counts as no token,
    // so there the local form is the only way and opens. In the last row media server login is
    // off, so type 2 does not help and no method remains.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the probe, because the fixture's token supplier hands out whatever this
        // member holds when it is asked.
        plexToken = c.plexToken;
        servePublicSettings(c.localLogin, c.mediaServerLogin, c.type);
        probeTheFake();
        ASSERT_EQ(screen.step(), SeerrConnectScreenState::Step::signIn) << screen.errorTextOrEmpty().toStdString();
        EXPECT_EQ(screen.openForm(), c.open);
        EXPECT_EQ(screen.plexPossible(), c.plex);
        EXPECT_EQ(screen.noMethod(), c.noMethod);
        EXPECT_EQ(screen.serverFormOffered(), c.serverButton);
        EXPECT_EQ(screen.localOffered(), c.localButton);
        // Returns to the address step so that the next row probes afresh with its own settings.
        screen.changeServer();
    }
}

TEST_F(SeerrConnectScreenTest, ChoosingAFormEmptiesTheFieldsAndFocusesTheIdentifier)
{
    servePublicSettings(true, true, 3);
    probeTheFake();
    // The spy is created after the probe, so it counts only the two form switches below.
    QSignalSpy focus(&screen, &SeerrConnectScreenState::focusRequested);

    screen.switchForm(Form::emby);
    EXPECT_EQ(screen.openForm(), Form::emby);
    EXPECT_EQ(screen.identifierLabel(), QStringLiteral("Username"));
    // The form that is open is not offered as a button; the other one is.
    EXPECT_EQ(screen.serverFormOffered(), Form::none);
    EXPECT_TRUE(screen.localOffered());
    // Filled in so that the empty fields after the next switch prove they were cleared.
    typeCredentials(QStringLiteral("someone"), QStringLiteral("pw"));

    screen.switchForm(Form::local);
    EXPECT_EQ(screen.identifierLabel(), QStringLiteral("Email"));
    EXPECT_EQ(screen.serverFormOffered(), Form::emby);
    EXPECT_FALSE(screen.localOffered());
    EXPECT_EQ(screen.identifierController()->text(), QString());
    EXPECT_EQ(screen.passwordController()->text(), QString());
    // One focus request for each switch; the second must name the identifier field again.
    ASSERT_EQ(focus.count(), 2);
    EXPECT_EQ(focus.last().first().toString(), QStringLiteral("SeerrConnect:Identifier"));
}

TEST_F(SeerrConnectScreenTest, AnIdentifierOfSpacesIsRequiredAndAPasswordOfSpacesIsAPassword)
{
    servePublicSettings(true, false, std::nullopt);
    serveSignIn(QStringLiteral("/api/v1/auth/local"));
    probeTheFake();
    // Drops the probe's request, so that the empty list below speaks of the sign-in alone and
    // `first()` further down is the sign-in request.
    server.clearRequests();

    // An identifier is judged after trimming, so three spaces count as nothing. Both fields report
    // their error at once.
    typeCredentials(QStringLiteral("   "), QString());
    runTask(screen.runSignInWithCredentials());
    EXPECT_EQ(screen.identifierError(), QStringLiteral("Required"));
    EXPECT_EQ(screen.passwordError(), QStringLiteral("Required"));
    EXPECT_TRUE(server.requests().isEmpty());

    QSignalSpy finished(&screen, &SeerrConnectScreenState::finished);
    // The identifier is sent without its outer spaces, while the password goes out exactly as
    // typed, because spaces can be part of it.
    typeCredentials(QStringLiteral(" viewer@example.com "), QStringLiteral("   "));
    runTask(screen.runSignInWithCredentials());
    EXPECT_EQ(screen.identifierError(), QString());
    EXPECT_EQ(screen.passwordError(), QString());
    ASSERT_EQ(server.requestsTo(QStringLiteral("/api/v1/auth/local")).size(), 1);
    const Json body = tryParseJson(QString::fromUtf8(server.requests().first().body)).value_or(Json());
    EXPECT_EQ(body.value("email", std::string()), "viewer@example.com");
    EXPECT_EQ(body.value("password", std::string()), "   ");
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(SeerrConnectScreenTest, ASignInIsAdoptedWithTheInstancesLabelAndClosesThePage)
{
    // The title differs from the fixture's default, so the label checked below can only come from
    // this answer.
    servePublicSettings(false, true, 2, "Family Requests");
    serveSignIn(QStringLiteral("/api/v1/auth/jellyfin"), "jelly-sid");
    probeTheFake();
    // Jellyfin is the only way in here, so its form is open without a call to `switchForm()`.
    ASSERT_EQ(screen.openForm(), Form::jellyfin);
    QSignalSpy finished(&screen, &SeerrConnectScreenState::finished);

    typeCredentials(QStringLiteral("viewer"), QStringLiteral("secret"));
    runTask(screen.runSignInWithCredentials());

    ASSERT_EQ(finished.count(), 1);
    // The signal carries true for a completed sign-in.
    EXPECT_TRUE(finished.first().first().toBool());
    ASSERT_TRUE(provider->session().has_value());
    EXPECT_EQ(provider->session()->method, SeerrAuthMethod::jellyfin);
    EXPECT_EQ(provider->session()->instanceLabel, QStringLiteral("Family Requests"));
    EXPECT_EQ(provider->session()->baseUrl, httpsAddress());
    // A separate store reads the entry back, which shows that the session was saved under the
    // profile and not just kept in the provider's memory.
    EXPECT_EQ(runTask(store().load(QStringLiteral("p1"))), provider->session());
    const Json body =
            tryParseJson(QString::fromUtf8(server.requestsTo(QStringLiteral("/api/v1/auth/jellyfin")).first().body))
                    .value_or(Json());
    // The type 2 from the public settings is passed on in the sign-in body.
    EXPECT_EQ(body.value("serverType", 0), 2);
}

TEST_F(SeerrConnectScreenTest, FailuresStayOnTheStepAsTheirText)
{
    // The rows are a refusal by status, a server failure, and an answer that names a user but sets
    // no session cookie, without which there is no session to keep.
    const struct
    {
        const char *name;
        ScriptedResponse answer;
        QString shown;
    } cases[] = {
            {"rejected", ScriptedResponse::json(R"({"message":"Unauthorized"})", 403),
             QStringLiteral("Sign-in was rejected")},
            {"a server error", ScriptedResponse::json(R"({"message":"Boom"})", 500),
             QStringLiteral("Could not reach the server: ")},
            {"no cookie", ScriptedResponse::json(R"({"id":7})"),
             QStringLiteral("Seerr did not issue a session cookie")},
    };
    // One probe serves all rows, because a failed sign-in leaves the page on the sign-in step.
    servePublicSettings(true, false, std::nullopt);
    probeTheFake();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", QStringLiteral("/api/v1/auth/local"), c.answer);
        QSignalSpy finished(&screen, &SeerrConnectScreenState::finished);
        typeCredentials(QStringLiteral("viewer@example.com"), QStringLiteral("pw"));
        runTask(screen.runSignInWithCredentials());
        // Compared by its beginning, since the server error row is followed by details.
        EXPECT_TRUE(screen.errorTextOrEmpty().startsWith(c.shown)) << screen.errorTextOrEmpty().toStdString();
        // A page left busy after a failure would not be ready for the next attempt.
        EXPECT_FALSE(screen.busy());
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(screen.step(), SeerrConnectScreenState::Step::signIn);
        EXPECT_FALSE(provider->isSignedIn());
    }

    // A probe answered with a page that is no Seerr instance.
    screen.changeServer();
    // The server does answer, but with HTML; the message must give the address and the HTTP status
    // instead of calling the server unreachable.
    server.on("GET", QStringLiteral("/api/v1/settings/public"), ScriptedResponse::text("<html></html>"));
    probeTheFake();
    EXPECT_TRUE(screen.errorTextOrEmpty().startsWith(QStringLiteral("No Seerr instance at https://")))
            << screen.errorTextOrEmpty().toStdString();
    EXPECT_TRUE(screen.errorTextOrEmpty().endsWith(QStringLiteral(" (HTTP 200)")))
            << screen.errorTextOrEmpty().toStdString();
    EXPECT_EQ(screen.step(), SeerrConnectScreenState::Step::address);
}

TEST_F(SeerrConnectScreenTest, APlexSignInAsksForTheTokenAgainAndFailsWithoutOne)
{
    // The token must exist during the probe for the Plex button to be possible at all.
    plexToken = QStringLiteral("plex-token");
    servePublicSettings(false, true, 1);
    serveSignIn(QStringLiteral("/api/v1/auth/plex"));
    probeTheFake();
    ASSERT_TRUE(screen.plexPossible());

    // The token is gone by the time the user presses the button.
    plexToken.reset();
    // The sign-in asks the supplier again instead of using the token seen at the probe, so it ends
    // with a message and sends nothing.
    runTask(screen.runSignInWithPlex());
    EXPECT_EQ(screen.errorTextOrEmpty(), QStringLiteral("No Plex token is available to sign in again"));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/api/v1/auth/plex")).isEmpty());

    // Once the token is back the same page signs in, with no new probe.
    plexToken = QStringLiteral("plex-token");
    runTask(screen.runSignInWithPlex());
    ASSERT_EQ(server.requestsTo(QStringLiteral("/api/v1/auth/plex")).size(), 1);
    ASSERT_TRUE(provider->session().has_value());
    EXPECT_EQ(provider->session()->method, SeerrAuthMethod::plex);
}
