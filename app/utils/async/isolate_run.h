#pragma once

#include "app/utils/async/pool_run.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace zorvan {

// Runs `computation` (a callable without arguments returning a value) on the
// shared thread pool as runInPool() does, leaving the caller's event loop free
// meanwhile.
//
// Falls back to running on the calling thread when no worker can be used: a
// computation that cannot be copied (it captured something move-only), no
// application event loop to come back to, or a StateError raised by the
// worker run. Any other error reaches the caller.
template <typename Computation>
auto tryIsolateRun(Computation computation) -> QCoro::Task<std::invoke_result_t<Computation &>>
{
    using T = std::invoke_result_t<Computation &>;
    static_assert(!std::is_reference_v<T>, "the result is moved back to the caller");

    if constexpr (!std::is_copy_constructible_v<Computation>) {
        co_return computation();
    } else {
        if (!QCoreApplication::instance())
            co_return computation();
        std::exception_ptr stateError;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await runInPool(computation);
                co_return;
            } catch (const StateError &) {
                stateError = std::current_exception();
            }
        } else {
            std::optional<T> result;
            try {
                result.emplace(co_await runInPool(computation));
            } catch (const StateError &) {
                stateError = std::current_exception();
            }
            if (result)
                co_return std::move(*result);
        }
        appLogger(lcCore()).debug(QStringLiteral("Running work inline: it cannot run on a worker thread"),
                                  errorText(stateError));
        co_return computation();
    }
}

} // namespace zorvan
