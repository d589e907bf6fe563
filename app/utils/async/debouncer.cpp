/*
 * Each run() replaces the timer, so an action still waiting is dropped and the delay restarts.
 */
#include "app/utils/async/debouncer.h"

namespace zorvan {

void Debouncer::run(std::function<void()> action)
{
    cancel();
    m_timer = std::make_unique<ClockTimer>(appClock());
    m_timer->start(m_delayMs, std::move(action));
}

void Debouncer::cancel()
{
    if (m_timer)
        m_timer->stop();
}

} // namespace zorvan
