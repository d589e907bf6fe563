/*
 * Carries a user's manual watched or unwatched mark over to the trackers. A movie or episode
 * becomes one tracker context and one dispatch, while a season or show is first expanded into its
 * episodes. For those, the episode history trackers are written to per episode, and the series
 * progress trackers are served once per list entry after the loop. The write scope is captured
 * before the first wait and checked along the way, so that a mark does not continue after the
 * profile has changed. Errors end in the log at the entry point.
 */
#include "app/trackers/services/tracker_manual_marks.h"

#include "app/media/items/episode_collection.h"
#include "app/media/media_server_client.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_context_builder.h"
#include "app/trackers/services/tracker_id_resolver.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace zorvan {

namespace {

AppLogger manualMarksLog()
{
    return appLogger(lcTrackers());
}

// A single watched mark needs the episode's anime progress worked out. Inside a container this is
// left off, as the loop derives one progress per list entry, and an unwatched mark writes no
// progress at all.
constexpr TrackerContextOptions kWatchedSingle{.includeAnimeProgress = true, .fallbackToAnimeEpisodeNumber = true};
constexpr TrackerContextOptions kWatchedEpisodeOfContainer{.includeAnimeProgress = false,
                                                           .fallbackToAnimeEpisodeNumber = true};
constexpr TrackerContextOptions kUnwatched{.includeAnimeProgress = false, .fallbackToAnimeEpisodeNumber = false};

} // namespace

TrackerManualMarks::TrackerManualMarks(Host host) : m_host(std::move(host)) {}

TrackerManualMarks::~TrackerManualMarks()
{
    // Ended while the members still exist, because the coroutines here use m_host after their
    // waits.
    m_life.end();
}

QCoro::Task<void> TrackerManualMarks::markManual(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                 bool watched)
{
    // Copied before the item is moved away, because the failure log below still needs it.
    const QString id = item.id();
    // A failure anywhere in the mark is logged at debug level and goes no further, so the caller
    // cannot learn of it from the task.
    try {
        co_await m_life.guard(applyManualMark(std::move(item), std::move(client), watched));
    } catch (...) {
        manualMarksLog().debug((watched ? QStringLiteral("Trackers: manual markWatched failed for ")
                                        : QStringLiteral("Trackers: manual markUnwatched failed for "))
                                       + id,
                               errorText(std::current_exception()));
    }
}

// Both conditions must hold: the tracker can write watched states at all, and it is enabled for
// the item's library.
bool TrackerManualMarks::canWrite(const Tracker &tracker, const std::optional<QString> &libraryKey) const
{
    return tracker.canWriteWatched() && tracker.shouldScrobbleForLibrary(libraryKey);
}

bool TrackerManualMarks::hasWatchedInterest(const std::optional<QString> &libraryKey) const
{
    for (const Tracker *tracker : m_host.trackers) {
        if (canWrite(*tracker, libraryKey))
            return true;
    }
    return false;
}

// Trackers are sorted by the interface they implement, so one that implements both interfaces
// appears in both lists. The pointers are borrowed from the host and keep its order.
std::vector<Tracker *> TrackerManualMarks::episodeHistoryTrackers() const
{
    std::vector<Tracker *> out;
    for (Tracker *tracker : m_host.trackers) {
        if (dynamic_cast<EpisodeHistoryTracker *>(tracker))
            out.push_back(tracker);
    }
    return out;
}

std::vector<Tracker *> TrackerManualMarks::seriesProgressTrackers() const
{
    std::vector<Tracker *> out;
    for (Tracker *tracker : m_host.trackers) {
        if (dynamic_cast<SeriesProgressTracker *>(tracker))
            out.push_back(tracker);
    }
    return out;
}

QCoro::Task<void> TrackerManualMarks::applyManualMark(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                      bool watched)
{
    const MediaKind kind = item.kind();
    if (kind != MediaKind::movie && kind != MediaKind::episode && kind != MediaKind::season && kind != MediaKind::show)
        co_return;
    if (!client)
        co_return;
    const std::optional<QString> libraryKey = item.libraryGlobalKey();
    // Tested before a resolver is made or episodes are collected, so a mark that no tracker would
    // take costs no such work.
    if (!hasWatchedInterest(libraryKey))
        co_return;
    const LifeGuard::Token life = m_life.token();
    // The resolver asks this on every build and may do so when this object is gone, so the token
    // is checked before `this` is touched. Anime mapping is wanted only while a tracker that needs
    // it could write to this library.
    std::function<bool()> mappingWanted = [this, life, libraryKey] {
        if (!life.alive())
            return false;
        for (const Tracker *tracker : m_host.trackers) {
            if (tracker->needsPallixMapping() && canWrite(*tracker, libraryKey))
                return true;
        }
        return false;
    };
    const std::shared_ptr<TrackerIdResolver> resolver = m_host.newResolver(client, std::move(mappingWanted));
    // Taken before the first wait, so it stands for the profile that was active when the user made
    // the mark.
    const TrackerWriteScope scope = m_host.currentScope();

    if (kind == MediaKind::movie || kind == MediaKind::episode) {
        if (watched)
            co_await life.guard(markSingleWatched(std::move(item), resolver, scope));
        else
            co_await life.guard(markSingleUnwatched(std::move(item), resolver, scope));
        co_return;
    }

    QList<MediaItem> episodes;
    // Watched episodes and specials are included: a container mark covers every episode, and an
    // unwatched mark would have nothing to do with unwatched ones only.
    const EpisodeFilter everyEpisode{.unwatchedOnly = false, .includeSpecials = true};
    // The episodes are gathered into a local list of this coroutine. If collecting throws, the
    // whole mark ends in markManual() before anything has been written.
    co_await life.guard(
            collectEpisodes(*client, item.id(), item, SpecialsOrdering::respectServer, episodes, everyEpisode));
    // The profile may have changed while the episodes were being collected.
    if (!scope.isCurrent())
        co_return;
    const QString kindName = kind == MediaKind::season ? QStringLiteral("season") : QStringLiteral("show");
    manualMarksLog().debug(QStringLiteral("Trackers: manual ") + kindName + QLatin1Char(' ') + item.id()
                           + (watched ? QStringLiteral(" expanded to ") : QStringLiteral(" unwatched expanded to "))
                           + QString::number(episodes.size()) + QStringLiteral(" episodes"));
    if (watched)
        co_await life.guard(markContainerEpisodesWatched(std::move(episodes), resolver, scope));
    else
        co_await life.guard(markContainerEpisodesUnwatched(std::move(episodes), resolver, scope));
}

QCoro::Task<void> TrackerManualMarks::markSingleWatched(MediaItem item, std::shared_ptr<TrackerIdResolver> resolver,
                                                        TrackerWriteScope scope)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<TrackerContext> context =
            co_await life.guard(buildTrackerContext(item, *resolver, kWatchedSingle));
    if (!context) {
        manualMarksLog().debug(QStringLiteral("Trackers: no external IDs for manually watched ") + item.id());
        co_return;
    }
    // Unlike an episode in a container, a single mark is dispatched to all of the host's trackers
    // at once, series progress trackers included.
    co_await life.guard(m_host.writes->dispatch(m_host.trackers, *context, scope, true));
}

QCoro::Task<void> TrackerManualMarks::markSingleUnwatched(MediaItem item, std::shared_ptr<TrackerIdResolver> resolver,
                                                          TrackerWriteScope scope)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<TrackerContext> context = co_await life.guard(buildTrackerContext(item, *resolver, kUnwatched));
    if (!context) {
        manualMarksLog().debug(QStringLiteral("Trackers: no external IDs for manually unwatched ") + item.id());
        co_return;
    }
    // Unwatching one episode never changes an anime list entry.
    std::vector<Tracker *> trackers = item.isMovie() ? m_host.trackers : episodeHistoryTrackers();
    co_await life.guard(m_host.writes->dispatch(std::move(trackers), *context, scope, false));
}

// Joins the entry ids of all writable series trackers, such as "A=10|B=7". Episodes share a group
// only if every such tracker puts them in the same entry: when A moves on to entry 11 while B
// stays at 7, a second group begins. None means that no series tracker has an entry for the
// episode.
std::optional<QString> TrackerManualMarks::seriesGroupKey(const TrackerContext &context) const
{
    QStringList parts;
    for (Tracker *tracker : m_host.trackers) {
        const auto *series = dynamic_cast<const SeriesProgressTracker *>(tracker);
        if (!series || !canWrite(*tracker, context.libraryGlobalKey))
            continue;
        if (const std::optional<qint64> entry = series->seriesEntryId(context))
            parts << tracker->name() + QLatin1Char('=') + QString::number(*entry);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('|'));
}

QCoro::Task<void> TrackerManualMarks::markContainerEpisodesWatched(QList<MediaItem> episodes,
                                                                   std::shared_ptr<TrackerIdResolver> resolver,
                                                                   TrackerWriteScope scope)
{
    const LifeGuard::Token life = m_life.token();
    // Only history trackers are written to inside the loop; list trackers would otherwise get one
    // update per episode.
    const std::vector<Tracker *> history = episodeHistoryTrackers();
    QStringList groupOrder;
    QHash<QString, SeriesProgress> groups;
    int resolved = 0;
    for (const MediaItem &episode : episodes) {
        const std::optional<TrackerContext> context =
                co_await life.guard(buildTrackerContext(episode, *resolver, kWatchedEpisodeOfContainer));
        // Leaving here also skips the series updates after the loop, though history writes already
        // dispatched stay.
        if (!scope.isCurrent())
            co_return;
        if (!context)
            continue;
        co_await life.guard(m_host.writes->dispatch(history, *context, scope, true));
        // Counts the episodes whose ids were resolved, not the writes that succeeded.
        ++resolved;
        const std::optional<QString> key = seriesGroupKey(*context);
        if (!key)
            continue;
        auto group = groups.find(*key);
        if (group == groups.end()) {
            // QHash has no stable order, so the order in which groups first appear is kept
            // separately.
            groupOrder << *key;
            // The group's first episode lends its ids, library and season to the series update
            // below.
            group = groups.insert(*key, SeriesProgress{.templateContext = *context});
        }
        ++group->episodeCount;
        // Keeps the highest progress rather than the last, as episodes need not arrive in
        // ascending order: 3, 12, 5 leaves 12.
        if (context->animeProgress && (!group->maxProgress || *context->animeProgress > *group->maxProgress))
            group->maxProgress = context->animeProgress;
    }
    manualMarksLog().debug(
            QStringLiteral("Trackers: manual container resolved %1/%2 episodes").arg(resolved).arg(episodes.size()));

    const std::vector<Tracker *> series = seriesProgressTrackers();
    for (const QString &key : std::as_const(groupOrder)) {
        const SeriesProgress group = groups.value(key);
        // If no episode of the group had a progress, the number of its episodes stands in: 12
        // resolved episodes give progress 12.
        const int progress = group.maxProgress.value_or(group.episodeCount);
        const TrackerContext &first = group.templateContext;
        // Each series update is written as an episode context whose number is the group's
        // progress, so a whole season reaches the list as one write. An unknown season becomes 0.
        const TrackerContext entry =
                TrackerContext::episode(first.anime, progress, first.external, first.libraryGlobalKey, first.ratingKey,
                                        first.season.value_or(0), progress);
        co_await life.guard(m_host.writes->dispatch(series, entry, scope, true));
    }
    manualMarksLog().debug(
            QStringLiteral("Trackers: manual container resolved %1 series entries").arg(groupOrder.size()));
}

QCoro::Task<void> TrackerManualMarks::markContainerEpisodesUnwatched(QList<MediaItem> episodes,
                                                                     std::shared_ptr<TrackerIdResolver> resolver,
                                                                     TrackerWriteScope scope)
{
    const LifeGuard::Token life = m_life.token();
    const std::vector<Tracker *> history = episodeHistoryTrackers();
    std::vector<SeriesRemoval> removals;
    int resolved = 0;
    for (const MediaItem &episode : episodes) {
        const std::optional<TrackerContext> context =
                co_await life.guard(buildTrackerContext(episode, *resolver, kUnwatched));
        if (!scope.isCurrent())
            co_return;
        if (!context)
            continue;
        co_await life.guard(m_host.writes->dispatch(history, *context, scope, false));
        // Entries are collected per tracker here, without the joint key used for watched marks,
        // because each removal concerns one tracker's list only.
        for (Tracker *tracker : m_host.trackers) {
            auto *series = dynamic_cast<SeriesProgressTracker *>(tracker);
            if (!series || !canWrite(*tracker, context->libraryGlobalKey))
                continue;
            const std::optional<qint64> entry = series->seriesEntryId(*context);
            if (!entry)
                continue;
            // A later episode of the same entry stands for it.
            auto known = std::find_if(removals.begin(), removals.end(), [&](const SeriesRemoval &removal) {
                return removal.tracker == series && removal.entryId == *entry;
            });
            if (known != removals.end())
                known->context = *context;
            else
                removals.push_back(SeriesRemoval{.tracker = series, .entryId = *entry, .context = *context});
        }
        ++resolved;
    }
    manualMarksLog().debug(QStringLiteral("Trackers: manual container unwatched resolved %1/%2 episodes")
                                   .arg(resolved)
                                   .arg(episodes.size()));
    // Removals wait until every episode has been handled, so a profile change noticed in the loop
    // drops all of them.
    co_await life.guard(removeSeriesEntries(std::move(removals), scope));
}

QCoro::Task<void> TrackerManualMarks::removeSeriesEntries(std::vector<SeriesRemoval> removals, TrackerWriteScope scope)
{
    const LifeGuard::Token life = m_life.token();
    std::vector<QCoro::Task<void>> runs;
    std::vector<SeriesProgressTracker *> trackers;
    QHash<SeriesProgressTracker *, int> attempted;
    for (const SeriesRemoval &removal : removals) {
        // A QCoro task starts running when it is called, so the removals overlap instead of
        // waiting for each other. Each one catches its own removal error, so a failed removal does
        // not stop the rest.
        runs.push_back(removeSeriesEntry(removal.tracker, removal.context, scope));
        // The tracker is recorded at its first entry only, which gives the log lines below a fixed
        // order that the hash could not.
        if (!attempted.contains(removal.tracker))
            trackers.push_back(removal.tracker);
        ++attempted[removal.tracker];
    }
    co_await life.guard(awaitAll(std::move(runs)));
    // The counts are of removals attempted; those that failed or were skipped for a changed
    // profile are included.
    for (SeriesProgressTracker *tracker : trackers) {
        manualMarksLog().debug(QStringLiteral("Trackers: manual container unwatched removed %1 %2 entries")
                                       .arg(attempted.value(tracker))
                                       .arg(tracker->name()));
    }
}

QCoro::Task<void> TrackerManualMarks::removeAndMark(SeriesProgressTracker *tracker, TrackerContext context,
                                                    TrackerWriteScope scope, std::optional<QString> key,
                                                    std::shared_ptr<std::optional<qint64>> token)
{
    const LifeGuard::Token life = m_life.token();
    // The direct write is noted only after the removal has succeeded. If it throws, the token
    // stays empty and nothing is noted.
    co_await life.guard(tracker->removeFromList(std::move(context)));
    if (key)
        *token = m_host.writes->queue().noteDirectWrite(scope.profileId, *key);
}

QCoro::Task<void> TrackerManualMarks::removeSeriesEntry(SeriesProgressTracker *tracker, TrackerContext context,
                                                        TrackerWriteScope scope)
{
    // A removal begun for a profile that is no longer active is not made.
    if (!scope.isCurrent())
        co_return;
    const LifeGuard::Token life = m_life.token();
    // May be none, in which case no direct write is noted and the token stays empty.
    const std::optional<QString> key = TrackerWatchedWrites::coalesceKeyFor(*tracker, context);
    // The action returns nothing, so this shared slot carries the token back. Shared ownership
    // keeps it valid for whichever of the action and this coroutine ends last.
    const auto token = std::make_shared<std::optional<qint64>>();
    // The lambda is not a coroutine itself: it passes its captures by value to removeAndMark(),
    // whose own frame keeps them. The running removal therefore does not depend on the lambda
    // staying alive.
    std::function<QCoro::Task<void>()> action = [this, tracker, context, scope, key, token] {
        return removeAndMark(tracker, context, scope, key, token);
    };
    // On failure the queue is not settled, because no write took place that could stand in for
    // what is queued under this key.
    try {
        co_await life.guard(m_host.writes->sequencedByKey<void>(scope, key, action));
    } catch (...) {
        manualMarksLog().debug(tracker->name() + QStringLiteral(": removeFromList failed"),
                               errorText(std::current_exception()));
        co_return;
    }
    // Runs after the sequenced action has finished, so the token noted by the removal is already
    // in its slot.
    co_await life.guard(m_host.writes->settleQueueAfterWrite(key, *token, scope, std::nullopt));
}

} // namespace zorvan
