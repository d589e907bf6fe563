#pragma once

#include "app/trackers/core/tracker_service.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <deque>
#include <map>

namespace zorvan::test {

// The device-code sign-in APIs of Trakt, Simkl and MDBList on 127.0.0.1
// (HTTPS with the test CA unless told otherwise), each under a path of its
// own ("/trakt", "/simkl", "/mdblist") as its API base:
//   Trakt   POST /oauth/device/code, POST /oauth/device/token
//   Simkl   GET /oauth/pin, GET /oauth/pin/<user code>
//   MDBList POST /oauth/device-authorization/, POST /oauth/token/
// and what a signed-in Trakt account is asked afterwards:
//   Trakt   GET /users/settings ({"user": {"username": "e2e-trakt", ...}}),
//           POST /scrobble/start|pause|stop and /sync/history (201)
// A code request gets the service's code (codeAnswer(), replaceable); each
// token poll answers the next step of that service's script, in the
// service's own words (Trakt by status, Simkl by "result", MDBList by its
// OAuth error name). Once a script is used up, polls are pending, or, with
// scriptDefaultSignIn(), pending, pending, then the tokens for every code.
class FakeTrackerAuthServer
{
public:
    // The tokens a success step hands out.
    static constexpr const char *kAccessToken = "access-token";
    static constexpr const char *kRefreshToken = "refresh-token";
    static constexpr qint64 kExpiresIn = 7'776'000;

    explicit FakeTrackerAuthServer(FakeHttpServer::Mode mode = FakeHttpServer::Mode::https);

    FakeHttpServer &http() { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }
    QSslConfiguration clientSslConfiguration() const { return m_http.clientSslConfiguration(); }
    // Every device-code host, the code-entry pages and the relay pointing
    // here, with test client ids and a test Trakt secret.
    TrackerDeployment deployment() const;

    // The code answer of `service`: its user code "<SERVICE>-CODE", device
    // code "<service>-device", interval 5 s; Trakt also 600 s and its page,
    // Simkl its page (no lifetime or interval given: the defaults apply),
    // MDBList its page and the page with the code filled in, 1800 s.
    Json codeAnswer(TrackerService service) const;
    // The code request of `service` answers `response` from now on.
    void setCodeResponse(TrackerService service, ScriptedResponse response);

    // Steps of the token polls of `service`, used one per poll in the order given.
    FakeTrackerAuthServer &pending(TrackerService service, int times = 1);
    FakeTrackerAuthServer &slowDown(TrackerService service, int times = 1); // Trakt 429, MDBList "slow_down"
    FakeTrackerAuthServer &denied(TrackerService service); // Trakt 418, MDBList "access_denied"
    FakeTrackerAuthServer &expired(TrackerService service); // Trakt 410, Simkl 404, MDBList "expired_token"
    FakeTrackerAuthServer &success(TrackerService service);
    // Any answer (a status the service does not use, a malformed body).
    FakeTrackerAuthServer &step(TrackerService service, ScriptedResponse response);
    FakeTrackerAuthServer &hold(TrackerService service); // no answer

    // The sign-in the end-to-end walks use once a script is used up: for
    // every code, two pending answers, then the tokens.
    void scriptDefaultSignIn() { m_autoSignIn = true; }
    // MyAnimeList as it answers once its user revoked the app: 401 to every
    // call of its API ("/mal/v2/...") and to every token refresh ("/mal-oauth/...").
    void revokeMal() { m_malRevoked = true; }

    // The answer of one step, as the service words it.
    static ScriptedResponse pendingAnswer(TrackerService service);
    static ScriptedResponse successAnswer(TrackerService service);

    QList<RecordedRequest> codeRequests(TrackerService service) const;
    QList<RecordedRequest> pollRequests(TrackerService service) const;
    int steps(TrackerService service) const;

private:
    ScriptedResponse answerCode(TrackerService service);
    ScriptedResponse answerPoll(TrackerService service);
    QString codePath(TrackerService service) const;
    QString pollPath(TrackerService service) const;

    FakeHttpServer m_http;
    std::map<TrackerService, std::deque<ScriptedResponse>> m_scripts;
    std::map<TrackerService, ScriptedResponse> m_codeResponses;
    // Polls since the last code request, per service.
    std::map<TrackerService, int> m_pollsOfCode;
    bool m_autoSignIn = false;
    bool m_malRevoked = false;
};

} // namespace zorvan::test
