#pragma once

#include "app/utils/async/shared_future.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Three ways of sharing one asynchronous operation between callers. Each keeps
// the operation it started and hands that same SharedFuture to every caller
// that asks while it is kept, so all sharers see one result or one failure.
// `fn` (a callable without arguments answering a QCoro::Task<T> or a
// SharedFuture<T>) is started inside run(). A helper may be destroyed while an
// operation runs: the operation finishes on its own and touches nothing of the
// helper. UI thread only (no locks).
namespace zorvan {

namespace coalescer_detail {

// Starts `fn`. A coroutine lambda's captures live in the lambda, not in its
// frame, so the lambda is kept until the operation completes.
template <typename T, typename Fn>
SharedFuture<T> start(Fn &fn)
{
    auto held = std::make_shared<Fn>(std::move(fn));
    SharedFuture<T> future = share((*held)());
    future.onReady([held] {});
    return future;
}

// The error a finished, failed future holds.
template <typename T>
std::exception_ptr errorOf(const SharedFuture<T> &future)
{
    try {
        future.await_resume();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

} // namespace coalescer_detail

// One operation at a time: run() while one is in flight joins it. The slot is
// cleared when its operation completes (success or failure), or at once by
// reset(); an operation that completes after a reset leaves a newer one alone.
template <typename T>
class FutureCoalescer
{
public:
    template <typename Fn>
    SharedFuture<T> run(Fn fn)
    {
        if (*m_slot)
            return **m_slot;
        SharedFuture<T> future = coalescer_detail::start<T>(fn);
        if (future.isReady())
            return future;
        *m_slot = future;
        std::weak_ptr<Slot> slot = m_slot;
        future.onReady([slot, future] {
            if (const std::shared_ptr<Slot> held = slot.lock(); held && *held && (*held)->sameAs(future))
                held->reset();
        });
        return future;
    }

    // Forgets the operation in flight; the next run() starts a new one.
    void reset() { m_slot->reset(); }
    bool isRunning() const { return m_slot->has_value(); }

private:
    using Slot = std::optional<SharedFuture<T>>;
    std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
};

// One operation per key while it is in flight: the key is forgotten when its
// operation completes (success or failure); clear() forgets every key.
template <typename K, typename T>
class KeyedFutureCoalescer
{
public:
    template <typename Fn>
    SharedFuture<T> run(const K &key, Fn fn)
    {
        if (const auto found = m_running->find(key); found != m_running->end())
            return found->second;
        SharedFuture<T> future = coalescer_detail::start<T>(fn);
        if (future.isReady())
            return future;
        m_running->insert_or_assign(key, future);
        std::weak_ptr<Map> running = m_running;
        future.onReady([running, key, future] {
            const std::shared_ptr<Map> held = running.lock();
            if (!held)
                return;
            if (const auto found = held->find(key); found != held->end() && found->second.sameAs(future))
                held->erase(found);
        });
        return future;
    }

    void clear() { m_running->clear(); }
    bool contains(const K &key) const { return m_running->contains(key); }
    std::size_t size() const { return m_running->size(); }

private:
    using Map = std::map<K, SharedFuture<T>>;
    std::shared_ptr<Map> m_running = std::make_shared<Map>();
};

// A memo of operations by key: a key's operation, running or finished, is
// handed out again until clear(). Only a failure forgets its key (so the next
// run() tries again); `onError`, when given, is then called once with the
// error, and every sharer's await fails with it.
template <typename K, typename T>
class KeyedFutureCache
{
public:
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    template <typename Fn>
    SharedFuture<T> run(const K &key, Fn fn, ErrorHandler onError = {})
    {
        if (const auto found = m_entries->find(key); found != m_entries->end())
            return found->second;
        SharedFuture<T> future = coalescer_detail::start<T>(fn);
        m_entries->insert_or_assign(key, future);
        std::weak_ptr<Map> entries = m_entries;
        future.onReady([entries, key, future, onError = std::move(onError)] {
            if (!future.hasError())
                return;
            if (const std::shared_ptr<Map> held = entries.lock()) {
                if (const auto found = held->find(key); found != held->end() && found->second.sameAs(future))
                    held->erase(found);
            }
            if (onError)
                onError(coalescer_detail::errorOf(future));
        });
        return future;
    }

    void clear() { m_entries->clear(); }
    bool contains(const K &key) const { return m_entries->contains(key); }
    std::size_t size() const { return m_entries->size(); }

private:
    using Map = std::map<K, SharedFuture<T>>;
    std::shared_ptr<Map> m_entries = std::make_shared<Map>();
};

} // namespace zorvan
