#pragma once

#include <QCoroTask>
#include <QString>

namespace zorvan {

// Where a watch mark made while offline is queued until its server can be
// reached again: the downloads' offline watch queue (OfflineWatchProvider in
// app/downloads/services/), which the watch actions reach through this.
class OfflineWatchMarks
{
public:
    virtual ~OfflineWatchMarks() = default;

    // Queueing errors reach the caller.
    virtual QCoro::Task<void> markAsWatched(QString ratingKey, QString serverId) = 0;
    virtual QCoro::Task<void> markAsUnwatched(QString ratingKey, QString serverId) = 0;
};

} // namespace zorvan
