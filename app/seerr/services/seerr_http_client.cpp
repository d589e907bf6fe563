/*
 * Turns a method, a path and options into one HTTP exchange and returns the raw answer with its
 * decoded body. The base address is normalised once, in the constructor, and both the checks and
 * the address building rely on that form. The cookie is read when a send starts, so a newly stored
 * one counts from the next send on. Judging the status and picking up a cookie are separate steps
 * for the caller to take with the answer.
 */
#include "app/seerr/services/seerr_http_client.h"

#include "app/seerr/services/seerr_errors.h"
#include "app/seerr/services/seerr_log.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"

#include <QElapsedTimer>

namespace zorvan {

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");
const QByteArray kSessionCookiePrefix = "connect.sid=";

bool isAllowedMethod(const QString &method)
{
    // The comparison is case-sensitive, so "get" is refused.
    return method == u"GET" || method == u"POST" || method == u"PUT" || method == u"DELETE";
}

// Every "set-cookie" header of the response as one text, the headers joined by
// ", ". Qt's network stack joins repeated headers with a line break.
QByteArray setCookieText(const HttpResponse &response)
{
    QByteArrayList parts;
    for (const auto &[name, value] : response.headers) {
        if (name.compare("set-cookie", Qt::CaseInsensitive) != 0)
            continue;
        // A value without a line break gives one part, so repeated headers end up in the same form
        // whether or not they were already joined.
        for (const QByteArray &line : value.split('\n'))
            parts.append(line.trimmed());
    }
    return parts.join(", ");
}

} // namespace

SeerrHttpClient::SeerrHttpClient(const SeerrEnvironment &environment, const QString &baseUrl,
                                 std::optional<QString> cookie)
    : m_environment(environment), m_baseUrl(normalizeBaseUrl(baseUrl))
{
    setCookie(std::move(cookie));
    std::shared_ptr<HttpStreamClient> transport = m_environment.makeTransport
            ? m_environment.makeTransport()
            : createPlatformClient(nullptr, std::nullopt, HttpCookies::none);
    // A platform client is managed already; anything else gets a manager of its own.
    m_http = std::dynamic_pointer_cast<ManagedHttpClient>(transport);
    if (!m_http)
        m_http = std::make_shared<ManagedHttpClient>(std::move(transport), QStringLiteral("Seerr"));
}

SeerrHttpClient::~SeerrHttpClient()
{
    dispose();
}

QString SeerrHttpClient::normalizeBaseUrl(const QString &baseUrl)
{
    QString text = baseUrl.trimmed();
    // Paths begin with "/", so a slash left here would be doubled in the address: "host/seerr// "
    // becomes "host/seerr".
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

bool SeerrHttpClient::isSupportedBaseUrl(const QString &baseUrl)
{
    // Strict mode refuses text that QUrl would otherwise try to repair, and the host check refuses
    // a scheme with nothing behind it.
    const QUrl url(normalizeBaseUrl(baseUrl), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

void SeerrHttpClient::setCookie(std::optional<QString> cookie)
{
    if (cookie && cookie->isEmpty())
        cookie.reset();
    m_cookie = std::move(cookie);
}

QUrl SeerrHttpClient::requestUrl(const QString &path, const QueryParameters &query) const
{
    QUrl url(m_baseUrl + kApiPrefix + path);
    const QByteArray encoded = encodeQueryParameters(query);
    // The query is already percent-encoded, so strict mode is used to keep QUrl from correcting it
    // a second time.
    if (!encoded.isEmpty())
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

QCoro::Task<SeerrResponse> SeerrHttpClient::send(QString method, QString path, SeerrSendOptions options)
{
    // This is a coroutine, so both argument errors surface when the task is awaited and not at the
    // call itself.
    if (!isAllowedMethod(method))
        throw ArgumentError(QStringLiteral("Unsupported HTTP method: ") + method, QStringLiteral("method"), method);
    if (!isSupportedBaseUrl(m_baseUrl))
        throw ArgumentError(QStringLiteral("Only http and https addresses are supported"), QStringLiteral("baseUrl"),
                            m_baseUrl);

    AbortableHttpRequest request;
    request.method = method.toLatin1();
    request.url = requestUrl(path, options.query);
    request.operationName = QStringLiteral("Seerr ") + method + u' ' + path;
    request.timeoutMs = options.timeout.count();
    request.orderedHeaders.append(std::pair<QByteArray, QByteArray>("Accept", "application/json"));
    if (options.authenticated && m_cookie)
        request.orderedHeaders.append(
                std::pair<QByteArray, QByteArray>("Cookie", kSessionCookiePrefix + m_cookie->toUtf8()));
    if (options.body) {
        request.orderedHeaders.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        request.body = fromStd(options.body->dump());
    }

    // Nothing of this object is touched after the first await: the client may
    // be disposed and destroyed while the answer is on its way.
    const std::shared_ptr<ManagedHttpClient> http = m_http;
    QElapsedTimer watch;
    watch.start();
    HttpResponse raw = co_await sendAbortableHttpRequest(*http, std::move(request));
    appLogger(lcSeerr()).debug(
            QStringLiteral("Seerr %1 %2 -> %3 (%4ms)").arg(method, path).arg(raw.statusCode).arg(watch.elapsed()));
    SeerrResponse response;
    // Decoding must come before the next line, which moves the raw answer and its body away.
    response.json = TrackerHttpClient::decodeJson(raw.body);
    response.raw = std::move(raw);
    co_return response;
}

bool SeerrHttpClient::captureSessionCookie(const HttpResponse &response)
{
    const QByteArray header = setCookieText(response);
    if (header.isEmpty())
        return false;
    // A comma also occurs inside a cookie's date: "Expires=Wed, 21 Oct" falls into two pieces.
    // Neither starts with the cookie prefix, so such pieces are passed over.
    for (const QByteArray &piece : header.split(',')) {
        const QByteArray trimmed = piece.trimmed();
        if (!trimmed.startsWith(kSessionCookiePrefix))
            continue;
        QByteArray value = trimmed.mid(kSessionCookiePrefix.size());
        // Drops the attributes behind the value: "connect.sid=abc; Path=/" yields "abc".
        if (const qsizetype semicolon = value.indexOf(';'); semicolon >= 0)
            value.truncate(semicolon);
        value = value.trimmed();
        // An empty value does not replace the cookie already held; the search goes on with the
        // next piece.
        if (value.isEmpty())
            continue;
        m_cookie = QString::fromUtf8(value);
        return true;
    }
    return false;
}

void SeerrHttpClient::throwForStatus(const SeerrResponse &response)
{
    const int status = response.statusCode();
    // A 401 is left to the caller, which can answer it with a new sign-in; a redirect such as 302
    // does throw.
    if ((status >= 200 && status <= 299) || status == 401)
        return;
    QString message;
    if (response.json && response.json->isObject())
        message = response.json->member("message").text().value_or(QString());
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(status);
    throw SeerrApiException(message, status);
}

void SeerrHttpClient::dispose()
{
    // The check lets the destructor follow an explicit dispose() without closing the client twice.
    if (m_http && !m_http->isClosing())
        m_http->close();
}

} // namespace zorvan
