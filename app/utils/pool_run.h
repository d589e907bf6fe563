#pragma once

#include "app/utils/shared_future.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QThreadPool>

#include <exception>
#include <type_traits>

namespace zorvan {

// Runs `work` (a callable without arguments returning a value) on the shared
// thread pool and resolves, on the calling (UI) thread's loop, to its result
// or its error. For short pure work such as a file probe or an image decode:
// `work` must touch nothing the caller may change meanwhile. Without an
// application object it runs inline.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work &>> runInPool(Work work)
{
    using T = std::invoke_result_t<Work &>;
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>, "the work returns a value");
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        co_return work();
    Promise<T> promise;
    SharedFuture<T> result = promise.future();
    QThreadPool::globalInstance()->start([promise, app, work = std::move(work)]() mutable {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
                app,
                [promise, value = std::move(value), error]() mutable {
                    if (error)
                        promise.setException(error);
                    else
                        promise.setValue(std::move(*value));
                },
                Qt::QueuedConnection);
    });
    T out = co_await result;
    co_return out;
}

} // namespace zorvan
