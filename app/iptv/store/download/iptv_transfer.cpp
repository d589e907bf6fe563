#include "app/iptv/store/download/iptv_transfer.h"

#include "app/iptv/core/refresh/iptv_errors.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <limits>

namespace zorvan::detail {

namespace {

constexpr qint64 kTransferChunkBytes = 256 * 1024;
// What an error answer's body may still send before its connection is dropped.
constexpr qint64 kDrainedBytesMax = 1024 * 1024;

int timerInterval(qint64 ms)
{
    return int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

// The network problem behind a failed reply, from Qt's error code alone (its
// text holds the address).
IptvNetworkProblem transferProblem(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return IptvNetworkProblem::unknownHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return IptvNetworkProblem::timeout;
    default:
        return IptvNetworkProblem::other;
    }
}

// Hands an outcome to the waiting coroutine in a later turn of this thread's
// loop, so that it never resumes inside a signal of the reply or a timer.
void settleIptvTransferLater(Promise<void> promise, std::exception_ptr error)
{
    QTimer::singleShot(0, [promise, error]() mutable {
        if (error)
            promise.setException(error);
        else
            promise.setValue();
    });
}

} // namespace

IptvTransfer::IptvTransfer(QNetworkReply *reply, const DownloaderLimits &limits, std::optional<CancelToken> cancel,
                           qint64 totalTimeoutMs)
    : m_reply(reply), m_cancel(std::move(cancel))
{
    for (QTimer *timer : {&m_connectTimer, &m_headersTimer, &m_idleTimer, &m_totalTimer})
        timer->setSingleShot(true);
    m_connectTimer.setInterval(timerInterval(limits.connectTimeoutMs));
    m_headersTimer.setInterval(timerInterval(limits.headersTimeoutMs));
    m_idleTimer.setInterval(timerInterval(limits.bodyIdleTimeoutMs));
    m_totalTimer.setInterval(timerInterval(totalTimeoutMs));
    const auto timedOut = [this] { fail(std::make_exception_ptr(IptvNetworkError(IptvNetworkProblem::timeout))); };
    for (QTimer *timer : {&m_connectTimer, &m_headersTimer, &m_idleTimer})
        QObject::connect(timer, &QTimer::timeout, timer, timedOut);
    QObject::connect(&m_totalTimer, &QTimer::timeout, &m_totalTimer,
                     [this, totalTimeoutMs] { fail(std::make_exception_ptr(IptvTimeLimit(totalTimeoutMs))); });

    m_connections = {
            QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { onRequestSent(); }),
            QObject::connect(reply, &QNetworkReply::redirected, reply, [this] { onRedirected(); }),
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { onHeaders(); }),
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { onReadyRead(); }),
            QObject::connect(reply, &QNetworkReply::finished, reply, [this] { onFinished(); }),
    };
    if (m_cancel)
        m_cancelRegistration =
                m_cancel->onCancelled([this] { fail(std::make_exception_ptr(RefreshCancelledException())); });
    m_connectTimer.start();
    if (totalTimeoutMs > 0)
        m_totalTimer.start();
}

IptvTransfer::~IptvTransfer()
{
    m_cancelRegistration.reset();
    stopTimers();
    release(true);
}

SharedFuture<void> IptvTransfer::receive(Sink sink)
{
    if (!m_ended) {
        m_sink = std::move(sink);
        // What came before the sink was given is in the reply's buffer still.
        QTimer::singleShot(0, &m_context, [this] {
            pump();
            if (m_replyFinished)
                onFinished();
        });
    }
    return m_body.future();
}

void IptvTransfer::fail(std::exception_ptr error)
{
    if (m_ended)
        return;
    m_ended = true;
    m_sink = {};
    m_cancelRegistration.reset();
    stopTimers();
    release(true);
    if (!m_headers.isCompleted())
        settleIptvTransferLater(m_headers, error);
    settleIptvTransferLater(m_body, error);
}

void IptvTransfer::succeed()
{
    if (m_ended)
        return;
    m_ended = true;
    m_sink = {};
    m_cancelRegistration.reset();
    stopTimers();
    release(true);
    settleIptvTransferLater(m_body, nullptr);
}

void IptvTransfer::drainInBackground()
{
    if (m_ended)
        return;
    QNetworkReply *reply = m_reply.data();
    m_ended = true;
    m_sink = {};
    m_cancelRegistration.reset();
    stopTimers();
    release(false);
    if (!reply)
        return;
    if (reply->isFinished()) {
        reply->deleteLater();
        return;
    }
    // The drain keeps to the body's idle limit and a small size, then drops
    // the connection; the reply (and its timer) go once it has finished.
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(m_idleTimer.interval());
    QObject::connect(idle, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, idle] {
        reply->readAll();
        idle->start();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kDrainedBytesMax)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    reply->readAll();
    idle->start();
}

void IptvTransfer::onRequestSent()
{
    m_connectTimer.stop();
    if (!m_headersIn)
        m_headersTimer.start();
}

void IptvTransfer::onRedirected()
{
    // The next request may need a connection of its own.
    m_headersTimer.stop();
    m_connectTimer.start();
}

void IptvTransfer::onHeaders()
{
    if (m_headersIn || m_ended || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    // The network stack follows a redirect on its own (it tells us by the
    // headers of the answer that moved); the answer it ends with is the one
    // that counts. A redirect it refuses finishes the reply with its 3xx.
    const bool redirect = status.toInt() / 100 == 3 && m_reply->hasRawHeader("Location") && !m_reply->isFinished();
    if (redirect)
        return;
    m_headersIn = true;
    m_status = status.toInt();
    m_connectTimer.stop();
    m_headersTimer.stop();
    m_idleTimer.start();
    settleIptvTransferLater(m_headers, nullptr);
}

void IptvTransfer::onReadyRead()
{
    if (m_ended)
        return;
    onHeaders();
    if (!m_headersIn)
        return;
    m_idleTimer.start();
    pump();
}

void IptvTransfer::pump()
{
    while (!m_ended && m_sink && m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(kTransferChunkBytes);
        if (chunk.isEmpty())
            break;
        Take take = Take::more;
        try {
            // A copy: the sink may end the transfer, which drops m_sink.
            take = Sink(m_sink)(chunk);
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        if (take == Take::stop) {
            succeed();
            return;
        }
    }
}

void IptvTransfer::onFinished()
{
    if (m_ended || !m_reply)
        return;
    m_replyFinished = true;
    if (!m_headersIn)
        onHeaders();
    if (!m_headersIn) {
        fail(replyFault());
        return;
    }
    if (!m_sink) {
        m_idleTimer.stop();
        return; // receive() takes the rest and ends the body
    }
    pump();
    if (m_ended)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const int code = int(error);
    // Errors of the content and server ranges only mirror an HTTP status.
    const bool transportFault = error != QNetworkReply::NoError && (code < 200 || (code >= 300 && code < 400));
    if (transportFault)
        fail(replyFault());
    else
        succeed();
}

std::exception_ptr IptvTransfer::replyFault() const
{
    if (m_cancel && m_cancel->isCancelled())
        return std::make_exception_ptr(RefreshCancelledException());
    const QNetworkReply::NetworkError error = m_reply ? m_reply->error() : QNetworkReply::OperationCanceledError;
    return std::make_exception_ptr(IptvNetworkError(transferProblem(error)));
}

void IptvTransfer::stopTimers()
{
    m_connectTimer.stop();
    m_headersTimer.stop();
    m_idleTimer.stop();
    m_totalTimer.stop();
}

void IptvTransfer::release(bool abort)
{
    for (const QMetaObject::Connection &connection : std::exchange(m_connections, {}))
        QObject::disconnect(connection);
    QNetworkReply *reply = m_reply.data();
    m_reply.clear();
    if (!reply || !abort)
        return;
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

} // namespace zorvan::detail
