#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zorvan {

// The state of one download or of a group of downloads. downloaded_media.status
// stores the index of the value. Partial is the combined state of a group in
// which at least one download is completed, not all are, and none is queued or
// downloading.
enum class DownloadStatus { queued, downloading, paused, completed, failed, cancelled, partial };

inline constexpr std::array<const char *, 7> kDownloadStatusNames = {
    "queued", "downloading", "paused", "completed", "failed", "cancelled", "partial",
};

inline constexpr int toIndex(DownloadStatus status) { return int(status); }

inline std::optional<DownloadStatus> downloadStatusFromIndex(qint64 index)
{
    if (index < 0 || index >= qint64(kDownloadStatusNames.size()))
        return std::nullopt;
    return DownloadStatus(index);
}

inline QString toName(DownloadStatus status) { return QString::fromLatin1(kDownloadStatusNames[size_t(status)]); }

inline std::optional<DownloadStatus> downloadStatusFromName(const QString &name)
{
    for (size_t i = 0; i < kDownloadStatusNames.size(); ++i) {
        if (name == QLatin1String(kDownloadStatusNames[i]))
            return DownloadStatus(i);
    }
    return std::nullopt;
}

} // namespace zorvan
