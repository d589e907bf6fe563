/*
 * Checks how a JellyfinConnection is built, read from its JSON config, written back and copied,
 * for the Jellyfin and the Emby dialect. Most configs are short JSON literals parsed by one helper
 * that fixes the id and the times, so a test states just the keys it cares about. The expectations
 * cover canonical addresses and their order, defaults for absent keys, the error for wrongly typed
 * values and the cleaning of image tags.
 */
#include "app/connection/jellyfin_connection.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Takes JSON text rather than a parsed value, so a test can pass a bare array or an empty object
// as easily as a real config. The id and the times are arguments of their own because the config
// does not hold them.
JellyfinConnection readJellyfinConfig(const char *json, MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin)
{
    return JellyfinConnection::fromConfigJson(QStringLiteral("srv/u1"), QDateTime::fromMSecsSinceEpoch(1000),
                                              std::nullopt, parseJson(QByteArray(json)), dialect);
}

TEST(JellyfinConnection, ConfigRoundTripKeepsEveryFieldAndTheKeyOrder)
{
    // The base address comes with outer spaces, an upper-case scheme and a trailing slash, and its
    // list names the same address second in another spelling. Both are there to make the
    // constructor do its canonical form.
    const JellyfinConnection connection(
            {.id = QStringLiteral("srv/u1"),
             .createdAt = QDateTime::fromMSecsSinceEpoch(1000),
             .lastAuthenticatedAt = QDateTime::fromMSecsSinceEpoch(2000),
             .dialect = MediaBrowserDialect::emby,
             .baseUrl = QStringLiteral(" HTTPS://Host:8920/ "),
             .baseUrls = {QStringLiteral("http://host:8096"), QStringLiteral("https://Host:8920")},
             .serverName = QStringLiteral("Den"),
             .serverMachineId = QStringLiteral("srv"),
             .userId = QStringLiteral("u1"),
             .userName = QStringLiteral("ann"),
             .accessToken = QStringLiteral("tok"),
             .deviceId = QStringLiteral("dev"),
             .isAdministrator = true,
             .primaryImageTag = QStringLiteral("tag")});
    EXPECT_EQ(connection.baseUrl, QStringLiteral("https://Host:8920"));
    EXPECT_EQ(connection.baseUrls,
              QStringList({QStringLiteral("https://Host:8920"), QStringLiteral("http://host:8096")}));
    EXPECT_EQ(connection.kindId(), QStringLiteral("emby"));

    const Json json = connection.toConfigJson();
    // Comparing the dumped text pins the order of the keys as well as their values.
    EXPECT_EQ(
            json.dump(),
            R"({"baseUrl":"https://Host:8920","baseUrls":["https://Host:8920","http://host:8096"],"serverName":"Den",)"
            R"("serverMachineId":"srv","userId":"u1","userName":"ann","accessToken":"tok","deviceId":"dev",)"
            R"("isAdministrator":true,"primaryImageTag":"tag"})");
    // Id, times and dialect are handed over again because the JSON lacks them; the equality below
    // would fail if one were lost.
    const JellyfinConnection back = JellyfinConnection::fromConfigJson(
            connection.id, connection.createdAt, connection.lastAuthenticatedAt, json, MediaBrowserDialect::emby);
    EXPECT_EQ(back, connection);
}

TEST(JellyfinConnection, ReadsLenientlyWhereTheStoredFormAllows)
{
    // No "baseUrl": the first listed address, canonical; repeats in another
    // spelling collapse; non-text list entries are dropped.
    const JellyfinConnection a =
            readJellyfinConfig(R"({"baseUrls":["https://a.example/", 5, "HTTPS://a.example", "http://b.example"]})");
    EXPECT_EQ(a.baseUrl, QStringLiteral("https://a.example"));
    EXPECT_EQ(a.baseUrls, QStringList({QStringLiteral("https://a.example"), QStringLiteral("http://b.example")}));
    // An absent server name falls back to the name of the dialect, "Jellyfin" here and "Emby"
    // below.
    EXPECT_EQ(a.serverName, QStringLiteral("Jellyfin"));
    EXPECT_FALSE(a.isAdministrator);
    EXPECT_EQ(a.primaryImageTag, std::nullopt);

    EXPECT_EQ(readJellyfinConfig("{}", MediaBrowserDialect::emby).serverName, QStringLiteral("Emby"));
    // The fallback is for an absent key only: a name stored as empty stays empty.
    EXPECT_EQ(readJellyfinConfig(R"({"serverName":""})", MediaBrowserDialect::emby).serverName, QString());
    // A text in place of the list counts as no list at all and raises no error, unlike the wrongly
    // typed single values of the next test.
    EXPECT_EQ(readJellyfinConfig(R"({"baseUrls":"https://x"})").baseUrls, QStringList());
}

TEST(JellyfinConnection, RefusesWronglyTypedValuesNamingTheKey)
{
    // Each object holds exactly one key, so the first key of the parsed text is the one the
    // message has to name.
    for (const char *json :
         {R"({"baseUrl":1})", R"({"serverName":2})", R"({"serverMachineId":true})", R"({"userId":[]})",
          R"({"userName":{}})", R"({"accessToken":3})", R"({"deviceId":4})", R"({"isAdministrator":"yes"})", "[]"}) {
        SCOPED_TRACE(json);
        try {
            readJellyfinConfig(json);
            // Records the failure without leaving the loop, so the remaining literals are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const TypeError &error) {
            const Json parsed = parseJson(QByteArray(json));
            // The bare array must be refused as well, but it has no key to look for in the
            // message.
            if (parsed.is_object())
                EXPECT_TRUE(error.message().contains(QString::fromStdString(parsed.begin().key())))
                        << error.message().toStdString();
        }
    }
}

TEST(JellyfinConnection, PrimaryImageTagIsNormalised)
{
    // Null and blank text both mean no tag, other text loses its outer spaces, and the number 42
    // is taken as the text "42".
    const struct
    {
        const char *json;
        std::optional<QString> tag;
    } cases[] = {{"null", std::nullopt},
                 {R"("   ")", std::nullopt},
                 {R"("  ab12 ")", QStringLiteral("ab12")},
                 {"42", QStringLiteral("42")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JellyfinConnection::normalizePrimaryImageTag(parseJson(QByteArray(c.json))), c.tag);
    }
    // This reader takes the tag from an object under "PrimaryImageTag", spelt with a capital
    // unlike the config's own key, and trims it in the same way.
    EXPECT_EQ(JellyfinConnection::readPrimaryImageTag(parseJson(QByteArray(R"({"PrimaryImageTag":" t "})"))),
              QStringLiteral("t"));
}

TEST(JellyfinConnection, CopyWithCanonicalisesAgainAndClearsTheTagFirst)
{
    const JellyfinConnection base({.id = QStringLiteral("s/u"),
                                   .baseUrl = QStringLiteral("https://a"),
                                   .baseUrls = {QStringLiteral("https://a"), QStringLiteral("https://b")},
                                   .serverName = QStringLiteral("S"),
                                   .primaryImageTag = QStringLiteral("old")});
    const JellyfinConnection moved = base.copyWith({.baseUrl = QStringLiteral("HTTPS://b/")});
    EXPECT_EQ(moved.baseUrl, QStringLiteral("https://b"));
    EXPECT_EQ(moved.baseUrls, QStringList({QStringLiteral("https://b"), QStringLiteral("https://a")}));
    EXPECT_EQ(moved.serverName, QStringLiteral("S"));
    EXPECT_EQ(moved.primaryImageTag, QStringLiteral("old"));
    // When a call gives a new tag and also asks for clearing, clearing wins and "new" is dropped.
    EXPECT_EQ(base.copyWith({.primaryImageTag = QStringLiteral("new"), .clearPrimaryImageTag = true}).primaryImageTag,
              std::nullopt);
}

} // namespace
} // namespace zorvan
