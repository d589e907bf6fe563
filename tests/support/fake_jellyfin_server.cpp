/*
 * Builds on a scripted HTTP server and gives it two answers up front: the system information and a
 * non-administrator user record. Tests then add or change answers through the setters, and read
 * back what the client sent through the recorded requests. Paths and product texts branch on
 * isEmby(), so one test can run against both dialects if it takes its paths from currentUserPath()
 * and singleItemPath().
 */
#include "tests/support/fake_jellyfin_server.h"

#include "app/utils/http/managed_http_client.h"
#include "tests/support/jellyfin_api_definition.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace zorvan::test {

FakeJellyfinServer::FakeJellyfinServer() : FakeJellyfinServer(Options{}) {}

// m_options is declared before m_server, so it is filled first; the server reads mode and port
// from it because options has been moved from by then.
FakeJellyfinServer::FakeJellyfinServer(Options options)
    : m_options(std::move(options)), m_server(m_options.mode, nullptr, m_options.port)
{
    // A callback rather than a fixed answer: the status and the body are worked out on each
    // request, so setPublicInfoStatus() acts from the next one. It captures this, so the object
    // must stay at its address.
    m_server.on("GET", QStringLiteral("/System/Info/Public"), [this](const RecordedRequest &) {
        if (m_publicInfoStatus != 200)
            return ScriptedResponse::withStatus(m_publicInfoStatus);
        return ScriptedResponse::json(publicInfo());
    });
    setUserRecord(userRecord(m_options.userId, m_options.userName, false));
    if (!isEmby() && m_options.checkAgainstPublishedApi) {
        QObject::connect(&m_server, &FakeHttpServer::requestReceived, &m_server, [](const RecordedRequest &request) {
            // The check takes path and query apart: a target "/Items?Limit=5" is cut to "/Items",
            // still encoded as sent.
            const qsizetype queryAt = request.target.indexOf('?');
            const QByteArray sentPath = queryAt < 0 ? request.target : request.target.left(queryAt);
            const QString problem = JellyfinApiDefinition::published().problem(request.method, sentPath, request.query);
            // ADD_FAILURE marks the test as failed but does not stop it, so the run goes on after
            // an undefined request.
            if (!problem.isEmpty())
                ADD_FAILURE() << "the client sent a request Jellyfin does not define: " << problem.toStdString() << " ("
                              << request.method.toStdString() << " " << request.target.toStdString() << ")";
        });
    }
}

QString FakeJellyfinServer::baseUrl() const
{
    return m_server.baseUrl().toString();
}

QString FakeJellyfinServer::currentUserPath() const
{
    return isEmby() ? QStringLiteral("/Users/") + m_options.userId : QStringLiteral("/Users/Me");
}

QString FakeJellyfinServer::singleItemPath(const QString &itemId) const
{
    // For user "user-1" and item "42" this gives "/Users/user-1/Items/42" on Emby and "/Items/42"
    // on Jellyfin.
    return (isEmby() ? QStringLiteral("/Users/") + m_options.userId : QString()) + QStringLiteral("/Items/") + itemId;
}

QByteArray FakeJellyfinServer::publicInfo() const
{
    QJsonObject info{{QStringLiteral("LocalAddress"), baseUrl()},
                     {QStringLiteral("ServerName"), m_options.serverName},
                     {QStringLiteral("Version"), isEmby() ? QStringLiteral("4.8.8.0") : QStringLiteral("10.9.11")},
                     {QStringLiteral("ProductName"),
                      isEmby() ? QStringLiteral("Emby Server") : QStringLiteral("Jellyfin Server")},
                     {QStringLiteral("Id"), m_options.serverId}};
    return QJsonDocument(info).toJson(QJsonDocument::Compact);
}

void FakeJellyfinServer::setPublicInfoStatus(int status)
{
    m_publicInfoStatus = status;
}

void FakeJellyfinServer::setUserRecord(QByteArray json, int status)
{
    // The JSON body goes out with an error status too.
    m_server.on("GET", currentUserPath(), ScriptedResponse::json(std::move(json), status));
}

void FakeJellyfinServer::onJson(const QByteArray &method, const QString &path, QByteArray json, int status)
{
    m_server.on(method, path, ScriptedResponse::json(std::move(json), status));
}

void FakeJellyfinServer::onStatus(const QByteArray &method, const QString &path, int status)
{
    m_server.on(method, path, ScriptedResponse::withStatus(status));
}

QList<RecordedRequest> FakeJellyfinServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_server.requests()) {
        // Both must match exactly; the result keeps the recorded order and is empty when nothing
        // matches.
        if (request.method == method && request.path == path)
            matching << request;
    }
    return matching;
}

std::function<std::shared_ptr<HttpStreamClient>()> FakeJellyfinServer::transportFactory() const
{
    // The configuration is copied into the factory, which therefore holds no pointer to this
    // object.
    const QSslConfiguration ssl = m_server.clientSslConfiguration();
    return [ssl]() -> std::shared_ptr<HttpStreamClient> { return createPlatformClient(nullptr, ssl); };
}

QByteArray FakeJellyfinServer::userRecord(const QString &userId, const QString &name, bool isAdministrator,
                                          const QString &primaryImageTag)
{
    QJsonObject user{{QStringLiteral("Name"), name},
                     {QStringLiteral("Id"), userId},
                     {QStringLiteral("Policy"), QJsonObject{{QStringLiteral("IsAdministrator"), isAdministrator}}},
                     {QStringLiteral("Configuration"),
                      QJsonObject{{QStringLiteral("PlayDefaultAudioTrack"), true},
                                  {QStringLiteral("SubtitleMode"), QStringLiteral("Default")}}}};
    // Without an image the key is left out, not sent as an empty string.
    if (!primaryImageTag.isEmpty())
        user.insert(QStringLiteral("PrimaryImageTag"), primaryImageTag);
    return QJsonDocument(user).toJson(QJsonDocument::Compact);
}

} // namespace zorvan::test
