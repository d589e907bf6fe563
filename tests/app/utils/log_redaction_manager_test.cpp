/*
 * Checks how secrets are taken out of text before it is logged. Two mechanisms act on the same
 * input: built-in patterns for fields, headers, user information and IPv4 addresses, and values
 * registered at run time. The registered values are static state shared by the whole process, so
 * the fixture clears them before and after a case. A table covers the patterns, and single cases
 * cover registration, its limit and its order.
 */
#include "app/utils/log_redaction_manager.h"
#include "app/utils/url_utils.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

class LogRedaction : public ::testing::Test {
protected:
    void SetUp() override { LogRedactionManager::clearTrackedValues(); }
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }
};

struct RedactionCase {
    const char *name;
    const char *input;
    const char *expected;
};

// GoogleTest finds this overload through the namespace of its argument and prints the name;
// without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const RedactionCase &c, std::ostream *os) { *os << c.name; }

class LogRedactionRules : public LogRedaction, public ::testing::WithParamInterface<RedactionCase> {};

TEST_P(LogRedactionRules, RedactsAsExpected)
{
    const RedactionCase &c = GetParam();
    EXPECT_EQ(LogRedactionManager::redact(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected));
}

// Where a value ends depends on its surroundings. After "=" in plain text it stops at a blank, &
// or #; in quotes it runs to the closing quote, past an escaped one; unquoted inside braces it
// runs to the comma or closing brace, so "a b" goes whole. An address needs the same separator
// throughout, which is why v1.2-3.4 stays.
const RedactionCase kCases[] = {
    {"UrlWithUserInfoIpAndPlexToken", "GET http://user:pw@10.1.2.3:32400/x?X-Plex-Token=tok&a=1",
     "GET http://[REDACTED]@10.x.x.3:32400/x?X-Plex-Token=[REDACTED]&a=1"},
    {"BearerHeader", "Authorization: Bearer abc", "Authorization: [REDACTED]"},
    {"BasicHeaderStopsAtBlank", "authorization=Basic dXNlcjpwYXNz more", "authorization=[REDACTED] more"},
    {"QueryTokenAnyCase", "/a?a=1&x-PLEX-token=abc&b=2", "/a?a=1&x-PLEX-token=[REDACTED]&b=2"},
    {"JsonPasswordWithEscapedQuote", R"({"user":"bob","password":"p\"w","x":1})",
     R"({"user":"bob","password":"[REDACTED]","x":1})"},
    {"CookieListWithBlanksAndSemicolons", "Cookie: a=1; b=2\nnext", "Cookie: [REDACTED]\nnext"},
    {"MediaBrowserHeaderKeepsAttributes",
     R"(Authorization: MediaBrowser Client="Zorvan", Device="PC", Token="abc123")",
     R"(Authorization: MediaBrowser Client="Zorvan", Device="PC", Token="[REDACTED]")"},
    {"ApostropheInWordDoesNotOpenQuote", "{msg: don't, password: a b}", "{msg: don't, password: [REDACTED]}"},
    {"QuotedStringWithoutStructureEndsAtBlank", R"({"msg": "password=abc def"})",
     R"({"msg": "password=[REDACTED] def"})"},
    {"CompoundValueKeepsItsClosers", "{token: [1, {a: 2}], next: 3}", "{token: [REDACTED], next: 3}"},
    {"HashEndsValueAfterEquals", "cb?access_token=abc#frag", "cb?access_token=[REDACTED]#frag"},
    {"FieldAtEndOfText", "password=", "password="},
    {"EmptyQuotedValue", R"({"password": ""})", R"({"password": ""})"},
    {"DashSeparatedIpv4", "host 10-1-2-3.plex.direct", "host 10-x-x-3.plex.direct"},
    {"MixedSeparatorsAreNotAnAddress", "v1.2-3.4", "v1.2-3.4"},
    {"PlainTextUnchanged", "Loaded 42 items in 3 ms", "Loaded 42 items in 3 ms"},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LogRedactionRules, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LogRedaction, RegisteredTokenIsReplacedInPlainAndFormEncodedForms)
{
    // The blanks around the value are trimmed, the one inside is kept. The encoded form is tracked
    // as a second entry because it differs from the plain one.
    LogRedactionManager::registerToken(QStringLiteral("  a b/c  "));
    EXPECT_EQ(LogRedactionManager::trackedTokens(), (QStringList{QStringLiteral("a b/c"), QStringLiteral("a+b%2Fc")}));
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("url?q=a+b%2Fc end, raw a b/c")),
              QStringLiteral("url?q=[REDACTED_TOKEN] end, raw [REDACTED_TOKEN]"));
}

TEST_F(LogRedaction, LongerRegisteredValueWinsOverItsPrefix)
{
    // The shorter value is registered first on purpose: if it were also replaced first, "-long"
    // would be left in the text.
    LogRedactionManager::registerCustomValue(QStringLiteral("secret"));
    LogRedactionManager::registerToken(QStringLiteral("secret-long"));
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("a secret-long b secret")),
              QStringLiteral("a [REDACTED_TOKEN] b [REDACTED]"));
}

TEST_F(LogRedaction, TokenLimitEvictsOldestAndKeepsOrderOfRepeats)
{
    // These tokens read the same when form-encoded, so each takes one entry and the 50 calls fill
    // the limit exactly.
    for (int i = 0; i < 50; ++i)
        LogRedactionManager::registerToken(QStringLiteral("token%1").arg(i));
    LogRedactionManager::registerToken(QStringLiteral("token0")); // already present: stays first
    EXPECT_EQ(LogRedactionManager::trackedTokens().first(), QStringLiteral("token0"));
    // The fifty-first value pushes out the oldest entry. Since repeating token0 did not move it to
    // the end, token0 is the one that goes.
    LogRedactionManager::registerToken(QStringLiteral("token50"));
    const QStringList tokens = LogRedactionManager::trackedTokens();
    EXPECT_EQ(tokens.size(), 50);
    EXPECT_FALSE(tokens.contains(QStringLiteral("token0")));
    EXPECT_EQ(tokens.last(), QStringLiteral("token50"));
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("x token0 y")), QStringLiteral("x token0 y"));
}

TEST_F(LogRedaction, ServerUrlRegistersAddressForms)
{
    // Blanks are trimmed, and the address is tracked without and with its final slash, then as an
    // origin with a lower-case host. Each form is followed by a copy with its colons escaped by a
    // backslash, giving six entries.
    LogRedactionManager::registerServerUrl(QStringLiteral(" https://Plex.Example.com:32400/ "));
    EXPECT_EQ(LogRedactionManager::trackedUrls(),
              (QStringList{QStringLiteral("https://Plex.Example.com:32400"),
                           QStringLiteral("https\\://Plex.Example.com\\:32400"),
                           QStringLiteral("https://Plex.Example.com:32400/"),
                           QStringLiteral("https\\://Plex.Example.com\\:32400/"),
                           QStringLiteral("https://plex.example.com:32400"),
                           QStringLiteral("https\\://plex.example.com\\:32400")}));
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("GET https://plex.example.com:32400/library")),
              QStringLiteral("GET [REDACTED_URL]/library"));
}

TEST_F(LogRedaction, DefaultPortIsLeftOutOfTheOrigin)
{
    // The origin drops :443 because that is the https default, and drops the path, so other paths
    // on the same host are matched too.
    LogRedactionManager::registerServerUrl(QStringLiteral("https://Media.Example.org:443/jf"));
    EXPECT_TRUE(LogRedactionManager::trackedUrls().contains(QStringLiteral("https://media.example.org")));
}

TEST_F(LogRedaction, Ipv4ServerUrlRegistersNothingButIsStillMasked)
{
    // The IPv4 pattern masks such an address by itself, leaving its first and last numbers
    // readable; a registered value would replace the whole URL.
    LogRedactionManager::registerServerUrl(QStringLiteral("http://192.168.1.20:32400"));
    EXPECT_TRUE(LogRedactionManager::trackedUrls().isEmpty());
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("http://192.168.1.20:32400")),
              QStringLiteral("http://192.x.x.20:32400"));
}

TEST_F(LogRedaction, BlankRegistrationsAreIgnoredAndClearForgetsValues)
{
    LogRedactionManager::registerServer(QStringLiteral("  "), QString());
    LogRedactionManager::registerCustomValue(QStringLiteral("\t"));
    EXPECT_TRUE(LogRedactionManager::trackedTokens().isEmpty());
    EXPECT_TRUE(LogRedactionManager::trackedUrls().isEmpty());
    EXPECT_TRUE(LogRedactionManager::trackedCustomValues().isEmpty());

    // After clearing, the address and token pass through unchanged, while the password field and
    // the IPv4 address are still caught by the patterns.
    LogRedactionManager::registerServer(QStringLiteral("https://srv.example"), QStringLiteral("tok123"));
    LogRedactionManager::clearTrackedValues();
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("https://srv.example tok123 password=x 1.2.3.4")),
              QStringLiteral("https://srv.example tok123 password=[REDACTED] 1.x.x.4"));
}

TEST_F(LogRedaction, HostileInputNeverFails)
{
    // These inputs stop inside a quote, an escape or a bracket, or hold an unpaired surrogate. The
    // results are not compared; the case asks only that the scan comes to an end.
    const QString inputs[] = {QStringLiteral("token:"), QStringLiteral("{password: {\"a"), QStringLiteral("'"),
                              QStringLiteral("password=\"abc\\"), QStringLiteral("cookie= ("),
                              QString(QChar(0xD800)) + QStringLiteral("token=\xFFFF")};
    for (const QString &input : inputs)
        EXPECT_NO_FATAL_FAILURE(LogRedactionManager::redact(input));
}

TEST(UrlUtils, StripTrailingSlash)
{
    // Blanks are trimmed first, so the slash before them is found. One slash is removed, not a run
    // of them.
    EXPECT_EQ(stripTrailingSlash(QStringLiteral("  http://a/  ")), QStringLiteral("http://a"));
    EXPECT_EQ(stripTrailingSlash(QStringLiteral("http://a//")), QStringLiteral("http://a/"));
    EXPECT_EQ(stripTrailingSlash(QString()), QString());
}

} // namespace
