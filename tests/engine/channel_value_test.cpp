/*
 * Pins how Value and ValueMap behave as plain data: which kind a C++ literal takes, when a
 * conversion falls back, how a map orders its members and how lookups chain through nested values.
 * No messenger or event loop takes part.
 */
#include "engine/channel_value.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(ChannelValue, LiteralsPickTheirKind)
{
    EXPECT_TRUE(Value(5).isInt32());
    EXPECT_TRUE(Value(5LL).isInt64());
    EXPECT_TRUE(Value(qint64(5)).isInt64());
    EXPECT_TRUE(Value(2.0).isDouble());
    EXPECT_TRUE(Value("text").isString());
    EXPECT_TRUE(Value(true).isBool());
    EXPECT_TRUE(Value(nullptr).isNull());
    EXPECT_EQ(Value(QByteArray("ab")).type(), ValueType::uint8List);

    // Kinds stay apart: an int32 5 is not an int64 5.
    EXPECT_NE(Value(5), Value(qint64(5)));
    EXPECT_EQ(Value(5).toInt64(), 5);
    EXPECT_EQ(Value(qint64(5)).toInt32(-1), -1);
    EXPECT_EQ(Value(5).toDouble(1.0), 1.0);
    EXPECT_EQ(Value(5).toNumber(), 5.0);
    EXPECT_TRUE(Value(5).asString().isEmpty());
}

TEST(ChannelValue, MapKeepsInsertionOrderAndReplacesInPlace)
{
    ValueMap map{{"b", 1}, {"a", 2}, {"c", 3}};
    map.insert("a", "later");
    EXPECT_EQ(map.keys(), (QList<QString>{"b", "a", "c"}));
    EXPECT_EQ(map["a"], Value("later"));
    // find tells an absent key from one holding null; the index operator gives null for both.
    EXPECT_EQ(map.find("missing"), nullptr);
    EXPECT_TRUE(map["missing"].isNull());

    // Equality follows member order, as the encoded form does.
    EXPECT_NE((ValueMap{{"x", 1}, {"y", 2}}), (ValueMap{{"y", 2}, {"x", 1}}));

    // A copy is independent once changed.
    ValueMap copy = map;
    copy.insert("d", 4);
    EXPECT_EQ(map.size(), 3);
    EXPECT_EQ(copy.size(), 4);
}

TEST(ChannelValue, LargeMapLookupSurvivesReplaceAndRemove)
{
    ValueMap map;
    for (int i = 0; i < 200; ++i)
        map.insert(QStringLiteral("k%1").arg(i), i);
    map.insert("k7", "seven");
    ASSERT_TRUE(map.remove(u"k3"));
    EXPECT_FALSE(map.remove("k3"));
    EXPECT_EQ(map.size(), 199);
    EXPECT_EQ(map["k7"], Value("seven"));
    // Replacing k7 left it at position 7, and removing k3 then moved it down to 6, so lookups must
    // follow the shift.
    EXPECT_EQ(map.keys().at(6), "k7");
    EXPECT_EQ(map[QStringLiteral("k199")], Value(199));
    EXPECT_FALSE(map.contains("k3"));
}

TEST(ChannelValue, LookupThroughAValue)
{
    const Value v = ValueMap{{"type", "event"}, {"data", ValueMap{{"reason", 4}}}};
    EXPECT_EQ(v["type"].asString(), "event");
    EXPECT_EQ(v["data"]["reason"].toInt32(), 4);
    ASSERT_NE(v.find("data"), nullptr);
    // Looking into a value that is not a map gives nullptr or an empty map, so chained lookups
    // need no type check first.
    EXPECT_EQ(Value(3).find("x"), nullptr);
    EXPECT_TRUE(Value(3).toMap().isEmpty());
    EXPECT_EQ(v.debugText(), R"({"type": "event", "data": {"reason": 4}})");
}

} // namespace
