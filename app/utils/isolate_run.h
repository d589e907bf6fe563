#pragma once

#include "app/utils/app_logger.h"
#include "app/utils/errors.h"
#include "app/utils/shared_future.h"
#include "app/utils/utils_log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace zorvan {

// Runs `computation` (a callable without arguments returning a value) on a new
// short-lived background thread and resolves to its result, leaving the
// caller's event loop free meanwhile. The callable and its captures are copied
// to the worker and the result is moved back; the computation must not touch
// state the caller may change meanwhile.
//
// Falls back to running on the calling thread when no worker can be used: a
// computation that cannot be copied (it captured something move-only), no
// application event loop to come back to, a thread that fails to start, or a
// StateError raised by the worker run. Any other error reaches the caller.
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

        struct Outcome
        {
            std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
            std::exception_ptr error;
        };
        auto outcome = std::make_shared<Outcome>();
        std::unique_ptr<QThread> worker(QThread::create([outcome, work = computation]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    work();
                    outcome->value = true;
                } else {
                    outcome->value.emplace(work());
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
        }));
        // The end of the worker is heard through a connection made before it
        // starts: a check of isFinished() followed by a wait for finished()
        // can miss a worker that ends between the two and wait for ever.
        Promise<void> ended;
        QObject receiver;
        QObject::connect(worker.get(), &QThread::finished, &receiver, [ended]() mutable { ended.setValue(); });
        worker->start();
        if (!worker->isRunning() && !worker->isFinished())
            co_return computation(); // the worker could not be started
        co_await ended.future();
        worker->wait();

        if (outcome->error) {
            try {
                std::rethrow_exception(outcome->error);
            } catch (const StateError &) {
                appLogger(lcCore()).debug(QStringLiteral("Running work inline: it cannot run on a worker thread"),
                                          errorText(std::current_exception()));
                co_return computation();
            }
        }
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*outcome->value);
    }
}

} // namespace zorvan
