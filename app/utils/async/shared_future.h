#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

// A warning for every coroutine in this project: GCC 12 destroys a capturing
// lambda or a brace-initialised aggregate twice when it is built inside a
// co_await expression, as in `co_await queue.run([value] { ... })`. Bind it to
// a local first: `auto job = [value] { ... }; co_await queue.run(job);`.
// scripts/checks/gcc12_coroutines.sh rejects the first form.

namespace zorvan {

namespace detail {
// Runs `continuation` now, or, when called from inside another continuation on
// this thread, right after it. Long chains of futures that complete inside
// each other's continuations therefore never deepen the stack.
void runContinuation(std::function<void()> continuation);
} // namespace detail

template <typename T>
class Promise;

// A one-shot result that any number of coroutines may co_await (each gets a
// copy of the value, or the error rethrown) and that may be dropped without
// cancelling anything. Completed through its Promise, on the thread of the
// coroutines that wait for it.
//
// For the two cases a QCoro::Task does not serve: several waiters sharing one
// result (a load asked for again while it runs, a memoised answer), or a
// result a callback completes (a signal, a timer, a stream's end). A result
// made by a coroutine and awaited once is that coroutine's QCoro::Task; a
// task kept to be awaited later may simply be held and dropped (it runs on).
template <typename T = void>
class SharedFuture
{
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static SharedFuture completed() requires std::is_void_v<T>
    {
        SharedFuture f;
        f.m_state->value.emplace();
        return f;
    }
    template <typename U = Stored>
    static SharedFuture completed(U &&value) requires(!std::is_void_v<T>)
    {
        SharedFuture f;
        f.m_state->value.emplace(std::forward<U>(value));
        return f;
    }
    static SharedFuture failed(std::exception_ptr error)
    {
        SharedFuture f;
        f.m_state->error = std::move(error);
        return f;
    }

    bool isReady() const { return m_state->done(); }
    bool hasError() const { return bool(m_state->error); }
    // Whether both are the same future (not merely equal results).
    bool sameAs(const SharedFuture &other) const { return m_state == other.m_state; }
    bool operator==(const SharedFuture &other) const { return sameAs(other); }

    // Calls `callback` once the future completes (at once when it already has).
    void onReady(std::function<void()> callback) const
    {
        if (m_state->done())
            detail::runContinuation(std::move(callback));
        else
            m_state->callbacks.push_back(std::move(callback));
    }

    bool await_ready() const noexcept { return m_state->done(); }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        m_state->callbacks.push_back([waiter] { waiter.resume(); });
    }
    T await_resume() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return *m_state->value;
    }

private:
    friend class Promise<T>;
    struct State
    {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::function<void()>> callbacks;
        bool done() const { return value.has_value() || bool(error); }
        void settle()
        {
            auto callbacks = std::move(this->callbacks);
            this->callbacks.clear();
            for (auto &callback : callbacks)
                detail::runContinuation(std::move(callback));
        }
    };
    SharedFuture() : m_state(std::make_shared<State>()) {}
    explicit SharedFuture(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

// The completing side of a SharedFuture. Copies complete the same future; only
// the first completion counts (later ones return false and change nothing).
template <typename T = void>
class Promise
{
public:
    using Stored = typename SharedFuture<T>::Stored;

    Promise() : m_state(std::make_shared<State>()) {}

    SharedFuture<T> future() const { return SharedFuture<T>(m_state); }
    bool isCompleted() const { return m_state->done(); }

    bool setValue() requires std::is_void_v<T>
    {
        if (m_state->done())
            return false;
        m_state->value.emplace();
        m_state->settle();
        return true;
    }
    template <typename U = Stored>
    bool setValue(U &&value) requires(!std::is_void_v<T>)
    {
        if (m_state->done())
            return false;
        m_state->value.emplace(std::forward<U>(value));
        m_state->settle();
        return true;
    }
    bool setException(std::exception_ptr error)
    {
        if (m_state->done())
            return false;
        m_state->error = std::move(error);
        m_state->settle();
        return true;
    }

private:
    using State = typename SharedFuture<T>::State;
    std::shared_ptr<State> m_state;
};

// The value type a co_await of an awaitable gives.
template <typename A>
struct AwaitResult;
template <typename T>
struct AwaitResult<QCoro::Task<T>>
{
    using type = T;
};
template <typename T>
struct AwaitResult<SharedFuture<T>>
{
    using type = T;
};
template <typename A>
using AwaitResultT = typename AwaitResult<std::remove_cvref_t<A>>::type;

namespace detail {
template <typename T, typename Awaitable>
QCoro::Task<void> completeFrom(Awaitable awaitable, Promise<T> promise)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await awaitable;
            promise.setValue();
        } else {
            promise.setValue(co_await awaitable);
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
}
} // namespace detail

// Runs a task to completion in the background and shares its outcome.
template <typename T>
SharedFuture<T> share(QCoro::Task<T> task)
{
    Promise<T> promise;
    detail::completeFrom<T>(std::move(task), promise);
    return promise.future();
}

template <typename T>
SharedFuture<T> share(SharedFuture<T> future)
{
    return future;
}

} // namespace zorvan
