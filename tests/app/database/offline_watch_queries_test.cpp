/*
 * Checks the queue of offline watch actions, where a playback position is merged into one row and
 * a watched or unwatched mark replaces what was queued for the same item, profile and scope. The
 * writers return a row id and a revision, and the guarded calls take both back, so a row that
 * changed in between is left alone. Revisions follow the fixture's clock, which the tests move by
 * hand. States the writers would not leave behind, such as duplicate rows, are put in with raw
 * SQL.
 */
#include "database_test_support.h"

using namespace zorvan;
using namespace zorvan::db;
using zorvan::test::runTask;

namespace {

// The helpers default to item 1 of server s1 in profile p1, so a test names only what differs. For
// profile and scope, std::nullopt stands for SQL NULL, which is a different value from the empty
// string.
class OfflineWatchTest : public test::DatabaseTest
{
protected:
    // The result carries the id of the surviving row and its new revision, the two values a later
    // guarded update or delete has to present.
    WatchWriteResult progress(qint64 offset, std::optional<QString> profile = QStringLiteral("p1"),
                              std::optional<QString> scope = std::nullopt, QString item = QStringLiteral("1"))
    {
        const WatchActionItem target{.serverId = ServerId(QStringLiteral("s1")),
                                     .ratingKey = item,
                                     .profileId = profile,
                                     .clientScopeId = scope};
        return runTask(database->upsertProgressAction(target, {.viewOffsetMs = offset, .durationMs = 1000}));
    }
    // Builds the same target as progress(), so with equal arguments a mark meets the positions it
    // has to replace.
    WatchWriteResult mark(WatchMark type, std::optional<QString> profile = QStringLiteral("p1"),
                          std::optional<QString> scope = std::nullopt, QString item = QStringLiteral("1"))
    {
        const WatchActionItem target{.serverId = ServerId(QStringLiteral("s1")),
                                     .ratingKey = item,
                                     .profileId = profile,
                                     .clientScopeId = scope};
        return runTask(database->insertWatchAction(target, type));
    }
    // Reads the table directly and unfiltered, so a row that a filtered query would leave out
    // still shows up. The order by id makes indexes into the result predictable.
    std::vector<OfflineWatchProgressItem> all()
    {
        return runTask(database->run(
                [](db::Connection &c) { return selectRows<OfflineWatchProgressItem>(c, {.orderBy = "id"}); }));
    }
};

} // namespace

// The revision is the clock's time, or one more than the stored revision when the clock is not
// ahead of it. It therefore rises with each write to the row, even if the clock stands still.
TEST_F(OfflineWatchTest, PositionsInOneMillisecondGetRisingRevisionsInOneRow)
{
    const WatchWriteResult first = progress(10);
    const WatchWriteResult second = progress(20);
    EXPECT_EQ(first.revision, clock.nowMs());
    EXPECT_EQ(second.revision, first.revision + 1);
    EXPECT_EQ(second.rowId, first.rowId);
    const auto rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].viewOffset, 20);
    EXPECT_EQ(rows[0].globalKey, QStringLiteral("s1:1"));
    // The second write changes the row in place: createdAt keeps the time of the first one while
    // the revision moves on.
    EXPECT_EQ(rows[0].createdAt, first.revision);

    // With a start at T the revisions so far are T and T+1. At T-60000 the next one is still T+2;
    // taken from the clock alone, it would make the newer position look older.
    clock.setWallMs(clock.nowMs() - 60'000); // the clock went back
    EXPECT_EQ(progress(30).revision, second.revision + 1);
    // The clock now stands at T+60000, past the stored T+2, so the revision follows the clock
    // again.
    clock.setWallMs(clock.nowMs() + 120'000);
    EXPECT_EQ(progress(40).revision, clock.nowMs());
}

// The row id alone can't protect the newer position, because an upsert keeps the id. Only the
// revision shows that the row is no longer the one that was read, and deleting it would lose
// offset 99.
TEST_F(OfflineWatchTest, AGuardedDeleteWithAStaleRevisionDeletesNothing)
{
    const WatchWriteResult read = progress(10);
    clock.advance(5);
    const WatchWriteResult newer = progress(99); // arrives while the sync sends the older one
    EXPECT_FALSE(runTask(database->deleteWatchActionIfUnchanged(read.rowId, read.revision)));
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all()[0].viewOffset, 99);

    // A failed attempt is counted without changing the revision.
    EXPECT_FALSE(runTask(database->updateSyncAttemptIfUnchanged(read.rowId, read.revision, QStringLiteral("x"))));
    // Both accepted calls present the same revision. If counting an attempt raised it, the second
    // call and the delete below would return false. The refused call left no trace, so the count
    // is 2 and not 3.
    EXPECT_TRUE(runTask(database->updateSyncAttemptIfUnchanged(newer.rowId, newer.revision, QStringLiteral("e1"))));
    EXPECT_TRUE(runTask(database->updateSyncAttemptIfUnchanged(newer.rowId, newer.revision, QStringLiteral("e2"))));
    EXPECT_EQ(all()[0].syncAttempts, 2);
    EXPECT_EQ(all()[0].lastError, QStringLiteral("e2"));
    EXPECT_TRUE(runTask(database->deleteWatchActionIfUnchanged(newer.rowId, newer.revision)));
    EXPECT_TRUE(all().empty());
}

// An upsert also repairs the queue: the lowest id survives with the new position, and the other
// progress rows of the same item go.
TEST_F(OfflineWatchTest, UpsertKeepsTheLowestIdResetsAttemptsAndDropsDuplicates)
{
    const WatchWriteResult first = progress(10);
    // The table accepts this second progress row, so the one-row rule is kept by the upsert and
    // not by a constraint.
    exec("INSERT INTO offline_watch_progress (profile_id, server_id, rating_key, global_key, action_type, "
         "view_offset, created_at, updated_at) VALUES ('p1', 's1', '1', 's1:1', 'progress', 5, 1, 1)");
    // Failed attempts belong to the position that was tried. Offset 77 has not been sent yet, so
    // it must not inherit the three failures or the error text.
    exec("UPDATE offline_watch_progress SET sync_attempts = 3, last_error = 'boom' WHERE id = "
         + std::to_string(first.rowId));
    // Puts the clock past the stored revision, so the result has to equal the clock and not the
    // old revision plus one.
    clock.advance(1000);
    const WatchWriteResult result = progress(77);
    EXPECT_EQ(result.rowId, first.rowId);
    EXPECT_EQ(result.revision, clock.nowMs());
    const auto rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].viewOffset, 77);
    EXPECT_EQ(rows[0].syncAttempts, 0);
    EXPECT_FALSE(rows[0].lastError);
    EXPECT_EQ(rows[0].updatedAt, result.revision);
}

TEST_F(OfflineWatchTest, AMarkReplacesEveryQueuedActionOfTheItemInItsProfileAndScope)
{
    // Five writes leave three rows: the first mark replaces the position, the writes for p2 and
    // for scope "sc" add a row each, and the last mark replaces the first mark.
    progress(10);
    mark(WatchMark::watched);
    progress(10, QStringLiteral("p2")); // another profile
    progress(10, QStringLiteral("p1"), QStringLiteral("sc")); // another scope
    clock.advance(3);
    const WatchWriteResult unwatched = mark(WatchMark::unwatched);
    const auto rows = all();
    ASSERT_EQ(rows.size(), 3u);
    const auto it = std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r.actionType == "unwatched"; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->id, unwatched.rowId);
    // The rows are sorted by id, so this holds only if the mark comes after both untouched rows. A
    // mark is thus a new row, whereas a position keeps the old id.
    EXPECT_GT(unwatched.rowId, rows[1].id);
    EXPECT_EQ(it->updatedAt, unwatched.revision);
    // A mark has no position. The column is NULL rather than 0, which would be a position at the
    // start.
    EXPECT_FALSE(it->viewOffset);
}

// Four rows share one key and differ in profile and scope: (NULL, NULL), (p1, NULL), (p1, "") and
// (p1, "s1/u1"). In SQL a comparison with = does not match NULL, so NULL needs a condition of its
// own.
TEST_F(OfflineWatchTest, ReadsMatchProfilesAndScopesExactly)
{
    mark(WatchMark::watched, std::nullopt); // queued before actions had profiles
    progress(1, QStringLiteral("p1")); // scope NULL
    progress(2, QStringLiteral("p1"), QString()); // scope ""
    progress(3, QStringLiteral("p1"), QStringLiteral("s1/u1"));

    // The flag beside each value tells "don't filter" from "look for NULL": with the flag off the
    // profile plays no part, with it on an absent profile is itself what is searched for.
    auto byKey = [&](const WatchActionFilter &filter) {
        return runTask(database->getWatchActionsForKey(QStringLiteral("s1:1"), filter)).size();
    };
    EXPECT_EQ(byKey({}), 4u);
    EXPECT_EQ(byKey({.filterProfile = true}), 1u); // absent profile matches NULL only
    EXPECT_EQ(byKey({.filterProfile = true, .profileId = QStringLiteral("p1")}), 3u);
    EXPECT_EQ(byKey({.filterClientScope = true, .clientScopeId = QString()}), 1u);
    // The clock has not moved between the four writes, so time alone doesn't settle the order. The
    // row written last must still come first.
    const auto newestFirst = runTask(database->getWatchActionsForKey(QStringLiteral("s1:1")));
    EXPECT_EQ(newestFirst.front().viewOffset, 3);

    EXPECT_EQ(runTask(database->getPendingWatchActions(QStringLiteral("p1"))).size(), 3u);
    // An empty profile id adopts nothing. The row without a profile must stay available for the
    // next call, which takes the count for p1 from 3 to 4.
    runTask(database->adoptLegacyOfflineWatchActionsForProfile(QString()));
    EXPECT_EQ(runTask(database->getPendingWatchActions(QStringLiteral("p1"))).size(), 3u);
    runTask(database->adoptLegacyOfflineWatchActionsForProfile(QStringLiteral("p1")));
    EXPECT_EQ(runTask(database->getPendingWatchActions(QStringLiteral("p1"))).size(), 4u);
}

TEST_F(OfflineWatchTest, ManyKeyReadsFilterByExpectedScope)
{
    // No keys give an empty result, so a caller needn't test for that before asking.
    EXPECT_TRUE(runTask(database->getWatchActionsForKeys({}, {}, true, QStringLiteral("p1"))).empty());
    progress(1, QStringLiteral("p1"), std::nullopt, QStringLiteral("a"));
    // Spreads the three rows of item a over three milliseconds, which makes "newest first" a
    // matter of time here.
    clock.advance(1);
    progress(2, QStringLiteral("p1"), QString(), QStringLiteral("a"));
    clock.advance(1);
    progress(3, QStringLiteral("p1"), QStringLiteral("x"), QStringLiteral("a"));
    progress(4, QStringLiteral("p1"), std::nullopt, QStringLiteral("b"));
    progress(5, QStringLiteral("p2"), std::nullopt, QStringLiteral("c"));

    // Item a has the offsets 1 (NULL), 2 ("") and 3 ("x"). The expected scope "" also accepts NULL
    // but not "x", which leaves 2 and 1. Item b has no entry in the scope map and still gets its
    // row.
    const auto lists = runTask(
            database->getWatchActionsForKeys({QStringLiteral("s1:a"), QStringLiteral("s1:b"), QStringLiteral("s1:c")},
                                             {{QStringLiteral("s1:a"), QString()}}, true, QStringLiteral("p1")));
    // A key with no matching action is missing from the result instead of having an empty list, so
    // look for the key before reading it.
    ASSERT_EQ(lists.size(), 2u); // s1:c belongs to another profile
    ASSERT_EQ(lists.at(QStringLiteral("s1:a")).size(), 2u);
    EXPECT_EQ(lists.at(QStringLiteral("s1:a"))[0].viewOffset, 2); // NULL and "" scopes, newest first
    EXPECT_EQ(lists.at(QStringLiteral("s1:a"))[1].viewOffset, 1);
    EXPECT_EQ(lists.at(QStringLiteral("s1:b")).size(), 1u);

    // No expected scopes are given this time, so the "x" row counts too and the latest offset of
    // item a is 3 instead of 2.
    const auto latest = runTask(database->getLatestWatchActionsForKeys({QStringLiteral("s1:a"), QStringLiteral("s1:b")},
                                                                       {}, QStringLiteral("p1")));
    EXPECT_EQ(latest.at(QStringLiteral("s1:a")).viewOffset, 3);
    EXPECT_EQ(latest.at(QStringLiteral("s1:b")).viewOffset, 4);

    // Many keys travel in several IN lists.
    std::set<QString> keys;
    for (int i = 0; i < 1200; ++i)
        keys.insert(QStringLiteral("s1:k%1").arg(i));
    keys.insert(QStringLiteral("s1:b"));
    // With the flag false the absent profile is not a search for NULL, so the p1 row of s1:b is
    // found. It is the one match among 1201 keys, and the results of the separate lists have to be
    // put together.
    EXPECT_EQ(runTask(database->getWatchActionsForKeys(keys, {}, false, std::nullopt)).size(), 1u);
}

TEST_F(OfflineWatchTest, CleanUpsRemoveWhatTheyNameOnly)
{
    // Two progress rows for one item can't come from the upsert, hence the SQL. Only updated_at
    // tells them apart; created_at is 1 in all three rows.
    exec("INSERT INTO offline_watch_progress (profile_id, server_id, rating_key, global_key, action_type, "
         "created_at, updated_at) VALUES ('p1', 's1', '1', 's1:1', 'progress', 1, 999), "
         "('p1', 's1', '1', 's1:1', 'progress', 1, 1000), ('p1', 's1', '1', 's1:1', 'watched', 1, 5)");
    auto deleteProgress = [&](std::optional<qint64> before) {
        const WatchActionItem item{.serverId = ServerId(QStringLiteral("s1")),
                                   .ratingKey = QStringLiteral("1"),
                                   .profileId = QStringLiteral("p1")};
        return runTask(database->deleteQueuedProgressForItem(item, before));
    };
    // The bound is exclusive and compares updated_at: 999 goes, 1000 stays. The mark has 5, well
    // below the bound, and stays because only progress rows are meant.
    EXPECT_EQ(deleteProgress(1000), 1);
    // Without a bound the row at 1000 goes as well, but the action type still counts, so the mark
    // is left.
    EXPECT_EQ(deleteProgress(std::nullopt), 1);
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all()[0].actionType, QStringLiteral("watched"));

    mark(WatchMark::watched, QStringLiteral("p2"));
    // Removes the mark of p1 and leaves the one of p2, although both are for the same item.
    runTask(database->deleteWatchActionsForProfile(QStringLiteral("p1")));
    EXPECT_EQ(all().size(), 1u);
    runTask(database->clearAllWatchActions());
    EXPECT_TRUE(all().empty());
}

TEST_F(OfflineWatchTest, FinishedDownloadsAreListed)
{
    exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status) VALUES "
         "('s', '1', 's:1', 'movie', 3), ('s', '2', 's:2', 'movie', 1), ('s', '3', 's:3', 'movie', 3)");
    // The two rows with status 3 are listed; the one with status 1 is not.
    EXPECT_EQ(runTask(database->getAllDownloadedMetadata()).size(), 2u);
}
