#pragma once

#include "app/trackers/core/tracker_context.h"
#include "app/trackers/core/tracker_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class PreferenceServices;
class PreferenceStore;

// One pending watched or unwatched write of one tracker.
struct TrackerWriteQueueItem
{
    TrackerService service = TrackerService::trakt;
    bool watched = true;
    TrackerContext ctx;
    // The tracker row the write changes (trackerItemCoalesceKey,
    // trackerSeriesCoalesceKey); a newer write of the row replaces this one.
    QString coalesceKey;
    // For a list-progress tracker's watched write: the episode count it sets.
    std::optional<int> progressClaim;
    // When the mark was made, ISO 8601 in UTC.
    QString watchedAtIso;
    // Replays that failed so far.
    int attempts = 0;

    // watchedAtIso as a time; none when it does not parse.
    std::optional<QDateTime> watchedAt() const;

    // {"service", "watched", "ctx", "coalesceKey", "progressClaim" (when set),
    // "watchedAtIso", "attempts"}, in this order.
    Json toJson() const;
    // ArgumentError "Unknown TrackerService: <value>" for a service that is
    // none of the five names; TypeError for any other missing or mistyped
    // member ("progressClaim" and "attempts" take any number, truncated;
    // "attempts" reads 0 when absent).
    static TrackerWriteQueueItem fromJson(const Json &json);

    friend bool operator==(const TrackerWriteQueueItem &, const TrackerWriteQueueItem &) = default;
};

// What became of one replayed item: `done` removes it (written, superseded or
// no longer wanted); `failed` keeps it with one more attempt; `deferredService`
// keeps it and skips its tracker for the rest of the flush run; `skipped`
// keeps it as it is.
ZORVAN_ENUM(TrackerWriteDisposition, done, failed, deferredService, skipped)

// "<service>|movie|<row>" for a movie, "<service>|s<season>e<episode>|<row>"
// for an episode (a missing number prints "null"); none without a row identity.
std::optional<QString> trackerItemCoalesceKey(TrackerService service, const TrackerContext &ctx,
                                              const std::optional<QString> &rowIdentity);
// "<service>|series|<seriesEntryId>": every episode of a series writes one list entry.
QString trackerSeriesCoalesceKey(TrackerService service, qint64 seriesEntryId);

// The writes the trackers did not take, kept per profile in the preference
// store (the profile-scoped key "tracker_write_queue", a compact JSON array)
// and replayed by flush(). One queue serves every profile; each call names
// its profile ("" stores under the bare keys).
//
// - A write replaces a queued write of the same row (coalesce key), unless
//   the queued one claims more list progress.
// - A successful direct write leaves a marker (noteDirectWrite) and then
//   drops what it covers (invalidate); while the marker stands, isSuperseded
//   tells a replay not to repeat or undo it.
// - A stored queue that cannot be read is moved to "tracker_write_queue_corrupt"
//   and the queue reads as empty; the older Trakt-only queue
//   ("trakt_sync_queue") is migrated once per profile and run.
// - When the store cannot be written, writes wait in memory (at most 100 per
//   profile, the oldest dropped first) and are stored again at the next flush
//   pass. invalidate and isSuperseded cover them too, so a buffered older
//   write never undoes a newer success.
// - A replay pauses 50 ms (on the app clock) after each item it sent; an item
//   is dropped after its fifth failed replay.
//
// Mutations (enqueue, invalidate, each flush pass) run one at a time in call
// order across all profiles; flush runs are single-flight. UI thread only; the
// preference services outlive the queue.
class TrackerWriteQueue
{
public:
    using Replay = std::function<QCoro::Task<TrackerWriteDisposition>(TrackerWriteQueueItem item)>;

    static constexpr int kMaxAttempts = 5;
    static constexpr int kMemoryBufferLimit = 100;
    static constexpr qint64 kReplayPauseMs = 50;

    // "tracker_write_queue", "tracker_write_queue_corrupt", "trakt_sync_queue".
    static QString queueKey() { return QStringLiteral("tracker_write_queue"); }
    static QString corruptKey() { return QStringLiteral("tracker_write_queue_corrupt"); }
    static QString legacyTraktKey() { return QStringLiteral("trakt_sync_queue"); }

    explicit TrackerWriteQueue(PreferenceServices &preferences);
    ~TrackerWriteQueue();
    TrackerWriteQueue(const TrackerWriteQueue &) = delete;
    TrackerWriteQueue &operator=(const TrackerWriteQueue &) = delete;

    // The profile's stored queue, after the legacy migration; never fails on
    // bad content (it is quarantined). Fails only when the store cannot be
    // opened, or cannot be written while it moves an unreadable payload aside.
    QCoro::Task<QList<TrackerWriteQueueItem>> load(QString profileId);
    // Coalesces and stores the item, or buffers it in memory; never fails.
    QCoro::Task<void> enqueue(QString profileId, TrackerWriteQueueItem item);
    // Replays the profile's queue with `replay` (called once per item, in
    // order). A flush asked while one runs for the same profile joins it and
    // makes it go one more pass; one for another profile starts after it.
    // Fails when a pass failed (the stored queue then stays as before that pass).
    SharedFuture<void> flush(QString profileId, Replay replay);
    // Drops the queued (and buffered) writes of the key that a successful
    // write of `appliedProgress` covers. Fails when the store fails.
    QCoro::Task<void> invalidate(QString profileId, QString coalesceKey, std::optional<int> appliedProgress);

    // Marks a direct write of the key as applied; the token identifies the mark.
    qint64 noteDirectWrite(const QString &profileId, const QString &coalesceKey,
                           std::optional<int> appliedProgress = std::nullopt);
    // Removes the mark when it is still the one of `token`.
    void clearDirectWrite(const QString &profileId, const QString &coalesceKey, qint64 token);
    // A direct write of the item's row is marked and covers it.
    bool isSuperseded(const QString &profileId, const TrackerWriteQueueItem &item) const;
    // A write that applied `appliedProgress` (none: any) makes `item` moot.
    static bool covers(std::optional<int> appliedProgress, const TrackerWriteQueueItem &item);

private:
    struct AppliedWrite
    {
        qint64 sequence = 0;
        std::optional<int> appliedProgress;
    };
    // The last text the queue read or wrote under a profile's key and what it
    // holds, so an unchanged text is not parsed again.
    struct StoredQueue
    {
        QString text;
        QList<TrackerWriteQueueItem> items;
    };

    // An item's compact JSON text, kept while the item stays queued.
    struct ItemText
    {
        TrackerWriteQueueItem item;
        QString text;
    };

    template <typename Job>
    auto locked(Job job)
    {
        return m_lock.run(std::move(job));
    }
    QCoro::Task<std::shared_ptr<PreferenceStore>> store();
    QCoro::Task<QList<TrackerWriteQueueItem>> loadUnlocked(QString profileId);
    QCoro::Task<void> save(QString profileId, QList<TrackerWriteQueueItem> items);
    QCoro::Task<void> enqueueLocked(QString profileId, TrackerWriteQueueItem item);
    void buffer(const QString &profileId, TrackerWriteQueueItem item);
    void dropCoveredBuffered(const QString &profileId, const QString &coalesceKey, std::optional<int> appliedProgress);
    QCoro::Task<void> invalidateLocked(QString profileId, QString coalesceKey, std::optional<int> appliedProgress);
    QCoro::Task<void> migrateLegacyTraktQueue(QString profileId);
    QCoro::Task<void> runFlushLoop(QString profileId, Replay replay, Promise<void> done);
    QCoro::Task<void> flushAfter(SharedFuture<void> running, QString profileId, Replay replay);
    QCoro::Task<void> flushOnce(QString profileId, const Replay &replay, QSet<TrackerService> &deferred);
    QCoro::Task<void> recoverInMemoryFallback(QString profileId);
    QCoro::Task<void> passLocked(QString profileId, Replay replay, QSet<TrackerService> *deferred);
    static QString markerKey(const QString &profileId, const QString &coalesceKey);
    // The compact JSON array of the items, reusing the texts of items that
    // were saved before unchanged.
    QString serialise(const QString &profileId, const QList<TrackerWriteQueueItem> &items);

    PreferenceServices *m_preferences;

    QHash<QString, std::deque<TrackerWriteQueueItem>> m_memoryFallback;
    QSet<QString> m_migratedProfiles;
    QHash<QString, QSet<QString>> m_pendingKeys;
    QHash<QString, AppliedWrite> m_appliedWrites;
    qint64 m_directWriteSequence = 0;
    SerialFutureQueue m_lock;
    std::optional<SharedFuture<void>> m_flushInFlight;
    std::optional<QString> m_flushProfileId;
    bool m_flushAgain = false;
    QHash<QString, StoredQueue> m_stored;
    QHash<QString, QHash<QString, ItemText>> m_itemTexts;

    LifeGuard m_life;
};

} // namespace zorvan
