#include "app/downloads/services/engine/download_engine_errors.h"

#include "app/exceptions/media_server_exceptions.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace zorvan {

bool isRetryablePrepareFailure(const std::exception_ptr &error)
{
    bool retryable = false;
    visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &http) {
        if (http.type() == MediaServerHttpErrorType::cancelled)
            return;
        const std::optional<int> status = http.statusCode();
        if (status && (*status == 401 || *status == 403))
            return;
        retryable = http.type() == MediaServerHttpErrorType::connectionTimeout
                || http.type() == MediaServerHttpErrorType::connectionError
                || http.type() == MediaServerHttpErrorType::receiveTimeout || (status && *status >= 500);
    });
    return retryable;
}

std::optional<QString> downloadExtensionFromUrl(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return std::nullopt;
    const QString path = parsed.path(QUrl::FullyDecoded);
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot < segment.size() - 1)
        return safeDownloadExtension(segment.mid(dot + 1));
    const QUrlQuery query(parsed);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name.toLower() == QLatin1String("container"))
            return safeDownloadExtension(value);
    }
    return std::nullopt;
}

std::optional<QString> safeDownloadExtension(const QString &text)
{
    static const QRegularExpression separator(QStringLiteral("[,|]"));
    static const QRegularExpression leadingDots(QStringLiteral("^\\.+"));
    static const QRegularExpression safe(QStringLiteral("^[a-z0-9][a-z0-9._-]{0,39}$"));
    QString part = text.section(separator, 0, 0).trimmed();
    part.remove(leadingDots);
    part = part.toLower();
    if (part.isEmpty() || !safe.match(part).hasMatch())
        return std::nullopt;
    return part;
}

} // namespace zorvan
