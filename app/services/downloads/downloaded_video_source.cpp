/*
 * Decides whether a downloaded row can play for a requested version and turns its stored location
 * into a local path. The checks run from cheap to costly: status, then version, then the file on
 * disk, and the first that fails gives none. A version mismatch and a missing file are logged with
 * both sides of the comparison, to show why a download was passed over.
 */
#include "app/services/downloads/downloaded_video_source.h"

#include "app/models/download_status.h"
#include "app/services/playback/playback_log.h"
#include "app/utils/logging/app_logger.h"

#include <QFileInfo>
#include <QUrl>

namespace zorvan {

namespace {

// Log text only: index 2 with source "abc" reads "2/abc", index 0 without a source "0/-".
QString versionText(qint64 index, const std::optional<QString> &sourceId)
{
    return QString::number(index) + QLatin1Char('/') + sourceId.value_or(QStringLiteral("-"));
}

// Treats blank text as absent, so an empty source id cannot take part in the version match. Other
// text is returned untrimmed.
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString readableDownloadPath(const QString &stored)
{
    if (stored.startsWith(u"file:", Qt::CaseInsensitive)) {
        const QUrl url(stored);
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return stored;
}

std::optional<DownloadedVideoSource> resolveDownloadedVideoSource(const db::DownloadedMediaItem &row, int mediaIndex,
                                                                  const std::optional<QString> &mediaSourceId,
                                                                  bool allowAnyDownloadedVersion)
{
    if (row.status != qint64(toIndex(DownloadStatus::completed)))
        return std::nullopt;
    const std::optional<QString> downloadedId = nonBlank(row.mediaSourceId);
    const std::optional<QString> requestedId = nonBlank(mediaSourceId);
    // Two differing ids mean another version even at equal indexes. With an id on one side only,
    // the index alone decides.
    const bool sameVersion =
            downloadedId && requestedId ? *downloadedId == *requestedId : row.mediaIndex == qint64(mediaIndex);
    if (!sameVersion) {
        const QString versions = QStringLiteral(" is version ") + versionText(row.mediaIndex, downloadedId)
                + QStringLiteral(", requested ") + versionText(mediaIndex, requestedId);
        if (!allowAnyDownloadedVersion) {
            appLogger(lcPlayback())
                    .debug(QStringLiteral("[VersionTrace] Downloaded copy of ") + row.globalKey + versions
                           + QStringLiteral("; not using it"));
            return std::nullopt;
        }
        appLogger(lcPlayback())
                .debug(QStringLiteral("[VersionTrace] Requested version of ") + row.globalKey
                       + QStringLiteral(" is not downloaded; the downloaded copy") + versions
                       + QStringLiteral(" plays instead"));
    }
    const QString stored = row.videoFilePath.value_or(QString());
    const QString path = readableDownloadPath(stored);
    // isFile also turns down a directory at that path.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        appLogger(lcPlayback())
                .warning(QStringLiteral("Offline video file not found: ") + path + QStringLiteral(" (stored as: ")
                         + stored + QLatin1Char(')'));
        return std::nullopt;
    }
    appLogger(lcPlayback()).debug(QStringLiteral("Found offline video: ") + path);
    // Carries the version of the row, not the requested one, so the caller sees which version
    // really plays.
    return DownloadedVideoSource{.mediaIndex = int(row.mediaIndex), .mediaSourceId = downloadedId, .path = path};
}

} // namespace zorvan
