/*
 * Runs a small HTTP/1.1 server on a private thread while callers register answers from their own.
 * A request goes from accept() to read(), which buffers bytes per socket until a whole request is
 * there, then to respond(), which picks the answer and writes it or hands a disk file to stream().
 * The two answer maps are shared between threads under a mutex; the buffers are touched on the
 * server thread alone.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <mutex>

namespace zorvan::bench {

// Serves fixed answers by method and path on 127.0.0.1 from a thread of its
// own: JSON bodies, files by byte ranges ("Range: bytes=a-[b]" gets 206),
// and files on disk read in pieces as the peer takes them, so that a body of
// gigabytes costs the server a few pieces of memory.
class FileServer : public QObject
{
public:
    struct Answer
    {
        QByteArray body;
        QByteArray contentType;
        // When false, a Range header is ignored and the whole body goes out with 200.
        bool ranged = false;
        QString file; // when set, the body is this file's content (not ranged)
    };

    FileServer()
    {
        moveToThread(&m_thread);
        m_thread.start();
        // Blocking until this call has run makes the port known before the constructor returns, so
        // url() can read it without a lock. The server is created over there because a QObject
        // must live in its parent's thread.
        QMetaObject::invokeMethod(
                this,
                [this] {
                    m_server = new QTcpServer(this);
                    m_server->listen(QHostAddress::LocalHost);
                    connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
                    m_port = m_server->serverPort();
                },
                Qt::BlockingQueuedConnection);
    }
    ~FileServer() override
    {
        // Deletes the listener and its child sockets in their own thread while its event loop
        // still runs; after quit() the queued call would not run and this would wait forever.
        QMetaObject::invokeMethod(
                this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString url(const QString &path = {}) const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path; }
    void on(const QByteArray &method, const QByteArray &path, Answer answer)
    {
        const std::lock_guard lock(m_mutex);
        // The key must equal what read() builds: the path percent-decoded and without its query,
        // so "/a b" rather than "/a%20b". Registering the same key again replaces the answer.
        m_answers[method + ' ' + path] = std::move(answer);
    }
    // Answers a GET of `path` by its decoded query (called on the server's
    // thread); a fixed answer of the same path wins.
    using QueryAnswer = std::function<Answer(const QUrlQuery &query)>;
    void onQuery(const QByteArray &path, QueryAnswer answer)
    {
        const std::lock_guard lock(m_mutex);
        m_queryAnswers["GET " + path] = std::move(answer);
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(m_server);
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        }
    }
    void read(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        for (;;) {
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = pending.left(end).split('\n');
            qsizetype bodyLength = 0;
            QByteArray range;
            for (const QByteArray &raw : lines) {
                const QByteArray line = raw.trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                if (name == "content-length")
                    bodyLength = line.mid(colon + 1).trimmed().toLongLong();
                else if (name == "range")
                    range = line.mid(colon + 1).trimmed();
            }
            // Waits for the rest of the body. With the blank line at offset 60 and a
            // Content-Length of 10, 74 bytes are needed; until then nothing is removed, and the
            // head is parsed again on the next read.
            if (pending.size() < end + 4 + bodyLength)
                return;
            const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
            pending.remove(0, end + 4 + bodyLength);
            QByteArray path = request.value(1);
            QByteArray query;
            // The query is cut off before decoding, so an encoded question mark stays in the path:
            // "/a%3Fb?x=1" gives the path "/a?b" and the query "x=1".
            if (const qsizetype q = path.indexOf('?'); q >= 0) {
                query = path.mid(q + 1);
                path.truncate(q);
            }
            respond(socket, request.value(0) + ' ' + QUrl::fromPercentEncoding(path).toUtf8(), query, range);
        }
    }
    void respond(QTcpSocket *socket, const QByteArray &key, const QByteArray &query, const QByteArray &range)
    {
        Answer answer;
        bool found = false;
        QueryAnswer byQuery;
        {
            // The answer or callback is copied out under the lock and the callback runs after it
            // is released, so it may itself call on() or onQuery() without deadlock.
            const std::lock_guard lock(m_mutex);
            if (const auto it = m_answers.find(key); it != m_answers.end()) {
                answer = it->second;
                found = true;
            } else if (const auto q = m_queryAnswers.find(key); q != m_queryAnswers.end()) {
                byQuery = q->second;
            }
        }
        if (byQuery) {
            answer = byQuery(QUrlQuery(QString::fromUtf8(query)));
            found = true;
        }
        if (!found) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (!answer.file.isEmpty()) {
            stream(socket, answer);
            return;
        }
        const qsizetype size = answer.body.size();
        // Both bounds are inclusive. For a body of 1000 bytes, "bytes=200-299" sends 100 bytes,
        // "bytes=900-" keeps the last index 999, and "bytes=900-5000" is clipped to it. An empty
        // body without a range gives 0 - 1 as its end and so a length of 0.
        qsizetype from = 0;
        qsizetype to = size - 1;
        QByteArray status = "200 OK";
        if (answer.ranged && range.startsWith("bytes=")) {
            const QList<QByteArray> bounds = range.mid(6).split('-');
            from = bounds.value(0).toLongLong();
            if (!bounds.value(1).isEmpty())
                to = std::min<qsizetype>(size - 1, bounds.value(1).toLongLong());
            if (from >= size) {
                socket->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            status = "206 Partial Content";
        }
        QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: " + answer.contentType
                + "\r\nContent-Length: " + QByteArray::number(to - from + 1);
        if (answer.ranged) {
            head += "\r\nAccept-Ranges: bytes";
            if (status.startsWith("206"))
                head += "\r\nContent-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                        + QByteArray::number(size);
        }
        // One write: a head sent apart from its body waits on the peer's
        // delayed acknowledgement.
        socket->write(head + "\r\n\r\n" + answer.body.mid(from, to - from + 1));
    }

    void stream(QTcpSocket *socket, const Answer &answer)
    {
        static constexpr qint64 kPieceBytes = 256 * 1024;
        auto *file = new QFile(answer.file, socket);
        if (!file->open(QIODevice::ReadOnly)) {
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType
                      + "\r\nContent-Length: " + QByteArray::number(file->size()) + "\r\n\r\n");
        // Tops up the socket's queue while it holds less than 1 MiB (four pieces of 256 KiB). The
        // last piece may overshoot, so the loop leaves less than five pieces queued by its own
        // writes.
        const auto pump = [socket, file] {
            while (socket->bytesToWrite() < 4 * kPieceBytes && !file->atEnd())
                socket->write(file->read(kPieceBytes));
        };
        // Each drain of the queue calls for more. The file is the connection's context and the
        // socket's child, so the pumping ends when either is destroyed.
        connect(socket, &QTcpSocket::bytesWritten, file, pump);
        pump();
    }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    std::mutex m_mutex;
    std::map<QByteArray, Answer> m_answers;
    std::map<QByteArray, QueryAnswer> m_queryAnswers;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace zorvan::bench
