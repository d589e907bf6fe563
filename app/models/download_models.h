#pragma once

#include "app/database/tables.h"
#include "app/utils/enum_traits.h"

#include <QString>

#include <optional>

namespace zorvan {

// The answer of admitting a download (never stored): a record was created, or
// a failed, cancelled or partial one reset to queued, with its queue entry
// (admitted); the record was queued already and only its queue entry was
// written again (alreadyQueued); the record is downloading, paused or
// completed and nothing was written (unchanged).
ZORVAN_ENUM(QueueDownloadOutcome, admitted, alreadyQueued, unchanged)

// What releasing a profile's share of a download left: whether another valid
// owner remains, and the owner row that was removed (none when the profile
// owned no row).
struct DownloadOwnerRemoval
{
    bool hasRemainingOwner = false;
    std::optional<db::DownloadOwnerItem> removedOwner;
};

// A client scope a profile may adopt unowned downloads of a server under.
struct DownloadCandidateScope
{
    QString backendId; // "jellyfin" or "emby"
    QString scopeId; // "<machine id>/<user id>"
    bool operator==(const DownloadCandidateScope &) const = default;
    bool operator<(const DownloadCandidateScope &other) const
    {
        return backendId != other.backendId ? backendId < other.backendId : scopeId < other.scopeId;
    }
};

// Which server and user a stored Jellyfin or Emby connection reaches.
struct MediaBrowserConnectionIdentity
{
    QString backendId;
    QString machineId;
    std::optional<QString> userId;
    bool operator==(const MediaBrowserConnectionIdentity &) const = default;
};

} // namespace zorvan
