#pragma once

#include "app/trackers/services/simkl/simkl_client.h"
#include "app/trackers/services/tracker.h"

#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

// The tracker of the Simkl account: scrobbles of start, pause and stop (no
// seeks), watched and unwatched marks as history rows, an explicit watch
// record after a stop below 80 %, and ratings, where a season or an episode
// stands for its series. Items are named by their Simkl anime id and their
// TVDB, TMDB and IMDb ids; an item with none of them is not reported.
class SimklTracker final : public ClientBackedTracker,
                           public RealtimeScrobbleTracker,
                           public EpisodeHistoryTracker,
                           public TrackerRatingSource
{
public:
    // A stop at this percent or more leaves the watch to Simkl.
    static constexpr double kServiceRecordsWatchPercent = 80;

    explicit SimklTracker(PreferenceServices &preferences);

    TrackerService service() const override { return TrackerService::simkl; }
    bool needsPallixMapping() const override { return false; }
    // Binds a new SimklClient for the session (none without one, or before
    // the API environment is set). Simkl sessions are never refreshed, so
    // `onSessionUpdated` is not kept.
    void rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                       std::function<void(const TrackerSession &)> onSessionUpdated) override;
    // The bound client, or null.
    std::shared_ptr<SimklClient> client() const { return boundClient<SimklClient>(); }

    // Starts within 20 s are one start; seeks are never sent.
    ScrobblePolicy scrobblePolicy() const override;
    QCoro::Task<void> scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent) override;
    QCoro::Task<void> reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent) override;
    // Simkl records no watch time: `watchedAt` is not sent.
    QCoro::Task<void> markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt = std::nullopt) override;
    QCoro::Task<void> markUnwatched(TrackerContext ctx) override;
    // The outside ids' row, else "simkl=<Simkl id of the anime>".
    std::optional<QString> historyRowIdentity(const TrackerContext &ctx) const override;

    QCoro::Task<std::optional<int>> getRating(TrackerRatingContext target) override;
    QCoro::Task<void> rate(TrackerRatingContext target, int score) override;
    QCoro::Task<void> clearRating(TrackerRatingContext target) override;

    // {"simkl", "tvdb", "tmdb", "imdb"}: the ids that are set, in this order;
    // empty when the item cannot be reported.
    static Json _buildIds(const std::optional<AnimeIds> &anime, const ExternalIds &external);
    // The progress rounded to two decimals.
    static double roundedProgress(double percent);

private:
    struct RatingTarget
    {
        std::shared_ptr<SimklClient> client;
        Json ids;
    };
    // TrackerRatingUnavailableException("Simkl") without a client or ids.
    RatingTarget _ratingTarget(const TrackerRatingContext &target) const;
};

} // namespace zorvan
