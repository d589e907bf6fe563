#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/core/xtream/json_array_splitter.h"
#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/core/xtream/xtream_stream_parser.h"
#include "app/utils/json/decoded_json.h"
#include "tests/support/chunks.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace zorvan {
namespace {

using test::optionalText;
using test::q;

// The failure text of `normalizeBase`, or none when it gave a base.
std::optional<QString> normalizeFailure(const QString &text)
{
    try {
        Xtream::normalizeBase(text);
    } catch (const IptvFailure &failure) {
        return failure.message();
    }
    return std::nullopt;
}

TEST(XtreamAddress, NormalizesWhatUsersType)
{
    struct Case
    {
        const char *typed;
        const char *base; // null: fails
        const char *failure;
    };
    const char *invalid = "That server address isn't valid";
    const Case cases[] = {
            {" Example.COM:8080/get.php?x=1", "http://example.com:8080", nullptr},
            {"https://tv.example:443/sub/dir/player_api.php", "https://tv.example/sub/dir", nullptr},
            {"HTTPS://TV.Example/Panel/XMLTV.PHP#top", "https://tv.example/Panel", nullptr},
            {"http://tv.example:80//a//b/", "http://tv.example/a/b", nullptr},
            {"https://tv.example:80", "https://tv.example:80", nullptr},
            {"http://user:secret@tv.example/panel_api.php", "http://tv.example", nullptr},
            {"http://[2001:DB8::1]:8080/", "http://[2001:db8::1]:8080", nullptr},
            {"tv.example/get.php/extra", "http://tv.example/get.php/extra", nullptr},
            {"ftp://tv.example", nullptr, invalid},
            {"http://", nullptr, invalid},
            {"http://tv example", nullptr, invalid},
            {"http://tv.example:99999", nullptr, invalid},
            {"   ", nullptr, "Enter a server address"},
            {"", nullptr, "Enter a server address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.base)
            EXPECT_EQ(Xtream::normalizeBase(q(c.typed)), q(c.base));
        else
            EXPECT_EQ(normalizeFailure(q(c.typed)), optionalText(c.failure));
    }
}

TEST(XtreamAddress, BuildsEncodedRequestAddresses)
{
    const XtreamCredentials account{q("http://tv.example:8080/sub"), q("a user"), q("p&w~.x=é")};
    EXPECT_EQ(account.apiUrl(),
              q("http://tv.example:8080/sub/player_api.php?username=a%20user&password=p%26w~.x%3D%C3%A9"));
    EXPECT_EQ(account.apiUrl(q("get_live_streams")),
              q("http://tv.example:8080/sub/player_api.php?username=a%20user&password=p%26w~.x%3D%C3%A9"
                "&action=get_live_streams"));
    EXPECT_EQ(account.epgUrl(), q("http://tv.example:8080/sub/xmltv.php?username=a%20user&password=p%26w~.x%3D%C3%A9"));
    EXPECT_EQ(account.toString(), q("XtreamCredentials(host=tv.example, username=a user, password=***)"));

    const XtreamCredentials plain{q("http://tv.example"), q("u"), q("p")};
    EXPECT_EQ(plain.streamUrl(q("123")), q("http://tv.example/live/u/p/123.ts"));
    EXPECT_EQ(account.streamUrl(q("9/1")), q("http://tv.example:8080/sub/live/a%20user/p%26w~.x%3D%C3%A9/9%2F1.ts"));
}

// The first element of a JSON list, so a case can give any JSON value.
JsonValue firstJson(const char *json)
{
    return DecodedJson::parse(QByteArray("[") + json + "]").list().value(0);
}

TEST(XtreamJson, CoercesValuesToTextAndIntegers)
{
    struct Case
    {
        const char *json;
        const char *text;
        std::optional<qint64> integer;
    };
    const Case cases[] = {
            {"\"  12 \"", "12", 12},
            {"\"12.7\"", "12.7", 12},
            {"-3.9", "-3.9", -3},
            {"\"1e3\"", "1e3", 1000},
            {"5.0", "5", 5},
            {"true", "1", 1},
            {"false", "0", 0},
            {"9223372036854775807", "9223372036854775807", std::numeric_limits<qint64>::max()},
            {"1e19", "1e+19", std::nullopt},
            {"18446744073709551615", "18446744073709552000", std::nullopt},
            {"\"abc\"", "abc", std::nullopt},
            {"\"\"", "", std::nullopt},
            {"\"NaN\"", "NaN", std::nullopt},
            {"null", nullptr, std::nullopt},
            {"[1]", nullptr, std::nullopt},
            {"{\"a\":1}", nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const JsonValue value = firstJson(c.json);
        EXPECT_EQ(Xtream::str(value), optionalText(c.text));
        EXPECT_EQ(Xtream::toLong(value), c.integer);
    }
    EXPECT_EQ(Xtream::str(JsonValue()), std::nullopt);
}

// Whether reading the answer failed as an failsAsUnexpected response.
template <typename Read>
bool failsAsUnexpected(Read read)
{
    try {
        read();
    } catch (const IptvUnexpectedResponse &) {
        return true;
    }
    return false;
}

// The failure text `checkAccount` gives, or none when it accepts the account.
std::optional<QString> checkFailure(const XtreamAuth &auth)
{
    try {
        Xtream::checkAccount(auth);
    } catch (const IptvFailure &failure) {
        return failure.message();
    }
    return std::nullopt;
}

TEST(XtreamAccount, ReadsAccountAnswers)
{
    struct Case
    {
        const char *answer;
        std::optional<XtreamAccount> account; // none: not authenticated
        const char *checkFailure;
    };
    const Case cases[] = {
            {R"({"user_info":{"auth":1,"status":"Active","exp_date":"1700000000","active_cons":"2",)"
             R"("max_connections":3,"is_trial":"0"},"server_info":{}})",
             XtreamAccount{q("Active"), 1'700'000'000'000, 2, 3, false}, nullptr},
            {"\xEF\xBB\xBF{\"user_info\":{\"auth\":true,\"status\":\"active\",\"exp_date\":null,\"is_trial\":true}}",
             XtreamAccount{q("active"), std::nullopt, std::nullopt, std::nullopt, true}, nullptr},
            {R"({"user_info":{"auth":"TRUE","exp_date":0}})",
             XtreamAccount{q("Unknown"), std::nullopt, std::nullopt, std::nullopt, false}, "This account is unknown"},
            {R"({"user_info":{"auth":"1","status":"Expired","exp_date":-5,"max_connections":"1.0"}})",
             XtreamAccount{q("Expired"), std::nullopt, std::nullopt, 1, false}, "This account is expired"},
            {R"({"user_info":{"auth":1,"status":"Banned","exp_date":"1e17"}})",
             XtreamAccount{q("Banned"), std::nullopt, std::nullopt, std::nullopt, false}, "This account is banned"},
            {R"({"user_info":{"auth":1,"status":"","exp_date":12.9}})",
             XtreamAccount{q(""), 12'000, std::nullopt, std::nullopt, false}, "This account is "},
            // What panels answer a wrong login with.
            {R"({"user_info":{"auth":0}})", std::nullopt, "Wrong username or password \u2014 edit the playlist"},
            {R"({"user_info":{"auth":"0","status":"Active"}})", std::nullopt,
             "Wrong username or password \u2014 edit the playlist"},
            {R"({"user_info":[],"error":"401 Unauthorized"})", std::nullopt,
             "Wrong username or password \u2014 edit the playlist"},
            {R"({"user_info":{}})", std::nullopt, "Wrong username or password \u2014 edit the playlist"},
            {"[]", std::nullopt, "Wrong username or password \u2014 edit the playlist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        const XtreamAuth auth = Xtream::auth(QByteArray(c.answer));
        EXPECT_EQ(auth, (XtreamAuth{c.account.has_value(), c.account}));
        EXPECT_EQ(checkFailure(auth), optionalText(c.checkFailure));
    }
    EXPECT_EQ(Xtream::checkAccount(Xtream::auth(QByteArray(cases[0].answer))), *cases[0].account);
}

TEST(XtreamAccount, RefusesAnswersThatAreNotSmallUtf8Json)
{
    const QByteArray tooLarge = "[" + QByteArray(Xtream::kMaxSmallAnswerBytes, ' ') + "]";
    const QByteArray answers[] = {
            QByteArray("<html><body>401 Unauthorized</body></html>"),
            QByteArray(),
            QByteArray("\xEF\xBB\xBF"),
            QByteArray("{\"user_info\":{\"auth\":1,\"status\":\"Act\xFFive\"}}"),
            QByteArray("{\"user_info\":"),
            tooLarge,
    };
    for (const QByteArray &answer : answers) {
        SCOPED_TRACE(answer.left(60).toStdString());
        EXPECT_TRUE(failsAsUnexpected([&] { Xtream::auth(answer); }));
        if (answer != tooLarge)
            EXPECT_TRUE(failsAsUnexpected([&] { Xtream::categories(answer); }));
    }
    // The category list has a cap of its own, above the others'.
    EXPECT_TRUE(Xtream::categories(tooLarge).isEmpty());
    EXPECT_TRUE(failsAsUnexpected(
            [] { Xtream::categories("[" + QByteArray(Xtream::kMaxCategoryAnswerBytes, ' ') + "]"); }));
}

TEST(XtreamCategories, ReadsCategoriesInAnswerOrder)
{
    const QByteArray answer = R"([{"category_id":"2","category_name":" News "},{"category_id":5,"category_name":""},)"
                              R"({"category_name":"No id"},"text",{"category_id":"2","category_name":"Again"},)"
                              R"({"category_id":"7"}])";
    EXPECT_EQ(
            Xtream::categories(answer),
            (QList<XtreamCategory>{
                    {q("2"), q("News")}, {q("5"), q("Category 5")}, {q("2"), q("Again")}, {q("7"), q("Category 7")}}));
    EXPECT_TRUE(Xtream::categories(R"({"user_info":{"auth":0}})").isEmpty());
}

TEST(XtreamStreams, ReadsOneStreamElement)
{
    struct Case
    {
        QByteArray element;
        std::optional<XtreamStream> stream;
    };
    const Case cases[] = {
            {R"({"num":"3.0","name":" One ","stream_type":"live","stream_id":11,"stream_icon":"http://l/1.png",)"
             R"("epg_channel_id":"one.uk","category_id":"2"})",
             XtreamStream{q("11"), 3, q("One"), q("http://l/1.png"), q("one.uk"), q("2")}},
            {R"({"stream_id":"12","num":0,"name":"","stream_icon":"","epg_channel_id":null,"category_id":""})",
             XtreamStream{q("12"), std::nullopt, q("Channel 12"), std::nullopt, std::nullopt, std::nullopt}},
            {R"({"stream_id":13,"num":2147483648,"name":"Radio","stream_type":"radio_streams"})",
             XtreamStream{q("13"), std::nullopt, q("Radio"), std::nullopt, std::nullopt, std::nullopt}},
            {R"({"stream_id":14,"num":2147483647,"stream_type":"created_live","category_id":9})",
             XtreamStream{q("14"), 2147483647, q("Channel 14"), std::nullopt, std::nullopt, q("9")}},
            {R"({"stream_id":15,"name":"Film","stream_type":"movie"})", std::nullopt},
            {R"({"name":"No id","stream_type":"live"})", std::nullopt},
            {R"({"stream_id":{"id":1}})", std::nullopt},
            {R"(["stream_id",16])", std::nullopt},
            {R"({"stream_id":17,)", std::nullopt},
            {"{\"stream_id\":18,\"name\":\"Caf\xE9\"}", std::nullopt},
            {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element.toStdString());
        EXPECT_EQ(Xtream::streamFrom(c.element), c.stream);
    }
}

struct SplitResult
{
    QList<XtreamStream> streams;
    bool failed = false;
};

// Feeds `bytes` to a stream parser cut at the given offsets, then closes it.
SplitResult readStreams(const QByteArray &bytes, const QList<qsizetype> &cuts = {})
{
    SplitResult result;
    XtreamStreamParser parser([&result](const XtreamStream &stream) { result.streams.append(stream); });
    try {
        test::addInChunks(bytes, cuts, [&parser](QByteArrayView chunk) { parser.add(chunk); });
        parser.close();
    } catch (const IptvUnexpectedResponse &) {
        result.failed = true;
    }
    return result;
}

TEST(XtreamStreams, ReadsTheListTheSameWhereverTheChunksEnd)
{
    const QByteArray list = "\xEF\xBB\xBF \r\n[ {\"stream_id\":1,\"name\":\"A ] \\\" , [\",\"num\":1} ,\n"
                            "{\"stream_id\":\"2\",\"name\":\"B\",\"extra\":{\"tags\":[\"x\",{\"y\":\"}\"}]}},"
                            "{\"stream_id\":3,\"stream_type\":\"movie\"},  42 ,\"text\",null,"
                            "{\"stream_id\":4,\"name\":\"D\\\\\",\"category_id\":\"7\"}\t] \n";
    const QList<XtreamStream> expected = {
            {q("1"), 1, q("A ] \" , ["), std::nullopt, std::nullopt, std::nullopt},
            {q("2"), std::nullopt, q("B"), std::nullopt, std::nullopt, std::nullopt},
            {q("4"), std::nullopt, q("D\\"), std::nullopt, std::nullopt, q("7")},
    };
    const SplitResult whole = readStreams(list);
    ASSERT_FALSE(whole.failed);
    EXPECT_EQ(whole.streams, expected);
    for (qsizetype cut = 1; cut < list.size(); ++cut) {
        SCOPED_TRACE(cut);
        const SplitResult split = readStreams(list, {cut});
        EXPECT_FALSE(split.failed);
        EXPECT_EQ(split.streams, expected);
    }
    QList<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < list.size(); ++cut)
        everyByte.append(cut);
    EXPECT_EQ(readStreams(list, everyByte).streams, expected);
}

TEST(JsonArraySplitterTest, RefusesWhatIsNotAnArrayOfElements)
{
    struct Case
    {
        QByteArray bytes;
        int elements; // handed over before the end
        bool fails;
    };
    const QByteArray atLimit(JsonArraySplitter::kMaxElementBytes - 2, 'a');
    const Case cases[] = {
            {"[ ]", 0, false},
            {"  []  \n", 0, false},
            {"[1,\"two\",{}]", 3, false},
            {"[\"" + atLimit + "\"]", 1, false},
            {"[\"" + atLimit + "a\"]", 0, true},
            {"\xEF\xBB\xBF\xEF\xBB\xBF[]", 0, true},
            {"\xEF\xBC\xBF[]", 0, true},
            {"{\"user_info\":{\"auth\":0}}", 0, true},
            {"[{},,{}]", 1, true},
            {"[{},]", 1, true},
            {"[,{}]", 0, true},
            {"[ \n]", 0, false},
            {"[{}", 0, true},
            {"[{\"a\":\"]\"}", 0, true},
            {"", 0, true},
            {"[] x", 0, true},
            {"[}]", 0, true},
            {"[1]]", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.left(40).toStdString());
        int elements = 0;
        JsonArraySplitter splitter([&elements](QByteArrayView) { ++elements; });
        bool failed = false;
        try {
            splitter.add(c.bytes);
            splitter.close();
        } catch (const IptvUnexpectedResponse &) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(elements, c.elements);
        if (failed) {
            // A failed splitter stays failed.
            EXPECT_TRUE(failsAsUnexpected([&] { splitter.add(QByteArray("]")); }));
            EXPECT_TRUE(failsAsUnexpected([&] { splitter.close(); }));
        }
    }
}

TEST(JsonArraySplitterTest, HandsOverElementsWithoutSurroundingWhitespace)
{
    QList<QByteArray> elements;
    JsonArraySplitter splitter([&elements](QByteArrayView element) { elements.append(element.toByteArray()); });
    splitter.add(" [ \t{\"a\" : [1, 2]} \r\n, \"x,y\" ,3");
    EXPECT_EQ(elements, (QList<QByteArray>{"{\"a\" : [1, 2]}", "\"x,y\""}));
    splitter.add("\n]");
    splitter.close();
    EXPECT_EQ(elements, (QList<QByteArray>{"{\"a\" : [1, 2]}", "\"x,y\"", "3"}));
}

} // namespace
} // namespace zorvan
