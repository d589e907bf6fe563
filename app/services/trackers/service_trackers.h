#pragma once

#include "app/services/trackers/tracker.h"

#include <QString>

namespace zorvan {

// The five service trackers. This build has no API client for any service:
// a tracker binds a client that only keeps its session, so it can be
// connected and rebound, but it neither reports playback nor writes watched
// marks whatever the session (logged once at debug level, "<name>: no service
// client in this build"); a service call fails (StateError) rather than
// pretend it happened, and the rating calls fail with
// TrackerRatingUnavailableException(<display name>).

// The client of a session when the service has no API client here: it keeps
// the session and the callbacks the service's client would call.
class SessionTrackerClient final : public TrackerClient
{
public:
    SessionTrackerClient(TrackerSession session, std::function<void()> onInvalidated,
                         std::function<void(const TrackerSession &)> onSessionUpdated);

    const TrackerSession &session() const { return m_session; }
    bool disposed() const { return m_disposed; }
    void dispose() override;

private:
    TrackerSession m_session;
    std::function<void()> m_onInvalidated;
    std::function<void(const TrackerSession &)> m_onSessionUpdated;
    bool m_disposed = false;
};

// What the five share: the display name, the session-holding client and the
// refusal of service calls.
class ServiceTrackerBase : public ClientBackedTracker
{
public:
    // "MyAnimeList", "AniList", "Simkl", "Trakt", "MDBList".
    QString displayName() const;

    bool canReportPlayback() const override;
    bool canWriteWatched() const override;

    QCoro::Task<void> markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt = std::nullopt) override;
    QCoro::Task<void> markUnwatched(TrackerContext ctx) override;

protected:
    using ClientBackedTracker::ClientBackedTracker;

    // Binds a SessionTrackerClient for the session (none for none).
    void bindSessionClient(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                           std::function<void(const TrackerSession &)> onSessionUpdated);
    // The failure of a call this build cannot make.
    [[noreturn]] void refuseServiceCall(const QString &operation) const;
    // TrackerRatingUnavailableException(<display name>).
    [[noreturn]] void refuseRating() const;
    // False, after the one debug line, when the base rules would allow it.
    bool servedInThisBuild(bool allowedByBase) const;

private:
    mutable bool m_loggedNoClient = false;
};

// Simkl, Trakt and MDBList: live scrobbles and history rows.
class HistoryServiceTracker : public ServiceTrackerBase,
                              public RealtimeScrobbleTracker,
                              public EpisodeHistoryTracker,
                              public TrackerRatingSource
{
public:
    bool needsPallixMapping() const override { return false; }
    void rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                       std::function<void(const TrackerSession &)> onSessionUpdated) override;
    // trackerExternalRowIdentity of the context's ids.
    std::optional<QString> historyRowIdentity(const TrackerContext &ctx) const override;
    QCoro::Task<void> scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent) override;
    QCoro::Task<void> reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent) override;

    QCoro::Task<std::optional<int>> getRating(TrackerRatingContext target) override;
    QCoro::Task<void> rate(TrackerRatingContext target, int score) override;
    QCoro::Task<void> clearRating(TrackerRatingContext target) override;

    // A stop at this percent or more leaves the watch to the service.
    static constexpr double kServiceRecordsWatchPercent = 80;

protected:
    using ServiceTrackerBase::ServiceTrackerBase;
    virtual bool refreshesSessions() const = 0;
};

} // namespace zorvan
