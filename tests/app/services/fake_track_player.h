#pragma once

#include "app/services/tracks/track_player.h"
#include "app/utils/async/await_shared.h"

#include <QStringList>

namespace zorvan::test {

class TracksNotifier : public BaseNotifier<Tracks>
{
public:
    using BaseNotifier::notify;
};

// A player that records the track commands it is sent ("aid 2", "sid no",
// "secondary-sid 3", "speed 1.25") and answers each at once, or when the
// test releases it with holdCommands.
class FakeTrackPlayer : public TrackPlayer
{
public:
    Tracks tracks;
    TrackSelection selection;
    bool disposed = false;
    bool holdCommands = false;
    QStringList commands;
    QList<Promise<void>> held;
    TracksNotifier tracksEvents;

    bool isDisposed() const override { return disposed; }
    Tracks currentTracks() const override { return tracks; }
    TrackSelection currentTrackSelection() const override { return selection; }
    NotifierSubscription listenTracks(std::function<void(const Tracks &)> listener) override
    {
        return tracksEvents.listen(std::move(listener));
    }
    // New tracks as libmpv would report them: the state first, then the event.
    void publish(Tracks next)
    {
        tracks = next;
        tracksEvents.notify(std::move(next));
    }

    QCoro::Task<void> selectAudioTrack(const AudioTrack &track) override
    {
        selection.audio = track;
        return command(QStringLiteral("aid ") + track.id);
    }
    QCoro::Task<void> selectSubtitleTrack(const SubtitleTrack &track) override
    {
        selection.subtitle = track;
        return command(QStringLiteral("sid ") + track.id);
    }
    QCoro::Task<void> selectSecondarySubtitleTrack(const SubtitleTrack &track) override
    {
        selection.secondarySubtitle = track;
        return command(QStringLiteral("secondary-sid ") + track.id);
    }
    QCoro::Task<void> setRate(double rate) override
    {
        return command(QStringLiteral("speed ") + QString::number(rate));
    }

    void releaseAll()
    {
        for (auto &p : std::exchange(held, {}))
            p.setValue();
    }

private:
    QCoro::Task<void> command(const QString &text)
    {
        commands << text;
        Promise<void> answer;
        if (holdCommands)
            held << answer;
        else
            answer.setValue();
        return awaitShared(answer.future());
    }
};

} // namespace zorvan::test
