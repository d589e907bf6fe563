/*
 * Follows one open of the player through its stream events and reduces them to a single outcome.
 * The constructor subscribes and turns events into one-shot promises; wait() then races those
 * promises against a timer, first for the media to be found and then for the load to finish. The
 * guard has to exist before the file starts, since events are ignored until fileStarted is seen,
 * and it must outlive the task of wait().
 */
#include "app/services/playback/mpv_sidecar_open_guard.h"

#include "app/utils/clock.h"

#include <QUrl>

namespace zorvan {

QString mpvSidecarOpenOutcomeName(MpvSidecarOpenOutcome outcome)
{
    switch (outcome) {
    case MpvSidecarOpenOutcome::loaded:
        return QStringLiteral("loaded");
    case MpvSidecarOpenOutcome::stalled:
        return QStringLiteral("stalled");
    case MpvSidecarOpenOutcome::aborted:
        return QStringLiteral("aborted");
    case MpvSidecarOpenOutcome::inconclusive:
        return QStringLiteral("inconclusive");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

std::unique_ptr<MpvSidecarOpenGuard>
MpvSidecarOpenGuard::armIfNeeded(PlayerNative &player, const std::optional<QList<SubtitleTrack>> &sidecars)
{
    if (!sidecars)
        return nullptr;
    // One remote subtitle is enough to need a guard, so the search stops at the first. Tracks
    // without a URI are skipped, and a null result means there is nothing to wait for.
    for (const SubtitleTrack &track : *sidecars) {
        if (!track.uri)
            continue;
        const QString scheme = QUrl(*track.uri).scheme().toLower();
        if (scheme == u"http" || scheme == u"https")
            return std::make_unique<MpvSidecarOpenGuard>(player);
    }
    return nullptr;
}

MpvSidecarOpenGuard::MpvSidecarOpenGuard(PlayerNative &player)
{
    PlayerStreams &streams = player.streams();
    const auto complete = [this](Signal s) { m_signals[std::size_t(s)].setValue(); };
    // Signals that arrive before this start are dropped, so a late event of the previously opened
    // file cannot decide the outcome of this one.
    m_subscriptions.push_back(streams.fileStarted.listen([this](PlayerSignal) { m_startSeen = true; }));
    m_subscriptions.push_back(streams.primaryTrackReady.listen([this, complete](PlayerSignal) {
        if (m_startSeen)
            complete(Signal::primaryReady);
    }));
    m_subscriptions.push_back(streams.fileLoaded.listen([this, complete](PlayerSignal) {
        if (m_startSeen)
            complete(Signal::fileLoaded);
    }));
    m_subscriptions.push_back(streams.fileLoadFailed.listen([this, complete](PlayerSignal) {
        if (m_startSeen)
            complete(Signal::fileLoadFailed);
    }));
    // A disposed player ends its streams: the open is aborted.
    Promise<void> aborted = m_signals[std::size_t(Signal::aborted)];
    player.disposed().onReady([aborted]() mutable { aborted.setValue(); });
}

MpvSidecarOpenGuard::~MpvSidecarOpenGuard()
{
    dispose();
}

// Runs at the end of wait() and again from the destructor; clearing an empty list the second time
// changes nothing.
void MpvSidecarOpenGuard::dispose()
{
    // Cancelling a subscription takes effect at once.
    m_subscriptions.clear();
}

// Races the given signals against a timer. Each handler holds a copy of `winner`, and the first
// value set decides the result. timedOut comes only from the timer and has no slot in m_signals,
// so it must not be passed in `signals`.
QCoro::Task<MpvSidecarOpenGuard::Signal> MpvSidecarOpenGuard::first(std::vector<Signal> signals, qint64 limitMs)
{
    Promise<Signal> winner;
    for (Signal s : signals)
        m_signals[std::size_t(s)].future().onReady([winner, s]() mutable { winner.setValue(s); });
    Clock &clock = appClock();
    const Clock::TimerId timer = clock.schedule(limitMs, [winner]() mutable { winner.setValue(Signal::timedOut); });
    const SharedFuture<Signal> result = winner.future();
    const Signal signal = co_await result;
    // Stops the timer when a signal won, so it does not linger until its limit.
    clock.cancel(timer);
    co_return signal;
}

QCoro::Task<MpvSidecarOpenOutcome> MpvSidecarOpenGuard::wait()
{
    MpvSidecarOpenOutcome outcome = MpvSidecarOpenOutcome::inconclusive;
    try {
        const std::vector<Signal> discovery{Signal::primaryReady, Signal::fileLoaded, Signal::fileLoadFailed,
                                            Signal::aborted};
        const Signal discovered = co_await first(discovery, kBudgetMs);
        switch (discovered) {
        case Signal::fileLoaded:
            outcome = MpvSidecarOpenOutcome::loaded;
            break;
        case Signal::aborted:
            outcome = MpvSidecarOpenOutcome::aborted;
            break;
        // The media was found, so the load gets a fresh limit. If the track is ready 9 s into the
        // wait, a file loaded at 15 s still counts as loaded, and silence until 19 s counts as
        // stalled.
        case Signal::primaryReady: {
            const std::vector<Signal> loading{Signal::fileLoaded, Signal::fileLoadFailed, Signal::aborted};
            const Signal loaded = co_await first(loading, kBudgetMs);
            outcome = loaded == Signal::fileLoaded ? MpvSidecarOpenOutcome::loaded
                    : loaded == Signal::aborted    ? MpvSidecarOpenOutcome::aborted
                    : loaded == Signal::timedOut   ? MpvSidecarOpenOutcome::stalled
                                                   : MpvSidecarOpenOutcome::inconclusive;
            break;
        }
        // A failed load or a timeout before the primary track was ready says nothing about the
        // subtitles, so it is not called stalled.
        default:
            outcome = MpvSidecarOpenOutcome::inconclusive;
            break;
        }
    } catch (...) {
        dispose();
        throw;
    }
    dispose();
    co_return outcome;
}

} // namespace zorvan
