// The stored queue: its JSON, coalescing, unreadable payloads, the legacy
// Trakt queue and the memory buffer of a store that cannot be written.

#include "tests/app/trackers/services/write_queue/write_queue_fixture.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorvan::test {
namespace {

class WriteQueueStorageTest : public WriteQueueFixture
{};

TEST_F(WriteQueueStorageTest, ItemJsonKeepsItsMemberOrderAndReadsBack)
{
    TrackerWriteQueueItem item = anilistEpisode(21, 5, 5);
    item.attempts = 2;
    const Json json = item.toJson();
    // Compared as text, so a renamed or moved member fails the test even if it would still read
    // back. The claim appears twice, as animeProgress inside the context and as progressClaim
    // beside it, and both must be kept.
    EXPECT_EQ(json.dump(),
              R"({"service":"anilist","watched":true,"ctx":{"external":{},"anime":{"anilist":21},)"
              R"("isMovie":false,"ratingKey":"e5","libraryGlobalKey":"srv:2","season":1,)"
              R"("episodeNumber":5,"animeProgress":5},"coalesceKey":"anilist|series|21",)"
              R"("progressClaim":5,"watchedAtIso":"2026-12-30T20:15:00.000Z","attempts":2})");
    EXPECT_EQ(TrackerWriteQueueItem::fromJson(json), item);
    EXPECT_EQ(item.watchedAt(), QDateTime(QDate(2026, 12, 30), QTime(20, 15), Qt::UTC));

    // No claim: no member. A missing "attempts" reads 0; numbers may be reals.
    Json unclaimed = traktMovie(QStringLiteral("tt1")).toJson();
    EXPECT_FALSE(unclaimed.contains("progressClaim"));
    unclaimed.erase("attempts");
    EXPECT_EQ(TrackerWriteQueueItem::fromJson(unclaimed).attempts, 0);
    // A real is cut and not rounded: 3.7 reads as 3.
    unclaimed["attempts"] = 3.7;
    unclaimed["progressClaim"] = 4.0;
    EXPECT_EQ(TrackerWriteQueueItem::fromJson(unclaimed).attempts, 3);
    EXPECT_EQ(TrackerWriteQueueItem::fromJson(unclaimed).progressClaim, 4);

    TrackerWriteQueueItem unparsable = item;
    // A time that does not parse gives an empty value instead of an error, so the item itself
    // stays usable.
    unparsable.watchedAtIso = QStringLiteral("yesterday");
    EXPECT_EQ(unparsable.watchedAt(), std::nullopt);
}

TEST_F(WriteQueueStorageTest, ItemReadingRefusesAnUnknownServiceAndMistypedMembers)
{
    Json kodi = traktMovie(QStringLiteral("tt1")).toJson();
    kodi["service"] = "Trakt"; // names match exactly
    try {
        TrackerWriteQueueItem::fromJson(kodi);
        // FAIL() returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "read an unknown service";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown TrackerService: Trakt"));
    }
    // Each case puts one wrong value into an otherwise valid item. Numbers written as strings are
    // not converted, and null is no substitute for a string. The movie has no progressClaim, so
    // that case adds the member: it may be absent, but not of another type.
    const std::pair<const char *, Json> mistyped[] = {
            {"watched", "yes"},        {"ctx", Json::array()}, {"coalesceKey", 5},
            {"watchedAtIso", nullptr}, {"attempts", "2"},      {"progressClaim", "5"},
    };
    for (const auto &[member, value] : mistyped) {
        // Built anew on each turn, so the member under test is the only wrong one.
        Json json = traktMovie(QStringLiteral("tt1")).toJson();
        json[member] = value;
        EXPECT_THROW(TrackerWriteQueueItem::fromJson(json), TypeError) << member;
    }
}

TEST_F(WriteQueueStorageTest, CoalesceKeysNameTheRowOfTheService)
{
    ExternalIds ids;
    ids.tvdb = QStringLiteral("81189");
    const TrackerContext episode = TrackerContext::episode(std::nullopt, 12, ids, std::nullopt, QStringLiteral("9"), 3);
    // A key is made of service, place and row identity: season 3, episode 12 becomes "s3e12".
    EXPECT_EQ(trackerItemCoalesceKey(TrackerService::simkl, episode, QStringLiteral("tvdb=81189")),
              QStringLiteral("simkl|s3e12|tvdb=81189"));
    TrackerContext noPlace = episode;
    // A missing season is written as "null" in the place, giving "snulle12". Keys are stored with
    // the items and compared as text, so another spelling would no longer match writes already
    // queued.
    noPlace.season.reset();
    EXPECT_EQ(trackerItemCoalesceKey(TrackerService::trakt, noPlace, QStringLiteral("tvdb=81189")),
              QStringLiteral("trakt|snulle12|tvdb=81189"));
    // Without a row identity there is no key, so callers have to check the result before using it.
    EXPECT_EQ(trackerItemCoalesceKey(TrackerService::trakt, episode, std::nullopt), std::nullopt);
    EXPECT_EQ(trackerItemCoalesceKey(TrackerService::mdblist,
                                     TrackerContext::movie(std::nullopt, ids, std::nullopt, QStringLiteral("9")),
                                     QStringLiteral("tvdb=81189")),
              QStringLiteral("mdblist|movie|tvdb=81189"));
    // A series key has no season or episode part, which is why progress claims are needed to rank
    // two writes of one series.
    EXPECT_EQ(trackerSeriesCoalesceKey(TrackerService::mal, 1535), QStringLiteral("mal|series|1535"));
}

TEST_F(WriteQueueStorageTest, AWriteReplacesTheQueuedWriteOfItsRowUnlessThatClaimsMore)
{
    TrackerWriteQueueItem first = traktMovie(QStringLiteral("tt1"));
    // Set so that the check below can tell the attempts of the replaced write from those of the
    // new one.
    first.attempts = 3;
    enqueue(first);
    enqueue(traktMovie(QStringLiteral("tt2")));
    enqueue(anilistEpisode(21, 5, 5));
    TrackerWriteQueueItem unwatch = traktMovie(QStringLiteral("tt1"));
    unwatch.watched = false;
    enqueue(unwatch);

    // The row's newer write goes to the end with its own attempts.
    QList<TrackerWriteQueueItem> items = load();
    EXPECT_EQ(queuedKeysOf(items),
              (QStringList{QStringLiteral("trakt|movie|imdb=tt2"), QStringLiteral("anilist|series|21"),
                           QStringLiteral("trakt|movie|imdb=tt1")}));
    EXPECT_FALSE(items.last().watched);
    EXPECT_EQ(items.last().attempts, 0);

    // The cases build on each other: each one meets the queue the previous one left. The queued
    // claim starts at 5, stays 5 after the 4, is replaced by the equal 5 and then by 8.
    struct Case
    {
        std::optional<int> claim;
        int queuedClaimAfter;
    };
    const Case cases[] = {
            {4, 5}, // a lower claim leaves the queued write
            {5, 5}, // an equal claim replaces it
            {8, 8}, // a higher one too
    };
    for (const Case &c : cases) {
        TrackerWriteQueueItem newer = anilistEpisode(21, *c.claim, c.claim);
        // Marks the writes made by this loop, so that a replacement with an equal claim can be
        // told from the original, whose rating key is "e5".
        newer.ctx.ratingKey = QStringLiteral("newer");
        enqueue(newer);
        items = load();
        // A replaced or refused write leaves the number of items unchanged; 4 would mean the row
        // was queued twice.
        ASSERT_EQ(items.size(), 3);
        const auto queued = std::find_if(items.begin(), items.end(), [](const TrackerWriteQueueItem &item) {
            return item.coalesceKey == QStringLiteral("anilist|series|21");
        });
        // Stops the test before the end iterator is dereferenced below.
        ASSERT_NE(queued, items.end());
        EXPECT_EQ(queued->progressClaim, c.queuedClaimAfter) << *c.claim;
        // For claim 4 both sides are false: the queued item is still "e5" and 5 is not 4. For 5
        // and 8 both are true.
        EXPECT_EQ(queued->ctx.ratingKey == QStringLiteral("newer"), c.queuedClaimAfter == *c.claim) << *c.claim;
    }
    EXPECT_EQ(queuedKeysOf(items).last(), QStringLiteral("anilist|series|21")); // replaced, so moved to the end

    // What is stored is the compact array, under the profile's key.
    const Json stored = Json::parse(toStd(*this->stored(QStringLiteral("p1"), TrackerWriteQueue::queueKey())));
    ASSERT_TRUE(stored.is_array());
    EXPECT_EQ(stored.size(), 3u);
    // Dumping the parsed value again must give the same text, so the stored form has no extra
    // whitespace and keeps the member order.
    EXPECT_EQ(stored.dump(), toStd(*this->stored(QStringLiteral("p1"), TrackerWriteQueue::queueKey())));
}

TEST_F(WriteQueueStorageTest, AnUnreadablePayloadIsQuarantinedAndTheQueueReadsEmpty)
{
    // Four levels of damage: the wrong top-level type, invalid JSON, an element that is no object,
    // and an object whose service is unknown. In each case the payload is refused as a whole,
    // without picking out readable elements.
    const char *payloads[] = {
            R"({"a":1})", // JSON, but not an array
            R"(not json)",
            R"([1])",
            R"([{"service":"kodi","watched":true,"ctx":{},"coalesceKey":"k","watchedAtIso":"t"}])",
    };
    for (const char *payload : payloads) {
        MemoryLogOutput::clearLogs();
        // Written past the queue, straight into the store. One queue serves all turns, so each
        // load() has to read the store again and not an earlier result.
        runTask(store()->setString(QStringLiteral("user_p1_tracker_write_queue"), QString::fromUtf8(payload)));
        EXPECT_TRUE(load().isEmpty()) << payload;
        // The copy holds the original text. There is one such key per profile, so each turn
        // overwrites the payload saved by the previous one.
        EXPECT_EQ(store()->getString(QStringLiteral("user_p1_tracker_write_queue_corrupt")),
                  QString::fromUtf8(payload));
        // With the payload moved away, the next load finds no queue instead of failing on the same
        // text again.
        EXPECT_FALSE(store()->containsKey(QStringLiteral("user_p1_tracker_write_queue")));
        EXPECT_TRUE(loggedContaining(LogLevel::error, QStringLiteral("Tracker write queue parse failed, discarding")));
    }

    // A value of another type is kept in its JSON form.
    runTask(store()->setInt(QStringLiteral("user_p1_tracker_write_queue"), 7));
    EXPECT_TRUE(load().isEmpty());
    EXPECT_EQ(store()->getString(QStringLiteral("user_p1_tracker_write_queue_corrupt")), QStringLiteral("7"));

    // The queue goes on from empty, and the move survives a restart.
    enqueue(traktMovie(QStringLiteral("tt1")));
    // The new queue sees only what was stored, so both the new item and the archived "7" must have
    // reached the preferences.
    restartQueue();
    EXPECT_EQ(queuedKeysOf(load()), QStringList{QStringLiteral("trakt|movie|imdb=tt1")});
    EXPECT_EQ(stored(QStringLiteral("p1"), TrackerWriteQueue::corruptKey()), QStringLiteral("7"));
}

TEST_F(WriteQueueStorageTest, AnEmptyProfileIdUsesTheBareKeys)
{
    // An empty legacy queue is removed as well, and enqueue() is enough to trigger that; no load()
    // has to come first.
    runTask(store()->setString(QStringLiteral("trakt_sync_queue"), QStringLiteral("[]")));
    enqueue(traktMovie(QStringLiteral("tt1")), QString());
    EXPECT_FALSE(store()->containsKey(QStringLiteral("trakt_sync_queue")));
    EXPECT_TRUE(store()->containsKey(QStringLiteral("tracker_write_queue")));
    // An unfinished object, used to show that the archive key also goes without a profile prefix
    // here.
    runTask(store()->setString(QStringLiteral("tracker_write_queue"), QStringLiteral("{")));
    EXPECT_TRUE(load(QString()).isEmpty());
    EXPECT_EQ(store()->getString(QStringLiteral("tracker_write_queue_corrupt")), QStringLiteral("{"));
    EXPECT_FALSE(store()->containsKey(QStringLiteral("tracker_write_queue")));
}

// ---- The legacy Trakt queue ---------------------------------------------------------

QString legacyQueueText(const std::vector<const char *> &entries)
{
    // Joins the texts as they are, without parsing them, so a test can include entries that the
    // migration must refuse. No entries give "[]".
    QString text = QStringLiteral("[");
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i ? QStringLiteral(",") : QString()) + QString::fromUtf8(entries[i]);
    return text + QStringLiteral("]");
}

// Uses the looser forms of the old format: the tvdb id is a number and must become the string
// "81189", and the episode number is the real 3.0 and must become 3. The operation "add" turns
// into a watched write.
constexpr const char *kLegacyImdbEpisode =
        R"({"ids":{"imdb":"tt0903747","tvdb":81189},"ratingKey":"901","libraryGlobalKey":"srv:4","kind":"episode",)"
        R"("season":2,"number":3.0,"op":"add","watchedAtIso":"2024-05-01T10:00:00.000Z","attempts":1})";
// Has only an anidb id, which gives no identity for a Trakt row, so this entry is left out of the
// migrated queue without making the rest unreadable.
constexpr const char *kLegacyAnidbMovie =
        R"({"ids":{"anidb":23},"ratingKey":"902","libraryGlobalKey":null,"kind":"movie","op":"remove",)"
        R"("watchedAtIso":"2024-05-01T10:00:00.000Z"})";

TEST_F(WriteQueueStorageTest, TheLegacyTraktQueueMovesIntoTheQueueOnce)
{
    // A queued write of the same row is replaced; other elements stay.
    TrackerWriteQueueItem sameRow = traktMovie(QStringLiteral("tt0903747"));
    // The helper would give "trakt|movie|imdb=tt0903747", which does not collide with the migrated
    // episode. This is the key that season 2, episode 3 of the same id gets.
    sameRow.coalesceKey = QStringLiteral("trakt|s2e3|imdb=tt0903747");
    const Json existing = Json::array({traktMovie(QStringLiteral("tt7")).toJson(), sameRow.toJson()});
    // Both payloads must be in the store before the first load(), because that call runs the
    // migration for this profile.
    runTask(store()->setString(key(QStringLiteral("p1"), TrackerWriteQueue::queueKey()), fromStd(existing.dump())));
    runTask(store()->setString(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey()),
                               legacyQueueText({kLegacyImdbEpisode, kLegacyAnidbMovie})));

    const QList<TrackerWriteQueueItem> items = load();
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Tracker write queue: migrated 1 legacy Trakt writes")));
    // The migrated write takes over the row of the queued one and is the last item; tt7 has
    // another key and stays. The log counts 1 for two legacy entries, since only one was
    // converted.
    ASSERT_EQ(queuedKeysOf(items),
              (QStringList{QStringLiteral("trakt|movie|imdb=tt7"), QStringLiteral("trakt|s2e3|imdb=tt0903747")}));
    const TrackerWriteQueueItem &migrated = items.last();
    EXPECT_EQ(migrated.service, TrackerService::trakt);
    EXPECT_TRUE(migrated.watched);
    // Attempts made under the old queue still count towards the limit.
    EXPECT_EQ(migrated.attempts, 1);
    EXPECT_EQ(migrated.progressClaim, std::nullopt);
    EXPECT_EQ(migrated.ctx.episodeNumber, 3);
    EXPECT_EQ(migrated.ctx.season, 2);
    EXPECT_EQ(migrated.ctx.libraryGlobalKey, QStringLiteral("srv:4"));
    EXPECT_EQ(migrated.ctx.external.tvdb, QStringLiteral("81189"));
    EXPECT_EQ(migrated.ctx.anime, std::nullopt);
    EXPECT_FALSE(store()->containsKey(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey())));

    // Once per profile and run: a legacy queue written again is left alone.
    runTask(store()->setString(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey()),
                               legacyQueueText({kLegacyImdbEpisode})));
    // The same queue object is used on purpose: it remembers that p1 is done. A size of 2 alone
    // would not prove this, since a second migration would replace the same row, so the next line
    // checks that the legacy key is still there.
    EXPECT_EQ(load().size(), 2);
    EXPECT_TRUE(store()->containsKey(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey())));
}

TEST_F(WriteQueueStorageTest, ALegacyQueueWithoutConvertibleEntriesOrUnreadableIsRemoved)
{
    // The three parts use different profiles, because one queue migrates each profile only once.
    runTask(store()->setString(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey()),
                               legacyQueueText({kLegacyAnidbMovie})));
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Tracker write queue: migrated 0 legacy Trakt writes")));
    EXPECT_FALSE(store()->containsKey(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey())));
    // When nothing was converted, no empty queue is stored either.
    EXPECT_FALSE(store()->containsKey(key(QStringLiteral("p1"), TrackerWriteQueue::queueKey())));

    // One bad entry discards the whole legacy queue.
    const QString bad = legacyQueueText({kLegacyImdbEpisode, R"({"ids":{"imdb":"tt2"},"kind":"movie"})"});
    runTask(store()->setString(key(QStringLiteral("p2"), TrackerWriteQueue::legacyTraktKey()), bad));
    EXPECT_TRUE(load(QStringLiteral("p2")).isEmpty());
    EXPECT_TRUE(loggedContaining(LogLevel::error,
                                 QStringLiteral("Tracker write queue: legacy Trakt queue unreadable, discarding")));
    EXPECT_FALSE(store()->containsKey(key(QStringLiteral("p2"), TrackerWriteQueue::legacyTraktKey())));

    // An unreadable queue met during the migration is archived.
    runTask(store()->setString(key(QStringLiteral("p3"), TrackerWriteQueue::queueKey()), QStringLiteral("{")));
    runTask(store()->setString(key(QStringLiteral("p3"), TrackerWriteQueue::legacyTraktKey()),
                               legacyQueueText({kLegacyImdbEpisode})));
    // The one item is the legacy write: the broken queue is set aside and the migration continues
    // from an empty one.
    EXPECT_EQ(load(QStringLiteral("p3")).size(), 1);
    EXPECT_TRUE(loggedContaining(
            LogLevel::error, QStringLiteral("Tracker write queue: unreadable payload during migration, archiving")));
    EXPECT_EQ(stored(QStringLiteral("p3"), TrackerWriteQueue::corruptKey()), QStringLiteral("{"));
}

TEST_F(WriteQueueStorageTest, AMigrationTheStoreCannotKeepIsTriedAgainAtTheNextLoad)
{
    runTask(store()->setString(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey()),
                               legacyQueueText({kLegacyImdbEpisode})));
    // Set after the legacy queue has been stored, since that write must still succeed.
    failStoreWrites();
    // The entry could be converted, but it is not returned until the new queue is stored. The
    // legacy key is removed only after that, so a failure between the two steps loses nothing.
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(loggedContaining(LogLevel::error,
                                 QStringLiteral("Tracker write queue: legacy Trakt migration could "
                                                "not be persisted, keeping it for the next attempt")));
    EXPECT_TRUE(store()->containsKey(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey())));

    restoreStoreWrites();
    // The same queue tries again, so only a migration that was stored counts as done for the
    // profile.
    EXPECT_EQ(queuedKeysOf(load()), QStringList{QStringLiteral("trakt|s2e3|imdb=tt0903747")});
    EXPECT_FALSE(store()->containsKey(key(QStringLiteral("p1"), TrackerWriteQueue::legacyTraktKey())));
}

// ---- A store that cannot be written ---------------------------------------------------

TEST_F(WriteQueueStorageTest, WritesTheStoreRefusesWaitInMemoryAndAreStoredAtTheNextFlush)
{
    // Stored while writing still works, to show later that buffered items are added behind the
    // stored ones and do not replace them.
    enqueue(traktMovie(QStringLiteral("tt0"), QStringLiteral("kept")));
    // From here on each enqueue fails to persist and goes to the buffer without an exception
    // reaching the caller. Numbers 1 to limit + 1 are queued, so 1 is pushed out and 2 to limit +
    // 1 remain.
    failStoreWrites();
    // One more than the buffer holds: the oldest goes.
    for (int i = 1; i <= TrackerWriteQueue::kMemoryBufferLimit + 1; ++i)
        enqueue(traktMovie(QStringLiteral("tt%1").arg(i), QString::number(i)));
    EXPECT_TRUE(loggedContaining(
            LogLevel::error, QStringLiteral("Tracker write queue: persist failed for trakt 1, buffering in memory")));
    EXPECT_TRUE(
            logged(LogLevel::warning, QStringLiteral("Tracker write queue: in-memory buffer full, dropping trakt")));
    // The store holds what its file holds.
    EXPECT_EQ(queuedKeysOf(load()), QStringList{QStringLiteral("trakt|movie|imdb=tt0")});

    restoreStoreWrites();
    QList<TrackerWriteQueueItem> replayed;
    // The flush stores the buffer before it replays, so the buffered writes take part in this same
    // pass. Skipped keeps all of them, which lets the test inspect the merged queue.
    flush(answering(TrackerWriteDisposition::skipped, &replayed));
    const QList<TrackerWriteQueueItem> items = load();
    // The stored item plus a full buffer. Position 1 holds number 2, because number 1 was dropped
    // as the oldest, and the buffered writes keep the order in which they arrived.
    ASSERT_EQ(items.size(), 1 + TrackerWriteQueue::kMemoryBufferLimit);
    EXPECT_EQ(items[0].ctx.ratingKey, QStringLiteral("kept"));
    EXPECT_EQ(items[1].ctx.ratingKey, QStringLiteral("2"));
    EXPECT_EQ(items.last().ctx.ratingKey, QString::number(TrackerWriteQueue::kMemoryBufferLimit + 1));
    EXPECT_EQ(replayed.size(), items.size());

    // Discards the queue object and its buffer, so an equal count shows that the writes are now in
    // the store.
    restartQueue();
    EXPECT_EQ(load().size(), items.size());
}

TEST_F(WriteQueueStorageTest, ABufferedWriteNeverUndoesANewerSuccess)
{
    failStoreWrites();
    TrackerWriteQueueItem unwatch = traktMovie(QStringLiteral("tt1"));
    unwatch.watched = false;
    enqueue(unwatch); // buffered
    enqueue(anilistEpisode(21, 8, 8)); // buffered, claims more than the success below
    enqueue(anilistEpisode(22, 3, 3)); // buffered, covered by the success below

    // Newer direct writes succeed: the watched mark of tt1, episode 7 of 21, episode 4 of 22.
    const qint64 watchedToken = queue().noteDirectWrite(QStringLiteral("p1"), unwatch.coalesceKey);
    runTask(queue().invalidate(QStringLiteral("p1"), unwatch.coalesceKey, std::nullopt));
    queue().clearDirectWrite(QStringLiteral("p1"), unwatch.coalesceKey, watchedToken);
    // Progress 7 does not cover the claim of 8, so this write must survive in the buffer.
    runTask(queue().invalidate(QStringLiteral("p1"), QStringLiteral("anilist|series|21"), 7));
    // The last one's cleanup has not run yet when the flush starts.
    queue().noteDirectWrite(QStringLiteral("p1"), QStringLiteral("anilist|series|22"), 4);

    restoreStoreWrites();
    QList<TrackerWriteQueueItem> replayed;
    flush(answering(TrackerWriteDisposition::skipped, &replayed));
    // Only the write that claims more than was applied is replayed. The check of the queue below
    // shows that the two covered ones were also not stored when the buffer was written out.
    EXPECT_EQ(queuedKeysOf(replayed), QStringList{QStringLiteral("anilist|series|21")});
    EXPECT_EQ(queuedKeysOf(load()), QStringList{QStringLiteral("anilist|series|21")});
}

} // namespace
} // namespace zorvan::test
