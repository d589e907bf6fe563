#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// What a queued watch action was written as: the client scope and profile of
// its row, the row's revision and id.
struct OfflineQueueReceipt
{
    std::optional<QString> clientScopeId;
    std::optional<QString> profileId;
    qint64 revision = 0;
    qint64 rowId = 0;
    bool operator==(const OfflineQueueReceipt &) const = default;
};

} // namespace zorvan
