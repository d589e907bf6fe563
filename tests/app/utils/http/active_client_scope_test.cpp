/*
 * Checks the text forms of the scopes that keep data of one server apart: a Plex profile, a Plex
 * transfer and a Jellyfin user. All of them begin with the server id and a slash, and a reserved
 * "~plex-" word after it marks the Plex kinds. Parsing is strict, so a damaged scope counts as
 * none, and resolving lets a scope through only for its own server.
 */
#include "app/utils/errors.h"
#include "app/utils/http/active_client_scope.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(ActiveClientScope, ProfileScopeBuildsAndParses)
{
    const PlexProfileScopeId scope(QStringLiteral("srv"), QStringLiteral("home user"));
    // The profile part is percent-encoded, so that a slash or space in it cannot be taken for
    // structure.
    EXPECT_EQ(scope.value(), QStringLiteral("srv/~plex-profile/home%20user"));
    EXPECT_EQ(PlexProfileScopeId::tryParse(scope), scope.value());
    EXPECT_EQ(PlexProfileScopeId::publicServerId(scope), QStringLiteral("srv"));
    EXPECT_THROW(PlexProfileScopeId(QStringLiteral("srv"), QString()), ArgumentError);
    EXPECT_THROW(PlexProfileScopeId(QStringLiteral("  "), QStringLiteral("p")), ArgumentError);

    struct Case
    {
        const char *text;
        bool profile;
        bool transfer;
    };
    // Each text goes through both parsers, and no row passes both.
    const Case cases[] = {
            {"/~plex-profile/p", false, false}, // empty server part
            {"srv/~plex-profile/", false, false}, // empty profile part
            {"srv/~plex-profile/a/b", false, false}, // slash in the profile part
            {"srv/~plex-profile/a%zz", false, false}, // malformed escape
            {"srv/~plex-profile/a%2", false, false}, // cut escape
            {"srv/~plex-profile/a%20b", true, false}, {"srv/~plex-transfer", false, true},
            {" /~plex-transfer", false, false}, // blank server part
    };
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(isPlexProfileScopeId(text), c.profile) << c.text;
        EXPECT_EQ(PlexTransferScopeId::tryParse(text).has_value(), c.transfer) << c.text;
    }
    EXPECT_EQ(PlexTransferScopeId(QStringLiteral("srv")).value(), QStringLiteral("srv/~plex-transfer"));
    // The two helpers differ on purpose in this input: the cache one also knows transfer scopes,
    // the other does not.
    EXPECT_EQ(publicPlexServerIdFromCacheScope(QStringLiteral("srv/~plex-transfer")), QStringLiteral("srv"));
    EXPECT_EQ(publicPlexServerIdFromScope(QStringLiteral("srv/~plex-transfer")), std::nullopt);
}

TEST(ActiveClientScope, ResolvesOnlyScopesOfTheServer)
{
    const QString server = QStringLiteral("S");
    EXPECT_TRUE(isJellyfinUserScopeId(QStringLiteral("S/user"), server));
    EXPECT_FALSE(isJellyfinUserScopeId(QStringLiteral("S/"), server));
    // The reserved word is not taken for a user name, although the text has the same server and
    // slash form.
    EXPECT_FALSE(isJellyfinUserScopeId(QStringLiteral("S/~plex-transfer"), server));

    struct Case
    {
        std::optional<QString> scope;
        std::optional<QString> expected;
    };
    // An accepted scope comes back unchanged. A transfer scope is refused even for its own server.
    const Case cases[] = {
            {std::nullopt, std::nullopt},
            {QStringLiteral("S/~plex-profile/p"), QStringLiteral("S/~plex-profile/p")},
            {QStringLiteral("T/~plex-profile/p"), std::nullopt},
            {QStringLiteral("S/~plex-transfer"), std::nullopt},
            {QStringLiteral("S/user"), QStringLiteral("S/user")},
            {QStringLiteral("T/user"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveActiveClientScopeId(c.scope, server), c.expected)
                << c.scope.value_or(QStringLiteral("null")).toStdString();
}
