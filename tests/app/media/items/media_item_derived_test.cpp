/*
 * Tests the values that a media item computes from its stored fields: keys, titles, watch
 * counters, artwork, shared files and the link to a catalogue record. Items are built with just
 * the fields that matter to a check, so each expectation also shows which field is used when
 * another is absent. Much of the behaviour depends on the kind of item, and the same field may
 * count for one kind and be ignored for another. The last test turns a raw JSON record into a
 * catalogue entry and covers how malformed data is handled.
 */
#include "app/catalog/core/catalog_item.h"
#include "app/media/items/media_item.h"
#include "app/utils/errors.h"
#include "tests/support/media_items.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::plexItem;

// Builds one version from pairs of part id and file path, in the given order.
MediaVersion versionWithFiles(std::initializer_list<std::pair<const char *, const char *>> parts)
{
    MediaVersion v{.id = QStringLiteral("v")};
    for (const auto &[id, file] : parts)
        v.parts << MediaPart{.id = QString::fromLatin1(id), .file = QString::fromLatin1(file)};
    return v;
}

} // namespace

TEST(MediaItemDerived, KeysAndParentChain)
{
    const MediaItem ep = plexItem(MediaKind::episode,
                                  {.parentId = QStringLiteral("se"),
                                   .grandparentId = QStringLiteral("sh"),
                                   .serverId = QStringLiteral("srv")});
    // The helper gives its items the id 1, which is where the last part of this key comes from.
    EXPECT_EQ(ep.globalKey(), QStringLiteral("srv:1"));
    EXPECT_EQ(ep.seriesGlobalKey(), QStringLiteral("srv:sh"));
    // The nearest parent comes first, the season before the show.
    EXPECT_EQ(ep.parentChain(), (QStringList{"se", "sh"}));
    EXPECT_EQ(ep.libraryGlobalKey(), std::nullopt);
    EXPECT_EQ(plexItem(MediaKind::movie).globalKey(), QStringLiteral("1"));
    // For a season the series is the direct parent, while an episode reaches it through the
    // grandparent.
    EXPECT_EQ(plexItem(MediaKind::season, {.parentId = QStringLiteral("sh")}).seriesGlobalKey(), QStringLiteral("sh"));
    EXPECT_EQ(plexItem(MediaKind::movie, {.libraryId = QStringLiteral("3"), .serverId = QStringLiteral("s")})
                      .libraryGlobalKey(),
              QStringLiteral("s:3"));
    // A movie has no series, even if a grandparent id is present in its data.
    EXPECT_EQ(plexItem(MediaKind::movie, {.grandparentId = QStringLiteral("x")}).seriesGlobalKey(), std::nullopt);
    // A blank server id is set but unusable. It is refused with an error, since a key built from
    // it would look valid and match nothing.
    EXPECT_THROW(plexItem(MediaKind::movie, {.serverId = QStringLiteral(" ")}).globalKey(), ArgumentError);
}

TEST(MediaItemDerived, DisplayTitles)
{
    const MediaItem ep = plexItem(MediaKind::episode,
                                  {.title = QStringLiteral("Pilot"), .grandparentTitle = QStringLiteral("Show")});
    EXPECT_EQ(ep.displayTitle(), QStringLiteral("Show"));
    EXPECT_EQ(ep.displaySubtitle(), QStringLiteral("Pilot"));
    // The parent title is ignored here: an episode without a show title shows its own, and the
    // subtitle stays unset so that the title is not repeated.
    const MediaItem lone =
            plexItem(MediaKind::episode, {.title = QStringLiteral("Pilot"), .parentTitle = QStringLiteral("S1")});
    EXPECT_EQ(lone.displayTitle(), QStringLiteral("Pilot"));
    EXPECT_EQ(lone.displaySubtitle(), std::nullopt);
    // A season takes the show's name from its parent title, as it has no grandparent.
    const MediaItem season =
            plexItem(MediaKind::season, {.title = QStringLiteral("Season 1"), .parentTitle = QStringLiteral("Show")});
    EXPECT_EQ(season.displayTitle(), QStringLiteral("Show"));
    EXPECT_EQ(season.displaySubtitle(), QStringLiteral("Season 1"));
    // A missing title becomes an empty string, so callers get text and not an optional.
    EXPECT_EQ(plexItem(MediaKind::movie).displayTitle(), QString());

    const MediaItem track = plexItem(
            MediaKind::track,
            {.parentTitle = QStringLiteral("Album"), .index = 3, .grandparentTitle = QStringLiteral("Artist")});
    EXPECT_EQ(track.albumTitle(), QStringLiteral("Album"));
    EXPECT_EQ(track.trackArtistTitle(), QStringLiteral("Artist"));
    EXPECT_EQ(track.trackNumber(), 3);
    // The index means a track number just for tracks.
    EXPECT_EQ(plexItem(MediaKind::movie, {.index = 3}).trackNumber(), std::nullopt);
}

TEST(MediaItemDerived, LeafWatchCounters)
{
    // The rows go through finished, partly watched, untouched and overcounted shows, then a
    // season, then items where the view count decides.
    const struct
    {
        MediaKind kind;
        // The season row has no leaf count, so its 8 children stand in for it and 8 viewed make it
        // complete.
        std::optional<int> leaves, viewed, children, viewCount;
        // Twelve viewed out of 10 would give 1.2. The fraction is capped at 1.0 and the unwatched
        // count stops at 0 rather than becoming negative. With no leaves there is no fraction,
        // which also avoids a division by zero.
        std::optional<double> fraction;
        // A show with 0 of 10 viewed is neither watched nor partial. The show with 0 leaves counts
        // as watched through its view count of 1.
        bool watched, partial;
        std::optional<int> unwatched;
    } cases[] = {
            {MediaKind::show, 10, 10, {}, {}, 1.0, true, false, 0},
            {MediaKind::show, 10, 4, {}, {}, 0.4, false, true, 6},
            {MediaKind::show, 10, 0, {}, {}, 0.0, false, false, 10},
            {MediaKind::show, 10, 12, {}, {}, 1.0, true, false, 0},
            {MediaKind::season, {}, 8, 8, {}, 1.0, true, false, 0},
            {MediaKind::show, 0, 0, {}, 1, {}, true, false, {}},
            {MediaKind::movie, {}, {}, {}, 2, {}, true, false, {}},
            {MediaKind::movie, {}, {}, {}, 0, {}, false, false, {}},
    };
    for (const auto &c : cases) {
        const MediaItem i = plexItem(c.kind,
                                     {.viewCount = c.viewCount,
                                      .leafCount = c.leaves,
                                      .viewedLeafCount = c.viewed,
                                      .childCount = c.children});
        EXPECT_EQ(i.leafWatchFraction(), c.fraction);
        EXPECT_EQ(i.isWatched(), c.watched);
        EXPECT_EQ(i.isPartiallyWatched(), c.partial);
        EXPECT_EQ(i.unwatchedCount(), c.unwatched);
    }
}

TEST(MediaItemDerived, UnwatchedCountFallsBackToTheServerCount)
{
    // The items have no leaf counts, so the number can come just from the server's raw user data.
    const auto withUnplayed = [](Json count, MediaKind kind = MediaKind::show) {
        return plexItem(kind, {.raw = SharedJson(Json{{"UserData", {{"UnplayedItemCount", count}}}})}).unwatchedCount();
    };
    EXPECT_EQ(withUnplayed(3), 3);
    // A count sent as text is read like a number.
    EXPECT_EQ(withUnplayed("3"), 3);
    // A negative count is treated as unknown.
    EXPECT_EQ(withUnplayed(-1), std::nullopt);
    EXPECT_EQ(withUnplayed(3, MediaKind::movie), std::nullopt);
}

TEST(MediaItemDerived, WatchedFlagAndProgress)
{
    const MediaItem show = plexItem(MediaKind::show, {.viewOffsetMs = 5, .leafCount = 10});
    // The flag is applied to a copy. The original show is used again below and must still have its
    // old values.
    const MediaItem watched = show.withWatchedFlag(true);
    EXPECT_EQ(watched.viewCount(), 1);
    // Marking as watched sets the viewed leaves to the leaf count, 10 of 10, and unmarking sets
    // them to 0.
    EXPECT_EQ(watched.viewedLeafCount(), 10);
    // The resume offset is left alone, so code that wants it reset has to do so itself.
    EXPECT_EQ(watched.viewOffsetMs(), 5);
    EXPECT_EQ(show.withWatchedFlag(false).viewedLeafCount(), 0);
    EXPECT_EQ(show.withWatchedFlag(false).viewCount(), 0);

    // The movie has no leaf count to copy, so its viewed count ends up unset. An album's count is
    // not touched by the flag at all and stays 3.
    EXPECT_FALSE(plexItem(MediaKind::movie, {.viewedLeafCount = 3}).withWatchedFlag(true).viewedLeafCount());
    EXPECT_EQ(plexItem(MediaKind::album, {.viewedLeafCount = 3}).withWatchedFlag(true).viewedLeafCount(), 3);

    // An offset equal to the duration means the end was reached, which is no longer progress.
    EXPECT_FALSE(plexItem(MediaKind::movie, {.durationMs = 100, .viewOffsetMs = 100}).hasActiveProgress());
    EXPECT_TRUE(plexItem(MediaKind::movie, {.durationMs = 100, .viewOffsetMs = 50}).hasActiveProgress());
    EXPECT_TRUE(plexItem(MediaKind::episode).shouldHideSpoiler());
    EXPECT_FALSE(plexItem(MediaKind::episode, {.viewCount = 1}).shouldHideSpoiler());
}

TEST(MediaItemDerived, CardShapesAndPosters)
{
    using M = EpisodePosterMode;
    // There is no season poster in this item, so asking for one falls through to the show's image.
    const MediaItem ep = plexItem(MediaKind::episode,
                                  {.grandparentThumbPath = QStringLiteral("show"), .thumbPath = QStringLiteral("own")});
    EXPECT_EQ(ep.posterThumb(false, M::seasonPoster), QStringLiteral("show"));
    EXPECT_EQ(ep.posterThumb(false, M::episodeThumbnail), QStringLiteral("own"));
    EXPECT_EQ(ep.cardShape(M::episodeThumbnail), CardShape::wide);
    EXPECT_EQ(ep.cardShape(M::seriesPoster), CardShape::poster);
    // The fallback is the other image: the show's poster is the first choice here, so the
    // episode's own picture is kept in case it fails to load.
    EXPECT_EQ(ep.posterThumbFallback(false, M::seriesPoster), QStringLiteral("own"));
    EXPECT_EQ(ep.posterThumbFallback(false, M::seasonPoster), std::nullopt); // same as the poster
    EXPECT_EQ(plexItem(MediaKind::track).cardShape(M::episodeThumbnail), CardShape::square);
    // The extra argument requests a wide card for a movie; without it the episode thumbnail mode
    // has no effect on movies.
    EXPECT_EQ(plexItem(MediaKind::movie).cardShape(M::episodeThumbnail, true), CardShape::wide);
    EXPECT_EQ(plexItem(MediaKind::movie).cardShape(M::episodeThumbnail), CardShape::poster);

    const MediaItem movie =
            plexItem(MediaKind::movie, {.thumbPath = QStringLiteral("p"), .artPath = QStringLiteral("a")});
    // A wide card needs a wide picture, so the art is used in place of the upright poster.
    EXPECT_EQ(movie.posterThumb(true, M::episodeThumbnail), QStringLiteral("a"));
    EXPECT_EQ(movie.posterThumb(), QStringLiteral("p"));
    // The clip has no thumbnail, so its art is used even though no wide card was asked for.
    EXPECT_EQ(plexItem(MediaKind::clip, {.artPath = QStringLiteral("a")}).posterThumb(), QStringLiteral("a"));
    EXPECT_EQ(plexItem(MediaKind::track, {.parentThumbPath = QStringLiteral("cover")}).posterThumbFallback(),
              QStringLiteral("cover"));
}

TEST(MediaItemDerived, HeroArt)
{
    // The path "b" occurs both as a show backdrop and as the episode's own art.
    const MediaItem ep = plexItem(MediaKind::episode,
                                  {.grandparentBackdropPaths = QStringList{"a", "b"},
                                   .artPath = QStringLiteral("b"),
                                   .backgroundSquarePath = QStringLiteral("s")});
    // Duplicates are removed while the order is kept, so "b" appears once. On a wide area the
    // square image is the last resort; at a ratio of 1.0 it moves to the front.
    EXPECT_EQ(ep.heroArtCandidates(1.78), (QStringList{"a", "b", "s"}));
    EXPECT_EQ(ep.heroArtCandidates(1.0), (QStringList{"s", "a", "b"}));
    EXPECT_EQ(ep.heroBackdropPaths(), (QStringList{"a", "b"}));
    // For a square area the rotation holds just the square image, so wide backdrops are not mixed
    // in as they are in the candidates.
    EXPECT_EQ(ep.heroRotationPaths(1.0), QStringList{"s"});
    EXPECT_EQ(ep.heroRotationPaths(2.0), (QStringList{"a", "b"}));

    // The backdrop list is set but empty. It must be treated like a missing one, or the art would
    // not be found.
    const MediaItem movie =
            plexItem(MediaKind::movie, {.artPath = QStringLiteral("art"), .backdropPaths = QStringList()});
    EXPECT_EQ(movie.resolvedBackdropPaths(), QStringList{"art"});
    EXPECT_EQ(movie.heroArtCandidates(1.0), QStringList{"art"});
    EXPECT_EQ(plexItem(MediaKind::movie, {.addedAt = 5}).recencySortKey(), 5);
    // The time of the last viewing is used ahead of the date added. With neither the key is 0, so
    // such items still have a defined place when sorted.
    EXPECT_EQ(plexItem(MediaKind::movie, {.lastViewedAt = 9, .addedAt = 5}).recencySortKey(), 9);
    EXPECT_EQ(plexItem(MediaKind::movie).recencySortKey(), 0);
}

TEST(MediaItemDerived, SharedFiles)
{
    // The server is a parameter because equal paths on two servers are different files.
    const auto ep = [](const char *server, MediaVersion v) {
        return plexItem(MediaKind::episode,
                        {.mediaVersions = QList<MediaVersion>{v}, .serverId = QString::fromLatin1(server)});
    };
    // The second part has an empty path. It is left out of the file list, as otherwise items with
    // unknown files would seem to share one.
    const MediaItem a = ep("s1", versionWithFiles({{"p1", "/m/e01-e02.mkv"}, {"p2", ""}}));
    const MediaItem b = ep("s1", versionWithFiles({{"p9", "/m/e01-e02.mkv"}}));
    const MediaItem c = ep("s2", versionWithFiles({{"p9", "/m/e01-e02.mkv"}}));
    // This item has two files, of which just the second is common with the first item.
    const MediaItem d = ep("s1", versionWithFiles({{"p3", "/m/e03.mkv"}, {"p4", "/m/e01-e02.mkv"}}));
    EXPECT_EQ(a.allPartFiles(), QStringList{"/m/e01-e02.mkv"});
    EXPECT_TRUE(a.sharesFileWith(b));
    EXPECT_FALSE(a.sharesFileWith(c));
    EXPECT_TRUE(d.sharesFileWith(a));
    // Part p3 is e03.mkv, which the other item does not contain, so the common file in p4 does not
    // count.
    EXPECT_FALSE(d.sharesFileWith(a, QStringLiteral("p3"))); // the played part decides
    EXPECT_TRUE(d.sharesFileWith(a, QStringLiteral("zz"))); // unknown part: any common file
    // Without any versions there are no files to compare, and the answer is no.
    EXPECT_FALSE(a.sharesFileWith(plexItem(MediaKind::episode, {.serverId = QStringLiteral("s1")})));
}

TEST(MediaItemDerived, CatalogueLink)
{
    // The link here is a string instead of a record. The item still counts as a catalogue item
    // because the key is present, but no entry can be read from it, so the first answer does not
    // guarantee the second.
    const MediaItem text = plexItem(MediaKind::movie, {.raw = SharedJson(Json{{"quilbyCatalog", "x"}})});
    EXPECT_TRUE(text.isCatalogItem());
    EXPECT_FALSE(CatalogItem::fromMediaItem(text));

    // The ratings array ends with the bare number 3. That element is skipped and the valid one
    // kept, so a bad rating does not cost the whole entry.
    const Json record = {{"source", "trakt"},      {"kind", "movie"},
                         {"title", "Heat"},        {"year", 1995},
                         {"ids", {{"tmdb", 949}}}, {"ratings", Json::array({{{"source", "imdb"}, {"value", 8}}, 3})}};
    const MediaItem catalog = plexItem(MediaKind::movie, {.raw = SharedJson(Json{{"quilbyCatalog", record}})});
    const auto entry = CatalogItem::fromMediaItem(catalog);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->source, CatalogSourceId::trakt);
    EXPECT_EQ(entry->ids.tmdb, 949);
    ASSERT_TRUE(entry->ratings);
    EXPECT_EQ(entry->ratings->size(), 1);
    EXPECT_FALSE(plexItem(MediaKind::movie).isCatalogItem());

    // The changes are made on copies, so that each failing record has exactly one wrong field.
    Json badSource = record;
    badSource["source"] = "netflix";
    // The message is checked too, which needs a catch block. The failure after the call is
    // required, since a call that did not throw would otherwise pass unnoticed.
    try {
        CatalogItem::fromMediaItem(plexItem(MediaKind::movie, {.raw = SharedJson(Json{{"quilbyCatalog", badSource}})}));
        ADD_FAILURE();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown catalog source: netflix"));
    }
    Json badYear = record;
    // A year with a fraction is the wrong type and raises an error, in contrast to the bad rating,
    // which is merely skipped.
    badYear["year"] = 2001.5;
    EXPECT_THROW(CatalogItem::fromMediaItem(
                         plexItem(MediaKind::movie, {.raw = SharedJson(Json{{"quilbyCatalog", badYear}})})),
                 TypeError);
}
