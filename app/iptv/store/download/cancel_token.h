#pragma once

#include "engine/error.h"

#include <functional>
#include <memory>
#include <vector>

// How one refresh run is cancelled: every transfer and reader of the run gets
// the run's token and stops at its next chance once the token is cancelled.
namespace zorvan {

namespace detail {
struct CancelTokenEntry;
struct CancelTokenState;
} // namespace detail

// The error that carries a cancellation through every layer of a refresh. It
// is not an `IptvFailure`: callers test for it first and never show it as a
// problem of a source or playlist.
class RefreshCancelledException : public Error
{
public:
    RefreshCancelledException() : Error(QStringLiteral("RefreshCancelledException")) {}
    ZORVAN_ERROR_KIND(RefreshCancelledException)
};

// A one-shot cancellation signal. Copies share one signal, so a run keeps its
// token and hands copies down. Cancelling twice is harmless; the token counts
// as cancelled from the first time on. Continuations registered with
// `onCancelled` run in a later turn of the event loop of the thread that
// cancelled, after the code that cancelled has returned. One thread only (the
// engine's worker).
class CancelToken
{
public:
    // Keeps a continuation registered; dropping it (or `reset()`) unregisters,
    // after which the continuation never runs.
    class Registration
    {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept = default;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration() { reset(); }
        void reset();

    private:
        friend class CancelToken;
        explicit Registration(std::shared_ptr<detail::CancelTokenEntry> entry) : m_entry(std::move(entry)) {}
        std::shared_ptr<detail::CancelTokenEntry> m_entry;
    };

    CancelToken();

    void cancel();
    bool isCancelled() const;
    // Throws RefreshCancelledException once the token is cancelled.
    void throwIfCancelled() const;
    // Runs `continuation` in a later turn once the token is cancelled (also
    // when it is cancelled already), unless the registration is gone by then.
    [[nodiscard]] Registration onCancelled(std::function<void()> continuation) const;

    // Whether both are copies of one token.
    bool sameAs(const CancelToken &other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<detail::CancelTokenState> m_state;
};

} // namespace zorvan
