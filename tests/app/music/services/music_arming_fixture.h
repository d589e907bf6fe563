#pragma once

// A music service over the scripted player and resolver on a ManualClock, for
// the tests of arming, the automatic advance, the sleep timer, the volume and
// the transport controls.

#include "app/music/services/music_playback_service_impl.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "tests/app/music/support/fake_music_source_resolver.h"
#include "tests/app/services/fake_player.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {

// A three-second track titled "Track <id>".
inline MediaItem musicTrack(const QString &id, std::optional<qint64> durationMs = 3000)
{
    return MediaItem::create(
            MediaBackend::jellyfin, id, MediaKind::track,
            {.title = QStringLiteral("Track ") + id, .durationMs = durationMs, .serverId = QStringLiteral("srv")});
}

inline QString musicUrl(const QString &id)
{
    return FakeMusicSourceResolver::urlOf(id);
}

class MusicArmingFixture : public ::testing::Test
{
protected:
    ~MusicArmingFixture() override
    {
        service.reset();
        drainEvents();
    }

    MusicPlaybackServiceDependencies dependencies()
    {
        MusicPlaybackServiceDependencies deps;
        deps.clock = &clock;
        deps.resolver = resolver;
        deps.playerFactory = [this]() -> std::unique_ptr<Player> {
            ++playersMade;
            auto made = std::make_unique<FakePlayer>();
            made->applyCommands = true;
            return made;
        };
        return deps;
    }
    void makeService(MusicPlaybackServiceDependencies deps)
    {
        service = std::make_unique<MusicPlaybackServiceImpl>(std::move(deps));
    }

    void settle() { drainEvents(10); }
    FakePlayer &player() { return *static_cast<FakePlayer *>(service->player()); }

    // Plays `ids` from the first; the open and the first arm have finished on return.
    void playTracks(const QStringList &ids)
    {
        QList<MediaItem> tracks;
        for (const QString &id : ids)
            tracks.append(musicTrack(id));
        runDetached(
                service->playFromList(MusicPlayContext{QStringLiteral("Album"), MusicPlayContextKind::album}, tracks),
                QStringLiteral("playFromList failed"));
        settle();
        if (service->player())
            player().setPlaying(true);
    }

    // What the player was armed with, in order: a track id or "none".
    QStringList arms()
    {
        QStringList made;
        for (const std::optional<Media> &media : player().nextEntries)
            made << (media ? media->uri.section(u'/', -1).section(u'.', 0, 0) : QStringLiteral("none"));
        return made;
    }
    QStringList opens()
    {
        QStringList made;
        for (const Media &media : player().opened)
            made << media.uri.section(u'/', -1).section(u'.', 0, 0);
        return made;
    }

    // The player rolled into the file of `uri`, as libmpv reports it.
    void transitionTo(const QString &uri)
    {
        player().playerState.completed = false;
        player().playerState.position = PlayerDuration(0);
        player().reportTrackTransition(uri);
        settle();
    }
    void endOfFile()
    {
        player().playerState.playing = false;
        player().reportCompleted(true);
        settle();
    }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    std::shared_ptr<FakeMusicSourceResolver> resolver = std::make_shared<FakeMusicSourceResolver>();
    int playersMade = 0;
    std::unique_ptr<MusicPlaybackServiceImpl> service;
};

} // namespace zorvan::test
