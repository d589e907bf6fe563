#pragma once

#include "app/trackers/core/trakt/trakt_scrobble_request.h"
#include "app/trackers/services/tracker.h"
#include "app/utils/async/life_guard.h"

#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class PreferenceServices;
class TraktClient;

// The tracker of the active profile's Trakt account: live scrobbles (a seek
// is sent as a pause and a start), watched and unwatched marks as history
// rows, the explicit watch after a stop below Trakt's own 80 %, and the
// user's ratings. Each rebind makes a new TraktClient from the API
// environment the trackers provider handed over (none without one). An item
// without usable ids, an episode without its season or number, no account
// or a switch that is off: the operation sends nothing and reports nothing;
// the rating calls then raise TrackerRatingUnavailableException("Trakt").
// UI thread only.
class TraktTracker final : public ClientBackedTracker,
                           public RealtimeScrobbleTracker,
                           public EpisodeHistoryTracker,
                           public TrackerRatingSource
{
public:
    // Trakt records a watch itself from a stop at this percent or more.
    static constexpr double kServiceRecordsWatchPercent = 80;

    explicit TraktTracker(PreferenceServices &preferences);
    ~TraktTracker() override;

    TrackerService service() const override { return TrackerService::trakt; }
    bool needsPallixMapping() const override { return false; }

    // The scrobble switch once, then on every call the watched-sync switch
    // ("enable_trakt_watched_sync", default on).
    QCoro::Task<void> initialize() override;
    bool watchedSyncEnabled() const { return m_watchedSyncEnabled; }
    // In memory; the settings screen writes the preference.
    void setWatchedSyncEnabled(bool enabled) { m_watchedSyncEnabled = enabled; }

    void rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                       std::function<void(const TrackerSession &)> onSessionUpdated) override;
    // The bound client (the catalog reads use it too), or null.
    std::shared_ptr<TraktClient> client() const;

    // Watched sync on and an account bound; the scrobble switch plays no part.
    bool canWriteWatched() const override;

    // Starts within 30 s are one start; seeks at least 5 s apart.
    ScrobblePolicy scrobblePolicy() const override;
    QCoro::Task<void> scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent) override;
    QCoro::Task<void> reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent) override;

    QCoro::Task<void> markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt = std::nullopt) override;
    QCoro::Task<void> markUnwatched(TrackerContext ctx) override;
    std::optional<QString> historyRowIdentity(const TrackerContext &ctx) const override;

    QCoro::Task<std::optional<int>> getRating(TrackerRatingContext target) override;
    QCoro::Task<void> rate(TrackerRatingContext target, int score) override;
    QCoro::Task<void> clearRating(TrackerRatingContext target) override;

    // The movie request of a movie, the episode request (the show's ids) of
    // an episode with its season and number; none without any id.
    static std::optional<TraktScrobbleRequest> requestFor(const TrackerContext &ctx);
    // The body addRatings and removeRatings send for `target` (no "rating"
    // without a score); TrackerRatingUnavailableException("Trakt") for an
    // item without ids, a kind Trakt does not rate, or a season or episode
    // without its numbers.
    static Json ratingBody(const TrackerRatingContext &target, std::optional<int> score);

private:
    PreferenceServices *m_preferences;
    bool m_watchedSyncEnabled = false;
    LifeGuard m_life;
};

} // namespace zorvan
