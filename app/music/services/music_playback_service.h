#pragma once

#include "app/media/items/media_item.h"
#include "app/media/playback/lyrics.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/mpv/player_types.h"
#include "app/music/models/music_play_context.h"
#include "app/music/models/music_repeat_mode.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace zorvan {

enum class MusicPlaybackStatus { idle, loading, playing, paused, error };

// The profile's music player: a queue with shuffle and repeat played on the
// runner's audio-only player. Every music screen reads it and calls it. It
// emits changed() when the status, the current track, the play context, the
// queue, the shuffle flag, the repeat mode or the sleep timer change;
// positions arrive only on positionStream() and volume changes only on
// volumeNotifier(). Each changed() also tells the properties of QML that
// differ, a section at a time. UI thread only; after dispose() nothing is
// notified.
class MusicPlaybackService : public DisposableChangeNotifier
{
    Q_OBJECT
    // For the QML of the rows and bars: the status, the current track and
    // the cursor, each on its own signal.
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY statusChanged)
    Q_PROPERTY(int statusValue READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(QString currentTrackKey READ currentTrackKey NOTIFY currentTrackChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool hasCurrentTrack READ hasCurrentTrack NOTIFY currentTrackChanged)

public:
    using Duration = std::chrono::milliseconds;

    explicit MusicPlaybackService(QObject *parent = nullptr) : DisposableChangeNotifier(parent)
    {
        connect(this, &DisposableChangeNotifier::changed, this, [this] { m_sections.notify(); });
    }

    virtual MusicPlaybackStatus status() const = 0;
    bool isPlaying() const { return status() == MusicPlaybackStatus::playing; }
    int statusValue() const { return int(status()); }
    virtual const std::optional<MediaItem> &currentTrack() const = 0;
    bool hasCurrentTrack() const { return currentTrack().has_value(); }
    // The current track's global key, "" without one.
    QString currentTrackKey() const { return currentTrack() ? currentTrack()->globalKey() : QString(); }
    virtual const std::optional<MusicPlayContext> &playContext() const = 0;

    // The queue in play order, the cursor (-1: none), the shuffle flag and the repeat rule.
    virtual QList<MediaItem> queue() const = 0;
    virtual int currentIndex() const = 0;
    virtual bool shuffled() const = 0;
    virtual MusicRepeatMode repeatMode() const = 0;

    // The player's last known position (zero without a player) and the
    // track's length (none without a track or when unknown).
    virtual PlayerDuration position() const = 0;
    virtual std::optional<PlayerDuration> duration() const = 0;
    virtual BaseNotifier<PlayerDuration> &positionStream() = 0;
    virtual BaseNotifier<std::optional<PlayerDuration>> &playheadJumpStream() = 0;
    // Every playback failure.
    virtual BaseNotifier<std::exception_ptr> &errors() = 0;
    // The queue as it stands: the token stops being alive at every new queue,
    // stop and dispose, so a caller that fetched before enqueuing drops its
    // result when the queue moved on.
    virtual LifeGuard::Token currentQueue() const = 0;

    virtual bool sleepTimerActive() const = 0;
    virtual std::optional<Duration> sleepTimerDuration() const = 0;
    virtual bool sleepTimerEndOfTrack() const = 0;
    virtual double volume() const = 0;
    virtual BaseNotifier<double> &volumeNotifier() = 0;

    virtual QCoro::Task<void> playFromList(MusicPlayContext context, QList<MediaItem> tracks, bool shuffle = false,
                                           std::optional<MediaItem> startTrack = std::nullopt) = 0;
    virtual QCoro::Task<void> playInstantMix(MediaItem item) = 0;
    virtual QCoro::Task<void> addNext(QList<MediaItem> tracks) = 0;
    virtual QCoro::Task<void> addToEnd(QList<MediaItem> tracks) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> togglePlayPause() = 0;
    virtual QCoro::Task<void> next() = 0;
    virtual QCoro::Task<void> previous() = 0;
    virtual QCoro::Task<void> seek(PlayerDuration position) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual void setRepeatMode(MusicRepeatMode mode) = 0;
    virtual void toggleShuffle() = 0;
    virtual void reorder(int from, int to) = 0;
    virtual QCoro::Task<void> removeAt(int position) = 0;
    virtual QCoro::Task<void> jumpTo(int position) = 0;
    virtual void clearUpcoming() = 0;
    // None turns the sleep timer off.
    virtual void setSleepTimer(std::optional<Duration> duration, bool endOfTrack = false) = 0;
    virtual QCoro::Task<void> setVolume(double value, bool persist = true) = 0;
    virtual QCoro::Task<std::optional<Lyrics>> fetchLyrics(MediaItem item) = 0;
    // The token of an asynchronous play request: alive while it is the newest
    // one, no queue started, no stop and no dispose since it was taken.
    virtual LifeGuard::Token beginPlayIntent() = 0;

Q_SIGNALS:
    // Only when the section's values differ from those last told (the first
    // changed() tells every section).
    void statusChanged();
    void currentTrackChanged();
    void currentIndexChanged();

private:
    QVariantList statusSection() const { return {statusValue()}; }
    QVariantList currentTrackSection() const { return {currentTrackKey(), hasCurrentTrack()}; }
    QVariantList currentIndexSection() const { return {currentIndex()}; }

    NotifySections<MusicPlaybackService> m_sections{
            *this,
            {{&MusicPlaybackService::statusSection, &MusicPlaybackService::statusChanged},
             {&MusicPlaybackService::currentTrackSection, &MusicPlaybackService::currentTrackChanged},
             {&MusicPlaybackService::currentIndexSection, &MusicPlaybackService::currentIndexChanged}}};
};

} // namespace zorvan
