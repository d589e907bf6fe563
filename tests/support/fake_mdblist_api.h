#pragma once

#include "app/trackers/services/tracker_deployment.h"
#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QList>
#include <QString>

namespace zorvan::test {

// MDBList's API on 127.0.0.1 (HTTPS with the test CA unless told otherwise),
// its base the server's root. Out of the box it answers as the service does
// for a good account:
//   POST /oauth/token/          a refresh: new tokens (tokenAnswer())
//   POST /oauth/revoke_token/   200
//   GET  /user                  {"username": kUsername}
//   POST /scrobble/<action>     201 {}
//   POST /sync/watched[/remove], /sync/ratings[/remove]   200 {}
//   GET  /sync/ratings          the ratings answer (setRatings(), empty lists by default)
// answer() replaces an answer, answerNext() puts one ahead of it for the
// next matching call only; every request is in requests() with its raw target.
class FakeMdblistApi
{
public:
    static constexpr const char *kClientId = "mdblist-test-client";
    static constexpr const char *kUsername = "mdb-user";
    static constexpr const char *kNewAccessToken = "new-access";
    static constexpr const char *kNewRefreshToken = "new-refresh";
    static constexpr qint64 kExpiresIn = 86'400;

    explicit FakeMdblistApi(FakeHttpServer::Mode mode = FakeHttpServer::Mode::https);

    FakeHttpServer &http() { return m_http; }
    QSslConfiguration clientSslConfiguration() const { return m_http.clientSslConfiguration(); }
    // The API base here and the test client id.
    TrackerDeployment deployment() const;

    void answer(const QByteArray &method, const QString &path, ScriptedResponse response);
    void answerNext(const QByteArray &method, const QString &path, ScriptedResponse response);
    // The body GET /sync/ratings answers from now on.
    void setRatings(const Json &answer);

    // A token answer with kNewAccessToken, kNewRefreshToken and kExpiresIn.
    static ScriptedResponse tokenAnswer();

    const QList<RecordedRequest> &requests() const { return m_http.requests(); }
    QList<RecordedRequest> requestsTo(const QString &path) const { return m_http.requestsTo(path); }
    // The requests other than token refreshes and revocations, in order.
    QList<RecordedRequest> apiRequests() const;

private:
    FakeHttpServer m_http;
};

} // namespace zorvan::test
