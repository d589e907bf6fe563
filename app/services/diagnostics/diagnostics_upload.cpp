/*
 * Trims a diagnostic text to a byte limit, posts it over a private network stack and extracts the
 * log id from the JSON answer. The endpoint is checked before anything is created, and the whole
 * exchange runs under one time limit. Afterwards the outcome is sorted in a fixed order: no HTTP
 * status, a status outside 2xx, a broken transfer, then the content of the answer. The network
 * stack is shared with the waiting coroutine, so the reply outlives a caller that has given up.
 */
#include "app/services/diagnostics/diagnostics_upload.h"

#include "app/utils/async/named_timeout.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/json.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

#ifndef ZORVAN_DIAGNOSTICS_ENDPOINT
#define ZORVAN_DIAGNOSTICS_ENDPOINT ""
#endif

namespace zorvan {

namespace {

// The log id answer is a small object; anything longer is not one.
constexpr qint64 kMaxLogIdAnswerBytes = 64 * 1024;

bool isContinuationByte(char byte)
{
    // UTF-8 continuation bytes have the top bits 10: in C3 A9, A9 masks to 80 and matches, while
    // C3 masks to C0 and starts the character.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

QCoro::Task<void> finished(std::shared_ptr<QNetworkAccessManager> network, QPointer<QNetworkReply> reply)
{
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // hang until the time-out.
    if (reply && !reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    // `network` owns the reply: it stays until the reply is done, also after a
    // time-out has given up on it.
    network.reset();
}

QString logIdOf(const QByteArray &answer)
{
    const std::optional<Json> json = tryParseJson(answer);
    if (!json || !json->is_object())
        throw DiagnosticsUploadError(QStringLiteral("The log-collection endpoint did not answer a JSON object"));
    const auto id = json->find("id");
    if (id == json->end() || !id->is_string())
        throw DiagnosticsUploadError(QStringLiteral("The log-collection endpoint's answer holds no log id"));
    return fromStd(id->get<std::string>());
}

} // namespace

QString constrainLogUploadPayload(const QString &header, const QString &log)
{
    const QByteArray head = header.toUtf8();
    // A header of exactly the limit comes through whole, since the loop stops at its end, but
    // leaves no room for the log.
    if (head.size() >= kLogUploadPayloadLimit) {
        qsizetype cut = kLogUploadPayloadLimit;
        // Steps back to the first byte of a character split by the limit, which drops that
        // character entirely.
        while (cut > 0 && cut < head.size() && isContinuationByte(head.at(cut)))
            --cut;
        return QString::fromUtf8(head.first(cut));
    }
    const QByteArray body = log.toUtf8();
    if (head.size() + body.size() <= kLogUploadPayloadLimit)
        return header + log;
    // The number of bytes too many: a 100-byte header with a log of 1,048,576 bytes skips the
    // log's first 100.
    qsizetype start = body.size() + head.size() - kLogUploadPayloadLimit;
    // Moves forward, not back, because going back would exceed the limit again.
    while (start < body.size() && isContinuationByte(body.at(start)))
        ++start;
    const qsizetype lineEnd = body.indexOf('\n', start);
    // If the only newline left is the log's last byte, starting after it would leave nothing, so
    // the partial line is kept.
    if (lineEnd >= 0 && lineEnd != body.size() - 1)
        start = lineEnd + 1;
    return header + QString::fromUtf8(body.mid(start));
}

QUrl defaultDiagnosticsEndpoint()
{
    return QUrl(QStringLiteral(ZORVAN_DIAGNOSTICS_ENDPOINT));
}

QCoro::Task<QString> uploadDiagnosticText(QString text, DiagnosticsUploadOptions options)
{
    const QUrl &endpoint = options.endpoint;
    if (endpoint.isEmpty())
        throw DiagnosticsUploadError(QStringLiteral("No log-collection endpoint is configured in this build"));
    if (!endpoint.isValid() || endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty())
        throw DiagnosticsUploadError(QStringLiteral("The log-collection endpoint is not an https address"));
    QUrl url;
    // Only scheme, host and port are taken over, so user info, path or query in the endpoint do
    // not reach the request.
    url.setScheme(endpoint.scheme());
    url.setHost(endpoint.host());
    url.setPort(endpoint.port());
    url.setPath(QStringLiteral("/logs"));

    // A network stack of its own: nothing of the media-server clients (their
    // cookies, credentials or connections) can reach this request.
    // Let go of in a later turn: the last owner may be a slot of its own reply.
    const std::shared_ptr<QNetworkAccessManager> network(new QNetworkAccessManager,
                                                         [](QNetworkAccessManager *stack) { stack->deleteLater(); });
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (options.ssl)
        request.setSslConfiguration(*options.ssl);

    // The text is passed as the header, so an overlong one keeps its beginning and loses its end.
    const QByteArray body = constrainLogUploadPayload(text, QString()).toUtf8();
    QPointer<QNetworkReply> reply = network->post(request, body);
    // Stops an oversized answer while it arrives; the abort finishes the reply with an error,
    // which the checks below turn into an exception.
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(), [reply](qint64 received, qint64) {
        if (received > kMaxLogIdAnswerBytes && reply)
            reply->abort();
    });
    try {
        co_await namedTimeout(finished(network, reply), options.timeoutMs, QStringLiteral("Diagnostics upload"));
    } catch (const TimeoutException &) {
        // Aborting finishes the reply, which lets the coroutine still waiting on it release the
        // network stack.
        if (reply)
            reply->abort();
        throw;
    }
    // No status means that no HTTP response arrived, as with a failed connection or TLS handshake.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw HttpClientException(QStringLiteral("Diagnostics upload failed: ") + reply->errorString(), url);
    const int code = status.toInt();
    // Tested before the reply's error because Qt also reports 4xx and 5xx as errors. Redirects are
    // not followed, so a 302 ends here as well.
    if (code < 200 || code > 299)
        throw DiagnosticsUploadError(QStringLiteral("The log-collection endpoint answered HTTP %1").arg(code));
    // A 2xx status can precede a transfer that then breaks off, so a partial body must not be
    // parsed.
    if (reply->error() != QNetworkReply::NoError)
        throw HttpClientException(QStringLiteral("Diagnostics upload failed: ") + reply->errorString(), url);
    co_return logIdOf(reply->readAll());
}

DiagnosticsUploader diagnosticsUploader(DiagnosticsUploadOptions options)
{
    // Each call copies the options into the coroutine's own parameters, so the task does not
    // depend on this function object staying alive.
    return [options](QString text) { return uploadDiagnosticText(std::move(text), options); };
}

} // namespace zorvan
