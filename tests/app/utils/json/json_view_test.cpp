/*
 * Checks that the templated lenient readers give one answer whichever JSON tree they read, and
 * that text is turned into integers by one rule. Each row of the first test is parsed twice, into
 * a kept Json and a decoded JsonValue, and both go through the same readers against the same
 * expected values. The second test feeds text straight to the integer reader, around the limits of
 * a 64-bit integer.
 */
#include "app/utils/json/json_view.h"

#include "tests/app/models/plex/plex_json_trees.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zorvan;

// The lenient readers answer the same for a decoded body and the kept tree.
TEST(JsonView, BothTreesReadAlike)
{
    // Integers other than 1 are false flags, while reals are no flag at all. 18446744073709551615
    // is 2^64 - 1: too large for qint64, so it has no integer, yet it still reads as a real and
    // keeps its exact digits as text.
    const struct
    {
        const char *json;
        std::optional<qint64> integer;
        std::optional<double> real;
        std::optional<bool> flag;
        const char *text;
    } cases[] = {
            {"7", 7, 7.0, false, "7"},
            {"1", 1, 1.0, true, "1"},
            {"-2.9", -2, -2.9, std::nullopt, "-2.9"},
            {"8.0", 8, 8.0, std::nullopt, "8.0"},
            {"1e300", std::nullopt, 1e300, std::nullopt, "1e+300"},
            {"18446744073709551615", std::nullopt, 18446744073709551615.0, false, "18446744073709551615"},
            {R"(" 42 ")", 42, 42.0, false, " 42 "},
            {R"("TRUE")", std::nullopt, std::nullopt, true, "TRUE"},
            {R"("")", std::nullopt, std::nullopt, false, ""},
            {"true", std::nullopt, std::nullopt, true, "true"},
            {"null", std::nullopt, std::nullopt, std::nullopt, "null"},
            {R"([1, "a", {"b": 2.5}])", std::nullopt, std::nullopt, std::nullopt, "[1, a, {b: 2.5}]"},
    };
    for (const auto &c : cases) {
        const Json kept = test::jsonTree<Json>(c.json);
        const JsonValue decoded = DecodedJson::parse(QByteArrayView(c.json));
        EXPECT_EQ(json_view::flexibleInt(kept), c.integer) << c.json;
        EXPECT_EQ(json_view::flexibleInt(decoded), c.integer) << c.json;
        EXPECT_EQ(json_view::flexibleDouble(kept), c.real) << c.json;
        EXPECT_EQ(json_view::flexibleDouble(decoded), c.real) << c.json;
        EXPECT_EQ(json_view::flexibleBoolNullable(kept), c.flag) << c.json;
        EXPECT_EQ(json_view::flexibleBoolNullable(decoded), c.flag) << c.json;
        EXPECT_EQ(json_view::textForm(kept), QString::fromUtf8(c.text)) << c.json;
        EXPECT_EQ(json_view::textForm(decoded), QString::fromUtf8(c.text)) << c.json;
        // Converting the decoded value must give back the very tree that the other parser built.
        EXPECT_EQ(json_view::toOwned(decoded), kept) << c.json;
    }
}

// A text's integer: plain digits (up to the longest run read without a
// string) and every other spelling read by the same rule.
TEST(JsonView, IntegerFromTextAcrossTheDigitPath)
{
    // Any 18 digits fit in 64 bits, but 19 may not: 9223372036854775807 is the maximum and one
    // more gives nothing, while the minimum is still read with its sign. A plus sign and outer
    // blanks are accepted; inner blanks and a lone sign are not.
    const struct
    {
        const char *text;
        std::optional<qint64> integer;
    } cases[] = {
            {"0", 0},
            {"007", 7},
            {"-12", -12},
            {"-0", 0},
            {"123456789012345678", 123456789012345678},
            {"-123456789012345678", -123456789012345678},
            {"9223372036854775807", std::numeric_limits<qint64>::max()},
            {"-9223372036854775808", std::numeric_limits<qint64>::min()},
            {"9223372036854775808", std::nullopt},
            {"99999999999999999999", std::nullopt},
            {"+5", 5},
            {" -3 ", -3},
            {"-", std::nullopt},
            {"", std::nullopt},
            {"12a", std::nullopt},
            {"1 2", std::nullopt},
            {"--1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json_view::integerFromText(c.text), c.integer) << '"' << c.text << '"';
}
