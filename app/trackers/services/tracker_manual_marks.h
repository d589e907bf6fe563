#pragma once

#include "app/media/items/media_item.h"
#include "app/trackers/core/tracker_context.h"
#include "app/trackers/services/tracker_watched_writes.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class MediaServerClient;
class SeriesProgressTracker;
class Tracker;
class TrackerIdResolver;

// Watched and unwatched marks the user made on the media server (a menu, the
// detail screen, a queued offline action), mirrored to the trackers.
//
// A movie or an episode is one write per tracker; unwatching an episode
// leaves the anime lists alone. A season or a show is expanded into its
// episodes, resolved and written one after another: the history trackers get
// one write per episode, each anime list entry the episodes belong to gets
// one write with the highest progress (watched) or is removed from the list
// (unwatched). A profile change stops a container mark before its next
// episode. Every write goes through TrackerWatchedWrites. UI thread only.
class TrackerManualMarks
{
public:
    struct Host
    {
        // MyAnimeList, AniList, Simkl, Trakt, MDBList.
        std::vector<Tracker *> trackers;
        TrackerWatchedWrites *writes = nullptr;
        // A resolver for the mark's server; anime ids while the predicate holds.
        std::function<std::shared_ptr<TrackerIdResolver>(std::shared_ptr<MediaServerClient>, std::function<bool()>)>
                newResolver;
        std::function<TrackerWriteScope()> currentScope;
    };

    explicit TrackerManualMarks(Host host);
    ~TrackerManualMarks();
    TrackerManualMarks(const TrackerManualMarks &) = delete;
    TrackerManualMarks &operator=(const TrackerManualMarks &) = delete;

    // Never fails: a failure is logged ("Trackers: manual markWatched failed for <id>").
    QCoro::Task<void> markManual(MediaItem item, std::shared_ptr<MediaServerClient> client, bool watched);

private:
    struct SeriesProgress
    {
        TrackerContext templateContext;
        int episodeCount = 0;
        std::optional<int> maxProgress;
    };
    struct SeriesRemoval
    {
        SeriesProgressTracker *tracker = nullptr;
        qint64 entryId = 0;
        TrackerContext context;
    };

    QCoro::Task<void> applyManualMark(MediaItem item, std::shared_ptr<MediaServerClient> client, bool watched);
    bool canWrite(const Tracker &tracker, const std::optional<QString> &libraryKey) const;
    bool hasWatchedInterest(const std::optional<QString> &libraryKey) const;
    QCoro::Task<void> markSingleWatched(MediaItem item, std::shared_ptr<TrackerIdResolver> resolver,
                                        TrackerWriteScope scope);
    QCoro::Task<void> markSingleUnwatched(MediaItem item, std::shared_ptr<TrackerIdResolver> resolver,
                                          TrackerWriteScope scope);
    QCoro::Task<void> markContainerEpisodesWatched(QList<MediaItem> episodes,
                                                   std::shared_ptr<TrackerIdResolver> resolver,
                                                   TrackerWriteScope scope);
    QCoro::Task<void> markContainerEpisodesUnwatched(QList<MediaItem> episodes,
                                                     std::shared_ptr<TrackerIdResolver> resolver,
                                                     TrackerWriteScope scope);
    QCoro::Task<void> removeSeriesEntries(std::vector<SeriesRemoval> removals, TrackerWriteScope scope);
    QCoro::Task<void> removeSeriesEntry(SeriesProgressTracker *tracker, TrackerContext context,
                                        TrackerWriteScope scope);
    QCoro::Task<void> removeAndMark(SeriesProgressTracker *tracker, TrackerContext context, TrackerWriteScope scope,
                                    std::optional<QString> key, std::shared_ptr<std::optional<qint64>> token);
    std::optional<QString> seriesGroupKey(const TrackerContext &context) const;
    std::vector<Tracker *> episodeHistoryTrackers() const;
    std::vector<Tracker *> seriesProgressTrackers() const;

    Host m_host;
    LifeGuard m_life;
};

} // namespace zorvan
