/*
 * Requests and state travel on separate paths. The switching calls only ask the window service,
 * and the state changes when setFullscreen is called, as the two window manager handlers do.
 * Repeated reports of the same value stop there without a signal. The scope counter decides
 * whether a change also counts as the player's.
 */
#include "app/services/platform/fullscreen_state_manager.h"

#include "app/services/platform/native_window_service.h"
#include "app/services/platform/window_manager.h"

namespace zorvan {

FullscreenStateManager::FullscreenStateManager(QObject *parent) : QObject(parent) {}

void FullscreenStateManager::setWindowService(NativeWindowService *service)
{
    m_windowService = service;
}

// Null when no service was set or the one set has since been destroyed, since QPointer clears
// itself; callers have to check.
NativeWindowService *FullscreenStateManager::windowService() const
{
    return static_cast<NativeWindowService *>(m_windowService.data());
}

void FullscreenStateManager::startMonitoring(WindowManager &windowManager)
{
    if (m_isMonitoring)
        return;
    // Connecting twice would run each handler twice for one event.
    m_isMonitoring = true;
    connect(&windowManager, &WindowManager::enteredFullScreen, this, &FullscreenStateManager::onWindowEnterFullScreen);
    connect(&windowManager, &WindowManager::leftFullScreen, this, &FullscreenStateManager::onWindowLeaveFullScreen);
}

void FullscreenStateManager::setFullscreen(bool value)
{
    if (value == m_isFullscreen)
        return;
    m_isFullscreen = value;
    Q_EMIT fullscreenChanged();
    // Only changes inside a scope count. If the window was in full screen before beginScope,
    // ownership stays false until a change is reported. It is updated before changed(), so
    // listeners there see both values in step.
    if (m_scopeDepth > 0)
        setPlayerOwnsFullscreen(value);
    Q_EMIT changed();
}

void FullscreenStateManager::setPlayerOwnsFullscreen(bool value)
{
    if (value == m_playerOwnsFullscreen)
        return;
    m_playerOwnsFullscreen = value;
    Q_EMIT playerOwnsFullscreenChanged();
}

QCoro::Task<void> FullscreenStateManager::enterFullscreen()
{
    co_await platformSetFullscreen(true);
}

QCoro::Task<void> FullscreenStateManager::exitFullscreen()
{
    co_await platformSetFullscreen(false);
}

QCoro::Task<void> FullscreenStateManager::toggleFullscreen()
{
    NativeWindowService *service = windowService();
    if (!service)
        co_return;
    const bool current = co_await m_life.guard(service->isFullScreen());
    // The service is looked up afresh in this call, as it may have gone during the wait above.
    co_await platformSetFullscreen(!current);
}

QCoro::Task<bool> FullscreenStateManager::exitFullscreenIfActive()
{
    NativeWindowService *service = windowService();
    if (!service)
        co_return false;
    const bool current = co_await m_life.guard(service->isFullScreen());
    if (!current)
        co_return false;
    co_await platformSetFullscreen(false);
    co_return true;
}

// Only the outermost scope resets ownership; a nested one keeps what has been recorded so far.
void FullscreenStateManager::beginScope()
{
    if (m_scopeDepth == 0)
        setPlayerOwnsFullscreen(false);
    ++m_scopeDepth;
}

void FullscreenStateManager::endScope()
{
    // An unmatched call is ignored, so the depth never goes negative.
    if (m_scopeDepth <= 0)
        return;
    --m_scopeDepth;
    // Ownership is dropped with the last scope, so it has to be read before that call.
    if (m_scopeDepth == 0)
        setPlayerOwnsFullscreen(false);
}

QCoro::Task<void> FullscreenStateManager::platformSetFullscreen(bool value)
{
    NativeWindowService *service = windowService();
    if (service)
        co_await service->setFullScreen(value);
}

} // namespace zorvan
