/*
 * Wraps a QWebSocket as a relay channel by turning its signals into two promises and the channel's
 * own signals. One promise settles when the socket opens or fails to, the other when it is shut;
 * waitOpen() and close() await them. The stream ends at the socket's disconnect or a local
 * close(), whichever comes first, and after that no text or error is passed on.
 */
#include "app/watch_together/services/relay_channel.h"

#include "app/utils/async/shared_future.h"

#include <QPointer>
#include <QTimer>
#include <QWebSocket>

namespace zorvan {

namespace {

// The largest frame the relay may send; sync messages are a few hundred bytes.
constexpr qint64 kMaxIncomingFrameBytes = 1 << 20;
// How long a close waits for the relay's close frame before dropping the socket.
constexpr int kCloseHandshakeMs = 5000;

class WebSocketRelayChannel final : public IRelayChannel
{
public:
    explicit WebSocketRelayChannel(QUrl uri) : m_uri(std::move(uri))
    {
        // The message limit is needed beside the frame limit, as a message may be split over many
        // frames.
        m_socket.setMaxAllowedIncomingMessageSize(quint64(kMaxIncomingFrameBytes));
        m_socket.setMaxAllowedIncomingFrameSize(quint64(kMaxIncomingFrameBytes));
        connect(&m_socket, &QWebSocket::connected, this, [this] { m_opened.setValue(); });
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            if (!m_ended)
                Q_EMIT textReceived(text.toUtf8());
        });
        connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) {
                    const QString error = m_socket.errorString();
                    // True here means the opening was still pending: the failure then reaches the
                    // caller of waitOpen() and is not emitted as well.
                    if (m_opened.setException(std::make_exception_ptr(RelayChannelError(error))))
                        return;
                    if (!m_ended)
                        Q_EMIT errorOccurred(error);
                });
        connect(&m_socket, &QWebSocket::disconnected, this, [this] {
            // Releases a waitOpen() whose socket closed before it opened.
            m_opened.setException(std::make_exception_ptr(RelayChannelError(QStringLiteral("WebSocket closed"))));
            m_shut.setValue();
            endStream();
        });
    }

    ~WebSocketRelayChannel() override
    {
        // Disconnected first, so that abort() cannot run the handlers above on an object being
        // destroyed. The promises are then settled by hand, or tasks awaiting them would hang.
        m_socket.disconnect(this);
        m_socket.abort();
        m_opened.setException(std::make_exception_ptr(RelayChannelError(QStringLiteral("WebSocket closed"))));
        m_shut.setValue();
    }

    QCoro::Task<void> waitOpen() override
    {
        // The socket is opened by the first call only; later calls wait for the same result.
        if (!m_started) {
            m_started = true;
            m_socket.open(m_uri);
        }
        co_await m_opened.future();
    }

    void sendText(const QByteArray &utf8) override
    {
        if (m_ended || m_socket.state() != QAbstractSocket::ConnectedState)
            throw RelayChannelError(QStringLiteral("WebSocket is not open"));
        m_socket.sendTextMessage(QString::fromUtf8(utf8));
    }

    QCoro::Task<void> close() override
    {
        // Kept in the coroutine's frame, so the last wait reads no member after closed() has run
        // its handlers.
        const SharedFuture<void> shut = m_shut.future();
        if (m_closing) {
            co_await shut;
            co_return;
        }
        m_closing = true;
        // An unconnected socket will report no disconnect, so the promise is settled here.
        if (m_socket.state() == QAbstractSocket::UnconnectedState) {
            m_shut.setValue();
        } else {
            m_socket.close();
            QPointer<QWebSocket> socket(&m_socket);
            QTimer::singleShot(kCloseHandshakeMs, this, [socket] {
                if (socket)
                    socket->abort();
            });
        }
        // Announces the end without waiting for the handshake; the later disconnect finds
        // `m_ended` set and stays silent.
        endStream();
        co_await shut;
    }

private:
    void endStream()
    {
        if (m_ended)
            return;
        m_ended = true;
        Q_EMIT closed();
    }

    QUrl m_uri;
    QWebSocket m_socket;
    Promise<void> m_opened;
    Promise<void> m_shut;
    bool m_started = false;
    bool m_ended = false;
    bool m_closing = false;
};

} // namespace

RelayChannelFactory webSocketRelayChannels()
{
    return [](const QUrl &uri) -> std::unique_ptr<IRelayChannel> {
        return std::make_unique<WebSocketRelayChannel>(uri);
    };
}

} // namespace zorvan
