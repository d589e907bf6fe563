#pragma once

// The periodic refresh of a live TV tab: it ticks only while the tab is the
// selected one, its part of the screen is shown (its main tab is current and
// no route covers the screen) and the application is in the foreground.

#include "app/services/profiles/active_profile_provider.h"
#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

namespace zorvan {

class AppLifecycleObserver;
class Route;

ZORVAN_ENUM(LiveTvRefreshLifecycleTransition, pause, resume, ignore)
ZORVAN_ENUM(LiveTvRefreshResumeReason, appResumed, subtreeShown, tabSelected)

// Paused or hidden pause the refresh, resumed resumes it, inactive and
// detached change nothing.
LiveTvRefreshLifecycleTransition liveTvRefreshTransition(AppLifecycleState state);

// What a tab does at each step of its refresh. The tick is required.
struct LiveTvRefreshHooks
{
    std::function<void()> onRefreshTick;
    std::function<void(LiveTvRefreshResumeReason)> onRefreshResumed;
    std::function<void()> onRefreshPaused;
};

// One per tab state, as a member. The timer runs on the app clock and is
// restarted at every gate change, so the next tick always comes one full
// period after it. UI thread only; no tick runs after destruction.
class LiveTvRefreshMixin
{
public:
    static constexpr qint64 kGuidePeriodMs = 60'000;
    static constexpr qint64 kWhatsOnPeriodMs = 60'000;
    static constexpr qint64 kRecordingsPeriodMs = 30'000;

    // Follows `lifecycle` (may be null: always in the foreground) and starts
    // the timer when the gates are open.
    LiveTvRefreshMixin(qint64 periodMs, LiveTvRefreshHooks hooks, AppLifecycleObserver *lifecycle,
                       Clock &clock = appClock());
    ~LiveTvRefreshMixin();
    LiveTvRefreshMixin(const LiveTvRefreshMixin &) = delete;
    LiveTvRefreshMixin &operator=(const LiveTvRefreshMixin &) = delete;

    // The screen deselected this tab: the period stops and the tab is told it
    // paused (every call).
    void pauseRefresh();
    // The screen selected this tab: the period restarts and, when every gate
    // is open, the tab is told it resumed for `tabSelected` (every call).
    void resumeRefresh();

    // The tab's main tab was shown or hidden (the tab body's visibility hooks).
    void onTabShown();
    void onTabHidden();
    // The screen's route: while a page covers it (the player) the tab is not
    // shown; a dialog or sheet over it keeps it shown.
    void followRoute(Route *route);

    void onAppLifecycleChanged(AppLifecycleState state);

    bool tabActive() const { return m_tabActive; }
    bool subtreeShown() const { return m_subtreeShown; }
    bool appResumed() const { return m_appResumed; }
    bool gatesOpen() const { return m_tabActive && m_subtreeShown && m_appResumed; }
    bool isTicking() const { return m_timer.isActive(); }

private:
    void surroundingsChanged();
    void syncRefreshTimer();
    void notifyResumed(LiveTvRefreshResumeReason reason);
    void notifyPaused();

    qint64 m_periodMs;
    LiveTvRefreshHooks m_hooks;
    ClockTimer m_timer;
    bool m_tabActive = true;
    bool m_subtreeShown = true;
    bool m_appResumed = true;
    bool m_tabShown = true;
    QPointer<Route> m_route;
    QMetaObject::Connection m_lifecycleConnection;
    QMetaObject::Connection m_routeConnection;
};

} // namespace zorvan
