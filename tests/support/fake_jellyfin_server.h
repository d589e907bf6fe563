#pragma once

#include "tests/support/fake_http_server.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {
class HttpStreamClient;
}

namespace zorvan::test {

// A loopback Jellyfin or Emby server over FakeHttpServer (HTTP or HTTPS with
// the test CA). It answers the public system information with the dialect's
// product name and the server id, and the signed-in user's record on the
// dialect's current-user path ("/Users/Me" for Jellyfin, "/Users/<user id>"
// for Emby); everything else is scripted through server(). Every request is
// recorded with its method, decoded path, raw target, headers and body, and a
// Jellyfin server holds it against the published API (Options).
class FakeJellyfinServer
{
public:
    enum class Dialect { jellyfin, emby };

    struct Options
    {
        Dialect dialect = Dialect::jellyfin;
        FakeHttpServer::Mode mode = FakeHttpServer::Mode::http;
        QString serverId = QStringLiteral("srv-1");
        QString serverName = QStringLiteral("Den");
        QString userId = QStringLiteral("user-1");
        QString userName = QStringLiteral("alice");
        QString accessToken = QStringLiteral("tok-1");
        // 0: any free port.
        quint16 port = 0;
        // A Jellyfin server fails the test whose client sends it a request
        // the published API does not define (JellyfinApiDefinition).
        bool checkAgainstPublishedApi = true;
    };

    FakeJellyfinServer();
    explicit FakeJellyfinServer(Options options);

    FakeHttpServer &server() { return m_server; }
    const Options &options() const { return m_options; }
    bool isEmby() const { return m_options.dialect == Dialect::emby; }
    // "http://127.0.0.1:<port>" or "https://…", without a trailing slash.
    QString baseUrl() const;
    // "/Users/Me" (Jellyfin) or "/Users/<user id>" (Emby).
    QString currentUserPath() const;
    // Where the client reads one item: "/Items/<id>" (Jellyfin) or
    // "/Users/<user id>/Items/<id>" (Emby).
    QString singleItemPath(const QString &itemId) const;

    // The body of the current-user answer (a user record by default).
    void setUserRecord(QByteArray json, int status = 200);
    // The body of "/System/Info/Public".
    QByteArray publicInfo() const;
    // Stops answering the system information (the server then looks gone).
    void setPublicInfoStatus(int status);

    // Shorthands of server().on().
    void onJson(const QByteArray &method, const QString &path, QByteArray json, int status = 200);
    void onStatus(const QByteArray &method, const QString &path, int status);

    const QList<RecordedRequest> &requests() const { return m_server.requests(); }
    QList<RecordedRequest> requestsTo(const QString &path) const { return m_server.requestsTo(path); }
    // The recorded requests of one method and path.
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;

    // Makes transports that trust this server's certificate.
    std::function<std::shared_ptr<HttpStreamClient>()> transportFactory() const;

    // A user record as the servers send it.
    static QByteArray userRecord(const QString &userId, const QString &name, bool isAdministrator,
                                 const QString &primaryImageTag = {});

private:
    Options m_options;
    FakeHttpServer m_server;
    int m_publicInfoStatus = 200;
};

} // namespace zorvan::test
