/*
 * Checks the helpers that turn user-typed server addresses, server-supplied paths, query values
 * and ids into URLs. The tests are tables of inputs and exact results, so a row shows how far each
 * helper rewrites its input. Together they fix two rules: an address keeps what the user typed
 * except for blanks, one slash and the scheme's case, and text placed in a path or query is
 * escaped so that it cannot change the URL's structure.
 */
#include "app/utils/http/url_utils.h"

#include "app/utils/errors.h"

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
    // A list repeats its key for each value, nested lists are flattened and nulls are skipped: n
    // with [null, [true, 2.5]] gives "n=true&n=2.5". Keys are escaped as values are, and a
    // parameter with no value left adds neither text nor an "&".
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

// A path a server names stays on its origin: joined below the base's path,
// whatever it begins with; a URL elsewhere, or of another scheme, is none.
TEST(UrlUtils, ServerPathsStayOnTheServersOrigin)
{
    const struct
    {
        const char *base;
        const char *path;
        const char *url; // "" for none
    } cases[] = {
            {"http://h:32400", "/library/parts/1/file.mkv", "http://h:32400/library/parts/1/file.mkv"},
            {"http://h:32400", "@evil.example/steal", "http://h:32400/@evil.example/steal"},
            {"http://h:32400", "@evil.example:80/steal?x=1", "http://h:32400/@evil.example:80/steal?x=1"},
            {"http://h:32400", "//evil.example/steal", "http://h:32400//evil.example/steal"},
            {"http://h:1/base/", "/x?a=%2F", "http://h:1/base/x?a=%2F"},
            {"http://h:1/base", "x", "http://h:1/base/x"},
            {"http://h:1", "/tv.plex.providers.epg.cloud:2/grid", "http://h:1/tv.plex.providers.epg.cloud:2/grid"},
            {"http://h:32400", "HTTP://H:32400/library/streams/7", "http://h:32400/library/streams/7"},
            {"https://h", "https://h:443/a", "https://h:443/a"},
            {"http://h:32400", "http://evil.example:32400/steal", ""},
            {"http://h:32400", "http://h:32401/steal", ""},
            {"http://h:32400", "https://h:32400/steal", ""},
            {"http://h:32400", "file:///etc/passwd", ""},
            {"http://h:32400", "javascript:alert(1)", ""},
            {"", "/x", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        const std::optional<QUrl> url = urlOnServer(QString::fromUtf8(c.base), QString::fromUtf8(c.path));
        if (!*c.url) {
            EXPECT_EQ(url, std::nullopt);
            // There is no URL to read in these rows, so the checks below are skipped.
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(QUrl::FullyEncoded).toLower(), QString::fromUtf8(c.url).toLower());
    }
    // A missing port counts as the scheme's default, here 80.
    EXPECT_TRUE(sameOrigin(QUrl(QStringLiteral("HTTP://H/x")), QUrl(QStringLiteral("http://h:80"))));
    // A relative URL has no scheme or host, so it shares an origin with nothing, not even an equal
    // URL.
    EXPECT_FALSE(sameOrigin(QUrl(QStringLiteral("/x")), QUrl(QStringLiteral("/x"))));
}

TEST(UrlUtils, IdsStayOnePathSegment)
{
    // Escaping "/" keeps "../../accounts" a single segment, and escaping "?", "#" and "%" keeps an
    // id from starting a query or fragment or being decoded twice. "..." is an ordinary name,
    // unlike the one- and two-dot ids below.
    const struct
    {
        const char *id;
        const char *segment;
    } cases[] = {
            {"42", "42"},
            {"../../accounts", "..%2F..%2Faccounts"},
            {"...", "..."},
            {"a?b#c%d e", "a%3Fb%23c%25d%20e"},
            {"tv.plex:2,3;x=@y", "tv.plex:2,3;x=@y"},
            {"é", "%C3%A9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodePathSegment(QString::fromUtf8(c.id)), QString::fromLatin1(c.segment)) << c.id;
    // "%2E" is "." to every URL parser: a dot segment cannot be an id.
    EXPECT_THROW(encodePathSegment(QStringLiteral("..")), ArgumentError);
    EXPECT_THROW(encodePathSegment(QStringLiteral(".")), ArgumentError);
}
