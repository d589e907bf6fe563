/*
 * Brings stored download rows, the transfer manager's tasks and the document-tree grants back into
 * agreement after an interruption. The stages run in a fixed order: tasks aimed at relocated
 * storage are dropped first, then the transfer manager is made ready and killed tasks are
 * rescheduled, and after that native tasks, grants, stored paths and orphaned rows are compared in
 * turn. The stages pass no results to one another; they meet in the database rows and the
 * manager's task list, which later stages read afresh. A row's bgTaskId names the native task that
 * acts for it, and most decisions turn on whether exactly one task carries that id.
 */
#include "app/downloads/services/engine/download_recovery.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/engine/download_engine_log.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/downloads/services/saf_storage_service.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/crash_reporter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <exception>
#include <map>
#include <set>

namespace zorvan {

namespace {

AppLogger downloadRecoveryLog()
{
    return appLogger(lcDownloadEngine());
}

const QString downloadRecoveryCategory = QStringLiteral("downloads");
// Gate for the path normalization: the pass is skipped once the stored number has reached
// normalizedPathsVersion, and the number is written only after all rows were handled.
const QString downloadPathsNormalizedVersionKey = QStringLiteral("download_paths_normalized_version");

// Whether `path` is `folder` or lies inside it (both absolute, cleaned).
bool downloadRecoveryPathWithin(const QString &path, const QString &folder)
{
    // An empty folder would clean to an empty string and give the prefix "/", which every absolute
    // path starts with.
    if (folder.isEmpty())
        return false;
    const QString cleanFolder = QDir::cleanPath(folder);
    if (path == cleanFolder)
        return true;
    // The trailing slash stops sibling folders from matching: "/data/app2/x" is not inside
    // "/data/app". The root folder "/" already ends in one, and adding another would give "//",
    // which no cleaned path starts with.
    const QString prefix = cleanFolder.endsWith(QLatin1Char('/')) ? cleanFolder : cleanFolder + QLatin1Char('/');
    return path.startsWith(prefix);
}

// Document URIs are not file system paths, so the callers leave them out of path rewriting and
// size checks.
bool downloadRecoveryIsDocumentUri(const QString &path)
{
    return path.startsWith(QStringLiteral("content://"));
}

// Tasks grouped by their meta data, in the order the first task of each came.
class DownloadRecoveryTaskGroups
{
public:
    void add(const QString &key, const TransferTask &task)
    {
        auto found = m_index.constFind(key);
        if (found == m_index.cend()) {
            // The index must be taken before the append, while size() is still the position the
            // new group will get. Tasks with the keys A, B, A give A at 0 with two tasks and B at
            // 1 with one.
            m_index.insert(key, m_groups.size());
            m_groups.append({key, {task}});
        } else {
            m_groups[*found].second.append(task);
        }
    }
    bool isEmpty() const { return m_groups.isEmpty(); }
    const QList<std::pair<QString, QList<TransferTask>>> &groups() const { return m_groups; }

private:
    // The list keeps the order of arrival and the hash maps a key to its position in it. Groups
    // are only appended, so a stored position stays valid.
    QList<std::pair<QString, QList<TransferTask>>> m_groups;
    QHash<QString, qsizetype> m_index;
};

QStringList downloadRecoveryTaskIds(const QList<TransferTask> &tasks)
{
    QStringList ids;
    for (const TransferTask &task : tasks)
        ids << task.taskId;
    return ids;
}

} // namespace

// Splits tasks into those carrying the row's current id and the rest. Without a current id all
// land in the second list. The first list can hold more than one: ids t1, t2, t2 with current t2
// give two and one, which the callers treat as ambiguous.
std::pair<QList<TransferTask>, QList<TransferTask>> partitionNativeTasks(const QList<TransferTask> &tasks,
                                                                         const std::optional<QString> &currentTaskId)
{
    std::pair<QList<TransferTask>, QList<TransferTask>> parts;
    for (const TransferTask &task : tasks) {
        if (currentTaskId && task.taskId == *currentTaskId)
            parts.first.append(task);
        else
            parts.second.append(task);
    }
    return parts;
}

bool isRelocatedRootTaskDirectory(const QString &appBaseDirectory, const std::optional<QString> &customRoot,
                                  const QString &rootBasePath, const std::optional<TransferTask> &task)
{
    // Only root-based file tasks with a directory can be judged by their folder. Others count as
    // not relocated and so keep their normal handling.
    if (!task || task->isUriTask() || task->baseDirectory != TransferBaseDirectory::root || task->directory.isEmpty())
        return false;
    // The task's directory is resolved against the root base. With the base "/" and the directory
    // "data/old/downloads", the folder is "/data/old/downloads"; if the app folder is "/data/new"
    // and no custom root is set, the task is relocated.
    const QString folder = QDir::cleanPath(QDir(rootBasePath).filePath(task->directory));
    if (downloadRecoveryPathWithin(folder, QDir::cleanPath(appBaseDirectory)))
        return false;
    if (!customRoot)
        return true;
    // With a custom root, a folder outside the app directory is still expected as long as it lies
    // inside that root.
    return !downloadRecoveryPathWithin(folder, QDir::cleanPath(*customRoot));
}

// --- the whole run ---

QCoro::Task<void> DownloadRecovery::recoverInterruptedDownloads()
{
    const LifeGuard::Token life = m_engine.lifeToken();
    // A failure that escapes a stage skips the stages after it and is logged here rather than
    // passed on to the caller.
    try {
        // The repair has its own handler because the later stages do not depend on its result; a
        // failure here must not stop them.
        try {
            const int repaired = co_await life.guard(m_engine.records().repairMissingQueuedDownloadEntries());
            if (repaired > 0)
                downloadRecoveryLog().info(
                        QStringLiteral("Repaired %1 missing download queue item(s)").arg(QString::number(repaired)));
        } catch (...) {
            downloadRecoveryLog().error(QStringLiteral("Failed to repair missing download queue items"),
                                        errorText(std::current_exception()));
        }

        // Must come before rescheduleKilledTasks, which could otherwise start transfers again into
        // a folder the app no longer uses.
        co_await life.guard(purgeRelocatedDownloadRecords());

        appCrashReporter().addBreadcrumb(QStringLiteral("Initializing background downloader"),
                                         downloadRecoveryCategory);
        co_await life.guard(m_engine.ensureNativeDownloader());

        BackgroundDownloadManager &manager = m_engine.transfers();
        const int deleted = co_await life.guard(manager.cleanUpOrphanedTempFiles());
        if (deleted > 0)
            downloadRecoveryLog().info(
                    QStringLiteral("Deleted %1 orphaned downloader temp file(s)").arg(QString::number(deleted)));

        appCrashReporter().addBreadcrumb(QStringLiteral("Rescheduling killed tasks"), downloadRecoveryCategory);
        const RescheduleOutcome rescheduled = co_await life.guard(manager.rescheduleKilledTasks());
        if (!rescheduled.rescheduled.isEmpty())
            downloadRecoveryLog().info(QStringLiteral("Rescheduled %1 killed download task(s)")
                                               .arg(QString::number(rescheduled.rescheduled.size())));

        // Runs after rescheduling so that the enumerated tasks include those just brought back.
        // The grant stage follows because it relies on the bgTaskId values settled here.
        co_await life.guard(reconcileNativeDownloadTasks());
        co_await life.guard(reconcileSafGrantOwnership());
        co_await life.guard(normalizeStoredDownloadPaths());
        // Comes last: rows still marked as downloading are judged by the task ids and paths the
        // earlier stages have left behind.
        co_await life.guard(scanForOrphanedDownloads());
    } catch (...) {
        downloadRecoveryLog().error(QStringLiteral("Failed to recover interrupted downloads"),
                                    errorText(std::current_exception()));
    }
}

// --- relocated storage ---

DownloadRecovery::RelocationPaths DownloadRecovery::relocationPaths() const
{
    const DownloadStorageService &storage = m_engine.storage();
    return RelocationPaths{storage.baseAppDirectoryPath(), storage.customFileRootPath(),
                           m_engine.transfers().rootBasePath()};
}

bool DownloadRecovery::isRelocated(const RelocationPaths &paths, const TransferTask &task) const
{
    return isRelocatedRootTaskDirectory(paths.appBase, paths.customRoot, paths.rootBase, task);
}

// Works on the manager's stored records, before the native side is started. For a relocated one it
// deletes the record, cancels the task and puts the row back in the queue, in that order.
QCoro::Task<void> DownloadRecovery::purgeRelocatedDownloadRecords()
{
    const LifeGuard::Token life = m_engine.lifeToken();
    QList<TransferTaskRecord> stored;
    try {
        stored = co_await life.guard(m_engine.transfers().allRecords(DownloadManagerService::taskGroup));
    } catch (...) {
        downloadRecoveryLog().warning(QStringLiteral("Failed to enumerate download records during recovery"),
                                      errorText(std::current_exception()));
        // Without the list nothing can be judged, so this stage ends quietly and the recovery goes
        // on; relocated tasks are looked for again among the native tasks.
        co_return;
    }
    // Dropping the other base directories first also spares the path lookup below when no
    // root-based record is left.
    stored.removeIf(
            [](const TransferTaskRecord &record) { return record.task.baseDirectory != TransferBaseDirectory::root; });
    if (stored.isEmpty())
        co_return;
    const RelocationPaths paths = relocationPaths();
    for (const TransferTaskRecord &record : stored) {
        const TransferTask &task = record.task;
        if (!isRelocated(paths, task))
            continue;
        downloadRecoveryLog().info(QStringLiteral("Dropping download record %1 for %2 targeting relocated storage: %3")
                                           .arg(task.taskId, task.metaData, task.directory));
        try {
            co_await life.guard(m_engine.transfers().deleteRecordWithId(task.taskId));
        } catch (...) {
            downloadRecoveryLog().warning(
                    QStringLiteral("Failed to drop relocated download record %1").arg(task.taskId),
                    errorText(std::current_exception()));
            // A record that could not be deleted may still bring its task back, so the row is not
            // queued here; the pass over native tasks can still deal with it.
            continue;
        }
        co_await life.guard(m_engine.cancelNativeTask(task.metaData, task.taskId,
                                                      QStringLiteral("relocated app storage before rescheduling")));
        // The meta data is the download's key. Without it there is no row to queue again, and
        // dropping the record and the task is all that can be done.
        if (!task.metaData.isEmpty())
            co_await life.guard(requeueRelocatedDownload(task.metaData));
    }
}

// Parameters are taken by value so that they live in the coroutine's own frame while it is
// suspended. The tasks are cancelled even when no row exists; only the return to the queue needs
// one.
QCoro::Task<void> DownloadRecovery::discardRelocatedNativeTasks(QString key, QList<TransferTask> tasks,
                                                                std::optional<db::DownloadedMediaItem> record)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    QStringList folders;
    for (const TransferTask &task : tasks) {
        if (!folders.contains(task.directory))
            folders << task.directory;
    }
    downloadRecoveryLog().info(QStringLiteral("Discarding %1 download task(s) for %2 targeting relocated storage: %3")
                                       .arg(QString::number(tasks.size()), key, folders.join(QStringLiteral(", "))));
    co_await life.guard(m_engine.cancelNativeTaskIds(key, downloadRecoveryTaskIds(tasks),
                                                     QStringLiteral("relocated app storage during recovery")));
    if (record)
        co_await life.guard(requeueRelocatedDownload(key, record));
}

// Callers that already hold the row pass it in; otherwise it is loaded here. A key without a row
// is left alone.
QCoro::Task<void> DownloadRecovery::requeueRelocatedDownload(QString key, std::optional<db::DownloadedMediaItem> row)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    if (!row)
        row = co_await life.guard(records.getDownloadedMedia(key));
    if (!row)
        co_return;
    // Only unfinished downloads go back to the queue; a row with another status keeps it. A paused
    // row also becomes queued, since the task it would have resumed has been dropped.
    const qint64 status = row->status;
    if (status != toIndex(DownloadStatus::queued) && status != toIndex(DownloadStatus::downloading)
        && status != toIndex(DownloadStatus::paused))
        co_return;
    // The task id is cleared first, so the row does not stand as queued while still naming a
    // cancelled task.
    co_await life.guard(records.updateBgTaskId(key, std::nullopt));
    co_await life.guard(records.updateDownloadStatus(key, DownloadStatus::queued));
    co_await life.guard(records.addToQueue(key));
}

// --- the manager's tasks against the records ---

QCoro::Task<void> DownloadRecovery::reconcileNativeDownloadTasks()
{
    if (!m_engine.state().nativeDownloaderReady)
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    QList<TransferTask> tasks;
    try {
        tasks = co_await life.guard(m_engine.transfers().allTasks(DownloadManagerService::taskGroup));
    } catch (...) {
        downloadRecoveryLog().warning(QStringLiteral("Failed to enumerate native download tasks during recovery"),
                                      errorText(std::current_exception()));
        co_return;
    }
    if (tasks.isEmpty())
        co_return;

    // Relocated tasks are kept apart because they are discarded whatever the row's status, while
    // ordinary ones are judged by it. An ordinary task with empty meta data enters neither group
    // and is not touched.
    DownloadRecoveryTaskGroups ordinary;
    DownloadRecoveryTaskGroups relocated;
    // Looked up on the first root-based task only, then reused for the rest of the loop.
    std::optional<RelocationPaths> paths;
    for (const TransferTask &task : tasks) {
        if (task.baseDirectory == TransferBaseDirectory::root) {
            if (!paths)
                paths = relocationPaths();
            if (isRelocated(*paths, task)) {
                relocated.add(task.metaData, task);
                continue;
            }
        }
        if (!task.metaData.isEmpty())
            ordinary.add(task.metaData, task);
    }
    if (ordinary.isEmpty() && relocated.isEmpty())
        co_return;

    std::map<QString, db::DownloadedMediaItem> byKey;
    const std::vector<db::DownloadedMediaItem> all = co_await life.guard(m_engine.records().getAllDownloads());
    for (const db::DownloadedMediaItem &record : all)
        byKey.emplace(record.globalKey, record);
    auto recordOf = [&byKey](const QString &key) -> std::optional<db::DownloadedMediaItem> {
        const auto found = byKey.find(key);
        if (found == byKey.end())
            return std::nullopt;
        return found->second;
    };

    for (const auto &[key, group] : relocated.groups())
        co_await life.guard(discardRelocatedNativeTasks(key, group, recordOf(key)));

    for (const auto &[key, group] : ordinary.groups()) {
        const std::optional<db::DownloadedMediaItem> record = recordOf(key);
        const QStringList ids = downloadRecoveryTaskIds(group);
        // A task whose row is gone has nothing to report to, so the whole group is cancelled.
        if (!record) {
            co_await life.guard(
                    m_engine.cancelNativeTaskIds(key, ids, QStringLiteral("no download row during recovery")));
            continue;
        }
        const std::optional<DownloadStatus> status = downloadStatusFromIndex(record->status);
        // A queued row is started by the queue runner, so a task that already exists for it would
        // be a second transfer. It is cancelled, and the queue entry is written again in case it
        // was lost.
        if (status == DownloadStatus::queued) {
            co_await life.guard(
                    m_engine.cancelNativeTaskIds(key, ids, QStringLiteral("queued download during recovery")));
            co_await life.guard(m_engine.records().addToQueue(key));
        } else if (status == DownloadStatus::downloading) {
            co_await life.guard(reconcileDownloadingNativeTasks(*record, group));
        } else if (status == DownloadStatus::paused) {
            co_await life.guard(reconcilePausedNativeTasks(*record, group));
        } else {
            // Reached for the remaining statuses and for a number that maps to no known status,
            // which is logged as the bare number. The tasks are cancelled and the row stays as it
            // is.
            const QString statusText = status ? enumText(*status) : QString::number(record->status);
            co_await life.guard(m_engine.cancelNativeTaskIds(
                    key, ids, QStringLiteral("download status %1 during recovery").arg(statusText)));
        }
    }
}

// Returns how many tasks carry the row's current id, and cancels the others only when that count
// is exactly one. With the current id t2, the tasks t1, t2, t3 lose t1 and t3 and the result is 1;
// with only t1 and t3 the result is 0 and nothing is cancelled, leaving the choice to the caller.
QCoro::Task<int> DownloadRecovery::retainUniqueCurrentNativeTask(db::DownloadedMediaItem record,
                                                                 QList<TransferTask> tasks, QString label)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const auto [current, others] = partitionNativeTasks(tasks, record.bgTaskId);
    if (current.size() != 1)
        co_return int(current.size());
    co_await life.guard(m_engine.cancelNativeTaskIds(record.globalKey, downloadRecoveryTaskIds(others),
                                                     QStringLiteral("duplicate %1 task during recovery").arg(label)));
    co_return 1;
}

// Keeps a paused row paused in each case. Unless exactly one task matches, all are cancelled and
// the task id is cleared; no stray task is adopted, unlike for a downloading row.
QCoro::Task<void> DownloadRecovery::reconcilePausedNativeTasks(db::DownloadedMediaItem record,
                                                               QList<TransferTask> tasks)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString key = record.globalKey;
    const int current = co_await life.guard(retainUniqueCurrentNativeTask(record, tasks, QStringLiteral("paused")));
    if (current == 1)
        co_return;
    if (current > 1)
        downloadRecoveryLog().warning(
                QStringLiteral("Multiple paused native tasks share current task id %1 for %2; clearing task")
                        .arg(record.bgTaskId.value_or(QString()), key));
    co_await life.guard(m_engine.cancelNativeTaskIds(key, downloadRecoveryTaskIds(tasks),
                                                     QStringLiteral("unexpected paused native tasks during recovery")));
    co_await life.guard(m_engine.records().updateBgTaskId(key, std::nullopt));
}

// Settles a downloading row in three ways: keep the single matching task, adopt a lone task with
// another id, or cancel all and queue the download again. Rows without tasks do not come here; the
// orphan scan handles them.
QCoro::Task<void> DownloadRecovery::reconcileDownloadingNativeTasks(db::DownloadedMediaItem record,
                                                                    QList<TransferTask> tasks)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString key = record.globalKey;
    const int current =
            co_await life.guard(retainUniqueCurrentNativeTask(record, tasks, QStringLiteral("downloading")));
    if (current == 1)
        co_return;
    // Tasks sharing one id cannot be told apart by it, so none of them can be kept as the current
    // one.
    if (current >= 2) {
        downloadRecoveryLog().warning(
                QStringLiteral("Multiple native tasks share current task id %1 for %2; re-queueing")
                        .arg(record.bgTaskId.value_or(QString()), key));
        co_await life.guard(m_engine.cancelNativeTaskIds(key, downloadRecoveryTaskIds(tasks),
                                                         QStringLiteral("duplicate current task id during recovery")));
        co_await life.guard(requeueDownloadingRecord(key));
        co_return;
    }
    // None matched, but a single candidate leaves no doubt about which transfer belongs to the
    // row. Recording its id lets that transfer carry on instead of starting over.
    if (tasks.size() == 1) {
        const QString adopted = tasks.first().taskId;
        downloadRecoveryLog().info(QStringLiteral("Adopting recovered native task %1 for %2").arg(adopted, key));
        co_await life.guard(m_engine.records().updateBgTaskId(key, adopted));
        co_return;
    }
    // Several tasks and none with the current id: nothing shows which one to keep, so the download
    // starts afresh.
    co_await life.guard(m_engine.cancelNativeTaskIds(key, downloadRecoveryTaskIds(tasks),
                                                     QStringLiteral("ambiguous downloading tasks during recovery")));
    co_await life.guard(requeueDownloadingRecord(key));
}

// Resets a row whose tasks have just been cancelled. Progress returns to zero because no transfer
// is left to continue from it, and the queue entry comes last, when the row already reads as
// queued.
QCoro::Task<void> DownloadRecovery::requeueDownloadingRecord(QString key)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    co_await life.guard(records.updateBgTaskId(key, std::nullopt));
    co_await life.guard(records.updateDownloadProgress(key, 0, 0, 0));
    co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::queued));
    co_await life.guard(records.addToQueue(key));
}

// --- document-tree grants ---

QCoro::Task<void> DownloadRecovery::reconcileSafGrantOwnership()
{
    const LifeGuard::Token life = m_engine.lifeToken();
    // Captures of a coroutine lambda live in the closure object and not in its frame. The closure
    // is therefore a named local of this coroutine, which waits for the serialized run to finish.
    auto reconcile = [this, life]() -> QCoro::Task<void> {
        QList<TransferTask> tasks;
        try {
            tasks = co_await life.guard(m_engine.transfers().allTasks(DownloadManagerService::taskGroup));
        } catch (...) {
            downloadRecoveryLog().warning(
                    QStringLiteral("SAF grant reconciliation deferred: native task enumeration failed"),
                    errorText(std::current_exception()));
            // A running task may still write through a grant, so nothing is released without
            // knowing the tasks.
            co_return;
        }
        const std::vector<db::DownloadedMediaItem> all = co_await life.guard(m_engine.records().getAllDownloads());
        const SafStorageService &saf = m_engine.saf();
        // The grants still in use, by the configured location or by a row. Whatever is persisted
        // but not in this set is released at the end.
        QSet<QString> retained;
        // Set as soon as one location in use cannot be traced to a grant; it then blocks the whole
        // release step.
        bool unresolved = false;
        const auto [location, type] = m_engine.readDownloadLocation();
        if (type == QLatin1String("saf") && location && !location->isEmpty()) {
            if (const std::optional<QString> grant = saf.resolvePersistedPermissionUri(*location))
                retained.insert(*grant);
            else
                unresolved = true;
        }
        for (const db::DownloadedMediaItem &record : all) {
            // The location is sought in order of reliability: the directory of the row's current
            // URI task, then the stored root, then a content URI of the stored video. A row with
            // none of these does not depend on a grant.
            std::optional<QString> lookup;
            for (const TransferTask &task : tasks) {
                // Only the task named by bgTaskId counts, so a leftover task of the same key
                // cannot keep a grant alive.
                if (task.isUriTask() && task.metaData == record.globalKey && record.bgTaskId
                    && task.taskId == *record.bgTaskId)
                    lookup = task.directory;
            }
            if (!lookup && record.safRootUri)
                lookup = record.safRootUri;
            if (!lookup && record.videoFilePath && QUrl(*record.videoFilePath).scheme() == QLatin1String("content"))
                lookup = record.videoFilePath;
            if (!lookup)
                continue;
            const std::optional<QString> grant = saf.resolvePersistedPermissionUri(*lookup);
            if (!grant) {
                unresolved = true;
                continue;
            }
            retained.insert(*grant);
            // Also true when the row has no stored root yet, so the resolved grant is filled in as
            // well as corrected.
            if (grant != record.safRootUri)
                co_await life.guard(m_engine.records().updateDownloadSafRoot(record.globalKey, grant));
        }
        const QStringList persisted = saf.getPersistedPermissionUris();
        // An unresolved location might depend on one of the persisted grants without showing
        // which. If two rows resolve to A, a third to nothing, and B is persisted too, B is kept.
        // Roots already updated above stay updated.
        if (unresolved)
            co_return;
        for (const QString &grant : persisted) {
            if (!retained.contains(grant))
                saf.releasePersistedPermission(grant);
        }
    };
    co_await life.guard(m_engine.serializeSafOwnership(reconcile));
}

// --- stored paths ---

QCoro::Task<void> DownloadRecovery::normalizeStoredDownloadPaths()
{
    SettingsService *settings = m_engine.settings();
    // The version number is not written here, so a later run tries again.
    if (!settings) {
        downloadRecoveryLog().debug(QStringLiteral("Path normalization deferred: settings not loaded"));
        co_return;
    }
    if (settings->readInt(downloadPathsNormalizedVersionKey, 0) >= normalizedPathsVersion)
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    const DownloadStorageService &storage = m_engine.storage();
    // Paths under a custom folder are absolute by design; they stay.
    const std::optional<QString> customRoot = storage.customFileRootPath();
    // Returns the path unchanged when there is nothing to normalize, so callers detect a change by
    // comparing the result with the input.
    auto normalized = [&storage, &customRoot](const QString &path) {
        if (downloadRecoveryIsDocumentUri(path))
            return path;
        if (customRoot && downloadRecoveryPathWithin(QDir::cleanPath(path), QDir::cleanPath(*customRoot)))
            return path;
        const QString relative = storage.toRelativePath(path);
        if (relative != path)
            return relative;
        // Fallback for an absolute path the storage service could not shorten, for instance one
        // under a former app folder: "/old/app/downloads/show/e1.mkv" is cut at 9 and becomes
        // "downloads/show/e1.mkv". Position 0 means it is already relative and -1 that the folder
        // does not occur; both keep the path.
        const qsizetype at = path.indexOf(QStringLiteral("downloads/"));
        return at > 0 ? path.mid(at) : path;
    };
    DownloadDatabaseOperations &records = m_engine.records();
    const std::vector<db::DownloadedMediaItem> all = co_await life.guard(records.getAllDownloads());
    // Counts changed video paths only; artwork paths are rewritten without being counted.
    int count = 0;
    for (const db::DownloadedMediaItem &record : all) {
        if (record.videoFilePath) {
            const QString &path = *record.videoFilePath;
            const QString next = normalized(path);
            downloadRecoveryLog().debug(
                    QStringLiteral("Path migration: videoFilePath=\"%1\", normalized=\"%2\"").arg(path, next));
            if (next != path) {
                co_await life.guard(records.updateVideoFilePath(record.globalKey, next));
                ++count;
            }
        }
        if (record.thumbPath) {
            const QString next = normalized(*record.thumbPath);
            if (next != *record.thumbPath)
                co_await life.guard(records.updateArtworkPaths(record.globalKey, next));
        }
    }
    if (count > 0)
        downloadRecoveryLog().info(
                QStringLiteral("Normalized %1 corrupted download path(s)").arg(QString::number(count)));
    // Written last: if an update above throws, the old number remains and the pass is repeated on
    // a later run.
    co_await life.guard(settings->writeInt(downloadPathsNormalizedVersionKey, normalizedPathsVersion));
}

// --- downloads whose transfer is gone ---

bool DownloadRecovery::storedVideoIsComplete(const db::DownloadedMediaItem &record) const
{
    // Precondition: videoFilePath is set. It is read without a check, and the caller tests it
    // first.
    const QString &stored = *record.videoFilePath;
    if (downloadRecoveryIsDocumentUri(stored))
        return true; // no file size to compare with on a document tree
    const QFileInfo file(m_engine.storage().getReadablePath(stored));
    if (!file.isFile())
        return false;
    // Without a known positive total, the file's existence has to be enough. Otherwise the sizes
    // must be equal: 600 bytes on disk against a total of 1000 is incomplete.
    return !record.totalBytes || *record.totalBytes <= 0 || file.size() == *record.totalBytes;
}

QCoro::Task<void> DownloadRecovery::scanForOrphanedDownloads()
{
    appCrashReporter().addBreadcrumb(QStringLiteral("Scanning for orphaned downloads"), downloadRecoveryCategory);
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    const std::vector<db::DownloadedMediaItem> all = co_await life.guard(records.getAllDownloads());
    for (const db::DownloadedMediaItem &record : all) {
        if (record.status != toIndex(DownloadStatus::downloading))
            continue;
        const QString key = record.globalKey;
        // Asked anew for each row, because a transfer may finish while this loop is suspended.
        // Queuing such a row again would work against the completion under way.
        if (m_engine.state().isCompleting(key)) {
            downloadRecoveryLog().debug(
                    QStringLiteral("Skipping orphan check for %1: completion in progress").arg(key));
            continue;
        }
        // The path is stored and the file passes the check, so only the last status change is made
        // up for; the media is not fetched again.
        if (record.videoFilePath && storedVideoIsComplete(record)) {
            downloadRecoveryLog().info(
                    QStringLiteral("Download %1 has video but incomplete post-processing, completing").arg(key));
            co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::completed));
            continue;
        }
        // A stored path whose file fails the check leads straight to the queue, without asking the
        // manager for a task.
        if (record.videoFilePath) {
            downloadRecoveryLog().warning(
                    QStringLiteral("Download %1 has a stored video that is missing or incomplete").arg(key));
        } else if (record.bgTaskId && !record.bgTaskId->isEmpty()) {
            // A task the manager still knows will report its own end, so the row is left alone. An
            // unset or empty id, or one the manager no longer knows, falls through to the queue.
            const std::optional<TransferTask> task =
                    co_await life.guard(m_engine.transfers().taskForId(*record.bgTaskId));
            if (task)
                continue;
        }
        downloadRecoveryLog().info(QStringLiteral("Re-queuing orphaned download: %1").arg(key));
        co_await life.guard(records.updateDownloadStatus(key, DownloadStatus::queued));
        co_await life.guard(records.updateBgTaskId(key, std::nullopt));
        co_await life.guard(records.addToQueue(key));
    }
}

} // namespace zorvan
