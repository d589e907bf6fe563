#pragma once

#include "app/media/items/media_stream.h"
#include "app/media/playback/live_tv_support.h"
#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MultiServerProvider;

namespace i18n {
class Translations;
}

// The live part of a player launch: the channel to play first and the
// channels that channel up and down step through (a private copy that
// contains `channel` at `channelIndex`).
struct LiveTvSessionArgs
{
    LiveTvChannel channel;
    QList<LiveTvChannel> channels;
    int channelIndex = 0;
};

// The live state of one player screen, read and written directly by the
// screen and the helpers below. UI thread only.
class LiveTvSessionState
{
public:
    // `texts` may be null: the channel's name is then its call sign, title,
    // number or key.
    LiveTvSessionState(const std::optional<LiveTvSessionArgs> &args, const i18n::Translations *texts);
    ~LiveTvSessionState();
    LiveTvSessionState(const LiveTvSessionState &) = delete;
    LiveTvSessionState &operator=(const LiveTvSessionState &) = delete;

    int channelIndex = -1;
    std::optional<QString> channelName;
    std::shared_ptr<LiveTvPlaybackSession> session;
    // Present while timeline updates run.
    std::unique_ptr<ClockTimer> timelineTimer;
    // Raised by every start and stop of timeline updates.
    int timelineGeneration = 0;
    // When the current stream was opened (app clock, epoch ms).
    std::optional<qint64> streamRestartedAt;
    std::optional<CaptureBuffer> captureBuffer;
    // The subtitle the server burns into the current stream.
    std::optional<MediaSubtitleTrack> subtitleSelection;
    // The broadcast second (epoch, real) shown at player position 0.
    double streamStartEpoch = 0;
    bool atLiveEdge = true;
    // Failure-driven retries of the current channel: 0 may direct-stream
    // video and audio, 1 only audio, 2 or more neither.
    int fallbackLevel = 0;
    bool recovering = false;
    bool recoveryFailed = false;
    bool timelineSuspended = false;
    bool exitOnResume = false;

    // The session becomes the current one with its own capture buffer; the
    // burned subtitle is cleared.
    void adoptSession(std::shared_ptr<LiveTvPlaybackSession> newSession);
    // The current stream was just opened at the live edge.
    void markStreamRestartedAtLiveEdge();
    // The track of `tracks` that best matches the previously burned one: the
    // same id, else the same language code and stream index, else the first of
    // the same language code; none without a previous track.
    static std::optional<MediaSubtitleTrack> remapSubtitleSelection(const QList<MediaSubtitleTrack> &tracks,
                                                                    const std::optional<MediaSubtitleTrack> &previous);
};

// The seekable range of a capture buffer in broadcast seconds (its
// `startedAt` plus the offsets), rounded with halves away from zero.
qint64 seekableStartEpoch(const CaptureBuffer &buffer);
qint64 seekableEndEpoch(const CaptureBuffer &buffer);
qint64 seekableDurationSeconds(const CaptureBuffer &buffer);
// "CaptureBuffer(startedAt: 1.5, seek: 0.0..60.0, range: 2..62)", for logs.
QString captureBufferText(const CaptureBuffer &buffer);
// The name a channel is shown by: the call sign, else the title, else
// "Channel <number>", else "Unknown channel".
QString liveTvChannelDisplayName(const LiveTvChannel &channel, const i18n::Translations &texts);

// Where a time-shift seek to broadcast second `target` opens the stream: the
// target clamped into the seekable range, the offset asked of the session and
// the stream origin that gives.
struct LiveTimeShiftPlan
{
    qint64 clampedEpoch = 0;
    qint64 offsetSeconds = 0;
    double streamStartEpoch = 0;
    bool atLiveEdge = false;
};
LiveTimeShiftPlan planLiveTimeShift(const CaptureBuffer &buffer, qint64 targetEpoch);
// Within 5 s of the window's live end.
bool isAtLiveEdge(qint64 positionEpoch, const CaptureBuffer &buffer);
// The broadcast second shown at a player position: the origin plus the
// position's whole seconds, rounded.
qint64 liveRawPositionEpoch(double streamStartEpoch, qint64 playerPositionMs);

// The live TV server entry to tune `channel` through: without a server id the
// first entry; without a DVR key the first entry of the channel's server;
// otherwise the entry with both, none when there is none.
std::optional<LiveTvServerInfo> liveTvServerInfoForChannel(const QList<LiveTvServerInfo> &servers,
                                                           const LiveTvChannel &channel);
std::optional<LiveTvServerInfo> liveTvServerInfoForChannel(const MultiServerProvider &provider,
                                                           const LiveTvChannel &channel);

// One timeline report of a live session; the returned window is applied only
// for a state other than "stopped" while the screen is mounted and the
// generation and session are still the ones the report was started with.
// Report failures reach the caller.
struct LiveTimelineReport
{
    std::function<void(const CaptureBuffer &)> apply;
    std::function<int()> currentGeneration;
    std::function<std::shared_ptr<LiveTvPlaybackSession>()> currentSession;
    std::function<bool()> isMounted;
    qint64 elapsedMs = 0;
    int generation = 0;
    std::shared_ptr<LiveTvPlaybackSession> session;
    QString state;
};
QCoro::Task<void> runLiveTimelineReport(LiveTimelineReport report);

ZORVAN_ENUM(LiveStreamRetryResult, succeeded, stale, failed)

// The steps of a live stream retry, supplied by the player.
struct LiveStreamRetrySteps
{
    std::function<QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>>()> recover;
    std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<LiveTvPlaybackSession>)> resolveUrl;
    std::function<QCoro::Task<void>()> preparePlayer;
    std::function<QCoro::Task<void>(QString)> open;
    std::function<void(const std::shared_ptr<LiveTvPlaybackSession> &)> adopt;
    // Hands back a session that was opened and not adopted.
    std::function<void(const std::shared_ptr<LiveTvPlaybackSession> &)> release;
    std::function<bool()> isCurrent;
    std::function<void(std::exception_ptr)> reportError;
    std::function<void()> finish;
};
// recover → resolve URL → prepare → open → adopt, checking is-current after
// every wait. A session that is not adopted is always released, finish runs
// exactly once; a failure while current is reported (an error thrown by the
// report reaches the caller after release and finish).
QCoro::Task<LiveStreamRetryResult> runLiveStreamRetry(LiveStreamRetrySteps steps);

// Gives up on an open that keeps answering HTTP 503: the first 503 arms a
// one-shot timer of the period (later ones do not move it); its expiry makes
// the watchdog idle and then runs the callback. UI thread only.
class OpenHttp503Watchdog
{
public:
    static constexpr qint64 kDefaultPeriodMs = 20'000;

    explicit OpenHttp503Watchdog(std::function<void()> onPersistentError, qint64 periodMs = kDefaultPeriodMs);
    OpenHttp503Watchdog(const OpenHttp503Watchdog &) = delete;
    OpenHttp503Watchdog &operator=(const OpenHttp503Watchdog &) = delete;

    void onOpenPhase503();
    void disarm();
    bool isArmed() const { return m_timer.isActive(); }

private:
    void fire();

    std::function<void()> m_onPersistentError;
    qint64 m_periodMs;
    ClockTimer m_timer;
};

} // namespace zorvan
