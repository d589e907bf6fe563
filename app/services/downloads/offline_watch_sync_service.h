#pragma once

#include "app/database/app_database.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

class OfflineModeProvider;

// Brings the watch states of offline playback to the servers and back. The
// offline watch store is not part of this build yet: the service keeps whose
// states it would sync and calls back after a pull, and has nothing to send.
class OfflineWatchSyncService
{
public:
    // Without a database nothing can be queued: queueProgressUpdate fails.
    explicit OfflineWatchSyncService(AppDatabaseAccess database = {}) : m_database(std::move(database)) {}
    virtual ~OfflineWatchSyncService() = default;

    // Upserts the item's queued position for the active profile; it marks the
    // item watched once position / duration reaches 0.9.
    virtual QCoro::Task<void> queueProgressUpdate(qint64 durationMs, QString itemKey, QString serverId,
                                                  qint64 positionMs);

    virtual void setActiveProfileId(std::optional<QString> profileId, std::optional<int> profileCount);
    // Called after a pull from the servers changed at least one watch state.
    void setOnWatchStatesPulled(std::function<QCoro::Task<void>()> callback) { m_onPulled = std::move(callback); }
    virtual void startConnectivityMonitoring(OfflineModeProvider &offlineMode);
    virtual void onAppResumed();

    const std::optional<QString> &activeProfileId() const { return m_profileId; }
    const std::optional<int> &profileCount() const { return m_profileCount; }

protected:
    const std::function<QCoro::Task<void>()> &onPulled() const { return m_onPulled; }

private:
    AppDatabaseAccess m_database;
    std::optional<QString> m_profileId;
    std::optional<int> m_profileCount;
    std::function<QCoro::Task<void>()> m_onPulled;
};

} // namespace zorvan
