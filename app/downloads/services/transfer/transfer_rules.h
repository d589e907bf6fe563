#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// The rules a transfer follows over HTTP, kept apart from the sockets and files.

// "bytes <first>-<last>/<total>" or "bytes */<total>"; `first` is -1 in the
// second form and `total` -1 when the server wrote "*".
struct ContentRange
{
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;
};
std::optional<ContentRange> parseContentRange(const QByteArray &header);

// The validator an "If-Range" header may carry: a strong ETag, else the
// Last-Modified date, else none (the transfer then starts again at 0).
QByteArray ifRangeValidator(const QByteArray &etag, const QByteArray &lastModified);

// The failure text of a network error: fixed texts without the URL, the
// ones the download engine recognises for unreachable servers among them.
QString transferNetworkFailureText(QNetworkReply::NetworkError error);
// "Server error: 503 Service Unavailable"; 404 gives "File not found (404)".
QString transferHttpFailureText(int status);
// Whether another attempt may succeed: time-outs, dropped connections,
// unreachable or refusing servers and 5xx answers; never 4xx or local faults.
bool isRetryableTransferError(QNetworkReply::NetworkError error);
bool isRetryableTransferStatus(int status);

// A file name a task may write: not empty, no "/" or "\", not "." or "..",
// no NUL, at most 250 bytes in UTF-8 (so "<name>.part" still fits).
bool isPlainTransferFileName(const QString &name);
// The absolute folder of a task's directory: inside `base` for a relative
// directory without ".." parts, or the directory itself when `base` is empty
// (the root base; then it must be absolute and without ".." parts).
std::optional<QString> transferFolder(const QString &base, const QString &directory);

// The least a media file without a listed size may hold: a container's headers
// alone take hundreds of bytes and a second of the poorest audio a couple of
// kilobytes, while a server's error page or empty answer stays below it.
inline constexpr qint64 kMinPlausibleMediaBytes = 8 * 1024;
// Whether a Content-Type names media (video, audio or plain bytes), never a
// page, a document or text; parameters and letter case are ignored.
bool isMediaContentType(const QByteArray &contentType);

// Only mobile links (no Wi-Fi, no Ethernet) in a connectivity reading.
bool isMobileOnlyConnectivity(const QStringList &kinds);

} // namespace zorvan
