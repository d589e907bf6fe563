/*
 * Pins the stored form of a Seerr session, a JSON object with ten keys in a fixed order, and the
 * rules for reading it back. One sample session is encoded and compared as text, then sent through
 * both the text and the JSON round trip for each sign-in method. Reading is lenient with optional
 * keys, which may be absent, null or out of range, but throws a typed error when a required key is
 * missing or a value has the wrong type. Copying is checked last: only the fields that are given
 * may change.
 */
#include "app/seerr/core/seerr_session.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// The values are picked to strain the encoder: a quote inside the secret, accented letters, a
// percent-encoded cookie and a permission bit, 1 << 20 = 1048576.
SeerrSession sample()
{
    SeerrSession session;
    session.baseUrl = QStringLiteral("https://requests.example.org");
    session.method = SeerrAuthMethod::emby;
    session.identifier = QStringLiteral("émile");
    session.secret = QStringLiteral("pa\"ss");
    session.cookie = QStringLiteral("s%3Aabc.def");
    session.userId = 42;
    session.permissions = 1 << 20;
    session.displayName = QStringLiteral("Émile");
    session.instanceLabel = QStringLiteral("Home");
    session.createdAt = 1'767'225'600;
    return session;
}

TEST(SeerrSession, WritesTheTenKeysInOrderAndReadsThemBack)
{
    const SeerrSession session = sample();
    // The whole text is compared, so a changed key order or added whitespace fails. The quote in
    // the secret is escaped, while `é` stays as it is and the cookie's `%3A` is not decoded.
    EXPECT_EQ(session.encode(),
              QStringLiteral(R"({"base_url":"https://requests.example.org","method":"emby","identifier":"émile",)"
                             R"("secret":"pa\"ss","cookie":"s%3Aabc.def","user_id":42,"permissions":1048576,)"
                             R"("display_name":"Émile","instance_label":"Home","created_at":1767225600})"));
    // Looping over the enum's values covers a method added later without touching this test.
    for (SeerrAuthMethod method : enumValues<SeerrAuthMethod>()) {
        SeerrSession other = session;
        other.method = method;
        EXPECT_EQ(SeerrSession::decode(other.encode()), other);
        EXPECT_EQ(SeerrSession::fromJson(other.toJson()), other);
    }
}

TEST(SeerrSession, DecodesTolerantlyWhatIsOptional)
{
    struct Case
    {
        const char *text;
        SeerrSession expected;
    };
    // Only the three required values are set; the rest keep their defaults, which is what absent
    // and null keys must read as.
    SeerrSession bare;
    bare.baseUrl = QStringLiteral("http://h");
    bare.method = SeerrAuthMethod::plex;
    bare.userId = 7;
    // Fractions are cut, not rounded: 7.9 reads as 7 and 1700.5 as 1700. The unknown key `extra`
    // in that row is ignored.
    SeerrSession truncated = bare;
    truncated.userId = 7;
    truncated.createdAt = 1700;
    // In the last row the number does fit 64 bits, but as a time it lies outside the calendar, so
    // it reads as no creation time.
    const QList<Case> cases = {
            {R"({"base_url":"http://h","method":"plex","user_id":7})", bare},
            {R"({"base_url":"http://h","method":"plex","user_id":7,"identifier":null,"secret":null,"cookie":null,)"
             R"("display_name":null,"instance_label":null,"permissions":null,"created_at":null})",
             bare},
            {R"({"base_url":"http://h","method":"plex","user_id":7.9,"created_at":1700.5,"extra":[1]})", truncated},
            // Numbers no 64-bit integer or no calendar holds read as none.
            {R"({"base_url":"http://h","method":"plex","user_id":7,"created_at":1e300,"permissions":-1e300})", bare},
            {R"({"base_url":"http://h","method":"plex","user_id":7,"created_at":-9223372036854775808})", bare},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SeerrSession::decode(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SeerrSession, RefusesDamagedEntries)
{
    struct Case
    {
        const char *text;
        const char *kind;
        const char *message; // empty: any message
    };
    // The kind tells the damage apart: ArgumentError for an unknown method (names are
    // case-sensitive, so "PLEX" is refused), FormatException for a missing required key or text
    // that is no JSON object, TypeError for a value of the wrong type. The string "7" is not
    // converted to a user id.
    const QList<Case> cases = {
            {R"({"base_url":"http://h","method":"oauth","user_id":7})", "ArgumentError",
             "Unknown Seerr auth method: oauth"},
            {R"({"base_url":"http://h","method":"PLEX","user_id":7})", "ArgumentError",
             "Unknown Seerr auth method: PLEX"},
            {R"({"method":"plex","user_id":7})", "FormatException", ""},
            {R"({"base_url":"http://h","method":"plex"})", "FormatException", ""},
            {R"({"base_url":"http://h","method":"plex","user_id":"7"})", "TypeError", ""},
            {R"({"base_url":5,"method":"plex","user_id":7})", "TypeError", ""},
            {R"({"base_url":"http://h","method":"plex","user_id":7,"identifier":3})", "TypeError", ""},
            {R"({"base_url":"http://h","method":"plex","user_id":7,"permissions":"all"})", "TypeError", ""},
            {R"(["base_url"])", "FormatException", ""},
            {R"({"base_url":"http://h")", "FormatException", ""},
            {"", "FormatException", ""},
    };
    for (const Case &c : cases) {
        try {
            SeerrSession::decode(QString::fromUtf8(c.text));
            // Reached only when `decode()` did not throw; without it a row that decodes would pass
            // unnoticed.
            ADD_FAILURE() << c.text << " decoded";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), QLatin1String(c.kind)) << c.text;
            if (*c.message) {
                EXPECT_EQ(e.message(), QLatin1String(c.message));
            }
        }
    }
}

TEST(SeerrSession, CopyWithReplacesOnlyWhatIsGiven)
{
    const SeerrSession session = sample();
    EXPECT_EQ(session.copyWith({}), session);
    // An empty label counts as given, so it clears "Home" instead of keeping it. The fields not
    // named here must come through from the sample.
    const SeerrSession changed = session.copyWith({.cookie = QStringLiteral("new"),
                                                   .displayName = QStringLiteral("N"),
                                                   .instanceLabel = QString(),
                                                   .permissions = 2,
                                                   .secret = QStringLiteral("s")});
    SeerrSession expected = session;
    expected.cookie = QStringLiteral("new");
    expected.displayName = QStringLiteral("N");
    expected.instanceLabel = QString();
    expected.permissions = 2;
    expected.secret = QStringLiteral("s");
    EXPECT_EQ(changed, expected);
}

} // namespace
