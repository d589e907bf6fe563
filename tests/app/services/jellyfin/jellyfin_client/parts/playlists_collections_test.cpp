/*
 * Runs the playlist and collection calls of a Jellyfin or Emby client against a scripted fake
 * server and checks both ends of them. A test registers canned replies, lets `runTask` drive the
 * client's coroutine to its result, then compares that result and the requests the server
 * recorded. Query names are compared as ordered lists, so moving a parameter in a request fails a
 * test just as dropping it does. Where a call has to stay silent, the proof is a count of recorded
 * requests, which is why the fixture is rebuilt for table rows. The last test drives its coroutine
 * by hand, because it has to move the clock while the request is pending.
 */
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/clock.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using Dialect = FakeJellyfinServer::Dialect;

// The defaults give an item of the client's own backend. Passing another backend makes one that
// the client has to refuse.
MediaItem collectionItem(const char *id, MediaKind kind = MediaKind::movie,
                         MediaBackend backend = MediaBackend::jellyfin)
{
    return MediaItem::create(backend, QString::fromLatin1(id), kind);
}

} // namespace

TEST(JellyfinPlaylists, PlaylistTypesPickTheServerMediaTypeOrAnEmptyPageWithoutARequest)
{
    // The type is matched without regard to case, so "AUDIO" is sent as "Audio". `smart` set to
    // false behaves like an unset one, while true gives an empty page with no request, as does the
    // unknown type "music". The Emby row sends its request but leaves MediaTypes out even for
    // "audio".
    const struct
    {
        const char *type;
        std::optional<bool> smart;
        Dialect dialect;
        bool requested;
        const char *mediaTypes; // null: not sent
    } cases[] = {
            {"", std::nullopt, Dialect::jellyfin, true, nullptr},
            {"AUDIO", std::nullopt, Dialect::jellyfin, true, "Audio"},
            {"video", false, Dialect::jellyfin, true, "Video"},
            {"audio", std::nullopt, Dialect::emby, true, nullptr},
            {"music", std::nullopt, Dialect::jellyfin, false, nullptr},
            {"video", true, Dialect::jellyfin, false, nullptr},
    };
    for (const auto &c : cases) {
        // A new fixture for each row starts with no recorded requests, so the counts below belong
        // to this row alone.
        JellyfinClientFixture f(c.dialect);
        f.server.onJson("GET", "/Items", R"({"Items":[],"TotalRecordCount":0})");
        const auto page = runTask(f.client->lists().fetchPlaylistsPage(nullptr, c.type, 20, 40, c.smart));
        EXPECT_TRUE(page.items.isEmpty()) << c.type;
        // The offset asked for comes back even when nothing was sent, so a caller that pages sees
        // 40 here and not 0.
        EXPECT_EQ(page.offset, 40) << c.type;
        const auto sent = f.server.requestsTo("GET", "/Items");
        ASSERT_EQ(sent.size(), c.requested ? 1 : 0) << c.type;
        // The checks that follow read `sent[0]`, which does not exist for the rows without a
        // request.
        if (!c.requested)
            continue;
        // Built in the order in which the client appends its parameters, with the optional
        // MediaTypes between Recursive and StartIndex.
        QStringList expected = {"userId", "IncludeItemTypes", "Recursive"};
        if (c.mediaTypes)
            expected << "MediaTypes";
        expected << QStringList{"StartIndex", "Limit", "Fields", "EnableImageTypes", "ImageTypeLimit"};
        EXPECT_EQ(namesOf(sent[0]), expected) << c.type;
        // A null QString equals an empty one, so this line cannot tell an absent MediaTypes from
        // an empty one. The comparison of names above does that.
        EXPECT_EQ(param(sent[0], "MediaTypes"), c.mediaTypes ? QString::fromLatin1(c.mediaTypes) : QString());
        EXPECT_EQ(param(sent[0], "StartIndex"), "40");
        EXPECT_EQ(param(sent[0], "Fields"), "Overview,DateCreated,DateLastSaved,DateModified,ChildCount,Tags");
    }
}

TEST(JellyfinPlaylists, ListEntriesFillNameMediaTypeAndThumbnail)
{
    JellyfinClientFixture f;
    // The three rows are a full entry, one with neither name nor Primary image, and one whose
    // ImageTags is a string where an object is expected. The malformed one must still count as a
    // row and merely lack a thumbnail, not fail the page.
    f.server.onJson("GET", "/Items", R"({"Items":[
        {"Id":"p 1","Name":"Road","MediaType":"Audio","ChildCount":7,"Overview":"o","ImageTags":{"Primary":"t/1"}},
        {"Id":"p2","ImageTags":{"Backdrop":"b"}},
        {"Id":"p3","ImageTags":"bad"}],"TotalRecordCount":3})");
    const auto page = runTask(f.client->lists().fetchPlaylistsPage(nullptr, "", 50, 0));
    ASSERT_EQ(page.items.size(), 3);
    EXPECT_EQ(page.totalCount, 3);
    const MediaPlaylist &first = page.items[0];
    EXPECT_EQ(first.name, "Road");
    EXPECT_EQ(first.mediaType, "audio");
    EXPECT_EQ(first.childCount, 7);
    EXPECT_EQ(first.overview, "o");
    EXPECT_EQ(first.backend, MediaBackend::jellyfin);
    EXPECT_EQ(first.serverId, "srv-1");
    EXPECT_EQ(first.serverName, "Den");
    EXPECT_FALSE(first.smart);
    ASSERT_TRUE(first.thumb);
    // Both the id and the tag are percent-encoded: "p 1" becomes `p%201` in the path and "t/1"
    // becomes `t%2F1` in the query. Only the start is compared, since further parameters follow,
    // among them the key checked next.
    EXPECT_TRUE(first.thumb->startsWith(f.server.baseUrl() + "/Items/p%201/Images/Primary?tag=t%2F1"))
            << first.thumb->toStdString();
    EXPECT_TRUE(first.thumb->contains("api_key=tok-1"));
    // No name, no media type, no Primary tag.
    EXPECT_EQ(page.items[1].name, "Playlist");
    EXPECT_EQ(page.items[1].mediaType, "video");
    EXPECT_FALSE(page.items[1].thumb);
    EXPECT_FALSE(page.items[2].thumb);
}

TEST(JellyfinPlaylists, EntriesCarryTheirEntryIdForRemovingAndMoving)
{
    JellyfinClientFixture f;
    // The entry id "e1" differs from the item id "a", so a request that used the wrong one would
    // show. The second row has no entry id at all.
    f.server.onJson("GET", "/Playlists/pl/Items",
                    R"({"Items":[{"Id":"a","Type":"Movie","PlaylistItemId":"e1"},{"Id":"b","Type":"Movie"}],
                        "TotalRecordCount":2})");
    f.server.onStatus("DELETE", "/Playlists/pl/Items", 204);
    f.server.onStatus("POST", "/Playlists/pl/Items/e1/Move/3", 204);
    const auto page = runTask(f.client->lists().fetchPlaylistPage("pl", 10, 0));
    ASSERT_EQ(page.items.size(), 2);
    const auto listed = f.server.requestsTo("GET", "/Playlists/pl/Items");
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(param(listed[0], "Fields"), "RecursiveItemCount,ChildCount,OriginalTitle,SortName,Overview,ProviderIds");

    EXPECT_TRUE(runTask(f.client->lists().removeFromPlaylist(page.items[0], "pl")));
    // The second argument is the item that moves: its entry id "e1" and the index 3 form the path.
    // The first argument, "b", has no entry id, and that does not stop the move.
    EXPECT_TRUE(runTask(f.client->lists().movePlaylistItem(page.items[1], page.items[0], 3, "pl")));
    // Without an entry id, and for an item of another backend, nothing is sent.
    EXPECT_FALSE(runTask(f.client->lists().removeFromPlaylist(page.items[1], "pl")));
    EXPECT_FALSE(runTask(f.client->lists().movePlaylistItem(std::nullopt, page.items[1], 0, "pl")));
    EXPECT_FALSE(runTask(
            f.client->lists().removeFromPlaylist(collectionItem("x", MediaKind::movie, MediaBackend::plex), "pl")));

    const auto removed = f.server.requestsTo("DELETE", "/Playlists/pl/Items");
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(JellyfinClientFixture::query(removed[0]), "entryIds=e1");
    EXPECT_EQ(f.server.requestsTo("POST", "/Playlists/pl/Items/e1/Move/3").size(), 1);
    // One GET, one DELETE and one POST make three, which proves that the three refused calls above
    // reached no route at all.
    EXPECT_EQ(f.sent().size(), 3);
}

TEST(JellyfinPlaylists, CreatePostsTheMediaTypeOfTheFirstItemAndReadsTheNewPlaylist)
{
    // The first item decides the media type: an album gives Audio even with a movie behind it, and
    // swapping the two gives Video. The ids keep the caller's order. With no items the type falls
    // back to Video and Ids is still sent, but empty.
    const struct
    {
        const char *name;
        QList<MediaItem> items;
        const char *ids;
        const char *mediaType;
    } cases[] = {
            {"none", {}, "", "Video"},
            {"album", {collectionItem("a", MediaKind::album), collectionItem("m")}, "a,m", "Audio"},
            {"movie", {collectionItem("m"), collectionItem("a", MediaKind::album)}, "m,a", "Video"},
    };
    for (const auto &c : cases) {
        JellyfinClientFixture f;
        f.server.onJson("POST", "/Playlists", R"({"Id":"new"})");
        // The POST reply carries nothing but an id, so the details come from this second read.
        // ChildCount (2) and RecursiveItemCount (9) differ to show which of them is used.
        // RunTimeTicks counts units of 100 ns: 600000000 / 10000 = 60000 ms.
        f.server.onJson("GET", "/Items/new",
                        R"({"Id":"new","Type":"Playlist","Name":"Mix","ChildCount":2,"RecursiveItemCount":9,
                            "RunTimeTicks":600000000})");
        const auto playlist = runTask(f.client->lists().createPlaylist(c.items, "Mix"));
        const auto posted = f.server.requestsTo("POST", "/Playlists");
        ASSERT_EQ(posted.size(), 1) << c.name;
        EXPECT_EQ(JellyfinClientFixture::query(posted[0]),
                  QStringLiteral("Name=Mix&Ids=%1&UserId=user-1&MediaType=%2").arg(c.ids, c.mediaType))
                << c.name;
        // The parameters travel in the query string alone.
        EXPECT_TRUE(posted[0].body.isEmpty());
        ASSERT_TRUE(playlist) << c.name;
        EXPECT_EQ(playlist->id, "new");
        EXPECT_EQ(playlist->name, "Mix");
        EXPECT_EQ(playlist->childCount, 2);
        EXPECT_EQ(playlist->durationMs, 60000);
        // This holds for the album row too, whose POST said Audio: the type is taken from the item
        // read back, which names no MediaType here, and so falls to "video".
        EXPECT_EQ(playlist->mediaType, "video");
    }
    JellyfinClientFixture f;
    // An empty id in an otherwise successful reply counts as no playlist, so the caller gets an
    // empty result.
    f.server.onJson("POST", "/Playlists", R"({"Id":""})");
    EXPECT_FALSE(runTask(f.client->lists().createPlaylist({collectionItem("m")}, "Mix")));
}

TEST(JellyfinPlaylists, AddAndDeleteSendTheirRequestsAndFailuresReachTheCaller)
{
    JellyfinClientFixture f;
    f.server.onStatus("POST", "/Playlists/pl/Items", 204);
    f.server.onStatus("DELETE", "/Items/pl", 500);
    // Adding nothing is a success without a request. The check on the next line must run before
    // the second add, which does send one.
    EXPECT_TRUE(runTask(f.client->lists().addToPlaylist({}, "pl")));
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_TRUE(runTask(f.client->lists().addToPlaylist({collectionItem("a"), collectionItem("b")}, "pl")));
    EXPECT_EQ(JellyfinClientFixture::query(f.server.requestsTo("POST", "/Playlists/pl/Items").value(0)),
              "Ids=a,b&UserId=user-1");
    MediaPlaylist playlist;
    playlist.id = "pl";
    // A playlist is deleted through the general "/Items/<id>" route. The 500 registered for it
    // reaches the caller as an exception, not as a false result.
    EXPECT_THROW(runTask(f.client->lists().deletePlaylist(playlist)), MediaServerHttpException);
}

TEST(JellyfinCollections, TheBoxSetsViewIsLookedUpOnceFoundAndAgainWhileMissing)
{
    for (const auto dialect : {Dialect::jellyfin, Dialect::emby}) {
        JellyfinClientFixture f(dialect);
        // Jellyfin lists the user's views under "/UserViews", Emby under the user.
        const QString views =
                dialect == Dialect::emby ? QStringLiteral("/Users/user-1/Views") : QStringLiteral("/UserViews");
        // None of these views is a box set view, so there is no parent to list collections under.
        f.server.onJson("GET", views, R"({"Items":[{"Id":"m","CollectionType":"movies"}]})");
        f.server.onJson("GET", "/Items", R"({"Items":[{"Id":"c1","Type":"BoxSet","Name":"Set"}],
                                           "TotalRecordCount":1})");
        for (int i = 0; i < 2; ++i) {
            const auto page = runTask(f.client->lists().fetchCollectionsPage("lib", nullptr, 10, 5));
            EXPECT_TRUE(page.items.isEmpty());
            EXPECT_EQ(page.totalCount, 0);
            EXPECT_EQ(page.offset, 5);
        }
        // Two fetches made two lookups: a failed search is not remembered, so a view added on the
        // server later is found without a new client. Nothing was asked of "/Items", although that
        // route would have answered with a collection.
        EXPECT_EQ(f.server.requestsTo("GET", views).size(), 2);
        EXPECT_TRUE(f.server.requestsTo("GET", "/Items").isEmpty());

        // This reply takes the place of the earlier one for the same client. The first entry has
        // the right type but an empty id and must be passed over. The second is found although its
        // type is written "BoxSets".
        f.server.onJson("GET", views,
                        R"({"Items":[{"Id":"","CollectionType":"boxsets"},{"Id":"bs","CollectionType":"BoxSets"}]})");
        for (int i = 0; i < 2; ++i) {
            const auto page = runTask(f.client->lists().fetchCollectionsPage("lib", nullptr, 10, 0));
            ASSERT_EQ(page.items.size(), 1);
            EXPECT_EQ(page.items[0].id(), "c1");
        }
        // Two lookups from the loop before plus one now: the first fetch finds "bs", and the
        // second uses the remembered id.
        EXPECT_EQ(f.server.requestsTo("GET", views).size(), 3);
        const auto listed = f.server.requestsTo("GET", "/Items");
        ASSERT_EQ(listed.size(), 2);
        // The second listing asks under the remembered view, not an emptied one.
        EXPECT_EQ(param(listed[0], "ParentId"), "bs");
        EXPECT_EQ(param(listed[1], "ParentId"), "bs");
        EXPECT_EQ(namesOf(listed[0]),
                  QStringList({"userId", "ParentId", "IncludeItemTypes", "Recursive", "StartIndex", "Limit", "SortBy",
                               "SortOrder", "Fields", "EnableImageTypes", "ImageTypeLimit"}));
        // ProductionYear is requested from Emby and must be absent for Jellyfin, so the two
        // booleans have to agree in both directions.
        EXPECT_EQ(param(listed[0], "Fields").contains("ProductionYear"), dialect == Dialect::emby);
    }
}

TEST(JellyfinCollections, EditsSendTheirIdsAndCreateReturnsTheNewId)
{
    JellyfinClientFixture f;
    f.server.onJson("POST", "/Collections", R"({"Id":"c9"})");
    f.server.onStatus("POST", "/Collections/c9/Items", 204);
    f.server.onStatus("DELETE", "/Collections/c9/Items", 204);
    f.server.onStatus("DELETE", "/Items/c9", 204);
    f.server.onJson("GET", "/Items", R"({"Items":[{"Id":"a","Type":"Movie"}],"TotalRecordCount":1})");

    EXPECT_EQ(runTask(f.client->lists().createCollection(MediaKind::movie, {collectionItem("a"), collectionItem("b")},
                                                         "lib", "Set")),
              "c9");
    // With no items and an empty library id, Ids and ParentId are left out altogether, as the
    // query "Name=Empty" shows further down. This differs from creating a playlist, which sends an
    // empty Ids.
    EXPECT_EQ(runTask(f.client->lists().createCollection(MediaKind::movie, {}, "", "Empty")), "c9");
    // An empty add reports success but sends nothing, so it has no place in the recorded list
    // below.
    EXPECT_TRUE(runTask(f.client->lists().addToCollection("c9", {})));
    EXPECT_TRUE(runTask(f.client->lists().addToCollection("c9", {collectionItem("a"), collectionItem("b")})));
    EXPECT_TRUE(runTask(f.client->lists().removeFromCollection("c9", collectionItem("a"))));
    EXPECT_TRUE(runTask(f.client->lists().deleteCollection(collectionItem("c9"))));
    const auto page = runTask(f.client->lists().fetchCollectionPage("c9", "lib", "Movies", 25, 0));
    EXPECT_EQ(page.items.size(), 1);

    const auto sent = f.sent();
    // The indexes follow the order of the calls: two creates, one add, one remove, one delete and
    // one listing. A call inserted above shifts those behind it.
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(JellyfinClientFixture::query(sent[0]), "Name=Set&Ids=a,b&ParentId=lib");
    EXPECT_EQ(JellyfinClientFixture::query(sent[1]), "Name=Empty");
    EXPECT_EQ(sent[2].path, "/Collections/c9/Items");
    EXPECT_EQ(JellyfinClientFixture::query(sent[2]), "Ids=a,b");
    EXPECT_EQ(sent[3].method, "DELETE");
    EXPECT_EQ(JellyfinClientFixture::query(sent[3]), "Ids=a");
    EXPECT_EQ(sent[4].path, "/Items/c9");
    // The contents are listed under the collection's own id. The library id "lib" passed to the
    // call is not the parent.
    EXPECT_EQ(param(sent[5], "ParentId"), "c9");
    EXPECT_EQ(param(sent[5], "Limit"), "25");

    // An array where an object is expected yields no id, and the caller gets an empty result
    // instead of an exception.
    f.server.onJson("POST", "/Collections", R"([])");
    EXPECT_FALSE(runTask(f.client->lists().createCollection(MediaKind::movie, {}, "", "Set")));
}

TEST(JellyfinCollections, DeletePermissionReadsCanDelete)
{
    // Three outcomes are kept apart: an item the server does not return cannot be deleted (false),
    // an item without CanDelete leaves the answer open (nullopt), and otherwise the flag is passed
    // on as it is.
    const struct
    {
        const char *body;
        std::optional<bool> expected;
    } cases[] = {
            {R"({"Items":[]})", false},
            {R"({"Items":[{"Id":"i"}]})", std::nullopt},
            {R"({"Items":[{"Id":"i","CanDelete":true}]})", true},
            {R"({"Items":[{"Id":"i","CanDelete":false}]})", false},
    };
    for (const auto &c : cases) {
        JellyfinClientFixture f;
        f.server.onJson("GET", "/Items", c.body);
        EXPECT_EQ(runTask(f.client->metadataEditor().fetchDeletePermission(collectionItem("i"))), c.expected) << c.body;
        // `value(0)` gives a default request if none was recorded, so a call that sent nothing
        // fails this comparison instead of reading past the end.
        EXPECT_EQ(JellyfinClientFixture::query(f.server.requestsTo("GET", "/Items").value(0)),
                  "ids=i&userId=user-1&Fields=CanDelete&EnableImages=false&EnableUserData=false&"
                  "EnableTotalRecordCount=false");
    }
}

TEST(JellyfinCollections, ASilentServerEndsTheDeletePermissionProbeAfterThreeSeconds)
{
    // Declared before the fixture and therefore destroyed after it, so the client is built, used
    // and torn down while the manual clock exists.
    ManualClock clock;
    ScopedClock scoped{clock};
    JellyfinClientFixture f;
    f.server.server().on("GET", "/Items", ScriptedResponse::hang());
    std::exception_ptr failure;
    bool done = false;
    // The coroutine reaches its captures through the lambda object, so `run` has to stay alive
    // until the coroutine ends. A lambda called without being stored would be gone at the first
    // suspension.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await f.client->metadataEditor().fetchDeletePermission(collectionItem("i"));
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto task = run();
    // The clock may move only once the request has reached the server. Advanced sooner, the three
    // seconds could pass before the wait had begun, and nothing would end it.
    ASSERT_TRUE(spinUntil([&] { return !f.server.requestsTo("GET", "/Items").isEmpty(); }));
    clock.advance(3000);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // Rethrowing a null exception_ptr is undefined, so the test has to stop here if the probe
    // returned normally.
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const MediaServerHttpException &e) {
        // The probe's own bound and the request's time-out both end at 3 s;
        // whichever is heard first, the probe ends as a timed-out request.
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("timed out"))) << e.message().toStdString();
    } catch (...) {
        ADD_FAILURE() << describeError(std::current_exception()).text.toStdString();
    }
}
