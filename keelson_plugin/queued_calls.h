#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

// Qt hands posted events from one thread to another under its own
// futex-based locks. Qt is not built with ThreadSanitizer, so a sanitized
// build cannot see those hand-overs and would take everything passed along
// as racing; the marks below name them. Elsewhere they compile to nothing.
#if defined(__SANITIZE_THREAD__)
#define KEELSON_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KEELSON_THREAD_SANITIZER 1
#endif
#endif

#if defined(KEELSON_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace keelson {

// What this thread did so far is seen by the thread that takes over at `channel`.
inline void markHandedOver([[maybe_unused]] const void *channel)
{
#if defined(KEELSON_THREAD_SANITIZER)
    __tsan_release(const_cast<void *>(channel));
#endif
}

inline void markTakenOver([[maybe_unused]] const void *channel)
{
#if defined(KEELSON_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void *>(channel));
#endif
}

// An object that runs the calls queued to it from any thread on its own
// thread's event loop, in the order they were queued. The calls wait in one
// queue; the first call queued while none is waiting posts the event that
// wakes the thread, so a burst of calls costs one wake-up. A run takes the
// calls that were waiting when it began, one at a time from the front (a call
// that spins an event loop of its own keeps the order), and leaves later ones
// to a run of their own, so a steady stream does not starve the thread's other
// events. Calls still queued when the object goes are destroyed unrun.
class QueuedCalls final : public QObject
{
public:
    using Call = std::function<void()>;

    ~QueuedCalls() override { markTakenOver(this); }

    // Any thread.
    static void queue(QueuedCalls *target, Call call)
    {
        bool wake = false;
        {
            const std::lock_guard lock(target->m_mutex);
            target->m_waiting.push_back(std::move(call));
            wake = !std::exchange(target->m_wakePosted, true);
        }
        auto *wakeUp = wake ? new QEvent(runType()) : nullptr;
        markHandedOver(target);
        if (wakeUp)
            QCoreApplication::postEvent(target, wakeUp);
    }

protected:
    bool event(QEvent *event) override
    {
        markTakenOver(this);
        if (event->type() != runType())
            return QObject::event(event);
        std::size_t budget = 0;
        {
            const std::lock_guard lock(m_mutex);
            budget = m_waiting.size();
        }
        for (; budget > 0; --budget) {
            Call call;
            {
                const std::lock_guard lock(m_mutex);
                if (m_waiting.empty())
                    break;
                call = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            call();
        }
        bool more = false;
        {
            const std::lock_guard lock(m_mutex);
            more = !m_waiting.empty();
            m_wakePosted = more;
        }
        if (more) {
            auto *wakeUp = new QEvent(runType());
            markHandedOver(this);
            QCoreApplication::postEvent(this, wakeUp);
        }
        return true;
    }

private:
    static QEvent::Type runType()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    std::mutex m_mutex;
    std::deque<Call> m_waiting;
    // A wake-up event is on its way (or a run is going on that will post one).
    bool m_wakePosted = false;
};

} // namespace keelson
