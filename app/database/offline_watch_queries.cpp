// Queued watch actions that could not reach their server yet: the reads, the
// two writers, the revision-guarded removal and failure bookkeeping, and the
// clean-ups. Every write goes through the pending durable-write wrapper.

#include "app/database/app_database.h"
#include "app/database/query_conditions.h"
#include "app/media/events/global_key_utils.h"
#include "app/models/download_status.h"
#include "app/utils/clock.h"

#include <algorithm>

namespace zorvan {

using db::Condition;
using db::OfflineWatchProgressCompanion;
using db::OfflineWatchProgressItem;

namespace {

// The action_type text of a queued position, while marks store their own enum name. The value is
// kept in database files, so with a changed text the progress lookups below would miss rows that
// are already queued.
const char *const kProgress = "progress";

// Reads whole rows for a condition, binding its values in the order its parts were added. The
// cached flag chooses between a kept prepared statement and a one-off one, for callers whose SQL
// text varies.
std::vector<OfflineWatchProgressItem> selectActions(db::Connection &c, const Condition &where, std::string_view orderBy,
                                                    bool cached = true)
{
    const std::string sql =
            db::selectSql(OfflineWatchProgressItem::table(), {.where = where.sql(), .orderBy = orderBy});
    db::Statement stmt = cached ? c.prepare(sql) : c.prepareUncached(sql);
    stmt.bindAll(where.params());
    return db::readAll<OfflineWatchProgressItem>(stmt);
}

// The id settles the order of rows written in the same millisecond, so the first row of a list is
// well defined. getLatestWatchActionsForKeys takes that first row as the latest.
constexpr std::string_view kNewestFirst = "updated_at DESC, id DESC";

// The shared filters of the key reads.
void addActionFilters(Condition &where, bool filterProfile, const std::optional<QString> &profileId,
                      const std::optional<QString> &clientScopeId, bool filterClientScope)
{
    // The flag is separate from the value because an absent profileId does not mean "any profile":
    // with the flag set, it selects just the rows whose profile_id is NULL.
    if (filterProfile)
        where.nullableText("profile_id", profileId);
    if (filterClientScope)
        where.nullableText("client_scope_id", clientScopeId);
}

// The identity of an item in the queue is its key, profile and client scope together. The writers
// and deleteQueuedProgressForItem start from this condition, so they leave the same item's rows of
// other profiles or scopes alone.
Condition itemActions(const QString &key, const std::optional<QString> &profileId,
                      const std::optional<QString> &clientScopeId)
{
    Condition where;
    where.add("global_key = ?", key);
    where.nullableText("profile_id", profileId);
    where.nullableText("client_scope_id", clientScopeId);
    return where;
}

std::optional<QString> emptyAsAbsent(const std::optional<QString> &value)
{
    // Makes empty text and an absent value compare equal, which the SQL conditions do not: there
    // NULL and '' are different.
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

QCoro::Task<std::vector<OfflineWatchProgressItem>> AppDatabase::getPendingWatchActions(QString profileId)
{
    // Capturing by reference works here and in the other methods because the by-value parameters
    // and the lambda live in the coroutine frame, which lasts until the awaited call is done.
    auto job = [&](db::Connection &c) {
        Condition where;
        where.add("profile_id = ?", profileId);
        // Oldest first, unlike the reads by key. Updating a queued position does not change
        // created_at, so the row keeps its place in this order.
        return selectActions(c, where, "created_at ASC, id ASC");
    };
    co_return co_await run(job);
}

QCoro::Task<std::vector<OfflineWatchProgressItem>> AppDatabase::getWatchActionsForKey(QString globalKey,
                                                                                      WatchActionFilter filter)
{
    auto job = [&](db::Connection &c) {
        Condition where;
        where.add("global_key = ?", globalKey);
        // Here the scope is compared in SQL, so an empty text does not find rows whose scope is
        // NULL, whereas getWatchActionsForKeys treats the two as equal.
        addActionFilters(where, filter.filterProfile, filter.profileId, filter.clientScopeId, filter.filterClientScope);
        return selectActions(c, where, kNewestFirst);
    };
    co_return co_await run(job);
}

QCoro::Task<std::map<QString, std::vector<OfflineWatchProgressItem>>>
AppDatabase::getWatchActionsForKeys(std::set<QString> globalKeys,
                                    std::map<QString, std::optional<QString>> clientScopeIdsByGlobalKey,
                                    bool filterProfile, std::optional<QString> profileId)
{
    std::map<QString, std::vector<OfflineWatchProgressItem>> result;
    if (globalKeys.empty())
        co_return result;
    // The set holds no duplicates, so each key falls into exactly one slice and no row is read
    // twice. With 1200 keys the slices hold 500, 500 and 200.
    const std::vector<QString> keys(globalKeys.begin(), globalKeys.end());
    // Each key's rows come whole from one IN list, so every list stays newest first.
    auto job = [&](db::Connection &c) {
        std::vector<OfflineWatchProgressItem> all;
        db::forEachInList(keys, [&](const std::vector<db::SqlValue> &chunk) {
            Condition where;
            where.in("global_key", chunk);
            addActionFilters(where, filterProfile, profileId, std::nullopt, false);
            // The SQL text has one mark per key and so changes with the slice size, which is why
            // the statement is not cached.
            auto part = selectActions(c, where, kNewestFirst, /*cached=*/false);
            std::move(part.begin(), part.end(), std::back_inserter(all));
        });
        return all;
    };
    auto rows = co_await run(job);
    for (auto &row : rows) {
        // The expected scope can differ from key to key, so it is checked here and not in the
        // shared query. A key without an entry in the map keeps all its rows. With "a" expected, a
        // row with a NULL scope is dropped; with an empty text expected, it stays.
        const auto expected = clientScopeIdsByGlobalKey.find(row.globalKey);
        if (expected != clientScopeIdsByGlobalKey.end()
            && emptyAsAbsent(row.clientScopeId) != emptyAsAbsent(expected->second))
            continue;
        // The subscript copies the key before push_back moves the row. A list is created only when
        // a row goes into it, so a key with no remaining rows is missing from the result.
        result[row.globalKey].push_back(std::move(row));
    }
    co_return result;
}

QCoro::Task<std::map<QString, OfflineWatchProgressItem>>
AppDatabase::getLatestWatchActionsForKeys(std::set<QString> globalKeys,
                                          std::map<QString, std::optional<QString>> clientScopeIdsByGlobalKey,
                                          std::optional<QString> profileId)
{
    auto lists = co_await getWatchActionsForKeys(std::move(globalKeys), std::move(clientScopeIdsByGlobalKey),
                                                 /*filterProfile=*/true, std::move(profileId));
    std::map<QString, OfflineWatchProgressItem> latest;
    // front() is valid because getWatchActionsForKeys returns no empty lists, and it is the newest
    // row because of the kNewestFirst order.
    for (auto &[key, rows] : lists)
        latest.emplace(key, std::move(rows.front()));
    co_return latest;
}

QCoro::Task<WatchWriteResult> AppDatabase::insertWatchAction(WatchActionItem item, WatchMark mark)
{
    const QString key = buildGlobalKey(item.serverId.value(), item.ratingKey);
    // Read once, so the stored updated_at and the revision handed back to the caller are the same
    // number. The guarded calls below need that exact value.
    const qint64 now = appClock().nowMs();
    auto mutation = [&] {
        // The delete and the insert share one transaction, so a failed insert does not lose the
        // actions that were queued before.
        return transaction([&](db::Connection &c) {
            // A mark supersedes queued positions and earlier marks of the item.
            const Condition same = itemActions(key, item.profileId, item.clientScopeId);
            db::deleteWhere(c, OfflineWatchProgressItem::table(), same.sql(), same.params());
            const qint64 id =
                    db::insert(c,
                               OfflineWatchProgressCompanion::insert(item.serverId, item.ratingKey, key, enumName(mark),
                                                                     now, now, item.profileId, item.clientScopeId));
            return WatchWriteResult{now, id};
        });
    };
    co_return co_await runPendingMutation(mutation);
}

QCoro::Task<WatchWriteResult> AppDatabase::upsertProgressAction(WatchActionItem item, WatchProgress progress)
{
    const QString key = buildGlobalKey(item.serverId.value(), item.ratingKey);
    const qint64 now = appClock().nowMs();
    auto mutation = [&] {
        return transaction([&](db::Connection &c) {
            // Limited to progress rows, so a queued mark of the same item stays next to the new
            // position. The reverse does not hold: insertWatchAction removes both kinds.
            Condition same = itemActions(key, item.profileId, item.clientScopeId);
            same.add("action_type = ?", QString::fromLatin1(kProgress));
            // The lowest id comes first and is the row that is kept; any further rows are
            // duplicates, removed below.
            const auto rows = selectActions(c, same, "id ASC");
            if (rows.empty()) {
                const qint64 id =
                        db::insert(c,
                                   OfflineWatchProgressCompanion::insert(
                                           item.serverId, item.ratingKey, key, QString::fromLatin1(kProgress), now, now,
                                           item.profileId, item.clientScopeId, progress.viewOffsetMs,
                                           progress.durationMs, progress.shouldMarkWatched));
                return WatchWriteResult{now, id};
            }
            // The revision moves forward even within one millisecond or when
            // the clock went back.
            const OfflineWatchProgressItem &kept = rows.front();
            // With a stored 1000, a clock at 1000 or 990 gives 1001, and a clock at 5000 gives
            // 5000. A caller still holding revision 1000 then no longer matches the row.
            const qint64 revision = std::max(kept.updatedAt + 1, now);
            OfflineWatchProgressCompanion changes;
            changes.profileId = item.profileId;
            changes.clientScopeId = item.clientScopeId;
            changes.viewOffset = progress.viewOffsetMs;
            changes.duration = progress.durationMs;
            changes.shouldMarkWatched = progress.shouldMarkWatched;
            changes.updatedAt = revision;
            // Earlier failures belonged to the replaced position, so the count and the error start
            // afresh.
            changes.syncAttempts = qint64(0);
            changes.lastError = db::Slot<QString>::null();
            // A named variable because the parameter list is passed as a pointer and a count, and
            // must point at a value that outlives the call.
            const db::SqlValue keptId = kept.id;
            db::update(c, changes, "id = ?", {&keptId, 1});
            for (size_t i = 1; i < rows.size(); ++i)
                c.execute("DELETE FROM offline_watch_progress WHERE id = ?", {rows[i].id});
            return WatchWriteResult{revision, kept.id};
        });
    };
    co_return co_await runPendingMutation(mutation);
}

// Returns false when the row is gone or has changed since it was read. If a row was read at
// revision 1000 and upsertProgressAction then moved it to 1001, deleting with 1000 removes nothing
// and the newer position stays queued.
QCoro::Task<bool> AppDatabase::deleteWatchActionIfUnchanged(qint64 id, qint64 revision)
{
    auto mutation = [&] {
        return run([&](db::Connection &c) {
            return c.execute("DELETE FROM offline_watch_progress WHERE id = ? AND updated_at = ?", {id, revision}) > 0;
        });
    };
    co_return co_await runPendingMutation(mutation);
}

// Counts a failed attempt without changing updated_at, so the caller's revision stays valid for
// the next try or the removal.
QCoro::Task<bool> AppDatabase::updateSyncAttemptIfUnchanged(qint64 id, qint64 revision, QString error)
{
    auto mutation = [&] {
        return transaction([&](db::Connection &c) {
            const db::SqlValue attempts = c.scalar(
                    "SELECT sync_attempts FROM offline_watch_progress WHERE id = ? AND updated_at = ?", {id, revision});
            // Stops when no count was read for this id and revision; std::get below needs an
            // integer and would throw on NULL.
            if (db::isSqlNull(attempts))
                return false;
            return c.execute("UPDATE offline_watch_progress SET sync_attempts = ?, last_error = ? "
                             "WHERE id = ? AND updated_at = ?",
                             {std::get<qint64>(attempts) + 1, db::sqlText(error), id, revision})
                    > 0;
        });
    };
    co_return co_await runPendingMutation(mutation);
}

// Removes queued positions and leaves marks. The bound is exclusive: with 1000, a row at 999 goes
// and one at 1000 stays. Without a bound, every queued position of the item goes.
QCoro::Task<int> AppDatabase::deleteQueuedProgressForItem(WatchActionItem item, std::optional<qint64> beforeRevision)
{
    const QString key = buildGlobalKey(item.serverId.value(), item.ratingKey);
    auto mutation = [&] {
        return run([&](db::Connection &c) {
            Condition where = itemActions(key, item.profileId, item.clientScopeId);
            where.add("action_type = ?", QString::fromLatin1(kProgress));
            if (beforeRevision)
                where.add("updated_at < ?", *beforeRevision);
            return db::deleteWhere(c, OfflineWatchProgressItem::table(), where.sql(), where.params());
        });
    };
    co_return co_await runPendingMutation(mutation);
}

QCoro::Task<void> AppDatabase::deleteWatchActionsForProfile(QString profileId)
{
    auto mutation = [&] {
        return run([&](db::Connection &c) {
            // Equality does not match NULL in SQL, so rows without a profile survive this and can
            // still be adopted.
            c.execute("DELETE FROM offline_watch_progress WHERE profile_id = ?", {db::sqlText(profileId)});
        });
    };
    co_await runPendingMutation(mutation);
}

QCoro::Task<void> AppDatabase::clearAllWatchActions()
{
    auto mutation = [&] { return run([](db::Connection &c) { c.execute("DELETE FROM offline_watch_progress"); }); };
    co_await runPendingMutation(mutation);
}

QCoro::Task<void> AppDatabase::adoptLegacyOfflineWatchActionsForProfile(QString profileId)
{
    // Rows adopted under an empty id would no longer be NULL, and a later call with a real id
    // would not find them.
    if (profileId.isEmpty())
        co_return;
    auto mutation = [&] {
        return run([&](db::Connection &c) {
            // The first profile to call this takes all rows without an owner; a repeated call
            // finds none left and changes nothing.
            c.execute("UPDATE offline_watch_progress SET profile_id = ? WHERE profile_id IS NULL",
                      {db::sqlText(profileId)});
        });
    };
    co_await runPendingMutation(mutation);
}

QCoro::Task<std::vector<db::DownloadedMediaItem>> AppDatabase::getAllDownloadedMetadata()
{
    auto job = [](db::Connection &c) {
        // The status is stored as the enum's index, so reordering DownloadStatus would change the
        // meaning of existing rows.
        const db::SqlValue completed = qint64(toIndex(DownloadStatus::completed));
        return db::selectRows<db::DownloadedMediaItem>(c, {.where = "status = ?", .params = {&completed, 1}});
    };
    co_return co_await run(job);
}

} // namespace zorvan
