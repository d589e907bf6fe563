#pragma once

#include "app/database/app_database.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

class WatchStateNotifier;

// Queues watched and unwatched marks made while offline for the offline sync
// and publishes them at once under the queued action's patch id.
class OfflineWatchProvider
{
public:
    // `profileId` answers the active profile (none without one).
    OfflineWatchProvider(AppDatabaseAccess database, WatchStateNotifier &notifier,
                         std::function<std::optional<QString>()> profileId);
    virtual ~OfflineWatchProvider() = default;

    virtual QCoro::Task<void> markAsWatched(QString itemKey, QString serverId);
    virtual QCoro::Task<void> markAsUnwatched(QString itemKey, QString serverId);

private:
    QCoro::Task<void> queueMark(QString itemKey, QString serverId, WatchMark mark);

    AppDatabaseAccess m_database;
    WatchStateNotifier &m_notifier;
    std::function<std::optional<QString>()> m_profileId;
};

} // namespace zorvan
