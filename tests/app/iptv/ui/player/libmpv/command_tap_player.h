/*
 * Wraps a player so that a test can read, and for opens also delay, what is sent through it.
 * Opens, commands and property writes are noted before they are forwarded, so a call shows up even
 * while the inner player is still working on it or if it fails there. The other calls go straight
 * through, and calls made on the inner player directly leave no trace here.
 */
#pragma once

#include "app/mpv/player.h"
#include "app/utils/async/shared_future.h"

#include <QStringList>

namespace zorvan::test {

// Passes every call on to a real player and keeps the commands it was given
// (their words joined by spaces), the addresses it opened and the properties
// it set ("name value"), so a test sees what reached the channel. An open
// waits for `openGate` while one is set.
class CommandTapPlayer : public Player
{
public:
    // Keeps only a reference: `inner` has to outlive this object and any call still suspended in
    // it.
    explicit CommandTapPlayer(Player &inner) : m_inner(inner) {}

    // The lists only grow, so a test that wants the later entries notes the size first and takes
    // `mid()` from there. Order is kept within a list, not between them.
    QStringList commands;
    QStringList opened;
    QStringList propertiesSet;
    // To let a held open go, copy the promise, reset this member so that later opens pass, then
    // fulfil the copy.
    std::optional<Promise<void>> openGate;

    const PlayerState &state() const override { return m_inner.state(); }
    PlayerStreams &streams() override { return m_inner.streams(); }
    PlayerDuration currentPosition() const override { return m_inner.currentPosition(); }
    bool isAudioPlayer() const override { return m_inner.isAudioPlayer(); }

    QCoro::Task<> open(Media media, OpenOptions options) override
    {
        // Noted ahead of the gate: a held open is already listed though the inner player hasn't
        // seen it.
        opened.append(media.uri);
        if (openGate) {
            // The coroutine keeps its own future, as `openGate` may be reset while it waits.
            const SharedFuture<void> gate = openGate->future();
            co_await gate;
        }
        co_await m_inner.open(media, options);
    }
    QCoro::Task<> play() override { co_await m_inner.play(); }
    QCoro::Task<> pause() override { co_await m_inner.pause(); }
    QCoro::Task<> playOrPause() override { co_await m_inner.playOrPause(); }
    QCoro::Task<> seek(PlayerDuration position) override { co_await m_inner.seek(position); }
    QCoro::Task<> stop() override { co_await m_inner.stop(); }
    QCoro::Task<> command(QStringList args) override
    {
        commands.append(args.join(u' '));
        co_await m_inner.command(args);
    }
    QCoro::Task<> setProperty(QString name, QString value) override
    {
        // The name ends at the first space, so a value with spaces can still be read back whole
        // with `section(u' ', 1)`.
        propertiesSet.append(name + u' ' + value);
        co_await m_inner.setProperty(name, value);
    }
    QCoro::Task<std::optional<QString>> getProperty(QString name) override
    {
        co_return co_await m_inner.getProperty(name);
    }
    QCoro::Task<> setLogLevel(QString level) override { co_await m_inner.setLogLevel(level); }
    QCoro::Task<bool> setVisible(bool visible) override { co_return co_await m_inner.setVisible(visible); }
    QCoro::Task<> selectAudioTrack(AudioTrack track) override { co_await m_inner.selectAudioTrack(track); }
    QCoro::Task<> selectSubtitleTrack(SubtitleTrack track) override { co_await m_inner.selectSubtitleTrack(track); }
    QCoro::Task<> selectSecondarySubtitleTrack(SubtitleTrack track) override
    {
        co_await m_inner.selectSecondarySubtitleTrack(track);
    }
    QCoro::Task<> setVolume(double volume) override { co_await m_inner.setVolume(volume); }
    QCoro::Task<> setRate(double rate) override { co_await m_inner.setRate(rate); }
    QCoro::Task<> setAudioDevice(AudioDevice device) override { co_await m_inner.setAudioDevice(device); }
    QCoro::Task<> setAudioPassthrough(bool enabled) override { co_await m_inner.setAudioPassthrough(enabled); }
    QCoro::Task<> setAudioNormalization(bool enabled) override { co_await m_inner.setAudioNormalization(enabled); }
    QCoro::Task<> setAudioDownmix(bool enabled, int centerBoostDb, bool normalize) override
    {
        co_await m_inner.setAudioDownmix(enabled, centerBoostDb, normalize);
    }
    QCoro::Task<> configureSubtitleFonts() override { co_await m_inner.configureSubtitleFonts(); }
    QCoro::Task<> setNext(std::optional<Media> media) override { co_await m_inner.setNext(media); }
    // Disposes the inner player itself, not just this wrapper.
    QCoro::Task<> dispose(bool preserveDisplayMode) override { co_await m_inner.dispose(preserveDisplayMode); }

private:
    Player &m_inner;
};

} // namespace zorvan::test
