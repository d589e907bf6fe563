// The download engine's records (downloaded_media) and its work list
// (download_queue).

#include "app/database/download_operations.h"

#include "app/utils/clock.h"

#include <set>

namespace zorvan {

using db::DownloadedMediaItem;
using db::DownloadQueueItem;

namespace {

// Converts a status to the number stored in the status column. Rows already on disk depend on this
// mapping, so a status that starts to map to another number makes old records read as something
// else.
qint64 statusValue(DownloadStatus status)
{
    return toIndex(status);
}

// An absent value is stored as SQL NULL, not as empty text. The difference matters to queries such
// as the "video_file_path IS NOT NULL" filter in getPendingSupplementaryQueueItems.
db::SqlValue sqlOptionalText(const std::optional<QString> &text)
{
    return text ? db::sqlText(*text) : db::sqlNull();
}

// Writes `column` (a fixed name) of the key's record.
int updateRecordColumn(db::Connection &c, const char *column, const db::SqlValue &value, const QString &globalKey)
{
    // A column name cannot be a bound parameter, so it is joined into the SQL text and must come
    // from a literal in the code. A key without a record updates zero rows and raises no error;
    // the callers here ignore the returned count.
    return c.execute(std::string("UPDATE downloaded_media SET ") + column + " = ? WHERE global_key = ?",
                     {value, db::sqlText(globalKey)});
}

// Queue entries joined with their records in `status`, ordered as given.
std::vector<DownloadQueueItem> selectQueueEntries(db::Connection &c, DownloadStatus status,
                                                  std::string_view extraCondition, std::string_view orderBy,
                                                  std::optional<int> limit)
{
    // The inner join leaves out a queue entry that has no record. Column names carry their table
    // name because two tables are in scope, and the same "download_queue" name is given again to
    // readAll below.
    std::string sql = "SELECT " + DownloadQueueItem::table().selectList("download_queue")
            + " FROM download_queue INNER JOIN downloaded_media"
              " ON downloaded_media.global_key = download_queue.media_global_key"
              " WHERE downloaded_media.status = ?";
    // The condition and the ordering go into the SQL text unchanged and nothing is bound for them,
    // so they have to be fixed SQL without placeholders.
    if (!extraCondition.empty())
        sql += " AND " + std::string(extraCondition);
    sql += " ORDER BY " + std::string(orderBy);
    // For getNextQueueItem the text ends in "ORDER BY download_queue.priority DESC,
    // download_queue.added_at ASC LIMIT 1". Without a limit the matching entries are all read.
    if (limit)
        sql += " LIMIT " + std::to_string(*limit);
    db::Statement stmt = c.prepare(sql);
    // Parameters are numbered from 1, while the result columns read with text(0) elsewhere in this
    // file are numbered from 0.
    stmt.bind(1, statusValue(status));
    return db::readAll<DownloadQueueItem>(stmt, "download_queue");
}

} // namespace

namespace db {

// Builds a server filter that can be combined with other conditions whether or not a server was
// given. The SQL text and its parameters travel together in the Condition; a caller that takes
// only sql() has to append params() itself, in the same position.
Condition _optionalServerPredicate(const char *serverIdColumn, const std::optional<ServerId> &serverId)
{
    Condition condition;
    // "1" is true for each row, so the combined WHERE stays valid SQL and needs no parameter.
    if (!serverId)
        return condition.add("1");
    return condition.add(std::string(serverIdColumn) + " = ?", serverId->value());
}

// Runs on a connection the caller already holds, so it can share a transaction with a change to
// the record. The row is replaced as a whole: the priority and both flags of an earlier entry give
// way to the arguments, or to their defaults when omitted.
void addToQueue(Connection &c, const QString &mediaGlobalKey, qint64 addedAt, qint64 priority, bool downloadSubtitles,
                bool downloadArtwork)
{
    // Replacing the row on its unique key gives the entry a new id and time.
    insert(c, DownloadQueueCompanion::insert(mediaGlobalKey, addedAt, priority, downloadSubtitles, downloadArtwork),
           {.mode = InsertMode::orReplace});
}

// Gives at most one record, as global_key is unique: the upsert in insertQueuedDownload relies on
// that for its conflict target.
std::optional<DownloadedMediaItem> selectDownloadedMedia(Connection &c, const QString &globalKey)
{
    // Kept as a named local because the parameter list is passed as a pointer and a count, and so
    // points at this variable during the query.
    const SqlValue key = sqlText(globalKey);
    return selectOne<DownloadedMediaItem>(c, "global_key = ?", {&key, 1});
}

} // namespace db

// Admits a download by writing its record and its queue entry together. The outcome tells the
// caller whether the record was created or reset (admitted), was waiting already (alreadyQueued),
// or is in another state and was left alone (unchanged).
QCoro::Task<QueueDownloadOutcome> DownloadRecordOperations::insertQueuedDownload(DownloadAdmission admission)
{
    // Taken before the job is handed over, so added_at reflects when the request was made and not
    // how long the job waited for its turn.
    const qint64 now = appClock().nowMs();
    auto job = [&](db::Connection &c) {
        // A new record takes the column defaults; an existing one is reset only
        // when it failed, was cancelled or is partial, keeping its id, video
        // path, document root, thumbnail and download time.
        const int written = c.execute(
                "INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, "
                "parent_rating_key, grandparent_rating_key, status, media_index, media_source_id) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
                "ON CONFLICT (global_key) DO UPDATE SET server_id = excluded.server_id, "
                "client_scope_id = excluded.client_scope_id, rating_key = excluded.rating_key, "
                "type = excluded.type, parent_rating_key = excluded.parent_rating_key, "
                "grandparent_rating_key = excluded.grandparent_rating_key, media_index = excluded.media_index, "
                "media_source_id = excluded.media_source_id, status = ?8, progress = 0, total_bytes = NULL, "
                "downloaded_bytes = 0, error_message = NULL, retry_count = 0, bg_task_id = NULL "
                "WHERE downloaded_media.status IN (?11, ?12, ?13)",
                {db::sqlText(admission.serverId), sqlOptionalText(admission.clientScopeId),
                 db::sqlText(admission.ratingKey), db::sqlText(admission.globalKey), db::sqlText(admission.type),
                 sqlOptionalText(admission.parentRatingKey), sqlOptionalText(admission.grandparentRatingKey),
                 statusValue(DownloadStatus::queued), admission.mediaIndex, sqlOptionalText(admission.mediaSourceId),
                 statusValue(DownloadStatus::failed), statusValue(DownloadStatus::cancelled),
                 statusValue(DownloadStatus::partial)});
        // Zero rows means that the key exists with a status outside ?11 to ?13, since a DO UPDATE
        // whose WHERE is false leaves the row as it is. For example, a failed record at progress
        // 40 becomes queued at progress 0 and gives admitted, while a completed one writes nothing
        // and ends as unchanged below.
        if (written > 0) {
            db::addToQueue(c, admission.globalKey, now);
            return QueueDownloadOutcome::admitted;
        }
        // The statement's count cannot tell a queued record from, say, a downloading or completed
        // one, so the record is read to choose between the two remaining outcomes.
        const std::optional<DownloadedMediaItem> record = db::selectDownloadedMedia(c, admission.globalKey);
        if (!record || record->status != statusValue(DownloadStatus::queued))
            return QueueDownloadOutcome::unchanged;
        // Rewriting the entry creates a missing one, drops a raised priority
        // and moves it behind the other entries of priority 0.
        db::addToQueue(c, admission.globalKey, now);
        return QueueDownloadOutcome::alreadyQueued;
    };
    // One transaction covers both tables. A queued record committed without its entry would not be
    // picked up by getNextQueueItem, which starts from the queue. The job refers to the admission
    // and the time by reference; both live in this coroutine's frame, which lasts while it waits.
    co_return co_await database().transaction(job);
}

// Writes only the queue entry and does not check for a record. Until a record with this key
// exists, the joined queries above pass the entry over.
QCoro::Task<void> DownloadRecordOperations::addToQueue(QString mediaGlobalKey, qint64 priority, bool downloadSubtitles,
                                                       bool downloadArtwork)
{
    const qint64 now = appClock().nowMs();
    auto job = [&](db::Connection &c) {
        // The db:: prefix is needed: without it the name would find this member function instead
        // of the free function.
        db::addToQueue(c, mediaGlobalKey, now, priority, downloadSubtitles, downloadArtwork);
    };
    co_await database().run(job);
}

// Takes the entry off the work list only; the record and its status stay. A record left at queued
// this way gets a new entry from repairMissingQueuedDownloadEntries.
QCoro::Task<void> DownloadRecordOperations::removeFromQueue(QString mediaGlobalKey)
{
    auto job = [&](db::Connection &c) {
        c.execute("DELETE FROM download_queue WHERE media_global_key = ?", {db::sqlText(mediaGlobalKey)});
    };
    co_await database().run(job);
}

// Highest priority first, then oldest first. With entries of (priority, added_at) (0, 100), (5,
// 300) and (5, 200), the last one is returned. Reading does not claim the entry: the next call can
// return it again until it is removed or its record leaves the queued status.
QCoro::Task<std::optional<DownloadQueueItem>> DownloadRecordOperations::getNextQueueItem()
{
    auto job = [](db::Connection &c) -> std::optional<DownloadQueueItem> {
        std::vector<DownloadQueueItem> rows = selectQueueEntries(
                c, DownloadStatus::queued, {}, "download_queue.priority DESC, download_queue.added_at ASC", 1);
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    };
    co_return co_await database().run(job);
}

// Artwork comes before subtitles here, the reverse of addToQueue. Both are bool, so the compiler
// does not notice swapped arguments.
QCoro::Task<void> DownloadRecordOperations::updateSupplementaryQueueIntent(QString mediaGlobalKey, bool downloadArtwork,
                                                                           bool downloadSubtitles)
{
    auto job = [&](db::Connection &c) {
        // An update in place keeps the entry's id, priority and time, which going through
        // addToQueue would replace. If there is no entry, nothing is created.
        c.execute("UPDATE download_queue SET download_artwork = ?, download_subtitles = ? WHERE media_global_key = ?",
                  {qint64(downloadArtwork), qint64(downloadSubtitles), db::sqlText(mediaGlobalKey)});
    };
    co_await database().run(job);
}

// Finds downloads whose video is complete and has a path but whose queue entry is still there.
// They come oldest first; priority plays no part, unlike in getNextQueueItem.
QCoro::Task<std::vector<DownloadQueueItem>> DownloadRecordOperations::getPendingSupplementaryQueueItems()
{
    auto job = [](db::Connection &c) {
        return selectQueueEntries(c, DownloadStatus::completed, "downloaded_media.video_file_path IS NOT NULL",
                                  "download_queue.added_at ASC", std::nullopt);
    };
    co_return co_await database().run(job);
}

// Gives each queued record without a queue entry a new one and returns how many were created.
// Existing entries are not rewritten, so they keep their place and priority.
QCoro::Task<int> DownloadRecordOperations::repairMissingQueuedDownloadEntries()
{
    // Shared by the entries created in this run, so they tie on added_at among themselves.
    const qint64 now = appClock().nowMs();
    auto job = [&](db::Connection &c) {
        std::vector<QString> queued;
        {
            // The keys are copied out and the statement's scope ends before the inserts below, so
            // no read is still walking download_queue while it changes. The second block does the
            // same for the entries.
            db::Statement stmt = c.prepare("SELECT global_key FROM downloaded_media WHERE status = ?");
            stmt.bind(1, statusValue(DownloadStatus::queued));
            while (stmt.step())
                queued.push_back(stmt.text(0));
        }
        if (queued.empty())
            return 0;
        std::set<QString> entries;
        {
            db::Statement stmt = c.prepare("SELECT media_global_key FROM download_queue");
            while (stmt.step())
                entries.insert(stmt.text(0));
        }
        int created = 0;
        for (const QString &key : queued) {
            // insert() reports false for a key already in the set. With queued records A, B and C
            // and an entry for B only, A and C get entries and the result is 2.
            if (!entries.insert(key).second)
                continue;
            db::addToQueue(c, key, now);
            ++created;
        }
        return created;
    };
    // Reading both tables and filling the gaps share one transaction, so the comparison and the
    // inserts work from the same state.
    co_return co_await database().transaction(job);
}

QCoro::Task<std::optional<DownloadedMediaItem>> DownloadRecordOperations::getDownloadedMedia(QString globalKey)
{
    auto job = [&](db::Connection &c) { return db::selectDownloadedMedia(c, globalKey); };
    co_return co_await database().run(job);
}

QCoro::Task<std::vector<DownloadedMediaItem>> DownloadRecordOperations::getAllDownloads()
{
    auto job = [](db::Connection &c) { return db::selectRows<DownloadedMediaItem>(c); };
    co_return co_await database().run(job);
}

// Works on a given connection, so it can be called from within a running job; getDownloadScopes
// below is the awaitable form. It reads just three columns instead of whole records.
std::vector<DownloadScopeRow> DownloadRecordOperations::readDownloadScopes(db::Connection &c)
{
    std::vector<DownloadScopeRow> rows;
    db::Statement stmt = c.prepare("SELECT global_key, server_id, client_scope_id FROM downloaded_media");
    while (stmt.step()) {
        // The indexes follow the column order of the SELECT above, so the two must change
        // together. A NULL scope stays distinct from an empty one.
        rows.push_back({.globalKey = stmt.text(0),
                        .serverId = stmt.text(1),
                        .clientScopeId = stmt.isNull(2) ? std::nullopt : std::optional<QString>(stmt.text(2))});
    }
    return rows;
}

QCoro::Task<std::vector<DownloadScopeRow>> DownloadRecordOperations::getDownloadScopes()
{
    auto job = [](db::Connection &c) { return readDownloadScopes(c); };
    co_return co_await database().run(job);
}

// Changes the status alone. Setting queued here adds no queue entry, and setting completed removes
// none, which is what lets getPendingSupplementaryQueueItems find the entry afterwards.
QCoro::Task<void> DownloadRecordOperations::updateDownloadStatus(QString globalKey, DownloadStatus status)
{
    auto job = [&](db::Connection &c) { updateRecordColumn(c, "status", statusValue(status), globalKey); };
    co_await database().run(job);
}

QCoro::Task<void> DownloadRecordOperations::updateDownloadProgress(QString globalKey, int progress,
                                                                   qint64 downloadedBytes, qint64 totalBytes)
{
    auto job = [&](db::Connection &c) {
        // The three figures go in one statement, so a reader does not see a new percentage beside
        // old byte counts. The values are stored as given, without a range check.
        c.execute("UPDATE downloaded_media SET progress = ?, downloaded_bytes = ?, total_bytes = ? "
                  "WHERE global_key = ?",
                  {qint64(progress), downloadedBytes, totalBytes, db::sqlText(globalKey)});
    };
    co_await database().run(job);
}

// Stores the message and raises the retry count; the status is left to the caller. A null message
// clears the stored text but still counts as a retry.
QCoro::Task<void> DownloadRecordOperations::updateDownloadError(QString globalKey, std::optional<QString> errorMessage)
{
    const std::optional<DownloadedMediaItem> record = co_await getDownloadedMedia(globalKey);
    const qint64 retryCount = (record ? record->retryCount : 0) + 1;
    auto job = [&](db::Connection &c) {
        c.execute("UPDATE downloaded_media SET error_message = ?, retry_count = ? WHERE global_key = ?",
                  {sqlOptionalText(errorMessage), retryCount, db::sqlText(globalKey)});
    };
    co_await database().run(job);
}

// Resets the count along with the message, so the next updateDownloadError brings it to 1. The
// status does not change.
QCoro::Task<void> DownloadRecordOperations::clearDownloadError(QString globalKey)
{
    auto job = [&](db::Connection &c) {
        c.execute("UPDATE downloaded_media SET error_message = NULL, retry_count = 0 WHERE global_key = ?",
                  {db::sqlText(globalKey)});
    };
    co_await database().run(job);
}

// Passing no id stores NULL, after which getBgTaskId returns nothing for the record.
QCoro::Task<void> DownloadRecordOperations::updateBgTaskId(QString globalKey, std::optional<QString> taskId)
{
    auto job = [&](db::Connection &c) { updateRecordColumn(c, "bg_task_id", sqlOptionalText(taskId), globalKey); };
    co_await database().run(job);
}

QCoro::Task<std::optional<QString>> DownloadRecordOperations::getBgTaskId(QString globalKey)
{
    auto job = [&](db::Connection &c) -> std::optional<QString> {
        const db::SqlValue value =
                c.scalar("SELECT bg_task_id FROM downloaded_media WHERE global_key = ?", {db::sqlText(globalKey)});
        // Must come before the std::get below, which throws when the value holds anything other
        // than text.
        if (db::isSqlNull(value))
            return std::nullopt;
        return QString::fromStdString(std::get<std::string>(value));
    };
    co_return co_await database().run(job);
}

// The path and the download time change in one statement. Storing a null path takes the record out
// of getPendingSupplementaryQueueItems, which requires one.
QCoro::Task<void> DownloadRecordOperations::updateVideoFilePath(QString globalKey, std::optional<QString> videoFilePath)
{
    const qint64 now = appClock().nowMs();
    auto job = [&](db::Connection &c) {
        c.execute("UPDATE downloaded_media SET video_file_path = ?, downloaded_at = ? WHERE global_key = ?",
                  {sqlOptionalText(videoFilePath), now, db::sqlText(globalKey)});
    };
    co_await database().run(job);
}

QCoro::Task<void> DownloadRecordOperations::updateArtworkPaths(QString globalKey, std::optional<QString> thumbPath)
{
    auto job = [&](db::Connection &c) { updateRecordColumn(c, "thumb_path", sqlOptionalText(thumbPath), globalKey); };
    co_await database().run(job);
}

// The value lasts until the record is admitted again: insertQueuedDownload then overwrites it with
// the admission's source, or with NULL if that has none.
QCoro::Task<void> DownloadRecordOperations::updateDownloadMediaSource(QString globalKey,
                                                                      std::optional<QString> mediaSourceId)
{
    auto job = [&](db::Connection &c) {
        updateRecordColumn(c, "media_source_id", sqlOptionalText(mediaSourceId), globalKey);
    };
    co_await database().run(job);
}

QCoro::Task<void> DownloadRecordOperations::updateDownloadSafRoot(QString globalKey, std::optional<QString> safRootUri)
{
    auto job = [&](db::Connection &c) {
        updateRecordColumn(c, "saf_root_uri", sqlOptionalText(safRootUri), globalKey);
    };
    co_await database().run(job);
}

// Counts records of any status, so a failed or cancelled download still counts as using the root.
// Together with the root returned by deleteDownload, it tells whether another record still refers
// to it.
QCoro::Task<int> DownloadRecordOperations::countDownloadsReferencingSafRoot(QString safRootUri)
{
    auto job = [&](db::Connection &c) {
        return int(
                c.scalarInt("SELECT COUNT(*) FROM downloaded_media WHERE saf_root_uri = ?", {db::sqlText(safRootUri)}));
    };
    co_return co_await database().run(job);
}

// Moves the queued and downloading records to failed with the given message, detaches their
// background tasks, drops their queue entries and returns their keys. The retry count is
// untouched, and as failed records they can be admitted again by insertQueuedDownload.
QCoro::Task<std::vector<QString>> DownloadRecordOperations::failActiveDownloadsForStorageFull(QString errorMessage)
{
    auto job = [&](db::Connection &c) {
        std::vector<QString> keys;
        {
            // The keys are collected first because the updates below change the very status this
            // query filters on.
            db::Statement select = c.prepare("SELECT global_key FROM downloaded_media WHERE status IN (?, ?)");
            select.bindAll({statusValue(DownloadStatus::queued), statusValue(DownloadStatus::downloading)});
            while (select.step())
                keys.push_back(select.text(0));
        }
        // Exactly the records read: one that changed status since is not touched.
        db::forEachInList(keys, [&](const std::vector<db::SqlValue> &chunk) {
            // SQLite limits the parameters of one statement, so the keys are handled a chunk at a
            // time. The length of the SQL text depends on the chunk's size.
            db::Condition where;
            where.in("global_key", chunk);
            // The order has to match the placeholders in the text: status and message from SET,
            // then the keys from WHERE. Three keys make five parameters here and three for the
            // DELETE below.
            std::vector<db::SqlValue> params{statusValue(DownloadStatus::failed), db::sqlText(errorMessage)};
            params.insert(params.end(), where.params().begin(), where.params().end());
            c.prepareUncached("UPDATE downloaded_media SET status = ?, error_message = ?, bg_task_id = NULL WHERE "
                              + where.sql())
                    .bindAll(params)
                    .run();
            // A second condition is needed because the queue names its key column differently.
            db::Condition queued;
            queued.in("media_global_key", chunk);
            c.prepareUncached("DELETE FROM download_queue WHERE " + queued.sql()).bindAll(queued.params()).run();
        });
        return keys;
    };
    // The chunks share one transaction, so a failure in a later chunk does not leave some of the
    // downloads failed and the others still active.
    co_return co_await database().transaction(job);
}

// Removes the database rows of a download and returns the document root its record held. No file
// is touched here.
QCoro::Task<std::optional<QString>> DownloadRecordOperations::deleteDownload(QString globalKey)
{
    auto job = [&](db::Connection &c) -> std::optional<QString> {
        // Read before the deletes, since the root to return is gone with the row.
        const std::optional<DownloadedMediaItem> record = db::selectDownloadedMedia(c, globalKey);
        const db::SqlValue key = db::sqlText(globalKey);
        c.execute("DELETE FROM sync_rule_downloads WHERE download_global_key = ?", {key});
        c.execute("DELETE FROM download_owners WHERE global_key = ?", {key});
        c.execute("DELETE FROM downloaded_media WHERE global_key = ?", {key});
        c.execute("DELETE FROM download_queue WHERE media_global_key = ?", {key});
        // The deletes above run even without a record, which clears rows left in the other tables.
        // The caller gets the same empty result for a missing record as for one without a root.
        if (!record)
            return std::nullopt;
        return record->safRootUri;
    };
    co_return co_await database().transaction(job);
}

// Shared query behind the four lookups below. The column name goes into the SQL text, so callers
// pass a literal; the keys are bound.
QCoro::Task<std::vector<DownloadedMediaItem>>
DownloadRecordOperations::selectByContainer(const char *keyColumn, QString ratingKey, std::optional<QString> serverId,
                                            bool tracksOnly)
{
    db::Condition where;
    where.add(std::string(keyColumn) + " = ?", ratingKey);
    // Seasons and albums both use parent_rating_key, and shows and artists both use
    // grandparent_rating_key, so the type is what narrows a lookup to tracks. The episode lookups
    // apply no type filter.
    if (tracksOnly)
        where.add("type = ?", QStringLiteral("track"));
    // Without a server id this becomes "1" and rows of any server match, which matters because the
    // filter is on the rating key and not on the global key.
    const db::Condition server = db::_optionalServerPredicate("server_id", ServerId::tryParse(serverId));
    where.add(server.sql());
    // Only the predicate's text was added to the condition, so its parameters are appended by
    // hand, last, as its placeholder comes last. For tracks of album 42 on server s1 the list is
    // 42, track, s1; without a server it is 42, track.
    std::vector<db::SqlValue> params = where.params();
    params.insert(params.end(), server.params().begin(), server.params().end());
    auto job = [&](db::Connection &c) {
        return db::selectRows<DownloadedMediaItem>(c, {.where = where.sql(), .params = params});
    };
    co_return co_await database().run(job);
}

// For an episode the grandparent is the show and the parent is the season, so this covers every
// season of the show.
QCoro::Task<std::vector<DownloadedMediaItem>>
DownloadRecordOperations::getEpisodesByShow(QString showRatingKey, std::optional<QString> serverId)
{
    co_return co_await selectByContainer("grandparent_rating_key", std::move(showRatingKey), std::move(serverId),
                                         false);
}

QCoro::Task<std::vector<DownloadedMediaItem>>
DownloadRecordOperations::getEpisodesBySeason(QString seasonRatingKey, std::optional<QString> serverId)
{
    co_return co_await selectByContainer("parent_rating_key", std::move(seasonRatingKey), std::move(serverId), false);
}

// Tracks use the same two levels: the parent is the album and the grandparent the artist.
QCoro::Task<std::vector<DownloadedMediaItem>>
DownloadRecordOperations::getTracksByAlbum(QString albumRatingKey, std::optional<QString> serverId)
{
    co_return co_await selectByContainer("parent_rating_key", std::move(albumRatingKey), std::move(serverId), true);
}

QCoro::Task<std::vector<DownloadedMediaItem>>
DownloadRecordOperations::getTracksByArtist(QString artistRatingKey, std::optional<QString> serverId)
{
    co_return co_await selectByContainer("grandparent_rating_key", std::move(artistRatingKey), std::move(serverId),
                                         true);
}

// The server is required here and compared as plain text, without the parsing and the match-any
// fallback of the container lookups.
QCoro::Task<std::vector<DownloadedMediaItem>> DownloadRecordOperations::getDownloadsByServerId(QString serverId)
{
    auto job = [&](db::Connection &c) {
        // Named because the query is given a pointer to it.
        const db::SqlValue server = db::sqlText(serverId);
        return db::selectRows<DownloadedMediaItem>(c, {.where = "server_id = ?", .params = {&server, 1}});
    };
    co_return co_await database().run(job);
}

} // namespace zorvan
