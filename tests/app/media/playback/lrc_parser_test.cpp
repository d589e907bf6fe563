/*
 * Feeds lyric texts to the parser and compares a flat description of each result with the expected
 * one. Each case stands alone, and its name states the rule it holds. A single timed line makes
 * the whole result synced; otherwise the remaining text lines are plain, and a text with neither
 * gives no lyrics.
 */
#include "app/media/playback/lrc_parser.h"

#include "tests/app/media/playback/lyrics_description.h"

#include <gtest/gtest.h>

using namespace zorvan;

// A start time is minutes * 60000 + seconds * 1000 + fraction, less the offset in force. So
// [100:75.1] gives 6000000 + 75000 + 100 = 6075100, and an offset of -500 moves 1000 to 1500.
// Results below zero are held at 0, and the lines are then sorted by start.
TEST(LrcParser, ReadsTimeStampsTagsAndPlainLines)
{
    const struct
    {
        const char *name;
        const char *text;
        QStringList expected;
    } cases[] = {
            {"one, two and three fraction digits are tenths, hundredths and thousandths",
             "[00:12.5]a\n[00:12.05]b\n[00:12.005]c\n[00:13]d",
             {"synced", "c@12005", "b@12050", "a@12500", "d@13000"}},
            {"minutes of three digits; seconds are not held below 60", "[100:75.1]x", {"synced", "x@6075100"}},
            {"out of order lines come out sorted by start",
             "[00:02.5]b\n[00:01.25]a\n[01:00.125]c",
             {"synced", "a@1250", "b@2500", "c@60125"}},
            {"several stamps repeat the text after the last one",
             "[00:10.00][00:20.00] chorus \n[00:15.00]verse",
             {"synced", "chorus@10000", "verse@15000", "chorus@20000"}},
            {"text before and between stamps is dropped",
             "intro [00:01.00] mid [00:02.00] end",
             {"synced", "end@1000", "end@2000"}},
            {"a positive offset shows the line earlier", "[offset:500]\n[00:01.00]x", {"synced", "x@500"}},
            {"a negative offset shows the line later", "[offset: -500 ]\n[00:01.00]x", {"synced", "x@1500"}},
            {"an offset past the start holds it at 0", "[offset:2000]\n[00:01.00]x", {"synced", "x@0"}},
            {"the offset counts from its tag on",
             "[00:01.00]before\n[OFFSET:500]\n[00:02.00]after",
             {"synced", "before@1000", "after@1500"}},
            {"an offset that is not an integer counts as 0",
             "[offset:500]\n[offset:soon]\n[00:01.00]x",
             {"synced", "x@1000"}},
            {"ID tags are skipped", "[ar:Someone]\n[ti:Song]\n[00:01.00]x", {"synced", "x@1000"}},
            {"untimed lines are dropped once any line is timed",
             "intro words\n[00:01.00]timed",
             {"synced", "timed@1000"}},
            {"a timed line without text stays", "[00:04.00]\n[00:02.00]x", {"synced", "x@2000", "@4000"}},
            {"without stamps every non-empty line is plain; CRLF and blank lines",
             "  first \r\n\r\nsecond\n[length:3:20]",
             {"plain", "first", "second"}},
            {"a bracketed word without a colon is a plain line", "[chorus]\nla la", {"plain", "[chorus]", "la la"}},
            {"a tag of four minute digits is no stamp", "[1234:00]x", {"plain", "[1234:00]x"}},
            {"only ID tags", "[ar:Someone]\n[al:Album]", {"<none>"}},
            {"blank", "  \n\n\t", {"<none>"}},
            {"empty", "", {"<none>"}},
    };
    // The case name is printed on a mismatch, since all rows share this one check.
    for (const auto &c : cases)
        EXPECT_EQ(test::describeLyrics(parseLrc(QString::fromUtf8(c.text))), c.expected) << c.name;
}
