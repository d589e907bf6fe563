#pragma once

#include "app/utils/async/shared_future.h"

#include <utility>

namespace zorvan {

// Runs asynchronous jobs strictly one after another in the order they were
// queued. A failing job fails only its own result; later jobs still run.
class SerialFutureQueue
{
public:
    // `job()` starts the work and returns its QCoro::Task<T> (or SharedFuture<T>);
    // it is called once every job queued before it has completed.
    template <typename Job>
    auto run(Job job) -> QCoro::Task<AwaitResultT<std::invoke_result_t<Job &>>>
    {
        using R = AwaitResultT<std::invoke_result_t<Job &>>;
        Promise<void> done;
        SharedFuture<void> previous = std::exchange(m_tail, done.future());
        return runAfter<R>(std::move(previous), std::move(job), std::move(done));
    }

    // The next job no longer waits for the jobs queued so far (they still run).
    void reset() { m_tail = SharedFuture<void>::completed(); }

    // Completes once every job queued so far has completed, either way.
    SharedFuture<void> idle() const { return m_tail; }

private:
    template <typename R, typename Job>
    static QCoro::Task<R> runAfter(SharedFuture<void> previous, Job job, Promise<void> done)
    {
        co_await previous; // never fails
        struct Settle
        {
            Promise<void> &done;
            ~Settle() { done.setValue(); }
        } settle{done};
        if constexpr (std::is_void_v<R>)
            co_await job();
        else
            co_return co_await job();
    }

    SharedFuture<void> m_tail = SharedFuture<void>::completed();
};

} // namespace zorvan
