#pragma once

#include "app/utils/errors.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zorvan {

// A failure the socket itself reported (handshake, transport, a send on a
// closed socket), with the socket's own text.
class RelayChannelError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(RelayChannelError)
};

// One WebSocket to the relay, carrying text frames. Made not yet open by a
// RelayChannelFactory; waitOpen() opens it. After it is open, every frame
// arrives as textReceived, a transport failure as errorOccurred, and the end of
// the stream, whoever ended it, as closed() (once). UI thread only.
class IRelayChannel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IRelayChannel() override = default;

    // Completes once the socket is open; throws RelayChannelError when it
    // cannot be opened.
    virtual QCoro::Task<void> waitOpen() = 0;
    // Sends one text frame; throws RelayChannelError when the socket is not open.
    virtual void sendText(const QByteArray &utf8) = 0;
    // Ends the stream (closed() follows) and completes once the socket is shut.
    virtual QCoro::Task<void> close() = 0;

Q_SIGNALS:
    void textReceived(const QByteArray &utf8);
    void errorOccurred(const QString &error);
    void closed();
};

// Makes a new, not yet open channel to a WebSocket address.
using RelayChannelFactory = std::function<std::unique_ptr<IRelayChannel>(const QUrl &)>;

// Channels over QWebSocket.
RelayChannelFactory webSocketRelayChannels();

} // namespace zorvan
