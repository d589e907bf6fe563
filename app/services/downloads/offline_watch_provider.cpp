/*
 * Both public marks go through queueMark, which first writes the action to the database and then
 * tells the notifier. The event carries the revision and row id that the write returned, so it
 * cannot be built before the insert has finished, and a failed insert publishes nothing.
 */
#include "app/services/downloads/offline_watch_provider.h"

#include "app/media/events/global_key_utils.h"
#include "app/media/events/watch_state_notifier.h"

namespace zorvan {

OfflineWatchProvider::OfflineWatchProvider(AppDatabaseAccess database, WatchStateNotifier &notifier,
                                           std::function<std::optional<QString>()> profileId)
    : m_database(std::move(database)), m_notifier(notifier), m_profileId(std::move(profileId))
{}

QCoro::Task<void> OfflineWatchProvider::markAsWatched(QString itemKey, QString serverId)
{
    co_await queueMark(std::move(itemKey), std::move(serverId), WatchMark::watched);
}

QCoro::Task<void> OfflineWatchProvider::markAsUnwatched(QString itemKey, QString serverId)
{
    co_await queueMark(std::move(itemKey), std::move(serverId), WatchMark::unwatched);
}

QCoro::Task<void> OfflineWatchProvider::queueMark(QString itemKey, QString serverId, WatchMark mark)
{
    // Asked once, before the await, so the row and the event name the same profile even if the
    // active one changes during the write.
    const std::optional<QString> profileId = m_profileId ? m_profileId() : std::nullopt;
    // The key and server id are still needed for the event below, so they are not moved from here.
    const WatchActionItem item{.serverId = ServerId(serverId), .ratingKey = itemKey, .profileId = profileId};
    const WatchWriteResult written = co_await m_database().insertWatchAction(item, mark);
    WatchStateEvent event;
    event.itemId = itemKey;
    event.globalKey = buildGlobalKey(serverId, itemKey);
    event.serverId = serverId;
    event.changeType = mark == WatchMark::watched ? WatchStateChangeType::watched : WatchStateChangeType::unwatched;
    event.patchId = WatchPatchId::offlineAction(profileId, written.revision, written.rowId);
    m_notifier.notify(std::move(event));
}

} // namespace zorvan
