#pragma once

#include "app/database/database_worker.h"
#include "app/database/migrations.h"
#include "app/database/schema.h"
#include "app/database/table_changes.h"
#include "app/database/table_queries.h"
#include "app/database/tvos_database_recovery_store.h"
#include "app/media/items/server_id.h"
#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zorvan {

class AppDatabase;
class AppPaths;

namespace db {
// Replaces file operations of the legacy move (tests): `rename` returns 0 or
// an errno value; `afterCopy` runs once the temporary copy is written.
struct LegacyMoveHooks
{
    std::function<int(const QString &from, const QString &to)> rename;
    std::function<void()> afterCopy;
};
} // namespace db

// Where the database of a context lives, and where older desktop builds kept it.
struct AppDatabaseLocation
{
    QString file;
    // Empty when the platform gives no documents folder.
    QString legacyFile;
    db::LegacyMoveHooks moveHooks;

    // The production database file and the legacy one of `paths`.
    static AppDatabaseLocation of(const AppPaths &paths);
};

// The database of the older desktop layout exists but could not be moved into
// place; nothing was created in its stead.
class LegacyDatabaseMoveError : public Error
{
public:
    explicit LegacyDatabaseMoveError(const QString &legacyFile);
    ZORVAN_ERROR_KIND(LegacyDatabaseMoveError)
    const QString &legacyFile() const { return m_legacyFile; }

private:
    QString m_legacyFile;
};

// The database file is damaged: SQLite does not take it for a database
// (SQLITE_NOTADB), or reads or checks broken pages (SQLITE_CORRUPT). The file
// is left where it is; the start-up failure view offers to set it aside
// (AppDatabase::setAsideDamagedFile).
class DamagedDatabaseError : public db::SqlError
{
public:
    DamagedDatabaseError(const QString &file, const db::SqlError &cause);
    ZORVAN_ERROR_KIND(DamagedDatabaseError)
    const QString &file() const { return m_file; }

private:
    QString m_file;
};

struct AppDatabaseBootstrap
{
    std::shared_ptr<AppDatabase> database;
    TvosDatabaseRecoveryOutcome recoveryOutcome = TvosDatabaseRecoveryOutcome::notApplicable;
};

// The revision and row id a queued watch action was written with.
struct WatchWriteResult
{
    qint64 revision = 0;
    qint64 rowId = 0;
    bool operator==(const WatchWriteResult &) const = default;
};

// A watched or unwatched mark, stored by name in action_type.
ZORVAN_ENUM(WatchMark, watched, unwatched)

// The item a queued watch action is about, and whose queue holds it.
struct WatchActionItem
{
    ServerId serverId;
    QString ratingKey;
    std::optional<QString> profileId;
    std::optional<QString> clientScopeId;
};

// A playback position to queue for an item.
struct WatchProgress
{
    qint64 viewOffsetMs = 0;
    qint64 durationMs = 0;
    bool shouldMarkWatched = false;
};

// Which queued actions of one key are read: a filter that is off matches
// every row; one that is on matches its value exactly (none matching NULL).
struct WatchActionFilter
{
    bool filterProfile = false;
    std::optional<QString> profileId;
    bool filterClientScope = false;
    std::optional<QString> clientScopeId;
};

// What a sync rule follows, stored by name in target_type.
ZORVAN_ENUM(SyncRuleTarget, show, season, collection, playlist)
// Which items a collection or playlist rule takes, stored by name in download_filter.
ZORVAN_ENUM(SyncRuleFilter, unwatched, all)

// A sync rule to create, or to update when its rule key exists.
struct SyncRuleRequest
{
    QString globalKey; // the rule key, built by the caller
    QString profileId; // empty when no profile is active
    ServerId serverId;
    QString ratingKey;
    SyncRuleTarget targetType = SyncRuleTarget::show;
    qint64 episodeCount = 0;
    qint64 mediaIndex = 0;
    SyncRuleFilter downloadFilter = SyncRuleFilter::unwatched;
    bool includeSpecials = true;
};

// The application database: one SQLite file reached only through the worker
// thread that owns its connection. Every job, a whole transaction included,
// runs there and is awaited from the calling thread.
//
// A request struct or a job lambda is built as a named local before the
// co_await that passes it: GCC 12 destroys one built inside the co_await
// expression twice, so `co_await db.insertSyncRule({...})` and
// `co_await db.run([&] {...})` are never written.
// How a service built before the database is opened reaches it: the
// context's opened database (a StateError before it is open).
using AppDatabaseAccess = std::function<AppDatabase &()>;

class AppDatabase
{
public:
    static constexpr int schemaVersion = db::kSchemaVersion;
    static constexpr const char *databaseFileName = "quilby_downloads.db";

    // What the opening does about a database of the older desktop layout when
    // there is no production file yet.
    enum class LegacyDatabase {
        // Move it into place; when that fails, fail with LegacyDatabaseMoveError
        // rather than start on an empty database (the move is tried again next time).
        moveIntoPlace,
        // Leave it where it is and start with a new database: the repair the
        // start-up failure view offers after such a failure, by the user's choice.
        keepAndStartFresh,
    };

    // The start-up opening: legacy move, stray journal clean-up, open with the
    // connection settings, schema creation or upgrade, reconciliation.
    static QCoro::Task<AppDatabaseBootstrap> open(AppDatabaseLocation location, bool isAppleTV,
                                                  LegacyDatabase legacy = LegacyDatabase::moveIntoPlace);
    // Moves the database of the older desktop layout into place when possible.
    static QCoro::Task<void> migrateLegacyDesktopDatabase(AppDatabaseLocation location);
    // The production database file (it may not exist yet).
    static QString resolveProductionDatabaseFile(const AppPaths &paths);
    // Where older desktop builds kept the database.
    static QString legacyDatabaseFile(const AppPaths &paths);
    // Deletes the "-wal" and "-shm" files of a database file.
    static void removeOrphanedDatabaseSidecars(const QString &databaseFile);
    // Moves a damaged database file and its "-wal" and "-shm" files aside, to
    // "<name without .db>.corrupt-<stamp>.db" beside it, so that the next
    // opening starts with a new database; the path of the moved file. Throws
    // FileSystemError when the database file could not be moved.
    static QString setAsideDamagedFile(const QString &databaseFile);

    // A database over `file`; nothing touches the file until the first job.
    explicit AppDatabase(QString file, std::shared_ptr<TvosDatabaseRecoveryStore> recoveryStore = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    const QString &file() const { return m_worker.path(); }

    // --- schema ---
    const db::TableInfo &downloadedMedia() const { return db::DownloadedMediaItem::table(); }
    const db::TableInfo &downloadOwners() const { return db::DownloadOwnerItem::table(); }
    const db::TableInfo &downloadQueue() const { return db::DownloadQueueItem::table(); }
    const db::TableInfo &apiCache() const { return db::ApiCacheData::table(); }
    const db::TableInfo &offlineWatchProgress() const { return db::OfflineWatchProgressItem::table(); }
    const db::TableInfo &syncRules() const { return db::SyncRuleItem::table(); }
    const db::TableInfo &syncRuleDownloads() const { return db::SyncRuleDownloadItem::table(); }
    const db::TableInfo &connections() const { return db::ConnectionRow::table(); }
    const db::TableInfo &profiles() const { return db::ProfileRow::table(); }
    const db::TableInfo &profileConnections() const { return db::ProfileConnectionRow::table(); }
    std::vector<db::SchemaEntity> allSchemaEntities() const { return db::schema::allSchemaEntities(); }
    const db::MigrationStrategy &migration() const;

    // --- the query layer ---
    template <typename F>
    auto run(F job)
    {
        return m_worker.run(std::move(job));
    }
    // Runs job(connection) inside one transaction on the worker.
    template <typename F>
    auto transaction(F job)
    {
        return m_worker.run(
                [job = std::move(job)](db::Connection &c) mutable { return c.transaction([&] { return job(c); }); });
    }
    // Closes the connection after the queued jobs.
    QCoro::Task<void> close() { return m_worker.close(); }
    // Told after every committed change, with the tables it touched.
    db::TableChangeNotifier &tableChanges() { return m_tableChanges; }
    // Where `table` stands now: a job that committed a change of it has moved
    // it on before its caller resumes (any thread).
    db::TableVersion tableVersion(const db::TableInfo &table) const { return m_tableVersions.of(table.name()); }

    // --- durable writes (the recovery mirror switch) ---
    TvosDatabaseRecoveryStore &recoveryStore() { return *m_recoveryStore; }
    // Every write to connections, profiles and profile_connections runs through this
    // (`mutation()` returns the write's task).
    template <typename Mutation>
    auto runIdentityMutation(Mutation mutation)
    {
        return runDurableMutation(TvosDatabaseRecoveryGroup::identity, std::move(mutation));
    }
    QCoro::Task<void> acknowledgeTvosDatabaseRecoveryRequired();

    // --- offline watch progress ---
    QCoro::Task<std::vector<db::OfflineWatchProgressItem>> getPendingWatchActions(QString profileId);
    QCoro::Task<std::vector<db::OfflineWatchProgressItem>> getWatchActionsForKey(QString globalKey,
                                                                                 WatchActionFilter filter = {});
    QCoro::Task<std::map<QString, std::vector<db::OfflineWatchProgressItem>>>
    getWatchActionsForKeys(std::set<QString> globalKeys,
                           std::map<QString, std::optional<QString>> clientScopeIdsByGlobalKey, bool filterProfile,
                           std::optional<QString> profileId);
    QCoro::Task<std::map<QString, db::OfflineWatchProgressItem>>
    getLatestWatchActionsForKeys(std::set<QString> globalKeys,
                                 std::map<QString, std::optional<QString>> clientScopeIdsByGlobalKey,
                                 std::optional<QString> profileId);
    QCoro::Task<WatchWriteResult> insertWatchAction(WatchActionItem item, WatchMark mark);
    QCoro::Task<WatchWriteResult> upsertProgressAction(WatchActionItem item, WatchProgress progress);
    QCoro::Task<bool> deleteWatchActionIfUnchanged(qint64 id, qint64 revision);
    QCoro::Task<bool> updateSyncAttemptIfUnchanged(qint64 id, qint64 revision, QString error);
    // The item's queued positions; with a bound only those older than it.
    QCoro::Task<int> deleteQueuedProgressForItem(WatchActionItem item,
                                                 std::optional<qint64> beforeRevision = std::nullopt);
    QCoro::Task<void> deleteWatchActionsForProfile(QString profileId);
    QCoro::Task<void> clearAllWatchActions();
    QCoro::Task<void> adoptLegacyOfflineWatchActionsForProfile(QString profileId);
    QCoro::Task<std::vector<db::DownloadedMediaItem>> getAllDownloadedMetadata();

    // --- sync rules ---
    QCoro::Task<void> insertSyncRule(SyncRuleRequest rule);
    QCoro::Task<std::vector<db::SyncRuleItem>> getSyncRules(QString profileId);
    QCoro::Task<std::optional<db::SyncRuleItem>> getSyncRule(QString globalKey);
    QCoro::Task<void> deleteSyncRule(QString globalKey);
    QCoro::Task<void> updateSyncRuleEnabled(QString globalKey, bool enabled);
    QCoro::Task<void> updateSyncRuleCount(QString globalKey, qint64 episodeCount);
    QCoro::Task<void> updateSyncRuleFilter(QString globalKey, SyncRuleFilter downloadFilter);
    QCoro::Task<int> completeSyncRuleExecution(QString globalKey);
    QCoro::Task<int> markSyncRuleDownloadLinksInitialized(QString globalKey);
    QCoro::Task<qint64> associateSyncRuleDownload(db::SyncRuleItem rule, QString downloadGlobalKey);
    QCoro::Task<std::vector<db::SyncRuleDownloadItem>> getSyncRuleDownloadLinks(qint64 syncRuleId);
    QCoro::Task<std::vector<QString>> getExclusiveSyncRuleDownloadKeys(db::SyncRuleItem rule);
    // The downloads of the rule's profile and server below its show (parent
    // or grandparent) or, for any other rule, below its season (parent).
    QCoro::Task<std::vector<QString>> getOwnedDownloadKeysForAncestorRule(db::SyncRuleItem rule);
    QCoro::Task<std::vector<db::SyncRuleItem>> getUninitializedSyncRulesForServer(QString profileId, QString serverId);
    QCoro::Task<void> adoptLegacySyncRulesForProfile(QString profileId);
    QCoro::Task<void> deleteSyncRulesForProfile(QString profileId);
    QCoro::Task<void> clearAllSyncRules();

private:
    template <typename Mutation>
    auto runPendingMutation(Mutation mutation)
    {
        return runDurableMutation(TvosDatabaseRecoveryGroup::pending, std::move(mutation));
    }
    // With the mirror off (always, here) the mutation simply runs.
    template <typename Mutation>
    auto runDurableMutation(TvosDatabaseRecoveryGroup group, Mutation mutation)
    {
        return m_recoveryStore->runDurableMutation(group, std::move(mutation));
    }
    QCoro::Task<void> writeSyncRule(QString globalKey, db::SyncRulesCompanion changes);
    // On the worker: hands a change report to the creating thread.
    void postTableChanges(std::set<std::string> tables);

    std::shared_ptr<TvosDatabaseRecoveryStore> m_recoveryStore;
    db::TableChangeNotifier m_tableChanges;
    db::TableVersions m_tableVersions;
    // Lives on the creating thread; change reports from the worker reach
    // m_tableChanges through it. Declared before the worker, so the worker's
    // last reports are posted before it goes (and are then dropped).
    std::unique_ptr<QObject> m_changeContext;
    db::DatabaseWorker m_worker;
};

} // namespace zorvan
