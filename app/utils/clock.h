#pragma once

#include "app/utils/async/abort_controller.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/export.h"

#include <QDateTime>
#include <QPointer>
#include <QtGlobal>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

// The time source and timers every service uses. Production runs on the system
// clock and Qt's event loop; tests install a ManualClock and advance it, so a
// ten-second interval runs in microseconds.
class APP_EXPORT Clock
{
public:
    using TimerId = quint64;

    virtual ~Clock() = default;
    // Wall-clock time in milliseconds since 1970-01-01 UTC.
    virtual qint64 nowMs() const = 0;
    // Monotonic time in milliseconds; only differences are meaningful.
    virtual qint64 steadyMs() const = 0;
    // Runs `callback` once after `delayMs` on the thread that owns the clock's
    // event loop (the UI thread). Never runs it inside schedule().
    virtual TimerId schedule(qint64 delayMs, std::function<void()> callback) = 0;
    // Cancels a pending callback; unknown or fired ids are ignored.
    virtual void cancel(TimerId id) = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }
};

// The clock in force for the process (the system clock unless a test set another).
APP_EXPORT Clock &appClock();
// Installs `clock` as the process clock; nullptr restores the system clock.
APP_EXPORT void setAppClock(Clock *clock);

// A clock that only moves when told to. Timers fire in due order during advance().
class APP_EXPORT ManualClock final : public Clock
{
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);
    qint64 nowMs() const override { return m_now; }
    qint64 steadyMs() const override { return m_steady; }
    TimerId schedule(qint64 delayMs, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    // Moves time forward by `ms`, firing every timer that falls due, each with
    // the clock set to its due time. Callbacks may schedule further timers.
    void advance(qint64 ms);
    // Sets the wall clock without firing timers (a user changing the system time).
    void setWallMs(qint64 ms) { m_now = ms; }
    int pendingTimers() const { return int(m_timers.size()); }
    // How long until the next timer falls due; none without timers.
    std::optional<qint64> msToNextTimer() const
    {
        return m_timers.empty() ? std::nullopt : std::optional<qint64>(m_timers.begin()->first.due - m_steady);
    }

private:
    struct Key
    {
        qint64 due;
        TimerId id;
        bool operator<(const Key &o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    qint64 m_now;
    qint64 m_steady = 0;
    TimerId m_nextId = 1;
    std::map<Key, std::function<void()>> m_timers;
};

// Installs a clock for the life of a scope (tests).
class ScopedClock
{
public:
    explicit ScopedClock(Clock &clock) { setAppClock(&clock); }
    ~ScopedClock() { setAppClock(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

// A restartable one-shot or repeating timer on a clock. Stops when destroyed.
class APP_EXPORT ClockTimer
{
public:
    explicit ClockTimer(Clock &clock = appClock()) : m_clock(&clock) {}
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;

    void start(qint64 intervalMs, std::function<void()> callback, bool repeat = false);
    void stop();
    bool isActive() const { return m_active; }

private:
    void arm();
    Clock *m_clock;
    qint64 m_interval = 0;
    bool m_repeat = false;
    bool m_active = false;
    Clock::TimerId m_id = 0;
    std::function<void()> m_callback;
    LifeGuard m_life;
};

// `co_await sleepFor(ms)` suspends a coroutine for `ms` on the app clock.
struct SleepAwaiter
{
    Clock &clock;
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        clock.schedule(ms, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline SleepAwaiter sleepFor(qint64 ms, Clock &clock = appClock())
{
    return {clock, ms};
}

// `co_await sleepFor(ms, stop)` suspends a coroutine for `ms` on the app clock,
// or less: it resumes in the next turn of the event loop once `stop` is
// aborted or destroyed (at once when it already is), and the clock keeps no
// timer of it then. `stop` lives on the UI thread.
class APP_EXPORT StoppableSleepAwaiter
{
public:
    StoppableSleepAwaiter(Clock &clock, qint64 ms, QPointer<const AbortController> stop)
        : m_clock(clock), m_ms(ms), m_stop(std::move(stop))
    {}
    bool await_ready() const noexcept { return !m_stop || m_stop->isAborted(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    struct Wait;
    Clock &m_clock;
    qint64 m_ms;
    QPointer<const AbortController> m_stop;
};
inline StoppableSleepAwaiter sleepFor(qint64 ms, QPointer<const AbortController> stop, Clock &clock = appClock())
{
    return {clock, ms, std::move(stop)};
}

} // namespace zorvan
