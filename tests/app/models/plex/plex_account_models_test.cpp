/*
 * Checks how the Plex user profile and home models read loosely typed JSON and write it back.
 * Values pass through parse() into fromJson, and round trips send the output of toJson through the
 * decoder again. Unusable values inside a member mostly fall back to a default, whereas a wrongly
 * shaped user list rejects the whole home.
 */
#include "app/models/plex/plex_account_models.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

JsonValue parse(const char *json)
{
    return DecodedJson::parse(QByteArray(json));
}

TEST(PlexUserProfile, ReadsEachMemberFromItsOwnKeyAndRoundTrips)
{
    // The members sit inside a "profile" object here; the lenient cases further down give them at
    // the top level, and both forms are read.
    const PlexUserProfile profile = PlexUserProfile::fromJson(
            parse(R"({"profile":{"defaultAudioLanguage":"en","defaultSubtitleLanguages":"en, de,, fr ","x":1}})"));
    EXPECT_TRUE(profile.autoSelectAudio);
    EXPECT_EQ(profile.defaultAudioLanguage, QStringLiteral("en"));
    EXPECT_EQ(profile.defaultAudioLanguages, std::nullopt);
    // The text is split at commas, trimmed and freed of empty pieces, so "en, de,, fr " gives
    // three languages. The singular member stays unset, since neither form fills in for the other.
    EXPECT_EQ(profile.defaultSubtitleLanguages, (QStringList{"en", "de", "fr"}));
    EXPECT_EQ(profile.defaultSubtitleLanguage, std::nullopt);
    EXPECT_EQ(PlexUserProfile::fromJson(DecodedJson::parse(QByteArray::fromStdString(profile.toJson().dump()))),
              profile);
    // The exact text fixes the key order and shows that unset members are written as null, while
    // the unknown "x" is not carried over.
    EXPECT_EQ(profile.toJson().dump(),
              R"({"profile":{"autoSelectAudio":true,"defaultAudioLanguage":"en","defaultAudioLanguages":null,)"
              R"("defaultSubtitleLanguage":null,"defaultSubtitleLanguages":["en","de","fr"]}})");
}

TEST(PlexUserProfile, LenientMembers)
{
    struct Case
    {
        const char *json;
        bool autoSelect;
        std::optional<QStringList> audioLanguages;
    };
    // An object or a list counts as true whatever it holds, even [false]. In a language list,
    // entries that are no text are skipped, and a list with only blanks reads as absent, not as
    // empty.
    const Case cases[] = {
            {R"({"autoSelectAudio":0})", false, std::nullopt},
            {R"({"autoSelectAudio":"TRUE"})", true, std::nullopt},
            {R"({"autoSelectAudio":{"a":1}})", true, std::nullopt},
            {R"({"autoSelectAudio":[false]})", true, std::nullopt},
            {R"({"defaultAudioLanguages":["en",5,"de"]})", true, QStringList{"en", "de"}},
            {R"({"defaultAudioLanguages":[" ",""]})", true, std::nullopt},
    };
    for (const Case &c : cases) {
        const PlexUserProfile profile = PlexUserProfile::fromJson(parse(c.json));
        EXPECT_EQ(profile.autoSelectAudio, c.autoSelect) << c.json;
        EXPECT_EQ(profile.defaultAudioLanguages, c.audioLanguages) << c.json;
    }
}

TEST(PlexHome, ReadsUsersLenientlyAndRoundTrips)
{
    const PlexHome home = PlexHome::fromJson(parse(R"({"id":3,"users":[)"
                                                   R"({"id":"12","admin":"1","protected":true},)"
                                                   R"({"id":"abc","uuid":"u2","title":"Kid","admin":true},)"
                                                   R"({"id":7,"title":"Guest","updatedAt":"1700000000"}]})"));
    ASSERT_EQ(home.users.size(), 3);
    EXPECT_EQ(home.users[0].id, 12);
    // The first user gives neither title nor uuid: the title gets a placeholder, the uuid stays
    // empty.
    EXPECT_EQ(home.users[0].title, QStringLiteral("Unknown"));
    EXPECT_EQ(home.users[0].uuid, QString());
    EXPECT_TRUE(home.users[0].admin);
    EXPECT_TRUE(home.users[0].isProtected);
    // "abc" is no number, so the id becomes 0 and the user is kept.
    EXPECT_EQ(home.users[1].id, 0);
    EXPECT_EQ(home.users[2].updatedAt, 1700000000);
    // Two users are administrators, and the first in list order is returned.
    EXPECT_EQ(home.adminUser()->id, 12);
    EXPECT_EQ(PlexHome::fromJson(DecodedJson::parse(QByteArray::fromStdString(home.toJson().dump()))), home);
    // Kept in a variable because items() refers to the object it walks, which must outlive the
    // loop.
    const Json first = home.toJson()["users"][0];
    QStringList keys;
    for (const auto &[key, value] : first.items())
        keys << QString::fromStdString(key);
    // The user was read from three members, yet all thirteen keys are written, in a fixed order.
    EXPECT_EQ(keys,
              (QStringList{"id", "uuid", "title", "username", "email", "friendlyName", "thumb", "hasPassword",
                           "restricted", "updatedAt", "admin", "guest", "protected"}));
}

TEST(PlexHome, UsersMemberShape)
{
    // A missing list means no users. A list of the wrong shape throws, and so does one stray
    // number among valid users, unlike the stray 5 in a language list.
    EXPECT_TRUE(PlexHome::fromJson(parse(R"({"id":1})")).users.isEmpty());
    EXPECT_EQ(PlexHome::fromJson(parse(R"({"users":[{"admin":false}]})")).adminUser(), std::nullopt);
    EXPECT_THROW(PlexHome::fromJson(parse(R"({"users":{"a":1}})")), FormatException);
    EXPECT_THROW(PlexHome::fromJson(parse(R"({"users":[{"id":1},3]})")), FormatException);
}

} // namespace
} // namespace zorvan
