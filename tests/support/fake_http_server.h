#pragma once

#include "tests/support/test_ca.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace zorvan::test {

// An address on loopback where nothing listens.
inline QString refusedLoopbackUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request as the fake server received it.
struct RecordedRequest
{
    QByteArray method;
    QString path; // decoded, without the query
    QByteArray target; // the request target as sent ("/a%20b?c=d"), undecoded
    QUrlQuery query;
    HttpHeaders headers; // in the order received
    QByteArray body;

    // The first header of that name (case-insensitive), or a null QByteArray.
    QByteArray header(QByteArrayView name) const;
};

// A body of `size` deterministic bytes made from `seed`, produced as it is
// sent (any size, nothing held in memory), with what a download client meets.
struct StreamedBody
{
    quint64 seed = 1;
    qint64 size = 0;
    QByteArray etag; // sent as "ETag" when not empty
    QByteArray lastModified; // sent as "Last-Modified" when not empty
    qint64 bytesPerSecond = 0; // 0: as fast as the client reads
    qint64 dropAfterBytes = -1; // closes the connection after this many body bytes of one answer
    bool ignoreRange = false; // answers every request 200 with the whole body
    // With a byte rate: the bytes before this offset go as fast as the client
    // reads, the rate holds from here on.
    qint64 pacedFrom = 0;
    // The body stops at this offset and the connection stays open, as from a
    // server that stalls in the middle of a file (-1: never).
    qint64 holdAt = -1;
    // Sent in place of the body's first bytes (a playlist's header before a
    // trickle, say); the rest is the deterministic fill.
    QByteArray prefix;
};

// The bytes [offset, offset + length) of the streamed body of `seed`.
QByteArray streamedBodyBytes(quint64 seed, qint64 offset, qint64 length);
// The SHA-256 of the first `size` bytes of the streamed body of `seed`.
QByteArray streamedBodySha256(quint64 seed, qint64 size);

// What the server does with a matching request.
struct ScriptedResponse
{
    enum class Behaviour {
        respond, // send the status, headers and body
        // Drops the connection without answering. A client that reused a
        // keep-alive connection may send an idempotent request again.
        closeConnection,
        hang, // read the request and never answer
        // Sends the head and the first `stallAfterBytes` bytes of the body
        // (with the whole body's Content-Length), then nothing more.
        stallBody,
        // Sends the head without a length (chunked), then `body` again and
        // again as fast as the client reads, until the client goes away.
        endlessBody,
        // Sends the head, then `streamLength` bytes of `stream` from `streamOffset`.
        streamedBody,
        // Sends the head with no length and "Connection: close", then `body`,
        // and closes the connection: the body ends where the connection does,
        // as an HTTP/1.0 server sends it.
        bodyUntilClose,
    };

    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    // Waits this long on the app clock (a ManualClock in tests) before acting.
    qint64 delayMs = 0;
    Behaviour behaviour = Behaviour::respond;
    qsizetype stallAfterBytes = 0;
    StreamedBody stream;
    qint64 streamOffset = 0;
    qint64 streamLength = 0;

    static ScriptedResponse json(QByteArray body, int status = 200);
    static ScriptedResponse text(QByteArray body, int status = 200);
    static ScriptedResponse withStatus(int status);
    static ScriptedResponse closeConnection();
    static ScriptedResponse hang();
    // A body with no end: `chunk` repeated for as long as the client reads.
    static ScriptedResponse endless(QByteArray chunk, QByteArray contentType = "application/json");
    // `body` with no length, ended by closing the connection (bodyUntilClose).
    static ScriptedResponse untilClose(QByteArray body, QByteArray contentType);
    // `body` as a file a player streams: "Accept-Ranges: bytes", and a request
    // with "Range: bytes=a-b" (or "a-") answered 206 with its slice, 416 when
    // it starts past the end.
    static ScriptedResponse ranged(const RecordedRequest &request, const QByteArray &body,
                                   QByteArray contentType = "application/octet-stream");
    // `body` as a download: "Accept-Ranges: bytes", its ETag and Last-Modified;
    // "Range: bytes=a-[b]" gets 206 with that slice (416 with "bytes */<size>"
    // when it starts at or past the end) unless an "If-Range" names another
    // validator or the body ignores ranges, which get 200 and the whole body.
    static ScriptedResponse streamed(const RecordedRequest &request, const StreamedBody &body);
    // This response with only its first `bytes` body bytes sent.
    ScriptedResponse &stallAfter(qsizetype bytes);
    ScriptedResponse &header(QByteArray name, QByteArray value);
    ScriptedResponse &after(qint64 ms);
};

// A loopback HTTP/1.1 or HTTPS server on 127.0.0.1 (a random port unless one is given) for tests of
// code that talks to servers. Answers requests from a script by method and
// path, 404 when nothing matches, and records every request. Keeps connections
// alive between requests. HTTPS uses the test CA's server certificate; clients
// trust it through clientSslConfiguration(). Request bodies must carry a
// Content-Length (chunked uploads are not read).
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    enum class Mode { http, https };
    using Responder = std::function<ScriptedResponse(const RecordedRequest &)>;

    // Starts listening at once, on `port` (0: any free one); throws
    // std::runtime_error when it cannot.
    explicit FakeHttpServer(Mode mode = Mode::http, QObject *parent = nullptr, quint16 port = 0);
    ~FakeHttpServer() override;

    Mode mode() const { return m_mode; }
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://...".
    QUrl baseUrl() const;
    // The base URL with `pathAndQuery` ("/a/b?c=d") appended.
    QUrl url(const QString &pathAndQuery) const;

    // Answers every request for `method` and `path` (an empty method matches
    // any). A later rule for the same method and path replaces an earlier one.
    void on(const QByteArray &method, const QString &path, ScriptedResponse response);
    void on(const QByteArray &method, const QString &path, Responder responder);
    // Answers only the next matching request, ahead of the on() rules; several
    // are used in the order given.
    void enqueue(const QByteArray &method, const QString &path, ScriptedResponse response);
    // Answers what no rule matches (404 "not found" without one).
    void otherwise(Responder responder) { m_otherwise = std::move(responder); }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // Connections the client closed while a request on them was unanswered.
    int closedWhileWaiting() const { return m_closedWhileWaiting; }
    // The body bytes endless answers have sent so far.
    qint64 endlessBytesSent() const { return m_endlessBytesSent; }
    // The body bytes streamed answers have handed to their sockets so far.
    qint64 streamedBytesSent() const { return m_streamedBytesSent; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // A client SSL configuration that trusts this server (and nothing else).
    QSslConfiguration clientSslConfiguration() const { return TestCa::shared().clientConfiguration(); }

Q_SIGNALS:
    void requestReceived(const zorvan::test::RecordedRequest &request);

private:
    struct Rule
    {
        QByteArray method;
        QString path;
        Responder responder;
        bool once = false;
    };
    struct Connection;

    void accept();
    void readFrom(Connection *connection);
    ScriptedResponse respond(const RecordedRequest &request);
    void act(Connection *connection, const RecordedRequest &request, const ScriptedResponse &response);
    void pumpStream(Connection *connection);

    Mode m_mode;
    std::unique_ptr<QTcpServer> m_server;
    std::vector<Rule> m_rules;
    Responder m_otherwise;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QList<RecordedRequest> m_requests;
    int m_closedWhileWaiting = 0;
    qint64 m_endlessBytesSent = 0;
    qint64 m_streamedBytesSent = 0;
};

} // namespace zorvan::test
