#pragma once

#include "app/downloads/core/offline_queue_receipt.h"

#include <QCoroTask>
#include <QString>

namespace zorvan {

// Where the progress of a playback that cannot reach its server is queued
// until it can: the downloads' offline watch sync (OfflineWatchSyncService in
// app/downloads/services/), which the progress tracker reaches through this.
class OfflineProgressQueue
{
public:
    virtual ~OfflineProgressQueue() = default;

    // Rewrites the item's queued position; database errors reach the caller
    // and nothing is queued then.
    virtual QCoro::Task<OfflineQueueReceipt> queueProgressUpdate(qint64 durationMs, QString ratingKey, QString serverId,
                                                                 qint64 viewOffsetMs) = 0;
};

} // namespace zorvan
