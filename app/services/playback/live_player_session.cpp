/*
 * Holds the live TV state of a player screen and the calculations and coroutines that change it.
 * The epoch helpers turn a capture buffer's real-valued start and offsets into whole broadcast
 * seconds, and the time-shift plan and live-edge test build on them. The two coroutines call back
 * into the player through supplied functions and check after their waits that the work is still
 * current before its result is used. The watchdog at the end stands apart and turns a lasting run
 * of 503 answers into one callback.
 */
#include "app/services/playback/live_player_session.h"

#include "app/i18n/translations.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_utils.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

// ---- Capture buffer and channel names -------------------------------------------------

qint64 seekableStartEpoch(const CaptureBuffer &buffer)
{
    // The sum is rounded once, not each part: 1000.4 + 0.3 gives 1001, while rounding the parts
    // first would give 1000.
    return std::llround(buffer.startedAt + buffer.minOffsetAvailable);
}

qint64 seekableEndEpoch(const CaptureBuffer &buffer)
{
    return std::llround(buffer.startedAt + buffer.maxOffsetAvailable);
}

qint64 seekableDurationSeconds(const CaptureBuffer &buffer)
{
    // Rounded from the raw offsets, so it can differ by one from end minus start. With a start of
    // 1.5 and offsets 0 and 60.9 the range is 2 to 62, which is 60 apart, but the duration is 61.
    return std::llround(buffer.maxOffsetAvailable - buffer.minOffsetAvailable);
}

QString captureBufferText(const CaptureBuffer &buffer)
{
    return QStringLiteral("CaptureBuffer(startedAt: %1, seek: %2..%3, range: %4..%5)")
            .arg(json_utils::realText(buffer.startedAt), json_utils::realText(buffer.minOffsetAvailable),
                 json_utils::realText(buffer.maxOffsetAvailable), QString::number(seekableStartEpoch(buffer)),
                 QString::number(seekableEndEpoch(buffer)));
}

QString liveTvChannelDisplayName(const LiveTvChannel &channel, const i18n::Translations &texts)
{
    return channel.displayName(texts);
}

// ---- Session state ---------------------------------------------------------------------

LiveTvSessionState::LiveTvSessionState(const std::optional<LiveTvSessionArgs> &args, const i18n::Translations *texts)
{
    // Without arguments the index stays -1 and the name stays unset.
    if (!args)
        return;
    channelIndex = args->channelIndex;
    const LiveTvChannel &channel = args->channel;
    channelName = texts ? liveTvChannelDisplayName(channel, *texts)
                        : channel.callSign.value_or(channel.title.value_or(channel.number.value_or(channel.key)));
}

LiveTvSessionState::~LiveTvSessionState() = default;

void LiveTvSessionState::adoptSession(std::shared_ptr<LiveTvPlaybackSession> newSession)
{
    session = std::move(newSession);
    // Read through the member because the argument has just been moved from. A null session also
    // drops the old buffer.
    captureBuffer = session ? session->captureBuffer() : std::nullopt;
    // A caller that wants to keep the subtitle must copy the selection before adopting, then pass
    // the copy to remapSubtitleSelection as the previous track.
    subtitleSelection.reset();
}

void LiveTvSessionState::markStreamRestartedAtLiveEdge()
{
    // One clock reading feeds both fields, so they describe the same instant: 1700000000500 ms
    // becomes origin 1700000000.5.
    const qint64 now = appClock().nowMs();
    streamRestartedAt = now;
    streamStartEpoch = double(now) / 1000.0;
    atLiveEdge = true;
}

std::optional<MediaSubtitleTrack>
LiveTvSessionState::remapSubtitleSelection(const QList<MediaSubtitleTrack> &tracks,
                                           const std::optional<MediaSubtitleTrack> &previous)
{
    if (!previous)
        return std::nullopt;
    std::optional<MediaSubtitleTrack> sameLanguage;
    for (const MediaSubtitleTrack &track : tracks) {
        if (track.id == previous->id)
            return track;
        if (track.languageCode != previous->languageCode)
            continue;
        // The index must be present, since two missing indexes would compare equal and pass for a
        // match.
        if (track.index && track.index == previous->index)
            return track;
        // Only remembered, not returned, because a later track may still match by id or index.
        if (!sameLanguage)
            sameLanguage = track;
    }
    return sameLanguage;
}

// ---- Time shift ----------------------------------------------------------------------

LiveTimeShiftPlan planLiveTimeShift(const CaptureBuffer &buffer, qint64 targetEpoch)
{
    const qint64 start = seekableStartEpoch(buffer);
    const qint64 end = seekableEndEpoch(buffer);
    // std::clamp needs its lower bound not to exceed the upper one, so the ends are ordered first
    // in case the offsets are reversed.
    const qint64 clamped = std::clamp(targetEpoch, std::min(start, end), std::max(start, end));
    // Counted from the rounded start, while the origin below keeps the fraction. A start of 1000.4
    // with offsets 0 to 600 and target 1300 gives offset 300 and origin 1300.4; the end is 1600,
    // so the live edge begins at 1595.
    const qint64 offset = clamped - std::llround(buffer.startedAt);
    return {.clampedEpoch = clamped,
            .offsetSeconds = offset,
            .streamStartEpoch = buffer.startedAt + double(offset),
            .atLiveEdge = clamped >= end - 5};
}

bool isAtLiveEdge(qint64 positionEpoch, const CaptureBuffer &buffer)
{
    return positionEpoch >= seekableEndEpoch(buffer) - 5;
}

qint64 liveRawPositionEpoch(double streamStartEpoch, qint64 playerPositionMs)
{
    // The integer division drops the partial second before the origin is added: origin 1300.4 at
    // 2999 ms is 1302.4, so 1302.
    return std::llround(streamStartEpoch + double(playerPositionMs / 1000));
}

// ---- Server lookup ---------------------------------------------------------------------

std::optional<LiveTvServerInfo> liveTvServerInfoForChannel(const QList<LiveTvServerInfo> &servers,
                                                           const LiveTvChannel &channel)
{
    for (const LiveTvServerInfo &server : servers) {
        // Tested inside the loop so that an empty list still yields none for a channel without a
        // server id.
        if (!channel.serverId)
            return server;
        if (server.serverId != *channel.serverId)
            continue;
        // A DVR key that is present must match; another DVR of the same server is not used as a
        // fallback.
        if (!channel.liveDvrKey || server.dvrKey == *channel.liveDvrKey)
            return server;
    }
    return std::nullopt;
}

std::optional<LiveTvServerInfo> liveTvServerInfoForChannel(const MultiServerProvider &provider,
                                                           const LiveTvChannel &channel)
{
    return liveTvServerInfoForChannel(provider.liveTvServers(), channel);
}

// ---- Timeline report -------------------------------------------------------------------

QCoro::Task<void> runLiveTimelineReport(LiveTimelineReport report)
{
    // The report is taken by value, so its callbacks and this session live in the coroutine frame
    // throughout the wait.
    const std::shared_ptr<LiveTvPlaybackSession> session = report.session;
    if (!session)
        co_return;
    const qint64 durationMs = session->program().durationMs.value_or(0);
    const std::optional<CaptureBuffer> buffer =
            co_await session->reportTimeline(durationMs, report.elapsedMs, report.state);
    // These checks follow the wait because the screen may have closed or switched channel
    // meanwhile. A "stopped" report is still sent, but its window is dropped. The mounted check
    // comes ahead of the other callbacks, so they are not called for a screen that is gone.
    if (!buffer || report.state == u"stopped" || !report.isMounted() || report.currentGeneration() != report.generation
        || report.currentSession() != session)
        co_return;
    report.apply(*buffer);
}

// ---- Stream retry ----------------------------------------------------------------------

namespace {

// The retry's steps up to the adoption; `session` and `adopted` tell the
// caller what to hand back whatever happens.
QCoro::Task<LiveStreamRetryResult> attemptLiveStreamRetry(const LiveStreamRetrySteps &steps,
                                                          std::shared_ptr<LiveTvPlaybackSession> &session,
                                                          bool &adopted)
{
    // Stored in the caller's variable before the first check, so a session recovered for a
    // superseded retry can still be released.
    session = co_await steps.recover();
    if (!steps.isCurrent())
        co_return LiveStreamRetryResult::stale;
    // Staleness is tested first, so a superseded retry ends quietly instead of raising this error.
    if (!session)
        throw StateError(QStringLiteral("Live stream recovery returned no session"));
    const std::optional<QString> url = co_await steps.resolveUrl(session);
    if (!steps.isCurrent())
        co_return LiveStreamRetryResult::stale;
    if (!url)
        throw StateError(QStringLiteral("Live stream recovery returned no URL"));
    co_await steps.preparePlayer();
    if (!steps.isCurrent())
        co_return LiveStreamRetryResult::stale;
    co_await steps.open(*url);
    if (!steps.isCurrent())
        co_return LiveStreamRetryResult::stale;
    steps.adopt(session);
    // Set only once adopt has returned; if adopt throws, the caller still releases the session.
    adopted = true;
    co_return LiveStreamRetryResult::succeeded;
}

} // namespace

QCoro::Task<LiveStreamRetryResult> runLiveStreamRetry(LiveStreamRetrySteps steps)
{
    std::shared_ptr<LiveTvPlaybackSession> session;
    bool adopted = false;
    LiveStreamRetryResult result = LiveStreamRetryResult::failed;
    std::exception_ptr reportFailure;
    try {
        // The steps and both variables are passed by reference, which holds because this frame
        // awaits the attempt to its end.
        result = co_await attemptLiveStreamRetry(steps, session, adopted);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // An error from a retry that has been superseded counts as stale and is not reported.
        if (!steps.isCurrent()) {
            result = LiveStreamRetryResult::stale;
        } else {
            result = LiveStreamRetryResult::failed;
            try {
                steps.reportError(error);
            } catch (...) {
                // Kept for later so that an error thrown by the report does not skip the release
                // and finish below.
                reportFailure = std::current_exception();
            }
        }
    }
    if (session && !adopted)
        steps.release(session);
    steps.finish();
    if (reportFailure)
        std::rethrow_exception(reportFailure);
    co_return result;
}

// ---- 503 watchdog ----------------------------------------------------------------------

OpenHttp503Watchdog::OpenHttp503Watchdog(std::function<void()> onPersistentError, qint64 periodMs)
    : m_onPersistentError(std::move(onPersistentError)), m_periodMs(periodMs)
{}

void OpenHttp503Watchdog::onOpenPhase503()
{
    // The period runs from the first 503: with 20 s, answers at 0, 5 and 15 s still expire at 20
    // s. After a disarm the next 503 starts a full period.
    if (m_timer.isActive())
        return;
    m_timer.start(m_periodMs, [this] { fire(); });
}

void OpenHttp503Watchdog::disarm()
{
    m_timer.stop();
}

void OpenHttp503Watchdog::fire()
{
    // Stopped before the callback, so the callback sees the watchdog unarmed and may cause it to
    // be armed again.
    m_timer.stop();
    if (m_onPersistentError)
        m_onPersistentError();
}

} // namespace zorvan
