#pragma once

#include "app/mpv/player.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <optional>

namespace zorvan {

// The sync engine's view of the app's player while the player screen takes
// part in a watch-together session. Its commands report success as a bool and
// never let a vanished player throw into the engine; it tells the engine's own
// play, pause and rate changes apart from the user's (published as intents),
// republishes buffering changes and playback restarts, and reports once, via
// `onLost`, that the player became unusable. Made by the controller at each
// attachment, disposed at detachment; the player is owned by the player screen
// and must outlive this object. UI thread only.
class AttachedPlayer
{
public:
    using SeekDelegate = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // How long an engine command's expected change is waited for.
    static constexpr qint64 expectationMs = 3000;

    AttachedPlayer(std::function<void()> onLost, Player &player, SeekDelegate seekDelegate, Clock &clock = appClock());
    ~AttachedPlayer();
    AttachedPlayer(const AttachedPlayer &) = delete;
    AttachedPlayer &operator=(const AttachedPlayer &) = delete;

    // Each is true when the player took the command and is still usable.
    QCoro::Task<bool> play();
    // At most one engine pause is awaited at a time; a second one goes out without expectation.
    QCoro::Task<bool> pause();
    QCoro::Task<bool> pauseWithoutAck();
    // Through the seek delegate, falling back to the player's own seek.
    QCoro::Task<bool> seek(qint64 positionMs);
    QCoro::Task<bool> setRate(double rate);

    // Read from the player at the time of the call.
    bool playing() const;
    bool completed() const;
    bool buffering() const;
    bool seekable() const;
    qint64 durationMs() const;
    double rate() const;
    qint64 positionMs() const;
    bool passthroughActive() const;
    // Not disposed, and the player not disposed either.
    bool usable() const;
    // How far the player's cache reaches past the position; none while it reports no cache.
    std::optional<qint64> bufferAheadMs() const;

    // The user's changes of the playing state and of the rate.
    BaseNotifier<bool> playingIntents;
    BaseNotifier<double> rateIntents;
    BaseNotifier<bool> bufferingChanges;
    // Every playback restart: after the file has loaded and after each completed seek.
    BaseNotifier<PlayerSignal> loadedSignals;

    // Idempotent; afterwards nothing is published and every command returns false.
    QCoro::Task<void> dispose();
    bool disposed() const { return m_disposed; }

private:
    enum class ExpectationKind { playing, rate };
    struct Expectation
    {
        ExpectationKind kind;
        bool playing = false;
        double rate = 0;
        qint64 expiresAtMs = 0;
        quint64 id = 0;
    };
    using Operation = std::function<QCoro::Task<void>()>;

    void onPlayingChanged(bool playing);
    void onRateChanged(double rate);
    void onBufferingChanged(bool buffering);
    void onPlaybackRestart();
    void pruneExpired();
    // Registers an expected change; gives its id.
    quint64 expect(Expectation expectation);
    void forget(std::optional<quint64> expectationId);
    QCoro::Task<bool> guarded(QString label, Operation operation, std::optional<quint64> expectationId);
    QCoro::Task<void> seekThroughDelegate(qint64 positionMs);
    void handleLost(const QString &label, const std::exception_ptr &error);
    qint64 nowMs() const { return m_clock.steadyMs(); }

    std::function<void()> m_onLost;
    Player &m_player;
    SeekDelegate m_seekDelegate;
    Clock &m_clock;

    // Oldest first.
    std::deque<Expectation> m_expectations;
    quint64 m_nextExpectationId = 1;
    bool m_lastPlaying = false;
    bool m_lastBuffering = false;
    double m_lastRate = 1.0;
    bool m_disposed = false;
    bool m_lost = false;

    NotifierSubscription m_playingSubscription;
    NotifierSubscription m_bufferingSubscription;
    NotifierSubscription m_rateSubscription;
    NotifierSubscription m_restartSubscription;
    LifeGuard m_life;
};

} // namespace zorvan
