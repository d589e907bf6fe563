#pragma once

#include "app/utils/enum_traits.h"

#include <optional>

namespace zorvan {

// The state of one download or of a group of downloads; downloaded_media.status
// stores the index of the value. Partial is the combined state of a group in
// which at least one download is completed, not all are, and none is queued or
// downloading.
ZORVAN_ENUM(DownloadStatus, queued, downloading, paused, completed, failed, cancelled, partial)

inline constexpr qint64 toIndex(DownloadStatus status)
{
    return qint64(status);
}

inline std::optional<DownloadStatus> downloadStatusFromIndex(qint64 index)
{
    if (index < 0 || index >= qint64(enumCount<DownloadStatus>()))
        return std::nullopt;
    return DownloadStatus(index);
}

} // namespace zorvan
