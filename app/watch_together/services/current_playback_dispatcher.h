#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zorvan {

// Hands the host's item to whatever can switch this guest's playback to it,
// one switch at a time: while a switch runs no other starts, an item whose
// switch succeeded is not switched to again, and a switch that ends after a
// reset records nothing. A switch that fails, answers false or has not
// answered within 30 seconds leaves its item to be tried again. UI thread only.
class CurrentPlaybackDispatcher
{
public:
    // Opens or switches to the item; true when the playback then shows it.
    using Action = std::function<QCoro::Task<bool>()>;

    static constexpr qint64 dispatchLimitMs = 30'000;

    explicit CurrentPlaybackDispatcher(Clock &clock = appClock());
    ~CurrentPlaybackDispatcher();
    CurrentPlaybackDispatcher(const CurrentPlaybackDispatcher &) = delete;
    CurrentPlaybackDispatcher &operator=(const CurrentPlaybackDispatcher &) = delete;

    // "<serverId>:<ratingKey>", the key of one item on one server.
    static QString playbackKey(const QString &ratingKey, const QString &serverId);

    // Forgets the handled item and the switch in flight; a running switch
    // records nothing when it ends.
    void reset();
    // True when the key is not the handled item and no switch is in flight.
    bool shouldDispatch(const QString &key) const;
    // Runs `action` for the key; completes when the switch has ended. Never fails.
    QCoro::Task<void> dispatch(QString key, Action action);
    // Records the item as handled (the switch in flight is left alone).
    void markHandled(const QString &key) { m_handledKey = key; }

    const std::optional<QString> &handledKey() const { return m_handledKey; }
    const std::optional<QString> &inFlightKey() const { return m_inFlightKey; }
    // Raised by every reset.
    quint64 generation() const { return m_generations.generation(); }

private:
    Clock &m_clock;
    std::optional<QString> m_handledKey;
    std::optional<QString> m_inFlightKey;
    struct Waiting
    {
        Clock::TimerId limitTimer;
        Promise<bool> outcome;
    };
    // The outcomes running switches wait for, each completed by its action or
    // by its time limit (and with false when the dispatcher goes).
    std::vector<Waiting> m_waiting;
    LifeGuard m_generations;
};

} // namespace zorvan
