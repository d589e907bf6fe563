/*
 * Checks how two copies of one media item are combined and how an item is turned into short
 * display text. The merge cases build small Plex movies, pass them to the merge functions and
 * compare single fields or the order of the resulting global keys. The label cases need no
 * merging: they go from an item straight to a string, and drop fields step by step to show what
 * the text falls back to.
 */
#include "app/media/items/media_item_merging.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Backend and kind are fixed, so two items differ only by id and the given fields. Without fields
// the item has no server, which the first check of the fetch test relies on.
MediaItem mergedMovie(const char *id, const MediaItem::Changes &fields = {})
{
    return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::movie, fields);
}

// Only id and height are filled in, which leaves height as the one difference between versions
// that a ranking can use.
QList<MediaVersion> versionsOfHeight(int height)
{
    return {MediaVersion{.id = QStringLiteral("v"), .height = height}};
}

// A key reads "server:id", such as "b:7", so comparing the lists checks order and server at once.
QStringList itemKeys(const QList<MediaItem> &items)
{
    QStringList out;
    for (const MediaItem &i : items)
        out << i.globalKey();
    return out;
}

} // namespace

TEST(MergeFetched, ServerFollowsTheEarlierItemLibraryTheFreshOne)
{
    const ServerId s1(QStringLiteral("s1"));
    // With no earlier item and no server on the fetched one, the id passed as argument fills the
    // gap.
    EXPECT_EQ(mergeFetchedMediaItem(std::nullopt, s1, mergedMovie("1")).serverId(), QStringLiteral("s1"));

    const MediaItem previous = mergedMovie("1",
                                           {.libraryId = QStringLiteral("L1"),
                                            .libraryTitle = QStringLiteral("Films"),
                                            .serverId = QStringLiteral("s1"),
                                            .serverName = QStringLiteral("Home")});
    // Three servers compete here: s1 on the earlier item, s3 as argument and s2 on the fetched
    // item. The earlier one wins, and its library stays because the fetched item names none.
    const MediaItem onS2 = mergedMovie("1", {.serverId = QStringLiteral("s2")});
    const MediaItem merged = mergeFetchedMediaItem(previous, ServerId(QStringLiteral("s3")), onS2);
    EXPECT_EQ(merged.serverId(), QStringLiteral("s1"));
    EXPECT_EQ(merged.serverName(), QStringLiteral("Home"));
    EXPECT_EQ(merged.libraryId(), QStringLiteral("L1"));

    // Library fields are settled one by one: L9 replaces L1, while the title left out here still
    // comes from the earlier item.
    const MediaItem ownLibrary = mergedMovie("1", {.libraryId = QStringLiteral("L9")});
    EXPECT_EQ(mergeFetchedMediaItem(previous, s1, ownLibrary).libraryId(), QStringLiteral("L9"));
    EXPECT_EQ(mergeFetchedMediaItem(previous, s1, ownLibrary).libraryTitle(), QStringLiteral("Films"));
}

TEST(MergeLibraryCopies, JoinsByKeyAndRanksBestFirst)
{
    const MediaItem held = mergedMovie("1",
                                       {.mediaVersions = versionsOfHeight(1080),
                                        .libraryTitle = QStringLiteral("A"),
                                        .serverId = QStringLiteral("s1")});
    // The list is present but empty, so it must not push out the 1080 version already held. Both
    // items have the key s1:1 and become one entry.
    const MediaItem noVersions =
            mergedMovie("1", {.mediaVersions = QList<MediaVersion>(), .serverId = QStringLiteral("s1")});
    const QList<MediaItem> kept = mergeLibraryCopies({held}, {noVersions});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].mediaVersions()->size(), 1);
    EXPECT_EQ(kept[0].libraryTitle(), QStringLiteral("A"));

    const MediaItem uhd = mergedMovie("1", {.mediaVersions = versionsOfHeight(2160), .serverId = QStringLiteral("s1")});
    EXPECT_EQ(mergeLibraryCopies({held}, {uhd})[0].mediaVersions()->first().height, 2160);

    // The same id on two servers gives two keys, a:7 and b:7, so both entries stay. The 2160 copy
    // comes first although it is passed second.
    const MediaItem on1080 =
            mergedMovie("7", {.mediaVersions = versionsOfHeight(1080), .serverId = QStringLiteral("a")});
    const MediaItem on2160 =
            mergedMovie("7", {.mediaVersions = versionsOfHeight(2160), .serverId = QStringLiteral("b")});
    EXPECT_EQ(itemKeys(mergeLibraryCopies({on1080}, {on2160})), (QStringList{"b:7", "a:7"}));

    // With no versions to rank by, the library title decides, and case counts: "M" sorts before
    // "m". Input order or server id would both have put a:2 first.
    const MediaItem lower =
            mergedMovie("2", {.libraryTitle = QStringLiteral("movies"), .serverId = QStringLiteral("a")});
    const MediaItem upper =
            mergedMovie("2", {.libraryTitle = QStringLiteral("Movies"), .serverId = QStringLiteral("b")});
    EXPECT_EQ(itemKeys(mergeLibraryCopies({lower, upper}, {})), (QStringList{"b:2", "a:2"}));
}

TEST(MediaLabels, TargetLabelAndQueueSubtitle)
{
    const auto episode = [](const MediaItem::Changes &c) {
        return MediaItem::create(MediaBackend::plex, QStringLiteral("e"), MediaKind::episode, c);
    };
    const MediaItem pilot = episode({.title = QStringLiteral("Pilot"),
                                     .parentIndex = 1,
                                     .index = 2,
                                     .grandparentTitle = QStringLiteral("Show")});
    EXPECT_EQ(formatMediaTargetLabel(pilot), QString::fromUtf8("Show · S1 E2 · Pilot"));
    EXPECT_EQ(formatQueueItemSubtitle(pilot), QString::fromUtf8("Show · S1E2"));
    // Without season and episode numbers that part vanishes together with its separator, leaving
    // no doubled dot.
    const MediaItem unnumbered =
            episode({.title = QStringLiteral("Pilot"), .grandparentTitle = QStringLiteral("Show")});
    EXPECT_EQ(formatMediaTargetLabel(unnumbered), QString::fromUtf8("Show · Pilot"));
    EXPECT_EQ(formatQueueItemSubtitle(unnumbered), QStringLiteral("Show"));
    EXPECT_EQ(formatMediaTargetLabel(episode({})), QString());
    EXPECT_EQ(formatQueueItemSubtitle(episode({.grandparentTitle = QString()})), QString());

    EXPECT_EQ(formatQueueItemSubtitle(mergedMovie("m", {.year = 2010})), QStringLiteral("2010"));
    // The edition follows the year. It is set on the Plex struct, the variant that has such a
    // field.
    EXPECT_EQ(formatQueueItemSubtitle(MediaItem(PlexMediaItem{.id = QStringLiteral("m"),
                                                              .kind = MediaKind::movie,
                                                              .editionTitle = QStringLiteral("Extended"),
                                                              .year = 2010})),
              QString::fromUtf8("2010 · Extended"));
    // With neither year nor edition the subtitle falls back to the word for the kind.
    EXPECT_EQ(formatQueueItemSubtitle(mergedMovie("m")), QStringLiteral("movie"));
    EXPECT_EQ(formatMediaTargetLabel(
                      MediaItem::create(MediaBackend::plex, QStringLiteral("s"), MediaKind::season,
                                        {.title = QStringLiteral("Season 1"), .parentTitle = QStringLiteral("Show")})),
              QString::fromUtf8("Show · Season 1"));
}
