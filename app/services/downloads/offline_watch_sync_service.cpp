/*
 * Remembers the active profile and turns each reported playback position into one upsert in the
 * app database, stamped with that profile. The connectivity and resume notifications are accepted
 * and have no effect.
 */
#include "app/services/downloads/offline_watch_sync_service.h"

#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

void OfflineWatchSyncService::setActiveProfileId(std::optional<QString> profileId, std::optional<int> profileCount)
{
    m_profileId = std::move(profileId);
    m_profileCount = profileCount;
}

QCoro::Task<void> OfflineWatchSyncService::queueProgressUpdate(qint64 durationMs, QString itemKey, QString serverId,
                                                               qint64 positionMs)
{
    // Thrown inside the coroutine, so the caller meets the error when it awaits the task.
    if (!m_database)
        throw StateError(QStringLiteral("OfflineWatchSyncService has no database"));
    const WatchActionItem item{.serverId = ServerId(serverId), .ratingKey = itemKey, .profileId = m_profileId};
    // The duration is tested first, so an unknown length (0 or less) never divides and never
    // counts as watched. For 6,000,000 ms, position 5,400,000 counts and 5,399,999 does not.
    const bool watched = durationMs > 0 && double(positionMs) / double(durationMs) >= 0.9;
    const WatchProgress progress{.viewOffsetMs = positionMs, .durationMs = durationMs, .shouldMarkWatched = watched};
    co_await m_database().upsertProgressAction(item, progress);
    appLogger(lcServers())
            .debug(QStringLiteral("Queued offline progress: %1 on %2 at %3 / %4 ms")
                           .arg(itemKey, serverId)
                           .arg(positionMs)
                           .arg(durationMs));
}

void OfflineWatchSyncService::startConnectivityMonitoring(OfflineModeProvider &) {}

void OfflineWatchSyncService::onAppResumed() {}

} // namespace zorvan
