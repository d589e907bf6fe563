#include "app/services/plex/plex_lyrics_parser.h"

#include "tests/app/media/playback/lyrics_description.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Builds a body of undecoded text. A body that was decoded beforehand takes another route and is
// made from DecodedJson::parse instead.
ResponseData lyricsBody(const char *body)
{
    return ResponseData(QString::fromUtf8(body));
}

} // namespace

// A line's spans are joined before trimming, so "Hel" and "lo " give "Hello", timed at 700 from
// the first span. A synced result may still hold a line without a start, as "no start" does when
// its offset is "x". A tag error anywhere voids the whole body, even after a complete Lyrics
// element.
TEST(PlexLyricsParser, ReadsXmlBodies)
{
    const struct
    {
        const char *name;
        const char *body;
        QStringList expected;
    } cases[] = {
            {"timed: start times in document order, not sorted",
             R"(<MediaContainer><Lyrics timed="1"><Line startOffset="2500" text="second"/>)"
             R"(<Line startOffset="1000" text="first"/></Lyrics></MediaContainer>)",
             {"synced", "second@2500", "first@1000"}},
            {"timed 0: the lines lose their start times",
             R"(<Lyrics timed="0"><Line startOffset="1000" text="a"/><Line startOffset="2500" text="b"/></Lyrics>)",
             {"plain", "a", "b"}},
            {"spans: texts joined, the first span's start when the line has none",
             R"(<Lyrics timed="TRUE"><Line><Span startOffset="700" text="Hel"/><Span>lo </Span></Line>)"
             R"(<Line startOffset="x"><Span text="  no start  "/></Line></Lyrics>)",
             {"synced", "Hello@700", "no start"}},
            {"without a timed attribute any start time makes it synced; inner text of a line",
             R"(<Lyrics><Line startOffset="5"> in <b>side</b> </Line><Line text=""/></Lyrics>)",
             {"synced", "in side@5"}},
            {"an element whose lines are all dropped gives way to the next one",
             R"(<Root><Lyrics timed="1"><Line/><Line text="   "/></Lyrics><Lyrics><Line>kept</Line></Lyrics></Root>)",
             {"plain", "kept"}},
            {"only direct Line children count", R"(<Lyrics><Group><Line text="deep"/></Group></Lyrics>)", {"<none>"}},
            {"an unclosed element", R"(<Lyrics timed="1"><Line startOffset="1000" text="a"/>)", {"<none>"}},
            {"mismatched tags after good lyrics", R"(<R><Lyrics><Line text="a"/></Lyrics></Q>)", {"<none>"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::describeLyrics(parsePlexLyricsResponse(lyricsBody(c.body))), c.expected) << c.name;
}

// A text entry in a Line list is a lyric line, but the bare number 42 is not, though the 7 inside
// a Span counts as text. Fractions of a start are cut off: 2500.9 becomes 2500.
TEST(PlexLyricsParser, ReadsJsonBodiesDecodedOrAsText)
{
    const struct
    {
        const char *name;
        const char *body;
        QStringList expected;
    } cases[] = {
            {"one Lyrics object and a list of plain texts",
             R"({"MediaContainer":{"Lyrics":{"Line":["  one ", "", "two"]}}})",
             {"plain", "one", "two"}},
            {"map lines: startOffset as number or text, Text, spans",
             R"({"MediaContainer":{"Lyrics":[{"timed":"1","Line":[{"startOffset":"1200","Text":"a"},)"
             R"({"startOffset":2500.9,"text":5},{"Span":[7,{"text":"x","startOffset":9000}]},{"Span":{}},42]}]}})",
             {"synced", "a@1200", "5@2500", "7x@9000"}},
            {"timed false keeps no start times; an empty entry gives way to the next",
             R"({"MediaContainer":{"Lyrics":[{"Line":[]},"skip",{"timed":false,"Line":{"startOffset":1,"text":"z"}}]}})",
             {"plain", "z"}},
            {"a container that is not a map", R"({"MediaContainer":[{"Lyrics":{"Line":"a"}}]})", {"<none>"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(test::describeLyrics(parsePlexLyricsResponse(lyricsBody(c.body))), c.expected) << c.name << " (text)";
        // The same JSON goes in again already decoded, because both routes must yield the same
        // lines.
        EXPECT_EQ(test::describeLyrics(parsePlexLyricsResponse(ResponseData(DecodedJson::parse(QByteArray(c.body))))),
                  c.expected)
                << c.name << " (decoded)";
    }
}

// LRC lines come out sorted by time, unlike XML ones: the tag at 0.5 s precedes the one at 1 s
// although it is written later. The list [1,2] shows that the route matters: as text it becomes a
// plain lyric line, as a decoded value it gives nothing.
TEST(PlexLyricsParser, DispatchesOtherBodies)
{
    const struct
    {
        const char *name;
        ResponseData body;
        QStringList expected;
    } cases[] = {
            {"white space only", lyricsBody(" \n\t "), {"<none>"}},
            {"no body", ResponseData(), {"<none>"}},
            {"malformed JSON text", lyricsBody(R"(  {"MediaContainer": )"), {"<none>"}},
            {"LRC starting with a time tag",
             lyricsBody("[00:01.00]la\n[00:00.50]intro"),
             {"synced", "intro@500", "la@1000"}},
            {"JSON text of a list goes to the LRC reader", lyricsBody(R"([1,2])"), {"plain", "[1,2]"}},
            {"a decoded value that is not an object", ResponseData(DecodedJson::parse("[1,2]")), {"<none>"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::describeLyrics(parsePlexLyricsResponse(c.body)), c.expected) << c.name;
}
