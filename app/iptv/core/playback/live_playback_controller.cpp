/*
 * Takes one live channel from request to picture. play, retry and hostStarted lead to load,
 * resolve fetches the address, open hands it to the backend, and the backend's events return
 * through onEvent as started, failed or refused. Each attempt is a generation: endGeneration makes
 * the older tokens dead, so late answers and timers of a previous attempt drop out. The state
 * changes only in update, which also starts or stops the format reads and lifts a pause that is no
 * longer on screen. Signals can run listeners that call back in, so code after a signal checks its
 * token again.
 */
#include "app/iptv/core/playback/live_playback_controller.h"

#include "app/i18n/locale_settings.h"
#include "app/iptv/core/playback/stream_format.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/utils/async/task_helpers.h"

#include <QMetaEnum>
#include <QMetaObject>

#include <array>

namespace zorvan {

namespace {

// Indexed by the failure count less one: the first failure waits 2 seconds. kMaxReconnects must
// not exceed the number of entries, or streamFailed reads past the end.
constexpr std::array<qint64, 3> kLiveReconnectDelaysMs{2'000, 4'000, 8'000};

// The start time of a stream and the times given to the timeshift all come from this one clock, so
// they can be subtracted from each other.
qint64 liveNowMs()
{
    return appClock().nowMs();
}

// While one of these holds, a second play of the same channel only brings it to the front; from
// idle or failed it loads anew.
bool isLiveActive(LiveStatus status)
{
    return status == LiveStatus::loading || status == LiveStatus::playing || status == LiveStatus::reconnecting;
}

// A backend call whose outcome nobody waits for; its failure changes nothing.
void fireLiveRequest(QCoro::Task<void> task)
{
    runDetached(std::move(task), QStringLiteral("A live player request failed"), LogLevel::debug);
}

} // namespace

QString toString(LiveStatus status)
{
    const QMetaEnum meta = QMetaEnum::fromType<LiveStatus>();
    return QStringLiteral("LiveStatus.") + QLatin1String(meta.valueToKey(int(status)));
}

LivePlaybackState LivePlaybackState::copy(const Change &change) const
{
    LivePlaybackState next = *this;
    // An absent field means "keep", so a copy can replace the channel but not remove it; stop()
    // publishes a fresh state for that.
    if (change.channel)
        next.channel = change.channel;
    if (change.status)
        next.status = *change.status;
    if (change.attempt)
        next.attempt = *change.attempt;
    // The error text and the refused mark go together: a state without an error must not still
    // read as refused.
    if (change.clearError) {
        next.error.reset();
        next.refused = false;
    }
    if (change.fullscreen)
        next.fullscreen = *change.fullscreen;
    return next;
}

QString LivePlaybackState::toString() const
{
    QString text = QStringLiteral("LivePlaybackState(") + (channel ? channel->toString() : QStringLiteral("none"))
            + QStringLiteral(", ") + QLatin1String(QMetaEnum::fromType<LiveStatus>().valueToKey(int(status)))
            + QStringLiteral(", attempt ") + QString::number(attempt) + QStringLiteral(", fullscreen: ")
            + (fullscreen ? QStringLiteral("true") : QStringLiteral("false"));
    if (error)
        text += QStringLiteral(", error: ") + *error;
    if (refused)
        text += QStringLiteral(", refused");
    return text + QLatin1Char(')');
}

size_t qHash(const LivePlaybackState &state, size_t seed)
{
    return qHashMulti(seed, state.channel ? qHash(*state.channel) : size_t(0), int(state.status), state.attempt,
                      state.error.value_or(QString()), state.error.has_value(), state.refused, state.fullscreen);
}

QString LivePlaybackController::streamFailureText(const i18n::Translations &texts)
{
    return texts.iptv()->streamFailure();
}

QString LivePlaybackController::streamRefusedText(const i18n::Translations &texts)
{
    return texts.iptv()->streamRefused();
}

// The provider may be unset or may return null; both end at the fallback, which is made on first
// need. The fallback stays a member because the returned reference points into it.
const i18n::Translations &LivePlaybackController::texts() const
{
    if (m_texts) {
        if (const i18n::Translations *current = m_texts())
            return *current;
    }
    if (!m_baseTexts)
        m_baseTexts = std::make_unique<i18n::LocaleSettings>();
    return m_baseTexts->currentTranslations();
}

LivePlaybackController::LivePlaybackController(ResolveUrl resolveUrl, OnRecent onRecent, QObject *parent)
    : QObject(parent), m_resolveUrl(std::move(resolveUrl)), m_onRecent(std::move(onRecent))
{}

// Ends the guards first, so a callback or coroutine still holding a token finds it dead rather
// than working on a destroyed controller.
LivePlaybackController::~LivePlaybackController()
{
    m_life.end();
    m_generations.end();
    m_reads.end();
}

void LivePlaybackController::notify(void (LivePlaybackController::*signal)())
{
    // m_silent is set at the start of dispose, before m_disposed, so the changes made during the
    // teardown itself raise no signal either.
    if (!m_silent && !m_disposed)
        (this->*signal)();
}

// ---- generations and publishing

void LivePlaybackController::endGeneration()
{
    // Clears what belongs to one attempt. m_tuned, m_failures and m_state survive, because a
    // reconnect builds on them. The backend's stream is not stopped here: m_streamOpen stays as it
    // is, and callers that want the player to stop call stopStream as well.
    m_loadTimer.stop();
    m_openTimer.stop();
    m_recentTimer.stop();
    m_generations.supersede();
    m_open.reset();
    m_pendingStream.reset();
    m_startedAtMs.reset();
    resetTimeshift();
    setBadges({});
}

void LivePlaybackController::update(const LivePlaybackState &state)
{
    // Publishing an equal state does nothing, so callers need not check for a change first.
    if (state == m_state)
        return;
    // Stored before the steps below, since followFormat and the listeners read m_state and must
    // see the new one.
    m_state = state;
    const TimeshiftSnapshot before = m_timeshift.snapshot();
    if (m_timeshift.paused() && !(m_state.fullscreen && m_state.status == LiveStatus::playing)) {
        // Nothing shows a paused picture any more: the player goes on.
        if (m_timeshift.setPaused(false, liveNowMs()) && m_backend && m_streamOpen) {
            // Makes a player reading that is still under way stale: it may describe the paused
            // player, and readingAnswered then drops it.
            m_commands.supersede();
            fireLiveRequest(m_backend->setPaused(false));
        }
    }
    followFormat();
    notify(&LivePlaybackController::stateChanged);
    emitTimeshiftIfChanged(before);
}

// ---- playing

void LivePlaybackController::play(const Channel &channel)
{
    if (m_disposed)
        return;
    const ChannelKey key{channel.playlistId, channel.id};
    // The same channel is already loading, playing or reconnecting: take over its newer data and
    // go fullscreen, but leave the running attempt and its failure count alone.
    if (m_tuned && ChannelKey{m_tuned->playlistId, m_tuned->id} == key && isLiveActive(m_state.status)) {
        m_tuned = channel;
        update(m_state.copy({.channel = channel, .fullscreen = true}));
        return;
    }
    m_tuned = channel;
    m_failures = 0;
    // Reset here and not in load, so a channel is recorded at most once for each play, however
    // often it reconnects or is retried.
    m_recordedRecent = false;
    load(LiveStatus::loading, 0, 0, true);
}

void LivePlaybackController::load(LiveStatus status, int attempt, qint64 delayMs, std::optional<bool> fullscreen)
{
    if (!m_tuned)
        return;
    endGeneration();
    // Nothing loads while the host is stopped. The channel is shown as idle and the wish is
    // remembered, so hostStarted begins the load.
    if (m_hostStopped) {
        m_resumeOnHostStart = true;
        update(m_state.copy({.channel = m_tuned,
                             .status = LiveStatus::idle,
                             .attempt = 0,
                             .clearError = true,
                             .fullscreen = fullscreen}));
        return;
    }
    // Taken after endGeneration, which would have ended it, and before update, whose listeners may
    // start another attempt.
    const LifeGuard::Token generation = m_generations.current();
    update(m_state.copy(
            {.channel = m_tuned, .status = status, .attempt = attempt, .clearError = true, .fullscreen = fullscreen}));
    if (!generation.alive())
        return; // a listener played or stopped meanwhile
    const ChannelKey key{m_tuned->playlistId, m_tuned->id};
    auto start = [this, generation, key] {
        if (generation.alive())
            fireLiveRequest(resolve(generation, key));
    };
    // Even without a delay the start goes through the event loop. If play is called for A and then
    // B in the same turn, A's start finds its token dead and only B is resolved.
    if (delayMs == 0)
        QMetaObject::invokeMethod(this, start, Qt::QueuedConnection);
    else
        m_loadTimer.start(delayMs, start);
}

// Gets the channel's address and opens it. A failure here goes straight to failed without a
// reconnect series; only failures of an opened stream are retried.
QCoro::Task<void> LivePlaybackController::resolve(LifeGuard::Token generation, ChannelKey key)
{
    ChannelStream stream;
    std::optional<QString> failure;
    try {
        stream = co_await generation.guard(m_resolveUrl(key));
    } catch (const IptvFailure &error) {
        failure = error.text(*texts().iptv());
    } catch (...) {
        failure = streamFailureText(texts());
    }
    // Checked before the failure is looked at, so the error of an abandoned channel cannot
    // overwrite the state of the current one.
    if (!generation.alive())
        co_return; // the address of a channel no longer wanted
    if (failure) {
        fail(*failure);
        co_return;
    }
    // Without a backend the stream waits until attach opens it; endGeneration discards it if the
    // channel changes before that.
    if (m_backend)
        open(m_backend, stream);
    else
        m_pendingStream = stream;
}

void LivePlaybackController::open(LiveBackend *backend, const ChannelStream &stream)
{
    const LifeGuard::Token generation = m_generations.current();
    // m_open belongs to this attempt and is reset by the first failure. m_streamOpen tells whether
    // the backend has something to stop and lasts beyond the generation, until stopStream.
    m_open = generation;
    m_streamOpen = true;
    // Armed first: a load that fails at once ends the generation and its timer.
    m_openTimer.stop();
    // No first frame within kOpenTimeoutMs counts as a failed stream, which covers a player that
    // reports nothing at all.
    m_openTimer.start(kOpenTimeoutMs, [this, generation] {
        if (generation.alive() && m_open)
            streamFailed();
    });
    fireLiveRequest(loadStream(backend, stream, generation));
}

QCoro::Task<void> LivePlaybackController::loadStream(LiveBackend *backend, ChannelStream stream,
                                                     LifeGuard::Token generation)
{
    // The failure is not passed on: its text may hold the address.
    bool failed = false;
    try {
        co_await generation.guard(backend->load(std::move(stream)));
    } catch (...) {
        failed = true;
    }
    // The backend may have reported the same failure as an event already; m_open is then reset and
    // the failure is not counted twice.
    if (failed && generation.alive() && m_open)
        streamFailed();
}

void LivePlaybackController::onEvent(LiveBackend *backend, LiveBackendEvent event)
{
    // An event of a backend that is no longer the attached one must not touch the present channel.
    if (m_disposed || backend != m_backend)
        return;
    switch (event) {
    case LiveBackendEvent::streamEnded:
    case LiveBackendEvent::streamError:
        streamFailed();
        break;
    case LiveBackendEvent::streamRefused:
        streamRefused();
        break;
    case LiveBackendEvent::firstFrame:
        playbackStarted();
        break;
    }
}

void LivePlaybackController::playbackStarted()
{
    if (!openIsCurrent())
        return;
    m_openTimer.stop();
    if (m_state.status == LiveStatus::playing)
        return; // a restart after a seek
    const LifeGuard::Token generation = m_generations.current();
    // Only the shown attempt number goes back to 0 here; m_failures stays until streamFailed sees
    // that the stream ran long enough. A stream that keeps breaking just after its first frame
    // therefore still uses up its reconnects.
    m_startedAtMs = liveNowMs();
    update(m_state.copy({.status = LiveStatus::playing, .attempt = 0, .clearError = true}));
    if (generation.alive())
        startRecentTimer();
}

void LivePlaybackController::startRecentTimer()
{
    if (m_recordedRecent || !m_tuned)
        return;
    const LifeGuard::Token generation = m_generations.current();
    const ChannelKey key{m_tuned->playlistId, m_tuned->id};
    // The wait runs from the first frame. A failure or stop before kRecentAfterMs ends the timer,
    // and after a reconnect the full wait starts again.
    m_recentTimer.start(kRecentAfterMs, [this, generation, key] {
        if (!generation.alive())
            return;
        m_recordedRecent = true;
        fireLiveRequest(m_onRecent(key));
    });
}

void LivePlaybackController::streamFailed()
{
    if (!openIsCurrent())
        return;
    m_open.reset(); // a second signal of the same open is not counted
    // Has to come before load, which clears m_startedAtMs through endGeneration. A stream that
    // played for at least kFreshSeriesAfterMs begins a new series, so this failure counts as the
    // first.
    if (m_startedAtMs && liveNowMs() - *m_startedAtMs >= kFreshSeriesAfterMs)
        m_failures = 0;
    stopStream();
    ++m_failures;
    if (m_failures > kMaxReconnects)
        fail(streamFailureText(texts()));
    else
        load(LiveStatus::reconnecting, m_failures, kLiveReconnectDelaysMs[std::size_t(m_failures - 1)]);
}

// Asking again with the same address and headers gets the same answer: the
// channel fails at once, and the user may retry.
void LivePlaybackController::streamRefused()
{
    if (!openIsCurrent())
        return;
    m_open.reset();
    fail(streamRefusedText(texts()), true);
}

void LivePlaybackController::fail(const QString &text, bool refused)
{
    // The generation ends before the player is stopped, so an event caused by the stop finds no
    // open attempt and starts no reconnect. m_tuned stays set, because retry loads it.
    endGeneration();
    stopStream();
    LivePlaybackState failed;
    failed.channel = m_tuned;
    failed.status = LiveStatus::failed;
    failed.error = text;
    failed.refused = refused;
    failed.fullscreen = m_state.fullscreen;
    update(failed);
}

void LivePlaybackController::stopStream()
{
    if (!m_streamOpen)
        return;
    // Cleared before the request, so a second call sends nothing, and cleared without a backend
    // too.
    m_streamOpen = false;
    if (m_backend)
        fireLiveRequest(m_backend->stop());
}

void LivePlaybackController::retry()
{
    if (m_disposed || m_state.status != LiveStatus::failed || !m_tuned)
        return;
    m_failures = 0;
    // Leaves the fullscreen argument out, which keeps the screen as it is; play passes true.
    load(LiveStatus::loading, 0, 0);
}

void LivePlaybackController::stop()
{
    if (m_disposed)
        return;
    endGeneration();
    m_resumeOnHostStart = false;
    stopStream();
    // Forgetting the channel, together with the flag above, keeps a later hostStarted or retry
    // from bringing it back.
    m_tuned.reset();
    update(LivePlaybackState{});
}

// ---- host and backend

void LivePlaybackController::hostStopped()
{
    if (m_disposed || m_hostStopped)
        return;
    m_hostStopped = true;
    // An active channel turns idle but stays tuned, so that hostStarted can load it again. A
    // failed one keeps its state and error text and is not resumed.
    if (isLiveActive(m_state.status)) {
        endGeneration();
        m_resumeOnHostStart = true;
        stopStream();
        update(m_state.copy({.status = LiveStatus::idle, .attempt = 0, .clearError = true}));
    } else {
        stopStream();
    }
}

void LivePlaybackController::hostStarted()
{
    if (m_disposed || !m_hostStopped)
        return;
    m_hostStopped = false;
    if (m_resumeOnHostStart && m_tuned) {
        m_resumeOnHostStart = false;
        // The return of the host starts a new series: failures from before the stop do not shorten
        // it.
        m_failures = 0;
        load(LiveStatus::loading, 0, 0);
    }
}

void LivePlaybackController::attach(LiveBackend *backend)
{
    if (m_disposed || !backend)
        return;
    // Only one backend is attached at a time; detaching the old one also stops the channel playing
    // on it.
    if (m_backend && m_backend != backend)
        detach(m_backend);
    // Attaching the same backend again must not connect a second time, or each event would be
    // handled twice.
    if (m_backend != backend) {
        m_backend = backend;
        m_events = connect(backend, &LiveBackend::event, this,
                           [this, backend](LiveBackendEvent event) { onEvent(backend, event); });
        // A new backend does not know the caption choice made before it was attached.
        fireLiveRequest(backend->showCaptions(m_captions));
    }
    if (m_pendingStream) {
        // Copied out and cleared before opening, so the waiting stream is opened only once.
        const ChannelStream stream = *m_pendingStream;
        m_pendingStream.reset();
        open(backend, stream);
    }
}

bool LivePlaybackController::detach(LiveBackend *backend)
{
    // Refuses a backend other than the attached one, so a late detach of an old one cannot stop
    // its successor. With none attached it goes on and returns true.
    if (m_disposed || (m_backend && m_backend != backend))
        return false;
    // Disconnected first so the stop raises no more events here; m_backend is cleared only after
    // stop(), which still needs it to reach the player.
    disconnect(m_events);
    stop();
    m_backend = nullptr;
    // Without this, a play after the next attach would keep waiting for a hostStarted.
    m_hostStopped = false;
    return true;
}

void LivePlaybackController::dispose()
{
    if (m_disposed)
        return;
    m_silent = true;
    if (m_backend)
        detach(m_backend);
    else
        stop();
    stopReads();
    // Set only after the teardown above, because detach and stop return at once when it is true.
    m_disposed = true;
    m_generations.end();
    m_reads.end();
    m_life.end();
}

// ---- captions

void LivePlaybackController::setCaptions(bool on, bool save)
{
    if (m_disposed)
        return;
    const bool old = m_captions;
    m_captions = on;
    // Sent even when the value is unchanged; only the signal below depends on a real change.
    if (m_backend)
        fireLiveRequest(m_backend->showCaptions(on));
    if (save && m_onCaptionsChanged)
        m_onCaptionsChanged(on);
    if (old != on)
        notify(&LivePlaybackController::captionsChanged);
}

// ---- format and cache reads

void LivePlaybackController::resetTimeshift()
{
    const TimeshiftSnapshot before = m_timeshift.snapshot();
    // A fresh Timeshift drops the pause and the position of the old stream. The published badges
    // are left to the caller: endGeneration empties them next.
    m_timeshift = Timeshift();
    m_captionsSeen = false;
    m_formatBadges.clear();
    emitTimeshiftIfChanged(before);
}

void LivePlaybackController::stopReads()
{
    m_formatTimer.stop();
    m_reads.supersede();
    m_followingFormat = false;
}

void LivePlaybackController::followFormat()
{
    const bool following = m_state.fullscreen && m_state.status == LiveStatus::playing;
    // update calls this for each changed state; without this test, every change during playback
    // would restart the wait for the first read.
    if (following == m_followingFormat)
        return;
    stopReads();
    if (!following)
        return;
    // Must follow stopReads, which clears the flag and ends the older tokens.
    m_followingFormat = true;
    const LifeGuard::Token reads = m_reads.current();
    m_formatTimer.start(kFirstReadMs, [this, reads] { fireLiveRequest(readFormat(reads)); });
}

// One pass of a loop that keeps itself going: it asks for the format, then for the cache reading,
// and sets the timer for the next pass. stopReads ends the loop by superseding the token. A pass
// that cannot read still schedules the next.
QCoro::Task<void> LivePlaybackController::readFormat(LifeGuard::Token reads)
{
    if (!reads.alive())
        co_return;
    if (m_state.fullscreen && m_state.status == LiveStatus::playing && m_streamOpen && m_backend) {
        // Separate from the reads token: the reading may go on while the stream under it has been
        // replaced, and the old stream's format must not label the new one.
        const LifeGuard::Token generation = m_generations.current();
        std::optional<StreamFormat> format;
        try {
            format = co_await reads.guard(m_backend->streamFormat());
        } catch (...) {
            format.reset();
        }
        // A failed or empty answer keeps the badges of the last good one.
        if (generation.alive() && format) {
            m_formatBadges = StreamBadges::of(*format);
            refreshBadges();
        }
        // The backend may have been detached during the wait above.
        if (!m_backend)
            co_return;
        // Taken before the question is sent. If a seek or pause goes out before the answer
        // arrives, the answer may show the position from before it and is dropped.
        const LifeGuard::Token commands = m_commands.current();
        std::optional<PlayerReading> reading;
        try {
            reading = co_await reads.guard(m_backend->playerReading());
        } catch (...) {
            reading.reset();
        }
        readingAnswered(reading, generation, commands);
    }
    if (!reads.alive())
        co_return;
    m_formatTimer.start(kReadIntervalMs, [this, reads] { fireLiveRequest(readFormat(reads)); });
}

void LivePlaybackController::readingAnswered(const std::optional<PlayerReading> &reading,
                                             const LifeGuard::Token &generation, const LifeGuard::Token &commands)
{
    if (!reading || !generation.alive() || !commands.alive() || m_state.status != LiveStatus::playing)
        return;
    const TimeshiftSnapshot before = m_timeshift.snapshot();
    // An unreadable cache leaves the timeshift as it was, but the captions mark is still taken
    // over.
    if (reading->buffer)
        m_timeshift.read(*reading->buffer, liveNowMs());
    if (reading->captionsSeen != m_captionsSeen) {
        m_captionsSeen = reading->captionsSeen;
        refreshBadges();
    }
    emitTimeshiftIfChanged(before);
}

void LivePlaybackController::refreshBadges()
{
    // Works on a copy, so "CC" is not added to m_formatBadges again at each refresh.
    QStringList badges = m_formatBadges;
    if (m_captionsSeen)
        badges << QStringLiteral("CC");
    setBadges(badges);
}

void LivePlaybackController::setBadges(const QStringList &badges)
{
    if (badges == m_badges)
        return;
    m_badges = badges;
    notify(&LivePlaybackController::badgesChanged);
}

// ---- timeshift requests

bool LivePlaybackController::timeshiftable() const
{
    return !m_disposed && m_state.fullscreen && m_state.status == LiveStatus::playing && m_streamOpen && openIsCurrent()
            && m_backend;
}

// Sends what the timeshift decided and reports whether there was a command. The caller takes the
// snapshot before changing m_timeshift, so a change is announced even when no command results.
bool LivePlaybackController::send(const std::optional<TimeshiftCommand> &command, const TimeshiftSnapshot &before)
{
    if (!timeshiftable())
        return false;
    if (command) {
        m_commands.supersede();
        if (const auto *seekBy = std::get_if<SeekBy>(&*command))
            fireLiveRequest(m_backend->seekBy(seekBy->seconds));
        else if (const auto *seekTo = std::get_if<SeekTo>(&*command))
            fireLiveRequest(m_backend->seekTo(seekTo->seconds));
        else if (const auto *setPaused = std::get_if<SetPaused>(&*command))
            fireLiveRequest(m_backend->setPaused(setPaused->paused));
    }
    emitTimeshiftIfChanged(before);
    return command.has_value();
}

void LivePlaybackController::setPaused(bool paused)
{
    if (!timeshiftable())
        return;
    const TimeshiftSnapshot before = m_timeshift.snapshot();
    // The timeshift decides whether the player has to be told; without a command, send only
    // announces a possible change.
    const std::optional<SetPaused> command = m_timeshift.setPaused(paused, liveNowMs());
    send(command ? std::optional<TimeshiftCommand>(*command) : std::nullopt, before);
}

void LivePlaybackController::togglePause()
{
    setPaused(!m_timeshift.paused());
}

void LivePlaybackController::goLive()
{
    if (!timeshiftable())
        return;
    const qint64 now = liveNowMs();
    TimeshiftSnapshot before = m_timeshift.snapshot();
    const std::optional<SetPaused> resume = m_timeshift.setPaused(false, now);
    send(resume ? std::optional<TimeshiftCommand>(*resume) : std::nullopt, before);
    // A new snapshot for the second step, so the change already announced by the first is not
    // announced again. The second send also checks once more, as a listener may have stopped
    // playback in between.
    before = m_timeshift.snapshot();
    const std::optional<SeekTo> toLive = m_timeshift.goLive(now);
    send(toLive ? std::optional<TimeshiftCommand>(*toLive) : std::nullopt, before);
}

bool LivePlaybackController::skip(double seconds)
{
    if (!timeshiftable())
        return false;
    const TimeshiftSnapshot before = m_timeshift.snapshot();
    return send(m_timeshift.skip(liveNowMs(), seconds), before);
}

bool LivePlaybackController::scrubTo(double seconds)
{
    if (!timeshiftable())
        return false;
    const TimeshiftSnapshot before = m_timeshift.snapshot();
    const std::optional<SeekTo> command = m_timeshift.scrubTo(liveNowMs(), seconds);
    return send(command ? std::optional<TimeshiftCommand>(*command) : std::nullopt, before);
}

void LivePlaybackController::emitTimeshiftIfChanged(const TimeshiftSnapshot &before)
{
    if (!(m_timeshift.snapshot() == before))
        notify(&LivePlaybackController::timeshiftChanged);
}

} // namespace zorvan
