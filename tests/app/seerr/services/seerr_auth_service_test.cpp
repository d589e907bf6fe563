/*
 * Drives the sign-in service against a fake Seerr server and checks both what it sends and what it
 * makes of the answers. Tests change the fake's world or queue a single answer, run one call to
 * its end, then compare the session or exception with the recorded requests. A sign-in takes its
 * cookie from the response headers and its user from the body, with a second request to /auth/me
 * if the body holds no user. Failures are checked by type, since callers tell a bad address, a
 * rejected sign-in and a server error apart that way. The fake's state carries over within a test,
 * so loops clear requests or set answers anew.
 */
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/app/seerr/services/seerr_test_fixture.h"
#include "tests/support/memory_log.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// Holds one service built from the fixture's environment, with a shared check for the sessions it
// returns.
class SeerrAuthServiceTest : public SeerrFixture
{
protected:
    SeerrAuthService auth{environment()};

    // The sign-in answer's user, as the fake's default world has it.
    void expectDefaultUser(const SeerrSession &session)
    {
        EXPECT_EQ(session.userId, FakeSeerrApi::kUserId);
        EXPECT_EQ(session.permissions, FakeSeerrApi::kPermissions);
        EXPECT_EQ(session.displayName, QLatin1String(FakeSeerrApi::kDisplayName));
        // The expected cookie is the last one the fake issued, so call this before anything else
        // signs in.
        EXPECT_EQ(session.cookie, QString::fromLatin1(api.lastCookie()));
        EXPECT_TRUE(api.accepts(api.lastCookie()));
    }
};

TEST(SeerrPublicSettings, ReadsEachMemberOrItsDefault)
{
    const auto read = [](const char *text) {
        // The decoded value is used unchecked, so the texts passed in must be valid JSON.
        return SeerrPublicSettings::fromJson(*TrackerHttpClient::decodeJson(QByteArray(text)));
    };
    const SeerrPublicSettings defaults = read("{}");
    EXPECT_EQ(defaults, SeerrPublicSettings());
    EXPECT_FALSE(defaults.initialized);
    // Both login methods and partial requests count as allowed unless the server says otherwise,
    // while setup and 4K count as off.
    EXPECT_TRUE(defaults.localLogin);
    EXPECT_TRUE(defaults.mediaServerLogin);
    EXPECT_TRUE(defaults.partialRequestsEnabled);
    EXPECT_FALSE(defaults.movie4kEnabled);
    EXPECT_FALSE(defaults.series4kEnabled);
    // A member of the wrong type is treated as missing, not converted: the 0 does not become
    // false, so partialRequestsEnabled stays true.
    EXPECT_EQ(read(R"({"localLogin":null,"mediaServerLogin":"no","partialRequestsEnabled":0})"), SeerrPublicSettings());

    // The flags are all set to the opposite of their defaults, so a member that is not read shows
    // up.
    const SeerrPublicSettings full = read(R"({"initialized":true,"applicationTitle":"Home","localLogin":false,)"
                                          R"("mediaServerLogin":false,"mediaServerType":2,"movie4kEnabled":true,)"
                                          R"("series4kEnabled":true,"partialRequestsEnabled":false})");
    EXPECT_TRUE(full.initialized);
    EXPECT_EQ(full.instanceLabel(), QStringLiteral("Home"));
    EXPECT_FALSE(full.localLogin);
    EXPECT_FALSE(full.mediaServerLogin);
    EXPECT_EQ(full.mediaServerType, 2);
    EXPECT_TRUE(full.movie4kEnabled && full.series4kEnabled);
    EXPECT_FALSE(full.partialRequestsEnabled);

    // An empty title and one that is not a string both fall back to the label "Seerr".
    EXPECT_EQ(read(R"({"applicationTitle":""})").instanceLabel(), QStringLiteral("Seerr"));
    EXPECT_EQ(read(R"({"applicationTitle":7})").instanceLabel(), QStringLiteral("Seerr"));
}

TEST(SeerrUser, NeedsANumericId)
{
    const auto read = [](const char *text) {
        return SeerrUser::tryFromJson(*TrackerHttpClient::decodeJson(QByteArray(text)));
    };
    // Fractions are cut off, not rounded: 3.9 becomes 3 and 2.5 becomes 2.
    EXPECT_EQ(read(R"({"id":3.9,"displayName":"A","permissions":2.5})"),
              (SeerrUser{3, QStringLiteral("A"), qint64(2)}));
    // Wrong types in the optional members leave them empty without losing the user.
    EXPECT_EQ(read(R"({"id":3,"displayName":5,"permissions":"x"})"), (SeerrUser{3, std::nullopt, std::nullopt}));
    // The id is the one member that is required, and a string of digits does not count as a
    // number.
    EXPECT_FALSE(read(R"({"id":"3"})"));
    EXPECT_FALSE(read(R"({"displayName":"A"})"));
    // Unlike tryFromJson(), which returns nothing, fromJson() throws when the value is no user.
    EXPECT_THROW(SeerrUser::fromJson(*TrackerHttpClient::decodeJson(QByteArray("[]"))), TypeError);
}

TEST_F(SeerrAuthServiceTest, ProbesAnInstance)
{
    // The extra slashes must be trimmed before the path is added; otherwise the target checked
    // below would start with more than one slash.
    const SeerrPublicSettings settings = runTask(auth.probe(api.baseUrl() + QStringLiteral("//")));
    EXPECT_TRUE(settings.initialized);
    EXPECT_EQ(settings.instanceLabel(), QLatin1String(FakeSeerrApi::kApplicationTitle));
    ASSERT_EQ(api.requests().size(), 1);
    EXPECT_EQ(api.requests().first().target, QByteArray("/api/v1/settings/public"));
    // A null header means none was sent, as opposed to one with an empty value.
    EXPECT_TRUE(api.requests().first().header("Cookie").isNull());
}

TEST_F(SeerrAuthServiceTest, ProbeFailuresNameTheAddress)
{
    struct Case
    {
        // Read without a check in the loop, so each case has to supply an answer.
        std::optional<ScriptedResponse> answer;
        // The fixed text for logs and toString(); `userText` is the translated one shown to the
        // user. They differ in the setup cases, where the latter begins with "This".
        QString message;
        QString userText;
    };
    const QString address = api.baseUrl();
    // A page that is not JSON and a JSON array are no Seerr instance even with status 200, so the
    // status alone does not decide. The last case leaves "initialized" out, which reads as false
    // and so gives the same error as an explicit false.
    const QList<Case> cases = {
            {ScriptedResponse::text("<!doctype html><html><body>Router login</body></html>"),
             QStringLiteral("No Seerr instance at %1 (HTTP 200)").arg(address),
             QStringLiteral("No Seerr instance at %1 (HTTP 200)").arg(address)},
            {FakeSeerrApi::jsonAnswer(Json{{"message", "nope"}}, 404),
             QStringLiteral("No Seerr instance at %1 (HTTP 404)").arg(address),
             QStringLiteral("No Seerr instance at %1 (HTTP 404)").arg(address)},
            {FakeSeerrApi::jsonAnswer(Json::array()), QStringLiteral("No Seerr instance at %1 (HTTP 200)").arg(address),
             QStringLiteral("No Seerr instance at %1 (HTTP 200)").arg(address)},
            {FakeSeerrApi::jsonAnswer(Json{{"initialized", false}}),
             QStringLiteral("Seerr instance has not completed first-run setup"),
             QStringLiteral("This Seerr instance has not completed first-run setup")},
            {FakeSeerrApi::jsonAnswer(Json{{"applicationTitle", "New"}}),
             QStringLiteral("Seerr instance has not completed first-run setup"),
             QStringLiteral("This Seerr instance has not completed first-run setup")},
    };
    for (const Case &c : cases) {
        // Serves the next request alone, so each round has to queue its own answer.
        api.answerNext("GET", QStringLiteral("/settings/public"), *c.answer);
        const auto failure = failsWith<SeerrUrlException>(auth.probe(address));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), c.message);
        EXPECT_EQ(failure->localizedMessage(), c.userText);
        EXPECT_EQ(failure->toString(), QStringLiteral("SeerrUrlException: ") + c.message);
    }
}

TEST_F(SeerrAuthServiceTest, ProbeOfAnUnusableAddressCouldNotReachIt)
{
    quint16 closedPort = 0;
    {
        // Listening lets the system pick a free port; leaving the block closes the server again,
        // so a connection to that port is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        closedPort = probe.serverPort();
    }
    // The ftp address points at the fake's live port, so a client that ignored the scheme would
    // reach it and be noticed by the last check.
    const QString port = QString::number(api.http().port());
    const QList<QString> addresses = {
            QStringLiteral("http://127.0.0.1:%1").arg(closedPort),
            QStringLiteral("ftp://127.0.0.1:") + port,
            QStringLiteral("file:///etc/passwd"),
    };
    for (const QString &address : addresses) {
        const auto failure = failsWith<SeerrUrlException>(auth.probe(address));
        ASSERT_TRUE(failure);
        // The text after the colon is the underlying cause, which varies with the platform, so the
        // beginning is compared and the whole message is printed on a mismatch.
        EXPECT_TRUE(failure->message().startsWith(QStringLiteral("Could not reach ") + address + QStringLiteral(": ")))
                << failure->message().toStdString();
        EXPECT_TRUE(failure->localizedMessage().startsWith(QStringLiteral("Could not reach ") + address));
    }
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(SeerrAuthServiceTest, SignsInByEachMethod)
{
    struct Case
    {
        // A function, not a task, so that each sign-in is made inside the loop, after the requests
        // have been cleared and the clock set. The lambdas capture by reference and rely on the
        // locals below.
        std::function<QCoro::Task<SeerrSession>()> signIn;
        QString path;
        QByteArray body;
        SeerrAuthMethod method;
        QString identifier;
        QString secret;
    };
    // Typed with spaces around it and a slash at the end; the session must still hold the plain
    // base URL.
    const QString address = QStringLiteral(" ") + api.baseUrl() + QStringLiteral("/ ");
    const QString email = QLatin1String(FakeSeerrApi::kEmail);
    const QString user = QLatin1String(FakeSeerrApi::kUsername);
    const QString password = QLatin1String(FakeSeerrApi::kPassword);
    // Jellyfin and Emby share one path and differ in serverType, 2 or 3, chosen by the last
    // argument. A Plex session keeps neither identifier nor secret, so its token has to be
    // supplied again for a later re-auth.
    const QList<Case> cases = {
            {[&] { return auth.signInWithLocal(address, email, password); }, QStringLiteral("/auth/local"),
             R"({"email":"viewer@example.com","password":"correct horse"})", SeerrAuthMethod::local, email, password},
            {[&] { return auth.signInWithJellyfin(address, user, password, false); }, QStringLiteral("/auth/jellyfin"),
             R"({"username":"viewer","password":"correct horse","serverType":2})", SeerrAuthMethod::jellyfin, user,
             password},
            {[&] { return auth.signInWithJellyfin(address, user, password, true); }, QStringLiteral("/auth/jellyfin"),
             R"({"username":"viewer","password":"correct horse","serverType":3})", SeerrAuthMethod::emby, user,
             password},
            {[&] { return auth.signInWithPlex(address, QLatin1String(FakeSeerrApi::kPlexToken)); },
             QStringLiteral("/auth/plex"), R"({"authToken":"plex-token-1"})", SeerrAuthMethod::plex, QString(),
             QString()},
    };
    // The milliseconds are cut off: 1767225600999 becomes 1767225600 seconds, where rounding would
    // give 1767225601.
    clock.setWallMs(1'767'225'600'999);
    for (const Case &c : cases) {
        api.clearRequests();
        const SeerrSession session = runTask(c.signIn());
        ASSERT_EQ(api.requests().size(), 1) << "the answer is the user: no /auth/me";
        const RecordedRequest &request = api.requests().first();
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(FakeSeerrApi::apiPath(request), c.path);
        // Compared byte for byte, so the order of the members counts too.
        EXPECT_EQ(request.body, c.body);
        EXPECT_TRUE(request.header("Cookie").isNull());
        EXPECT_EQ(session.baseUrl, api.baseUrl());
        EXPECT_EQ(session.method, c.method);
        EXPECT_EQ(session.identifier, c.identifier);
        EXPECT_EQ(session.secret, c.secret);
        // Signing in does not fill in the label.
        EXPECT_EQ(session.instanceLabel, QString());
        EXPECT_EQ(session.createdAt, 1'767'225'600);
        expectDefaultUser(session);
    }
}

TEST_F(SeerrAuthServiceTest, RejectedSignInsCarryTheServersMessage)
{
    struct Case
    {
        ScriptedResponse answer;
        QString message;
        int status;
    };
    // The server's message is taken as it is, even when empty; the fallback "Sign-in rejected"
    // applies when the body is not JSON or has no "message".
    const QList<Case> cases = {
            {FakeSeerrApi::jsonAnswer(Json{{"message", "Access denied."}}, 403), QStringLiteral("Access denied."), 403},
            {FakeSeerrApi::jsonAnswer(Json{{"message", ""}}, 401), QString(), 401},
            {ScriptedResponse::text("Unauthorized", 401), QStringLiteral("Sign-in rejected"), 401},
            {FakeSeerrApi::jsonAnswer(Json{{"error", "x"}}, 403), QStringLiteral("Sign-in rejected"), 403},
    };
    for (const Case &c : cases) {
        api.answerNext("POST", QStringLiteral("/auth/local"), c.answer);
        const auto failure = failsWith<SeerrAuthException>(
                auth.signInWithLocal(api.baseUrl(), QLatin1String(FakeSeerrApi::kEmail), QStringLiteral("pw")));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), c.message);
        EXPECT_EQ(failure->statusCode(), c.status);
        // The user sees the same text in all cases, whatever the server wrote.
        EXPECT_EQ(failure->localizedMessage(), QStringLiteral("Sign-in was rejected"));
    }
    // Wrong credentials against the default world.
    const auto wrong = failsWith<SeerrAuthException>(
            auth.signInWithJellyfin(api.baseUrl(), QStringLiteral("viewer"), QStringLiteral("wrong"), false));
    ASSERT_TRUE(wrong);
    // The status code follows the message in brackets when there is one.
    EXPECT_EQ(wrong->toString(), QStringLiteral("SeerrAuthException: Access denied. (403)"));

    // A 503 says nothing about the credentials, so it must come out as an API error and not as a
    // rejected sign-in.
    api.answerNext("POST", QStringLiteral("/auth/local"), FakeSeerrApi::jsonAnswer(Json{{"message", "down"}}, 503));
    const auto down = failsWith<SeerrApiException>(auth.signInWithLocal(
            api.baseUrl(), QLatin1String(FakeSeerrApi::kEmail), QLatin1String(FakeSeerrApi::kPassword)));
    ASSERT_TRUE(down);
    EXPECT_EQ(down->statusCode(), 503);
    EXPECT_EQ(down->message(), QStringLiteral("down"));
    // After a failed sign-in the user lookup must not be tried.
    EXPECT_TRUE(api.requestsTo(QStringLiteral("/auth/me")).isEmpty());
}

TEST_F(SeerrAuthServiceTest, TakesTheSessionCookieFromEachSetCookieForm)
{
    using Headers = std::function<test::HttpHeaders(const QByteArray &)>;
    // Each entry pairs the headers to send, built around the cookie the fake has just made, with
    // whether a session cookie should be found in them.
    const QList<std::pair<Headers, bool>> cases = {
            {[](const QByteArray &c) {
                 // Two cookies joined in one header. The date in Expires contains a comma itself,
                 // so splitting at each comma would tear the cookie apart.
                 return test::HttpHeaders{
                         {"Set-Cookie",
                          "a=1, connect.sid=" + c + "; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly"}};
             },
             true},
            {[](const QByteArray &c) {
                 // Two separate headers, with the wanted cookie in the second, so reading the
                 // first one alone is not enough.
                 return test::HttpHeaders{{"Set-Cookie", "theme=dark; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT"},
                                          {"Set-Cookie", "connect.sid=" + c + "; Path=/; HttpOnly"}};
             },
             true},
            {[](const QByteArray &) {
                 // A cookie with an empty value counts as not issued.
                 return test::HttpHeaders{{"Set-Cookie", "connect.sid=; Path=/"}};
             },
             false},
            {[](const QByteArray &) { return test::HttpHeaders{}; }, false},
    };
    for (const auto &[headers, issued] : cases) {
        api.clearRequests();
        api.setCookieHeaders(headers);
        auto signIn = auth.signInWithLocal(api.baseUrl(), QLatin1String(FakeSeerrApi::kEmail),
                                           QLatin1String(FakeSeerrApi::kPassword));
        if (issued) {
            expectDefaultUser(runTask(std::move(signIn)));
            continue;
        }
        const auto failure = failsWith<SeerrAuthException>(std::move(signIn));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), QStringLiteral("Seerr did not issue a session cookie"));
        EXPECT_EQ(failure->localizedMessage(), QStringLiteral("Seerr did not issue a session cookie"));
        // The sign-in itself was answered with success, so the exception carries no status code.
        EXPECT_FALSE(failure->statusCode());
        // Without a cookie there is nothing to identify the user by, so no lookup is sent.
        EXPECT_TRUE(api.requestsTo(QStringLiteral("/auth/me")).isEmpty());
    }
}

TEST_F(SeerrAuthServiceTest, AsksWhoSignedInWhenTheAnswerIsNoUser)
{
    for (const FakeSeerrApi::SignInBody body :
         {FakeSeerrApi::SignInBody::emptyObject, FakeSeerrApi::SignInBody::html}) {
        api.clearRequests();
        api.setSignInBody(body);
        const SeerrSession session = runTask(auth.signInWithLocal(api.baseUrl(), QLatin1String(FakeSeerrApi::kEmail),
                                                                  QLatin1String(FakeSeerrApi::kPassword)));
        expectDefaultUser(session);
        const QList<RecordedRequest> me = api.requestsTo(QStringLiteral("/auth/me"));
        ASSERT_EQ(me.size(), 1);
        // The lookup must carry the cookie just issued, not one from an earlier round.
        EXPECT_EQ(FakeSeerrApi::cookieOf(me.first()), api.lastCookie());
    }

    // Set again because the loop above ends with the HTML body.
    api.setSignInBody(FakeSeerrApi::SignInBody::emptyObject);
    // Replaces the whole user, so the display name and permissions are missing and their fallbacks
    // apply.
    api.user() = Json{{"id", 9}};
    const SeerrSession plex = runTask(auth.signInWithPlex(api.baseUrl(), QLatin1String(FakeSeerrApi::kPlexToken)));
    EXPECT_EQ(plex.displayName, QString()) << "no display name: the identifier, empty for Plex";
    EXPECT_EQ(plex.permissions, 0);
    EXPECT_EQ(plex.userId, 9);
}

TEST_F(SeerrAuthServiceTest, UserLookupFailures)
{
    struct Case
    {
        ScriptedResponse answer;
        // Name of the expected exception type, compared with kind(). The empty message of the
        // TypeError case is not compared.
        QString kind;
        QString message;
        std::optional<int> status;
    };
    // A 401 or 403 here means that the new cookie was refused, and the server's own "no" is
    // replaced by a fixed text. A successful answer that is no object gives an error without a
    // status, a 500 keeps the server's message, and an object without an id fails as a TypeError.
    const QList<Case> cases = {
            {FakeSeerrApi::jsonAnswer(Json{{"message", "no"}}, 401), QStringLiteral("SeerrAuthException"),
             QStringLiteral("Seerr rejected the fresh session cookie"), 401},
            {FakeSeerrApi::jsonAnswer(Json::object(), 403), QStringLiteral("SeerrAuthException"),
             QStringLiteral("Seerr rejected the fresh session cookie"), 403},
            {FakeSeerrApi::jsonAnswer(Json::array()), QStringLiteral("SeerrAuthException"),
             QStringLiteral("Seerr did not return user information"), std::nullopt},
            {ScriptedResponse::withStatus(204), QStringLiteral("SeerrAuthException"),
             QStringLiteral("Seerr did not return user information"), std::nullopt},
            {FakeSeerrApi::jsonAnswer(Json{{"message", "broken"}}, 500), QStringLiteral("SeerrApiException"),
             QStringLiteral("broken"), 500},
            {FakeSeerrApi::jsonAnswer(Json{{"displayName", "x"}}), QStringLiteral("TypeError"), QString(),
             std::nullopt},
    };
    // Without a user in the sign-in answer, each round has to go through /auth/me, where the
    // queued answer waits.
    api.setSignInBody(FakeSeerrApi::SignInBody::emptyObject);
    for (const Case &c : cases) {
        api.answerNext("GET", QStringLiteral("/auth/me"), c.answer);
        const std::exception_ptr error = failureOf(auth.signInWithLocal(
                api.baseUrl(), QLatin1String(FakeSeerrApi::kEmail), QLatin1String(FakeSeerrApi::kPassword)));
        ASSERT_TRUE(error);
        // Each handler compares kind() with the case, so an exception of the wrong type fails in
        // whichever handler it lands. The general one stands last so that the two specific types
        // reach their own checks.
        try {
            std::rethrow_exception(error);
        } catch (const SeerrAuthException &e) {
            EXPECT_EQ(c.kind, e.kind());
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.statusCode(), c.status);
            EXPECT_FALSE(e.localizedMessage().isEmpty());
        } catch (const SeerrApiException &e) {
            EXPECT_EQ(c.kind, e.kind());
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.statusCode(), c.status);
        } catch (const Error &e) {
            EXPECT_EQ(c.kind, e.kind()) << e.toString().toStdString();
        }
    }
}

TEST_F(SeerrAuthServiceTest, ReauthRenewsTheSessionOfTheSameUser)
{
    // The label, time, name and permissions are set to values the server would not send, so the
    // comparison shows which of them a renewal replaces.
    SeerrSession stored = api.session(SeerrAuthMethod::local);
    stored.instanceLabel = QStringLiteral("Label");
    stored.createdAt = 1234;
    stored.displayName = QStringLiteral("Old name");
    stored.permissions = 2;
    api.user()["displayName"] = "New name";
    const SeerrSession renewed = runTask(auth.reauth(stored, std::nullopt));
    // Starts from the stored session and changes three fields; everything else, such as the label
    // and the creation time 1234, has to survive the renewal.
    SeerrSession expected = stored;
    expected.cookie = QString::fromLatin1(api.lastCookie());
    expected.displayName = QStringLiteral("New name");
    expected.permissions = FakeSeerrApi::kPermissions;
    // Makes sure that the fake has issued a new cookie, as the comparison below would otherwise
    // prove little.
    EXPECT_NE(expected.cookie, stored.cookie);
    EXPECT_EQ(renewed, expected);
    EXPECT_EQ(api.requestsTo(QStringLiteral("/auth/local")).first().body,
              QByteArray(R"({"email":"viewer@example.com","password":"correct horse"})"));

    const SeerrSession emby = api.session(SeerrAuthMethod::emby);
    // The Plex token is of no use to the other methods: the request carries the stored name and
    // password.
    runTask(auth.reauth(emby, QStringLiteral("ignored")));
    EXPECT_EQ(api.requestsTo(QStringLiteral("/auth/jellyfin")).last().body,
              QByteArray(R"({"username":"viewer","password":"correct horse","serverType":3})"));

    const SeerrSession plex = api.session(SeerrAuthMethod::plex);
    const SeerrSession renewedPlex = runTask(auth.reauth(plex, QLatin1String(FakeSeerrApi::kPlexToken)));
    EXPECT_EQ(renewedPlex.cookie, QString::fromLatin1(api.lastCookie()));
}

TEST_F(SeerrAuthServiceTest, ReauthRefusals)
{
    SeerrSession plex = api.session(SeerrAuthMethod::plex);
    // A missing token and an empty one are refused alike, with an exception type of their own,
    // since a token may become available later.
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const auto unavailable = failsWith<SeerrReauthUnavailableException>(auth.reauth(plex, token));
        ASSERT_TRUE(unavailable);
        EXPECT_EQ(unavailable->toString(),
                  QStringLiteral("SeerrReauthUnavailableException: No Plex token available for silent re-auth"));
    }
    for (const SeerrAuthMethod method : {SeerrAuthMethod::local, SeerrAuthMethod::jellyfin, SeerrAuthMethod::emby}) {
        SeerrSession session = api.session(method);
        // Without a secret the token passed in must not stand in for it, whichever of these
        // methods is used.
        session.secret.clear();
        const auto missing = failsWith<SeerrAuthException>(auth.reauth(session, QStringLiteral("token")));
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->message(), QStringLiteral("No stored credentials for silent re-auth"));
        EXPECT_EQ(missing->localizedMessage(), QStringLiteral("No stored credentials are available to sign in again"));
    }
    // All the refusals so far are decided locally, before any sign-in request is sent.
    EXPECT_EQ(api.signInCount(), 0);

    // The server now signs these credentials in as someone else.
    api.user()["id"] = 8;
    const auto other = failsWith<SeerrAuthException>(auth.reauth(api.session(SeerrAuthMethod::local), std::nullopt));
    ASSERT_TRUE(other);
    // Correct credentials are not enough: the user id must be that of the stored session, or the
    // profile would silently change its user.
    EXPECT_EQ(other->message(), QStringLiteral("Silent re-auth signed in as another user"));
    // The user reads a more general text that does not mention the other account.
    EXPECT_EQ(other->localizedMessage(), QStringLiteral("The session was rejected after signing in again"));
}

TEST_F(SeerrAuthServiceTest, SignOutIsBestEffort)
{
    const SeerrSession session = api.session(SeerrAuthMethod::local);
    runTask(auth.signOut(session));
    const QList<RecordedRequest> logout = api.requestsTo(QStringLiteral("/auth/logout"));
    ASSERT_EQ(logout.size(), 1);
    EXPECT_EQ(logout.first().method, QByteArray("POST"));
    EXPECT_EQ(FakeSeerrApi::cookieOf(logout.first()), session.cookie.toLatin1());
    // The fake has dropped the cookie, so the session has ended on the server too.
    EXPECT_FALSE(api.accepts(session.cookie.toLatin1()));

    MemoryLogOutput::clearLogs();
    SeerrSession gone = session;
    // Port 1 stands for a server that cannot be reached; the session is otherwise unchanged.
    gone.baseUrl = QStringLiteral("http://127.0.0.1:1");
    // The network error must not come out of signOut(), so that a dead server cannot keep a user
    // from disconnecting; it leaves a debug line instead.
    EXPECT_FALSE(failureOf(auth.signOut(gone)));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Seerr: sign-out best-effort failed")));
}

TEST_F(SeerrAuthServiceTest, LogsNeitherPasswordNorCookie)
{
    MemoryLogOutput::clearLogs();
    // Forces the extra /auth/me request, so that a request carrying the cookie is logged as well.
    api.setSignInBody(FakeSeerrApi::SignInBody::emptyObject);
    const SeerrSession session = runTask(auth.signInWithLocal(api.baseUrl(), QLatin1String(FakeSeerrApi::kEmail),
                                                              QLatin1String(FakeSeerrApi::kPassword)));
    runTask(auth.signOut(session));
    // The two positive checks show that requests are being logged at all; without them, the
    // absence of the secrets below would mean nothing. The texts stop at the bracket because what
    // follows can vary.
    EXPECT_TRUE(loggedContaining(QStringLiteral("Seerr POST /auth/local -> 200 (")));
    EXPECT_TRUE(loggedContaining(QStringLiteral("Seerr GET /auth/me -> 200 (")));
    EXPECT_FALSE(loggedContaining(QLatin1String(FakeSeerrApi::kPassword)));
    EXPECT_FALSE(loggedContaining(session.cookie));
}

// The same fake server, spoken to over TLS.
class SeerrAuthServiceHttpsTest : public SeerrFixture
{
protected:
    SeerrAuthServiceHttpsTest() : SeerrFixture(FakeHttpServer::Mode::https) {}
};

TEST_F(SeerrAuthServiceHttpsTest, ProbesAndSignsInOverHttps)
{
    // The service is built here because this fixture, unlike the one above, does not hold one.
    SeerrAuthService auth(environment());
    ASSERT_TRUE(api.baseUrl().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(runTask(auth.probe(api.baseUrl())).initialized);
    const SeerrSession session = runTask(auth.signInWithLocal(api.baseUrl(), QLatin1String(FakeSeerrApi::kEmail),
                                                              QLatin1String(FakeSeerrApi::kPassword)));
    EXPECT_EQ(session.cookie, QString::fromLatin1(api.lastCookie()));

    // A client that does not trust the test CA cannot reach it.
    SeerrEnvironment untrusting = environment();
    // Replaces the transport alone, so the failure below can come from nothing but the missing
    // trust in the certificate.
    untrusting.makeTransport = [] { return createPlatformClient(nullptr, std::nullopt, HttpCookies::none); };
    SeerrAuthService other(untrusting);
    const auto failure = failsWith<SeerrUrlException>(other.probe(api.baseUrl()));
    ASSERT_TRUE(failure);
    // A failed TLS handshake is reported like an address that cannot be reached, not as a missing
    // Seerr instance.
    EXPECT_TRUE(failure->message().startsWith(QStringLiteral("Could not reach ")));
}

} // namespace
