#include "app/iptv/core/search/title_match.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(TitleMatch, BuildsQuotedPrefixTerms)
{
    struct Case
    {
        const char *query;
        const char *expression; // nullptr: no expression
    };
    const Case cases[] = {
            {"News at 9", R"("News"* AND "at"* AND "9"*)"},
            {"part 5", R"("part"* AND "5"*)"}, // a one-character word narrows the search
            {"a b", R"("a"* AND "b"*)"},
            {"a bb c dd", R"("a"* AND "bb"* AND "c"* AND "dd"*)"},
            {"!!", nullptr},
            {"  ", nullptr},
            {"", nullptr},
            {"one two three four five six seven eight nine ten",
             R"("one"* AND "two"* AND "three"* AND "four"* AND "five"* AND "six"* AND "seven"* AND "eight"*)"},
            {"x y z q r s t u v w", R"("x"* AND "y"* AND "z"* AND "q"* AND "r"* AND "s"* AND "t"* AND "u"*)"},
            {"\"NEAR\" OR title:x*", R"("NEAR"* AND "OR"* AND "title"* AND "x"*)"}, // query syntax stays words
            {"Tom & Jerry's", R"("Tom"* AND "Jerry"* AND "s"*)"},
            {"e\xcc\x81t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\"*"}, // decomposed "été" is composed first
            {"BBC1-HD", R"("BBC1"* AND "HD"*)"},
    };
    for (const Case &c : cases) {
        const std::optional<QString> expression = TitleMatch::match(QString::fromUtf8(c.query));
        if (!c.expression)
            EXPECT_EQ(expression, std::nullopt) << c.query;
        else
            EXPECT_EQ(expression, std::optional<QString>(QString::fromUtf8(c.expression))) << c.query;
    }
}

TEST(TitleMatch, SearchesArabicWordsWithAndWithoutTheArticle)
{
    struct Case
    {
        const char *name;
        QString query;
        QString expression;
    };
    const QString article = QStringLiteral(u"\u0627\u0644");
    const QString book = QStringLiteral(u"\u0643\u062a\u0627\u0628"); // four letters
    const QString fatha = QStringLiteral(u"\u064e");
    const QString tatweel = QStringLiteral(u"\u0640");
    auto quoted = [](const QString &word) { return QLatin1Char('"') + word + QLatin1String("\"*"); };
    auto either = [&](const QString &a, const QString &b) {
        return QLatin1Char('(') + quoted(a) + QLatin1String(" OR ") + quoted(b) + QLatin1Char(')');
    };
    const QString three = article + QStringLiteral(u"\u0645"); // the article and one letter
    const Case cases[] = {
            {"article taken off", article + book, either(article + book, book)},
            {"article added", book, either(book, article + book)},
            {"marks after the article go with it", article + fatha + book, either(article + fatha + book, book)},
            {"three letters: the article doubles", three, either(three, article + three)},
            {"a tatweel makes no Arabic word", book.left(1) + tatweel + book.mid(1),
             quoted(book.left(1) + tatweel + book.mid(1))},
            {"Arabic-Indic digits make no Arabic word", QStringLiteral(u"\u0663\u0663"), quoted(u"\u0663\u0663"_qs)},
            {"beside a Latin word", QStringLiteral("News ") + book,
             quoted(QStringLiteral("News")) + QLatin1String(" AND ") + either(book, article + book)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TitleMatch::match(c.query), std::optional<QString>(c.expression)) << c.name;
}

TEST(TitleMatch, EscapesLikeWildcards)
{
    EXPECT_EQ(TitleMatch::escapeLike(QStringLiteral("100%_a\\b")), QStringLiteral("100\\%\\_a\\\\b"));
    EXPECT_EQ(TitleMatch::escapeLike(QStringLiteral("Sky \u00e9")), QStringLiteral("Sky \u00e9"));
}

} // namespace
} // namespace zorvan
