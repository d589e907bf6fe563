#pragma once

#include "app/database/tables.h"
#include "app/mpv/player.h"
#include "app/services/playback/downloaded_files.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Which downloaded file plays for a requested version of an item.
namespace zorvan {

class AppDatabase;

// A downloaded file ready to open: the version it holds and where it is.
struct DownloadedVideoSource
{
    int mediaIndex = 0;
    std::optional<QString> mediaSourceId;
    QString path; // readable local path
    friend bool operator==(const DownloadedVideoSource &, const DownloadedVideoSource &) = default;
};

// The file of a completed download (status 3) of the requested version
// (downloadedVersionMatches; no version requested matches any). With
// `allowAnyDownloadedVersion` whatever version is downloaded plays. The
// stored path is read through `storage` (a relative path resolves under the
// application-support folder). None when the download is not complete,
// holds another version, has no path or its file is gone.
std::optional<DownloadedVideoSource> resolveDownloadedVideoSource(const DownloadedFiles &storage,
                                                                  const db::DownloadedMediaItem &row,
                                                                  std::optional<int> mediaIndex,
                                                                  const std::optional<QString> &mediaSourceId,
                                                                  bool allowAnyDownloadedVersion = false);

// The local files the player may open: the current download root, and the
// file of each completed download with its subtitle folders (which may lie
// under the default root or a former custom one). Nothing else on disk.
// Without a database, the root alone.
QCoro::Task<PlayerUriPolicy> downloadPlayerUriPolicy(DownloadedFiles &storage, std::shared_ptr<AppDatabase> database);

} // namespace zorvan
