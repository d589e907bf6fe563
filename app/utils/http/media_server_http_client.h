#pragma once

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/export.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zorvan {

// Bodies larger than this decode off the UI thread; this size and smaller inline.
inline constexpr qsizetype kInlineDecodeLimit = 51'200;

// The answer to get, post, put and del. Any status is an answer.
struct MediaServerResponse
{
    int statusCode = 0;
    // JSON when the content type names json, the body text otherwise, none
    // for an empty body.
    ResponseData data;
    QMap<QString, QString> headers; // names lower-cased
    QUrl requestUri;
    // Where the answer came from after redirects (the request URI without any).
    QUrl finalUrl;
};

// Throws MediaServerHttpException unknown "HTTP <status>" with the status, the
// data and the request URI from status 400 on; nothing below.
APP_EXPORT void throwIfHttpError(const MediaServerResponse &response);

// A request body: raw bytes, UTF-8 text (text/plain unless a content type is
// given), or JSON the system builds itself (application/json).
using RequestBody = std::variant<std::monostate, QByteArray, QString, Json>;

struct MediaServerRequestOptions
{
    // Cancels the request (get only, in the caller's contract; any operation honours it).
    QPointer<AbortController> abort;
    // Merged over the default headers; a value here replaces the default of the same name.
    QMap<QString, QString> headers;
    QueryParameters queryParameters;
    // Replaces both the connect and the receive time-out of this request.
    std::optional<qint64> timeoutMs;
    RequestBody body;
    // The body's cap (see kMaxAnswerBytes).
    qint64 maxBytes = kMaxAnswerBytes;
};

struct MediaServerHttpClientOptions
{
    QString baseUrl;
    // The client that moves the bytes; when none is given, a new managed
    // platform client that no registry drains at exit.
    std::shared_ptr<HttpStreamClient> client;
    qint64 connectTimeoutMs = 10'000;
    qint64 receiveTimeoutMs = 120'000;
    QMap<QString, QString> defaultHeaders;
    bool usePlexApiClient = false; // both settings make the same platform client here
};

// Decodes a response body: none when empty; a JSON value when the content
// type contains "json" (any case), the (leniently decoded UTF-8) text
// otherwise. Bodies over kInlineDecodeLimit decode on a worker thread.
// Throws JsonBodyError for a JSON body that cannot be read.
// JSON decodes with a parser of `parsers` when given.
APP_EXPORT QCoro::Task<ResponseData> decodeResponseBody(QByteArray body, QByteArray contentType,
                                                        std::shared_ptr<JsonParserPool> parsers = nullptr);

// The HTTP client through which the application talks to one media server
// (one base URL, which the owner may change at any time). It adds the default
// headers, encodes query parameters, applies a connect and a receive time-out
// on the app clock ("<label> <path> connect timed out"), lets the caller
// abort, decodes bodies and turns every transport failure into
// MediaServerHttpException. It never retries and never switches endpoints.
// UI thread only; the client must outlive its requests.
class APP_EXPORT MediaServerHttpClient
{
public:
    explicit MediaServerHttpClient(MediaServerHttpClientOptions options = {});
    virtual ~MediaServerHttpClient();
    MediaServerHttpClient(const MediaServerHttpClient &) = delete;
    MediaServerHttpClient &operator=(const MediaServerHttpClient &) = delete;

    virtual QCoro::Task<MediaServerResponse> get(QString path, MediaServerRequestOptions options = {});
    QCoro::Task<MediaServerResponse> post(QString path, MediaServerRequestOptions options = {});
    QCoro::Task<MediaServerResponse> put(QString path, MediaServerRequestOptions options = {});
    QCoro::Task<MediaServerResponse> del(QString path, MediaServerRequestOptions options = {});
    // The body bytes whatever the status, up to `maxBytes` (as the options' cap).
    QCoro::Task<QByteArray> getBytes(QString path, std::optional<qint64> timeoutMs = std::nullopt,
                                     QMap<QString, QString> headers = {}, qint64 maxBytes = kMaxAnswerBytes);
    // Streams the body into "<targetPath>.download", flushes it to disk and
    // renames it over `targetPath`: the target is always the old file or the
    // whole new one. A status outside 200..299 fails with "HTTP <status>" and
    // leaves neither file behind.
    QCoro::Task<void> downloadFile(QString path, QString targetPath);

    // The absolute URI of `path` on the current base URL (urlOnServer), or an
    // absolute `path` elsewhere as it is.
    QUrl buildUri(const QString &path) const;
    // Whether `uri` is on the base URL's origin: only a request there carries
    // the default headers; one elsewhere only the headers its caller gives.
    bool isOnServer(const QUrl &uri) const;

    // Fails every new request as cancelled "HTTP client is closing", aborts the
    // requests in flight and closes the platform client (a managed one drains
    // on its own, not awaited).
    void close();
    // The same, then waits for the platform client's graceful close.
    QCoro::Task<void> closeGracefully(qint64 drainTimeoutMs);

    const std::shared_ptr<HttpStreamClient> &client() const { return m_client; }
    const QString &baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &url) { m_baseUrl = url; }
    qint64 connectTimeoutMs() const { return m_connectTimeoutMs; }
    qint64 receiveTimeoutMs() const { return m_receiveTimeoutMs; }
    const QMap<QString, QString> &defaultHeaders() const { return m_defaultHeaders; }
    // Replaces the header set of the requests sent from now on.
    void setDefaultHeaders(QMap<QString, QString> headers) { m_defaultHeaders = std::move(headers); }
    bool isClosing() const { return m_closing; }
    int activeRequests() const { return int(m_active.size()); }
    // The parsers this client's JSON bodies are decoded with.
    const std::shared_ptr<JsonParserPool> &jsonParsers() const { return m_jsonParsers; }

    struct RequestScope;

protected:
    // A request to this client's server failed for want of an answer
    // (refused, broken, timed out), just before its error is thrown;
    // `viaGet`: the request was get()'s. Not called while closing.
    virtual void serverUnreachable(bool viaGet) { Q_UNUSED(viaGet); }

private:
    QCoro::Task<MediaServerResponse> send(QByteArray method, QString path, MediaServerRequestOptions options);
    std::shared_ptr<RequestScope> begin(const QByteArray &method, const QString &path,
                                        const MediaServerRequestOptions &options, const QString &label,
                                        HttpRequest &request);
    QCoro::Task<StreamedResponse> head(std::shared_ptr<RequestScope> scope, HttpRequest request);
    QCoro::Task<QByteArray> receive(std::shared_ptr<RequestScope> scope, StreamedResponse response, qint64 maxBytes);
    void finish(const std::shared_ptr<RequestScope> &scope);
    [[noreturn]] void fail(const std::shared_ptr<RequestScope> &scope, std::exception_ptr error);
    void logResponse(const RequestScope &scope, int status) const;
    void abortActiveRequests();

    QString m_baseUrl;
    std::shared_ptr<HttpStreamClient> m_client;
    qint64 m_connectTimeoutMs;
    qint64 m_receiveTimeoutMs;
    QMap<QString, QString> m_defaultHeaders;
    bool m_closing = false;
    QSet<std::shared_ptr<RequestScope>> m_active;
    std::shared_ptr<JsonParserPool> m_jsonParsers = JsonParserPool::create();
    LifeGuard m_life;
};

} // namespace zorvan
