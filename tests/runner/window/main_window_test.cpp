/*
 * Drives a real MainWindow over an engine host, a file-backed key store and a hand-advanced clock,
 * and checks stored placement, full screen and the channels served. Tests put placement bytes into
 * the store before open() and read them back once the window has moved or persisted. Calls go out
 * over the window channel, while messages the window sends the other way collect in notifications.
 * Two kinds of time are in play: the delayed placement write follows the manual clock, and Qt's
 * own events need the real wait in settle().
 */
#include "engine/engine_host.h"
#include "engine/standard_codec.h"
#include "keelson_plugin/keelson_plugin.h"
#include "runner/key_store.h"
#include "runner/window/main_window.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/temp_data_root.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

using namespace zorvan::runner;
using namespace zorvan::runner::test;
using engine::Value;

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    // Can be called again after window.reset(): window, channel and message handler are replaced
    // while the host and the store stay, which lets a test reopen on changed bytes.
    void open(QSize size = {1280, 720})
    {
        window = std::make_unique<MainWindow>(*host, store, clock);
        window->setAppEntry([](engine::EngineHost &, const QStringList &) { return 0; });
        ASSERT_TRUE(window->open(QStringLiteral("Zorvan"), QPoint(10, 10), size, {}));
        channel = std::make_unique<engine::MethodChannel>(kWindowChannel, host->appMessenger());
        // Keeps the arguments and drops the method name, so a test sees just Value(true) or
        // Value(false). The empty reply lets the sender's call complete.
        host->appMessenger().setMessageHandler(
                kWindowChannel, [this](const QByteArray &message, const engine::BinaryReply &reply) {
                    notifications.push_back(engine::StandardMethodCodec::decodeMethodCall(message).arguments);
                    reply.send({});
                });
    }
    void storePlacement(const QByteArray &bytes)
    {
        store.setValue(kRunnerKey, kWindowPlacementValue, RegValue::binary(bytes));
    }
    // Empty when no value is stored, and also when fromBytes yields nothing for the bytes found.
    std::optional<WindowPlacement> storedPlacement() const
    {
        const auto v = store.value(kRunnerKey, kWindowPlacementValue);
        return v ? WindowPlacement::fromBytes(v->data) : std::nullopt;
    }
    engine::MethodResponse call(const char *method, Value args = {})
    {
        return zorvan::test::runTask(channel->invoke(QString::fromLatin1(method), std::move(args)));
    }
    // Runs the event loop for 20 ms of real time so that move and resize events arrive. The manual
    // clock stands still meanwhile, so no delayed write comes due here.
    void settle() { QTest::qWait(20); }

    zorvan::test::TempDataRoot root;
    FileKeyStore store{root.path() + QStringLiteral("/registry")};
    zorvan::ManualClock clock;
    // Declared ahead of host, whose initialiser takes them: members are built in this order and
    // destroyed in reverse, so the arguments outlast the host.
    int argc = 1;
    char name[8] = "zorvan";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<engine::EngineHost> host = std::make_unique<engine::EngineHost>(argc, argv);
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<engine::MethodChannel> channel;
    std::vector<Value> notifications;

    // The window was built on the host and so goes first. The wait then gives mpv teardowns up to
    // 10 seconds to finish before the next test starts.
    void TearDown() override
    {
        window.reset();
        host.reset();
        zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    }
};

TEST_F(MainWindowTest, OpensAtTheStoredPlacementAndNeverMinimised)
{
    WindowPlacement p;
    p.showCommand = WindowPlacement::minimised;
    p.normalRect = QRect(150, 100, 600, 400);
    storePlacement(p.toBytes());
    open();
    EXPECT_EQ(window->view().geometry(), QRect(150, 100, 600, 400));
    EXPECT_FALSE(window->view().windowStates() & Qt::WindowMinimized);
    EXPECT_EQ(window->view().title(), u"Zorvan"_qs);
}

// A placement left by a larger screen (or a screen since made smaller) comes
// back inside the free area of the screen the window opens on, moved the
// least: a window restored wider than its screen hides its right edge.
TEST_F(MainWindowTest, PlacementLargerThanItsScreenComesBackInsideIt)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The case needs a free area narrower than the stored 1280, so a wider screen fails here
    // instead of passing without testing anything.
    ASSERT_LT(room.width(), 1280);
    WindowPlacement p;
    p.normalRect = QRect(room.left() + 10, room.top() + 10, 1280, 720);
    storePlacement(p.toBytes());
    open();
    // (The test platform moves a shown window by its frame: the size is what
    // tells, and the left edge inside the screen.)
    const QRect placed = window->view().geometry();
    EXPECT_LE(placed.width(), room.width()) << placed.width();
    EXPECT_LE(placed.height(), room.height()) << placed.height();
    EXPECT_LT(placed.left(), room.left() + 16) << placed.left();
    // The placement written next is the size the window now has.
    window->persistOnClose();
    ASSERT_TRUE(storedPlacement());
    EXPECT_EQ(storedPlacement()->normalRect.size(), placed.size());
}

TEST_F(MainWindowTest, PlacementOfAnotherSizeIsIgnored)
{
    open();
    // Where the window lands with nothing stored, as the baseline for a placement that is ignored.
    const QRect unplaced = window->view().geometry();
    WindowPlacement p;
    p.normalRect = QRect(200, 150, 800, 500);
    // One byte either side of 44, so both a shorter and a longer value must be refused, not just a
    // truncated one.
    for (int size : {43, 45}) {
        QByteArray bytes = p.toBytes();
        bytes.resize(size);
        // The window writes its own placement as it goes: the bad one after it.
        window.reset();
        storePlacement(bytes);
        open();
        EXPECT_EQ(window->view().geometry().topLeft(), unplaced.topLeft()) << size;
        EXPECT_NE(window->view().geometry().size(), p.normalRect.size()) << size;
    }
}

TEST_F(MainWindowTest, MovesAreWrittenOnce500msAfterTheLast)
{
    open();
    settle();
    // Lets any write left from opening come due, then deletes it, so that a placement found later
    // can only come from the moves below.
    clock.advance(1000);
    store.deleteValues(kRunnerKey, {kWindowPlacementValue});
    window->view().setPosition(40, 40);
    settle();
    clock.advance(300);
    window->view().setPosition(60, 60);
    settle();
    // Now 600 ms after the first move but 300 ms after the second. A wait counted from the first
    // move would have ended at 500, so an empty store shows that the second move restarted it.
    clock.advance(300);
    EXPECT_FALSE(storedPlacement()) << "written before the last move had rested";
    // Brings the rest after the second move to exactly 500 ms, when the write is due with the last
    // position, 60,60.
    clock.advance(200);
    ASSERT_TRUE(storedPlacement());
    EXPECT_EQ(storedPlacement()->normalRect.topLeft(), QPoint(60, 60));
}

TEST_F(MainWindowTest, FullScreenSwitchesOnceAndNotifiesBeforeReplying)
{
    open();
    EXPECT_EQ(call("isFullScreen").value(), Value(false));
    const QRect windowed = window->view().geometry();
    EXPECT_EQ(call("setFullScreen", args({{u"isFullScreen"_qs, true}})).value(), Value());
    // There is no settle() after the call: the notification has to be in by the time the reply
    // arrives.
    EXPECT_EQ(notifications, (std::vector<Value>{Value(true)}));
    EXPECT_EQ(call("setFullScreen", args({{u"isFullScreen"_qs, true}})).value(), Value());
    // Asking for the state already in force gets a normal reply but sends no second notification.
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_EQ(call("isFullScreen").value(), Value(true));
    EXPECT_TRUE(window->view().flags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->view().geometry(), window->view().screen()->geometry());

    // A malformed request reads as "leave".
    EXPECT_EQ(call("setFullScreen", args({{u"isFullScreen"_qs, "yes"}})).value(), Value());
    EXPECT_EQ(notifications.back(), Value(false));
    EXPECT_FALSE(window->view().flags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->view().geometry(), windowed);
    EXPECT_TRUE(call("toggle").isNotImplemented());
}

TEST_F(MainWindowTest, ClosingInFullScreenKeepsTheWindowedPlacement)
{
    open();
    window->view().setGeometry(QRect(120, 90, 900, 600));
    settle();
    EXPECT_TRUE(window->placementWritePending());
    window->applyFullScreen(true);
    EXPECT_FALSE(window->placementWritePending()) << "the waiting write is dropped";
    // Well past the 500 ms delay, so a write still waiting would run here. Closing must then store
    // the windowed rectangle and not the one that fills the screen.
    clock.advance(1000);
    window->persistOnClose();
    ASSERT_TRUE(storedPlacement());
    EXPECT_EQ(storedPlacement()->normalRect, QRect(120, 90, 900, 600));
}

TEST_F(MainWindowTest, PlayerPluginsAndWindowChannelAreServed)
{
    open();
    engine::MethodChannel audio(zorvan::runner::kAudioPlayerChannel, host->appMessenger());
    EXPECT_EQ(zorvan::test::runTask(audio.invoke(u"isInitialized"_qs)).value(), Value(false));
    engine::MethodChannel video(zorvan::runner::kVideoPlayerChannel, host->appMessenger());
    EXPECT_EQ(zorvan::test::runTask(video.invoke(u"isModeChanged"_qs)).value(), Value(false));
    engine::MethodChannel transport(keelson::kMethodsChannel, host->appMessenger());
    // Checks only that something answers on this channel; what it answers is left open.
    EXPECT_FALSE(zorvan::test::runTask(transport.invoke(u"updateState"_qs)).isMissingHandler());
    bool activated = false;
    QObject::connect(window.get(), &MainWindow::activated, [&] { activated = true; });
    window->view().setWindowStates(Qt::WindowMinimized);
    window->activate(Handover{{}, QStringLiteral("token-1")});
    EXPECT_TRUE(activated);
    EXPECT_FALSE(window->view().windowStates() & Qt::WindowMinimized);
    // The token served that one request and is not offered again.
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
}

} // namespace
