#pragma once

#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QList>
#include <QString>

namespace zorvan::test {

// MyAnimeList on 127.0.0.1 (HTTPS with the test CA): its API version 2 under
// "/v2" and its token host at the root of the same server. Out of the box it
// answers as the service does for a good account:
//   POST /v1/oauth2/token                 a refresh: new tokens (tokenAnswer())
//   GET  /v2/users/@me                    {"id": 1, "name": kUsername}
//   PUT  /v2/anime/<id>/my_list_status    200 with the form echoed back as an object
//   DELETE /v2/anime/<id>/my_list_status  200
//   GET  /v2/anime/<id>                   the anime set by setAnime(), else 404
//   any other GET below /v2               an empty page, {"data": [], "paging": {}}
// answer() replaces an answer of an API path (below "/v2"), answerNext() puts
// one ahead of it for the next matching call only; every request is in
// requests() with its raw target.
class FakeMalApi
{
public:
    static constexpr const char *kClientId = "0123456789abcdef0123456789abcdef";
    static constexpr const char *kUsername = "mal-user";
    static constexpr const char *kNewAccessToken = "mal-new-access";
    static constexpr const char *kNewRefreshToken = "mal-new-refresh";
    static constexpr qint64 kExpiresIn = 2'678'400;

    explicit FakeMalApi(FakeHttpServer::Mode mode = FakeHttpServer::Mode::https);

    FakeHttpServer &http() { return m_http; }
    // The API base ("/v2" here), the token host (this server's root) and the test client id.
    TrackerDeployment deployment() const;
    // Platform clients that trust this server.
    TrackerHttpClientMaker clients() const;

    // Answers of the API paths, "/anime/5" for "GET /v2/anime/5".
    void answer(const QByteArray &method, const QString &apiPath, ScriptedResponse response);
    void answerNext(const QByteArray &method, const QString &apiPath, ScriptedResponse response);
    // The answer of the next token refresh only.
    void tokenNext(ScriptedResponse response);
    // GET /v2/anime/<id> answers `json` from now on, whatever the fields asked.
    void setAnime(qint64 id, const Json &json);

    // A token answer with kNewAccessToken, kNewRefreshToken and kExpiresIn.
    static ScriptedResponse tokenAnswer();

    const QList<RecordedRequest> &requests() const { return m_http.requests(); }
    QList<RecordedRequest> tokenRequests() const;
    // The requests below "/v2", in order.
    QList<RecordedRequest> apiRequests() const;

private:
    FakeHttpServer m_http;
};

} // namespace zorvan::test
