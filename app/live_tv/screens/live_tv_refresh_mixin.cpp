/*
 * Runs a periodic refresh that stops while the tab is inactive or out of sight or the application
 * is in the background. Each event updates its own flag, then syncRefreshTimer starts or stops the
 * timer according to gatesOpen(), and only then are the hooks told, so a hook finds the timer
 * already in its new state. Hooks that are not set are skipped.
 */
#include "app/live_tv/screens/live_tv_refresh_mixin.h"

#include "app/navigation/navigator.h"
#include "app/services/startup/app_lifecycle.h"

namespace zorvan {

// Inactive and detached leave things as they are: a refresh that was running goes on, and a paused
// one stays paused.
LiveTvRefreshLifecycleTransition liveTvRefreshTransition(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        return LiveTvRefreshLifecycleTransition::pause;
    case AppLifecycleState::resumed:
        return LiveTvRefreshLifecycleTransition::resume;
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
        break;
    }
    return LiveTvRefreshLifecycleTransition::ignore;
}

LiveTvRefreshMixin::LiveTvRefreshMixin(qint64 periodMs, LiveTvRefreshHooks hooks, AppLifecycleObserver *lifecycle,
                                       Clock &clock)
    : m_periodMs(periodMs), m_hooks(std::move(hooks)), m_timer(clock)
{
    // Without a lifecycle observer the application flag keeps its initial value and is not changed
    // later.
    if (lifecycle) {
        // A tab made while the window is already hidden starts paused.
        m_appResumed = liveTvRefreshTransition(lifecycle->state()) != LiveTvRefreshLifecycleTransition::pause;
        m_lifecycleConnection = QObject::connect(lifecycle, &AppLifecycleObserver::changed,
                                                 [this](AppLifecycleState state) { onAppLifecycleChanged(state); });
    }
    // May start the timer at once, but does not call the resumed hook; that reports later changes
    // only.
    syncRefreshTimer();
}

LiveTvRefreshMixin::~LiveTvRefreshMixin()
{
    // The lambdas capture this and were connected without a context object, so Qt would not drop
    // the connections by itself and they would call into a destroyed object.
    QObject::disconnect(m_lifecycleConnection);
    QObject::disconnect(m_routeConnection);
    m_timer.stop();
}

// Unlike the lifecycle and visibility handlers, this does not check for a change, so the paused
// hook runs on every call.
void LiveTvRefreshMixin::pauseRefresh()
{
    m_tabActive = false;
    syncRefreshTimer();
    notifyPaused();
}

void LiveTvRefreshMixin::resumeRefresh()
{
    m_tabActive = true;
    syncRefreshTimer();
    notifyResumed(LiveTvRefreshResumeReason::tabSelected);
}

void LiveTvRefreshMixin::onTabShown()
{
    m_tabShown = true;
    surroundingsChanged();
}

void LiveTvRefreshMixin::onTabHidden()
{
    m_tabShown = false;
    surroundingsChanged();
}

// Replaces the route followed before. A null route is allowed, and visibility then depends on the
// tab alone.
void LiveTvRefreshMixin::followRoute(Route *route)
{
    QObject::disconnect(m_routeConnection);
    m_route = route;
    // A page pushed over the route hides its item; a dialog or sheet leaves it drawn.
    if (route && route->item())
        m_routeConnection =
                QObject::connect(route->item(), &QQuickItem::visibleChanged, [this] { surroundingsChanged(); });
    surroundingsChanged();
}

void LiveTvRefreshMixin::surroundingsChanged()
{
    // With no route the tab's own flag decides. A route that has no item counts as not shown.
    const bool shown = m_tabShown && (!m_route || (m_route->item() && m_route->item()->isVisible()));
    // Reports real changes only: if the tab is hidden first and the route's item after it, the
    // paused hook runs once.
    if (shown == m_subtreeShown)
        return;
    m_subtreeShown = shown;
    syncRefreshTimer();
    if (shown)
        notifyResumed(LiveTvRefreshResumeReason::subtreeShown);
    else
        notifyPaused();
}

void LiveTvRefreshMixin::onAppLifecycleChanged(AppLifecycleState state)
{
    switch (liveTvRefreshTransition(state)) {
    case LiveTvRefreshLifecycleTransition::ignore:
        return;
    case LiveTvRefreshLifecycleTransition::resume:
        // Repeated states are dropped, so hidden, paused, resumed in a row gives one pause and one
        // resume.
        if (m_appResumed)
            return;
        m_appResumed = true;
        syncRefreshTimer();
        notifyResumed(LiveTvRefreshResumeReason::appResumed);
        return;
    case LiveTvRefreshLifecycleTransition::pause:
        if (!m_appResumed)
            return;
        m_appResumed = false;
        syncRefreshTimer();
        notifyPaused();
        return;
    }
}

void LiveTvRefreshMixin::syncRefreshTimer()
{
    // Stopping first means each sync begins a full period: with a period of 30 seconds and 5 left,
    // the next tick is 30 seconds away again.
    m_timer.stop();
    if (!gatesOpen())
        return;
    m_timer.start(
            m_periodMs,
            [this] {
                if (m_hooks.onRefreshTick)
                    m_hooks.onRefreshTick();
            },
            true);
}

void LiveTvRefreshMixin::notifyResumed(LiveTvRefreshResumeReason reason)
{
    // One condition coming back is not enough; while gatesOpen() is false the hook stays silent.
    // Pausing has no such test, so two conditions failing in turn call the paused hook twice.
    if (gatesOpen() && m_hooks.onRefreshResumed)
        m_hooks.onRefreshResumed(reason);
}

void LiveTvRefreshMixin::notifyPaused()
{
    if (m_hooks.onRefreshPaused)
        m_hooks.onRefreshPaused();
}

} // namespace zorvan
