/*
 * Hands each event to the listeners registered at that moment, through a shared hub of entries.
 * listen() adds an entry and gives back a subscription that switches it off and takes it out of
 * the hub; notify() copies the current entries into a call for the next event-loop turn, which
 * checks each entry again before calling it.
 */
#pragma once

#include "app/utils/async/next_turn.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zorvan {

// A listener's registration with a notifier; cancels itself when destroyed.
class NotifierSubscription
{
public:
    NotifierSubscription() = default;
    explicit NotifierSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    // A moved-from std::function may still hold its target, so the source is emptied here;
    // otherwise both objects could cancel the same registration.
    NotifierSubscription(NotifierSubscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    NotifierSubscription &operator=(NotifierSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    NotifierSubscription(const NotifierSubscription &) = delete;
    NotifierSubscription &operator=(const NotifierSubscription &) = delete;
    ~NotifierSubscription() { cancel(); }

    void cancel()
    {
        // m_cancel is emptied before the call, so a second cancel(), or the destructor after it,
        // finds nothing to do.
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A broadcast of events: each event goes to every listener subscribed when it
// is notified, in a later turn of the application's event loop; nothing is
// kept for later listeners. Subclasses add typed views with listenWhere().
// Used on the UI thread.
template <typename T>
class BaseNotifier
{
public:
    using Listener = std::function<void(const T &)>;

    BaseNotifier() = default;
    BaseNotifier(const BaseNotifier &) = delete;
    BaseNotifier &operator=(const BaseNotifier &) = delete;
    virtual ~BaseNotifier() = default;

    [[nodiscard]] NotifierSubscription listen(Listener listener)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        const quint64 id = m_hub->nextId++;
        m_hub->entries.emplace(id, entry);
        // Weak, because a subscription may outlive its notifier; cancelling then only clears the
        // entry's flag.
        std::weak_ptr<Hub> hub = m_hub;
        return NotifierSubscription([hub, id, entry] {
            entry->active = false;
            if (auto h = hub.lock())
                h->entries.erase(id);
        });
    }

    // Only the events that pass `filter`.
    [[nodiscard]] NotifierSubscription listenWhere(std::function<bool(const T &)> filter, Listener listener)
    {
        // The filter runs at delivery, not in notify(), so listenerCount() includes this listener
        // whatever it filters out.
        return listen([filter = std::move(filter), listener = std::move(listener)](const T &event) {
            if (filter(event))
                listener(event);
        });
    }

    void notify(T event)
    {
        std::vector<std::shared_ptr<Entry>> targets;
        targets.reserve(m_hub->entries.size());
        for (const auto &[id, entry] : m_hub->entries)
            targets.push_back(entry);
        if (targets.empty())
            return;
        // Holds the entries and the event but not the notifier, so it does not depend on the
        // notifier still existing. If the first of two listeners cancels the second while handling
        // the event, the second is skipped in this same loop.
        auto deliver = [targets = std::move(targets), event = std::move(event)] {
            for (const auto &entry : targets)
                if (entry->active)
                    entry->listener(event);
        };
        runInNextTurn(std::move(deliver));
    }

    std::size_t listenerCount() const { return m_hub->entries.size(); }

private:
    struct Entry
    {
        Listener listener;
        bool active;
    };
    struct Hub
    {
        quint64 nextId = 1;
        std::map<quint64, std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<Hub> m_hub = std::make_shared<Hub>();
};

} // namespace zorvan
