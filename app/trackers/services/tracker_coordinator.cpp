/*
 * Follows one playback from its start to its stop and turns it into scrobbles and watched writes.
 * A start first resolves the item's ids in a coroutine, and m_playback is set only after that;
 * position ticks feed m_timeline, which tells when the watched threshold is reached. A tracker
 * whose scrobble has started is left out of the threshold write and settled after the stop
 * instead. Three life guards mark work that has been overtaken: one for the newest start, one for
 * the profile and one for the coordinator itself.
 */
#include "app/trackers/services/tracker_coordinator.h"

#include "app/media/media_server_client.h"
#include "app/trackers/services/scrobble_channel.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_context_builder.h"
#include "app/trackers/services/tracker_id_resolver.h"
#include "app/trackers/services/tracker_manual_marks.h"
#include "app/trackers/services/tracker_watched_writes.h"
#include "app/trackers/services/tracker_write_queue.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

namespace {

// The watched fraction while no playback is known.
constexpr double kIdleWatchedFraction = 0.8;

AppLogger coordinatorLog()
{
    return appLogger(lcTrackers());
}

const QString kWatchedReconciliation = QStringLiteral("watched reconciliation");

// Swallows every failure after logging it, so that one tracker that cannot initialise does not
// fail the joint wait in initializeTrackers().
QCoro::Task<void> initializeTracker(Tracker *tracker)
{
    try {
        co_await tracker->initialize();
    } catch (...) {
        coordinatorLog().debug(tracker->name() + QStringLiteral(": initialize failed"),
                               errorText(std::current_exception()));
    }
}

} // namespace

// The playback being reported: its context and the trackers that take its scrobbles.
struct TrackerCoordinator::Playback
{
    TrackerContext context;
    PlaybackTargets targets;
};

// With empty services there is no queue and no resolver factory, so m_writes and m_manualMarks
// stay null and runStart() never sets a playback. This is why the other methods test these
// pointers before use.
TrackerCoordinator::TrackerCoordinator() : TrackerCoordinator(TrackerCoordinatorServices{}) {}

TrackerCoordinator::TrackerCoordinator(TrackerCoordinatorServices services)
    : m_trackers(std::move(services.trackers)),
      m_writeQueue(services.writeQueue),
      m_newResolver(std::move(services.newResolver)),
      m_timeline(kIdleWatchedFraction)
{
    // Only trackers with the realtime scrobble role get a channel; the others are reached through
    // watched writes alone.
    for (Tracker *tracker : m_trackers) {
        if (auto *scrobbling = dynamic_cast<RealtimeScrobbleTracker *>(tracker))
            m_channels.push_back(std::make_unique<ScrobbleChannel>(*scrobbling));
    }
    if (m_writeQueue) {
        m_writes = std::make_unique<TrackerWatchedWrites>(m_trackers, *m_writeQueue);
        // The marks hold a plain pointer to m_writes, so m_writes must be made first and must go
        // last. The member order in the class sees to the second, as members are destroyed in
        // reverse.
        m_manualMarks = std::make_unique<TrackerManualMarks>(TrackerManualMarks::Host{
                .trackers = m_trackers, .writes = m_writes.get(), .newResolver = m_newResolver, .currentScope = [this] {
                    return currentScope();
                }});
    }
}

TrackerCoordinator::~TrackerCoordinator()
{
    // A resolver is shared and can outlive the coordinator; its mapping callback tests this life
    // before it touches any member.
    m_life.end();
}

SharedFuture<void> TrackerCoordinator::initialize()
{
    return share(initializeTrackers());
}

QCoro::Task<void> TrackerCoordinator::initializeTrackers()
{
    std::vector<QCoro::Task<void>> runs;
    runs.reserve(m_trackers.size());
    for (Tracker *tracker : m_trackers)
        runs.push_back(initializeTracker(tracker));
    co_await awaitAll(std::move(runs));
}

// A snapshot taken when work begins. The generation moves on with every profile change, so a write
// that carries an older one can be told apart even if the same profile id becomes active again.
TrackerWriteScope TrackerCoordinator::currentScope() const
{
    return TrackerWriteScope{.profileId = m_profileId, .generation = m_profiles.current()};
}

bool TrackerCoordinator::canWrite(const Tracker &tracker, const std::optional<QString> &libraryKey) const
{
    return tracker.canWriteWatched() && tracker.shouldScrobbleForLibrary(libraryKey);
}

bool TrackerCoordinator::canReport(const Tracker &tracker, const std::optional<QString> &libraryKey) const
{
    return tracker.canReportPlayback() && tracker.shouldScrobbleForLibrary(libraryKey);
}

// Decides whether ids are worth resolving at all. One tracker that may write watched marks for the
// library is enough; one that can only report playback counts only if it is also an
// EpisodeHistoryTracker.
bool TrackerCoordinator::hasPlaybackInterest(const std::optional<QString> &libraryKey) const
{
    for (const Tracker *tracker : m_trackers) {
        if (canWrite(*tracker, libraryKey))
            return true;
        if (dynamic_cast<const EpisodeHistoryTracker *>(tracker) && canReport(*tracker, libraryKey))
            return true;
    }
    return false;
}

bool TrackerCoordinator::animeMappingWanted(const std::optional<QString> &libraryKey) const
{
    for (const Tracker *tracker : m_trackers) {
        // The ability to report playback does not count here: only a tracker that may write to
        // this library makes the mapping worth its work.
        if (tracker->needsPallixMapping() && canWrite(*tracker, libraryKey))
            return true;
    }
    return false;
}

// Leaves out each tracker that owns a started scrobble, because stopPlayback() reconciles it or
// writes for it after the stop. With trackers A, B and C and a started scrobble on B alone, the
// result is A and C, in that order.
std::vector<Tracker *> TrackerCoordinator::thresholdTrackers(const PlaybackTargets &targets) const
{
    std::vector<Tracker *> out;
    for (Tracker *tracker : m_trackers) {
        const bool owner = std::any_of(targets.begin(), targets.end(), [tracker](const auto &target) {
            return target->started() && static_cast<Tracker *>(&target->tracker()) == tracker;
        });
        if (!owner)
            out.push_back(tracker);
    }
    return out;
}

// Leaves m_playbacks and the resolver alone, so runStart() can call it halfway through without
// superseding itself or losing its resolver.
void TrackerCoordinator::reset()
{
    m_playback.reset();
    m_currentLibraryKey.reset();
    m_timeline.reset(PlaybackTimeline::Duration{0}, std::nullopt, kIdleWatchedFraction);
    m_watchedDispatched = false;
}

void TrackerCoordinator::startPlayback(MediaItem item, std::shared_ptr<MediaServerClient> client, bool live)
{
    runDetached(runStart(std::move(item), std::move(client), live), QStringLiteral("Trackers: playback start failed"),
                LogLevel::debug);
}

QCoro::Task<void> TrackerCoordinator::runStart(MediaItem item, std::shared_ptr<MediaServerClient> client, bool live)
{
    // Taken before any check, so that even an item that is not reported overtakes an earlier start
    // that is still resolving its ids.
    const LifeGuard::Token playback = m_playbacks.begin();
    if (live || !client || !m_newResolver || (!item.isMovie() && !item.isEpisode())) {
        reset();
        co_return;
    }
    const std::optional<QString> libraryKey = item.libraryGlobalKey();
    if (!hasPlaybackInterest(libraryKey)) {
        reset();
        co_return;
    }
    // Set before the ids are resolved, because the mapping callback below reads it while the
    // resolver builds its result.
    m_currentLibraryKey = libraryKey;
    const QString serverId = client->scopedServerId();
    // The resolver and its cache are kept across playbacks from the same server, and replaced once
    // the scoped server id differs.
    if (!m_resolver || m_resolverServerId != serverId) {
        if (m_resolver)
            m_resolver->clearCache();
        std::function<bool()> mappingWanted = [this, life = m_life.token()] {
            return life.alive() && animeMappingWanted(m_currentLibraryKey);
        };
        m_resolver = m_newResolver(client, std::move(mappingWanted));
        m_resolverServerId = serverId;
    }
    // This copy keeps the resolver alive during the wait below: buildTrackerContext() holds only a
    // reference, and cancelInFlight() may drop m_resolver in the meantime.
    const std::shared_ptr<TrackerIdResolver> resolver = m_resolver;
    std::optional<TrackerContext> context;
    try {
        const TrackerContextOptions options;
        context = co_await playback.guard(buildTrackerContext(item, *resolver, options));
    } catch (...) {
        // Only while this start is still the newest one.
        coordinatorLog().debug(QStringLiteral("Trackers: could not resolve ids for ") + item.id(),
                               errorText(std::current_exception()));
        reset();
        co_return;
    }
    if (!context) {
        coordinatorLog().debug(QStringLiteral("Trackers: no external IDs for ") + item.id());
        reset();
        co_return;
    }
    // Clears what an earlier playback left behind, including the dispatched flag, and any position
    // that ticks recorded while the ids were being resolved.
    reset();
    const std::optional<PlaybackTimeline::Duration> duration =
            item.durationMs() ? std::optional(PlaybackTimeline::Duration(*item.durationMs())) : std::nullopt;
    // Playback may resume midway, so the timeline begins at the stored view offset, or at 0
    // without one. An unknown duration stays empty until updateDuration() brings it.
    m_timeline.reset(PlaybackTimeline::Duration(item.viewOffsetMs().value_or(0)), duration, client->watchedThreshold());
    auto current = std::make_unique<Playback>();
    current->context = std::move(*context);
    for (const std::unique_ptr<ScrobbleChannel> &channel : m_channels) {
        RealtimeScrobbleTracker &tracker = channel->tracker();
        // Chosen once per playback: a tracker that becomes able to report later gets no target
        // until the next start.
        if (canReport(tracker, current->context.libraryGlobalKey))
            current->targets.push_back(std::make_shared<PlaybackTarget>(*channel, tracker.trackerClient()));
    }
    m_playback = std::move(current);
    scrobble(TrackerScrobbleState::start);
}

SharedFuture<void> TrackerCoordinator::scrobble(TrackerScrobbleState state)
{
    // A pause or resume that comes before the first start has resolved its ids ends here and sends
    // nothing.
    if (!m_playback)
        return SharedFuture<void>::completed();
    return sendScrobble(m_playback->context, state, m_playback->targets, m_timeline.progressPercent());
}

void TrackerCoordinator::updatePosition(std::chrono::milliseconds position)
{
    // The timeline is moved on even without a playback; only the scrobbles and the watched write
    // need one.
    const bool jumped = m_timeline.updatePosition(position);
    if (!m_playback)
        return;
    if (jumped)
        scrobble(TrackerScrobbleState::seek);
    if (m_watchedDispatched || !m_timeline.watchedThresholdReached())
        return;
    // Set before the write begins, so that the next tick does not dispatch it again. It stays set
    // until reset(), and stopPlayback() reads it to know that a watch is due.
    m_watchedDispatched = true;
    if (m_writes) {
        runDetached(
                m_writes->dispatch(thresholdTrackers(m_playback->targets), m_playback->context, currentScope(), true),
                QStringLiteral("Trackers: watched write failed"), LogLevel::debug);
    }
}

void TrackerCoordinator::updateDuration(std::chrono::milliseconds duration)
{
    m_timeline.updateDuration(duration);
}

SharedFuture<void> TrackerCoordinator::pausePlayback()
{
    return scrobble(TrackerScrobbleState::pause);
}

SharedFuture<void> TrackerCoordinator::resumePlayback()
{
    return scrobble(TrackerScrobbleState::start);
}

QCoro::Task<void> TrackerCoordinator::stopPlayback()
{
    // Comes first, so that a start still resolving its ids cannot set up a playback after this
    // stop.
    m_playbacks.supersede();
    const std::unique_ptr<Playback> playback = std::move(m_playback);
    // These values must be read before reset() clears the timeline and the flag. If the threshold
    // write went out earlier, watchDue is true whatever the timeline says now, and
    // thresholdWriteToMake is false; if the threshold is reached but not yet dispatched, both are
    // true.
    const double percent = m_timeline.progressPercent();
    const bool reachedNow = m_timeline.watchedThresholdReached();
    const bool watchDue = m_watchedDispatched || reachedNow;
    const bool thresholdWriteToMake = reachedNow && !m_watchedDispatched;
    reset();
    if (!playback)
        co_return;
    // From here on the work uses local copies, since a new playback or another profile may replace
    // the members during the waits below. The scope stays that of the profile the playback ended
    // under.
    const LifeGuard::Token life = m_life.token();
    const TrackerWriteScope scope = currentScope();
    const TrackerContext context = playback->context;
    const PlaybackTargets targets = playback->targets;
    // Collected before the stop is sent, so it matches the started scrobbles that
    // thresholdTrackers() leaves out.
    PlaybackTargets owners;
    for (const std::shared_ptr<PlaybackTarget> &target : targets) {
        if (target->started())
            owners.push_back(target);
    }

    std::vector<QCoro::Task<void>> first;
    if (thresholdWriteToMake && m_writes)
        first.push_back(m_writes->dispatch(thresholdTrackers(targets), context, scope, true));
    first.push_back(awaitShared(sendScrobble(context, TrackerScrobbleState::stop, targets, percent)));
    co_await life.guard(awaitAll(std::move(first)));

    // Every channel is waited for before stopConfirmed() is read below, since that answer decides
    // between reconciling and writing.
    std::vector<ScrobbleChannel *> channels;
    for (const std::unique_ptr<ScrobbleChannel> &channel : m_channels)
        channels.push_back(channel.get());
    co_await life.guard(settleScrobbles(std::move(channels)));

    if (!watchDue)
        co_return;
    PlaybackTargets reconcile;
    std::vector<Tracker *> explicitWrites;
    // An owner whose binding has changed gets neither treatment. A confirmed stop is reconciled
    // with the service; without confirmation the watched mark is written explicitly, so the watch
    // does not depend on the scrobble.
    for (const std::shared_ptr<PlaybackTarget> &owner : owners) {
        if (!owner->bindingIntact(kWatchedReconciliation))
            continue;
        if (owner->stopConfirmed())
            reconcile.push_back(owner);
        else
            explicitWrites.push_back(&owner->tracker());
    }
    std::vector<QCoro::Task<void>> second;
    second.push_back(reconcileWatchedAfterStop(std::move(reconcile), context, scope, percent));
    if (!explicitWrites.empty() && m_writes)
        second.push_back(m_writes->dispatch(std::move(explicitWrites), context, scope, true));
    co_await life.guard(awaitAll(std::move(second)));
}

QCoro::Task<void> TrackerCoordinator::reconcileWatchedAfterStop(PlaybackTargets targets, TrackerContext context,
                                                                TrackerWriteScope scope, double percent)
{
    const LifeGuard::Token life = m_life.token();
    std::vector<QCoro::Task<void>> runs;
    for (const std::shared_ptr<PlaybackTarget> &target : targets) {
        if (!target->bindingIntact(kWatchedReconciliation))
            continue;
        // The lambda captures nothing on purpose: its closure dies at the end of each pass while
        // the coroutine may still be suspended. Parameters are copied into the coroutine's own
        // frame and stay valid.
        auto reconcileOne = [](TrackerCoordinator *self, LifeGuard::Token life, std::shared_ptr<PlaybackTarget> target,
                               TrackerContext context, TrackerWriteScope scope, double percent) -> QCoro::Task<void> {
            RealtimeScrobbleTracker &tracker = target->tracker();
            try {
                co_await life.guard(tracker.reconcileWatchedAfterStop(context, percent));
                co_return;
            } catch (...) {
                coordinatorLog().debug(tracker.name()
                                               + QStringLiteral(": reconcileWatchedAfterStop failed, queued for retry"),
                                       errorText(std::current_exception()));
            }
            // Reached only after a failure, as success returns inside the try. The queueing stands
            // outside the handler because C++ allows no co_await within a catch block.
            if (self->m_writes)
                co_await life.guard(self->m_writes->enqueueWrite(&tracker, context, scope, true));
        };
        runs.push_back(reconcileOne(this, life, target, context, scope, percent));
    }
    co_await life.guard(awaitAll(std::move(runs)));
}

// Unlike stopPlayback(), this sends no stop scrobble and makes no watched write. Dropping the
// resolver makes the next start build a new one, even for the same server.
void TrackerCoordinator::cancelInFlight()
{
    m_playbacks.supersede();
    for (const std::unique_ptr<ScrobbleChannel> &channel : m_channels)
        channel->clearWaiting();
    reset();
    if (m_resolver)
        m_resolver->clearCache();
    m_resolver.reset();
    m_resolverServerId.reset();
}

void TrackerCoordinator::onActiveProfileChanged(QString profileId)
{
    // The id and the generation change together, with no suspension between them, so no scope can
    // pair the new profile with the old generation.
    m_profileId = std::move(profileId);
    m_profiles.supersede();
    cancelInFlight();
}

void TrackerCoordinator::invalidateResolverCache()
{
    // The resolver itself stays in use; only its found ids go, so the next lookup starts afresh.
    if (m_resolver)
        m_resolver->clearCache();
}

QCoro::Task<void> TrackerCoordinator::markWatched(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    if (!m_manualMarks)
        co_return;
    co_await m_manualMarks->markManual(std::move(item), std::move(client), true);
}

QCoro::Task<void> TrackerCoordinator::markUnwatched(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    if (!m_manualMarks)
        co_return;
    co_await m_manualMarks->markManual(std::move(item), std::move(client), false);
}

void TrackerCoordinator::flushWriteQueue()
{
    runDetached(flushWriteQueueAndWait(), QStringLiteral("Trackers: write queue flush failed"), LogLevel::debug);
}

QCoro::Task<void> TrackerCoordinator::flushWriteQueueAndWait()
{
    if (!m_writes)
        co_return;
    // The scope is taken once, at the call, so the whole replay belongs to the profile that was
    // active then.
    co_await m_writes->flush(currentScope());
}

} // namespace zorvan
