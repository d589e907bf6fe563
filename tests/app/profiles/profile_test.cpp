/*
 * Checks the value side of profiles without a database: decoding rows, copying, text forms, the id
 * and preference key built for a Plex Home user, and PIN hashing with its retry delays. A Profile
 * wraps either a local or a Plex Home value; fromRow() picks one by the row's kind and reads
 * further fields from its JSON config, which toConfigJson() writes back. PIN checks on a whole
 * profile go by that kind as well. Several tests walk a table of cases and name the current one in
 * the failure output.
 */
#include "app/connection/profile_connection.h"
#include "app/profiles/profile.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_scope.h"

#include "app/models/plex/plex_account_models.h"
#include "app/utils/crypto.h"
#include "app/utils/errors.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// Only the kind and the config vary, so a difference between cases comes from decoding those two.
// The id stays local-1 even for plex_home rows, as the kind decides the type and not the id.
ProfileRow profileRow(const char *kind, const char *json)
{
    return {.id = QStringLiteral("local-1"),
            .kind = QString::fromLatin1(kind),
            .displayName = QStringLiteral("Ann"),
            .json = parseJson(QByteArray(json)),
            .sortOrder = 5,
            .createdAt = QDateTime::fromMSecsSinceEpoch(5)};
}

TEST(Profile, LocalRowRoundTripsThroughItsConfig)
{
    // A missing key and a null both mean no hash. An empty string is kept as a value, yet it does
    // not lock the profile.
    const struct
    {
        const char *json;
        std::optional<QString> pinHash;
        bool pinProtected;
    } cases[] = {{R"({"pinHash":"abc"})", QStringLiteral("abc"), true},
                 {R"({"pinHash":null})", std::nullopt, false},
                 {"{}", std::nullopt, false},
                 {R"({"pinHash":""})", QString(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Profile profile = Profile::fromRow(profileRow("local", c.json));
        ASSERT_TRUE(profile.isLocal());
        EXPECT_EQ(profile.local()->pinHash, c.pinHash);
        EXPECT_EQ(profile.isPinProtected(), c.pinProtected);
        EXPECT_EQ(profile.local()->sortOrder, 5);
        // Encoding and decoding again must give an equal profile. The dumped string is a temporary
        // that lives to the end of the full expression, so c_str() stays valid while the row is
        // built.
        EXPECT_EQ(Profile::fromRow(profileRow("local", profile.toConfigJson().dump().c_str())), profile);
    }
}

TEST(Profile, BadRowsAreRefusedWithAClearError)
{
    try {
        Profile::fromRow(profileRow("guest", "{}"));
        ADD_FAILURE() << "accepted an unknown kind";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown ProfileKind id: guest"));
    }
    // A known kind with a wrongly typed value raises TypeError, while an unknown kind raises
    // ArgumentError. Kind ids are compared with their case, so Local is unknown.
    EXPECT_THROW(Profile::fromRow(profileRow("local", R"({"pinHash":1234})")), TypeError);
    EXPECT_THROW(profileKindFromId(QStringLiteral("Local")), ArgumentError);
    EXPECT_EQ(profileKindFromId(QStringLiteral("plex_home")), ProfileKind::plexHome);
}

TEST(Profile, PlexHomeConfigNamesItsParentAndFlags)
{
    const Profile profile =
            PlexHomeProfile{.id = plexHomeProfileId(QStringLiteral("plex.acc-1"), QStringLiteral("0123456789abcdef")),
                            .displayName = QStringLiteral("Kid"),
                            .parentConnectionId = QStringLiteral("plex.acc-1"),
                            .plexRestricted = true,
                            .plexProtected = true};
    EXPECT_EQ(profile.id(), QStringLiteral("plex-home-plex.acc-1-0123456789abcdef"));
    // The comparison is on the exact text, so the order of the keys counts and admin is written
    // even when false. The id and display name stay out because they are fields of the row itself.
    EXPECT_EQ(profile.toConfigJson().dump(),
              R"({"parentConnectionId":"plex.acc-1","restricted":true,"admin":false,"protected":true})");
    EXPECT_TRUE(profile.isPinProtected());
    const auto parts = parsePlexHomeProfileId(profile.id());
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->accountConnectionId, QStringLiteral("plex.acc-1"));
    EXPECT_EQ(parts->homeUserUuid, QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(profileScopedPrefsKey(profile.id(), QStringLiteral("k")), QStringLiteral("user_0123456789abcdef_k"));
}

TEST(ProfilePin, EachHashIsSaltedAndVerifiesOnlyItsPin)
{
    // Four parts split by $: the scheme, the count 100000, 32 hex digits for a 16-byte salt and 64
    // for a 32-byte digest, all in lower case.
    const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$100000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"));
    const QString first = computePinHash(QStringLiteral("0123"));
    const QString second = computePinHash(QStringLiteral("0123"));
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    // The same PIN gives two texts because the salts differ, so comparing stored hashes cannot
    // tell whether two PINs are equal.
    EXPECT_NE(first, second);
    for (const QString &hash : {first, second}) {
        EXPECT_TRUE(verifyPin(QStringLiteral("0123"), hash));
        EXPECT_FALSE(verifyPin(QStringLiteral("123"), hash)); // the PIN is hashed as text
        EXPECT_FALSE(verifyPin(QStringLiteral("0124"), hash));
        EXPECT_FALSE(verifyPin(QString(), hash));
    }
}

TEST(ProfilePin, TheCountIsReadFromTheStoredText)
{
    // A hash made with another count (an older or a later setting) still verifies.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Built by hand with 1000 rounds; verifyPin() must take both the count and the salt out of the
    // text to reach the same digest.
    const QString hash = QStringLiteral("pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$")
            + QString::fromLatin1(pbkdf2HmacSha256("4711", salt, 1000, 32).toHex());
    EXPECT_TRUE(verifyPin(QStringLiteral("4711"), hash));
    EXPECT_FALSE(verifyPin(QStringLiteral("4712"), hash));
    // Changing just the count to 1001 breaks the match, which shows that the count is used in the
    // derivation.
    EXPECT_FALSE(verifyPin(QStringLiteral("4711"), QString(hash).replace(QStringLiteral("$1000$"), u"$1001$"_s)));
}

TEST(ProfilePin, UnknownOrMalformedHashesNeverVerify)
{
    const QString good = computePinHash(QStringLiteral("1234"));
    const QStringList parts = good.split(QLatin1Char('$'));
    const QString salt = parts[2];
    const QString digest = parts[3];
    // The count must be a plain decimal number above zero: signs, a leading zero, a space and the
    // too large 99999999999 are refused. The salt and digest must be lower-case hex of full
    // length; left(62) gives 31 bytes, an added 00 gives 33, and left(31) plus g keeps the length
    // but is no hex. A fifth part is refused as well.
    const QString cases[] = {
            QString(),
            QStringLiteral("1234"),
            // The unsalted form of earlier builds is not accepted.
            QStringLiteral("800da15f64728965e10019c5e5c7c4e55544cb94dac308c68c0a7899a17c9c84"),
            u"pbkdf2-sha1$100000$"_s + salt + u'$' + digest,
            u"PBKDF2-SHA256$100000$"_s + salt + u'$' + digest,
            u"pbkdf2-sha256$0$"_s + salt + u'$' + digest,
            u"pbkdf2-sha256$-100000$"_s + salt + u'$' + digest,
            u"pbkdf2-sha256$+100000$"_s + salt + u'$' + digest,
            u"pbkdf2-sha256$0100000$"_s + salt + u'$' + digest,
            u"pbkdf2-sha256$ 100000$"_s + salt + u'$' + digest,
            u"pbkdf2-sha256$99999999999$"_s + salt + u'$' + digest,
            u"pbkdf2-sha256$100000$$"_s + digest,
            u"pbkdf2-sha256$100000$"_s + salt + u"$"_s,
            u"pbkdf2-sha256$100000$"_s + salt.toUpper() + u'$' + digest.toUpper(),
            u"pbkdf2-sha256$100000$"_s + salt + u'$' + digest.left(62),
            u"pbkdf2-sha256$100000$"_s + salt + u'$' + digest + u"00"_s,
            u"pbkdf2-sha256$100000$"_s + salt.left(31) + u"g$"_s + digest,
            good + u"$extra"_s,
            u"pbkdf2-sha256$100000$"_s + salt + u'$' + digest.left(63) + u' ',
    };
    EXPECT_TRUE(verifyPin(QStringLiteral("1234"), good));
    for (const QString &hash : cases)
        EXPECT_FALSE(verifyPin(QStringLiteral("1234"), hash)) << hash.toStdString();
}

TEST(ProfilePin, ProfilePinCheckFollowsTheProfileKind)
{
    const LocalProfile open{.id = QStringLiteral("local-1"), .displayName = QStringLiteral("Ann")};
    const LocalProfile emptyHash = open.copyWith({.pinHash = QString()});
    const LocalProfile locked = open.copyWith({.pinHash = computePinHash(QStringLiteral("2468"))});
    const PlexHomeProfile home{.id = QStringLiteral("plex-home-plex.a-0123456789abcdef"), .plexProtected = true};
    // With no hash or an empty one, a local profile accepts the PIN typed, as with 0000 and 9999.
    // A Home profile is refused even when unprotected and with an empty PIN, since it holds no
    // local hash to compare with.
    const struct
    {
        Profile profile;
        QString pin;
        bool expected;
    } cases[] = {{open, QStringLiteral("0000"), true},   {emptyHash, QStringLiteral("9999"), true},
                 {locked, QStringLiteral("2468"), true}, {locked, QStringLiteral("2469"), false},
                 {home, QStringLiteral("2468"), false},  {PlexHomeProfile{}, QString(), false}};
    for (const auto &c : cases)
        EXPECT_EQ(verifyProfilePin(c.profile, c.pin), c.expected) << c.profile.toString().toStdString();
}

TEST(ProfilePin, WrongTriesInARowImposeAGrowingWait)
{
    // Two failures cost nothing. The third waits 1000 ms and each further one doubles it: 2000,
    // 4000, 8000, 16000. The eighth would be 32000 and is held at 30000; the entry for 1000
    // failures checks that the doubling does not overflow past that limit.
    const struct
    {
        int failures;
        qint64 delayMs;
    } delays[] = {{0, 0}, {2, 0}, {3, 1000}, {4, 2000}, {5, 4000}, {7, 16000}, {8, 30000}, {9, 30000}, {1000, 30000}};
    for (const auto &c : delays)
        EXPECT_EQ(pinRetryDelayMs(c.failures), c.delayMs) << c.failures << " failures";

    // Four failures mean 2000 ms counted from the last one at 100'000: at 101'500 there are 500
    // left, and at 102'000 the wait is over.
    const PinFailures four{.count = 4, .lastFailureMs = 100'000};
    EXPECT_EQ(pinWaitRemainingMs(four, 100'000), 2000);
    EXPECT_EQ(pinWaitRemainingMs(four, 101'500), 500);
    EXPECT_EQ(pinWaitRemainingMs(four, 102'000), 0);
    // A clock set back waits the whole delay, no longer.
    EXPECT_EQ(pinWaitRemainingMs(four, 10'000), 2000);
    EXPECT_EQ(pinWaitRemainingMs(PinFailures{.count = 2, .lastFailureMs = 100'000}, 100'000), 0);
}

TEST(Profile, CopyWithKeepsClearsOrReplaces)
{
    const QDateTime used = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    const LocalProfile base{.id = QStringLiteral("local-1"),
                            .displayName = QStringLiteral("Ann"),
                            .pinHash = QStringLiteral("h"),
                            .sortOrder = 7,
                            .createdAt = QDateTime::fromMSecsSinceEpoch(7),
                            .lastUsedAt = used};
    // There are three states per change: a field not named or given std::nullopt keeps its value,
    // a value replaces it, and absent clears an optional field.
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_EQ(base.copyWith({.displayName = std::nullopt}).displayName, QStringLiteral("Ann"));
    EXPECT_EQ(base.copyWith({.displayName = QStringLiteral("Bo")}).displayName, QStringLiteral("Bo"));
    EXPECT_EQ(base.copyWith({.pinHash = absent}).pinHash, std::nullopt);
    EXPECT_FALSE(base.copyWith({.pinHash = absent}).isPinProtected());
    EXPECT_EQ(base.copyWith({.lastUsedAt = absent}).lastUsedAt, std::nullopt);
    EXPECT_NE(base.copyWith({.lastUsedAt = used.addMSecs(1)}), base);

    const PlexHomeProfile home{.id = QStringLiteral("plex-home-plex.a-0123456789abcdef"),
                               .displayName = QStringLiteral("Kid")};
    EXPECT_EQ(home.copyWith({.lastUsedAt = used}).lastUsedAt, used);
    EXPECT_EQ(Profile(home).withLastUsedAt(used), Profile(home.copyWith({.lastUsedAt = used})));
    // Here std::nullopt clears the time, unlike in copyWith(), where it would keep it.
    EXPECT_EQ(Profile(base).withLastUsedAt(std::nullopt).lastUsedAt(), std::nullopt);
}

TEST(Profile, TextFormsNameEveryFieldButNeverTheSecrets)
{
    // The hash and, further down, the token hold recognisable text, so it would show if either
    // were printed. The creation time is given in UTC because the expected text ends in Z.
    const LocalProfile local{.id = QStringLiteral("local-1"),
                             .displayName = QStringLiteral("Ann"),
                             .pinHash = QStringLiteral("pbkdf2-sha256$1$aa$bb"),
                             .sortOrder = 3,
                             .createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)};
    const QString text = Profile(local).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Profile.local(id: local-1, displayName: Ann, avatarThumbUrl: null, "
                                               "pinHash: <set>, sortOrder: 3, createdAt: 1970-01-01T00:00:00.000Z")))
            << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("pbkdf2")));
    EXPECT_TRUE(
            Profile(PlexHomeProfile{.id = QStringLiteral("x")}).toString().startsWith(u"Profile.plexHome(id: x, "_s));

    const ProfileConnection link{.profileId = QStringLiteral("local-1"),
                                 .connectionId = QStringLiteral("s/u"),
                                 .userToken = QStringLiteral("secret-token"),
                                 .userIdentifier = QStringLiteral("u")};
    // Empty optional fields print as null and a stored token prints as a fixed marker, so the text
    // still tells whether there is one.
    EXPECT_EQ(link.toString(),
              QStringLiteral("ProfileConnection(profileId: local-1, connectionId: s/u, userToken: "
                             "<set>, userIdentifier: u, isDefault: false, tokenAcquiredAt: null, "
                             "lastUsedAt: null)"));
}

TEST(Profile, VirtualPlexHomeProfileFollowsTheHomeUser)
{
    PlexHomeUser user;
    user.uuid = QStringLiteral("0123456789abcdef");
    user.title = QStringLiteral("kid-title");
    user.thumb = QStringLiteral("https://plex.tv/k.png");
    user.restricted = true;
    user.isProtected = true;
    const QDateTime used = QDateTime::fromMSecsSinceEpoch(99);
    const PlexHomeProfile kid = Profile::virtualPlexHome(QStringLiteral("plex.a-b"), user, used);
    EXPECT_EQ(kid.id, QStringLiteral("plex-home-plex.a-b-0123456789abcdef"));
    EXPECT_EQ(kid.displayName, QStringLiteral("kid-title"));
    EXPECT_EQ(kid.avatarThumbUrl, QStringLiteral("https://plex.tv/k.png"));
    EXPECT_EQ(kid.plexHomeUserUuid, QStringLiteral("0123456789abcdef"));
    EXPECT_TRUE(kid.plexRestricted && kid.plexProtected && !kid.plexAdmin);
    // Sort order 1 places other users after admins, who get 0 below; the creation time is a fixed
    // epoch and not the current time.
    EXPECT_EQ(kid.sortOrder, 1);
    EXPECT_EQ(kid.createdAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(kid.lastUsedAt, used);

    // friendlyName now wins over the title, an empty thumb becomes no avatar instead of an empty
    // address, and leaving out the last argument means never used.
    user.friendlyName = QStringLiteral("Kiddo");
    user.thumb.clear();
    user.admin = true;
    const PlexHomeProfile admin = Profile::virtualPlexHome(QStringLiteral("plex.a-b"), user);
    EXPECT_EQ(admin.displayName, QStringLiteral("Kiddo"));
    EXPECT_EQ(admin.avatarThumbUrl, std::nullopt);
    EXPECT_EQ(admin.sortOrder, 0);
    EXPECT_EQ(admin.lastUsedAt, std::nullopt);
}

TEST(Profile, PlexHomeRowReadsMissingFlagsAsTheStoredFormAllows)
{
    // hasPassword stands in for protected only when that key is missing: with protected false and
    // hasPassword true the profile is unprotected.
    const struct
    {
        const char *json;
        bool restricted, admin, isProtected;
    } cases[] = {{"{}", false, false, false},
                 {R"({"hasPassword":true})", false, false, true},
                 {R"({"protected":false,"hasPassword":true})", false, false, false},
                 {R"({"restricted":true,"admin":true,"protected":true})", true, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Profile profile = Profile::fromRow(profileRow("plex_home", c.json));
        ASSERT_TRUE(profile.plexHome());
        EXPECT_EQ(profile.plexHome()->plexRestricted, c.restricted);
        EXPECT_EQ(profile.plexHome()->plexAdmin, c.admin);
        EXPECT_EQ(profile.plexHome()->plexProtected, c.isProtected);
    }
}

TEST(ProfileScope, PlexHomeIdsSplitFromTheirEnd)
{
    // The uuid form holds hyphens, so cutting at the last one would return just 456789abcdef as
    // the user.
    const QString uuid = QStringLiteral("01234567-89ab-CDEF-0123-456789abcdef");
    // A tail is either 16 hex digits or a hyphenated uuid, in upper or lower case, and must follow
    // a hyphen and a non-empty connection id. From plex.a-b-0123456789abcdef the 16 digits and
    // their hyphen are cut, leaving plex.a-b.
    const struct
    {
        QString id;
        std::optional<std::pair<QString, QString>> parts;
    } cases[] = {
            {u"plex-home-plex.a-b-0123456789abcdef"_s, std::pair(u"plex.a-b"_s, u"0123456789abcdef"_s)},
            {u"plex-home-plex.abc-"_s + uuid, std::pair(u"plex.abc"_s, uuid)},
            {u"plex-home-srv/user-x-"_s + uuid, std::pair(u"srv/user-x"_s, uuid)},
            {u"plex-home-plex.a-0123456789ABCDEF"_s, std::pair(u"plex.a"_s, u"0123456789ABCDEF"_s)},
            {u"plex-home--"_s + uuid, std::nullopt}, // no connection id
            {u"plex-home-plex.abc"_s, std::nullopt}, // no uuid tail
            {u"plex-home-plex.a-0123456789abcde"_s, std::nullopt}, // 15 digits
            {u"plex-home-plex.a-0123456789abcdeg"_s, std::nullopt},
            {u"plex-home-plex.a_0123456789abcdef"_s, std::nullopt},
            {u"local-0123456789abcdef"_s, std::nullopt},
            {u"Plex-home-plex.a-0123456789abcdef"_s, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto parts = parsePlexHomeProfileId(c.id);
        ASSERT_EQ(parts.has_value(), c.parts.has_value());
        if (parts) {
            EXPECT_EQ(parts->accountConnectionId, c.parts->first);
            EXPECT_EQ(parts->homeUserUuid, c.parts->second);
            EXPECT_EQ(plexHomeProfileId(parts->accountConnectionId, parts->homeUserUuid), c.id);
            EXPECT_EQ(profileUserScope(c.id), c.parts->second);
        } else {
            EXPECT_EQ(profileUserScope(c.id), c.id);
        }
    }
    // One Home user seen through two accounts shares its preferences.
    EXPECT_EQ(profileScopedPrefsKey(u"plex-home-plex.a-0123456789abcdef"_s, u"k"_s),
              profileScopedPrefsKey(u"plex-home-plex.b-0123456789abcdef"_s, u"k"_s));
    EXPECT_EQ(profileScopedPrefsKey(u"local-1"_s, u"k"_s), u"user_local-1_k"_s);
    // With no profile the key stays bare, without the user_ prefix.
    EXPECT_EQ(profileScopedPrefsKey(QString(), u"k"_s), u"k"_s);
}

TEST(ProfileConnection, HasTokenOnlyWithANonEmptyToken)
{
    ProfileConnection link{.profileId = QStringLiteral("local-1"), .connectionId = QStringLiteral("s/u")};
    EXPECT_FALSE(link.hasToken());
    // An optional that holds an empty string is set but still counts as no token, so hasToken()
    // has to look at the content too.
    link.userToken = QString();
    EXPECT_FALSE(link.hasToken());
    link.userToken = QStringLiteral("t");
    EXPECT_TRUE(link.hasToken());
}

} // namespace
} // namespace zorvan
