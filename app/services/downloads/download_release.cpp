/*
 * Takes downloads away from a profile in two stages. releaseDownloadForProfile first gives up only
 * the ownership, which is enough while another owner remains; when it answers false, the profile
 * is the last owner and the engine has to remove the download before the provider's own entries
 * go. Single deletes, cancels and the release by profile share this path, while container and
 * watched deletes reach it through deleteDownload. The awaits run under a life token taken from
 * the provider, and metadata needed for a notice is copied before the deletion drops it.
 */
#include "app/services/downloads/download_release.h"

#include "app/media/events/deletion_notifier.h"
#include "app/media/events/global_key_utils.h"
#include "app/models/download_status.h"
#include "app/services/downloads/download_database_operations.h"
#include "app/services/downloads/download_metadata_pinning.h"
#include "app/services/downloads/download_provider.h"
#include "app/services/downloads/download_provider_log.h"
#include "app/services/downloads/engine/download_manager_service.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger releaseLog()
{
    return appLogger(lcDownloadProvider());
}

bool releaseIsContainer(const MediaItem &item)
{
    return item.isShow() || item.isSeason() || item.kind() == MediaKind::album || item.kind() == MediaKind::artist;
}

// Fails with StateError where a missing engine makes the request impossible.
// releaseDownloadsForProfileWhere tests for the engine itself, because there a missing one just
// means nothing to do.
DownloadManagerService &releaseEngine(DownloadProvider &provider)
{
    if (!provider.engine())
        throw StateError(QStringLiteral("The download engine is not running"));
    return *provider.engine();
}

} // namespace

// Stays silent when no metadata was stored for the key or no notifier is set.
void DownloadRelease::notifyDeleted(const std::optional<MediaItem> &item)
{
    if (item && m_provider.deletionNotifier())
        m_provider.deletionNotifier()->notifyDeletedItem(*item, true);
}

// False comes back only with `onlyIfShared` and no remaining owner; the caller must then delete
// the download itself. Without that flag the ownership is removed unconditionally and the result
// is true.
QCoro::Task<bool> DownloadRelease::releaseDownloadForProfile(QString globalKey, QString profileId, bool onlyIfShared,
                                                             std::optional<db::DownloadOwnerItem> ownerHint)
{
    DownloadManagerService &engine = releaseEngine(m_provider);
    const LifeGuard::Token life = m_provider.lifeToken();
    std::optional<db::DownloadOwnerItem> owner;
    if (onlyIfShared) {
        // Read before the removal as a fallback for when the removal does not report the row it
        // took. The row's backend and client scope are needed below to delete the right metadata.
        const std::optional<db::DownloadOwnerItem> before =
                co_await life.guard(engine.records().getDownloadOwner(globalKey, profileId));
        const DownloadOwnerRemoval removal = co_await life.guard(
                engine.records().removeSharedDownloadOwnerAndRebindIncompleteMedia(globalKey, profileId));
        // Leaves early, so the profile's metadata and the owned key stay in place for the full
        // deletion that follows.
        if (!removal.hasRemainingOwner)
            co_return false;
        owner = removal.removedOwner ? removal.removedOwner : before;
    } else {
        // Callers that already had the engine delete the download pass the row they read
        // beforehand; the lookup serves only a call without a hint.
        owner = ownerHint;
        if (!owner)
            owner = co_await life.guard(engine.records().getDownloadOwner(globalKey, profileId));
        co_await life.guard(engine.records().removeDownloadOwner(globalKey, profileId));
    }
    std::optional<ParsedGlobalKey> parsed;
    // A key that does not parse only skips the metadata removal. The ownership is already gone by
    // now, so the release still counts as done.
    try {
        parsed = parseGlobalKey(globalKey);
    } catch (...) {
        parsed.reset();
    }
    if (parsed && owner)
        co_await life.guard(engine.metadata().deleteMetadataForOwner(owner->backend, owner->clientScopeId, globalKey,
                                                                     parsed->id, profileId, parsed->serverId.value()));
    // The provider's owned keys are changed only when the released profile is the active one. The
    // active profile is read here, after the awaits, so a switch made in the meantime is
    // respected.
    if (m_provider.activeProfileId() == profileId)
        m_provider.removeOwnedKey(globalKey);
    co_return true;
}

QCoro::Task<void> DownloadRelease::deleteAsLastOwner(QString globalKey, QString profileId)
{
    DownloadManagerService &engine = releaseEngine(m_provider);
    const LifeGuard::Token life = m_provider.lifeToken();
    // The order matters: the owner row is read while the download still exists, then the engine
    // deletes, then the row goes along as the hint. The provider's entries are dropped last, so an
    // error in either step skips that.
    const std::optional<db::DownloadOwnerItem> owner =
            co_await life.guard(engine.records().getDownloadOwner(globalKey, profileId));
    co_await life.guard(engine.deleteDownload(globalKey));
    co_await life.guard(releaseDownloadForProfile(globalKey, profileId, false, owner));
    m_provider.removeProgress(globalKey);
    m_provider.metadataStore().remove(globalKey);
    m_provider.metadataStore().removeArtwork(globalKey);
}

QCoro::Task<void> DownloadRelease::deleteDownload(QString globalKey, bool notify)
{
    const LifeGuard::Token life = m_provider.lifeToken();
    const std::optional<MediaItem> item = m_provider.metadataStore().stored(globalKey);
    // A container takes its own route before the ownership check, and `notify` plays no part
    // there: deleteOwnedContainerDownloads sends its notices regardless.
    if (item && releaseIsContainer(*item)) {
        co_await life.guard(deleteOwnedContainerDownloads(*item));
        co_return;
    }
    if (!m_provider._ownsDownloadKey(globalKey))
        co_return;
    const QString profileId = m_provider._requireActiveProfileId();
    try {
        const bool released = co_await life.guard(releaseDownloadForProfile(globalKey, profileId, true, std::nullopt));
        if (!released)
            co_await life.guard(deleteAsLastOwner(globalKey, profileId));
    } catch (...) {
        // A failed delete must not leave its deletion progress behind. The error still goes on to
        // the caller, also when `notify` is false and listeners are not told here.
        m_provider.removeDeletionProgress(globalKey);
        if (notify)
            m_provider.notifyListeners();
        throw;
    }
    if (notify) {
        notifyDeleted(item);
        m_provider.notifyListeners();
    }
}

QCoro::Task<void> DownloadRelease::deleteOwnedContainerDownloads(MediaItem container)
{
    const LifeGuard::Token life = m_provider.lifeToken();
    // The entries are held in a local list because each deletion below changes the provider's
    // maps.
    const QList<std::pair<QString, MediaItem>> entries = m_provider._ownedDescendantEntries(container);
    m_provider.raiseBulkDeletionDepth();
    try {
        for (const auto &[key, item] : entries) {
            // Passing false keeps each leaf from refreshing the listeners, so this loop announces
            // the item itself. A season with three episode entries gives three notices here, then
            // one for the season and one notifyListeners call.
            co_await life.guard(deleteDownload(key, false));
            notifyDeleted(item);
        }
    } catch (...) {
        // Without this a single failed entry would leave the depth raised. The failure also ends
        // the loop: later entries are not deleted and the container is not announced.
        m_provider.lowerBulkDeletionDepth();
        throw;
    }
    m_provider.lowerBulkDeletionDepth();
    notifyDeleted(container);
    m_provider.notifyListeners();
}

QCoro::Task<void> DownloadRelease::releaseDownloadsForProfileWhere(QString profileId,
                                                                   std::function<bool(const QString &)> test)
{
    if (profileId.isEmpty())
        co_return;
    if (!m_provider.engine()) {
        releaseLog().debug(QStringLiteral("No download engine yet: the downloads of the profile stay as they are"));
        co_return;
    }
    DownloadManagerService &engine = *m_provider.engine();
    const LifeGuard::Token life = m_provider.lifeToken();
    // The keys come from the engine's records and not from the provider's owned keys, so the
    // profile need not be the active one.
    const std::set<QString> keys = co_await life.guard(engine.records().getDownloadOwnerKeysForProfile(profileId));
    bool changed = false;
    for (const QString &key : keys) {
        // An empty `test` lets every key through.
        if (test && !test(key))
            continue;
        const std::optional<MediaItem> item = m_provider.metadataStore().stored(key);
        const bool released = co_await life.guard(releaseDownloadForProfile(key, profileId, true, std::nullopt));
        // Giving up a share counts as a change too, so listeners are refreshed even when no file
        // was deleted. The deletion notice below is sent only for downloads this profile owned
        // last.
        changed = true;
        if (released)
            continue;
        co_await life.guard(deleteAsLastOwner(key, profileId));
        notifyDeleted(item);
    }
    if (changed)
        m_provider.notifyListeners();
}

QCoro::Task<void> DownloadRelease::cancelDownload(QString globalKey)
{
    if (!m_provider.progressMap().contains(globalKey) || !m_provider._ownsDownloadKey(globalKey))
        co_return;
    const QString profileId = m_provider._requireActiveProfileId();
    DownloadManagerService &engine = releaseEngine(m_provider);
    const LifeGuard::Token life = m_provider.lifeToken();
    const std::optional<MediaItem> item = m_provider.metadataStore().stored(globalKey);
    const bool shared = co_await life.guard(releaseDownloadForProfile(globalKey, profileId, true, std::nullopt));
    if (!shared) {
        // Same order as in deleteAsLastOwner, with cancelAndRemoveDownload in place of the plain
        // delete.
        const std::optional<db::DownloadOwnerItem> owner =
                co_await life.guard(engine.records().getDownloadOwner(globalKey, profileId));
        co_await life.guard(engine.cancelAndRemoveDownload(globalKey));
        co_await life.guard(releaseDownloadForProfile(globalKey, profileId, false, owner));
        m_provider.removeProgress(globalKey);
        m_provider.metadataStore().remove(globalKey);
        m_provider.metadataStore().removeArtwork(globalKey);
    }
    // Sent for a shared download as well, since for this profile it is gone either way.
    notifyDeleted(item);
    m_provider.notifyListeners();
}

QCoro::Task<QStringList> DownloadRelease::autoDeleteWatchedDownloads(std::optional<QString> keepGlobalKey)
{
    const LifeGuard::Token life = m_provider.lifeToken();
    // Keys are collected first because the deletions below remove entries from the progress map,
    // which must not change while it is being walked.
    QStringList candidates;
    for (const auto &[key, progress] : m_provider.progressMap())
        if (m_provider._ownsDownloadKey(key) && progress.status == DownloadStatus::completed)
            candidates.append(key);
    QStringList removed;
    for (const QString &key : candidates) {
        const std::optional<MediaItem> item = m_provider._resolvedMetadata(key);
        if (!item)
            continue;
        const std::optional<double> fraction = item->leafWatchFraction();
        // The view count matters only when there is no fraction: 0.9 is not watched even with
        // three views, while no fraction and one view is.
        const bool watched = fraction ? *fraction >= 1.0 : item->viewCount().value_or(0) >= 1;
        if (!watched || (keepGlobalKey && key == *keepGlobalKey))
            continue;
        // Caught per key, so one failed deletion is logged and the remaining candidates still get
        // their turn.
        try {
            const std::optional<QString> title =
                    co_await life.guard(deleteWatchedDownloadCandidate(key, QStringLiteral("watched")));
            if (title)
                removed.append(*title);
        } catch (...) {
            releaseLog().warning(QStringLiteral("Failed to auto-delete watched download %1: %2")
                                         .arg(key, errorText(std::current_exception())));
        }
    }
    co_return removed;
}

QCoro::Task<std::optional<QString>> DownloadRelease::deleteWatchedDownloadCandidate(QString globalKey, QString reason)
{
    const std::optional<MediaItem> item = m_provider._resolvedMetadata(globalKey);
    const DownloadProgress *progress = m_provider.progressMap().find(globalKey);
    // The state is looked up afresh, as it may have changed while earlier candidates were being
    // deleted. `progress` points into the provider's map, so it is used only here, before the
    // await.
    if (!item || (!item->isEpisode() && !item->isMovie()) || !progress || progress->status != DownloadStatus::completed)
        co_return std::nullopt;
    const QString title = item->title().value_or(QString());
    releaseLog().info(QStringLiteral("Auto-deleting %1 download: %2 (%3)").arg(reason, title, globalKey));
    const LifeGuard::Token life = m_provider.lifeToken();
    co_await life.guard(deleteDownload(globalKey, true));
    // An empty title is replaced so that the answer still has a value; none means that nothing was
    // deleted.
    co_return title.isEmpty() ? m_provider.unknownTitle() : title;
}

} // namespace zorvan
