#pragma once

#include "app/database/table_changes.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/task_helpers.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace zorvan::db {

// A live query: `listener` gets the result of `load` once at once and again
// after every committed change of any of `tables`, one load at a time, so the
// results come in the order the tables changed. A change arriving while a
// reload is still waiting its turn joins that reload. The watch ends when the
// subscription is cancelled or destroyed; a load that fails is logged with
// `failureMessage` and the watch goes on.
template <typename T>
class TableWatch
{
public:
    using Load = std::function<QCoro::Task<T>()>;
    using Listener = std::function<void(const T &)>;

    [[nodiscard]] static NotifierSubscription start(TableChangeNotifier &changes, std::vector<QString> tables,
                                                    Load load, Listener listener, QString failureMessage)
    {
        auto state = std::make_shared<State>();
        state->load = std::move(load);
        state->listener = std::move(listener);
        state->failureMessage = std::move(failureMessage);
        std::weak_ptr<State> weak = state;
        for (QString &table : tables) {
            auto onChange = [weak] {
                if (auto s = weak.lock())
                    schedule(s);
            };
            state->subscriptions.push_back(changes.listenTo(std::move(table), std::move(onChange)));
        }
        schedule(state);
        return NotifierSubscription([state] {
            state->active = false;
            state->subscriptions.clear();
        });
    }

private:
    struct State
    {
        Load load;
        Listener listener;
        QString failureMessage;
        SerialFutureQueue queue;
        std::vector<NotifierSubscription> subscriptions;
        bool reloadWaiting = false;
        bool active = true;
    };

    static void schedule(const std::shared_ptr<State> &state)
    {
        if (!state->active || state->reloadWaiting)
            return;
        state->reloadWaiting = true;
        runDetached(emitInTurn(state), state->failureMessage);
    }

    static QCoro::Task<void> emitInTurn(std::shared_ptr<State> state)
    {
        auto job = [state]() { return emitOnce(state); };
        co_await state->queue.run(std::move(job));
    }

    static QCoro::Task<void> emitOnce(std::shared_ptr<State> state)
    {
        state->reloadWaiting = false;
        if (!state->active)
            co_return;
        T value = co_await state->load();
        if (state->active)
            state->listener(value);
    }
};

} // namespace zorvan::db
