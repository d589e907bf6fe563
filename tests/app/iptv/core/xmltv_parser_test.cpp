#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/core/xmltv/xmltv_parser.h"
#include "app/iptv/core/xmltv/xmltv_time.h"
#include "app/utils/errors.h"
#include "tests/support/chunks.h"
#include "tests/support/durations.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zorvan {
namespace {

using test::kHourMs;
using test::q;

constexpr qint64 kNow = 1709294400000; // 2024-03-01T12:00:00Z

struct GuideResult
{
    QList<XmltvChannel> channels;
    QList<XmltvProgramme> programmes;
    QString failure; // the kind of the error add or close threw, empty when none

    bool operator==(const GuideResult &) const = default;
};

// Feeds the pieces of `bytes` cut at `cuts` to a parser with the window
// 2 hours before to 72 hours after kNow.
GuideResult readGuide(const QByteArray &bytes, const QList<qsizetype> &cuts = {}, qint64 offsetMs = 0)
{
    GuideResult result;
    XmltvParser parser(
            kNow - 2 * kHourMs, kNow + 72 * kHourMs, offsetMs,
            [&result](const XmltvChannel &channel) { result.channels.append(channel); },
            [&result](const XmltvProgramme &programme) { result.programmes.append(programme); });
    try {
        test::addInChunks(bytes, cuts, [&parser](QByteArrayView chunk) { parser.add(chunk); });
        parser.close();
    } catch (const Error &error) {
        result.failure = error.kind();
    }
    return result;
}

GuideResult readGuideByteByByte(const QByteArray &bytes)
{
    QList<qsizetype> cuts;
    for (qsizetype at = 1; at < bytes.size(); ++at)
        cuts.append(at);
    return readGuide(bytes, cuts);
}

// The result must not depend on where the input is cut.
void expectSameAtEveryCut(const QByteArray &bytes, const GuideResult &expected)
{
    EXPECT_EQ(readGuideByteByByte(bytes), expected) << "fed byte by byte: " << bytes.left(80).toStdString();
    for (qsizetype cut = 1; cut < bytes.size(); ++cut)
        ASSERT_EQ(readGuide(bytes, {cut}), expected) << "cut at " << cut << ": " << bytes.left(80).toStdString();
}

QByteArray programme(const char *start, const char *stop, const char *inner, const char *channel = "a")
{
    QByteArray element = QByteArray("<programme channel=\"") + channel + "\" start=\"" + start + "\"";
    if (stop)
        element += QByteArray(" stop=\"") + stop + "\"";
    return element + ">" + inner + "</programme>";
}

TEST(XmltvParser, ReadsTheGuideWhereverItIsCut)
{
    const QByteArray guide = "<tv><programme start=\"20240301120000 +0100\" stop=\"20240301130000 +0100\" "
                             "channel=\"a\"><title>X &amp; Y &nbsp;</title></programme></tv>";
    const GuideResult expected{{},
                               {XmltvProgramme{q("a"), 1709290800000, 1709294400000, q("X & Y &nbsp;"), std::nullopt,
                                               std::nullopt, std::nullopt}}};
    EXPECT_EQ(readGuide(guide), expected);
    expectSameAtEveryCut(guide, expected);
    EXPECT_EQ(expected.programmes[0].toString(), q("XmltvProgramme(a, 1709290800000-1709294400000, X & Y &nbsp;)"));
}

// A guide in UTF-8 with a byte-order mark, a declaration and a DOCTYPE, that
// holds Windows-1252 runs, CDATA, comments and references of every kind.
QByteArray mixedGuide()
{
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"g\">\n"
           "  <channel id=\" caf\xC3\xA9.fr \"><display-name lang=\"fr\"> Caf\xC3\xA9 </display-name>"
           "<display-name>  </display-name><display-name>Price \x80 5</display-name>"
           "<icon src=\"http://x/\"/></channel>\n"
           "  <programme start=\"20240301110000\" stop=\"20240301120000\" channel=\"caf\xC3\xA9.fr\">"
           "<title>\x80uro</title><sub-title><![CDATA[a <b> ]]]]></sub-title>"
           "<desc>&#x20AC;&#8364;&#xD800;&#1114112;&bogus;&amp</desc>"
           "<category>A<!-- note -->B</category></programme>\n"
           "</tv>\n";
}

TEST(XmltvParser, ReadsUtf8AndWindows1252RunByRun)
{
    const QByteArray guide = mixedGuide();
    const GuideResult expected{{XmltvChannel{q("café.fr"), {q("Café"), q("Price € 5")}}},
                               {XmltvProgramme{q("café.fr"), kNow - kHourMs, kNow, q("€uro"), q("a <b> ]]"),
                                               q("€€&#xD800;&#1114112;&bogus;&amp"), q("AB")}}};
    EXPECT_EQ(readGuide(guide), expected);
    expectSameAtEveryCut(guide, expected);
}

TEST(XmltvParser, ReferencesDecodeOrStayLiteral)
{
    const std::pair<const char *, const char *> cases[] = {
            {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
            {"&nbsp;", "&nbsp;"},
            {"&#xD800;", "&#xD800;"},
            {"&#x;&#;", "&#x;&#;"},
            {"&#x1F600;", "\xF0\x9F\x98\x80"},
            {"a&amp b", "a&amp b"},
            {"&abcdefghij;", "&abcdefghij;"}, // ten characters, then ";"
            {"&abcdefghijk;", "&abcdefghijk;"}, // more than ten: cut, the rest read again
            {"&amp&amp;", "&amp&"},
    };
    for (const auto &[text, expected] : cases) {
        const QByteArray guide = "<tv>"
                + programme("20240301110000", "20240301120000", (QByteArray("<title>") + text + "</title>").constData())
                + "<channel id=\"" + text + "\"/></tv>";
        const GuideResult result = readGuide(guide);
        ASSERT_EQ(result.programmes.size(), 1) << text;
        EXPECT_EQ(result.programmes[0].title, q(expected)) << text;
        ASSERT_EQ(result.channels.size(), 1) << text;
        EXPECT_EQ(result.channels[0].id, q(expected)) << text; // attribute values decode alike
    }
}

TEST(XmltvParser, RefusesMalformedAndUnsupportedFiles)
{
    const QByteArray invalid = "IptvInvalidXmltv";
    const QByteArray unsupported = "IptvUnsupportedGuide";
    const std::pair<QByteArray, QByteArray> cases[] = {
            {"", ""},
            {"\xEF\xBB\xBF", ""},
            {" <?xml version=\"1.0\"?> <!-- c --> <!DOCTYPE tv [ ]> ", unsupported},
            {" <!-- only --> <?pi?> <!DOCTYPE tv SYSTEM \"a[b>\"> ", ""},
            {"\xFF\xFE<\0t\0v\0>\0", unsupported},
            {"\xFE\xFF\0<\0t\0v\0>", unsupported},
            {"\xEF\xBB<tv/>", invalid},
            {"\xEF", invalid},
            {"<tv/>", ""},
            {"<tv>", invalid},
            {"<tv><a>", invalid},
            {"<tv></tv", invalid},
            {"<tv a=\"1", invalid},
            {"<!--", invalid},
            {"text<tv/>", invalid},
            {"<tv/>&amp;", invalid},
            {"<tv/><tv/>", invalid},
            {"<tv/><!DOCTYPE tv>", invalid},
            {"<![CDATA[x]]><tv/>", invalid},
            {"<!x><tv/>", invalid},
            {"<!doctype tv><tv/>", invalid},
            {"<tv></a></tv>", invalid},
            {"</tv>", invalid},
            {"<tv/ >", invalid},
            {"<tv a></tv>", invalid},
            {"<tv a=1></tv>", invalid},
            {"<tv a=\"<\"></tv>", invalid},
            {"<1tv/>", invalid},
            {"<-tv/>", invalid},
            {"<.tv/>", invalid},
            {"< tv/>", invalid},
            {"<tv><c d='x'/></tv >", ""},
            {"<" + QByteArray(256, 'n') + "/>", ""},
            {"<" + QByteArray(257, 'n') + "/>", invalid},
            {"<tv " + QByteArray(257, 'n') + "=\"\"/>", invalid},
            {QByteArray("<tv>").repeated(256) + QByteArray("</tv>").repeated(256), ""},
            {QByteArray("<tv>").repeated(257), invalid},
    };
    for (const auto &[bytes, failure] : cases) {
        const GuideResult expected{{}, {}, QString::fromLatin1(failure)};
        EXPECT_EQ(readGuide(bytes).failure, expected.failure) << bytes.left(60).toStdString();
        if (bytes.size() < 64)
            EXPECT_EQ(readGuideByteByByte(bytes).failure, expected.failure) << bytes.toStdString();
    }
}

TEST(XmltvParser, DamagedGuidesFailCleanlyAndAlikeAtEveryCut)
{
    // Damage a few bytes at a time with the bytes that matter to the
    // tokenizer: the result, a clean refusal included, must not depend on how
    // the file arrives.
    const QByteArray guide = mixedGuide();
    const QByteArray alphabet("<>&;/!?[]-\"'= #x\x80\xC3\xA9\xEF"
                              "a");
    std::mt19937 random(20240301);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = guide;
        for (int change = int(random() % 3); change >= 0; --change)
            damaged[qsizetype(random() % quint32(damaged.size()))] = alphabet[qsizetype(random() % alphabet.size())];
        const GuideResult whole = readGuide(damaged);
        EXPECT_TRUE(whole.failure.isEmpty() || whole.failure == q("IptvInvalidXmltv")
                    || whole.failure == q("IptvUnsupportedGuide"))
                << whole.failure.toStdString();
        ASSERT_EQ(readGuideByteByByte(damaged), whole) << "round " << round;
        const qsizetype cut = 1 + qsizetype(random() % quint32(damaged.size() - 1));
        ASSERT_EQ(readGuide(damaged, {cut}), whole) << "round " << round << " cut at " << cut;
    }
}

TEST(XmltvParser, AFailedTokenizerStaysFailed)
{
    struct : XmlTokenSink
    {
        void startElement(const QString &, const XmlAttributes &) override {}
        void endElement() override {}
        void text(const XmlText &) override {}
    } ignored;
    XmlTokenizer tokenizer(ignored);
    EXPECT_THROW(tokenizer.add("oops"), IptvInvalidXmltv);
    try {
        tokenizer.close();
        ADD_FAILURE() << "close after a failure was accepted";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), q("XmlTokenizer used after it failed or closed"));
    }

    XmltvParser parser(
            0, 1, 0, [](const XmltvChannel &) {}, [](const XmltvProgramme &) {});
    parser.add("<tv/>");
    parser.close();
    EXPECT_THROW(parser.add(" "), StateError);
}

TEST(XmltvParser, RepairsMissingStopsWithinADay)
{
    const QByteArray guide = "<tv>" + programme("20240301100000", nullptr, "<title>First</title>")
            + programme("20240301103000", nullptr, "<title>Second</title>") // ends the first
            + programme("20240301103000", "20240301113000", "<title>Other</title>", "b")
            + programme("20240302113000", nullptr, "<title>Late</title>") // 25 hours on: Second is dropped
            + programme("20240302110000", "20240302120000", "") // starts before Late: Late is dropped
            + programme("20240302130000", nullptr, "<title>Last</title>") // never ends
            + "</tv>";
    const GuideResult result = readGuide(guide);
    EXPECT_TRUE(result.failure.isEmpty());
    QStringList seen;
    for (const XmltvProgramme &p : result.programmes)
        seen.append(p.channelId + QLatin1Char(' ') + p.title + QLatin1Char(' ')
                    + QString::number((p.stopMs - p.startMs) / 60000));
    EXPECT_EQ(seen, QStringList({q("a First 30"), q("b Other 60"), q("a Untitled 60")}));
}

TEST(XmltvParser, ShiftsByTheOffsetThenKeepsTheWindow)
{
    const struct
    {
        const char *start;
        const char *stop;
        qint64 offsetMs;
        std::optional<std::pair<qint64, qint64>> stored;
    } cases[] = {
            {"20240301100000", "20240301110000", 60 * 60000, std::pair{kNow - kHourMs, kNow}},
            {"20240301090000", "20240301100000", 0, std::nullopt}, // ends at the window start
            {"20240301090000", "20240301100000 +0000", 1, std::pair{kNow - 3 * kHourMs + 1, kNow - 2 * kHourMs + 1}},
            {"20240304120000", "20240304130000", 0, std::nullopt}, // starts at the window end
            {"20240304120000", "20240304130000", -1, std::pair{kNow + 72 * kHourMs - 1, kNow + 73 * kHourMs - 1}},
            {"20240301090000", "20240301100000", -12 * kHourMs, std::nullopt},
            {"20240301110000", "20240301110000", 0, std::nullopt}, // stop not after start
            {"20240301120000", "20240301110000", 0, std::nullopt},
            {"2024030112", "20240301130000", 0, std::nullopt}, // unreadable start
    };
    for (const auto &c : cases) {
        const GuideResult result =
                readGuide("<tv>" + programme(c.start, c.stop, "<title>T</title>") + "</tv>", {}, c.offsetMs);
        ASSERT_TRUE(result.failure.isEmpty());
        if (!c.stored) {
            EXPECT_TRUE(result.programmes.isEmpty()) << c.start << " " << c.offsetMs;
            continue;
        }
        ASSERT_EQ(result.programmes.size(), 1) << c.start << " " << c.offsetMs;
        EXPECT_EQ(result.programmes[0].startMs, c.stored->first) << c.start << " " << c.offsetMs;
        EXPECT_EQ(result.programmes[0].stopMs, c.stored->second) << c.start << " " << c.offsetMs;
    }
}

TEST(XmltvParser, TakesDirectChildrenAndTheFirstOfEachField)
{
    const QByteArray guide =
            "<tv><channel id=\"c\"><display-name>One</display-name><x><display-name>Deep</display-name>"
            "</x><display-name>T<b>w</b>o</display-name></channel>"
            "<channel id=\"  \"><display-name>Dropped</display-name></channel>"
            "<channel><display-name>No id</display-name></channel>"
            + programme("20240301110000", "20240301120000",
                        "<title lang=\"en\"> </title><title lang=\"de\">Erste</title>"
                        "<title>Zweite</title><credits><desc>not mine</desc></credits>"
                        "<desc>Real</desc>")
            + programme("20240301110000", "20240301120000", "", " ")
            + "<programme channel=\"c\" start=\"20240301110000\" stop=\"20240301120000\"/></tv>";
    const GuideResult result = readGuide(guide);
    const GuideResult expected{
            {XmltvChannel{q("c"), {q("One"), q("Two")}}},
            {XmltvProgramme{q("a"), kNow - kHourMs, kNow, q("Erste"), std::nullopt, q("Real"), std::nullopt},
             XmltvProgramme{q("c"), kNow - kHourMs, kNow, q("Untitled")}}};
    EXPECT_EQ(result, expected);
}

TEST(XmltvParser, CutsLongTextsWithoutSplittingCharacters)
{
    const QByteArray longTitle = QByteArray(XmltvParser::kMaxFieldUnits - 1, 'x') + "\xF0\x9F\x98\x80" + "tail";
    const QByteArray longRun = QByteArray(XmlTokenizer::kMaxRunBytes - 1, 'y') + "\xC3\xA9" + "z";
    // The value's cap falls inside its last "é".
    const QByteArray longValue = "\xC3\xA9" + QByteArray(XmlTokenizer::kMaxRunBytes - 3, 'v') + "\xC3\xA9more";
    const GuideResult result = readGuide(
            "<tv>" + programme("20240301110000", "20240301120000", "<title>" + longTitle + "</title>")
            + "<channel id=\"" + longValue + "\"><display-name>" + longRun + "</display-name></channel>" + "</tv>");
    ASSERT_TRUE(result.failure.isEmpty());
    ASSERT_EQ(result.programmes.size(), 1);
    EXPECT_EQ(result.programmes[0].title, QString(XmltvParser::kMaxFieldUnits - 1, u'x'));
    ASSERT_EQ(result.channels.size(), 1);
    // The half of "é" the cut left is dropped: the value stays UTF-8.
    EXPECT_EQ(result.channels[0].id, q("é") + QString(XmlTokenizer::kMaxRunBytes - 3, u'v'));
    EXPECT_EQ(result.channels[0].displayNames, QStringList({QString(XmltvParser::kMaxFieldUnits, u'y')}));
}

TEST(XmltvTime, ReadsXmltvDateTimes)
{
    const qint64 march1 = 1709251200000; // 2024-03-01T00:00:00Z
    const std::pair<const char *, std::optional<qint64>> cases[] = {
            {"20240301120000 +0100", march1 + 11 * kHourMs},
            {"20240301120000 +01:00", march1 + 11 * kHourMs},
            {"  20240301120000+0100  ", march1 + 11 * kHourMs},
            {"20240301120000 -0230", march1 + 14 * kHourMs + 30 * 60000},
            {"20240301120000 +05", march1 + 7 * kHourMs},
            {"202403011200", march1 + 12 * kHourMs},
            {"20240301120030123 Z", march1 + 12 * kHourMs + 30000},
            {"20240301120000 Europe/London", march1 + 12 * kHourMs},
            {"20240301 120000", std::nullopt},
            {"20240301120000 +19", std::nullopt},
            {"20240301120000 +1800", march1 - 6 * kHourMs},
            {"20240301120000 +1801", std::nullopt},
            {"20240301120000 +1", std::nullopt},
            {"20240301120000 +010", std::nullopt},
            {"20240301120000 +01000", std::nullopt},
            {"20240229000000", 1709164800000},
            {"20000229000000", 951782400000},
            {"19000229000000", std::nullopt},
            {"20230229000000", std::nullopt},
            {"20240301120060", std::nullopt},
            {"20240301240000", std::nullopt},
            {"20241301000000", std::nullopt},
            {"20240100000000", std::nullopt},
            {"19691231235959", -1000},
            {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(XmltvTime::parse(q(text)), expected) << text;
}

} // namespace
} // namespace zorvan
