#pragma once

#include "app/utils/shared_future.h"

#include <QList>

#include <functional>
#include <optional>

namespace zorvan {

// Coalesces reload requests: one drain runs at a time, requests made while it
// runs join it, a pending full load covers every pending delta, and the keys
// of delta requests are gathered into one load per pass.
template<typename K>
class CoalescedLoadCoordinator {
public:
    using FullLoad = std::function<QCoro::Task<void>()>;
    using DeltaLoad = std::function<QCoro::Task<void>(QList<K>)>;

    CoalescedLoadCoordinator(FullLoad loadFull, DeltaLoad loadDelta)
        : m_loadFull(std::move(loadFull)), m_loadDelta(std::move(loadDelta))
    {
    }
    CoalescedLoadCoordinator(const CoalescedLoadCoordinator &) = delete;
    CoalescedLoadCoordinator &operator=(const CoalescedLoadCoordinator &) = delete;

    SharedFuture<void> requestFull()
    {
        if (m_disposed)
            return SharedFuture<void>::completed();
        m_fullPending = true;
        return drainFuture();
    }

    SharedFuture<void> requestDelta(const QList<K> &keys)
    {
        if (m_disposed)
            return SharedFuture<void>::completed();
        for (const K &key : keys)
            if (!m_pendingKeys.contains(key))
                m_pendingKeys.append(key);
        if (!m_pendingKeys.isEmpty())
            return drainFuture();
        return m_drain ? *m_drain : SharedFuture<void>::completed();
    }

    // Drops what is pending; a running load goes on.
    void clearPending()
    {
        if (m_disposed)
            return;
        m_fullPending = false;
        m_pendingKeys.clear();
    }

    // Final: later requests complete at once. A running load is not
    // interrupted, but the drain stops after it.
    void dispose()
    {
        m_disposed = true;
        m_fullPending = false;
        m_pendingKeys.clear();
    }

    bool isDraining() const { return m_drain.has_value(); }
    bool isDisposed() const { return m_disposed; }

private:
    SharedFuture<void> drainFuture()
    {
        if (m_drain)
            return *m_drain;
        Promise<void> result;
        const SharedFuture<void> future = result.future();
        m_drain = future;
        runDrain(result, future);
        return future;
    }

    QCoro::Task<void> runDrain(Promise<void> result, SharedFuture<void> future)
    {
        std::exception_ptr failure;
        try {
            while (!m_disposed && (m_fullPending || !m_pendingKeys.isEmpty())) {
                if (m_fullPending) {
                    m_fullPending = false;
                    m_pendingKeys.clear(); // a full load covers every delta
                    co_await m_loadFull();
                } else {
                    QList<K> keys = std::exchange(m_pendingKeys, {});
                    co_await m_loadDelta(std::move(keys));
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!m_disposed && m_drain && m_drain->sameAs(future))
            m_drain.reset();
        if (failure)
            result.setException(failure);
        else
            result.setValue();
    }

    FullLoad m_loadFull;
    DeltaLoad m_loadDelta;
    QList<K> m_pendingKeys;
    std::optional<SharedFuture<void>> m_drain;
    bool m_fullPending = false;
    bool m_disposed = false;
};

} // namespace zorvan
