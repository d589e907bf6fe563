/*
 * Implements trackers that hold a session but refuse service calls. Binding wraps the session and
 * its callbacks in a SessionTrackerClient; the capability queries then answer false whatever the
 * base class says, and operations that reach a service throw. The refusing operations are
 * coroutines, so their errors arrive when the task is awaited, not at the call.
 */
#include "app/services/trackers/service_trackers.h"

#include "app/services/settings/settings_service.h"
#include "app/services/trackers/trackers_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

SessionTrackerClient::SessionTrackerClient(TrackerSession session, std::function<void()> onInvalidated,
                                           std::function<void(const TrackerSession &)> onSessionUpdated)
    : m_session(std::move(session)),
      m_onInvalidated(std::move(onInvalidated)),
      m_onSessionUpdated(std::move(onSessionUpdated))
{}

void SessionTrackerClient::dispose()
{
    // Dropping the callbacks also releases whatever they captured, and leaves the client nothing
    // to call after it is disposed.
    m_disposed = true;
    m_onInvalidated = {};
    m_onSessionUpdated = {};
}

QString ServiceTrackerBase::displayName() const
{
    switch (service()) {
    case TrackerService::mal:
        return QStringLiteral("MyAnimeList");
    case TrackerService::anilist:
        return QStringLiteral("AniList");
    case TrackerService::simkl:
        return QStringLiteral("Simkl");
    case TrackerService::trakt:
        return QStringLiteral("Trakt");
    case TrackerService::mdblist:
        return QStringLiteral("MDBList");
    }
    return name();
}

// The answer is false either way; the argument only decides about the log line, so a tracker that
// its base rules switch off stays silent. The flag is mutable because const queries, which may be
// asked often, come through here.
bool ServiceTrackerBase::servedInThisBuild(bool allowedByBase) const
{
    if (allowedByBase && !m_loggedNoClient) {
        m_loggedNoClient = true;
        appLogger(lcTrackers()).debug(QStringLiteral("%1: no service client in this build").arg(name()));
    }
    return false;
}

bool ServiceTrackerBase::canReportPlayback() const
{
    return servedInThisBuild(ClientBackedTracker::canReportPlayback());
}

bool ServiceTrackerBase::canWriteWatched() const
{
    return servedInThisBuild(ClientBackedTracker::canWriteWatched());
}

void ServiceTrackerBase::refuseServiceCall(const QString &operation) const
{
    throw StateError(QStringLiteral("%1: %2 needs a service client, which this build does not have")
                             .arg(displayName(), operation));
}

void ServiceTrackerBase::refuseRating() const
{
    throw TrackerRatingUnavailableException(displayName());
}

void ServiceTrackerBase::bindSessionClient(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                                           std::function<void(const TrackerSession &)> onSessionUpdated)
{
    // The callbacks are captured by reference and moved out, so build is good for one call, made
    // before this function returns. A second call would get empty callbacks.
    auto build = [&](const TrackerSession &bound) -> std::shared_ptr<TrackerClient> {
        return std::make_shared<SessionTrackerClient>(bound, std::move(onInvalidated), std::move(onSessionUpdated));
    };
    rebindTrackerClient(session, build);
}

QCoro::Task<void> ServiceTrackerBase::markWatched(TrackerContext, std::optional<QDateTime>)
{
    refuseServiceCall(QStringLiteral("markWatched"));
    // Never reached, but the co_return makes this function a coroutine. Without it the refusal
    // would be thrown straight at the caller instead of through the returned task.
    co_return;
}

QCoro::Task<void> ServiceTrackerBase::markUnwatched(TrackerContext)
{
    refuseServiceCall(QStringLiteral("markUnwatched"));
    co_return;
}

// ---- Simkl, Trakt, MDBList ---------------------------------------------------

void HistoryServiceTracker::rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                                          std::function<void(const TrackerSession &)> onSessionUpdated)
{
    // Clearing the callback here spares the client from holding one that its service has no use
    // for.
    if (!refreshesSessions())
        onSessionUpdated = {};
    bindSessionClient(std::move(session), std::move(onInvalidated), std::move(onSessionUpdated));
}

std::optional<QString> HistoryServiceTracker::historyRowIdentity(const TrackerContext &ctx) const
{
    return trackerExternalRowIdentity(ctx.external);
}

// With an account bound this fails with StateError, naming the state in the message; without one
// it completes quietly.
QCoro::Task<void> HistoryServiceTracker::scrobble(TrackerContext, TrackerScrobbleState state, double)
{
    // Without an account nothing is sent.
    if (!hasActiveClient())
        co_return;
    refuseServiceCall(QStringLiteral("scrobble ") + enumName(state));
}

// With the limit at 80, a stop at 80 returns at once, while one at 79.9 goes on to markWatched.
// The refusal of the base class's markWatched then reaches whoever awaits this task.
QCoro::Task<void> HistoryServiceTracker::reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent)
{
    if (progressPercent >= kServiceRecordsWatchPercent)
        co_return;
    appLogger(lcTrackers())
            .debug(QStringLiteral("%1: stop below %2% — recording watch explicitly")
                           .arg(displayName())
                           .arg(kServiceRecordsWatchPercent));
    co_await markWatched(std::move(ctx));
}

QCoro::Task<std::optional<int>> HistoryServiceTracker::getRating(TrackerRatingContext)
{
    refuseRating();
    co_return std::nullopt;
}

QCoro::Task<void> HistoryServiceTracker::rate(TrackerRatingContext, int)
{
    refuseRating();
    co_return;
}

QCoro::Task<void> HistoryServiceTracker::clearRating(TrackerRatingContext)
{
    refuseRating();
    co_return;
}

} // namespace zorvan
