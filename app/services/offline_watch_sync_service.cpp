/*
 * Keeps the profile id and count last given; the connectivity and resume hooks are empty here,
 * left to overriding classes.
 */
#include "app/services/offline_watch_sync_service.h"

namespace zorvan {

void OfflineWatchSyncService::setActiveProfileId(std::optional<QString> profileId, std::optional<int> profileCount)
{
    m_profileId = std::move(profileId);
    m_profileCount = profileCount;
}

void OfflineWatchSyncService::startConnectivityMonitoring(OfflineModeProvider &) {}

void OfflineWatchSyncService::onAppResumed() {}

} // namespace zorvan
