#pragma once

#include "app/mpv/player.h"
#include "app/utils/async/shared_future.h"

#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zorvan::test {

// A player whose state tests set; commands do nothing unless `applyCommands`
// is set. `track` changes are announced through streams().track as libmpv
// would (state first), and so are the changes made through the report*
// functions.
//
// Commands are counted (`commandCount`); a failure can be scripted for the
// next call of a command (`failNext`), and commands can be held in flight
// until released (`holdCommands`). Once disposed (`dispose`, or `disposed`
// set), commands do nothing and complete at once, as the real player's do.
class FakePlayer : public Player
{
public:
    PlayerState playerState;
    PlayerStreams playerStreams;

    // With it, commands take effect as libmpv would report them: play and
    // pause change `playing`, setRate the rate (unless `applyRate` is off: a
    // rate the engine does not take), seek the position followed by a
    // playback restart. Each is reported on the streams.
    bool applyCommands = false;
    bool applyRate = true;
    bool passthrough = false;
    bool disposed = false;

    QList<PlayerDuration> seekTargets;
    QList<double> rateRequests;
    // What open, setNext and setVolume received, in order (none once disposed).
    QList<Media> opened;
    QList<bool> openPlayFlags;
    QList<std::optional<Media>> nextEntries;
    QList<double> volumeRequests;

    void setPlaying(bool playing) { playerState.playing = playing; }
    void setPosition(std::chrono::milliseconds position) { playerState.position = position; }
    void setDuration(std::chrono::milliseconds duration) { playerState.duration = duration; }
    void setSeekable(bool seekable) { playerState.seekable = seekable; }
    void setCompleted(bool completed) { playerState.completed = completed; }
    void setRateState(double rate) { playerState.rate = rate; }
    void setBufferingState(bool buffering) { playerState.buffering = buffering; }
    // The end of the demuxer cache as a media position (zero: none reported).
    void setBufferEnd(std::chrono::milliseconds end) { playerState.buffer = end; }
    void selectTracks(TrackSelection selection)
    {
        playerState.track = selection;
        playerStreams.track.notify(std::move(selection));
    }

    // Changes reported as libmpv would: state first, then the stream event.
    void reportPlaying(bool playing)
    {
        playerState.playing = playing;
        playerStreams.playing.notify(playing);
    }
    void reportBuffering(bool buffering)
    {
        playerState.buffering = buffering;
        playerStreams.buffering.notify(buffering);
    }
    void reportRate(double rate)
    {
        playerState.rate = rate;
        playerStreams.rate.notify(rate);
    }
    void reportPosition(std::chrono::milliseconds position)
    {
        playerState.position = position;
        playerStreams.position.notify(position);
    }
    void reportCompleted(bool completed)
    {
        playerState.completed = completed;
        playerStreams.completed.notify(completed);
    }
    void reportPlaybackRestart() { playerStreams.playbackRestart.notify(PlayerSignal{}); }
    // The player rolled into its armed next entry (its URI).
    void reportTrackTransition(const QString &uri) { playerStreams.trackTransition.notify(uri); }
    void reportError(PlayerError error) { playerStreams.error.notify(std::move(error)); }
    void reportPlayheadJump(std::optional<PlayerDuration> target) { playerStreams.playheadJump.notify(target); }

    // How often a command ("play", "pause", "seek", "setRate", ...) reached the player.
    int commandCount(const QString &command) const { return m_counts.value(command); }
    void resetCommandCounts()
    {
        m_counts.clear();
        seekTargets.clear();
        rateRequests.clear();
    }
    // The next call of `command` fails with `error` (after any hold).
    void failNext(const QString &command, std::exception_ptr error) { m_failures.insert(command, std::move(error)); }
    // Commands from now on wait until releaseCommands().
    void holdCommands()
    {
        if (!m_hold)
            m_hold.emplace();
    }
    void releaseCommands()
    {
        if (auto hold = std::exchange(m_hold, std::nullopt))
            hold->setValue();
    }

    const PlayerState &state() const override { return playerState; }
    PlayerStreams &streams() override { return playerStreams; }
    PlayerDuration currentPosition() const override { return playerState.position; }
    bool isAudioPlayer() const override { return false; }
    bool isDisposed() const override { return disposed; }
    bool audioPassthroughActive() const override { return passthrough; }

    // open, setNext, setVolume, stop and dispose are counted and take a
    // scripted failure, but are never held: they complete at once.
    QCoro::Task<> open(Media media, OpenOptions options) override
    {
        if (!disposed) {
            opened.append(media);
            openPlayFlags.append(options.play);
        }
        countInstant(QStringLiteral("open"));
        co_return;
    }
    QCoro::Task<> play() override
    {
        std::function<void()> effect = [this] { reportPlaying(true); };
        co_await runCommand(QStringLiteral("play"), std::move(effect));
    }
    QCoro::Task<> pause() override
    {
        std::function<void()> effect = [this] { reportPlaying(false); };
        co_await runCommand(QStringLiteral("pause"), std::move(effect));
    }
    QCoro::Task<> playOrPause() override { co_return; }
    QCoro::Task<> seek(PlayerDuration position) override
    {
        if (!disposed)
            seekTargets.append(position);
        std::function<void()> effect = [this, position] {
            reportPosition(position);
            reportPlaybackRestart();
        };
        co_await runCommand(QStringLiteral("seek"), std::move(effect));
    }
    QCoro::Task<> stop() override
    {
        countInstant(QStringLiteral("stop"));
        co_return;
    }
    QCoro::Task<> command(QStringList) override { co_return; }
    QCoro::Task<> setProperty(QString, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> getProperty(QString) override { co_return std::nullopt; }
    QCoro::Task<> setLogLevel(QString) override { co_return; }
    QCoro::Task<bool> setVisible(bool) override { co_return true; }
    QCoro::Task<> selectAudioTrack(AudioTrack) override { co_return; }
    QCoro::Task<> selectSubtitleTrack(SubtitleTrack) override { co_return; }
    QCoro::Task<> selectSecondarySubtitleTrack(SubtitleTrack) override { co_return; }
    QCoro::Task<> setVolume(double volume) override
    {
        if (!disposed)
            volumeRequests.append(volume);
        countInstant(QStringLiteral("setVolume"));
        co_return;
    }
    QCoro::Task<> setRate(double rate) override
    {
        if (!disposed)
            rateRequests.append(rate);
        std::function<void()> effect = [this, rate] {
            if (applyRate)
                reportRate(rate);
        };
        co_await runCommand(QStringLiteral("setRate"), std::move(effect));
    }
    QCoro::Task<> setAudioDevice(AudioDevice) override { co_return; }
    QCoro::Task<> setAudioPassthrough(bool) override { co_return; }
    QCoro::Task<> setAudioNormalization(bool) override { co_return; }
    QCoro::Task<> setAudioDownmix(bool, int, bool) override { co_return; }
    QCoro::Task<> configureSubtitleFonts() override { co_return; }
    QCoro::Task<> setNext(std::optional<Media> media) override
    {
        if (!disposed)
            nextEntries.append(media);
        countInstant(QStringLiteral("setNext"));
        co_return;
    }
    QCoro::Task<> dispose(bool) override
    {
        if (!disposed)
            m_counts[QStringLiteral("dispose")] += 1;
        disposed = true;
        co_return;
    }

private:
    void countInstant(const QString &name)
    {
        if (disposed)
            return;
        m_counts[name] += 1;
        if (const std::exception_ptr failure = m_failures.take(name))
            std::rethrow_exception(failure);
    }

    QCoro::Task<> runCommand(QString name, std::function<void()> effect)
    {
        if (disposed)
            co_return;
        m_counts[name] += 1;
        if (m_hold) {
            const SharedFuture<void> released = m_hold->future();
            co_await released;
        }
        if (const std::exception_ptr failure = m_failures.take(name))
            std::rethrow_exception(failure);
        if (applyCommands && !disposed)
            effect();
    }

    QHash<QString, int> m_counts;
    QHash<QString, std::exception_ptr> m_failures;
    std::optional<Promise<void>> m_hold;
};

} // namespace zorvan::test
