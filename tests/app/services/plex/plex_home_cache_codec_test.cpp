/*
 * Checks the JSON text for a list of Plex Home users in both directions: a user is encoded to an
 * exact text and decoded back to an equal one, then loosely typed and unusable inputs are decoded.
 */
#include "app/services/plex/plex_home_cache_codec.h"

#include "app/utils/json/decoded_json.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(PlexHomeCacheCodec, StoredTextsAndWhatTheyReadAs)
{
    PlexHomeUser mum;
    mum.id = 12;
    mum.uuid = QStringLiteral("mum");
    mum.title = QStringLiteral("Mum");
    mum.email = QStringLiteral("mum@example.org");
    mum.thumb = QStringLiteral("https://plex.example/mum");
    mum.updatedAt = 1'700'000'000;
    mum.admin = true;
    mum.isProtected = true;
    const QString text = encodePlexHomeUsersCacheJson({mum});
    // The whole text is compared, so member order counts, and texts that were never set must
    // appear as null.
    EXPECT_EQ(text,
              QStringLiteral(R"([{"id":12,"uuid":"mum","title":"Mum","username":null,"email":"mum@example.org",)"
                             R"("friendlyName":null,"thumb":"https://plex.example/mum","hasPassword":false,)"
                             R"("restricted":false,"updatedAt":1700000000,"admin":true,"guest":false,)"
                             R"("protected":true}])"));
    EXPECT_EQ(decodePlexHomeUsersCache(text), QList<PlexHomeUser>{mum});

    // Lenient members and non-object elements.
    const QList<PlexHomeUser> lenient =
            decodePlexHomeUsersCache(QStringLiteral(R"([7,{"id":"3","admin":"1","protected":1,"title":null},"x",{}])"));
    // Four elements go in and two users come out: 7 and "x" are skipped because they are not
    // objects, while {} still yields a user.
    ASSERT_EQ(lenient.size(), 2);
    EXPECT_EQ(lenient[0].id, 3);
    EXPECT_TRUE(lenient[0].admin);
    EXPECT_TRUE(lenient[0].isProtected);
    EXPECT_EQ(lenient[0].title, QStringLiteral("Unknown"));
    EXPECT_EQ(lenient[1].uuid, QString());
    EXPECT_TRUE(decodePlexHomeUsersCache(QStringLiteral("[]")).isEmpty());

    try {
        decodePlexHomeUsersCache(QStringLiteral(R"({"users":[]})"));
        ADD_FAILURE() << "an object is not a users list";
    } catch (const FormatException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Plex Home users cache is not a list"));
    }
    // Text that does not parse raises JsonBodyError, whereas the well-formed object above is
    // refused for its shape.
    EXPECT_THROW(decodePlexHomeUsersCache(QStringLiteral("[{")), JsonBodyError);
}

} // namespace
} // namespace zorvan
