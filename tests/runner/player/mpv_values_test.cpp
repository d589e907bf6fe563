#include "runner/player/mpv_values.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using engine::Value;
using zorvan::runner::ConversionBudget;
using zorvan::runner::textValue;
using zorvan::runner::valueFromNode;

namespace {

// Owns the storage of hand-built libmpv nodes.
class Nodes
{
public:
    mpv_node str(const char *s)
    {
        mpv_node n{};
        n.format = MPV_FORMAT_STRING;
        n.u.string = const_cast<char *>(s);
        return n;
    }
    mpv_node num(int64_t v)
    {
        mpv_node n{};
        n.format = MPV_FORMAT_INT64;
        n.u.int64 = v;
        return n;
    }
    mpv_node array(std::vector<mpv_node> items)
    {
        auto &stored = m_values.emplace_back(std::move(items));
        auto &list = m_lists.emplace_back();
        list.num = int(stored.size());
        list.values = stored.data();
        mpv_node n{};
        n.format = MPV_FORMAT_NODE_ARRAY;
        n.u.list = &list;
        return n;
    }
    mpv_node map(std::vector<const char *> keys, std::vector<mpv_node> items)
    {
        mpv_node n = array(std::move(items));
        auto &k = m_keys.emplace_back(keys.begin(), keys.end());
        n.u.list->keys = const_cast<char **>(k.data());
        n.format = MPV_FORMAT_NODE_MAP;
        return n;
    }

private:
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<mpv_node_list> m_lists;
    std::deque<std::vector<const char *>> m_keys;
};

Value convert(const mpv_node &n)
{
    ConversionBudget budget;
    return valueFromNode(&n, 0, budget);
}

TEST(MpvValues, ScalarsListsAndMaps)
{
    Nodes b;
    mpv_node flag{};
    flag.format = MPV_FORMAT_FLAG;
    flag.u.flag = 2;
    mpv_node dbl{};
    dbl.format = MPV_FORMAT_DOUBLE;
    dbl.u.double_ = 1.5;
    const mpv_node m = b.map({"id", "title", "on", "pos", "id"}, {b.num(1), b.str("a\xFF"), flag, dbl, b.num(2)});
    const Value v = convert(m);
    // A repeated key keeps the later value; texts are repaired.
    const Value expected = engine::ValueMap{{QStringLiteral("id"), qint64(2)},
                                            {QStringLiteral("title"), Value(QStringLiteral("a\uFFFD"))},
                                            {QStringLiteral("on"), true},
                                            {QStringLiteral("pos"), 1.5}};
    EXPECT_EQ(v, expected);
    // Log texts are repaired the same way.
    EXPECT_EQ(textValue("a\xFF"
                        "b"),
              Value(QStringLiteral("a\uFFFDb")));
    mpv_node none{};
    none.format = MPV_FORMAT_NONE;
    EXPECT_TRUE(convert(none).isNull());
    EXPECT_TRUE(valueFromNode(nullptr, 0, *std::make_unique<ConversionBudget>()).isNull());
}

TEST(MpvValues, CountAboveTheLimitGivesNull)
{
    Nodes b;
    std::vector<mpv_node> many(20000, b.num(1));
    EXPECT_TRUE(convert(b.array(many)).isNull());
}

TEST(MpvValues, NodeBudgetRunsOutInsideALongList)
{
    Nodes b;
    std::vector<mpv_node> maps;
    for (int i = 0; i < 10000; ++i)
        maps.push_back(b.map({"a", "b"}, {b.num(i), b.num(i)}));
    const Value v = convert(b.array(maps));
    ASSERT_TRUE(v.isList());
    const auto &list = v.toList();
    ASSERT_EQ(list.size(), 10000);
    // 1 list node + 3 per map: 5461 maps fit whole, then every node is null.
    const int whole = (ConversionBudget::kMaxNodes - 1) / 3;
    EXPECT_EQ(list[whole - 1][u"b"], Value(qint64(whole - 1)));
    EXPECT_TRUE(list[whole].isNull());
    EXPECT_TRUE(list.back().isNull());
}

TEST(MpvValues, DeepNestingStopsAt32Levels)
{
    Nodes b;
    mpv_node n = b.num(7);
    for (int i = 0; i < 40; ++i)
        n = b.array({n});
    Value v = convert(n);
    int depth = 0;
    while (v.isList()) {
        ASSERT_EQ(v.toList().size(), 1);
        const Value inner = v.toList()[0];
        v = inner;
        ++depth;
    }
    EXPECT_EQ(depth, 32);
    EXPECT_TRUE(v.isNull());
}

TEST(MpvValues, TextBudgetIsExact)
{
    Nodes b;
    const std::string text(64, 'x');
    ConversionBudget fits;
    fits.text = 64;
    const mpv_node s = b.str(text.c_str());
    EXPECT_EQ(valueFromNode(&s, 0, fits), Value(QString::fromStdString(text)));
    EXPECT_EQ(fits.text, 0u);
    ConversionBudget tight;
    tight.text = 63;
    EXPECT_TRUE(valueFromNode(&s, 0, tight).isNull());
}

TEST(MpvValues, NullKeyNullsTheWholeMap)
{
    Nodes b;
    EXPECT_TRUE(convert(b.map({"a", nullptr}, {b.num(1), b.num(2)})).isNull());
    EXPECT_TRUE(convert(b.array({b.str(nullptr)})).toList()[0].isNull());
}

TEST(MpvValues, ObserveFormatsAreExact)
{
    EXPECT_EQ(zorvan::runner::parseObserveFormat(QStringLiteral("node")), MPV_FORMAT_NODE);
    EXPECT_EQ(zorvan::runner::parseObserveFormat(QStringLiteral("bool")), MPV_FORMAT_FLAG);
    EXPECT_EQ(zorvan::runner::parseObserveFormat(QStringLiteral("flag")), MPV_FORMAT_FLAG);
    EXPECT_EQ(zorvan::runner::parseObserveFormat(QStringLiteral("int64")), MPV_FORMAT_INT64);
    EXPECT_EQ(zorvan::runner::parseObserveFormat(QStringLiteral("Double")), MPV_FORMAT_NONE);
    EXPECT_EQ(zorvan::runner::parseObserveFormat(QString()), MPV_FORMAT_NONE);
}

TEST(MpvValues, EventMapsCarryDataOnlyWhenThereIsSome)
{
    EXPECT_EQ(zorvan::runner::makeEventMap("start-file", {}),
              Value(engine::ValueMap{{QStringLiteral("type"), "event"}, {QStringLiteral("name"), "start-file"}}));
    const Value withData = zorvan::runner::makeEventMap("end-file", {{QStringLiteral("reason"), 2}});
    EXPECT_EQ(withData[u"data"][u"reason"], Value(2));
    mpv_event_property p{};
    p.name = "x";
    p.format = MPV_FORMAT_DOUBLE;
    const mpv_node n = zorvan::runner::nodeFromPropertyEvent(&p); // no data: zero
    EXPECT_EQ(n.format, MPV_FORMAT_DOUBLE);
    EXPECT_EQ(n.u.double_, 0.0);
    p.format = MPV_FORMAT_NODE;
    EXPECT_EQ(zorvan::runner::nodeFromPropertyEvent(&p).format, MPV_FORMAT_NONE);
}

} // namespace
