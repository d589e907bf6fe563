/*
 * Checks the clean-up of a typed base URL and the encoding of query parameters. Each URL row is
 * given to both functions, which shows that canonicalizeBaseUrl does the same trimming and then
 * only lowers the scheme.
 */
#include "app/utils/url_utils.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(UrlUtils, StripsAndCanonicalizesBaseUrls)
{
    struct Case
    {
        const char *in;
        const char *stripped;
        const char *canonical;
    };
    // Outer spaces and a single trailing slash are removed, so "Path//" keeps one slash. Host and
    // path keep their case. A scheme starts with an ASCII letter and must be followed by "://".
    const Case cases[] = {
            {"  http://Host:32400/  ", "http://Host:32400", "http://Host:32400"},
            {"HTTPS://Host.Example/Path//", "HTTPS://Host.Example/Path/", "https://Host.Example/Path/"},
            {"", "", ""},
            {"Host/", "Host", "Host"},
            {"Custom+Scheme.1://X/", "Custom+Scheme.1://X", "custom+scheme.1://X"},
            // Not a scheme: left as typed.
            {"1HTTP://X", "1HTTP://X", "1HTTP://X"},
            {"HTTP:/X", "HTTP:/X", "HTTP:/X"},
            {"H\xc3\x84://X", "H\xc3\x84://X", "H\xc3\x84://X"},
            {"HT TP://X", "HT TP://X", "HT TP://X"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stripTrailingSlash(QString::fromUtf8(c.in)), QString::fromUtf8(c.stripped)) << c.in;
        EXPECT_EQ(canonicalizeBaseUrl(QString::fromUtf8(c.in)), QString::fromUtf8(c.canonical)) << c.in;
    }
}

TEST(UrlUtils, EncodesQueryParametersAsUriComponents)
{
    struct Case
    {
        QueryParameters parameters;
        QByteArray expected;
    };
    // A list repeats its key for each value, and nested lists are flattened. Null values are left
    // out along with their key, so a lone null gives an empty query.
    const Case cases[] = {
            {{{QStringLiteral("type"), QList<QueryValue>{1, 4}}}, "type=1&type=4"},
            {{{QStringLiteral("q"), QStringLiteral("a b&c=d/é")}}, "q=a%20b%26c%3Dd%2F%C3%A9"},
            {{{QStringLiteral("keep"), QStringLiteral("-_.!~*'()")}}, "keep=-_.!~*'()"},
            {{{QStringLiteral("only"), std::nullopt}}, ""},
            {{}, ""},
            {{{QStringLiteral("n"), QList<QueryValue>{std::nullopt, QList<QueryValue>{true, 2.5}}},
              {QStringLiteral("k y"), false}},
             "n=true&n=2.5&k%20y=false"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeQueryParameters(c.parameters), c.expected);
}
