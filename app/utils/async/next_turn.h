#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <functional>

namespace zorvan {

// Runs `fn` in a later turn of the application's event loop (posted after
// whatever is queued already), or at once when there is no application.
inline void runInNextTurn(std::function<void()> fn)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    else
        fn();
}

// `co_await NextTurn{}` resumes the coroutine in a later turn of the event
// loop (at once without an application).
struct NextTurn
{
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> h)
    {
        runInNextTurn([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace zorvan
