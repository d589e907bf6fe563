/*
 * Exercises how episodes are gathered, ordered and chosen for playback. A fake client serves lists
 * held in memory and records its page requests as text, so a test can check both the result and
 * the route taken to it. The collecting functions fetch descendants, drop what is not wanted,
 * sort, fill in missing container data and append to a list owned by the caller. The choice
 * functions work on lists already loaded and return an index, an item or nothing.
 */
#include "app/media/items/episode_collection.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/media_items.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace zorvan;

namespace {

// Season and number are set in a second step through copyWith, which leaves `more` free for the
// fields a single test cares about. Season 0 marks a special.
MediaItem collectionEpisode(const char *id, std::optional<int> season, std::optional<int> number,
                            const MediaItem::Changes &more = {})
{
    MediaItem e = MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode, more);
    return e.copyWith({.parentIndex = season, .index = number});
}

MediaItem numberedSeason(const char *id, std::optional<int> number, const MediaItem::Changes &more = {})
{
    return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::season, more)
            .copyWith({.index = number});
}

using zorvan::test::idsOf;

// Records its page calls with their arguments; `descendants` and `calls` are the base fake's.
class FakeClient : public test::FakeMediaServerClient
{
public:
    // Holds the complete listing behind both page calls, which cut their slice out of it.
    QList<MediaItem> seasonPage;

    QCoro::Task<QList<MediaItem>> fetchPlayableDescendants(QString itemId, AbortController *) override
    {
        // An id without an entry gives an empty list, so a test needs to register just the
        // containers it uses.
        calls << QStringLiteral("descendants:") + itemId;
        co_return descendants.value(itemId);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchChildrenPage(QString parentId, int count, int offset) override
    {
        calls << QStringLiteral("children:%1:%2:%3").arg(parentId).arg(count).arg(offset);
        // The total is the size of the full listing, not of the slice: with two entries, count 1
        // and offset 0 return one item and a total of 2.
        co_return LibraryPage<MediaItem>{seasonPage.mid(offset, count), int(seasonPage.size()), offset};
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchSeasonEpisodesPage(QString showId, QString seasonId, int count,
                                                                int offset) override
    {
        // Passing both ids to one arg() call replaces them in a single pass, so a percent sign in
        // the first id could not be taken for a placeholder.
        calls << QStringLiteral("season:%1:%2:%3:%4").arg(showId, seasonId).arg(count).arg(offset);
        co_return LibraryPage<MediaItem>{seasonPage.mid(offset, count), int(seasonPage.size()), offset};
    }
};

} // namespace

TEST(EpisodeOrdering, SpecialsLastAndAirDateOrders)
{
    // Here "b" is the special. The numbered season sorts by episode, c (1) before a (2), and the
    // special follows although its season number is lower.
    QList<MediaItem> list = {collectionEpisode("a", 1, 2), collectionEpisode("b", 0, 1), collectionEpisode("c", 1, 1)};
    sortEpisodesByWatchOrder(list, SpecialsOrdering::specialsLast);
    EXPECT_EQ(idsOf(list), (QStringList{"c", "a", "b"}));
    list = {collectionEpisode("a", 1, 2), collectionEpisode("b", 0, 1), collectionEpisode("c", 1, 1)};
    sortEpisodesByWatchOrder(list, SpecialsOrdering::respectServer); // specials last
    EXPECT_EQ(idsOf(list), (QStringList{"c", "a", "b"}));

    // Season and number are equal, so the id breaks the tie and the result does not depend on the
    // input order.
    QList<MediaItem> same = {collectionEpisode("y", 1, 1), collectionEpisode("x", 1, 1)};
    sortEpisodesByWatchOrder(same, SpecialsOrdering::specialsLast);
    EXPECT_EQ(idsOf(same), (QStringList{"x", "y"}));

    // A null date has to become nullopt, since a string built from a null pointer would still be a
    // set value.
    const auto dated = [](const char *id, std::optional<int> s, int n, const char *date) {
        return collectionEpisode(
                id, s, n,
                {.originallyAvailableAt = date ? std::optional<QString>(QString::fromLatin1(date)) : std::nullopt});
    };
    // The special of 8 January falls between the episodes of 1 and 15 January. Items without a
    // date go to the end, where the one from season 1 comes before the one from season 0.
    QList<MediaItem> aired = {dated("e2", 1, 2, "2020-01-15"), dated("sp", 0, 1, "2020-01-08"),
                              dated("e1", 1, 1, "2020-01-01"), dated("undated", 1, 3, nullptr),
                              dated("spUndated", 0, 2, nullptr)};
    sortEpisodesByWatchOrder(aired, SpecialsOrdering::airDate);
    EXPECT_EQ(idsOf(aired), (QStringList{"e1", "sp", "e2", "undated", "spUndated"}));
}

TEST(EpisodeCollection, CollectsOrderedEpisodesFilledFromTheContainer)
{
    FakeClient client;
    const MediaItem show = MediaItem::create(
            MediaBackend::plex, QStringLiteral("show"), MediaKind::show,
            {.title = QStringLiteral("Show"), .libraryId = QStringLiteral("L"), .serverId = QStringLiteral("s")});
    // With unwatchedOnly, e2 is dropped because it was viewed. e1 was viewed too, but its offset
    // of 50 out of 100 shows a new viewing in progress, so it stays. The clip goes because it is
    // not an episode.
    client.descendants[QStringLiteral("show")] = {
            collectionEpisode("e2", 1, 2, {.viewCount = 1}),
            collectionEpisode("e1", 1, 1,
                              {.durationMs = 100, .viewOffsetMs = 50, .viewCount = 1}), // re-watching: not done
            collectionEpisode("sp", 0, 1),
            MediaItem::create(MediaBackend::plex, QStringLiteral("clip"), MediaKind::clip),
    };
    // Collecting appends: the entry already present stays in front and is not sorted in with the
    // new ones, although its season 9 would put it after e1.
    QList<MediaItem> out = {collectionEpisode("already", 9, 9)};
    test::runTask(collectEpisodes(client, QStringLiteral("show"), show, SpecialsOrdering::respectServer, out,
                                  {.unwatchedOnly = true}));
    EXPECT_EQ(idsOf(out), (QStringList{"already", "e1", "sp"}));
    // These episodes came without show or server data, so the values can come just from the
    // container passed in.
    EXPECT_EQ(out[1].grandparentId(), QStringLiteral("show"));
    EXPECT_EQ(out[1].grandparentTitle(), QStringLiteral("Show"));
    EXPECT_EQ(out[1].serverId(), QStringLiteral("s"));
    EXPECT_FALSE(out[1].parentId()); // the container is no season

    QList<MediaItem> noSpecials;
    // Without a container there is nothing to fill from, yet collecting still works. The watched
    // e2 is back because unwatchedOnly is off, and the special is left out on request.
    test::runTask(collectEpisodes(client, QStringLiteral("show"), std::nullopt, SpecialsOrdering::respectServer,
                                  noSpecials, {.unwatchedOnly = false, .includeSpecials = false}));
    EXPECT_EQ(idsOf(noSpecials), (QStringList{"e1", "e2"}));
}

TEST(EpisodeCollection, ListLeavesExpandShowsAndSkipOtherKinds)
{
    FakeClient client;
    client.descendants[QStringLiteral("show")] = {collectionEpisode("e2", 1, 2), collectionEpisode("e1", 1, 1)};
    // The movie is taken as it is, the show is replaced in place by its sorted episodes, and the
    // photo is dropped. The playlist's own order is kept around the expansion.
    const QList<MediaItem> playlist = {
            MediaItem::create(MediaBackend::plex, QStringLiteral("movie"), MediaKind::movie),
            MediaItem::create(MediaBackend::plex, QStringLiteral("show"), MediaKind::show),
            MediaItem::create(MediaBackend::plex, QStringLiteral("photo"), MediaKind::photo),
    };
    QList<MediaItem> out;
    test::runTask(collectListLeaves(client, playlist, SpecialsOrdering::respectServer, out, false));
    EXPECT_EQ(idsOf(out), (QStringList{"movie", "e1", "e2"}));
}

TEST(EpisodeCollection, SeasonPagesAreNormalized)
{
    FakeClient client;
    const MediaItem show = MediaItem::create(MediaBackend::plex, QStringLiteral("sh"), MediaKind::show,
                                             {.title = QStringLiteral("Show"), .serverId = QStringLiteral("s")});
    // Has the same id but no title, to show what happens when the show has no title to offer.
    const MediaItem untitledShow = MediaItem::create(MediaBackend::plex, QStringLiteral("sh"), MediaKind::show);
    const MediaItem s1 = numberedSeason("se1", 1, {.libraryId = QStringLiteral("L")});
    // The episode lacks a season number and carries an outdated show title, and the clip is a row
    // that must not get through.
    client.seasonPage = {collectionEpisode("e1", std::nullopt, 1, {.grandparentTitle = QStringLiteral("Old")}),
                         MediaItem::create(MediaBackend::plex, QStringLiteral("x"), MediaKind::clip)};
    const auto page = test::runTask(fetchSeasonEpisodePage(client, s1, show, 0));
    // Knowing the show selects the season route; the page size is 200 and the offset 0.
    EXPECT_EQ(client.calls.last(), QStringLiteral("season:sh:se1:200:0"));
    ASSERT_EQ(page.items.size(), 1);
    // The total still counts the dropped clip, so it can exceed the number of items delivered.
    // Code that pages further must not take the two for equal.
    EXPECT_EQ(page.totalCount, 2);
    const MediaItem &e = page.items[0];
    EXPECT_EQ(e.parentId(), QStringLiteral("se1"));
    // The number is taken from the season, because the episode had none.
    EXPECT_EQ(e.parentIndex(), 1);
    // The show's title replaces one that is already set, unlike a plain filling of gaps.
    EXPECT_EQ(e.grandparentTitle(), QStringLiteral("Show"));
    // The library comes from the season and the server from the show, as each of them has just the
    // one value.
    EXPECT_EQ(e.libraryId(), QStringLiteral("L"));
    EXPECT_EQ(e.serverId(), QStringLiteral("s"));
    // A show without a title must not wipe out the title the episode brought along.
    EXPECT_EQ(normalizeSeasonEpisodes(client.seasonPage, s1, untitledShow)[0].grandparentTitle(),
              QStringLiteral("Old"));

    // Without a show the request falls back to the season's children, and a count of 1 is enough.
    const auto first = test::runTask(fetchFirstEpisodeForSeason(client, QStringLiteral("se1"), std::nullopt));
    EXPECT_EQ(client.calls.last(), QStringLiteral("children:se1:1:0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id(), QStringLiteral("e1"));
}

TEST(SeasonChoice, DefaultFirstUnwatchedAndPreferred)
{
    // Specials come first in these lists and are wholly unwatched, so a search that simply took
    // the first match would pick them.
    const MediaItem specials = numberedSeason("sp", 0, {.leafCount = 3, .viewedLeafCount = 0});
    const MediaItem s1 = numberedSeason("s1", 1, {.leafCount = 10, .viewedLeafCount = 10});
    const MediaItem s2 = numberedSeason("s2", 2, {.leafCount = 10, .viewedLeafCount = 2});
    EXPECT_EQ(defaultPlaybackSeasonIndex({specials, s1}), 1);
    EXPECT_EQ(defaultPlaybackSeasonIndex({specials}), 0);
    // An empty list also gives 0, so a caller must check for emptiness before using the index. The
    // variant that returns a season gives nothing instead.
    EXPECT_EQ(defaultPlaybackSeasonIndex({}), 0);
    EXPECT_FALSE(defaultPlaybackSeason({}));
    // Specials are chosen here because the regular season is finished, 10 of 10. With s2 at 2 of
    // 10 in the list, the regular season wins although it stands later.
    EXPECT_EQ(firstUnwatchedSeasonIndex({specials, s1}), 0);
    EXPECT_EQ(firstUnwatchedSeasonIndex({specials, s1, s2}), 2);
    EXPECT_EQ(firstUnwatchedSeasonIndex({s1}), std::nullopt);

    const QList<MediaItem> seasons = {specials, s1, s2};
    EXPECT_EQ(preferredSeasonIndex(seasons, QStringLiteral("s1"), std::nullopt, std::nullopt), 1);
    // An id that is no longer in the list, with no other hint, ends at the first unwatched season,
    // index 2 here.
    EXPECT_EQ(preferredSeasonIndex(seasons, QStringLiteral("gone"), std::nullopt, std::nullopt), 2);
    // The season number is the second try when the id fails: number 1 finds s1 at index 1.
    EXPECT_EQ(preferredSeasonIndex(seasons, QStringLiteral("gone"), 1, std::nullopt), 1);
    // The episode's season number 0 leads to the specials, ahead of the unwatched s2.
    EXPECT_EQ(preferredSeasonIndex(seasons, std::nullopt, std::nullopt, collectionEpisode("e", 0, 1)), 0);
    EXPECT_EQ(preferredSeasonIndex({}, QStringLiteral("s1"), 1, std::nullopt), 0);
}

TEST(SameFileNeighbours, SkipEpisodesStoredInOneFile)
{
    // Season and number are the same for all items, so the file path is what separates them.
    const auto inFile = [](const char *id, const char *file) {
        return collectionEpisode(
                id, 1, 1,
                {.mediaVersions = QList<MediaVersion>{MediaVersion{
                         .id = QStringLiteral("v"),
                         .parts = {MediaPart{.id = QStringLiteral("p"), .file = QString::fromLatin1(file)}}}},
                 .serverId = QStringLiteral("s")});
    };
    const QList<MediaItem> list = {inFile("e1", "/a"), inFile("e2", "/a"), inFile("e3", "/b"), inFile("e4", "/b"),
                                   inFile("e5", "/c")};
    // e2 lies in /a like e1, so playing it next would repeat the same file; the step goes on to
    // e3.
    EXPECT_EQ(nextEpisodeSkippingSameFile(list, 0)->id(), QStringLiteral("e3"));
    EXPECT_EQ(nextEpisodeSkippingSameFile(list, 4), std::nullopt);
    // Going back lands on the first episode of the previous file, e1 rather than the nearer e2,
    // because playback of that file begins there.
    EXPECT_EQ(previousEpisodeSkippingSameFile(list, 2)->id(), QStringLiteral("e1"));
    EXPECT_EQ(previousEpisodeSkippingSameFile(list, 4)->id(), QStringLiteral("e3"));
    // e1 is the sole item before e2 and shares its file, so there is nothing to go back to.
    EXPECT_EQ(previousEpisodeSkippingSameFile(list, 1), std::nullopt);
    EXPECT_EQ(
            firstUnwatchedEpisode({collectionEpisode("w", 1, 1, {.viewCount = 1}), collectionEpisode("u", 1, 2)})->id(),
            QStringLiteral("u"));
}

TEST(EpisodeCollection, CollectsInTheOrderingItIsGiven)
{
    FakeClient client;
    // The special aired a year before the regular episode, so the two orderings give opposite
    // results and a dropped argument would show.
    client.descendants[QStringLiteral("show")] = {
            collectionEpisode("late", 1, 1, {.originallyAvailableAt = QStringLiteral("2021-01-01")}),
            collectionEpisode("early", 0, 1, {.originallyAvailableAt = QStringLiteral("2020-01-01")})};
    const MediaItem show = MediaItem::create(MediaBackend::plex, QStringLiteral("show"), MediaKind::show);
    QList<MediaItem> byAirDate;
    test::runTask(collectListLeaves(client, {show}, SpecialsOrdering::airDate, byAirDate, false));
    EXPECT_EQ(idsOf(byAirDate), (QStringList{"early", "late"}));
    QList<MediaItem> specialsLast;
    test::runTask(collectListLeaves(client, {show}, SpecialsOrdering::respectServer, specialsLast, false));
    EXPECT_EQ(idsOf(specialsLast), (QStringList{"late", "early"}));
}
