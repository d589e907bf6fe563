/*
 * Runs the music session from the first queue to the teardown of its player. startQueue() and
 * advanceTo() raise the play generation, close the outgoing track's report, move the queue and
 * await openCurrent(), whose runOpen() claims playback, gets a player, resolves the source and
 * opens it. Code that resumes after an await compares the generation and the player, so a newer
 * play, a stop or a dispose silently ends older work. The player's streams come back through the
 * on... handlers, and failures meet in handleFailure(), which skips ahead or stops the session.
 * Queue edits end in afterQueueEdit(), which has the next track armed again.
 */
#include "app/music/services/music_playback_service_impl.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/music/services/music_log.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/services/playback/playback_coordinator.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/playback/playback_source_resolver.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>

#include <algorithm>

namespace zorvan {

namespace {

// Failures in a row, counted over skipped tracks and cleared by onPosition(): the third one ends
// the session.
constexpr int kFailuresBeforeGivingUp = 3;
// In milliseconds. At 3001 previous() restarts the track, at 3000 it still goes to the track
// before.
constexpr PlayerDuration kRestartThreshold{3000};

AppLogger musicLog()
{
    return appLogger(lcMusic());
}

// The coordinator's way to stop a service that may already be gone.
QCoro::Task<void> stopFromCoordinator(QPointer<MusicPlaybackServiceImpl> service)
{
    // The pointer is null once the service is destroyed; isDisposed() covers one that still exists
    // but has been disposed.
    if (!service || service->isDisposed())
        co_return;
    co_await service->stop();
}

// Keeps the tracker until its stopped report is done.
QCoro::Task<void> awaitStoppedReport(std::shared_ptr<PlaybackProgressTracker> tracker, SharedFuture<void> report)
{
    Q_UNUSED(tracker);
    co_await report;
}

// Stops a player taken from the session and disposes it, keeping it until
// its channels are released; each failure is logged and the next step runs.
QCoro::Task<void> stopAndDisposePlayer(std::unique_ptr<Player> player)
{
    try {
        co_await player->stop();
    } catch (...) {
        musicLog().debug(QStringLiteral("Audio player stop failed during session teardown"),
                         errorText(std::current_exception()));
    }
    try {
        co_await player->dispose();
    } catch (...) {
        musicLog().warning(QStringLiteral("Audio player dispose failed during session teardown"),
                           errorText(std::current_exception()));
    }
}

// Owns the player for as long as the coroutine runs, so the object outlives its asynchronous
// release. A failure goes to whoever runs the task.
QCoro::Task<void> disposePlayer(std::unique_ptr<Player> player)
{
    co_await player->dispose();
}

std::optional<PlayerDuration> trackDuration(const MediaItem &track)
{
    if (const std::optional<qint64> ms = track.durationMs())
        return PlayerDuration(*ms);
    return std::nullopt;
}

} // namespace

MusicPlaybackServiceImpl::MusicPlaybackServiceImpl(MusicPlaybackServiceDependencies dependencies, QObject *parent)
    : MusicPlaybackService(parent), m_deps(std::move(dependencies))
{
    m_resolver = m_deps.resolver;
    // A supplied resolver wins. The one built here gets a client lookup only when there are
    // servers.
    if (!m_resolver) {
        MusicSourceDependencies sources{.settings = m_deps.settings};
        if (m_deps.servers)
            sources.clients = PlaybackClientLookup::over(*m_deps.servers);
        m_resolver = std::make_shared<ServerMusicSourceResolver>(std::move(sources));
    }
    // A stored volume of 130 becomes 100 and -5 becomes 0. Without settings the member keeps its
    // initial value.
    if (m_deps.settings)
        m_volume = std::clamp(SettingsCatalogue::musicVolume.readFrom(*m_deps.settings), 0.0, 100.0);
    // Starting video or live TV stops the music.
    if (m_deps.coordinator)
        m_deps.coordinator->registerMusicSession(
                {.owner = this,
                 .stop = [self = QPointer<MusicPlaybackServiceImpl>(this)] { return stopFromCoordinator(self); }});
}

// dispose() does nothing if it ran before. It comes before the end of m_life because the teardown
// it starts still awaits through m_life.
MusicPlaybackServiceImpl::~MusicPlaybackServiceImpl()
{
    dispose();
    m_life.end();
}

Clock &MusicPlaybackServiceImpl::clock() const
{
    return m_deps.clock ? *m_deps.clock : appClock();
}

// The supplied source of texts may be absent or return null. Then a locale of the service's own is
// made on first use and kept, so the returned reference stays valid.
const i18n::Translations &MusicPlaybackServiceImpl::texts() const
{
    if (m_deps.texts)
        if (const i18n::Translations *texts = m_deps.texts())
            return *texts;
    if (!m_fallbackTexts)
        m_fallbackTexts = std::make_unique<i18n::LocaleSettings>();
    return m_fallbackTexts->currentTranslations();
}

PlayerDuration MusicPlaybackServiceImpl::position() const
{
    return m_player ? m_player->currentPosition() : PlayerDuration{0};
}

// The player's measured length wins as soon as it is above zero; until then the metadata length
// stands in, so a track that is still loading can already show one.
std::optional<PlayerDuration> MusicPlaybackServiceImpl::duration() const
{
    if (!m_currentTrack)
        return std::nullopt;
    if (m_player && m_player->state().duration > PlayerDuration{0})
        return m_player->state().duration;
    return trackDuration(*m_currentTrack);
}

bool MusicPlaybackServiceImpl::playerCompleted() const
{
    return m_player && m_player->state().completed;
}

bool MusicPlaybackServiceImpl::playerPlaying() const
{
    return m_player && m_player->state().playing;
}

// Null for an item without a server id or with an empty one. A supplied lookup replaces the server
// manager entirely.
std::shared_ptr<MediaServerClient> MusicPlaybackServiceImpl::clientFor(const MediaItem &item) const
{
    const std::optional<QString> serverId = item.serverId();
    if (!serverId || serverId->isEmpty())
        return nullptr;
    if (m_deps.clientLookup)
        return m_deps.clientLookup(*serverId);
    return m_deps.servers ? m_deps.servers->getClient(*serverId) : nullptr;
}

// A new queue, a stop and the dispose make every request in flight stale: the
// play intents, the queue's token, the play generation and the gapless arms.
void MusicPlaybackServiceImpl::supersedeRequests()
{
    m_playIntents.supersede();
    m_queues.supersede();
    m_playGeneration.supersede();
    invalidateArmRequests();
}

// An unchanged status is normally not told. With always it is, for the cases where something else
// changed, such as one playing track following another.
void MusicPlaybackServiceImpl::setStatus(MusicPlaybackStatus status, bool always)
{
    if (isDisposed() || (m_status == status && !always))
        return;
    m_status = status;
    safeNotifyListeners();
}

// ---- Starting, opening, advancing -----------------------------------------

QCoro::Task<void> MusicPlaybackServiceImpl::playFromList(MusicPlayContext context, QList<MediaItem> tracks,
                                                         bool shuffle, std::optional<MediaItem> startTrack)
{
    // Makes older requests stale even when the list turns out empty: an instant mix still being
    // fetched will not start afterwards.
    beginPlayIntent();
    co_await m_life.guard(startQueue(std::move(context), std::move(tracks), true, shuffle, std::move(startTrack)));
}

// Replaces the queue and opens its first track or startTrack. An empty list returns before
// anything is touched, so the running queue plays on.
QCoro::Task<void> MusicPlaybackServiceImpl::startQueue(MusicPlayContext context, QList<MediaItem> tracks, bool autoplay,
                                                       bool shuffle, std::optional<MediaItem> startTrack)
{
    if (tracks.isEmpty() || isDisposed())
        co_return;
    // Comes before the generation is read, so that this start holds the newest number and
    // everything older fails its checks.
    supersedeRequests();
    const int generation = this->generation();
    finalizeCurrentTrack();

    // The first entry with the same key is taken. With tracks A, B, C and a start track B the
    // index is 1; a start track missing from the list counts as none given.
    std::optional<int> startIndex;
    if (startTrack) {
        const QString key = startTrack->globalKey();
        for (int i = 0; i < tracks.size(); ++i) {
            if (tracks[i].globalKey() == key) {
                startIndex = i;
                break;
            }
        }
    }
    m_queue.load(std::move(tracks), shuffle, startIndex);
    m_playContext = std::move(context);
    // Only a new queue resets the count here. advanceTo() leaves it alone, because handleFailure()
    // skips through it and would otherwise never reach the limit.
    m_consecutiveFailures = 0;
    co_await m_life.guard(openCurrent(generation, autoplay));
}

// Wraps runOpen() with the bookkeeping around it: the new track is shown as loading at once, and
// gapless arming is held back until the open has settled.
QCoro::Task<void> MusicPlaybackServiceImpl::openCurrent(int generation, bool autoplay)
{
    std::optional<MediaItem> track = m_queue.current();
    if (!track || isDisposed())
        co_return;
    // While this is set no arm is started or completed; requests made meanwhile only wait.
    m_openingGeneration = generation;
    m_currentTrack = track;
    m_currentSource.reset();
    // Only the service's records are dropped here; runOpen() withdraws the entry from the player.
    clearArms();
    setStatus(MusicPlaybackStatus::loading, true);

    Player *player = nullptr;
    // Kept until the arming state is put in order, then thrown again. Leaving early would keep
    // m_openingGeneration set and block arming.
    std::exception_ptr unexpected;
    try {
        // runOpen() writes the player into this local by reference. It stays null when the open
        // ended before there was one.
        co_await m_life.guard(runOpen(generation, autoplay, std::move(*track), player));
    } catch (...) {
        unexpected = std::current_exception();
    }

    // Arming waits for the open; an open overtaken by a newer one leaves the
    // arming to it.
    if (m_openingGeneration == generation) {
        // Reset first, since requestArmNext() cannot start a drain while an open is marked. Then a
        // current open arms its successor, one without its player drops the waiting requests, and
        // an overtaken one lets them run.
        m_openingGeneration.reset();
        if (player && isCurrent(generation, player))
            requestArmNext();
        else if (!isDisposed() && this->generation() == generation)
            invalidateArmRequests();
        else
            ensureArmDrain();
    }
    if (unexpected)
        std::rethrow_exception(unexpected);
}

// Keeps one player across tracks and makes it only when the first open needs it. False means that
// no factory was given or that it made nothing.
bool MusicPlaybackServiceImpl::ensurePlayer()
{
    if (m_player && !m_player->isDisposed())
        return true;
    if (m_player) {
        // A player disposed behind the session's back: keep it until its
        // release completes, then let it go.
        runDetached(disposePlayer(std::move(m_player)), QStringLiteral("Audio player dispose failed"), LogLevel::debug);
    }
    // These belong to the previous player's streams and must not mix with those of the new one.
    m_playerSubscriptions.clear();
    std::unique_ptr<Player> made = m_deps.playerFactory ? m_deps.playerFactory() : nullptr;
    if (!made)
        return false;
    // Stored before subscribePlayer(), which reads the streams from m_player.
    m_player = std::move(made);
    subscribePlayer();
    if (m_volume != 100)
        runDetached(m_player->setVolume(m_volume), QStringLiteral("Music volume for the new player failed"),
                    LogLevel::debug);
    return true;
}

// The steps of one open. After an await the generation is compared again, since another play or a
// stop may have come in between. Expected failures go to handleFailure() instead of being thrown.
QCoro::Task<void> MusicPlaybackServiceImpl::runOpen(int generation, bool autoplay, MediaItem track, Player *&player)
{
    // Claimed before a player is made, so a start overtaken during the claim creates none.
    if (m_deps.coordinator)
        co_await m_life.guard(m_deps.coordinator->claimMusic());
    if (isDisposed() || this->generation() != generation)
        co_return;

    if (!ensurePlayer()) {
        const auto error =
                std::make_exception_ptr(StateError(QStringLiteral("No audio player is available for music")));
        musicLog().warning(QStringLiteral("Music open failed for ") + track.id(), errorText(error));
        // No generation check is needed: nothing was awaited since the last one.
        handleFailure(error);
        co_return;
    }
    // Tells openCurrent() which player was used, and is what later checks compare with m_player.
    player = m_player.get();

    ensureControls();
    if (m_controls)
        runDetached(m_controls->setBackgroundMode(true), QStringLiteral("Music controls background mode failed"),
                    LogLevel::debug);

    // Removes the entry armed for the previous track before the resolve. Otherwise the player
    // could roll into it while this track loads, and clearArms() has already forgotten it. A
    // failure here does not stop the open.
    try {
        const std::optional<Media> none;
        co_await m_life.guard(player->setNext(none));
    } catch (...) {
        musicLog().debug(QStringLiteral("setNext(null) before open failed"), errorText(std::current_exception()));
    }
    if (!isCurrent(generation, player))
        co_return;

    MusicSource source;
    try {
        source = co_await m_life.guard(m_resolver->resolve(track));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        musicLog().warning(QStringLiteral("Music source resolve failed for ") + track.id(), errorText(error));
        // An overtaken open only logs its failure; reporting it would skip the newer track and
        // count against it.
        if (!isDisposed() && this->generation() == generation)
            handleFailure(error);
        co_return;
    }
    if (!isCurrent(generation, player))
        co_return;
    // Kept beyond the open: play() binds the services with it after a park, and applyArmNext()
    // reuses it when the track repeats.
    m_currentSource = source;

    // Audio focus is granted at once on this platform: the player has no request to make.
    try {
        const Media media = source.media();
        const OpenOptions options{.play = autoplay};
        co_await m_life.guard(player->open(media, options));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        musicLog().warning(QStringLiteral("Music open failed for ") + track.id(), errorText(error));
        if (!isDisposed() && this->generation() == generation)
            handleFailure(error);
        co_return;
    }
    if (!isCurrent(generation, player))
        co_return;

    // onPlayingEdge() does not touch the loading status, so a successful open has to leave it
    // here.
    setStatus(autoplay ? MusicPlaybackStatus::playing : MusicPlaybackStatus::paused);
    bindTrackServices(*m_currentTrack, source);
}

// Opens another position of the same queue, playing even if the session was paused. Unlike
// startQueue() it leaves the play intents and the queue's token alive, so a skip does not discard
// tracks being fetched for this queue.
QCoro::Task<void> MusicPlaybackServiceImpl::advanceTo(int position)
{
    if (isDisposed())
        co_return;
    m_playGeneration.supersede();
    const int generation = this->generation();
    invalidateArmRequests();
    finalizeCurrentTrack();
    m_queue.jumpTo(position);
    co_await m_life.guard(openCurrent(generation, true));
}

// ---- Per-track services ----------------------------------------------------

void MusicPlaybackServiceImpl::bindTrackServices(const MediaItem &track, const MusicSource &source)
{
    // Ends tracking without a stopped report. Paths that leave a track call finalizeCurrentTrack()
    // first, which sends it and empties the field.
    if (std::shared_ptr<PlaybackProgressTracker> previous = std::exchange(m_progressTracker, nullptr))
        previous->stopTracking();
    if (!m_player)
        return;
    const std::optional<PlayerDuration> duration = trackDuration(track);
    // Progress needs a server client or a local file. A local file without a client is tracked
    // offline; one with a client is tracked online, with queueing switched on for failed reports.
    // A remote source without a client gets no tracker.
    if (source.client || source.isLocalFile) {
        m_progressTracker = PlaybackProgressTracker::create(PlaybackProgressTrackerOptions{
                .client = source.client,
                .item = track,
                .player = m_player.get(),
                .offlineWatchSync = m_deps.offlineWatchSync,
                .watchStateNotifier = m_deps.watchStateNotifier,
                .settings = m_deps.settings,
                .isOffline = !source.client,
                .queueOnOnlineFailure = source.isLocalFile,
                .playMethod = source.playMethod,
                .playSessionId = source.playSessionId,
                .mediaInfo = source.mediaInfo,
        });
        // Tracking starts at zero because services are bound when a track starts or restarts.
        m_progressTracker->startTracking(PlayerDuration{0}, duration);
    }
    if (m_controls) {
        sendControlsMetadata(track, source);
        refreshControlsEnabled();
    }
}

// Sends the stopped report of the current track. Without an override the tracker is given no
// position; callers pass one when the track ran to its end or the player has already moved on.
void MusicPlaybackServiceImpl::finalizeCurrentTrack(std::optional<PlayerDuration> positionOverride)
{
    // Emptied first, so a second call does nothing: a stop after parkAtEnd() sends no second
    // report.
    std::shared_ptr<PlaybackProgressTracker> tracker = std::exchange(m_progressTracker, nullptr);
    if (!tracker)
        return;
    tracker->stopTracking();
    // Obtained before the next statement, which moves the tracker away.
    SharedFuture<void> report = tracker->sendStoppedProgressOnce(positionOverride);
    runDetached(awaitStoppedReport(std::move(tracker), std::move(report)),
                QStringLiteral("Final music progress report failed"), LogLevel::debug);
}

// ---- Player streams --------------------------------------------------------

void MusicPlaybackServiceImpl::subscribePlayer()
{
    // Subscribing twice would deliver each event twice. The listeners hold a plain pointer to the
    // service, so the subscriptions must not outlive it.
    m_playerSubscriptions.clear();
    PlayerStreams &streams = m_player->streams();
    m_playerSubscriptions.push_back(streams.position.listen([this](const PlayerDuration &p) { onPosition(p); }));
    m_playerSubscriptions.push_back(streams.playheadJump.listen([this](const std::optional<PlayerDuration> &jump) {
        if (!isDisposed())
            m_playheadJumpStream.notify(jump);
    }));
    m_playerSubscriptions.push_back(streams.playing.listen([this](const bool &playing) { onPlayingEdge(playing); }));
    m_playerSubscriptions.push_back(
            streams.trackTransition.listen([this](const QString &uri) { onTrackTransition(uri); }));
    m_playerSubscriptions.push_back(
            streams.completed.listen([this](const bool &completed) { onCompleted(completed); }));
    m_playerSubscriptions.push_back(streams.error.listen([this](const PlayerError &error) { onPlayerError(error); }));
}

// Passes positions on and decides when failures are forgiven. Position zero, or any position while
// loading, does not clear the count, so tracks that open but never advance still reach the limit.
void MusicPlaybackServiceImpl::onPosition(PlayerDuration position)
{
    if (isDisposed())
        return;
    m_lastPosition = position;
    m_positionStream.notify(position);
    // The track really plays: the failures in a row are over.
    if (m_consecutiveFailures > 0 && position > PlayerDuration{0} && m_status == MusicPlaybackStatus::playing)
        m_consecutiveFailures = 0;
    updateControlsPlaybackState(false);
}

// The player's edges move the status only between playing and paused. While a track loads or after
// a stop they are ignored, so a player that halts for the next open does not show as paused.
void MusicPlaybackServiceImpl::onPlayingEdge(bool playing)
{
    if (isDisposed())
        return;
    if (m_status == MusicPlaybackStatus::playing || m_status == MusicPlaybackStatus::paused) {
        // Does nothing when play() or pause() has already set the same status; the progress report
        // still goes out.
        setStatus(playing ? MusicPlaybackStatus::playing : MusicPlaybackStatus::paused);
        if (m_progressTracker)
            runDetached(m_progressTracker->sendProgress(playing ? QStringLiteral("playing") : QStringLiteral("paused")),
                        QStringLiteral("Music progress report failed"), LogLevel::debug);
    }
    updateControlsPlaybackState(true);
}

// An error that arrives after the session ended must not start another skip or stop. During
// loading it counts.
void MusicPlaybackServiceImpl::onPlayerError(const PlayerError &error)
{
    if (isDisposed() || m_status == MusicPlaybackStatus::idle || m_status == MusicPlaybackStatus::error)
        return;
    QString text = error.message;
    // The cause goes only into the log; listeners of errors() get the plain message.
    if (error.cause)
        text += QStringLiteral(" (") + *error.cause + QLatin1Char(')');
    musicLog().warning(QStringLiteral("Music player error: ") + text);
    handleFailure(std::make_exception_ptr(PlaybackException(error.message, PlaybackFailureReason::unknown)));
}

// ---- Failures --------------------------------------------------------------

void MusicPlaybackServiceImpl::handleFailure(std::exception_ptr error)
{
    if (isDisposed())
        return;
    m_errorStream.notify(error);
    // With three broken tracks in a row the count goes 1, skip; 2, skip; 3, stop with the error
    // status. With no next entry the first failure stops already.
    ++m_consecutiveFailures;
    // Chosen by the manual rule, as in next(), not by the one for a natural end.
    const std::optional<int> next = m_queue.nextIndex(true);
    if (m_consecutiveFailures < kFailuresBeforeGivingUp && next)
        runDetached(advanceTo(*next), QStringLiteral("Music: skipping past a failed track failed"));
    else
        runDetached(stopSession(MusicPlaybackStatus::error), QStringLiteral("Music: stopping after failures failed"));
}

// ---- Stop, teardown, dispose -----------------------------------------------

QCoro::Task<void> MusicPlaybackServiceImpl::stop()
{
    if (isDisposed())
        co_return;
    co_await m_life.guard(stopSession(MusicPlaybackStatus::idle));
}

// Shared by a stop, which ends as idle, and by giving up, which ends as error. The session's state
// is cleared before the only await, so listeners told by setStatus() see an empty session while
// the player is still stopping.
QCoro::Task<void> MusicPlaybackServiceImpl::stopSession(MusicPlaybackStatus status)
{
    if (isDisposed())
        co_return;
    supersedeRequests();
    cancelCompletionTimer();
    cancelSleepTimer();
    // The tracker was given a plain pointer to the player, so it is finished before teardown()
    // moves the player out.
    finalizeCurrentTrack();

    m_queue.clear();
    m_currentTrack.reset();
    m_currentSource.reset();
    clearArms();
    m_playContext.reset();
    m_resumeAfterInterruption = false;
    setStatus(status, true);
    co_await m_life.guard(teardown(true));
}

QCoro::Task<void> MusicPlaybackServiceImpl::teardown(bool stopPlayer)
{
    // Comes first, so events caused by stopping the player do not reach the handlers.
    m_playerSubscriptions.clear();
    // From here m_player is null. A play that starts during the awaits below gets a player of its
    // own from ensurePlayer().
    std::unique_ptr<Player> player = std::move(m_player);
    // The player goes its own way: it is kept until its channels are released,
    // even when the service goes first. Audio focus has nothing to give up here.
    if (player && !player->isDisposed()) {
        // A stop waits for the player to stop and release. A dispose cannot wait, so it only sends
        // the release on its way.
        if (stopPlayer)
            co_await m_life.guard(stopAndDisposePlayer(std::move(player)));
        else
            runDetached(disposePlayer(std::move(player)),
                        QStringLiteral("Audio player dispose failed during session teardown"));
    }
    // The controls go after the player has been dealt with.
    co_await m_life.guard(teardownControls());
}

// Ends the session for good; later calls return at once.
void MusicPlaybackServiceImpl::dispose()
{
    if (isDisposed())
        return;
    supersedeRequests();
    // From here isDisposed() holds, so the steps below notify nobody.
    MusicPlaybackService::dispose();
    if (m_deps.coordinator)
        m_deps.coordinator->unregisterMusicSession(this);
    cancelCompletionTimer();
    cancelSleepTimer();
    // Does not depend on isDisposed(), so the last track's stopped report is still sent.
    finalizeCurrentTrack();
    runDetached(teardown(false), QStringLiteral("Music teardown failed during dispose"), LogLevel::debug);
}

// ---- Transport -------------------------------------------------------------

QCoro::Task<void> MusicPlaybackServiceImpl::play()
{
    if (isDisposed() || !m_player || !m_currentTrack)
        co_return;
    const int generation = this->generation();
    Player *player = m_player.get();
    // Parked at the end of the queue: the track starts again as a new play.
    if (player->state().completed) {
        const PlayerDuration start{0};
        // parkAtEnd() closed the track's report and dropped the arm requests. So after the seek a
        // new tracker is bound and the next track armed again.
        co_await m_life.guard(player->seek(start));
        if (!m_currentTrack || !isCurrent(generation, player))
            co_return;
        if (m_currentSource)
            bindTrackServices(*m_currentTrack, *m_currentSource);
        requestArmNext();
    }
    co_await m_life.guard(player->play());
    // A stop or another track during the await takes over the status, so this call must not write
    // it.
    if (!m_currentTrack || !isCurrent(generation, player))
        co_return;
    setStatus(MusicPlaybackStatus::playing);
}

// Pauses without touching the arm: the next entry stays prepared for when play resumes.
QCoro::Task<void> MusicPlaybackServiceImpl::pause()
{
    if (isDisposed() || !m_player || !m_currentTrack)
        co_return;
    const int generation = this->generation();
    Player *player = m_player.get();
    co_await m_life.guard(player->pause());
    if (!m_currentTrack || !isCurrent(generation, player))
        co_return;
    setStatus(MusicPlaybackStatus::paused);
}

QCoro::Task<void> MusicPlaybackServiceImpl::togglePlayPause()
{
    if (isDisposed() || !m_player)
        co_return;
    // A completed track counts as not playing whatever the player's flag says, so the button
    // restarts it through play().
    if (playerPlaying() && !playerCompleted())
        co_await m_life.guard(pause());
    else
        co_await m_life.guard(play());
}

QCoro::Task<void> MusicPlaybackServiceImpl::seek(PlayerDuration position)
{
    if (isDisposed() || !m_player)
        co_return;
    co_await m_life.guard(m_player->seek(position));
}

QCoro::Task<void> MusicPlaybackServiceImpl::seekRelative(PlayerDuration delta)
{
    if (isDisposed() || !m_player)
        co_return;
    // Held between zero and the length: from 4000 by -10000 gives -6000, so 0; from 195000 by
    // 10000 in a track of 200000 gives 205000, so 200000. With an unknown length only the lower
    // bound applies.
    PlayerDuration target = std::max(position() + delta, PlayerDuration{0});
    if (const std::optional<PlayerDuration> length = duration())
        target = std::min(target, *length);
    co_await m_life.guard(m_player->seek(target));
}

QCoro::Task<void> MusicPlaybackServiceImpl::next()
{
    if (isDisposed())
        co_return;
    // Without a next entry nothing happens and the current track plays on.
    if (const std::optional<int> next = m_queue.nextIndex(true))
        co_await m_life.guard(advanceTo(*next));
}

QCoro::Task<void> MusicPlaybackServiceImpl::previous()
{
    if (isDisposed() || !m_player)
        co_return;
    const PlayerDuration start{0};
    // Past the threshold the track restarts. Before it the previous entry opens, and without one
    // the track restarts too.
    if (position() > kRestartThreshold) {
        co_await m_life.guard(seek(start));
        co_return;
    }
    if (const std::optional<int> previous = m_queue.previousIndex())
        co_await m_life.guard(advanceTo(*previous));
    else
        co_await m_life.guard(seek(start));
}

// ---- Queue edits -----------------------------------------------------------

QCoro::Task<void> MusicPlaybackServiceImpl::addNext(QList<MediaItem> tracks)
{
    co_await m_life.guard(enqueue(std::move(tracks), true));
}

QCoro::Task<void> MusicPlaybackServiceImpl::addToEnd(QList<MediaItem> tracks)
{
    co_await m_life.guard(enqueue(std::move(tracks), false));
}

// Adds tracks to the running queue without interrupting it, either after the current track or at
// the end.
QCoro::Task<void> MusicPlaybackServiceImpl::enqueue(QList<MediaItem> tracks, bool next)
{
    if (isDisposed() || tracks.isEmpty())
        co_return;
    // Nothing plays: the tracks become a queue of their own, its first track opened paused.
    if (m_queue.isEmpty() || !m_currentTrack) {
        const MediaItem &first = tracks.first();
        // Copied out of the list before it is moved below. The album title names the queue, else
        // the track title, else it stays empty.
        const QString label = first.albumTitle().value_or(first.title().value_or(QString()));
        MusicPlayContext context{.label = label, .kind = MusicPlayContextKind::tracks};
        co_await m_life.guard(startQueue(std::move(context), std::move(tracks), false, false, std::nullopt));
        co_return;
    }
    if (next)
        m_queue.addNext(tracks);
    else
        m_queue.addToEnd(tracks);
    afterQueueEdit();
}

// The common end of the queue edits. Any of them can change what follows, so arming is asked for
// again; applyArmNext() keeps the arm if the next track is the same.
void MusicPlaybackServiceImpl::afterQueueEdit()
{
    if (isDisposed())
        return;
    if (m_player && m_currentTrack)
        requestArmNext();
    refreshControlsEnabled();
    safeNotifyListeners();
}

void MusicPlaybackServiceImpl::setRepeatMode(MusicRepeatMode mode)
{
    if (isDisposed() || mode == m_queue.repeatMode())
        return;
    // The repeat rule feeds nextIndex(), so the armed entry may be wrong after this and is checked
    // like after any other edit.
    m_queue.setRepeatMode(mode);
    afterQueueEdit();
}

void MusicPlaybackServiceImpl::toggleShuffle()
{
    if (isDisposed() || m_queue.isEmpty())
        return;
    m_queue.toggleShuffle();
    afterQueueEdit();
}

void MusicPlaybackServiceImpl::reorder(int from, int to)
{
    // Both positions must exist: with 5 entries 0 to 4 are accepted, while 5 or -1 leaves the
    // queue as it was.
    const int length = m_queue.length();
    if (isDisposed() || from == to || from < 0 || from >= length || to < 0 || to >= length)
        return;
    m_queue.move(from, to);
    afterQueueEdit();
}

void MusicPlaybackServiceImpl::clearUpcoming()
{
    if (isDisposed() || m_queue.isEmpty())
        return;
    // The current track stays; an entry already armed is withdrawn when applyArmNext() no longer
    // finds it next.
    m_queue.clearUpcoming();
    afterQueueEdit();
}

QCoro::Task<void> MusicPlaybackServiceImpl::removeAt(int position)
{
    if (isDisposed() || position < 0 || position >= m_queue.length())
        co_return;
    // False means that another entry went, so the current track plays on and only the arm and the
    // screens are refreshed.
    if (!m_queue.removeAt(position)) {
        afterQueueEdit();
        co_return;
    }
    // The current entry went: the one that took its place plays, or nothing is left.
    if (!m_queue.isEmpty())
        co_await m_life.guard(advanceTo(m_queue.cursor()));
    else
        co_await m_life.guard(stop());
}

QCoro::Task<void> MusicPlaybackServiceImpl::jumpTo(int position)
{
    // The current position is refused as well, so choosing the playing row does not restart it.
    if (isDisposed() || position < 0 || position >= m_queue.length() || position == m_queue.cursor())
        co_return;
    co_await m_life.guard(advanceTo(position));
}

// ---- Instant mix and lyrics ------------------------------------------------

QCoro::Task<void> MusicPlaybackServiceImpl::playInstantMix(MediaItem item)
{
    // Taken before the fetch. A newer play request, a new queue or a stop ends it, and the mix is
    // then dropped.
    const LifeGuard::Token intent = beginPlayIntent();
    const std::shared_ptr<MediaServerClient> client = clientFor(item);
    if (!client) {
        if (!isDisposed() && intent.alive())
            m_errorStream.notify(std::make_exception_ptr(PlaybackException(texts().music()->instantMixNoServer(),
                                                                           PlaybackFailureReason::serverUnavailable)));
        co_return;
    }
    QList<MediaItem> mix;
    try {
        const QString itemId = item.id();
        mix = co_await m_life.guard(client->fetchInstantMix(itemId));
    } catch (...) {
        // A request that is no longer wanted fails silently; only the newest one reports its
        // error.
        if (isDisposed() || !intent.alive())
            co_return;
        const std::exception_ptr error = std::current_exception();
        musicLog().warning(QStringLiteral("Instant mix fetch failed for ") + item.id(), errorText(error));
        m_errorStream.notify(error);
        co_return;
    }
    // An empty mix leaves the running queue untouched and reports no error.
    if (isDisposed() || !intent.alive() || mix.isEmpty())
        co_return;
    // Values passed to an awaited call are named first: temporaries inside a
    // co_await expression are not destroyed safely by every compiler.
    MusicPlayContext context{.label = item.displayTitle(), .kind = MusicPlayContextKind::mix};
    co_await m_life.guard(startQueue(std::move(context), std::move(mix), true, false, std::nullopt));
}

// Needs neither a player nor a queue. Without a client or after dispose there are no lyrics; a
// failed fetch is thrown to the caller and does not appear on errors().
QCoro::Task<std::optional<Lyrics>> MusicPlaybackServiceImpl::fetchLyrics(MediaItem item)
{
    const std::shared_ptr<MediaServerClient> client = clientFor(item);
    if (!client || isDisposed())
        co_return std::nullopt;
    co_return co_await m_life.guard(client->fetchLyrics(std::move(item)));
}

} // namespace zorvan
