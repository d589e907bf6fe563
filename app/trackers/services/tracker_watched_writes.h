#pragma once

#include "app/trackers/core/tracker_context.h"
#include "app/trackers/services/tracker_write_queue.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zorvan {

class Tracker;

// The profile a piece of work was begun for; it is performed only while that
// profile is still the active one.
struct TrackerWriteScope
{
    QString profileId;
    LifeGuard::Token generation;

    bool isCurrent() const { return generation.alive(); }
};

// The watched and unwatched writes made outside the scrobbles, and their
// replay from the write queue.
//
// Writes of one row (one history entry, or one anime list entry, of one
// service in one profile: its coalesce key) run one after another in call
// order, direct writes and replays alike; different rows run at once. A write
// that succeeds marks its row in the queue and drops the queued writes it
// covers; one that fails goes to the queue, unless a newer write of the row
// has made it moot (a later write begun, or a success that set at least as
// much list progress). A write without a coalesce key is neither ordered nor
// queued. No service failure leaves these operations. UI thread only; the
// trackers and the queue outlive this object.
class TrackerWatchedWrites
{
public:
    TrackerWatchedWrites(std::vector<Tracker *> trackers, TrackerWriteQueue &queue);
    ~TrackerWatchedWrites();
    TrackerWatchedWrites(const TrackerWatchedWrites &) = delete;
    TrackerWatchedWrites &operator=(const TrackerWatchedWrites &) = delete;

    TrackerWriteQueue &queue() const { return m_queue; }

    // "<service>|series|<entry>" for an anime list tracker, the history row's
    // key for a history tracker; none otherwise or without an id.
    static std::optional<QString> coalesceKeyFor(const Tracker &tracker, const TrackerContext &context);
    // The list progress a watched write to an anime list tracker sets.
    static std::optional<int> progressClaim(const Tracker &tracker, const TrackerContext &context, bool watched);

    // Writes to each of `trackers` that may write watched marks for the
    // context's library, all at once; nothing once the scope is stale.
    QCoro::Task<void> dispatch(std::vector<Tracker *> trackers, TrackerContext context, TrackerWriteScope scope,
                               bool watched);
    // One direct write; never fails with a service error.
    QCoro::Task<void> applyWrite(Tracker *tracker, TrackerContext context, TrackerWriteScope scope, bool watched);
    // Queues the write for a later replay; nothing without a coalesce key.
    QCoro::Task<void> enqueueWrite(Tracker *tracker, TrackerContext context, TrackerWriteScope scope, bool watched);
    // After a successful write of the row: drops the queued writes it covers,
    // then removes its marker (`token`). Never fails.
    QCoro::Task<void> settleQueueAfterWrite(std::optional<QString> key, std::optional<qint64> token,
                                            TrackerWriteScope scope, std::optional<int> appliedProgress);

    // Replays the scope's queue. Never fails.
    QCoro::Task<void> flush(TrackerWriteScope scope);
    QCoro::Task<TrackerWriteDisposition> replayQueuedWrite(TrackerWriteQueueItem item, TrackerWriteScope scope);

    // Runs `action` once every action queued before it on the row has ended,
    // and passes on its result or failure; at once without a key.
    template <typename T>
    QCoro::Task<T> sequencedByKey(TrackerWriteScope scope, std::optional<QString> key,
                                  std::function<QCoro::Task<T>()> action);

    // Rows with an action queued or running (the profile id and the key).
    int pendingRowCount() const { return int(m_pendingRows.size()); }
    // Rows with direct writes begun and not yet ended.
    int activeIntentRowCount() const { return int(m_rowIntents.size()); }

private:
    // The direct writes of one row while any of them is active.
    struct RowIntents
    {
        int issued = 0;
        bool anySucceeded = false;
        int highestSucceeded = 0;
        std::optional<int> succeededProgress;
        int active = 0;
    };
    // What a direct write left for the steps after its sequenced run.
    struct WriteOutcome
    {
        int intent = 0;
        bool begun = false;
        std::optional<qint64> token;
    };

    static QString rowKey(const TrackerWriteScope &scope, const QString &key);
    // Takes the row's turn for `mine`; gives the completion to wait for first.
    std::optional<SharedFuture<void>> takeTurn(const QString &row, const SharedFuture<void> &mine);
    void leaveTurn(const QString &row, Promise<void> mine);

    int beginIntent(const TrackerWriteScope &scope, const QString &key);
    void intentSucceeded(const TrackerWriteScope &scope, const QString &key, int intent, std::optional<int> claim);
    void endIntent(const TrackerWriteScope &scope, const QString &key);
    bool shouldDropFailedWrite(const TrackerWriteScope &scope, const QString &key, int intent,
                               std::optional<int> claim) const;

    QCoro::Task<void> directWrite(Tracker *tracker, TrackerContext context, TrackerWriteScope scope, bool watched,
                                  std::optional<QString> key, std::optional<int> claim,
                                  std::shared_ptr<WriteOutcome> outcome);
    QCoro::Task<std::optional<bool>> replayWrite(Tracker *tracker, TrackerWriteQueueItem item, TrackerWriteScope scope);
    Tracker *trackerFor(TrackerService service) const;

    std::vector<Tracker *> m_trackers;
    TrackerWriteQueue &m_queue;
    QHash<QString, SharedFuture<void>> m_pendingRows;
    QHash<QString, RowIntents> m_rowIntents;
    LifeGuard m_life;
};

template <typename T>
QCoro::Task<T> TrackerWatchedWrites::sequencedByKey(TrackerWriteScope scope, std::optional<QString> key,
                                                    std::function<QCoro::Task<T>()> action)
{
    if (!key) {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            co_return;
        } else {
            co_return co_await action();
        }
    }
    const LifeGuard::Token life = m_life.token();
    const QString row = rowKey(scope, *key);
    Promise<void> mine;
    const std::optional<SharedFuture<void>> previous = takeTurn(row, mine.future());
    if (previous)
        co_await life.guard(*previous);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await life.guard(action());
        } catch (...) {
            failure = std::current_exception();
        }
        leaveTurn(row, mine);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await life.guard(action()));
        } catch (...) {
            failure = std::current_exception();
        }
        leaveTurn(row, mine);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

} // namespace zorvan
