#pragma once

#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace zorvan::test {

// The query of a recorded request as sent: the bytes after "?" (empty without one).
QByteArray rawQuery(const RecordedRequest &request);
// Those bytes split at "&", still encoded, in the order sent.
QList<QByteArray> rawQueryPairs(const RecordedRequest &request);

// How a paged answer of FakePlexServer::servePages behaves.
struct FakePageOptions
{
    // Reads X-Plex-Container-Start; false answers every request from the first entry.
    bool honourStart = true;
    // Sends "X-Plex-Container-Total-Size" and the container's `totalSize`.
    bool sendTotals = true;
    // Members added to every page's container (librarySectionID, ...).
    Json containerMembers = Json::object();
};

// A Plex Media Server on 127.0.0.1 for client tests, over FakeHttpServer: it
// answers scripted JSON per path (404 for what is not scripted) and records
// every request with its method, path, raw query bytes in order and headers.
// Out of the box it knows its identity: "/identity" and "/" answer with its
// machine identifier. stop() closes it, so later requests are refused.
class FakePlexServer
{
public:
    explicit FakePlexServer(QString machineIdentifier = QStringLiteral("plex-server-1"),
                            FakeHttpServer::Mode mode = FakeHttpServer::Mode::http);
    ~FakePlexServer();

    const QString &machineIdentifier() const { return m_machineIdentifier; }
    // "http://127.0.0.1:<port>"; stays the same after stop().
    QString baseUrl() const { return m_baseUrl; }
    FakeHttpServer &http() { return *m_http; }

    // Answers GET `path` with {"MediaContainer": container}.
    void container(const QString &path, Json container, int status = 200);
    // Answers `method` `path` with a JSON body.
    void json(const QByteArray &method, const QString &path, const Json &body, int status = 200);
    void on(const QByteArray &method, const QString &path, ScriptedResponse response);
    void on(const QByteArray &method, const QString &path, FakeHttpServer::Responder responder);
    // Answers GET `path` page by page from `entries` by the request's
    // X-Plex-Container-Start and X-Plex-Container-Size.
    void servePages(const QString &path, Json entries, FakePageOptions options = {});
    // The root "/" container: the machine identifier and the given members.
    void root(Json members);

    const QList<RecordedRequest> &requests() const;
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests();

    // Closes the listening socket and every connection.
    void stop();
    bool stopped() const { return !m_http; }

    // {"MediaContainer": container} as bytes.
    static QByteArray envelope(const Json &container);

private:
    QString m_machineIdentifier;
    std::unique_ptr<FakeHttpServer> m_http;
    QString m_baseUrl;
    QList<RecordedRequest> m_keptRequests; // what was recorded before stop()
};

} // namespace zorvan::test
