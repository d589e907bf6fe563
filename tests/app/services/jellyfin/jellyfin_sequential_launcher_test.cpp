/*
 * Runs the sequential launcher against a scripted server and a recording screen, then checks what
 * was requested, queued, shown and opened. RecordingContext plays the screen: it hands out clients
 * by server id, owns the playback state and notes dialogs, errors and player openings.
 * LauncherFixture joins it to a launcher and a Jellyfin client under "srv-1", so a test scripts
 * the server first, runs a launch and then reads the context. Queue contents come from the
 * playback state through installedQueue, not from the launch result. The last test calls the
 * static local-queue step directly, with no server involved.
 */
#include "app/services/jellyfin/jellyfin_sequential_launcher.h"

#include "app/i18n/locale_settings.h"
#include "app/services/servers/provider_extensions.h"
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"
#include "tests/app/services/playback/launch_error_text.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// Server lookup backed by a plain map, so a test decides which ids resolve by what it inserts.
class Clients final : public ServerClientLookup
{
public:
    QHash<QString, std::shared_ptr<MediaServerClient>> byServer;

    std::shared_ptr<MediaServerClient> client(const QString &serverId) const override
    {
        // value() gives a default-constructed, so null, pointer for an unknown id and inserts
        // nothing. The "gone" server case depends on this.
        return byServer.value(serverId);
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return byServer.keys(); }
};

// The local queue installed in the playback state, none while no queue is active.
std::optional<LocalPlayQueue> installedQueue(const PlaybackStateProvider &state)
{
    // Without this guard an idle state would read as a queue with index -1, and a test could not
    // tell "nothing installed" from a broken queue.
    if (!state.isQueueActive())
        return std::nullopt;
    // The state's current item id is read as a position in the items, which is what the tests
    // compare it with. A missing id becomes -1, a value that no test expects.
    return LocalPlayQueue{.items = state.loadedItems(),
                          .currentIndex = int(state.currentPlayQueueItemId().value_or(-1)),
                          .shuffled = state.isShuffled()};
}

// A screen that records what a launch showed and opened.
class RecordingContext final : public PlaybackLaunchContext
{
public:
    // Tests set this to false to act as a screen that has closed; the launcher sees the change
    // through isMounted().
    bool mounted = true;
    Clients clients;
    PlaybackStateProvider state;
    // The texts the tests expect, such as "Play" and "Shuffle", are those of a newly constructed
    // LocaleSettings.
    i18n::LocaleSettings locale;
    QStringList dialogs;
    // Counts dialogs that were closed, not calls to dismiss(), so 1 means that the one dialog
    // shown was closed at least once.
    int dismissals = 0;
    // Cancel callback of the latest dialog, kept so that a test can cancel while a launch is
    // suspended. It is empty until a dialog has been shown, and calling an empty std::function
    // throws.
    std::function<void()> cancelDialog;
    QStringList errors;
    QList<std::pair<QString, bool>> opened; // item id, refreshWatchState

    bool isMounted() const override { return mounted; }
    const ServerClientLookup *serverClients() const override { return &clients; }
    PlaybackStateProvider &playbackState() override { return state; }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    std::unique_ptr<LoadingDialog> showLoadingDialog(const QString &label, std::function<void()> onCancel) override
    {
        dialogs << label;
        cancelDialog = std::move(onCancel);
        // The dialog keeps a plain reference to this context, so the context has to live at least
        // as long as the dialog.
        return std::make_unique<Dialog>(*this);
    }
    void showErrorMessage(const QString &text) override { errors << text; }
    void openVideoPlayer(const MediaItem &item, bool refreshWatchState) override
    {
        opened.append({item.id(), refreshWatchState});
    }

private:
    struct Dialog final : LoadingDialog
    {
        explicit Dialog(RecordingContext &owner) : owner(owner) {}
        void dismiss() override
        {
            // A dialog counts once however often it is dismissed, so a second call on the same
            // dialog leaves the tally alone.
            if (!done)
                ++owner.dismissals;
            done = true;
        }
        RecordingContext &owner;
        bool done = false;
    };
};

// A launcher over the fixture's client, registered as the server "srv-1".
struct LauncherFixture
{
    // The body runs after the members declared below have been built, so both the context and the
    // client exist when the entry is inserted.
    LauncherFixture() { context->clients.byServer.insert(QStringLiteral("srv-1"), client.client); }

    JellyfinClientFixture client;
    // Has to stay above the launcher: members are initialised in the order they are declared, and
    // the launcher is built from this pointer.
    std::shared_ptr<RecordingContext> context = std::make_shared<RecordingContext>();
    JellyfinSequentialLauncher launcher{context};

    QStringList queueIds() const
    {
        // No active queue gives an empty list here, the same as a queue without items. A test that
        // must tell the two apart asks installedQueue itself.
        return installedQueue(context->state) ? idsOf(installedQueue(context->state)->items) : QStringList();
    }
};

// With no fields given the item has no server id and no parent id, which the tests for missing
// data rely on.
MediaItem listItem(const char *id, MediaKind kind, MediaItem::Changes fields = {})
{
    return MediaItem::create(MediaBackend::jellyfin, QString::fromLatin1(id), kind, fields);
}

MediaItem onServer(const char *id, MediaKind kind)
{
    return listItem(id, kind, {.serverId = QStringLiteral("srv-1")});
}

} // namespace

// Follows one folder launch from request to player. The request names video kinds alone, yet the
// scripted reply still holds the track "a1". The expected ids "m1", "e1", "v1" therefore show that
// audio is also dropped after the reply has arrived, with the order of the rest unchanged.
TEST(JellyfinSequentialLauncher, AFolderPlaysItsVideosInOrderWithTheFolderFillingTheirGaps)
{
    LauncherFixture f;
    f.client.server.onJson("GET", "/Items", R"({"Items":[
        {"Id":"m1","Type":"Movie"},{"Id":"a1","Type":"Audio"},{"Id":"e1","Type":"Episode"},
        {"Id":"v1","Type":"Video"}],"TotalRecordCount":4})");
    // The folder carries a library, which the rows lack, and a server name that differs from the
    // one the rows get. That lets the checks below tell filling a gap from overwriting a value.
    const MediaItem folder = listItem("fold", MediaKind::folder,
                                      {.libraryId = QStringLiteral("lib"),
                                       .libraryTitle = QStringLiteral("Home"),
                                       .serverId = QStringLiteral("srv-1"),
                                       .serverName = QStringLiteral("Attic")});
    // The second argument is the shuffle flag: false gives the "Play" label and keeps the server's
    // order.
    const PlayQueueResult result = runTask(f.launcher.launchFromFolder(folder, false));
    // A fatal assertion, because the checks after it read a queue that exists only after a
    // successful launch.
    ASSERT_TRUE(std::holds_alternative<PlayQueueSuccess>(result)) << launchErrorText(result).toStdString();

    const auto sent = f.client.server.requestsTo("GET", "/Items");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(param(sent[0], "ParentId"), "fold");
    EXPECT_EQ(param(sent[0], "IncludeItemTypes"), "Movie,Episode,Video,MusicVideo");

    EXPECT_EQ(f.context->dialogs, QStringList{"Play"});
    EXPECT_EQ(f.context->dismissals, 1);
    // installedQueue returns by value; binding the result to a const reference keeps it alive to
    // the end of the test, so the loop below can walk queue->items.
    const std::optional<LocalPlayQueue> &queue = installedQueue(f.context->state);
    ASSERT_TRUE(queue);
    EXPECT_EQ(f.queueIds(), (QStringList{"m1", "e1", "v1"}));
    EXPECT_EQ(queue->currentIndex, 0);
    EXPECT_FALSE(queue->shuffled);
    // The context key is the id of the launched folder, not of the first item played.
    EXPECT_EQ(f.context->state.queueContextKey(), "fold");
    for (const MediaItem &item : queue->items) {
        // The server's own name stays; what the rows lack comes from the folder.
        EXPECT_EQ(item.serverName(), "Den");
        EXPECT_EQ(item.libraryId(), "lib");
        EXPECT_EQ(item.libraryTitle(), "Home");
    }
    EXPECT_EQ(f.context->opened, (QList<std::pair<QString, bool>>{{"m1", false}}));
    EXPECT_TRUE(f.context->errors.isEmpty());
}

// The one row is audio, so nothing is left after filtering. That ends as PlayQueueEmpty, a result
// of its own, yet the user still sees a message. The dialog is closed as well, and neither a queue
// nor a player appears.
TEST(JellyfinSequentialLauncher, AFolderOfTracksAloneIsAnEmptyQueue)
{
    LauncherFixture f;
    f.client.server.onJson("GET", "/Items", R"({"Items":[{"Id":"a1","Type":"Audio"}],"TotalRecordCount":1})");
    const PlayQueueResult result = runTask(f.launcher.launchFromFolder(onServer("fold", MediaKind::folder), true));
    EXPECT_TRUE(std::holds_alternative<PlayQueueEmpty>(result));
    EXPECT_EQ(f.context->errors, QStringList{"Failed to create a play queue — no items"});
    EXPECT_EQ(f.context->dialogs, QStringList{"Shuffle"});
    EXPECT_EQ(f.context->dismissals, 1);
    EXPECT_FALSE(installedQueue(f.context->state));
    EXPECT_TRUE(f.context->opened.isEmpty());
}

// The playlist holds five entries, with "c" at position 2. Played in order, choosing "c" starts at
// 2, while no choice or the unknown id "zz" falls back to 0. When shuffled, the start is 0 even
// though "c" was chosen.
TEST(JellyfinSequentialLauncher, APlaylistStartsAtTheChosenItemOnlyWhenPlayedInOrder)
{
    const struct
    {
        bool shuffle;
        const char *startItem; // null: none given
        int start;
    } cases[] = {
            {false, "c", 2},
            {false, nullptr, 0},
            {false, "zz", 0},
            {true, "c", 0},
    };
    for (const auto &c : cases) {
        LauncherFixture f;
        f.client.server.onJson("GET", "/Playlists/pl/Items", R"({"Items":[
            {"Id":"a","Type":"Movie"},{"Id":"b","Type":"Movie"},{"Id":"c","Type":"Episode"},
            {"Id":"d","Type":"Movie"},{"Id":"e","Type":"Audio"}],"TotalRecordCount":5})");
        MediaPlaylist playlist;
        playlist.id = QStringLiteral("pl");
        playlist.backend = MediaBackend::jellyfin;
        playlist.serverId = QStringLiteral("srv-1");
        CollectionLaunch options;
        if (c.startItem)
            options.startItem = listItem(c.startItem, MediaKind::episode);
        const PlayQueueResult result =
                runTask(f.launcher.launchFromCollectionOrPlaylist(playlist, c.shuffle, std::move(options)));
        ASSERT_TRUE(std::holds_alternative<PlayQueueSuccess>(result)) << launchErrorText(result).toStdString();
        // Dereferenced without a check of its own; the success asserted just above is what
        // promises an installed queue.
        const LocalPlayQueue queue = *installedQueue(f.context->state);
        EXPECT_EQ(queue.currentIndex, c.start) << c.shuffle << c.startItem;
        EXPECT_EQ(queue.shuffled, c.shuffle);
        // Playlist entries are not filtered by kind.
        QStringList ids = f.queueIds();
        // A shuffled order is not predictable, so the ids are sorted and just the set is compared.
        // Runs in order are compared as they stand, which checks their order too.
        if (c.shuffle)
            ids.sort();
        EXPECT_EQ(ids, (QStringList{"a", "b", "c", "d", "e"}));
        ASSERT_EQ(f.context->opened.size(), 1);
        // Compared with the queue's own entry at the start position, not with a fixed id, since
        // after a shuffle any entry may stand at position 0.
        EXPECT_EQ(f.context->opened[0].first, queue.items[c.start].id());
        // The page size for playlist entries. The cancellation test further down builds a first
        // page of exactly this many rows.
        EXPECT_EQ(param(f.client.server.requestsTo("GET", "/Playlists/pl/Items")[0], "Limit"), "200");
    }
}

// A collection differs from a folder in two ways that matter here: its tracks are kept, and the
// launch has to work with clients of other backends.
TEST(JellyfinSequentialLauncher, ACollectionPlaysEveryDescendantOfAnyClient)
{
    // A Jellyfin client reads the collection's playable descendants.
    {
        LauncherFixture f;
        f.client.server.onJson("GET", "/Items", R"({"Items":[{"Id":"t1","Type":"Audio"},{"Id":"m1","Type":"Movie"}],
                                                   "TotalRecordCount":2})");
        const PlayQueueResult result =
                runTask(f.launcher.launchFromCollectionOrPlaylist(onServer("box", MediaKind::collection), false));
        ASSERT_TRUE(std::holds_alternative<PlayQueueSuccess>(result)) << launchErrorText(result).toStdString();
        // The track "t1" stays, and stays first, because Audio is among the kinds requested for a
        // collection. The folder launch above drops such a row.
        EXPECT_EQ(f.queueIds(), (QStringList{"t1", "m1"}));
        EXPECT_EQ(param(f.client.server.requestsTo("GET", "/Items")[0], "IncludeItemTypes"), "Movie,Episode,Audio");
        EXPECT_EQ(f.context->state.queueContextKey(), "box");
    }
    // Another client answers through the client contract.
    {
        // Put together by hand because LauncherFixture registers a Jellyfin client, while this
        // case needs a lookup that holds nothing but the Emby fake.
        auto context = std::make_shared<RecordingContext>();
        auto other = std::make_shared<FakeMediaServerClient>(QStringLiteral("emby-1"), MediaBackend::emby);
        // The fake's descendants are keyed by collection id, so this key has to match the id of
        // the launched item.
        other->descendants.insert(QStringLiteral("box"), {listItem("x", MediaKind::movie)});
        context->clients.byServer.insert(QStringLiteral("emby-1"), other);
        JellyfinSequentialLauncher launcher(context);
        const MediaItem box = listItem("box", MediaKind::collection, {.serverId = QStringLiteral("emby-1")});
        const PlayQueueResult result = runTask(launcher.launchFromCollectionOrPlaylist(box, false));
        ASSERT_TRUE(std::holds_alternative<PlayQueueSuccess>(result)) << launchErrorText(result).toStdString();
        // The complete list of recorded calls: one contract method is enough for a collection, so
        // a further recorded call would fail this check.
        EXPECT_EQ(other->calls, QStringList{"fetchPlayableDescendants"});
        EXPECT_EQ(idsOf(installedQueue(context->state)->items), QStringList{"x"});
    }
}

// A season is widened to its show: "season2" has the parent "show1", so that show's episodes are
// requested and season 1 is queued as well. A show uses its own id and ends at the same path. The
// server name works the other way round from a folder launch: a name on the launched item replaces
// the rows' "Den", and "Den" remains when the item has none.
TEST(JellyfinSequentialLauncher, AShuffledSeasonPlaysTheWholeShowUnderTheShowItemsServer)
{
    const struct
    {
        const char *name;
        MediaItem item;
        const char *serverName; // what every episode ends up with
    } cases[] = {
            {"season of a named show",
             listItem("season2", MediaKind::season,
                      {.parentId = QStringLiteral("show1"),
                       .serverId = QStringLiteral("srv-1"),
                       .serverName = QStringLiteral("Attic")}),
             "Attic"},
            {"show without a server name", onServer("show1", MediaKind::show), "Den"},
    };
    for (const auto &c : cases) {
        LauncherFixture f;
        f.client.server.onJson("GET", "/Shows/show1/Episodes", R"({"Items":[
            {"Id":"e1","Type":"Episode","ParentIndexNumber":1,"IndexNumber":1},
            {"Id":"e2","Type":"Episode","ParentIndexNumber":2,"IndexNumber":1},
            {"Id":"e3","Type":"Episode","ParentIndexNumber":2,"IndexNumber":2}],"TotalRecordCount":3})");
        const PlayQueueResult result = runTask(f.launcher.launchShuffledShow(c.item));
        ASSERT_TRUE(std::holds_alternative<PlayQueueSuccess>(result)) << c.name;
        // Three rows with a total of three end the listing after one request, and the season
        // itself is not looked up on this path first.
        EXPECT_EQ(f.client.server.requestsTo("GET", "/Shows/show1/Episodes").size(), 1) << c.name;
        const LocalPlayQueue queue = *installedQueue(f.context->state);
        EXPECT_TRUE(queue.shuffled);
        EXPECT_EQ(queue.currentIndex, 0);
        // Sorting a copy checks that each episode is present once, without depending on the
        // shuffled order.
        QStringList ids = f.queueIds();
        ids.sort();
        EXPECT_EQ(ids, (QStringList{"e1", "e2", "e3"})) << c.name;
        for (const MediaItem &episode : queue.items) {
            EXPECT_EQ(episode.serverId(), "srv-1") << c.name;
            EXPECT_EQ(episode.serverName(), c.serverName) << c.name;
        }
        EXPECT_EQ(f.context->dialogs, QStringList{"Shuffle"});
    }
}

// These checks come before the dialog and before the client lookup. The context has no clients at
// all, yet an item on "srv-1" fails for its kind or its missing parent, not for a missing client.
// The message is in the result alone: the screen shows neither a dialog nor an error.
TEST(JellyfinSequentialLauncher, ItemsALaunchCannotPlayFromFailAtOnceWithoutADialog)
{
    using Launch = std::function<QCoro::Task<PlayQueueResult>(JellyfinSequentialLauncher &)>;
    const struct
    {
        const char *message;
        // Stored as std::function because the launch methods take different arguments; each lambda
        // hides them and leaves just the launcher to pass in.
        Launch launch;
    } cases[] = {
            {"Item is missing serverId",
             [](auto &l) { return l.launchFromFolder(listItem("f", MediaKind::folder), false); }},
            {"Item is missing serverId",
             [](auto &l) { return l.launchFromCollectionOrPlaylist(listItem("c", MediaKind::collection), false); }},
            {"Item must be a collection or playlist",
             [](auto &l) { return l.launchFromCollectionOrPlaylist(onServer("m", MediaKind::movie), true); }},
            {"Shuffle play only works for shows and seasons",
             [](auto &l) { return l.launchShuffledShow(onServer("e", MediaKind::episode)); }},
            {"Item is missing serverId", [](auto &l) { return l.launchShuffledShow(listItem("s", MediaKind::show)); }},
            {"Season is missing parentId",
             [](auto &l) { return l.launchShuffledShow(onServer("s", MediaKind::season)); }},
    };
    for (const auto &c : cases) {
        auto context = std::make_shared<RecordingContext>();
        JellyfinSequentialLauncher launcher(context);
        const PlayQueueResult result = runTask(c.launch(launcher));
        EXPECT_EQ(launchErrorText(result), c.message);
        EXPECT_TRUE(context->dialogs.isEmpty()) << c.message;
        EXPECT_TRUE(context->errors.isEmpty()) << c.message;
    }
}

// Here the item does have a server id, but the lookup finds nothing for it. That is discovered
// after the dialog has opened, so unlike the cases above one dismissal is expected and the screen
// gets a message. The result names the server, while the user sees a shorter text.
TEST(JellyfinSequentialLauncher, AServerWithoutAClientIsReportedAsNoClientAvailable)
{
    LauncherFixture f;
    const MediaItem folder = listItem("f", MediaKind::folder, {.serverId = QStringLiteral("gone")});
    const PlayQueueResult result = runTask(f.launcher.launchFromFolder(folder, false));
    EXPECT_EQ(launchErrorText(result), "No client for server gone");
    EXPECT_EQ(f.context->errors, QStringList{"No client available"});
    EXPECT_EQ(f.context->dismissals, 1);
    EXPECT_TRUE(f.client.server.requestsTo("GET", "/Items").isEmpty());
}

// An HTTP failure reaches both the result and the screen. The shown text is a prefix plus the
// result's own text, so a change to one has to keep the other in step.
TEST(JellyfinSequentialLauncher, AFailedLoadIsShownAndNothingOpens)
{
    LauncherFixture f;
    f.client.server.onStatus("GET", "/Items", 500);
    const PlayQueueResult result = runTask(f.launcher.launchFromFolder(onServer("f", MediaKind::folder), false));
    // The error as its text form: kind, message and request.
    EXPECT_TRUE(launchErrorText(result).contains(QStringLiteral("HTTP 500"))) << launchErrorText(result).toStdString();
    ASSERT_EQ(f.context->errors.size(), 1);
    EXPECT_EQ(f.context->errors[0], QStringLiteral("Failed to Play: ") + launchErrorText(result));
    EXPECT_EQ(f.context->dismissals, 1);
    EXPECT_TRUE(f.context->opened.isEmpty());
}

// Both launches are stopped midway, after loading has begun. Neither may install a queue or open a
// player, but they end differently: a cancelled dialog gives PlayQueueCancelled and no error
// message, a closed screen gives an error result.
TEST(JellyfinSequentialLauncher, ACancelledDialogOrAClosedScreenOpensNoPlayer)
{
    // The dialog is cancelled while the second page is being read.
    {
        LauncherFixture f;
        // This is the standing answer for the path, and the page enqueued below is served ahead of
        // it. Request one therefore gets its rows and request two gets no answer, which holds the
        // launch at a known point.
        f.client.server.server().on("GET", "/Playlists/pl/Items", ScriptedResponse::hang());
        QByteArray firstPage = R"({"Items":[)";
        // 200 rows fill a whole page and the total of 300 promises more, so the client has to ask
        // a second time. With fewer promised, the launch could finish before it is cancelled.
        for (int i = 0; i < 200; ++i)
            firstPage += (i ? "," : "") + QByteArray(R"({"Id":"i)") + QByteArray::number(i) + R"(","Type":"Movie"})";
        firstPage += R"(],"TotalRecordCount":300})";
        f.client.server.server().enqueue("GET", "/Playlists/pl/Items", ScriptedResponse::json(firstPage));
        MediaPlaylist playlist;
        playlist.id = QStringLiteral("pl");
        playlist.serverId = QStringLiteral("srv-1");
        // Filled by the coroutine when the launch ends. Being empty means "still running", which
        // the second wait below polls.
        std::optional<PlayQueueResult> result;
        // The coroutine reaches its captures through the closure object, so the lambda needs a
        // name and has to outlive the task. Calling a temporary lambda would leave the captures
        // dangling after the first suspension.
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await f.launcher.launchFromCollectionOrPlaylist(playlist, false);
        };
        // A QCoro task starts to run when it is called and hands control back at its first
        // suspension, so from here on the launch is under way while the test goes on.
        auto task = run();
        // Two recorded requests mean that the first page was taken and the second is pending.
        // Cancelling sooner would test a different moment.
        ASSERT_TRUE(spinUntil([&] { return f.client.server.requestsTo("GET", "/Playlists/pl/Items").size() == 2; }));
        f.context->cancelDialog();
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(std::holds_alternative<PlayQueueCancelled>(*result)) << launchErrorText(*result).toStdString();
        EXPECT_FALSE(installedQueue(f.context->state));
        EXPECT_TRUE(f.context->opened.isEmpty());
        EXPECT_TRUE(f.context->errors.isEmpty());
    }
    // The screen closes while the items are read.
    {
        LauncherFixture f;
        // The flag flips while the answer is being produced, so the items still arrive in good
        // order and it takes a check after loading to stop the launch.
        f.client.server.server().on("GET", "/Items", [&f](const RecordedRequest &) {
            f.context->mounted = false;
            return ScriptedResponse::json(R"({"Items":[{"Id":"m1","Type":"Movie"}],"TotalRecordCount":1})");
        });
        const PlayQueueResult result = runTask(f.launcher.launchFromFolder(onServer("f", MediaKind::folder), false));
        EXPECT_EQ(launchErrorText(result), "Context not mounted");
        EXPECT_FALSE(installedQueue(f.context->state));
        EXPECT_TRUE(f.context->opened.isEmpty());
    }
}

// Tests the local-queue step on its own. With two items the valid indexes are 0 and 1: index 1
// opens "b", while 2 and -1 lie just outside on either side. An unmounted context is refused even
// though index 0 is valid.
TEST(MediaListPlaybackLauncher, ALocalQueueOutsideItsItemsIsRefused)
{
    RecordingContext context;
    const QList<MediaItem> items = {listItem("a", MediaKind::movie), listItem("b", MediaKind::movie)};
    const struct
    {
        int index;
        bool mounted;
        const char *outcome;
    } cases[] = {
            {1, true, "success"},
            {2, true, "Index out of range"},
            {-1, true, "Index out of range"},
            {0, false, "Context not mounted"},
    };
    for (const auto &c : cases) {
        context.mounted = c.mounted;
        // The same context serves each case, so without clearing, the item opened by the first
        // case would still be there when the refused ones are checked.
        context.opened.clear();
        const PlayQueueResult result = MediaListPlaybackLauncher::launchLocalQueuePlayback(
                context, QStringLiteral("src"), context.state, {.items = items, .currentIndex = c.index});
        if (std::holds_alternative<PlayQueueSuccess>(result)) {
            EXPECT_STREQ(c.outcome, "success");
            EXPECT_EQ(context.opened, (QList<std::pair<QString, bool>>{{"b", false}}));
            continue;
        }
        EXPECT_EQ(launchErrorText(result), c.outcome) << c.index;
        EXPECT_TRUE(context.opened.isEmpty());
    }
    // The context is still unmounted after the last case, so this also shows that an empty queue
    // is recognised before the mounted check.
    EXPECT_TRUE(std::holds_alternative<PlayQueueEmpty>(
            MediaListPlaybackLauncher::launchLocalQueuePlayback(context, QStringLiteral("src"), context.state, {})));
}
