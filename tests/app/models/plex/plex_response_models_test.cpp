/*
 * Feeds small JSON texts to the Plex response readers and checks which fields fall back to a
 * default, which are converted from another JSON type and which make the read throw. The typed
 * tests run their body once for each tree type in test::BothJsonTrees, so both representations
 * must give the same records. The play queue test builds its items directly and needs no JSON.
 */
#include "app/i18n/locale_settings.h"
#include "app/models/plex/plex_response_models.h"
#include "app/utils/errors.h"
#include "tests/app/models/plex/plex_json_trees.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::jsonTree;

namespace {

using zorvan::test::q;

template <typename V>
class PlexResponses : public ::testing::Test
{
protected:
    // Reads one hub with a fixed server id and name, which the tests then look for on the items,
    // since the JSON itself carries neither.
    PlexHubDto hub(const char *json)
    {
        return PlexHubDto::fromJson(jsonTree<V>(json), q("srv"), q("Den"), locale.currentTranslations());
    }
    const i18n::LocaleSettings locale;
};
TYPED_TEST_SUITE(PlexResponses, test::BothJsonTrees);

} // namespace

TYPED_TEST(PlexResponses, HubsReadTheirItemsAndDefaults)
{
    // Entry 2 drops out for its numeric title and the bare 7 for not being an object, which leaves
    // 1 and 3 from Metadata plus 4, 5 and 6 from Directory. With no size in the JSON, the hub
    // reports that count of 5.
    const PlexHubDto h =
            this->hub(R"({"Metadata": [{"ratingKey": 1}, {"ratingKey": 2, "title": 5}, 7, {"ratingKey": 3}],
        "Directory": [{"ratingKey": 4, "childCount": 2}, {"ratingKey": 5}, {"ratingKey": 6, "type": "artist"}]})");
    EXPECT_EQ(h.title, q("Unknown"));
    EXPECT_EQ(h.type, q("hub"));
    EXPECT_EQ(h.key, QString());
    EXPECT_EQ(h.size, 5); // the unreadable item is left out
    QStringList ids, types;
    for (const PlexMetadataDto &item : h.items) {
        ids.append(item.ratingKey);
        types.append(item.type.value_or(q("-")));
        EXPECT_EQ(item.serverId, q("srv"));
        EXPECT_EQ(item.serverName, q("Den"));
    }
    EXPECT_EQ(ids, (QStringList{q("1"), q("3"), q("4"), q("5"), q("6")}));
    // Metadata entries without a type stay without one. A Directory entry gets one: show when it
    // has a childCount, folder when it has not, and its own type wins when given.
    EXPECT_EQ(types, (QStringList{q("-"), q("-"), q("show"), q("folder"), q("artist")}));

    // A stored size wins over the item count, even as text and with an empty list.
    EXPECT_EQ(this->hub(R"({"title": "On Deck", "type": "mixed", "size": "40", "Metadata": []})").size, 40);
    // A wrongly typed title on the hub itself throws, while on an item it costs just that item.
    EXPECT_THROW(this->hub(R"({"title": 3})"), TypeError);
}

TYPED_TEST(PlexResponses, SmallRecordsKeepTheirRules)
{
    const PlexPlaylistDto playlist = PlexPlaylistDto::fromJson(jsonTree<TypeParam>(R"({"ratingKey": 9})"));
    EXPECT_EQ(playlist.ratingKey, q("9"));
    EXPECT_FALSE(playlist.smart);
    EXPECT_EQ(playlist.title, QString());
    // The number 1 is not accepted as a boolean here, unlike the text "1" for perfectMatch further
    // down.
    EXPECT_THROW(PlexPlaylistDto::fromJson(jsonTree<TypeParam>(R"({"smart": 1})")), TypeError);
    // The second copyWith passes no name, so the name A from the first one has to survive.
    const PlexPlaylistDto stamped = playlist.copyWith(q("a"), q("A")).copyWith(q("b"));
    EXPECT_EQ(stamped.serverId, q("b"));
    EXPECT_EQ(stamped.serverName, q("A"));

    const PlexActivity activity =
            PlexActivity::fromJson(jsonTree<TypeParam>(R"({"uuid": 1, "progress": "x", "cancellable": "true"})"));
    EXPECT_EQ(activity.uuid, q("1"));
    // Progress text that is no number reads as 0 and does not throw, whereas a numeric type does.
    EXPECT_EQ(activity.progress, 0);
    EXPECT_TRUE(activity.cancellable);
    EXPECT_THROW(PlexActivity::fromJson(jsonTree<TypeParam>(R"({"type": 2})")), TypeError);

    const PlexMatchResult match =
            PlexMatchResult::fromJson(jsonTree<TypeParam>(R"({"guid": "plex://m/1", "year": "1999"})"));
    EXPECT_FALSE(match.matched);
    // Comparing the dumped text pins the key order as well as the values: the year turns from text
    // into a number, a missing name is written as "" and the other missing fields as null.
    EXPECT_EQ(
            match.toJson().dump(),
            R"({"guid":"plex://m/1","name":"","year":1999,"score":null,"thumb":null,"summary":null,"type":null,"matched":false})");

    const PlexSubtitleSearchResult subtitle = PlexSubtitleSearchResult::fromJson(
            jsonTree<TypeParam>(R"({"key": "/s/1", "perfectMatch": "1", "score": "0.5", "language": "en"})"));
    EXPECT_TRUE(subtitle.perfectMatch);
    EXPECT_EQ(subtitle.toJson().dump(),
              R"({"id":0,"key":"/s/1","codec":null,"language":"en","languageCode":null,"score":0.5,)"
              R"("providerTitle":null,"title":null,"displayTitle":null,"hearingImpaired":false,)"
              R"("perfectMatch":true,"downloaded":false,"forced":false})");
}

TYPED_TEST(PlexResponses, MetadataPreferencesFromTheFirstEntry)
{
    const auto prefs = [](const char *json) {
        return PlexMetadataPreferences::fromMediaContainer(jsonTree<TypeParam>(json)).values;
    };
    // Ids are trimmed, and a list value, a numeric id or an empty id drops its entry. Of the two
    // showOrdering entries the later one, aired, is kept. The second Metadata entry is not read at
    // all.
    const QMap<QString, QString> read = prefs(R"({"Metadata": [{"Preferences": {"Setting": [
        {"id": " flattenSeasons ", "value": 1}, {"id": "showOrdering", "value": false},
        {"id": "x", "value": [1]}, {"id": 4, "value": "a"}, {"id": "", "value": "b"},
        {"id": "showOrdering", "value": "aired"}]}}, {"Setting": [{"id": "ignored", "value": "1"}]}]})");
    EXPECT_EQ(read, (QMap<QString, QString>{{q("flattenSeasons"), q("1")}, {q("showOrdering"), q("aired")}}));
    // Metadata and Setting may each be a single object instead of a list, and Setting may sit
    // directly on the entry without Preferences. The boolean true is stored as "1".
    EXPECT_EQ(prefs(R"({"Metadata": {"Setting": {"id": "a", "value": true}}})"),
              (QMap<QString, QString>{{q("a"), q("1")}}));
    EXPECT_TRUE(prefs("null").isEmpty());
}

TEST(PlayQueueResponse, SelectsThePlexItemOfTheSelectedEntry)
{
    const auto plex = [](const char *id, qint64 entry) {
        PlexMediaItem item;
        item.id = q(id);
        item.playQueueItemId = entry;
        return MediaItem(item);
    };
    PlayQueueResponse response{.playQueueId = 1, .selectedItemId = 55};
    EXPECT_FALSE(response.selectedItem());
    // The match is on playQueueItemId, not on position or item id: 55 picks b. The Jellyfin item
    // in front carries no such entry id and must be passed over.
    response.items = QList<MediaItem>{MediaItem(JellyfinMediaItem{}), plex("a", 54), plex("b", 55)};
    ASSERT_TRUE(response.selectedItem());
    EXPECT_EQ(response.selectedItem()->id(), q("b"));
    response.selectedItemId = 56;
    EXPECT_FALSE(response.selectedItem());
}
