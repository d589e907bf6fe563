#pragma once

#include "app/utils/async/shared_future.h"

#include <QHash>

#include <map>
#include <memory>

namespace zorvan {

// Per-key latest-write-wins serialiser: writes of one key run one at a time,
// a write whose generation has been overtaken by a newer begin() is skipped,
// and the caller learns whether its value is the one that stands.
//
//   const int generation = writes.begin(key);   // when the user changes the value
//   auto write = [=] { return save(value); };
//   const bool stands = co_await writes.commitIfLatest(key, generation, write);
template <typename K>
class LatestAsyncWrite
{
public:
    int begin(const K &key) { return ++stateFor(*m_states, key)->generation; }

    // `write()` returns a QCoro::Task<void>. Resolves to whether the key's
    // generation still equals `generation` once the write has completed; false
    // without calling `write` when a newer begin() happened before its turn.
    template <typename Write>
    QCoro::Task<bool> commitIfLatest(K key, int generation, Write write)
    {
        return commit(m_states, std::move(key), generation, std::move(write));
    }

    // Keys with a write state (tests and diagnostics).
    std::size_t trackedKeys() const { return m_states->size(); }

private:
    struct State
    {
        int generation = 0;
        SharedFuture<void> tail = SharedFuture<void>::completed();
    };
    using StateMap = std::map<K, std::shared_ptr<State>>;

    // Holds the map, not the serialiser, so a write may outlive the serialiser.
    template <typename Write>
    static QCoro::Task<bool> commit(std::shared_ptr<StateMap> states, K key, int generation, Write write)
    {
        std::shared_ptr<State> state = stateFor(*states, key);
        Promise<void> turnDone;
        SharedFuture<void> previous = std::exchange(state->tail, turnDone.future());

        co_await previous; // never fails
        std::exception_ptr failure;
        bool stands = false;
        if (state->generation == generation) {
            try {
                co_await write();
                stands = state->generation == generation;
            } catch (...) {
                failure = std::current_exception(); // does not block later writes of the key
            }
        }
        turnDone.setValue();
        auto it = states->find(key);
        if (it != states->end() && it->second == state && state->generation == generation)
            states->erase(it);
        if (failure)
            std::rethrow_exception(failure);
        co_return stands;
    }

    static std::shared_ptr<State> stateFor(StateMap &states, const K &key)
    {
        auto &slot = states[key];
        if (!slot)
            slot = std::make_shared<State>();
        return slot;
    }

    std::shared_ptr<StateMap> m_states = std::make_shared<StateMap>();
};

} // namespace zorvan
