#pragma once

#include "app/utils/clock.h"

#include <functional>
#include <memory>

namespace zorvan {

// A restartable one-shot timer: only the last run() within one delay period
// calls its action, one delay after that call. Runs on the app clock.
class Debouncer
{
public:
    explicit Debouncer(qint64 delayMs) : m_delayMs(delayMs) {}
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;

    void run(std::function<void()> action);
    void cancel();
    bool isPending() const { return m_timer && m_timer->isActive(); }
    qint64 delayMs() const { return m_delayMs; }

private:
    qint64 m_delayMs;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace zorvan
