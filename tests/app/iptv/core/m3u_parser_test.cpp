#include "app/iptv/core/input/bounded_line_splitter.h"
#include "app/iptv/core/input/strict_int.h"
#include "app/iptv/core/m3u/m3u_parser.h"
#include "app/utils/errors.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace zorvan {
namespace {

using test::q;

struct M3uResult
{
    QList<M3uEntry> entries;
    M3uHeader header;
};

// Parses `bytes` fed in chunks of `chunkBytes` (the whole at once for 0).
M3uResult parseM3u(const QByteArray &bytes, qsizetype chunkBytes = 0)
{
    M3uResult result;
    M3uParser parser([&result](const M3uEntry &entry) { result.entries.append(entry); });
    const qsizetype step = chunkBytes > 0 ? chunkBytes : std::max<qsizetype>(bytes.size(), 1);
    for (qsizetype at = 0; at < bytes.size(); at += step)
        parser.add(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
    result.header = parser.close();
    return result;
}

TEST(M3uParser, ReadsHeaderGuidesAndEntriesWhateverTheChunks)
{
    const QByteArray playlist = "\xEF\xBB\xBF#EXTM3U url-tvg=\"a.xml, b.xml\" x-tvg-url=\"b.xml,c.xml\"\r\n"
                                "#EXTINF:-1 tvg-id=\"bbc1.uk\" group-title=\"Sports\",BBC One\r\n"
                                "#EXTVLCOPT:http-user-agent=Box\r\n"
                                "http://tv.example/u/p/1.ts\r\n"
                                "#EXTINF:-1 tvg-id=\"bbc1.uk\" group-title=\"Sports\",BBC One\r"
                                "http://tv.example/u/p/2.ts\n"
                                "\n"
                                "#EXTINF:0 tvg-chno=\"12\" tvg-logo=\"http://logo/x.png\",  Café \xFF TV  \n"
                                "  http://tv.example/3.ts  ";
    const M3uResult whole = parseM3u(playlist);
    EXPECT_EQ(whole.header.epgUrls, QStringList({q("a.xml"), q("b.xml"), q("c.xml")}));
    EXPECT_EQ(whole.header.skippedLines, 0);
    ASSERT_EQ(whole.entries.size(), 3);
    EXPECT_EQ(whole.entries[0],
              (M3uEntry{q("BBC One"), q("http://tv.example/u/p/1.ts"), q("bbc1.uk"), std::nullopt, std::nullopt,
                        q("Sports"), std::nullopt, StreamHeaders{.userAgent = q("Box")}}));
    EXPECT_EQ(whole.entries[1].url, q("http://tv.example/u/p/2.ts"));
    EXPECT_EQ(whole.entries[2],
              (M3uEntry{q("Café \uFFFD TV"), q("http://tv.example/3.ts"), std::nullopt, std::nullopt,
                        q("http://logo/x.png"), std::nullopt, 12}));

    M3uChannelIds ids;
    EXPECT_EQ(ids.id(whole.entries[0].group, whole.entries[0].name, whole.entries[0].tvgId), q("m:7b8dcb2aad799e73"));
    EXPECT_EQ(ids.id(whole.entries[1].group, whole.entries[1].name, whole.entries[1].tvgId), q("m:7b8dcb2aad799e73~2"));
    EXPECT_EQ(ids.id(whole.entries[1].group, whole.entries[1].name, whole.entries[1].tvgId), q("m:7b8dcb2aad799e73~3"));
    EXPECT_NE(ids.id(std::nullopt, q("BBC One"), q("bbc1.uk")), ids.id(q("Uncategorized"), q("BBC One"), std::nullopt));

    for (qsizetype chunk = 1; chunk <= 7; ++chunk) {
        const M3uResult split = parseM3u(playlist, chunk);
        EXPECT_EQ(split.entries, whole.entries) << "chunks of " << chunk;
        EXPECT_EQ(split.header, whole.header) << "chunks of " << chunk;
    }
}

// A playlist that repeats one entry (same group, guide id and name) many
// times: every repeat gets the next suffix, in playlist order, and no id is
// issued twice; an entry between the repeats keeps its own id.
TEST(M3uChannelIds, ManyRepeatsOfOneEntryTakeTheNextSuffixEach)
{
    M3uChannelIds ids;
    QSet<QString> seen;
    const QString first = ids.id(q("News"), q("Loop"), std::nullopt);
    seen.insert(first);
    QString last;
    for (int repeat = 2; repeat <= 16000; ++repeat) {
        if (repeat == 500)
            EXPECT_FALSE(seen.contains(ids.id(q("News"), q("Other"), std::nullopt)));
        last = ids.id(q("News"), q("Loop"), std::nullopt);
        if (repeat == 2)
            EXPECT_EQ(last, first + q("~2"));
        seen.insert(last);
    }
    EXPECT_EQ(last, first + q("~16000"));
    EXPECT_EQ(seen.size(), 16000);
}

// A playlist saved in Latin-1 or Windows-1252 reads as its writer meant; a
// UTF-8 line with one damaged byte keeps its UTF-8 (the first test).
TEST(M3uParser, ALineThatHoldsNoUtf8ReadsAsWindows1252)
{
    const M3uResult result = parseM3u("#EXTM3U\n"
                                      "#EXTINF:-1 group-title=\"T\xE9l\xE9\",Caf\xE9 \x80 TV\n"
                                      "http://tv.example/1.ts\n"
                                      "#EXTINF:-1,Caf\xC3\xA9 TV\n"
                                      "http://tv.example/2.ts\n");
    ASSERT_EQ(result.entries.size(), 2);
    EXPECT_EQ(result.entries[0].name, QString::fromUtf8("Café € TV"));
    EXPECT_EQ(result.entries[0].group, QString::fromUtf8("Télé"));
    EXPECT_EQ(result.entries[1].name, QString::fromUtf8("Café TV"));
}

TEST(M3uParser, BuildsEachEntryFromItsExtinfLine)
{
    const struct
    {
        const char *lines;
        M3uEntry expected;
    } cases[] = {
            // A comma inside quotes does not end the attributes.
            {"#EXTINF:-1 tvg-name=\"A, B\" tvg-id=\"ab\",A B HD",
             {q("A B HD"), q("u"), q("ab"), q("A, B"), std::nullopt, std::nullopt, std::nullopt}},
            // No title: the guide name, then a fixed name.
            {"#EXTINF:-1 tvg-name=\" Named \",", {q("Named"), q("u"), std::nullopt, q("Named")}},
            {"#EXTINF", {q("Unnamed channel"), q("u")}},
            {"#extinf:-1,lower case", {q("lower case"), q("u")}},
            // Groups: the attribute wins; #EXTGRP only between #EXTINF and the address.
            {"#EXTGRP:Movies\n#EXTINF:-1,X", {q("X"), q("u")}},
            {"#EXTINF:-1,X\n#EXTGRP: Sports ", {q("X"), q("u"), std::nullopt, std::nullopt, std::nullopt, q("Sports")}},
            {"#EXTINF:-1 group-title=\"News\",X\n#EXTGRP:Sports",
             {q("X"), q("u"), std::nullopt, std::nullopt, std::nullopt, q("News")}},
            {"#EXTINF:-1 group-title=\"  \",X", {q("X"), q("u")}},
            // Channel numbers.
            {"#EXTINF:-1 tvg-chno=\"007\",X", {q("X"), q("u"), {}, {}, {}, {}, 7}},
            {"#EXTINF:-1 tvg-chno=\"7.5\",X", {q("X"), q("u"), {}, {}, {}, {}, 7}},
            {"#EXTINF:-1 tvg-chno=+3,X", {q("X"), q("u"), {}, {}, {}, {}, 3}},
            {"#EXTINF:-1 tvg-chno=\"0\",X", {q("X"), q("u")}},
            {"#EXTINF:-1 tvg-chno=\"-4\",X", {q("X"), q("u")}},
            {"#EXTINF:-1 tvg-chno=\"12a\",X", {q("X"), q("u")}},
            {"#EXTINF:-1 tvg-chno=\"99999999999999999999\",X", {q("X"), q("u")}},
            // Attribute text: unclosed quotes, unquoted values, keys without "=".
            {"#EXTINF:-1 tvg-logo=\"http://l tvg-id=y", {q("Unnamed channel"), q("u"), q("y")}},
            {"#EXTINF:-1 TVG-ID=up tvg-id =lost,X", {q("X"), q("u"), q("up")}},
            {"#EXTINF:-1 tvg-id=first tvg-id=second,X", {q("X"), q("u"), q("second")}},
            {"#EXTINF:-1 tvg-id=,X", {q("X"), q("u")}},
            // The later #EXTINF replaces the earlier; other directives leave it be.
            {"#EXTINF:-1,Old\n#EXTINF:-1,New\n#KODIPROP:x=y\n# comment", {q("New"), q("u")}},
    };
    for (const auto &c : cases) {
        const M3uResult result = parseM3u(QByteArray(c.lines) + "\nu\n");
        ASSERT_EQ(result.entries.size(), 1) << c.lines;
        EXPECT_EQ(result.entries[0], c.expected) << c.lines << " gave " << result.entries[0].toString().toStdString();
    }
}

// The headers a channel's stream needs: "#EXTVLCOPT:" lines and "#EXTINF"
// attributes, only under the names the player may send, each value checked.
TEST(M3uParser, KeepsTheStreamHeadersOfEachEntry)
{
    const QString longValue = QString(StreamHeaders::kMaxValueLength, u'a');
    const QString tooLong = QString(StreamHeaders::kMaxValueLength + 1, u'a');
    struct Case
    {
        const char *name;
        QByteArray lines; // between the "#EXTINF" line's start and the address
        StreamHeaders headers;
    };
    const Case cases[] = {
            {"none", "#EXTINF:-1,A\n", {}},
            {"options after the entry line",
             "#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64)\n"
             "#EXTVLCOPT:http-referrer=https://site.example/live/\n#EXTVLCOPT:http-origin=https://site.example\n",
             {q("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"), q("https://site.example/live/"),
              q("https://site.example")}},
            {"options before the entry line, names in any case",
             "#EXTVLCOPT:HTTP-User-Agent=VLC/3.0\n#EXTINF:-1,A\n",
             {.userAgent = q("VLC/3.0")}},
            {"attributes",
             "#EXTINF:-1 tvg-id=\"a\" user-agent=\"Box 1.0\" referrer=\"https://r.example/\",A\n",
             {.userAgent = q("Box 1.0"), .referrer = q("https://r.example/")}},
            {"http- attributes",
             "#EXTINF:-1 http-user-agent=\"Box\" http-referrer=\"https://r.example/\" "
             "http-origin=\"https://o.example\",A\n",
             {q("Box"), q("https://r.example/"), q("https://o.example")}},
            {"a line wins over an attribute",
             "#EXTINF:-1 user-agent=\"Attribute\",A\n#EXTVLCOPT:http-user-agent=Line\n",
             {.userAgent = q("Line")}},
            {"other options and names are not sent",
             "#EXTINF:-1 x-forwarded-for=\"1.2.3.4\",A\n#EXTVLCOPT:http-cookie=a=b\n#EXTVLCOPT:network-caching=1000\n"
             "#EXTVLCOPT:http-user-agent\n#EXTVLCOPT:x-http-referrer=https://x.example/\n",
             {}},
            {"a value with a control character is dropped",
             "#EXTINF:-1 user-agent=\"Box\tEvil\",A\n#EXTVLCOPT:http-referrer=https://r.example/\x01\n",
             {}},
            {"a CR ends the line: no header takes what follows it",
             "#EXTINF:-1 referrer=\"https://r.example/\rX-Injected: 1\",A\n",
             {}},
            {"a refused line leaves the attribute",
             "#EXTINF:-1 user-agent=\"Box\",A\n#EXTVLCOPT:http-user-agent=Caf\xC3\xA9\n",
             {.userAgent = q("Box")}},
            {"blank and overlong values are dropped",
             "#EXTINF:-1 user-agent=\"  \",A\n#EXTVLCOPT:http-referrer=" + tooLong.toLatin1() + "\n",
             {}},
            {"the longest value passes, trimmed",
             "#EXTINF:-1,A\n#EXTVLCOPT:http-origin=  " + longValue.toLatin1() + "  \n",
             {.origin = longValue}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const M3uResult result = parseM3u("#EXTM3U\n" + c.lines
                                          + "http://tv.example/1.m3u8\n"
                                            "#EXTINF:-1,B\nhttp://tv.example/2.m3u8\n");
        ASSERT_EQ(result.entries.size(), 2);
        EXPECT_EQ(result.entries[0].headers, c.headers);
        EXPECT_EQ(result.entries[1].headers, StreamHeaders()) << "the next entry keeps none of them";
    }
}

// Headers written after the address ("…m3u8|Referer=…&User-Agent=…", as
// players read them) go to the stream's requests; the address is stored
// without them.
TEST(M3uParser, TakesTheHeadersAfterAnAddressBar)
{
    struct Case
    {
        const char *name;
        QByteArray address;
        QString url;
        StreamHeaders headers;
    };
    const Case cases[] = {
            {"quoted and encoded values, names in any case",
             "http://tv.example/1.m3u8|Referer=\"https://site.example/live/\"&user-agent=Box%201.0&Origin=https://"
             "o.example",
             QStringLiteral("http://tv.example/1.m3u8"),
             {q("Box 1.0"), q("https://site.example/live/"), q("https://o.example")}},
            {"another name or a pair without a value is left out",
             "http://tv.example/1.m3u8|Cookie=a&Referrer=https://r.example/&X",
             QStringLiteral("http://tv.example/1.m3u8"),
             {.referrer = q("https://r.example/")}},
            {"a value with a control character is dropped",
             "http://tv.example/1.m3u8|User-Agent=Box%0AEvil",
             QStringLiteral("http://tv.example/1.m3u8"),
             {}},
            {"no bar: the address as it is",
             "http://tv.example/1.m3u8?a=b",
             QStringLiteral("http://tv.example/1.m3u8?a=b"),
             {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const M3uResult result = parseM3u("#EXTM3U\n#EXTINF:-1,A\n" + c.address + "\n");
        ASSERT_EQ(result.entries.size(), 1);
        EXPECT_EQ(result.entries[0].url, c.url);
        EXPECT_EQ(result.entries[0].headers, c.headers);
    }
}

TEST(M3uParser, DropsAddressesWithoutEntryAndEntriesWithoutAddress)
{
    const M3uResult result = parseM3u("http://orphan\n#EXTINF:-1,One\nhttp://1\nhttp://again\n#EXTINF:-1,Pending\n");
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(result.entries[0].name, q("One"));
    EXPECT_EQ(result.entries[0].url, q("http://1"));
    EXPECT_TRUE(parseM3u("").entries.isEmpty());
}

TEST(M3uParser, SkipsOverlongLinesAndShowsHostsOnly)
{
    const QByteArray longest(BoundedLineSplitter::kMaxLineBytes - 11, 'x'); // the line is just at the limit
    const QByteArray tooLong(BoundedLineSplitter::kMaxLineBytes + 1, 'y');
    const M3uResult result = parseM3u("#EXTM3U url-tvg=\"http://joe:pw@epg.example/g.xml?pw=1\"\n#EXTINF:-1," + longest
                                              + "\nhttp://a\n#EXTINF:-1,B\n" + tooLong + "\nhttp://b\n",
                                      4096);
    ASSERT_EQ(result.entries.size(), 2);
    EXPECT_EQ(result.entries[0].name.size(), longest.size());
    EXPECT_EQ(result.entries[1].url, q("http://b"));
    EXPECT_EQ(result.header.skippedLines, 1);
    EXPECT_EQ(result.header.toString(), q("M3uHeader(epgUrls=[epg.example], skippedLines=1)"));
    EXPECT_EQ(result.entries[1].toString(), q("M3uEntry(name=B, url=b, tvgId=null, group=null, chno=null)"));
}

TEST(M3uLineSplitter, EndsLinesAtEveryTerminatorAcrossChunks)
{
    const struct
    {
        QList<QByteArray> chunks;
        QStringList lines;
        int skipped;
    } cases[] = {
            {{"a\r", "\nb"}, {q("a"), q("b")}, 0},
            {{"a\rb\r\rc"}, {q("a"), q("b"), q(""), q("c")}, 0},
            {{"a\n\nb\n"}, {q("a"), q(""), q("b")}, 0},
            {{"a\r\n", "\r\n"}, {q("a"), q("")}, 0},
            {{"\xC3", "\xA9"}, {q("é")}, 0},
            {{QByteArray(65536, 'x'), "\n"}, {QString(65536, u'x')}, 0},
            {{QByteArray(65536, 'x'), "y\nz"}, {q("z")}, 1},
            {{QByteArray(70000, 'x')}, {}, 1},
    };
    for (const auto &c : cases) {
        QStringList lines;
        BoundedLineSplitter splitter([&lines](const QString &line) { lines.append(line); });
        for (const QByteArray &chunk : c.chunks)
            splitter.add(chunk);
        splitter.close();
        splitter.close();
        EXPECT_EQ(lines, c.lines) << c.chunks.join("|").left(40).toStdString();
        EXPECT_EQ(splitter.skippedLines(), c.skipped);
        try {
            splitter.add("more");
            ADD_FAILURE() << "add after close was accepted";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), q("add after close"));
        }
    }
}

TEST(M3uParser, StrictDecimalsOnly)
{
    const std::pair<const char *, std::optional<qint64>> cases[] = {
            {"0", 0},
            {"007", 7},
            {"+3", 3},
            {"-42", -42},
            {"9223372036854775807", std::numeric_limits<qint64>::max()},
            {"-9223372036854775808", std::numeric_limits<qint64>::min()},
            {"9223372036854775808", std::nullopt},
            {"-9223372036854775809", std::nullopt},
            {"", std::nullopt},
            {"+", std::nullopt},
            {" 1", std::nullopt},
            {"1 ", std::nullopt},
            {"1.0", std::nullopt},
            {"1e3", std::nullopt},
            {"١", std::nullopt}, // an Arabic-Indic digit is no ASCII digit
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseDecimal(q(text)), expected) << text;
}

} // namespace
} // namespace zorvan
