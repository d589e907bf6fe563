#pragma once

#include "app/utils/clock.h"

#include <functional>
#include <memory>

namespace zorvan {

// Lets at most one action through per interval, firing on both edges: the
// first run() after a quiet interval calls its action at once and opens a
// window; runs inside the window replace one another, and the newest one is
// called when the window ends, which opens the next window. Runs on the app
// clock.
class Throttle
{
public:
    explicit Throttle(qint64 intervalMs) : m_intervalMs(intervalMs) {}
    Throttle(const Throttle &) = delete;
    Throttle &operator=(const Throttle &) = delete;

    void run(std::function<void()> action);
    // Drops the action waiting for the trailing edge and closes the window,
    // so the next run() goes out at once.
    void cancel();
    // An action is waiting for the trailing edge.
    bool isPending() const { return static_cast<bool>(m_pending); }
    qint64 intervalMs() const { return m_intervalMs; }

private:
    void openWindow();
    void windowEnded();

    qint64 m_intervalMs;
    std::function<void()> m_pending;
    std::unique_ptr<ClockTimer> m_window;
};

} // namespace zorvan
