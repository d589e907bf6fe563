/*
 * Drives refreshes so that a playlist has at most one current run, which several callers can
 * share. A request enters through start(), which joins the current run or puts a new one in the
 * map and launches drive(); drive() waits for a predecessor, calls the refresh function and hands
 * the outcome to finish(). Progress passes through report() and reaches the listener only while
 * its run is current. The coordinator and the drives share one State, whose closed flag silences
 * runs that outlive the coordinator.
 */
#include "app/iptv/store/refresh/refresh_coordinator.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/refresh/store_errors.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

namespace {

RefreshFailed refreshCancelledState()
{
    return RefreshFailed{iptv::baseTexts().refreshCancelled()};
}

} // namespace

// What the coordinator's runs share with it. Held by every drive too, so a
// drive that ends after the coordinator is gone touches nothing freed.
struct RefreshCoordinator::State
{
    StateListener listener;
    RefreshFunction refresh;
    // Holds a run from start() until finish() removes it; a superseded run has already been
    // replaced here by its successor.
    QHash<QString, std::shared_ptr<RefreshRun>> current;
    bool closed = false;

    void publish(const QString &playlistId, const RefreshProgress &state) const
    {
        if (!closed && listener)
            listener(playlistId, state);
    }
    bool isCurrent(const RefreshRun &run) const
    {
        const auto it = current.constFind(run.playlistId());
        // Compares the object and not just the id, because a superseded run and its successor
        // share one playlist id.
        return it != current.constEnd() && it->get() == &run;
    }
};

RefreshRun::RefreshRun(QString playlistId, bool includeChannels, std::shared_ptr<RefreshRun> predecessor)
    : m_playlistId(std::move(playlistId)), m_includeChannels(includeChannels), m_predecessor(std::move(predecessor))
{}

void RefreshRun::complete(const RefreshProgress &state)
{
    // Stored before the promise is fulfilled, so code woken by the result already finds
    // finalState() set.
    m_finalState = state;
    m_result.setValue(state);
}

RefreshCoordinator::RefreshCoordinator(StateListener listener, RefreshFunction refresh)
    : m_state(std::make_shared<State>())
{
    m_state->listener = std::move(listener);
    m_state->refresh = std::move(refresh);
}

RefreshCoordinator::~RefreshCoordinator()
{
    // Set before cancelling, so no state that a cancelled run produces on its way out reaches the
    // listener.
    m_state->closed = true;
    for (const std::shared_ptr<RefreshRun> &run : std::as_const(m_state->current)) {
        run->m_cancel.cancel();
        // One step back is enough: only a guide-only run can be superseded, and its successor is a
        // full run, which later requests join.
        if (run->m_predecessor)
            run->m_predecessor->m_cancel.cancel();
    }
}

std::shared_ptr<RefreshRun> RefreshCoordinator::start(const QString &playlistId, bool includeChannels)
{
    std::shared_ptr<RefreshRun> old = m_state->current.value(playlistId);
    // With a guide-only run active, start(id, false) returns that run, while start(id, true) goes
    // on to replace it. An active full run serves both kinds of request.
    if (old && (old->m_includeChannels || !includeChannels))
        return old;
    std::shared_ptr<RefreshRun> run(new RefreshRun(playlistId, includeChannels, old));
    m_state->current.insert(playlistId, run);
    m_state->publish(playlistId, RefreshConnecting{});
    if (old) {
        // A guide-only run that a full request supersedes: its callers get
        // the new run's final state.
        old->m_superseded = true;
        // The flag must be set before the cancel: finish() skips a superseded run, which leaves
        // its result open for the successor to fill.
        old->m_cancel.cancel();
    }
    runDetached(drive(m_state, run), QStringLiteral("A refresh run failed"));
    return run;
}

QCoro::Task<RefreshProgress> RefreshCoordinator::run(QString playlistId, bool includeChannels)
{
    // The future is taken before suspending, so the coordinator is not touched after the wait.
    const SharedFuture<RefreshProgress> result = start(playlistId, includeChannels)->result();
    co_return co_await result;
}

bool RefreshCoordinator::isRunning(const QString &playlistId) const
{
    return m_state->current.contains(playlistId);
}

QCoro::Task<void> RefreshCoordinator::cancelAndJoin(QString playlistId)
{
    const std::shared_ptr<RefreshRun> run = m_state->current.value(playlistId);
    if (!run)
        co_return;
    run->m_cancel.cancel();
    const SharedFuture<void> done = run->done();
    co_await done;
    if (const std::shared_ptr<RefreshRun> predecessor = run->m_predecessor) {
        const SharedFuture<void> predecessorDone = predecessor->done();
        co_await predecessorDone;
    }
}

// Static, with shared pointers taken by value, so the coroutine frame itself keeps the state and
// the run alive across suspensions.
QCoro::Task<void> RefreshCoordinator::drive(std::shared_ptr<State> state, std::shared_ptr<RefreshRun> run)
{
    if (const std::shared_ptr<RefreshRun> predecessor = run->m_predecessor) {
        const SharedFuture<void> predecessorDone = predecessor->done();
        // The old run must have ended first, so that two refreshes never work on one playlist at
        // once.
        co_await predecessorDone;
    }
    RefreshProgress result = refreshCancelledState();
    // A run cancelled during that wait never calls the refresh function and ends with the
    // cancelled state set above.
    if (!run->m_cancel.isCancelled()) {
        try {
            // Weak pointers let a callback that is kept past the run do nothing, instead of
            // prolonging the life of the run or the state.
            std::weak_ptr<State> weakState = state;
            std::weak_ptr<RefreshRun> weakRun = run;
            const ProgressCallback onProgress = [weakState, weakRun](const RefreshProgress &progress) {
                const std::shared_ptr<State> s = weakState.lock();
                const std::shared_ptr<RefreshRun> r = weakRun.lock();
                if (s && r)
                    report(*s, *r, progress);
            };
            QCoro::Task<RefreshProgress> refresh =
                    state->refresh(run->m_playlistId, run->m_includeChannels, run->m_cancel, onProgress);
            result = co_await std::move(refresh);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Once the token is cancelled, whatever the refresh threw counts as the cancellation,
            // since an aborted step may surface as some other error.
            bool cancelled = run->m_cancel.isCancelled();
            try {
                std::rethrow_exception(error);
            } catch (const RefreshCancelledException &) {
                cancelled = true;
            } catch (...) {
                // described below
            }
            result = cancelled ? RefreshProgress(refreshCancelledState())
                               : RefreshProgress(RefreshFailed{iptv::describeStoreError(error)});
        }
    }
    // finish() comes before done, so whoever waited on done() finds the run gone from the map.
    finish(*state, run, result);
    run->m_done.setValue();
}

void RefreshCoordinator::report(State &state, RefreshRun &run, const RefreshProgress &progress)
{
    if (run.m_finalState || run.m_superseded)
        return;
    if (state.isCurrent(run))
        state.publish(run.m_playlistId, progress);
}

void RefreshCoordinator::finish(State &state, const std::shared_ptr<RefreshRun> &run, const RefreshProgress &result)
{
    if (run->m_finalState || run->m_superseded)
        return;
    if (state.isCurrent(*run)) {
        // Removed before publishing, so a listener reacting to the final state sees isRunning()
        // false and can start a new run.
        state.current.remove(run->m_playlistId);
        state.publish(run->m_playlistId, result);
    }
    run->complete(result);
    // The superseded run's own finish() returned early, so its callers get their answer here.
    if (run->m_predecessor)
        run->m_predecessor->complete(result);
}

} // namespace zorvan
