#include "app/services/playback/downloaded_video_source.h"

#include "app/database/app_database.h"
#include "app/models/download_status.h"
#include "app/services/playback/playback_log.h"
#include "app/services/playback/playback_source_resolver.h"
#include "app/utils/downloaded_version_match.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/optional_text.h"

#include <QFileInfo>

namespace zorvan {

namespace {

QString numberOrNull(std::optional<int> value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

} // namespace

std::optional<DownloadedVideoSource> resolveDownloadedVideoSource(const DownloadedFiles &storage,
                                                                  const db::DownloadedMediaItem &row,
                                                                  std::optional<int> mediaIndex,
                                                                  const std::optional<QString> &mediaSourceId,
                                                                  bool allowAnyDownloadedVersion)
{
    if (row.status != qint64(toIndex(DownloadStatus::completed))) {
        appLogger(lcPlayback())
                .debug(QStringLiteral("Download not complete for ") + row.globalKey + QStringLiteral(". Status: ")
                       + QString::number(row.status));
        return std::nullopt;
    }
    const DownloadedVersion stored{.mediaIndex = row.mediaIndex, .mediaSourceId = row.mediaSourceId};
    if (!downloadedVersionMatches(stored, mediaIndex, mediaSourceId)) {
        // Trimmed for the log text only; the match above got the id as it was passed.
        const std::optional<QString> requestedId =
                mediaSourceId ? std::optional<QString>(mediaSourceId->trimmed()) : std::nullopt;
        const QString storedText = QString::number(row.mediaIndex) + QStringLiteral(" (source ")
                + textOrNull(row.mediaSourceId) + QLatin1Char(')');
        const QString requestedText =
                numberOrNull(mediaIndex) + QStringLiteral(" (source ") + textOrNull(requestedId) + QLatin1Char(')');
        // A mismatch ends here unless the caller accepts another version, in which case only the
        // log tells that the request was not met.
        if (!allowAnyDownloadedVersion) {
            appLogger(lcPlayback())
                    .debug(QStringLiteral("[VersionTrace] Downloaded copy of ") + row.globalKey
                           + QStringLiteral(" is version ") + storedText + QStringLiteral(", but requested version ")
                           + requestedText + QStringLiteral(" — skipping offline"));
            return std::nullopt;
        }
        appLogger(lcPlayback())
                .debug(QStringLiteral("[VersionTrace] Requested version ") + requestedText
                       + QStringLiteral(" is not downloaded — falling back to downloaded version ") + storedText);
    }
    if (!row.videoFilePath) {
        appLogger(lcPlayback()).debug(QStringLiteral("Video file path is null for ") + row.globalKey);
        return std::nullopt;
    }
    const QString storedPath = *row.videoFilePath;
    const QString path = storage.getReadablePath(storedPath);
    if (!path.startsWith(QStringLiteral("content://")) && !QFileInfo(path).isFile()) {
        appLogger(lcPlayback())
                .warning(QStringLiteral("Offline video file not found: ") + path + QStringLiteral(" (stored as: ")
                         + storedPath + QLatin1Char(')'));
        return std::nullopt;
    }
    appLogger(lcPlayback()).debug(QStringLiteral("Found offline video: ") + path);
    // Index and source come from the record, not the request: if version 2 was asked for and
    // version 0 is stored, a permitted fallback reports 0.
    return DownloadedVideoSource{.mediaIndex = int(row.mediaIndex), .mediaSourceId = row.mediaSourceId, .path = path};
}

// `storage` is used again after the database answers, so it must outlive the task; the shared
// pointer keeps the database alive meanwhile.
QCoro::Task<PlayerUriPolicy> downloadPlayerUriPolicy(DownloadedFiles &storage, std::shared_ptr<AppDatabase> database)
{
    PlayerUriPolicy policy;
    policy.allowedFolders.append(storage.getDownloadsDirectory());
    // Without a database the policy still allows the download root.
    if (!database)
        co_return policy;
    // Declared outside the try block, so a failed read leaves it empty and the policy again holds
    // just the root.
    std::vector<db::DownloadedMediaItem> rows;
    try {
        rows = co_await database->getAllDownloadedMetadata();
    } catch (...) {
        appLogger(lcPlayback())
                .warning(QStringLiteral("Could not read the downloads the player may open"),
                         errorText(std::current_exception()));
    }
    for (const db::DownloadedMediaItem &row : rows) {
        if (!row.videoFilePath || row.videoFilePath->isEmpty())
            continue;
        const QString path = storage.getReadablePath(*row.videoFilePath);
        if (path.startsWith(QStringLiteral("content://")) || !QFileInfo(path).isFile())
            continue;
        policy.pickedFiles.append(path);
        for (const QString &folder : fileSidecarSubtitleDirs(path))
            if (!policy.allowedFolders.contains(folder))
                policy.allowedFolders.append(folder);
    }
    co_return policy;
}

} // namespace zorvan
