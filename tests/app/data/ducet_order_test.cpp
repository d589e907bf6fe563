/*
 * Checks the rank table, indexed by code point, and ducetCompare, which orders texts by their
 * first character. The tests first show that the ranks are dense and unique, then sample known
 * entries, then compare texts, including characters the table gives no rank.
 */
#include "app/data/ducet_order.h"

#include <gtest/gtest.h>

#include <set>

using namespace zorvan;

namespace {

// Goes through UCS-4 so that a code point above U+FFFF becomes a proper surrogate pair.
QString ch(char32_t cp) { return QString::fromUcs4(&cp, 1); }

// The table stores the rank plus one, which leaves 0 free for "no rank"; an unranked character
// gives -1 here. The argument must lie below 0x10000.
int rankOf(char32_t cp) { return int(ducet_order::kRankTable[cp]) - 1; }

TEST(DucetOrder, TableHoldsEachRankOnce)
{
    std::set<int> values;
    int nonZero = 0;
    for (int cp = 0; cp < 0x10000; ++cp) {
        if (ducet_order::kRankTable[cp] != 0) {
            ++nonZero;
            values.insert(ducet_order::kRankTable[cp]);
        }
    }
    // 44,024 filled cells with as many distinct values between 1 and 44,024 leave no gap and no
    // repeat.
    EXPECT_EQ(nonZero, 44'024);
    EXPECT_EQ(values.size(), 44'024u);
    EXPECT_EQ(*values.begin(), 1);
    EXPECT_EQ(*values.rbegin(), 44'024);
}

TEST(DucetOrder, TellingEntries)
{
    // Lower case comes before upper case, and accented forms before the next letter: "a" 4911, "A"
    // 4915, U+00E4 4935, "b" 5037.
    const std::pair<char32_t, int> telling[] = {
        {0x0009, 467},   {0x0020, 475},   {0x0021, 613},   {0x0023, 1058},  {0x0030, 4255},  {0x0031, 4302},
        {0x0039, 4859},  {0x0061, 4911},  {0x0041, 4915},  {0x00E4, 4935},  {0x00C4, 4938},  {0x0062, 5037},
        {0x00E9, 5201},  {0x00C9, 5202},  {0x00DF, 6088},  {0x007A, 6417},  {0x005A, 6421},  {0x03B1, 6537},
        {0x0430, 7021},  {0x05D0, 7801},  {0x0627, 7973},  {0x30A2, 13895}, {0x3042, 13898}, {0x4E00, 15565},
        {0x4E01, 15566}, {0xFFFD, 44023},
    };
    for (const auto &[cp, rank] : telling)
        EXPECT_EQ(rankOf(cp), rank) << std::hex << unsigned(cp);
    for (char32_t unranked : {0x0001u, 0xAC00u, 0xD7A3u, 0xD800u, 0xE000u, 0xFFFFu})
        EXPECT_EQ(ducet_order::kRankTable[unranked], 0) << std::hex << unsigned(unranked);
}

TEST(DucetOrder, ComparesByTheFirstCharacter)
{
    EXPECT_LT(ducetCompare(QStringLiteral("a"), QStringLiteral("A")), 0);
    EXPECT_LT(ducetCompare(QStringLiteral("A"), QStringLiteral("b")), 0);
    EXPECT_LT(ducetCompare(QStringLiteral("A"), ch(0xC4)), 0);
    EXPECT_LT(ducetCompare(ch(0xC4), QStringLiteral("b")), 0);
    // Only the first character counts, so two texts starting with "A" are equal.
    EXPECT_EQ(ducetCompare(QStringLiteral("Alpha"), QStringLiteral("Azure")), 0);
    EXPECT_LT(ducetCompare(QStringLiteral("9 Songs"), QStringLiteral("Abba")), 0);
    EXPECT_LT(ducetCompare(QStringLiteral("!Hero"), QStringLiteral("0 Day")), 0);
    EXPECT_GT(ducetCompare(QStringLiteral("z"), QStringLiteral("Y")), 0);
}

TEST(DucetOrder, RadicalsHanAndUnrankedCharacters)
{
    // No two table entries share a rank, so a radical can equal its ideograph only because the
    // comparison treats them as one.
    EXPECT_EQ(ducetCompare(ch(0x2F00), ch(0x4E00)), 0);
    EXPECT_EQ(ducetCompare(ch(0x2F01), ch(0x4E28)), 0);
    // U+4E28 is 40 code points after U+4E00 but 49 ranks, so characters from elsewhere lie between
    // them.
    EXPECT_EQ(rankOf(0x4E28), 15565 + 49);
    // Extension A sits among the main block by radical.
    EXPECT_LT(rankOf(0x3400), rankOf(0x4E28));
    for (char32_t letter : {0x007Au, 0x03C9u, 0x044Fu, 0x05EAu, 0x30FAu})
        EXPECT_LT(ducetCompare(ch(letter), ch(0x4E00)), 0);

    // Characters without a rank sort after U+FFFD, which has the last rank, 44,023, and among
    // themselves by code point.
    const QString hangul = ch(0xAC00), privateUse = ch(0xE000), astral = ch(0x1F600), fffd = ch(0xFFFD);
    for (const QString &unranked : {hangul, privateUse, astral})
        EXPECT_GT(ducetCompare(unranked, fffd), 0);
    EXPECT_LT(ducetCompare(hangul, privateUse), 0);
    EXPECT_LT(ducetCompare(privateUse, astral), 0);
    EXPECT_GT(ducetCompare(ch(0x1F601), astral), 0);
}

} // namespace
