/*
 * Drives the chapter and queue sheet states directly in C++: each test hands over a player or a
 * play queue through `setInputs`, then reads the rows, the current index and what the callbacks
 * received. The chapter tests move a fake player's position and watch which seeks come out. The
 * queue tests use a real playback state provider and settings store and watch the rows change
 * while the sheet is open. A sheet whose closing is checked is first placed on the harness host.
 * Seeks and settings changes may finish in the event loop, so the tests drain it before checking
 * them.
 */
#include "app/video_controls/sheets/chapter_queue_sheets.h"

#include "app/services/playback/playback_state_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/video_controls/sheets/sheet_harness.h"
#include "tests/support/coro.h"
#include "tests/support/model_rows.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Sets only the start offsets and no end times, so for the last chapter the player's duration is
// the only bound.
QList<MediaChapter> chapters(int count, qint64 lengthMs)
{
    QList<MediaChapter> out;
    for (int i = 0; i < count; ++i)
        out.append(MediaChapter{.id = i, .index = i, .startTimeOffset = i * lengthMs});
    return out;
}

class ChapterSheetTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    test::SheetHarness harness;
    test::FakePlayer player;
};

TEST_F(ChapterSheetTest, TheCurrentChapterFollowsPlaybackAndAChoiceSeeksAndCloses)
{
    // 18:30 of media under 20 one-minute chapters: index 18 is cut short, and index 19 would start
    // at 19:00, past the end.
    player.setDuration(std::chrono::milliseconds(18 * 60000 + 30000));
    player.setPosition(std::chrono::milliseconds(7 * 60000 + 5000));
    std::vector<qint64> seeks, applied;
    auto *sheet = harness.place(new ChapterSheetState);
    sheet->setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
    sheet->setInputs({.player = &player,
                      .chapters = chapters(20, 60000),
                      .chaptersLoaded = true,
                      .canControl = true,
                      .serverId = QStringLiteral("s1"),
                      .onSeek = [&](PlayerDuration to) -> QCoro::Task<void> {
                          seeks.push_back(to.count());
                          co_return;
                      },
                      .onSeekApplied = [&](PlayerDuration to) { applied.push_back(to.count()); },
                      .localArtwork = {}});
    // 425,000 ms at 60,000 ms a chapter falls in index 7. Indexes count from zero but labels from
    // one, so row 0 reads "Chapter 1".
    EXPECT_EQ(sheet->currentIndex(), 7);
    EXPECT_EQ(test::rowsOf(sheet->rows())[7].toMap().value(QStringLiteral("start")).toString(), QStringLiteral("7:00"));
    EXPECT_EQ(test::rowsOf(sheet->rows())[0].toMap().value(QStringLiteral("label")).toString(),
              QStringLiteral("Chapter 1"));
    // Playback moves on into chapter 9.
    player.playerStreams.position.notify(PlayerDuration(9 * 60000 + 1));
    test::drainEvents();
    EXPECT_EQ(sheet->currentIndex(), 9);
    // The last chapter's start is beyond the end: clamped to the duration.
    sheet->selectChapter(19);
    test::drainEvents();
    EXPECT_EQ(seeks, std::vector<qint64>{18 * 60000 + 30000});
    // The second callback gets the clamped target too, not the chapter's own start.
    EXPECT_EQ(applied, seeks);
    EXPECT_TRUE(harness.closed());
    // The host is only the sheet's visual parent and does not own it, so the test deletes it here,
    // while the vectors its callbacks refer to still exist.
    delete sheet;
}

TEST_F(ChapterSheetTest, WithoutPlaybackControlAChapterDoesNothing)
{
    int seeks = 0;
    ChapterSheetState sheet;
    sheet.setInputs({.player = &player,
                     .chapters = chapters(3, 60000),
                     .chaptersLoaded = true,
                     .canControl = false,
                     .serverId = std::nullopt,
                     .onSeek = [&](PlayerDuration) -> QCoro::Task<void> {
                         ++seeks;
                         co_return;
                     },
                     .onSeekApplied = {},
                     .localArtwork = {}});
    sheet.selectChapter(1);
    // Gives a seek that was merely queued the chance to show up before the count is taken as zero.
    test::drainEvents();
    EXPECT_EQ(seeks, 0);
}

// Everything but the kind and view count derives from `id`: "1" gives server "s1", title "Item 1"
// and thumbnail "/thumb/1". Each entry has a different server, so a row that took its server from
// elsewhere would show.
MediaItem queueEntry(const QString &id, MediaKind kind, std::optional<int> viewCount)
{
    MediaItem::Changes fields;
    fields.serverId = QStringLiteral("s") + id;
    fields.title = QStringLiteral("Item ") + id;
    fields.viewCount = viewCount;
    fields.thumbPath = QStringLiteral("/thumb/") + id;
    return MediaItem::create(MediaBackend::plex, id, kind, fields);
}

// The queue sheet over a local play queue (an unwatched episode, a watched
// one, a movie), playing the second entry, with the settings ready.
class QueueSheetTest : public ::testing::Test
{
protected:
    // Waits for the settings to load before a test calls `settings()`, which takes the instance
    // directly and awaits nothing. Index 1 puts the watched episode in play.
    void SetUp() override
    {
        test::runTask(prefs.settings());
        queue.setPlaybackFromLocalQueue({.items = items, .currentIndex = 1}, std::nullopt);
    }
    SettingsService &settings() { return prefs.settingsInstance(); }
    // `row` must exist. A row without a "blur" value also reads as false, since an invalid
    // QVariant converts to false.
    static bool blurred(const QueueSheetState &sheet, int row)
    {
        return test::rowsOf(sheet.rows()).at(row).toMap().value(QStringLiteral("blur")).toBool();
    }

    // Declared before `prefs`, which takes its paths from it. Members are destroyed in reverse
    // order, so the root outlives the services that use it.
    test::TempDataRoot root;
    PreferenceServices prefs{root.paths()};
    PlaybackStateProvider queue;
    test::SheetHarness harness;
    const QList<MediaItem> items{queueEntry(QStringLiteral("1"), MediaKind::episode, std::nullopt),
                                 queueEntry(QStringLiteral("2"), MediaKind::episode, 2),
                                 queueEntry(QStringLiteral("3"), MediaKind::movie, std::nullopt)};
};

TEST_F(QueueSheetTest, MarksTheEntryPlayingAndFollowsHideSpoilersWhileOpen)
{
    QueueSheetState sheet;
    sheet.setInputs({.playbackState = &queue, .settings = &settings(), .onQueueItemSelected = [](MediaItem) {}});
    EXPECT_EQ(sheet.currentIndex(), 1);
    ASSERT_EQ(test::rowsOf(sheet.rows()).size(), 3);
    const QVariantMap first = test::rowsOf(sheet.rows()).at(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("thumb")).toString(), QStringLiteral("/thumb/1"));
    EXPECT_EQ(first.value(QStringLiteral("serverId")).toString(), QStringLiteral("s1")) << "the entry's own server";
    // The starting point before the setting is written: even the unwatched episode is clear.
    EXPECT_FALSE(blurred(sheet, 0));

    int changes = 0;
    QObject::connect(&sheet, &QueueSheetState::rowsChanged, [&] { ++changes; });
    test::runTask(settings().write(SettingsService::hideSpoilers, true));
    test::drainEvents();
    // The number of signals is left open; one is enough to make a view read the rows again.
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(blurred(sheet, 0)) << "an unwatched episode";
    EXPECT_FALSE(blurred(sheet, 1)) << "a watched one";
    EXPECT_FALSE(blurred(sheet, 2)) << "a movie";

    // The queue moves on: the mark follows.
    queue.setCurrentItem(items[2]);
    // Read without draining the event loop, so the new index has to be in effect once
    // `setCurrentItem` returns.
    EXPECT_EQ(sheet.currentIndex(), 2);
}

TEST_F(QueueSheetTest, AChoicePlaysTheEntryAndClosesTheSheetAndAnEmptyQueueHasNoCurrentEntry)
{
    QStringList chosen;
    auto *sheet = harness.place(new QueueSheetState);
    sheet->setInputs({.playbackState = &queue, .settings = &settings(), .onQueueItemSelected = [&](MediaItem item) {
                          chosen << item.id();
                      }});
    // With three entries the valid rows are 0 to 2. A row beyond them must neither call the
    // callback nor close the sheet.
    sheet->selectItem(7); // out of range
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(harness.closed());
    sheet->selectItem(0);
    test::drainEvents();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("1")});
    EXPECT_TRUE(harness.closed());
    delete sheet;

    // A provider that was never given a queue: -1 rather than 0 keeps a view from marking a row
    // that does not exist.
    PlaybackStateProvider empty;
    QueueSheetState none;
    none.setInputs({.playbackState = &empty, .settings = &settings(), .onQueueItemSelected = [](MediaItem) {}});
    EXPECT_TRUE(test::rowsOf(none.rows()).isEmpty());
    EXPECT_EQ(none.currentIndex(), -1);
}

} // namespace
} // namespace zorvan
