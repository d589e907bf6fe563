/*
 * Turns a path and options into one HTTP exchange with a media server and hands back a decoded
 * answer, raw bytes or a file on disk. A request passes through begin(), which builds it and
 * registers its scope in m_active, then head() for the status and headers, then receive() or, for
 * a download, a listener that writes the chunks as they come. It ends in finish() on success or in
 * fail(), which aborts the transfer and throws the mapped error. Closing sets m_closing before it
 * aborts the registered scopes, and both begin() and fail() read that flag to report the closing.
 */
#include "app/utils/http/media_server_http_client.h"

#include "app/utils/async/named_timeout.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/durable_file.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/logging/utils_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zorvan {

// What one request carries from begin() to finish() or fail(). The HttpRequest holds a plain
// pointer to `abort`, so the scope has to live as long as the transfer; the coroutine that sends
// keeps a shared pointer to it besides the one in m_active.
struct MediaServerHttpClient::RequestScope
{
    QUrl uri;
    QString label;
    qint64 connectMs = 0;
    qint64 receiveMs = 0;
    qint64 startedMs = 0;
    bool viaGet = false; // sent by get()
    AbortController abort; // the request's own: aborting it ends the transfer
};

namespace {

// Rejects the characters that end a header line, or cut a string short, so that a value cannot add
// a header of its own.
bool headerIsSafe(const QString &text)
{
    for (QChar c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return false;
    return true;
}

QByteArray withUtf8Charset(const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    // Only textual types without a charset get one: "application/xml" becomes "application/xml;
    // charset=utf-8", while "application/json" and "text/html; charset=latin1" stay as they are.
    if ((lower.startsWith("text/") || lower.contains("xml")) && !lower.contains("charset"))
        return contentType + "; charset=utf-8";
    return contentType;
}

// Writes a body into a durable file; a failed write is reported in a later
// turn so that the stream is never cancelled from inside its own delivery.
struct FileSink
{
    std::unique_ptr<DurableFileWriter> file;
    std::shared_ptr<StreamSubscription> subscription;
    bool failed = false;

    void stop()
    {
        // The member is emptied before cancel() runs, so a second stop(), even one from inside the
        // cancelling, finds nothing left to cancel.
        if (auto s = std::exchange(subscription, {}))
            s->cancel();
        file.reset(); // removes what was written
    }
};

// A request of a client that is closing or gone, cancelled.
MediaServerHttpException closingError(const QUrl &uri)
{
    // An empty `uri` means that the request was refused before its address was built; the
    // exception then carries none.
    return MediaServerHttpException(MediaServerHttpErrorType::cancelled, QStringLiteral("HTTP client is closing"),
                                    std::nullopt, std::nullopt, uri.isEmpty() ? std::optional<QUrl>() : uri);
}

} // namespace

void throwIfHttpError(const MediaServerResponse &response)
{
    if (response.statusCode < 400)
        return;
    throw MediaServerHttpException(MediaServerHttpErrorType::unknown,
                                   QStringLiteral("HTTP ") + QString::number(response.statusCode), response.statusCode,
                                   response.data, response.requestUri);
}

QCoro::Task<ResponseData> decodeResponseBody(QByteArray body, QByteArray contentType,
                                             std::shared_ptr<JsonParserPool> parsers)
{
    if (body.isEmpty())
        co_return ResponseData();
    const bool json = contentType.toLower().contains("json");
    // The lambda owns copies of the body and the parsers because it may run on a pool thread,
    // beyond the reach of whoever asked for the decoding.
    auto decode = [body, json, parsers]() -> ResponseData {
        if (json)
            return ResponseData(DecodedJson::parse(body, parsers));
        return ResponseData(QString::fromUtf8(body));
    };
    // A body of 51,200 bytes still decodes inline and one of 51,201 goes to the pool. Only the
    // second case suspends here, so a caller must expect that other code has run in between.
    if (body.size() > kInlineDecodeLimit)
        co_return co_await runInPool(decode);
    co_return decode();
}

MediaServerHttpClient::MediaServerHttpClient(MediaServerHttpClientOptions options)
    : m_baseUrl(std::move(options.baseUrl)),
      m_client(std::move(options.client)),
      m_connectTimeoutMs(options.connectTimeoutMs),
      m_receiveTimeoutMs(options.receiveTimeoutMs),
      m_defaultHeaders(std::move(options.defaultHeaders))
{
    if (!m_client)
        m_client = createPlatformClient(nullptr);
}

MediaServerHttpClient::~MediaServerHttpClient()
{
    // Runs while the members still exist, so a request that ends during the abort can still take
    // itself out of m_active.
    abortActiveRequests();
}

QUrl MediaServerHttpClient::buildUri(const QString &path) const
{
    if (std::optional<QUrl> onServer = urlOnServer(m_baseUrl, path))
        return *onServer;
    return QUrl(path);
}

bool MediaServerHttpClient::isOnServer(const QUrl &uri) const
{
    // Compares with the base URL as it is now. After setBaseUrl() a request already in flight is
    // judged by the new one when fail() asks.
    return sameOrigin(uri, QUrl(m_baseUrl));
}

// Builds `request` and registers its scope. Whatever it throws comes before the registration, so
// callers run it outside their try block and owe no finish() or fail() for it.
std::shared_ptr<MediaServerHttpClient::RequestScope>
MediaServerHttpClient::begin(const QByteArray &method, const QString &path, const MediaServerRequestOptions &options,
                             const QString &label, HttpRequest &request)
{
    if (m_closing)
        throw closingError({});

    QByteArray encoded = buildUri(path).toEncoded();
    const QByteArray query = encodeQueryParameters(options.queryParameters);
    // Works on the encoded form, so escapes already in the path are kept. With the query "a=2",
    // "/items" becomes "/items?a=2" and "/items?x=1" becomes "/items?x=1&a=2".
    if (!query.isEmpty())
        encoded += (encoded.contains('?') ? '&' : '?') + query;
    const QUrl uri = QUrl::fromEncoded(encoded, QUrl::StrictMode);

    request.method = method;
    request.url = uri;
    // The default headers carry the server's token: they go to its origin alone.
    QMap<QString, QString> headers = isOnServer(uri) ? m_defaultHeaders : QMap<QString, QString>();
    // The map tells "Accept" from "accept" but HTTP does not, so each name equal but for case is
    // erased before the insert; otherwise both would be sent. If the options themselves hold both
    // spellings, the one later in key order wins, here "accept".
    for (auto it = options.headers.cbegin(); it != options.headers.cend(); ++it) {
        for (auto d = headers.begin(); d != headers.end();)
            d = d.key().compare(it.key(), Qt::CaseInsensitive) == 0 ? headers.erase(d) : std::next(d);
        headers.insert(it.key(), it.value());
    }
    // Kept out of the header list until the body has been looked at, so that a given type beats
    // the body's default and a single Content-Type is sent.
    QByteArray contentType;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        // Checked after merging, so the default headers are covered too. The error names the
        // header but leaves out its value, which may be a token.
        if (!headerIsSafe(it.key()) || !headerIsSafe(it.value()))
            throw ArgumentError(QStringLiteral("Header names and values cannot hold line breaks"), it.key(), QString());
        if (it.key().compare(u"content-type", Qt::CaseInsensitive) == 0)
            contentType = it.value().toUtf8();
        else
            request.headers.append({it.key().toUtf8(), it.value().toUtf8()});
    }
    // Raw bytes get no default type, since nothing here tells what they are. A request without a
    // body keeps `request.body` untouched, yet a content type the caller gave is still sent.
    if (const QByteArray *bytes = std::get_if<QByteArray>(&options.body)) {
        request.body = *bytes;
    } else if (const QString *text = std::get_if<QString>(&options.body)) {
        request.body = text->toUtf8();
        if (contentType.isEmpty())
            contentType = "text/plain";
    } else if (const Json *json = std::get_if<Json>(&options.body)) {
        request.body = QByteArray::fromStdString(json->dump());
        if (contentType.isEmpty())
            contentType = "application/json";
    }
    if (!contentType.isEmpty())
        request.headers.append({"Content-Type", withUtf8Charset(contentType)});

    auto scope = std::make_shared<RequestScope>();
    scope->uri = uri;
    scope->label = label;
    // One override serves both phases separately: with timeoutMs 3000 the head may take 3 s and
    // the body another 3 s, so up to 6 s in all.
    scope->connectMs = options.timeoutMs.value_or(m_connectTimeoutMs);
    scope->receiveMs = options.timeoutMs.value_or(m_receiveTimeoutMs);
    scope->startedMs = appClock().steadyMs();
    if (options.abort) {
        // A controller aborted earlier does not signal again for a new connection, so its state is
        // carried over by hand. The request is then still registered and sent, and ends through
        // its aborted controller.
        if (options.abort->isAborted())
            scope->abort.abort();
        QObject::connect(options.abort.data(), &AbortController::aborted, &scope->abort, &AbortController::abort);
    }
    request.abort = &scope->abort;
    m_active.insert(scope);
    return scope;
}

// Waits for the status and headers under the connect time-out, which therefore also covers the
// server's time to start answering. The local `client` keeps the transport alive while this is
// suspended.
QCoro::Task<StreamedResponse> MediaServerHttpClient::head(std::shared_ptr<RequestScope> scope, HttpRequest request)
{
    const std::shared_ptr<HttpStreamClient> client = m_client;
    QCoro::Task<StreamedResponse> sending = client->send(std::move(request));
    // Only the path goes into the time-out's name, so query parameters stay out of error messages.
    const QString name = scope->label + u' ' + scope->uri.path() + QStringLiteral(" connect");
    co_return co_await namedTimeout(std::move(sending), scope->connectMs, name);
}

// The receive time-out bounds the whole body, not the gap between two chunks, and starts once the
// head is in: with the defaults a request may take 10 s and then 120 s.
QCoro::Task<QByteArray> MediaServerHttpClient::receive(std::shared_ptr<RequestScope> scope, StreamedResponse response,
                                                       qint64 maxBytes)
{
    // A failure aborts the transfer (fail()).
    QCoro::Task<QByteArray> reading = readBody(std::move(response), maxBytes);
    const QString name = scope->label + u' ' + scope->uri.path() + QStringLiteral(" receive");
    co_return co_await namedTimeout(std::move(reading), scope->receiveMs, name);
}

// The successful end of a request. It runs before the result is returned, so the caller no longer
// finds the request counted in activeRequests().
void MediaServerHttpClient::finish(const std::shared_ptr<RequestScope> &scope)
{
    m_active.remove(scope);
}

// The failing end of a request, called from a catch block. It always throws, so any clean-up of
// the caller has to come before it.
void MediaServerHttpClient::fail(const std::shared_ptr<RequestScope> &scope, std::exception_ptr error)
{
    m_active.remove(scope);
    scope->abort.abort(); // the transfer never outlives its request
    MediaServerHttpException mapped = MediaServerHttpException::from(error, scope->uri);
    // An abort caused by closing arrives as an ordinary cancellation; it is reworded so that the
    // caller can tell it from an abort of its own.
    if (m_closing && mapped.type() == MediaServerHttpErrorType::cancelled)
        throw closingError(scope->uri);
    // Failures while closing, or of an absolute address on another origin, say nothing about this
    // server and do not reach the hook.
    if (!m_closing && meansUnreachable(mapped.type()) && isOnServer(scope->uri))
        serverUnreachable(scope->viaGet);
    throw mapped;
}

void MediaServerHttpClient::logResponse(const RequestScope &scope, int status) const
{
    const AppLogger logger = appLogger(lcHttp());
    // Leaves before the address is formatted and redacted, work that would be wasted when debug
    // logging is off.
    if (!logger.isEnabled(LogLevel::debug))
        return;
    const QString target = QStringLiteral("[endpoint]")
            + scope.uri.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    logger.debug(scope.label + u' ' + LogRedactionManager::redact(target) + QStringLiteral(" → ")
                 + QString::number(status) + QStringLiteral(" (")
                 + QString::number(appClock().steadyMs() - scope.startedMs) + QStringLiteral("ms)"));
}

// Shared path of get(), post(), put() and del(). An HTTP error status is returned like any other;
// callers who want an exception pass the answer to throwIfHttpError().
QCoro::Task<MediaServerResponse> MediaServerHttpClient::send(QByteArray method, QString path,
                                                             MediaServerRequestOptions options)
{
    HttpRequest request;
    const std::shared_ptr<RequestScope> scope = begin(method, path, options, QString::fromLatin1(method), request);
    scope->viaGet = method == "GET";
    // The transfer's own steps end while the client ends (its destructor
    // aborts them); a large body's decode on the pool does not, so the client
    // may be gone when it comes back.
    const LifeGuard::Token life = m_life.token();
    try {
        StreamedResponse response = co_await head(scope, std::move(request));
        // `response` is passed as a copy because its status, headers and final address are still
        // needed after the body has been read.
        const QByteArray bytes = co_await receive(scope, response, options.maxBytes);
        logResponse(*scope, response.statusCode);
        MediaServerResponse out;
        out.statusCode = response.statusCode;
        try {
            // The parsers go along as a shared pointer, so a decode on the pool can finish even
            // when the client has been destroyed meanwhile.
            out.data = co_await decodeResponseBody(bytes, response.header("content-type"), m_jsonParsers);
        } catch (const JsonBodyError &e) {
            if (!life.alive())
                throw closingError(scope->uri);
            // The error keeps the status and the body as text, so the caller can still see what
            // the server sent instead of JSON. It passes through the outer catch, where fail()
            // ends the request.
            throw MediaServerHttpException(MediaServerHttpErrorType::unknown,
                                           QStringLiteral("Failed to decode response body: ") + e.message(),
                                           response.statusCode, ResponseData(QString::fromUtf8(bytes)), scope->uri);
        }
        // Has to come before finish() and any other use of a member: after a pool decode `this`
        // may be gone. The outer catch lets this exception through unchanged for the same reason.
        if (!life.alive())
            throw closingError(scope->uri);
        // Inserting replaces, so of a header sent several times only the last value remains, for
        // instance the second of two "Set-Cookie" lines.
        for (const auto &[name, value] : response.headers)
            out.headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        out.requestUri = scope->uri;
        out.finalUrl = response.request.url.isEmpty() ? scope->uri : response.request.url;
        finish(scope);
        co_return out;
    } catch (...) {
        // A client gone meanwhile is not touched: the request ends cancelled.
        if (!life.alive())
            throw;
        fail(scope, std::current_exception());
    }
}

QCoro::Task<MediaServerResponse> MediaServerHttpClient::get(QString path, MediaServerRequestOptions options)
{
    return send("GET", std::move(path), std::move(options));
}

QCoro::Task<MediaServerResponse> MediaServerHttpClient::post(QString path, MediaServerRequestOptions options)
{
    return send("POST", std::move(path), std::move(options));
}

QCoro::Task<MediaServerResponse> MediaServerHttpClient::put(QString path, MediaServerRequestOptions options)
{
    return send("PUT", std::move(path), std::move(options));
}

QCoro::Task<MediaServerResponse> MediaServerHttpClient::del(QString path, MediaServerRequestOptions options)
{
    return send("DELETE", std::move(path), std::move(options));
}

QCoro::Task<QByteArray> MediaServerHttpClient::getBytes(QString path, std::optional<qint64> timeoutMs,
                                                        QMap<QString, QString> headers, qint64 maxBytes)
{
    MediaServerRequestOptions options;
    options.timeoutMs = timeoutMs;
    options.headers = std::move(headers);
    HttpRequest request;
    // `viaGet` stays false here and in downloadFile(), although the method is GET, so
    // serverUnreachable() can tell these requests from those of get().
    const std::shared_ptr<RequestScope> scope = begin("GET", path, options, QStringLiteral("GET"), request);
    try {
        StreamedResponse response = co_await head(scope, std::move(request));
        QByteArray bytes = co_await receive(scope, response, maxBytes);
        logResponse(*scope, response.statusCode);
        finish(scope);
        co_return bytes;
    } catch (...) {
        fail(scope, std::current_exception());
    }
}

QCoro::Task<void> MediaServerHttpClient::downloadFile(QString path, QString targetPath)
{
    HttpRequest request;
    const std::shared_ptr<RequestScope> scope = begin("GET", path, {}, QStringLiteral("download"), request);
    // Lies beside the target, so the final rename stays within one folder.
    const QString temporary = targetPath + QStringLiteral(".download");
    // Created before the try block so that the catch block can stop it whichever step failed, even
    // before a file or a subscription exists.
    auto sink = std::make_shared<FileSink>();
    try {
        StreamedResponse response = co_await head(scope, std::move(request));
        // Stricter than throwIfHttpError(): a 304 passes there but fails here, because its body is
        // not the file asked for. The check comes before the folder is made or the writer opened.
        if (response.statusCode < 200 || response.statusCode > 299) {
            drainInBackground(response.body);
            throw MediaServerHttpException(MediaServerHttpErrorType::unknown,
                                           QStringLiteral("HTTP ") + QString::number(response.statusCode),
                                           response.statusCode, std::nullopt, scope->uri);
        }
        if (!QDir().mkpath(QFileInfo(targetPath).absolutePath()))
            throw FileSystemError(QStringLiteral("Cannot create the folder of ") + targetPath);
        // The writer must exist before listen(), since the first chunk is written through it.
        sink->file = std::make_unique<DurableFileWriter>(targetPath, temporary);

        Promise<void> piped;
        // The sink owns the subscription whose callbacks are set here; a strong pointer in them
        // could keep both alive in a circle.
        std::weak_ptr<FileSink> weakSink = sink;
        sink->subscription = response.body->listen(
                {[weakSink, piped](const QByteArray &chunk) mutable {
                     auto s = weakSink.lock();
                     if (!s || s->failed)
                         return;
                     try {
                         s->file->write(chunk);
                     } catch (...) {
                         // Set at once, while the error follows a turn later, so chunks arriving
                         // in between are dropped and one failure is reported once.
                         s->failed = true;
                         runInNextTurn(
                                 [piped, error = std::current_exception()]() mutable { piped.setException(error); });
                     }
                 },
                 [piped](std::exception_ptr error) mutable { piped.setException(std::move(error)); },
                 [piped]() mutable { piped.setValue(); }});
        const SharedFuture<void> done = piped.future();
        const QString name = scope->label + u' ' + scope->uri.path() + QStringLiteral(" receive");
        co_await namedTimeout(done, scope->receiveMs, name);
        // The subscription is let go before the file is committed, and commit() comes before
        // finish(), so a failed flush or rename still goes through the clean-up below.
        sink->subscription.reset();
        sink->file->commit();
        finish(scope);
    } catch (...) {
        // The order matters: stop() ends the writing and releases the file, then the leftover is
        // removed, and fail() comes last because it throws.
        sink->stop();
        QFile::remove(temporary); // also a partial file an earlier run left
        fail(scope, std::current_exception());
    }
}

void MediaServerHttpClient::abortActiveRequests()
{
    // Walks a copy of the set: an abort may resume a request at once, and its fail() then removes
    // the scope from m_active in the middle of the loop.
    for (const std::shared_ptr<RequestScope> &scope : QSet(m_active))
        scope->abort.abort();
}

void MediaServerHttpClient::close()
{
    // Set before the aborts, so that requests ending because of them are reported as closed and do
    // not count as an unreachable server.
    m_closing = true;
    abortActiveRequests();
    m_client->close();
}

QCoro::Task<void> MediaServerHttpClient::closeGracefully(qint64 drainTimeoutMs)
{
    m_closing = true;
    abortActiveRequests();
    // The local pointer keeps the transport alive during the wait, and nothing after the wait
    // touches a member. A client that is not a ManagedHttpClient is closed without waiting,
    // whatever `drainTimeoutMs` says.
    const std::shared_ptr<HttpStreamClient> client = m_client;
    if (auto *managed = dynamic_cast<ManagedHttpClient *>(client.get()))
        co_await managed->closeGracefully(drainTimeoutMs);
    else
        client->close();
}

} // namespace zorvan
