/*
 * Checks a client's WebSocket frames for masking while relaying them to the server over a local
 * socket pair. open() builds the pair, moves the request head across and starts the relay; from
 * then on pass() carries client bytes through the scanner to the server and answerServer() carries
 * replies back. m_closing stops both directions, and closeClient() lets queued bytes leave before
 * the gate deletes itself.
 */
#include "app/companion_remote/peer/client_frame_gate.h"

#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace zorvan {

namespace {

constexpr quint8 maskBit = 0x80;
constexpr quint8 lengthBits = 0x7f;
constexpr int maskKeyBytes = 4;

// The length of a frame header whose second byte is `second`.
int headerLength(quint8 second)
{
    // 0x85 (masked, 5 bytes) gives 2 + 4 = 6, 0xfe gives 2 + 2 + 4 = 8, and 0xff gives 2 + 8 + 4 =
    // 14, the size of m_header.
    const quint8 length = second & lengthBits;
    const int extended = length == 126 ? 2 : length == 127 ? 8 : 0;
    return 2 + extended + ((second & maskBit) ? maskKeyBytes : 0);
}

} // namespace

ClientFrameScanner::Verdict ClientFrameScanner::feed(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (m_verdict == Verdict::sound && at < bytes.size()) {
        if (m_payloadLeft > 0) {
            // Payload is counted, not read: with 5 bytes left and 3 in this slice, 2 carry over to
            // the next call.
            const quint64 skipped = std::min<quint64>(m_payloadLeft, quint64(bytes.size() - at));
            m_payloadLeft -= skipped;
            at += qsizetype(skipped);
            continue;
        }
        m_header[m_headerSize++] = quint8(bytes[at++]);
        if (m_headerSize < 2)
            continue;
        if (!(m_header[1] & maskBit)) {
            m_verdict = Verdict::unmasked;
            break;
        }
        if (m_headerSize < headerLength(m_header[1]))
            continue;
        const quint8 length = m_header[1] & lengthBits;
        quint64 payload = length;
        if (length >= 126) {
            payload = 0;
            // The extended length is big-endian: 0x01 0x00 gives 256.
            for (int i = 2; i < (length == 126 ? 4 : 10); ++i)
                payload = (payload << 8) | m_header[i];
        }
        m_payloadLeft = payload;
        m_headerSize = 0;
    }
    return m_verdict;
}

ClientFrameGate *ClientFrameGate::open(QTcpSocket *client, qsizetype headBytes, const QByteArray &head, QObject *parent)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    auto relay = new QLocalSocket;
    auto serverSide = new QTcpSocket;
    if (!relay->setSocketDescriptor(ends[0]) || !serverSide->setSocketDescriptor(ends[1])) {
        // A socket that took its descriptor closes it on deletion, so only an end not taken is
        // closed here.
        if (relay->state() == QLocalSocket::UnconnectedState)
            ::close(ends[0]);
        if (serverSide->state() == QAbstractSocket::UnconnectedState)
            ::close(ends[1]);
        delete relay;
        delete serverSide;
        return nullptr;
    }
    auto gate = new ClientFrameGate(client, relay, serverSide, parent);
    client->skip(headBytes);
    relay->write(head);
    // Bytes that came along with the head may raise no further readyRead, so they are passed on
    // now.
    gate->pass();
    return gate;
}

ClientFrameGate::ClientFrameGate(QTcpSocket *client, QLocalSocket *relay, QTcpSocket *serverSide, QObject *parent)
    : QObject(parent), m_client(client), m_relay(relay), m_serverSide(serverSide)
{
    client->setParent(this);
    relay->setParent(this);
    // With the bound, unread bytes stay in the system's buffers and slow the client down through
    // TCP.
    client->setReadBufferSize(clientReadBuffer);
    connect(client, &QTcpSocket::readyRead, this, [this] { pass(); });
    connect(relay, &QLocalSocket::bytesWritten, this, [this] { pass(); });
    connect(relay, &QLocalSocket::readyRead, this, &ClientFrameGate::answerServer);
    connect(client, &QTcpSocket::disconnected, this, [this] {
        m_closing = true;
        m_relay->abort();
        deleteLater();
    });
    connect(relay, &QLocalSocket::disconnected, this, [this] {
        // The server's last bytes go to the client before it is closed.
        answerServer();
        closeClient();
    });
}

ClientFrameGate::~ClientFrameGate()
{
    // The children die later, in the QObject destructor; their signals must not reach a gate
    // already torn down.
    if (m_client)
        m_client->disconnect(this);
    m_relay->disconnect(this);
}

void ClientFrameGate::pass()
{
    if (m_closing || !m_client)
        return;
    while (m_relay->bytesToWrite() < maxRelayBacklog && m_client->bytesAvailable() > 0) {
        const QByteArray bytes = m_client->read(clientReadBuffer);
        if (m_scanner.feed(bytes) == ClientFrameScanner::Verdict::unmasked) {
            refuse();
            return;
        }
        m_relay->write(bytes);
    }
}

void ClientFrameGate::answerServer()
{
    if (m_closing || !m_client)
        return;
    m_client->write(m_relay->readAll());
}

void ClientFrameGate::refuse()
{
    // Set before the abort, whose disconnected signal would otherwise send server bytes after the
    // close frame.
    m_closing = true;
    // Close, 2 bytes: 1002, protocol error.
    m_client->write(QByteArray::fromRawData("\x88\x02\x03\xea", 4));
    m_relay->abort();
    closeClient();
    Q_EMIT refused();
}

void ClientFrameGate::closeClient()
{
    m_closing = true;
    if (m_lingering || !m_client)
        return;
    m_lingering = true;
    // No disconnected signal will come from a socket already closed, so the gate deletes itself
    // here.
    if (m_client->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    m_client->disconnectFromHost();
    // A client that does not take what is left is cut off.
    QTimer::singleShot(closeLingerMs, this, [this] {
        if (m_client)
            m_client->abort();
        deleteLater();
    });
}

} // namespace zorvan
