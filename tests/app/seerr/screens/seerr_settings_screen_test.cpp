/*
 * Checks the Seerr settings page against an account placed straight into the provider, without a
 * sign-in. The page reads its texts from the provider's session, and a disconnect goes through the
 * confirmation dialog to the server's logout, then to the provider and its stored entry. Its
 * request to close arrives only through the event loop, so the tests spin until the signal comes.
 */
#include "app/seerr/screens/seerr_settings_screen.h"
#include "tests/app/seerr/screens/seerr_screens_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;
using zorvan::test::ScriptedResponse;

namespace {

class SeerrSettingsScreenTest : public test::SeerrScreensFixture
{
protected:
    // Points at the loopback server, so the logout of a disconnect reaches the scripted answer.
    SeerrSession sessionOf(SeerrAuthMethod method, const QString &instanceLabel)
    {
        SeerrSession session;
        session.baseUrl = httpsAddress();
        session.method = method;
        session.identifier = QStringLiteral("viewer");
        session.secret = QStringLiteral("pw");
        session.cookie = QStringLiteral("sid");
        session.userId = 7;
        session.displayName = QStringLiteral("Viewer");
        session.instanceLabel = instanceLabel;
        return session;
    }
};

} // namespace

TEST_F(SeerrSettingsScreenTest, ShowsTheAccountItsMethodAndTheInstance)
{
    // The first row has no label, so the title falls back to the general word "Instance"; the
    // others show their label unchanged.
    const struct
    {
        SeerrAuthMethod method;
        QString label;
        QString methodText;
        QString instanceTitle;
    } cases[] = {
            {SeerrAuthMethod::local, QString(), QStringLiteral("Email"), QStringLiteral("Instance")},
            {SeerrAuthMethod::plex, QStringLiteral("Home Seerr"), QStringLiteral("Plex"), QStringLiteral("Home Seerr")},
            {SeerrAuthMethod::jellyfin, QStringLiteral("J"), QStringLiteral("Jellyfin"), QStringLiteral("J")},
            {SeerrAuthMethod::emby, QStringLiteral("E"), QStringLiteral("Emby"), QStringLiteral("E")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(enumName(c.method).toStdString());
        // Each pass adopts a session over the one before and builds a new screen on it, so no text
        // can linger from the previous method.
        runTask(provider->adoptSession(sessionOf(c.method, c.label)));
        SeerrSettingsScreenState screen(environment);
        EXPECT_TRUE(screen.isConnected());
        EXPECT_EQ(screen.title(), QStringLiteral("Seerr"));
        EXPECT_EQ(screen.accountTitle(), QStringLiteral("Connected as @Viewer"));
        EXPECT_EQ(screen.methodText(), c.methodText);
        EXPECT_EQ(screen.instanceTitle(), c.instanceTitle);
        EXPECT_EQ(screen.baseUrl(), httpsAddress());
    }
}

TEST_F(SeerrSettingsScreenTest, OnlyAConfirmedDisconnectForgetsTheAccountAndClosesThePage)
{
    server.on("POST", QStringLiteral("/api/v1/auth/logout"), ScriptedResponse::json("{}"));
    runTask(provider->adoptSession(sessionOf(SeerrAuthMethod::local, QString())));
    SeerrSettingsScreenState screen(environment);
    QSignalSpy closes(&screen, &SeerrSettingsScreenState::closeRequested);

    // A declined dialog must have been shown but change nothing: the session stays and the server
    // hears nothing.
    confirmAnswer = false;
    runTask(screen.runDisconnect());
    EXPECT_EQ(confirmations, QStringList({"Disconnect Seerr?"}));
    EXPECT_TRUE(provider->isSignedIn());
    EXPECT_TRUE(server.requests().isEmpty());

    confirmAnswer = true;
    runTask(screen.runDisconnect());
    EXPECT_FALSE(provider->isSignedIn());
    EXPECT_FALSE(screen.isConnected());
    // The saved entry must go as well, or the account would come back when the profile is loaded
    // again.
    EXPECT_FALSE(runTask(store().load(QStringLiteral("p1"))).has_value());
    // One logout over both attempts, so the declined one did not send it late.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api/v1/auth/logout")).size(), 1);
    // After the frame the page asks to close.
    ASSERT_TRUE(test::spinUntil([&] { return closes.count() == 1; }));
}

TEST_F(SeerrSettingsScreenTest, APageOpenedWithoutASessionClosesItself)
{
    SeerrSettingsScreenState screen(environment);
    // The spy is attached after construction and still sees the signal, so the page must not ask
    // to close inside its constructor: nobody could be connected yet.
    QSignalSpy closes(&screen, &SeerrSettingsScreenState::closeRequested);
    EXPECT_FALSE(screen.isConnected());
    // Without a session the title is empty, not a "Connected as" line with no name.
    EXPECT_EQ(screen.accountTitle(), QString());
    ASSERT_TRUE(test::spinUntil([&] { return closes.count() == 1; }));
}
