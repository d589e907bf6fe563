#pragma once

#include "app/utils/async/next_turn.h"

#include <QCoroTask>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zorvan {

// Ends an owner's coroutines quietly once the owner is gone, or once a newer
// request of the same kind has started. The owner keeps a `LifeGuard` member and
// awaits through it:
//
//     const LifeGuard::Token load = m_loads.begin();      // a newer begin() supersedes this one
//     Page page = co_await load.guard(m_client.fetchPage(key));
//     m_page = std::move(page);                           // runs only while the owner lives and
//                                                         // no newer load has begun
//
//     co_await m_life.guard(m_store.flush());             // ends quietly once the owner is gone
//
// Ending quietly means: the rest of the coroutine does not run, it finishes as
// if by `co_return;` (or `co_return T{};` for a `QCoro::Task<T>`), those awaiting
// it resume with that result, and its frame is destroyed once its `Task` is gone
// too, its locals with it. A failure of the awaited task is passed on only while
// the owner lives and the request is current. Only a `QCoro::Task` coroutine can
// await a guard; the task it belongs to is awaited or detached where it is made
// (a task kept for a later `co_await` would not see the quiet end). One that
// ends before anyone awaits it (within the call that made it) ends so in the
// next turn of the event loop, by when its caller awaits it.
//
// The owner calls `end()` first in its destructor (or on dispose) when a member
// destroyed before the guard can still finish a wait: after `end()` no guarded
// coroutine of the owner resumes. A plain token check (`if (!token.alive())`)
// serves where the end does more than return (resets a flag, logs, disposes).
// UI thread only.
class LifeGuard
{
    struct State
    {
        bool alive = true;
        std::uint64_t latest = 1; // 0 stands for "no request" in a token
    };

public:
    template <typename T>
    class Awaiter;
    template <typename T>
    class Guarded;

    // A frame's copy of its owner's liveness, and of its request's number when
    // made by `begin()`.
    class Token
    {
    public:
        Token() = default;

        // The owner lives and, for a request, no newer one of its kind has begun.
        bool alive() const noexcept
        {
            return m_state && m_state->alive && (!m_request || m_state->latest == m_request);
        }

        // Awaits `task`; the coroutine ends quietly instead of resuming when the
        // token is no longer alive by then.
        template <typename T>
        Guarded<T> guard(QCoro::Task<T> &&task) const
        {
            return Guarded<T>(*this, std::move(task), nullptr);
        }
        template <typename T>
        Guarded<T> guard(QCoro::Task<T> &task) const
        {
            return Guarded<T>(*this, std::nullopt, &task);
        }
        // Any other awaitable (a timer, a signal, a reply): awaited in a task of its own.
        template <typename A>
        requires(!QCoro::detail::isTask_v<std::remove_cvref_t<A>>) auto guard(A &&awaitable) const
        {
            return guard(awaitAsTask<A>(std::forward<A>(awaitable)));
        }

        // Ends the coroutine quietly now when the token is no longer alive.
        Guarded<void> check() const;

    private:
        friend class LifeGuard;
        Token(std::shared_ptr<const State> state, std::uint64_t request) : m_state(std::move(state)), m_request(request)
        {}

        // What `co_await a` gives in a task: through QCoro's own awaiters
        // (a QFuture, a reply, a timer) or the awaitable's.
        template <typename A>
        using AwaitedOf = typename QCoro::detail::awaitable_return_type<std::remove_cvref_t<
                decltype(std::declval<QCoro::detail::TaskPromiseBase &>().await_transform(std::declval<A>()))>>::type;

        // An lvalue is held by reference: it lives in the awaiting frame.
        template <typename A>
        static QCoro::Task<AwaitedOf<A>> awaitAsTask(A awaitable)
        {
            if constexpr (std::is_void_v<AwaitedOf<A>>)
                co_await std::forward<A>(awaitable);
            else
                co_return co_await std::forward<A>(awaitable);
        }

        std::shared_ptr<const State> m_state;
        std::uint64_t m_request = 0;
    };

    LifeGuard() = default;
    ~LifeGuard() { end(); }
    LifeGuard(const LifeGuard &) = delete;
    LifeGuard &operator=(const LifeGuard &) = delete;

    // From now on the owner counts as gone.
    void end() noexcept { m_state->alive = false; }
    bool ended() const noexcept { return !m_state->alive; }

    // The owner's liveness alone.
    Token token() const { return Token(m_state, 0); }
    // A new request of this guard's kind; every older one stops being current.
    Token begin() { return Token(m_state, ++m_state->latest); }
    // The newest request as it stands, joined without beginning a new one.
    Token current() const { return Token(m_state, m_state->latest); }
    // Every request begun so far stops being current; none begins.
    void supersede() noexcept { ++m_state->latest; }
    // How many times a request began or all were superseded.
    std::uint64_t generation() const noexcept { return m_state->latest - 1; }
    // Whether `request` is still the newest one and the owner lives.
    bool isCurrent(const Token &request) const noexcept { return request.m_state == m_state && request.alive(); }

    template <typename A>
    auto guard(A &&awaitable) const
    {
        return token().guard(std::forward<A>(awaitable));
    }
    Guarded<void> check() const;

private:
    // Finishes `coroutine` as if by `co_return;` / `co_return R{};`: those
    // awaiting it resume, and its frame goes once its task is gone too.
    //
    // The frame stays where it was suspended, so its task never reads as
    // ready: a caller that awaits it only later would wait for ever. A
    // coroutine nobody awaits yet (it ends within the call that made it, before
    // its caller could await the task) therefore ends in the next turn of the
    // event loop, once that caller awaits it or has let it go. Until then
    // nothing else can resume or destroy the frame: a task going away leaves a
    // coroutine that has not finished to its end.
    template <typename R>
    static void endQuietly(std::coroutine_handle<QCoro::detail::TaskPromise<R>> coroutine)
    {
        if (coroutine.promise().hasAwaitingCoroutine())
            finishNow(coroutine);
        else
            runInNextTurn([coroutine] { finishNow(coroutine); });
    }

    template <typename R>
    static void finishNow(std::coroutine_handle<QCoro::detail::TaskPromise<R>> coroutine)
    {
        auto &promise = coroutine.promise();
        if constexpr (!std::is_void_v<R>) {
            static_assert(std::is_default_constructible_v<R>,
                          "a guarded coroutine ends quietly with a default value of its result");
            promise.return_value(R{});
        }
        // Resumes the awaiting coroutines, then destroys the frame unless its
        // task still holds it (the task's destructor does it then).
        auto finish = promise.final_suspend();
        finish.await_suspend(coroutine);
    }

    // Awaits the task for a suspended awaiter and hands its outcome over, then
    // resumes or ends the awaiting coroutine.
    struct Relay
    {
        struct promise_type
        {
            Relay get_return_object() noexcept { return {}; }
            std::suspend_never initial_suspend() const noexcept { return {}; }
            std::suspend_never final_suspend() const noexcept { return {}; }
            void return_void() noexcept {}
            void unhandled_exception() noexcept { std::terminate(); }
        };
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// What `guard()` and `check()` give: awaited where it is made.
template <typename T>
class LifeGuard::Guarded
{
public:
    Guarded(Token token, std::optional<QCoro::Task<T>> owned, QCoro::Task<T> *borrowed)
        : m_token(std::move(token)), m_owned(std::move(owned)), m_borrowed(borrowed)
    {}
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;

    Awaiter<T> operator co_await()
    {
        if (m_owned)
            return Awaiter<T>(std::move(m_token), std::move(*m_owned));
        if (m_borrowed)
            return Awaiter<T>(std::move(m_token), *m_borrowed);
        return Awaiter<T>(std::move(m_token));
    }

private:
    Token m_token;
    std::optional<QCoro::Task<T>> m_owned;
    QCoro::Task<T> *m_borrowed;
};

template <typename T>
class LifeGuard::Awaiter
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

public:
    Awaiter(Token token, QCoro::Task<T> &&task) : m_token(std::move(token)), m_owned(std::move(task)), m_task(&*m_owned)
    {}
    Awaiter(Token token, QCoro::Task<T> &task) : m_token(std::move(token)), m_task(&task) {}
    explicit Awaiter(Token token) : m_token(std::move(token)) {}
    // Made in place where it is awaited: `m_task` may point into the awaiter itself.
    Awaiter(const Awaiter &) = delete;
    Awaiter &operator=(const Awaiter &) = delete;

    bool await_ready() const noexcept { return (!m_task || m_task->isReady()) && m_token.alive(); }

    template <typename R>
    void await_suspend(std::coroutine_handle<QCoro::detail::TaskPromise<R>> awaiting)
    {
        if (!m_task || m_task->isReady())
            endQuietly(awaiting); // ready, but the token is no longer alive
        else
            relay(*m_task, this, awaiting);
    }

    T await_resume()
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if constexpr (std::is_void_v<T>) {
            if (m_task && !m_relayed)
                m_task->operator co_await().await_resume();
        } else {
            if (m_relayed)
                return std::move(*m_result);
            return m_task->operator co_await().await_resume();
        }
    }

private:
    template <typename R>
    static Relay relay(QCoro::Task<T> &task, Awaiter *self,
                       std::coroutine_handle<QCoro::detail::TaskPromise<R>> awaiting)
    {
        const Token token = self->m_token;
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                self->m_result.emplace(co_await task);
        } catch (...) {
            self->m_failure = std::current_exception();
        }
        self->m_relayed = true;
        // `self` lives in the awaiting frame, which the next step resumes or ends.
        if (token.alive())
            awaiting.resume();
        else
            endQuietly(awaiting);
    }

    Token m_token;
    std::optional<QCoro::Task<T>> m_owned;
    QCoro::Task<T> *m_task = nullptr;
    std::optional<Value> m_result;
    std::exception_ptr m_failure;
    bool m_relayed = false;
};

inline LifeGuard::Guarded<void> LifeGuard::Token::check() const
{
    return Guarded<void>(*this, std::nullopt, nullptr);
}

inline LifeGuard::Guarded<void> LifeGuard::check() const
{
    return token().check();
}

} // namespace zorvan
