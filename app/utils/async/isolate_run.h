#pragma once

#include "app/utils/async/pool_run.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QThread>

#include <type_traits>

namespace zorvan {

// Runs `work` once as a short-lived job of the shared pool (through runInPool)
// and gives its result back on the caller's thread. Where no worker can serve
// the call, because there is no application whose loop would bring the
// result back or the caller is not on the application's thread, `work` runs
// inline instead and that result is given.
// Errors raised by `work` itself reach the caller either way.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work &>> tryIsolateRun(Work work)
{
    using T = std::invoke_result_t<Work &>;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        if constexpr (std::is_void_v<T>) {
            work();
            co_return;
        } else {
            co_return work();
        }
    }
    if constexpr (std::is_void_v<T>) {
        co_await runInPool(std::move(work));
    } else {
        T result = co_await runInPool(std::move(work));
        co_return result;
    }
}

} // namespace zorvan
