/*
 * Checks chapter labels, the lookup of the chapter at a playback position, the targets of chapter
 * jumps and the filling in of missing end times. Times are in milliseconds and both ends of a
 * chapter may be unset, so most cases deal with what stands in for a missing value. A start counts
 * as 0 for lookups and jumps, and an end is taken from the following chapter or the runtime.
 */
#include "app/media/items/media_chapter.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

#include <gtest/gtest.h>

using namespace zorvan;
using std::chrono::milliseconds;

namespace {

// Offsets are passed through as optionals, so that an unset start stays distinct from a start at
// 0.
MediaChapter chapter(int id, std::optional<qint64> start, std::optional<qint64> end = std::nullopt)
{
    return MediaChapter{.id = id, .startTimeOffset = start, .endTimeOffset = end};
}

} // namespace

TEST(MediaChapter, LabelIsTheTitleElseTheNumberAfterTheIndex)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    struct Case
    {
        std::optional<QString> title;
        std::optional<int> index;
        QString expected;
    };
    // The shown number is the index plus one, so index 4 reads as Chapter 5. The chapter id is 1
    // in every case and has no part in the difference.
    const std::vector<Case> cases = {
            {std::nullopt, std::nullopt, QStringLiteral("Chapter 1")},
            {std::nullopt, 4, QStringLiteral("Chapter 5")},
            {QStringLiteral("Opening"), 4, QStringLiteral("Opening")},
            {QString(), 2, QString()}, // an empty title is still a title
    };
    for (const Case &c : cases) {
        MediaChapter ch = chapter(1, 0);
        ch.title = c.title;
        ch.index = c.index;
        EXPECT_EQ(ch.label(texts), c.expected) << c.index.value_or(-1);
    }
    EXPECT_EQ(chapter(1, std::nullopt).startTime(), milliseconds(0));
    EXPECT_EQ(chapter(1, 1500).startTime(), milliseconds(1500));
}

TEST(MediaChapter, IndexAtPositionUsesEndsThenNextStartsAndLeavesTheLastOpen)
{
    // 0..10 s (own end), 10..30 s (next start), a hole from 30 to 40 s (own
    // end), 40 s onwards (the last, without an end).
    const QList<MediaChapter> chapters = {chapter(1, std::nullopt, 10000), chapter(2, 10000), chapter(3, 30000, 30000),
                                          chapter(4, 40000)};
    struct Case
    {
        qint64 positionMs;
        std::optional<int> expected;
    };
    // Ranges include their start and exclude their end, hence 9999 is in the first chapter and
    // 10000 in the second. The third chapter starts and ends at 30000, so 35000 belongs to none,
    // and callers must handle a missing index between chapters too.
    const std::vector<Case> cases = {
            {0, 0},     {9999, 0},
            {10000, 1}, // exactly at an end: the next chapter
            {29999, 1}, {35000, std::nullopt},
            {40000, 3}, {99'000'000, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaChapter::indexAtPosition(milliseconds(c.positionMs), chapters), c.expected) << c.positionMs;
    EXPECT_EQ(MediaChapter::indexAtPosition(milliseconds(5), {}), std::nullopt);
    // A next chapter without a start ends the one before at 0.
    EXPECT_EQ(MediaChapter::indexAtPosition(milliseconds(5), {chapter(1, 0), chapter(2, std::nullopt, 9)}), 1);
}

TEST(MediaChapter, SeekTargetsGoForwardToTheNextStartAndBackPastAThreeSecondGrace)
{
    // The chapters start at 0, 60 and 120 s.
    const QList<MediaChapter> chapters = {chapter(1, std::nullopt), chapter(2, 60000), chapter(3, 120000)};
    struct Case
    {
        qint64 positionMs;
        bool forward;
        std::optional<int> expected;
    };
    // Going forward needs a start strictly after the position, so 60000 leads to index 2 and
    // 120000 to nothing. Going back takes the last start that lies more than 3 s behind.
    const std::vector<Case> cases = {
            {0, true, 1},       {59999, true, 1},
            {60000, true, 2},   {120000, true, std::nullopt},
            {125000, false, 2}, // 5 s into the last chapter: its own start
            {122000, false, 1}, // within its first 3 s: the one before
            {63000, false, 0}, // 60 s + 3 s is not before the position
            {63001, false, 1},  {3000, false, std::nullopt},
            {3001, false, 0}, // a missing start counts as 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaChapter::seekTargetIndex(milliseconds(c.positionMs), chapters, c.forward), c.expected)
                << c.positionMs << (c.forward ? " forward" : " backward");
}

TEST(MediaChapter, BackfillEndsAtTheNextStartAndTheLastAtTheRuntime)
{
    // The third chapter has no start and still receives 5000, the start of the fourth. The runtime
    // of 9000 is used for the last one alone.
    const QList<MediaChapter> filled = MediaChapter::backfillEndOffsets(
            {chapter(1, 0), chapter(2, 1000, 1500), chapter(3, std::nullopt), chapter(4, 5000)}, 9000);
    ASSERT_EQ(filled.size(), 4);
    EXPECT_EQ(filled[0].endTimeOffset, 1000);
    EXPECT_EQ(filled[1].endTimeOffset, 1500) << "an end of its own stays";
    EXPECT_EQ(filled[2].endTimeOffset, 5000);
    EXPECT_EQ(filled[3].endTimeOffset, 9000);

    struct Case
    {
        MediaChapter last;
        std::optional<qint64> runtimeMs;
        std::optional<qint64> expected;
    };
    // The runtime may close the last chapter when it lies above a known start. Otherwise the end
    // stays unset, which avoids a chapter of zero or negative length.
    const std::vector<Case> cases = {
            {chapter(1, 1000), 2000, 2000},
            {chapter(1, 2000), 2000, std::nullopt}, // the runtime is not above the start
            {chapter(1, 1000), std::nullopt, std::nullopt},
            {chapter(1, std::nullopt), 2000, std::nullopt}, // no start
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaChapter::backfillEndOffsets({c.last}, c.runtimeMs).first().endTimeOffset, c.expected)
                << c.last.startTimeOffset.value_or(-1) << " " << c.runtimeMs.value_or(-1);
    EXPECT_TRUE(MediaChapter::backfillEndOffsets({}, 2000).isEmpty());
}
