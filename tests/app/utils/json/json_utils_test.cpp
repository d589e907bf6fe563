/*
 * Checks the lenient readers that accept a JSON value in several shapes and return nothing, zero
 * or false when it does not fit. Numbers and flags may arrive as text, and a single value may
 * stand where a list is expected. Several list readers return references into their argument, so
 * the tests keep the source value in a named variable while they compare addresses. The last test
 * ties the text form of reals to what the JSON writer produces.
 */
#include "app/utils/json/json_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zorvan;
using namespace zorvan::json_utils;

namespace {

TEST(JsonUtils, NumbersAndFlags)
{
    // Reals are cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Text must itself be an integer,
    // which is why "4.2" gives nothing although the number 4.2 would be cut.
    EXPECT_EQ(flexibleInt(Json(3.9)), 3);
    EXPECT_EQ(flexibleInt(Json(-3.9)), -3);
    EXPECT_EQ(flexibleInt(Json("42")), 42);
    EXPECT_EQ(flexibleInt(Json("4.2")), std::nullopt);
    EXPECT_EQ(flexibleInt(Json(true)), std::nullopt);
    // Too large for the integer type, so the reader gives nothing instead of an overflowing
    // conversion.
    EXPECT_EQ(flexibleInt(Json(1e300)), std::nullopt);
    EXPECT_EQ(flexibleIntOrZero(Json()), 0);
    EXPECT_EQ(flexibleDouble(Json("2.5")), 2.5);
    EXPECT_EQ(flexibleDouble(Json(7)), 7.0);
    EXPECT_EQ(flexibleDouble(Json("x")), std::nullopt);

    EXPECT_TRUE(flexibleBool(Json("TRUE")));
    EXPECT_TRUE(flexibleBool(Json("1")));
    EXPECT_TRUE(flexibleBool(Json(1)));
    // The plain reader folds whatever is not a true flag into false; the nullable one below tells
    // an unreadable value from a real false.
    EXPECT_FALSE(flexibleBool(Json("yes")));
    EXPECT_FALSE(flexibleBool(Json(2)));
    // Only an integer 1 is a flag: the real 1.0 is not, so the nullable reader gives nothing for
    // it.
    EXPECT_FALSE(flexibleBool(Json(1.0)));
    EXPECT_FALSE(flexibleBool(Json()));
    EXPECT_EQ(flexibleBoolNullable(Json(1.0)), std::nullopt);
    EXPECT_EQ(flexibleBoolNullable(Json()), std::nullopt);
    EXPECT_EQ(flexibleBoolNullable(Json("false")), false);
}

TEST(JsonUtils, Lists)
{
    // The list readers answer views into the value they were given.
    EXPECT_EQ(flexibleList(Json()), std::nullopt);
    const Json five(5);
    const auto single = flexibleList(five);
    ASSERT_TRUE(single);
    ASSERT_EQ(single->size(), 1u);
    // Equal addresses prove that the element was not copied, so the result is valid only while the
    // source value lives.
    EXPECT_EQ(&single->front(), &five);
    const Json pair = Json::parse("[1, 2]");
    const auto both = flexibleList(pair);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ(&(*both)[1], &pair[1]);
    EXPECT_EQ(flexibleStringList(Json("solo")), QStringList{QStringLiteral("solo")});
    // One element that is not a string rejects the whole list; the bad element is not skipped.
    EXPECT_EQ(flexibleStringList(Json::parse("[1, 2]")), std::nullopt);
    // Each element is split at commas, trimmed, and its empty pieces dropped: ",c" yields only
    // "c".
    EXPECT_EQ(flexibleCsvStringList(Json::parse(R"(["a , b", ",c"])")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(flexibleMapList(Json()).empty());
    const Json one = Json::parse(R"({"a":1})");
    const auto maps = flexibleMapList(one);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(&maps[0].get(), &one);
    const Json mixed = Json::parse(R"([1, {"b":2}, "x", {"c":3}])");
    const auto mixedMaps = flexibleMapList(mixed);
    ASSERT_EQ(mixedMaps.size(), 2u);
    // Entries that are not maps are skipped, so positions shift: the second map found is element 3
    // of the source.
    EXPECT_EQ(&mixedMaps[1].get(), &mixed[3]);
    EXPECT_EQ(firstFlexibleMap(mixed), &mixed[1]);
    EXPECT_EQ(firstFlexibleMap(one), &one);
    EXPECT_EQ(firstFlexibleMap(Json::parse("[1, 2]")), nullptr);

    // Throws for id 2 to show how failures are contained: the list reader drops that entry and
    // keeps 1 and 3, while the object reader gives nothing.
    const auto parseId = [](const Json &m) {
        if (m.at("id").get<int>() == 2)
            throw std::runtime_error("bad");
        return m.at("id").get<int>();
    };
    EXPECT_EQ(parseFlexibleJsonList(Json::parse(R"([{"id":1},{"id":2},{"id":3}])"), parseId), (QList<int>{1, 3}));
    EXPECT_EQ(parseFlexibleJsonObject(Json::parse(R"({"id":2})"), parseId), std::nullopt);
    // Given a list, the object reader parses a map inside it.
    EXPECT_EQ(parseFlexibleJsonObject(Json::parse(R"([{"id":5}])"), parseId), 5);
    // A parser may also decline by returning an empty optional; the entry is left out and the list
    // still holds plain ints.
    const auto maybe = [](const Json &m) -> std::optional<int> {
        return m.contains("id") ? std::optional<int>(1) : std::nullopt;
    };
    EXPECT_EQ(parseFlexibleJsonList(Json::parse(R"([{"id":1},{"x":2}])"), maybe), QList<int>{1});

    // Maps contribute their string under the key and bare strings are taken as they are; a number
    // under the key or a map without it is skipped.
    EXPECT_EQ(stringListFromRaw(Json::parse(R"([{"tag":"a"},{"tag":3},"b",{"other":"c"}])"), QStringLiteral("tag")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(stringListFromRaw(Json::parse("[]")), QStringList{});
    // The last argument turns an empty result into none, where the line above gets an empty list.
    EXPECT_EQ(stringListFromRaw(Json::parse("[]"), std::nullopt, true), std::nullopt);
    EXPECT_EQ(stringListFromRaw(Json("a")), std::nullopt);
    EXPECT_EQ(nullIfEmptyList(std::vector<int>{}), std::nullopt);
}

TEST(JsonUtils, Texts)
{
    // A real keeps its ".0", list elements are written without quotes, and a null field reads the
    // same as a missing one.
    const Json map = Json::parse(R"({"s":"x","n":3,"r":1.0,"z":null,"l":[1,"a"]})");
    EXPECT_EQ(readStringField(map, QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_EQ(readStringField(map, QStringLiteral("n")), QStringLiteral("3"));
    EXPECT_EQ(readStringField(map, QStringLiteral("r")), QStringLiteral("1.0"));
    EXPECT_EQ(readStringField(map, QStringLiteral("l")), QStringLiteral("[1, a]"));
    EXPECT_EQ(readStringField(map, QStringLiteral("z")), std::nullopt);
    EXPECT_EQ(readStringField(map, QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(stringOrEmpty(Json()), QString(QLatin1String("")));
    // Blank and absent candidates are passed over, and the chosen text is returned trimmed.
    EXPECT_EQ(firstNonBlank({QStringLiteral("  "), std::nullopt, QStringLiteral(" last ")}), QStringLiteral("last"));
    EXPECT_EQ(firstNonBlank({QStringLiteral("\t")}), std::nullopt);
}

// One text form of a real serves the field tables, readStringField and JSON:
// finite values are written exactly as the JSON writer writes them, and read
// back to the same number.
TEST(JsonUtils, RealTextIsTheJsonForm)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows surround the switch to exponents: 1e14 is written in full and 1e15 is not; 0.0001
    // is plain and 1e-05 is not. Exponents have at least two digits.
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
            {0.0, "0.0"},
            {-0.0, "-0.0"},
            {8.0, "8.0"},
            {-3.0, "-3.0"},
            {0.1, "0.1"},
            {7.25, "7.25"},
            {12.345, "12.345"},
            {0.0001, "0.0001"},
            {1e-05, "1e-05"},
            {1e-06, "1e-06"},
            {2.5e-7, "2.5e-07"},
            {1e14, "100000000000000.0"},
            {1e15, "1e+15"},
            {1e21, "1e+21"},
            {1.5e300, "1.5e+300"},
            {5e-324, "5e-324"},
            {123456789012345.0, "123456789012345.0"},
            {nan, "NaN"},
            {inf, "Infinity"},
            {-inf, "-Infinity"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(realText(c.value), QLatin1String(c.text));
        EXPECT_EQ(textForm(Json(c.value)), QLatin1String(c.text));
        // JSON has no number for NaN or the infinities, so only finite values can be compared with
        // the writer and read back.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(realText(c.value).toStdString(), Json(c.value).dump());
            const double back = Json::parse(c.text).get<double>();
            EXPECT_EQ(back, c.value);
            // -0.0 equals 0.0, so the comparison above would miss a lost sign.
            EXPECT_EQ(std::signbit(back), std::signbit(c.value));
        }
    }
}

} // namespace
