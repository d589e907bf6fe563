#pragma once

#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <deque>
#include <optional>

namespace zorvan::test {

// The tracker sign-in relay on 127.0.0.1 (HTTPS with the test CA unless told
// otherwise): "POST /auth/start" opens a sign-in ("session-<n>", its page
// "<base>/auth/page/session-<n>"), "GET /auth/result?session=<id>" answers the
// next step of the script: 204 until the script says otherwise, a result, an
// "error" value, 410, any status, or no answer at all (the request is held
// until the client goes away). A result call for a session it never opened
// is answered 410, as the real relay does for a stale one.
class FakeSigninRelay
{
public:
    explicit FakeSigninRelay(FakeHttpServer::Mode mode = FakeHttpServer::Mode::https);

    FakeHttpServer &http() { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }
    QSslConfiguration clientSslConfiguration() const { return m_http.clientSslConfiguration(); }

    // The start call answers `status` with no body from now on (0: normally again).
    void failStart(int status) { m_startFailure = status; }
    // The page the next start names (instead of the relay's own page).
    void setNextPageUrl(const QString &url) { m_nextPageUrl = url; }

    // Steps of the result calls, used one per call in the order given; once
    // they are used up every call is answered 204.
    FakeSigninRelay &pending(int times = 1);
    // 200 with the tokens; a null refresh token or lifetime is sent as JSON null.
    FakeSigninRelay &result(const QString &accessToken, const std::optional<QString> &refreshToken = std::nullopt,
                            const std::optional<qint64> &expiresIn = std::nullopt);
    // 200 with any object (a malformed result, say).
    FakeSigninRelay &answer(const Json &object);
    // 200 with {"error": value}.
    FakeSigninRelay &error(const QString &value);
    FakeSigninRelay &gone(); // 410
    FakeSigninRelay &status(int code);
    FakeSigninRelay &hold(); // no answer
    // The call is dropped without an answer (a network failure).
    FakeSigninRelay &dropConnection();

    // The sign-in the end-to-end walks use, for every session once the script
    // is used up: two pending answers, then a result with both tokens and a
    // lifetime of 30 days (a MyAnimeList and an AniList sign-in both take it).
    void scriptDefaultSignIn() { m_autoSignIn = true; }

    QList<RecordedRequest> startRequests() const { return m_http.requestsTo(QStringLiteral("/auth/start")); }
    QList<RecordedRequest> resultRequests() const { return m_http.requestsTo(QStringLiteral("/auth/result")); }
    int steps() const { return int(m_script.size()); }

private:
    ScriptedResponse answerStart(const RecordedRequest &request);
    ScriptedResponse answerResult(const RecordedRequest &request);

    FakeHttpServer m_http;
    std::deque<ScriptedResponse> m_script;
    QHash<QString, int> m_sessions; // its result calls answered so far
    bool m_autoSignIn = false;
    int m_started = 0;
    int m_startFailure = 0;
    QString m_nextPageUrl;
};

} // namespace zorvan::test
