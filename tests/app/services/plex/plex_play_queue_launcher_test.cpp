/*
 * Runs play queue launches against a scripted server and a screen that records what it is told to
 * show. A launch posts to /playQueues, loads the returned entries into the playback state and
 * opens the player at the selected entry; the tests then read the recorded requests, the state and
 * the screen. Launches are coroutines, and runTask drives each to its end before anything is
 * checked. The server answers must therefore be registered before the launch starts.
 */
#include "app/services/plex/plex_play_queue_launcher.h"

#include "app/services/jellyfin/jellyfin_sequential_launcher.h"
#include "app/services/servers/provider_extensions.h"
#include "tests/app/services/playback/launch_error_text.h"
#include "tests/app/services/plex/plex_client_fixture.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// Stands in for the app's client registry. Clients and the list of online ids are set separately,
// so a test can take a client away while its server still counts as online.
class PlexClients final : public ServerClientLookup
{
public:
    QHash<QString, std::shared_ptr<MediaServerClient>> byServer;
    QStringList online;

    // An unknown id gives a null pointer, since QHash::value returns a default-constructed value.
    std::shared_ptr<MediaServerClient> client(const QString &serverId) const override
    {
        return byServer.value(serverId);
    }
    // Gives null both for an unknown id and for a client of another type, because the pointer cast
    // fails on either.
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &serverId) const override
    {
        return std::dynamic_pointer_cast<ManagedPlexClient>(byServer.value(serverId));
    }
    QStringList visibleOnlineServerIds() const override { return online; }
};

// A screen that records the dialogs, messages and players a launch gave it.
class RecordingPlexScreen final : public PlaybackLaunchContext
{
public:
    // Set to false to act as a screen that was closed while a launch was under way.
    bool mounted = true;
    PlexClients clients;
    PlaybackStateProvider state;
    i18n::LocaleSettings locale;
    QStringList dialogs;
    QStringList errors;
    QList<MediaItem> opened;

    bool isMounted() const override { return mounted; }
    const ServerClientLookup *serverClients() const override { return &clients; }
    PlaybackStateProvider &playbackState() override { return state; }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    // Records the label alone. The cancel callback is dropped and the returned dialog ignores
    // dismissal, so these tests show that a dialog was opened but not that it was closed.
    std::unique_ptr<LoadingDialog> showLoadingDialog(const QString &label, std::function<void()>) override
    {
        dialogs << label;
        return std::make_unique<Dialog>();
    }
    void showErrorMessage(const QString &text) override { errors << text; }
    void openVideoPlayer(const MediaItem &item, bool refreshWatchState) override
    {
        // Checked here, inside the fake, so that it holds for every player opened through this
        // screen without a line in each test.
        EXPECT_FALSE(refreshWatchState);
        opened.append(item);
    }

private:
    struct Dialog final : LoadingDialog
    {
        void dismiss() override {}
    };
};

QString queryParam(const RecordedRequest &request, const char *name)
{
    return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// An entry has two ids: ratingKey names the episode, playQueueItemID names its place in the queue.
// The tests use unlike values, such as e2 and 42, so that mixing them up shows.
Json queueEntry(const char *ratingKey, qint64 playQueueItemId)
{
    return Json{{"ratingKey", ratingKey}, {"type", "episode"}, {"playQueueItemID", playQueueItemId}};
}

// Builds a queue answer with the fixed id 4, which is why the follow-up requests go to
// /playQueues/4. An empty list leaves the Metadata key out altogether instead of sending an empty
// array.
Json queue(Json entries, Json extra = Json::object())
{
    Json container{{"playQueueID", 4}, {"playQueueVersion", 1}};
    if (!entries.empty())
        container["Metadata"] = std::move(entries);
    // Runs last, so an extra key replaces a default of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        container[it.key()] = it.value();
    return Json{{"MediaContainer", std::move(container)}};
}

// Members are initialised in the order they are declared: the launcher needs context and plex, so
// it must stay below them. The base fixture is complete by then, which lets client() and server be
// used in the initialisers.
struct PlexPlayQueueLauncherTest : PlexClientFixture
{
    std::shared_ptr<PlexClient> plex = client();
    std::shared_ptr<RecordingPlexScreen> context = std::make_shared<RecordingPlexScreen>();
    PlexPlayQueueLauncher launcher{context, plex, server.machineIdentifier(), QStringLiteral("Den")};

    PlexPlayQueueLauncherTest()
    {
        // Registers the one client under the server's id and marks that server online, which gives
        // launches both the direct lookup and the fallback.
        context->clients.byServer.insert(server.machineIdentifier(), plex);
        context->clients.online = QStringList{server.machineIdentifier()};
    }
    MediaItem plexItem(const char *id, MediaKind kind, MediaItem::Changes fields = {})
    {
        // Overwrites any server id in the passed fields, so an item for another server has to be
        // built by hand.
        fields.serverId = server.machineIdentifier();
        return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), kind, fields);
    }
    // Matches the exact path, so a later fetch of /playQueues/4 is not counted as a creation.
    QList<RecordedRequest> created() const { return server.requestsTo(QStringLiteral("/playQueues")); }
};

} // namespace

// An empty creation answer is not final: the launcher asks once more under the queue's id. Both
// answers are empty here, so it gives up after that one fetch, shows the message and leaves the
// player closed and the queue inactive.
TEST_F(PlexPlayQueueLauncherTest, AQueueCreatedEmptyIsFetchedOnceByIdThenReportedEmpty)
{
    server.json("POST", QStringLiteral("/playQueues"), queue(Json::array()));
    server.json("GET", QStringLiteral("/playQueues/4"), queue(Json::array()));
    const MediaItem folder = plexItem("f", MediaKind::folder,
                                      {.libraryId = QStringLiteral("2"),
                                       .libraryTitle = QStringLiteral("Films"),
                                       .backendFolderKey = QStringLiteral("/library/sections/2/folder?parent=7")});

    const PlayQueueResult result = runTask(launcher.launchFromFolder(folder, false));

    EXPECT_TRUE(std::holds_alternative<PlayQueueEmpty>(result));
    ASSERT_EQ(created().size(), 1);
    EXPECT_EQ(queryParam(created()[0], "type"), "video");
    // The folder's key is appended as it stands, with its own "?parent=7", which must survive
    // being nested inside another query.
    EXPECT_EQ(queryParam(created()[0], "uri"),
              "server://machine-1/com.plexapp.plugins.library/library/sections/2/folder?parent=7");
    EXPECT_EQ(server.requestsTo(QStringLiteral("/playQueues/4")).size(), 1);
    EXPECT_EQ(context->dialogs, QStringList{"Play"});
    EXPECT_EQ(context->errors, QStringList{"Failed to create a play queue — no items"});
    EXPECT_TRUE(context->opened.isEmpty());
    EXPECT_FALSE(context->state.isQueueActive());
}

// The server returns 3 of 9 entries and names 42 as selected, so e2 opens although e1 is first.
// The larger total tells the state that more can be loaded.
TEST_F(PlexPlayQueueLauncherTest, APlaylistStartedAtAnItemOpensTheSelectedEntryAndLoadsFurtherWindows)
{
    server.json("POST", QStringLiteral("/playQueues"),
                queue(Json::array({queueEntry("e1", 41), queueEntry("e2", 42), queueEntry("e3", 43)}),
                      {{"playQueueSelectedItemID", 42}, {"playQueueTotalCount", 9}}));
    // This window overlaps the loaded entries at e3, so the step after e3 must find e4 and not e3
    // again.
    server.json("GET", QStringLiteral("/playQueues/4"),
                queue(Json::array({queueEntry("e3", 43), queueEntry("e4", 44)}), {{"playQueueTotalCount", 9}}));
    MediaPlaylist playlist;
    playlist.id = QStringLiteral("12");
    playlist.serverId = server.machineIdentifier();

    const PlayQueueResult result = runTask(launcher.launchFromCollectionOrPlaylist(
            playlist, false, {.startItem = plexItem("e2", MediaKind::episode)}));

    ASSERT_TRUE(std::holds_alternative<PlayQueueSuccess>(result)) << launchErrorText(result).toStdString();
    ASSERT_EQ(created().size(), 1);
    EXPECT_EQ(queryParam(created()[0], "playlistID"), "12");
    EXPECT_EQ(queryParam(created()[0], "key"), "/library/metadata/e2");
    EXPECT_EQ(queryParam(created()[0], "shuffle"), "0");
    EXPECT_EQ(context->dialogs, QStringList{"Shuffle"});
    ASSERT_EQ(context->opened.size(), 1);
    EXPECT_EQ(context->opened[0].id(), "e2");
    // The queue is remembered under the playlist's id, not under that of the item it started with.
    EXPECT_EQ(context->state.queueContextKey(), "12");
    EXPECT_EQ(context->state.currentPlayQueueItemId(), 42);

    // The step past the loaded entries asks the server for the window around the last one.
    const QueueNavigationResult next = runTask(context->state.getNextEpisode(QStringLiteral("e3"), std::nullopt));
    ASSERT_EQ(next.status, QueueNavigationStatus::found);
    EXPECT_EQ(next.item->id(), "e4");
    const QList<RecordedRequest> windows = server.requestsTo(QStringLiteral("/playQueues/4"));
    ASSERT_EQ(windows.size(), 1);
    // The window is centred on e3 by its queue item id 43; its rating key would not be understood
    // as a position.
    EXPECT_EQ(queryParam(windows[0], "center"), "43");
    EXPECT_EQ(queryParam(windows[0], "window"), "50");
}

// Shuffling works on the whole show, so a season is replaced by its parent: the address and the
// context key both use show1, not s2.
TEST_F(PlexPlayQueueLauncherTest, ShufflingASeasonQueuesItsWholeShowUnderTheSeasonsServer)
{
    server.json("POST", QStringLiteral("/playQueues"), queue(Json::array({queueEntry("e5", 51)})));
    const MediaItem season = plexItem("s2", MediaKind::season,
                                      {.parentId = QStringLiteral("show1"),
                                       .libraryId = QStringLiteral("3"),
                                       .libraryTitle = QStringLiteral("Shows"),
                                       .serverName = QStringLiteral("Attic")});

    const PlayQueueResult result = runTask(launcher.launchShuffledShow(season));

    ASSERT_TRUE(std::holds_alternative<PlayQueueSuccess>(result)) << launchErrorText(result).toStdString();
    ASSERT_EQ(created().size(), 1);
    EXPECT_EQ(queryParam(created()[0], "shuffle"), "1");
    EXPECT_EQ(queryParam(created()[0], "uri"),
              "server://machine-1/com.plexapp.plugins.library/library/metadata/show1/allLeaves");
    EXPECT_EQ(context->state.queueContextKey(), "show1");
    ASSERT_EQ(context->opened.size(), 1);
    // The queue entry in the answer has no server or library. Both are filled in from the season,
    // and its "Attic" wins over the "Den" the launcher was built with.
    const MediaItem &opened = context->opened[0];
    EXPECT_EQ(opened.id(), "e5");
    EXPECT_EQ(opened.serverId(), server.machineIdentifier());
    EXPECT_EQ(opened.serverName(), "Attic");
    EXPECT_EQ(opened.libraryId(), "3");
}

TEST_F(PlexPlayQueueLauncherTest, LaunchesThatCannotStartEndInTheirErrorText)
{
    // A playable queue is on offer, so a case that ends in an error does so for its own reason and
    // not for want of entries.
    server.json("POST", QStringLiteral("/playQueues"), queue(Json::array({queueEntry("e1", 41)})));
    struct Case
    {
        const char *name;
        // Kept as a function because the launch must not start while the table is built; the
        // screen's mounted flag is set first, case by case.
        std::function<QCoro::Task<PlayQueueResult>()> launch;
        bool mounted;
        const char *error;
    };
    const QList<Case> cases{
            {"a movie to shuffle", [&] { return launcher.launchShuffledShow(plexItem("m", MediaKind::movie)); }, true,
             "Shuffle play only works for shows and seasons"},
            {"a folder without its key",
             [&] { return launcher.launchFromFolder(plexItem("f", MediaKind::folder), true); }, true,
             "Folder is missing its backend folder key"},
            {"a show that is not a list",
             [&] { return launcher.launchFromCollectionOrPlaylist(plexItem("s", MediaKind::show), false); }, true,
             "Item must be either a collection or playlist"},
            {"a screen gone before the queue came",
             [&] { return launcher.launchShuffledShow(plexItem("s", MediaKind::show)); }, false, "Context not mounted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        context->mounted = c.mounted;
        EXPECT_EQ(launchErrorText(runTask(c.launch())), c.error);
        EXPECT_TRUE(context->opened.isEmpty());
    }
    // These errors come back in the result and are not shown as messages, unlike the empty queue
    // above, which does both.
    EXPECT_TRUE(context->errors.isEmpty());
}

// The item's backend picks the launcher: a Plex item gets the queue launcher, and an Emby item the
// sequential one it shares with Jellyfin.
TEST_F(PlexPlayQueueLauncherTest, EachBackendHasItsLauncher)
{
    EXPECT_TRUE(dynamic_cast<PlexPlayQueueLauncher *>(
            MediaListPlaybackLauncher::forItem(context, plexItem("c", MediaKind::collection)).get()));
    const MediaItem jellyfin = MediaItem::create(MediaBackend::emby, QStringLiteral("c"), MediaKind::collection);
    EXPECT_TRUE(
            dynamic_cast<JellyfinSequentialLauncher *>(MediaListPlaybackLauncher::forItem(context, jellyfin).get()));

    // An item of an unknown server takes the first online Plex server.
    const auto fallback = PlexPlayQueueLauncher::forContext(
            context,
            MediaItem::create(MediaBackend::plex, QStringLiteral("c"), MediaKind::collection,
                              {.serverId = QStringLiteral("elsewhere")}));
    // Compares pointers: "elsewhere" has no client, so the launcher must hold the very client of
    // the online server.
    EXPECT_EQ(fallback->client(), plex);

    // The server id stays in the online list, but no client is left behind it, so the fallback
    // fails as well and the launcher cannot be built.
    context->clients.byServer.clear();
    try {
        MediaListPlaybackLauncher::forItem(context, plexItem("c", MediaKind::collection));
        // Reached only when nothing was thrown, which turns a silent success into a failure.
        FAIL() << "no client, no launcher";
    } catch (const NoClientAvailableException &error) {
        EXPECT_EQ(error.message(), "No client available");
    }
}
