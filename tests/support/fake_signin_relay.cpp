/*
 * Serves the two relay endpoints from shared state: a start call registers a numbered session in
 * m_sessions, and a result call must find its session there before it may take the front step of
 * m_script. The chained builder methods append to that one queue, which belongs to no session, so
 * steps go out in the order the result calls arrive, whichever session asks. Both handlers capture
 * `this`, so the object has to stay at its address while its server can still be called.
 */
#include "tests/support/fake_signin_relay.h"

#include <utility>

namespace zorvan::test {

namespace {

ScriptedResponse jsonAnswer(const Json &body, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

} // namespace

FakeSigninRelay::FakeSigninRelay(FakeHttpServer::Mode mode) : m_http(mode)
{
    m_http.on("POST", QStringLiteral("/auth/start"),
              [this](const RecordedRequest &request) { return answerStart(request); });
    m_http.on("GET", QStringLiteral("/auth/result"),
              [this](const RecordedRequest &request) { return answerResult(request); });
}

FakeSigninRelay &FakeSigninRelay::pending(int times)
{
    for (int i = 0; i < times; ++i)
        m_script.push_back(ScriptedResponse::withStatus(204));
    return *this;
}

FakeSigninRelay &FakeSigninRelay::result(const QString &accessToken, const std::optional<QString> &refreshToken,
                                         const std::optional<qint64> &expiresIn)
{
    return answer(Json{{"accessToken", accessToken.toStdString()},
                       {"refreshToken", refreshToken ? Json(refreshToken->toStdString()) : Json(nullptr)},
                       {"expiresIn", expiresIn ? Json(*expiresIn) : Json(nullptr)}});
}

FakeSigninRelay &FakeSigninRelay::answer(const Json &object)
{
    m_script.push_back(jsonAnswer(object));
    return *this;
}

FakeSigninRelay &FakeSigninRelay::error(const QString &value)
{
    return answer(Json{{"error", value.toStdString()}});
}

FakeSigninRelay &FakeSigninRelay::gone()
{
    return status(410);
}

FakeSigninRelay &FakeSigninRelay::status(int code)
{
    m_script.push_back(ScriptedResponse::withStatus(code));
    return *this;
}

FakeSigninRelay &FakeSigninRelay::hold()
{
    m_script.push_back(ScriptedResponse::hang());
    return *this;
}

FakeSigninRelay &FakeSigninRelay::dropConnection()
{
    m_script.push_back(ScriptedResponse::closeConnection());
    return *this;
}

ScriptedResponse FakeSigninRelay::answerStart(const RecordedRequest &request)
{
    // Tested before anything else, so a failing start opens no session and uses up neither a
    // session number nor the page set for the next start.
    if (m_startFailure != 0)
        return ScriptedResponse::withStatus(m_startFailure);
    const std::optional<Json> body = tryParseJson(request.body);
    // The order matters: at() throws for a missing key, so contains() has to pass first.
    if (!body || !body->is_object() || !body->contains("service") || !body->at("service").is_string())
        return jsonAnswer(Json{{"error", "invalid_service"}}, 400);
    const QString session = QStringLiteral("session-%1").arg(++m_started);
    m_sessions.insert(session, 0);
    // The exchange empties the member, so a page that was set serves one start; the start after it
    // names the relay's own page again.
    QString page = std::exchange(m_nextPageUrl, QString());
    if (page.isEmpty())
        page = m_http.url(QStringLiteral("/auth/page/") + session).toString();
    return jsonAnswer(Json{{"session", session.toStdString()}, {"url", page.toStdString()}});
}

ScriptedResponse FakeSigninRelay::answerResult(const RecordedRequest &request)
{
    const auto session = m_sessions.find(request.query.queryItemValue(QStringLiteral("session"), QUrl::FullyDecoded));
    if (session == m_sessions.end())
        return ScriptedResponse::withStatus(410);
    // The value before the increment is the number of earlier calls for this session, scripted
    // ones included. After two scripted steps it is already 2, so with the default sign-in the
    // third call gets the tokens at once; with no script, calls one and two get 204 first.
    const int answered = (*session)++;
    if (m_script.empty()) {
        if (!m_autoSignIn || answered < 2)
            return ScriptedResponse::withStatus(204);
        return jsonAnswer(Json{{"accessToken", "relay-access-token"},
                               {"refreshToken", "relay-refresh-token"},
                               {"expiresIn", 2'592'000}});
    }
    ScriptedResponse next = std::move(m_script.front());
    m_script.pop_front();
    return next;
}

} // namespace zorvan::test
