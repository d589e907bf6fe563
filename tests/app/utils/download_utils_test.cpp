/*
 * Pins down how titles, ids and extensions from outside become file names, and how a stored
 * download is matched to a requested version. Titles are cleaned with loss, so two may end up the
 * same; ids are escaped instead, so that different ids keep different names. Both are cut by UTF-8
 * bytes. The title formatter joins the two: it falls back to the escaped id when cleaning leaves
 * nothing of the title.
 */
#include "app/utils/download_utils.h"
#include "app/utils/downloaded_version_match.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(DownloadNames, TitlesBecomeNamesThatStayInTheirFolder)
{
    const QString long300 = QString(300, QLatin1Char('a'));
    // 149 ASCII bytes, then a two-byte letter that would end at byte 151.
    const QString straddling = QString(149, QLatin1Char('b')) + QStringLiteral("é") + QStringLiteral("cc");
    const struct
    {
        QString title;
        QString expected;
    } cases[] = {
            {QStringLiteral("Night Train: Return"), QStringLiteral("Night Train Return")},
            {QStringLiteral("What's Next?"), QStringLiteral("What's Next")},
            {QStringLiteral("Mr. Nobody"), QStringLiteral("Mr_ Nobody")},
            {QStringLiteral("A.B.C."), QStringLiteral("A_B_C")},
            {QStringLiteral(".hidden"), QStringLiteral("hidden")},
            {QStringLiteral("  spaced  "), QStringLiteral("spaced")},
            {QStringLiteral("...?"), QString()},
            {QStringLiteral("../../etc/passwd"), QStringLiteral("etcpasswd")},
            {QStringLiteral("a\\b|c*d<e>f\"g"), QStringLiteral("abcdefg")},
            {QStringLiteral("tab\there\u0001\u007f\u0085end"), QStringLiteral("tabhereend")},
            {QStringLiteral("x \u0001"), QStringLiteral("x")},
            {QStringLiteral("CON"), QStringLiteral("CON_")},
            {QStringLiteral("con"), QStringLiteral("con_")},
            {QStringLiteral("Lpt9"), QStringLiteral("Lpt9_")},
            {QStringLiteral("COM0"), QStringLiteral("COM0")},
            {QStringLiteral("CONSOLE"), QStringLiteral("CONSOLE")},
            {QStringLiteral("nul.txt"), QStringLiteral("nul_txt")},
            {long300, QString(150, QLatin1Char('a'))},
            {straddling, QString(149, QLatin1Char('b'))},
    };
    for (const auto &c : cases) {
        const QString name = sanitizeDownloadFileName(c.title);
        EXPECT_EQ(name, c.expected) << c.title.toStdString();
        // The cap counts UTF-8 bytes, not QString units. The straddling title has 149 bytes and
        // then a two-byte letter, so it is cut to 149 rather than 150.
        EXPECT_LE(name.toUtf8().size(), kMaxTitleNameBytes);
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
    }
    // A cut never splits an emoji (four bytes, two UTF-16 units).
    const QString emoji = QString(148, QLatin1Char('e')) + QStringLiteral("\U0001F600");
    // 148 bytes plus the four of the emoji make 152, past the cut at 150, so the whole emoji goes
    // and no half of its surrogate pair is left.
    EXPECT_EQ(sanitizeDownloadFileName(emoji), QString(148, QLatin1Char('e')));
    EXPECT_TRUE(sanitizeDownloadFileName(emoji).isValidUtf16());
}

TEST(DownloadNames, TitleWithYearFallsBackToTheId)
{
    EXPECT_EQ(formatDownloadTitleWithYear(QStringLiteral("Night Train: Return"), 2017, QStringLiteral("1")),
              QStringLiteral("Night Train Return (2017)"));
    EXPECT_EQ(formatDownloadTitleWithYear(QStringLiteral("..."), std::nullopt, QStringLiteral("42")),
              QStringLiteral("42"));
    // The id stands in for the title only; the year is still added. It is escaped on the way, so
    // its slash cannot open a folder.
    EXPECT_EQ(formatDownloadTitleWithYear(QStringLiteral("..."), 1999, QStringLiteral("../x")),
              QStringLiteral("..%2Fx (1999)"));
}

TEST(DownloadNames, IdsAreEncodedOneToOne)
{
    const QString longId = QString(200, QLatin1Char('z'));
    // The percent sign is escaped as well, or an id that already contains "%2F" could collide with
    // an escaped slash. The names "." and ".." are escaped whole. A device name has just its last
    // character escaped, and is also found before a dot: "com1.x" becomes "com%31.x".
    const struct
    {
        QString id;
        QString expected;
    } cases[] = {
            {QStringLiteral("4711"), QStringLiteral("4711")},
            {QStringLiteral("a1b2c3"), QStringLiteral("a1b2c3")},
            {QStringLiteral("abc-DEF_1.2"), QStringLiteral("abc-DEF_1.2")},
            {QStringLiteral("../../x"), QStringLiteral("..%2F..%2Fx")},
            {QStringLiteral("."), QStringLiteral("%2E")},
            {QStringLiteral(".."), QStringLiteral("%2E%2E")},
            {QStringLiteral("a b%"), QStringLiteral("a%20b%25")},
            {QStringLiteral("é"), QStringLiteral("%C3%A9")},
            {QStringLiteral("CON"), QStringLiteral("CO%4E")},
            {QStringLiteral("com1.x"), QStringLiteral("com%31.x")},
            {QStringLiteral("C:\\x"), QStringLiteral("C%3A%5Cx")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(downloadIdName(c.id), c.expected) << c.id.toStdString();

    const QString name = downloadIdName(longId);
    // A shortened id may pass the cap by 17 bytes: the "~" and up to 16 more after it.
    EXPECT_LE(name.toUtf8().size(), kMaxTitleNameBytes + 17);
    EXPECT_TRUE(name.startsWith(QString(150, QLatin1Char('z')) + QLatin1Char('~')));
    // Both ids begin with the same 150 letters, so the part after the "~" must depend on the whole
    // id.
    EXPECT_NE(name, downloadIdName(longId + QLatin1Char('z')));
    // A long id of encoded bytes is never cut inside a "%XX".
    const QString encoded = downloadIdName(QLatin1Char('a') + QString(100, QLatin1Char('/')));
    // The "a" and 49 escapes take 1 + 49 * 3 = 148 bytes; a fiftieth would end at 151, so the cut
    // falls back to 148.
    EXPECT_TRUE(encoded.section(QLatin1Char('~'), 0, 0).endsWith(QStringLiteral("%2F")));
}

TEST(DownloadNames, ExtensionsNumbersAndContainment)
{
    EXPECT_EQ(downloadExtension(QStringLiteral("mkv"), QStringLiteral("mp4")), QStringLiteral("mkv"));
    // An extension that is empty, holds a path or is too long (here 16 letters) is replaced by the
    // fallback, not repaired.
    EXPECT_EQ(downloadExtension(QStringLiteral("../sh"), QStringLiteral("mp4")), QStringLiteral("mp4"));
    EXPECT_EQ(downloadExtension(QString(), QStringLiteral("srt")), QStringLiteral("srt"));
    EXPECT_EQ(downloadExtension(QStringLiteral("averyverylongext"), QStringLiteral("srt")), QStringLiteral("srt"));
    EXPECT_EQ(twoDigitNumber(0), QStringLiteral("00"));
    EXPECT_EQ(twoDigitNumber(1), QStringLiteral("01"));
    EXPECT_EQ(twoDigitNumber(10), QStringLiteral("10"));
    EXPECT_EQ(twoDigitNumber(123), QStringLiteral("123"));
    EXPECT_TRUE(pathLiesInside(QStringLiteral("/r/a/b"), QStringLiteral("/r")));
    EXPECT_TRUE(pathLiesInside(QStringLiteral("/r/a"), QStringLiteral("/r/")));
    EXPECT_FALSE(pathLiesInside(QStringLiteral("/r"), QStringLiteral("/r")));
    // A shared text prefix is not enough: the root must end at a separator.
    EXPECT_FALSE(pathLiesInside(QStringLiteral("/rx/a"), QStringLiteral("/r")));
    // Dot segments are resolved before comparing, since this path really leads to "/x".
    EXPECT_FALSE(pathLiesInside(QStringLiteral("/r/a/../../x"), QStringLiteral("/r")));
    EXPECT_FALSE(pathLiesInside(QString(), QStringLiteral("/r")));
}

TEST(DownloadedVersionMatch, SourceIdFirstThenIndex)
{
    const DownloadedVersion withId{.mediaIndex = 1, .mediaSourceId = QStringLiteral("b")};
    const DownloadedVersion withoutId{.mediaIndex = 1, .mediaSourceId = std::nullopt};
    // When both sides have an id, the trimmed ids decide and the index is ignored. When either
    // lacks one, the index decides. A request with neither matches whatever is stored.
    const struct
    {
        const char *name;
        DownloadedVersion stored;
        std::optional<int> index;
        std::optional<QString> sourceId;
        bool matches;
    } cases[] = {
            {"same id, other index", withId, 0, QStringLiteral("b"), true},
            {"id with spaces", withId, 7, QStringLiteral("  b "), true},
            {"other id, same index", withId, 1, QStringLiteral("a"), false},
            {"blank request falls back to index", withId, 0, QStringLiteral("  "), false},
            {"no stored id, other index", withoutId, 0, QStringLiteral("b"), false},
            {"no stored id, same index", withoutId, 1, std::nullopt, true},
            {"nothing requested", withoutId, std::nullopt, std::nullopt, true},
            {"stored id, nothing requested", withId, std::nullopt, std::nullopt, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(downloadedVersionMatches(c.stored, c.index, c.sourceId), c.matches) << c.name;
}
