/*
 * Plays the client side of a remote session against a host under test. Signal handlers only fill
 * lists and set flags; the waiting methods spin the event loop until these show what they need.
 * authMessage() has to come before encrypted frames, because it fixes the session key and the
 * counters that seal() and readEncrypted() use. The closed and failed flags are never cleared, so
 * each connection needs its own client.
 */
#include "tests/app/companion_remote/support/remote_test_client.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "tests/support/event_loop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

namespace zorvan::test {

RemoteTestClient::RemoteTestClient(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { m_texts.append(text); });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &data) { m_binaries.append(data); });
    // `error` is both a getter and a signal, so the overload is named. The flag lets open() return
    // on a connection error without waiting out the limit.
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { m_failed = true; });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        m_closed = true;
        m_closeCode = m_socket.closeCode();
        m_closeReason = m_socket.closeReason();
    });
}

RemoteTestClient::~RemoteTestClient()
{
    // abort() can emit disconnected; cutting the connections first keeps the handlers from running
    // on a client being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

bool RemoteTestClient::open(quint16 port, const QString &path)
{
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
    return spinUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_closed || m_failed; })
            && m_socket.state() == QAbstractSocket::ConnectedState;
}

std::optional<QJsonObject> RemoteTestClient::waitForChallenge()
{
    // A text that came before the socket closed still counts. Later calls read the same first text
    // again.
    if (!spinUntil([this] { return !m_texts.isEmpty() || m_closed; }) || m_texts.isEmpty())
        return std::nullopt;
    const QJsonObject challenge = QJsonDocument::fromJson(m_texts.first().toUtf8()).object();
    m_hostNonce = QByteArray::fromBase64(challenge.value(QStringLiteral("nonce")).toString().toLatin1());
    m_challenge = challenge;
    return challenge;
}

QByteArray RemoteTestClient::authMessage(const RemoteAuthContext &context, const QString &deviceName,
                                         const QString &platform, std::optional<QByteArray> secret)
{
    if (m_hostNonce.isEmpty())
        waitForChallenge();
    m_clientNonce = RemoteAuthService::generateNonce();
    // The top-level id is the fallback; a listed entry with this context's id replaces it.
    QString hostClientId = m_challenge.value(QStringLiteral("hostClientId")).toString();
    const QJsonArray listed = m_challenge.value(QStringLiteral("authContexts")).toArray();
    for (const QJsonValue &entry : listed) {
        if (entry.toObject().value(QStringLiteral("id")).toString() == context.authContextId)
            hostClientId = entry.toObject().value(QStringLiteral("hostClientId")).toString();
    }
    const QString tag = RemoteAuthService::computeAuthTag(context.clientIdentifier, m_clientNonce, deviceName,
                                                          secret.value_or(context.secret), hostClientId, m_hostNonce,
                                                          platform, context.userUuid);
    // Uses the context's own secret even when `secret` was given, so a replacement alters the tag
    // alone. The new key starts both counters at 0.
    m_sessionKey = RemoteAuthService::deriveSessionEncKey(context.secret, m_hostNonce, m_clientNonce);
    m_sendCounter = 0;
    m_receiveCounter = 0;
    // Written by hand: QJsonObject would sort the keys.
    const auto quoted = [](const QString &text) {
        // Borrows JSON escaping from a one-element array, then strips the brackets: ["Pixel 8"]
        // becomes "Pixel 8", quotes kept.
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    return "{\"type\":\"auth\",\"authContextId\":" + quoted(context.authContextId) + ",\"clientNonce\":"
            + quoted(QString::fromLatin1(m_clientNonce.toBase64())) + ",\"userUUID\":" + quoted(context.userUuid)
            + ",\"clientIdentifier\":" + quoted(context.clientIdentifier) + ",\"deviceName\":" + quoted(deviceName)
            + ",\"platform\":" + quoted(platform) + ",\"authTag\":" + quoted(tag) + "}";
}

bool RemoteTestClient::authenticate(const RemoteAuthContext &context)
{
    sendText(authMessage(context));
    const std::optional<QByteArray> success = readEncrypted();
    return success
            && QJsonDocument::fromJson(*success).object().value(QStringLiteral("type"))
            == QStringLiteral("authSuccess");
}

void RemoteTestClient::sendText(const QByteArray &text)
{
    m_socket.sendTextMessage(QString::fromUtf8(text));
}

void RemoteTestClient::sendBinary(const QByteArray &data)
{
    m_socket.sendBinaryMessage(data);
}

// Each call uses up a counter, whether or not the frame is sent: after one seal() in a fresh
// session, sendEncrypted() uses counter 1. The final false marks the client's direction;
// readEncrypted() passes true for the host's.
QByteArray RemoteTestClient::seal(const QByteArray &json)
{
    return RemoteAuthService::encrypt(m_sessionKey, json, m_sendCounter++, false);
}

void RemoteTestClient::sendEncrypted(const QByteArray &json)
{
    sendBinary(seal(json));
}

std::optional<QByteArray> RemoteTestClient::readEncrypted()
{
    if (!spinUntil([this] { return m_binaries.size() > m_binariesRead || m_closed; })
        || m_binaries.size() <= m_binariesRead)
        return std::nullopt;
    const QByteArray frame = m_binaries.at(m_binariesRead++);
    try {
        // The counter moves on even when decryption throws, as the frame index did, so the two
        // stay in step and one bad frame does not spoil the next.
        return RemoteAuthService::decrypt(frame, m_sessionKey, m_receiveCounter++, true);
    } catch (...) {
        return std::nullopt;
    }
}

bool RemoteTestClient::waitForClose()
{
    return spinUntil([this] { return m_closed; });
}

QByteArray rawHttpAnswer(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!spinUntil([&socket] {
            return socket.state() == QAbstractSocket::ConnectedState
                    || socket.state() == QAbstractSocket::UnconnectedState;
        })
        || socket.state() != QAbstractSocket::ConnectedState)
        return {};
    socket.write(request);
    QByteArray answer;
    // The condition also gathers the data, so a blank line split over two reads is still found.
    // The start of a body may follow the head.
    spinUntil([&] {
        answer += socket.readAll();
        return answer.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    });
    answer += socket.readAll();
    return answer;
}

} // namespace zorvan::test
