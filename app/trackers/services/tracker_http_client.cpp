/*
 * Sends a tracker's API calls over one shared HTTP client and converts bodies to and from JSON and
 * form encoding. sendJson() and sendForm() only prepare the body and its content type, then hand
 * over to send(), which checks the method, builds the request, awaits it and logs the outcome. The
 * encoding and decoding helpers keep no state. The integer header reader serves the page template
 * in the header.
 */
#include "app/trackers/services/tracker_http_client.h"

#include "app/trackers/services/trackers_log.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/logging/app_logger.h"

#include <QUrl>

namespace zorvan {

namespace {

// Headers with every one named like `name` (in any letter case) taken out.
QMap<QString, QString> withoutHeader(QMap<QString, QString> headers, QStringView name)
{
    // QMap keys are case-sensitive, so "Content-Type" and "content-type" can both be present and
    // both must go. erase() already yields the next entry, so the iterator advances only when
    // nothing was erased.
    for (auto it = headers.begin(); it != headers.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            it = headers.erase(it);
        else
            ++it;
    }
    return headers;
}

// Scans every key because QMap::contains() would miss a name in another letter case.
bool namesHeader(const QMap<QString, QString> &headers, QStringView name)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray queryComponent(const QString &text)
{
    // Unreserved characters stay; everything else is percent-encoded, a space as "+".
    QByteArray encoded = QUrl::toPercentEncoding(text, " ");
    encoded.replace(' ', '+');
    return encoded;
}

} // namespace

TrackerHttpClient::TrackerHttpClient(QString label, std::shared_ptr<HttpStreamClient> client)
    : m_label(std::move(label)), m_client(std::move(client))
{}

QCoro::Task<HttpResponse> TrackerHttpClient::send(QByteArray method, QUrl uri, std::optional<QString> body,
                                                  std::optional<QMap<QString, QString>> headers,
                                                  TrackerRequestOptions options)
{
    // The comparison is exact, so "get" does not pass for "GET". As this is a coroutine, the error
    // reaches the caller when it awaits the task.
    if (!options.allowedMethods.contains(method))
        throw ArgumentError(QStringLiteral("Unsupported HTTP method: ") + QString::fromLatin1(method),
                            QStringLiteral("method"), QString::fromLatin1(method));
    // uri.path() leaves the query out of the name. The three values are filled in by a single
    // arg() call, so a "%1" inside the path is not replaced.
    const QString operation = options.operation.value_or(
            QStringLiteral("%1 %2 %3").arg(m_label, QString::fromLatin1(method), uri.path()));
    AbortableHttpRequest request;
    request.method = method;
    request.url = uri;
    request.operationName = operation;
    request.timeoutMs = options.timeoutMs;
    if (headers)
        request.headers = *headers;
    if (body)
        request.body = *body;

    // The client may be closed by dispose() while a call waits; the call keeps it.
    const std::shared_ptr<HttpStreamClient> client = m_client;
    const qint64 startedMs = appClock().steadyMs();
    HttpResponse response = co_await sendAbortableHttpRequest(*client, std::move(request));
    // Reached only when a response came; a time-out or transport error leaves at the await above.
    appLogger(lcTrackers())
            .debug(QStringLiteral("%1 -> %2 (%3ms)")
                           .arg(operation)
                           .arg(response.statusCode)
                           .arg(appClock().steadyMs() - startedMs));
    co_return response;
}

QCoro::Task<HttpResponse> TrackerHttpClient::sendJson(QByteArray method, QUrl uri, std::optional<Json> body,
                                                      std::optional<QMap<QString, QString>> headers,
                                                      TrackerRequestOptions options)
{
    if (!body)
        return send(std::move(method), std::move(uri), std::nullopt, std::move(headers), std::move(options));
    QMap<QString, QString> withType = headers.value_or(QMap<QString, QString>());
    // A content type given by the caller wins here, whereas sendForm() replaces it.
    if (!namesHeader(withType, u"content-type"))
        withType.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return send(std::move(method), std::move(uri), QString::fromStdString(body->dump()), std::move(withType),
                std::move(options));
}

QCoro::Task<HttpResponse> TrackerHttpClient::sendForm(QByteArray method, QUrl uri, TrackerFormFields fields,
                                                      std::optional<QMap<QString, QString>> headers,
                                                      TrackerRequestOptions options)
{
    QMap<QString, QString> withType = withoutHeader(headers.value_or(QMap<QString, QString>()), u"content-type");
    withType.insert(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    // The encoded form is pure ASCII, so the Latin-1 conversion loses nothing.
    return send(std::move(method), std::move(uri), QString::fromLatin1(encodeForm(fields)), std::move(withType),
                std::move(options));
}

// A caller cannot tell an empty body from a malformed one: both give none.
std::optional<JsonValue> TrackerHttpClient::decodeJson(QByteArrayView body)
{
    if (body.isEmpty())
        return std::nullopt;
    try {
        return DecodedJson::parse(body);
    } catch (...) {
        return std::nullopt;
    }
}

QByteArray TrackerHttpClient::encodeForm(const TrackerFormFields &fields)
{
    // Duplicate keys and empty values are kept: ("a", "1 2") and ("a", "") give "a=1+2&a=".
    QByteArrayList parts;
    parts.reserve(fields.size());
    for (const auto &[key, value] : fields)
        parts.append(queryComponent(key) + '=' + queryComponent(value));
    return parts.join('&');
}

void TrackerHttpClient::dispose()
{
    if (m_client)
        m_client->close();
}

namespace tracker_page_detail {

// The first header of that name decides: " 3 " gives 3, while "abc" gives none even if a later
// duplicate holds a number.
std::optional<qint64> integerHeader(const HttpResponse &response, QByteArrayView name)
{
    for (const auto &[header, value] : response.headers) {
        if (header.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 number = value.trimmed().toLongLong(&ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tracker_page_detail

} // namespace zorvan
