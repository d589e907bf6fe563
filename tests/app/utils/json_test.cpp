/*
 * Checks how the JSON reader treats bad input: parseJson throws a FormatException, while
 * tryParseJson gives nothing for text nested too deep.
 */
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Alternates lists and maps around the inner text, closing them in reverse order: nested(3) is
// [{"k":[1]}]. It writes no spaces, so the result can be compared with dump().
std::string nested(int depth, const std::string &inner = "1")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += i % 2 ? R"({"k":)" : "[";
    text += inner;
    for (int i = depth - 1; i >= 0; --i)
        text += i % 2 ? "}" : "]";
    return text;
}

TEST(JsonReader, NestingUpToTheLimitReadsAndDeeperIsBadInput)
{
    const Json atLimit = parseJson(nested(kMaxJsonDepth));
    EXPECT_EQ(atLimit.dump(), nested(kMaxJsonDepth));
    for (int depth : {kMaxJsonDepth + 1, 100000}) {
        try {
            parseJson(nested(depth));
            ADD_FAILURE() << depth << " levels read";
        } catch (const FormatException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("JSON text nested deeper than 256 levels"));
        }
        EXPECT_EQ(tryParseJson(QString::fromStdString(nested(depth))), std::nullopt);
    }
}

TEST(JsonReader, SyntaxErrorsGiveTheirOffsetWithoutEchoingTheInput)
{
    try {
        parseJson(std::string_view(R"({"token":"s3cret",)"));
        ADD_FAILURE() << "read";
    } catch (const FormatException &e) {
        // The text is 18 characters long and breaks off after the comma, so the error lies just
        // past its last character.
        EXPECT_EQ(e.offset(), 18); // the end of the text
        EXPECT_FALSE(e.message().contains(QStringLiteral("s3cret"))) << e.message().toStdString();
    }
    // Valid syntax, but beyond the largest double, about 1.8e308.
    EXPECT_THROW(parseJson(QByteArray("1e400")), FormatException); // out of range
    EXPECT_EQ(tryParseJson(QByteArray("{\"a\":[1,2]}")), Json::parse(R"({"a":[1,2]})"));
}

} // namespace
