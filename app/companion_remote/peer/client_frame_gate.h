#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <array>

namespace zorvan {

// Follows the frames a client sends on an upgraded WebSocket connection,
// reading only their headers, and finds the first one that is not masked
// (a client must mask every frame it sends; a server fails the connection
// on one that is not). Bytes may come in any slicing.
class ClientFrameScanner
{
public:
    enum class Verdict { sound, unmasked };

    Verdict feed(QByteArrayView bytes);
    Verdict verdict() const { return m_verdict; }

private:
    std::array<quint8, 14> m_header{};
    int m_headerSize = 0;
    quint64 m_payloadLeft = 0;
    Verdict m_verdict = Verdict::sound;
};

// Stands between a client's TCP connection and the WebSocket server, which
// reads the connection's other end (`serverSide()`, one end of a local
// socket pair) as if it were the client's socket. The request head goes
// through as given; every byte after it goes through only while the client's
// frames are masked. On the first unmasked frame the client gets a close
// frame with 1002 (protocol error), both ends close and `refused` is emitted;
// nothing of that frame reaches the server. What the server writes goes to
// the client; either side closing closes the other. Reading from the client
// pauses while the server side has more than `maxRelayBacklog` bytes it has
// not taken. UI thread only.
class ClientFrameGate : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxRelayBacklog = 1 << 20;
    static constexpr qint64 clientReadBuffer = 64 * 1024;
    static constexpr int closeLingerMs = 5'000;

    // Takes `client` (it becomes the gate's child) with its first `headBytes`
    // unread bytes, the request head, which goes to the server as `head`.
    // Null when no socket pair can be made; `client` is left as it was.
    static ClientFrameGate *open(QTcpSocket *client, qsizetype headBytes, const QByteArray &head, QObject *parent);
    ~ClientFrameGate() override;

    // The socket to hand to the WebSocket server; owned by whoever takes it.
    QTcpSocket *serverSide() const { return m_serverSide; }
    QTcpSocket *client() const { return m_client; }

Q_SIGNALS:
    void refused();

private:
    ClientFrameGate(QTcpSocket *client, QLocalSocket *relay, QTcpSocket *serverSide, QObject *parent);

    void pass();
    void answerServer();
    void refuse();
    void closeClient();

    QPointer<QTcpSocket> m_client;
    QLocalSocket *m_relay;
    QPointer<QTcpSocket> m_serverSide;
    ClientFrameScanner m_scanner;
    bool m_closing = false;
    bool m_lingering = false;
};

} // namespace zorvan
