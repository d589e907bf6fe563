/*
 * Decides when the player's tracks are complete enough to choose from, runs the selection passes,
 * and saves the resulting choices to the server. applyTrackSelectionWhenReady starts a pass at
 * once or waits on track updates and a two-stage timer. Passes run one at a time through
 * applyTrackSelection, and runPass hands the work to TrackSelectionService. A token from
 * m_selections ties waits and passes to one selection; a user choice or dispose supersedes it, and
 * stale work then stops at its next check. User changes wait for the last dispatched player
 * command before they are saved.
 */
#include "app/services/tracks/track_manager.h"

#include "app/i18n/translations.h"
#include "app/media/items/track_label_builder.h"
#include "app/services/services_log.h"
#include "app/services/tracks/track_matching.h"
#include "app/services/tracks/track_selection_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// The two waits follow each other: 5,000 ms plus 25,000 ms make the 30 seconds named in the
// deadline warning. The log texts spell out these durations, so change them together.
constexpr qint64 firstWaitMs = 5'000;
constexpr qint64 deadlineWaitMs = 25'000;
constexpr qint64 osdDurationMs = 1'000;

std::optional<int> channelCount(const AudioTrack &track)
{
    return track.channels ? std::optional<int>(int(*track.channels)) : std::nullopt;
}

AppLogger tracksLog()
{
    return appLogger(lcTracks());
}

} // namespace

// Shared ownership is required: passes and callbacks use shared_from_this and weak_from_this,
// which need an owning shared_ptr.
std::shared_ptr<TrackManager> TrackManager::create(TrackManagerOptions options)
{
    return std::shared_ptr<TrackManager>(new TrackManager(std::move(options)));
}

// m_player is initialised from m_options, not from the parameter, which has been moved from by
// then. This needs m_options to be declared before m_player, and options.player to be non-null.
TrackManager::TrackManager(TrackManagerOptions options) : m_options(std::move(options)), m_player(*m_options.player) {}

bool TrackManager::managerIsActive() const
{
    return !m_disposed && m_options.isActive();
}

// Work that resumes after a wait must ask this again, since the token may have been superseded or
// the manager disposed meanwhile.
bool TrackManager::isSelectionCurrent(const LifeGuard::Token &selection) const
{
    return managerIsActive() && selection.alive();
}

// True while the source lists audio streams but the player shows no real audio track yet.
bool TrackManager::awaitingAdvertisedAudio(const Tracks &tracks) const
{
    return m_options.mediaInfo && !m_options.mediaInfo->audioTracks.isEmpty() && realTracks(tracks.audio).isEmpty();
}

bool TrackManager::secondaryPreferenceResolves(const Tracks &tracks) const
{
    const auto &preference = m_options.secondarySubtitlePreference;
    // Nothing to find counts as resolved.
    if (!preference || preference->isOff())
        return true;
    // An intent preference is never reported as resolved here; only a concrete track is looked up.
    // If the source owns the primary subtitle, such a preference leaves the start of the pass to
    // the timers.
    const SubtitleTrack *track = preference->trackValue();
    if (!track)
        return false;
    const TrackSelectionService service(nullptr, std::nullopt, *m_options.metadata, m_options.mediaInfo);
    const auto hit = service.findBestSubtitleMatch(realTracks(tracks.subtitle), *track);
    return hit && hit->id != u"no";
}

// Readiness is a trial run of the selection: the service gets no player, so nothing is applied.
// When the source owns the primary subtitle, only the secondary subtitle and the advertised audio
// are waited for.
bool TrackManager::tracksReadyForSelection(const Tracks &tracks) const
{
    if (m_options.sourceOwnsPrimarySubtitle)
        return secondaryPreferenceResolves(tracks) && !awaitingAdvertisedAudio(tracks);
    if (tracks.audio.isEmpty() && tracks.subtitle.isEmpty())
        return false;
    const TrackSelectionService service(nullptr, std::nullopt, *m_options.metadata, m_options.mediaInfo);
    // Audio is chosen first because the subtitle choice takes the chosen audio track as an input.
    // Only the subtitle result decides readiness; a missing audio choice is passed on as none.
    const auto audio = service.selectAudioTrack(realTracks(tracks.audio), m_options.carriedAudioTrack);
    const std::optional<AudioTrack> chosenAudio = audio ? std::optional<AudioTrack>(audio->track) : std::nullopt;
    return service.selectSubtitleTrack(realTracks(tracks.subtitle), m_options.subtitlePreference, chosenAudio)
            .has_value();
}

// The subscription and the timer belong to one wait, so whichever ends it must cancel both, or the
// other would start a further pass.
void TrackManager::stopWaiting()
{
    m_tracksSubscription.cancel();
    m_readinessTimer.stop();
}

// The manager is passed as a parameter instead of a capture. Coroutine parameters are copied into
// the coroutine frame, while captures live in the temporary lambda, which is gone by the time the
// pass resumes. The shared pointer keeps the manager alive until the pass ends.
void TrackManager::startPass(bool waitForPendingSource)
{
    runDetached(
            [](std::shared_ptr<TrackManager> self, bool wait) -> QCoro::Task<void> {
                co_await self->applyTrackSelection(wait);
            }(shared_from_this(), waitForPendingSource),
            QStringLiteral("Track selection pass failed"));
}

void TrackManager::applyTrackSelectionWhenReady()
{
    if (!managerIsActive())
        return;
    // The token is taken before waiting, so a later supersede silences both callbacks below.
    const LifeGuard::Token selection = m_selections.current();
    if (tracksReadyForSelection(m_player.currentTracks())) {
        startPass(true);
        return;
    }
    // Weak, so that the callbacks stored in the subscription and the timer do not keep the manager
    // alive.
    std::weak_ptr<TrackManager> weak = weak_from_this();
    m_tracksSubscription = m_player.listenTracks([weak, selection](const Tracks &tracks) {
        const auto self = weak.lock();
        if (!self || !self->isSelectionCurrent(selection) || !self->tracksReadyForSelection(tracks))
            return;
        // The wait is ended before the pass starts, so that further track updates do not start
        // more passes.
        self->stopWaiting();
        self->startPass(true);
    });
    m_readinessTimer.start(firstWaitMs, [weak, selection] {
        if (const auto self = weak.lock())
            self->onFirstWaitElapsed(selection);
    });
}

// After the first 5 seconds there are two outcomes. If the source advertises subtitles that still
// do not resolve, a pass applies what is there and the wait goes on for 25 seconds more. Otherwise
// waiting ends with one pass over the tracks as they are.
void TrackManager::onFirstWaitElapsed(const LifeGuard::Token &selection)
{
    if (!isSelectionCurrent(selection))
        return;
    const bool advertisesSubtitles = m_options.mediaInfo && !m_options.mediaInfo->subtitleTracks.isEmpty();
    if (advertisesSubtitles && !tracksReadyForSelection(m_player.currentTracks())) {
        tracksLog().warning(
                QStringLiteral("Native subtitle tracks are still pending after 5 seconds; applying ready track "
                               "settings and continuing to wait"));
        startPass(true);
        std::weak_ptr<TrackManager> weak = weak_from_this();
        // The subscription stays open: ready tracks still start a pass and stop this timer.
        m_readinessTimer.start(deadlineWaitMs, [weak, selection] {
            if (const auto self = weak.lock())
                self->onDeadline(selection);
        });
        return;
    }
    stopWaiting();
    startPass(true);
}

// Ends the wait whether or not the tracks resolved. The last pass gets waitForPendingSource false,
// unlike the earlier ones, as nothing here will start another pass for tracks that arrive later.
void TrackManager::onDeadline(const LifeGuard::Token &selection)
{
    if (!isSelectionCurrent(selection))
        return;
    stopWaiting();
    if (!tracksReadyForSelection(m_player.currentTracks()))
        tracksLog().warning(
                QStringLiteral("Advertised native subtitle selection did not resolve before the 30-second deadline"));
    startPass(false);
}

// Lets one pass run at a time; a call made during a pass waits for it and then runs its own.
// Returns false when the selection is superseded or the pass throws, so callers see no exception
// from the pass itself.
QCoro::Task<bool> TrackManager::applyTrackSelection(bool waitForPendingSource)
{
    // Keeps the manager alive across the suspensions below.
    const auto self = shared_from_this();
    const LifeGuard::Token selection = m_selections.current();
    if (!isSelectionCurrent(selection))
        co_return false;
    if (m_applyInFlight && m_applyCompletion) {
        const SharedFuture<void> running = m_applyCompletion->future();
        co_await running;
        if (!isSelectionCurrent(selection))
            co_return false;
        // Calling again instead of going on repeats the in-flight check: with two waiters, the
        // first to resume may already have started a new pass that the second must wait for.
        co_return co_await applyTrackSelection(waitForPendingSource);
    }
    m_applyInFlight = true;
    Promise<void> completion;
    m_applyCompletion = completion;
    bool result = false;
    try {
        result = co_await runPass(selection, waitForPendingSource);
    } catch (...) {
        tracksLog().warning(QStringLiteral("Failed to apply track selection"), errorText(std::current_exception()));
        result = false;
    }
    // The flag is cleared before the completion is signalled, since a waiter resumed by it
    // re-enters this method and must not find the finished pass still marked as running.
    m_applyInFlight = false;
    // Drops only this pass's own completion, never one that belongs to another pass.
    if (m_applyCompletion && m_applyCompletion->future().sameAs(completion.future()))
        m_applyCompletion.reset();
    completion.setValue();
    co_return result;
}

// Gathers the inputs of a pass, then lets the service choose and apply. The selection is checked
// after the waits for settings and speed, because a user choice or dispose can come in while
// suspended.
QCoro::Task<bool> TrackManager::runPass(LifeGuard::Token selection, bool waitForPendingSource)
{
    if (m_options.waitForProfileSettings)
        co_await m_options.waitForProfileSettings();
    if (!isSelectionCurrent(selection))
        co_return false;
    // Looked up only after the profile settings have been waited for. Without a lookup the service
    // runs with no profile.
    const auto profile = m_options.profileLookup ? m_options.profileLookup() : std::nullopt;
    double speed = 1.0;
    if (m_options.playbackSpeed)
        speed = co_await m_options.playbackSpeed();
    if (!isSelectionCurrent(selection))
        co_return false;

    // The service lives in this coroutine's frame, so the pass has to be awaited here; returning
    // its task without awaiting would destroy the service while the pass still uses it.
    TrackSelectionService service(&m_player, profile, *m_options.metadata, m_options.mediaInfo);
    std::weak_ptr<TrackManager> weak = weak_from_this();
    // The callbacks hold the manager weakly and do nothing once it is gone; isCurrent then answers
    // false, which marks the pass as stale.
    TrackSelectionPass pass{
            .isCurrent =
                    [weak, selection] {
                        const auto self = weak.lock();
                        return self && self->isSelectionCurrent(selection);
                    },
            .onAudioTrackChanged =
                    [weak](const AudioTrack &track) {
                        if (const auto self = weak.lock())
                            runDetached(self->onAudioTrackChanged(track),
                                        QStringLiteral("Failed to save audio stream selection"));
                    },
            .onMutationDispatched =
                    [weak](SharedFuture<void> command) {
                        if (const auto self = weak.lock())
                            self->trackDispatchedPlayerMutation(std::move(command));
                    },
            .onSubtitleTrackChanged =
                    [weak](const SubtitleTrack &track) {
                        if (const auto self = weak.lock())
                            runDetached(self->onSubtitleTrackChanged(track),
                                        QStringLiteral("Failed to save subtitle stream selection"));
                    },
            .carriedAudioTrack = m_options.carriedAudioTrack,
            .playbackSpeed = speed,
            .secondaryPreference = m_options.secondarySubtitlePreference,
            .primaryPreference = m_options.subtitlePreference,
            .sourceOwnsPrimarySubtitle = m_options.sourceOwnsPrimarySubtitle,
            .waitForPendingSource = waitForPendingSource,
    };
    co_return co_await service.selectAndApplyTracks(std::move(pass));
}

// Remembers the latest player command so that a user choice can wait for it. The stored future
// settles with a plain value even when the command fails, so waiting on it does not rethrow that
// error.
void TrackManager::trackDispatchedPlayerMutation(SharedFuture<void> command)
{
    Promise<void> settled;
    const SharedFuture<void> tracked = settled.future();
    // Stored before the callback is registered: if the command is already finished and the
    // callback runs at once, it can still clear the entry.
    m_lastPlayerMutation = tracked;
    std::weak_ptr<TrackManager> weak = weak_from_this();
    command.onReady([weak, settled, tracked]() mutable {
        settled.setValue(); // the command's error, if any, is its caller's to report
        const auto self = weak.lock();
        // If command B was dispatched after A, A finishing must leave B's entry in place.
        if (self && self->m_lastPlayerMutation && self->m_lastPlayerMutation->sameAs(tracked))
            self->m_lastPlayerMutation.reset();
    });
}

// Makes the current selection stale and ends its wait. The returned future settles once the last
// tracked player command has, and is already complete when there is none. A command that was
// dispatched is waited for, not undone.
SharedFuture<void> TrackManager::invalidatePendingSelection()
{
    auto last = std::exchange(m_lastPlayerMutation, std::nullopt);
    m_selections.supersede();
    stopWaiting();
    return last ? *last : SharedFuture<void>::completed();
}

void TrackManager::dispose()
{
    if (m_disposed)
        return;
    // Set before invalidating, so managerIsActive is already false for whatever the invalidation
    // wakes. A second call does nothing.
    m_disposed = true;
    invalidatePendingSelection();
}

// Gives the part id to save under, or none when nothing is to be saved: remembering is switched
// off, there is no persister, or the media info or its part id is missing. Without a
// rememberTrackSelections callback, remembering counts as on.
QCoro::Task<std::optional<qint64>> TrackManager::guardTrackChange()
{
    bool remember = true;
    if (m_options.rememberTrackSelections)
        remember = co_await m_options.rememberTrackSelections();
    if (!remember || !m_options.trackPersister)
        co_return std::nullopt;
    if (!m_options.mediaInfo) {
        tracksLog().warning(QStringLiteral("No media info available, cannot save stream selection"));
        co_return std::nullopt;
    }
    if (!m_options.mediaInfo->partId)
        tracksLog().warning(QStringLiteral("No part ID available, cannot save stream selection"));
    co_return std::optional<qint64>(m_options.mediaInfo->partId);
}

QCoro::Task<void> TrackManager::onAudioTrackChanged(AudioTrack track)
{
    const auto self = shared_from_this();
    const auto partId = co_await guardTrackChange();
    if (!partId)
        co_return;
    // Stays empty when no stream matches; saveTrackPreferences then logs and skips the save.
    std::optional<int> streamId;
    const auto stream =
            findPlexTrackForMpvAudio(track, m_options.mediaInfo->audioTracks, m_player.currentTracks().audio);
    if (stream) {
        streamId = stream->id;
        tracksLog().debug(QStringLiteral("Matched audio to streamID ") + QString::number(stream->id));
    } else {
        tracksLog().error(QStringLiteral("Could not match audio track to any Plex track"));
    }
    co_await saveTrackPreferences(*partId, streamId, QStringLiteral("audio"));
}

// Picks the stream id to save in order of certainty: 0 for subtitles off, then the id supplied by
// the caller, and only then a match against the source's streams.
QCoro::Task<void> TrackManager::onSubtitleTrackChanged(SubtitleTrack track, std::optional<int> sourceStreamId)
{
    const auto self = shared_from_this();
    const auto partId = co_await guardTrackChange();
    if (!partId)
        co_return;
    std::optional<int> streamId;
    if (track.id == u"no") {
        // Off is saved as stream 0, whereas reportedSubtitleStreamIndex reports it as -1; the two
        // values are not interchangeable.
        streamId = 0;
        tracksLog().info(QStringLiteral("User turned subtitles off, saving preference"));
    } else if (sourceStreamId) {
        streamId = sourceStreamId;
        tracksLog().debug(QStringLiteral("Using authoritative subtitle streamID ") + QString::number(*sourceStreamId));
    } else {
        const auto stream = findPlexTrackForMpvSubtitle(track, m_options.mediaInfo->subtitleTracks,
                                                        m_player.currentTracks().subtitle);
        if (stream) {
            streamId = stream->id;
            tracksLog().debug(QStringLiteral("Matched subtitle to streamID ") + QString::number(stream->id));
        } else {
            tracksLog().error(QStringLiteral("Could not match subtitle track to any Plex track"));
        }
    }
    co_await saveTrackPreferences(*partId, streamId, QStringLiteral("subtitle"));
}

QCoro::Task<void> TrackManager::saveTrackPreferences(qint64 partId, std::optional<int> streamId, QString trackType)
{
    if (!streamId) {
        tracksLog().warning(QStringLiteral("Not saving ") + trackType
                            + QStringLiteral(" stream selection: no server stream matched the selected track"));
        co_return;
    }
    // Asks the isActive option directly and not managerIsActive, so being disposed does not by
    // itself stop a save that has come this far.
    if (!m_options.isActive() || !m_options.trackPersister)
        co_return;
    try {
        const TrackPersistRequest request{.partId = partId, .trackType = trackType, .streamId = *streamId};
        co_await m_options.trackPersister(request);
        tracksLog().debug(QStringLiteral("Successfully saved ") + trackType + QStringLiteral(" stream selection"));
    } catch (...) {
        tracksLog().warning(QStringLiteral("Failed to save ") + trackType + QStringLiteral(" stream selection"),
                            errorText(std::current_exception()));
    }
}

// Pending automatic work is invalidated first, and its last player command is waited for before
// the stream is matched and saved. Otherwise an older pass could still replace the user's choice.
QCoro::Task<void> TrackManager::onAudioTrackSelectedByUser(AudioTrack track)
{
    const auto self = shared_from_this();
    co_await invalidatePendingSelection();
    co_await onAudioTrackChanged(std::move(track));
}

QCoro::Task<void> TrackManager::onSubtitleTrackSelectedByUser(SubtitleTrack track, std::optional<int> sourceStreamId)
{
    const auto self = shared_from_this();
    co_await invalidatePendingSelection();
    co_await onSubtitleTrackChanged(std::move(track), sourceStreamId);
}

// Needs at least two real tracks, since with one there is nothing to switch to.
void TrackManager::cycleAudioTrack()
{
    const QList<AudioTrack> tracks = realTracks(m_player.currentTracks().audio);
    if (tracks.size() < 2)
        return;
    const auto current = m_player.currentTrackSelection().audio;
    qsizetype at = -1;
    for (qsizetype i = 0; current && i < tracks.size(); ++i) {
        if (tracks[i].id == current->id) {
            at = i;
            break;
        }
    }
    // With three tracks and the last one current, (2 + 1) % 3 wraps to 0. With no current track,
    // at stays -1 and the first track is chosen.
    const qsizetype next = (at + 1) % tracks.size();
    const AudioTrack &track = tracks[next];
    m_player.selectAudioTrack(track);
    // The coroutine takes the track by value, so it does not depend on the local list after this
    // method returns.
    runDetached(onAudioTrackSelectedByUser(track), QStringLiteral("Failed to save audio stream selection"));
    if (m_options.isActive() && m_options.showOsdMessage && m_options.texts) {
        const auto label = TrackLabelBuilder::audioLabel(*m_options.texts, channelCount(track), track.codec, int(next),
                                                         track.language, track.title);
        m_options.showOsdMessage(m_options.texts->videoControls()->osdAudio({.track = label.joined()}), osdDurationMs);
    }
}

// Cycles through off and the listed subtitles, so even a single subtitle can be toggled. Returns
// the chosen track, which may be the off track, or none when there is nothing to cycle.
std::optional<SubtitleTrack> TrackManager::cycleSubtitleTrack()
{
    QList<SubtitleTrack> tracks;
    for (const auto &t : m_player.currentTracks().subtitle) {
        if (t.id != u"auto")
            tracks << t;
    }
    if (tracks.isEmpty())
        return std::nullopt;
    QList<SubtitleTrack> cycle{SubtitleTrack::off()};
    cycle << tracks;
    // No current selection is treated as off, so the next step is the first subtitle.
    const auto current = m_player.currentTrackSelection().subtitle.value_or(SubtitleTrack::off());
    qsizetype at = -1;
    for (qsizetype i = 0; i < cycle.size(); ++i) {
        if (cycle[i].id == current.id) {
            at = i;
            break;
        }
    }
    // With off and two subtitles, index 2 moves to (2 + 1) % 3 = 0, which is off again.
    const qsizetype next = (at + 1) % cycle.size();
    const SubtitleTrack chosen = cycle[next];
    m_player.selectSubtitleTrack(chosen);
    runDetached(onSubtitleTrackSelectedByUser(chosen), QStringLiteral("Failed to save subtitle stream selection"));
    if (m_options.isActive() && m_options.showOsdMessage && m_options.texts) {
        const auto &controls = *m_options.texts->videoControls();
        QString text;
        if (chosen.id == u"no") {
            text = controls.osdSubtitlesOff();
        } else {
            // Off takes slot 0 of the cycle, so the label index is one lower: slot 1 is subtitle
            // 0.
            const auto label = TrackLabelBuilder::subtitleLabel(*m_options.texts, chosen.codec, chosen.isForced,
                                                                int(next - 1), chosen.language, chosen.title);
            text = controls.osdSubtitles({.track = label.joined()});
        }
        m_options.showOsdMessage(text, osdDurationMs);
    }
    return chosen;
}

} // namespace zorvan
