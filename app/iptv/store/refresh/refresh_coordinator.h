#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/store/download/cancel_token.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class RefreshCoordinator;

// One refresh of one playlist as the coordinator drives it. Ends either
// completed (its result holds RefreshDone or RefreshFailed) or superseded by
// a full run, whose final state its result then receives.
class RefreshRun
{
public:
    const QString &playlistId() const { return m_playlistId; }
    // True for a full refresh (channels, then guide), false for the guide only.
    bool includeChannels() const { return m_includeChannels; }
    const CancelToken &cancelToken() const { return m_cancel; }
    // The final state; never fails.
    SharedFuture<RefreshProgress> result() const { return m_result.future(); }
    // Completes once the run's driving has ended, whatever the outcome.
    SharedFuture<void> done() const { return m_done.future(); }
    const std::optional<RefreshProgress> &finalState() const { return m_finalState; }
    bool isSuperseded() const { return m_superseded; }

private:
    friend class RefreshCoordinator;
    RefreshRun(QString playlistId, bool includeChannels, std::shared_ptr<RefreshRun> predecessor);
    void complete(const RefreshProgress &state);

    QString m_playlistId;
    bool m_includeChannels;
    CancelToken m_cancel;
    Promise<RefreshProgress> m_result;
    Promise<void> m_done;
    std::optional<RefreshProgress> m_finalState;
    std::shared_ptr<RefreshRun> m_predecessor;
    bool m_superseded = false;
};

// Keeps at most one refresh run per playlist. A request joins the playlist's
// run unless that run skips the channels and the request wants them: then a
// new full run supersedes it (the old one is cancelled, and the callers of
// both get the new run's final state). Every state of the current run goes to
// the state listener; each way a run ends becomes a final RefreshProgress.
// One thread (the engine's worker): the runs need no lock.
class RefreshCoordinator
{
public:
    using ProgressCallback = std::function<void(const RefreshProgress &progress)>;
    // Refreshes one playlist and answers its final state; gets the run's token.
    using RefreshFunction = std::function<QCoro::Task<RefreshProgress>(
            QString playlistId, bool includeChannels, CancelToken cancel, ProgressCallback onProgress)>;
    using StateListener = std::function<void(const QString &playlistId, const RefreshProgress &state)>;

    RefreshCoordinator(StateListener listener, RefreshFunction refresh);
    // Cancels what still runs; nothing reaches the listener afterwards.
    ~RefreshCoordinator();
    RefreshCoordinator(const RefreshCoordinator &) = delete;
    RefreshCoordinator &operator=(const RefreshCoordinator &) = delete;

    // Joins or starts the playlist's run and answers it at once.
    std::shared_ptr<RefreshRun> start(const QString &playlistId, bool includeChannels);
    // start(), then that run's final state. Never fails.
    QCoro::Task<RefreshProgress> run(QString playlistId, bool includeChannels);
    bool isRunning(const QString &playlistId) const;
    // Cancels the playlist's run and returns once it and the run it
    // superseded have ended; at once when there is none.
    QCoro::Task<void> cancelAndJoin(QString playlistId);

private:
    struct State;
    static QCoro::Task<void> drive(std::shared_ptr<State> state, std::shared_ptr<RefreshRun> run);
    static void report(State &state, RefreshRun &run, const RefreshProgress &progress);
    static void finish(State &state, const std::shared_ptr<RefreshRun> &run, const RefreshProgress &result);

    std::shared_ptr<State> m_state;
};

} // namespace zorvan
