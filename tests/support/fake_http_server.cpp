#include "tests/support/fake_http_server.h"

#include "app/utils/clock.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace zorvan::test {

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// ---------------------------------------------------------------------------

ScriptedResponse ScriptedResponse::json(QByteArray body, int status)
{
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    r.header("Content-Type", "application/json");
    return r;
}

ScriptedResponse ScriptedResponse::text(QByteArray body, int status)
{
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    r.header("Content-Type", "text/plain; charset=utf-8");
    return r;
}

ScriptedResponse ScriptedResponse::withStatus(int status)
{
    ScriptedResponse r;
    r.status = status;
    return r;
}

ScriptedResponse ScriptedResponse::closeConnection()
{
    ScriptedResponse r;
    r.behaviour = Behaviour::closeConnection;
    return r;
}

ScriptedResponse ScriptedResponse::hang()
{
    ScriptedResponse r;
    r.behaviour = Behaviour::hang;
    return r;
}

ScriptedResponse ScriptedResponse::endless(QByteArray chunk, QByteArray contentType)
{
    ScriptedResponse r;
    r.behaviour = Behaviour::endlessBody;
    r.body = std::move(chunk);
    r.headers = {{"Content-Type", std::move(contentType)}, {"Transfer-Encoding", "chunked"}};
    return r;
}

ScriptedResponse ScriptedResponse::untilClose(QByteArray body, QByteArray contentType)
{
    ScriptedResponse r;
    r.behaviour = Behaviour::bodyUntilClose;
    r.body = std::move(body);
    r.headers = {{"Content-Type", std::move(contentType)}, {"Connection", "close"}};
    return r;
}

namespace {

// The one range "bytes=a-[b]" asks for of a body of `size` bytes; none when
// the header names no usable range (the whole body goes out). A `first` at or
// past `size` cannot be satisfied (416).
struct FakeHttpByteRange
{
    qint64 first = 0;
    qint64 last = 0;
};

std::optional<FakeHttpByteRange> fakeHttpRequestedRange(const QByteArray &header, qint64 size)
{
    const QByteArray range = header.trimmed();
    if (!range.startsWith("bytes=") || range.contains(','))
        return std::nullopt;
    const QByteArray spec = range.mid(6);
    const qsizetype dash = spec.indexOf('-');
    bool firstOk = false;
    const qint64 first = dash > 0 ? spec.left(dash).toLongLong(&firstOk) : -1;
    const QByteArray lastText = dash >= 0 ? spec.mid(dash + 1) : QByteArray();
    bool lastOk = lastText.isEmpty();
    const qint64 last = lastText.isEmpty() ? size - 1 : lastText.toLongLong(&lastOk);
    if (firstOk && lastOk && first >= size)
        return FakeHttpByteRange{first, first};
    if (!firstOk || !lastOk || first < 0 || last < first)
        return std::nullopt;
    return FakeHttpByteRange{first, std::min<qint64>(last, size - 1)};
}

QByteArray fakeHttpContentRange(const FakeHttpByteRange &range, qint64 size)
{
    return "bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last) + '/'
            + QByteArray::number(size);
}

} // namespace

ScriptedResponse ScriptedResponse::ranged(const RecordedRequest &request, const QByteArray &body,
                                          QByteArray contentType)
{
    ScriptedResponse r;
    r.header("Content-Type", std::move(contentType));
    r.header("Accept-Ranges", "bytes");
    const auto wanted = fakeHttpRequestedRange(request.header("Range"), body.size());
    if (!wanted) {
        r.body = body;
        return r;
    }
    if (wanted->first >= body.size()) {
        r.status = 416;
        r.header("Content-Range", "bytes */" + QByteArray::number(body.size()));
        return r;
    }
    r.status = 206;
    r.header("Content-Range", fakeHttpContentRange(*wanted, body.size()));
    r.body = body.mid(wanted->first, wanted->last - wanted->first + 1);
    return r;
}

namespace {

// The w-th 64-bit word of the streamed body of `seed` (splitmix64 of its index).
quint64 streamedWord(quint64 seed, quint64 w)
{
    quint64 z = seed + (w + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void fillStreamed(quint64 seed, qint64 offset, char *out, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 at = offset + done;
        const quint64 word = streamedWord(seed, quint64(at / 8));
        const int skip = int(at % 8);
        if (skip == 0 && length - done >= 8) {
            std::memcpy(out + done, &word, 8);
            done += 8;
            continue;
        }
        const int take = int(std::min<qint64>(8 - skip, length - done));
        std::memcpy(out + done, reinterpret_cast<const char *>(&word) + skip, size_t(take));
        done += take;
    }
}

} // namespace

QByteArray streamedBodyBytes(quint64 seed, qint64 offset, qint64 length)
{
    QByteArray out(length, Qt::Uninitialized);
    fillStreamed(seed, offset, out.data(), length);
    return out;
}

QByteArray streamedBodySha256(quint64 seed, qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 at = 0; at < size; at += chunk.size()) {
        const qint64 n = std::min<qint64>(chunk.size(), size - at);
        fillStreamed(seed, at, chunk.data(), n);
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return hash.result();
}

ScriptedResponse ScriptedResponse::streamed(const RecordedRequest &request, const StreamedBody &body)
{
    ScriptedResponse r;
    r.behaviour = Behaviour::streamedBody;
    r.stream = body;
    r.header("Content-Type", "application/octet-stream");
    r.header("Accept-Ranges", "bytes");
    if (!body.etag.isEmpty())
        r.header("ETag", body.etag);
    if (!body.lastModified.isEmpty())
        r.header("Last-Modified", body.lastModified);
    r.streamOffset = 0;
    r.streamLength = body.size;
    const QByteArray ifRange = request.header("If-Range").trimmed();
    const bool validatorHolds = ifRange.isNull()
            || (!body.etag.isEmpty() && ifRange == body.etag && !ifRange.startsWith("W/"))
            || (!body.lastModified.isEmpty() && ifRange == body.lastModified);
    const auto wanted = fakeHttpRequestedRange(request.header("Range"), body.size);
    if (body.ignoreRange || !validatorHolds || !wanted)
        return r;
    if (wanted->first >= body.size) {
        r.status = 416;
        r.behaviour = Behaviour::respond;
        r.header("Content-Range", "bytes */" + QByteArray::number(body.size));
        return r;
    }
    r.status = 206;
    r.header("Content-Range", fakeHttpContentRange(*wanted, body.size));
    r.streamOffset = wanted->first;
    r.streamLength = wanted->last - wanted->first + 1;
    return r;
}

ScriptedResponse &ScriptedResponse::header(QByteArray name, QByteArray value)
{
    headers.append(std::pair(std::move(name), std::move(value)));
    return *this;
}

ScriptedResponse &ScriptedResponse::stallAfter(qsizetype bytes)
{
    behaviour = Behaviour::stallBody;
    stallAfterBytes = bytes;
    return *this;
}

ScriptedResponse &ScriptedResponse::after(qint64 ms)
{
    delayMs = ms;
    return *this;
}

// ---------------------------------------------------------------------------

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool hasHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Parses one complete request at the start of `buffer`. Returns the bytes it
// took, 0 when more are needed, -1 when the request is malformed.
qsizetype parseRequest(const QByteArray &buffer, RecordedRequest &out)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return buffer.size() > 64 * 1024 ? -1 : 0;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return -1;
    out.method = requestLine[0];
    out.target = requestLine[1];
    const QUrl target = QUrl::fromEncoded(requestLine[1]);
    out.path = target.path();
    out.query = QUrlQuery(target);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return -1;
        QByteArray name = line.left(colon).trimmed();
        QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            contentLength = value.toLongLong(&ok);
            if (!ok || contentLength < 0)
                return -1;
        }
        out.headers.append(std::pair(std::move(name), std::move(value)));
    }
    const qsizetype total = headEnd + 4 + contentLength;
    if (buffer.size() < total)
        return 0;
    out.body = buffer.mid(headEnd + 4, contentLength);
    return total;
}

} // namespace

// A streamed answer under way on a connection.
struct FakeHttpStream
{
    StreamedBody body;
    qint64 position = 0;
    qint64 end = 0;
    qint64 sent = 0; // body bytes of this answer
    bool pacing = false; // the byte rate applies (past the body's pacedFrom)
    qint64 pacedSent = 0; // body bytes sent since the rate applies
    QElapsedTimer clock;
    QTimer *pacer = nullptr; // with a byte rate
};

struct FakeHttpServer::Connection
{
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false; // a response is pending; later requests wait
    bool hung = false;
    std::unique_ptr<FakeHttpStream> stream;
    bool pumpConnected = false;
};

FakeHttpServer::FakeHttpServer(Mode mode, QObject *parent, quint16 port) : QObject(parent), m_mode(mode)
{
    if (mode == Mode::https) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(TestCa::shared().serverConfiguration());
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeHttpServer::accept);
    if (!m_server->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("fake server: cannot listen on 127.0.0.1: " + m_server->errorString().toStdString());
}

FakeHttpServer::~FakeHttpServer()
{
    m_server->close();
    for (auto &c : m_connections)
        if (c->socket)
            c->socket->disconnect(this);
    m_connections.clear();
    m_server.reset(); // deletes the sockets it parents
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeHttpServer::baseUrl() const
{
    QUrl url;
    url.setScheme(m_mode == Mode::https ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    on(method, path, [response](const RecordedRequest &) { return response; });
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, Responder responder)
{
    std::erase_if(m_rules, [&](const Rule &r) { return !r.once && r.method == method && r.path == path; });
    m_rules.push_back({method, path, std::move(responder), false});
}

void FakeHttpServer::enqueue(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    m_rules.push_back({method, path, [response](const RecordedRequest &) { return response; }, true});
}

QList<RecordedRequest> FakeHttpServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

void FakeHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection *c = connection.get();
        m_connections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { readFrom(c); });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            if (c->busy || c->hung)
                ++m_closedWhileWaiting;
        });
        readFrom(c);
    }
}

void FakeHttpServer::readFrom(Connection *c)
{
    if (!c->socket)
        return;
    c->buffer += c->socket->readAll();
    while (!c->busy && !c->hung && !c->buffer.isEmpty()) {
        RecordedRequest request;
        const qsizetype used = parseRequest(c->buffer, request);
        if (used == 0)
            return;
        if (used < 0) {
            c->socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            c->socket->disconnectFromHost();
            c->buffer.clear();
            return;
        }
        c->buffer.remove(0, used);
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        const ScriptedResponse response = respond(request);
        if (response.delayMs > 0) {
            c->busy = true;
            QPointer<FakeHttpServer> self(this);
            appClock().schedule(response.delayMs, [self, c, request, response] {
                if (!self)
                    return;
                c->busy = false;
                self->act(c, request, response);
                self->readFrom(c);
            });
            return;
        }
        act(c, request, response);
    }
}

ScriptedResponse FakeHttpServer::respond(const RecordedRequest &request)
{
    auto matches = [&](const Rule &r) {
        return (r.method.isEmpty() || r.method == request.method) && r.path == request.path;
    };
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (it->once && matches(*it)) {
            Responder responder = std::move(it->responder);
            m_rules.erase(it);
            return responder(request);
        }
    }
    for (const Rule &r : m_rules)
        if (matches(r))
            return r.responder(request);
    if (m_otherwise)
        return m_otherwise(request);
    return ScriptedResponse::text("not found", 404);
}

void FakeHttpServer::act(Connection *c, const RecordedRequest &request, const ScriptedResponse &response)
{
    if (!c->socket)
        return;
    switch (response.behaviour) {
    case ScriptedResponse::Behaviour::hang:
        c->hung = true;
        return;
    case ScriptedResponse::Behaviour::closeConnection:
        c->socket->abort();
        return;
    case ScriptedResponse::Behaviour::respond:
    case ScriptedResponse::Behaviour::stallBody:
    case ScriptedResponse::Behaviour::endlessBody:
    case ScriptedResponse::Behaviour::streamedBody:
    case ScriptedResponse::Behaviour::bodyUntilClose:
        break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    const bool endless = response.behaviour == ScriptedResponse::Behaviour::endlessBody;
    const bool streamed = response.behaviour == ScriptedResponse::Behaviour::streamedBody;
    const bool untilClose = response.behaviour == ScriptedResponse::Behaviour::bodyUntilClose;
    if (streamed)
        out += "Content-Length: " + QByteArray::number(response.streamLength) + "\r\n";
    else if (!endless && !untilClose && !hasHeader(response.headers, "Content-Length"))
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "\r\n";
    if (untilClose) {
        c->hung = true; // nothing more is read on this connection
        c->socket->write(out);
        if (request.method != "HEAD")
            c->socket->write(response.body);
        c->socket->disconnectFromHost(); // after what was written has gone out
        return;
    }
    if (streamed) {
        c->socket->write(out);
        if (request.method == "HEAD")
            return;
        auto stream = std::make_unique<FakeHttpStream>();
        stream->body = response.stream;
        stream->position = response.streamOffset;
        stream->end = response.streamOffset + response.streamLength;
        stream->clock.start();
        c->busy = true; // later requests on the connection wait for the body's end
        c->stream = std::move(stream);
        if (response.stream.bytesPerSecond > 0) {
            c->stream->pacer = new QTimer(c->socket);
            c->stream->pacer->setInterval(5);
            connect(c->stream->pacer, &QTimer::timeout, this, [this, c] { pumpStream(c); });
            c->stream->pacer->start();
        } else if (!c->pumpConnected) {
            c->pumpConnected = true;
            connect(c->socket, &QTcpSocket::bytesWritten, this, [this, c] { pumpStream(c); });
        }
        pumpStream(c);
        return;
    }
    if (endless) {
        // One chunk after another whenever the socket's queue runs low, so
        // the server never holds more than a little of the body. A TLS
        // socket reports a chunk written once it is encrypted: what waits
        // encrypted counts too, and its going out asks for the next chunk.
        c->hung = true;
        const QByteArray chunk = QByteArray::number(response.body.size(), 16) + "\r\n" + response.body + "\r\n";
        QPointer<QTcpSocket> socket = c->socket;
        const qint64 bodyBytes = response.body.size();
        const auto queued = [socket] {
            const auto *tls = qobject_cast<const QSslSocket *>(socket.data());
            return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
        };
        const auto refill = [this, socket, chunk, bodyBytes, queued] {
            while (socket && socket->state() == QAbstractSocket::ConnectedState && queued() < 1 << 20) {
                socket->write(chunk);
                m_endlessBytesSent += bodyBytes;
            }
        };
        connect(c->socket, &QTcpSocket::bytesWritten, this, refill);
        if (auto *tls = qobject_cast<QSslSocket *>(c->socket.data()))
            connect(tls, &QSslSocket::encryptedBytesWritten, this, refill);
        c->socket->write(out);
        refill();
        return;
    }
    if (response.behaviour == ScriptedResponse::Behaviour::stallBody) {
        out += response.body.left(response.stallAfterBytes);
        c->hung = true;
    } else if (request.method != "HEAD") {
        out += response.body;
    }
    c->socket->write(out);
}

void FakeHttpServer::pumpStream(Connection *c)
{
    FakeHttpStream *stream = c->stream.get();
    if (!stream)
        return;
    const auto endStream = [c] {
        if (c->stream && c->stream->pacer)
            c->stream->pacer->deleteLater();
        c->stream.reset();
    };
    if (!c->socket || c->socket->state() != QAbstractSocket::ConnectedState) {
        endStream();
        return;
    }
    constexpr qint64 chunkSize = 1 << 20;
    const bool paced = stream->body.bytesPerSecond > 0;
    const bool drops = stream->body.dropAfterBytes >= 0;
    const qint64 queueLimit = paced ? chunkSize : 4 * chunkSize;
    QByteArray chunk;
    while (stream->position < stream->end && c->socket->bytesToWrite() < queueLimit) {
        qint64 n = std::min(chunkSize, stream->end - stream->position);
        if (stream->body.holdAt >= 0)
            n = std::min(n, stream->body.holdAt - stream->position);
        if (paced && stream->position < stream->body.pacedFrom) {
            n = std::min(n, stream->body.pacedFrom - stream->position);
        } else if (paced) {
            if (!stream->pacing) {
                stream->pacing = true;
                stream->clock.restart();
            }
            n = std::min(n, stream->body.bytesPerSecond * stream->clock.elapsed() / 1000 - stream->pacedSent);
        }
        if (drops)
            n = std::min(n, stream->body.dropAfterBytes - stream->sent);
        if (n <= 0)
            break;
        chunk.resize(n);
        fillStreamed(stream->body.seed, stream->position, chunk.data(), n);
        if (stream->position < stream->body.prefix.size()) {
            const qint64 from = stream->position;
            const qint64 count = std::min<qint64>(n, stream->body.prefix.size() - from);
            std::copy_n(stream->body.prefix.constData() + from, count, chunk.data());
        }
        c->socket->write(chunk);
        stream->position += n;
        stream->sent += n;
        if (stream->pacing)
            stream->pacedSent += n;
        m_streamedBytesSent += n;
    }
    if (drops && stream->sent >= stream->body.dropAfterBytes && stream->position < stream->end) {
        // What was written goes out first, then the connection closes early.
        endStream();
        c->socket->disconnectFromHost();
        return;
    }
    if (stream->position >= stream->end) {
        endStream();
        c->busy = false;
        readFrom(c);
    }
}

} // namespace zorvan::test
