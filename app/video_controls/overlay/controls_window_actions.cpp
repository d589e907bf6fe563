#include "app/video_controls/overlay/controls_window_actions.h"

#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/platform/window_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

namespace zorvan {

ControlsWindowActions::ControlsWindowActions(VazeDerazOruveredState &controls)
    : QObject(&controls), m_controls(controls)
{}

ControlsWindowActions::~ControlsWindowActions() = default;

void ControlsWindowActions::mount()
{
    const VazeDerazOruveredServices &services = m_controls.services();
    if (WindowManager *wm = services.windowManager) {
        m_windowConnections = {
                connect(wm, &WindowManager::enteredFullScreen, this, [this] { setFullscreen(true); }),
                connect(wm, &WindowManager::leftFullScreen, this, [this] { setFullscreen(false); }),
                connect(wm, &WindowManager::focused, &m_controls, &VazeDerazOruveredState::onWindowFocus),
        };
        runDetached(readAlwaysOnTop(), QStringLiteral("Reading always-on-top failed"));
    }
    if (services.fullscreen)
        m_fullscreen = services.fullscreen->isFullscreen();
}

void ControlsWindowActions::dispose()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_windowConnections))
        disconnect(connection);
    m_windowConnections.clear();
    WindowManager *wm = m_controls.services().windowManager;
    if (m_alwaysOnTop && wm)
        runDetached(wm->setAlwaysOnTop(false), QStringLiteral("Leaving always-on-top failed"));
}

void ControlsWindowActions::setFullscreen(bool fullscreen)
{
    m_controls.setStateIfMounted([this, fullscreen] { m_fullscreen = fullscreen; });
}

QCoro::Task<void> ControlsWindowActions::readAlwaysOnTop()
{
    const LifeGuard::Token life = m_controls.life().token();
    const bool onTop = co_await m_controls.services().windowManager->isAlwaysOnTop();
    if (!life.alive() || !m_controls.isMounted() || onTop == m_alwaysOnTop)
        co_return;
    m_controls.setState([&] { m_alwaysOnTop = onTop; });
}

void ControlsWindowActions::toggleRotationLock()
{
    PreferenceServices *preferences = m_controls.services().preferences;
    const std::shared_ptr<SettingsService> service = preferences ? preferences->settingsOrNull() : nullptr;
    if (!service)
        return; // a control of the view: nothing to write before the settings are ready
    runDetached(service->write(SettingsService::rotationLocked, !m_controls.controlsSettings().isRotationLocked()),
                QStringLiteral("Writing the rotation lock failed"));
}

void ControlsWindowActions::toggleAlwaysOnTop()
{
    runDetached(toggleAlwaysOnTopTask(), QStringLiteral("Switching always-on-top failed"));
}

QCoro::Task<void> ControlsWindowActions::toggleAlwaysOnTopTask()
{
    WindowManager *wm = m_controls.services().windowManager;
    if (!wm)
        co_return;
    const LifeGuard::Token life = m_controls.life().token();
    const bool onTop = !m_alwaysOnTop;
    co_await life.guard(wm->setAlwaysOnTop(onTop));
    m_controls.setStateIfMounted([this, onTop] { m_alwaysOnTop = onTop; });
}

void ControlsWindowActions::toggleFullscreen()
{
    if (FullscreenStateManager *fullscreen = m_controls.services().fullscreen)
        runDetached(fullscreen->toggleFullscreen(), QStringLiteral("Switching full screen failed"));
}

} // namespace zorvan
