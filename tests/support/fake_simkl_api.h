#pragma once

#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/trackers/services/tracker_deployment.h"
#include "tests/support/fake_http_server.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace zorvan::test {

// Simkl on 127.0.0.1 over HTTPS with the test CA: its API under "/simkl" on
// one port, and its static data host (the trending files) on a second port,
// which must never see a token. The API answers, until a test scripts
// otherwise:
//   GET  /users/settings                   {"user": {"name": "Simkl Tester"}}
//   POST /scrobble/start|pause|stop        201 {}
//   POST /sync/history, /sync/history/remove, /sync/ratings,
//        /sync/ratings/remove, /sync/add-to-list   201 {}
//   GET  /sync/ratings/<type>              200 []
// and 404 for anything else; the static host 404 for everything.
class FakeSimklApi
{
public:
    static constexpr const char *kAccessToken = "simkl-access-token";
    static constexpr const char *kClientId = "simkl-test-client";

    FakeSimklApi();

    FakeHttpServer &api() { return m_api; }
    FakeHttpServer &staticHost() { return m_static; }
    // The hosts pointing here (the image host is never asked for anything),
    // the test client id and the sign-in relay.
    TrackerDeployment deployment() const;
    // Makes HTTP clients that trust the test CA.
    TrackerHttpClientMaker clientMaker() const;

    // `path` is below the API base ("/scrobble/start").
    void on(const QByteArray &method, const QString &path, ScriptedResponse response);
    void enqueue(const QByteArray &method, const QString &path, ScriptedResponse response);
    void onStatic(const QString &path, ScriptedResponse response);

    // The API's requests (their paths still start with "/simkl").
    const QList<RecordedRequest> &requests() const { return m_api.requests(); }
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    const QList<RecordedRequest> &staticRequests() const { return m_static.requests(); }
    void clearRequests();

    // The API path of `path` ("/simkl" + path).
    static QString apiPath(const QString &path);

private:
    FakeHttpServer m_api{FakeHttpServer::Mode::https};
    FakeHttpServer m_static{FakeHttpServer::Mode::https};
};

} // namespace zorvan::test
