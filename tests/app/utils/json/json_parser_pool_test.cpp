#include "app/utils/json/decoded_json.h"
#include "app/utils/json/detached_entries.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zorvan;

namespace {

QByteArray jsonParserPoolBody(int n)
{
    return QByteArrayLiteral("{\"name\":\"body ") + QByteArray::number(n) + QByteArrayLiteral("\",\"n\":")
            + QByteArray::number(n) + QByteArrayLiteral(",\"list\":[") + QByteArray::number(n)
            + QByteArrayLiteral("]}");
}

} // namespace

// A value kept from a body stays what it read while later bodies are decoded
// by the same pool: its parser is not reused until the value is gone.
TEST(JsonParserPool, KeptValuesOutliveLaterParses)
{
    const std::shared_ptr<JsonParserPool> pool = JsonParserPool::create();
    const JsonValue first = DecodedJson::parse(jsonParserPoolBody(1), pool);
    const JsonValue firstName = first.member("name");
    const std::string_view firstUtf8 = *firstName.utf8();
    QList<JsonValue> later;
    for (int n = 2; n < 6; ++n)
        later.append(DecodedJson::parse(jsonParserPoolBody(n), pool));
    EXPECT_EQ(firstName.text(), QStringLiteral("body 1"));
    EXPECT_EQ(firstUtf8, "body 1");
    EXPECT_EQ(first.member("list").list().value(0).integer(), 1);
    for (int n = 2; n < 6; ++n)
        EXPECT_EQ(later[n - 2].member("n").integer(), n);
    EXPECT_EQ(pool->idleCount(), 0u) << "every parser is still held by a value";
}

// Parsers go back when their bodies are gone, at most kMaxIdle of them, and a
// parser sized by a large body reads a small one after it (and the reverse).
TEST(JsonParserPool, ParsersComeBackAndAreReused)
{
    const std::shared_ptr<JsonParserPool> pool = JsonParserPool::create();
    {
        QList<JsonValue> held;
        for (int n = 0; n < 4; ++n)
            held.append(DecodedJson::parse(jsonParserPoolBody(n), pool));
    }
    EXPECT_EQ(pool->idleCount(), JsonParserPool::kMaxIdle);

    QByteArray large = "[";
    for (int i = 0; i < 20000; ++i)
        large += QByteArray::number(i) + ',';
    large += "\"end\"]";
    EXPECT_EQ(DecodedJson::parse(large, pool).size(), 20001);
    EXPECT_EQ(DecodedJson::parse(jsonParserPoolBody(7), pool).member("n").integer(), 7);
    EXPECT_EQ(DecodedJson::parse(large, pool).list().last().text(), QStringLiteral("end"));
    EXPECT_EQ(pool->idleCount(), JsonParserPool::kMaxIdle);
}

// A failed parse gives its parser back in a state the next body reads from;
// a repaired UTF-8 body and the depth limit behave as without a pool.
TEST(JsonParserPool, FailuresLeaveTheParserUsable)
{
    const std::shared_ptr<JsonParserPool> pool = JsonParserPool::create();
    const QByteArray deep = QByteArray(kMaxJsonDepth + 1, '[') + QByteArray(kMaxJsonDepth + 1, ']');
    const struct
    {
        const char *label;
        QByteArray body;
    } broken[] = {
            {"malformed", "{\"a\":"},
            {"too deep", deep},
            {"empty", ""},
    };
    for (const auto &c : broken) {
        EXPECT_THROW(DecodedJson::parse(c.body, pool), JsonBodyError) << c.label;
        EXPECT_EQ(DecodedJson::parse(jsonParserPoolBody(3), pool).member("name").text(), QStringLiteral("body 3"))
                << "after " << c.label;
    }
    EXPECT_EQ(DecodedJson::parse(QByteArray("{\"t\":\"a\xff"
                                            "b\"}"),
                                 pool)
                      .member("t")
                      .text(),
              QStringLiteral("a\uFFFDb"));
}

// Values may outlive their pool; threads parsing at once each get a parser.
TEST(JsonParserPool, OutlivesItsPoolAndServesThreads)
{
    std::shared_ptr<JsonParserPool> pool = JsonParserPool::create();
    const JsonValue kept = DecodedJson::parse(jsonParserPoolBody(9), pool);
    QList<JsonValue> results(8);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 50; ++round) {
                    const JsonValue v = DecodedJson::parse(jsonParserPoolBody(t * 100 + round), pool);
                    if (v.member("n").integer() != t * 100 + round)
                        return;
                    results[t] = v;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(results[t].member("n").integer(), t * 100 + 49) << t;
    pool.reset();
    EXPECT_EQ(kept.member("name").text(), QStringLiteral("body 9"));
    results.clear();
}

// The few entries kept of a long answer, read anew: they keep a document of
// their own text, and the long answer goes with its last other value.
TEST(JsonParserPool, DetachedValuesKeepOnlyTheirOwnText)
{
    QByteArray body = "[";
    for (int i = 0; i < 10'000; ++i)
        body += (i ? ",{\"Id\":\"" : "{\"Id\":\"") + QByteArray::number(i) + "\",\"Name\":\"Entry\"}";
    body += ']';
    const QList<JsonValue> all = DecodedJson::parse(body).list();
    ASSERT_EQ(all.size(), 10'000);
    const QList<JsonValue> kept = answer_bounds::detachedEntries(all.mid(0, 2));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[1].toJson(), all[1].toJson());
    EXPECT_EQ(kept[0].member("Id").text(), QStringLiteral("0"));
    EXPECT_GT(all[0].documentBytes(), body.size() - 1);
    EXPECT_LT(kept[0].documentBytes(), 100);
    EXPECT_TRUE(answer_bounds::detachedEntries({}).isEmpty());
}
