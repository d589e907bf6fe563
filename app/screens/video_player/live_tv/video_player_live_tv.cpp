// Live TV in the player: the live start, the session of a channel, timeline
// reports, time-shift seeks inside the capture buffer, channel switches,
// burned-in subtitles and the recovery of a failed stream.

#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/services/playback/live_player_session.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include <cmath>

namespace zorvan {

// Keeps a live channel playing by opening streams: tuning, time-shift, channel switch, subtitle
// burn and recovery each obtain a URL from a LiveTvPlaybackSession and reopen the player with it.
// They share the state behind m_live, made on first use by liveState(), which holds the session,
// the capture buffer, the stream's start time and the live edge flag. Positions are epoch seconds,
// derived from streamStartEpoch plus what the player reports. Timeline reports bring fresh capture
// buffers and are tied to a generation number that changes on each start and stop. Since the long
// operations are coroutines, they check the life token and mostly the player again after a wait.
VideoPlayerLiveTv::VideoPlayerLiveTv(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen) {}

VideoPlayerLiveTv::~VideoPlayerLiveTv() = default;

namespace {

// Once updates are started, reports go out after about 3 s and then at 10 s, 20 s and so on. The
// early one is a separate one-shot timer.
constexpr qint64 kLiveTimelinePeriodMs = 10'000;
constexpr qint64 kFirstLiveTimelineReportMs = 3'000;

qint64 nowEpochSeconds()
{
    // Integer division drops the milliseconds: 1,999 ms becomes second 1.
    return appClock().nowMs() / 1000;
}

} // namespace

// ---- the live state --------------------------------------------------------

const i18n::Translations *VideoPlayerLiveTv::liveTexts() const
{
    // Null when the environment has no app, or when no translation is loaded. Callers have to
    // provide their own wording for that case.
    return m_screen.environment().app ? m_screen.environment().app->texts().current() : nullptr;
}

QString VideoPlayerLiveTv::liveChannelDisplayName(const LiveTvChannel &channel) const
{
    if (const i18n::Translations *texts = liveTexts())
        return liveTvChannelDisplayName(channel, *texts);
    // Without translations the first field that is set wins: call sign, title, number and finally
    // the key.
    return channel.callSign.value_or(channel.title.value_or(channel.number.value_or(channel.key)));
}

// pick is a plain function pointer, so callers can pass a lambda only if it captures nothing. The
// fallback is used when no translations are at hand.
QString VideoPlayerLiveTv::liveText(QString (*pick)(const i18n::Translations &), const char *fallback) const
{
    const i18n::Translations *texts = liveTexts();
    return texts ? pick(*texts) : QString::fromUtf8(fallback);
}

LiveTvSessionState &VideoPlayerLiveTv::liveState()
{
    // The state is created on the first call, from the live arguments if the screen has them.
    // Const methods test m_live instead of calling this, so merely asking about live state does
    // not create it.
    if (!m_live) {
        std::optional<LiveTvSessionArgs> args;
        if (m_screen.args().liveTv)
            args = *m_screen.args().liveTv;
        m_live = std::make_shared<LiveTvSessionState>(args, liveTexts());
    }
    return *m_live;
}

LiveSeekAccumulator &VideoPlayerLiveTv::liveSeekAccumulator()
{
    // Built on first use. Relative steps gather into one target, which runSeek later carries out
    // as a single reopening of the stream.
    if (!m_liveSeek) {
        LiveSeekAccumulator::Callbacks callbacks;
        callbacks.runSeek = [this, alive = m_screen.screenLife().token()](qint64 target) -> QCoro::Task<bool> {
            if (!alive.alive())
                co_return false;
            co_await runLiveSeek(target);
            co_return true;
        };
        callbacks.currentPosition = [this] { return rawPositionEpoch(); };
        // The player counts in milliseconds and the accumulator works in seconds, hence the
        // division. Without a player the position is 0.
        callbacks.playerPositionSeconds = [this] {
            return m_screen.sharedPlayer() ? qint64(m_screen.sharedPlayer()->currentPosition().count() / 1000)
                                           : qint64(0);
        };
        callbacks.seekableBounds = [this] { return liveSeekBounds(); };
        callbacks.onChanged = [this] { onLiveSeekTargetChanged(); };
        m_liveSeek = std::make_shared<LiveSeekAccumulator>(std::move(callbacks));
    }
    return *m_liveSeek;
}

void VideoPlayerLiveTv::disposeLive()
{
    if (m_liveSeek)
        m_liveSeek->dispose();
    m_liveFirstTimelineReport.reset();
}

// ---- the session of a channel ----------------------------------------------

QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> VideoPlayerLiveTv::startLiveSession(LiveTvChannel channel)
{
    // A null session means that the channel could not be tuned. startLivePlayback turns that into
    // an error message, while switchLiveChannel ends quietly and leaves the old channel playing.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // A tuning function in the environment takes the place of the whole server lookup below.
    if (m_screen.environment().tuneLiveChannel)
        co_return co_await alive.guard(m_screen.environment().tuneLiveChannel(std::move(channel)));
    if (!m_screen.environment().app)
        co_return std::shared_ptr<LiveTvPlaybackSession>();
    MultiServerProvider &provider = m_screen.environment().app->serverProvider();
    const std::optional<LiveTvServerInfo> server = liveTvServerInfoForChannel(provider, channel);
    if (!server) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("No live TV server available for ") + liveChannelDisplayName(channel));
        co_return std::shared_ptr<LiveTvPlaybackSession>();
    }
    // The shared pointer stays in this coroutine, so the client outlives the wait for
    // startPlayback.
    const std::shared_ptr<MediaServerClient> client = provider.getClientForServer(server->serverId);
    if (!client) {
        appLogger(lcVideoPlayer()).warning(QStringLiteral("Live TV server %1 is not connected").arg(server->serverId));
        co_return std::shared_ptr<LiveTvPlaybackSession>();
    }
    co_return co_await alive.guard(client->liveTv().startPlayback(channel.key, server->dvrKey));
}

QCoro::Task<std::optional<bool>> VideoPlayerLiveTv::showWatchFromStartDialog(qint64 startEpoch, qint64 nowEpoch)
{
    // No value means that the question could not be put. The caller compares the answer with true,
    // so this counts as watching live.
    const i18n::Translations *texts = liveTexts();
    if (!texts || !m_screen.environment().confirm)
        co_return std::nullopt;
    // Rounds to the nearest minute, halves upwards: 89 s is offered as 1 minute and 90 s as 2.
    const qint64 minutes = std::llround(double(nowEpoch - startEpoch) / 60.0);
    // The two entries of the offer: watch from the start (yes) or live (no).
    const QString title = texts->liveTv()->joinSession();
    const QString fromStart = texts->liveTv()->watchFromStart({.minutes = minutes});
    co_return co_await m_screen.environment().confirm(title, texts->liveTv()->watchLive(), fromStart, false);
}

QCoro::Task<void> VideoPlayerLiveTv::setLiveStreamOptions(std::shared_ptr<Player> player)
{
    // With force-seekable off, mpv judges for itself whether the stream can be seeked. Time-shift
    // does not depend on it, because it moves by opening a new URL.
    if (player)
        co_await player->setProperty(QStringLiteral("force-seekable"), QStringLiteral("no"));
}

QCoro::Task<void> VideoPlayerLiveTv::openLiveStream(std::shared_ptr<Player> player, QString url)
{
    Media media{.uri = std::move(url),
                .headers = HttpHeaders{{QStringLiteral("Accept-Language"), QStringLiteral("en")}}};
    OpenOptions options;
    // Each opening asks for playback, including those that serve a time-shift seek, a subtitle
    // change or a retry.
    options.play = true;
    co_await player->open(std::move(media), options);
}

void VideoPlayerLiveTv::abandonLiveSession(const std::shared_ptr<LiveTvPlaybackSession> &session)
{
    // Meant for sessions that are not, or no longer, the one in m_live. It tells the server that
    // the session has stopped, without making the caller wait and without passing on errors. The
    // session travels as a parameter, so the detached coroutine keeps it alive.
    if (!session)
        return;
    auto stop = [](std::shared_ptr<LiveTvPlaybackSession> s) -> QCoro::Task<void> {
        try {
            co_await s->reportTimeline(s->program().durationMs.value_or(0), 0, QStringLiteral("stopped"));
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Failed to stop abandoned live session"),
                           errorText(std::current_exception()));
        }
    };
    runDetached(stop(session), QStringLiteral("Failed to stop abandoned live session"), LogLevel::debug);
}

// ---- the live start of a playback attempt ----------------------------------

QCoro::Task<void> VideoPlayerLiveTv::startLivePlayback(PlaybackAttempt attempt)
{
    // Needs args().liveTv to be set, as it is read without a check. Failures are thrown inside the
    // try and meet in one place at the end, which shows a message and leaves the player. An
    // attempt that was merely replaced returns without a message.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const std::shared_ptr<Player> player = attempt.player;
    std::optional<QString> failure;
    try {
        // The ready flag goes down first, so a frame from whatever played before does not count as
        // the first frame of this channel.
        m_screen.playbackServices()->videoReady().setValue(false);
        co_await setLiveStreamOptions(player);
        if (!attempt.isCurrent())
            co_return;
        const LiveTvChannel channel = m_screen.args().liveTv->channel;
        const std::shared_ptr<LiveTvPlaybackSession> session = co_await startLiveSession(channel);
        if (!alive.alive())
            co_return;
        if (!session)
            throw PlaybackException(
                    liveText([](const i18n::Translations &t) { return t.liveTv()->failedToStartChannel(); },
                             "Could not start the live channel"),
                    PlaybackFailureReason::serverUnavailable);
        // The server has opened a session that nobody will use now. It is not yet in m_live, so it
        // has to be ended here by hand.
        if (!m_screen.isOpen() || !attempt.isCurrent()) {
            abandonLiveSession(session);
            co_return;
        }
        LiveTvSessionState &live = liveState();
        live.adoptSession(session);

        std::optional<int> offset;
        const std::optional<CaptureBuffer> buffer = session->captureBuffer();
        const std::optional<qint64> beginsAt = session->program().beginsAt;
        // Starting from the beginning needs both a capture buffer and the programme's start time.
        // Without either of them no question is asked and the stream starts live.
        if (buffer && beginsAt) {
            const qint64 now = nowEpochSeconds();
            // The offset counts from the start of the buffer. With a buffer started at 1000, a
            // programme begun at 1600 and the time now 2000, it is 600, and 400 s have passed, so
            // the programme start is used. A programme begun at 900 gives -100, which lies before
            // the buffer, and the earliest seekable point is used instead.
            const qint64 programOffset = *beginsAt - std::llround(buffer->startedAt);
            const bool programInBuffer = programOffset >= 1 && now - *beginsAt > 60;
            const qint64 startEpoch = programInBuffer ? *beginsAt : seekableStartEpoch(*buffer);
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Time-shift: buffer=%1s, beginsAt=%2, elapsed=%3s (need >60 for dialog)")
                                   .arg(seekableDurationSeconds(*buffer))
                                   .arg(*beginsAt)
                                   .arg(now - startEpoch));
            // The offer appears when more than 60 s can be caught up on. For a start at 1600 and
            // the time 2000 that is 400 s, so the question is asked.
            if (now - startEpoch > 60) {
                const std::optional<bool> fromStart = co_await showWatchFromStartDialog(startEpoch, now);
                if (!alive.alive() || !m_screen.isOpen())
                    co_return;
                if (fromStart == true)
                    offset = int(programInBuffer ? programOffset : std::llround(buffer->minOffsetAvailable));
            }
        }
        const std::optional<QString> url = co_await session->streamUrlAt(offset, std::nullopt);
        if (!alive.alive())
            co_return;
        if (!url || !m_screen.isOpen())
            throw PlaybackException(
                    liveText([](const i18n::Translations &t) { return t.liveTv()->failedToBuildStreamUrl(); },
                             "Could not build the stream URL"),
                    PlaybackFailureReason::noPlayableSource);
        // Without an offset the stream is treated as live. With one, the origin moves to that
        // point of the buffer: a start of 1000 and an offset of 600 give 1600, and later positions
        // count from there.
        if (!offset) {
            live.markStreamRestartedAtLiveEdge();
        } else {
            live.streamStartEpoch = buffer->startedAt + double(*offset);
            live.atLiveEdge = false;
            live.streamRestartedAt = appClock().nowMs();
        }
        co_await setLiveStreamOptions(player);
        if (!alive.alive())
            co_return;
        co_await openLiveStream(player, *url);
        if (!alive.alive() || !attempt.isCurrent())
            co_return;
        co_await m_screen.mediaControls()->initVideoFilterAndPip();
        if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
            co_return;
        // Marked once the stream is open and the filter and picture-in-picture setup is done. The
        // subtitle margin and the background handling do nothing with the player until then.
        m_screen.update([this] { m_screen.startup()->markPlayerInitialized(); });
    } catch (...) {
        // A catch block may not contain co_await in C++. The text is therefore kept in failure,
        // and the report and the exit follow after the block.
        const std::exception_ptr error = std::current_exception();
        if (!alive.alive())
            co_return;
        appLogger(lcVideoPlayer()).error(QStringLiteral("Failed to start live TV playback"), errorText(error));
        failure = displaySafeErrorText(error);
    }
    if (!failure)
        co_return;
    const QString message = *failure;
    // Sent while the session is still known. If the start failed before a session was adopted,
    // this returns without sending anything.
    co_await sendLiveTimeline(QStringLiteral("stopped"));
    if (!alive.alive() || !m_screen.isOpen())
        co_return;
    m_screen.showMessage(message, true);
    co_await m_screen.exit()->handleBackButton();
}

// ---- timeline reports ------------------------------------------------------

void VideoPlayerLiveTv::startLiveTimelineUpdates()
{
    LiveTvSessionState &live = liveState();
    // The new number outdates ticks from an earlier start, and replacing the timer drops the
    // earlier one. tick carries its own number and does nothing once that differs from the current
    // one.
    const int generation = ++live.timelineGeneration;
    live.timelineTimer = std::make_unique<ClockTimer>();
    const auto tick = [this, generation, alive = m_screen.screenLife().token()] {
        if (!alive.alive() || !m_live || m_live->timelineGeneration != generation)
            return;
        const bool playing = m_screen.sharedPlayer() && m_screen.sharedPlayer()->state().playing;
        runDetached(sendLiveTimeline(playing ? QStringLiteral("playing") : QStringLiteral("paused")),
                    QStringLiteral("Live timeline update failed"), LogLevel::debug);
    };
    live.timelineTimer->start(kLiveTimelinePeriodMs, tick, true);
    m_liveFirstTimelineReport = std::make_unique<ClockTimer>();
    // The one-shot report runs only while the periodic timer still exists.
    m_liveFirstTimelineReport->start(kFirstLiveTimelineReportMs, [this, tick] {
        if (m_live && m_live->timelineTimer)
            tick();
    });
}

void VideoPlayerLiveTv::stopLiveTimelineUpdates()
{
    // Lets callers stop without asking first whether this is live TV, and avoids creating live
    // state for an ordinary item.
    if (!m_live && !m_screen.isLiveTv())
        return;
    LiveTvSessionState &live = liveState();
    // Raising the number also outdates a report that is already under way, since it carries the
    // generation it was sent with. A final stopped report must be sent after this call, so that it
    // takes the new number.
    ++live.timelineGeneration;
    live.timelineTimer.reset();
    m_liveFirstTimelineReport.reset();
}

bool VideoPlayerLiveTv::isLiveTimelineRunning() const
{
    return m_live && m_live->timelineTimer;
}

QCoro::Task<void> VideoPlayerLiveTv::sendLiveTimeline(QString state)
{
    if (!m_live || !m_live->session)
        co_return;
    LiveTvSessionState &live = *m_live;
    // Time since the stream was last opened, or 0 when no opening has been recorded.
    const qint64 elapsedMs = live.streamRestartedAt ? appClock().nowMs() - *live.streamRestartedAt : 0;
    LiveTimelineReport report;
    // Runs when the server's answer brings a new buffer. The live edge is judged by
    // currentPositionEpoch, so a seek still waiting counts with its target and not with the old
    // position.
    report.apply = [this](const CaptureBuffer &buffer) {
        m_screen.update([this, buffer] {
            m_live->captureBuffer = buffer;
            m_live->atLiveEdge = isAtLiveEdge(currentPositionEpoch(), buffer);
        });
    };
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // The closures hold the state by shared pointer, so they can compare generation and session as
    // they are at that moment, even if this object has gone.
    const std::shared_ptr<LiveTvSessionState> owner = m_live;
    report.currentGeneration = [owner] { return owner->timelineGeneration; };
    report.currentSession = [owner] { return owner->session; };
    report.isMounted = [this, alive] { return alive.alive() && m_screen.isOpen(); };
    report.elapsedMs = elapsedMs;
    report.generation = live.timelineGeneration;
    report.session = live.session;
    report.state = state;
    // A lost report is logged at debug level and goes no further, so playback is not disturbed by
    // it.
    try {
        co_await runLiveTimelineReport(std::move(report));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Live timeline update failed"), errorText(std::current_exception()));
    }
}

// ---- positions and time-shift seeks ----------------------------------------

qint64 VideoPlayerLiveTv::rawPositionEpoch() const
{
    // The player counts from the start of the opened stream. streamStartEpoch is the origin that
    // places this count in real time, so it must be updated whenever a stream is opened at a new
    // point.
    const double origin = m_live ? m_live->streamStartEpoch : 0;
    return liveRawPositionEpoch(origin,
                                m_screen.sharedPlayer() ? m_screen.sharedPlayer()->currentPosition().count() : 0);
}

qint64 VideoPlayerLiveTv::currentPositionEpoch() const
{
    // While a seek is gathering or running, its target is shown as the position. Otherwise the
    // display would jump back to the old place until the new stream opens.
    if (m_liveSeek && m_liveSeek->pendingTarget())
        return *m_liveSeek->pendingTarget();
    return rawPositionEpoch();
}

std::optional<LiveSeekWindow> VideoPlayerLiveTv::liveSeekBounds() const
{
    // No bounds before a capture buffer is known, so there is nothing to limit a seek by.
    if (!m_live || !m_live->captureBuffer)
        return std::nullopt;
    return LiveSeekWindow{.start = seekableStartEpoch(*m_live->captureBuffer),
                          .end = seekableEndEpoch(*m_live->captureBuffer)};
}

void VideoPlayerLiveTv::onLiveSeekTargetChanged()
{
    if (!m_screen.isOpen())
        return;
    // Moves the live edge flag with the pending target, before a stream has been opened there.
    // With no target pending the flag keeps its value and the update still goes out.
    m_screen.update([this] {
        if (m_live && m_live->captureBuffer && m_liveSeek && m_liveSeek->pendingTarget())
            m_live->atLiveEdge = isAtLiveEdge(*m_liveSeek->pendingTarget(), *m_live->captureBuffer);
    });
}

QCoro::Task<bool> VideoPlayerLiveTv::seekLivePosition(qint64 target)
{
    // Moves inside the capture buffer by asking the server for a URL at the wanted offset and
    // opening it. Returns false without a player, session or buffer, when no URL comes back, or
    // when the screen or player has changed.
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player || !m_live || !m_live->session || !m_live->captureBuffer)
        co_return false;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const CaptureBuffer buffer = *m_live->captureBuffer;
    const LiveTimeShiftPlan plan = planLiveTimeShift(buffer, target);
    const std::shared_ptr<LiveTvPlaybackSession> session = m_live->session;
    // The present subtitle selection goes along, so a burned-in track survives the seek.
    // switchLiveSubtitle relies on this and stores its new track before calling here.
    const std::optional<QString> url =
            co_await session->streamUrlAt(int(plan.offsetSeconds), m_live->subtitleSelection);
    // Nothing in m_live has been changed up to this point, so when this fails the stored origin
    // still fits the stream that keeps playing.
    if (!alive.alive() || !url || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
        co_return false;
    m_live->streamStartEpoch = plan.streamStartEpoch;
    m_live->atLiveEdge = plan.atLiveEdge;
    m_live->streamRestartedAt = appClock().nowMs();
    co_await openLiveStream(player, *url);
    if (!alive.alive())
        co_return false;
    m_screen.updateIfOpen({});
    co_return true;
}

QCoro::Task<void> VideoPlayerLiveTv::runLiveSeek(qint64 target)
{
    try {
        co_await m_screen.screenLife().guard(seekLivePosition(target));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Live time-shift seek failed"), errorText(std::current_exception()));
        // Logged and thrown again, because the two callers treat it differently: seekLiveToEpoch
        // ends the error there, while the accumulator's runSeek passes it on.
        throw;
    }
}

QCoro::Task<void> VideoPlayerLiveTv::seekLiveToEpoch(qint64 target)
{
    // Drops relative steps that are still gathering. Otherwise they could run after this seek and
    // move the position away from the target.
    liveSeekAccumulator().cancel();
    try {
        co_await m_screen.screenLife().guard(runLiveSeek(target));
    } catch (...) {
        // The old stream keeps playing.
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Live seek ended without a new stream"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> VideoPlayerLiveTv::jumpToLiveEdge()
{
    // Does nothing without a buffer. With one it is an ordinary seek to the end of the seekable
    // range.
    if (m_live && m_live->captureBuffer)
        co_await seekLiveToEpoch(seekableEndEpoch(*m_live->captureBuffer));
}

// ---- channels --------------------------------------------------------------

bool VideoPlayerLiveTv::hasPreviousChannel() const
{
    return m_screen.args().liveTv && m_live && m_live->channelIndex > 0;
}

bool VideoPlayerLiveTv::hasNextChannel() const
{
    if (!m_screen.args().liveTv || m_screen.args().liveTv->channels.isEmpty())
        return false;
    const int index = m_live ? m_live->channelIndex : m_screen.args().liveTv->channelIndex;
    // With five channels, indexes 0 to 3 have a next one and 4 does not. A negative index has none
    // either.
    return index >= 0 && index < m_screen.args().liveTv->channels.size() - 1;
}

QCoro::Task<void> VideoPlayerLiveTv::switchLiveChannel(int step)
{
    // Tunes the new channel while the old one keeps playing, and swaps sessions after the new
    // stream has opened. Until then a failure leaves the old session in m_live. The new session
    // must end up either adopted or abandoned.
    if (!m_screen.args().liveTv || m_screen.args().liveTv->channels.isEmpty())
        co_return;
    LiveTvSessionState &live = liveState();
    const int newIndex = live.channelIndex + step;
    // Steps do not wrap around. From index 4 of five channels a step of 1 gives 5, and the call
    // ends there.
    if (newIndex < 0 || newIndex >= m_screen.args().liveTv->channels.size())
        co_return;
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player)
        co_return;
    const PlaybackTransitionLeasePtr lease =
            m_screen.session()->tryAcquirePlaybackTransition(PlaybackTransition::switchingChannel);
    // No lease means that the session part refused the transition. The request is then dropped
    // without a message.
    if (!lease)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // Asked after the waits below. The token is tested first, so that nothing is read through this
    // once the screen has gone. The lease check makes sure that the transition is still the one
    // started here.
    const auto current = [this, alive, player, lease] {
        return alive.alive() && m_screen.isOpen() && m_screen.sharedPlayer() == player
                && m_screen.session()->playbackTransitionLease() == lease
                && m_screen.session()->playbackTransition() == PlaybackTransition::switchingChannel;
    };
    liveSeekAccumulator().cancel();
    const std::shared_ptr<LiveTvPlaybackSession> oldSession = live.session;
    // Kept for the case where opening the new stream fails after both flags have been reset.
    const bool keptVideoReady = m_screen.playbackServices()->videoReady().value();
    const bool keptFirstFrame = m_screen.playbackServices()->hasFirstFrame();
    const LiveTvChannel channel = m_screen.args().liveTv->channels.at(newIndex);
    appLogger(lcVideoPlayer())
            .debug(QStringLiteral("Switching to channel: %1 (%2)").arg(liveChannelDisplayName(channel), channel.key));

    std::shared_ptr<LiveTvPlaybackSession> newSession;
    bool adopted = false;
    bool opening = false;
    std::optional<QString> failure;
    try {
        newSession = co_await startLiveSession(channel);
        if (!alive.alive())
            co_return;
        if (!newSession) {
            m_screen.session()->releasePlaybackTransition(lease);
            co_return;
        }
        if (!current()) {
            abandonLiveSession(newSession);
            m_screen.session()->releasePlaybackTransition(lease);
            co_return;
        }
        const std::optional<QString> url = co_await newSession->streamUrlAt(std::nullopt, std::nullopt);
        if (!alive.alive())
            co_return;
        if (!url || !current()) {
            abandonLiveSession(newSession);
            m_screen.session()->releasePlaybackTransition(lease);
            co_return;
        }
        co_await setLiveStreamOptions(player);
        if (!alive.alive())
            co_return;
        if (!current()) {
            abandonLiveSession(newSession);
            m_screen.session()->releasePlaybackTransition(lease);
            co_return;
        }
        // The flags are reset just before the opening. Had it been done earlier, a failed tuning
        // would hide a picture that is still playing.
        m_screen.update([this] {
            m_screen.playbackServices()->videoReady().setValue(false);
            m_screen.playbackServices()->setHasFirstFrame(false);
        });
        // Tells the failure path that the two flags were reset and may need their old values back.
        opening = true;
        co_await openLiveStream(player, *url);
        if (!alive.alive())
            co_return;
        if (!current()) {
            abandonLiveSession(newSession);
            m_screen.session()->releasePlaybackTransition(lease);
            co_return;
        }
        // The order matters. Stopping raises the generation, the stopped report then goes out with
        // the new number, and it reaches the old channel because m_live still holds the old
        // session until adoptSession below.
        stopLiveTimelineUpdates();
        if (oldSession)
            co_await sendLiveTimeline(QStringLiteral("stopped"));
        if (!alive.alive())
            co_return;
        if (current()) {
            live.adoptSession(newSession);
            adopted = true;
            // The new channel starts with its full number of retries, whatever the old one had
            // used up.
            live.fallbackLevel = 0;
            live.markStreamRestartedAtLiveEdge();
            m_screen.update([this, newIndex, channel] {
                m_live->channelIndex = newIndex;
                m_live->channelName = liveChannelDisplayName(channel);
            });
            startLiveTimelineUpdates();
        } else {
            abandonLiveSession(newSession);
        }
        m_screen.session()->releasePlaybackTransition(lease);
        co_return;
    } catch (...) {
        // Text is kept for later because the message should appear only if this switch is still
        // the current one, which is checked below.
        failure = displaySafeErrorText(std::current_exception());
        appLogger(lcVideoPlayer())
                .error(QStringLiteral("Failed to switch channel"), errorText(std::current_exception()));
    }
    if (!alive.alive())
        co_return;
    if (newSession && !adopted)
        abandonLiveSession(newSession);
    if (!current()) {
        m_screen.session()->releasePlaybackTransition(lease);
        co_return;
    }
    // Restored only if the flags were reset and the old session is still in place. After an
    // adoption the old values would describe the wrong channel.
    if (opening && m_live->session == oldSession) {
        m_screen.update([this, keptVideoReady, keptFirstFrame] {
            m_screen.playbackServices()->videoReady().setValue(keptVideoReady);
            m_screen.playbackServices()->setHasFirstFrame(keptFirstFrame);
        });
    }
    m_screen.showMessage(failure.value_or(QString()), true);
    m_screen.session()->releasePlaybackTransition(lease);
}

// ---- burned-in subtitles ---------------------------------------------------

QList<MediaSubtitleTrack> VideoPlayerLiveTv::liveSubtitleTracks() const
{
    // An empty list before a session exists, so the controls then offer no live subtitles.
    return m_live && m_live->session ? m_live->session->subtitleTracks() : QList<MediaSubtitleTrack>();
}

std::optional<PlaybackSourceSubtitleChoice> VideoPlayerLiveTv::liveBurnedSubtitleChoice() const
{
    if (!m_live || !m_live->subtitleSelection)
        return std::nullopt;
    // Built from the selection this object stored, not from what the player shows, because the
    // text is part of the picture.
    return PlaybackSourceSubtitleChoice{.off = false, .streamId = m_live->subtitleSelection->id};
}

QCoro::Task<PlaybackSourceChangeOutcome> VideoPlayerLiveTv::switchLiveSubtitle(PlaybackSourceSubtitleChoice choice)
{
    // The subtitle is drawn into the video by the server, so a change means opening a new stream.
    // The outcome tells apart an unknown track (unavailable), the same choice (unchanged), a
    // changed screen, player or session (superseded), and no new stream (failed).
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player || !m_live || !m_live->session)
        co_return PlaybackSourceChangeOutcome::unavailable;
    const std::shared_ptr<LiveTvPlaybackSession> session = m_live->session;
    std::optional<MediaSubtitleTrack> wanted;
    if (!choice.off) {
        for (const MediaSubtitleTrack &track : session->subtitleTracks())
            if (choice.streamId && track.id == *choice.streamId)
                wanted = track;
        if (!wanted)
            co_return PlaybackSourceChangeOutcome::unavailable;
    }
    const std::optional<MediaSubtitleTrack> previous = m_live->subtitleSelection;
    // Off is represented by no id, so choosing off while already off compares equal and the stream
    // is not reopened.
    const auto idOf = [](const std::optional<MediaSubtitleTrack> &t) {
        return t ? std::optional<int>(t->id) : std::nullopt;
    };
    if (idOf(wanted) == idOf(previous))
        co_return PlaybackSourceChangeOutcome::unchanged;
    // Stored before the stream is requested, because seekLivePosition reads the selection from
    // m_live. The previous one is kept for the way back.
    m_live->subtitleSelection = wanted;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // At the live edge, or without a buffer, a plain live URL is enough. A viewer who is behind
    // keeps their place, since the other branch reopens at the current position.
    if (!m_live->captureBuffer || m_live->atLiveEdge) {
        const std::optional<QString> url = co_await session->streamUrlAt(std::nullopt, wanted);
        if (!alive.alive())
            co_return PlaybackSourceChangeOutcome::superseded;
        if (!m_screen.isOpen() || m_screen.sharedPlayer() != player || m_live->session != session)
            co_return PlaybackSourceChangeOutcome::superseded;
        if (url) {
            co_await setLiveStreamOptions(player);
            if (!alive.alive())
                co_return PlaybackSourceChangeOutcome::superseded;
            co_await openLiveStream(player, *url);
            if (!alive.alive())
                co_return PlaybackSourceChangeOutcome::superseded;
            m_live->markStreamRestartedAtLiveEdge();
            m_screen.updateIfOpen({});
            co_return PlaybackSourceChangeOutcome::applied;
        }
    } else {
        const bool reopened = co_await seekLivePosition(currentPositionEpoch());
        if (!alive.alive())
            co_return PlaybackSourceChangeOutcome::superseded;
        if (reopened)
            co_return PlaybackSourceChangeOutcome::applied;
    }
    // Reached when no URL was built or the reopening was refused. The old stream still plays with
    // the old subtitle, so the stored choice must say so.
    m_live->subtitleSelection = previous;
    co_return PlaybackSourceChangeOutcome::failed;
}

// ---- recovery --------------------------------------------------------------

bool VideoPlayerLiveTv::isLiveStreamInterrupted() const
{
    return m_live && m_live->recoveryFailed;
}

bool VideoPlayerLiveTv::isLiveRetryInFlight() const
{
    return m_live && m_live->recovering;
}

bool VideoPlayerLiveTv::beginLiveFailureRetry()
{
    LiveTvSessionState &live = liveState();
    // Two retries are allowed. The level goes from 0 to 1 and from 1 to 2, and the third call
    // returns false and changes nothing.
    if (live.fallbackLevel >= 2)
        return false;
    ++live.fallbackLevel;
    live.recovering = true;
    appLogger(lcVideoPlayer())
            .info(QStringLiteral("Live stream failed, retrying with fallback level %1").arg(live.fallbackLevel));
    return true;
}

void VideoPlayerLiveTv::resetLiveRetryOnPlaybackRestart()
{
    if (!m_live)
        return;
    // Once playback has started again, a later failure gets both retries anew and the stream no
    // longer counts as interrupted.
    m_live->fallbackLevel = 0;
    m_live->recoveryFailed = false;
}

QCoro::Task<void> VideoPlayerLiveTv::retryLiveStream()
{
    // A gathered seek aims at the stream that just failed. It is cancelled so that it does not
    // open a second stream next to the recovery.
    if (m_liveSeek)
        m_liveSeek->cancel();
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!m_screen.isOpen() || !player)
        co_return;
    // Ties the retry to the present playback attempt. If another attempt begins meanwhile,
    // current() turns false and the results below are not applied.
    const LifeGuard::Token generation = m_screen.session()->playbackAttempts().current();
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const auto current = [this, alive, generation, player] {
        return alive.alive() && m_screen.session()->isCurrentPlaybackGeneration(generation, player);
    };
    LiveTvSessionState &live = liveState();
    const std::shared_ptr<LiveTvSessionState> owner = m_live;
    // Without a session there is nothing to recover. The last player error is shown, or a general
    // text if that is empty, and the player closes.
    if (!live.session) {
        live.recovering = false;
        appLogger(lcVideoPlayer()).warning(QStringLiteral("Cannot retry live stream — no session"));
        const std::optional<QString> &lastError = m_screen.lastPlayerErrorMessage();
        QString text = lastError ? displaySafeErrorText(*lastError) : QString();
        if (text.isEmpty())
            text = liveText([](const i18n::Translations &t) { return t.liveTv()->liveStreamFailed(); },
                            "Live stream failed");
        m_screen.showMessage(text, true);
        co_await m_screen.exit()->handleBackButton();
        co_return;
    }
    // The level lowers what is asked of the server. Level 0 requests both direct stream and direct
    // audio, level 1 gives up the direct stream and keeps direct audio, and level 2 gives up both.
    const bool directStream = live.fallbackLevel < 1;
    const bool directStreamAudio = live.fallbackLevel < 2;
    appLogger(lcVideoPlayer())
            .info(QStringLiteral("Retrying live stream: directStream=%1 directStreamAudio=%2")
                          .arg(directStream ? QStringLiteral("true") : QStringLiteral("false"),
                               directStreamAudio ? QStringLiteral("true") : QStringLiteral("false")));
    const std::shared_ptr<LiveTvPlaybackSession> oldSession = live.session;
    // Shared between two steps: resolveUrl writes the track it built the URL with, and adopt
    // stores that track as the selection.
    auto remapped = std::make_shared<std::optional<MediaSubtitleTrack>>();

    LiveStreamRetrySteps steps;
    steps.recover = [oldSession, directStream, directStreamAudio]() {
        return oldSession->recover(directStream, directStreamAudio);
    };
    // This closure is a coroutine with captures, so it has to stay alive until its task ends. A
    // recovered session may list other tracks, therefore the old selection is first matched
    // against the new list.
    steps.resolveUrl =
            [owner, remapped](std::shared_ptr<LiveTvPlaybackSession> session) -> QCoro::Task<std::optional<QString>> {
        *remapped = LiveTvSessionState::remapSubtitleSelection(session->subtitleTracks(), owner->subtitleSelection);
        if (*remapped) {
            const std::optional<QString> url = co_await session->streamUrlAt(std::nullopt, *remapped);
            if (url)
                co_return url;
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral(
                            "Live recovery could not re-apply the subtitle burn; retrying without subtitles"));
            // Cleared so that adopt records no subtitle, in line with the plain URL requested
            // next.
            remapped->reset();
        }
        co_return co_await session->streamUrlAt(std::nullopt, std::nullopt);
    };
    steps.preparePlayer = [this, player]() { return setLiveStreamOptions(player); };
    steps.open = [this, player](QString url) { return openLiveStream(player, std::move(url)); };
    // The URL was built without an offset, so the recovered stream starts live, and an earlier
    // time-shift position is not kept.
    steps.adopt = [owner, remapped](const std::shared_ptr<LiveTvPlaybackSession> &session) {
        owner->adoptSession(session);
        owner->subtitleSelection = *remapped;
        owner->markStreamRestartedAtLiveEdge();
    };
    steps.release = [this](const std::shared_ptr<LiveTvPlaybackSession> &session) { abandonLiveSession(session); };
    steps.isCurrent = current;
    steps.reportError = [this, owner](std::exception_ptr error) {
        appLogger(lcVideoPlayer()).error(QStringLiteral("Failed to recover live stream"), errorText(error));
        // Makes isLiveStreamInterrupted return true, which lasts until a retry succeeds or
        // playback restarts.
        owner->recoveryFailed = true;
        m_screen.showMessage(liveText([](const i18n::Translations &t) { return t.messages()->liveStreamInterrupted(); },
                                      "The live stream was interrupted. Press play to retry."),
                             true);
    };
    steps.finish = [owner, current] {
        // A retry that has been overtaken leaves the flag alone, because it may by now belong to a
        // newer one.
        if (current())
            owner->recovering = false;
    };
    const LiveStreamRetryResult result = co_await runLiveStreamRetry(std::move(steps));
    if (!alive.alive())
        co_return;
    // A success still counts only for the current attempt. Otherwise the flags and sessions may
    // already belong to something else.
    if (result == LiveStreamRetryResult::succeeded && current()) {
        owner->recoveryFailed = false;
        // A re-tune opened a new server session: the old one would hold its
        // tuner and transcode until the server times it out.
        if (owner->session != oldSession)
            abandonLiveSession(oldSession);
        m_screen.updateIfOpen({});
    }
}

// ---- background flags ------------------------------------------------------

bool VideoPlayerLiveTv::liveExitOnResume() const
{
    return m_live && m_live->exitOnResume;
}

void VideoPlayerLiveTv::setLiveExitOnResume(bool exit)
{
    // Goes through liveState(), so the flag can be stored even if no live state existed before.
    liveState().exitOnResume = exit;
}

bool VideoPlayerLiveTv::takeLiveTimelineSuspended()
{
    if (!m_live)
        return false;
    // Reads and clears in one step, so a second resume does not start the timeline again.
    return std::exchange(m_live->timelineSuspended, false);
}

void VideoPlayerLiveTv::setLiveTimelineSuspended(bool suspended)
{
    liveState().timelineSuspended = suspended;
}

bool VideoPlayerLiveTv::liveStopsInBackground() const
{
    // Without a session there is no policy to follow, and the answer is false. handleAppHidden
    // then takes the ordinary pause path.
    return m_live && m_live->session && m_live->session->backgroundPolicy() == LiveTvBackgroundPolicy::stopAndExit;
}

// ---- the controls' live inputs ---------------------------------------------

void VideoPlayerLiveTv::fillLiveControlsInputs(VazeDerazOruveredInputs &in)
{
    // Copies the live state as it is now, so the controls see a change at the next push. The
    // position is the pending seek target when there is one.
    LiveTvSessionState &live = liveState();
    in.liveChannelName = live.channelName;
    in.liveCaptureBuffer = live.captureBuffer;
    in.isAtLiveEdge = live.atLiveEdge;
    in.liveStartEpoch = live.streamStartEpoch;
    in.livePositionEpoch = currentPositionEpoch();
    // Seeking needs a buffer to move in, so without one the controls get no seek callbacks.
    // Jumping to live is added only while playback is behind the live edge.
    if (live.captureBuffer) {
        in.onSeekLiveToEpoch = [this](qint64 epoch) {
            runDetached(seekLiveToEpoch(epoch), QStringLiteral("Live time-shift seek failed"));
        };
        // Relative steps go to the accumulator, whereas the absolute seek above runs directly and
        // cancels what has gathered there.
        in.onLiveSeekBy = [this](int seconds) { liveSeekAccumulator().seekBy(seconds); };
        if (!live.atLiveEdge)
            in.onJumpToLiveEdge = [this] {
                runDetached(jumpToLiveEdge(), QStringLiteral("Live time-shift seek failed"));
            };
    }
}

} // namespace zorvan
