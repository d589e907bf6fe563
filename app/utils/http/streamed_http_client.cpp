/*
 * Sends HTTP requests through a QNetworkAccessManager and answers as soon as the response head is
 * there, leaving the body as a stream that owns its reply. send() runs one loop pass per redirect
 * hop, waits for the head and wraps the reply in a ReplyByteStream, from which readAll() or
 * another listener takes the chunks. The shared Private state tracks the replies in flight, so
 * that close() can abort them and closeGracefully() can wait for them. Nothing here locks, so a
 * client and its streams belong on one thread.
 */
#include "app/utils/http/streamed_http_client.h"

#include "app/utils/async/named_timeout.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>

#include <vector>

namespace zorvan {

namespace {

// A stream of bytes already in memory, delivered in a later turn of the loop.
class BytesStream final : public ByteStream, public std::enable_shared_from_this<BytesStream>
{
public:
    explicit BytesStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    std::shared_ptr<StreamSubscription> listen(Handlers handlers) override
    {
        // Shared with the subscription: a cancel() before the next turn suppresses everything, and
        // one made inside onData still suppresses onDone.
        auto cancelled = std::make_shared<bool>(false);
        runInNextTurn([self = shared_from_this(), handlers = std::move(handlers), cancelled] {
            if (*cancelled)
                return;
            if (!self->m_bytes.isEmpty() && handlers.onData)
                handlers.onData(self->m_bytes);
            if (!*cancelled && handlers.onDone)
                handlers.onDone();
        });
        return std::make_shared<CallbackSubscription>([cancelled] { *cancelled = true; });
    }

private:
    QByteArray m_bytes;
};

constexpr qint64 kReplyReadAheadBytes = 4LL * 1024 * 1024;

// Makes the network thread read no further ahead of the body's reader than
// kReplyReadAheadBytes, so that a reader stopping at its cap stops the
// transfer there. Qt passes the size on only to a transfer that has started
// and drops it otherwise; a request sent with a body (even an empty one given
// as bytes) starts from a call Qt queues, so the size is set again by a call
// queued behind it. A dropped size leaves the reply taking in an endless body
// as fast as the socket gives it.
void limitReadAhead(QNetworkReply *reply)
{
    reply->setReadBufferSize(kReplyReadAheadBytes);
    // The reply is the context object, so the queued call is dropped if the reply is destroyed
    // first.
    QMetaObject::invokeMethod(
            reply, [reply] { reply->setReadBufferSize(kReplyReadAheadBytes); }, Qt::QueuedConnection);
}

// Tells a broken transfer from an answer with an error status, whose body is still delivered. A
// 404 sets ContentNotFoundError (203) and is no transport error; a refused connection sets
// ConnectionRefusedError (1) and is one.
bool isTransportError(const QNetworkReply &reply)
{
    // Content (2xx codes) and server (4xx codes) errors mirror an HTTP status,
    // and so does the protocol error Qt gives the statuses 400 and 418.
    const QNetworkReply::NetworkError error = reply.error();
    const int code = int(error);
    // This error lies in the 300 range that otherwise counts as a failure, so a status of 400 or
    // more is needed to show that the server did answer.
    if (error == QNetworkReply::ProtocolInvalidOperationError
        && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400)
        return false;
    return error != QNetworkReply::NoError && (code < 200 || (code >= 300 && code < 400));
}

// The body of a Qt network reply. Owns the reply from the moment it is made.
class ReplyByteStream final : public ByteStream, public std::enable_shared_from_this<ReplyByteStream>
{
public:
    explicit ReplyByteStream(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyByteStream() override { dispose(); }

    std::shared_ptr<StreamSubscription> listen(Handlers handlers) override
    {
        m_handlers = std::move(handlers);
        // The connections hold the stream weakly. A strong reference would close a cycle from
        // stream to reply to connection and back, and dropping the response would no longer end
        // its transfer.
        std::weak_ptr<ReplyByteStream> weak = shared_from_this();
        if (m_reply) {
            m_onReady = QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [weak] {
                if (auto self = weak.lock())
                    self->pump();
            });
            m_onFinished = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [weak] {
                if (auto self = weak.lock())
                    self->finish();
            });
        }
        // Data, or even the end, may have arrived before listen(), and those signals are not
        // repeated, so one pass in the next turn picks them up. A reply that is already gone ends
        // in onError here.
        runInNextTurn([self = shared_from_this()] {
            self->pump();
            if (!self->m_reply || self->m_reply->isFinished())
                self->finish();
        });
        // The subscription does not keep the stream alive either: whoever listens must hold the
        // stream until it ends, or its destructor aborts the transfer and neither onDone nor
        // onError is called.
        return std::make_shared<CallbackSubscription>([weak] {
            if (auto self = weak.lock())
                self->dispose();
        });
    }

private:
    // Hands over all that the reply has buffered as one chunk. Reading also frees room under the
    // read-ahead limit, so a transfer larger than the limit can go on.
    void pump()
    {
        if (m_ended || !m_reply)
            return;
        const QByteArray chunk = m_reply->readAll();
        // A copy: the handler may cancel this stream, which drops m_handlers.
        if (!chunk.isEmpty() && m_handlers.onData)
            std::function<void(const QByteArray &)>(m_handlers.onData)(chunk);
    }

    void finish()
    {
        if (m_ended)
            return;
        // The last bytes go out before the end is reported. Their handler may cancel the stream,
        // hence the second look at m_ended.
        pump();
        if (m_ended)
            return;
        // The handlers and the reply's details are taken out first because dispose() clears both.
        // Disposing before the callback means that a handler which cancels or drops the stream
        // finds it already ended.
        Handlers handlers = std::exchange(m_handlers, {});
        const bool failed = !m_reply || isTransportError(*m_reply);
        const QString message = m_reply ? m_reply->errorString() : QStringLiteral("The response was discarded");
        const QUrl url = m_reply ? m_reply->url() : QUrl();
        const bool aborted = m_reply && m_reply->error() == QNetworkReply::OperationCanceledError;
        dispose();
        if (failed) {
            if (handlers.onError)
                handlers.onError(aborted ? std::make_exception_ptr(HttpRequestAbortedException(message, url))
                                         : std::make_exception_ptr(HttpClientException(message, url)));
        } else if (handlers.onDone) {
            handlers.onDone();
        }
    }

    // Stops delivery and lets go of the reply (aborting it when unfinished).
    void dispose()
    {
        // The flag is set, m_reply cleared and the connections cut before abort(), since abort()
        // emits finished and would otherwise lead back into finish(). The separate connection made
        // in send() stays, so an aborted reply still leaves the in-flight set.
        m_ended = true;
        m_handlers = {};
        if (QNetworkReply *reply = m_reply.data()) {
            m_reply.clear();
            QObject::disconnect(m_onReady);
            QObject::disconnect(m_onFinished);
            if (!reply->isFinished())
                reply->abort();
            // Deferred, because this can run inside a signal of the reply itself.
            reply->deleteLater();
        }
    }

    // Becomes null when the reply is destroyed elsewhere: it is a child of the network manager and
    // goes with it.
    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_onReady;
    QMetaObject::Connection m_onFinished;
    Handlers m_handlers;
    // Once set, pump() and finish() do nothing, so at most one of onDone and onError is called,
    // and neither after cancel().
    bool m_ended = false;
};

} // namespace

// ---------------------------------------------------------------------------

std::shared_ptr<ByteStream> ByteStream::empty()
{
    return std::make_shared<BytesStream>(QByteArray());
}

std::shared_ptr<ByteStream> ByteStream::fromBytes(QByteArray bytes)
{
    return std::make_shared<BytesStream>(std::move(bytes));
}

QCoro::Task<QByteArray> readAll(std::shared_ptr<ByteStream> stream, std::optional<qint64> maxBytes)
{
    Promise<QByteArray> result;
    auto buffer = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // The data handler has to cancel its own subscription, but listen() returns that only after
    // taking the handlers. This shared slot is filled afterwards to bridge the gap.
    auto held = std::make_shared<std::shared_ptr<StreamSubscription>>();
    const std::shared_ptr<StreamSubscription> subscription =
            stream->listen({[buffer, tooLarge, maxBytes, result, held](const QByteArray &chunk) mutable {
                                if (*tooLarge)
                                    return;
                                // With a cap of 10 bytes and 8 held, a chunk of 2 is still
                                // accepted and a chunk of 3 fails the read.
                                if (maxBytes && buffer->size() + chunk.size() > *maxBytes) {
                                    // Nothing more is kept or read: the transfer ends here, not
                                    // after the chunks already queued behind this one.
                                    *tooLarge = true;
                                    buffer->clear();
                                    if (const std::shared_ptr<StreamSubscription> s = std::exchange(*held, {}))
                                        s->cancel();
                                    result.setException(std::make_exception_ptr(ResponseTooLargeError(*maxBytes)));
                                    return;
                                }
                                buffer->append(chunk);
                            },
                            [result, tooLarge](std::exception_ptr error) mutable {
                                // Past the cap the promise already holds its error, so a later
                                // error or end must not settle it again.
                                if (!*tooLarge)
                                    result.setException(std::move(error));
                            },
                            [result, buffer, tooLarge]() mutable {
                                if (!*tooLarge)
                                    result.setValue(*buffer);
                            }});
    // A stream may deliver inside listen(), when the slot is still empty and the handler has
    // nothing to cancel. The cancel is made up here.
    if (*tooLarge)
        subscription->cancel(); // delivered while listening
    else
        *held = subscription;
    // The stream parameter lives in this coroutine's frame during the wait, which is what keeps a
    // ReplyByteStream and its transfer going.
    const SharedFuture<QByteArray> done = result.future();
    co_return co_await done;
}

QCoro::Task<QByteArray> readBody(StreamedResponse response, qint64 maxBytes)
{
    // A body of unannounced length passes this check and is measured by readAll() as it grows. A
    // length equal to the cap is accepted in both places.
    if (response.contentLength && *response.contentLength > maxBytes)
        throw ResponseTooLargeError(maxBytes);
    co_return co_await readAll(std::move(response.body), maxBytes);
}

void drainInBackground(std::shared_ptr<ByteStream> stream)
{
    // The handlers keep the stream alive until it ends; they are dropped then.
    auto keep = std::make_shared<std::shared_ptr<ByteStream>>(stream);
    // Stream and handlers hold each other until the end or an error resets the slot. Without that
    // a reply's stream could die on return, aborting the transfer instead of draining it. Dropping
    // the returned subscription cancels nothing.
    stream->listen(
            {[](const QByteArray &) {}, [keep](std::exception_ptr) { keep->reset(); }, [keep] { keep->reset(); }});
}

QByteArray StreamedResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

// The base class tracks no requests, so this default ignores the drain time and closes at once.
QCoro::Task<void> HttpStreamClient::closeGracefully(qint64)
{
    close();
    co_return;
}

// ---------------------------------------------------------------------------

struct QtHttpStreamClient::Private
{
    // Private is shared so that a send() still suspended keeps the manager, and with it the
    // replies, alive after the client object is gone.
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();
    qint64 transferTimeoutMs;
    std::optional<QSslConfiguration> ssl;
    // A reply stays here from sending until its finished signal, so a body still streaming counts,
    // not just a request waiting for its head.
    QSet<QNetworkReply *> inFlight;
    std::vector<Promise<void>> drainWaiters;
    bool closed = false;

    void finished(QNetworkReply *reply)
    {
        inFlight.remove(reply);
        // The waiters are moved out before they are settled, so a closeGracefully() that adds one
        // meanwhile cannot disturb the loop.
        if (inFlight.isEmpty())
            for (Promise<void> &waiter : std::exchange(drainWaiters, {}))
                waiter.setValue();
    }
};

namespace {

// A jar that stores nothing and so sends nothing.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace

QtHttpStreamClient::QtHttpStreamClient(qint64 transferTimeoutMs, std::optional<QSslConfiguration> ssl,
                                       HttpCookies cookies)
    : d(std::make_shared<Private>())
{
    d->transferTimeoutMs = transferTimeoutMs;
    d->ssl = std::move(ssl);
    // Otherwise the manager uses Qt's default jar, which keeps cookies in memory and sends them
    // back.
    if (cookies == HttpCookies::none)
        d->manager->setCookieJar(new NoCookieJar(d->manager.get()));
}

QtHttpStreamClient::~QtHttpStreamClient()
{
    close();
}

int QtHttpStreamClient::requestsInFlight() const
{
    return int(d->inFlight.size());
}

namespace {

// The headers a request keeps when it is redirected to another origin.
bool safeAcrossOrigins(const QByteArray &name)
{
    // A list of what may pass, not of what must go: a header missing here, such as Authorization
    // or Cookie, is dropped without having to be known.
    static const QByteArrayView kept[] = {"Accept", "Accept-Language", "User-Agent", "Content-Type"};
    for (QByteArrayView k : kept)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QCoro::Task<StreamedResponse> QtHttpStreamClient::send(HttpRequest request)
{
    // Held in the coroutine frame, so that nothing after a suspension goes through the client,
    // which may be destroyed by then.
    const std::shared_ptr<Private> p = d;
    for (int redirects = 0;; ++redirects) {
        // Both checks run again for each hop, so a close() or an abort during one hop prevents the
        // next request.
        if (p->closed)
            throw HttpClientException(QStringLiteral("The HTTP client is closed"), request.url);
        if (request.abort && request.abort->isAborted())
            throw HttpRequestAbortedException(QStringLiteral("Request aborted"), request.url);
        QNetworkRequest networkRequest(request.url);
        for (const auto &[name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        networkRequest.setTransferTimeout(int(p->transferTimeoutMs));
        // Qt must not follow redirects itself, as that would bypass the hop limit, the header
        // filter and the refusals below.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (p->ssl)
            networkRequest.setSslConfiguration(*p->ssl);
        QNetworkReply *reply = p->manager->sendCustomRequest(networkRequest, request.method, request.body);
        limitReadAhead(reply);
        p->inFlight.insert(reply);
        // Weak, because Private owns the manager and the manager owns the reply: a strong capture
        // would close that circle while the transfer runs.
        std::weak_ptr<Private> weak = p;
        QObject::connect(reply, &QNetworkReply::finished, reply, [weak, reply] {
            if (auto alive = weak.lock())
                alive->finished(reply);
        });
        if (request.abort)
            QObject::connect(request.abort.data(), &AbortController::aborted, reply, [reply] {
                if (!reply->isFinished())
                    reply->abort();
            });
        // From here on the stream owns the reply, whatever happens below.
        auto body = std::make_shared<ReplyByteStream>(reply);

        {
            // Settled by metaDataChanged when the head arrives, or by finished when the exchange
            // ends without one.
            Promise<void> head;
            const auto onHead = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                                                 [head]() mutable { head.setValue(); });
            const auto onEnd =
                    QObject::connect(reply, &QNetworkReply::finished, reply, [head]() mutable { head.setValue(); });
            // Waits only if neither has happened yet, since an earlier signal would not come
            // again.
            if (!reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                const SharedFuture<void> arrived = head.future();
                co_await arrived;
            }
            QObject::disconnect(onHead);
            QObject::disconnect(onEnd);
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status there was no HTTP answer. Throwing releases `body`, which disposes of
        // the reply.
        if (!status.isValid()) {
            if (reply->error() == QNetworkReply::OperationCanceledError)
                throw HttpRequestAbortedException(QStringLiteral("Request aborted"), request.url);
            throw HttpClientException(reply->errorString(), request.url);
        }

        const int code = status.toInt();
        const QByteArray location = reply->rawHeader("Location");
        // A 304 is no redirect, and a 3xx without a Location names no target; both go to the
        // caller as ordinary answers.
        if (code / 100 == 3 && code != 304 && !location.isEmpty()) {
            body.reset(); // aborts and releases this reply
            // A Location may be relative: /b keeps the scheme and host of the current URL and
            // replaces its path.
            const QUrl target = request.url.resolved(QUrl::fromEncoded(location));
            // `redirects` counts the hops already followed, so 0 to 4 pass and the sixth redirect
            // in a row throws.
            if (redirects >= kMaxRedirects)
                throw HttpClientException(QStringLiteral("Too many redirects"), request.url);
            if (!target.isValid() || (target.scheme() != u"http" && target.scheme() != u"https"))
                throw HttpClientException(QStringLiteral("Invalid redirect target"), request.url);
            if (request.url.scheme() == u"https" && target.scheme() == u"http")
                throw HttpClientException(QStringLiteral("Refused a redirect from https to http"), request.url);
            // The request itself is reduced, so dropped headers stay away on later hops, even if
            // one leads back to the first origin.
            if (!sameOrigin(request.url, target))
                request.headers.removeIf([](const auto &h) { return !safeAcrossOrigins(h.first); });
            // These cases go on as a GET without a body, so the header describing the body goes
            // too. Other redirects, such as 307 and 308, repeat the method and body.
            if (code == 303 || ((code == 301 || code == 302) && request.method == "POST")) {
                request.method = "GET";
                request.body.clear();
                request.headers.removeIf(
                        [](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
            }
            request.url = target;
            continue;
        }

        StreamedResponse response;
        response.statusCode = code;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            response.contentLength = length.toLongLong();
        // Says that at least one redirect was followed to get here, not that this answer is one.
        response.isRedirect = redirects > 0;
        // The request as last sent: its URL is the final one, and its method and headers may
        // differ from what the caller passed in.
        response.request = std::move(request);
        for (const auto &[name, value] : reply->rawHeaderPairs())
            response.headers.append({name, value});
        response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response.body = std::move(body);
        co_return response;
    }
}

void QtHttpStreamClient::close()
{
    d->closed = true;
    // A copy, because abort() emits finished, and that removes the reply from the set being
    // walked.
    const QSet<QNetworkReply *> inFlight = d->inFlight;
    for (QNetworkReply *reply : inFlight)
        reply->abort();
}

QCoro::Task<void> QtHttpStreamClient::closeGracefully(qint64 drainTimeoutMs)
{
    // Set before the wait, so no new request or redirect hop can join and keep the set from
    // emptying.
    d->closed = true;
    if (!d->inFlight.isEmpty()) {
        Promise<void> drained;
        d->drainWaiters.push_back(drained);
        const SharedFuture<void> done = drained.future();
        try {
            co_await namedTimeout(done, drainTimeoutMs, QStringLiteral("Draining the HTTP requests"));
        } catch (const TimeoutException &) {
            // The requests still in flight are aborted below.
            appLogger(lcCore()).debug(QStringLiteral("HTTP requests still running after the drain time are aborted"),
                                      errorText(std::current_exception()));
        }
    }
    // Ends what a timeout left over; after a full drain nothing remains to abort. This is a member
    // call after the wait, so the client must outlive the task.
    close();
}

} // namespace zorvan
