#pragma once

#include <QString>

#include <optional>

// Whether a stored download holds the version asked for.
namespace zorvan {

// The version a download holds: its index in the item's version list when it
// was queued and its media source id when the server gave one.
struct DownloadedVersion
{
    qint64 mediaIndex = 0;
    std::optional<QString> mediaSourceId;
};

// By source id when the requested id (trimmed) and the stored one are both
// non-empty; else by index when one is requested; a request that names no
// version matches any stored copy.
bool downloadedVersionMatches(const DownloadedVersion &stored, std::optional<int> mediaIndex,
                              const std::optional<QString> &mediaSourceId);

} // namespace zorvan
