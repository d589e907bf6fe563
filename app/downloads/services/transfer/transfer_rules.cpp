/*
 * Decides the questions of a transfer that need no socket or open file: what a server's headers
 * and status mean, which failures deserve another attempt, and where a task may write. The
 * functions keep no state between calls, so they can be called in any order. The header parsers
 * answer an empty optional or an empty value for what they can't use, and the caller then takes
 * its fallback. The failure texts and the retry rules read the same error codes in separate
 * switches, so a new code has to be placed in both.
 */
#include "app/downloads/services/transfer/transfer_rules.h"

#include "app/downloads/services/offline_mode_provider.h"

#include <QDir>

namespace zorvan {

namespace {

// Takes ASCII digits only, so a sign, a space or an empty text is refused. `out` is written only
// on success, which leaves the caller's -1 in place when the text is bad. "206" builds up as 2,
// 20, 206.
bool parseTransferCount(QByteArrayView text, qint64 &out)
{
    if (text.isEmpty() || text.size() > 19)
        return false;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

QString transferStatusPhrase(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 408:
        return QStringLiteral("Request Timeout");
    case 410:
        return QStringLiteral("Gone");
    case 416:
        return QStringLiteral("Range Not Satisfiable");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return {};
    }
}

bool hasDotDotPart(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

} // namespace

std::optional<ContentRange> parseContentRange(const QByteArray &header)
{
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes "))
        return std::nullopt;
    const QByteArray spec = text.mid(6).trimmed();
    const qsizetype slash = spec.indexOf('/');
    // Refuses a missing slash (-1) as well as nothing before it (0).
    if (slash <= 0)
        return std::nullopt;
    ContentRange range;
    const QByteArray totalText = spec.mid(slash + 1);
    if (totalText != "*" && !parseTransferCount(totalText, range.total))
        return std::nullopt;
    const QByteArray span = spec.left(slash);
    if (span == "*")
        return range.total < 0 ? std::nullopt : std::optional(range);
    const qsizetype dash = span.indexOf('-');
    // `last` counts from 0 and belongs to the range: "0-499/500" holds 500 bytes and passes,
    // "0-500/500" names a byte past the end and fails. With the total "*" that check is skipped.
    if (dash <= 0 || !parseTransferCount(QByteArrayView(span).first(dash), range.first)
        || !parseTransferCount(QByteArrayView(span).sliced(dash + 1), range.last) || range.last < range.first
        || (range.total >= 0 && range.last >= range.total))
        return std::nullopt;
    return range;
}

QByteArray ifRangeValidator(const QByteArray &etag, const QByteArray &lastModified)
{
    const QByteArray tag = etag.trimmed();
    // A weak tag such as W/"abc" doesn't begin with a quote, so the date is taken instead;
    // If-Range needs a strong match before bytes may be joined to a partial file.
    if (tag.size() >= 2 && tag.startsWith('"') && tag.endsWith('"'))
        return tag;
    return lastModified.trimmed();
}

QString transferNetworkFailureText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Unable to resolve host");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connection closed by the server");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer timeout
        return QStringLiteral("Connection timed out");
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Secure connection failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Network is unreachable");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Too many redirects");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Proxy error");
    default:
        return QStringLiteral("Download failed");
    }
}

QString transferHttpFailureText(int status)
{
    if (status == 404)
        return QStringLiteral("File not found (404)");
    const QString phrase = transferStatusPhrase(status);
    return QStringLiteral("Server error: ") + QString::number(status)
            + (phrase.isEmpty() ? QString() : QLatin1Char(' ') + phrase);
}

// ProtocolFailure is retried though its text is the general one, and of the proxy errors only the
// time-out is. A code not listed counts as lasting, so the task fails at once.
bool isRetryableTransferError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

bool isRetryableTransferStatus(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

bool isPlainTransferFileName(const QString &name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    // Counted in UTF-8 bytes, not characters: 130 letters "é" make 260 bytes and are refused.
    return name.toUtf8().size() <= 250;
}

std::optional<QString> transferFolder(const QString &base, const QString &directory)
{
    // Checked before cleanPath, which would fold "a/../b" into "b" and hide the part. Only a whole
    // part counts, so "a..b" passes.
    if (directory.contains(QChar(0)) || hasDotDotPart(directory))
        return std::nullopt;
    if (base.isEmpty()) {
        if (!QDir::isAbsolutePath(directory))
            return std::nullopt;
        return QDir::cleanPath(directory);
    }
    if (QDir::isAbsolutePath(directory) || !QDir::isAbsolutePath(base))
        return std::nullopt;
    const QString root = QDir::cleanPath(base);
    // With base "/data", "shows/x" gives "/data/shows/x" and an empty directory gives "/data"
    // itself. The slash in the prefix test below keeps a neighbour such as "/data2" from passing
    // for a folder inside.
    const QString folder = QDir::cleanPath(root + QLatin1Char('/') + directory);
    if (folder != root && !folder.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return folder;
}

bool isMediaContentType(const QByteArray &contentType)
{
    const qsizetype parameters = contentType.indexOf(';');
    // "Video/MP4; codecs=x" becomes "video/mp4". Both prefixes are 6 characters long, so a bare
    // "video/" without a subtype is refused.
    const QByteArray type = (parameters < 0 ? contentType : contentType.left(parameters)).trimmed().toLower();
    if (type.startsWith("video/") || type.startsWith("audio/"))
        return type.size() > 6;
    static const QByteArrayList kBytes = {"application/octet-stream", "binary/octet-stream", "application/x-matroska",
                                          "application/mp4", "application/ogg"};
    return kBytes.contains(type);
}

bool isMobileOnlyConnectivity(const QStringList &kinds)
{
    // An empty reading isn't mobile-only, so tasks that need Wi-Fi aren't held back when no kind
    // of link is reported.
    return kinds.contains(connectivity::mobile) && !kinds.contains(connectivity::wifi)
            && !kinds.contains(connectivity::ethernet);
}

} // namespace zorvan
