#pragma once

#include "app/trackers/core/tracker_context.h"
#include "app/trackers/core/tracker_service.h"
#include "app/trackers/services/tracker.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

// The scrobbles of one scrobbling tracker, sent one at a time in the order
// they were asked for. At most 4 wait behind the one being sent: a fifth
// waiting one pushes out the oldest waiting scrobble that is not a stop, so a
// slow or unreachable service keeps a bounded backlog and never loses a stop.
// There is one channel per tracker for the life of the coordinator. UI thread only.
class ScrobbleChannel
{
public:
    using Send = std::function<QCoro::Task<void>()>;

    static constexpr int kMaxWaiting = 4;

    explicit ScrobbleChannel(RealtimeScrobbleTracker &tracker) : m_tracker(tracker) {}
    ScrobbleChannel(const ScrobbleChannel &) = delete;
    ScrobbleChannel &operator=(const ScrobbleChannel &) = delete;

    RealtimeScrobbleTracker &tracker() const { return m_tracker; }

    // Queues `send` and returns the completion of the drain that will run it.
    // A send that fails ends the drain with its failure; what still waits is
    // sent by the drain the next enqueue starts.
    SharedFuture<void> enqueue(TrackerScrobbleState state, Send send);
    // Completes once the channel is idle: after the running drain and any
    // drain that began meanwhile. At once on an idle channel.
    QCoro::Task<void> settle();
    // Forgets the scrobbles not yet sent; the one being sent finishes.
    void clearWaiting() { m_waiting.clear(); }

    QList<TrackerScrobbleState> waitingStates() const;
    bool isDraining() const { return m_drain.has_value(); }

private:
    struct QueuedScrobble
    {
        TrackerScrobbleState state;
        Send send;
    };

    QCoro::Task<void> runDrain(Promise<void> done);

    RealtimeScrobbleTracker &m_tracker;
    std::deque<QueuedScrobble> m_waiting;
    std::optional<SharedFuture<void>> m_drain;
    LifeGuard m_life;
};

// One scrobbling tracker's part in the current playback: the client it was
// bound to when the playback started, and the throttle of its scrobbles. A
// pause or a stop goes out only after a start; the same state again within
// 1 s is dropped, a start also within the tracker's start window; seeks keep
// the tracker's seek interval (none: never sent) and count as a fresh start.
class PlaybackTarget
{
public:
    // "scrobble <state>", the label of the rebound log line of a scrobble.
    static QString scrobbleLabel(TrackerScrobbleState state);

    PlaybackTarget(ScrobbleChannel &channel, std::shared_ptr<TrackerClient> binding)
        : m_channel(channel), m_binding(std::move(binding))
    {}

    ScrobbleChannel &channel() const { return m_channel; }
    RealtimeScrobbleTracker &tracker() const { return m_channel.tracker(); }

    // `nowMs` on a monotonic clock.
    bool accepts(TrackerScrobbleState state, qint64 nowMs) const;
    void record(TrackerScrobbleState state, qint64 nowMs);
    // The tracker took the scrobble.
    void confirmReported(TrackerScrobbleState state);

    // The tracker's client is no longer the one bound at the start.
    bool bindingChanged() const { return m_channel.tracker().trackerClient() != m_binding; }
    // The opposite, logging "<name>: skipped <label> — account rebound" when
    // the binding changed.
    bool bindingIntact(const QString &label) const;

    // A start was accepted: the target owns the watch of this playback.
    bool started() const { return m_started; }
    bool stopConfirmed() const { return m_stopConfirmed; }
    std::optional<TrackerScrobbleState> lastState() const { return m_lastState; }

private:
    ScrobbleChannel &m_channel;
    std::shared_ptr<TrackerClient> m_binding;
    std::optional<TrackerScrobbleState> m_lastState;
    std::optional<qint64> m_lastSentAtMs;
    std::optional<qint64> m_lastSeekAtMs;
    bool m_started = false;
    bool m_stopConfirmed = false;
};

using PlaybackTargets = std::vector<std::shared_ptr<PlaybackTarget>>;

// Sends `state` to every target whose tracker may report it now and whose
// throttle accepts it, through the targets' channels. Completes when every
// channel that took one has drained (at once when none did). The percent is
// the one read when the scrobble was asked for, also for one that waits.
SharedFuture<void> sendScrobble(const TrackerContext &context, TrackerScrobbleState state,
                                const PlaybackTargets &targets, double progressPercent);
// Completes when every channel has settled.
QCoro::Task<void> settleScrobbles(std::vector<ScrobbleChannel *> channels);

} // namespace zorvan
