/*
 * Scripts a FakeHttpServer with one fixed answer per method and path, enough for token refresh,
 * scrobbling and syncing. There is no computed fallback here, so a call to another path needs an
 * answer from the test first. Paths are passed to the server unchanged, because the API base is
 * its root.
 */
#include "tests/support/fake_mdblist_api.h"

namespace zorvan::test {

namespace {

ScriptedResponse jsonAnswer(const Json &body, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

} // namespace

FakeMdblistApi::FakeMdblistApi(FakeHttpServer::Mode mode) : m_http(mode)
{
    m_http.on("POST", QStringLiteral("/oauth/token/"), tokenAnswer());
    m_http.on("POST", QStringLiteral("/oauth/revoke_token/"), ScriptedResponse::withStatus(200));
    m_http.on("GET", QStringLiteral("/user"), jsonAnswer(Json{{"username", kUsername}}));
    // Registers "/scrobble/start", "/scrobble/pause" and "/scrobble/stop", answered with 201 where
    // the sync posts below get 200.
    for (const char *action : {"start", "pause", "stop"})
        m_http.on("POST", QStringLiteral("/scrobble/") + QLatin1String(action), jsonAnswer(Json::object(), 201));
    for (const char *path : {"/sync/watched", "/sync/watched/remove", "/sync/ratings", "/sync/ratings/remove"})
        m_http.on("POST", QLatin1String(path), jsonAnswer(Json::object()));
    // This is the GET answer of "/sync/ratings"; the POST answer of the same path, set above, is
    // separate and stays. All four lists are present, though empty.
    setRatings(Json{{"movies", Json::array()},
                    {"shows", Json::array()},
                    {"seasons", Json::array()},
                    {"episodes", Json::array()}});
}

TrackerDeployment FakeMdblistApi::deployment() const
{
    TrackerDeployment deployment;
    deployment.mdblistApiBase = m_http.baseUrl();
    deployment.mdblistDevicePage = m_http.url(QStringLiteral("/oauth/device/"));
    deployment.mdblistClientId = QLatin1String(kClientId);
    return deployment;
}

void FakeMdblistApi::answer(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    m_http.on(method, path, std::move(response));
}

void FakeMdblistApi::answerNext(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    m_http.enqueue(method, path, std::move(response));
}

// Replaces the whole body, so a list left out of `answer` is missing from the reply, not empty.
void FakeMdblistApi::setRatings(const Json &answer)
{
    m_http.on("GET", QStringLiteral("/sync/ratings"), jsonAnswer(answer));
}

ScriptedResponse FakeMdblistApi::tokenAnswer()
{
    return jsonAnswer(Json{{"access_token", kNewAccessToken},
                           {"refresh_token", kNewRefreshToken},
                           {"expires_in", kExpiresIn},
                           {"token_type", "Bearer"}});
}

QList<RecordedRequest> FakeMdblistApi::apiRequests() const
{
    QList<RecordedRequest> api;
    for (const RecordedRequest &request : m_http.requests()) {
        // Compares whole paths, so the trailing slashes must match those registered in the
        // constructor.
        if (request.path != QStringLiteral("/oauth/token/") && request.path != QStringLiteral("/oauth/revoke_token/"))
            api.append(request);
    }
    return api;
}

} // namespace zorvan::test
