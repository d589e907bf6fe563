#pragma once

#include "app/trackers/core/anime_list_snapshot.h"
#include "app/trackers/services/tracker.h"
#include "app/utils/async/future_coalescer.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

// What MyAnimeList and AniList share: one list entry per anime, whose
// progress, status and rewatch count a watched mark derives from the entry's
// list state, read once per anime and binding (concurrent marks of one anime
// share the read; a failed read is forgotten and the mark goes on without
// it). Each tracker supplies its client, the anime id it uses and five
// service steps. Marks and removals without a client or an id do nothing;
// rating calls then fail with TrackerRatingUnavailableException(<log label>).
class AnimeListTracker : public ClientBackedTracker, public AnimeListTrackerBase, public TrackerRatingSource
{
public:
    bool needsPallixMapping() const override { return true; }
    std::optional<qint64> seriesEntryId(const TrackerContext &ctx) const override;

    // The replay time of a queued mark is not used: list entries keep no dates.
    QCoro::Task<void> markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt = std::nullopt) override;
    // A movie leaves the list; an episode changes nothing.
    QCoro::Task<void> markUnwatched(TrackerContext ctx) override;
    QCoro::Task<void> removeFromList(TrackerContext ctx) override;
    void clearAnimeListTrackerCache() override { m_snapshots.clear(); }

    QCoro::Task<std::optional<int>> getRating(TrackerRatingContext target) override;
    QCoro::Task<void> rate(TrackerRatingContext target, int score) override;
    QCoro::Task<void> clearRating(TrackerRatingContext target) override;

    // "MAL" or "AniList": log lines and the rating failures.
    virtual QString logLabel() const = 0;
    // "mal" or "anilist": the id's name in log lines.
    virtual QString idKey() const = 0;

protected:
    using ClientBackedTracker::ClientBackedTracker;

    // The id of the anime on this service.
    virtual std::optional<qint64> animeIdOf(const AnimeIds &ids) const = 0;

    // The service steps, each on the client bound when the operation began.
    virtual QCoro::Task<std::optional<AnimeListSnapshot>> fetchListSnapshot(std::shared_ptr<TrackerClient> client,
                                                                            qint64 animeId) = 0;
    // `rewatching` and `completed` never hold both; `repeat` only when completing a rewatch.
    virtual QCoro::Task<void> saveProgress(std::shared_ptr<TrackerClient> client, qint64 animeId, int progress,
                                           bool completed, bool rewatching, std::optional<int> repeat) = 0;
    virtual QCoro::Task<std::optional<int>> readScore(std::shared_ptr<TrackerClient> client, qint64 animeId) = 0;
    // `score` 0..10; 0 clears it.
    virtual QCoro::Task<void> setScore(std::shared_ptr<TrackerClient> client, qint64 animeId, int score) = 0;
    virtual QCoro::Task<void> deleteEntry(std::shared_ptr<TrackerClient> client, qint64 animeId) = 0;

private:
    // The cached list state of the anime; none when the read failed.
    QCoro::Task<std::optional<AnimeListSnapshot>> listSnapshot(std::shared_ptr<TrackerClient> client, qint64 animeId);
    // The bound client and the rating target's id; TrackerRatingUnavailableException without either.
    std::pair<std::shared_ptr<TrackerClient>, qint64> ratingTarget(const TrackerRatingContext &target) const;

    KeyedFutureCache<qint64, std::optional<AnimeListSnapshot>> m_snapshots;
};

} // namespace zorvan
