#pragma once

#include "app/utils/async/shared_future.h"

#include <QList>

#include <functional>
#include <optional>

namespace zorvan {

// Coalesces reload requests: one drain runs at a time, requests made while it
// runs join it, a pending full load covers every pending delta, and the keys
// of delta requests are gathered into one load per pass.
template <typename K>
class CoalescedLoadCoordinator
{
public:
    using FullLoad = std::function<QCoro::Task<void>()>;
    using DeltaLoad = std::function<QCoro::Task<void>(QList<K>)>;

    CoalescedLoadCoordinator(FullLoad loadFull, DeltaLoad loadDelta) : m_s(std::make_shared<State>())
    {
        m_s->loadFull = std::move(loadFull);
        m_s->loadDelta = std::move(loadDelta);
    }
    CoalescedLoadCoordinator(const CoalescedLoadCoordinator &) = delete;
    CoalescedLoadCoordinator &operator=(const CoalescedLoadCoordinator &) = delete;
    // A drain still running stops after its current load.
    ~CoalescedLoadCoordinator() { dispose(); }

    SharedFuture<void> requestFull()
    {
        if (m_s->disposed)
            return SharedFuture<void>::completed();
        m_s->fullPending = true;
        return drainFuture();
    }

    SharedFuture<void> requestDelta(const QList<K> &keys)
    {
        if (m_s->disposed)
            return SharedFuture<void>::completed();
        for (const K &key : keys)
            if (!m_s->pendingKeys.contains(key))
                m_s->pendingKeys.append(key);
        if (!m_s->pendingKeys.isEmpty())
            return drainFuture();
        return m_s->drain ? *m_s->drain : SharedFuture<void>::completed();
    }

    // Drops what is pending; a running load goes on.
    void clearPending()
    {
        if (m_s->disposed)
            return;
        m_s->fullPending = false;
        m_s->pendingKeys.clear();
    }

    // Final: later requests complete at once. A running load is not
    // interrupted, but the drain stops after it.
    void dispose()
    {
        m_s->disposed = true;
        m_s->fullPending = false;
        m_s->pendingKeys.clear();
    }

    bool isDraining() const { return m_s->drain.has_value(); }
    // A full load waits for its turn in the drain.
    bool isFullPending() const { return m_s->fullPending; }
    // The running drain's future, without asking for anything.
    std::optional<SharedFuture<void>> runningDrain() const { return m_s->drain; }
    bool isDisposed() const { return m_s->disposed; }

private:
    struct State
    {
        FullLoad loadFull;
        DeltaLoad loadDelta;
        QList<K> pendingKeys;
        std::optional<SharedFuture<void>> drain;
        bool fullPending = false;
        bool disposed = false;
    };

    SharedFuture<void> drainFuture()
    {
        if (m_s->drain)
            return *m_s->drain;
        Promise<void> result;
        const SharedFuture<void> future = result.future();
        m_s->drain = future;
        runDrain(m_s, result, future);
        return future;
    }

    // Holds the state, not the coordinator, so it may outlive the coordinator.
    static QCoro::Task<void> runDrain(std::shared_ptr<State> s, Promise<void> result, SharedFuture<void> future)
    {
        std::exception_ptr failure;
        try {
            while (!s->disposed && (s->fullPending || !s->pendingKeys.isEmpty())) {
                if (s->fullPending) {
                    s->fullPending = false;
                    s->pendingKeys.clear(); // a full load covers every delta
                    co_await s->loadFull();
                } else {
                    QList<K> keys = std::exchange(s->pendingKeys, {});
                    co_await s->loadDelta(std::move(keys));
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!s->disposed && s->drain && s->drain->sameAs(future))
            s->drain.reset();
        if (failure)
            result.setException(failure);
        else
            result.setValue();
    }

    std::shared_ptr<State> m_s;
};

} // namespace zorvan
