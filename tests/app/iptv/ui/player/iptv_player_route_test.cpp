// The IPTV player as the running application opens it: a channel chosen on a
// page pushes the player page over a real playback session (its playback a
// recording backend), the page follows the session and leaving it ends the
// session; back in the player's own full screen only leaves full screen.

#include "app/iptv/ui/player/iptv_players.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/iptv/ui/player/iptv_player_screen.h"
#include "app/iptv/ui/player/iptv_session_player_environment.h"
#include "app/navigation/navigator.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/playback_coordinator.h"
#include "app/theme/focus_theme.h"
#include "app/utils/clock.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "tests/app/iptv/core/playback/recording_live_backend.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::drainEvents;
using test::FakeIptvService;
using test::RecordingLiveBackend;
using test::spinUntil;

constexpr qint64 routeNowMs = 1'767'200'000'000;

// The name is built from the id, so b with number 2 is shown under the title "2  Channel B".
Channel routeChannel(const char *id, qint64 number)
{
    Channel c;
    c.playlistId = QStringLiteral("p1");
    c.id = QString::fromLatin1(id);
    c.number = number;
    c.name = QStringLiteral("Channel ") + c.id.toUpper();
    return c;
}

class IptvPlayerRouteTest : public ::testing::Test
{
protected:
    // Held by the fixture and by the dispose callback alike, so a test can read the flag and the
    // backend after the session has gone.
    struct Playback
    {
        std::shared_ptr<RecordingLiveBackend> backend = std::make_shared<RecordingLiveBackend>();
        bool disposed = false;
    };

    void SetUp() override
    {
        registerIconFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        focus = &FocusManager::install(window, {.frames = &frames});
        // The backend only writes down the URL it is given, so nothing is fetched from these.
        for (const char *id : {"a", "b", "c"})
            service.streamUrls.insert(QStringLiteral("p1/") + QLatin1String(id),
                                      QStringLiteral("http://127.0.0.1:9/") + QLatin1String(id));
        channels = {routeChannel("a", 1), routeChannel("b", 2), routeChannel("c", 3)};

        QQmlComponent component(&engine);
        component.setData("import Zorvan\nNavigator {}", QUrl());
        navigator = qobject_cast<Navigator *>(component.create());
        ASSERT_TRUE(navigator) << component.errorString().toStdString();
        window.resize(1280, 720);
        navigator->setParentItem(window.contentItem());
        navigator->setSize(QSizeF(1280, 720));
        // Gives the navigator a depth of 1, so the tests read 2 as one open player and 1 as none.
        navigator->pushRoute(new QQuickItem); // the page a channel is chosen on
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // No function to push the player is given here, so the page that opens is the
        // application's own and not an item of the test.
        IptvPlaybackSessions::Parts sessions{.platform = IptvPlaybackPlatform([this] { return createPlayback(); }),
                                             .coordinator = &coordinator,
                                             .feature = IptvFeature{true},
                                             .rootNavigator = [this]() -> Navigator * { return navigator; }};
        // The full-screen manager stays with the fixture and is passed by pointer, which lets a
        // test report full screen as the window would.
        players = std::make_unique<IptvPlayers>(
                IptvPlayersParts{.sessions = std::move(sessions), .fullscreen = &fullscreen});
        // openIptvPlayerFrom is handed a navigator but no players object, so the players have to
        // be registered with the engine before a channel is chosen.
        QmlSingletons::provide(engine, *players);
    }
    void TearDown() override
    {
        // The navigator goes first, with its pages, while the players and their sessions still
        // exist. The players are dropped only after the queued deletions have run, and the second
        // settle clears what they leave behind.
        delete navigator;
        settle();
        players.reset();
        settle();
    }

    std::unique_ptr<IptvPlayback> createPlayback()
    {
        // Each call makes a new record, so the size of the list tells how many playbacks were
        // created; retuning must not add one.
        auto playback = std::make_shared<Playback>();
        playbacks.push_back(playback);
        return std::make_unique<IptvPlayback>(
                nullptr, playback->backend, [] { return ready(); }, [playback] { return disposed(playback); });
    }
    static QCoro::Task<void> ready() { co_return; }
    // The record is a by-value parameter and so is kept in the coroutine's frame, whatever becomes
    // of the lambda that called it.
    static QCoro::Task<void> disposed(std::shared_ptr<Playback> playback)
    {
        playback->disposed = true;
        co_return;
    }
    static void settle()
    {
        drainEvents();
        // Closed sessions and popped pages are deleted through the event queue, and this event
        // type has to be sent by name for that to happen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
    }

    // Chooses `id` as a page of the application does.
    void choose(const char *id)
    {
        // The id has to be a, b or c, as the iterator is dereferenced without a test for the end.
        const auto it = std::find_if(channels.begin(), channels.end(),
                                     [id](const Channel &c) { return c.id == QLatin1String(id); });
        openIptvPlayerFrom(navigator, *it, service, channels);
        // After this the route has been pushed and the session is current, so callers can look at
        // both at once.
        settle();
    }
    // Looks only at the route on top and finds the state object by its object name. Null therefore
    // means that the top page is not a player, or that there is no page at all.
    IptvPlayerScreenState *screen() const
    {
        Route *top = navigator->currentRoute();
        return top && top->item() ? top->item()->findChild<IptvPlayerScreenState *>(QStringLiteral("iptvPlayerScreen"))
                                  : nullptr;
    }
    // A key pressed and released on the window, through its key road.
    void press(int key)
    {
        // sendEvent delivers at once and does not take the event over, so both can live on the
        // stack. The release matters as much as the press, because back acts on the key-up.
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &up);
    }
    // An empty string means that no node has the primary focus, which keeps a comparison with a
    // label from touching a null node.
    QString focused() const { return focus->primaryFocus() ? focus->primaryFocus()->debugLabel() : QString(); }

    ManualClock clock{routeNowMs};
    ScopedClock scoped{clock};
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    QQmlEngine engine;
    ManualFrameScheduler frames; // outlives the window's focus manager
    QQuickWindow window;
    FocusManager *focus = nullptr;
    Navigator *navigator = nullptr;
    FakeIptvService service;
    PlaybackCoordinator coordinator;
    FullscreenStateManager fullscreen;
    QList<Channel> channels;
    std::vector<std::shared_ptr<Playback>> playbacks;
    std::unique_ptr<IptvPlayers> players;
};

TEST_F(IptvPlayerRouteTest, AChosenChannelPushesOnePlayerThatFollowsTheSession)
{
    choose("b");
    ASSERT_EQ(navigator->depth(), 2);
    IptvPlayerScreenState *state = screen();
    ASSERT_TRUE(state);
    IptvPlaybackSession *session = players->sessions().current();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->hasScreen());
    EXPECT_TRUE(state->canFullscreen()) << "the application's desktop host reached the page";
    QQuickItem *fullscreenButton =
            navigator->currentRoute()->item()->findChild<QQuickItem *>(QStringLiteral("iptvFullscreenButton"));
    ASSERT_TRUE(fullscreenButton);
    EXPECT_TRUE(fullscreenButton->isVisible());
    ASSERT_EQ(playbacks.size(), 1u);
    // The URL is asked of the service first and may need several turns of the event loop, so this
    // waits for the load itself and not for a fixed number of turns.
    ASSERT_TRUE(spinUntil([&] { return playbacks[0]->backend->urls.size() == 1; }));
    EXPECT_EQ(playbacks[0]->backend->urls.first(), QStringLiteral("http://127.0.0.1:9/b"));
    EXPECT_EQ(state->channelTitle(), QStringLiteral("2  Channel B"));
    EXPECT_EQ(state->channels()->rowCount(), 3);
    // Having the URL is not enough: the page stays in loading until the backend reports its first
    // frame.
    EXPECT_EQ(state->status(), IptvPlayerScreenState::Status::loading);

    playbacks[0]->backend->send(LiveBackendEvent::firstFrame);
    drainEvents();
    EXPECT_EQ(state->status(), IptvPlayerScreenState::Status::playing);

    // Another channel while the player shows: tuned on the same page.
    choose("c");
    EXPECT_EQ(navigator->depth(), 2);
    // The same state object, not merely the same depth, shows that the page was kept and not
    // replaced by a new one.
    EXPECT_EQ(screen(), state);
    EXPECT_EQ(state->channelName(), QStringLiteral("Channel C"));
    EXPECT_EQ(playbacks.size(), 1u);

    // Zapping from the page tunes the session.
    state->tuneNeighbour(-1);
    drainEvents();
    EXPECT_EQ(state->channelName(), QStringLiteral("Channel B"));
}

TEST_F(IptvPlayerRouteTest, ThePlayersKeysHaveTheFocusAndEscapeEndsTheSession)
{
    choose("a");
    ASSERT_TRUE(screen());
    frames.drawFrame(); // the pushed route settles its focus after its first frame
    EXPECT_EQ(focused(), QStringLiteral("iptv-player-keys"));
    // A weak pointer, as the session is expected to be deleted once the player has been left.
    QPointer<IptvPlaybackSession> session = players->sessions().current();

    // Page Down moves forward in the list, from a to b, and reaches the page only if its key node
    // has the focus.
    press(Qt::Key_PageDown);
    drainEvents();
    EXPECT_EQ(screen()->channelName(), QStringLiteral("Channel B"));

    // Press and release are sent separately here, since the test has to look at the navigator
    // between them.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &down);
    EXPECT_EQ(navigator->depth(), 2) << "back acts on the key-up";
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &up);
    // The pop itself happens in the release, but disposing the playback and deleting the session
    // take queued events.
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(playbacks[0]->disposed);
    EXPECT_FALSE(session) << "a closed session with no screen goes";
    EXPECT_EQ(players->sessions().current(), nullptr);

    // Choosing again makes a new session and player.
    choose("a");
    EXPECT_EQ(navigator->depth(), 2);
    // The list still has the disposed playback of the first session, so a size of 2 means exactly
    // one new one.
    EXPECT_EQ(playbacks.size(), 2u);
}

TEST_F(IptvPlayerRouteTest, BackInThePlayersFullScreenIsRefusedUntilTheWindowLeftIt)
{
    choose("a");
    IptvPlayerScreenState *state = screen();
    ASSERT_TRUE(state);
    // The player's full-screen scope is already open at this point, which is why the manager
    // counts the full screen as the player's.
    fullscreen.setFullscreen(true); // the window reports it entered while the player is open
    ASSERT_TRUE(fullscreen.playerOwnsFullscreen());
    // Read without draining events: the layout follows the manager directly.
    EXPECT_EQ(state->layout(), IptvPlayerLayout::fullscreen);

    // The mouse's Back button asks the navigator, which asks the page.
    EXPECT_FALSE(navigator->maybePop());
    EXPECT_EQ(navigator->depth(), 2);
    // The refused request did not change the window's state, so the test reports the window as
    // having left full screen. The same request is then accepted.
    fullscreen.setFullscreen(false);
    // The window is 1280 wide, above the 900 at which the page goes side by side.
    EXPECT_EQ(state->layout(), IptvPlayerLayout::sideBySide);
    EXPECT_TRUE(navigator->maybePop());
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(playbacks[0]->disposed);
    EXPECT_EQ(fullscreen.scopeDepth(), 0) << "the player's full-screen scope closed with the page";
}

} // namespace
} // namespace zorvan
