#include "app/media/playback/lrc_parser.h"

#include "tests/app/media/playback/lyrics_description.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(LrcParser, ReadsTimeTagsIdTagsAndPlainLines)
{
    const struct
    {
        const char *name;
        const char *text;
        QStringList expected;
    } cases[] = {
            {"fractions of one, two and three digits; sorted by start",
             "[00:02.5]b\n[00:01.25]a\n[01:00.125]c\n[00:03]d",
             {"synced", "a@1250", "b@2500", "d@3000", "c@60125"}},
            {"several tags repeat the text after the last one",
             "[00:10.00][00:20.00] chorus \n[00:15.00]verse",
             {"synced", "chorus@10000", "verse@15000", "chorus@20000"}},
            {"ID tags are dropped; offset is taken off and held at 0",
             "[ar:Someone]\n[ti:Song]\n[offset:1500]\n[00:01.00]early\n[00:05.00]later",
             {"synced", "early@0", "later@3500"}},
            {"an unreadable offset counts as 0; the name is matched in any case",
             "[OFFSET:soon]\n[00:01.00]x",
             {"synced", "x@1000"}},
            {"untagged lines are dropped once any line is timed",
             "intro words\n[00:01.00]timed",
             {"synced", "timed@1000"}},
            {"without timed lines the untagged lines are plain lyrics; CRLF and blank lines",
             "  first \r\n\r\nsecond\r[length:3:20]",
             {"plain", "first", "second"}},
            {"a timed line without text stays", "[00:04.00]\n[00:02.00]x", {"synced", "x@2000", "@4000"}},
            {"a tag of four minute digits is not a time tag", "[1234:00]x", {"plain", "[1234:00]x"}},
            {"only ID tags", "[ar:Someone]\n[al:Album]", {"<none>"}},
            {"nothing", "  \n\n", {"<none>"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::describeLyrics(parseLrc(QString::fromUtf8(c.text))), c.expected) << c.name;
}
