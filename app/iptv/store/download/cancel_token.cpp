/*
 * Carries one cancellation flag to polling code and to registered continuations. Cancelling sets
 * the flag once and hands each registered entry to a zero-delay timer, so continuations run from
 * the event loop and not inside the cancelling call. Nothing here locks, so the state relies on
 * use from one thread.
 */
#include "app/iptv/store/download/cancel_token.h"

#include <QTimer>

#include <algorithm>

namespace zorvan {

namespace detail {

struct CancelTokenEntry
{
    std::function<void()> continuation;
    // Weak because the state owns its entries; a shared pointer back would keep both alive in a
    // cycle.
    std::weak_ptr<CancelTokenState> token;
};

struct CancelTokenState
{
    bool cancelled = false;
    std::vector<std::shared_ptr<CancelTokenEntry>> entries;
};

} // namespace detail

namespace {

// Runs the entry's continuation in a later turn of this thread's loop, unless
// it was unregistered in between.
void runCancelContinuationLater(const std::shared_ptr<detail::CancelTokenEntry> &entry)
{
    QTimer::singleShot(0, [entry] {
        if (std::function<void()> continuation = std::exchange(entry->continuation, {}))
            continuation();
    });
}

} // namespace

CancelToken::Registration &CancelToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        // Without this the old continuation would stay registered with no handle left to remove
        // it.
        reset();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void CancelToken::Registration::reset()
{
    const std::shared_ptr<detail::CancelTokenEntry> entry = std::exchange(m_entry, {});
    if (!entry)
        return;
    // Also stops a timer already queued, which holds its own reference to the entry.
    entry->continuation = {};
    if (const std::shared_ptr<detail::CancelTokenState> token = entry->token.lock())
        std::erase(token->entries, entry);
}

CancelToken::CancelToken() : m_state(std::make_shared<detail::CancelTokenState>()) {}

void CancelToken::cancel()
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    for (const std::shared_ptr<detail::CancelTokenEntry> &entry : std::exchange(m_state->entries, {}))
        runCancelContinuationLater(entry);
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}

void CancelToken::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw RefreshCancelledException();
}

CancelToken::Registration CancelToken::onCancelled(std::function<void()> continuation) const
{
    auto entry = std::make_shared<detail::CancelTokenEntry>();
    entry->continuation = std::move(continuation);
    entry->token = m_state;
    // Registering after cancellation still runs the continuation, in a later turn.
    if (m_state->cancelled)
        runCancelContinuationLater(entry);
    else
        m_state->entries.push_back(entry);
    return Registration(entry);
}

} // namespace zorvan
