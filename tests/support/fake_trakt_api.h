#pragma once

#include "app/trackers/services/tracker_deployment.h"
#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace zorvan::test {

// Trakt's API on 127.0.0.1 (HTTPS with the test CA unless told otherwise),
// as an account's client meets it:
//   POST /oauth/token        trades the current refresh token for a new pair
//                            ("access-<n>", "refresh-<n>", 90 days, created now);
//                            any other refresh token gets 401 invalid_grant
//   POST /oauth/revoke       200
//   POST /oauth/device/code  a device code ("TRAKT-CODE", 5 s, 600 s)
//   POST /oauth/device/token 400 (pending) unless a poll answer is queued
//   GET  /users/settings     {"user": {"username": "alice", "name": "Alice A."}}
//   POST /scrobble/start|pause|stop  201 {}
//   POST /sync/history, /sync/history/remove, /sync/ratings,
//        /sync/ratings/remove, /sync/watchlist, /sync/watchlist/remove  201 {}
//   GET  /sync/ratings/<type>  the list set with setRatings(), else []
//   anything else: what answer() set for its method and path, else 404.
// Every call outside /oauth/ must carry "Authorization: Bearer <the current
// access token>", else it gets 401. Answers queued with http().enqueue() go
// first and skip that check.
class FakeTraktApi
{
public:
    static constexpr const char *kClientId = "trakt-test-client-id-0123456789abcdefghijkl";
    static constexpr const char *kClientSecret = "trakt_test_secret_0123456789abcdefghijklmnop";
    static constexpr const char *kFirstAccessToken = "access-0";
    static constexpr const char *kFirstRefreshToken = "refresh-0";
    static constexpr qint64 kExpiresIn = 7'776'000;

    explicit FakeTraktApi(FakeHttpServer::Mode mode = FakeHttpServer::Mode::https);

    FakeHttpServer &http() { return m_http; }
    QSslConfiguration clientSslConfiguration() const { return m_http.clientSslConfiguration(); }
    // The API base pointing here, with the test client id and secret.
    TrackerDeployment deployment() const;

    // The tokens the fake accepts now.
    const QString &accessToken() const { return m_accessToken; }
    const QString &refreshToken() const { return m_refreshToken; }
    // How many refreshes the token endpoint granted.
    int grantedRefreshes() const { return m_generation; }

    // The next device-token poll answers `response` (several: in order).
    void enqueuePoll(ScriptedResponse response);
    void setRatings(const QString &type, const Json &list);
    // Answers every `method` request to `path` (which holds no query) with `response`.
    void answer(const QByteArray &method, const QString &path, ScriptedResponse response);

    QList<RecordedRequest> requestsTo(const QString &path) const { return m_http.requestsTo(path); }
    const QList<RecordedRequest> &requests() const { return m_http.requests(); }

private:
    ScriptedResponse answerToken(const RecordedRequest &request);
    ScriptedResponse answerApi(const RecordedRequest &request);

    FakeHttpServer m_http;
    QString m_accessToken = QString::fromLatin1(kFirstAccessToken);
    QString m_refreshToken = QString::fromLatin1(kFirstRefreshToken);
    int m_generation = 0;
    QList<ScriptedResponse> m_polls;
    QMap<QString, Json> m_ratings;
    QMap<QString, ScriptedResponse> m_answers; // "<METHOD> <path>"
};

} // namespace zorvan::test
