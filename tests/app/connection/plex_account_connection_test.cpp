/*
 * Checks the JSON config of a PlexAccountConnection and the texts and ids that a Connection gives
 * for its Plex and Jellyfin variants. Small builders make servers and home users, and a reader
 * with a fixed id and time turns JSON back into an account, so whole objects can be compared after
 * a round trip.
 */
#include "app/connection/connection.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// The name, id and token all derive from one word, so servers mixed up on the way would show:
// "Attic" gets "Attic-id" and "Attic-token".
PlexServer server(const QString &name)
{
    PlexServer s;
    s.name = name;
    s.clientIdentifier = name + u"-id"_s;
    s.accessToken = name + u"-token"_s;
    s.connections = {PlexConnection{.protocol = u"http"_s,
                                    .address = u"127.0.0.1"_s,
                                    .port = 32400,
                                    .uri = u"http://127.0.0.1:32400"_s,
                                    .local = true}};
    s.owned = true;
    return s;
}

PlexHomeUser namedHomeUser(const QString &title)
{
    PlexHomeUser user;
    user.id = 7;
    user.uuid = u"0123456789abcdef"_s;
    user.title = title;
    return user;
}

// Uses the same id and creation time as the account in the round trip, and no last authentication,
// so that the two compare equal as a whole.
PlexAccountConnection readPlexAccountConfig(const Json &json)
{
    return PlexAccountConnection::fromConfigJson(u"plex.acc"_s, QDateTime::fromMSecsSinceEpoch(1000), std::nullopt,
                                                 json);
}

TEST(PlexAccountConnection, ConfigRoundTripKeepsEveryFieldAndTheKeyOrder)
{
    const PlexAccountConnection account{.id = u"plex.acc"_s,
                                        .createdAt = QDateTime::fromMSecsSinceEpoch(1000),
                                        .accountToken = u"acct-token"_s,
                                        .clientIdentifier = u"client"_s,
                                        .accountLabel = u"ann@example.org"_s,
                                        .activeProfile = namedHomeUser(u"Ann"_s),
                                        .servers = {server(u"Den"_s), server(u"Attic"_s)}};
    const Json json = account.toConfigJson();
    // The keys are collected in the order the object yields them, so the comparison checks the
    // written order and not just their presence.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(
            keys,
            (std::vector<std::string>{"accountToken", "clientIdentifier", "accountLabel", "activeProfile", "servers"}));
    EXPECT_EQ(json["servers"][1]["accessToken"], "Attic-token");
    EXPECT_EQ(readPlexAccountConfig(json), account);
    // The argument of copyWith replaces the server list: an empty one leaves the account without
    // servers rather than meaning "unchanged". The token and the other fields carry over.
    EXPECT_EQ(readPlexAccountConfig(account.copyWith({}).toConfigJson()).servers, QList<PlexServer>{});
    EXPECT_EQ(account.copyWith({server(u"X"_s)}).accountToken, account.accountToken);
}

TEST(PlexAccountConnection, ReadsLenientlyWhereTheStoredFormAllows)
{
    // The profile is a text instead of an object, and none of the three list entries is a server.
    Json json = parseJson(QByteArray(R"({"activeProfile":"ann","servers":[1,null,"x"]})"));
    // The good server comes after the three unusable ones, so a size of 1 shows that reading went
    // on past them.
    json["servers"].push_back(server(u"Den"_s).toJson());
    const PlexAccountConnection account = readPlexAccountConfig(json);
    EXPECT_EQ(account.activeProfile, std::nullopt);
    ASSERT_EQ(account.servers.size(), 1);
    EXPECT_EQ(account.servers[0].name, u"Den"_s);
    EXPECT_EQ(account.accountToken, QString());
    EXPECT_EQ(account.clientIdentifier, QString());
    // An absent label reads as "Plex", whereas an absent token or client identifier reads as
    // empty.
    EXPECT_EQ(account.accountLabel, u"Plex"_s);
    EXPECT_EQ(readPlexAccountConfig(parseJson(QByteArray(R"({"servers":{}})"))).servers.size(), 0);

    // Absent and null differ: a missing label gets the default, but a label stored as null is
    // refused like a number or a boolean.
    for (const char *bad : {R"({"accountToken":12})", R"({"clientIdentifier":true})", R"({"accountLabel":null})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(readPlexAccountConfig(parseJson(QByteArray(bad))), TypeError);
    }
    EXPECT_THROW(readPlexAccountConfig(Json::array()), TypeError);
}

TEST(Connection, DisplayTextsFollowTheVariant)
{
    PlexAccountConnection account{.id = u"plex.acc"_s, .accountLabel = u"ann"_s};
    EXPECT_EQ(Connection(account).displayLabel(), u"ann"_s);
    // A profile with an empty title adds nothing, so the name is the account label alone, without
    // a leading separator.
    account.activeProfile = namedHomeUser(QString());
    EXPECT_EQ(Connection(account).displayName(), u"ann"_s);
    account.activeProfile = namedHomeUser(u"Kid"_s);
    EXPECT_EQ(Connection(account).displayName(), u"Kid \u00b7 ann"_s);
    EXPECT_EQ(Connection(account).displayLabel(), u"Kid \u00b7 ann"_s);
    EXPECT_EQ(Connection(account).kindId(), u"plex"_s);

    // The Jellyfin type serves Emby servers too; backend and kind id follow the dialect, not the
    // type held in the Connection.
    JellyfinConnection jellyfin(
            {.id = u"srv/u"_s, .dialect = MediaBrowserDialect::emby, .serverName = u"Den"_s, .userName = u"ann"_s});
    const Connection emby(jellyfin);
    EXPECT_EQ(emby.backend(), MediaBackend::emby);
    EXPECT_EQ(emby.kindId(), u"emby"_s);
    EXPECT_EQ(emby.displayLabel(), u"Den"_s);
    // The label is the server name alone, while the full name puts the user before it.
    EXPECT_EQ(emby.displayName(), u"ann \u00b7 Den"_s);
    jellyfin.userName.clear();
    jellyfin.serverName.clear();
    // This variant always joins its two parts, so with both empty the separator still stands,
    // unlike the Plex name with an empty title.
    EXPECT_EQ(Connection(jellyfin).displayName(), u" \u00b7 "_s);
    // Id, dialect and times live in their own columns, never in the config.
    const Json config = emby.toConfigJson();
    for (const char *key : {"id", "dialect", "createdAt", "lastAuthenticatedAt", "kind"})
        EXPECT_FALSE(config.contains(key)) << key;
}

} // namespace
} // namespace zorvan
