/*
 * Checks the request paths that MediaBrowserPaths builds for two server dialects, and the ids it
 * refuses to put into a path. One test builds both dialects for the same user and compares their
 * results row by row with literal paths. The other feeds in ids that cannot stand as a path
 * segment and expects an ArgumentError from the encoder and from the path methods tried with them.
 */
#include "app/services/servers/media_browser_paths.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(MediaBrowserPaths, DialectsDifferOnlyWhereTheyMust)
{
    const MediaBrowserPaths jf(MediaBrowserDialect::jellyfin, "u 1");
    const MediaBrowserPaths emby(MediaBrowserDialect::emby, "u 1");
    // The ids hold characters that must be encoded: "u 1" becomes "u%201" and "i/2" becomes
    // "i%2F2". Left as it is, the slash would split the item id into two path segments.
    const QString item = "i/2";
    const struct
    {
        QString jellyfin;
        QString emby;
        QString expectedJellyfin;
        QString expectedEmby;
    } cases[] = {
            {jf.user(), emby.user(), "/Users/u%201", "/Users/u%201"},
            {jf.currentUser(), emby.currentUser(), "/Users/Me", "/Users/u%201"},
            {jf.resumeItems(), emby.resumeItems(), "/UserItems/Resume", "/Users/u%201/Items/Resume"},
            {jf.views(), emby.views(), "/UserViews", "/Users/u%201/Views"},
            {jf.latestItems(), emby.latestItems(), "/Items/Latest", "/Users/u%201/Items/Latest"},
            {jf.userItem(item), emby.userItem(item), "/Items/i%2F2", "/Users/u%201/Items/i%2F2"},
            {jf.hideFromResume(item), emby.hideFromResume(item), "/Users/u%201/Items/i%2F2/HideFromResume",
             "/Users/u%201/Items/i%2F2/HideFromResume"},
            {jf.favoriteItem(item), emby.favoriteItem(item), "/UserFavoriteItems/i%2F2",
             "/Users/u%201/FavoriteItems/i%2F2"},
            {jf.itemRating(item), emby.itemRating(item), "/UserItems/i%2F2/Rating", "/Users/u%201/Items/i%2F2/Rating"},
            {jf.playedItem(item), emby.playedItem(item), "/UserPlayedItems/i%2F2", "/Users/u%201/PlayedItems/i%2F2"},
            {jf.userItemData(item), emby.userItemData(item), "/UserItems/i%2F2/UserData",
             "/Users/u%201/Items/i%2F2/UserData"},
            {jf.specialFeatures(item), emby.specialFeatures(item), "/Items/i%2F2/SpecialFeatures",
             "/Users/u%201/Items/i%2F2/SpecialFeatures"},
            {jf.localTrailers(item), emby.localTrailers(item), "/Items/i%2F2/LocalTrailers",
             "/Users/u%201/Items/i%2F2/LocalTrailers"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.jellyfin, c.expectedJellyfin);
        EXPECT_EQ(c.emby, c.expectedEmby);
    }
}

TEST(MediaBrowserPaths, IdsThatAreNoPathSegmentAreRefused)
{
    const MediaBrowserPaths jf(MediaBrowserDialect::jellyfin, "u 1");
    const MediaBrowserPaths emby(MediaBrowserDialect::emby, "u 1");
    // Percent-encoding leaves dots as they are, and URL resolution reads "." and ".." as the
    // current and the parent level, so these ids would change the path instead of naming an item.
    // A null id would leave its segment empty.
    for (const QString id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_FALSE(isPathId(id)) << id.toStdString();
        EXPECT_THROW(encodePathId(id), ArgumentError);
        for (const MediaBrowserPaths *paths : {&jf, &emby}) {
            EXPECT_THROW(paths->playedItem(id), ArgumentError);
            EXPECT_THROW(paths->userItemData(id), ArgumentError);
            EXPECT_THROW(paths->specialFeatures(id), ArgumentError);
        }
        // A user id that is no segment fails where it is used, not when the
        // paths are made (a connection is made before its user is known).
        const MediaBrowserPaths noUser(MediaBrowserDialect::emby, id);
        EXPECT_THROW(noUser.user(), ArgumentError);
    }
    // The refusal is for the whole id, not for a leading "..": this one is an ordinary segment and
    // passes through unchanged.
    EXPECT_TRUE(isPathId(QStringLiteral("..a")));
    EXPECT_EQ(encodePathId(QStringLiteral("..a")), QStringLiteral("..a"));
}

} // namespace
} // namespace zorvan
