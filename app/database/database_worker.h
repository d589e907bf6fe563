#pragma once

#include "app/database/sqlite_connection.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>

class QObject;

namespace zorvan::db {

namespace detail {
// An object living in the calling thread, through which work done elsewhere
// hands its result back with a queued invocation.
QObject *callerContext();
// Queues h.resume() on the thread that owns `context`.
void resumeOn(QObject *context, std::coroutine_handle<> h);
} // namespace detail

// Awaits `work` run on another thread: `schedule` hands it to that thread. The
// awaiting coroutine resumes on its own thread, through its event loop, with
// the result or the error; a result already in when the hand-over returns (the
// worker ran first) is taken at once. Neither side waits awake: a spin on a
// CPU the other side shares only delays that side.
template <typename R>
class OffThreadAwaitable
{
public:
    using Scheduler = std::function<void(std::function<void()>)>;
    OffThreadAwaitable(Scheduler schedule, std::function<R()> work)
        : m_schedule(std::move(schedule)), m_work(std::move(work))
    {}
    // Moved only before it is awaited (the coroutine machinery may move it).
    OffThreadAwaitable(OffThreadAwaitable &&other) noexcept
        : m_schedule(std::move(other.m_schedule)), m_work(std::move(other.m_work))
    {}
    OffThreadAwaitable &operator=(OffThreadAwaitable &&) = delete;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h)
    {
        m_handle = h;
        m_context = detail::callerContext();
        m_schedule([this] { runWork(); });
        int expected = kPending;
        // Parked: the worker resumes us. Otherwise it finished meanwhile.
        return m_state.compare_exchange_strong(expected, kParked, std::memory_order_acq_rel);
    }
    R await_resume()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_result);
    }

private:
    enum : int { kPending, kDone, kParked };

    void runWork()
    {
        try {
            if constexpr (std::is_void_v<R>)
                m_work();
            else
                m_result.emplace(m_work());
        } catch (...) {
            m_error = std::current_exception();
        }
        // Once done is published the awaiter may go on and destroy this
        // object, unless it had parked: then it waits for the resumption.
        QObject *context = m_context;
        const std::coroutine_handle<> h = m_handle;
        if (m_state.exchange(kDone, std::memory_order_acq_rel) == kParked)
            detail::resumeOn(context, h);
    }

    Scheduler m_schedule;
    std::function<R()> m_work;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> m_result{};
    std::exception_ptr m_error;
    std::coroutine_handle<> m_handle;
    QObject *m_context = nullptr;
    std::atomic<int> m_state{kPending};
};

// Note for coroutines built with GCC 12: a temporary that holds captured
// values (a lambda with by-value captures, an aggregate, a std::function made
// from a lambda) created inside a co_await expression is destroyed twice.
// Build such values as named locals before the co_await.

class DatabaseClosedError : public Error
{
public:
    DatabaseClosedError() : Error(QStringLiteral("The database is closed")) {}
    ZORVAN_ERROR_KIND(DatabaseClosedError)
};

// The one thread that owns the SQLite connection. Jobs run on it one at a time
// in the order they were submitted; the connection is opened by the first job
// (running `onOpen`, the connection settings and schema set-up) and a failed
// open is retried by the next job. Destroying the worker finishes the queued
// jobs first, so no submitted write is dropped.
class DatabaseWorker
{
public:
    using OpenHook = std::function<void(Connection &)>;
    // Called on the worker after a job that committed changes, with their
    // tables, before the job's caller is resumed.
    using ChangeHook = std::function<void(std::set<std::string> tables)>;
    DatabaseWorker(QString path, OpenHook onOpen, ChangeHook onChanges = {});
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker &) = delete;
    DatabaseWorker &operator=(const DatabaseWorker &) = delete;

    const QString &path() const { return m_path; }

    // Runs job(connection) on the worker and resumes the caller on its own thread.
    template <typename F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F &, Connection &>>
    {
        using R = std::invoke_result_t<F &, Connection &>;
        OffThreadAwaitable<R> awaitable(poster(), [this, job = std::move(job)]() mutable -> R {
            const ChangeReport report{*this};
            return job(connection());
        });
        co_return co_await std::move(awaitable);
    }

    // Closes the connection after the jobs queued before; later jobs fail with
    // DatabaseClosedError.
    QCoro::Task<void> close();

private:
    // Reports the committed changes when a job ends, however it ends.
    struct ChangeReport
    {
        DatabaseWorker &worker;
        ~ChangeReport() { worker.reportChanges(); }
    };
    void reportChanges(); // on the worker thread only
    void post(std::function<void()> task);
    // Hands work to this worker's queue.
    std::function<void(std::function<void()>)> poster()
    {
        return [this](std::function<void()> task) { post(std::move(task)); };
    }
    void loop();
    Connection &connection(); // on the worker thread only

    QString m_path;
    OpenHook m_onOpen;
    ChangeHook m_onChanges;
    std::unique_ptr<Connection> m_connection;
    bool m_closed = false; // worker thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace zorvan::db
