#pragma once

#include "app/mpv/player_types.h"
#include "app/utils/base_notifier.h"
#include "app/utils/export.h"

#include <QCoroTask>

#include <functional>

namespace zorvan {

// What track selection needs of a player: its current tracks and selection,
// the track list stream, and the commands that choose tracks and speed. Each
// command's task completes when the player has answered it.
class TrackPlayer
{
public:
    virtual ~TrackPlayer() = default;

    virtual bool isDisposed() const = 0;
    virtual Tracks currentTracks() const = 0;
    virtual TrackSelection currentTrackSelection() const = 0;
    // Each new track list of the player, from now on.
    [[nodiscard]] virtual NotifierSubscription listenTracks(std::function<void(const Tracks &)> listener) = 0;

    virtual QCoro::Task<void> selectAudioTrack(const AudioTrack &track) = 0;
    virtual QCoro::Task<void> selectSubtitleTrack(const SubtitleTrack &track) = 0;
    virtual QCoro::Task<void> selectSecondarySubtitleTrack(const SubtitleTrack &track) = 0;
    virtual QCoro::Task<void> setRate(double rate) = 0;
};

class Player;

// The seam over the application's player. A disposed player turns every call
// into a no-op itself and the screen stops counting it as its player, so the
// disposal shows through the track manager's `isActive`.
class APP_EXPORT PlayerTrackAccess final : public TrackPlayer
{
public:
    explicit PlayerTrackAccess(Player &player) : m_player(player) {}

    bool isDisposed() const override { return false; }
    Tracks currentTracks() const override;
    TrackSelection currentTrackSelection() const override;
    NotifierSubscription listenTracks(std::function<void(const Tracks &)> listener) override;
    QCoro::Task<void> selectAudioTrack(const AudioTrack &track) override;
    QCoro::Task<void> selectSubtitleTrack(const SubtitleTrack &track) override;
    QCoro::Task<void> selectSecondarySubtitleTrack(const SubtitleTrack &track) override;
    QCoro::Task<void> setRate(double rate) override;

private:
    Player &m_player;
};

} // namespace zorvan
