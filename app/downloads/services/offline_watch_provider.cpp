/*
 * Carries a watch mark made on a screen through its local steps: it is queued in the sync service,
 * published to the other screens with an id built from the queue's receipt, and, for a watched
 * mark, may lead to the download being deleted. The receipt ties the steps together, so publishing
 * has to wait until queueing has succeeded. The search for the next episode reads the same queue
 * and lets its marks override the downloaded metadata. Settings, texts, metadata and deletion come
 * through hooks that may be unset, and each use copes with that.
 */
#include "app/downloads/services/offline_watch_provider.h"

#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/offline_watch_log.h"
#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/i18n/translations.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/items/episode_collection.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <set>

namespace zorvan {

OfflineWatchProvider::OfflineWatchProvider(OfflineWatchSyncService &sync, DownloadProvider &downloads,
                                           WatchStateNotifier &notifier, OfflineWatchProviderHooks hooks)
    : m_sync(sync), m_downloads(downloads), m_notifier(notifier), m_hooks(std::move(hooks))
{}

OfflineWatchProvider::~OfflineWatchProvider()
{
    dispose();
}

void OfflineWatchProvider::dispose()
{
    m_disposed = true;
    m_life.end();
}

QCoro::Task<void> OfflineWatchProvider::markAsWatched(QString ratingKey, QString serverId)
{
    return mark(std::move(ratingKey), std::move(serverId), true);
}

QCoro::Task<void> OfflineWatchProvider::markAsUnwatched(QString ratingKey, QString serverId)
{
    return mark(std::move(ratingKey), std::move(serverId), false);
}

// An exception from the queueing leaves this task before anything is published, so no screen shows
// a mark that was not stored.
QCoro::Task<void> OfflineWatchProvider::mark(QString ratingKey, QString serverId, bool watched)
{
    const LifeGuard::Token life = m_life.token();
    // Bound first: GCC 12 mishandles a task made inside the co_await expression.
    QCoro::Task<OfflineQueueReceipt> queueing =
            watched ? m_sync.queueMarkWatched(ratingKey, serverId) : m_sync.queueMarkUnwatched(ratingKey, serverId);
    const OfflineQueueReceipt receipt = co_await life.guard(std::move(queueing));
    // The mark is already queued at this point; after dispose() only the publishing and the
    // deletion are skipped.
    if (m_disposed)
        co_return;
    emitWatchStateChange(ratingKey, serverId, watched, receipt);
    Q_EMIT changed();
    // Detached, so the caller's task ends once the mark is queued and published and does not wait
    // for the file deletion. Unwatched marks do not delete anything.
    if (watched)
        runDetached(autoDeleteIfWatched(buildGlobalKey(serverId, ratingKey)),
                    QStringLiteral("Auto-deleting a locally watched download failed"));
}

void OfflineWatchProvider::emitWatchStateChange(const QString &ratingKey, const QString &serverId, bool watched,
                                                const OfflineQueueReceipt &receipt)
{
    const QString globalKey = buildGlobalKey(serverId, ratingKey);
    // The sync service builds its id from the same three parts, profile, revision and row, when it
    // promotes the action after a successful push, so the two ids match as long as the row is
    // unchanged.
    const WatchPatchId patchId = WatchPatchId::offlineAction(receipt.profileId, receipt.revision, receipt.rowId);
    const std::optional<MediaItem> metadata =
            m_hooks.downloadedMetadata ? m_hooks.downloadedMetadata(globalKey) : std::nullopt;
    if (metadata) {
        // The event carries the item's season and show, so they update too.
        m_notifier.notifyWatched(*metadata, watched, receipt.clientScopeId, WatchedOptions{.patchId = patchId});
        return;
    }
    // Without metadata the season and show are unknown, so the event names just the item.
    WatchStateEvent event;
    event.changeType = watched ? WatchStateChangeType::watched : WatchStateChangeType::unwatched;
    event.itemId = ratingKey;
    event.globalKey = globalKey;
    event.serverId = serverId;
    event.cacheServerId = receipt.clientScopeId;
    event.isNowWatched = watched;
    event.patchId = patchId;
    m_notifier.notify(std::move(event));
}

// Does nothing unless settings are loaded, a delete hook is set and the user's option is on. A
// failed deletion is logged and ends here; the mark itself stands.
QCoro::Task<void> OfflineWatchProvider::autoDeleteIfWatched(QString globalKey)
{
    const std::shared_ptr<SettingsService> settings = m_hooks.settings ? m_hooks.settings() : nullptr;
    if (!settings || !m_hooks.deleteWatchedDownload || !settings->read(SettingsCatalogue::autoRemoveWatchedDownloads))
        co_return;
    const LifeGuard::Token life = m_life.token();
    std::optional<QString> title;
    std::exception_ptr failure;
    try {
        title = co_await life.guard(m_hooks.deleteWatchedDownload(globalKey, kAutoDeleteReason));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        appLogger(lcOfflineWatch())
                .warning(QStringLiteral("Failed to auto-delete locally-watched download %1: %2")
                                 .arg(globalKey, errorText(failure)));
        co_return;
    }
    const i18n::Translations *texts = m_hooks.texts ? m_hooks.texts() : nullptr;
    // The title is empty when nothing was deleted, and then no message appears.
    if (title && texts && m_showMainSnackBar)
        m_showMainSnackBar(texts->messages()->autoRemovedWatchedDownload({.title = *title}));
}

QCoro::Task<std::optional<MediaItem>> OfflineWatchProvider::getNextUnwatchedEpisode(QString showId)
{
    const LifeGuard::Token life = m_life.token();
    QList<MediaItem> episodes = co_await life.guard(m_downloads.getDownloadedEpisodesForShow(showId));
    if (episodes.isEmpty())
        co_return std::nullopt;
    const std::shared_ptr<SettingsService> settings = m_hooks.settings ? m_hooks.settings() : nullptr;
    // Sorting comes first because both the search and the fallback at the end depend on watch
    // order. Without settings the server's order is kept.
    sortEpisodesByWatchOrder(
            episodes, settings ? settings->read(SettingsCatalogue::specialsOrdering) : SpecialsOrdering::respectServer);
    // All keys are collected for one batched query instead of one query per episode.
    std::set<QString> keys;
    for (const MediaItem &episode : std::as_const(episodes))
        keys.insert(episode.globalKey());
    const std::map<QString, std::optional<bool>> queued =
            co_await life.guard(m_sync.getLocalWatchStatusesBatched(keys));
    for (const MediaItem &episode : std::as_const(episodes)) {
        const QString key = episode.globalKey();
        const auto found = queued.find(key);
        bool watched = false;
        // A key can be present with an empty value, which means that the queue has no opinion;
        // only a real true or false overrides the metadata. An episode watched on the server but
        // queued as unwatched is therefore offered as the next one.
        if (found != queued.end() && found->second) {
            watched = *found->second;
        } else if (m_hooks.downloadedMetadata) {
            const std::optional<MediaItem> metadata = m_hooks.downloadedMetadata(key);
            watched = metadata && metadata->isWatched();
        } else {
            // The provider's episodes are its downloaded metadata.
            watched = episode.isWatched();
        }
        if (!watched)
            co_return episode;
    }
    // All downloaded episodes are watched, so the show starts again from its first one.
    co_return episodes.first();
}

} // namespace zorvan
