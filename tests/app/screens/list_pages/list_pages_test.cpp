/*
 * Drives the collection, playlist, hub and person pages against a fake server and a fake page
 * environment, with no real time passing and no window. A page test usually fills the server's
 * children under an id, builds the page state on the shared environment, mounts it, and calls
 * settle() so that its coroutines can run before anything is checked. What the page did is then
 * read from the logs: the server's requests, and the environment's errors, successes,
 * confirmations, playbacks and pops. Work that a page leaves for the next frame runs only at
 * env.runFrames(), so the order of settle() and runFrames() matters. The remaining tests call
 * layout and text helpers directly with tables of cases.
 */
#include "app/exceptions/media_server_exceptions.h"
#include "app/screens/lists/actor_media_screen.h"
#include "app/screens/lists/collection_detail_screen.h"
#include "app/screens/lists/hub_detail_screen.h"
#include "app/screens/playlist/playlist_detail_screen.h"
#include "app/screens/playlist/playlist_item_card.h"
#include "tests/app/screens/list_pages/list_pages_fixture.h"

#include <QSignalSpy>

namespace zorvan {
namespace {

using test::qs;

// Used as a server's beforeCall hook to keep each request pending for a while. The wait follows
// the manual clock, so a test lets one held request finish by settling for the same number of
// milliseconds.
QCoro::Task<void> holdFor(qint64 ms)
{
    co_await sleepFor(ms);
}

class ListPagesTest : public ::testing::Test
{
protected:
    // The environment and the test share the returned server, so its children, answers and
    // failures can still be changed after a page has been mounted. The id has to equal the
    // serverId of the item, playlist or hub under test, or the page will not find this server.
    std::shared_ptr<test::PageServer> addServer(const char *id, MediaBackend backend = MediaBackend::plex)
    {
        auto server = std::make_shared<test::PageServer>(qs(id), backend);
        env.lookup.servers.push_back(server);
        return server;
    }
    void settle(qint64 ms = 0) { test::settle(clock, ms); }

    // Declaration order matters: scoped holds on to clock, so clock must be built before it and
    // destroyed after it. The environment comes last and is therefore destroyed first, while the
    // manual clock is still in force.
    ManualClock clock;
    ScopedClock scoped{clock};
    test::FakePageEnvironment env;
};

// ---- the frame ----

TEST(FocusableDetailFrame, AnnouncesTilePositionsAndLinksOnlyTheFirstRowUp)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    struct Case
    {
        int index, count, columns;
        bool grid;
        const char *label;
    };
    // Rows and columns are announced from 1. Index 6 in 3 columns is row 6 / 3 + 1 = 3, column 6 %
    // 3 + 1 = 1, and 7 tiles fill 3 rows. A list announces no column. The last case passes 0
    // columns, which must count as one column and not divide by zero.
    const Case cases[] = {
            {6, 7, 3, true, "Row 3 of 3, column 1 of 3"},
            {4, 7, 3, true, "Row 2 of 3, column 2 of 3"},
            {6, 7, 1, false, "Row 7 of 7"},
            {0, 1, 0, true, "Row 1 of 1, column 1 of 1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FocusableDetailScreenMixin::semanticPosition(texts, c.index, c.count, c.columns, c.grid),
                  qs(c.label));
    // With 3 columns, index 2 is the last tile of the first row and index 3 opens the second, so
    // these two calls pin the boundary.
    EXPECT_TRUE(FocusableDetailScreenMixin::tileLinksUp(2, 3));
    EXPECT_FALSE(FocusableDetailScreenMixin::tileLinksUp(3, 3));
    EXPECT_TRUE(FocusableDetailScreenMixin::tileLinksUp(0, 1)); // list mode: only the first tile
    EXPECT_FALSE(FocusableDetailScreenMixin::tileLinksUp(1, 1));
    EXPECT_FALSE(FocusableDetailScreenMixin::tileLinksUp(0, 3, 7)); // a later grid on the page
}

// ---- collection ----

MediaItem collectionItem()
{
    // The id is the key under which tests put the members into the server's children, and the
    // serverId matches addServer("s1").
    return MediaItem::create(MediaBackend::plex, qs("c1"), MediaKind::collection,
                             {.title = qs("Heist Films"), .libraryId = qs("1"), .serverId = qs("s1")});
}

// cardAt() both looks up a card and triggers loading: asking for a cell that is not loaded returns
// null and requests the page holding it. The cell count is the full 450 from the first page on, so
// the grid has its final size before most cards exist.
TEST_F(ListPagesTest, CollectionLoadsItsPagesOnDemandAndNoRangeTwice)
{
    auto server = addServer("s1");
    server->children.insert(qs("c1"), test::numberedItems(450));
    CollectionDetailScreenState page(env, collectionItem());
    page.mount();
    settle();
    EXPECT_EQ(server->requests, QStringList{qs("collection 0 200")});
    EXPECT_EQ(page.cellCount(), 450);
    EXPECT_NE(page.cardAt(10), nullptr);
    EXPECT_EQ(page.cardAt(250), nullptr); // a skeleton: its page loads
    settle();
    // Cell 420 lies in the third page, which nothing has asked for yet. The call returns null and
    // starts the request for the range at 400, cut to the 50 members that remain.
    EXPECT_EQ(page.cardAt(420), nullptr);
    settle();
    // Both cells are in ranges already loaded, so these calls must add no request. Their results
    // are ignored because only the request log below matters.
    page.cardAt(260);
    page.cardAt(449);
    settle();
    EXPECT_EQ(server->requests,
              (QStringList{qs("collection 0 200"), qs("collection 200 200"), qs("collection 400 50")}));
    EXPECT_NE(page.cardAt(449), nullptr);
    // Back on a tile goes to the app bar first; the next Back closes.
    QSignalSpy appBar(&page, &BaseMediaListDetailScreen::appBarFocusRequested);
    page.tileBack();
    EXPECT_EQ(appBar.count(), 1);
    EXPECT_TRUE(page.isAppBarFocused());
    page.backRequested(); // the same press reaching the page only clears the suppression
    EXPECT_TRUE(env.pops.isEmpty());
    page.appBarBack();
    EXPECT_EQ(env.pops.size(), 1);
    page.unmount();
}

// A delete has three outcomes here: refused by the server, accepted, and declined by the user.
// Only the accepted one closes the page, with true as its result, and reports that the collections
// changed.
TEST_F(ListPagesTest, CollectionDeleteAnsweredFalseStaysTrueClosesWithTrue)
{
    auto server = addServer("s1");
    server->children.insert(qs("c1"), test::numberedItems(3));
    CollectionDetailScreenState page(env, collectionItem());
    page.mount();
    settle();
    server->deleteAnswer = false;
    page.runAction(qs("delete"));
    settle();
    EXPECT_EQ(env.confirmations, QStringList{qs("Delete Collection | Delete \"Heist Films\"? This can't be undone.")});
    EXPECT_EQ(env.errors, QStringList{qs("Failed to delete collection")});
    EXPECT_TRUE(env.pops.isEmpty());

    server->deleteAnswer = true;
    page.runAction(qs("delete"));
    settle();
    EXPECT_EQ(env.successes, QStringList{qs("Collection deleted")});
    ASSERT_EQ(env.pops.size(), 1);
    EXPECT_EQ(env.pops.first(), QVariant(true));
    EXPECT_EQ(env.collectionsChanged, 1);

    // Without a queued answer the fake confirms, as in the two deletes above. Here the user
    // declines, so the count of delete requests must stay at 2.
    env.confirmAnswers = {false};
    page.runAction(qs("delete"));
    settle();
    EXPECT_EQ(server->requests.count(qs("delete collection")), 2);
    page.unmount();
}

// No children are registered for "c1", so the load succeeds with zero members. Download stays on
// offer but ends in an error message instead of queuing nothing silently, while the play actions
// are left out.
TEST_F(ListPagesTest, EmptyCollectionOffersNoPlayAndItsDownloadSaysItIsEmpty)
{
    addServer("s1");
    CollectionDetailScreenState page(env, collectionItem());
    page.mount();
    settle();
    EXPECT_EQ(page.stateRow(), ListPageRowModel::RowState::Empty);
    EXPECT_EQ(page.emptyMessage(), qs("Collection is empty"));
    QStringList ids;
    for (const DetailAppBarAction &action : page.appBarActions())
        ids << action.id;
    EXPECT_EQ(ids, (QStringList{qs("download"), qs("delete")}));
    page.runAction(qs("download"));
    settle();
    EXPECT_EQ(env.errors, QStringList{qs("Collection is empty")});
    page.unmount();
}

TEST_F(ListPagesTest, MusicCollectionsUseSquareCardsUntilAMovieIsLoaded)
{
    auto server = addServer("s1");
    QList<MediaItem> members = test::numberedItems(3, qs("s1"), MediaKind::album);
    server->children.insert(qs("c1"), members);
    CollectionDetailScreenState page(env, collectionItem());
    page.mount();
    settle();
    EXPECT_EQ(page.cardShape(), CardShape::square);
    // QList is copied on write, so appending here leaves the list held by the server unchanged. It
    // has to be inserted again, and the page refreshed, before the mixed membership can be seen.
    // One member of another kind is enough to drop the square shape.
    members << test::numberedItems(1).first();
    server->children.insert(qs("c1"), members);
    page.refresh();
    settle();
    EXPECT_EQ(page.cardShape(), std::nullopt);
    page.unmount();
}

// The page is never mounted: the key and the actions have to be right from the item alone, before
// any loading.
TEST_F(ListPagesTest, WithoutAServerTheSyncKeyIsEmptyAndNoDownloadIsOffered)
{
    MediaItem orphan = MediaItem::create(MediaBackend::plex, qs("c9"), MediaKind::collection, {.title = qs("X")});
    CollectionDetailScreenState page(env, orphan);
    EXPECT_EQ(page.syncRuleKey(), QString());
    for (const DetailAppBarAction &action : page.appBarActions())
        EXPECT_NE(action.id, qs("download"));
}

// ---- playlist ----

MediaPlaylist playlist(bool smart = false, const char *type = "video")
{
    return MediaPlaylist{
            .id = qs("pl"), .name = qs("Road Trip"), .smart = smart, .mediaType = qs(type), .serverId = qs("s1")};
}

// Entry i has media id i but playlist item id 1000 + i, so a test can tell which of the two a page
// used. The playlist item id is set on a copy of the Plex value, which is then wrapped in a new
// MediaItem.
QList<MediaItem> playlistEntries(int count)
{
    QList<MediaItem> entries;
    for (int i = 0; i < count; ++i) {
        MediaItem entry = MediaItem::create(MediaBackend::plex, QString::number(i), MediaKind::movie,
                                            {.title = QStringLiteral("Entry %1").arg(i), .serverId = qs("s1")});
        PlexMediaItem plex = *entry.asPlex();
        plex.playlistItemId = 1000 + i;
        entries << MediaItem(std::move(plex));
    }
    return entries;
}

QStringList idsOf(const QList<MediaItem> &items)
{
    QStringList ids;
    for (const MediaItem &item : items)
        ids << item.id();
    return ids;
}

AppKeyEvent keyDown(int key)
{
    return AppKeyEvent{.kind = KeyEventKind::down, .logicalKey = key};
}
AppKeyEvent keyUp(int key)
{
    return AppKeyEvent{.kind = KeyEventKind::up, .logicalKey = key};
}

// Editing needs the whole list, since a move is expressed through neighbours and final positions.
// Until the last page is in, canMutatePlaylist() is false and the rows show no drag handle.
TEST_F(ListPagesTest, PlaylistLoadsEveryPageAndOnlyThenCanBeEdited)
{
    auto server = addServer("s1");
    server->children.insert(qs("pl"), playlistEntries(450));
    // Every request is held for 100 ms, so each settle(100) below lets exactly one page arrive and
    // the partly loaded states can be checked.
    server->beforeCall = [](QString) { return holdFor(100); };
    PlaylistDetailScreenState page(env, playlist());
    page.mount();
    settle(100);
    EXPECT_EQ(page.items().size(), 200);
    EXPECT_FALSE(page.canMutatePlaylist());
    settle(100);
    EXPECT_EQ(page.items().size(), 400);
    EXPECT_FALSE(page.canMutatePlaylist());
    EXPECT_FALSE(page.rowCard(0)->dragHandleShown());
    settle(100);
    EXPECT_EQ(page.items().size(), 450);
    EXPECT_TRUE(page.canMutatePlaylist());
    EXPECT_TRUE(page.rowCard(0)->dragHandleShown());
    // The last request still asks for a full 200 although 50 entries remain, unlike the collection
    // page, which trims its last range.
    EXPECT_EQ(server->requests, (QStringList{qs("playlist 0 200"), qs("playlist 200 200"), qs("playlist 400 200")}));
    page.unmount();
}

// A move is shown at once and then sent. If the server answers false, the page puts back the order
// it had before; if the call throws, it can't know what the server holds and loads the playlist
// again.
TEST_F(ListPagesTest, PlaylistDragSendsTheMoveARefusalRestoresAnErrorReloads)
{
    auto server = addServer("s1");
    server->children.insert(qs("pl"), playlistEntries(5));
    PlaylistDetailScreenState page(env, playlist());
    page.mount();
    settle();
    ASSERT_TRUE(page.canMutatePlaylist());
    // The row key is built from the playlist item id, 1002 for the third entry, not from the media
    // id 2.
    EXPECT_EQ(page.rows()->data(page.rows()->index(2, 0), PlaylistRowModel::rowKeyRole).toString(), qs("p:1002"));

    // The log names the moved item, its new predecessor and its new index. Row 2 goes to the top,
    // so there is no predecessor.
    page.onReorder(2, 0);
    settle();
    EXPECT_EQ(server->requests.last(), qs("move 2 after none to 0"));
    EXPECT_EQ(idsOf(page.items()), (QStringList{qs("2"), qs("0"), qs("1"), qs("3"), qs("4")}));
    EXPECT_TRUE(env.errors.isEmpty());

    server->moveAnswer = false;
    const int before = int(server->requests.size());
    // The target index counts the list without the moved row. From 2,0,1,3,4, taking out "2" and
    // inserting it at 3 gives 0,1,3,2,4, so its predecessor is "3". After the refusal the order
    // and the focus return to where the drag began.
    page.onReorder(0, 3);
    settle();
    EXPECT_EQ(server->requests.mid(before), QStringList{qs("move 2 after 3 to 3")});
    EXPECT_EQ(idsOf(page.items()), (QStringList{qs("2"), qs("0"), qs("1"), qs("3"), qs("4")}));
    EXPECT_EQ(env.errors, QStringList{qs("Failed to reorder playlist item")});
    EXPECT_EQ(page.focusedRow(), 0);

    // The fake server never applies moves to its children, so a reload brings back 0,1,2,3,4. A
    // mere rollback would have left 2,0,1,3,4, which is how the checks below tell the two apart.
    server->failures.insert(
            qs("movePlaylistItem"),
            std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::unknown, qs("HTTP 500"), 500)));
    page.onReorder(1, 2);
    settle();
    EXPECT_EQ(server->requests.last(), qs("playlist 0 200"));
    EXPECT_EQ(idsOf(page.items()), (QStringList{qs("0"), qs("1"), qs("2"), qs("3"), qs("4")}));
    EXPECT_EQ(env.errors.size(), 2);
    EXPECT_EQ(env.errors.last(), qs("Failed to reorder playlist item"));
    EXPECT_FALSE(page.mutationInFlight());
    page.unmount();
}

// Carrying a row with the arrows changes only the local order; the one request is sent when the
// row is dropped. After the drop, focus stays with the moved row and returns from the handle to
// the row itself.
TEST_F(ListPagesTest, PlaylistMoveModeByKeysCommitsAndBackRestoresTheOrder)
{
    auto server = addServer("s1");
    server->children.insert(qs("pl"), playlistEntries(4));
    PlaylistDetailScreenState page(env, playlist());
    page.mount();
    settle();
    env.runFrames();

    // Left to the handle, Select picks the row up, Down carries it, Select drops it.
    EXPECT_EQ(page.handleListKeyEvent(keyDown(Qt::Key_Left)), KeyResult::handled);
    EXPECT_EQ(page.focusedColumn(), 1);
    EXPECT_EQ(page.rowCard(0)->focusedColumnValue(), 1);
    page.handleListKeyEvent(keyDown(Qt::Key_Return));
    ASSERT_EQ(page.movingRow(), 0);
    EXPECT_EQ(page.rowCard(0)->handleIcon(), 0xE8D5);
    EXPECT_EQ(page.handleListKeyEvent(keyDown(Qt::Key_Up)), KeyResult::ignored); // the top row stays
    page.handleListKeyEvent(keyDown(Qt::Key_Down));
    page.handleListKeyEvent(keyDown(Qt::Key_Return));
    settle();
    EXPECT_EQ(server->requests.last(), qs("move 0 after 1 to 1"));
    EXPECT_EQ(page.focusedRow(), 1);
    EXPECT_EQ(page.focusedColumn(), 0);

    // Back in move mode puts the order back, the row at its origin; the page stays.
    const QStringList order = idsOf(page.items());
    // The order is now 1,0,2,3. These keys pick up row 1 and carry it down twice, giving 1,2,3,0.
    // Cancelling must undo both steps and send the focus back to row 1.
    page.handleListKeyEvent(keyDown(Qt::Key_Left));
    page.handleListKeyEvent(keyDown(Qt::Key_Return));
    page.handleListKeyEvent(keyDown(Qt::Key_Down));
    page.handleListKeyEvent(keyDown(Qt::Key_Down));
    EXPECT_NE(idsOf(page.items()), order);
    page.handleListKeyEvent(keyDown(Qt::Key_Escape));
    page.handleListKeyEvent(keyUp(Qt::Key_Escape));
    EXPECT_EQ(idsOf(page.items()), order);
    EXPECT_FALSE(page.movingRow().has_value());
    EXPECT_EQ(page.focusedRow(), 1);
    page.backRequested(); // the same press reaching the page
    EXPECT_TRUE(env.pops.isEmpty());
    page.unmount();
}

TEST_F(ListPagesTest, PlaylistRemovalMovesTheFocusAndARefusalBringsTheRowBack)
{
    auto server = addServer("s1");
    server->children.insert(qs("pl"), playlistEntries(3));
    PlaylistDetailScreenState page(env, playlist());
    page.mount();
    settle();
    // Two steps down reach the last row, and Right moves from the row to its remove control. As
    // the last row disappears, the focus must fall back to row 1, the new last one.
    page.handleListKeyEvent(keyDown(Qt::Key_Down));
    page.handleListKeyEvent(keyDown(Qt::Key_Down));
    page.handleListKeyEvent(keyDown(Qt::Key_Right));
    page.handleListKeyEvent(keyDown(Qt::Key_Return));
    settle();
    EXPECT_EQ(server->requests.last(), qs("remove 2"));
    EXPECT_EQ(page.items().size(), 2);
    EXPECT_EQ(page.focusedRow(), 1);
    EXPECT_EQ(env.successes, QStringList{qs("Removed from playlist")});
    EXPECT_TRUE(page.canMutatePlaylist()); // still fully loaded

    // The removal is refused, so the row returns to its old place and takes the focus, which was
    // on row 1 before the call.
    server->removeAnswer = false;
    page.removeItem(0);
    settle();
    EXPECT_EQ(idsOf(page.items()), (QStringList{qs("0"), qs("1")}));
    EXPECT_EQ(page.focusedRow(), 0);
    EXPECT_EQ(env.errors, QStringList{qs("Failed to remove from playlist")});
    page.unmount();
}

// A smart playlist can be played and downloaded, but neither edited nor deleted. Starting from an
// entry also depends on the type: audio hands over the entries already loaded, while video is
// started by position.
TEST_F(ListPagesTest, SmartAndAudioPlaylistsAndTheirActions)
{
    auto server = addServer("s1");
    server->children.insert(qs("pl"), playlistEntries(4));
    PlaylistDetailScreenState smart(env, playlist(true));
    smart.mount();
    settle();
    QStringList ids;
    for (const DetailAppBarAction &action : smart.appBarActions())
        ids << action.id;
    EXPECT_EQ(ids, (QStringList{qs("play"), qs("shuffle"), qs("download")}));
    EXPECT_EQ(smart.smartLabel(), qs("Smart Playlist"));
    EXPECT_FALSE(smart.canMutatePlaylist());
    smart.unmount();

    PlaylistDetailScreenState audio(env, playlist(false, "audio"));
    audio.mount();
    settle();
    audio.playFromItem(3);
    EXPECT_EQ(env.playbacks.last(), qs("audio from 3 preloaded"));
    // The audio page is still mounted and both pages write to the same environment, so the checks
    // from here on read the last log entry.
    PlaylistDetailScreenState video(env, playlist());
    video.mount();
    settle();
    video.playFromItem(3);
    settle();
    EXPECT_EQ(env.playbacks.last(), qs("play from 3"));
    video.runAction(qs("delete"));
    settle();
    EXPECT_EQ(env.confirmations.last(), qs("Delete Playlist? | Are you sure you want to delete \"Road Trip\"?"));
    EXPECT_EQ(env.successes.last(), qs("Playlist deleted"));
    EXPECT_EQ(env.pops.last(), QVariant(true));
    audio.unmount();
    video.unmount();
}

TEST(PlaylistRows, AFocusedRowOffScreenScrollsAQuarterViewportBelowTheTop)
{
    struct Case
    {
        const char *name;
        int row;
        double offset;
        double expected;
    };
    // A 456 px viewport (four rows) over 20 rows: the largest offset is 1824.
    const Case cases[] = {
            {"a row on screen stays", 2, 0, -1},
            {"the last whole row on screen stays", 3, 0, -1},
            {"a row below the viewport", 4, 0, 456 - 114},
            {"a row above the offset", 1, 300, 0},
            {"a row near the end is limited to the largest offset", 19, 0, 1824},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(playlistRowScrollTarget(c.row, c.offset, 456, 1824), c.expected) << c.name;
}

TEST(PlaylistItemCard, SubtitlesAndIconsByKind)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    auto plex = [](MediaKind kind, MediaItem::Changes fields) {
        return MediaItem::create(MediaBackend::plex, qs("1"), kind, fields);
    };
    MediaItem edition = plex(MediaKind::movie, {.title = qs("Blade Runner"), .year = 1982});
    PlexMediaItem withEdition = *edition.asPlex();
    withEdition.editionTitle = qs("Final Cut");
    struct Case
    {
        MediaItem item;
        const char *subtitle;
    };
    // The cases cover the fallbacks as well as the full texts: an episode without show or numbers
    // becomes "TV Show", a movie without year or edition becomes "Movie", and a track without an
    // artist shows the name of its kind.
    const Case cases[] = {
            {plex(MediaKind::episode,
                  {.title = qs("Pilot"), .parentIndex = 1, .index = 3, .grandparentTitle = qs("The Show")}),
             "S1E3 - Pilot"},
            {plex(MediaKind::episode, {.title = qs("Pilot")}), "TV Show"},
            {plex(MediaKind::movie, {.title = qs("Untimed")}), "Movie"},
            {MediaItem(withEdition), "1982 · Final Cut"},
            {MediaItem::create(MediaBackend::jellyfin, qs("2"), MediaKind::movie, {.title = qs("Heat"), .year = 1995}),
             "1995"},
            {plex(MediaKind::track, {.title = qs("Song"), .originalTitle = qs("Artist")}), "Artist"},
            {plex(MediaKind::track, {.title = qs("Song")}), "track"},
            {plex(MediaKind::show, {.title = qs("Show")}), "show"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(playlistItemSubtitle(texts, c.item), qs(c.subtitle)) << c.subtitle;
    EXPECT_EQ(playlistItemFallbackIcon(MediaKind::album), 0xE019);
    EXPECT_EQ(playlistItemFallbackIcon(MediaKind::photo), 0xE02C);

    PlaylistItemCardState card(texts, plex(MediaKind::album, {.title = qs("Album")}));
    EXPECT_TRUE(card.squarePoster());
    EXPECT_FALSE(card.removeEnabled());
    // The return value tells whether the record changed. Setting an equal record again must return
    // false, so that an unchanged card causes no update.
    EXPECT_TRUE(card.setFocusRecord({.isFocused = true, .focusedColumn = 1, .isMoving = true}));
    EXPECT_FALSE(card.setFocusRecord({.isFocused = true, .focusedColumn = 1, .isMoving = true}));
    EXPECT_EQ(card.handleIcon(), 0xE8D5);
}

// ---- hub ----

MediaHub hub(const char *key, const char *server, int carried)
{
    MediaHub h;
    h.hubKey = qs(key);
    h.title = qs("Recently Added");
    h.serverId = qs(server);
    h.more = true;
    h.items = test::numberedItems(carried, qs(server));
    return h;
}

// The section number for the sort request is taken from the hub key, here 2. A first page of 200
// gives quick content, then one request for the whole hub brings all 950 items.
TEST_F(ListPagesTest, PlexHubLoadsOnePageThenTheWholeHub)
{
    auto server = addServer("s1");
    server->children.insert(qs("/hubs/sections/2/recent"), test::numberedItems(950));
    HubDetailScreenState page(env, HubDetailRequest{.hub = hub("/hubs/sections/2/recent", "s1", 10)});
    page.mount();
    settle();
    EXPECT_TRUE(server->requests.contains(qs("sorts 2")));
    EXPECT_TRUE(server->requests.contains(qs("hub 0 200")));
    EXPECT_TRUE(server->requests.contains(qs("hub all")));
    // Each request was found at least once above, so a sum of 2 proves that neither was repeated,
    // without fixing their order.
    EXPECT_EQ(server->requests.count(qs("hub 0 200")) + server->requests.count(qs("hub all")), 2);
    EXPECT_EQ(page.shownItems().size(), 950);
    EXPECT_TRUE(page.isWholeHubContinuation());

    const int before = int(server->requests.size());
    page.chooseSort(qs("year"), true);
    EXPECT_EQ(page.selectedSort()->title, qs("Release Year"));
    EXPECT_EQ(server->requests.size(), before); // sorted locally
    page.clearSort();
    EXPECT_EQ(page.shownItems().first().id(), qs("0"));
    page.unmount();
}

// The hub key decides how loading goes on: an ordinary hub keeps requesting pages until one comes
// back short, here 50 of 200, while a key ending in ".recent" stops after the first page and waits
// for scrolling.
TEST_F(ListPagesTest, JellyfinHubsContinueInPagesOrPageByPageForRecent)
{
    auto jellyfin = addServer("j1", MediaBackend::jellyfin);
    jellyfin->children.insert(qs("x"), test::numberedItems(450, qs("j1")));
    jellyfin->children.insert(qs("y.recent"), test::numberedItems(450, qs("j1")));
    {
        HubDetailScreenState page(env, HubDetailRequest{.hub = hub("x", "j1", 10)});
        page.mount();
        settle();
        EXPECT_EQ(jellyfin->requests, (QStringList{qs("hub 0 200"), qs("hub 200 200"), qs("hub 400 200")}));
        EXPECT_EQ(page.shownItems().size(), 450);
        page.unmount();
    }
    jellyfin->requests.clear();
    HubDetailScreenState recent(env, HubDetailRequest{.hub = hub("y.recent", "j1", 10)});
    recent.mount();
    settle();
    env.runFrames();
    EXPECT_EQ(jellyfin->requests, QStringList{qs("hub 0 200")});
    EXPECT_TRUE(recent.isPagedMode());
    // With 700 as the second argument, 2000 is still too far away to load anything, while 600 is
    // near enough to request the next page. Only one page is added per step, so 400 of the 450
    // items are shown.
    recent.maybeLoadNextHubPage(2000, 700);
    settle();
    EXPECT_EQ(jellyfin->requests.size(), 1);
    recent.maybeLoadNextHubPage(600, 700);
    settle();
    EXPECT_EQ(jellyfin->requests, (QStringList{qs("hub 0 200"), qs("hub 200 200")}));
    EXPECT_EQ(recent.shownItems().size(), 400);
    recent.unmount();
}

TEST_F(ListPagesTest, HubWithoutServerLoadsNothingAndOffersTheDefaultSorts)
{
    MediaHub h = hub("k", "s1", 3);
    // Without a server id there is nobody to ask for items or sorts, so the page keeps the three
    // carried items and offers its built-in sort list.
    h.serverId.reset();
    HubDetailScreenState page(env, HubDetailRequest{.hub = h});
    page.mount();
    settle();
    QStringList titles;
    for (const MediaSort &sort : page.sortOptions())
        titles << sort.title;
    EXPECT_EQ(titles, (QStringList{qs("Title"), qs("Release Year"), qs("Date Added"), qs("Rating")}));
    EXPECT_EQ(page.shownItems().size(), 3);
    page.unmount();
}

TEST_F(ListPagesTest, HubSortSheetAppliesTheLastChoiceOnTheFrameAfterItCloses)
{
    MediaHub h;
    h.hubKey = qs("k");
    h.title = qs("Top Picks");
    h.serverId = qs("s1");
    const auto movie = [](const char *id, const char *title, int year) {
        return MediaItem::create(MediaBackend::plex, qs(id), MediaKind::movie,
                                 {.title = qs(title), .year = year, .serverId = qs("s1")});
    };
    // The load order "bac" differs from both year orders: ascending is "cba" (1980, 1999, 2005)
    // and descending is "abc". Each check on order() can therefore tell which of the three is in
    // force.
    h.items = {movie("b", "Bravo", 1999), movie("a", "Alpha", 2005), movie("c", "Charlie", 1980)};
    HubDetailScreenState page(env, HubDetailRequest{.hub = h});
    page.mount();
    settle();
    env.runFrames();
    const auto order = [&page] {
        QString ids;
        for (const MediaItem &item : page.shownItems())
            ids += item.id();
        return ids;
    };
    // Opens the sheet through the page's own action and checks that the sheet on show is the one
    // the page holds. The pointer is good only for that opening, so each step below fetches a new
    // one.
    const auto openSheet = [&] {
        page.runAction(qs("sort"));
        settle();
        EXPECT_EQ(env.sheetState.data(), page.sortSheet());
        return page.sortSheet();
    };

    // Release Year reports its default (descending), arrow left on its row
    // then ascending and closes; nothing changes until the frame after.
    SortBottomSheetState *sheet = openSheet();
    EXPECT_EQ(env.shownSheets, QStringList{qs("libraries/SortBottomSheet.qml")});
    EXPECT_EQ(sheet->titles(), (QStringList{qs("Title"), qs("Release Year"), qs("Date Added"), qs("Rating")}));
    EXPECT_EQ(sheet->selectedIndex(), -1);
    sheet->handleSortSelect(1);
    EXPECT_TRUE(sheet->isDescending());
    EXPECT_FALSE(page.selectedSort());
    EXPECT_TRUE(sheet->rowKey(1, Qt::Key_Left, false));
    EXPECT_EQ(env.sheetCloses, 1);
    // The sheet has closed, but the choice waits for a frame: after settle() alone the order is
    // still "bac", and only runFrames() applies it.
    settle();
    EXPECT_EQ(order(), qs("bac"));
    env.runFrames();
    ASSERT_TRUE(page.selectedSort());
    EXPECT_EQ(page.selectedSort()->key, qs("year"));
    EXPECT_FALSE(page.isDescending());
    EXPECT_EQ(order(), qs("cba"));

    // The sheet opens on the sort in force; choosing it again and leaving
    // by Back changes nothing.
    sheet = openSheet();
    EXPECT_EQ(sheet->selectedIndex(), 1);
    EXPECT_EQ(sheet->initialFocusIndex(), 1);
    EXPECT_FALSE(sheet->isDescending());
    sheet->handleSortSelect(1);
    // The spy starts after the choice and before the close, so it would catch a needless update
    // made while the sheet's result is applied.
    QSignalSpy changes(&page, &HubDetailScreenState::cellsChanged);
    env.closeSheet();
    settle();
    env.runFrames();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(order(), qs("cba"));

    // Arrow right: descending.
    sheet = openSheet();
    EXPECT_TRUE(sheet->rowKey(1, Qt::Key_Right, false));
    settle();
    env.runFrames();
    EXPECT_TRUE(page.isDescending());
    EXPECT_EQ(order(), qs("abc"));

    // "Clear" restores the load order.
    sheet = openSheet();
    sheet->handleClear();
    settle();
    env.runFrames();
    EXPECT_FALSE(page.selectedSort());
    EXPECT_FALSE(page.isDescending());
    EXPECT_EQ(order(), qs("bac"));

    // The page closes while the sheet is open: its choice is dropped.
    sheet = openSheet();
    // The choice is made but the page is unmounted before the sheet closes. Neither the late close
    // nor the next frame may sort a page that is gone.
    sheet->handleSortSelect(0);
    page.unmount();
    env.closeSheet();
    settle();
    env.runFrames();
    EXPECT_FALSE(page.selectedSort());
    EXPECT_EQ(env.shownSheets.size(), 5);
}

// ---- person ----

TEST_F(ListPagesTest, PersonPageCountsTitlesAndBackOnATileCloses)
{
    auto server = addServer("s1");
    server->children.insert(qs("p7"), test::numberedItems(1));
    ActorMediaScreenState page(
            env,
            ActorMediaRequest{
                    .actorName = qs("Ann"), .personId = qs("p7"), .serverId = qs("s1"), .serverName = qs("Home")});
    page.mount();
    settle();
    EXPECT_EQ(server->requests, QStringList{qs("person 0 200")});
    EXPECT_EQ(page.titleCount(), qs("1 title"));
    page.tileBack();
    EXPECT_EQ(env.pops.size(), 1);
    page.unmount();

    // No children are registered under this person id, so the server answers with an empty list
    // and the page shows its empty state.
    ActorMediaScreenState nobody(
            env, ActorMediaRequest{.actorName = qs("Bo"), .personId = qs("none"), .serverId = qs("s1")});
    nobody.mount();
    settle();
    EXPECT_EQ(nobody.stateRow(), ListPageRowModel::RowState::Empty);
    EXPECT_EQ(nobody.emptyMessage(), qs("No content available"));
    EXPECT_EQ(nobody.titleCount(), QString());
    nobody.unmount();
}

} // namespace
} // namespace zorvan
