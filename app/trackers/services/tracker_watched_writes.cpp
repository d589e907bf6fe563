/*
 * Sends watched and unwatched marks to the trackers, with the writes of one row taking turns, and
 * keeps failed ones in the write queue for a later replay. A mark runs from dispatch through
 * applyWrite to directWrite; success clears the row's queued items, and failure either queues the
 * write or drops it because another write covers it. flush replays the queue through
 * replayQueuedWrite and replayWrite, under the same row keys as direct writes. Two maps carry the
 * shared state, both keyed by profile and coalesce key: m_pendingRows holds the last write in
 * line, m_rowIntents what was asked for and what succeeded.
 */
#include "app/trackers/services/tracker_watched_writes.h"

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger watchedWritesLog()
{
    return appLogger(lcTrackers());
}

// Whether a failed replay means the service is not taking writes now (so its
// other queued writes wait for the next flush) rather than that this write failed.
bool serviceNotTakingWrites(const std::exception_ptr &failure)
{
    // An exception_ptr can only be examined by throwing it again. Handlers are tried from top to
    // bottom, so a derived exception type has to stay above its base.
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutException &) {
        return true;
    } catch (const HttpClientException &) {
        return true; // also an aborted request
    } catch (const TrackerRateLimitException &) {
        return true;
    } catch (const TrackerAuthException &e) {
        // A permanent refusal counts against this write alone; any other one defers the service.
        return !e.permanent();
    } catch (const TrackerApiException &e) {
        // 429 means too many requests and 500 upwards a server error: 503 defers the service,
        // while 404 is a failure of this one write.
        return e.statusCode() == 429 || e.statusCode() >= 500;
    } catch (...) {
        return false;
    }
}

// A separate coroutine lets the replay lambda in flush stay an ordinary function that returns a
// task. A lambda that is itself a coroutine reads its captures from the lambda object, which may
// be gone when it resumes.
QCoro::Task<TrackerWriteDisposition> keepQueuedItem()
{
    co_return TrackerWriteDisposition::skipped;
}

QString operationName(bool watched)
{
    return watched ? QStringLiteral("markWatched") : QStringLiteral("markUnwatched");
}

} // namespace

TrackerWatchedWrites::TrackerWatchedWrites(std::vector<Tracker *> trackers, TrackerWriteQueue &queue)
    : m_trackers(std::move(trackers)), m_queue(queue)
{}

TrackerWatchedWrites::~TrackerWatchedWrites()
{
    // Tokens outlive this object; the replay lambda in flush tests its token before it touches
    // this.
    m_life.end();
}

// Names the row a write lands on. For an anime list that is the list entry, so episodes 3 and 5 of
// one entry share a key; a history tracker gets a key from the item and its row identity. Without
// a key a write is still sent, but it has no intent record and enqueueWrite does not store it.
std::optional<QString> TrackerWatchedWrites::coalesceKeyFor(const Tracker &tracker, const TrackerContext &context)
{
    if (const auto *animeList = dynamic_cast<const AnimeListTrackerBase *>(&tracker)) {
        const std::optional<qint64> entry = animeList->seriesEntryId(context);
        if (!entry)
            return std::nullopt;
        return trackerSeriesCoalesceKey(tracker.service(), *entry);
    }
    if (const auto *history = dynamic_cast<const EpisodeHistoryTracker *>(&tracker))
        return trackerItemCoalesceKey(tracker.service(), context, history->historyRowIdentity(context));
    return std::nullopt;
}

// The episode progress a watched write sets on an anime list entry. Unwatching and history
// trackers have none, which selects the other rule in shouldDropFailedWrite.
std::optional<int> TrackerWatchedWrites::progressClaim(const Tracker &tracker, const TrackerContext &context,
                                                       bool watched)
{
    if (!watched)
        return std::nullopt;
    if (const auto *animeList = dynamic_cast<const AnimeListTrackerBase *>(&tracker))
        return animeList->seriesProgress(context);
    return std::nullopt;
}

// The profile prefix keeps equal keys of two profiles from waiting on, or superseding, each other.
QString TrackerWatchedWrites::rowKey(const TrackerWriteScope &scope, const QString &key)
{
    return scope.profileId + QLatin1Char('|') + key;
}

// Puts the caller at the end of the row's line and returns the future it has to wait for, none if
// the row was free. With writes A, B and C, B gets A's future, C gets B's, and the map holds C's.
// The previous future is copied first because insert overwrites it.
std::optional<SharedFuture<void>> TrackerWatchedWrites::takeTurn(const QString &row, const SharedFuture<void> &mine)
{
    std::optional<SharedFuture<void>> previous;
    if (const auto it = m_pendingRows.constFind(row); it != m_pendingRows.cend())
        previous = *it;
    m_pendingRows.insert(row, mine);
    return previous;
}

void TrackerWatchedWrites::leaveTurn(const QString &row, Promise<void> mine)
{
    // Erased only while this write is still last in line. If a later write has taken its turn, the
    // entry is that write's, and removing it would let the next one start without waiting.
    if (const auto it = m_pendingRows.find(row); it != m_pendingRows.end() && it->sameAs(mine.future()))
        m_pendingRows.erase(it);
    mine.setValue();
}

// Numbers the row's writes 1, 2, 3 in the order they are asked for, and counts those still under
// way so that endIntent knows when to forget the row.
int TrackerWatchedWrites::beginIntent(const TrackerWriteScope &scope, const QString &key)
{
    RowIntents &intents = m_rowIntents[rowKey(scope, key)];
    ++intents.active;
    return ++intents.issued;
}

void TrackerWatchedWrites::intentSucceeded(const TrackerWriteScope &scope, const QString &key, int intent,
                                           std::optional<int> claim)
{
    const auto it = m_rowIntents.find(rowKey(scope, key));
    // A late success of an older write must not replace a newer one's: if intent 2 has succeeded,
    // intent 1 is ignored.
    if (it == m_rowIntents.end() || intent < it->highestSucceeded)
        return;
    it->highestSucceeded = intent;
    it->succeededProgress = claim;
    it->anySucceeded = true;
}

void TrackerWatchedWrites::endIntent(const TrackerWriteScope &scope, const QString &key)
{
    const auto it = m_rowIntents.find(rowKey(scope, key));
    if (it == m_rowIntents.end())
        return;
    // Forgetting the row restarts its numbering, which is harmless as no write is left holding an
    // older number. Each beginIntent needs one endIntent, or the record stays.
    if (--it->active <= 0)
        m_rowIntents.erase(it);
}

// Decides whether a failed write can be forgotten instead of queued. Without a claim, a newer
// request for the row is enough. With a claim, another write must have succeeded: a failed
// progress of 5 is dropped after a success at 7, but queued if the best known success is 4.
bool TrackerWatchedWrites::shouldDropFailedWrite(const TrackerWriteScope &scope, const QString &key, int intent,
                                                 std::optional<int> claim) const
{
    const auto it = m_rowIntents.constFind(rowKey(scope, key));
    if (it == m_rowIntents.cend())
        return false;
    if (!claim)
        return it->issued > intent;
    return it->anySucceeded && (!it->succeededProgress || *claim <= *it->succeededProgress);
}

QCoro::Task<void> TrackerWatchedWrites::dispatch(std::vector<Tracker *> trackers, TrackerContext context,
                                                 TrackerWriteScope scope, bool watched)
{
    if (!scope.isCurrent())
        co_return;
    std::vector<QCoro::Task<void>> writes;
    for (Tracker *tracker : trackers) {
        // A QCoro task starts running when it is called, so each write has registered its intent
        // before the loop goes on.
        if (tracker->canWriteWatched() && tracker->shouldScrobbleForLibrary(context.libraryGlobalKey))
            writes.push_back(applyWrite(tracker, context, scope, watched));
    }
    co_await awaitAll(std::move(writes));
}

QCoro::Task<void> TrackerWatchedWrites::directWrite(Tracker *tracker, TrackerContext context, TrackerWriteScope scope,
                                                    bool watched, std::optional<QString> key, std::optional<int> claim,
                                                    std::shared_ptr<WriteOutcome> outcome)
{
    const LifeGuard::Token life = m_life.token();
    if (watched)
        co_await life.guard(tracker->markWatched(context));
    else
        co_await life.guard(tracker->markUnwatched(context));
    // Reached only if the tracker call did not throw. The token goes back through the shared
    // outcome, as the task itself returns nothing; after a failure it stays empty.
    if (key) {
        intentSucceeded(scope, *key, outcome->intent, claim);
        outcome->token = m_queue.noteDirectWrite(scope.profileId, *key, claim);
    }
}

QCoro::Task<void> TrackerWatchedWrites::applyWrite(Tracker *tracker, TrackerContext context, TrackerWriteScope scope,
                                                   bool watched)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> key = coalesceKeyFor(*tracker, context);
    const std::optional<int> claim = progressClaim(*tracker, context, watched);
    const auto outcome = std::make_shared<WriteOutcome>();
    // The write counts as begun from the moment it is asked for, so an older
    // write of the row that fails meanwhile sees it, however the row's turns
    // are scheduled.
    if (key) {
        outcome->intent = beginIntent(scope, *key);
        outcome->begun = true;
    }
    // The captures are copies, and directWrite takes its parameters by value, so the running write
    // does not depend on this lambda's storage.
    std::function<QCoro::Task<void>()> action = [this, tracker, context, scope, watched, key, claim, outcome] {
        return directWrite(tracker, context, scope, watched, key, claim, outcome);
    };
    // The exception is kept for later because co_await is not allowed inside a catch handler, and
    // queuing the write has to be awaited.
    std::exception_ptr failure;
    try {
        co_await life.guard(sequencedByKey<void>(scope, key, action));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await life.guard(settleQueueAfterWrite(key, outcome->token, scope, claim));
    } else if (key && outcome->begun && shouldDropFailedWrite(scope, *key, outcome->intent, claim)) {
        watchedWritesLog().debug(tracker->name() + QStringLiteral(": ") + operationName(watched)
                                         + QStringLiteral(" failed, superseded by a newer write"),
                                 errorText(failure));
    } else {
        watchedWritesLog().debug(tracker->name() + QStringLiteral(": ") + operationName(watched)
                                         + QStringLiteral(" failed, queued for retry"),
                                 errorText(failure));
        co_await life.guard(enqueueWrite(tracker, context, scope, watched));
    }
    // Comes last because shouldDropFailedWrite needs the row's record, which this call may erase.
    if (key && outcome->begun)
        endIntent(scope, *key);
}

QCoro::Task<void> TrackerWatchedWrites::enqueueWrite(Tracker *tracker, TrackerContext context, TrackerWriteScope scope,
                                                     bool watched)
{
    const std::optional<QString> key = coalesceKeyFor(*tracker, context);
    if (!key)
        co_return;
    TrackerWriteQueueItem item;
    item.service = tracker->service();
    item.watched = watched;
    item.progressClaim = progressClaim(*tracker, context, watched);
    // Moved only now: the key and the claim above are computed from the context.
    item.ctx = std::move(context);
    item.coalesceKey = *key;
    // Stamped when the write is queued, not when it is replayed, so a replay hours later can still
    // report the earlier time.
    item.watchedAtIso = appClock().now().toUTC().toString(Qt::ISODateWithMs);
    item.attempts = 0;
    co_await m_queue.enqueue(scope.profileId, std::move(item));
}

QCoro::Task<void> TrackerWatchedWrites::settleQueueAfterWrite(std::optional<QString> key, std::optional<qint64> token,
                                                              TrackerWriteScope scope,
                                                              std::optional<int> appliedProgress)
{
    if (!key)
        co_return;
    const LifeGuard::Token life = m_life.token();
    try {
        // An older queued item of this row would otherwise be replayed over the write that has
        // just landed. A failure here is only logged, since the tracker already has the mark.
        co_await life.guard(m_queue.invalidate(scope.profileId, *key, appliedProgress));
    } catch (...) {
        watchedWritesLog().debug(QStringLiteral("Trackers: write queue cleanup failed for ") + *key,
                                 errorText(std::current_exception()));
    }
    // Runs after invalidate has ended, also when that failed, so the note taken in directWrite
    // does not stay behind.
    if (token)
        m_queue.clearDirectWrite(scope.profileId, *key, *token);
}

QCoro::Task<void> TrackerWatchedWrites::flush(TrackerWriteScope scope)
{
    // The queue may call it after this object has gone: the item then stays.
    TrackerWriteQueue::Replay replay = [this, scope, life = m_life.token()](TrackerWriteQueueItem item) {
        if (!life.alive())
            return keepQueuedItem();
        return replayQueuedWrite(std::move(item), scope);
    };
    try {
        co_await m_queue.flush(scope.profileId, std::move(replay));
    } catch (...) {
        watchedWritesLog().warning(QStringLiteral("Trackers: write queue flush failed"),
                                   errorText(std::current_exception()));
    }
}

// Maps each result to what the queue should do with the item. Conditions that may change, such as
// another current profile or a tracker that cannot write now, give skipped; a missing tracker or a
// filtered library gives done, as there is nothing left to send.
QCoro::Task<TrackerWriteDisposition> TrackerWatchedWrites::replayQueuedWrite(TrackerWriteQueueItem item,
                                                                             TrackerWriteScope scope)
{
    if (!scope.isCurrent())
        co_return TrackerWriteDisposition::skipped;
    Tracker *tracker = trackerFor(item.service);
    if (!tracker)
        co_return TrackerWriteDisposition::done;
    if (!tracker->canWriteWatched())
        co_return TrackerWriteDisposition::skipped;
    if (!tracker->shouldScrobbleForLibrary(item.ctx.libraryGlobalKey)) {
        watchedWritesLog().debug(tracker->name() + QStringLiteral(": queued write dropped — library filtered out"));
        co_return TrackerWriteDisposition::done;
    }
    std::function<QCoro::Task<std::optional<bool>>()> action = [this, tracker, item, scope] {
        return replayWrite(tracker, item, scope);
    };
    std::optional<QString> key = item.coalesceKey;
    // Shares the row's turns with direct writes, so a replay and a fresh mark do not overlap. True
    // means written, false already covered.
    try {
        // None when this object went while the row waited: the item stays queued.
        const std::optional<bool> written = co_await sequencedByKey<std::optional<bool>>(scope, std::move(key), action);
        if (!written)
            co_return TrackerWriteDisposition::skipped;
        if (*written) {
            watchedWritesLog().debug(tracker->name() + QStringLiteral(": replayed queued write for ")
                                     + item.ctx.ratingKey);
        } else {
            watchedWritesLog().debug(tracker->name() + QStringLiteral(": queued write for ") + item.ctx.ratingKey
                                     + QStringLiteral(" already covered by a newer write"));
        }
        co_return TrackerWriteDisposition::done;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (serviceNotTakingWrites(failure)) {
            watchedWritesLog().debug(tracker->name()
                                             + QStringLiteral(": queued write deferred, service not taking writes"),
                                     errorText(failure));
            co_return TrackerWriteDisposition::deferredService;
        }
        watchedWritesLog().debug(tracker->name() + QStringLiteral(": queued write failed, will retry"),
                                 errorText(failure));
        co_return TrackerWriteDisposition::failed;
    }
}

QCoro::Task<std::optional<bool>> TrackerWatchedWrites::replayWrite(Tracker *tracker, TrackerWriteQueueItem item,
                                                                   TrackerWriteScope scope)
{
    // Asked inside the row's turn, not before it: a direct write may have finished while this item
    // waited, and an earlier answer would miss it.
    if (m_queue.isSuperseded(scope.profileId, item))
        co_return std::optional<bool>(false);
    if (item.watched)
        co_await tracker->markWatched(item.ctx, item.watchedAt());
    else
        co_await tracker->markUnwatched(item.ctx);
    co_return std::optional<bool>(true);
}

// Null when no tracker handles the service, which makes replayQueuedWrite finish the item.
Tracker *TrackerWatchedWrites::trackerFor(TrackerService service) const
{
    for (Tracker *tracker : m_trackers) {
        if (tracker->service() == service)
            return tracker;
    }
    return nullptr;
}

} // namespace zorvan
