#pragma once

#include "app/media/playback/playback_types.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;

// One report of a playback to its server.
struct PlaybackReportSnapshot
{
    QString state; // "playing", "paused" or "stopped"
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
    PlaybackReportMetadata metadata;
    // Asked when the report goes out, so it names the streams selected then.
    std::function<QCoro::Task<PlaybackStreamSelection>()> streamSelection;
};

// Snapshots are compared by identity: the one handed to report() is the one
// given to the delivery hook.
using PlaybackReportSnapshotPtr = std::shared_ptr<const PlaybackReportSnapshot>;

// The reports of one playback of one item, in the order the server must see
// them: one "started", then progress, then one "stopped". At most one report
// is on the wire; at most one progress report waits behind it and a newer one
// replaces it; once a stop is under way no progress is sent. Made with
// create() and kept by shared pointer: a running send keeps it alive.
class PlaybackReportSession : public std::enable_shared_from_this<PlaybackReportSession>
{
public:
    enum class State { idle, starting, started, stopping, stopped, stopFailed };

    struct Options
    {
        std::shared_ptr<MediaServerClient> client;
        QString itemId;
        std::optional<QString> playSessionId;
        std::optional<QString> playMethod; // "DirectPlay" or "Transcode"
        std::optional<QString> liveStreamId;
        // Called after each report the server accepted, "started" included.
        std::function<void(const PlaybackReportSnapshotPtr &)> onDelivered;
    };

    static std::shared_ptr<PlaybackReportSession> create(Options options);

    // True: the report (or the start report it joined) reached the server.
    // False: a newer progress report replaced it, or the session is stopping
    // or stopped. Fails with the client's error when sending failed. A
    // snapshot in state "stopped" takes the stop path.
    QCoro::Task<bool> report(PlaybackReportSnapshotPtr snapshot);
    // Makes a stopped session usable again: the next progress report starts
    // it with a new "started" report. During a stop, the stop ends in idle.
    void resetAfterStop();

    State state() const { return m_state; }
    const QString &itemId() const { return m_options.itemId; }

private:
    explicit PlaybackReportSession(Options options);

    struct PendingProgress
    {
        PlaybackReportSnapshotPtr snapshot;
        Promise<bool> completion;
    };

    QCoro::Task<bool> reportProgress(PlaybackReportSnapshotPtr snapshot);
    QCoro::Task<bool> reportStopped(PlaybackReportSnapshotPtr snapshot);
    SharedFuture<bool> setPendingProgress(PlaybackReportSnapshotPtr snapshot);
    void discardPendingProgress();
    SharedFuture<void> ensurePump();
    QCoro::Task<void> runPump();
    QCoro::Task<void> runStop(PlaybackReportSnapshotPtr snapshot);
    QCoro::Task<void> sendStarted(PlaybackReportSnapshotPtr snapshot);
    QCoro::Task<bool> sendProgress(PlaybackReportSnapshotPtr snapshot);
    QCoro::Task<void> sendStopped(PlaybackReportSnapshotPtr snapshot);

    Options m_options;
    State m_state = State::idle;
    PlaybackReportSnapshotPtr m_startSnapshot;
    std::optional<PendingProgress> m_pending;
    std::optional<SharedFuture<void>> m_pump;
    std::optional<SharedFuture<void>> m_stopFuture;
    bool m_resetRequested = false;
};

} // namespace zorvan
