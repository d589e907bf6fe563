/*
 * Drives one PlexClient against a fake HTTP server and checks both sides of each call: the request
 * that was recorded and the value or exception the caller gets. The tests script a route, run the
 * coroutine to its end with runTask, then read the last request's path and query. The fixture
 * discards the traffic of client creation, so request counts start at zero. The calls report
 * failure in different ways, some by throwing, some by false, an empty optional or an empty list,
 * and the tests fix which one applies. Edits are also checked against the shared response cache,
 * whose rows have to go after a success and stay after a failure.
 */
#include "app/composition/context/app_context.h"
#include "app/services/plex/plex_client.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_plex_server.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::rawQuery;
using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

// Playlists, collections, play queues, editing and administration of one
// client against the fake Plex server ("machine-1").
struct PlexListsTest : test::PlexClientFixture
{
    FakeHttpServer &http = server.http();
    // The client is made while the fixture is still being constructed, so madeClient may use the
    // base fixture's members but no field declared below this one.
    std::shared_ptr<PlexClient> plexClient = madeClient();

    // Takes over nothing but the settings entry of env; the rest of the environment and the
    // options come from the base fixture. A test that needs its own settings service calls this
    // again and gets a second client on the same server.
    std::shared_ptr<PlexClient> madeClient(PlexClientEnvironment env = {})
    {
        PlexClientOptions o = options();
        o.seedTranscoderVideoSupport = true;
        PlexClientEnvironment e = environment();
        e.settings = env.settings;
        std::shared_ptr<PlexClient> made = runTask(PlexClient::create(config(server.baseUrl()), o, e));
        // Drops whatever the creation sent. Without this, exact counts and lists such as {"POST
        // /playlists"} would include start-up requests.
        server.clearRequests();
        return made;
    }
    // Needs at least one recorded request, because QList::last() must not be called on an empty
    // list.
    const RecordedRequest &last() const { return http.requests().last(); }
    // Gives method and path in order of arrival and leaves the query out, so a test compares the
    // query on its own with rawQuery.
    QList<QByteArray> sentMethods() const
    {
        QList<QByteArray> methods;
        for (const RecordedRequest &request : http.requests())
            methods.append(request.method + ' ' + request.path.toUtf8());
        return methods;
    }
    // Items read from a playlist, as a caller has them.
    QList<MediaItem> playlistItems(const char *entries)
    {
        // The entries are JSON array text, wrapped here into a Metadata object. Reading them back
        // through the client gives the items their playlist entry ids, which an item made with
        // MediaItem::create lacks. The read is itself recorded, so tests that count requests clear
        // them afterwards.
        server.container(QStringLiteral("/playlists/9/items"),
                         parseJson(QByteArray(R"({"Metadata":)") + entries + "}"));
        return runTask(plexClient->lists().fetchPlaylistPage(QStringLiteral("9"), 50, 0)).items;
    }
};

// ---- playlists and collections -------------------------------------------------

TEST_F(PlexListsTest, PlaylistsAreCreatedFromAnItemAddressOfTheirKind)
{
    server.json("POST", QStringLiteral("/playlists"),
                Json{{"MediaContainer",
                      Json{{"Metadata",
                            Json::array({Json{{"ratingKey", "77"}, {"title", "Mix"}, {"playlistType", "audio"}}})}}}});
    // Without items there is no address to build, so the server's identifier is not asked for and
    // the POST is the single request. The type then falls back to video, although the answer calls
    // the playlist audio.
    const std::optional<MediaPlaylist> empty = runTask(plexClient->lists().createPlaylist({}, QStringLiteral("Mix")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->id, "77");
    EXPECT_EQ(sentMethods(), QList<QByteArray>{"POST /playlists"});
    EXPECT_EQ(rawQuery(last()), "type=video&title=Mix&smart=0");

    http.clearRequests();
    // A track followed by a movie gives type=audio, and both ids share one address, joined as
    // "1,2" with the comma escaped to %2C.
    const QList<MediaItem> items = {MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::track),
                                    MediaItem::create(MediaBackend::plex, QStringLiteral("2"), MediaKind::movie)};
    runTask(plexClient->lists().createPlaylist(items, QStringLiteral("Mix")));
    // The GET has to come first: its answer holds the machine identifier that the uri parameter is
    // built from.
    EXPECT_EQ(sentMethods(), (QList<QByteArray>{"GET /", "POST /playlists"}));
    EXPECT_EQ(rawQuery(last()),
              "type=audio&title=Mix&smart=0&uri=server%3A%2F%2Fmachine-1%2Fcom.plexapp.plugins."
              "library%2Flibrary%2Fmetadata%2F1%2C2");

    http.clearRequests();
    // The address comes back unescaped; the percent signs in the query above are added when it is
    // placed there as a parameter.
    EXPECT_EQ(runTask(plexClient->lists().buildMetadataUri(QStringLiteral("5"))),
              "server://machine-1/com.plexapp.plugins.library/library/metadata/5");
    runTask(plexClient->lists().buildMetadataUri(QStringLiteral("5")));
    EXPECT_EQ(http.requestsTo(QStringLiteral("/")).size(), 2); // the identifier is read every time

    // If the identifier cannot be read, no address can be formed. The call then ends in a
    // StateError and not in the HTTP exception of the failed read.
    server.on("GET", QStringLiteral("/"), ScriptedResponse::withStatus(500));
    EXPECT_THROW(runTask(plexClient->lists().addToPlaylist(items, QStringLiteral("9"))), StateError);
}

TEST_F(PlexListsTest, PlaylistEntriesMoveAndLeaveByTheirEntryIds)
{
    // The entry ids 11 and 12 differ from the rating keys 1 and 2, so using the wrong one of the
    // two would show up in the path or in the query.
    const QList<MediaItem> items = playlistItems(
            R"([{"ratingKey":"1","type":"episode","playlistItemID":11},{"ratingKey":"2","type":"episode","playlistItemID":12}])");
    ASSERT_EQ(items.size(), 2);
    // The path names entry 12, so the second item passed to movePlaylistItem is the one that
    // moves; the first is the one it is placed behind.
    server.on("PUT", QStringLiteral("/playlists/9/items/12/move"), ScriptedResponse::withStatus(200));
    server.on("DELETE", QStringLiteral("/playlists/9/items/11"), ScriptedResponse::withStatus(204));
    http.clearRequests();

    // Index 0 sends after=0, the front of the list, and disregards the first item. Index 1 below
    // sends that item's entry id, 11.
    EXPECT_TRUE(runTask(plexClient->lists().movePlaylistItem(items[0], items[1], 0, QStringLiteral("9"))));
    EXPECT_EQ(rawQuery(last()), "after=0");
    EXPECT_TRUE(runTask(plexClient->lists().movePlaylistItem(items[0], items[1], 1, QStringLiteral("9"))));
    EXPECT_EQ(rawQuery(last()), "after=11");

    // An item that was not read from the playlist has no entry id. Both calls return false before
    // anything is sent, so the request count stays at the two moves above.
    const MediaItem stranger = MediaItem::create(MediaBackend::plex, QStringLiteral("3"), MediaKind::episode);
    EXPECT_FALSE(runTask(plexClient->lists().movePlaylistItem(stranger, items[1], 1, QStringLiteral("9"))));
    EXPECT_FALSE(runTask(plexClient->lists().removeFromPlaylist(stranger, QStringLiteral("9"))));
    EXPECT_EQ(http.requests().size(), 2);

    EXPECT_FALSE(runTask(plexClient->lists().removeFromPlaylist(items[0], QStringLiteral("9")))); // 204 is no success
    // An error status surfaces as an exception, whereas the unexpected 204 just above merely
    // returned false. Callers have to handle both.
    server.on("DELETE", QStringLiteral("/playlists/9/items/11"), ScriptedResponse::withStatus(500));
    EXPECT_THROW(runTask(plexClient->lists().removeFromPlaylist(items[0], QStringLiteral("9"))),
                 MediaServerHttpException);
}

TEST_F(PlexListsTest, CollectionsSendTheirTypeSectionAndAddress)
{
    // The key comes with spaces around it and has to be trimmed, since the returned id is used in
    // later request paths.
    server.json("POST", QStringLiteral("/library/collections"),
                Json{{"MediaContainer", Json{{"Metadata", Json::array({Json{{"ratingKey", " 501 "}}})}}}});
    EXPECT_EQ(runTask(plexClient->lists().createCollection(MediaKind::movie, {}, QStringLiteral("3"),
                                                           QStringLiteral("Heist"))),
              QStringLiteral("501"));
    // The uri parameter is sent even with no items, as an empty value. A movie collection carries
    // type=1.
    EXPECT_EQ(rawQuery(last()), "type=1&title=Heist&smart=0&sectionId=3&uri=");
    // For a track the type parameter is left out altogether, and the remaining parameters keep
    // their order.
    runTask(plexClient->lists().createCollection(MediaKind::track, {}, QStringLiteral("3"), QStringLiteral("Heist")));
    EXPECT_EQ(rawQuery(last()), "title=Heist&smart=0&sectionId=3&uri=");

    http.clearRequests();
    // Adding nothing counts as success and costs no request, not even the one for the server's
    // identifier.
    EXPECT_TRUE(runTask(plexClient->lists().addToCollection(QStringLiteral("501"), {})));
    EXPECT_TRUE(http.requests().isEmpty());

    // An answer without a Metadata list gives an empty optional instead of an exception, so a
    // caller must check before using the id.
    server.json("POST", QStringLiteral("/library/collections"), Json{{"MediaContainer", Json::object()}});
    EXPECT_EQ(runTask(plexClient->lists().createCollection(MediaKind::show, {}, QStringLiteral("3"),
                                                           QStringLiteral("X"))),
              std::nullopt);

    server.container(
            QStringLiteral("/library/sections/3/collections"),
            Json{{"totalSize", 40}, {"Metadata", Json::array({Json{{"ratingKey", "501"}, {"type", "collection"}}})}});
    // The total comes from totalSize, not from the single entry read. The entry names no section,
    // so its library id is filled in from the section that was asked for.
    const LibraryPage<MediaItem> page =
            runTask(plexClient->lists().fetchCollectionsPage(QStringLiteral("3"), nullptr, 20, 20));
    EXPECT_EQ(page.totalCount, 40);
    EXPECT_EQ(page.offset, 20);
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].libraryId(), QStringLiteral("3"));
    EXPECT_EQ(rawQuery(last()), "includeGuids=1&X-Plex-Container-Start=20&X-Plex-Container-Size=20");
}

TEST_F(PlexListsTest, PersonMediaIsOnePageOfThePersonsTitles)
{
    server.container(QStringLiteral("/library/people/42/media"),
                     Json{{"Metadata",
                           Json::array({Json{{"ratingKey", "7"}, {"type", "movie"}, {"librarySectionID", 2}},
                                        Json{{"ratingKey", "8"}, {"type", "show"}}})}});
    // The arguments after the id are the abort controller, the page size and the start: 2 and 10
    // here, sent as Size=2 and Start=10.
    const LibraryPage<MediaItem> page = runTask(plexClient->fetchPersonMediaPage(QStringLiteral("42"), nullptr, 2, 10));
    EXPECT_EQ(last().path, QStringLiteral("/library/people/42/media"));
    EXPECT_EQ(rawQuery(last()), "X-Plex-Container-Start=10&X-Plex-Container-Size=2");
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[0].id(), QStringLiteral("7"));
    // The section id is a number in the answer and becomes text on the item.
    EXPECT_EQ(page.items[0].libraryId(), QStringLiteral("2"));
    EXPECT_EQ(page.offset, 10);
    // 10 skipped, 2 read and 1 for the possible next item make 13.
    EXPECT_EQ(page.totalCount, 13); // a full page without a total hints at more

    // Unlike the artwork and match lookups, this page read lets a server error reach the caller.
    server.container(QStringLiteral("/library/people/42/media"), Json::object(), 500);
    EXPECT_ANY_THROW(runTask(plexClient->fetchPersonMediaPage(QStringLiteral("42"), nullptr, 2, 0)));
}

// ---- play queues ------------------------------------------------------------------

TEST_F(PlexListsTest, ShowQueuesStartAtTheEpisodeAndPlayOnOnlyUnshuffled)
{
    // Numbers and texts are mixed in this answer: the selected id is the text "41" while the entry
    // carries the number 41, and the shuffle flag is the text "1". The reader has to accept both
    // forms, or selectedItem() would find no match.
    server.json("POST", QStringLiteral("/playQueues"),
                Json{{"MediaContainer",
                      Json{{"playQueueID", 4},
                           {"playQueueVersion", 1},
                           {"playQueueSelectedItemID", "41"},
                           {"playQueueShuffled", "1"},
                           {"librarySectionTitle", "Shows"},
                           {"Metadata",
                            Json::array({Json{{"ratingKey", "e1"}, {"type", "episode"}, {"playQueueItemID", 41}},
                                         Json{{"ratingKey", "e2"}, {"type", "episode"}, {"librarySectionID", 8}}})}}}});
    // The section is passed as an address here, and its last part, 2, is what the items receive as
    // library id. The 0 asks for an unshuffled queue, and e1 is the episode to start at.
    const std::optional<PlayQueueResponse> queue =
            runTask(plexClient->lists().createShowPlayQueue(QStringLiteral("/library/sections/2"), QStringLiteral("TV"),
                                                            QStringLiteral("s1"), 0, QStringLiteral("e1")));
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->playQueueId, 4);
    EXPECT_TRUE(queue->shuffled);
    ASSERT_TRUE(queue->items);
    ASSERT_EQ(queue->items->size(), 2);
    EXPECT_EQ(queue->items->at(0).libraryId(), QStringLiteral("2")); // the caller's section fills the gap
    EXPECT_EQ(queue->items->at(0).libraryTitle(), QStringLiteral("Shows"));
    // The entry's own section, 8, wins over the caller's.
    EXPECT_EQ(queue->items->at(1).libraryId(), QStringLiteral("8"));
    ASSERT_TRUE(queue->selectedItem());
    EXPECT_EQ(queue->selectedItem()->id(), "e1");
    // The uri names all leaves of show s1, while key picks the episode within them. With shuffle=0
    // the queue is marked continuous.
    EXPECT_EQ(rawQuery(last()),
              "type=video&shuffle=0&repeat=0&continuous=1&uri=server%3A%2F%2Fmachine-1%2Fcom."
              "plexapp.plugins.library%2Flibrary%2Fmetadata%2Fs1%2FallLeaves"
              "&key=%2Flibrary%2Fmetadata%2Fe1");

    // With shuffle on, continuous drops to 0. The comparison stops before the uri, because the
    // head of the query is all that differs in this case.
    runTask(plexClient->lists().createShowPlayQueue(QStringLiteral("shared"), QStringLiteral("TV"),
                                                    QStringLiteral("s1"), 1, QStringLiteral("e1")));
    EXPECT_TRUE(rawQuery(last()).startsWith("type=video&shuffle=1&repeat=0&continuous=0&"));
}

// The specials ordering setting picks the show's address the queue is made of.
TEST_F(PlexListsTest, OnlySpecialsLastQueuesTheShowsChildren)
{
    // An id and a version are enough for the client to accept the answer as a queue; no entries
    // are needed here.
    server.json("POST", QStringLiteral("/playQueues"),
                Json{{"MediaContainer", Json{{"playQueueID", 4}, {"playQueueVersion", 1}}}});
    // Declared before the context, which works in its paths, so that it is destroyed after the
    // context.
    test::TempDataRoot root;
    AppContext context(root.paths());
    const std::shared_ptr<SettingsService> service = runTask(context.preferences().settings());
    PlexClientEnvironment environment;
    // The lambda holds its own shared pointer, so the service lives as long as the client can ask
    // for it.
    environment.settings = [service] { return service; };
    const std::shared_ptr<PlexClient> client = madeClient(environment);
    const std::pair<SpecialsOrdering, const char *> cases[] = {{SpecialsOrdering::respectServer, "%2FallLeaves"},
                                                               {SpecialsOrdering::airDate, "%2FallLeaves"},
                                                               {SpecialsOrdering::specialsLast, "%2Fchildren"}};
    for (const auto &[ordering, ending] : cases) {
        // The same client serves all three rounds and the setting changes between the calls. This
        // shows that the ordering is read when a queue is created and not once at client creation.
        runTask(SettingsCatalogue::specialsOrdering.writeTo(*service, ordering));
        ASSERT_TRUE(runTask(client->lists().createShowPlayQueue(QStringLiteral("2"), QStringLiteral("TV"),
                                                                QStringLiteral("s1"), 0)));
        // No start episode is given, so no key parameter follows and the uri is the end of the
        // query. That is what makes endsWith a sufficient check.
        EXPECT_TRUE(rawQuery(last()).endsWith(QByteArray("%2Fs1") + ending)) << ending;
    }
    // The tracked values are reached through a static call and so are not tied to this test's
    // objects; clearing them keeps them out of the tests that run next.
    LogRedactionManager::clearTrackedValues();
}

TEST_F(PlexListsTest, PlayQueueAnswersWithoutIdOrVersionGiveNone)
{
    // The id and an entry are present, but playQueueVersion is not, and that alone makes the
    // result empty.
    server.json(
            "POST", QStringLiteral("/playQueues"),
            Json{{"MediaContainer", Json{{"playQueueID", 4}, {"Metadata", Json::array({Json{{"ratingKey", "e1"}}})}}}});
    PlexLists::PlayQueueOptions options;
    options.uri = QStringLiteral("server://x");
    EXPECT_EQ(runTask(plexClient->lists().createPlayQueue(QStringLiteral("video"), options)), std::nullopt);

    // This answer has no MediaContainer around it and gives the id as text; the reader accepts
    // both.
    server.json("GET", QStringLiteral("/playQueues/4"), Json{{"playQueueID", "4"}, {"playQueueVersion", 2}});
    const std::optional<PlayQueueResponse> read = runTask(plexClient->lists().getPlayQueue(4));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->items); // no Metadata list: no items at all
    EXPECT_EQ(rawQuery(last()), "window=50&includeBefore=1&includeAfter=1");
    // A 404 is reported as no queue, not as an exception.
    server.json("GET", QStringLiteral("/playQueues/4"), Json{{"error", "gone"}}, 404);
    EXPECT_EQ(runTask(plexClient->lists().getPlayQueue(4, 41)), std::nullopt);
}

// ---- editing ------------------------------------------------------------------------

TEST_F(PlexListsTest, EditsSendTheirQueryAndDropTheItemsRowsOnlyAfterA200)
{
    // Writes a row for the item and one for its children, because an edit has to invalidate both.
    // It is called again before each edit that should find rows, since a successful edit removes
    // them.
    const auto seed = [&] {
        runTask(cache->put(scope, QStringLiteral("/library/metadata/5"), Json{{"MediaContainer", Json::object()}}));
        runTask(cache->put(scope, QStringLiteral("/library/metadata/5/children"),
                           Json{{"MediaContainer", Json::object()}}));
    };
    const auto cached = [&] { return runTask(cache->get(scope, QStringLiteral("/library/metadata/5"))).has_value(); };
    // The section id selects the path /library/sections/3/all; the item itself is named in the
    // query by id=5.
    PlexMetadataEdit edit{.type = 1, .itemId = QStringLiteral("5"), .librarySectionId = 3};
    edit.tagChanges = {{QStringLiteral("genre"), PlexTagChange{{"B", "C"}, {"A", "B"}}}};

    seed();
    // A 204 is a success in HTTP terms but not for this call: it returns false and leaves the
    // cached row in place.
    server.on("PUT", QStringLiteral("/library/sections/3/all"), ScriptedResponse::withStatus(204));
    EXPECT_FALSE(runTask(plexClient->metadataEditor().updateMetadata(edit)));
    EXPECT_TRUE(cached());
    EXPECT_EQ(rawQuery(last()),
              "type=1&id=5&genre%5B0%5D.tag.tag=B&genre%5B1%5D.tag.tag=C&genre%5B%5D.tag.tag-=A"
              "&genre.locked=1");

    server.on("PUT", QStringLiteral("/library/sections/3/all"), ScriptedResponse::withStatus(200));
    EXPECT_TRUE(runTask(plexClient->metadataEditor().updateMetadata(edit)));
    EXPECT_FALSE(cached());
    EXPECT_FALSE(runTask(cache->get(scope, QStringLiteral("/library/metadata/5/children"))));

    struct Case
    {
        const char *name;
        // Holds a call and not a started task, so the rows can be seeded and the route scripted
        // before any request goes out.
        std::function<QCoro::Task<bool>()> call;
        const char *path;
        QByteArray query;
    };
    const Case cases[] = {
            {"prefs",
             [&] {
                 return plexClient->metadataEditor().updateMetadataPrefs(QStringLiteral("5"),
                                                                         {{"enableCreditsMarker", "0"}});
             },
             "/library/metadata/5/prefs", "enableCreditsMarker=0"},
            {"posterFromUrl",
             [&] {
                 // The list name "posters" turns into the singular path part "poster", and the
                 // image address is escaped as one parameter.
                 return plexClient->metadataEditor().setArtworkFromUrl(QStringLiteral("5"), QStringLiteral("posters"),
                                                                       "https://i/p.jpg");
             },
             "/library/metadata/5/poster", "url=https%3A%2F%2Fi%2Fp.jpg"},
            {"match",
             [&] {
                 // The null title and the absent year add no parameters, which leaves guid as the
                 // whole query.
                 return plexClient->metadataEditor().applyMatch(QStringLiteral("5"), "plex://movie/1", QString(),
                                                                std::nullopt);
             },
             "/library/metadata/5/match", "guid=plex%3A%2F%2Fmovie%2F1"},
            {"unmatch", [&] { return plexClient->metadataEditor().unmatchItem(QStringLiteral("5")); },
             "/library/metadata/5/unmatch", ""},
    };
    for (const Case &c : cases) {
        // Needed in each round: the previous success removed the rows, and without new ones
        // cached() would be false whatever this call did.
        seed();
        server.on("PUT", QString::fromUtf8(c.path), ScriptedResponse::withStatus(200));
        EXPECT_TRUE(runTask(c.call())) << c.name;
        EXPECT_EQ(last().path, QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(rawQuery(last()), c.query) << c.name;
        EXPECT_FALSE(cached()) << c.name;
    }

    seed();
    // The body is the raw image data with a generic content type, and "art" has no plural to drop.
    // After the error the row must survive, because nothing on the server is known to have
    // changed.
    server.on("PUT", QStringLiteral("/library/metadata/5/art"), ScriptedResponse::withStatus(500));
    EXPECT_THROW(runTask(plexClient->metadataEditor().uploadArtwork(QStringLiteral("5"), QStringLiteral("art"), "png")),
                 MediaServerHttpException);
    EXPECT_EQ(last().body, "png");
    EXPECT_EQ(last().header("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(cached());
}

TEST_F(PlexListsTest, MatchSearchesAndArtworkListsNeverFail)
{
    server.container(QStringLiteral("/library/metadata/5/matches"),
                     Json{{"SearchResult", Json::array({Json{{"guid", "g1"}, {"name", "Heat"}, {"year", 1995}}})}});
    // A null title and year are left out of the query, so only manual=1 goes out; the next call
    // fills both in.
    const QList<PlexMatchResult> matches =
            runTask(plexClient->metadataEditor().findMatches(QStringLiteral("5"), QString(), QString()));
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].name, "Heat");
    EXPECT_EQ(rawQuery(last()), "manual=1");
    runTask(plexClient->metadataEditor().findMatches(QStringLiteral("5"), QStringLiteral("Heat"),
                                                     QStringLiteral("1995")));
    EXPECT_EQ(rawQuery(last()), "manual=1&title=Heat&year=1995");

    // The entry is a number where an object is expected. The search gives an empty list and does
    // not throw.
    server.container(QStringLiteral("/library/metadata/5/matches"), Json{{"SearchResult", Json::array({3})}});
    EXPECT_TRUE(runTask(plexClient->metadataEditor().findMatches(QStringLiteral("5"), QString(), QString())).isEmpty());
    // No route for the posters is scripted yet, so here the request itself fails and still yields
    // an empty list.
    EXPECT_TRUE(
            runTask(plexClient->metadataEditor().getAvailableArtwork(QStringLiteral("5"), QStringLiteral("posters")))
                    .isEmpty());
    // The broken entry 7 is skipped on its own; the valid entry beside it is kept, which gives a
    // size of 1.
    server.container(QStringLiteral("/library/metadata/5/posters"),
                     Json{{"Metadata", Json::array({Json{{"key", "/p1"}}, 7})}});
    EXPECT_EQ(runTask(plexClient->metadataEditor().getAvailableArtwork(QStringLiteral("5"), QStringLiteral("posters")))
                      .size(),
              1);
}

// ---- administration -----------------------------------------------------------------

TEST_F(PlexListsTest, SectionActionsPrefsAndActivities)
{
    // One route answers both calls because it is matched by path alone. The full target is
    // compared below, as force=1 is the sole difference between a scan and a metadata refresh.
    server.container(QStringLiteral("/library/sections/3/refresh"), Json::object());
    runTask(plexClient->administration().scanLibrary(QStringLiteral("3")));
    runTask(plexClient->refreshLibraryMetadata(QStringLiteral("3")));
    ASSERT_EQ(http.requests().size(), 2);
    EXPECT_EQ(http.requests()[0].target, "/library/sections/3/refresh");
    EXPECT_EQ(http.requests()[1].target, "/library/sections/3/refresh?force=1");

    // Setting holds a single object instead of a list and is read as a list of one.
    server.container(QStringLiteral("/library/sections/3/prefs"),
                     Json{{"Setting", Json{{"id", "enableCinemaTrailers"}, {"value", true}}}});
    const QMap<QString, Json> prefs = runTask(plexClient->administration().getLibrarySectionPrefs(QStringLiteral("3")));
    ASSERT_EQ(prefs.size(), 1);
    EXPECT_EQ(prefs.value(QStringLiteral("enableCinemaTrailers")), Json(true));

    // An activity without a uuid is dropped, so two entries give one result.
    server.container(QStringLiteral("/activities"),
                     Json{{"Activity",
                           Json::array({Json{{"uuid", "a1"}, {"title", "Scanning"}, {"progress", 40}},
                                        Json{{"title", "No id"}}})}});
    const QList<PlexActivity> activities = runTask(plexClient->administration().getActivities());
    ASSERT_EQ(activities.size(), 1);
    EXPECT_EQ(activities[0].uuid, "a1");
    // A poll that meets a server error gives an empty list, so a caller cannot tell it from a
    // server with nothing running.
    server.container(QStringLiteral("/activities"), Json::object(), 500);
    EXPECT_TRUE(runTask(plexClient->administration().getActivities()).isEmpty());

    // The server takes the request and never answers, which keeps the call open until it is
    // aborted.
    server.on("GET", QStringLiteral("/activities"), ScriptedResponse::hang());
    AbortController abort;
    auto poll = test::start(plexClient->administration().getActivities(&abort));
    // Two answered polls came before, so the third request is this one. Waiting for it ensures
    // that the abort meets a request already under way and not one still to be sent.
    ASSERT_TRUE(test::spinUntil([&] { return http.requestsTo(QStringLiteral("/activities")).size() == 3; }));
    abort.abort();
    ASSERT_TRUE(test::spinUntil([&] { return poll->done; }));
    try {
        poll->rethrow();
        FAIL() << "no error";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::cancelled);
    }

    server.on("DELETE", QStringLiteral("/library/metadata/5"), ScriptedResponse::withStatus(200));
    EXPECT_TRUE(runTask(plexClient->deleteMediaItem(MediaItem::create(MediaBackend::plex, "5", MediaKind::movie))));
    // No route is scripted for this activity, and the failed request is thrown to the caller,
    // unlike the failed activity poll.
    EXPECT_THROW(runTask(plexClient->administration().cancelActivity(QStringLiteral("a1"))), MediaServerHttpException);
}

} // namespace
} // namespace zorvan
