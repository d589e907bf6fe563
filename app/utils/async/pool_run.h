#pragma once

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace zorvan {

// Runs `work` (a callable without arguments, move-only ones too) on the shared
// thread pool and resolves, back on the caller's thread, to its result or its
// error. This is how a short job leaves the UI thread: a file probe, an image
// decode, a parse of a large body, a durable write (SQL goes to the database's
// own worker, app/database/database_worker.h). `work` and its captures
// move to the pool and the result is moved back; it must touch nothing the
// caller may change meanwhile. Without an application object (no event loop
// to come back to) it runs inline.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work &>> runInPool(Work work)
{
    using T = std::invoke_result_t<Work &>;
    static_assert(!std::is_reference_v<T>, "the result is moved back to the caller");
    if (!QCoreApplication::instance())
        co_return work();

    struct Outcome
    {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // Held by a shared owner: the pool takes copyable jobs only.
    auto job = std::make_shared<Work>(std::move(work));
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> finished = done->future();
    done->start();
    QThreadPool::globalInstance()->start([outcome, done, job] {
        try {
            if constexpr (std::is_void_v<T>) {
                (*job)();
                outcome->value = true;
            } else {
                outcome->value.emplace((*job)());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // Finished from the application's thread, so the caller always
        // resumes from its event loop, never inside its own call, however
        // fast the work was.
        QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done] { done->finish(); }, Qt::QueuedConnection);
    });
    co_await finished;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

} // namespace zorvan
