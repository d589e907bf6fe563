/*
 * Checks how the commands of a companion remote become calls of installed handlers or key presses
 * at the window's focused item. The handler cases use a receiver without a key simulator and note
 * which callbacks ran. The key cases attach a simulator to a focus manager whose frames are drawn
 * by hand, because a press is delivered with the next frame and not at once. The player cases
 * follow how an open player takes over the home slot and hands it back, with owners told apart by
 * address, and the last case sends commands to real QML controls.
 */
#include "app/companion_remote/providers/companion_remote_receiver.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_event_simulator.h"
#include "app/theme/focus_theme.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/qml_singletons.h"
#include "tests/support/memory_log.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace Qt::StringLiterals;

TEST(CompanionRemoteReceiverTest, PlayerCommandsRunTheInstalledHandlers)
{
    CompanionRemoteReceiver receiver;
    QStringList ran;
    // The inner lambda copies `name`, which ends with the call to `record`, but refers to `ran`,
    // which lives as long as the case.
    const auto record = [&ran](QString name) { return [&ran, name] { ran.append(name); }; };
    receiver.playerHandlers.onSubtitles = record(QStringLiteral("subtitles"));
    receiver.playerHandlers.onSeekBackward = record(QStringLiteral("seekBackward"));
    // onHome() gives a reference to the slot itself, so assigning to it installs the handler.
    receiver.onHome() = record(QStringLiteral("home"));

    EXPECT_TRUE(receiver.handleCommand(QStringLiteral("subtitles")));
    EXPECT_TRUE(receiver.handleCommand(QStringLiteral("seekBackward")));
    EXPECT_TRUE(receiver.handleCommand(QStringLiteral("home")));
    // The result tells whether a handler ran: false stands for an empty slot as well as for a
    // command that has no slot.
    EXPECT_FALSE(receiver.handleCommand(QStringLiteral("nextTrack"))); // no handler
    EXPECT_FALSE(receiver.handleCommand(QStringLiteral("skipIntro"))); // logged, never handled
    EXPECT_EQ(ran, (QStringList{"subtitles", "seekBackward", "home"}));
}

namespace {

// A window with one focused node that records the keys reaching it through
// the window's key road, manual frames and clock, and a receiver over the
// remotes' directional-pad simulator attached to that road.
class CompanionRemoteReceiverKeysTest : public ::testing::Test
{
protected:
    CompanionRemoteReceiverKeysTest()
    {
        // The manager gets the address of `frames`, so no frame passes unless a case draws one.
        manager = &FocusManager::install(window, {.frames = &frames});
        item.setSize(QSizeF(100, 50));
        item.setParentItem(window.contentItem());
        FocusNode *node = FocusNode::of(&item, true);
        node->setKeyHandler([this](const AppKeyEvent &event) {
            if (event.isDown())
                downs.push_back(event.logicalKey);
            else if (event.kind == KeyEventKind::up)
                ups.push_back(event.logicalKey);
            // Presses and releases go to separate lists, while this one takes an entry for both,
            // so a single key stroke leaves two devices.
            devices.push_back(event.device);
            return KeyResult::handled;
        });
        node->requestFocus();
        simulator.attach(manager);
        // Set after the focus request, so that a later switch to keyboard mode can be put down to
        // the command under test.
        manager->inputMode().setMode(InputMode::pointer);
        // Drops what the setup logged; the cases search the log for warnings.
        MemoryLogOutput::clearLogs();
    }

    // Sends a command and draws the frame that its key press waits for, so a caller sees the
    // finished effect.
    void handle(RemoteCommandType type, std::optional<QVariantMap> data = {})
    {
        receiver.handleCommand(RemoteCommand(type, std::move(data)));
        frames.drawFrame();
    }

    // The order of the members matters, as they are destroyed from the bottom up: the receiver
    // before the simulator it points to, the window before the frame scheduler, and the scoped
    // clock before the clock it refers to.
    ManualClock clock;
    ScopedClock scoped{clock};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    QQuickItem item;
    std::vector<int> downs;
    std::vector<int> ups;
    std::vector<KeyDevice> devices;
    KeyEventSimulatorController simulator{KeyDevice::dpad, {}, clock};
    CompanionRemoteReceiver receiver{&simulator};
};

} // namespace

TEST_F(CompanionRemoteReceiverKeysTest, KeyCommandsPressTheirKeyOnceAfterTheNextFrameInKeyboardMode)
{
    struct Case
    {
        RemoteCommandType type;
        int key;
    };
    // Back arrives as the gamepad's B button and not as Escape. Play, pause and play/pause give
    // the same key here, since no player has installed handlers for them.
    const Case cases[] = {
            {RemoteCommandType::dpadUp, Qt::Key_Up},
            {RemoteCommandType::dpadDown, Qt::Key_Down},
            {RemoteCommandType::dpadLeft, Qt::Key_Left},
            {RemoteCommandType::dpadRight, Qt::Key_Right},
            {RemoteCommandType::select, Qt::Key_Return},
            {RemoteCommandType::back, AppKeys::gamepadB},
            {RemoteCommandType::contextMenu, Qt::Key_Menu},
            {RemoteCommandType::play, Qt::Key_Space},
            {RemoteCommandType::pause, Qt::Key_Space},
            {RemoteCommandType::playPause, Qt::Key_Space},
            // No player handles full screen: the window's F key.
            {RemoteCommandType::fullscreen, Qt::Key_F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(enumName(c.type).toStdString());
        downs.clear();
        ups.clear();
        devices.clear();
        // Reset for each row, or the keyboard mode left by the row before would satisfy the check
        // below.
        manager->inputMode().setMode(InputMode::pointer);
        // Calls the receiver directly instead of handle(), to look at the state between the
        // command and the frame: the mode has switched already, the key has not been sent.
        receiver.handleCommand(RemoteCommand(c.type));
        EXPECT_TRUE(manager->inputMode().isKeyboardMode());
        EXPECT_TRUE(downs.empty()) << "the press waits for the next frame";
        frames.drawFrame();
        EXPECT_EQ(downs, std::vector<int>{c.key});
        EXPECT_EQ(ups, std::vector<int>{c.key});
        EXPECT_EQ(devices, (std::vector<KeyDevice>{KeyDevice::dpad, KeyDevice::dpad}));
    }
}

TEST_F(CompanionRemoteReceiverKeysTest, ProtocolCommandsLeaveTheInputModeAloneAndUnhandledOnesWarnButStillSwitchIt)
{
    for (const RemoteCommandType type :
         {RemoteCommandType::syncState, RemoteCommandType::disconnect, RemoteCommandType::ping, RemoteCommandType::pong,
          RemoteCommandType::ack, RemoteCommandType::deviceInfo}) {
        SCOPED_TRACE(enumName(type).toStdString());
        // The mode is not reset in this loop, so a switch caused by one type would also show in
        // the rows after it. The data is sent along to show that it makes no difference.
        handle(type, QVariantMap{{QStringLiteral("playerActive"), true}});
        EXPECT_FALSE(manager->inputMode().isKeyboardMode());
    }
    EXPECT_TRUE(downs.empty());
    EXPECT_FALSE(test::loggedContaining(LogLevel::warning, QStringLiteral("CompanionRemoteReceiver")));

    for (const RemoteCommandType type : {RemoteCommandType::volumeSet, RemoteCommandType::skipIntro,
                                         RemoteCommandType::skipCredits, RemoteCommandType::qualitySettings}) {
        SCOPED_TRACE(enumName(type).toStdString());
        // Back to pointer mode before each type, so that each has to make the switch itself.
        manager->inputMode().setMode(InputMode::pointer);
        handle(type);
        EXPECT_TRUE(manager->inputMode().isKeyboardMode());
        EXPECT_TRUE(test::logged(LogLevel::warning,
                                 QStringLiteral("CompanionRemoteReceiver: Unhandled command type: ") + enumText(type)));
    }
    EXPECT_TRUE(downs.empty());

    // A command whose slot nobody filled still counts as the viewer's input.
    manager->inputMode().setMode(InputMode::pointer);
    handle(RemoteCommandType::tabSettings);
    EXPECT_TRUE(manager->inputMode().isKeyboardMode());
}

TEST_F(CompanionRemoteReceiverKeysTest, FullScreenGoesToTheOpenPlayerAndBackToTheFKeyWhenItCloses)
{
    int toggles = 0;
    // Its address serves as the player's identity; the value does not matter.
    int player = 0;
    CompanionRemoteReceiver::PlayerHandlers handlers;
    handlers.onFullscreen = [&toggles] { ++toggles; };
    receiver.openPlayer(&player, std::move(handlers), [] {});
    handle(RemoteCommandType::fullscreen);
    EXPECT_EQ(toggles, 1);
    // An installed handler takes the place of the key, so the window must not see F as well, which
    // could toggle twice.
    EXPECT_TRUE(downs.empty());

    receiver.closePlayer(&player);
    handle(RemoteCommandType::fullscreen);
    // The closed player's handler is gone: the counter stays at 1 and the key takes over again.
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(downs, std::vector<int>{Qt::Key_F});
}

TEST(CompanionRemoteReceiverTest, ThePlayerBorrowsHomeAndTheLastPlayerToCloseGivesTheMainScreensBack)
{
    CompanionRemoteReceiver receiver;
    QStringList ran;
    const auto record = [&ran](QString name) { return [&ran, name] { ran.append(name); }; };
    // Three variables for three distinct addresses, used as owners.
    int mainScreen = 0;
    int first = 0;
    int second = 0;
    receiver.wire(&mainScreen, {.onTabDiscover = record("main.tabDiscover"), .onHome = record("main.home")});
    // Fills the stop slot alone, so a press of stop tells which player's handlers are installed.
    const auto handlersOf = [&](const QString &name) {
        CompanionRemoteReceiver::PlayerHandlers handlers;
        handlers.onStop = record(name + ".stop");
        return handlers;
    };
    const auto press = [&receiver](RemoteCommandType type) { receiver.handleCommand(RemoteCommand(type)); };

    // One player: its home, its stop; the main screen's tabs stay.
    receiver.openPlayer(&first, handlersOf("first"), record("first.home"));
    press(RemoteCommandType::home);
    press(RemoteCommandType::stop);
    press(RemoteCommandType::tabDiscover);
    receiver.closePlayer(&first);
    press(RemoteCommandType::home);
    press(RemoteCommandType::stop);
    // Five presses and four entries: the last stop finds no handler, because closing the player
    // cleared its slots.
    EXPECT_EQ(ran, (QStringList{"first.home", "first.stop", "main.tabDiscover", "main.home"}));
    // Nothing may stay behind, or a later close could hand back a home from this round.
    EXPECT_EQ(receiver.playerOwner, nullptr);
    EXPECT_FALSE(bool(receiver.savedHome));

    // The second player opens before the first closes: closing the first
    // changes nothing, closing the second gives the main screen's home back.
    ran.clear();
    receiver.openPlayer(&first, handlersOf("first"), record("first.home"));
    receiver.openPlayer(&second, handlersOf("second"), record("second.home"));
    // No longer the owner since the second player opened, so this close must touch neither the
    // handlers nor the saved home.
    receiver.closePlayer(&first);
    press(RemoteCommandType::home);
    press(RemoteCommandType::stop);
    receiver.closePlayer(&second);
    press(RemoteCommandType::home);
    press(RemoteCommandType::stop);
    // "main.home" at the end shows that the second opening did not save "first.home" as the one to
    // give back.
    EXPECT_EQ(ran, (QStringList{"second.home", "second.stop", "main.home"}));

    // A newer main screen starting while a player is open leaves the home to
    // the player; when it closes the newer screen's comes back, never the
    // home of the screen that went meanwhile.
    ran.clear();
    int newerMainScreen = 0;
    receiver.openPlayer(&first, handlersOf("first"), record("first.home"));
    receiver.wire(&newerMainScreen, {.onHome = record("newer.home")});
    // The old screen's release comes after the newer one has wired itself. It is no longer the
    // owner, so the call must not clear the newer handlers.
    receiver.releaseIfOwner(&mainScreen);
    press(RemoteCommandType::home);
    receiver.closePlayer(&first);
    press(RemoteCommandType::home);
    press(RemoteCommandType::tabDiscover);
    // Three presses and two entries: the newer screen gave no tab handler, and wiring replaced the
    // whole set, so the old "main.tabDiscover" is gone.
    EXPECT_EQ(ran, (QStringList{"first.home", "newer.home"}));
    EXPECT_EQ(receiver.mainScreenOwner(), &newerMainScreen);

    // The main screen going while the player is open: nothing of it is run
    // after the player closes.
    ran.clear();
    receiver.openPlayer(&second, handlersOf("second"), record("second.home"));
    receiver.releaseIfOwner(&newerMainScreen);
    press(RemoteCommandType::home);
    receiver.closePlayer(&second);
    press(RemoteCommandType::home);
    // The second press of home runs nothing: the saved home went when its screen was released,
    // since calling it could reach a screen that is gone.
    EXPECT_EQ(ran, QStringList{"second.home"});
}

TEST(CompanionRemoteReceiverTest, SearchPassesTheQueryTextOrNoneAndRefusesAQueryOfAnotherKind)
{
    CompanionRemoteReceiver receiver;
    std::vector<std::optional<QString>> queries;
    int owner = 0;
    receiver.wire(&owner, {.onSearch = [&queries](const std::optional<QString> &query) { queries.push_back(query); }});

    receiver.handleCommand(RemoteCommand(RemoteCommandType::search, QVariantMap{{u"query"_s, u"dune"_s}}));
    receiver.handleCommand(RemoteCommand(RemoteCommandType::search));
    receiver.handleCommand(RemoteCommand(RemoteCommandType::search, QVariantMap{{u"other"_s, u"x"_s}}));
    receiver.handleCommand(RemoteCommand(RemoteCommandType::search, QVariantMap{{u"query"_s, QVariant()}}));
    // The handler ran four times. A missing map, a map without the key and an invalid value all
    // count as a search without text.
    EXPECT_EQ(queries, (std::vector<std::optional<QString>>{u"dune"_s, std::nullopt, std::nullopt, std::nullopt}));

    // QVariant would turn 42 or true into text if asked, so the refusal has to look at the stored
    // type before converting.
    for (const QVariant &query : {QVariant(42), QVariant(QVariantList{u"dune"_s}), QVariant(true)}) {
        EXPECT_THROW(receiver.handleCommand(RemoteCommand(RemoteCommandType::search, QVariantMap{{u"query"_s, query}})),
                     FormatException);
    }
    // Still four: the exception came before the handler was called.
    EXPECT_EQ(queries.size(), 4u);
}

namespace {

// Two controls in one row with a gap of 50 between them, so the right arrow has a plain target.
// Each has its own counter, which shows where a select landed.
constexpr auto selectSceneQml = R"(
import QtQuick
import Zorvan

Item {
    width: 300; height: 100
    property int selects: 0
    property int rightSelects: 0
    FocusNode.route: true
    FocusableWrapper {
        objectName: "left"
        width: 100; height: 60
        disableScale: true
        onSelect: parent.selects++
    }
    FocusableWrapper {
        objectName: "right"
        x: 150; width: 100; height: 60
        disableScale: true
        onSelect: parent.rightSelects++
    }
}
)";

} // namespace

TEST(CompanionRemoteReceiverTest, SelectAndArrowsReachTheFocusedQmlControlThroughTheWindowsKeyRoad)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    QQmlEngine engine;
    // The import path and the singletons have to be in place before the component is created, as
    // the scene imports Zorvan.
    engine.addImportPath(u"qrc:/"_s);
    QmlSingletons::provide(engine, theme);
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager &manager = FocusManager::install(window, {.frames = &frames});
    QQmlComponent component(&engine);
    component.setData(selectSceneQml, QUrl(u"qrc:/test/remote_select_scene.qml"_s));
    // setParentItem() sets the visual parent and not the owner, so the pointer keeps the scene
    // and, being declared later, deletes it before the window.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    root->setParentItem(window.contentItem());
    window.resize(300, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *left = root->findChild<FocusableWrapperState *>(u"left"_s);
    auto *right = root->findChild<FocusableWrapperState *>(u"right"_s);
    ASSERT_TRUE(left && right);
    // Without a focused control the first select would have no target.
    ASSERT_TRUE(left->requestFocus());

    KeyEventSimulatorController simulator(KeyDevice::dpad, {}, clock);
    simulator.attach(&manager);
    CompanionRemoteReceiver receiver(&simulator);
    // Command and frame go together, so the effect can be read right after the call.
    const auto command = [&](RemoteCommandType type) {
        receiver.handleCommand(RemoteCommand(type));
        frames.drawFrame();
    };
    command(RemoteCommandType::select);
    EXPECT_EQ(root->property("selects").toInt(), 1);
    command(RemoteCommandType::dpadRight);
    EXPECT_TRUE(right->isFocused());
    command(RemoteCommandType::select);
    // The left counter stays at 1: the second select followed the focus to the right and did not
    // reach both controls.
    EXPECT_EQ(root->property("selects").toInt(), 1);
    EXPECT_EQ(root->property("rightSelects").toInt(), 1);
    EXPECT_TRUE(manager.inputMode().isKeyboardMode());
}
