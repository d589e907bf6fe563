/*
 * Drives MainScreenState without a window, against a fake environment, a hand-moved clock and tab
 * bodies that write their calls into one list. A test sets fields of the fake, has make() build
 * and mount the state, then acts through keys, route events, remote commands or the fake's
 * signals. Results are read back from the state, its signals, the environment's call list and the
 * hook list. Work that the state leaves for after a frame runs only in drawFrames(), so many tests
 * draw first and then clear the lists to drop the startup calls. The clock, the environment and
 * the hook list are shared by the states made in one test.
 */
#include "app/screens/main/main_screen.h"

#include "app/companion_remote/providers/companion_remote_receiver.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/screens/main/fake_main_screen_environment.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"
#include "tests/support/model_rows.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using enum NavigationTabId;
using test::FakeMainScreenEnvironment;
using test::RecordingTabBody;

AppKeyEvent key(KeyEventKind kind, int logicalKey, KeyDevice device = KeyDevice::keyboard,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {.kind = kind, .logicalKey = logicalKey, .device = device, .modifiers = modifiers};
}

using test::loggedContaining;

// One press: down then up; the answer of the up.
KeyResult press(MainScreenState &state, int logicalKey, KeyDevice device = KeyDevice::keyboard)
{
    state.handleKey(key(KeyEventKind::down, logicalKey, device));
    return state.handleKey(key(KeyEventKind::up, logicalKey, device));
}

// The states are locals of the test bodies, so they are destroyed before these members, which they
// and their tab bodies refer to.
class MainScreenStateTest : public ::testing::Test
{
protected:
    // Fields that decide the startup, such as env.section, must be set before this call, because
    // it mounts the state at once. A second call in one test gives another state on the same env,
    // receiver and hooks.
    std::unique_ptr<MainScreenState> make(MainScreenOptions options = {})
    {
        auto state = std::make_unique<MainScreenState>(
                env,
                [this](NavigationTabId tab, const LibrariesBodyCallbacks &callbacks) {
                    // Keeping the callbacks lets a test speak as the libraries screen. The state
                    // made last wins, because each new libraries body overwrites them.
                    if (tab == libraries)
                        librariesCallbacks = callbacks;
                    return std::make_unique<RecordingTabBody>(tab, hooks);
                },
                options, &receiver);
        state->mount();
        return state;
    }
    // Draws frames until nothing waits for one.
    void drawFrames()
    {
        // A frame callback may ask for another frame, so one pass can be too few. The limit of
        // five ends the loop even if something asks again each time.
        for (int i = 0; i < 5 && env.frameScheduler.pending() > 0; ++i)
            env.frameScheduler.drawFrame();
    }

    ManualClock clock;
    // Declared after the clock it refers to, so it is destroyed before that clock.
    ScopedClock scopedClock{clock};
    FakeMainScreenEnvironment env;
    CompanionRemoteReceiver receiver;
    // Entries read "tab.hook" or "tab.hook:argument", in the order of the calls across all bodies,
    // so comparing the whole list also checks the order between tabs.
    QStringList hooks;
    LibrariesBodyCallbacks librariesCallbacks;
};

TEST_F(MainScreenStateTest, StartupSectionWaitsForLiveTvUnlessTheUserChoseATab)
{
    env.section = liveTv;
    auto state = make();
    EXPECT_EQ(state->selectedTab(), discover);
    // The wish for live TV is kept while discover stands in. It is cleared once it is fulfilled,
    // as the check after the signal shows.
    EXPECT_EQ(state->pendingStartupTab(), liveTv);
    EXPECT_EQ(state->screens(), (QList<NavigationTabId>{discover, libraries, search, downloads, settings}));

    // Setting the field tells the state nothing; the signal makes it look again. The other tests
    // use the same pair of steps.
    env.liveTv = true;
    Q_EMIT env.liveTvSourcesChanged();
    EXPECT_EQ(state->selectedTab(), liveTv);
    EXPECT_EQ(state->pendingStartupTab(), std::nullopt);

    // The user chose a tab before live TV showed: it stays.
    env.liveTv = false;
    auto second = make();
    second->selectTab(search);
    env.liveTv = true;
    Q_EMIT env.liveTvSourcesChanged();
    EXPECT_EQ(second->selectedTab(), search);
}

TEST_F(MainScreenStateTest, ExploreComesWithoutASwitchAndItsSettingRemovesIt)
{
    env.section = explore;
    auto state = make();
    EXPECT_FALSE(state->visibleTabs().contains(explore));

    env.catalogSource = true;
    Q_EMIT env.catalogSourcesChanged();
    EXPECT_TRUE(state->visibleTabs().contains(explore));
    // Explore is the startup section here too, but unlike live TV its late arrival only adds the
    // tab and leaves the selection alone.
    EXPECT_EQ(state->selectedTab(), discover);

    state->selectTab(explore);
    RecordingTabBody *exploreBody = static_cast<RecordingTabBody *>(state->bodyOf(explore));
    ASSERT_NE(exploreBody, nullptr);
    // The address is compared after the tabs change: the same pointer means that the body was kept
    // and not built anew.
    const TabBodyState *librariesBody = state->bodyOf(libraries);
    env.showExplore = false;
    Q_EMIT env.showExploreTabSettingChanged();
    EXPECT_EQ(state->bodyOf(explore), nullptr);
    // The selected tab itself was removed, so the selection falls back to discover.
    EXPECT_EQ(state->selectedTab(), discover);
    // Bodies of tabs that stay visible keep their state.
    EXPECT_EQ(state->bodyOf(libraries), librariesBody);
}

TEST_F(MainScreenStateTest, SelectingTabsCallsTheHooksOfTheBodies)
{
    auto state = make();
    drawFrames();
    hooks.clear();

    state->selectTab(libraries);
    // The old tab is hidden before the new one is shown, and focus comes last. No frame is drawn
    // in between, so all three hooks run inside selectTab().
    EXPECT_EQ(hooks, (QStringList{"discover.onTabHidden", "libraries.onTabShown", "libraries.focusActiveTabIfReady"}));

    // The same tab again: no hooks; discover again refreshes the home screen.
    hooks.clear();
    state->selectTab(libraries);
    EXPECT_TRUE(hooks.isEmpty());
    state->selectTab(discover);
    hooks.clear();
    state->selectTab(discover);
    EXPECT_EQ(hooks, QStringList{"discover.refresh"});

    // A hidden tab changes nothing at all.
    hooks.clear();
    QSignalSpy changes(state.get(), &MainScreenState::selectionChanged);
    state->selectTab(liveTv);
    EXPECT_EQ(state->selectedTab(), discover);
    EXPECT_TRUE(hooks.isEmpty());
    EXPECT_EQ(changes.count(), 0);

    // Search focuses its field after the frame, unless told not to.
    state->selectTab(search);
    drawFrames();
    EXPECT_TRUE(hooks.contains("search.focusSearchInput"));
    state->selectTab(discover);
    hooks.clear();
    state->selectTab(search, false);
    drawFrames();
    // Comparing the full list, and not just looking for one entry, proves that no focusSearchInput
    // followed the frame.
    EXPECT_EQ(hooks, (QStringList{"discover.onTabHidden", "search.onTabShown"}));
}

TEST_F(MainScreenStateTest, RouteEventsHideAndShowTheHomeScreen)
{
    auto state = make();
    drawFrames();
    hooks.clear();
    state->didPushNext();
    EXPECT_EQ(hooks, QStringList{"discover.onTabHidden"});
    hooks.clear();
    state->didPopNext();
    // Coming back from a pushed screen shows the tab and then refreshes it, while didPush() below
    // gives the refresh alone.
    EXPECT_EQ(hooks, (QStringList{"discover.onTabShown", "discover.refresh"}));
    hooks.clear();
    state->didPush();
    EXPECT_EQ(hooks, QStringList{"discover.refresh"});

    // Another tab: nothing for the home screen.
    state->selectTab(settings);
    hooks.clear();
    state->didPushNext();
    state->didPopNext();
    EXPECT_TRUE(hooks.isEmpty());
}

TEST_F(MainScreenStateTest, BackOnTheFirstTabShowsTheHintAndASecondWithinThreeSecondsExits)
{
    auto state = make();
    state->focusSidebar();
    drawFrames();
    const QString hint = QStringLiteral("Press back again to exit");

    EXPECT_EQ(press(*state, Qt::Key_Back), KeyResult::handled);
    EXPECT_EQ(env.snackBars, QStringList{hint});
    // 2.9 s is just inside the window, so this press exits. At exactly 3.0 s, tested below, the
    // window is already over.
    clock.advance(2900);
    press(*state, Qt::Key_Back);
    EXPECT_EQ(env.count("requestExit"), 1);

    // After 3.0 s the hint shows again.
    press(*state, Qt::Key_Back);
    clock.advance(3000);
    press(*state, Qt::Key_Back);
    // Four presses and a repeat give three hints: the first press, the one after the exit, and the
    // one 3.0 s later. The press that exits adds none and also ends its pair, so the next press
    // starts over with a hint.
    EXPECT_EQ(env.snackBars, (QStringList{hint, hint, hint}));
    EXPECT_EQ(env.count("requestExit"), 1);
}

TEST_F(MainScreenStateTest, BackMovesToTheFirstTabThenToTheRail)
{
    auto state = make();
    // Must be listening before the second Back, which asks the rail to focus its home item.
    QSignalSpy home(state.get(), &MainScreenState::railFocusHomeItemRequested);
    state->selectTab(search);
    drawFrames();

    // Focus in the content: Back goes to the rail.
    press(*state, AppKeys::gamepadB, KeyDevice::gamepad);
    // The first Back moves only the focus and search stays selected; changing the tab takes a
    // second press from the rail.
    EXPECT_TRUE(state->isSidebarFocused());
    EXPECT_EQ(state->selectedTab(), search);

    // From the rail: the first tab and its rail item.
    press(*state, AppKeys::gamepadB, KeyDevice::gamepad);
    EXPECT_EQ(state->selectedTab(), discover);
    EXPECT_EQ(home.count(), 1);
    EXPECT_TRUE(env.snackBars.isEmpty());
}

TEST_F(MainScreenStateTest, KeyboardEscapeOnTheFirstTabOnlyLeavesFullScreen)
{
    auto state = make();
    state->focusSidebar();
    EXPECT_EQ(press(*state, Qt::Key_Escape), KeyResult::handled);
    EXPECT_EQ(env.count("exitFullscreenIfActive"), 1);
    EXPECT_TRUE(env.snackBars.isEmpty());
    // Besides answering handled, the key marks Back as dealt with in the shared coordinator.
    // Reading the mark here also consumes it before the gamepad press below.
    EXPECT_TRUE(env.guards.backCoordinator.consumeIfHandled());

    // Gamepad B in the same place shows the hint.
    press(*state, AppKeys::gamepadB, KeyDevice::gamepad);
    EXPECT_EQ(env.snackBars.size(), 1);
}

TEST_F(MainScreenStateTest, ShortcutsForFullScreenAndSearch)
{
    auto state = make();
    // Sends the down alone: these shortcuts act on the press and need no key up.
    const auto down = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return state->handleKey(key(KeyEventKind::down, k, KeyDevice::keyboard, m));
    };
    EXPECT_EQ(down(Qt::Key_F11), KeyResult::handled);
    state->selectTab(settings);
    EXPECT_EQ(down(Qt::Key_F11), KeyResult::handled);
    EXPECT_EQ(env.count("toggleFullscreen"), 2);

    // Control with Meta is another combination, so the shortcut must not match when an extra
    // modifier is held.
    EXPECT_EQ(down(Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier), KeyResult::ignored);
    EXPECT_EQ(state->selectedTab(), settings);
    // Focus is put in the rail first, to show that the shortcut also takes it back out to the
    // content.
    state->focusSidebar();
    EXPECT_EQ(down(Qt::Key_F, Qt::ControlModifier), KeyResult::handled);
    EXPECT_EQ(state->selectedTab(), search);
    EXPECT_FALSE(state->isSidebarFocused());
    drawFrames();
    EXPECT_TRUE(hooks.contains("search.focusSearchInput"));

    // Offline Ctrl+F is taken and does nothing.
    auto offline = make({.isOfflineMode = true});
    EXPECT_EQ(offline->handleKey(key(KeyEventKind::down, Qt::Key_F, KeyDevice::keyboard, Qt::ControlModifier)),
              KeyResult::handled);
    // Offline there is no search tab to go to, so the selection stays on downloads although the
    // key was answered as handled.
    EXPECT_EQ(offline->selectedTab(), downloads);
}

TEST_F(MainScreenStateTest, TheKeyUpThatClosedAPushedScreenDoesNotActHere)
{
    auto state = make();
    state->selectTab(search);
    drawFrames();
    state->didPopNext();
    // The down went to the screen that has just closed and only the up arrives here. It is
    // answered as handled, so nobody else acts on it, but the focus must not move to the rail.
    EXPECT_EQ(state->handleKey(key(KeyEventKind::up, Qt::Key_Back)), KeyResult::handled);
    EXPECT_FALSE(state->isSidebarFocused());
    drawFrames();
    // After the frame a complete press counts again, so the swallowing does not outlast the return
    // to this screen.
    press(*state, Qt::Key_Back);
    EXPECT_TRUE(state->isSidebarFocused());

    // Not the current route: Back is not ours.
    env.routeCurrent = false;
    EXPECT_EQ(press(*state, Qt::Key_Back), KeyResult::ignored);
}

TEST_F(MainScreenStateTest, LayoutFollowsTheRailFocusAndThePinnedSetting)
{
    auto state = make();
    state->setLayoutWidth(1280);
    // With the narrow rail the numbers fill the width: 80 + 1200 = 1280.
    EXPECT_EQ(state->contentLayout(), (ContentLayout{80, 1200}));
    state->focusSidebar();
    // A focused rail widens to 220 but the content keeps its 1200, so the sum of 1420 runs past
    // the layout width. The content is pushed aside and not laid out again at each change of
    // focus.
    EXPECT_EQ(state->contentLayout(), (ContentLayout{220, 1200}));
    state->onContentFocusChanged(true);
    EXPECT_FALSE(state->isSidebarFocused());
    EXPECT_EQ(state->contentLayout(), (ContentLayout{80, 1200}));

    QSignalSpy changes(state.get(), &MainScreenState::navigationLayoutChanged);
    env.pinned = true;
    Q_EMIT env.sidebarPinnedChanged();
    EXPECT_EQ(changes.count(), 1);
    // A pinned rail takes its room for good, so here the content does shrink: 1280 - 220 = 1060.
    EXPECT_EQ(state->contentLayout(), (ContentLayout{220, 1060}));
}

TEST_F(MainScreenStateTest, ChoosingInTheRailRestoresFocusOnlyForTheShownTab)
{
    auto state = make();
    QSignalSpy content(state.get(), &MainScreenState::contentFocusRequested);
    drawFrames();
    content.clear();
    hooks.clear();

    state->focusSidebar();
    // Says that something inside the content had the focus, which is what there is to restore when
    // the shown tab is chosen again.
    state->setContentHasFocusedChild(true);
    state->onDestinationSelected(QStringLiteral("discover"));
    drawFrames();
    EXPECT_EQ(content.count(), 1);
    // Discover is already shown, so the content gets its old focus back through the signal and the
    // body is not asked to choose a new target.
    EXPECT_FALSE(hooks.contains("discover.focusActiveTabIfReady"));

    hooks.clear();
    state->focusSidebar();
    state->onDestinationSelected(QStringLiteral("libraries"));
    drawFrames();
    // The count stays at one: for a tab that was not shown, the body picks the focus itself and no
    // restore is requested.
    EXPECT_EQ(content.count(), 1);
    EXPECT_TRUE(hooks.contains("libraries.focusActiveTabIfReady"));
}

TEST_F(MainScreenStateTest, OfflineModeRestrictsTheTabsAndReturnsToTheTabBefore)
{
    auto state = make();
    state->selectLibrary(QStringLiteral("s1:lib"));
    // value(0) gives an empty string when no such hook was recorded, so a missing call fails the
    // comparison and does not read past the end of the list.
    EXPECT_EQ(hooks.filter("loadLibrary").value(0), "libraries.loadLibrary:s1:lib");
    const TabBodyState *downloadsBody = state->bodyOf(downloads);

    env.offlineReported = true;
    env.visibleOnline = false;
    Q_EMIT env.offlineStatusChanged();
    EXPECT_TRUE(state->isOfflineMode());
    EXPECT_EQ(state->screens(), (QList<NavigationTabId>{downloads, settings}));
    EXPECT_EQ(state->selectedTab(), downloads);
    EXPECT_EQ(state->selectedLibraryKey(), std::nullopt);
    // Downloads exists in both modes, so its body must survive the switch with whatever state it
    // holds.
    EXPECT_EQ(state->bodyOf(downloads), downloadsBody);

    // Cleared so that the counts below belong to the return online and not to the startup.
    env.calls.clear();
    env.offlineReported = false;
    env.visibleOnline = true;
    Q_EMIT env.offlineStatusChanged();
    EXPECT_FALSE(state->isOfflineMode());
    EXPECT_EQ(state->selectedTab(), libraries);
    // The tab from before is restored but the library chosen in it is not: the key was dropped on
    // going offline.
    EXPECT_EQ(state->selectedLibraryKey(), std::nullopt);
    // Coming back online primes the services again.
    EXPECT_EQ(env.count("startBinder"), 1);
    EXPECT_EQ(env.count("loadAllLibraries"), 1);
}

// Offline, the screen follows whether the device has a network (the rail
// says why it is offline from it), also while it stays offline.
TEST_F(MainScreenStateTest, OfflineFollowsWhetherTheDeviceHasANetwork)
{
    auto state = make();
    QSignalSpy connection(state.get(), &MainScreenState::connectionChanged);
    env.offlineReported = true;
    env.visibleOnline = false;
    Q_EMIT env.offlineStatusChanged();
    EXPECT_TRUE(state->isOfflineMode());
    EXPECT_TRUE(state->hasNetworkConnection());
    // Drops the signals from going offline, so that the count below covers only the loss of the
    // network while the mode stays the same.
    connection.clear();
    env.network = false;
    Q_EMIT env.offlineStatusChanged();
    EXPECT_FALSE(state->hasNetworkConnection());
    EXPECT_EQ(connection.count(), 1);
    env.offlineReported = false;
    env.network = true;
    env.visibleOnline = true;
    Q_EMIT env.offlineStatusChanged();
    EXPECT_FALSE(state->isOfflineMode());
    EXPECT_TRUE(state->hasNetworkConnection());
}

// The page drawn over a body binds to it: a body whose tab leaves goes only
// after the view has been told the new set of bodies and has deleted the
// page, never while the page still reads it.
TEST_F(MainScreenStateTest, ALeavingTabsBodyOutlivesTheViewsLastLookAtIt)
{
    auto state = make();
    // A QPointer turns null when the object is deleted, so the test can watch the body's life
    // without prolonging it.
    QPointer<TabBodyState> librariesBody = state->bodyOf(libraries);
    ASSERT_TRUE(librariesBody);
    bool toldWithoutIt = false;
    bool goneBeforeTold = false;
    QObject::connect(state.get(), &MainScreenState::tabsChanged, [&] {
        // With the body already gone the search below would prove nothing, so toldWithoutIt stays
        // false and the test fails.
        if (!librariesBody)
            return;
        const QVariantList rows = test::rowsOf(state->bodyModel());
        if (std::none_of(rows.cbegin(), rows.cend(), [&](const QVariant &row) {
                return row.toMap().value(QStringLiteral("body")).value<QObject *>() == librariesBody.data();
            }))
            toldWithoutIt = true;
    });
    // Runs at the moment of deletion and notes whether the view had by then seen a model without
    // this body.
    QObject::connect(librariesBody.data(), &QObject::destroyed, [&] { goneBeforeTold = !toldWithoutIt; });

    env.offlineReported = true;
    env.visibleOnline = false;
    Q_EMIT env.offlineStatusChanged();
    ASSERT_TRUE(state->isOfflineMode());
    EXPECT_TRUE(toldWithoutIt);
    EXPECT_FALSE(librariesBody.isNull()) << "the view deletes its delegate later, from the event queue";
    // Runs what was posted during the switch. The body must still exist before this line and be
    // gone after it.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(librariesBody.isNull()) << "the body goes after the delegate";
    EXPECT_FALSE(goneBeforeTold);
}

TEST_F(MainScreenStateTest, OpenedOfflineStaysOfflineUntilAVisibleServerIsOnline)
{
    env.visibleOnline = false;
    env.anyOnline = false;
    auto state = make({.isOfflineMode = true});
    drawFrames();
    EXPECT_EQ(state->selectedTab(), downloads);
    // Opened offline, the screen starts neither the profile work nor the remote host, but the
    // update check still runs.
    EXPECT_EQ(env.count("startBinder"), 0);
    EXPECT_EQ(env.count("showRequiredProfileSelection"), 0);
    EXPECT_EQ(env.count("startCompanionRemoteHost"), 0);
    EXPECT_EQ(env.count("startUpdateCheck"), 1);

    // The signal alone does not bring the screen online: visibleOnline is still false.
    Q_EMIT env.offlineStatusChanged();
    EXPECT_TRUE(state->isOfflineMode());

    env.visibleOnline = true;
    Q_EMIT env.offlineStatusChanged();
    EXPECT_FALSE(state->isOfflineMode());
    // There was no earlier tab to return to, so going online selects discover.
    EXPECT_EQ(state->selectedTab(), discover);
}

TEST_F(MainScreenStateTest, ReconnectRunsOnceAndRebindsWhenNoVisibleServerCameBack)
{
    env.visibleOnline = false;
    env.anyOnline = true;
    // Holds the reconnect open until setValue(), so the test can look at the state while the
    // attempt is still running.
    env.reconnectGate.emplace();
    auto state = make({.isOfflineMode = true});
    state->triggerReconnect();
    EXPECT_TRUE(state->isReconnecting());
    // A second request during a running attempt is dropped, which is why only one check is
    // counted.
    state->triggerReconnect();
    EXPECT_EQ(env.count("checkAndReconnectServers"), 1);
    env.reconnectGate->setValue();
    test::drainEvents();
    // A server is online but none that is visible, so the profile is bound again. That alone does
    // not end offline mode.
    EXPECT_EQ(env.count("rebindActive"), 1);
    EXPECT_FALSE(state->isReconnecting());
    EXPECT_TRUE(state->isOfflineMode());
}

TEST_F(MainScreenStateTest, ServicesArePrimedOnceWhenBindingSettlesOrAfterFifteenSeconds)
{
    {
        // This state lives in its own block, so it is gone before the second case and cannot react
        // to the signals there.
        auto state = make();
        drawFrames();
        EXPECT_TRUE(state->onlineServicesPrimed());
        EXPECT_EQ(env.count("loadAllLibraries"), 1);
        EXPECT_EQ(env.count("resumeQueuedDownloads"), 1);
        EXPECT_EQ(hooks.filter("primeRefresh"),
                  (QStringList{"discover.primeRefresh", "libraries.primeRefresh", "search.primeRefresh"}));
        // Passes the fifteen-second limit to show that its timer does not prime a second time.
        clock.advance(20000);
        EXPECT_EQ(env.count("loadAllLibraries"), 1);
    }
    env.calls.clear();
    env.binding = true;
    MemoryLogOutput::clearLogs();
    auto state = make();
    drawFrames();
    EXPECT_FALSE(state->onlineServicesPrimed());
    clock.advance(MainScreenState::bindingSettleLimitMs);
    EXPECT_TRUE(state->onlineServicesPrimed());
    EXPECT_TRUE(loggedContaining(QStringLiteral("ActiveProfileBinder still binding after 15s")));
    env.binding = false;
    Q_EMIT env.activeProfileChanged();
    // The binding ends only after the limit has primed the services. The count is still one, so
    // the late end does not prime them again.
    EXPECT_EQ(env.count("loadAllLibraries"), 1);
}

TEST_F(MainScreenStateTest, WithoutServersTabsArePrimedAndTheFirstServerResumesDownloads)
{
    env.visibleOnline = false;
    env.anyOnline = false;
    auto state = make();
    drawFrames();
    EXPECT_EQ(env.count("loadAllLibraries"), 0);
    EXPECT_EQ(env.count("resumeQueuedDownloads"), 0);
    // The three content tabs are primed even without a server, while loading libraries and
    // resuming downloads need one.
    EXPECT_EQ(hooks.filter("primeRefresh").size(), 3);

    env.anyOnline = true;
    Q_EMIT env.serverStatusChanged();
    // Sent twice on purpose: only the first report of an online server resumes the downloads.
    Q_EMIT env.serverStatusChanged();
    EXPECT_EQ(env.count("resumeQueuedDownloads"), 1);
    EXPECT_EQ(env.resumedWith, env.onlineClient);
}

TEST_F(MainScreenStateTest, TheProfilePickerShowsWhenNeededAndFocusWaitsForIt)
{
    struct Case
    {
        const char *name;
        bool active;
        bool selectionOnOpen;
        bool skip;
        bool picker;
    };
    const Case cases[] = {
            {"profiles but none active", false, false, false, true},
            {"active, selection on open", true, true, false, true},
            {"active, no selection on open", true, false, false, false},
            {"skipped", false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.calls.clear();
        env.profileId = c.active ? std::optional<QString>(QStringLiteral("p1")) : std::nullopt;
        env.selectionOnOpen = c.selectionOnOpen;
        // A fresh gate for each row, since the one before has already been opened. It holds the
        // picker open until setValue().
        env.pickerClosed.emplace();
        auto state = make({.skipInitialProfileSelection = c.skip});
        QSignalSpy content(state.get(), &MainScreenState::contentFocusRequested);
        drawFrames();
        EXPECT_EQ(env.count("showRequiredProfileSelection"), c.picker ? 1 : 0);
        // Where the picker shows, focus and the update check wait behind it. The checks after the
        // gate opens expect one of each in every row, so a row without a picker must not get them
        // twice.
        EXPECT_EQ(content.count(), c.picker ? 0 : 1);
        EXPECT_EQ(env.count("startUpdateCheck"), c.picker ? 0 : 1);
        env.pickerClosed->setValue();
        test::drainEvents();
        EXPECT_EQ(content.count(), 1);
        EXPECT_EQ(env.count("startUpdateCheck"), 1);
        EXPECT_EQ(env.count("startCompanionRemoteHost"), 1);
    }

    // Connections but no profile at all: the session is settled.
    env.calls.clear();
    env.profileId.reset();
    env.profiles = false;
    env.storedConnections = true;
    auto state = make();
    drawFrames();
    EXPECT_EQ(env.count("settleSessionAfterRemoval"), 1);
    EXPECT_EQ(env.count("showRequiredProfileSelection"), 0);
}

TEST_F(MainScreenStateTest, ASecondBindingOfTheSameProfileRefreshesEveryContentTab)
{
    auto state = make();
    drawFrames();
    hooks.clear();
    env.calls.clear();

    // Binding going on and off again stands for a second binding of the same profile; the startup
    // above was the first.
    env.binding = true;
    Q_EMIT env.activeProfileChanged();
    env.binding = false;
    Q_EMIT env.activeProfileChanged();
    EXPECT_EQ(hooks.filter("fullRefresh"),
              (QStringList{"discover.fullRefresh", "libraries.fullRefresh", "search.fullRefresh"}));
    // The whole list is compared, so order counts: caches and libraries are cleared before
    // anything is loaded again, and no other environment call may slip in.
    EXPECT_EQ(env.calls,
              (QStringList{"clearVolatileCaches", "clearLibraries", "notifyServersConnected", "refreshDownloadMetadata",
                           "refreshLibraries", "clearShuffle", "refreshProfileSettings"}));
}

TEST_F(MainScreenStateTest, WindowCloseExitsWithZeroAlsoWhenTheGracefulExitHangs)
{
    auto state = make();
    // With closing prevented, the window reports the wish to close, and the state decides when the
    // program ends.
    EXPECT_TRUE(env.calls.contains("setPreventClose:true"));
    env.gracefulExit.emplace();
    MemoryLogOutput::clearLogs();
    Q_EMIT env.windowCloseRequested();
    EXPECT_EQ(env.exitCode, std::nullopt);
    // The gate is never opened before this point, so only the time limit can bring about the exit.
    clock.advance(MainScreenState::gracefulCloseLimitMs);
    EXPECT_EQ(env.exitCode, 0);
    EXPECT_TRUE(loggedContaining(QStringLiteral("Graceful window close failed; exiting immediately")));

    state.reset();
    EXPECT_TRUE(env.calls.contains("setPreventClose:false"));
    // The hung exit ends at last: its late outcome changes nothing, and the
    // waits behind it are let go.
    env.gracefulExit->setValue();
    EXPECT_EQ(env.exitCode, 0);
}

TEST_F(MainScreenStateTest, CompanionRemoteCommandsSteerTheTabs)
{
    auto state = make();
    drawFrames();
    state->selectTab(settings);
    receiver.handleCommand(QStringLiteral("tabNext"));
    // Settings is the last tab and discover the first, so tabNext wraps round the end, and
    // tabPrevious wraps back the other way.
    EXPECT_EQ(state->selectedTab(), discover);
    receiver.handleCommand(QStringLiteral("tabPrevious"));
    EXPECT_EQ(state->selectedTab(), settings);
    receiver.handleCommand(QStringLiteral("tabLibraries"));
    EXPECT_EQ(state->selectedTab(), libraries);

    hooks.clear();
    receiver.handleCommand(QStringLiteral("search"), {{QStringLiteral("query"), QStringLiteral("  dune  ")}});
    drawFrames();
    EXPECT_EQ(state->selectedTab(), search);
    // The query is trimmed before it is handed on, "  dune  " becoming "dune". With a query to
    // run, the search field is not focused.
    EXPECT_TRUE(hooks.contains("search.submitSearchQuery:dune"));
    EXPECT_FALSE(hooks.contains("search.focusSearchInput"));
    hooks.clear();
    state->selectTab(discover);
    // Only blanks trim to nothing, so this acts like a search without a query: the field gets the
    // focus and nothing is submitted.
    receiver.handleCommand(QStringLiteral("search"), {{QStringLiteral("query"), QStringLiteral("   ")}});
    drawFrames();
    EXPECT_TRUE(hooks.contains("search.focusSearchInput"));
    EXPECT_TRUE(hooks.filter("submitSearchQuery").isEmpty());

    // A newer main screen takes the receiver over; the older one leaves it alone.
    auto newer = make();
    state.reset();
    // The older screen goes after the newer one took over, so its clean-up must not clear an owner
    // that is no longer itself.
    EXPECT_EQ(receiver.mainScreenOwner(), newer.get());
    newer.reset();
    EXPECT_EQ(receiver.mainScreenOwner(), nullptr);
    EXPECT_FALSE(receiver.handleCommand(QStringLiteral("tabNext")));
}

TEST_F(MainScreenStateTest, WatchTogetherCallbacksNavigateAndCloseThePlayer)
{
    auto state = make();
    ASSERT_TRUE(env.watchTogether.onMediaSwitch);
    EXPECT_TRUE(test::runTask(
            env.watchTogether.onMediaSwitch(QStringLiteral("42"), QStringLiteral("s1"), QStringLiteral("Dune"))));
    EXPECT_TRUE(env.calls.contains("navigateToWatchTogetherPlayback:42@s1"));
    env.watchTogether.onHostExitedPlayer();
    EXPECT_EQ(env.count("popVideoPlayerIfTop"), 1);

    // Offline the provider is not wired.
    FakeMainScreenEnvironment offlineEnv;
    MainScreenState offline(offlineEnv, {}, {.isOfflineMode = true});
    offline.mount();
    EXPECT_FALSE(offlineEnv.watchTogether.onMediaSwitch);
}

TEST_F(MainScreenStateTest, LibrariesReportedByTheLibrariesScreenMoveTheHighlight)
{
    auto state = make();
    QSignalSpy reload(state.get(), &MainScreenState::railReloadLibrariesRequested);
    hooks.clear();
    librariesCallbacks.onLibrarySelected(QStringLiteral("s1:2"));
    EXPECT_EQ(state->selectedLibraryKey(), QStringLiteral("s1:2"));
    // The libraries screen has already loaded what it reports, so only the highlight moves.
    // Calling selectLibrary() instead would send loadLibrary back to the body.
    EXPECT_TRUE(hooks.isEmpty());
    librariesCallbacks.onLibraryOrderChanged();
    EXPECT_EQ(reload.count(), 1);

    // Offline the libraries tab is not there: nothing is selected.
    env.offlineReported = true;
    Q_EMIT env.offlineStatusChanged();
    state->selectLibrary(QStringLiteral("s1:3"));
    EXPECT_EQ(state->selectedTab(), downloads);
}

} // namespace
} // namespace zorvan
