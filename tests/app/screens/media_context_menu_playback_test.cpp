/*
 * Plays a playlist from its item menu, and once from the playlist page, in a real application
 * context whose server client is a fake. The fixture registers the client factory, adds the server
 * and gives the navigation a playback state and a player page. A launch reads the entries from the
 * client, fills the playback state and opens the player, whose page only records the item id. The
 * tests then compare the queue and the recorded ids. Launches run as coroutines, so frames are
 * pumped until the player has opened.
 */
#include "app/composition/context/app_context.h"
#include "app/navigation/root_navigation.h"
#include "app/screens/lists/list_page_environments.h"
#include "app/screens/media_context_menu_environment.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/widgets/menus/media_context_menu.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_managed_clients.h"
#include "tests/support/temp_data_root.h"

#include <QQuickItem>
#include <gtest/gtest.h>

#include <algorithm>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

const char *const mediaContextMenuPlaybackSceneQml = R"(
import QtQuick
import Zorvan
Item { FocusableWrapper { objectName: "homeButton"; width: 80; height: 40; autofocus: true } }
)";

// The item menu of a playlist in the running application, over a Jellyfin
// server on a fake client: the list launches fill the session's playback
// state (given by the shell through the root navigation) and open the player
// through the window's player pages, which record what they were asked for.
class MenuListPlaybackScene : public test::UiScene
{
protected:
    // The order matters: the singletons must be provided before loadHome() loads QML that may use
    // them, and the client factory must be registered before the connection is added, since adding
    // it is what asks for a client.
    void SetUp() override
    {
        context->provideQmlSingletons(engine);
        QmlSingletons::provide(engine, navigation);
        navigation.setSessionPlaybackState([this] { return &playbackState; });
        navigation.setVideoPlayerPages(
                [this](VideoPlayerRouteArgs args, Navigator &, std::function<void(bool)>) -> QQuickItem * {
                    // Records the request and returns an empty item, so a launch can finish
                    // without a real player.
                    playerItems << args.metadata.id();
                    return new QQuickItem;
                });
        loadHome(mediaContextMenuPlaybackSceneQml);
        navigation.setRootNavigator(navigator.get());
        frame(2);

        ServerClientFactories::MediaBrowser jellyfin;
        jellyfin.client = [this](JellyfinConnection c,
                                 std::function<void()>) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
            // Kept in the fixture as well, so a test can ask afterwards which calls the
            // application made on it.
            client = std::make_shared<test::FakeJellyfinClient>(std::move(c));
            QList<MediaItem> entries;
            for (const QString &id : std::as_const(order))
                entries << MediaItem::create(MediaBackend::jellyfin, id, MediaKind::movie,
                                             {.title = u"Film "_s + id, .serverId = u"S"_s});
            client->children.insert(u"pl1"_s, entries);
            co_return std::shared_ptr<ManagedJellyfinClient>(client);
        };
        context->serverClientFactories().registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));
        const JellyfinConnection user = test::jellyfinUser(u"S"_s, u"u"_s, u"t"_s, {u"http://127.0.0.1:1/j"_s});
        // Runs the coroutine to its end. If this fails, the test body is not run, since gtest
        // skips it after a fatal failure in SetUp().
        ASSERT_TRUE(test::runTask(context->serverManager().addJellyfinConnection(user)));
    }
    void TearDown() override
    {
        // The getter captures the fixture and hands out a pointer to its playbackState, so it is
        // taken back before the members are destroyed.
        navigation.setSessionPlaybackState({});
        // The tracked values are static and would otherwise carry over into later tests of the
        // same process.
        LogRedactionManager::clearTrackedValues();
        UiScene::TearDown();
    }

    // Opens the playlist's menu by key and chooses its row `row`.
    void chooseFromMenu(int row)
    {
        auto env = std::make_shared<ContextMediaContextMenuEnvironment>(*context, home);
        menu = std::make_unique<MediaContextMenuState>(env, MediaContextMenuConfig{.item = playlist()});
        manager->inputMode().setMode(InputMode::keyboard);
        // The menu runs until a row is chosen, so its task is kept in a member and outlives this
        // call.
        running = test::markDone(menu->runContextMenu(std::nullopt), &done);
        frame(2);
        // Each poll draws a frame, which moves the opening animation on. The key is sent only once
        // the surface is fully opaque.
        ASSERT_TRUE(QTest::qWaitFor(
                [this] {
                    frame();
                    QQuickItem *surface = item("appMenuSurface");
                    return surface && surface->opacity() >= 1;
                },
                3000));
        // Rows are found by name and counted from zero: row 1 is "menuItem1".
        QQuickItem *entry = findItem(window.contentItem(), u"menuItem"_s + QString::number(row));
        ASSERT_NE(entry, nullptr);
        manager->requestFocus(FocusNode::of(entry));
        frame();
        press(Qt::Key_Return);
        // Choosing the row only starts the launch; the entries must be fetched before the player
        // opens.
        ASSERT_TRUE(QTest::qWaitFor(
                [this] {
                    frame();
                    return !playerItems.isEmpty();
                },
                3000));
    }

    MediaPlaylist playlist() const
    {
        return {.id = u"pl1"_s,
                .backend = MediaBackend::jellyfin,
                .name = u"Evening"_s,
                .mediaType = u"video"_s,
                .serverId = u"S"_s,
                .serverName = u"Jellyfin S"_s};
    }

    QStringList queueIds() const
    {
        QStringList ids;
        for (const MediaItem &entry : playbackState.loadedItems())
            ids << entry.id();
        return ids;
    }

    test::TempDataRoot root;
    // Built from root, so root must be declared before it.
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    RootNavigation navigation{nullptr};
    PlaybackStateProvider playbackState;
    std::shared_ptr<test::FakeJellyfinClient> client;
    // Written in ascending order on purpose: the shuffle test sorts the queue and compares it with
    // this list.
    const QStringList order{u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s, u"e5"_s, u"e6"_s};
    QStringList playerItems;
    std::unique_ptr<MediaContextMenuState> menu;
    QCoro::Task<void> running;
    bool done = false;
};

TEST_F(MenuListPlaybackScene, PlayQueuesThePlaylistInOrderAndOpensThePlayerOnItsFirstEntry)
{
    chooseFromMenu(0); // "play"
    EXPECT_EQ(queueIds(), order);
    EXPECT_FALSE(playbackState.isShuffled());
    EXPECT_TRUE(playbackState.isQueueActive());
    EXPECT_EQ(playerItems, QStringList{u"e1"_s});
    // Shows that the entries came from the server's playlist.
    EXPECT_TRUE(client->calls.contains(u"fetchPlaylistPage"_s));
}

TEST_F(MenuListPlaybackScene, ShuffleQueuesTheSameEntriesShuffledAndPlaysTheQueuesFirst)
{
    chooseFromMenu(1); // "shuffle"
    QStringList queued = queueIds();
    // Fatal, like the size check below, because first() must not be called on an empty list.
    ASSERT_EQ(queued.size(), order.size());
    EXPECT_TRUE(playbackState.isShuffled());
    ASSERT_EQ(playerItems.size(), 1);
    // The player must open on the first entry of the shuffled queue, which need not be "e1".
    EXPECT_EQ(playerItems.first(), queued.first());
    // A shuffle may by chance keep the order, so the test does not demand a different one. Sorting
    // shows that no entry was lost or doubled.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, order);
}

// The playlist page's play button goes the same way: the queue in order in
// the session's playback state, the player on its first entry.
TEST_F(MenuListPlaybackScene, APlaylistPagesPlayQueuesItInOrderToo)
{
    ContextDetailPageEnvironment page(*context);
    page.setView(home);
    bool launched = false;
    // Held in a local so that the launch stays alive while the frames below let it go on.
    QCoro::Task<void> launch = test::markDone(page.launchListPlayback({.subject = playlist()}), &launched);
    ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                frame();
                return !playerItems.isEmpty();
            },
            3000));
    EXPECT_EQ(queueIds(), order);
    EXPECT_TRUE(playbackState.isQueueActive());
    EXPECT_EQ(playerItems, QStringList{u"e1"_s});
}

} // namespace
} // namespace zorvan
