#pragma once

#include "app/utils/async/abort_controller.h"
#include "app/utils/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace zorvan {

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HttpHeaderList headers;
    QByteArray body;
    // Aborting it ends the transfer with HttpRequestAbortedException.
    QPointer<AbortController> abort;
};

// A failure to exchange a request with a server (no answer, broken transfer).
class HttpClientException : public Error
{
public:
    explicit HttpClientException(const QString &message, QUrl uri = QUrl()) : Error(message), m_uri(std::move(uri)) {}
    ZORVAN_ERROR_KIND(HttpClientException)
    const QUrl &uri() const { return m_uri; }

private:
    QUrl m_uri;
};

// The exchange was ended by the request's abort signal.
class HttpRequestAbortedException : public HttpClientException
{
public:
    using HttpClientException::HttpClientException;
    ZORVAN_ERROR_KIND(HttpRequestAbortedException)
};

// A registration with a byte stream; cancel() stops delivery (idempotent).
class StreamSubscription
{
public:
    virtual ~StreamSubscription() = default;
    virtual void cancel() = 0;
};

// A subscription that runs an action on its first cancel().
class CallbackSubscription final : public StreamSubscription
{
public:
    explicit CallbackSubscription(std::function<void()> onCancel) : m_onCancel(std::move(onCancel)) {}
    void cancel() override
    {
        if (auto onCancel = std::exchange(m_onCancel, {}))
            onCancel();
    }

private:
    std::function<void()> m_onCancel;
};

// A single-subscription stream of body chunks. Nothing is delivered before
// listen(); after the end, an error or cancel() nothing more is delivered.
class ByteStream
{
public:
    struct Handlers
    {
        std::function<void(const QByteArray &chunk)> onData;
        std::function<void(std::exception_ptr error)> onError;
        std::function<void()> onDone;
    };
    virtual ~ByteStream() = default;
    // May be called once.
    virtual std::shared_ptr<StreamSubscription> listen(Handlers handlers) = 0;

    static std::shared_ptr<ByteStream> empty();
    static std::shared_ptr<ByteStream> fromBytes(QByteArray bytes);
};

// A body that grew past the size its reader accepts.
class ResponseTooLargeError : public Error
{
public:
    explicit ResponseTooLargeError(qint64 maxBytes)
        : Error(QStringLiteral("Response body exceeds %1 bytes").arg(maxBytes)), m_maxBytes(maxBytes)
    {}
    ZORVAN_ERROR_KIND(ResponseTooLargeError)
    qint64 maxBytes() const { return m_maxBytes; }

private:
    qint64 m_maxBytes;
};

// Reads a stream to its end. With `maxBytes`, a stream that grows past it is
// cancelled and the read fails with ResponseTooLargeError.
QCoro::Task<QByteArray> readAll(std::shared_ptr<ByteStream> stream, std::optional<qint64> maxBytes = std::nullopt);
// The most a body from a server may hold, by kind: sizes no real server's
// answer reaches. A longer body is not read past its cap (an announced longer
// one not at all) and its read fails with ResponseTooLargeError.
inline constexpr qint64 kMaxAnswerBytes = 128LL * 1024 * 1024; // an API answer (JSON, XML, text)
inline constexpr qint64 kMaxImageBytes = 64LL * 1024 * 1024; // one artwork file
inline constexpr qint64 kMaxLyricsBytes = 8LL * 1024 * 1024; // one track's lyrics
// Reads a stream to its end and forgets the bytes; errors are ignored.
void drainInBackground(std::shared_ptr<ByteStream> stream);

struct StreamedResponse
{
    int statusCode = 0;
    std::optional<qint64> contentLength;
    HttpRequest request;
    HttpHeaderList headers;
    bool isRedirect = false;
    bool persistentConnection = true;
    QString reasonPhrase;
    std::shared_ptr<ByteStream> body;

    // The first header of that name (case-insensitive), or a null QByteArray.
    QByteArray header(QByteArrayView name) const;
};

// The body of `response` up to `maxBytes`: an announced Content-Length above
// it fails at once, unread, and a body growing past it stops being read; both
// with ResponseTooLargeError. Dropping the response ends the transfer.
QCoro::Task<QByteArray> readBody(StreamedResponse response, qint64 maxBytes);

// Sends a request and answers once the response head has arrived; the body
// follows as a stream. Any status is an answer; only a failed exchange throws
// HttpClientException.
class HttpStreamClient
{
public:
    virtual ~HttpStreamClient() = default;
    virtual QCoro::Task<StreamedResponse> send(HttpRequest request) = 0;
    // Aborts what is in flight; later sends fail.
    virtual void close() = 0;
    // Waits at most `drainTimeoutMs` for the requests in flight to finish, then closes.
    virtual QCoro::Task<void> closeGracefully(qint64 drainTimeoutMs);
};

inline constexpr int kMaxRedirects = 5;

// Whether a client keeps the cookies servers set and sends them back.
enum class HttpCookies { keep, none };

// The client over Qt's network stack, sharing one connection pool. TLS
// certificates are always verified. Redirects are followed here, at most
// kMaxRedirects (one more fails the exchange): a redirect to another origin
// (scheme, host, port) carries only the plain content-negotiation headers, so
// credentials never leave their server, and one from https to http is refused.
class QtHttpStreamClient final : public HttpStreamClient
{
public:
    // `transferTimeoutMs`: a request fails when no data moves for this long.
    // `ssl`: the TLS configuration requests use (its trusted certificates),
    // Qt's default when none is given; peers are verified either way.
    // `cookies`: none keeps no cookies at all, for a caller that sends its own
    // Cookie header and must not have a server's Set-Cookie sent back for it.
    explicit QtHttpStreamClient(qint64 transferTimeoutMs = 120'000, std::optional<QSslConfiguration> ssl = {},
                                HttpCookies cookies = HttpCookies::keep);
    ~QtHttpStreamClient() override;

    QCoro::Task<StreamedResponse> send(HttpRequest request) override;
    void close() override;
    QCoro::Task<void> closeGracefully(qint64 drainTimeoutMs) override;
    int requestsInFlight() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace zorvan
