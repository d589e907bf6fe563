/*
 * Ends one profile's hold on a download and removes the download itself only when no other profile
 * still holds it. Deleting, cancelling and releasing by profile all try a shared release first;
 * when that reports no remaining owner, they go on to the engine, then the owner record, then the
 * in-memory progress and metadata. Whatever a later step needs, such as the owner record and the
 * item for the deletion notice, is read before the step that removes it. Each coroutine keeps its
 * own copy of the life token and guards its waits with it.
 */
#include "app/downloads/services/download_release.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_metadata_store.h"
#include "app/downloads/services/download_profile_binding.h"
#include "app/downloads/services/download_progress_book.h"
#include "app/downloads/services/download_provider_log.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/global_key_utils.h"
#include "app/models/download_status.h"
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

} // namespace

// Throws StateError both when no engine getter was given and when the getter returns null, so
// callers can use the reference unchecked.
DownloadManagerService &DownloadRelease::requireEngine() const
{
    DownloadManagerService *engine = m_services.engine ? m_services.engine() : nullptr;
    if (!engine)
        throw StateError(QStringLiteral("The download engine is not running"));
    return *engine;
}

void DownloadRelease::notifyDeleted(const std::optional<MediaItem> &item)
{
    if (item && m_services.deletions)
        m_services.deletions->notifyDeletedItem(*item, true);
}

// With `onlyIfShared`, false means no other owner remains: the method stops before the metadata
// and the binding, and the caller must delete the download itself. Without it the owner link is
// removed unconditionally and the result is true. `ownerHint` is read only in that second mode.
QCoro::Task<bool> DownloadRelease::releaseDownloadForProfile(QString globalKey, QString profileId, bool onlyIfShared,
                                                             std::optional<db::DownloadOwnerItem> ownerHint)
{
    DownloadManagerService &engine = requireEngine();
    const LifeGuard::Token life = m_services.life;
    std::optional<db::DownloadOwnerItem> owner;
    if (onlyIfShared) {
        const std::optional<db::DownloadOwnerItem> before =
                co_await life.guard(engine.records().getDownloadOwner(globalKey, profileId));
        const DownloadOwnerRemoval removal = co_await life.guard(
                engine.records().removeSharedDownloadOwnerAndRebindIncompleteMedia(globalKey, profileId));
        if (!removal.hasRemainingOwner)
            co_return false;
        // The record the removal hands back is preferred; the one read beforehand stands in when
        // there is none.
        owner = removal.removedOwner ? removal.removedOwner : before;
    } else {
        owner = ownerHint;
        if (!owner)
            owner = co_await life.guard(engine.records().getDownloadOwner(globalKey, profileId));
        co_await life.guard(engine.records().removeDownloadOwner(globalKey, profileId));
    }
    std::optional<ParsedGlobalKey> parsed;
    try {
        parsed = parseGlobalKey(globalKey);
    } catch (...) {
        // A key that can't be parsed skips the metadata deletion below, but the release still
        // completes.
        parsed.reset();
    }
    if (parsed && owner)
        co_await life.guard(engine.metadata().deleteMetadataForOwner(owner->backend, owner->clientScopeId, globalKey,
                                                                     parsed->id, profileId, parsed->serverId.value()));
    // The binding follows the active profile only, so releasing for another profile must leave its
    // owned keys alone.
    if (m_services.binding.activeProfileId() == profileId)
        m_services.binding.removeOwned(globalKey);
    co_return true;
}

// Expects that a shared release has just returned false. The owner is read before the engine
// deletes and passed on as the hint, so the final release need not find the record afterwards. The
// in-memory entries go last: if an earlier step throws, they stay.
QCoro::Task<void> DownloadRelease::deleteAsLastOwner(QString globalKey, QString profileId)
{
    DownloadManagerService &engine = requireEngine();
    const LifeGuard::Token life = m_services.life;
    const std::optional<db::DownloadOwnerItem> owner =
            co_await life.guard(engine.records().getDownloadOwner(globalKey, profileId));
    co_await life.guard(engine.deleteDownload(globalKey));
    co_await life.guard(releaseDownloadForProfile(globalKey, profileId, false, owner));
    m_services.progress.remove(globalKey);
    m_services.metadata.remove(globalKey);
    m_services.metadata.removeArtwork(globalKey);
}

// A container is handed to the bulk path, which calls back here with `notify` false for each
// descendant and sends the notices itself. A single key the active profile doesn't own is ignored.
QCoro::Task<void> DownloadRelease::deleteDownload(QString globalKey, bool notify)
{
    const LifeGuard::Token life = m_services.life;
    const std::optional<MediaItem> item = m_services.metadata.stored(globalKey);
    if (item && releaseIsContainer(*item)) {
        co_await life.guard(deleteOwnedContainerDownloads(*item));
        co_return;
    }
    if (!m_services.binding.owns(globalKey))
        co_return;
    // Taken once before the first wait, so a profile switch during the deletion can't redirect the
    // later steps to another profile.
    const QString profileId = m_services.binding.requireActiveProfileId();
    try {
        const bool released = co_await life.guard(releaseDownloadForProfile(globalKey, profileId, true, std::nullopt));
        if (!released)
            co_await life.guard(deleteAsLastOwner(globalKey, profileId));
    } catch (...) {
        // A failed deletion must not stay displayed as under way, so its progress is cleared
        // before the error goes on to the caller.
        m_services.progress.removeDeletionProgress(globalKey);
        if (notify)
            m_services.notifyListeners();
        throw;
    }
    if (notify) {
        notifyDeleted(item);
        m_services.notifyListeners();
    }
}

QCoro::Task<void> DownloadRelease::deleteOwnedContainerDownloads(MediaItem container)
{
    const LifeGuard::Token life = m_services.life;
    // The entries are a list of their own, so the loop can remove downloads from the progress book
    // while walking it.
    const QList<std::pair<QString, MediaItem>> entries = m_services.progress.ownedDescendantEntries(container);
    m_services.progress.beginBulkDeletion();
    try {
        for (const auto &[key, item] : entries) {
            co_await life.guard(deleteDownload(key, false));
            notifyDeleted(item);
        }
    } catch (...) {
        // The bulk state has to end on failure too. Descendants deleted before the error stay
        // deleted, and the container gets no deletion notice.
        m_services.progress.endBulkDeletion();
        throw;
    }
    m_services.progress.endBulkDeletion();
    notifyDeleted(container);
    m_services.notifyListeners();
}

// Works for any profile, not just the active one. An empty `test` selects all of the profile's
// keys. With three keys of which `test` accepts two, one of them shared, the shared one loses only
// this profile's link, the other is deleted with a notice, and the listeners are called once.
QCoro::Task<void> DownloadRelease::releaseDownloadsForProfileWhere(QString profileId,
                                                                   std::function<bool(const QString &)> test)
{
    if (profileId.isEmpty())
        co_return;
    // Checked by hand instead of through requireEngine, because a missing engine is no error here.
    DownloadManagerService *running = m_services.engine ? m_services.engine() : nullptr;
    if (!running) {
        releaseLog().debug(QStringLiteral("No download engine yet: the downloads of the profile stay as they are"));
        co_return;
    }
    DownloadManagerService &engine = *running;
    const LifeGuard::Token life = m_services.life;
    const std::set<QString> keys = co_await life.guard(engine.records().getDownloadOwnerKeysForProfile(profileId));
    bool changed = false;
    for (const QString &key : keys) {
        if (test && !test(key))
            continue;
        const std::optional<MediaItem> item = m_services.metadata.stored(key);
        const bool released = co_await life.guard(releaseDownloadForProfile(key, profileId, true, std::nullopt));
        changed = true;
        if (released)
            continue;
        co_await life.guard(deleteAsLastOwner(key, profileId));
        notifyDeleted(item);
    }
    if (changed)
        m_services.notifyListeners();
}

QCoro::Task<void> DownloadRelease::cancelDownload(QString globalKey)
{
    if (!m_services.progress.all().contains(globalKey) || !m_services.binding.owns(globalKey))
        co_return;
    const QString profileId = m_services.binding.requireActiveProfileId();
    DownloadManagerService &engine = requireEngine();
    const LifeGuard::Token life = m_services.life;
    const std::optional<MediaItem> item = m_services.metadata.stored(globalKey);
    // If another profile still holds the download, the engine is not asked to cancel anything;
    // only this profile's link goes. The deletion notice is sent either way.
    const bool shared = co_await life.guard(releaseDownloadForProfile(globalKey, profileId, true, std::nullopt));
    if (!shared) {
        const std::optional<db::DownloadOwnerItem> owner =
                co_await life.guard(engine.records().getDownloadOwner(globalKey, profileId));
        co_await life.guard(engine.cancelAndRemoveDownload(globalKey));
        co_await life.guard(releaseDownloadForProfile(globalKey, profileId, false, owner));
        m_services.progress.remove(globalKey);
        m_services.metadata.remove(globalKey);
        m_services.metadata.removeArtwork(globalKey);
    }
    notifyDeleted(item);
    m_services.notifyListeners();
}

QCoro::Task<QStringList> DownloadRelease::autoDeleteWatchedDownloads(std::optional<QString> keepGlobalKey)
{
    const LifeGuard::Token life = m_services.life;
    // Keys are collected first because deleting removes entries from the progress book, which must
    // not happen while it is being iterated.
    QStringList candidates;
    for (const auto &[key, progress] : m_services.progress.all())
        if (m_services.binding.owns(key) && progress.status == DownloadStatus::completed)
            candidates.append(key);
    QStringList removed;
    for (const QString &key : candidates) {
        const std::optional<MediaItem> item = m_services.metadata.resolved(key);
        if (!item)
            continue;
        const std::optional<double> fraction = item->leafWatchFraction();
        // The leaf fraction decides whenever there is one: 0.95 is unwatched even with a view
        // count of 3. Without a fraction, a single view is enough.
        const bool watched = fraction ? *fraction >= 1.0 : item->viewCount().value_or(0) >= 1;
        if (!watched || (keepGlobalKey && key == *keepGlobalKey))
            continue;
        try {
            const std::optional<QString> title =
                    co_await life.guard(deleteWatchedDownloadCandidate(key, QStringLiteral("watched")));
            if (title)
                removed.append(*title);
        } catch (...) {
            // One failed deletion is logged and the loop goes on, so the result lists only the
            // titles that went through.
            releaseLog().warning(QStringLiteral("Failed to auto-delete watched download %1: %2")
                                         .arg(key, errorText(std::current_exception())));
        }
    }
    co_return removed;
}

// Returns nothing when the item is not a completed episode or movie. The status is checked again
// here because earlier deletions in the caller's loop have waited in between. `reason` goes only
// into the log.
QCoro::Task<std::optional<QString>> DownloadRelease::deleteWatchedDownloadCandidate(QString globalKey, QString reason)
{
    const std::optional<MediaItem> item = m_services.metadata.resolved(globalKey);
    // Points at the book's own entry, so it must not be used after the wait below, during which
    // the entry can be removed.
    const DownloadProgress *progress = m_services.progress.find(globalKey);
    if (!item || (!item->isEpisode() && !item->isMovie()) || !progress || progress->status != DownloadStatus::completed)
        co_return std::nullopt;
    const QString title = item->title().value_or(QString());
    releaseLog().info(QStringLiteral("Auto-deleting %1 download: %2 (%3)").arg(reason, title, globalKey));
    const LifeGuard::Token life = m_services.life;
    co_await life.guard(deleteDownload(globalKey, true));
    // An untitled item gets a substitute title, since an empty result would tell the caller that
    // nothing was deleted.
    co_return title.isEmpty() ? m_services.unknownTitle() : title;
}

} // namespace zorvan
