/*
 * Feeds tables of values to the free functions that decide seek steps, chapter targets, notices,
 * icons and double clicks, and compares the results. The functions get all they need as arguments,
 * so the cases are independent of each other and of their order. Only the chapter notice needs
 * more, the texts of a LocaleSettings.
 */
#include "app/video_controls/seeking_rules.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;

namespace {

// The base step is multiplied by 1.5 for repeats 1 to 5, by 3 up to 15, by 6 up to 30 and by 10
// from 31 on, then kept within 500 and 120000 ms. So 7 s at repeat 1 gives 10500, 30 s at repeat
// 16 would be 180 s and is cut to 120, and a base of 0 gives 500.
TEST(HiddenSeekStep, GrowsWithTheRepeatsOfABurstWithinHalfASecondAndTwoMinutes)
{
    struct Case
    {
        qint64 seekTimeSmall;
        bool repeat;
        int repeats;
        qint64 stepMs;
    };
    const Case cases[] = {
            {10, false, 0, 10000},  {10, true, 1, 15000},   {10, true, 5, 15000},  {10, true, 6, 30000},
            {10, true, 15, 30000},  {10, true, 16, 60000},  {10, true, 30, 60000}, {10, true, 31, 100000},
            {10, false, 40, 10000}, // a key-down after repeats is a plain step
            {0, false, 0, 500},     {0, true, 3, 500},      {0, true, 40, 500},    {30, true, 6, 90000},
            {30, true, 16, 120000}, {30, true, 31, 120000}, {7, true, 1, 10500},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hiddenSeekStepMs(c.seekTimeSmall, c.repeat, c.repeats), c.stepMs)
                << c.seekTimeSmall << " s, repeat " << c.repeat << " #" << c.repeats;
    }
}

TEST(HiddenSeekStep, AKeyDownAndTwelveRepeatsAddUpToFourMinutesFiftyFive)
{
    qint64 total = hiddenSeekStepMs(10, false, 0);
    for (int repeat = 1; repeat <= 12; ++repeat)
        total += hiddenSeekStepMs(10, true, repeat);
    // 10 s for the key down, 5 repeats of 15 s and 7 of 30 s: 10 + 75 + 210 = 295 s.
    EXPECT_EQ(total, (4 * 60 + 55) * 1000);
}

// The sign is dropped: -2500 ms gives 3. The limits apply after rounding, so 400 ms becomes 1
// rather than 0.
TEST(LiveSeekSeconds, RoundsHalfAwayFromZeroWithinOneToThreeHundred)
{
    const std::pair<PlayerDuration, qint64> cases[] = {
            {400ms, 1}, {-400ms, 1}, {1499ms, 1}, {1500ms, 2}, {-2500ms, 3}, {1000s, 300}, {-301s, 300}, {10s, 10},
    };
    for (const auto &[offset, seconds] : cases)
        EXPECT_EQ(liveSeekSeconds(offset), seconds) << offset.count();
    // The feedback rounds the same way but has no lower limit of 1, so a tiny skip shows 0.
    EXPECT_EQ(skipFeedbackSeconds(400ms), 0);
    EXPECT_EQ(skipFeedbackSeconds(-15500ms), 16);
}

// The id also serves as index and starts at 1 in these tests, while chapterSeekTargetIndex()
// returns a position in the list, which starts at 0.
MediaChapter seekingChapter(int id, std::optional<qint64> startMs, std::optional<QString> title = std::nullopt)
{
    return MediaChapter{.id = id, .index = id, .startTimeOffset = startMs, .endTimeOffset = {}, .title = title};
}

// Backward, 122500 is 2500 ms into chapter 3 and goes to chapter 2; 123500 is 3500 ms in and
// restarts chapter 3. Near the start there is no chapter to name, just target 0, and up to 500 ms
// no target at all. Forward needs a start strictly after the position, so exactly 60 s goes to
// chapter 3.
TEST(ChapterSeek, ResolvesTheTargetChapterOrTheStartOfTheMedia)
{
    const QList<MediaChapter> chapters = {seekingChapter(1, 0), seekingChapter(2, 60000), seekingChapter(3, 120000)};
    struct Case
    {
        PlayerDuration position;
        bool forward;
        std::optional<int> chapterId;
        std::optional<PlayerDuration> target;
    };
    const Case cases[] = {
            {122500ms, false, 2, 60000ms}, // within 3 s of chapter 3's start: the one before
            {123500ms, false, 3, 120000ms},
            {2s, false, std::nullopt, 0ms},
            {400ms, false, std::nullopt, std::nullopt},
            {500ms, false, std::nullopt, std::nullopt},
            {0ms, true, 2, 60000ms},
            {60s, true, 3, 120000ms},
            {121s, true, std::nullopt, std::nullopt}, // after the last chapter's start
    };
    for (const Case &c : cases) {
        const ChapterSeekResolution r = resolveChapterSeek(c.position, chapters, c.forward);
        EXPECT_TRUE(r.hasChapters);
        EXPECT_EQ(r.chapter ? std::optional<int>(r.chapter->id) : std::nullopt, c.chapterId) << c.position.count();
        EXPECT_EQ(r.target, c.target) << c.position.count() << (c.forward ? " forward" : " backward");
    }

    const ChapterSeekResolution none = resolveChapterSeek(30s, {}, true);
    EXPECT_FALSE(none.hasChapters);
    EXPECT_FALSE(none.target);
    // A chapter without a start counts as starting at 0.
    EXPECT_EQ(chapterSeekTargetIndex(10s, {seekingChapter(1, std::nullopt), seekingChapter(2, 30000)}, false), 0);
}

TEST(ChapterSeek, TheNoticeShowsTheTrimmedTitleOrTheDirectionsName)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const auto notice = [&](std::optional<QString> title, bool forward, bool withChapter = true) {
        ChapterSeekResolution r{.hasChapters = true};
        // Without this the resolution has chapters but no chosen one, as when seeking back to the
        // start of the media.
        if (withChapter)
            r.chapter = seekingChapter(2, 1000, std::move(title));
        return chapterSeekNotice(texts, r, forward);
    };
    EXPECT_EQ(notice(QStringLiteral("  The Heist \n"), false).text, QStringLiteral("The Heist"));
    EXPECT_EQ(notice(QStringLiteral("   "), false).text, QStringLiteral("Previous chapter"));
    EXPECT_EQ(notice(std::nullopt, true).text, QStringLiteral("Next chapter"));
    EXPECT_EQ(notice(std::nullopt, false, false).text, QStringLiteral("Previous chapter"));
    EXPECT_EQ(notice(std::nullopt, false).icon, IconGlyph{0xE045});
    EXPECT_EQ(notice(std::nullopt, true).icon, IconGlyph{0xE044});
}

// Steps of 5, 10 and 30 have glyphs of their own; 15 and 0 share the general pair.
TEST(SeekButtonIcons, NameTheStepWhereTheFontHasIt)
{
    const std::tuple<qint64, char32_t, char32_t> cases[] = {
            {5, 0xE058, 0xE05B}, {10, 0xE056, 0xE059}, {30, 0xE057, 0xE05A}, {15, 0xF6F4, 0xE042}, {0, 0xF6F4, 0xE042},
    };
    for (const auto &[seconds, forward, replay] : cases) {
        EXPECT_EQ(getForwardIcon(seconds).codePoint, forward) << seconds;
        EXPECT_EQ(getReplayIcon(seconds).codePoint, replay) << seconds;
    }
}

// The limit is exclusive: 299 ms apart is a double click, 300 is not, and a first click has
// nothing to pair with.
TEST(DesktopDoubleClick, TheSecondClickMustComeWithin300Ms)
{
    EXPECT_FALSE(isDesktopDoubleClick(std::nullopt, 1000));
    EXPECT_TRUE(isDesktopDoubleClick(1000, 1299));
    EXPECT_FALSE(isDesktopDoubleClick(1000, 1300));
    // Only an exactly equal position is a duplicate; one millisecond of difference seeks again.
    EXPECT_TRUE(shouldSkipDuplicateTimelineSeek(5000ms, 5000ms));
    EXPECT_FALSE(shouldSkipDuplicateTimelineSeek(5000ms, 5001ms));
}

} // namespace
