/*
 * Runs the periodic refresh of the live TV tabs against a hand-moved clock and compares the exact
 * order of ticks, pauses and resumes. Each test builds one or two mixins whose hooks append lines
 * to a shared record, then changes one of the three things that gate ticking: the app lifecycle,
 * the tab selection or the route's visibility. Advancing the clock fires the timers that fall due,
 * and taking the record empties it, so an expectation covers just the steps since the previous
 * take.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/live_tv/screens/live_tv_refresh_mixin.h"
#include "app/navigation/navigator.h"
#include "app/services/startup/app_lifecycle.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvan {
namespace {

// A tab's hooks writing what happened, with the clock's seconds for ticks.
struct RefreshRecord
{
    explicit RefreshRecord(ManualClock &clock, qint64 startMs) : clock(clock), startMs(startMs) {}

    // The returned lambdas capture this record by pointer, so it must stay in place and outlive
    // the mixin holding them. The name prefix tells two tabs apart in the one event list.
    LiveTvRefreshHooks hooks(const std::string &name)
    {
        return {.onRefreshTick =
                        [this, name] {
                            // Whole seconds since the fixture was built, not since the last tick:
                            // a tick 150'000 ms after the start is written as "tick@150".
                            events.push_back(name + " tick@" + std::to_string((clock.nowMs() - startMs) / 1000));
                        },
                .onRefreshResumed =
                        [this, name](LiveTvRefreshResumeReason reason) {
                            events.push_back(name + " resumed " + enumName(reason).toStdString());
                        },
                .onRefreshPaused = [this, name] { events.push_back(name + " paused"); }};
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }

    ManualClock &clock;
    qint64 startMs;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

class LiveTvRefreshMixinTest : public ::testing::Test
{
protected:
    // Declaration order matters here: the clock is installed before any test body makes a mixin,
    // and the record takes its start time from that same clock, so second 0 is the moment the
    // fixture is built.
    ManualClock clock{1'700'000'000'000};
    ScopedClock scoped{clock};
    RefreshRecord record{clock, clock.nowMs()};
    AppLifecycleObserver lifecycle;

    void showWindow(QWindow::Visibility visibility, Qt::ApplicationState state = Qt::ApplicationActive)
    {
        lifecycle.update(state, visibility);
    }
};

// The tabs are hidden for 120 seconds and owe no ticks for that time. Both periods start afresh at
// second 120, which puts the recordings at 150 and 180 and the guide at 180.
TEST_F(LiveTvRefreshMixinTest, AHiddenWindowTicksNothingAndARestoreTicksEachTabAfterItsOwnPeriod)
{
    LiveTvRefreshMixin guide(LiveTvRefreshMixin::kGuidePeriodMs, record.hooks("guide"), &lifecycle);
    LiveTvRefreshMixin recordings(LiveTvRefreshMixin::kRecordingsPeriodMs, record.hooks("recordings"), &lifecycle);

    showWindow(QWindow::Minimized);
    // An inactive state between the pause and the return changes nothing.
    showWindow(QWindow::Windowed, Qt::ApplicationInactive);
    clock.advance(120'000);
    EXPECT_EQ(record.take(), (Events{"guide paused", "recordings paused"}));
    EXPECT_FALSE(guide.isTicking());

    showWindow(QWindow::Windowed);
    EXPECT_EQ(record.take(), (Events{"guide resumed appResumed", "recordings resumed appResumed"}));
    // One millisecond short of the recordings' 30-second period, so a timer that kept its phase or
    // fired at once on return would show up here.
    clock.advance(29'999);
    EXPECT_EQ(record.take(), Events{});
    clock.advance(30'001);
    EXPECT_EQ(record.take(), (Events{"recordings tick@150", "guide tick@180", "recordings tick@180"}));

    // A second resumed report in a row is not a return.
    guide.onAppLifecycleChanged(AppLifecycleState::resumed);
    EXPECT_EQ(record.take(), Events{});
    clock.advance(60'000);
    EXPECT_EQ(record.take(), (Events{"recordings tick@210", "guide tick@240", "recordings tick@240"}));
}

// Pausing and resuming report on each call, even when repeated, as long as the window is in front.
// While it is hidden a resume only marks the tab active, and the report waits for the window, with
// the reason appResumed instead of tabSelected.
TEST_F(LiveTvRefreshMixinTest, TabChangesRestartThePeriodAndABackgroundSelectionReportsOnlyOnReturn)
{
    LiveTvRefreshMixin guide(LiveTvRefreshMixin::kGuidePeriodMs, record.hooks("guide"), &lifecycle);
    clock.advance(40'000);
    guide.pauseRefresh();
    guide.pauseRefresh();
    clock.advance(100'000);
    EXPECT_EQ(record.take(), (Events{"guide paused", "guide paused"}));

    guide.resumeRefresh();
    clock.advance(59'000);
    // A second resume at second 199 discards the 59 seconds already waited since 140. The tick
    // therefore comes at 259, not at 200.
    guide.resumeRefresh();
    clock.advance(60'000);
    EXPECT_EQ(record.take(), (Events{"guide resumed tabSelected", "guide resumed tabSelected", "guide tick@259"}));

    guide.pauseRefresh();
    // Hiding the window reports a pause of its own although the tab was already paused, hence the
    // two lines expected below.
    showWindow(QWindow::Hidden);
    guide.resumeRefresh();
    EXPECT_TRUE(guide.tabActive());
    EXPECT_FALSE(guide.isTicking());
    clock.advance(120'000);
    EXPECT_EQ(record.take(), (Events{"guide paused", "guide paused"}));
    showWindow(QWindow::Windowed);
    clock.advance(60'000);
    EXPECT_EQ(record.take(), (Events{"guide resumed appResumed", "guide tick@439"}));
}

// No pause is recorded, since the tab never ran, but the return is still reported and the first
// period counts from it: 120 + 60 = 180.
TEST_F(LiveTvRefreshMixinTest, ATabMadeWhileTheWindowIsHiddenWaitsForTheReturn)
{
    showWindow(QWindow::Minimized);
    LiveTvRefreshMixin whatsOn(LiveTvRefreshMixin::kWhatsOnPeriodMs, record.hooks("whatsOn"), &lifecycle);
    clock.advance(120'000);
    EXPECT_EQ(record.take(), Events{});
    showWindow(QWindow::Maximized);
    clock.advance(60'000);
    EXPECT_EQ(record.take(), (Events{"whatsOn resumed appResumed", "whatsOn tick@180"}));
}

// Destroying the mixin must detach it from the lifecycle observer and cancel its timer. Otherwise
// the minimise that follows would call into a dead object, or a timer would stay pending.
TEST_F(LiveTvRefreshMixinTest, NoTickRunsAfterTheTabGoes)
{
    auto guide =
            std::make_unique<LiveTvRefreshMixin>(LiveTvRefreshMixin::kGuidePeriodMs, record.hooks("guide"), &lifecycle);
    guide.reset();
    showWindow(QWindow::Minimized);
    clock.advance(120'000);
    EXPECT_EQ(record.take(), Events{});
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// The live TV screen on a navigator: the player pushed over it and popped.
TEST_F(LiveTvRefreshMixinTest, ThePlayerOverTheScreenPausesTheTabAndPoppingItReportsSubtreeShown)
{
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager::install(window, {.frames = &frames});
    Navigator navigator;
    navigator.setParentItem(window.contentItem());
    Route *screen = navigator.pushRoute(new QQuickItem);

    LiveTvRefreshMixin guide(LiveTvRefreshMixin::kGuidePeriodMs, record.hooks("guide"), &lifecycle);
    guide.followRoute(screen);
    // A sheet over the screen leaves it drawn and ticking.
    navigator.pushRoute(new QQuickItem, Route::Kind::bottomSheet);
    clock.advance(60'000);
    navigator.pop();
    EXPECT_EQ(record.take(), Events{"guide tick@60"});

    // Pushed without a kind, unlike the sheet above, this route covers the screen. The clock
    // stands at 60 here and at 180 when the route is popped, so the next tick falls at 240.
    navigator.pushRoute(new QQuickItem);
    EXPECT_FALSE(guide.subtreeShown());
    clock.advance(120'000);
    EXPECT_EQ(record.take(), Events{"guide paused"});

    navigator.pop();
    clock.advance(60'000);
    EXPECT_EQ(record.take(), (Events{"guide resumed subtreeShown", "guide tick@240"}));

    // Its main tab hidden and shown again, the route still on top.
    guide.onTabHidden();
    clock.advance(60'000);
    guide.onTabShown();
    EXPECT_EQ(record.take(), (Events{"guide paused", "guide resumed subtreeShown"}));
}

} // namespace
} // namespace zorvan
