/*
 * Checks how a PlexClient reads and reshapes what a server lists: hubs, children, folders, library
 * pages, sort options and artist albums. The tests load a fake server with pages, call the client
 * through runTask, and compare the resulting items as well as the number and query of the
 * requests. Long lists are walked in pages of 200, filtered and cut on the client's side, so many
 * expected numbers follow from that page size. Some reads also leave rows in the cache, and
 * stopping the server or closing its connection shows when those rows are used. Scripted errors
 * fix which calls throw and which give an empty or reduced result.
 */
#include "app/services/plex/plex_client.h"

#include "app/media/loading/library_query.h"
#include "app/utils/answer_bounds.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/memory_log.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakePlexServer;
using test::hub;
using test::metadata;
using test::PlexClientFixture;
using test::q;
using test::rawQuery;
using test::runTask;
using test::ScriptedResponse;

// The ids are consecutive numbers from first on, so an item's id tells its position: entries(2,
// "album", 10) gives 10 and 11. Tests with offsets rely on this to see which part of a list was
// returned.
Json entries(int count, const char *type, int first = 0)
{
    Json list = Json::array();
    for (int i = first; i < first + count; ++i)
        list.push_back(metadata(QString::number(i), type));
    return list;
}

QStringList itemIds(const QList<MediaItem> &items)
{
    QStringList out;
    for (const MediaItem &item : items)
        out << item.id();
    return out;
}

QStringList sortKeys(const QList<MediaSort> &sorts)
{
    QStringList out;
    for (const MediaSort &sort : sorts)
        out << sort.key;
    return out;
}

TEST_F(PlexClientFixture, ContinueWatchingKeepsOneEpisodePerShowAndAsksForLogosOnce)
{
    // The parent's rating key is what groups episodes by show: 13, 14 and 15 belong to show 100,
    // 33 and 34 to show 300, and 21 to show 200.
    const Json episode = Json{{"grandparentRatingKey", "100"}};
    Json inProgress = episode;
    inProgress["viewOffset"] = 600000;
    Json otherShow{{"grandparentRatingKey", "300"}};
    Json otherInProgress = otherShow;
    otherInProgress["viewOffset"] = 1000;
    // Show 100 has its idle episode first and the started one later, show 300 the other way round.
    // Together they cover both taking over a slot and keeping it.
    const Json continuing =
            Json::array({metadata(q("13"), "episode", episode), metadata(q("50"), "movie"),
                         metadata(q("14"), "episode", inProgress), metadata(q("33"), "episode", otherInProgress),
                         metadata(q("34"), "episode", otherShow)});
    // Episode 21 brings its own logo, so show 200 needs no lookup. Episode 15 has been started
    // too, but it comes after 14 and does not displace it.
    const Json onDeck =
            Json::array({metadata(q("21"), "episode", {{"grandparentRatingKey", "200"}, {"clearLogo", "/logo200"}}),
                         metadata(q("15"), "episode", inProgress)});
    server.container(q("/hubs"),
                     Json{{"Hub", Json::array({hub("home.continue", continuing), hub("home.ondeck", onDeck)})}});
    // The ids of both shows that lack a logo travel in one request. The answer holds show 100
    // alone, with a numeric key, so show 300 stays without a logo and that is no error.
    server.container(
            q("/library/metadata/100,300"),
            Json{{"Metadata",
                  Json::array({Json{{"ratingKey", 100},
                                    {"type", "show"},
                                    {"Image", Json::array({Json{{"type", "clearLogo"}, {"url", "/logo100"}}})}}})}});
    const std::shared_ptr<PlexClient> client = this->client();

    const QList<MediaItem> items = runTask(client->fetchContinueWatching());
    // S1E4 with progress takes S1E3's place; the show in progress at E3 keeps E3.
    EXPECT_EQ(itemIds(items), (QStringList{q("14"), q("50"), q("33"), q("21")}));
    EXPECT_EQ(items[0].clearLogoPath(), q("/logo100"));
    EXPECT_EQ(items[2].clearLogoPath(), std::nullopt);
    EXPECT_EQ(items[3].clearLogoPath(), q("/logo200"));
    ASSERT_EQ(server.requestsTo(q("/hubs")).size(), 1);
    // Both hubs are asked for in one request, their identifiers joined by an escaped comma.
    EXPECT_EQ(rawQuery(server.requestsTo(q("/hubs"))[0]), "includeGuids=1&identifier=home.continue%2Chome.ondeck");
    EXPECT_EQ(server.requestsTo(q("/library/metadata/100,300")).size(), 1);
}

TEST_F(PlexClientFixture, HubRequestsNeverFailOver)
{
    // The twin reports the same machine identifier and has a good answer for /hubs. A failover
    // would therefore succeed and be visible in its request list.
    FakePlexServer twin(q("machine-1"));
    twin.container(q("/hubs"), Json{{"Hub", Json::array({hub("home.recent", entries(1, "movie"))})}});
    int exhausted = 0;
    PlexClientOptions o = options();
    o.prioritizedEndpoints = {server.baseUrl(), twin.baseUrl()};
    o.onAllEndpointsExhausted = [&exhausted] { ++exhausted; };
    const std::shared_ptr<PlexClient> client = this->client(o);
    server.on("GET", q("/hubs"), ScriptedResponse::withStatus(503));
    // Removes any requests the twin received while the client was being created.
    twin.clearRequests();

    HubFetchDiagnostics diagnostics;
    // The global hubs hide the failure behind an empty list and report it through the diagnostics
    // object. Continue watching, two lines below, throws for the same 503.
    EXPECT_TRUE(runTask(client->fetchGlobalHubs(&diagnostics)).isEmpty());
    EXPECT_TRUE(diagnostics.failed);
    EXPECT_THROW(runTask(client->fetchContinueWatching()), MediaServerHttpException);
    // No request reached the twin, the exhausted callback did not run and the active address is
    // unchanged, so a failing hub has no effect on the connection.
    EXPECT_TRUE(twin.requests().isEmpty());
    EXPECT_EQ(exhausted, 0);
    EXPECT_EQ(client->baseUrl(), server.baseUrl());
}

TEST_F(PlexClientFixture, HubsKeepOnlyTheKindsTheirRowShows)
{
    // All three endpoints serve this same answer, so the differences in the results come from the
    // client's own filter for each kind of row.
    const Json mixed = Json::array({metadata(q("1"), "photo"), metadata(q("2"), "movie")});
    const Json answer{{"Hub",
                       Json::array({hub("photos", entries(2, "photo")), hub("albums", entries(2, "album", 10)),
                                    hub("empty", Json::array()), hub("mixed", mixed),
                                    hub("collections", entries(1, "collection", 20))})}};
    server.container(q("/hubs/sections/3"), answer);
    server.container(q("/hubs"), answer);
    server.container(q("/hubs/metadata/9/related"), answer);
    const std::shared_ptr<PlexClient> client = this->client();
    // Renders a hub as its key and item ids, such as "albums=10,11", so one comparison covers the
    // hubs kept, their order and their contents.
    const auto keys = [](const QList<MediaHub> &hubs) {
        QStringList out;
        for (const MediaHub &hub : hubs)
            out << hub.hubKey + QLatin1Char('=') + itemIds(hub.items).join(QLatin1Char(','));
        return out;
    };

    const QList<MediaHub> library = runTask(client->fetchLibraryHubs(q("3"), MediaKind::movie, q("Films")));
    // Albums pass in a library row but collections do not. The photo is removed from the mixed
    // hub, and a hub left without items disappears altogether.
    EXPECT_EQ(keys(library), (QStringList{q("albums=10,11"), q("mixed=2")}));
    // The section id and title given in the call are put on the items.
    EXPECT_EQ(library[0].items[0].libraryId(), q("3"));
    EXPECT_EQ(library[0].items[0].libraryTitle(), q("Films"));
    EXPECT_EQ(keys(runTask(client->fetchGlobalHubs())), (QStringList{q("mixed=2")}));
    // Related hubs let collections through but not albums, the reverse of the library row.
    EXPECT_EQ(keys(runTask(client->fetchRelatedHubs(q("9")))), (QStringList{q("mixed=2"), q("collections=20")}));
    EXPECT_EQ(rawQuery(server.requestsTo(q("/hubs/metadata/9/related"))[0]), "count=10");
}

TEST_F(PlexClientFixture, HubPagesCountVideosOnly)
{
    // Every fourth entry is a photo, which makes 10 photos and 30 movies.
    Json first = Json::array();
    for (int i = 1; i <= 40; ++i)
        first.push_back(metadata(QString::number(i), i % 4 == 0 ? "photo" : "movie"));
    server.servePages(q("/hubs/short"), first);
    server.servePages(q("/hubs/long"), entries(500, "movie"));
    const std::shared_ptr<PlexClient> client = this->client();

    // Forty entries, thirty of them videos: the videos 21 to 30 and the hub's end.
    const LibraryPage<MediaItem> page = runTask(client->fetchMoreHubItemsPage(q("/hubs/short"), 20, 20));
    EXPECT_EQ(page.items.size(), 10);
    // Each group of four ids holds three movies, so ids 1 to 24 give 18 and ids 25 and 26 make 20.
    // The first movie after the skipped twenty is 27.
    EXPECT_EQ(page.items.first().id(), q("27"));
    EXPECT_EQ(page.items.last().id(), q("39"));
    // The hub's end was reached, so the total is the exact number of videos, without the photos.
    EXPECT_EQ(page.totalCount, 30);
    EXPECT_EQ(page.offset, 20);

    // A page that fills up across the server's pages, before the hub ends, promises more.
    const LibraryPage<MediaItem> across = runTask(client->fetchMoreHubItemsPage(q("/hubs/long"), 20, 190));
    EXPECT_EQ(itemIds(across.items).first(), q("190"));
    EXPECT_EQ(itemIds(across.items).last(), q("209"));
    // 190 skipped, 20 read and 1 as a sign of more make 211; the hub's 500 entries are not
    // reported.
    EXPECT_EQ(across.totalCount, 211);
    // The offset counts videos, which the server cannot do, so the walk starts at the hub's
    // beginning. Items 190 to 199 lie in the first page of 200 and 200 to 209 in the second, after
    // which it stops.
    ASSERT_EQ(server.requestsTo(q("/hubs/long")).size(), 2);
    EXPECT_EQ(rawQuery(server.requestsTo(q("/hubs/long"))[1]), "X-Plex-Container-Start=200&X-Plex-Container-Size=200");
}

TEST_F(PlexClientFixture, HubContentIsEveryVideoOfEveryPage)
{
    // Ids divisible by 5 are photos: 50 of the 250, which leaves 200 episodes.
    Json mixed = Json::array();
    for (int i = 0; i < 250; ++i)
        mixed.push_back(metadata(QString::number(i), i % 5 == 0 ? "photo" : "episode"));
    server.servePages(q("/hubs/sections/2/all"), mixed);
    // This server ignores the requested start and sends no total, so the client can notice the
    // repetition from the entries alone.
    server.servePages(q("/hubs/stuck"), entries(300, "movie"), {.honourStart = false, .sendTotals = false});
    server.on("GET", q("/hubs/broken"), ScriptedResponse::withStatus(500));
    const std::shared_ptr<PlexClient> client = this->client();

    const QList<MediaItem> items = runTask(client->fetchMoreHubItems(q("/hubs/sections/2/all")));
    EXPECT_EQ(items.size(), 200);
    // The library id is taken from the section number in the hub's path.
    EXPECT_EQ(items.first().libraryId(), q("2"));
    EXPECT_EQ(server.requestsTo(q("/hubs/sections/2/all")).size(), 2);
    // A server that answers every page from the start ends the walk at its first repeat.
    EXPECT_EQ(runTask(client->fetchMoreHubItems(q("/hubs/stuck"))).size(), 200);
    // The second request is the one that brings the repeat; its entries are not added, which is
    // why the result stays at 200.
    EXPECT_EQ(server.requestsTo(q("/hubs/stuck")).size(), 2);
    // A hub that cannot be read gives an empty list instead of an exception.
    EXPECT_TRUE(runTask(client->fetchMoreHubItems(q("/hubs/broken"))).isEmpty());
}

TEST_F(PlexClientFixture, SeasonIsReadWholeIntoOneCacheRowAndServedFromItOffline)
{
    // 450 episodes take three pages, of 200, 200 and 50, starting at 0, 200 and 400.
    server.servePages(q("/library/metadata/77/children"), entries(450, "episode"));
    const std::shared_ptr<PlexClient> client = this->client();

    EXPECT_EQ(runTask(client->fetchChildren(q("77"))).size(), 450);
    const QList<test::RecordedRequest> asked = server.requestsTo(q("/library/metadata/77/children"));
    ASSERT_EQ(asked.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rawQuery(asked[i]),
                  QByteArray("includeStreams=1&X-Plex-Container-Start=") + QByteArray::number(i * 200)
                          + "&X-Plex-Container-Size=200");
    // The row is stored under the path without the paging parameters and holds the merged list, so
    // an offline read does not depend on how the pages were cut.
    const std::optional<Json> row = runTask(cache->get(scope, q("/library/metadata/77/children")));
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["MediaContainer"]["Metadata"].size(), 450);

    // From here on the cache is the only source. The last id, 449, shows that the third page was
    // stored too and that the order was kept.
    server.stop();
    const QList<MediaItem> offline = runTask(client->fetchChildren(q("77")));
    ASSERT_EQ(offline.size(), 450);
    EXPECT_EQ(offline.last().id(), q("449"));
}

TEST_F(PlexClientFixture, ChildrenWalkEndsWhenTheServerIgnoresTheOffset)
{
    server.servePages(q("/library/metadata/78/children"), entries(450, "episode"),
                      {.honourStart = false, .sendTotals = false});
    const std::shared_ptr<PlexClient> client = this->client();
    // The second page equals the first, so the walk ends with 200 items. Without that check, a
    // server that never sends a total and never moves on would keep it going.
    EXPECT_EQ(runTask(client->fetchChildren(q("78"))).size(), 200);
    EXPECT_EQ(server.requestsTo(q("/library/metadata/78/children")).size(), 2);
}

TEST_F(PlexClientFixture, ItemReadsFallBackToTheCacheOnlyWhenTheServerCannotBeReached)
{
    // The section id stands on the container and not on the movie, and the item has to inherit it.
    server.container(q("/library/metadata/5"),
                     Json{{"librarySectionID", 2}, {"Metadata", Json::array({metadata(q("5"), "movie")})}});
    const std::shared_ptr<PlexClient> client = this->client();
    const std::optional<MediaItem> fresh = runTask(client->fetchItem(q("5")));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->libraryId(), q("2"));
    EXPECT_EQ(rawQuery(server.requestsTo(q("/library/metadata/5"))[0]),
              "includeChapters=1&includeMarkers=1&checkFiles=1&includeStreams=1");

    // An item the server does not know is an empty result and leaves no cache row behind.
    EXPECT_EQ(runTask(client->fetchItem(q("6"))), std::nullopt); // 404
    EXPECT_EQ(runTask(cache->get(scope, q("/library/metadata/6"))), std::nullopt);

    // A 500 is an answer from a server that was reached, so it is thrown even though a row for
    // item 5 exists. The closed connection below is the case that falls back to that row.
    server.on("GET", q("/library/metadata/5"), ScriptedResponse::withStatus(500));
    EXPECT_THROW(runTask(client->fetchItem(q("5"))), MediaServerHttpException);
    server.on("GET", q("/library/metadata/5"), ScriptedResponse::closeConnection());
    const std::optional<MediaItem> cached = runTask(client->fetchItem(q("5")));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->id(), q("5"));
}

TEST_F(PlexClientFixture, ItemWithItsNextEpisode)
{
    // The next episode is a single object under OnDeck and not a list.
    const Json show = metadata(q("40"), "show", {{"OnDeck", Json{{"Metadata", metadata(q("41"), "episode")}}}});
    server.container(q("/library/metadata/40"), Json{{"librarySectionID", 6}, {"Metadata", Json::array({show})}});
    // An OnDeck without an entry has to read as no next episode.
    server.container(q("/library/metadata/42"),
                     Json{{"Metadata", Json::array({metadata(q("42"), "show", {{"OnDeck", Json::object()}})})}});
    const std::shared_ptr<PlexClient> client = this->client();
    const ItemWithOnDeck read = runTask(client->fetchItemWithOnDeck(q("40")));
    // Both optionals are checked before they are dereferenced below.
    ASSERT_TRUE(read.item && read.onDeckEpisode);
    EXPECT_EQ(read.onDeckEpisode->id(), q("41"));
    // The episode names no section here and takes over the 6 of the show's container.
    EXPECT_EQ(read.onDeckEpisode->libraryId(), q("6"));
    // The request is the usual item query with one parameter added at its end.
    EXPECT_TRUE(rawQuery(server.requestsTo(q("/library/metadata/40"))[0]).endsWith("&includeOnDeck=1"));
    EXPECT_FALSE(runTask(client->fetchItemWithOnDeck(q("42"))).onDeckEpisode);

    // A cached answer never carries the next episode.
    server.stop();
    const ItemWithOnDeck cached = runTask(client->fetchItemWithOnDeck(q("40")));
    EXPECT_TRUE(cached.item);
    EXPECT_FALSE(cached.onDeckEpisode);
}

TEST_F(PlexClientFixture, PlayableDescendants)
{
    // An album's tracks are its children and a show's episodes are its grandchildren. The client
    // reads the item first and picks the list by its kind.
    server.container(q("/library/metadata/60"), Json{{"Metadata", Json::array({metadata(q("60"), "album")})}});
    server.servePages(q("/library/metadata/60/children"), entries(3, "track"));
    server.container(q("/library/metadata/70"), Json{{"Metadata", Json::array({metadata(q("70"), "show")})}});
    server.servePages(q("/library/metadata/70/grandchildren"), entries(250, "episode"));
    const std::shared_ptr<PlexClient> client = this->client();

    EXPECT_EQ(runTask(client->fetchPlayableDescendants(q("60"))).size(), 3);
    // Confirms that the other list was not tried for the album.
    EXPECT_TRUE(server.requestsTo(q("/library/metadata/60/grandchildren")).isEmpty());
    EXPECT_EQ(runTask(client->fetchPlayableDescendants(q("70"))).size(), 250);
    const QList<test::RecordedRequest> pages = server.requestsTo(q("/library/metadata/70/grandchildren"));
    // 250 episodes need two pages, and the second starts at 200.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(rawQuery(pages[1]), "includeStreams=1&X-Plex-Container-Start=200&X-Plex-Container-Size=200");
}

TEST_F(PlexClientFixture, EpisodeQueueFollowsAirDatesWhenTheSettingLeavesItToTheServer)
{
    const auto aired = [](const char *id, int season, int index, const char *date) {
        return metadata(q(id), "episode", {{"parentIndex", season}, {"index", index}, {"originallyAvailableAt", date}});
    };
    server.container(q("/library/metadata/80"), Json{{"Metadata", Json::array({metadata(q("80"), "show")})}});
    // The server lists the special last, but its date, January 5, lies between January 1 and
    // January 10. Sorting by date gives 1, 3, 2, whereas the server's own order would give 1, 2,
    // 3.
    server.servePages(q("/library/metadata/80/grandchildren"),
                      Json::array({aired("1", 1, 1, "2020-01-01"), aired("2", 1, 2, "2020-01-10"),
                                   aired("3", 0, 1, "2020-01-05")}));
    const std::shared_ptr<PlexClient> client = this->client();
    const std::optional<QList<MediaItem>> queue = runTask(client->fetchClientSideEpisodeQueue(q("80")));
    ASSERT_TRUE(queue);
    EXPECT_EQ(itemIds(*queue), (QStringList{q("1"), q("3"), q("2")}));
}

TEST_F(PlexClientFixture, LibraryPages)
{
    server.servePages(q("/library/shared/all"), entries(3, "movie"));
    server.servePages(q("/library/sections/4/all"), entries(80, "movie"));
    const std::shared_ptr<PlexClient> client = this->client();
    LibraryQuery query;
    query.limit = 50;
    query.offset = 0;
    // The id "shared" is not a section number and leads to a path of its own, /library/shared/all.
    EXPECT_EQ(runTask(client->fetchLibraryPagedContent(q("shared"), MediaKind::movie, query)).items.size(), 3);
    query.offset = 50;
    const LibraryPage<MediaItem> page = runTask(client->fetchLibraryPagedContent(q("4"), MediaKind::movie, query));
    // 80 titles less the 50 skipped leave 30, although the limit would allow 50.
    EXPECT_EQ(page.items.size(), 30);
    EXPECT_EQ(page.totalCount, 80);
    EXPECT_EQ(page.offset, 50);
    EXPECT_EQ(page.items.first().libraryId(), q("4"));
    const QByteArray sent = rawQuery(server.requestsTo(q("/library/sections/4/all"))[0]);
    // Only the start and the end of the query are compared. The text after << prints the whole
    // query if one of them fails.
    EXPECT_TRUE(sent.startsWith("X-Plex-Container-Start=50&X-Plex-Container-Size=50")) << sent.toStdString();
    EXPECT_TRUE(sent.endsWith("includeCollections=1&includeGuids=1")) << sent.toStdString();
}

// A lying Plex server: a hundred thousand items where a page or a hub asked
// for a few, a hundred thousand sections, and a title of a megabyte. The
// client takes what it asked for, once said in the log for each answer, and
// cuts the title to what a screen shows.
TEST_F(PlexClientFixture, ALyingServersListsAndTitlesAreCutToWhatWasAskedFor)
{
    const Json many = entries(100'000, "movie");
    server.container(q("/library/sections/4/all"), Json{{"Metadata", many}, {"totalSize", 100'000}});
    server.container(q("/hubs"), Json{{"Hub", Json::array({hub("home.recent", many)})}});
    Json sections = Json::array();
    for (int i = 0; i < 100'000; ++i)
        sections.push_back(Json{{"key", std::to_string(i)}, {"title", "Films"}, {"type", "movie"}});
    server.container(q("/library/sections"), Json{{"Directory", std::move(sections)}});
    const std::shared_ptr<PlexClient> client = this->client();
    // Removes lines logged during creation, so the counts below cover the three fetches alone.
    MemoryLogOutput::clearLogs();

    LibraryQuery query;
    query.limit = 50;
    EXPECT_EQ(runTask(client->fetchLibraryPagedContent(q("4"), MediaKind::movie, query)).items.size(), 50);
    const QList<MediaHub> hubs = runTask(client->fetchGlobalHubs());
    ASSERT_EQ(hubs.size(), 1);
    // The expected size is read from the count parameter the client sent, so this check follows
    // the client's own limit and needs no second copy of it.
    EXPECT_EQ(hubs.first().items.size(),
              QUrlQuery(QString::fromLatin1(rawQuery(server.requestsTo(q("/hubs"))[0])))
                      .queryItemValue(q("count"))
                      .toInt());
    EXPECT_EQ(runTask(client->fetchLibraries()).size(), answer_bounds::kMaxLibraries);
    int pageLines = 0;
    int hubLines = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        // A comparison gives 0 or 1, so the sums count matching lines. The full number is part of
        // this prefix, while the hub answer is logged under a prefix of its own.
        pageLines += entry.message.startsWith(u"Plex metadata: the answer held 100000 entries");
        hubLines += entry.message.startsWith(u"Plex hubs:");
    }
    EXPECT_EQ(pageLines, 1);
    EXPECT_EQ(hubLines, 1);

    // 1 << 20 is 1,048,576 characters, in a list of a single item, so the list limits play no part
    // in what follows.
    const Json longTitle = Json::array({metadata(q("9"), "movie", Json{{"title", std::string(1 << 20, 't')}})});
    server.container(q("/library/sections/5/all"), Json{{"Metadata", longTitle}});
    const LibraryPage<MediaItem> page = runTask(client->fetchLibraryPagedContent(q("5"), MediaKind::movie, query));
    ASSERT_EQ(page.items.size(), 1);
    // The title is shortened to exactly the limit and the item is kept.
    EXPECT_EQ(page.items.first().title().value_or(QString()).size(), answer_bounds::kMaxNameLength);
}

TEST_F(PlexClientFixture, SortOptionsOfALibrary)
{
    // The movie library offers three keys, and the client adds viewCount and userRating behind
    // them to make five.
    server.container(q("/library/sections/1/sorts"),
                     Json{{"Directory",
                           Json::array({Json{{"key", "titleSort"}, {"title", "Title"}},
                                        Json{{"key", "addedAt"}, {"title", "Added"}},
                                        Json{{"key", "rating"}, {"title", "Rating"}}})}});
    // For albums nothing is added; the server's list is returned as it is. The kind is sent as
    // type=9.
    server.container(q("/library/sections/5/sorts"),
                     Json{{"Directory", Json::array({Json{{"key", "album.year"}, {"title", "Year"}}})}});
    server.on("GET", q("/library/sections/2/sorts"), ScriptedResponse::withStatus(500));
    const std::shared_ptr<PlexClient> client = this->client();

    EXPECT_EQ(sortKeys(runTask(client->fetchSortOptions(q("1"), q("movie")))),
              (QStringList{q("titleSort"), q("addedAt"), q("rating"), q("viewCount"), q("userRating")}));
    EXPECT_EQ(sortKeys(runTask(client->fetchSortOptions(q("5"), q("album")))), QStringList{q("album.year")});
    EXPECT_EQ(rawQuery(server.requestsTo(q("/library/sections/5/sorts"))[0]), "type=9");
    // When the server fails, a built-in list for shows is returned instead of an error, including
    // two sorts by air date.
    const QList<MediaSort> fallback = runTask(client->fetchSortOptions(q("2"), q("show")));
    EXPECT_EQ(sortKeys(fallback),
              (QStringList{q("titleSort"), q("addedAt"), q("episode.originallyAvailableAt"), q("originallyAvailableAt"),
                           q("rating"), q("viewCount"), q("userRating")}));
    // The built-in title sort has no separate key for descending order, so users of descKey must
    // allow for its absence.
    EXPECT_EQ(fallback[0].descKey, std::nullopt);
    EXPECT_EQ(fallback[1].title, q("Date Added"));
    server.clearRequests();
    // The shared library has a fixed list and is answered without asking the server.
    EXPECT_EQ(sortKeys(runTask(client->fetchSortOptions(q("shared")))),
              (QStringList{q("titleSort"), q("taggingCreatedAt")}));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PlexClientFixture, JumpLettersAndFilters)
{
    // The size of A is text and is read as 12; B has none and counts as 0.
    server.container(q("/library/sections/1/firstCharacter"),
                     Json{{"Directory", Json::array({Json{{"title", "A"}, {"size", "12"}}, Json{{"title", "B"}}})}});
    server.container(
            q("/library/sections/1/filters"),
            Json{{"Directory",
                  Json::array({Json{{"filter", "genre"}, {"key", "/library/sections/1/genre"}, {"title", "Genre"}}})}});
    const std::shared_ptr<PlexClient> client = this->client();
    // The kind number comes first in the query and the chosen filters follow as ordinary
    // parameters.
    const QList<LibraryFirstCharacter> letters = runTask(client->getFirstCharacters(q("1"), {{q("genre"), q("7")}}, 1));
    ASSERT_EQ(letters.size(), 2);
    EXPECT_EQ(letters[0].size, 12);
    EXPECT_EQ(letters[1].size, 0);
    EXPECT_EQ(rawQuery(server.requestsTo(q("/library/sections/1/firstCharacter"))[0]), "type=1&genre=7");
    const LibraryFilterResult filters = runTask(client->fetchLibraryFiltersWithValues(q("1"), MediaKind::movie));
    ASSERT_EQ(filters.filters.size(), 1);
    EXPECT_EQ(filters.filters[0].key, q("/library/sections/1/genre"));
    // The filters are listed without their values, so the map stays empty here.
    EXPECT_TRUE(filters.values.isEmpty());
}

TEST_F(PlexClientFixture, FolderRows)
{
    // The second directory has no title, and its Role is a number. The normal reader cannot take
    // it, so a simpler one supplies the row and its placeholder title.
    const Json directories = Json::array({Json{{"key", "/library/sections/4/folder?parent=12"}, {"title", "Disk"}},
                                          Json{{"key", "/library/sections/4/folder?parent=13"}, {"Role", 5}}});
    server.container(q("/library/sections/4/folder"),
                     Json{{"Metadata", Json::array({metadata(q("9"), "movie"), metadata(q("10"), "gizmo")})},
                          {"Directory", directories}});
    const std::shared_ptr<PlexClient> client = this->client();
    const QList<MediaItem> rows = runTask(client->fetchLibraryFolders(q("4"), {}));
    // Media entries come first and directories after them, and no entry is lost: 2 and 2 make 4.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].kind(), MediaKind::movie);
    EXPECT_EQ(rows[1].kind(), MediaKind::folder); // a type nobody knows
    EXPECT_EQ(rows[2].kind(), MediaKind::folder);
    // A directory has no rating key, so its address serves both as its id and as the key for
    // opening it.
    EXPECT_EQ(rows[2].id(), q("/library/sections/4/folder?parent=12"));
    EXPECT_EQ(rows[2].backendFolderKey(), q("/library/sections/4/folder?parent=12"));
    EXPECT_EQ(rows[2].libraryId(), q("4"));
    EXPECT_EQ(rows[3].title(), q("Untitled")); // read by the minimal reader
    EXPECT_EQ(rawQuery(server.requestsTo(q("/library/sections/4/folder"))[0]), "includeCollections=0");

    server.clearRequests();
    // A movie has no folder to open; the result is empty and no request is made.
    EXPECT_TRUE(runTask(client->fetchFolderChildren(rows[0], {})).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    MediaItem::Changes noLibrary;
    noLibrary.libraryId = std::nullopt;
    const QList<MediaItem> children = runTask(client->fetchFolderChildren(rows[2].copyWith(noLibrary), {}));
    ASSERT_EQ(server.requests().size(), 1);
    // The folder's key is itself the address, with its query, and is sent unchanged. The fake
    // server matches the path alone, so the same four rows come back.
    EXPECT_EQ(server.requests()[0].target, "/library/sections/4/folder?parent=12");
    EXPECT_EQ(children.size(), 4);
    // The children belong to library 4, the section number that also stands in the folder's key.
    EXPECT_EQ(children[0].libraryId(), q("4"));
}

TEST_F(PlexClientFixture, ImageUrls)
{
    const std::shared_ptr<PlexClient> client = this->client();
    const QString base = server.baseUrl();
    // An empty path stays empty and does not turn into the bare server address.
    EXPECT_EQ(client->thumbnailUrl(q("")), q(""));
    // An image on another host is returned as it is, even with a size, and receives no token.
    EXPECT_EQ(client->thumbnailUrl(q("https://img.example.org/p.jpg"), 300, 450), q("https://img.example.org/p.jpg"));
    EXPECT_EQ(client->getThumbnailUrl(q("https://img.example.org/p.jpg")), q("https://img.example.org/p.jpg"));
    // The address lies on the client's own server, so the token is added, with & because a query
    // is already there. The relative path below gets it after a ?.
    EXPECT_EQ(client->getThumbnailUrl(base + q("/photo/1?a=b")), base + q("/photo/1?a=b&X-Plex-Token=token-1"));
    EXPECT_EQ(client->thumbnailUrl(q("/library/metadata/1/thumb/9")),
              base + q("/library/metadata/1/thumb/9?X-Plex-Token=token-1"));
    // With a size the image goes through the transcoder. The inner path carries a token of its own
    // and is escaped as a single parameter, and the outer address needs the token again.
    EXPECT_EQ(client->thumbnailUrl(q("/library/metadata/1/thumb/9"), 300, 450),
              base
                      + q("/photo/:/"
                          "transcode?width=300&height=450&minSize=1&upscale=0&url=%2Flibrary%2Fmetadata%2F1%2Fthumb%"
                          "2F9%3FX-Plex-Token%3Dtoken-1&X-Plex-Token=token-1"));
    // The flag decides the route for an outside image: true returns its address unchanged, false
    // below sends it through the transcoder.
    EXPECT_EQ(client->externalImageUrl(q("https://img.example.org/p.jpg"), true, std::nullopt, std::nullopt),
              q("https://img.example.org/p.jpg"));
    // Only the height is given, so no width parameter appears. The outside address inside url gets
    // no token; just the request to the own server does.
    EXPECT_EQ(client->externalImageUrl(q("https://img.example.org/p.jpg"), false, 200, std::nullopt),
              base
                      + q("/photo/:/"
                          "transcode?height=200&minSize=0&upscale=0&url=https%3A%2F%2Fimg.example.org%2Fp.jpg&X-Plex-"
                          "Token=token-1"));
}

TEST_F(PlexClientFixture, DiscographyTagsAreAskedInChunksOfAHundred)
{
    // The ids run from 1000 to 1249 in the order the server lists them. The requests for tags
    // depend on that order, because the ids are joined into the path.
    Json albums = Json::array();
    for (int i = 0; i < 250; ++i)
        albums.push_back(metadata(QString::number(1000 + i), "album"));
    server.servePages(q("/library/sections/3/all"), albums);
    QStringList chunks;
    // Start takes the values 0, 100 and 200, and std::min ends the last chunk at 250, so the
    // chunks hold 100, 100 and 50 albums.
    for (int start = 0; start < 250; start += 100) {
        QStringList chunk;
        Json tagged = Json::array();
        for (int i = start; i < std::min(250, start + 100); ++i) {
            chunk << QString::number(1000 + i);
            Json extra = Json::object();
            // Album 1001 is an EP by its Format, and album 1002 carries two Subformat tags at
            // once. The other albums have no tags.
            if (i == 1)
                extra["Format"] = Json::array({Json{{"tag", "EP"}}});
            if (i == 2)
                extra["Subformat"] = Json::array({Json{{"tag", "Live"}}, Json{{"tag", "Compilation"}}});
            tagged.push_back(metadata(QString::number(1000 + i), "album", extra));
        }
        // The joined ids form the route, so a chunk cut at another place or in another order would
        // find no answer.
        chunks << q("/library/metadata/") + chunk.join(QLatin1Char(','));
        server.container(chunks.last(), Json{{"Metadata", tagged}});
    }
    const std::shared_ptr<PlexClient> client = this->client();
    const MediaItem artist = MediaItem::create(MediaBackend::plex, q("500"), MediaKind::artist, {.libraryId = q("3")});

    const QList<ArtistDiscographyGroup> groups = runTask(client->fetchArtistDiscography(artist));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].kind, DiscographyGroupKind::albums);
    // 250 albums less the EP and the live one.
    EXPECT_EQ(groups[0].items.size(), 248);
    EXPECT_EQ(groups[1].kind, DiscographyGroupKind::singlesAndEps);
    EXPECT_EQ(itemIds(groups[1].items), QStringList{q("1001")});
    // The album tagged both Live and Compilation appears under live alone; there is no fourth
    // group.
    EXPECT_EQ(groups[2].kind, DiscographyGroupKind::live);
    EXPECT_EQ(rawQuery(server.requestsTo(q("/library/sections/3/all"))[0]),
              "type=9&artist.id=500&sort=album.year%3Adesc&X-Plex-Container-Start=0&X-Plex-Container-Size=200");
    // The container size sent equals the number of ids in the chunk, so each chunk fits in one
    // page.
    const QList<QByteArray> sizes{"100", "100", "50"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(server.requestsTo(chunks[i]).size(), 1);
        EXPECT_EQ(rawQuery(server.requestsTo(chunks[i])[0]),
                  "X-Plex-Container-Start=0&X-Plex-Container-Size=" + sizes[i]);
        // Each chunk has its own cache row, named by the artist and the chunk's index 0 to 2.
        EXPECT_TRUE(runTask(cache->get(scope, q("/library/metadata/500/discography-tags/%1").arg(i))));
    }

    // Without the tags (and nothing cached) the albums stay one group in year order.
    server.on("GET", chunks[0], ScriptedResponse::withStatus(500));
    // A different artist is used because the rows stored above belong to artist 500 and could
    // otherwise stand in for the failed request.
    const MediaItem other = MediaItem::create(MediaBackend::plex, q("501"), MediaKind::artist, {.libraryId = q("3")});
    const QList<ArtistDiscographyGroup> flat = runTask(client->fetchArtistDiscography(other));
    ASSERT_EQ(flat.size(), 1);
    // One failed chunk is enough to give up the grouping, although the other two still answer. All
    // 250 albums are kept.
    EXPECT_EQ(flat[0].items.size(), 250);
}

TEST_F(PlexClientFixture, ArtistWithoutLibraryIsReadFirst)
{
    // Neither this artist nor its container names a section, so the extra read cannot help and the
    // albums cannot be looked up.
    server.container(q("/library/metadata/600"), Json{{"Metadata", Json::array({metadata(q("600"), "artist")})}});
    server.servePages(q("/library/sections/3/all"), entries(1, "album"));
    // Artist 601 names its section, which is what the extra read is for.
    server.container(q("/library/metadata/601"),
                     Json{{"Metadata", Json::array({metadata(q("601"), "artist", {{"librarySectionID", 3}})})}});
    const std::shared_ptr<PlexClient> client = this->client();
    try {
        runTask(client->fetchArtistAlbums(MediaItem::create(MediaBackend::plex, q("600"), MediaKind::artist)));
        // Reached when nothing was thrown. A try block is used because the exception's message is
        // compared, not just its type.
        ADD_FAILURE() << "no error";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), q("Plex artist 600 is missing a library section ID"));
    }
    server.clearRequests();
    const QList<ArtistDiscographyGroup> groups =
            runTask(client->fetchArtistDiscography(MediaItem::create(MediaBackend::plex, q("601"), MediaKind::artist)));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].items.size(), 1);
    // One album: no tag request.
    EXPECT_EQ(server.requests().size(), 2);
}

} // namespace
} // namespace zorvan
