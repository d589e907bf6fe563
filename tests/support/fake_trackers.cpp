/*
 * Stands in for the trackers by recording calls and playing back outcomes a test has set per
 * operation name. Most asynchronous operations fill a FakeTrackerCall and pass it to perform(),
 * which logs it, picks a failure and a gate from m_scripts, and leaves the waiting and throwing to
 * settle(). The operation strings are therefore the keys for failures, holds and queries alike,
 * and must match exactly. The rating operations go on after that outcome to read or change
 * m_rating.
 */
#include "tests/support/fake_trackers.h"

#include <algorithm>

namespace zorvan::test {

FakeTrackerClient::FakeTrackerClient(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                                     std::function<void(const TrackerSession &)> onSessionUpdated)
    : m_session(std::move(session)),
      m_onInvalidated(std::move(onInvalidated)),
      m_onSessionUpdated(std::move(onSessionUpdated))
{}

void FakeTrackerClient::invalidate()
{
    // A client may be made without callbacks, as replaceClient() does, and calling an empty
    // std::function throws.
    if (m_onInvalidated)
        m_onInvalidated();
}

void FakeTrackerClient::updateSession(const TrackerSession &session)
{
    if (m_onSessionUpdated)
        m_onSessionUpdated(session);
}

// ---- FakeTrackerBase ---------------------------------------------------------------

FakeTrackerBase::FakeTrackerBase(TrackerService service)
    : m_service(service),
      m_needsPallixMapping(service == TrackerService::mal || service == TrackerService::anilist),
      m_client(std::make_shared<FakeTrackerClient>())
{}

FakeTrackerBase::~FakeTrackerBase() = default;

QCoro::Task<void> FakeTrackerBase::initialize()
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("initialize");
    return perform(std::move(call));
}

QCoro::Task<void> FakeTrackerBase::setEnabled(bool enabled)
{
    // Set before the call is performed, so the new state holds even while the call is held or when
    // it fails.
    m_enabled = enabled;
    FakeTrackerCall call;
    call.operation = QStringLiteral("setEnabled");
    call.flag = enabled;
    return perform(std::move(call));
}

void FakeTrackerBase::rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                                    std::function<void(const TrackerSession &)> onSessionUpdated)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("rebindSession");
    // Copied, because the session itself is moved into the new client further down.
    call.session = session;
    // Logged directly instead of through perform(), as this method is synchronous: failures and
    // holds set for "rebindSession" have no effect.
    m_calls.push_back(call);
    if (m_onCall)
        m_onCall(m_calls.back());
    // Others may still share the old client, so it is disposed explicitly; resetting this pointer
    // alone would not end it.
    if (m_client)
        m_client->dispose();
    m_client.reset();
    // The cast succeeds only for a fake that also derives from the anime list base. Its cache is
    // dropped on every rebind, also when no session follows.
    if (auto *anime = dynamic_cast<AnimeListTrackerBase *>(this))
        anime->clearAnimeListTrackerCache();
    // Without a session m_client stays null, which turns off reporting and writing unless a test
    // overrides them.
    if (session)
        m_client = std::make_shared<FakeTrackerClient>(std::move(session), std::move(onInvalidated),
                                                       std::move(onSessionUpdated));
}

bool FakeTrackerBase::canReportPlayback() const
{
    // A value set by the test wins, false as well as true; otherwise the tracker must be enabled
    // and have a client.
    return m_canReport.value_or(m_enabled && m_client);
}

bool FakeTrackerBase::canWriteWatched() const
{
    return m_canWrite.value_or(m_enabled && m_client);
}

bool FakeTrackerBase::shouldScrobbleForLibrary(const std::optional<QString> &libraryKey) const
{
    // With no filter set, every library is accepted, including a missing key.
    return !m_libraryFilter || m_libraryFilter(libraryKey);
}

void FakeTrackerBase::setLibraryFilter(std::function<bool(const std::optional<QString> &)> filter)
{
    m_libraryFilter = std::move(filter);
}

QCoro::Task<void> FakeTrackerBase::markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("markWatched");
    call.ctx = std::move(ctx);
    call.watchedAt = std::move(watchedAt);
    return perform(std::move(call));
}

QCoro::Task<void> FakeTrackerBase::markUnwatched(TrackerContext ctx)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("markUnwatched");
    call.ctx = std::move(ctx);
    return perform(std::move(call));
}

// Swaps the client without logging a call or clearing an anime cache. Unlike rebindSession(), it
// makes a client even for an empty session, so an enabled tracker still reports that it can play
// back and write.
std::shared_ptr<FakeTrackerClient> FakeTrackerBase::replaceClient(std::optional<TrackerSession> session)
{
    if (m_client)
        m_client->dispose();
    m_client = std::make_shared<FakeTrackerClient>(std::move(session));
    return m_client;
}

std::vector<FakeTrackerCall> FakeTrackerBase::callsOf(const QString &operation) const
{
    std::vector<FakeTrackerCall> found;
    for (const FakeTrackerCall &call : m_calls) {
        if (call.operation == operation)
            found.push_back(call);
    }
    return found;
}

int FakeTrackerBase::countOf(const QString &operation) const
{
    return int(std::count_if(m_calls.begin(), m_calls.end(),
                             [&](const FakeTrackerCall &call) { return call.operation == operation; }));
}

void FakeTrackerBase::failNext(const QString &operation, std::exception_ptr error)
{
    // Failures queue up, one per call, and come before the one from failAlways(). With
    // failAlways(A) and failNext(B), the first call throws B and the second A.
    m_scripts[operation].nextFailures.push_back(std::move(error));
}

void FakeTrackerBase::failAlways(const QString &operation, std::exception_ptr error)
{
    // A null pointer ends the permanent failure, because settle() throws only for a non-null one.
    m_scripts[operation].failure = std::move(error);
}

void FakeTrackerBase::hold(const QString &operation)
{
    m_scripts[operation].holding = true;
}

void FakeTrackerBase::release(const QString &operation)
{
    Script &script = m_scripts[operation];
    script.holding = false;
    // The gates are moved out first because opening one may resume code that makes the same call
    // again and, if held anew, adds to script.held during the loop. The clear() is needed since a
    // moved-from deque is not guaranteed to be empty.
    std::deque<Promise<void>> held = std::move(script.held);
    script.held.clear();
    for (Promise<void> &gate : held)
        gate.setValue();
}

void FakeTrackerBase::releaseOne(const QString &operation)
{
    Script &script = m_scripts[operation];
    if (script.held.empty())
        return;
    // Opens the oldest gate and leaves holding on: with three calls held, two remain and new calls
    // still wait.
    Promise<void> gate = script.held.front();
    script.held.pop_front();
    gate.setValue();
}

int FakeTrackerBase::heldCount(const QString &operation) const
{
    const auto it = m_scripts.constFind(operation);
    return it == m_scripts.cend() ? 0 : int(it->held.size());
}

// A plain function, not a coroutine: when it returns, the call is logged, its failure chosen and
// its place among the held calls fixed. A failNext() made while the call is held goes to a later
// call.
QCoro::Task<void> FakeTrackerBase::perform(FakeTrackerCall call)
{
    // Copied before the call is moved into the log.
    const QString operation = call.operation;
    m_calls.push_back(std::move(call));
    // Runs before the script is read, so a failure or hold set inside the callback applies to this
    // very call.
    if (m_onCall)
        m_onCall(m_calls.back());
    Script &script = m_scripts[operation];
    std::exception_ptr failure = script.failure;
    if (!script.nextFailures.empty()) {
        failure = script.nextFailures.front();
        script.nextFailures.pop_front();
    }
    std::optional<SharedFuture<void>> gate;
    if (script.holding) {
        script.held.emplace_back();
        gate = script.held.back().future();
    }
    // The outcome no longer needs the fake, which may be gone by the release.
    return settle(std::move(failure), std::move(gate));
}

// The parameters are taken by value so that the coroutine frame owns them across the wait. The
// gate comes first, so a held call that is to fail throws only after its release.
QCoro::Task<void> FakeTrackerBase::settle(std::exception_ptr failure, std::optional<SharedFuture<void>> gate)
{
    if (gate)
        co_await *gate;
    if (failure)
        std::rethrow_exception(failure);
}

// ---- Ratings ------------------------------------------------------------------------

QCoro::Task<std::optional<int>> FakeRatingSource::getRating(TrackerRatingContext target)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("getRating");
    call.ratingTarget = std::move(target);
    auto outcome = perform(std::move(call));
    co_await std::move(outcome);
    // Read after the wait, so a rating changed while the call was held is the one returned. This
    // also means the fake must outlive a held rating call, unlike operations that return perform()
    // directly.
    co_return std::optional<int>(m_rating);
}

QCoro::Task<void> FakeRatingSource::rate(TrackerRatingContext target, int score)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("rate");
    call.ratingTarget = std::move(target);
    call.score = score;
    auto outcome = perform(std::move(call));
    co_await std::move(outcome);
    // Reached only on success, so a failed call leaves the old rating. The log keeps the score as
    // passed while the stored one is clamped: 0 becomes 1 and 12 becomes 10.
    m_rating = std::clamp(score, 1, 10);
}

QCoro::Task<void> FakeRatingSource::clearRating(TrackerRatingContext target)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("clearRating");
    call.ratingTarget = std::move(target);
    auto outcome = perform(std::move(call));
    co_await std::move(outcome);
    m_rating.reset();
}

// ---- Scrobbling and anime trackers ------------------------------------------------------

namespace {
ScrobblePolicy fakeDefaultPolicy(TrackerService service)
{
    if (service == TrackerService::simkl)
        return ScrobblePolicy{std::chrono::seconds(20), std::nullopt};
    return ScrobblePolicy{std::chrono::seconds(30), std::chrono::seconds(5)};
}
} // namespace

FakeScrobbleTracker::FakeScrobbleTracker(TrackerService service)
    : FakeRatingSource(service), m_policy(fakeDefaultPolicy(service))
{}

QCoro::Task<void> FakeScrobbleTracker::scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("scrobble");
    call.ctx = std::move(ctx);
    call.state = state;
    call.percent = progressPercent;
    return perform(std::move(call));
}

QCoro::Task<void> FakeScrobbleTracker::reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("reconcileWatchedAfterStop");
    call.ctx = std::move(ctx);
    call.percent = progressPercent;
    return perform(std::move(call));
}

std::optional<QString> FakeScrobbleTracker::historyRowIdentity(const TrackerContext &ctx) const
{
    // A function set by the test decides alone; its empty result does not fall through to the
    // rules below.
    if (m_rowIdentity)
        return m_rowIdentity(ctx);
    if (std::optional<QString> row = trackerExternalRowIdentity(ctx.external))
        return row;
    // Simkl alone falls back to its anime id when the external ids give no row: an id of 42 yields
    // "simkl=42".
    if (service() == TrackerService::simkl && ctx.anime && ctx.anime->simkl)
        return QStringLiteral("simkl=%1").arg(*ctx.anime->simkl);
    return std::nullopt;
}

void FakeScrobbleTracker::setHistoryRowIdentity(std::function<std::optional<QString>(const TrackerContext &)> identity)
{
    m_rowIdentity = std::move(identity);
}

std::vector<TrackerScrobbleState> FakeScrobbleTracker::scrobbledStates() const
{
    std::vector<TrackerScrobbleState> states;
    // Calls are logged before their outcome, so failed and still held scrobbles are listed too.
    for (const FakeTrackerCall &call : calls()) {
        if (call.operation == QLatin1String("scrobble") && call.state)
            states.push_back(*call.state);
    }
    return states;
}

FakeAnimeTracker::FakeAnimeTracker(TrackerService service) : FakeRatingSource(service) {}

std::optional<qint64> FakeAnimeTracker::seriesEntryId(const TrackerContext &ctx) const
{
    if (!ctx.anime)
        return std::nullopt;
    // Any service other than AniList gets the MyAnimeList id. The result is empty when the context
    // lacks the id in question.
    return service() == TrackerService::anilist ? ctx.anime->anilist : ctx.anime->mal;
}

QCoro::Task<void> FakeAnimeTracker::removeFromList(TrackerContext ctx)
{
    FakeTrackerCall call;
    call.operation = QStringLiteral("removeFromList");
    call.ctx = std::move(ctx);
    return perform(std::move(call));
}

FakeTrackerBase &FakeTrackers::byService(TrackerService service)
{
    switch (service) {
    case TrackerService::mal:
        return mal;
    case TrackerService::anilist:
        return anilist;
    case TrackerService::simkl:
        return simkl;
    case TrackerService::trakt:
        // Leaves the switch for the return at the end, which gives every path a reference to
        // return.
        break;
    case TrackerService::mdblist:
        return mdblist;
    }
    return trakt;
}

} // namespace zorvan::test
