/*
 * Plays a Trakt account on top of a scripted HTTP server. The OAuth paths have routes of their
 * own, and other requests fall through to one handler that checks the bearer token before it
 * answers. Both sides share the current token pair: a granted refresh replaces both tokens, and
 * from then on the API side accepts just the new access token.
 */
#include "tests/support/fake_trakt_api.h"

#include "app/utils/clock.h"

namespace zorvan::test {

namespace {

ScriptedResponse traktFakeJson(const Json &body, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

// answer() and answerApi() both build their keys here, so a scripted answer is found again: "GET"
// and "/users/settings" give "GET /users/settings".
QString traktFakeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

} // namespace

FakeTraktApi::FakeTraktApi(FakeHttpServer::Mode mode) : m_http(mode)
{
    m_http.on("POST", QStringLiteral("/oauth/token"), [this](const RecordedRequest &r) { return answerToken(r); });
    m_http.on("POST", QStringLiteral("/oauth/revoke"), ScriptedResponse::json("{}"));
    m_http.on("POST", QStringLiteral("/oauth/device/code"), [this](const RecordedRequest &) {
        return traktFakeJson(
                Json{{"device_code", "trakt-device"},
                     {"user_code", "TRAKT-CODE"},
                     {"verification_url", m_http.url(QStringLiteral("/activate")).toString().toStdString()},
                     {"expires_in", 600},
                     {"interval", 5}});
    });
    m_http.on("POST", QStringLiteral("/oauth/device/token"), [this](const RecordedRequest &) {
        // takeFirst() needs a non-empty list. A queued answer serves one poll, so after the last
        // one polls are pending again.
        if (m_polls.isEmpty())
            return ScriptedResponse::withStatus(400);
        return m_polls.takeFirst();
    });
    m_http.otherwise([this](const RecordedRequest &r) { return answerApi(r); });
}

TrackerDeployment FakeTraktApi::deployment() const
{
    TrackerDeployment deployment;
    deployment.traktApiBase = m_http.baseUrl();
    deployment.traktClientId = QString::fromLatin1(kClientId);
    deployment.traktClientSecret = QString::fromLatin1(kClientSecret);
    return deployment;
}

void FakeTraktApi::enqueuePoll(ScriptedResponse response)
{
    m_polls.append(std::move(response));
}

void FakeTraktApi::setRatings(const QString &type, const Json &list)
{
    m_ratings.insert(type, list);
}

void FakeTraktApi::answer(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    m_answers.insert(traktFakeKey(method, path), std::move(response));
}

ScriptedResponse FakeTraktApi::answerToken(const RecordedRequest &request)
{
    const std::optional<Json> body = tryParseJson(request.body);
    // value() works on objects alone, so is_object() is tested before it. A refused request leaves
    // the token pair and the counter as they were.
    if (!body || !body->is_object() || body->value("refresh_token", std::string()) != m_refreshToken.toStdString()
        || body->value("grant_type", std::string()) != "refresh_token")
        return traktFakeJson(Json{{"error", "invalid_grant"}}, 401);
    // Counting up first makes the first grant access-1 and refresh-1. The old refresh token no
    // longer matches, so sending it a second time gets 401.
    ++m_generation;
    m_accessToken = QStringLiteral("access-%1").arg(m_generation);
    m_refreshToken = QStringLiteral("refresh-%1").arg(m_generation);
    return traktFakeJson(Json{{"access_token", m_accessToken.toStdString()},
                              {"token_type", "bearer"},
                              {"expires_in", kExpiresIn},
                              {"refresh_token", m_refreshToken.toStdString()},
                              {"scope", "public"},
                              {"created_at", appClock().nowMs() / 1000}});
}

ScriptedResponse FakeTraktApi::answerApi(const RecordedRequest &request)
{
    if (request.header("Authorization") != "Bearer " + m_accessToken.toLatin1())
        return traktFakeJson(Json{{"error", "invalid_token"}}, 401);
    // Looked up after the token check and ahead of the built-in answers, so answer() can replace
    // those but not the 401.
    if (const auto found = m_answers.constFind(traktFakeKey(request.method, request.path)); found != m_answers.cend())
        return *found;
    const QString &path = request.path;
    if (request.method == "GET" && path == QStringLiteral("/users/settings"))
        return traktFakeJson(Json{{"user", {{"username", "alice"}, {"name", "Alice A."}}}});
    if (request.method == "GET" && path.startsWith(QStringLiteral("/sync/ratings/")))
        return traktFakeJson(m_ratings.value(path.mid(QStringLiteral("/sync/ratings/").size()), Json::array()));
    // The body is not read and nothing is stored: a rating posted here does not show up in a later
    // GET, which answers from setRatings() alone.
    if (request.method == "POST"
        && (path.startsWith(QStringLiteral("/scrobble/")) || path.startsWith(QStringLiteral("/sync/"))))
        return ScriptedResponse::json("{}", 201);
    return ScriptedResponse::text("not found", 404);
}

} // namespace zorvan::test
