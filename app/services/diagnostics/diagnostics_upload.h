#pragma once

#include "app/utils/errors.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zorvan {

// The most a diagnostics upload sends: 1 MiB of UTF-8.
inline constexpr qsizetype kLogUploadPayloadLimit = 1'048'576;

// `header` followed by `log`, within kLogUploadPayloadLimit bytes of UTF-8: a
// header that alone reaches the limit is cut at a character boundary and sent
// without the log; otherwise the log loses its oldest part, starting at a line
// beginning where one follows the cut.
QString constrainLogUploadPayload(const QString &header, const QString &log);

// The log-collection endpoint this build was made with (the build option
// ZORVAN_DIAGNOSTICS_ENDPOINT); empty when none was given.
QUrl defaultDiagnosticsEndpoint();

struct DiagnosticsUploadOptions
{
    // The endpoint's https origin; the upload goes to its path "/logs".
    QUrl endpoint = defaultDiagnosticsEndpoint();
    // The TLS configuration (its trusted certificates); Qt's default when none.
    // Peers are always verified.
    std::optional<QSslConfiguration> ssl;
    // For the whole request, on the app clock.
    qint64 timeoutMs = 30'000;
};

// An upload that could not be made or whose answer was not a log id.
class DiagnosticsUploadError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(DiagnosticsUploadError)
};

// Sends `text` (cut to the payload limit) as one HTTPS POST of text/plain to
// "/logs" of the endpoint and answers the log id of its JSON answer
// {"id": "<text>"}. The request goes through a network stack of its own: no
// cookies, no credentials of any server, no redirect followed. Fails with
// DiagnosticsUploadError (no endpoint, not https, an answer other than 2xx
// with such an object), HttpClientException (the exchange failed) or
// TimeoutException (the whole request took longer than `timeoutMs`); nothing
// is sent when the endpoint is empty or not https.
QCoro::Task<QString> uploadDiagnosticText(QString text, DiagnosticsUploadOptions options = {});

// What a screen calls to upload a text: answers the log id.
using DiagnosticsUploader = std::function<QCoro::Task<QString>(QString text)>;
// uploadDiagnosticText with `options`.
DiagnosticsUploader diagnosticsUploader(DiagnosticsUploadOptions options = {});

} // namespace zorvan
