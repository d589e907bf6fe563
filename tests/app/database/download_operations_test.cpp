/*
 * Tests DownloadRecordOperations against a real database file, covering the download records,
 * their queue entries, and the owner and sync rule links that go with a record. A test brings rows
 * into a known state through seedRecord, raw SQL or the operations themselves, calls the
 * operation, and reads the result back through record, entry or a dump of both main tables. Times
 * are exact because the clock moves only when a test advances it.
 */
#include "app/database/download_operations.h"

#include "database_test_support.h"

#include <algorithm>

using namespace zorvan;
using namespace zorvan::db;
using zorvan::test::runTask;

namespace {

// Keys have the form "server:item", and the helpers split them at the first colon. No helper here
// adds a queue entry by itself except admit, which goes through the operation under test.
class DownloadRecordOperationsTest : public test::DatabaseTest
{
protected:
    // A record written directly, with every column the operations must keep or reset set.
    void seedRecord(const QString &key, DownloadStatus status, const QString &server = QStringLiteral("s1"),
                    const QString &type = QStringLiteral("episode"), const QString &parent = QStringLiteral("season"),
                    const QString &grandparent = QStringLiteral("show"))
    {
        // The job may capture by reference because runTask returns its result before this function
        // ends. The server column comes from its own parameter, not from the key, so a key such as
        // "s2:e1" needs "s2" passed as well.
        auto job = [&](db::Connection &c) {
            // The fixed values differ from those of a fresh admission, such as progress 40 and
            // retry count 2, so a column that an operation fails to reset shows up. No queue entry
            // is written.
            c.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, "
                      "parent_rating_key, grandparent_rating_key, status, progress, total_bytes, downloaded_bytes, "
                      "video_file_path, saf_root_uri, thumb_path, downloaded_at, error_message, retry_count, "
                      "bg_task_id, media_index, media_source_id) VALUES (?, 'old-scope', ?, ?, ?, ?, ?, ?, 40, 1000, "
                      "400, 'downloads/a.mkv', 'content://tree', 'artwork/a.jpg', 77, 'Exception: boom', 2, "
                      "'task-1', 1, 'src-1')",
                      {sqlText(server), sqlText(key.section(QLatin1Char(':'), 1)), sqlText(key), sqlText(type),
                       sqlText(parent), sqlText(grandparent), toIndex(status)});
        };
        runTask(database->run(job));
    }
    DownloadedMediaItem record(const QString &key)
    {
        const std::optional<DownloadedMediaItem> found = runTask(ops.getDownloadedMedia(key));
        // A function that returns a value cannot use ASSERT, so a missing record is reported here
        // and a default item returned, which keeps the caller from reading an empty optional.
        EXPECT_TRUE(found) << key.toStdString();
        return found.value_or(DownloadedMediaItem{});
    }
    std::optional<DownloadQueueItem> entry(const QString &key)
    {
        auto job = [&](db::Connection &c) {
            // Needs a name of its own: the argument list below is a pointer to this value and a
            // count of one.
            const SqlValue k = sqlText(key);
            return selectOne<DownloadQueueItem>(c, "media_global_key = ?", {&k, 1});
        };
        return runTask(database->run(job));
    }
    // Every row of the two tables, to show that an operation wrote nothing.
    std::string tables()
    {
        // Rows are ordered by id so that two dumps of the same content compare equal. Ids are part
        // of the text, so deleting a row and inserting it again under a new id counts as a change.
        // Owners and sync rule links are not covered.
        auto job = [](db::Connection &c) {
            std::string all;
            for (const char *sql :
                 {"SELECT * FROM downloaded_media ORDER BY id", "SELECT * FROM download_queue ORDER BY id"}) {
                Statement s = c.prepare(sql);
                while (s.step()) {
                    for (int i = 0; i < s.columnCount(); ++i)
                        all += sqlValueToString(s.value(i)).toStdString() + '|';
                    all += '\n';
                }
            }
            return all;
        };
        return runTask(database->run(job));
    }
    QueueDownloadOutcome admit(const QString &key, std::optional<QString> scope = std::nullopt)
    {
        // Admits a movie without parent keys or a media source, unlike the seeded episodes, so
        // readmission has to clear those columns and not just overwrite them.
        const DownloadAdmission admission{.serverId = key.section(QLatin1Char(':'), 0, 0),
                                          .clientScopeId = std::move(scope),
                                          .ratingKey = key.section(QLatin1Char(':'), 1),
                                          .globalKey = key,
                                          .type = QStringLiteral("movie"),
                                          .mediaIndex = 0};
        return runTask(ops.insertQueuedDownload(admission));
    }
    static std::vector<QString> recordKeys(const std::vector<DownloadedMediaItem> &records)
    {
        std::vector<QString> keys;
        for (const DownloadedMediaItem &r : records)
            keys.push_back(r.globalKey);
        // Sorted so that the lookup tests compare contents and do not depend on the order in which
        // rows come back.
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // The database is looked up through a function because this member is built before SetUp runs,
    // when the pointer is still null.
    DownloadRecordOperations ops{[this]() -> AppDatabase & { return *database; }};
};

} // namespace

TEST_F(DownloadRecordOperationsTest, AdmittingANewItemQueuesItWithDefaults)
{
    const DownloadAdmission admission{.serverId = QStringLiteral("s1"),
                                      .clientScopeId = QStringLiteral("s1/u1"),
                                      .ratingKey = QStringLiteral("7"),
                                      .globalKey = QStringLiteral("s1:7"),
                                      .type = QStringLiteral("episode"),
                                      .parentRatingKey = QStringLiteral("6"),
                                      .grandparentRatingKey = QStringLiteral("5"),
                                      .mediaIndex = 2,
                                      .mediaSourceId = QStringLiteral("src")};
    // Every field of the admission is set, so the reads below can tell a stored value from a
    // column default.
    EXPECT_EQ(runTask(ops.insertQueuedDownload(admission)), QueueDownloadOutcome::admitted);
    const DownloadedMediaItem r = record(QStringLiteral("s1:7"));
    EXPECT_EQ(r.status, toIndex(DownloadStatus::queued));
    EXPECT_EQ(r.clientScopeId, QStringLiteral("s1/u1"));
    EXPECT_EQ(r.parentRatingKey, QStringLiteral("6"));
    EXPECT_EQ(r.grandparentRatingKey, QStringLiteral("5"));
    EXPECT_EQ(r.mediaIndex, 2);
    EXPECT_EQ(r.mediaSourceId, QStringLiteral("src"));
    EXPECT_EQ(r.progress, 0);
    EXPECT_EQ(r.downloadedBytes, 0);
    EXPECT_EQ(r.retryCount, 0);
    // Unknown values are stored as null, not as zero or empty text: the total size stays unset
    // while the downloaded byte count starts at 0.
    EXPECT_FALSE(r.totalBytes);
    EXPECT_FALSE(r.videoFilePath);
    EXPECT_FALSE(r.bgTaskId);
    const std::optional<DownloadQueueItem> q = entry(QStringLiteral("s1:7"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->priority, 0);
    EXPECT_EQ(q->addedAt, clock.nowMs());
    EXPECT_TRUE(q->downloadSubtitles);
    EXPECT_TRUE(q->downloadArtwork);
}

TEST_F(DownloadRecordOperationsTest, AdmissionDependsOnTheStoredStatus)
{
    // Pairs a stored status with the outcome that admitting the same key again must give. The
    // queued status has a test of its own, since it takes a third path.
    struct Case
    {
        DownloadStatus stored;
        QueueDownloadOutcome outcome;
    };
    const Case cases[] = {
            {DownloadStatus::failed, QueueDownloadOutcome::admitted},
            {DownloadStatus::cancelled, QueueDownloadOutcome::admitted},
            {DownloadStatus::partial, QueueDownloadOutcome::admitted},
            {DownloadStatus::downloading, QueueDownloadOutcome::unchanged},
            {DownloadStatus::paused, QueueDownloadOutcome::unchanged},
            {DownloadStatus::completed, QueueDownloadOutcome::unchanged},
    };
    for (const Case &c : cases) {
        // The status name makes the key unique, so the cases share one database without touching
        // each other's records.
        const QString key = QStringLiteral("s1:") + enumName(c.stored);
        seedRecord(key, c.stored);
        const DownloadedMediaItem before = record(key);
        const std::string tablesBefore = tables();
        // Moves the time before admission, so an entry stamped now differs from those left by
        // earlier cases: the first is stamped 1000 ms after the start, the second 2000 ms.
        clock.advance(1000);
        EXPECT_EQ(admit(key, QStringLiteral("new-scope")), c.outcome) << enumName(c.stored).toStdString();
        const DownloadedMediaItem after = record(key);
        if (c.outcome == QueueDownloadOutcome::unchanged) {
            // The dump covers the queue too, so this also proves that no entry was added for a
            // running, paused or completed download.
            EXPECT_EQ(tables(), tablesBefore) << enumName(c.stored).toStdString();
            continue;
        }
        // Reset: state and identity replaced, stored files kept.
        EXPECT_EQ(after.id, before.id);
        EXPECT_EQ(after.status, toIndex(DownloadStatus::queued));
        EXPECT_EQ(after.clientScopeId, QStringLiteral("new-scope"));
        EXPECT_EQ(after.type, QStringLiteral("movie"));
        EXPECT_FALSE(after.parentRatingKey);
        EXPECT_EQ(after.mediaIndex, 0);
        EXPECT_FALSE(after.mediaSourceId);
        EXPECT_EQ(after.progress, 0);
        EXPECT_FALSE(after.totalBytes);
        EXPECT_EQ(after.downloadedBytes, 0);
        EXPECT_FALSE(after.errorMessage);
        EXPECT_EQ(after.retryCount, 0);
        EXPECT_FALSE(after.bgTaskId);
        EXPECT_EQ(after.videoFilePath, before.videoFilePath);
        EXPECT_EQ(after.safRootUri, before.safRootUri);
        EXPECT_EQ(after.thumbPath, before.thumbPath);
        EXPECT_EQ(after.downloadedAt, before.downloadedAt);
        // The seeded record had no entry, so admission must have created this one. The assertion
        // guards the dereference below.
        ASSERT_TRUE(entry(key));
        EXPECT_EQ(entry(key)->addedAt, clock.nowMs());
    }
}

TEST_F(DownloadRecordOperationsTest, ReadmittingAQueuedItemRewritesOnlyItsQueueEntry)
{
    // Both items are admitted at the same clock time, so neither is older until a is admitted
    // again below.
    EXPECT_EQ(admit(QStringLiteral("s1:a")), QueueDownloadOutcome::admitted);
    EXPECT_EQ(admit(QStringLiteral("s1:b")), QueueDownloadOutcome::admitted);
    // Sets priority 5 and turns both extras off, the opposite of what admission writes, so that a
    // return to the defaults can be seen.
    runTask(ops.addToQueue(QStringLiteral("s1:a"), 5, false, false));
    const qint64 oldId = entry(QStringLiteral("s1:a"))->id;
    // Leaves a mark on the record: had readmission reset it, progress would be back at 0.
    runTask(ops.updateDownloadProgress(QStringLiteral("s1:a"), 10, 100, 1000));
    clock.advance(500);

    EXPECT_EQ(admit(QStringLiteral("s1:a"), QStringLiteral("other")), QueueDownloadOutcome::alreadyQueued);
    const DownloadedMediaItem a = record(QStringLiteral("s1:a"));
    EXPECT_EQ(a.progress, 10) << "the record is left alone";
    // The scope "other" was passed but must not be stored, because an item already queued keeps
    // its record as it was.
    EXPECT_FALSE(a.clientScopeId);
    const DownloadQueueItem q = *entry(QStringLiteral("s1:a"));
    // A new id shows that the old entry was replaced by a new row and not updated in place.
    EXPECT_NE(q.id, oldId);
    EXPECT_EQ(q.priority, 0);
    EXPECT_EQ(q.addedAt, clock.nowMs());
    EXPECT_TRUE(q.downloadArtwork);
    EXPECT_TRUE(q.downloadSubtitles);
    // Now behind b, which kept its older entry.
    EXPECT_EQ(runTask(ops.getNextQueueItem())->mediaGlobalKey, QStringLiteral("s1:b"));

    // A queued record that lost its entry gets one back.
    runTask(ops.removeFromQueue(QStringLiteral("s1:b")));
    EXPECT_FALSE(entry(QStringLiteral("s1:b")));
    EXPECT_EQ(admit(QStringLiteral("s1:b")), QueueDownloadOutcome::alreadyQueued);
    EXPECT_TRUE(entry(QStringLiteral("s1:b")));
}

TEST_F(DownloadRecordOperationsTest, NextItemIsTheHighestPriorityThenTheOldestQueuedOne)
{
    // An empty queue gives an empty optional, not an error.
    EXPECT_FALSE(runTask(ops.getNextQueueItem()));
    admit(QStringLiteral("s1:old"));
    clock.advance(10);
    admit(QStringLiteral("s1:new"));
    EXPECT_EQ(runTask(ops.getNextQueueItem())->mediaGlobalKey, QStringLiteral("s1:old"));
    clock.advance(10);
    // Queues the item again at a later time with priority 1. It is now both the newer entry and
    // the more urgent one, so its coming first shows that priority outranks age.
    runTask(ops.addToQueue(QStringLiteral("s1:new"), 1));
    EXPECT_EQ(runTask(ops.getNextQueueItem())->mediaGlobalKey, QStringLiteral("s1:new"));

    // Entries of records in another status, or of none, never come.
    runTask(ops.updateDownloadStatus(QStringLiteral("s1:new"), DownloadStatus::completed));
    runTask(ops.updateDownloadStatus(QStringLiteral("s1:old"), DownloadStatus::failed));
    // Has no record at all but the highest priority, 9, so it would come first if entries were not
    // matched against queued records.
    runTask(ops.addToQueue(QStringLiteral("s1:ghost"), 9));
    EXPECT_FALSE(runTask(ops.getNextQueueItem()));
}

TEST_F(DownloadRecordOperationsTest, PendingSupplementaryEntriesAreThoseOfCompletedVideos)
{
    // Late is seeded before early but queued after it, so the order expected below can come from
    // the queue time and not from the order of the records.
    seedRecord(QStringLiteral("s1:late"), DownloadStatus::completed);
    seedRecord(QStringLiteral("s1:early"), DownloadStatus::completed);
    seedRecord(QStringLiteral("s1:nopath"), DownloadStatus::completed);
    seedRecord(QStringLiteral("s1:queued"), DownloadStatus::queued);
    // Seeding always sets a video path, so it is removed here to get a completed record without a
    // video.
    runTask(ops.updateVideoFilePath(QStringLiteral("s1:nopath"), std::nullopt));
    runTask(ops.addToQueue(QStringLiteral("s1:early")));
    clock.advance(5);
    // Three of these must be left out, each for its own reason: nopath has no video, queued is not
    // completed, and ghost has no record.
    for (const char *key : {"s1:late", "s1:nopath", "s1:queued", "s1:ghost"})
        runTask(ops.addToQueue(QString::fromUtf8(key)));
    // The flags are artwork first, then subtitles. The changed entry must stay in the pending list
    // and carry the new choice.
    runTask(ops.updateSupplementaryQueueIntent(QStringLiteral("s1:late"), false, true));

    const std::vector<DownloadQueueItem> pending = runTask(ops.getPendingSupplementaryQueueItems());
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].mediaGlobalKey, QStringLiteral("s1:early"));
    EXPECT_EQ(pending[1].mediaGlobalKey, QStringLiteral("s1:late"));
    EXPECT_FALSE(pending[1].downloadArtwork);
    EXPECT_TRUE(pending[1].downloadSubtitles);
}

TEST_F(DownloadRecordOperationsTest, RepairGivesEveryQueuedRecordAnEntry)
{
    // The result is the number of entries added, so a database without records gives 0.
    EXPECT_EQ(runTask(ops.repairMissingQueuedDownloadEntries()), 0);
    admit(QStringLiteral("s1:a"));
    const std::string before = tables();
    EXPECT_EQ(runTask(ops.repairMissingQueuedDownloadEntries()), 0);
    // The dump includes entry ids and times, so a repair that rewrote a good entry would be
    // noticed even though it reports 0.
    EXPECT_EQ(tables(), before);

    // Seeding writes a record without an entry, which is the gap to be repaired. Of these three, b
    // and c are queued and count towards the 2, while d is paused and must stay out of the queue.
    seedRecord(QStringLiteral("s1:b"), DownloadStatus::queued);
    seedRecord(QStringLiteral("s1:c"), DownloadStatus::queued);
    seedRecord(QStringLiteral("s1:d"), DownloadStatus::paused);
    EXPECT_EQ(runTask(ops.repairMissingQueuedDownloadEntries()), 2);
    EXPECT_TRUE(entry(QStringLiteral("s1:b")));
    EXPECT_TRUE(entry(QStringLiteral("s1:c")));
    EXPECT_FALSE(entry(QStringLiteral("s1:d")));
}

TEST_F(DownloadRecordOperationsTest, FullStorageFailsQueuedAndRunningDownloadsOnly)
{
    seedRecord(QStringLiteral("s1:done"), DownloadStatus::completed);
    seedRecord(QStringLiteral("s1:paused"), DownloadStatus::paused);
    // Gives the paused download an entry, to show that entries are removed by the status of their
    // record and not wholesale.
    runTask(ops.addToQueue(QStringLiteral("s1:paused")));
    const std::string before = tables();
    // With nothing queued or running, the call returns an empty list and leaves both tables as
    // they were.
    EXPECT_TRUE(runTask(ops.failActiveDownloadsForStorageFull(QStringLiteral("full"))).empty());
    EXPECT_EQ(tables(), before);

    seedRecord(QStringLiteral("s1:queued"), DownloadStatus::queued);
    seedRecord(QStringLiteral("s1:running"), DownloadStatus::downloading);
    // Only the queued record gets an entry. The running one has none, and must be failed all the
    // same.
    runTask(ops.addToQueue(QStringLiteral("s1:queued")));
    const std::vector<QString> failed = runTask(ops.failActiveDownloadsForStorageFull(QStringLiteral("Disk full")));
    EXPECT_EQ(failed, (std::vector<QString>{QStringLiteral("s1:queued"), QStringLiteral("s1:running")}));
    for (const QString &key : failed) {
        const DownloadedMediaItem r = record(key);
        EXPECT_EQ(r.status, toIndex(DownloadStatus::failed));
        EXPECT_EQ(r.errorMessage, QStringLiteral("Disk full"));
        EXPECT_FALSE(r.bgTaskId);
        // Still the seeded 2, whereas updateDownloadError raises the count with each call.
        EXPECT_EQ(r.retryCount, 2) << "failures are not counted";
        EXPECT_FALSE(entry(key));
    }
    EXPECT_EQ(record(QStringLiteral("s1:paused")).status, toIndex(DownloadStatus::paused));
    EXPECT_EQ(record(QStringLiteral("s1:paused")).bgTaskId, QStringLiteral("task-1"));
    EXPECT_TRUE(entry(QStringLiteral("s1:paused")));
}

TEST_F(DownloadRecordOperationsTest, SettersWriteTheirColumnsOfTheKeysRecordOnly)
{
    seedRecord(QStringLiteral("s1:a"), DownloadStatus::downloading);
    seedRecord(QStringLiteral("s1:b"), DownloadStatus::downloading);
    const QString a = QStringLiteral("s1:a");
    // The count starts at the seeded 2 and each error adds one, giving 4. The message is replaced,
    // so the last one stays.
    runTask(ops.updateDownloadError(a, QStringLiteral("first")));
    runTask(ops.updateDownloadError(a, QStringLiteral("second")));
    EXPECT_EQ(record(a).retryCount, 4);
    EXPECT_EQ(record(a).errorMessage, QStringLiteral("second"));
    runTask(ops.clearDownloadError(a));
    EXPECT_EQ(record(a).retryCount, 0);
    EXPECT_FALSE(record(a).errorMessage);

    runTask(ops.updateBgTaskId(a, std::nullopt));
    EXPECT_FALSE(runTask(ops.getBgTaskId(a)));
    runTask(ops.updateBgTaskId(a, QStringLiteral("task-9")));
    EXPECT_EQ(runTask(ops.getBgTaskId(a)), QStringLiteral("task-9"));
    // A key without a record reads the same as a record without a task, so callers cannot tell the
    // two apart by this result.
    EXPECT_FALSE(runTask(ops.getBgTaskId(QStringLiteral("s1:none"))));

    // Moves the time away from the start so that the download time, seeded as 77, can be
    // recognised as stamped by the calls below.
    clock.advance(1234);
    runTask(ops.updateVideoFilePath(a, QStringLiteral("downloads/Movies/A/A.mkv")));
    runTask(ops.updateArtworkPaths(a, std::nullopt));
    runTask(ops.updateDownloadMediaSource(a, QStringLiteral("src-2")));
    runTask(ops.updateDownloadSafRoot(a, QStringLiteral("content://other")));
    runTask(ops.updateDownloadStatus(a, DownloadStatus::completed));
    runTask(ops.updateDownloadProgress(a, 100, 2000, 2000));
    const DownloadedMediaItem r = record(a);
    EXPECT_EQ(r.videoFilePath, QStringLiteral("downloads/Movies/A/A.mkv"));
    EXPECT_EQ(r.downloadedAt, clock.nowMs());
    EXPECT_FALSE(r.thumbPath);
    EXPECT_EQ(r.mediaSourceId, QStringLiteral("src-2"));
    EXPECT_EQ(r.status, toIndex(DownloadStatus::completed));
    EXPECT_EQ(r.progress, 100);
    EXPECT_EQ(r.totalBytes, 2000);
    // Only b still refers to the seeded root, since a was moved to another one above.
    EXPECT_EQ(runTask(ops.countDownloadsReferencingSafRoot(QStringLiteral("content://tree"))), 1);
    EXPECT_EQ(runTask(ops.countDownloadsReferencingSafRoot(QStringLiteral("content://none"))), 0);

    // b kept everything; a key without a record changes nothing.
    const DownloadedMediaItem b = record(QStringLiteral("s1:b"));
    EXPECT_EQ(b.errorMessage, QStringLiteral("Exception: boom"));
    EXPECT_EQ(b.videoFilePath, QStringLiteral("downloads/a.mkv"));
    const std::string before = tables();
    runTask(ops.updateDownloadStatus(QStringLiteral("s1:none"), DownloadStatus::failed));
    runTask(ops.updateVideoFilePath(QStringLiteral("s1:none"), QStringLiteral("x")));
    EXPECT_EQ(tables(), before);
}

TEST_F(DownloadRecordOperationsTest, DeletingARecordTakesItsQueueEntryOwnersAndLinks)
{
    seedRecord(QStringLiteral("s1:a"), DownloadStatus::completed);
    seedRecord(QStringLiteral("s1:b"), DownloadStatus::completed);
    // The first rule in a fresh database gets id 1, which the link rows below name directly.
    exec("INSERT INTO sync_rules (profile_id, server_id, rating_key, global_key, target_type, episode_count, "
         "created_at) VALUES ('p1', 's1', 'show', 'p1|s1:show', 'show', 3, 0)");
    // Gives three keys the same dependent rows: a has a record to delete, b must keep everything,
    // and orphan has dependent rows but no record.
    for (const char *key : {"s1:a", "s1:b", "s1:orphan"}) {
        const std::string k = key;
        exec("INSERT INTO download_queue (media_global_key, added_at) VALUES ('" + k + "', 0)");
        exec("INSERT INTO download_owners (profile_id, global_key, created_at) VALUES ('p1', '" + k + "', 0)");
        exec("INSERT INTO sync_rule_downloads (sync_rule_id, profile_id, download_global_key) VALUES (1, 'p1', '" + k
             + "')");
    }
    // Returns the storage root of the deleted record, which can no longer be read from the table
    // afterwards.
    EXPECT_EQ(runTask(ops.deleteDownload(QStringLiteral("s1:a"))), QStringLiteral("content://tree"));
    // Without a record there is no root to return, but the leftover rows of the key must still go,
    // as the counts below check.
    EXPECT_EQ(runTask(ops.deleteDownload(QStringLiteral("s1:orphan"))), std::nullopt);
    EXPECT_FALSE(runTask(ops.getDownloadedMedia(QStringLiteral("s1:a"))));
    const auto count = [&](const std::string &table, const std::string &column) {
        // Counts both deleted keys together, so 0 means that neither left a row behind.
        return scalar("SELECT COUNT(*) FROM " + table + " WHERE " + column + " IN ('s1:a', 's1:orphan')");
    };
    EXPECT_EQ(count("download_queue", "media_global_key"), 0);
    EXPECT_EQ(count("download_owners", "global_key"), 0);
    EXPECT_EQ(count("sync_rule_downloads", "download_global_key"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM download_owners WHERE global_key = 's1:b'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_rule_downloads WHERE download_global_key = 's1:b'"), 1);
    EXPECT_TRUE(entry(QStringLiteral("s1:b")));
}

TEST_F(DownloadRecordOperationsTest, AFailedStepUndoesTheWholeTransaction)
{
    // Makes the queue insert fail while the record insert would succeed, so a record found
    // afterwards would mean the two were not written as one unit.
    exec("CREATE TRIGGER refuse_queue BEFORE INSERT ON download_queue BEGIN SELECT RAISE(ABORT, 'queue refused'); "
         "END");
    EXPECT_THROW(admit(QStringLiteral("s1:a")), SqlError);
    EXPECT_FALSE(runTask(ops.getDownloadedMedia(QStringLiteral("s1:a"))));
    // Must go before the next part, which adds a queue entry itself.
    exec("DROP TRIGGER refuse_queue");

    // The record is queued and has an entry, so both calls below have to delete from the queue and
    // run into the second trigger.
    seedRecord(QStringLiteral("s1:b"), DownloadStatus::queued);
    runTask(ops.addToQueue(QStringLiteral("s1:b")));
    exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON download_queue BEGIN SELECT RAISE(ABORT, 'kept'); END");
    const std::string before = tables();
    EXPECT_THROW(runTask(ops.failActiveDownloadsForStorageFull(QStringLiteral("full"))), SqlError);
    EXPECT_THROW(runTask(ops.deleteDownload(QStringLiteral("s1:b"))), SqlError);
    // One comparison serves both calls: the record must be neither marked as failed nor deleted,
    // and its entry must be unchanged.
    EXPECT_EQ(tables(), before);
}

TEST_F(DownloadRecordOperationsTest, ContainerLookupsFilterByServerOnlyWhenOneIsGiven)
{
    // The first three records share their parent and grandparent keys and differ in server or
    // type, so a lookup can tell them apart by those alone. The last has other parents and must
    // stay out.
    seedRecord(QStringLiteral("s1:e1"), DownloadStatus::completed, QStringLiteral("s1"), QStringLiteral("episode"),
               QStringLiteral("season"), QStringLiteral("show"));
    seedRecord(QStringLiteral("s2:e1"), DownloadStatus::failed, QStringLiteral("s2"), QStringLiteral("episode"),
               QStringLiteral("season"), QStringLiteral("show"));
    seedRecord(QStringLiteral("s1:t1"), DownloadStatus::queued, QStringLiteral("s1"), QStringLiteral("track"),
               QStringLiteral("season"), QStringLiteral("show"));
    seedRecord(QStringLiteral("s1:x"), DownloadStatus::queued, QStringLiteral("s1"), QStringLiteral("movie"),
               QStringLiteral("other"), QStringLiteral("other"));

    // Written in sorted order to match recordKeys. The track is included because the show and
    // season lookups go by the container key and do not filter by type.
    const std::vector<QString> all{QStringLiteral("s1:e1"), QStringLiteral("s1:t1"), QStringLiteral("s2:e1")};
    const std::vector<QString> ofS1{QStringLiteral("s1:e1"), QStringLiteral("s1:t1")};
    EXPECT_EQ(recordKeys(runTask(ops.getEpisodesByShow(QStringLiteral("show")))), all);
    // A server id of blanks counts as none given, so records of both servers come back.
    EXPECT_EQ(recordKeys(runTask(ops.getEpisodesByShow(QStringLiteral("show"), QStringLiteral("  ")))), all);
    EXPECT_EQ(recordKeys(runTask(ops.getEpisodesByShow(QStringLiteral("show"), QStringLiteral("s1")))), ofS1);
    EXPECT_EQ(recordKeys(runTask(ops.getEpisodesBySeason(QStringLiteral("season"), QStringLiteral("s1")))), ofS1);
    // Unlike the episode lookups, the track lookups do check the type: both episodes have the same
    // parent key and are left out.
    EXPECT_EQ(recordKeys(runTask(ops.getTracksByAlbum(QStringLiteral("season"), std::nullopt))),
              std::vector<QString>{QStringLiteral("s1:t1")});
    // The second server has a record under this key, but it is an episode, so nothing is left.
    EXPECT_EQ(recordKeys(runTask(ops.getTracksByArtist(QStringLiteral("show"), QStringLiteral("s2")))),
              std::vector<QString>{});
    EXPECT_EQ(recordKeys(runTask(ops.getDownloadsByServerId(QStringLiteral("s2")))),
              std::vector<QString>{QStringLiteral("s2:e1")});
    EXPECT_EQ(runTask(ops.getAllDownloads()).size(), 4u);
}
