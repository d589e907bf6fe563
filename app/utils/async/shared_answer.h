#pragma once

#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// One answer that several callers ask for at about the same time. A caller
// that asks while the answer is being fetched for the same key waits for that
// fetch; an answer the owner chose to keep serves later callers of the same
// key while it is younger than the reuse window (for ever without one). An
// error is shared with the callers already waiting but never kept, and a new
// key (another address or token) or clear() starts afresh. UI thread only.
template <typename T>
class SharedAnswer
{
public:
    // `reuseMs`: how long a kept answer serves; none: until cleared or the key changes.
    explicit SharedAnswer(std::optional<qint64> reuseMs = std::nullopt) : m_state(std::make_shared<State>())
    {
        m_state->reuseMs = reuseMs;
    }

    // The kept answer of `key`, the fetch in flight for it, or a new fetch by
    // `fetch`. `keep` decides whether a fetched value serves later callers
    // (every value when empty).
    SharedFuture<T> get(const QString &key, const std::function<QCoro::Task<T>()> &fetch,
                        std::function<bool(const T &)> keep = {})
    {
        State &state = *m_state;
        if (state.kept && state.kept->key == key
            && (!state.reuseMs || appClock().steadyMs() - state.kept->atMs < *state.reuseMs))
            return SharedFuture<T>::completed(state.kept->value);
        if (state.pending && state.pending->key == key)
            return state.pending->future;
        const quint64 id = ++state.nextId;
        const quint64 generation = state.generation;
        SharedFuture<T> future = share(fetch());
        if (!future.isReady())
            state.pending = Pending{key, future, id};
        future.onReady([weak = std::weak_ptr<State>(m_state), future, key, id, generation, keep = std::move(keep)] {
            const std::shared_ptr<State> owner = weak.lock();
            if (!owner)
                return;
            if (owner->pending && owner->pending->id == id)
                owner->pending.reset();
            if (future.hasError() || owner->generation != generation)
                return;
            T value = future.await_resume();
            if (!keep || keep(value))
                owner->kept = Kept{key, appClock().steadyMs(), std::move(value)};
        });
        return future;
    }

    // Forgets the kept answer; a fetch still in flight is kept by nobody.
    void clear()
    {
        m_state->kept.reset();
        m_state->pending.reset();
        ++m_state->generation;
    }

private:
    struct Kept
    {
        QString key;
        qint64 atMs = 0;
        T value;
    };
    struct Pending
    {
        QString key;
        SharedFuture<T> future;
        quint64 id = 0;
    };
    struct State
    {
        std::optional<qint64> reuseMs;
        std::optional<Kept> kept;
        std::optional<Pending> pending;
        quint64 nextId = 0;
        quint64 generation = 0;
    };
    std::shared_ptr<State> m_state;
};

} // namespace zorvan
