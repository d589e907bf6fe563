#include "app/utils/json/json_view.h"

#include "tests/app/models/plex/plex_json_trees.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zorvan;

// The lenient readers answer the same for a decoded body and the kept tree.
TEST(JsonView, BothTreesReadAlike)
{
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
        EXPECT_EQ(json_view::toOwned(decoded), kept) << c.json;
    }
}

// Texts read through a body's pool read as the plain ones do; equal texts of
// one body are one string, and a thread other than the pool's reads plainly.
TEST(JsonView, EqualTextsOfOneBodyShareOneString)
{
    QByteArray body = "[";
    for (int i = 0; i < 300; ++i) // distinct texts enough to grow the pool several times
        body += "\"t" + QByteArray::number(i) + "\",\"same\",\"\u00dcber \u00e9t\u00e9\",\"\",";
    body += "5,null]";
    const JsonValue root = DecodedJson::parse(body);
    const QList<JsonValue> values = root.list();
    for (const JsonValue &value : values) {
        const std::optional<QString> shared = json_view::sharedText(value);
        EXPECT_EQ(shared, value.text());
        if (shared)
            EXPECT_EQ(json_view::sharedText(value)->constData(), shared->constData()) << shared->toStdString();
    }
    EXPECT_EQ(values[1].sharedText()->constData(), values[5].sharedText()->constData());
    EXPECT_EQ(values[2].sharedText(), QStringLiteral("Über été"));
    EXPECT_EQ(values[3].sharedText(), QString(""));

    TextPool *pool = json_view::textPool(root);
    ASSERT_TRUE(pool);
    const QString built = QStringLiteral("/Items/") + QString::number(7);
    EXPECT_EQ(pool->intern(built), built);
    EXPECT_EQ(pool->intern(QString(built.constData(), built.size())).constData(), pool->intern(built).constData());

    TextPool *elsewherePool = pool;
    std::optional<QString> elsewhere;
    std::thread([&] {
        elsewherePool = values[1].textPool();
        elsewhere = values[1].sharedText();
    }).join();
    EXPECT_EQ(elsewherePool, nullptr);
    EXPECT_EQ(elsewhere, QStringLiteral("same"));
    EXPECT_NE(elsewhere->constData(), values[1].sharedText()->constData());
    EXPECT_EQ(json_view::textPool(test::jsonTree<Json>("\"same\"")), nullptr);
}
