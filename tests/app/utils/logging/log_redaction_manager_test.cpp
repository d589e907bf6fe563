/*
 * Checks how secrets are taken out of text for the log and, with milder rules, for the user's
 * screen. Built-in patterns find secrets by their surroundings, such as field names, headers, user
 * information, stream paths and IPv4 addresses. Values registered at run time are found wherever
 * they stand as whole words, in several encodings and letter cases. The registered values are
 * static state shared by the process, with a minimum length and a limit, so the fixture clears
 * them before and after a case.
 */
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/text/display_safe_error.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

class LogRedaction : public ::testing::Test
{
protected:
    void SetUp() override { LogRedactionManager::clearTrackedValues(); }
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }
};

// Rows whose text stays unchanged guard against hiding too much. In a stream path the segment
// after the user name is hidden, as in /live/u/p/17.ts, while /live/now lacks those segments and
// is left alone.
struct RedactionCase
{
    const char *name;
    const char *input;
    const char *expected;
};

// Has to be in the namespace of RedactionCase for GoogleTest to find it; otherwise a failing row
// would be printed as bytes.
void PrintTo(const RedactionCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the clearing fixture to the parameter, so a row runs with no registered values and its
// result comes from the patterns alone.
class LogRedactionRules : public LogRedaction, public ::testing::WithParamInterface<RedactionCase>
{};

TEST_P(LogRedactionRules, RedactsAsExpected)
{
    // A value may continue on the next line if that line begins with a blank. So the token in
    // "X-Plex-Token:\r\n abc123" is hidden along with the line break, while "password:\nnext line"
    // is left as it is.
    const RedactionCase &c = GetParam();
    EXPECT_EQ(LogRedactionManager::redact(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected));
}

// The end of a value follows from its surroundings: the closing quote, past an escaped one, in a
// quoted value; a blank, & or # in a plain query; the comma or closing brace for an unquoted value
// inside braces. In an encoded inner URL, %3D opens the value and %26 ends it, so width%3D100
// survives. A Cookie header loses its whole line, but a MediaBrowser header loses only its Token
// attribute, which keeps client and device readable.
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
        // The shapes the server clients log.
        {"MediaBrowserTokenHeader", "X-MediaBrowser-Token: abc123\nnext", "X-MediaBrowser-Token: [REDACTED]\nnext"},
        {"EmbyTokenHeader", "X-Emby-Token: abc123", "X-Emby-Token: [REDACTED]"},
        {"EmbyTokenQuery", "/Items?X-Emby-Token=abc123&Limit=5", "/Items?X-Emby-Token=[REDACTED]&Limit=5"},
        {"JsonPwMember", R"({"Username":"bob","Pw":"hunter2"})", R"({"Username":"bob","Pw":"[REDACTED]"})"},
        {"JsonPasswordMember", R"({"Password":"hun\"ter2","x":1})", R"({"Password":"[REDACTED]","x":1})"},
        {"AuthenticationToken", R"({"authentication_token":"abc","authenticationToken":"def"})",
         R"({"authentication_token":"[REDACTED]","authenticationToken":"[REDACTED]"})"},
        {"DeviceCodeAnswer", R"({"device_code":"dc123","user_code":"WXYZ","interval":5})",
         R"({"device_code":"[REDACTED]","user_code":"[REDACTED]","interval":5})"},
        {"SignInCodeMember", R"({"id":42,"code":"a1b2c3","Code":"123456"})",
         R"({"id":42,"code":"[REDACTED]","Code":"[REDACTED]"})"},
        {"SignInCodeInQuery", "cb?code=xyz&state=1", "cb?code=[REDACTED]&state=1"},
        {"StatusCodesStay", R"(status code: 404 {"code":404,"message":"gone"})",
         R"(status code: 404 {"code":404,"message":"gone"})"},
        {"TokenInEncodedInnerUrl", "/photo/:/transcode?url=%2Fparts%3FX-Plex-Token%3Dabc123%26width%3D100",
         "/photo/:/transcode?url=%2Fparts%3FX-Plex-Token%3D[REDACTED]%26width%3D100"},
        {"TokenInLowerCaseEncodedInnerUrl", "u=%2fa%3fx-plex-token%3dabc123", "u=%2fa%3fx-plex-token%3d[REDACTED]"},
        {"UserInfoPasswordHoldingAt", "GET https://bob:p@ss@host.example/x?a=b@c",
         "GET https://[REDACTED]@host.example/x?a=b@c"},
        {"PlexTokenParameter", "plexToken=abc123 next", "plexToken=[REDACTED] next"},
        // Shapes no rule named before.
        {"JsessionidPathParameter", "GET /app/login;jsessionid=A1B2C3D4E5?next=/home",
         "GET /app/login;jsessionid=[REDACTED]?next=/home"},
        {"PhpSessionInQuery", "/index.php?PHPSESSID=abc123&x=1", "/index.php?PHPSESSID=[REDACTED]&x=1"},
        {"UserInfoWithoutScheme", "connecting to bob:hunter2@media.example.org:8096",
         "connecting to [REDACTED]@media.example.org:8096"},
        {"SchemeRelativeUserInfo", "src=//bob:hunter2@cdn.example/x", "src=//[REDACTED]@cdn.example/x"},
        {"MailAddressStays", "mail bob@example.org at 12:30", "mail bob@example.org at 12:30"},
        {"JsonValueOnTheNextLine", "{\n  \"password\":\n    \"hunter2\"\n}",
         "{\n  \"password\":\n    \"[REDACTED]\"\n}"},
        {"HeaderValueFoldedOntoTheNextLine", "X-Plex-Token:\r\n abc123\r\nAccept: */*",
         "X-Plex-Token:[REDACTED]\r\nAccept: */*"},
        {"AuthorizationSchemeFoldedOntoTheNextLine", "Authorization: Bearer\r\n\teyJhbGciOi.x.y\r\nHost: a",
         "Authorization: [REDACTED]\r\nHost: a"},
        {"UnfoldedNextLineStays", "password:\nnext line", "password:\nnext line"},
        {"IptvStreamPathPassword", "Opening http://p.example/live/u/p/17.ts and /movie/u/pw/9.mkv",
         "Opening http://p.example/live/u/[REDACTED]/17.ts and /movie/u/[REDACTED]/9.mkv"},
        {"PathThatOnlyLooksLikeOne", "/live/now and /series/list", "/live/now and /series/list"},
};

// Test names are built from these row names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LogRedactionRules, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LogRedaction, RegisteredTokenIsReplacedInPlainAndFormEncodedForms)
{
    // The value is six characters long once trimmed, just enough to be registered.
    LogRedactionManager::registerToken(QStringLiteral("  a bc/d  "));
    EXPECT_EQ(LogRedactionManager::trackedTokens(),
              (QStringList{QStringLiteral("a bc/d"), QStringLiteral("a+bc%2Fd")}));
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("url?q=a+bc%2Fd end, raw a bc/d")),
              QStringLiteral("url?q=[REDACTED_TOKEN] end, raw [REDACTED_TOKEN]"));
}

TEST_F(LogRedaction, RegisteredValuesAreFoundInEveryWrittenForm)
{
    LogRedactionManager::registerToken(QStringLiteral("aBc/12 3"));
    // The path /jf is part of the registered address, but the bare origin is tracked too. That is
    // why the address in capitals is found in front of /items, with the slash left in place.
    LogRedactionManager::registerServerUrl(QStringLiteral("https://media.example.org/jf"));
    // More forms are recognised than the two that trackedTokens lists for such a token:
    // percent-encoding in either letter case and the JSON escape \/ count too. In the JSON-escaped
    // address the final \/ belongs to the longest form, so only the x remains after the marker.
    const struct
    {
        const char *name;
        const char *input;
        const char *expected;
    } cases[] = {
            {"as registered", "t=aBc/12 3;", "t=[REDACTED_TOKEN];"},
            {"form-encoded", "q=aBc%2F12+3&x", "q=[REDACTED_TOKEN]&x"},
            {"percent-encoded", "q=aBc%2F12%203&x", "q=[REDACTED_TOKEN]&x"},
            {"percent-encoded in lower case", "q=aBc%2f12%203&x", "q=[REDACTED_TOKEN]&x"},
            {"JSON-escaped", R"({"v":"aBc\/12 3"})", R"({"v":"[REDACTED_TOKEN]"})"},
            {"another letter case", "ABC/12 3 and abc/12 3", "[REDACTED_TOKEN] and [REDACTED_TOKEN]"},
            {"address JSON-escaped", R"({"url":"https:\/\/media.example.org\/jf\/x"})", R"({"url":"[REDACTED_URL]x"})"},
            {"address in capitals", "GET HTTPS://MEDIA.EXAMPLE.ORG/items", "GET [REDACTED_URL]/items"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogRedactionManager::redact(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected))
                << c.name;
}

TEST_F(LogRedaction, LongerRegisteredValueWinsOverItsPrefix)
{
    // Registration order must not decide. Replacing the shorter value first would leave
    // "[REDACTED]-long" and so give away part of the token.
    LogRedactionManager::registerCustomValue(QStringLiteral("secret"));
    LogRedactionManager::registerToken(QStringLiteral("secret-long"));
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("a secret-long b secret")),
              QStringLiteral("a [REDACTED_TOKEN] b [REDACTED]"));
}

TEST_F(LogRedaction, RegisteredValuesAreHiddenWhereTheyStandWholeOnly)
{
    // A letter, digit or underscore next to the value makes it part of a longer word, and it is
    // kept, as in hunter2_x.
    LogRedactionManager::registerCustomValue(QStringLiteral("hunter2"));
    // Escapes are the exception to the rule about neighbours: the F of %2F and the n of \n are
    // letters directly before the value, yet they belong to the escape, so the value still counts
    // as whole.
    const struct
    {
        const char *name;
        const char *input;
        const char *expected;
    } cases[] = {
            {"a query value", "/get.php?username=bob&pw2=hunter2&type=m3u",
             "/get.php?username=bob&pw2=[REDACTED]&type=m3u"},
            {"a path segment", "GET /live/bob/hunter2/17.ts", "GET /live/bob/[REDACTED]/17.ts"},
            {"a JSON member", R"({"secret_2":"hunter2"})", R"({"secret_2":"[REDACTED]"})"},
            {"a header", "X-Pass: hunter2\r\n", "X-Pass: [REDACTED]\r\n"},
            {"after a percent-escape", "q=%2Fhunter2%2F", "q=%2F[REDACTED]%2F"},
            {"after a JSON escape", R"("a\nhunter2\u0026b")", R"("a\n[REDACTED]\u0026b")"},
            {"inside a longer word", "xhunter2 hunter22 hunter2_x", "xhunter2 hunter22 hunter2_x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogRedactionManager::redact(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected))
                << c.name;
}

TEST_F(LogRedaction, ShortValuesAreNotRegisteredButFieldsStillHideThem)
{
    // An IPTV account whose password is "p": the log keeps its every other "p".
    for (const char *value : {"p", "admin", "12345"}) {
        // Values under six characters are dropped, since replacing each "p" or "12345" would make
        // the log unreadable. Five characters are refused here, and the six of "sixsix" are
        // accepted below.
        LogRedactionManager::registerCustomValue(QString::fromUtf8(value));
        LogRedactionManager::registerToken(QString::fromUtf8(value));
    }
    EXPECT_TRUE(LogRedactionManager::trackedCustomValues().isEmpty());
    EXPECT_TRUE(LogRedactionManager::trackedTokens().isEmpty());
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("Loaded p playlists; admin page; 12345 ms")),
              QStringLiteral("Loaded p playlists; admin page; 12345 ms"));
    // The field name password is enough to hide even a single letter, with no registration
    // involved. The user name is left.
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("/player_api.php?username=u&password=p&action=x")),
              QStringLiteral("/player_api.php?username=u&password=[REDACTED]&action=x"));
    // In user information both name and password go, again whatever their length.
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("http://u:p@iptv.example/get.php")),
              QStringLiteral("http://[REDACTED]@iptv.example/get.php"));
    LogRedactionManager::registerCustomValue(QStringLiteral("sixsix"));
    EXPECT_EQ(LogRedactionManager::trackedCustomValues(), QStringList{QStringLiteral("sixsix")});
}

TEST_F(LogRedaction, ACutTextIsRedactedBeforeItIsCut)
{
    // Cutting first would be wrong: the raw text cut at 100 ends in "tok-", the start of a secret
    // that no longer matches the registered value.
    LogRedactionManager::registerToken(QStringLiteral("tok-987654321"));
    const QString text = QString(95, QLatin1Char('x')) + QStringLiteral(" tok-987654321 tail");
    const QString cut = LogRedactionManager::redactThenCut(text, 100);
    // After redaction the text is 95 + 1 + 16 + 5 = 117 characters. The cut keeps 100, ending in
    // "[RED", and the ellipsis makes 101.
    EXPECT_EQ(cut.size(), 101);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
    EXPECT_FALSE(cut.contains(QStringLiteral("tok-")));
    EXPECT_EQ(LogRedactionManager::redact(cut), cut); // nothing left for the logger to find
    // The limit applies to the redacted text. These 22 characters fit, so no ellipsis is added.
    EXPECT_EQ(LogRedactionManager::redactThenCut(QStringLiteral("short tok-987654321"), 100),
              QStringLiteral("short [REDACTED_TOKEN]"));
}

TEST_F(LogRedaction, TokenLimitEvictsOldestAndKeepsOrderOfRepeats)
{
    // Each of these values has a single written form in the list, so fifty calls make fifty
    // entries and reach the limit.
    for (int i = 0; i < 50; ++i)
        LogRedactionManager::registerToken(QStringLiteral("token%1").arg(i));
    LogRedactionManager::registerToken(QStringLiteral("token0")); // already present: stays first
    EXPECT_EQ(LogRedactionManager::trackedTokens().first(), QStringLiteral("token0"));
    // One more entry drops the first in the list. The repeated token0 kept its old place, so it is
    // dropped although it was the value registered last before this one.
    LogRedactionManager::registerToken(QStringLiteral("token50"));
    const QStringList tokens = LogRedactionManager::trackedTokens();
    EXPECT_EQ(tokens.size(), 50);
    EXPECT_FALSE(tokens.contains(QStringLiteral("token0")));
    EXPECT_EQ(tokens.last(), QStringLiteral("token50"));
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("x token0 y")), QStringLiteral("x token0 y"));
}

TEST_F(LogRedaction, ServerUrlRegistersAddressForms)
{
    // The address is trimmed and tracked as typed without its slash, then with it, then as an
    // origin with a lower-case host; each is paired with a copy that has its colons escaped.
    LogRedactionManager::registerServerUrl(QStringLiteral(" https://Plex.Example.com:32400/ "));
    EXPECT_EQ(LogRedactionManager::trackedUrls(),
              (QStringList{QStringLiteral("https://Plex.Example.com:32400"),
                           QStringLiteral("https\\://Plex.Example.com\\:32400"),
                           QStringLiteral("https://Plex.Example.com:32400/"),
                           QStringLiteral("https\\://Plex.Example.com\\:32400/"),
                           QStringLiteral("https://plex.example.com:32400"),
                           QStringLiteral("https\\://plex.example.com\\:32400")}));
    // Letter case aside, the longest form wins: the address with its slash.
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("GET https://plex.example.com:32400/library")),
              QStringLiteral("GET [REDACTED_URL]library"));
}

TEST_F(LogRedaction, DefaultPortIsLeftOutOfTheOrigin)
{
    // Port 443 is implied by https, and a URL in a log normally omits it; an origin that kept the
    // port would not match such text.
    LogRedactionManager::registerServerUrl(QStringLiteral("https://Media.Example.org:443/jf"));
    EXPECT_TRUE(LogRedactionManager::trackedUrls().contains(QStringLiteral("https://media.example.org")));
}

TEST_F(LogRedaction, Ipv4ServerUrlRegistersNothingButIsStillMasked)
{
    // Nothing needs to be tracked, because the IPv4 pattern already applies. It keeps the first
    // and last numbers and the port, so log lines from different servers can still be told apart.
    LogRedactionManager::registerServerUrl(QStringLiteral("http://192.168.1.20:32400"));
    EXPECT_TRUE(LogRedactionManager::trackedUrls().isEmpty());
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("http://192.168.1.20:32400")),
              QStringLiteral("http://192.x.x.20:32400"));
}

// A text for the user's own screen keeps the addresses they typed (masked,
// "127.x.x.1" reads as another address than the field shows) and loses what
// the log loses besides: tokens, secret fields, user information.
TEST_F(LogRedaction, AScreensTextKeepsItsAddressesAndLosesItsSecrets)
{
    // Both values are registered, so the address surviving on screen is a choice of the screen
    // rules and not a lack of registration.
    LogRedactionManager::registerServer(QStringLiteral("https://plex.example.com:32400"),
                                        QStringLiteral("secret-token-123"));
    // The token appears twice: once as a query value, which a pattern would catch, and once after
    // "token " with no = or colon, where only the registration can find it.
    const QString failure = QStringLiteral("Could not reach https://127.0.0.1:45631: SSL handshake failed; GET "
                                           "https://plex.example.com:32400/library?X-Plex-Token=secret-token-123 as "
                                           "http://user:pw@10.1.2.3:8096 (token secret-token-123)");
    const QString screen = LogRedactionManager::redactForScreen(failure);
    const QString shown = displaySafeErrorText(failure);
    // The two screen texts must agree on what is kept and what is lost; the trace shows which of
    // them failed.
    for (const QString &text : {screen, shown}) {
        SCOPED_TRACE(text.toStdString());
        // The last of these begins with @, so user information is replaced in front of the host
        // and the host itself stays.
        for (const char *kept : {"Could not reach https://127.0.0.1:45631: SSL handshake failed",
                                 "https://plex.example.com:32400/library", "@10.1.2.3:8096"})
            EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept;
        for (const char *secret : {"secret-token-123", "user:pw", "pw@"})
            EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    }
    // What is shown loses the address's query as well.
    EXPECT_TRUE(shown.contains(QStringLiteral("https://plex.example.com:32400/library as "))) << shown.toStdString();
    // The log still masks both.
    const QString logged = LogRedactionManager::redact(failure);
    EXPECT_TRUE(logged.contains(QStringLiteral("https://127.x.x.1:45631"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("plex.example.com"))) << logged.toStdString();
}

TEST_F(LogRedaction, BlankRegistrationsAreIgnoredAndClearForgetsValues)
{
    // One call with a blank address and a null token, then a lone tab: after trimming nothing is
    // left, so no list may gain an entry. An empty entry would match at every position.
    LogRedactionManager::registerServer(QStringLiteral("  "), QString());
    LogRedactionManager::registerCustomValue(QStringLiteral("\t"));
    EXPECT_TRUE(LogRedactionManager::trackedTokens().isEmpty());
    EXPECT_TRUE(LogRedactionManager::trackedUrls().isEmpty());
    EXPECT_TRUE(LogRedactionManager::trackedCustomValues().isEmpty());

    // tok123 is long enough to be registered, so its reappearance after the clear shows that it
    // was forgotten and not merely refused.
    LogRedactionManager::registerServer(QStringLiteral("https://srv.example"), QStringLiteral("tok123"));
    LogRedactionManager::clearTrackedValues();
    EXPECT_EQ(LogRedactionManager::redact(QStringLiteral("https://srv.example tok123 password=x 1.2.3.4")),
              QStringLiteral("https://srv.example tok123 password=[REDACTED] 1.x.x.4"));
}

TEST_F(LogRedaction, HostileInputNeverFails)
{
    // Unclosed quotes, brackets and escapes, and an unpaired surrogate. What comes back is not
    // compared; each call only has to return.
    const QString inputs[] = {QStringLiteral("token:"),    QStringLiteral("{password: {\"a"),
                              QStringLiteral("'"),         QStringLiteral("password=\"abc\\"),
                              QStringLiteral("cookie= ("), QString(QChar(0xD800)) + QStringLiteral("token=\xFFFF")};
    for (const QString &input : inputs)
        EXPECT_NO_FATAL_FAILURE(LogRedactionManager::redact(input));
}

TEST(UrlUtils, StripTrailingSlash)
{
    // Trimming comes before the slash is looked for. Exactly one slash is removed, so "//" becomes
    // "/", and a null string gives an empty result.
    EXPECT_EQ(stripTrailingSlash(QStringLiteral("  http://a/  ")), QStringLiteral("http://a"));
    EXPECT_EQ(stripTrailingSlash(QStringLiteral("http://a//")), QStringLiteral("http://a/"));
    EXPECT_EQ(stripTrailingSlash(QString()), QString());
}

} // namespace
