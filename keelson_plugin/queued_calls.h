#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>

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
// thread's event loop, in the order they were queued: each is a posted event,
// as a queued invokeMethod is, built whole before it is handed over. Calls
// still queued when the object goes are destroyed unrun.
class QueuedCalls final : public QObject
{
public:
    using Call = std::function<void()>;

    ~QueuedCalls() override { markTakenOver(this); }

    // Any thread.
    static void queue(QueuedCalls *target, Call call)
    {
        auto *event = new CallEvent(std::move(call));
        markHandedOver(target);
        QCoreApplication::postEvent(target, event);
    }

protected:
    bool event(QEvent *event) override
    {
        markTakenOver(this);
        if (event->type() != CallEvent::callType())
            return QObject::event(event);
        static_cast<CallEvent *>(event)->call();
        return true;
    }

private:
    struct CallEvent final : QEvent
    {
        explicit CallEvent(Call queued) : QEvent(callType()), call(std::move(queued)) {}
        static Type callType()
        {
            static const Type type = Type(registerEventType());
            return type;
        }
        Call call;
    };
};

} // namespace keelson
