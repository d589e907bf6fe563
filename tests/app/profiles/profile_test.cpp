#include "app/connection/profile_connection.h"
#include "app/profiles/profile.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_scope.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

ProfileRow row(const char *kind, const char *json)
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
        const Profile profile = Profile::fromRow(row("local", c.json));
        ASSERT_TRUE(profile.isLocal());
        EXPECT_EQ(profile.local()->pinHash, c.pinHash);
        EXPECT_EQ(profile.isPinProtected(), c.pinProtected);
        EXPECT_EQ(profile.local()->sortOrder, 5);
        EXPECT_EQ(Profile::fromRow(row("local", profile.toConfigJson().dump().c_str())), profile);
    }
}

TEST(Profile, BadRowsAreRefusedWithAClearError)
{
    try {
        Profile::fromRow(row("guest", "{}"));
        ADD_FAILURE() << "accepted an unknown kind";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown ProfileKind id: guest"));
    }
    EXPECT_THROW(Profile::fromRow(row("local", R"({"pinHash":1234})")), TypeError);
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
    EXPECT_EQ(profile.toConfigJson().dump(),
              R"({"parentConnectionId":"plex.acc-1","restricted":true,"admin":false,"protected":true})");
    EXPECT_TRUE(profile.isPinProtected());
    const auto parts = parsePlexHomeProfileId(profile.id());
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->accountConnectionId, QStringLiteral("plex.acc-1"));
    EXPECT_EQ(parts->homeUserUuid, QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(profileScopedPrefsKey(profile.id(), QStringLiteral("k")), QStringLiteral("user_0123456789abcdef_k"));
}

TEST(Profile, PinHashIsStableAndHashesThePinAsText)
{
    const QString hash = computePinHash(QStringLiteral("0123"));
    EXPECT_EQ(hash.size(), 64);
    EXPECT_EQ(hash, hash.toLower());
    EXPECT_EQ(hash, computePinHash(QStringLiteral("0123")));
    EXPECT_NE(hash, computePinHash(QStringLiteral("123")));
    EXPECT_TRUE(verifyPin(QStringLiteral("0123"), hash));
    EXPECT_FALSE(verifyPin(QStringLiteral("123"), hash));
    // Stored hashes must keep verifying on every machine and build.
    EXPECT_EQ(computePinHash(QStringLiteral("1234")),
              QStringLiteral("800da15f64728965e10019c5e5c7c4e55544cb94dac308c68c0a7899a17c9c84"));
}

TEST(ProfileConnection, HasTokenOnlyWithANonEmptyToken)
{
    ProfileConnection link{.profileId = QStringLiteral("local-1"), .connectionId = QStringLiteral("s/u")};
    EXPECT_FALSE(link.hasToken());
    link.userToken = QString();
    EXPECT_FALSE(link.hasToken());
    link.userToken = QStringLiteral("t");
    EXPECT_TRUE(link.hasToken());
}

} // namespace
} // namespace zorvan
