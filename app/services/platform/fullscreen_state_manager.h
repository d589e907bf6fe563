#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/export.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace zorvan {

class NativeWindowService;
class WindowManager;

// The one place that knows whether the main window is in full screen. It
// follows the runner's reports (through NativeWindowService) and the window
// manager's events, so it also follows changes made outside the application's
// own calls; the switching calls never change the state themselves. While a
// player scope is open every change is also recorded in
// playerOwnsFullscreen, which the player's owner reads when the player closes
// to decide whether to leave full screen. Scopes nest. UI thread only.
class APP_EXPORT FullscreenStateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isFullscreen READ isFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool playerOwnsFullscreen READ playerOwnsFullscreen NOTIFY playerOwnsFullscreenChanged)
public:
    explicit FullscreenStateManager(QObject *parent = nullptr);

    // The runner side the switching calls go to; none: they do nothing.
    void setWindowService(NativeWindowService *service);
    // Follows the window manager's full-screen events; later calls do nothing.
    void startMonitoring(WindowManager &windowManager);
    bool isMonitoring() const { return m_isMonitoring; }

    void onWindowEnterFullScreen() { setFullscreen(true); }
    void onWindowLeaveFullScreen() { setFullscreen(false); }
    void setFullscreen(bool value);

    QCoro::Task<void> enterFullscreen();
    QCoro::Task<void> exitFullscreen();
    // Asks the runner and switches to the opposite.
    QCoro::Task<void> toggleFullscreen();
    // Leaves full screen when the runner says it is on; whether it did.
    QCoro::Task<bool> exitFullscreenIfActive();

    void beginScope();
    void endScope();

    bool isFullscreen() const { return m_isFullscreen; }
    bool playerOwnsFullscreen() const { return m_playerOwnsFullscreen; }
    int scopeDepth() const { return m_scopeDepth; }

Q_SIGNALS:
    void fullscreenChanged();
    void playerOwnsFullscreenChanged();
    // After either of the two.
    void changed();

private:
    QCoro::Task<void> platformSetFullscreen(bool value);
    void setPlayerOwnsFullscreen(bool value);

    NativeWindowService *windowService() const;

    QPointer<QObject> m_windowService; // a NativeWindowService
    bool m_isFullscreen = false;
    bool m_isMonitoring = false;
    int m_scopeDepth = 0;
    bool m_playerOwnsFullscreen = false;
    LifeGuard m_life;
};

} // namespace zorvan
