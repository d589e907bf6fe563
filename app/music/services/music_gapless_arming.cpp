// Gapless play of the music queue: while a track plays, the next one is armed
// on the audio player (appended to libmpv's playlist), so the player rolls
// into it without a pause and reports the transition. Without an arm (end of
// the queue, end-of-track sleep, an arm that failed) the end of the file is
// confirmed after a short grace and the service opens the next track itself
// or parks at the end of the queue.

#include "app/music/services/music_playback_service_impl.h"

#include "app/mpv/player_native.h"
#include "app/music/services/music_log.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Tags the lines of the gapless code with the music category, so they are filtered together with
// the rest of the service's log.
AppLogger gaplessLog()
{
    return appLogger(lcMusic());
}

QString gaplessQuotedTitle(const MediaItem &item)
{
    return u'"' + item.title().value_or(QString()) + u'"';
}

// What withdraws the player's armed entry.
const std::optional<Media> kNoNextEntry;

// The length known from the track's metadata. Used as the final position of a track that played to
// its end; none without a track or a known length.
std::optional<PlayerDuration> gaplessTrackDuration(const std::optional<MediaItem> &track)
{
    if (!track)
        return std::nullopt;
    if (const std::optional<qint64> ms = track->durationMs())
        return PlayerDuration(*ms);
    return std::nullopt;
}

} // namespace

// Records that the next entry may have changed and starts a drain unless one is running. Raising
// the id makes an arm in progress fail its current() check after its next await, so it cannot
// leave an outdated entry armed.
void MusicPlaybackServiceImpl::requestArmNext()
{
    if (isDisposed())
        return;
    ++m_armRequestId;
    m_armRequested = true;
    ensureArmDrain();
}

// Withdraws the waiting request and makes an arm in progress stale, without asking for a new one.
// It leaves the armed entry itself alone; that is the work of rememberStaleArm() and clearArms().
void MusicPlaybackServiceImpl::invalidateArmRequests()
{
    ++m_armRequestId;
    m_armRequested = false;
}

// Keeps at most one drain running. During an open the request only stays flagged; openCurrent()
// comes back to it once the open has settled.
void MusicPlaybackServiceImpl::ensureArmDrain()
{
    if (isDisposed() || !m_armRequested || m_openingGeneration || m_armDrain)
        return;
    // Set before the coroutine starts: it runs at once up to its first suspension and reads
    // m_armDrainSerial as its own number.
    m_armDrain = ++m_armDrainSerial;
    runDetached(runArmDrain(), QStringLiteral("Gapless arm drain failed"));
}

// Applies arm requests one after another until none is waiting. Requests made during a pass
// collapse into one: three queue edits while a source resolves raise the same flag, and a single
// further pass arms for the final queue.
QCoro::Task<void> MusicPlaybackServiceImpl::runArmDrain()
{
    const quint64 drain = m_armDrainSerial;
    const LifeGuard::Token alive = m_life.token();
    while (!isDisposed() && m_armRequested && !m_openingGeneration) {
        const int generation = this->generation();
        const int requestId = m_armRequestId;
        // Lowered before the await, so a request that arrives during it raises the flag again and
        // the loop makes another pass.
        m_armRequested = false;
        try {
            co_await alive.guard(applyArmNext(generation, requestId));
        } catch (...) {
            gaplessLog().warning(QStringLiteral("Gapless arm failed"), errorText(std::current_exception()));
        }
    }
    // Must come before the last check, because ensureArmDrain() refuses to start while m_armDrain
    // is set.
    if (m_armDrain == drain)
        m_armDrain.reset();
    if (!isDisposed() && m_armRequested && !m_openingGeneration)
        ensureArmDrain();
}

// Arms the entry that follows at a natural end: withdraws the old arm, resolves the source,
// records it and hands it to the player. The queue or the player can change during each wait, so
// the steps go on only while current() holds.
QCoro::Task<void> MusicPlaybackServiceImpl::applyArmNext(int generation, int requestId)
{
    const LifeGuard::Token alive = m_life.token();
    Player *const player = m_player.get();
    const auto current = [this, generation, requestId, player] {
        return !isDisposed() && !m_openingGeneration && this->generation() == generation && m_armRequestId == requestId
                && m_player.get() == player;
    };
    if (!player || !current())
        co_return;

    // An end-of-track sleep counts as having no next entry, so the track runs into onCompleted()
    // and the service parks.
    const std::optional<int> nextPosition = m_sleepTimerEndOfTrack ? std::nullopt : m_queue.nextIndex(/*manual=*/false);
    const std::optional<MediaItem> nextItem = nextPosition ? m_queue.itemAt(*nextPosition) : std::nullopt;

    if (!nextItem) {
        if (!m_armedTrack)
            co_return;
        gaplessLog().debug(QStringLiteral("Music: clearing arm (queue end / end-of-track sleep)"));
        // The player may already have rolled into the entry being withdrawn; onTrackTransition()
        // can then still recognise it.
        rememberStaleArm();
        co_await alive.guard(trySetNext(player, kNoNextEntry));
        co_return;
    }

    // An edit that leaves the same track next keeps the arm, so the player's prepared entry is not
    // dropped and resolved again.
    if (m_armedTrack && m_armedTrack->item.globalKey() == nextItem->globalKey())
        co_return;
    // The old entry is withdrawn before the resolve, which can take long enough for the current
    // track to end and roll into the wrong one.
    rememberStaleArm();
    co_await alive.guard(trySetNext(player, kNoNextEntry));
    if (!current())
        co_return;

    MusicSource source;
    // The track follows itself: with the cursor at 4 and a next position of 4, the source already
    // playing is used again without a resolve.
    if (*nextPosition == m_queue.cursor() && m_currentSource) {
        source = *m_currentSource;
    } else {
        try {
            source = co_await alive.guard(m_resolver->resolve(*nextItem));
        } catch (...) {
            gaplessLog().warning(QStringLiteral("Gapless arm resolve failed for ") + nextItem->id(),
                                 errorText(std::current_exception()));
            co_return;
        }
    }
    if (!current())
        co_return;

    // Recorded before the player is told, so a transition reported while setNext is still awaited
    // finds its match.
    m_armedTrack = ArmedTrack{*nextItem, source};
    gaplessLog().debug(QStringLiteral("Music: arming cursor ") + QString::number(*nextPosition) + u' '
                       + gaplessQuotedTitle(*nextItem));
    const std::optional<Media> media = source.media();
    const bool armed = co_await alive.guard(trySetNext(player, media));
    // Takes back only the arm made here, as another may have replaced it during the await. With no
    // armed track left, onCompleted() opens the next one after the grace.
    if (!armed && m_armedTrack && m_armedTrack->item.globalKey() == nextItem->globalKey()
        && m_armedTrack->source.url == source.url)
        m_armedTrack.reset();
}

// Turns a failing setNext into false, so callers can go on. An empty media withdraws the armed
// entry.
QCoro::Task<bool> MusicPlaybackServiceImpl::trySetNext(Player *player, std::optional<Media> media)
{
    try {
        co_await m_life.guard(player->setNext(std::move(media)));
    } catch (...) {
        gaplessLog().warning(QStringLiteral("setNext failed"), errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

// Moves the armed track to the single stale slot together with the generation it belongs to.
// Without an armed track the slot keeps what it had.
void MusicPlaybackServiceImpl::rememberStaleArm()
{
    if (!m_armedTrack)
        return;
    m_staleArm = std::move(m_armedTrack);
    m_staleArmGeneration = this->generation();
    // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
    m_armedTrack.reset();
}

// The player already plays the new track here, and the service catches up: it closes the outgoing
// track, moves the cursor, binds the services and arms the entry after it.
void MusicPlaybackServiceImpl::onTrackTransition(const QString &uri)
{
    if (isDisposed())
        return;
    std::optional<ArmedTrack> candidate;
    // The armed track is tried first, then the one withdrawn last, which counts only within the
    // generation it was withdrawn in.
    if (m_armedTrack && m_armedTrack->source.url == uri)
        candidate = m_armedTrack;
    else if (m_staleArm && m_staleArmGeneration == this->generation() && m_staleArm->source.url == uri)
        candidate = m_staleArm;
    m_staleArm.reset();
    if (!candidate) {
        gaplessLog().warning(QStringLiteral("Unexpected track transition to ") + uri + QStringLiteral(" (armed: ")
                             + (m_armedTrack ? m_armedTrack->source.url : QStringLiteral("null")) + u')');
        return;
    }

    m_armedTrack.reset();
    // Waits and timers that belong to the outgoing track become stale from here on.
    m_playGeneration.supersede();
    invalidateArmRequests();
    // The player has left the outgoing track, so its end position is passed in: the metadata
    // length, or else what the native player kept.
    std::optional<PlayerDuration> finalPosition = gaplessTrackDuration(m_currentTrack);
    if (!finalPosition) {
        if (const auto *native = dynamic_cast<const PlayerNative *>(m_player.get()))
            finalPosition = native->outgoingSourcePosition();
    }
    finalizeCurrentTrack(finalPosition);

    const QString key = candidate->item.globalKey();
    std::optional<int> target;
    // The expected position goes first because a track can be queued twice: in A, B, A with the
    // cursor at 1, next is 2, while a search by key would stop at 0.
    const std::optional<int> next = m_queue.nextIndex(/*manual=*/false);
    if (next) {
        const std::optional<MediaItem> nextItem = m_queue.itemAt(*next);
        if (nextItem && nextItem->globalKey() == key)
            target = next;
    }
    if (!target) {
        const QList<MediaItem> order = m_queue.queue();
        for (int i = 0; i < order.size(); ++i) {
            if (order[i].globalKey() == key) {
                target = i;
                break;
            }
        }
    }

    // The track left the queue after the player had taken it. The queue's next entry is opened in
    // its place, or the player is paused and the session parked.
    if (!target) {
        gaplessLog().debug(QStringLiteral("Music: transition into removed track ") + gaplessQuotedTitle(candidate->item)
                           + QStringLiteral(" — advancing past it"));
        if (next) {
            runDetached(advanceTo(*next), QStringLiteral("Music advance past a removed track failed"));
        } else {
            if (m_player)
                runDetached(m_player->pause(), QStringLiteral("Music pause at the queue end failed"), LogLevel::debug);
            parkAtEnd();
        }
        return;
    }

    m_queue.jumpTo(*target);
    m_currentTrack = m_queue.current().value_or(candidate->item);
    m_currentSource = candidate->source;
    m_consecutiveFailures = 0;
    gaplessLog().debug(QStringLiteral("Music: transition received ") + gaplessQuotedTitle(*m_currentTrack)
                       + QStringLiteral(" → cursor ") + QString::number(m_queue.cursor()));
    // The status is usually playing already, so the notification is forced to make the new track
    // known.
    setStatus(MusicPlaybackStatus::playing, /*always=*/true);
    bindTrackServices(*m_currentTrack, *m_currentSource);
    requestArmNext();
}

// With an armed track the transition report takes over. Otherwise a timer gives the player a short
// grace before the end is believed.
void MusicPlaybackServiceImpl::onCompleted(bool completed)
{
    if (!completed || !m_currentTrack || m_status == MusicPlaybackStatus::idle || isDisposed())
        return;
    gaplessLog().debug(QStringLiteral("Music: completed received (armed=")
                       + (m_armedTrack ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", cursor ")
                       + QString::number(m_queue.cursor()) + u')');
    if (m_armedTrack)
        return;
    const int generation = this->generation();
    const LifeGuard::Token alive = m_life.token();
    // A repeated completion starts the grace anew instead of leaving two timers to advance twice.
    cancelCompletionTimer();
    m_completionTimer = clock().schedule(m_completionGrace.count(), [this, generation, alive] {
        // Checked before any member is touched, since the callback can outlive the service.
        if (!alive.alive())
            return;
        m_completionTimer.reset();
        // During the grace a new play, a late arm or a seek back can make the end obsolete, so
        // each condition is read again.
        if (isDisposed() || this->generation() != generation || m_armedTrack || !m_player || !playerCompleted())
            return;
        gaplessLog().debug(QStringLiteral("Music: completed confirmed (cursor ") + QString::number(m_queue.cursor())
                           + u')');
        runDetached(handleQueueCompleted(), QStringLiteral("Music advance at the end of a track failed"));
    });
}

QCoro::Task<void> MusicPlaybackServiceImpl::handleQueueCompleted()
{
    if (m_sleepTimerEndOfTrack) {
        // The end-of-track sleep works once; a later play goes on through the queue as usual.
        m_sleepTimerEndOfTrack = false;
        parkAtEnd();
        co_return;
    }
    if (const std::optional<int> next = m_queue.nextIndex(/*manual=*/false))
        co_await advanceTo(*next);
    else
        parkAtEnd();
}

// Ends the play but keeps the queue, the current track and the player. play() sees the completed
// player and starts the same track again.
void MusicPlaybackServiceImpl::parkAtEnd()
{
    m_playGeneration.supersede();
    invalidateArmRequests();
    finalizeCurrentTrack(gaplessTrackDuration(m_currentTrack));
    setStatus(MusicPlaybackStatus::paused, /*always=*/true);
    if (m_player && m_controls)
        runDetached(m_controls->updatePlaybackState(false, std::chrono::duration_cast<keelson::Duration>(position()),
                                                    1.0, /*force=*/true),
                    QStringLiteral("Media controls update failed"), LogLevel::debug);
}

void MusicPlaybackServiceImpl::cancelCompletionTimer()
{
    if (const std::optional<Clock::TimerId> timer = std::exchange(m_completionTimer, std::nullopt))
        clock().cancel(*timer);
}

// Forgets both arms without telling the player. runOpen() withdraws the player's entry itself, and
// stopSession() disposes the player.
void MusicPlaybackServiceImpl::clearArms()
{
    m_armedTrack.reset();
    m_staleArm.reset();
}

} // namespace zorvan
