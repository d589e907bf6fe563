#pragma once

#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"

namespace zorvan {

// Completes like `awaitable` when it completes within `timeoutMs` on the app
// clock; otherwise fails with a TimeoutException "<name> timed out" carrying
// the duration. The operation behind `awaitable` is not cancelled, and its
// late outcome is ignored.
template <typename Awaitable>
auto namedTimeout(Awaitable awaitable, qint64 timeoutMs, QString name) -> QCoro::Task<AwaitResultT<Awaitable>>
{
    using T = AwaitResultT<Awaitable>;
    Promise<T> outcome;
    Clock &clock = appClock();
    const Clock::TimerId timer = clock.schedule(timeoutMs, [outcome, timeoutMs, name]() mutable {
        outcome.setException(std::make_exception_ptr(TimeoutException(name + QStringLiteral(" timed out"), timeoutMs)));
    });
    const SharedFuture<T> result = outcome.future();
    detail::completeFrom<T>(std::move(awaitable), outcome);
    // The clock is only touched again while it is still the process clock: a
    // test's clock may be gone by the time a late answer comes in.
    const auto cancelTimer = [&clock, timer] {
        if (&appClock() == &clock)
            clock.cancel(timer);
    };
    try {
        if constexpr (std::is_void_v<T>) {
            co_await result;
            cancelTimer();
        } else {
            T value = co_await result;
            cancelTimer();
            co_return value;
        }
    } catch (...) {
        cancelTimer();
        throw;
    }
}

} // namespace zorvan
