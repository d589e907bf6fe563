#include "app/utils/text/collation_order.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvan;

namespace {

QString collationChar(char32_t cp)
{
    return QString::fromUcs4(&cp, 1);
}

TEST(CollationOrder, ComparesByTheFirstCharacter)
{
    EXPECT_LT(ducetCompare(QStringLiteral("a"), QStringLiteral("A")), 0);
    EXPECT_LT(ducetCompare(QStringLiteral("A"), QStringLiteral("b")), 0);
    EXPECT_LT(ducetCompare(QStringLiteral("A"), collationChar(0xC4)), 0);
    EXPECT_LT(ducetCompare(collationChar(0xC4), QStringLiteral("b")), 0);
    EXPECT_EQ(ducetCompare(QStringLiteral("Alpha"), QStringLiteral("Azure")), 0);
    EXPECT_LT(ducetCompare(QStringLiteral("9 Songs"), QStringLiteral("Abba")), 0);
    EXPECT_LT(ducetCompare(QStringLiteral("!Hero"), QStringLiteral("0 Day")), 0);
    EXPECT_GT(ducetCompare(QStringLiteral("z"), QStringLiteral("Y")), 0);
    EXPECT_EQ(ducetCompare(QStringLiteral("b"), QStringLiteral("a")), 1);
    EXPECT_EQ(ducetCompare(QStringLiteral("a"), QStringLiteral("b")), -1);
}

// Characters in the order the jump bar shows them: each sorts strictly before
// the next, and so does every later one (the order is total on them).
TEST(CollationOrder, PunctuationDigitsScriptsThenHan)
{
    const std::vector<char32_t> ordered = {
            0x0009, 0x0020, 0x0021, 0x0023, // white space, punctuation
            0x0030, 0x0031, 0x0039, // digits
            0x0061, 0x0041, 0x00E4, 0x00C4, 0x0062, 0x00E9, 0x00C9, 0x00DF, 0x007A, 0x005A, // Latin
            0x03B1, 0x0430, 0x05D0, 0x0627, // Greek, Cyrillic, Hebrew, Arabic
            0xAC00, // Hangul
            0x3042, 0x30A2, // kana: hiragana before katakana
            0x4E00, 0x4E01, 0x3400, 0x4E28, // Han by radical and strokes, Extension A among them
            0xFFFD,
    };
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_EQ(ducetCompare(collationChar(ordered[i]), collationChar(ordered[j])), -1)
                    << std::hex << unsigned(ordered[i]) << " before " << unsigned(ordered[j]);
            EXPECT_EQ(ducetCompare(collationChar(ordered[j]), collationChar(ordered[i])), 1);
        }
    }
}

TEST(CollationOrder, RadicalsCountAsTheirIdeographsAndAstralCharactersAreWhole)
{
    EXPECT_EQ(ducetCompare(collationChar(0x2F00), collationChar(0x4E00)), 0);
    EXPECT_EQ(ducetCompare(collationChar(0x2F01), collationChar(0x4E28)), 0);
    EXPECT_EQ(ducetCompare(collationChar(0x2FD5) + QStringLiteral("x"), collationChar(0x9FA0)), 0);
    for (char32_t letter : {0x007Au, 0x03C9u, 0x044Fu, 0x05EAu, 0x30FAu})
        EXPECT_LT(ducetCompare(collationChar(letter), collationChar(0x4E00)), 0);

    // A surrogate pair is one character: two emoji differ, and an emoji with
    // something after it equals itself.
    EXPECT_NE(ducetCompare(collationChar(0x1F600), collationChar(0x1F601)), 0);
    EXPECT_EQ(ducetCompare(collationChar(0x1F600) + QStringLiteral("a"), collationChar(0x1F600) + QStringLiteral("b")),
              0);
    // Only the same character ties, also where the order sees no difference
    // but the code point (a precomposed letter and itself decomposed differ).
    EXPECT_EQ(ducetCompare(collationChar(0xE000), collationChar(0xE000)), 0);
    EXPECT_NE(ducetCompare(collationChar(0x212B), collationChar(0x00C5)), 0);
}

} // namespace
