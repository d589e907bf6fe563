/*
 * Supplies the real time source, a hand-driven one, and the timers and sleeps built on them.
 * ClockTimer and StoppableSleepAwaiter tell time only through the Clock they are given, so they
 * work on either. A system timer fires from Qt's event loop, a manual one inside advance(). Both
 * clocks take a timer out of their table before running its callback, so the callback may schedule
 * or cancel others.
 */
#include "app/utils/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace zorvan {

namespace {

class SystemClock final : public Clock
{
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 steadyMs() const override
    {
        static const QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    }
    TimerId schedule(qint64 delayMs, std::function<void()> callback) override
    {
        const TimerId id = m_next++;
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        m_timers.insert(id, timer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, cb = std::move(callback)] {
            m_timers.remove(id);
            timer->deleteLater();
            cb();
        });
        // QTimer takes an int: a negative delay becomes 0, and one above 2147483647 ms (about 24.8
        // days) is cut to that.
        timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
        return id;
    }
    void cancel(TimerId id) override
    {
        if (QTimer *t = m_timers.take(id)) {
            t->stop();
            t->deleteLater();
        }
    }

private:
    TimerId m_next = 1;
    QHash<TimerId, QTimer *> m_timers;
};

SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}

std::atomic<Clock *> g_clock{nullptr};

} // namespace

Clock &appClock()
{
    Clock *c = g_clock.load();
    return c ? *c : systemClock();
}

void setAppClock(Clock *clock)
{
    g_clock.store(clock);
}

ManualClock::ManualClock(qint64 startMs) : m_now(startMs) {}

Clock::TimerId ManualClock::schedule(qint64 delayMs, std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    m_timers.emplace(Key{m_steady + std::max<qint64>(0, delayMs), id}, std::move(callback));
    return id;
}

void ManualClock::cancel(TimerId id)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.id == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_steady + std::max<qint64>(0, ms);
    while (!m_timers.empty() && m_timers.begin()->first.due <= target) {
        auto node = m_timers.extract(m_timers.begin());
        // Wall time moves by the same step as steady time, which keeps any offset made by
        // setWallMs(). With a repeating 100 ms timer, advance(250) from 0 fires at 100 and 200,
        // and the lines after the loop add the last 50.
        m_now += node.key().due - m_steady;
        m_steady = node.key().due;
        node.mapped()();
    }
    m_now += target - m_steady;
    m_steady = target;
}

void ClockTimer::start(qint64 intervalMs, std::function<void()> callback, bool repeat)
{
    // Otherwise a callback pending from the previous start would pass the checks in arm() and run
    // the new callback too early.
    stop();
    m_interval = intervalMs;
    m_repeat = repeat;
    m_callback = std::move(callback);
    m_active = true;
    arm();
}

void ClockTimer::arm()
{
    const LifeGuard::Token life = m_life.token();
    m_id = m_clock->schedule(m_interval, [this, life] {
        if (!life.alive() || !m_active)
            return;
        // Re-armed before the callback runs, so that a stop() inside it cancels the new timer;
        // armed afterwards, the timer would start again.
        if (m_repeat)
            arm();
        else
            m_active = false;
        auto cb = m_callback; // the callback may restart or stop this timer
        cb();
    });
}

void ClockTimer::stop()
{
    if (m_active)
        m_clock->cancel(m_id);
    m_active = false;
}

// Shared by the timer callback and both signal handlers. `woken` says a stop has queued the
// resume, so abort() followed by destruction queues just one; `resumed` says the handle has been
// used, since a suspended coroutine may be resumed only once.
struct StoppableSleepAwaiter::Wait
{
    std::coroutine_handle<> handle;
    Clock *clock = nullptr;
    Clock::TimerId timer = 0;
    QMetaObject::Connection aborted;
    QMetaObject::Connection destroyed;
    bool woken = false;
    bool resumed = false;

    void resume()
    {
        if (std::exchange(resumed, true))
            return;
        QObject::disconnect(aborted);
        QObject::disconnect(destroyed);
        handle.resume();
    }
};

void StoppableSleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    auto wait = std::make_shared<Wait>();
    wait->handle = handle;
    wait->clock = &m_clock;
    wait->timer = m_clock.schedule(m_ms, [wait] { wait->resume(); });
    // Resumed in the next turn, never inside the abort() or the destructor
    // that stops the sleep.
    auto wake = [wait] {
        if (wait->resumed || std::exchange(wait->woken, true))
            return;
        wait->clock->cancel(wait->timer);
        QMetaObject::invokeMethod(
                QCoreApplication::instance(), [wait] { wait->resume(); }, Qt::QueuedConnection);
    };
    auto *stop = const_cast<AbortController *>(m_stop.data());
    wait->aborted = QObject::connect(stop, &AbortController::aborted, wake);
    wait->destroyed = QObject::connect(stop, &QObject::destroyed, wake);
}

} // namespace zorvan
