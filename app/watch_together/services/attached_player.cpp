/*
 * Drives one player for a watch-together session and separates the changes it asked for from those
 * that came from elsewhere. play, setRate and normally pause record an expectation before the
 * command runs; a matching player event uses it up silently, and an unmatched one is passed on as
 * an intent. Commands go through guarded, which answers true on success and false when the player
 * is gone, and handleLost then reports the loss to the owner at most once. After dispose, events
 * are dropped and commands answer false.
 */
#include "app/watch_together/services/attached_player.h"

#include "app/mpv/player_errors.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_log.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// How far a reported rate may be from the requested one and still count as its echo: 1.25 and
// 1.2504 match, 1.25 and 1.26 do not.
constexpr double rateMatchTolerance = 0.001;

std::exception_ptr unavailableError()
{
    return std::make_exception_ptr(StateError(QStringLiteral("Player became unavailable")));
}

} // namespace

AttachedPlayer::AttachedPlayer(std::function<void()> onLost, Player &player, SeekDelegate seekDelegate, Clock &clock)
    : m_onLost(std::move(onLost)), m_player(player), m_seekDelegate(std::move(seekDelegate)), m_clock(clock)
{
    // The last known values are taken before listening, so an event that only repeats the present
    // state is not mistaken for a change.
    const PlayerState &state = m_player.state();
    m_lastPlaying = state.playing;
    m_lastBuffering = state.buffering;
    m_lastRate = state.rate;
    PlayerStreams &streams = m_player.streams();
    m_playingSubscription = streams.playing.listen([this](bool playing) { onPlayingChanged(playing); });
    m_bufferingSubscription = streams.buffering.listen([this](bool buffering) { onBufferingChanged(buffering); });
    m_rateSubscription = streams.rate.listen([this](double rate) { onRateChanged(rate); });
    m_restartSubscription = streams.playbackRestart.listen([this](const PlayerSignal &) { onPlaybackRestart(); });
}

AttachedPlayer::~AttachedPlayer()
{
    m_life.end();
}

// Reading the player ---------------------------------------------------------

bool AttachedPlayer::playing() const
{
    return m_player.state().playing;
}

bool AttachedPlayer::completed() const
{
    return m_player.state().completed;
}

bool AttachedPlayer::buffering() const
{
    return m_player.state().buffering;
}

bool AttachedPlayer::seekable() const
{
    return m_player.state().seekable;
}

qint64 AttachedPlayer::durationMs() const
{
    return m_player.state().duration.count();
}

double AttachedPlayer::rate() const
{
    return m_player.state().rate;
}

qint64 AttachedPlayer::positionMs() const
{
    return m_player.currentPosition().count();
}

bool AttachedPlayer::passthroughActive() const
{
    return m_player.audioPassthroughActive();
}

bool AttachedPlayer::usable() const
{
    return !m_disposed && !m_player.isDisposed();
}

std::optional<qint64> AttachedPlayer::bufferAheadMs() const
{
    const qint64 bufferEnd = m_player.state().buffer.count();
    // An end of 0 is taken as not known, which differs from nothing being buffered ahead. With an
    // end of 30000 and a position of 12000 the result is 18000; with a position of 31000 it is
    // held at 0.
    if (bufferEnd == 0)
        return std::nullopt;
    return std::max<qint64>(0, bufferEnd - positionMs());
}

// The player's events --------------------------------------------------------

void AttachedPlayer::onPlayingChanged(bool playing)
{
    // Repeated values stop here, before matching, so they cannot use up an expectation meant for a
    // real change.
    if (m_disposed || playing == m_lastPlaying)
        return;
    m_lastPlaying = playing;
    // Expired entries go first; otherwise a command that never caused an event could swallow a
    // much later change made by the user.
    pruneExpired();
    const auto match = std::find_if(m_expectations.begin(), m_expectations.end(), [playing](const Expectation &e) {
        return e.kind == ExpectationKind::playing && e.playing == playing;
    });
    if (match != m_expectations.end()) {
        // One event uses up one expectation, the oldest that matches. After play and then pause,
        // the event for true removes the first entry and the event for false the second, and
        // neither is passed on.
        m_expectations.erase(match);
        return;
    }
    playingIntents.notify(playing);
}

void AttachedPlayer::onRateChanged(double rate)
{
    // The comparison with the last rate is exact; the tolerance applies only to expectations,
    // since a requested rate may come back slightly rounded.
    if (m_disposed || rate == m_lastRate)
        return;
    m_lastRate = rate;
    pruneExpired();
    const auto match = std::find_if(m_expectations.begin(), m_expectations.end(), [rate](const Expectation &e) {
        return e.kind == ExpectationKind::rate && std::abs(e.rate - rate) < rateMatchTolerance;
    });
    if (match != m_expectations.end()) {
        m_expectations.erase(match);
        return;
    }
    rateIntents.notify(rate);
}

void AttachedPlayer::onBufferingChanged(bool buffering)
{
    // No command here expects a buffering event, so each real change is passed on.
    if (m_disposed || buffering == m_lastBuffering)
        return;
    m_lastBuffering = buffering;
    bufferingChanges.notify(buffering);
}

void AttachedPlayer::onPlaybackRestart()
{
    if (!m_disposed)
        loadedSignals.notify(PlayerSignal{});
}

// Expectations ---------------------------------------------------------------

void AttachedPlayer::pruneExpired()
{
    const qint64 now = nowMs();
    // An entry still counts in the millisecond it expires: one set to 5000 matches at 5000 and is
    // removed at 5001.
    std::erase_if(m_expectations, [now](const Expectation &e) { return e.expiresAtMs < now; });
}

quint64 AttachedPlayer::expect(Expectation expectation)
{
    // The id lets a failed command take back its own entry and leave others of the same kind and
    // value alone.
    expectation.id = m_nextExpectationId++;
    expectation.expiresAtMs = nowMs() + expectationMs;
    m_expectations.push_back(expectation);
    return expectation.id;
}

void AttachedPlayer::forget(std::optional<quint64> expectationId)
{
    if (!expectationId)
        return;
    // Finds nothing if an event has already used the entry up, which does no harm.
    std::erase_if(m_expectations, [id = *expectationId](const Expectation &e) { return e.id == id; });
}

// Commands -------------------------------------------------------------------

QCoro::Task<bool> AttachedPlayer::play()
{
    // Recorded before the command starts, because the player's event can arrive while the command
    // is still running.
    const quint64 id = expect({.kind = ExpectationKind::playing, .playing = true});
    Operation operation = [this] { return m_player.play(); };
    co_return co_await guarded(QStringLiteral("play"), std::move(operation), id);
}

QCoro::Task<bool> AttachedPlayer::pause()
{
    pruneExpired();
    // An earlier pause is still waiting for its event. Two pauses in a row may bring only one
    // change to false, so a second expectation could be left over and hide a pause made by the
    // user.
    const bool pending = std::any_of(m_expectations.begin(), m_expectations.end(), [](const Expectation &e) {
        return e.kind == ExpectationKind::playing && !e.playing;
    });
    if (pending)
        co_return co_await pauseWithoutAck();
    const quint64 id = expect({.kind = ExpectationKind::playing, .playing = false});
    Operation operation = [this] { return m_player.pause(); };
    co_return co_await guarded(QStringLiteral("pause"), std::move(operation), id);
}

QCoro::Task<bool> AttachedPlayer::pauseWithoutAck()
{
    // With no expectation of its own, the event this causes is passed on as an intent unless an
    // earlier entry matches it.
    Operation operation = [this] { return m_player.pause(); };
    co_return co_await guarded(QStringLiteral("pause"), std::move(operation), std::nullopt);
}

QCoro::Task<bool> AttachedPlayer::seek(qint64 positionMs)
{
    // No expectation is recorded, as no position event is listened to here.
    Operation operation = [this, positionMs] { return seekThroughDelegate(positionMs); };
    co_return co_await guarded(QStringLiteral("seek"), std::move(operation), std::nullopt);
}

QCoro::Task<bool> AttachedPlayer::setRate(double rate)
{
    const quint64 id = expect({.kind = ExpectationKind::rate, .rate = rate});
    Operation operation = [this, rate] { return m_player.setRate(rate); };
    co_return co_await guarded(QStringLiteral("setRate"), std::move(operation), id);
}

QCoro::Task<void> AttachedPlayer::seekThroughDelegate(qint64 positionMs)
{
    const PlayerDuration position(positionMs);
    QString failure;
    if (m_seekDelegate) {
        try {
            co_await m_life.guard(m_seekDelegate(position));
            co_return;
        } catch (...) {
            // Whatever the delegate throws ends here and leads to the player's own seek; an error
            // from that seek goes on to guarded.
            failure = errorText(std::current_exception());
        }
    }
    appLogger(lcWatchTogether())
            .warning(QStringLiteral("AttachedPlayer: seek delegate failed, falling back to player.seek"), failure);
    co_await m_life.guard(m_player.seek(position));
}

QCoro::Task<bool> AttachedPlayer::guarded(QString label, Operation operation, std::optional<quint64> expectationId)
{
    // Checked before the operation is started, so a player that is gone gets no command.
    if (!usable()) {
        forget(expectationId);
        handleLost(label, unavailableError());
        co_return false;
    }
    std::exception_ptr lostError;
    try {
        co_await m_life.guard(operation());
    } catch (const StateError &) {
        lostError = std::current_exception();
    } catch (const PlayerChannelError &error) {
        // These two codes are treated as a lost player. With another code the player is taken to
        // be still there: the expectation is withdrawn, as no event is due, and the caller gets
        // the error.
        if (error.code() != u"COMMAND_FAILED" && error.code() != u"NOT_INITIALIZED") {
            forget(expectationId);
            throw;
        }
        lostError = std::current_exception();
    }
    if (lostError) {
        forget(expectationId);
        handleLost(label, lostError);
        co_return false;
    }
    // Asked again because the player or this object may have been disposed during the wait, even
    // though the command raised no error.
    if (usable())
        co_return true;
    forget(expectationId);
    // Disposing this object is a deliberate end and not a loss, so the owner is not told.
    if (!m_disposed)
        handleLost(label, unavailableError());
    co_return false;
}

void AttachedPlayer::handleLost(const QString &label, const std::exception_ptr &error)
{
    if (m_disposed || m_lost)
        return;
    // Set before the callback, so a command that fails while the callback runs cannot report the
    // loss a second time.
    m_lost = true;
    appLogger(lcWatchTogether())
            .warning(QStringLiteral("AttachedPlayer: %1 failed because the player became unavailable").arg(label),
                     errorText(error));
    // The callback may detach and destroy this object: nothing of it is touched afterwards.
    const auto onLost = m_onLost;
    // Called through the local copy, since destroying this object would also destroy the stored
    // function while it runs.
    if (onLost)
        onLost();
}

QCoro::Task<void> AttachedPlayer::dispose()
{
    if (m_disposed)
        co_return;
    // Set first, so commands still waiting answer false when they resume and do not report a loss.
    m_disposed = true;
    m_expectations.clear();
    m_playingSubscription.cancel();
    m_rateSubscription.cancel();
    m_bufferingSubscription.cancel();
    m_restartSubscription.cancel();
}

} // namespace zorvan
