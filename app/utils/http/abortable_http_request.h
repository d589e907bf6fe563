#pragma once

#include "app/utils/export.h"
#include "app/utils/http/streamed_http_client.h"

#include <QMap>

#include <variant>

namespace zorvan {

class ManagedHttpClient;

// A complete response: status, headers and the whole body.
struct HttpResponse
{
    int statusCode = 0;
    HttpHeaderList headers;
    QByteArray body;
};

struct AbortableHttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    // Names the call in the time-out message "<operationName> timed out".
    QString operationName;
    qint64 timeoutMs = 0;
    // Aborts the request when it fires.
    QPointer<AbortController> abortTrigger;
    // Text is sent as it is; a map is sent as URL-encoded form fields.
    std::variant<std::monostate, QString, QMap<QString, QString>> body;
    QMap<QString, QString> headers;
    // Sent after `headers`, in this order, for a caller that fixes the order.
    HttpHeaderList orderedHeaders;
    // The body's cap: an announced longer body is not read, one that grows
    // past it stops being read; both fail with ResponseTooLargeError.
    qint64 maxBytes = kMaxAnswerBytes;
};

// One request with a deadline and an optional abort, answered with the
// complete response, for code outside the media-server clients. The body is
// read up to the request's `maxBytes`. Errors are not translated: the
// client's HttpClientException (HttpRequestAbortedException once aborted),
// ResponseTooLargeError, or TimeoutException "<operationName> timed out" after
// which the request is aborted. A form body with a content type other than
// application/x-www-form-urlencoded fails with ArgumentError before sending.
APP_EXPORT QCoro::Task<HttpResponse> sendAbortableHttpRequest(HttpStreamClient &client, AbortableHttpRequest request);

} // namespace zorvan
