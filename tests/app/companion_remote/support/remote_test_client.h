#pragma once

#include "app/companion_remote/auth/remote_auth_context.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QWebSocket>

#include <optional>

namespace zorvan::test {

// A companion-remote client over a plain QWebSocket on 127.0.0.1, for tests
// of a host: it opens the socket, records everything the host sends and how
// the socket closed, answers a challenge with an auth message of a context
// (or any text), and seals and opens the frames of the session that follows.
// The waits spin the event loop with a generous limit that only stops a
// broken test from hanging.
class RemoteTestClient : public QObject
{
    Q_OBJECT

public:
    explicit RemoteTestClient(QObject *parent = nullptr);
    ~RemoteTestClient() override;

    // Opens ws://127.0.0.1:<port><path>; whether the socket connected.
    bool open(quint16 port, const QString &path = QStringLiteral("/ws"));
    // Waits for the first text message and reads it as the challenge.
    std::optional<QJsonObject> waitForChallenge();
    // The auth message for `context` answering the challenge received (keys
    // in the order the protocol gives them). `secret` replaces the context's
    // when given (a wrong secret makes a wrong tag).
    QByteArray authMessage(const RemoteAuthContext &context, const QString &deviceName = QStringLiteral("Pixel 8"),
                           const QString &platform = QStringLiteral("android"),
                           std::optional<QByteArray> secret = std::nullopt);
    // Sends authMessage(context) and waits for authSuccess (counter 0).
    bool authenticate(const RemoteAuthContext &context);
    void sendText(const QByteArray &text);
    void sendBinary(const QByteArray &data);

    // Encrypts a JSON text with the next counter of this side and sends it.
    void sendEncrypted(const QByteArray &json);
    // The frame as sendEncrypted would send it, without sending it.
    QByteArray seal(const QByteArray &json);
    // Waits for the next binary frame not read yet and opens it with the
    // next host counter; none when none came or it does not open.
    std::optional<QByteArray> readEncrypted();

    // Waits until the socket has closed.
    bool waitForClose();
    void close() { m_socket.close(); }
    void abort() { m_socket.abort(); }

    const QList<QString> &texts() const { return m_texts; }
    const QList<QByteArray> &binaries() const { return m_binaries; }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return m_closed; }
    int closeCode() const { return m_closeCode; }
    QString closeReason() const { return m_closeReason; }
    const QByteArray &sessionKey() const { return m_sessionKey; }
    const QByteArray &hostNonce() const { return m_hostNonce; }

private:
    QWebSocket m_socket;
    QList<QString> m_texts;
    QList<QByteArray> m_binaries;
    qsizetype m_binariesRead = 0;
    bool m_closed = false;
    bool m_failed = false;
    int m_closeCode = 0;
    QString m_closeReason;
    QJsonObject m_challenge;
    QByteArray m_hostNonce;
    QByteArray m_clientNonce;
    QByteArray m_sessionKey;
    quint64 m_sendCounter = 0;
    quint64 m_receiveCounter = 0;
};

// Sends `request` as it is to 127.0.0.1:<port> and gives the head of the
// answer ("HTTP/1.1 404 Not Found\r\n..."), or what came before the server
// closed the connection.
QByteArray rawHttpAnswer(quint16 port, const QByteArray &request);

} // namespace zorvan::test
