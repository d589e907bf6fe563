/*
 * Runs the desktop host against a fake runner window and checks which full-screen requests reach
 * that window and what state remains. A call to the host goes through the shared full-screen
 * manager and the window service to the fake, and the window's report travels back the same way. A
 * request and its report are separate events, so the tests drain the event loop wherever they want
 * the report to have arrived, and hold it back to examine a pending request. The last tests use
 * the application context instead, for the shortcut bindings and the leave-on-close setting.
 */
#include "app/iptv/ui/desktop/iptv_desktop_host.h"

#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/platform/native_window_service.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/errors.h"
#include "engine/binary_messenger.h"
#include "tests/app/services/fake_runner_window.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::drainEvents;
using test::runTask;

// The host over a full-screen state that follows a fake runner window.
struct HostOverWindow
{
    // The flag is captured by value, so the setting callback stays valid for as long as the
    // environment holds it.
    explicit HostOverWindow(bool exitOnClose = false)
        : environment{.exitOnCloseSetting = [exitOnClose] { return exitOnClose; }}
    {
        service.initialize();
        manager.setWindowService(&service);
    }

    // The full-screen values the window was asked for, in order.
    std::vector<bool> requests() const
    {
        // Other calls to the runner are skipped, so a test can compare the whole list, including
        // its order and any repeats.
        std::vector<bool> values;
        for (const engine::MethodCall &call : runner.calls) {
            if (call.method == QLatin1String("setFullScreen"))
                values.push_back(call.arguments[u"isFullScreen"].toBool());
        }
        return values;
    }
    void windowReports(bool on)
    {
        // The fake's own state changes together with the report, so the two agree. This imitates a
        // change made from the window's side and adds nothing to requests().
        runner.fullScreen = on;
        runner.report(on);
        drainEvents();
    }

    // The order of these members matters: each is built from those above it, and destruction runs
    // the other way, so the host goes before the manager and window service it works with.
    engine::MessengerPair messengers;
    test::FakeRunnerWindow runner{messengers.platform()};
    FullscreenStateManager manager;
    NativeWindowService service{messengers.app(), manager};
    IptvDesktopHostEnvironment environment;
    IptvDesktopHost host{manager, environment};
};

TEST(IptvDesktopHostTest, ClosingThePlayerLeavesOnlyTheFullScreenItTurnedOnOrStillAwaits)
{
    enum class During { nothing, playerEnters, playerEntersThenWindowLeaves, playerEntersUnconfirmed };
    struct Case
    {
        const char *name;
        bool fullscreenBefore;
        bool exitOnCloseSetting;
        During during;
        // An empty list means that closing the player must send nothing at all, not even a
        // redundant false. The windowed case with the setting on relies on this.
        std::vector<bool> requests;
        bool fullscreenAfter;
    };
    const Case cases[] = {
            {"turned on in the player", false, false, During::playerEnters, {true, false}, false},
            {"on before the player", true, false, During::nothing, {}, true},
            {"on before, the setting asks to leave", true, true, During::nothing, {false}, false},
            {"windowed throughout, setting on", false, true, During::nothing, {}, false},
            {"left with the window's own controls", false, false, During::playerEntersThenWindowLeaves, {true}, false},
            {"requested, not yet reported", false, false, During::playerEntersUnconfirmed, {true, false}, false},
    };
    for (const Case &c : cases) {
        // Each case gets its own window and manager, so the recorded requests start empty and no
        // full-screen state carries over.
        HostOverWindow setup(c.exitOnCloseSetting);
        IptvDesktopHost &host = setup.host;
        // The report has to come before the scope opens, because only then does the full screen
        // count as not turned on by the player. Closing then leaves it alone unless the setting is
        // on.
        if (c.fullscreenBefore)
            setup.windowReports(true);
        host.openPlayerScope();
        switch (c.during) {
        case During::nothing:
            break;
        case During::playerEnters:
            runTask(host.setFullscreen(true));
            drainEvents();
            break;
        case During::playerEntersThenWindowLeaves:
            runTask(host.setFullscreen(true));
            drainEvents();
            // The window has already left by itself, so the player no longer has anything to undo:
            // the list stays {true}, with no false added on closing.
            setup.windowReports(false);
            break;
        case During::playerEntersUnconfirmed:
            // With the fake already in full screen, the request is recorded but no report follows
            // it. Closing must still send false, or the window could end up in full screen after
            // the player is gone.
            setup.runner.fullScreen = true; // the window takes its time to report
            runTask(host.setFullscreen(true));
            EXPECT_TRUE(host.hasPendingRequest()) << c.name;
            break;
        }
        host.closePlayerScope();
        drainEvents();
        EXPECT_EQ(setup.requests(), c.requests) << c.name;
        EXPECT_EQ(setup.manager.isFullscreen(), c.fullscreenAfter) << c.name;
        // Closing also has to drop an unanswered request, otherwise a late report could be
        // credited to a player that is no longer open.
        EXPECT_FALSE(host.hasPendingRequest()) << c.name;
        EXPECT_EQ(setup.manager.scopeDepth(), 0) << c.name;
    }
}

TEST(IptvDesktopHostTest, TheWindowReportingFullScreenSettlesTheRequestAndTheScopeFlagSaysWhoOwnsIt)
{
    HostOverWindow setup;
    setup.host.openPlayerScope();
    setup.runner.fullScreen = true; // the report comes later
    runTask(setup.host.setFullscreen(true));
    EXPECT_TRUE(setup.host.hasPendingRequest());
    // Asking is not owning: the flag turns true only when the window reports full screen while the
    // scope is open.
    EXPECT_FALSE(setup.host.playerOwnsFullscreen());

    setup.windowReports(true);
    EXPECT_FALSE(setup.host.hasPendingRequest());
    EXPECT_TRUE(setup.host.isFullscreen());
    EXPECT_TRUE(setup.host.playerOwnsFullscreen());

    // Entering while already in full screen leaves nothing pending; leaving clears it too.
    runTask(setup.host.setFullscreen(true));
    // The window already is in the state asked for, so no new report would come to settle this
    // request. It is still passed on, which is why true appears twice in the list at the end.
    EXPECT_FALSE(setup.host.hasPendingRequest());
    runTask(setup.host.setFullscreen(false));
    drainEvents();
    EXPECT_FALSE(setup.host.isFullscreen());
    EXPECT_FALSE(setup.host.hasPendingRequest());
    setup.host.closePlayerScope();
    // Closing the scope adds no fourth entry, since the player had already left full screen and
    // the setting is off.
    EXPECT_EQ(setup.requests(), (std::vector<bool>{true, true, false}));
}

TEST(IptvDesktopHostTest, NestedScopesCloseTheManagersScopeOnlyAsOftenAsOpened)
{
    HostOverWindow setup;
    setup.host.openPlayerScope();
    setup.host.openPlayerScope();
    EXPECT_EQ(setup.manager.scopeDepth(), 2);
    setup.host.closePlayerScope();
    setup.host.closePlayerScope();
    // One close more than opens: the depth goes 2, 1, 0 and stays at 0. Going below that would
    // upset the scopes of other users of the same manager.
    setup.host.closePlayerScope();
    EXPECT_EQ(setup.manager.scopeDepth(), 0);
}

TEST(IptvDesktopHostTest, AFailedWindowRequestIsIgnored)
{
    FullscreenStateManager manager; // no window service: the request goes nowhere
    IptvDesktopHostEnvironment environment;
    IptvDesktopHost host(manager, environment);
    host.openPlayerScope();
    runTask(host.setFullscreen(true));
    // The task ends without an exception, yet the request stays open, because only a window report
    // would settle it and none can come here.
    EXPECT_TRUE(host.hasPendingRequest());
    host.closePlayerScope();
    drainEvents();
    EXPECT_FALSE(host.isFullscreen());
}

class IptvDesktopHostContextTest : public test::PrefsFixture
{};

TEST_F(IptvDesktopHostContextTest, ShortcutBindingsFollowTheUsersKeysAndFallBackToTheDefaults)
{
    FullscreenStateManager manager;
    IptvDesktopHost fromContext(manager, contextIptvDesktopHostEnvironment(context()));
    const IptvShortcutBindings bindings = runTask(fromContext.shortcutBindings());
    // Checked first because the next comparison would also hold for the built-in defaults and
    // could not tell the two sources apart.
    ASSERT_FALSE(bindings.usesDefaults());
    EXPECT_EQ(bindings.hotKey(ShortcutAction::playPause), defaultHotKey(ShortcutAction::playPause));

    // A later change of the user's bindings is seen by the lookup already made.
    const std::shared_ptr<KeyboardShortcutsService> shortcuts = runTask(context().keyboardShortcuts());
    const HotKey rebound{PhysicalKey::letter('k'), {HotKeyModifier::control}};
    runTask(shortcuts->setHotkey(shortcutActionId(ShortcutAction::playPause), rebound));
    // Disabling an action must stay distinct from having no service: the lookup returns no key
    // here instead of falling back to the default one.
    runTask(shortcuts->setHotkey(shortcutActionId(ShortcutAction::muteToggle), std::nullopt));
    EXPECT_EQ(bindings.hotKey(ShortcutAction::playPause), rebound);
    EXPECT_EQ(bindings.hotKey(ShortcutAction::muteToggle), std::nullopt) << "a disabled action has none";

    IptvDesktopHostEnvironment failing;
    // The co_return is not reached, but it makes the lambda a coroutine, so the error is kept in
    // the task and surfaces where the task is awaited, not at the call.
    failing.keyboardShortcuts = []() -> QCoro::Task<std::shared_ptr<KeyboardShortcutsService>> {
        throw StateError(QStringLiteral("no shortcuts"));
        co_return std::shared_ptr<KeyboardShortcutsService>();
    };
    IptvDesktopHost unavailable(manager, failing);
    const IptvShortcutBindings defaults = runTask(unavailable.shortcutBindings());
    EXPECT_TRUE(defaults.usesDefaults());
    EXPECT_EQ(defaults.hotKey(ShortcutAction::muteToggle), defaultHotKey(ShortcutAction::muteToggle));
}

TEST_F(IptvDesktopHostContextTest, TheLeaveOnCloseSettingCountsAsOffUntilTheSettingsAreReady)
{
    // The environment is made before the settings are opened and the same object is asked each
    // time, so the callback has to look the store up on every call. The second false is the
    // setting's default, the first the answer without a store.
    const IptvDesktopHostEnvironment environment = contextIptvDesktopHostEnvironment(context());
    EXPECT_FALSE(environment.exitOnCloseSetting()) << "settings not opened yet";
    const std::shared_ptr<SettingsService> store = settings();
    EXPECT_FALSE(environment.exitOnCloseSetting());
    runTask(store->write(SettingsService::exitFullscreenOnPlayerClose, true));
    EXPECT_TRUE(environment.exitOnCloseSetting());
}

} // namespace
} // namespace zorvan
