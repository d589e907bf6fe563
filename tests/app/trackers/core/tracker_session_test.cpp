/*
 * Checks the ways a TrackerSession is made, from its stored JSON text, from a service's token
 * answer or from an OAuth proxy result, and how it is then renewed and found due for refresh. Some
 * rules hold on every way in: a mal session needs a refresh token, and times are whole seconds
 * since the epoch. Tests that depend on the time install a manual clock first, so that now is
 * kSessionNow until the clock is advanced. Refusals are exceptions told apart by their kind, and
 * by their message where the text matters.
 */
#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/core/tracker_session.h"
#include "app/trackers/services/oauth_proxy/oauth_proxy_client.h"
#include "app/utils/clock.h"
#include "app/utils/json/decoded_json.h"

#include <gtest/gtest.h>

#include <exception>
#include <limits>
#include <optional>

using namespace zorvan;

namespace {

// The clock counts milliseconds while sessions store seconds, hence the two forms of one moment:
// 1'700'000'000'000 ms is 1'700'000'000 s.
constexpr qint64 kSessionNowMs = 1'700'000'000'000;
constexpr qint64 kSessionNow = kSessionNowMs / 1000;

// What a failed read gives: the error's kind and its message ("" when it read).
struct SessionReadOutcome
{
    QString kind;
    QString message;
};

// Drops the decoded session, since the callers ask just whether and how reading failed. An
// exception that is not an Error is not turned into an outcome; it leaves this function and fails
// the test.
SessionReadOutcome readStored(const QString &text, TrackerService service)
{
    try {
        TrackerSession::decode(text, service);
        return {};
    } catch (const Error &error) {
        return {error.kind(), error.message()};
    }
}

// Parses a literal for fromTokenResponse, which takes decoded JSON where decode takes the text
// itself.
JsonValue tokenAnswer(const char *json)
{
    return DecodedJson::parse(QByteArray(json));
}

} // namespace

// The needs grow with the service: simkl does with an access token and a creation time, anilist
// also needs an expiry, and trakt needs a refresh token on top. The kind tells the failures apart.
// A missing required member, a list or text that is not JSON gives FormatException; a member of
// the wrong type gives TypeError; a well-formed session that lacks what its service needs gives
// TrackerAuthException.
TEST(TrackerSessionStoredForm, EachServiceHoldsItsOwnShape)
{
    const QString missingRefresh = QStringLiteral("Missing refresh token");
    const QString corrupt = QStringLiteral("Corrupt persisted session");
    const QString auth = QStringLiteral("TrackerAuthException");
    const struct
    {
        const char *name;
        TrackerService service;
        const char *json;
        // Left as {} when the text must decode, because readStored then returns an empty kind.
        SessionReadOutcome expected;
    } cases[] = {
            {"simkl with nulls",
             TrackerService::simkl,
             R"({"access_token":"a","refresh_token":null,"expires_at":null,"username":null,"created_at":1})",
             {}},
            {"simkl with only the required members",
             TrackerService::simkl,
             R"({"access_token":"a","created_at":1})",
             {}},
            {"anilist without an expiry",
             TrackerService::anilist,
             R"({"access_token":"a","created_at":1})",
             {auth, corrupt}},
            {"anilist with an expiry",
             TrackerService::anilist,
             R"({"access_token":"a","expires_at":9,"created_at":1})",
             {}},
            // The refresh token is checked before the expiry.
            {"mal with an empty refresh token",
             TrackerService::mal,
             R"({"access_token":"a","refresh_token":"","created_at":1})",
             {auth, missingRefresh}},
            {"trakt with an empty refresh token",
             TrackerService::trakt,
             R"({"access_token":"a","refresh_token":"","expires_at":9,"created_at":1})",
             {auth, missingRefresh}},
            {"mdblist without a refresh token",
             TrackerService::mdblist,
             R"({"access_token":"a","expires_at":9,"created_at":1})",
             {auth, missingRefresh}},
            {"trakt without an expiry",
             TrackerService::trakt,
             R"({"access_token":"a","refresh_token":"r","created_at":1})",
             {auth, corrupt}},
            {"trakt complete",
             TrackerService::trakt,
             R"({"access_token":"a","refresh_token":"r","expires_at":9,"username":"u","created_at":1})",
             {}},
            {"no created_at",
             TrackerService::simkl,
             R"({"access_token":"a"})",
             {QStringLiteral("FormatException"), {}}},
            {"no access_token", TrackerService::simkl, R"({"created_at":1})", {QStringLiteral("FormatException"), {}}},
            {"a number as access token",
             TrackerService::simkl,
             R"({"access_token":5,"created_at":1})",
             {QStringLiteral("TypeError"), {}}},
            {"a text as expiry",
             TrackerService::anilist,
             R"({"access_token":"a","expires_at":"9","created_at":1})",
             {QStringLiteral("TypeError"), {}}},
            {"a number as user name",
             TrackerService::simkl,
             R"({"access_token":"a","username":3,"created_at":1})",
             {QStringLiteral("TypeError"), {}}},
            {"a list",
             TrackerService::simkl,
             R"([{"access_token":"a","created_at":1}])",
             {QStringLiteral("FormatException"), {}}},
            {"not JSON", TrackerService::simkl, "access_token=a", {QStringLiteral("FormatException"), {}}},
    };
    for (const auto &c : cases) {
        const SessionReadOutcome outcome = readStored(QString::fromUtf8(c.json), c.service);
        EXPECT_EQ(outcome.kind, c.expected.kind) << c.name;
        // Cases that expect a FormatException or TypeError give no message, so their wording may
        // change without breaking this test.
        if (!c.expected.message.isEmpty()) {
            EXPECT_EQ(outcome.message, c.expected.message) << c.name;
        }
    }
}

TEST(TrackerSessionStoredForm, CheckFailuresArePermanentAndNameTheService)
{
    try {
        // The service is passed in rather than stored in the text: this same JSON is a valid
        // session for simkl and fails here because it is read for mal.
        TrackerSession::decode(QStringLiteral(R"({"access_token":"a","created_at":1})"), TrackerService::mal);
        FAIL() << "a MyAnimeList session without a refresh token was read";
    } catch (const TrackerAuthException &error) {
        EXPECT_EQ(error.service(), TrackerService::mal);
        EXPECT_TRUE(error.permanent());
        // The refusal comes from a check of the stored text, not from a reply of the service, so
        // there is no status to report.
        EXPECT_FALSE(error.statusCode().has_value());
        EXPECT_EQ(error.toString(), QStringLiteral("TrackerAuthException(mal): Missing refresh token"));
    }
}

TEST(TrackerSessionStoredForm, WritesAllFiveMembersInOrderAndReadsThemBack)
{
    TrackerSession simkl;
    simkl.service = TrackerService::simkl;
    // The quote inside the token shows that encode escapes what it writes; unescaped, it would end
    // the JSON string early.
    simkl.accessToken = QStringLiteral("tok\"en");
    simkl.createdAt = 42;
    // The whole text is compared, which fixes the order of the members and shows that absent
    // values are written as null rather than left out.
    EXPECT_EQ(simkl.encode(),
              QStringLiteral(R"({"access_token":"tok\"en","refresh_token":null,"expires_at":null,)"
                             R"("username":null,"created_at":42})"));
    // The nulls must come back as empty optionals, or the two sessions would differ.
    EXPECT_EQ(TrackerSession::decode(simkl.encode(), TrackerService::simkl), simkl);

    TrackerSession trakt;
    trakt.service = TrackerService::trakt;
    trakt.accessToken = QStringLiteral("a");
    trakt.refreshToken = QStringLiteral("r");
    trakt.expiresAt = 7'200;
    // Letters outside ASCII have to survive the way to text and back.
    trakt.username = QStringLiteral("Ünïcode");
    trakt.createdAt = 1;
    EXPECT_EQ(TrackerSession::decode(trakt.encode(), TrackerService::trakt), trakt);

    // Times stored with a fraction are truncated to whole seconds.
    const TrackerSession fractional = TrackerSession::decode(
            QStringLiteral(R"({"access_token":"a","expires_at":1700000000.9,"created_at":12.7})"),
            TrackerService::anilist);
    EXPECT_EQ(fractional.expiresAt, 1'700'000'000);
    EXPECT_EQ(fractional.createdAt, 12);
}

TEST(TrackerSessionRefresh, IsDueFromFiveMinutesBeforeTheExpiry)
{
    ManualClock clock(kSessionNowMs);
    // Makes the manual clock the one the session code reads while this object lives. It is
    // declared after the clock so that it is destroyed first and never refers to a clock that is
    // gone.
    ScopedClock scoped(clock);
    EXPECT_EQ(trackerSessionNowEpochSeconds(), kSessionNow);

    // Five minutes are 300 s and the limit itself counts as due: 300 s left is due, 301 s is not.
    // A token that expires now, or expired a day ago, is due as well.
    const struct
    {
        qint64 secondsLeft;
        bool due;
    } cases[] = {{301, false}, {300, true}, {299, true}, {0, true}, {-86'400, true}, {86'400, false}};
    for (const auto &c : cases) {
        TrackerSession session;
        session.service = TrackerService::trakt;
        session.expiresAt = kSessionNow + c.secondsLeft;
        EXPECT_EQ(session.needsRefresh(), c.due) << c.secondsLeft << " s left";
        // The free function takes a bare expiry and must agree with the member on both sides of
        // the limit.
        EXPECT_EQ(trackerTokenNeedsRefresh(kSessionNow + c.secondsLeft), c.due) << c.secondsLeft << " s left";
    }
    TrackerSession simkl;
    simkl.service = TrackerService::simkl;
    // Without an expiry there is nothing to count down to, so such a session is not due.
    EXPECT_FALSE(simkl.needsRefresh());

    // A second later the 301 s case is due too: the test reads the app clock.
    clock.advance(1'000);
    TrackerSession session;
    session.expiresAt = kSessionNow + 301;
    EXPECT_TRUE(session.needsRefresh());
}

TEST(TrackerSessionTokenAnswer, CountsTheExpiryFromTheAnswersCreationTime)
{
    ManualClock clock(kSessionNowMs);
    ScopedClock scoped(clock);

    // The answer's own creation time lies well before the clock's now, so an expiry counted from
    // the wrong one shows up: 1'600'000'000 + 7'776'000 = 1'607'776'000, where the clock would
    // give 1'707'776'000.
    const TrackerSession dated = TrackerSession::fromTokenResponse(
            TrackerService::trakt,
            tokenAnswer(R"({"access_token":"a","refresh_token":"r","expires_in":7776000,"created_at":1600000000})"));
    EXPECT_EQ(dated.createdAt, 1'600'000'000);
    EXPECT_EQ(dated.expiresAt, 1'600'000'000 + 7'776'000);
    EXPECT_EQ(dated.refreshToken, QStringLiteral("r"));
    // The answer names no user, so the name stays unset.
    EXPECT_FALSE(dated.username.has_value());

    const TrackerSession undated = TrackerSession::fromTokenResponse(
            TrackerService::mdblist, tokenAnswer(R"({"access_token":"a","refresh_token":"r","expires_in":3600.8})"));
    // With no creation time in the answer the clock supplies it, and the lifetime loses its
    // fraction: 3600.8 s counts as 3600.
    EXPECT_EQ(undated.createdAt, kSessionNow);
    EXPECT_EQ(undated.expiresAt, kSessionNow + 3'600);

    // Simkl keeps the access token alone, whatever else the answer holds.
    const TrackerSession simkl = TrackerSession::fromTokenResponse(
            TrackerService::simkl, tokenAnswer(R"({"access_token":"s","refresh_token":"r","expires_in":5})"));
    EXPECT_EQ(simkl.accessToken, QStringLiteral("s"));
    EXPECT_FALSE(simkl.refreshToken.has_value());
    EXPECT_FALSE(simkl.expiresAt.has_value());
    EXPECT_EQ(simkl.createdAt, kSessionNow);
}

TEST(TrackerSessionTokenAnswer, RefusesAnswersTheServiceCannotUse)
{
    // A missing access token is a TypeError here, while the stored form reports a FormatException
    // for it. A null refresh token counts the same as an empty one. A lifetime has to be a number
    // that is not negative and can be added to a time: 2^63 - 1 is the largest qint64, so adding
    // any creation time above zero would overflow, and 1e300 does not fit at all. For anilist the
    // refusal concerns the service, whatever the answer holds.
    const struct
    {
        const char *name;
        TrackerService service;
        const char *json;
        const char *kind;
        const char *message; // checked when given
    } cases[] = {
            {"no access token", TrackerService::simkl, R"({"token":"a"})", "TypeError", nullptr},
            {"a null refresh token", TrackerService::trakt,
             R"({"access_token":"a","refresh_token":null,"expires_in":5})", "TrackerAuthException",
             "Missing refresh token"},
            {"an empty refresh token", TrackerService::mal, R"({"access_token":"a","refresh_token":"","expires_in":5})",
             "TrackerAuthException", "Missing refresh token"},
            {"no lifetime", TrackerService::mdblist, R"({"access_token":"a","refresh_token":"r"})", "TypeError",
             nullptr},
            {"a text lifetime", TrackerService::trakt, R"({"access_token":"a","refresh_token":"r","expires_in":"5"})",
             "TypeError", nullptr},
            {"a lifetime of 2^63 - 1 seconds", TrackerService::trakt,
             R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775807})", "TypeError", nullptr},
            {"a negative lifetime", TrackerService::mal, R"({"access_token":"a","refresh_token":"r","expires_in":-60})",
             "TypeError", nullptr},
            {"a lifetime of 1e300 seconds", TrackerService::mdblist,
             R"({"access_token":"a","refresh_token":"r","expires_in":1e300})", "TypeError", nullptr},
            {"anilist", TrackerService::anilist, R"({"access_token":"a"})", "ArgumentError",
             "Token-response sessions are not supported for anilist"},
    };
    for (const auto &c : cases) {
        try {
            TrackerSession::fromTokenResponse(c.service, tokenAnswer(c.json));
            // Reached only when no exception was thrown. ADD_FAILURE records it and lets the
            // remaining cases run, where FAIL would leave the test.
            ADD_FAILURE() << c.name << ": a session was made";
        } catch (const Error &error) {
            EXPECT_EQ(error.kind(), QLatin1String(c.kind)) << c.name;
            if (c.message) {
                EXPECT_EQ(error.message(), QLatin1String(c.message)) << c.name;
            }
        }
    }
}

// Times no clock shows, from a hostile service or a damaged store: nothing is
// summed with them. A creation time out of range counts as absent (now); a
// stored time out of range makes the stored session unreadable.
TEST(TrackerSessionTokenAnswer, TakesNoTimeNoClockShows)
{
    ManualClock clock(kSessionNowMs);
    ScopedClock scoped(clock);
    // The largest and smallest qint64, a number far beyond both and a small negative one. They are
    // spliced in as bare JSON numbers, so they reach the reader as numbers and not as text.
    for (const char *created : {"9223372036854775807", "-9223372036854775808", "1e300", "-5"}) {
        const QByteArray json = QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":7776000,)")
                + R"("created_at":)" + created + "}";
        const TrackerSession session =
                TrackerSession::fromTokenResponse(TrackerService::trakt, DecodedJson::parse(json));
        EXPECT_EQ(session.createdAt, kSessionNow) << created;
        // The expiry must be counted from the replacement, 1'700'000'000 + 7'776'000 =
        // 1'707'776'000, and not from the number that was turned down.
        EXPECT_EQ(session.expiresAt, kSessionNow + 7'776'000) << created;
    }

    // In turn: both times at the smallest qint64, an expiry at the largest, an expiry of 2^64 - 1
    // that no qint64 can hold, and a usable expiry beside an impossible creation time. One bad
    // time is enough to refuse the session. A refresh token is present in each, so its absence
    // cannot be what fails.
    for (const char *stored : {R"({"access_token":"a","refresh_token":"r","expires_at":-9223372036854775808,)"
                               R"("username":null,"created_at":-9223372036854775808})",
                               R"({"access_token":"a","refresh_token":"r","expires_at":9223372036854775807,)"
                               R"("username":null,"created_at":0})",
                               R"({"access_token":"a","refresh_token":"r","expires_at":18446744073709551615,)"
                               R"("username":null,"created_at":0})",
                               R"({"access_token":"a","refresh_token":"r","expires_at":1700000000,)"
                               R"("username":null,"created_at":-1e300})"}) {
        const SessionReadOutcome outcome = readStored(QString::fromLatin1(stored), TrackerService::mal);
        EXPECT_EQ(outcome.kind, QStringLiteral("TypeError")) << stored;
    }

    // The refresh test subtracts nothing from a time it was given.
    EXPECT_TRUE(trackerTokenNeedsRefresh(std::numeric_limits<qint64>::min()));
    // The limit at this moment is 1'700'000'000 + 300 = 1'700'000'300. The smallest qint64 lies
    // before it and is due, the largest lies after it and is not; arithmetic on either could
    // overflow and turn the answer round.
    EXPECT_FALSE(trackerTokenNeedsRefresh(std::numeric_limits<qint64>::max()));
}

TEST(TrackerSessionRelayResult, GivesEachServiceItsDefaultLifetime)
{
    ManualClock clock(kSessionNowMs);
    ScopedClock scoped(clock);

    // With no lifetime given, anilist gets 31'536'000 s, which is 365 days of 86'400 s.
    const TrackerSession anilist = TrackerSession::fromOAuthProxyResult(
            TrackerService::anilist,
            OAuthProxyResult{.accessToken = QStringLiteral("a"), .refreshToken = {}, .expiresIn = {}});
    EXPECT_EQ(anilist.createdAt, kSessionNow);
    EXPECT_EQ(anilist.expiresAt, kSessionNow + 31'536'000);
    EXPECT_FALSE(anilist.refreshToken.has_value());

    // AniList takes no refresh token even when the relay sends one.
    const TrackerSession anilistTimed = TrackerSession::fromOAuthProxyResult(
            TrackerService::anilist,
            OAuthProxyResult{.accessToken = QStringLiteral("a"), .refreshToken = QStringLiteral("r"), .expiresIn = 60});
    // A lifetime that the relay does send takes the place of the default.
    EXPECT_EQ(anilistTimed.expiresAt, kSessionNow + 60);
    EXPECT_FALSE(anilistTimed.refreshToken.has_value());

    const TrackerSession mal = TrackerSession::fromOAuthProxyResult(
            TrackerService::mal,
            OAuthProxyResult{.accessToken = QStringLiteral("m"), .refreshToken = QStringLiteral("r"), .expiresIn = {}});
    // The default for mal is shorter, 2'678'400 s or 31 days, and unlike anilist it keeps its
    // refresh token.
    EXPECT_EQ(mal.expiresAt, kSessionNow + 2'678'400);
    EXPECT_EQ(mal.refreshToken, QStringLiteral("r"));

    // The lifetime is given here, so the missing refresh token is the one thing left to refuse,
    // with the same permanent error as on reading a stored session.
    try {
        TrackerSession::fromOAuthProxyResult(
                TrackerService::mal,
                OAuthProxyResult{.accessToken = QStringLiteral("m"), .refreshToken = {}, .expiresIn = 60});
        ADD_FAILURE() << "a MyAnimeList session without a refresh token was made";
    } catch (const TrackerAuthException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Missing refresh token"));
        EXPECT_TRUE(error.permanent());
    }
    // The relay serves anilist and mal but not trakt, whose sessions come from a token answer.
    // Asking for one is a caller's mistake, hence an ArgumentError and not a TrackerAuthException.
    try {
        TrackerSession::fromOAuthProxyResult(TrackerService::trakt,
                                             OAuthProxyResult{.accessToken = QStringLiteral("t")});
        ADD_FAILURE() << "a relay session for Trakt was made";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("OAuth proxy sessions are not supported for trakt"));
    }
}

TEST(TrackerSessionValue, CopyWithKeepsTheOldNameWhenNoneIsGiven)
{
    TrackerSession session;
    session.accessToken = QStringLiteral("a");
    session.username = QStringLiteral("old");
    // An absent argument means no change, so copyWith(std::nullopt) cannot be used to clear a
    // name.
    EXPECT_EQ(session.copyWith(std::nullopt).username, QStringLiteral("old"));
    const TrackerSession renamed = session.copyWith(QStringLiteral("new"));
    EXPECT_EQ(renamed.username, QStringLiteral("new"));
    EXPECT_EQ(renamed.accessToken, QStringLiteral("a"));
    // The copy is a new value; the session it was made from keeps its own name.
    EXPECT_EQ(session.username, QStringLiteral("old"));

    // A refresh renews the tokens, the expiry and the creation time and keeps
    // the account's service and name; a name only the answer has is taken.
    TrackerSession tokens;
    tokens.service = TrackerService::simkl;
    tokens.accessToken = QStringLiteral("b");
    tokens.refreshToken = QStringLiteral("r2");
    tokens.expiresAt = 9000;
    tokens.createdAt = 8000;
    // The tokens hold no name yet, so the old one can only come from the session being renewed.
    const TrackerSession renewed = session.renewedWith(tokens);
    EXPECT_EQ(renewed.service, session.service);
    EXPECT_EQ(renewed.username, QStringLiteral("old"));
    EXPECT_EQ(renewed.accessToken, QStringLiteral("b"));
    EXPECT_EQ(renewed.refreshToken, QStringLiteral("r2"));
    EXPECT_EQ(renewed.expiresAt, 9000);
    EXPECT_EQ(renewed.createdAt, 8000);
    TrackerSession nameless = session;
    // With the session's own name gone, the one in the answer fills the gap; it does not replace a
    // name that is already there.
    nameless.username.reset();
    tokens.username = QStringLiteral("from the answer");
    EXPECT_EQ(nameless.renewedWith(tokens).username, QStringLiteral("from the answer"));

    session.service = TrackerService::mdblist;
    // The optional holds a value here, but an empty one, which must count as missing just like an
    // unset one.
    session.refreshToken = QString();
    try {
        session.requireRefreshToken();
        ADD_FAILURE() << "an empty refresh token was accepted";
    } catch (const TrackerAuthException &error) {
        // The error carries the service of the session it was raised for, so a caller can tell
        // which account is affected.
        EXPECT_EQ(error.service(), TrackerService::mdblist);
    }
}
