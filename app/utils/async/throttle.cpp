#include "app/utils/async/throttle.h"

namespace zorvan {

void Throttle::run(std::function<void()> action)
{
    if (m_window && m_window->isActive()) {
        m_pending = std::move(action);
        return;
    }
    openWindow();
    action();
}

void Throttle::cancel()
{
    m_pending = nullptr;
    if (m_window)
        m_window->stop();
}

void Throttle::openWindow()
{
    m_window = std::make_unique<ClockTimer>(appClock());
    m_window->start(m_intervalMs, [this] { windowEnded(); });
}

void Throttle::windowEnded()
{
    if (!m_pending)
        return;
    auto action = std::move(m_pending);
    m_pending = nullptr;
    // The trailing call opens the next window before it runs, so an action
    // that runs the throttle again is held back like any other.
    m_window->start(m_intervalMs, [this] { windowEnded(); });
    action();
}

} // namespace zorvan
