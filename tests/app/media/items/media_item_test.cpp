/*
 * Checks the media item value type, which wraps either a Plex or a Jellyfin struct, and the lazily
 * made JSON it can carry. One ordered key list serves as the reference for both the JSON and the
 * text form, and the Jellyfin expectations are derived from it by removing the Plex-only names. A
 * helper fills the fields the two structs share, so a field lost in writing or copying shows up as
 * a difference. The last test covers the shared JSON by itself, including a first read from two
 * threads and a maker that throws.
 */
#include "app/media/items/media_item.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace zorvan;

namespace {

// Order matters as much as content, because the tests compare this as a list with the keys
// actually written. A field added to the item needs its name here at the position where it is
// written, a value in the filling helper or the Plex test, and a new null count in the text form
// test.
const QStringList kPlexKeys = {"backend",
                               "id",
                               "kind",
                               "guid",
                               "tmdbId",
                               "title",
                               "titleSort",
                               "summary",
                               "tagline",
                               "originalTitle",
                               "editionTitle",
                               "studio",
                               "year",
                               "originallyAvailableAt",
                               "contentRating",
                               "parentId",
                               "parentTitle",
                               "parentThumbPath",
                               "parentIndex",
                               "index",
                               "grandparentId",
                               "grandparentTitle",
                               "grandparentThumbPath",
                               "grandparentArtPath",
                               "grandparentBackdropPaths",
                               "thumbPath",
                               "artPath",
                               "backdropPaths",
                               "clearLogoPath",
                               "backgroundSquarePath",
                               "durationMs",
                               "viewOffsetMs",
                               "viewCount",
                               "lastViewedAt",
                               "leafCount",
                               "viewedLeafCount",
                               "childCount",
                               "addedAt",
                               "updatedAt",
                               "rating",
                               "userRating",
                               "ratings",
                               "isFavorite",
                               "genres",
                               "directors",
                               "writers",
                               "producers",
                               "countries",
                               "collections",
                               "labels",
                               "styles",
                               "moods",
                               "roles",
                               "mediaVersions",
                               "libraryId",
                               "libraryTitle",
                               "audioLanguage",
                               "subtitleLanguage",
                               "trailerKey",
                               "playlistItemId",
                               "playQueueItemId",
                               "subtype",
                               "serverId",
                               "serverName",
                               "backendFolderKey",
                               "raw"};

// Names the Jellyfin variant does not write. Removing them from the full list keeps the order of
// the rest, so 66 keys become 61.
const QStringList kPlexOnly = {"editionTitle", "subtitleLanguage", "trailerKey", "playQueueItemId", "subtype"};

// Keys come out in the order the JSON object iterates. The expected list is not alphabetical, so
// the comparison holds only while the JSON type keeps insertion order.
QStringList jsonKeys(const Json &j)
{
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// The field names of a text form "Type(a: x, b: y)" (values here hold no ", ").
QStringList textFieldNames(const QString &text)
{
    QStringList names;
    // Cuts after the first opening parenthesis and drops the closing one: "T(a: 1, b: 2)" becomes
    // "a: 1, b: 2", which then splits into the names a and b.
    const QString inner = text.mid(text.indexOf('(') + 1).chopped(1);
    for (const QString &part : inner.split(QStringLiteral(", ")))
        names << part.section(QStringLiteral(": "), 0, 0);
    return names;
}

// Works on either struct because it touches only fields that both have with the same type. The
// caller sets id and kind, and the Plex-only fields are left to the Plex test. playlistItemId is
// left out too, since it is a number for Plex and a string for Jellyfin. The item is taken by
// value, so the caller's own stays as it was.
template <typename Item>
Item everyFieldSet(Item item)
{
    const QString t = QStringLiteral("t");
    item.guid = t;
    item.tmdbId = 1;
    item.title = t;
    item.titleSort = t;
    item.summary = t;
    item.tagline = t;
    item.originalTitle = t;
    item.studio = t;
    item.year = 2001;
    item.originallyAvailableAt = QStringLiteral("2001-01-01");
    item.contentRating = t;
    item.parentId = t;
    item.parentTitle = t;
    item.parentThumbPath = t;
    item.parentIndex = 1;
    item.index = 2;
    item.grandparentId = t;
    item.grandparentTitle = t;
    item.grandparentThumbPath = t;
    item.grandparentArtPath = t;
    item.grandparentBackdropPaths = QStringList{t};
    item.thumbPath = t;
    item.artPath = t;
    item.backdropPaths = QStringList{t};
    item.clearLogoPath = t;
    item.backgroundSquarePath = t;
    item.durationMs = 1;
    item.viewOffsetMs = 1;
    item.viewCount = 1;
    item.lastViewedAt = 1;
    item.leafCount = 1;
    item.viewedLeafCount = 1;
    item.childCount = 1;
    item.addedAt = 1;
    item.updatedAt = 1;
    item.rating = 7.5;
    item.userRating = 8.0;
    item.ratings = QList<MediaRatingSource>{{t, 1.0, 3}};
    item.isFavorite = true;
    // The nine lists share one type, which lets their addresses sit in one braced list and be
    // filled through the pointer.
    for (auto *list : {&item.genres, &item.directors, &item.writers, &item.producers, &item.countries,
                       &item.collections, &item.labels, &item.styles, &item.moods})
        *list = QStringList{t};
    item.roles = QList<MediaRole>{{std::nullopt, t, std::nullopt, std::nullopt}};
    item.mediaVersions = QList<MediaVersion>{MediaVersion{.id = t}};
    item.libraryId = t;
    item.libraryTitle = t;
    item.audioLanguage = t;
    item.serverId = t;
    item.serverName = t;
    item.backendFolderKey = t;
    item.raw = SharedJson(Json{{"a", 1}});
    return item;
}

} // namespace

TEST(MediaItem, FactoryBuildsTheVariantOfTheBackend)
{
    // Emby has no variant of its own: it is stored as a Jellyfin item, and the dialect is what
    // lets backend() still answer emby.
    const MediaItem emby = MediaItem::create(MediaBackend::emby, QStringLiteral("42"), MediaKind::episode);
    ASSERT_NE(emby.asJellyfin(), nullptr);
    EXPECT_EQ(emby.asJellyfin()->dialect, MediaBrowserDialect::emby);
    EXPECT_EQ(emby.backend(), MediaBackend::emby);
    // Absent fields are left out of the JSON altogether rather than written as null.
    EXPECT_EQ(emby.toJson().dump(), R"({"backend":"emby","id":"42","kind":"episode"})");

    const MediaItem jf = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("a"), MediaKind::movie,
                                           {.title = QStringLiteral("Heat"), .serverId = QStringLiteral("s1")});
    EXPECT_EQ(jf.asJellyfin()->dialect, MediaBrowserDialect::jellyfin);
    EXPECT_EQ(jf.toJson().dump(), R"({"backend":"jellyfin","id":"a","kind":"movie","title":"Heat","serverId":"s1"})");

    const MediaItem plex = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::episode);
    EXPECT_TRUE(plex.isPlex());
    EXPECT_EQ(plex.toJson().dump(), R"({"backend":"plex","id":"42","kind":"episode"})");
    // The text form does the opposite of the JSON and shows an absent field as null.
    EXPECT_TRUE(
            plex.toString().startsWith(QStringLiteral("MediaItem.plex(id: 42, kind: MediaKind.episode, guid: null")));
}

TEST(MediaItem, JsonWritesEveryPresentFieldInTableOrder)
{
    // The helper returns the Plex struct, so this copyWith can set the five Plex-only fields and
    // the numeric playlistItemId before the result becomes a MediaItem.
    const MediaItem plex = everyFieldSet(PlexMediaItem{.id = QStringLiteral("1"), .kind = MediaKind::movie})
                                   .copyWith({.editionTitle = QStringLiteral("e"),
                                              .subtitleLanguage = QStringLiteral("en"),
                                              .trailerKey = QStringLiteral("k"),
                                              .playlistItemId = 7,
                                              .playQueueItemId = 8,
                                              .subtype = QStringLiteral("s")});
    const Json pj = plex.toJson();
    EXPECT_EQ(jsonKeys(pj), kPlexKeys);
    // Must stay a JSON number here, while the Jellyfin item below writes the string "entry-7"
    // under the same key.
    EXPECT_TRUE(pj["playlistItemId"].is_number_integer());
    EXPECT_EQ(pj["ratings"].dump(), R"([{"source":"t","value":1.0,"votes":3}])");
    EXPECT_EQ(pj["raw"].dump(), R"({"a":1})");

    JellyfinMediaItem jfItem{
            .dialect = MediaBrowserDialect::jellyfin, .id = QStringLiteral("1"), .kind = MediaKind::movie};
    jfItem.playlistItemId = QStringLiteral("entry-7");
    const Json jj = MediaItem(everyFieldSet(jfItem)).toJson();
    QStringList expected = kPlexKeys;
    for (const QString &k : kPlexOnly)
        expected.removeAll(k);
    EXPECT_EQ(jsonKeys(jj), expected);
    EXPECT_EQ(jj["playlistItemId"], "entry-7");
}

TEST(MediaItem, EmptyListIsPresentAbsentListIsNot)
{
    const auto base = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie);
    // A list that is set but empty is written as [], so a reader can tell "no genres" from "genres
    // not given".
    EXPECT_EQ(base.copyWith({.genres = QStringList()}).toJson().dump(),
              R"({"backend":"plex","id":"1","kind":"movie","genres":[]})");
    EXPECT_FALSE(base.toJson().contains("genres"));
}

TEST(MediaItem, TextFormListsEveryFieldOfItsVariant)
{
    const MediaItem plex(PlexMediaItem{.id = QStringLiteral("1"), .kind = MediaKind::movie});
    // Skips "backend", which the text form does not list as a field because its prefix already
    // names the variant.
    QStringList names = kPlexKeys.mid(1);
    EXPECT_EQ(textFieldNames(plex.toString()), names);
    // The 66 keys less backend, id and kind leave 63 unset fields. The last one, "raw: null)",
    // counts as well, since the match ends before the parenthesis.
    EXPECT_EQ(plex.toString().count(QStringLiteral(": null")), 63);

    const MediaItem jf(JellyfinMediaItem{
            .dialect = MediaBrowserDialect::emby, .id = QStringLiteral("1"), .kind = MediaKind::movie});
    for (const QString &k : kPlexOnly)
        names.removeAll(k);
    // The Jellyfin text opens with the dialect, the only place where Emby and Jellyfin items
    // differ in this form.
    names.prepend(QStringLiteral("dialect"));
    EXPECT_EQ(textFieldNames(jf.toString()), names);
    EXPECT_TRUE(jf.toString().startsWith(
            QStringLiteral("MediaItem.jellyfin(dialect: MediaBrowserDialect.emby, id: 1, kind: MediaKind.movie, ")));
    EXPECT_TRUE(jf.toString().endsWith(QStringLiteral(", raw: null)")));
}

TEST(MediaItem, TextFormWritesValuesInTheirOwnForms)
{
    // The nested raw value shows that objects and arrays are written recursively, with keys and
    // strings unquoted: the string "x" appears as x beside the number 1.
    const MediaItem item = MediaItem::create(
            MediaBackend::plex, QStringLiteral("9"), MediaKind::show,
            {.rating = 8.0,
             .userRating = 7.25,
             .genres = QStringList{"Drama", "Crime"},
             .raw = SharedJson(Json{{"UserData", {{"Played", false}}}, {"n", Json::array({1, "x"})}})});
    const QString text = item.toString();
    EXPECT_TRUE(text.contains(QStringLiteral("genres: [Drama, Crime]")));
    // A whole real keeps its ".0", so 8.0 does not read as the integer 8.
    EXPECT_TRUE(text.contains(QStringLiteral("rating: 8.0, userRating: 7.25")));
    EXPECT_TRUE(text.contains(QStringLiteral("raw: {UserData: {Played: false}, n: [1, x]})")));

    // Reals read the same in the text form and in JSON.
    const MediaItem small = MediaItem::create(MediaBackend::plex, QStringLiteral("9"), MediaKind::show,
                                              {.rating = -0.0, .userRating = 1e-06});
    // Minus zero keeps its sign even though it compares equal to 0.0, so a shortcut that tests for
    // zero would break this.
    EXPECT_TRUE(small.toString().contains(QStringLiteral("rating: -0.0, userRating: 1e-06")));
    const std::string json = small.toJson().dump();
    EXPECT_NE(json.find(R"("rating":-0.0)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("userRating":1e-06)"), std::string::npos) << json;
}

TEST(MediaItem, CopyWithTellsLeftOutFromAbsent)
{
    const MediaItem item = everyFieldSet(JellyfinMediaItem{
            .dialect = MediaBrowserDialect::emby, .id = QStringLiteral("1"), .kind = MediaKind::episode});
    // An empty set of changes must give back the same item. Comparing the text forms covers every
    // field, since that form lists them all.
    EXPECT_EQ(item.copyWith({}).toString(), item.toString());

    // Marking a field absent clears it, while a field not mentioned, like title, keeps its value.
    // The kind cannot be cleared: absent leaves it at episode.
    const MediaItem cleared = item.copyWith({.kind = absent, .viewedLeafCount = absent, .serverId = absent});
    EXPECT_FALSE(cleared.serverId());
    EXPECT_FALSE(cleared.viewedLeafCount());
    EXPECT_EQ(cleared.kind(), MediaKind::episode);
    EXPECT_EQ(cleared.backend(), MediaBackend::emby);
    EXPECT_EQ(cleared.title(), item.title());

    // std::nullopt clears a field just as absent does, and a given kind does replace the old one.
    const MediaItem changed = item.copyWith({.kind = MediaKind::season, .viewCount = 3, .serverId = std::nullopt});
    EXPECT_EQ(changed.kind(), MediaKind::season);
    EXPECT_EQ(changed.viewCount(), 3);
    EXPECT_FALSE(changed.serverId());

    const PlexMediaItem plex{
            .id = QStringLiteral("1"), .kind = MediaKind::movie, .editionTitle = QStringLiteral("Cut")};
    // The struct's own copyWith follows the same rule: absent clears the edition, and changing
    // only the title leaves "Cut" in place.
    EXPECT_FALSE(plex.copyWith({.editionTitle = absent}).editionTitle);
    EXPECT_EQ(plex.copyWith({.title = QStringLiteral("x")}).editionTitle, QStringLiteral("Cut"));
}

TEST(SharedJson, ADeferredValueIsMadeOnceOnFirstReadAndSharedByCopies)
{
    // Atomic because the maker runs on whichever of the two threads reads first.
    std::atomic<int> made = 0;
    const SharedJson deferred = SharedJson::deferred([&made] {
        ++made;
        return Json{{"Id", "1"}, {"Name", "Pilot"}};
    });
    // Copied before the first read, so the copy has to share the pending value and not just a
    // finished one. Otherwise each would run the maker and the count would reach 2.
    const SharedJson copy = deferred;
    EXPECT_EQ(made.load(), 0) << "nothing made until read";
    EXPECT_TRUE(copy.sameAs(deferred));

    // The first readers may race on two threads: one of them makes it.
    const Json *seenByOther = nullptr;
    // Keeps the address of what get() returns, so that the check below can prove both threads saw
    // one object and not two equal ones.
    std::thread other([&] { seenByOther = &copy.get(); });
    const Json &seen = deferred.get();
    // The join must come before seenByOther is read: the pointer is a plain variable, and the join
    // is what orders the other thread's write before this thread's read.
    other.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(&seen, seenByOther);
    EXPECT_EQ(seen.dump(), R"({"Id":"1","Name":"Pilot"})");
    EXPECT_EQ((*copy)["Name"], "Pilot");
    EXPECT_EQ(made.load(), 1);

    // The maker throws on its first run and succeeds on its second, so the exception must reach
    // the reader without marking the value as made.
    int attempts = 0;
    const SharedJson failing = SharedJson::deferred([&attempts]() -> Json {
        if (++attempts == 1)
            throw FormatException(QStringLiteral("not yet"));
        return Json::array();
    });
    EXPECT_THROW(failing.get(), FormatException);
    EXPECT_TRUE(failing->is_array()) << "a failed making is tried again on the next read";
    // A default-made value reads as an empty object, not as JSON null.
    EXPECT_EQ(SharedJson().get(), Json::object());
}
