/*
 * Checks how lists of favourite channels are read from, moved between and written to preference
 * keys as JSON text. The raw text goes in or out through StorageService and the list through the
 * repository. Both sit on the preferences of one context, so each sees what the other wrote.
 */
#include "app/composition/context/app_context.h"
#include "app/services/settings/favorite_channels_repository.h"
#include "app/services/startup/storage_service.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// The two keys differ only in the user part, which the legacy form lacks.
const QString kKey = QStringLiteral("jellyfin_fav_channels:srv-1/user-1");
const QString kLegacy = QStringLiteral("jellyfin_fav_channels:srv-1");

class FavoriteChannelsRepositoryTest : public ::testing::Test
{
protected:
    std::shared_ptr<StorageService> storage() { return runTask(context.preferences().storage()); }
    // Joins source and id so that one comparison covers content and order. A missing source shows
    // as a leading slash, as in "/b".
    QStringList readIds(std::optional<QString> legacy = std::nullopt)
    {
        QStringList ids;
        for (const FavoriteChannel &f : runTask(repository.read(kKey, std::move(legacy))))
            ids << f.source + u'/' + f.id;
        return ids;
    }

    TempDataRoot root;
    AppContext context{root.paths()};
    SharedPreferencesFavoriteChannelsRepository repository{context.preferences()};
};

// A damaged stored text reads as no favourites, so the store stays usable.
TEST_F(FavoriteChannelsRepositoryTest, StoredTextsAndWhatTheyRead)
{
    // The first case skips the 7, which is no object, and takes the id of the last entry from
    // "key". An id of the wrong kind is treated more strictly: it empties the whole list,
    // including the good entry before it.
    const struct
    {
        const char *stored;
        QStringList ids;
    } cases[] = {
            {R"([{"source":"s","id":"a"},7,{"key":"b","title":"B"}])", {"s/a", "/b"}},
            {R"({not json)", {}},
            {R"({"source":"s","id":"a"})", {}}, // not a list
            {R"([{"source":"s","id":"a"},{"id":5}])", {}}, // a member of the wrong kind
            {"", {}},
    };
    for (const auto &c : cases) {
        runTask(storage()->writeString(kKey, QString::fromUtf8(c.stored)));
        EXPECT_EQ(readIds(), c.ids) << c.stored;
    }
}

TEST_F(FavoriteChannelsRepositoryTest, AListUnderTheLegacyKeyMovesOnFirstRead)
{
    runTask(storage()->writeString(kLegacy, QStringLiteral(R"([{"source":"s","id":"old"}])")));
    EXPECT_EQ(readIds(kLegacy), QStringList({"s/old"}));
    // The read has moved the text unchanged: the old key is gone and the new one holds it.
    EXPECT_EQ(storage()->readNullableString(kLegacy), std::nullopt);
    EXPECT_EQ(storage()->readNullableString(kKey), QStringLiteral(R"([{"source":"s","id":"old"}])"));

    // An empty text under the key is a value: the legacy key is left alone.
    runTask(storage()->writeString(kKey, QString()));
    runTask(storage()->writeString(kLegacy, QStringLiteral(R"([{"source":"s","id":"old"}])")));
    EXPECT_EQ(readIds(kLegacy), QStringList());
    EXPECT_TRUE(storage()->readNullableString(kLegacy).has_value());
}

TEST_F(FavoriteChannelsRepositoryTest, WritesTheListInOrderWithoutNullMembers)
{
    // Put in as b then a, so sorting would show. Members left unset are missing from the JSON, and
    // the list still reads back equal.
    const QList<FavoriteChannel> list{{.source = "s", .id = "b", .vcn = "2"}, {.source = "s", .id = "a", .title = "A"}};
    runTask(repository.write(kKey, list));
    EXPECT_EQ(storage()->readNullableString(kKey),
              QStringLiteral(R"([{"source":"s","id":"b","vcn":"2"},{"source":"s","id":"a","title":"A"}])"));
    EXPECT_EQ(runTask(repository.read(kKey, std::nullopt)), list);
}

} // namespace
