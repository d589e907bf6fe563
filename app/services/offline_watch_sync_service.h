#pragma once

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
    virtual ~OfflineWatchSyncService() = default;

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
    std::optional<QString> m_profileId;
    std::optional<int> m_profileCount;
    std::function<QCoro::Task<void>()> m_onPulled;
};

} // namespace zorvan
