#pragma once

#include "app/mpv/player.h"

namespace zorvan::test {

// A player whose state tests set; commands do nothing. `track` changes are
// announced through streams().track as libmpv would (state first).
class FakePlayer : public Player
{
public:
    PlayerState playerState;
    PlayerStreams playerStreams;

    void setPlaying(bool playing) { playerState.playing = playing; }
    void setPosition(std::chrono::milliseconds position) { playerState.position = position; }
    void setDuration(std::chrono::milliseconds duration) { playerState.duration = duration; }
    void selectTracks(TrackSelection selection)
    {
        playerState.track = selection;
        playerStreams.track.notify(std::move(selection));
    }

    const PlayerState &state() const override { return playerState; }
    PlayerStreams &streams() override { return playerStreams; }
    PlayerDuration currentPosition() const override { return playerState.position; }
    bool isAudioPlayer() const override { return false; }

    QCoro::Task<> open(Media, OpenOptions) override { co_return; }
    QCoro::Task<> play() override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> playOrPause() override { co_return; }
    QCoro::Task<> seek(PlayerDuration) override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> command(QStringList) override { co_return; }
    QCoro::Task<> setProperty(QString, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> getProperty(QString) override { co_return std::nullopt; }
    QCoro::Task<> setLogLevel(QString) override { co_return; }
    QCoro::Task<bool> setVisible(bool) override { co_return true; }
    QCoro::Task<> selectAudioTrack(AudioTrack) override { co_return; }
    QCoro::Task<> selectSubtitleTrack(SubtitleTrack) override { co_return; }
    QCoro::Task<> selectSecondarySubtitleTrack(SubtitleTrack) override { co_return; }
    QCoro::Task<> setVolume(double) override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    QCoro::Task<> setAudioDevice(AudioDevice) override { co_return; }
    QCoro::Task<> setAudioPassthrough(bool) override { co_return; }
    QCoro::Task<> setAudioNormalization(bool) override { co_return; }
    QCoro::Task<> setAudioDownmix(bool, int, bool) override { co_return; }
    QCoro::Task<> configureSubtitleFonts() override { co_return; }
    QCoro::Task<> setNext(std::optional<Media>) override { co_return; }
    QCoro::Task<> dispose(bool) override { co_return; }
};

} // namespace zorvan::test
