#pragma once

#include "app/trackers/services/tracker.h"
#include "app/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zorvan {

class MdblistClient;
struct ExternalIds;

// The tracker of the profile's MDBList account: live scrobbles (a seek goes
// as a new start), watched and unwatched marks, the explicit watch after a
// stop below 80 %, and ratings. Items are named by their IMDb and TMDB ids
// only (for an episode, its show's); an item with neither, or an episode
// without its season and episode numbers, is not sent, and a rating call for
// one fails with TrackerRatingUnavailableException("MDBList"). The scrobble
// switch governs the watched marks too. UI thread only.
class MdblistTracker final : public ClientBackedTracker,
                             public RealtimeScrobbleTracker,
                             public EpisodeHistoryTracker,
                             public TrackerRatingSource
{
public:
    explicit MdblistTracker(PreferenceServices &preferences);

    TrackerService service() const override { return TrackerService::mdblist; }
    bool needsPallixMapping() const override { return false; }

    // Disposes the bound client and binds a new MdblistClient for `session`
    // (none without a session or before an API environment is set).
    void rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                       std::function<void(const TrackerSession &)> onSessionUpdated) override;

    // Starts within 30 s are one start; seeks (sent as starts) at least 5 s apart.
    ScrobblePolicy scrobblePolicy() const override;
    QCoro::Task<void> scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent) override;
    // Below 80 % (or no number) the watch is written explicitly.
    QCoro::Task<void> reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent) override;

    QCoro::Task<void> markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt = std::nullopt) override;
    QCoro::Task<void> markUnwatched(TrackerContext ctx) override;
    // trackerExternalRowIdentity of the context's ids.
    std::optional<QString> historyRowIdentity(const TrackerContext &ctx) const override;

    QCoro::Task<std::optional<int>> getRating(TrackerRatingContext target) override;
    QCoro::Task<void> rate(TrackerRatingContext target, int score) override;
    QCoro::Task<void> clearRating(TrackerRatingContext target) override;

    // A stop at this percent or more leaves the watch to the service.
    static constexpr double kServiceRecordsWatchPercent = 80;

    // The request bodies, keys in the service's order.
    // {"imdb": <text>, "tmdb": <integer>}, each only when set (a TMDB id that
    // is not an integer is left out); empty: the item cannot be sent.
    static Json idsOf(const ExternalIds &external);
    // The percent clamped to 0..100 and rounded to two decimals (not a number: 0).
    static double progressOf(double percent);
    // UTC with milliseconds and "Z": "2024-05-01T12:00:00.000Z".
    static QString watchedAtText(const QDateTime &time);
    static std::optional<Json> scrobbleBody(const TrackerContext &ctx, double percent);
    static std::optional<Json> watchedBody(const TrackerContext &ctx, const std::optional<QDateTime> &watchedAt);
    // The rating body of `target` with `rating`, or without one to clear it.
    static Json ratingBody(const TrackerRatingContext &target, const Json &ids, std::optional<int> rating);
};

} // namespace zorvan
