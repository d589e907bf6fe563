/*
 * Runs a one-answer HTTP server on the thread that creates it, so that thread's event loop must
 * turn for connections to be taken and answered. Bytes are gathered per socket and each finished
 * request head yields one copy of the fixed body, whatever its method or path.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace zorvan::bench {

// Answers every request on 127.0.0.1 with a small JSON body, or accepts and
// never answers.
class LoopbackServer
{
public:
    explicit LoopbackServer(bool answers, QByteArray body = QByteArrayLiteral("{}"))
        : m_answers(answers), m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray &pending = m_pending[socket];
                    pending += socket->readAll();
                    // Two heads arriving in one read get two answers, and half a head waits for
                    // its rest. When not answering, the bytes are still read and kept and the
                    // connection stays open.
                    while (m_answers && pending.contains("\r\n\r\n")) {
                        pending.remove(0, pending.indexOf("\r\n\r\n") + 4);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    }
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString &path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
    }

private:
    QTcpServer m_server;
    bool m_answers;
    QByteArray m_body;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// A loopback port nobody listens on.
inline quint16 refusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // Must be read before close(), since serverPort() gives 0 once the server no longer listens.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace zorvan::bench
