#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <memory>
#include <optional>

namespace zorvan {

// A lazily created instance whose asynchronous initialisation is shared by
// every caller. The instance is held (and readable through current()) from the
// moment it is created; a failed initialisation forgets it, so the next caller
// starts afresh.
template <typename T>
class AsyncSingleton
{
public:
    // `create()` returns a std::shared_ptr<T> (or anything convertible to it);
    // `initialize(T &)` returns a QCoro::Task<void>.
    template <typename Create, typename Initialize>
    QCoro::Task<std::shared_ptr<T>> getInstance(Create create, Initialize initialize)
    {
        if (m_instance) {
            if (m_pending) {
                const SharedFuture<void> pending = *m_pending;
                co_await m_life.guard(pending);
            }
            // A copy: co_return of a member would move it out of the singleton.
            co_return std::shared_ptr<T>(m_instance);
        }
        std::shared_ptr<T> instance(create());
        m_instance = instance;
        const SharedFuture<void> pending = share(initialize(*instance));
        m_pending = pending;
        try {
            co_await m_life.guard(pending);
        } catch (...) {
            // A reset may have started another instance meanwhile: leave it be.
            if (m_instance == instance)
                m_instance.reset();
            if (m_pending && m_pending->sameAs(pending))
                m_pending.reset();
            throw;
        }
        if (m_pending && m_pending->sameAs(pending))
            m_pending.reset();
        co_return instance;
    }

    // The instance, also while it is still initialising; null before.
    std::shared_ptr<T> current() const { return m_instance; }
    bool isInitialized() const { return m_instance && !m_pending; }

    // Forgets the instance (tests, or a deliberate re-open).
    void reset()
    {
        m_instance.reset();
        m_pending.reset();
    }

private:
    std::shared_ptr<T> m_instance;
    std::optional<SharedFuture<void>> m_pending;
    // An initialisation may end after the singleton's owner has gone: its
    // callers then get none and the singleton is not touched.
    LifeGuard m_life;
};

} // namespace zorvan
