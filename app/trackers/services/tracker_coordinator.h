#pragma once

#include "app/media/items/media_item.h"
#include "app/media/playback/playback_timeline.h"
#include "app/services/watch/watched_mark_mirror.h"
#include "app/trackers/core/tracker_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class MediaServerClient;
class PlaybackTarget;
class ScrobbleChannel;
class Tracker;
class TrackerIdResolver;
class TrackerManualMarks;
class TrackerWatchedWrites;
class TrackerWriteQueue;
struct TrackerContext;
struct TrackerWriteScope;

// Makes the id resolver of one server's items; `animeMappingEnabled` is asked
// on every build of a result.
using TrackerIdResolverFactory = std::function<std::shared_ptr<TrackerIdResolver>(
        std::shared_ptr<MediaServerClient> client, std::function<bool()> animeMappingEnabled)>;

// What the coordinator works over. The trackers come in the order MyAnimeList,
// AniList, Simkl, Trakt, MDBList; every choice by role keeps that order. They,
// the queue and the resolvers' stores outlive the coordinator.
struct TrackerCoordinatorServices
{
    std::vector<Tracker *> trackers;
    TrackerWriteQueue *writeQueue = nullptr;
    TrackerIdResolverFactory newResolver;
};

// The one way playback and watched marks reach the tracking services. One
// playback of a movie or an episode becomes start, pause, seek and stop
// scrobbles (sent one at a time per tracker, throttled per playback) and
// watched writes at the watched threshold and at the stop; manual marks from
// menus and the offline sync become watched writes; a failed write waits in
// the write queue until the next flush. Everything is scoped to the active
// profile: a profile change ends the playback and stops writes begun under the
// old profile before they reach a tracker.
//
// No entry point waits for the network or lets a tracker failure out: the
// results below complete once the work is done, and may be dropped. UI thread
// only.
class TrackerCoordinator : public WatchedMarkMirror
{
public:
    explicit TrackerCoordinator(TrackerCoordinatorServices services);
    ~TrackerCoordinator() override;
    TrackerCoordinator(const TrackerCoordinator &) = delete;
    TrackerCoordinator &operator=(const TrackerCoordinator &) = delete;

    // Initialises every tracker (each reads its switches once).
    virtual SharedFuture<void> initialize();

    // A playback of `item` began, once the player screen has wired it (live:
    // a live TV channel, which is not reported).
    virtual void startPlayback(MediaItem item, std::shared_ptr<MediaServerClient> client, bool live);
    // The position of each player tick, then the duration the player reports.
    virtual void updatePosition(std::chrono::milliseconds position);
    virtual void updateDuration(std::chrono::milliseconds duration);
    // Each change of the playing state: a pause, and a start on resume.
    virtual SharedFuture<void> pausePlayback();
    virtual SharedFuture<void> resumePlayback();
    // The playback ended (end of file, screen gone, another item, failed start):
    // the stop scrobble and the watched writes it makes due.
    virtual QCoro::Task<void> stopPlayback();
    // Drops the playback and the scrobbles still waiting to be sent; the ones
    // being sent finish.
    virtual void cancelInFlight();

    // The active profile became `profileId`: ends the playback and the work of
    // the old profile. The trackers provider calls it before it rebinds the sessions.
    virtual void onActiveProfileChanged(QString profileId);
    // Forgets the ids the playback resolver has found (new sessions, a new account).
    virtual void invalidateResolverCache();

    // A manual watched or unwatched mark of a movie, an episode, a season or a
    // show, mirrored to every tracker that may write it.
    QCoro::Task<void> markWatched(MediaItem item, std::shared_ptr<MediaServerClient> client) override;
    QCoro::Task<void> markUnwatched(MediaItem item, std::shared_ptr<MediaServerClient> client) override;

    // Replays the active profile's queued writes (start-up, resume, network back).
    void flushWriteQueue() override;
    // The same, completing when the replay has ended.
    QCoro::Task<void> flushWriteQueueAndWait();

protected:
    // A coordinator over no trackers, for test doubles that answer the entry
    // points themselves: nothing reaches a tracker and nothing is queued.
    TrackerCoordinator();

private:
    struct Playback;

    QCoro::Task<void> initializeTrackers();
    QCoro::Task<void> runStart(MediaItem item, std::shared_ptr<MediaServerClient> client, bool live);
    QCoro::Task<void> runStop();
    SharedFuture<void> scrobble(TrackerScrobbleState state);
    void reset();
    TrackerWriteScope currentScope() const;
    bool canWrite(const Tracker &tracker, const std::optional<QString> &libraryKey) const;
    bool canReport(const Tracker &tracker, const std::optional<QString> &libraryKey) const;
    bool hasPlaybackInterest(const std::optional<QString> &libraryKey) const;
    bool animeMappingWanted(const std::optional<QString> &libraryKey) const;
    std::vector<Tracker *> thresholdTrackers(const std::vector<std::shared_ptr<PlaybackTarget>> &targets) const;
    QCoro::Task<void> reconcileWatchedAfterStop(std::vector<std::shared_ptr<PlaybackTarget>> targets,
                                                TrackerContext context, TrackerWriteScope scope, double percent);

    std::vector<Tracker *> m_trackers;
    TrackerWriteQueue *m_writeQueue = nullptr;
    TrackerIdResolverFactory m_newResolver;
    // One per scrobbling tracker, in the trackers' order; they live as long as the coordinator.
    std::vector<std::unique_ptr<ScrobbleChannel>> m_channels;
    std::unique_ptr<TrackerWatchedWrites> m_writes;
    std::unique_ptr<TrackerManualMarks> m_manualMarks;

    QString m_profileId;
    // Superseded by every profile change: work carries the token of its profile.
    LifeGuard m_profiles;
    // A request per start, superseded by every stop and cancel: the newest wins
    // over a start still resolving its ids.
    LifeGuard m_playbacks;

    std::shared_ptr<TrackerIdResolver> m_resolver;
    std::shared_ptr<MediaServerClient> m_resolverClient;
    std::optional<QString> m_resolverServerId;
    std::optional<QString> m_currentLibraryKey;
    std::unique_ptr<Playback> m_playback;
    PlaybackTimeline m_timeline;
    bool m_watchedDispatched = false;

    LifeGuard m_life;
};

} // namespace zorvan
