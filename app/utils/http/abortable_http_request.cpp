/*
 * Translates the caller's method, headers and body into one HttpRequest, then runs sending and
 * reading as a single task under one deadline. The type held by the body decides its encoding and
 * the content type added when the caller set none. A controller local to the call links the
 * caller's trigger, the deadline and the request, and it fires on every exit once sending has
 * begun.
 */
#include "app/utils/http/abortable_http_request.h"

#include "app/utils/async/named_timeout.h"

#include <QUrlQuery>

namespace zorvan {

namespace {

QCoro::Task<HttpResponse> exchange(HttpStreamClient &client, HttpRequest request, qint64 maxBytes)
{
    StreamedResponse response = co_await client.send(std::move(request));
    HttpResponse out;
    out.statusCode = response.statusCode;
    out.headers = response.headers;
    out.body = co_await readBody(std::move(response), maxBytes);
    co_return out;
}

} // namespace

QCoro::Task<HttpResponse> sendAbortableHttpRequest(HttpStreamClient &client, AbortableHttpRequest request)
{
    // The request gets its own controller so that a time-out can abort it without firing the
    // caller's trigger, which other work may share.
    AbortController abort;
    if (request.abortTrigger) {
        // A trigger that fired earlier will not signal this new connection, so its state is copied
        // first.
        if (request.abortTrigger->isAborted())
            abort.abort();
        QObject::connect(request.abortTrigger.data(), &AbortController::aborted, &abort, &AbortController::abort);
    }
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.abort = &abort;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        http.headers.append({it.key().toUtf8(), it.value().toUtf8()});
    http.headers.append(request.orderedHeaders);
    // Looks through both header sources, ignoring case; the first match wins, and a null result
    // means the header is absent.
    auto contentType = [&]() -> QByteArray {
        for (const auto &[name, value] : http.headers)
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                return value;
        return {};
    };
    if (const QString *text = std::get_if<QString>(&request.body)) {
        http.body = text->toUtf8();
        if (contentType().isNull())
            http.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain; charset=utf-8"));
    } else if (const auto *form = std::get_if<QMap<QString, QString>>(&request.body)) {
        const QByteArray type = contentType();
        if (type.isNull())
            http.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/x-www-form-urlencoded"));
        else if (!type.trimmed().toLower().startsWith("application/x-www-form-urlencoded"))
            throw ArgumentError(QStringLiteral("Cannot send form fields as ") + QString::fromUtf8(type),
                                QStringLiteral("body"), QString());
        // Names and values are encoded before they are added, so a "&" or "=" inside them cannot
        // split a field: "a&b" travels as "a%26b".
        QUrlQuery fields;
        for (auto it = form->cbegin(); it != form->cend(); ++it)
            fields.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                                QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
        http.body = fields.query(QUrl::FullyEncoded).toUtf8();
    }
    try {
        QCoro::Task<HttpResponse> call = exchange(client, std::move(http), request.maxBytes);
        HttpResponse response = co_await namedTimeout(std::move(call), request.timeoutMs, request.operationName);
        abort.abort();
        co_return response;
    } catch (...) {
        // A time-out only ends the wait; this abort is what stops the exchange behind it.
        abort.abort();
        throw;
    }
}

} // namespace zorvan
