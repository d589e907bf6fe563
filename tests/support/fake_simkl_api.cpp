/*
 * Runs two HTTPS fakes, one for the API and one for the static host, and gives the API its default
 * answers on construction. Scripting and querying the API go through apiPath(), which puts
 * "/simkl" in front, while static paths are used as given. A test hands deployment() and
 * clientMaker() to the code it exercises, then reads the recorded requests back.
 */
#include "tests/support/fake_simkl_api.h"

#include "app/utils/http/managed_http_client.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

namespace zorvan::test {

FakeSimklApi::FakeSimklApi()
{
    const ScriptedResponse created = ScriptedResponse::json("{}", 201);
    on("GET", QStringLiteral("/users/settings"), ScriptedResponse::json(R"({"user":{"name":"Simkl Tester"}})"));
    for (const char *action : {"start", "pause", "stop"})
        on("POST", QStringLiteral("/scrobble/") + QLatin1String(action), created);
    for (const char *path :
         {"/sync/history", "/sync/history/remove", "/sync/ratings", "/sync/ratings/remove", "/sync/add-to-list"})
        on("POST", QLatin1String(path), created);
    for (const char *type : {"movies", "shows", "anime"})
        on("GET", QStringLiteral("/sync/ratings/") + QLatin1String(type), ScriptedResponse::json("[]"));
}

QString FakeSimklApi::apiPath(const QString &path)
{
    return QStringLiteral("/simkl") + path;
}

TrackerDeployment FakeSimklApi::deployment() const
{
    TrackerDeployment deployment;
    deployment.simklApiBase = m_api.url(QStringLiteral("/simkl"));
    deployment.simklStaticBase = m_static.baseUrl();
    // The .test domain is reserved for testing, so this names no public host.
    deployment.simklImageBase = QUrl(QStringLiteral("https://images.simkl.test"));
    deployment.simklPinPage = m_api.url(QStringLiteral("/pin"));
    deployment.simklClientId = QString::fromLatin1(kClientId);
    // The relay is the root of the API server, without "/simkl". A call to it lands among
    // requests(), but requestsTo() does not find it there, because that prefixes the path.
    deployment.relay = WatchTogetherRelayEndpoint::tryParseCustom(m_api.baseUrl().toString());
    return deployment;
}

TrackerHttpClientMaker FakeSimklApi::clientMaker() const
{
    // The configuration is captured by value, so the maker does not depend on this object being
    // alive.
    const QSslConfiguration ssl = m_api.clientSslConfiguration();
    return [ssl] { return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl)); };
}

void FakeSimklApi::on(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    m_api.on(method, apiPath(path), std::move(response));
}

void FakeSimklApi::enqueue(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    m_api.enqueue(method, apiPath(path), std::move(response));
}

void FakeSimklApi::onStatic(const QString &path, ScriptedResponse response)
{
    m_static.on("GET", path, std::move(response));
}

QList<RecordedRequest> FakeSimklApi::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> out;
    // The server selects by path alone; the method is compared here, so a GET and a POST to one
    // path stay apart.
    for (const RecordedRequest &request : m_api.requestsTo(apiPath(path))) {
        if (request.method == method)
            out.append(request);
    }
    return out;
}

void FakeSimklApi::clearRequests()
{
    m_api.clearRequests();
    m_static.clearRequests();
}

} // namespace zorvan::test
