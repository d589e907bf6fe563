#pragma once

// The application-side player: one pair of named channels to the runner's
// libmpv host, its state and change streams. `createVideoPlayer` makes the
// player of a playback screen ("com.quilby/mpv_player", log tag "MPV"),
// `createAudioPlayer` the music service's ("com.quilby/mpv_audio_player",
// "MPV-audio"). Everything runs on the UI thread.

#include "app/mpv/player_types.h"
#include "app/utils/async/latest_async_write.h"
#include "app/utils/export.h"

#include "engine/binary_messenger.h"

#include <QCoroTask>
#include <QHash>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorvan {

class PlayerNative;
class PlayerChannelOwners;
class SubtitleFontLoader;

// The named arguments of `open`.
struct OpenOptions
{
    bool play = true;
    std::optional<QList<SubtitleTrack>> externalSubtitles;
    std::optional<PlayerDuration> timelineDuration;
    // An IPTV stream: rtsp, rtmp, rtmps, udp and rtp are accepted besides http(s).
    bool liveStream = false;
    // libmpv options of this file alone (name, value), in order: libmpv sets
    // them as the file loads and undoes them when it ends, so a file opened
    // later gets the player's own again and nothing of it reaches another file.
    QList<std::pair<QString, QString>> fileOptions;
};

// Which local files the player may hand to libmpv: those inside the download
// folders and the files the user picked. Network URIs are limited to http and
// https (and the IPTV schemes for a live stream); every other scheme is refused.
struct PlayerUriPolicy
{
    QStringList allowedFolders;
    QStringList pickedFiles;
};

// What a player is built over: the app end of the messenger, the process's
// record of which player owns each event channel, and the URI policy.
struct PlayerEnvironment
{
    engine::BinaryMessenger messenger;
    PlayerChannelOwners *owners = nullptr;
    PlayerUriPolicy uriPolicy;
    // The application's subtitle fonts, copied once per process; none: the
    // player configures no fonts.
    SubtitleFontLoader *subtitleFonts = nullptr;
};

// What every control over one player shares while the player lives: the
// latest-wins writers of the properties more than one control sets (one order
// per property), and the sync offsets (ms) the player last took per item and
// property ("<item key>|<property>").
struct PlayerControlsShared
{
    LatestAsyncWrite<QString> syncOffsetWrites;
    LatestAsyncWrite<QString> subtitleVisibilityWrites;
    QHash<QString, qint64> appliedSyncOffsets;
};

// The abstract player the screens and services speak to.
class APP_EXPORT Player
{
public:
    virtual ~Player();

    virtual const PlayerState &state() const = 0;
    virtual PlayerStreams &streams() = 0;
    // Follows every "time-pos" report (the state's position is throttled).
    virtual PlayerDuration currentPosition() const = 0;
    virtual bool isAudioPlayer() const = 0;
    // Set once the player's disposal has begun: its commands then do nothing.
    virtual bool isDisposed() const { return false; }
    // Compressed audio goes straight to the output (only ever at rate 1.0).
    virtual bool audioPassthroughActive() const { return false; }

    virtual QCoro::Task<> open(Media media, OpenOptions options = {}) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> playOrPause() = 0;
    virtual QCoro::Task<> seek(PlayerDuration position) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> command(QStringList args) = 0;
    virtual QCoro::Task<> setProperty(QString name, QString value) = 0;
    virtual QCoro::Task<std::optional<QString>> getProperty(QString name) = 0;
    virtual QCoro::Task<> setLogLevel(QString level) = 0;
    virtual QCoro::Task<bool> setVisible(bool visible) = 0;

    virtual QCoro::Task<> selectAudioTrack(AudioTrack track) = 0;
    virtual QCoro::Task<> selectSubtitleTrack(SubtitleTrack track) = 0;
    virtual QCoro::Task<> selectSecondarySubtitleTrack(SubtitleTrack track) = 0;

    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> setRate(double rate) = 0;
    virtual QCoro::Task<> setAudioDevice(AudioDevice device) = 0;
    // The audio settings that depend on each other (passthrough takes effect
    // only at rate 1.0 without downmix; normalization waits while passthrough
    // is in effect) and the rate go through one queue of reconciliations; each
    // completes with its own, a failed one restoring the last accepted state.
    virtual QCoro::Task<> setAudioPassthrough(bool enabled) = 0;
    virtual QCoro::Task<> setAudioNormalization(bool enabled) = 0;
    virtual QCoro::Task<> setAudioDownmix(bool enabled, int centerBoostDb, bool normalize) = 0;
    // Gives libmpv the application's subtitle fonts; a failure is a "fonts"
    // line on the log stream.
    virtual QCoro::Task<> configureSubtitleFonts() = 0;

    // Audio player: arms (or, with none, withdraws) the next entry for gapless play.
    virtual QCoro::Task<> setNext(std::optional<Media> media) = 0;

    virtual QString runtimePlayerType() const { return QStringLiteral("mpv"); }

    // Completes when the player has released its channels; the same future
    // for every call. The owner keeps the object alive until then.
    virtual QCoro::Task<> dispose(bool preserveDisplayMode = false) = 0;

    // Held in a shared pointer: a write under way keeps it past the player.
    const std::shared_ptr<PlayerControlsShared> &controlsShared() const { return m_controlsShared; }

private:
    std::shared_ptr<PlayerControlsShared> m_controlsShared = std::make_shared<PlayerControlsShared>();
};

// The video player of a playback screen, placing the runner's video with
// "setVideoRect".
APP_EXPORT std::unique_ptr<PlayerNative> createVideoPlayer(PlayerEnvironment environment);
// The music service's player.
APP_EXPORT std::unique_ptr<PlayerNative> createAudioPlayer(PlayerEnvironment environment);

} // namespace zorvan
