/*
 * Exercises PlaybackStateProvider in its two modes: a local queue built from a plain item list,
 * and a server queue seeded from one window of a longer list. Small builders make the items and
 * windows, and describeNavigation flattens a result so that status and item compare in one
 * expectation. Next and previous lookups are coroutines, which runTask drives to their end. In the
 * server tests the window loader goes in before the queue, because a step off the edge of the
 * loaded window calls it.
 */
#include "app/services/playback/playback_state_provider.h"

#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/media_items.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace zorvan;
using namespace zorvan::test;

namespace {

const QString kQueueServer = QStringLiteral("srv");

// An episode of the server whose only part is `file` (none: no parts).
MediaItem episodeWithFile(const QString &id, std::optional<QString> file = std::nullopt)
{
    QList<MediaPart> parts;
    if (file)
        parts.append(MediaPart{.id = QStringLiteral("p-") + id, .file = file});
    return MediaItem::create(
            MediaBackend::jellyfin, id, MediaKind::episode,
            {.mediaVersions = QList<MediaVersion>{MediaVersion{.id = id, .parts = parts}}, .serverId = kQueueServer});
}

// A Plex queue entry.
MediaItem plexEntry(const QString &id, qint64 playQueueItemId)
{
    // The entry id is kept apart from the item id: item "3" sits at entry 13 in the tests below,
    // so code that mixes up the two fails visibly.
    PlexMediaItem item;
    item.id = id;
    item.kind = MediaKind::episode;
    item.serverId = kQueueServer;
    item.playQueueItemId = playQueueItemId;
    item.mediaVersions = QList<MediaVersion>{
            MediaVersion{.id = id, .parts = {MediaPart{.id = QStringLiteral("p-") + id, .file = id + ".mkv"}}}};
    return MediaItem(std::move(item));
}

// Episodes "1".."n", each in its own file unless `fileOf` names a shared one.
QList<MediaItem> series(int count, const QHash<int, QString> &fileOf = {})
{
    // The loop number becomes both the id and the default file name. With {{3, "x"}, {4, "x"}} the
    // files run e1.mkv, e2.mkv, x, x, e5.mkv. Item i sits at list index i - 1.
    QList<MediaItem> items;
    for (int i = 1; i <= count; ++i)
        items.append(episodeWithFile(QString::number(i), fileOf.value(i, QStringLiteral("e%1.mkv").arg(i))));
    return items;
}

QString describeNavigation(const QueueNavigationResult &result)
{
    // A result without an item yields the status alone, so expecting plain
    // "QueueNavigationStatus.boundary" also asserts that no item came back.
    return queueNavigationStatusText(result.status)
            + (result.item ? QStringLiteral(" ") + result.item->id() : QString());
}

using zorvan::test::idsOf;

// `selected` is an entry id, not an item id or an index. `total` may exceed the number of items,
// which makes the response a window of a longer queue.
PlayQueueResponse queueWindow(qint64 queueId, QList<MediaItem> items, std::optional<qint64> selected,
                              std::optional<qint64> total)
{
    PlayQueueResponse response;
    response.playQueueId = queueId;
    response.selectedItemId = selected;
    response.totalCount = total;
    response.items = std::move(items);
    return response;
}

} // namespace

TEST(PlaybackStateProvider, StepsInALocalQueueSkipTheItemsThatShareTheCurrentFile)
{
    struct Case
    {
        const char *name;
        // Keyed by 1-based episode number; episodes left out keep a file of their own.
        QHash<int, QString> sharedFiles;
        int playing; // 1-based
        const char *next;
        const char *previous;
    };
    const QString triple = QStringLiteral("345.mkv");
    const QString pair = QStringLiteral("12.mkv");
    // In the first row the files are e1, e2, 345, 345, 345, e6, e7. From episode 4, next passes
    // over 5 to reach 6, and previous passes over 3 to reach 2. In the second row previous reaches
    // the pair 12.mkv and must land on 1, the first episode of that file, not on the nearer 2. In
    // the last row nothing follows the shared file, so next is a boundary although episode 7 comes
    // after 6.
    const QList<Case> cases{
            {"three episodes in one file, the middle one playing",
             {{3, triple}, {4, triple}, {5, triple}},
             4,
             "QueueNavigationStatus.found 6",
             "QueueNavigationStatus.found 2"},
            {"the previous item shares a file with the one before it",
             {{1, pair}, {2, pair}, {3, triple}, {4, triple}, {5, triple}},
             4,
             "QueueNavigationStatus.found 6",
             "QueueNavigationStatus.found 1"},
            {"the first item", {}, 1, "QueueNavigationStatus.found 2", "QueueNavigationStatus.boundary"},
            {"the last item", {}, 7, "QueueNavigationStatus.boundary", "QueueNavigationStatus.found 6"},
            {"the last file holds the last three",
             {{5, triple}, {6, triple}, {7, triple}},
             6,
             "QueueNavigationStatus.boundary",
             "QueueNavigationStatus.found 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackStateProvider provider;
        const QList<MediaItem> items = series(7, c.sharedFiles);
        // The queue index is 0-based, so playing episode 4 becomes index 3, while the key below
        // stays the item id "4".
        provider.setPlaybackFromLocalQueue({.items = items, .currentIndex = c.playing - 1}, QStringLiteral("show"));
        const QString key = QString::number(c.playing);
        EXPECT_EQ(describeNavigation(runTask(provider.getNextEpisode(key, std::nullopt))), c.next);
        EXPECT_EQ(describeNavigation(runTask(provider.getPreviousEpisode(key, std::nullopt))), c.previous);
    }
}

TEST(PlaybackStateProvider, ALocalQueueNumbersItsItemsAndFindsThemAsTheVeryObjects)
{
    PlaybackStateProvider provider;
    // Attached before the queue is set, so the counts below include the signal for the new queue.
    QSignalSpy changed(&provider, &PlaybackStateProvider::changed);
    const QList<MediaItem> items = series(3, {{2, QStringLiteral("shared.mkv")}, {3, QStringLiteral("shared.mkv")}});
    provider.setPlaybackFromLocalQueue({.items = items, .currentIndex = 1, .shuffled = true}, QStringLiteral("box"));

    EXPECT_TRUE(provider.isQueueActive());
    // A local queue has no server id and reports -1. Its entry ids are the list positions,
    // starting at 0, so items[2] answers to entry 2.
    EXPECT_EQ(provider.playQueueId(), -1);
    EXPECT_EQ(provider.queueTotalCount(), 3);
    EXPECT_TRUE(provider.isShuffled());
    EXPECT_EQ(provider.localPlayQueueItemIds(), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(provider.currentQueueItem()->id(), "2");
    EXPECT_EQ(provider.playQueueItemIdFor(items[2]), 2);
    // An equal item that is not one of the queue's own objects is not in it.
    EXPECT_FALSE(provider.isItemInActiveQueue(episodeWithFile(QStringLiteral("3"), QStringLiteral("shared.mkv"))));
    // The item asked about is left out of its own siblings: items 2 and 3 share a file, and asking
    // for 2 returns just 3.
    EXPECT_EQ(idsOf(provider.sameFileSiblings(items[1], std::nullopt)), QStringList{"3"});
    EXPECT_TRUE(provider.sameFileSiblings(items[0], std::nullopt).isEmpty());

    provider.setCurrentItem(items[2]);
    provider.setCurrentItem(items[2]);
    EXPECT_EQ(provider.currentPlayQueueItemId(), 2);
    // Three state changes were requested but two signals arrive, because selecting the item that
    // is already current is not announced.
    EXPECT_EQ(changed.count(), 2);

    // This drops the whole queue and not just the shuffle flag: membership, siblings and
    // navigation all stop answering. Navigation then says unavailable, which differs from
    // boundary, the answer at the end of a live queue.
    provider.clearShuffle();
    EXPECT_FALSE(provider.isQueueActive());
    for (const MediaItem &item : items)
        EXPECT_FALSE(provider.isItemInActiveQueue(item));
    EXPECT_TRUE(provider.sameFileSiblings(items[1], std::nullopt).isEmpty());
    EXPECT_EQ(describeNavigation(runTask(provider.getNextEpisode(QStringLiteral("1"), std::nullopt))),
              "QueueNavigationStatus.unavailable");

    // After dispose a new queue may still be passed in, but no signal follows. The count of 3 is
    // the earlier two plus the one from clearShuffle.
    provider.dispose();
    provider.setPlaybackFromLocalQueue({.items = items}, std::nullopt);
    EXPECT_EQ(changed.count(), 3);
}

TEST(PlaybackStateProvider, AKeyTwoLoadedItemsAnswerToIsNeverGuessed)
{
    PlaybackStateProvider provider;
    // Two entries of one item (a playlist holding it twice), the current id on neither.
    const MediaItem twin = episodeWithFile(QStringLiteral("9"), QStringLiteral("9.mkv"));
    // Key "9" fits indexes 1 and 2, while the current index 0 holds "1" and cannot settle which is
    // meant. Starting from index 1 would give the twin and from index 2 the boundary, so the
    // answer has to be unavailable.
    provider.setPlaybackFromLocalQueue({.items = {episodeWithFile(QStringLiteral("1")), twin, twin}, .currentIndex = 0},
                                       QStringLiteral("list"));
    EXPECT_EQ(describeNavigation(runTask(provider.getNextEpisode(QStringLiteral("9"), std::nullopt))),
              "QueueNavigationStatus.unavailable");
}

TEST(PlaybackStateProvider, AServerQueueLoadsTheWindowAroundTheItemItLeaves)
{
    struct Case
    {
        const char *name;
        std::optional<qint64> total;
        bool loaderAnswers;
        const char *next;
    };
    // The first window ends at item "3", so the next item can come only from a load. A total of 0
    // must not be read as the end of the queue. When the loader throws, the caller gets the failed
    // status and not the exception.
    const QList<Case> cases{
            {"a longer queue", 120, true, "QueueNavigationStatus.found 4"},
            {"a queue whose total is 0", 0, true, "QueueNavigationStatus.found 4"},
            {"a window that does not come", 120, false, "QueueNavigationStatus.failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackStateProvider provider;
        QList<std::pair<qint64, QString>> asked;
        const bool answers = c.loaderAnswers;
        // The lambda is a coroutine whose captures live in the closure object, not in the
        // coroutine frame, so the closure has to outlive the task it returns.
        provider.setWindowLoader([&asked, answers](qint64 id, QString center,
                                                   int size) -> QCoro::Task<std::optional<PlayQueueResponse>> {
            asked.append({id, center});
            EXPECT_EQ(size, 50);
            if (!answers)
                throw StateError(QStringLiteral("offline"));
            // Overlaps the first window at entries 12 and 13 and adds 14, so the step from "3" can
            // find "4".
            co_return queueWindow(7,
                                  {plexEntry(QStringLiteral("2"), 12), plexEntry(QStringLiteral("3"), 13),
                                   plexEntry(QStringLiteral("4"), 14)},
                                  std::nullopt, 120);
        });
        PlayQueueResponse first = queueWindow(7,
                                              {plexEntry(QStringLiteral("1"), 11), plexEntry(QStringLiteral("2"), 12),
                                               plexEntry(QStringLiteral("3"), 13)},
                                              13, c.total);
        provider.setPlaybackFromPlayQueue(first, QStringLiteral("/library/sections/1/all"));

        EXPECT_EQ(describeNavigation(runTask(provider.getNextEpisode(QStringLiteral("3"), std::nullopt))), c.next);
        // One load, centred on the entry id "13" and not on the item id "3".
        EXPECT_EQ(asked, (QList<std::pair<qint64, QString>>{{7, QStringLiteral("13")}}));
        EXPECT_EQ(provider.playQueueId(), 7);
        // Looking up the next item does not move the queue: the current entry stays 13 even where
        // "4" was found.
        EXPECT_EQ(provider.currentPlayQueueItemId(), 13);
    }
}

TEST(PlaybackStateProvider, APlexItemIsInTheQueueOnlyUnderItsOwnEntry)
{
    PlaybackStateProvider provider;
    int loads = 0;
    provider.setWindowLoader([&loads](qint64, QString, int) -> QCoro::Task<std::optional<PlayQueueResponse>> {
        ++loads;
        co_return queueWindow(7, {plexEntry(QStringLiteral("1"), 11)}, 11, 2);
    });
    provider.setPlaybackFromPlayQueue(
            queueWindow(7, {plexEntry(QStringLiteral("1"), 11), plexEntry(QStringLiteral("2"), 12)}, 15, 30),
            QStringLiteral("show"));

    EXPECT_TRUE(provider.isItemInActiveQueue(plexEntry(QStringLiteral("2"), 12)));
    // Entry 12 of this queue is another item: the id is from another queue.
    EXPECT_FALSE(provider.isItemInActiveQueue(plexEntry(QStringLiteral("5"), 12)));
    // The item id fits but no loaded entry is 99. Both ids have to agree.
    EXPECT_FALSE(provider.isItemInActiveQueue(plexEntry(QStringLiteral("2"), 99)));

    // The current entry (15) is outside the window, and the window loaded
    // around it does not hold it either.
    EXPECT_EQ(describeNavigation(runTask(provider.getNextEpisode(QStringLiteral("5"), std::nullopt))),
              "QueueNavigationStatus.failed");
    // A window that lacks the current entry ends the lookup after one load, with no second try.
    EXPECT_EQ(loads, 1);
}
