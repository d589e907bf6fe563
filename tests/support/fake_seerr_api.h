#pragma once

#include "app/seerr/core/seerr_session.h"
#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {
class HttpStreamClient;
}

namespace zorvan::test {

// A Seerr server's API (version 1) on 127.0.0.1, plain HTTP unless told
// otherwise; the API is under "<baseUrl()>/api/v1". Out of the box it is a set-up
// instance with one user (kUserId, kDisplayName, kPermissions) who signs in as
//   POST /auth/local      {"email": kEmail, "password": kPassword}
//   POST /auth/jellyfin   {"username": kUsername, "password": kPassword, "serverType": 2 or 3}
//   POST /auth/plex       {"authToken": kPlexToken}
// answered 200 with the user and "Set-Cookie: connect.sid=<new cookie>; Path=/;
// Expires=...; HttpOnly" (wrong credentials: 403 {"message": "Access denied."});
//   GET  /auth/me          the user
//   POST /auth/logout      200 {"status": "ok"}; the cookie stops working
//   GET  /settings/public  an initialized instance (publicSettings())
// Every other path, scripted ones too, first checks the Cookie header: without
// a cookie the server accepts it answers 401 {"message": "Unauthorized"} and
// counts it (unauthorizedCount()). expireSessions() makes every cookie issued
// so far stale, as a server restart or an expiry does. Paths in answer() and
// requestsTo() are under /api/v1 ("/movie/603"); every request is recorded
// with its raw target, headers and body. UI thread only.
class FakeSeerrApi
{
public:
    using Responder = FakeHttpServer::Responder;

    static constexpr qint64 kUserId = 7;
    static constexpr const char *kDisplayName = "Viewer";
    // Request and auto-approve bits (Seerr's REQUEST and AUTO_APPROVE).
    static constexpr qint64 kPermissions = 32 | 128;
    static constexpr const char *kEmail = "viewer@example.com";
    static constexpr const char *kUsername = "viewer";
    static constexpr const char *kPassword = "correct horse";
    static constexpr const char *kPlexToken = "plex-token-1";
    static constexpr const char *kApplicationTitle = "Home Requests";

    // What a successful sign-in answers with.
    enum class SignInBody {
        user, // the user object
        emptyObject, // {}: the client has to ask /auth/me
        html, // a page, not JSON
    };

    explicit FakeSeerrApi(FakeHttpServer::Mode mode = FakeHttpServer::Mode::http);
    ~FakeSeerrApi();
    FakeSeerrApi(const FakeSeerrApi &) = delete;
    FakeSeerrApi &operator=(const FakeSeerrApi &) = delete;

    FakeHttpServer &http() { return m_http; }
    // "http://127.0.0.1:<port>" (or https), without "/api/v1".
    QString baseUrl() const;
    QSslConfiguration clientSslConfiguration() const { return m_http.clientSslConfiguration(); }
    // Platform clients that keep no cookies and trust this server: the
    // transport of a SeerrEnvironment in tests.
    std::function<std::shared_ptr<HttpStreamClient>()> transports() const;

    // Scripted answers of API paths; they replace the built-in ones. A
    // scripted authenticated path still refuses a stale cookie first.
    void answer(const QByteArray &method, const QString &path, ScriptedResponse response);
    void answer(const QByteArray &method, const QString &path, Responder responder);
    // For the next matching request only, ahead of answer() and the built-in ones.
    void answerNext(const QByteArray &method, const QString &path, ScriptedResponse response);
    // Whether `path` is answered without a session (true for /settings/public
    // and the sign-in paths); a test may open or close another path.
    void setPublic(const QString &path, bool isPublic);

    // The instance's public settings (GET /settings/public).
    Json &publicSettings() { return m_publicSettings; }
    // The signed-in user as sign-in and /auth/me answer it; "id" decides who
    // a sign-in lands on.
    Json &user() { return m_user; }
    void setSignInBody(SignInBody body) { m_signInBody = body; }
    // The Set-Cookie headers a successful sign-in sends for its new cookie
    // (one "connect.sid=<cookie>; Path=/; Expires=...; HttpOnly" by default).
    void setCookieHeaders(std::function<HttpHeaders(const QByteArray &cookie)> headers);
    // Successful sign-ins wait this long on the app clock before answering.
    void setSignInDelayMs(qint64 ms) { m_signInDelayMs = ms; }

    // A fresh cookie the server accepts, as after a sign-in, without one.
    QByteArray issueCookie();
    // The cookie the last sign-in (or issueCookie()) issued; empty before any.
    QByteArray lastCookie() const { return m_lastCookie; }
    bool accepts(const QByteArray &cookie) const { return m_validCookies.contains(cookie); }
    // Every cookie issued so far is refused from now on.
    void expireSessions() { m_validCookies.clear(); }
    // A stored session of the built-in user with a cookie the server accepts.
    SeerrSession session(SeerrAuthMethod method = SeerrAuthMethod::local);

    // 401s the cookie check answered.
    int unauthorizedCount() const { return m_unauthorized; }
    // Sign-in requests (POST /auth/local, /auth/plex, /auth/jellyfin), also refused ones.
    int signInCount() const;

    const QList<RecordedRequest> &requests() const { return m_http.requests(); }
    // The requests of one API path ("/auth/me").
    QList<RecordedRequest> requestsTo(const QString &path) const;
    // The API path of a recorded request ("/auth/me").
    static QString apiPath(const RecordedRequest &request);
    void clearRequests() { m_http.clearRequests(); }

    // The connect.sid value a request carried, or none.
    static std::optional<QByteArray> cookieOf(const RecordedRequest &request);
    static ScriptedResponse jsonAnswer(const Json &body, int status = 200);

private:
    ScriptedResponse respond(const RecordedRequest &request);
    ScriptedResponse builtIn(const QByteArray &method, const QString &path, const RecordedRequest &request);
    ScriptedResponse signIn(const RecordedRequest &request, bool accepted);

    FakeHttpServer m_http;
    std::map<std::pair<QByteArray, QString>, Responder> m_answers;
    std::map<std::pair<QByteArray, QString>, QList<ScriptedResponse>> m_next;
    QSet<QString> m_publicPaths;
    Json m_publicSettings;
    Json m_user;
    SignInBody m_signInBody = SignInBody::user;
    std::function<HttpHeaders(const QByteArray &cookie)> m_cookieHeaders;
    qint64 m_signInDelayMs = 0;
    QSet<QByteArray> m_validCookies;
    QByteArray m_lastCookie;
    int m_issued = 0;
    int m_unauthorized = 0;
};

} // namespace zorvan::test
