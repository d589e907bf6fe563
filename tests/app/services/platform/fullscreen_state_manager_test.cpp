/*
 * Checks how a full-screen flag follows two sources, a simulated runner window and a window
 * manager, and how nested player scopes decide whether the player owns full screen. Runner reports
 * travel over a messenger pair to the service, which passes them to the manager; switching
 * requests go the other way as method calls. The flag changes with the runner's report and not
 * with the request, so the tests drain or spin the event loop before they read it.
 */
#include "app/services/platform/fullscreen_state_manager.h"

#include "app/services/platform/native_window_service.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "tests/app/services/fake_runner_window.h"
#include "tests/app/services/fake_window_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using test::runTask;

namespace {

class FullscreenTest : public ::testing::Test
{
protected:
    // Runs after the members are built, so the runner already serves the platform end when the
    // service is initialized.
    void SetUp() override { service.initialize(); }
    // Reports arrive through the event loop, so it is drained here and callers can check the state
    // right away.
    void runnerReports(const engine::Value &value)
    {
        runner.report(value);
        test::drainEvents();
    }

    // Declaration order matters: the runner and the service use the ends of this pair, and the
    // service and the spy refer to the manager. Members are destroyed in reverse, so the users go
    // first.
    engine::MessengerPair messengers;
    test::FakeRunnerWindow runner{messengers.platform()};
    FullscreenStateManager manager;
    NativeWindowService service{messengers.app(), manager};
    QSignalSpy changes{&manager, &FullscreenStateManager::changed};
};

TEST_F(FullscreenTest, FollowsTheRunnerAndTheWindowManagerAndNotifiesOnlyRealChanges)
{
    runnerReports(true);
    EXPECT_TRUE(manager.isFullscreen());
    EXPECT_FALSE(manager.playerOwnsFullscreen()) << "no player was open";
    runnerReports(true);
    EXPECT_EQ(changes.count(), 1) << "a repeated report does not notify";
    runnerReports(QStringLiteral("yes")); // not a bool: ignored
    runnerReports(false);
    EXPECT_FALSE(manager.isFullscreen());
    // One for the turn on and one for the turn off; the repeated true and the text added nothing.
    EXPECT_EQ(changes.count(), 2);

    test::FakeWindowManager window;
    manager.startMonitoring(window);
    manager.startMonitoring(window);
    window.enter();
    EXPECT_TRUE(manager.isFullscreen());
    EXPECT_EQ(changes.count(), 3) << "monitoring registers once";
    window.leave();
    EXPECT_FALSE(manager.isFullscreen());
}

TEST_F(FullscreenTest, PlayerScopesRecordWhoTurnedFullScreenOn)
{
    manager.endScope(); // without a scope: nothing
    // The depth stops at zero, so a stray end cannot unbalance the next begin.
    EXPECT_EQ(manager.scopeDepth(), 0);

    manager.beginScope();
    // Ownership is set by a turn on seen while a scope is open, and the turn off below takes it
    // away again.
    runnerReports(true);
    EXPECT_TRUE(manager.playerOwnsFullscreen());
    runnerReports(false);
    EXPECT_FALSE(manager.playerOwnsFullscreen());

    // Nested scopes (the IPTV player around the video player).
    runnerReports(true);
    // The scope opened above was never ended, so this begin makes the depth two. It takes both
    // ends below to bring it back to zero and drop the ownership.
    manager.beginScope();
    EXPECT_TRUE(manager.playerOwnsFullscreen()) << "an inner scope keeps the flag";
    manager.endScope();
    EXPECT_TRUE(manager.playerOwnsFullscreen()) << "the inner end keeps it";
    manager.endScope();
    EXPECT_FALSE(manager.playerOwnsFullscreen());
    EXPECT_TRUE(manager.isFullscreen()) << "closing a scope never switches full screen";

    // Full screen that was on before the player opened is not the player's.
    manager.beginScope();
    // The flag is still on from before and no turn on was reported inside this scope, so nothing
    // is credited to the player.
    EXPECT_FALSE(manager.playerOwnsFullscreen());
}

TEST_F(FullscreenTest, SwitchingGoesThroughTheRunnerAndTheStateFollowsItsReport)
{
    // Asks the runner first; since it says no, the result is false and no `setFullScreen` follows.
    EXPECT_FALSE(runTask(manager.exitFullscreenIfActive()));
    EXPECT_EQ(runner.methods(), std::vector<QString>{QStringLiteral("isFullScreen")}) << "nothing switched";

    runTask(manager.enterFullscreen());
    EXPECT_EQ(runner.calls.back().arguments, engine::Value(engine::ValueMap({{QStringLiteral("isFullScreen"), true}})));
    // The finished request is not enough, as the state only changes once the runner's report has
    // come through the loop.
    EXPECT_TRUE(test::spinUntil([&] { return manager.isFullscreen(); }));

    runTask(manager.toggleFullscreen());
    EXPECT_TRUE(test::spinUntil([&] { return !manager.isFullscreen(); }));

    runTask(manager.enterFullscreen());
    ASSERT_TRUE(test::spinUntil([&] { return manager.isFullscreen(); }));
    // Cleared so that the list below holds just the calls of the exit: the question, then the
    // switch.
    runner.calls.clear();
    EXPECT_TRUE(runTask(manager.exitFullscreenIfActive()));
    EXPECT_EQ(runner.methods(),
              (std::vector<QString>{QStringLiteral("isFullScreen"), QStringLiteral("setFullScreen")}));
    EXPECT_TRUE(test::spinUntil([&] { return !manager.isFullscreen(); }));

    // A full-screen change made outside the application's calls is followed too.
    runner.fullScreen = true;
    runnerReports(true);
    EXPECT_TRUE(manager.isFullscreen());
}

TEST(NativeWindowService, AnUnansweredQuestionCountsAsNotFullScreen)
{
    engine::MessengerPair messengers; // nothing serves the platform end
    FullscreenStateManager manager;
    NativeWindowService service(messengers.app(), manager);
    EXPECT_FALSE(runTask(service.isFullScreen()));
    // The exit relies on the same question, so without an answer it also reports that there was
    // nothing to leave.
    EXPECT_FALSE(runTask(manager.exitFullscreenIfActive()));
}

} // namespace
