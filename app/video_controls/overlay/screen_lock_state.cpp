#include "app/video_controls/overlay/screen_lock_state.h"

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"

namespace zorvan {

ScreenLockState::ScreenLockState(VazeDerazOruveredState &controls) : QObject(&controls), m_controls(controls) {}

ScreenLockState::~ScreenLockState() = default;

void ScreenLockState::toggle()
{
    const bool locking = !m_locked;
    m_controls.setState([this, locking] {
        m_locked = locking;
        if (locking)
            m_iconShown = true;
    });
    if (!locking)
        return;
    m_controls.touch()->cancelEdgeAdjustmentGesture();
    if (PlayerChromeController *chrome = m_controls.inputs().chromeController)
        chrome->hide(true);
    startIconHideTimer();
}

void ScreenLockState::unlock()
{
    m_controls.setState([this] {
        m_locked = false;
        m_iconShown = false;
        m_iconTimer.stop();
    });
    if (PlayerChromeController *chrome = m_controls.inputs().chromeController)
        chrome->show();
}

void ScreenLockState::showUnlockHint()
{
    if (!m_locked)
        return;
    m_controls.setState([this] { m_iconShown = true; });
    startIconHideTimer();
}

void ScreenLockState::startIconHideTimer()
{
    m_iconTimer.stop();
    m_iconTimer.start(lockIconMs, [this] { m_controls.setStateIfMounted([this] { m_iconShown = false; }); });
}

} // namespace zorvan
