/*
 * Scripts a FakeHttpServer so that tracker code can refresh tokens, read the user and edit list
 * entries without the real service. The constructor registers fixed answers and a fallback that
 * works out the rest from the request; answers scripted later for a path take precedence over that
 * fallback. API paths go through one helper that adds "/v2", while the token path is used as it
 * stands. A test hands deployment() and clients() to the code it exercises, then reads back the
 * recorded requests.
 */
#include "tests/support/fake_mal_api.h"

#include "app/utils/http/managed_http_client.h"
#include "app/utils/http/streamed_http_client.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace zorvan::test {

namespace {

constexpr const char *kMalTokenPath = "/v1/oauth2/token";

QString malApiPath(const QString &apiPath)
{
    return QStringLiteral("/v2") + apiPath;
}

} // namespace

FakeMalApi::FakeMalApi(FakeHttpServer::Mode mode) : m_http(mode)
{
    m_http.on("POST", QString::fromLatin1(kMalTokenPath), tokenAnswer());
    m_http.on("GET", malApiPath(QStringLiteral("/users/@me")),
              ScriptedResponse::json(QByteArray(R"({"id":1,"name":")") + kUsername + "\"}"));
    m_http.otherwise([](const RecordedRequest &request) {
        if (request.path.endsWith(QStringLiteral("/my_list_status"))) {
            if (request.method == "PUT") {
                Json echoed = Json::object();
                const QUrlQuery form(QString::fromUtf8(request.body));
                // Values are echoed as JSON strings and a repeated key keeps its last value:
                // "status=watching&score=8" gives {"score":"8","status":"watching"}.
                for (const auto &[key, value] : form.queryItems(QUrl::FullyDecoded))
                    echoed[key.toStdString()] = value.toStdString();
                return ScriptedResponse::json(QByteArray::fromStdString(echoed.dump()));
            }
            if (request.method == "DELETE")
                return ScriptedResponse::withStatus(200);
        }
        // A list or character read with nothing scripted: an empty page.
        static const QRegularExpression animeRecord(QStringLiteral("^/v2/anime/\\d+$"));
        // The pattern is anchored at both ends: "/v2/anime/5" falls through to the 404, while
        // "/v2/anime/season" gets the empty page.
        if (request.method == "GET" && !animeRecord.match(request.path).hasMatch())
            return ScriptedResponse::json(R"({"data":[],"paging":{}})");
        return ScriptedResponse::json(R"({"error":"not_found"})", 404);
    });
}

TrackerDeployment FakeMalApi::deployment() const
{
    TrackerDeployment deployment;
    deployment.malApiBase = m_http.url(QStringLiteral("/v2"));
    deployment.malTokenBase = m_http.baseUrl();
    deployment.malClientId = QString::fromLatin1(kClientId);
    // Clears any relay that a default TrackerDeployment comes with.
    deployment.relay.reset();
    return deployment;
}

TrackerHttpClientMaker FakeMalApi::clients() const
{
    const QSslConfiguration ssl = m_http.clientSslConfiguration();
    // The configuration is captured by value, so the maker holds no pointer to this fake. Each
    // call builds a new client.
    return [ssl] { return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl)); };
}

void FakeMalApi::answer(const QByteArray &method, const QString &apiPath, ScriptedResponse response)
{
    m_http.on(method, malApiPath(apiPath), std::move(response));
}

void FakeMalApi::answerNext(const QByteArray &method, const QString &apiPath, ScriptedResponse response)
{
    m_http.enqueue(method, malApiPath(apiPath), std::move(response));
}

void FakeMalApi::tokenNext(ScriptedResponse response)
{
    m_http.enqueue("POST", QString::fromLatin1(kMalTokenPath), std::move(response));
}

void FakeMalApi::setAnime(qint64 id, const Json &json)
{
    // The body is serialised here, so later changes to the caller's `json` have no effect.
    answer("GET", QStringLiteral("/anime/%1").arg(id), ScriptedResponse::json(QByteArray::fromStdString(json.dump())));
}

ScriptedResponse FakeMalApi::tokenAnswer()
{
    const Json body{{"token_type", "Bearer"},
                    {"expires_in", kExpiresIn},
                    {"access_token", kNewAccessToken},
                    {"refresh_token", kNewRefreshToken}};
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()));
}

QList<RecordedRequest> FakeMalApi::tokenRequests() const
{
    return m_http.requestsTo(QString::fromLatin1(kMalTokenPath));
}

QList<RecordedRequest> FakeMalApi::apiRequests() const
{
    QList<RecordedRequest> api;
    for (const RecordedRequest &request : m_http.requests()) {
        // Token calls lie under "/v1" and are left out by this prefix.
        if (request.path.startsWith(QStringLiteral("/v2/")))
            api.append(request);
    }
    return api;
}

} // namespace zorvan::test
