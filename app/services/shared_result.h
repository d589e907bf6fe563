#pragma once

#include "app/utils/app_logger.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zorvan {

// A one-shot result that many coroutines can await, on the UI thread.
// It is completed once, with a value or an error; every awaiter (earlier or
// later) receives a copy of the value or the error. Copies share one state, so
// `==` tells whether two handles are the same pending operation.
template <typename T>
class SharedResult {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedResult() : m_state(std::make_shared<State>()) {}

    // Starts `task` (already running, as tasks start eagerly) and completes the
    // result with its outcome.
    static SharedResult fromTask(QCoro::Task<T> task)
    {
        SharedResult result;
        forward(std::move(task), result);
        return result;
    }

    bool isDone() const { return m_state->done; }
    bool hasError() const { return m_state->done && m_state->error; }
    // The value of a result completed without error.
    template <typename U = T>
        requires(!std::is_void_v<U>)
    const U &peek() const
    {
        return *m_state->value;
    }

    template <typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value)
    {
        if (m_state->done)
            return;
        m_state->value.emplace(std::move(value));
        settle();
    }

    void complete()
        requires std::is_void_v<T>
    {
        if (m_state->done)
            return;
        m_state->value.emplace();
        settle();
    }

    void fail(std::exception_ptr error)
    {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        settle();
    }

    bool operator==(const SharedResult &other) const { return m_state == other.m_state; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    void settle()
    {
        m_state->done = true;
        // Keep the state alive while waiters run; they may drop every handle.
        auto state = m_state;
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto h : waiters)
            h.resume();
    }

    static QCoro::Task<void> forward(QCoro::Task<T> task, SharedResult result)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.complete();
            } else {
                result.complete(co_await std::move(task));
            }
        } catch (...) {
            result.fail(std::current_exception());
        }
    }

    std::shared_ptr<State> m_state;
};

// `co_await NextTurn{}` resumes the coroutine in a later turn of the event loop.
struct NextTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> h)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Lets `task` run on without anyone awaiting it; a failure is logged at
// `level` with `failureMessage` and the error instead of being lost.
void runDetached(QCoro::Task<void> task, const QString &failureMessage, LogLevel level = LogLevel::warning);

} // namespace zorvan
