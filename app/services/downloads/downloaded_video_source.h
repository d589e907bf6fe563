#pragma once

#include "app/database/tables.h"

#include <QString>

#include <optional>

// Which downloaded file plays for a requested version of an item.
namespace zorvan {

// A downloaded file ready to open: the version it holds and where it is.
struct DownloadedVideoSource
{
    int mediaIndex = 0;
    std::optional<QString> mediaSourceId;
    QString path; // readable local path
    friend bool operator==(const DownloadedVideoSource &, const DownloadedVideoSource &) = default;
};

// The local path a stored download location reads from: a "file:" URL's
// path, any other text as it is.
QString readableDownloadPath(const QString &stored);

// The file of a completed download (status 3) of the requested version: the
// version matches by source id when both sides have one, else by index. With
// `allowAnyDownloadedVersion` whatever version is downloaded plays. None when
// the download is not complete, holds another version, or its file is gone.
std::optional<DownloadedVideoSource> resolveDownloadedVideoSource(const db::DownloadedMediaItem &row, int mediaIndex,
                                                                  const std::optional<QString> &mediaSourceId,
                                                                  bool allowAnyDownloadedVersion = false);

} // namespace zorvan
