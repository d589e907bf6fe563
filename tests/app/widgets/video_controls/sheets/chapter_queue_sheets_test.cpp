/*
 * Checks how ChapterSheetState picks the current chapter from the playback position and what
 * choosing a chapter does. A fake player supplies position and duration, and the callbacks store
 * the seeks they receive. Events are drained after each notification or choice, before the result
 * is read.
 */
#include "app/widgets/video_controls/sheets/chapter_queue_sheets.h"

#include "tests/app/services/fake_player.h"
#include "tests/app/widgets/video_controls/sheets/sheet_harness.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Chapters lie back to back from zero: 3 of 60000 ms start at 0, 60000 and 120000. They carry no
// title, so the sheet has to make up a label.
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
    // 18:30 in total, so of the 20 one-minute chapters the last, starting at 19:00, lies past the
    // end.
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
    // 7:05 falls between the starts at 7:00 and 8:00. Indexes count from 0, while the made-up
    // labels count from 1.
    EXPECT_EQ(sheet->currentIndex(), 7);
    EXPECT_EQ(sheet->rows()[7].toMap().value(QStringLiteral("start")).toString(), QStringLiteral("7:00"));
    EXPECT_EQ(sheet->rows()[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Chapter 1"));
    // Playback moves on into chapter 9.
    player.playerStreams.position.notify(PlayerDuration(9 * 60000 + 1));
    test::drainEvents();
    EXPECT_EQ(sheet->currentIndex(), 9);
    // The last chapter's start is beyond the end: clamped to the duration.
    sheet->selectChapter(19);
    test::drainEvents();
    // Chapter 19 starts at 1140000 ms, and the seek goes to 1110000 instead. The applied callback
    // gets the same clamped value, once.
    EXPECT_EQ(seeks, std::vector<qint64>{18 * 60000 + 30000});
    EXPECT_EQ(applied, seeks);
    EXPECT_TRUE(harness.closed());
    delete sheet;
}

TEST_F(ChapterSheetTest, WithoutPlaybackControlAChapterDoesNothing)
{
    int seeks = 0;
    ChapterSheetState sheet;
    // onSeek is supplied and chapter 1 exists, so canControl is what keeps the count at zero.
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
    // Gives a seek started late the chance to be counted before the check.
    test::drainEvents();
    EXPECT_EQ(seeks, 0);
}

} // namespace
} // namespace zorvan
