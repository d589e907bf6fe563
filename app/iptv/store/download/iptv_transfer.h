#pragma once

#include "app/iptv/store/download/cancel_token.h"
#include "app/iptv/store/download/downloader.h"
#include "app/utils/async/shared_future.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>

class QNetworkReply;

namespace zorvan::detail {

// One GET of the downloader, from sending it until its body ends, with the
// time limits of the request and its body. The first failure wins: it aborts
// the reply and every later event is ignored. Outcomes are handed to the
// waiting coroutine in a later turn of the loop, never from inside one of the
// reply's or a timer's signals. Owns the reply. One thread.
class IptvTransfer
{
public:
    enum class Take { more, stop };
    // Gets each body chunk; answers `stop` once it has what it needs. May
    // throw, which fails the transfer with that error.
    using Sink = std::function<Take(const QByteArray &chunk)>;

    // `totalTimeoutMs` > 0 limits the whole transfer.
    IptvTransfer(QNetworkReply *reply, const DownloaderLimits &limits, std::optional<CancelToken> cancel,
                 qint64 totalTimeoutMs);
    ~IptvTransfer();
    IptvTransfer(const IptvTransfer &) = delete;
    IptvTransfer &operator=(const IptvTransfer &) = delete;

    // Completes once the status line and headers are in; fails with the
    // transfer's fault.
    SharedFuture<void> headers() const { return m_headers.future(); }
    int status() const { return m_status; }

    // Hands the body to `sink` from now on; completes at the body's end or
    // when the sink stops, fails with the transfer's fault.
    SharedFuture<void> receive(Sink sink);

    // Fails the transfer with `error` unless it ended already.
    void fail(std::exception_ptr error);

    // Gives the reply up to be read to its end and dropped in the background
    // (a little of it at most; errors ignored), and ends the transfer.
    void drainInBackground();

private:
    void onRequestSent();
    void onRedirected();
    void onHeaders();
    void onReadyRead();
    void onFinished();
    void pump();
    void succeed();
    void stopTimers();
    // Stops listening to the reply; aborts it when unfinished.
    void release(bool abort);
    std::exception_ptr replyFault() const;

    // The context of calls posted to this transfer: they go with it.
    QObject m_context;
    QPointer<QNetworkReply> m_reply;
    std::optional<CancelToken> m_cancel;
    CancelToken::Registration m_cancelRegistration;
    QTimer m_connectTimer;
    QTimer m_headersTimer;
    QTimer m_idleTimer;
    QTimer m_totalTimer;
    QList<QMetaObject::Connection> m_connections;
    Promise<void> m_headers;
    Promise<void> m_body;
    Sink m_sink;
    int m_status = 0;
    bool m_headersIn = false;
    bool m_replyFinished = false;
    bool m_ended = false;
};

} // namespace zorvan::detail
