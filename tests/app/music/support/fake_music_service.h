/*
 * Lets a test arrange playback by assigning public fields, which the code under test then reads
 * through the MusicPlaybackService getters. Assigning a field notifies nobody, so setState and
 * emitPosition store the values and then wake the listeners. Commands go the other way and append
 * a text line to calls for the test to compare. The sleep timer and the volume are the exceptions
 * that also update their fields and notify. Starting playback and stopping also supersede the play
 * intents handed out earlier.
 */
#pragma once

// A music service for the screens' tests: its state is set directly, and each
// operation is recorded by name (with its arguments) and changes nothing
// unless a test gives it a handler.

#include "app/music/services/music_playback_service.h"

#include <QStringList>

#include <functional>

namespace zorvan::test {

class FakeMusicPlaybackService final : public MusicPlaybackService
{
public:
    MusicPlaybackStatus statusValueField = MusicPlaybackStatus::idle;
    std::optional<MediaItem> track;
    std::optional<MusicPlayContext> context;
    QList<MediaItem> queueItems;
    // -1 stands for no current entry, and it is also what setState stores when no index is given.
    int cursor = -1;
    bool isShuffled = false;
    MusicRepeatMode repeat = MusicRepeatMode::off;
    PlayerDuration positionValue{0};
    std::optional<PlayerDuration> durationValue;
    // No method here supersedes this guard, so a test that wants a token from currentQueue() to go
    // stale has to do it directly.
    LifeGuard queues;
    // Superseded by playFromList, playInstantMix and stop, while adding to the queue or seeking
    // leaves a pending intent valid.
    LifeGuard intents;
    std::optional<Duration> sleepDuration;
    bool sleepEndOfTrack = false;
    double volumeValue = 100;
    // Returned by fetchLyrics for whichever item is asked about; the item only shows in the
    // recorded call.
    std::optional<Lyrics> lyrics;
    // "playFromList(<label>,<n>,<shuffle>,<start key>)", "seek(70000)", "jumpTo(3)", ...
    QStringList calls;
    std::function<void(const QList<MediaItem> &)> onPlayFromList;

    // Sets the state and notifies, as the real service does.
    void setState(MusicPlaybackStatus status, std::optional<MediaItem> current, QList<MediaItem> items = {},
                  int index = -1)
    {
        // All four fields change before the single notification, so a listener never sees the new
        // track with the old queue. Omitted arguments are not "keep as is": they empty the queue
        // and reset the index. Context, shuffle and repeat stay untouched.
        statusValueField = status;
        track = std::move(current);
        queueItems = std::move(items);
        cursor = index;
        safeNotifyListeners();
    }
    void emitPosition(PlayerDuration position)
    {
        // Stored first, so a listener that calls position() gets the value it was notified with.
        // Only the position stream fires, not the general listeners.
        positionValue = position;
        positions.notify(position);
    }

    BaseNotifier<PlayerDuration> positions;
    // Neither jumps nor failures is fired by a method here; a test notifies them itself.
    BaseNotifier<std::optional<PlayerDuration>> jumps;
    BaseNotifier<std::exception_ptr> failures;
    BaseNotifier<double> volumes;

    MusicPlaybackStatus status() const override { return statusValueField; }
    // This reference and the one from playContext() point at the fields, so one held across a
    // change shows the new value, whereas queue() returns its own list.
    const std::optional<MediaItem> &currentTrack() const override { return track; }
    const std::optional<MusicPlayContext> &playContext() const override { return context; }
    QList<MediaItem> queue() const override { return queueItems; }
    int currentIndex() const override { return cursor; }
    bool shuffled() const override { return isShuffled; }
    MusicRepeatMode repeatMode() const override { return repeat; }
    PlayerDuration position() const override { return positionValue; }
    std::optional<PlayerDuration> duration() const override { return durationValue; }
    BaseNotifier<PlayerDuration> &positionStream() override { return positions; }
    BaseNotifier<std::optional<PlayerDuration>> &playheadJumpStream() override { return jumps; }
    BaseNotifier<std::exception_ptr> &errors() override { return failures; }
    LifeGuard::Token currentQueue() const override { return queues.current(); }
    bool sleepTimerActive() const override { return sleepDuration.has_value(); }
    std::optional<Duration> sleepTimerDuration() const override { return sleepDuration; }
    bool sleepTimerEndOfTrack() const override { return sleepEndOfTrack; }
    double volume() const override { return volumeValue; }
    BaseNotifier<double> &volumeNotifier() override { return volumes; }

    QCoro::Task<void> playFromList(MusicPlayContext c, QList<MediaItem> tracks, bool shuffle,
                                   std::optional<MediaItem> startTrack) override
    {
        // Superseded before the handler runs, so the handler already finds earlier intents stale.
        intents.supersede();
        // Three tracks in order under the label "Mix" and without a start track give
        // "playFromList(Mix,3,ordered,-)".
        calls << QStringLiteral("playFromList(%1,%2,%3,%4)")
                         .arg(c.label)
                         .arg(tracks.size())
                         .arg(shuffle ? QStringLiteral("shuffle") : QStringLiteral("ordered"))
                         .arg(startTrack ? startTrack->globalKey() : QStringLiteral("-"));
        if (onPlayFromList)
            onPlayFromList(tracks);
        // This makes the function a coroutine; without it the body would have to return a task
        // itself, as play() does with the one from record().
        co_return;
    }
    QCoro::Task<void> playInstantMix(MediaItem item) override
    {
        intents.supersede();
        calls << QStringLiteral("playInstantMix(%1)").arg(item.globalKey());
        co_return;
    }
    QCoro::Task<void> addNext(QList<MediaItem> tracks) override
    {
        calls << QStringLiteral("addNext(%1)").arg(tracks.size());
        co_return;
    }
    QCoro::Task<void> addToEnd(QList<MediaItem> tracks) override
    {
        calls << QStringLiteral("addToEnd(%1)").arg(tracks.size());
        co_return;
    }
    QCoro::Task<void> play() override { return record(QStringLiteral("play")); }
    QCoro::Task<void> togglePlayPause() override { return record(QStringLiteral("togglePlayPause")); }
    QCoro::Task<void> next() override { return record(QStringLiteral("next")); }
    QCoro::Task<void> previous() override { return record(QStringLiteral("previous")); }
    QCoro::Task<void> seek(PlayerDuration p) override { return record(QStringLiteral("seek(%1)").arg(p.count())); }
    QCoro::Task<void> stop() override
    {
        intents.supersede();
        return record(QStringLiteral("stop"));
    }
    // The mode is recorded as its integer value, so an expected string depends on the enum's
    // numbering.
    void setRepeatMode(MusicRepeatMode mode) override { calls << QStringLiteral("setRepeatMode(%1)").arg(int(mode)); }
    void toggleShuffle() override { calls << QStringLiteral("toggleShuffle"); }
    void reorder(int from, int to) override { calls << QStringLiteral("reorder(%1,%2)").arg(from).arg(to); }
    QCoro::Task<void> removeAt(int p) override { return record(QStringLiteral("removeAt(%1)").arg(p)); }
    QCoro::Task<void> jumpTo(int p) override { return record(QStringLiteral("jumpTo(%1)").arg(p)); }
    void clearUpcoming() override { calls << QStringLiteral("clearUpcoming"); }
    void setSleepTimer(std::optional<Duration> d, bool endOfTrack) override
    {
        calls << QStringLiteral("setSleepTimer(%1,%2)")
                         .arg(d ? QString::number(d->count()) : QStringLiteral("none"))
                         .arg(endOfTrack);
        // An end-of-track timer discards any duration, so the two kinds are never set together,
        // although the recorded call still shows both arguments.
        sleepDuration = endOfTrack ? std::nullopt : d;
        sleepEndOfTrack = endOfTrack;
        safeNotifyListeners();
    }
    QCoro::Task<void> setVolume(double value, bool persist) override
    {
        calls << QStringLiteral("setVolume(%1,%2)").arg(value).arg(persist);
        // The value is stored as given, without a range check, and before the notification so that
        // volume() agrees with it.
        volumeValue = value;
        volumes.notify(value);
        co_return;
    }
    QCoro::Task<std::optional<Lyrics>> fetchLyrics(MediaItem item) override
    {
        calls << QStringLiteral("fetchLyrics(%1)").arg(item.globalKey());
        co_return lyrics;
    }
    LifeGuard::Token beginPlayIntent() override { return intents.begin(); }

private:
    // A QCoro task starts running when it is called, so the line is in calls even before the
    // caller awaits. The text is taken by value and so belongs to the coroutine.
    QCoro::Task<void> record(QString call)
    {
        calls << std::move(call);
        co_return;
    }
};

} // namespace zorvan::test
