/*
 * Runs UTF-8 repair and validation against a table of byte strings. The parameterised test repairs
 * each input, compares the result with the expected text and then has the validator accept it, so
 * the two functions must agree on what is well formed. A separate test covers null pointers, the
 * call without a length and the count of valid bytes before an error.
 */
#include "runner/utf8.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct RepairCase
{
    std::string input;
    std::string expected;
};

// The input with its non-ASCII bytes as \xNN, for readable test names.
void PrintTo(const RepairCase &c, std::ostream *os)
{
    static const char hex[] = "0123456789ABCDEF";
    *os << '"';
    // Unsigned, so that b >> 4 stays within 0 to 15: 0xC3 prints through hex[12] and hex[3]. A
    // signed char could give a negative index.
    for (unsigned char b : c.input) {
        if (b >= 0x20 && b < 0x7F)
            *os << char(b);
        else
            *os << "\\x" << hex[b >> 4] << hex[b & 15];
    }
    *os << '"';
}

class Utf8Repair : public ::testing::TestWithParam<RepairCase>
{};

const std::string R = "\xEF\xBF\xBD";

// Literals are split after \xFF and \x80 because a hex escape takes in every hex digit that
// follows, and b and a are hex digits. The last case gives its length, 3, since the string would
// otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Repair,
                         ::testing::Values(RepairCase{"", ""},
                                           RepairCase{"plain ascii text that is long", "plain ascii text that is long"},
                                           RepairCase{"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xAC",
                                                      "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
                                           RepairCase{"a\xFF"
                                                      "b",
                                                      "a" + R + "b"},
                                           RepairCase{"end\xC3", "end" + R}, // truncated two-byte sequence
                                           RepairCase{"x\xE2\x82", "x" + R + R}, // each failing byte once
                                           RepairCase{"\xC0\xAF", R + R}, // overlong
                                           RepairCase{"\xED\xA0\x80", R + R + R}, // surrogate
                                           RepairCase{"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
                                           RepairCase{"\x80"
                                                      "abcdefghij\xFE",
                                                      R + "abcdefghij" + R}, // stray bytes around ASCII
                                           RepairCase{std::string("a\0b", 3), std::string("a\0b", 3)}));

TEST_P(Utf8Repair, EachFailingByteBecomesOneReplacement)
{
    const auto &c = GetParam();
    const std::string out = zorvan::runner::repairUtf8(c.input.data(), c.input.size());
    EXPECT_EQ(out, c.expected);
    EXPECT_TRUE(zorvan::runner::validateUtf8(out.data(), out.size()));
}

TEST(Utf8, NullTextsGiveEmptyStrings)
{
    EXPECT_EQ(zorvan::runner::repairUtf8(nullptr), "");
    EXPECT_EQ(zorvan::runner::repairUtf8(nullptr, 5), "");
    EXPECT_EQ(zorvan::runner::repairUtf8("ok"), "ok");
    // The bad byte sits at offset 3, so validBytes counts abc alone and not the xyz after it.
    const auto check = zorvan::runner::validateUtf8WithErrors("abc\xFFxyz", 7);
    EXPECT_FALSE(check.valid);
    EXPECT_EQ(check.validBytes, 3u);
}

} // namespace
