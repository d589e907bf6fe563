#pragma once

#include "app/trackers/services/anime_list_tracker_base.h"

namespace zorvan {

class MalClient;

// MyAnimeList: watched marks, removals and scores on the user's anime list,
// through the MalClient of the bound account (made with the trackers'
// API environment; no environment, no client).
class MalTracker final : public AnimeListTracker
{
public:
    explicit MalTracker(PreferenceServices &preferences);

    TrackerService service() const override { return TrackerService::mal; }
    QString logLabel() const override { return QStringLiteral("MAL"); }
    QString idKey() const override { return QStringLiteral("mal"); }

    // A refreshed session goes to `onSessionUpdated`.
    void rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                       std::function<void(const TrackerSession &)> onSessionUpdated) override;
    // The bound client, or null.
    std::shared_ptr<MalClient> client() const;

protected:
    std::optional<qint64> animeIdOf(const AnimeIds &ids) const override { return ids.mal; }
    QCoro::Task<std::optional<AnimeListSnapshot>> fetchListSnapshot(std::shared_ptr<TrackerClient> client,
                                                                    qint64 animeId) override;
    QCoro::Task<void> saveProgress(std::shared_ptr<TrackerClient> client, qint64 animeId, int progress, bool completed,
                                   bool rewatching, std::optional<int> repeat) override;
    QCoro::Task<std::optional<int>> readScore(std::shared_ptr<TrackerClient> client, qint64 animeId) override;
    QCoro::Task<void> setScore(std::shared_ptr<TrackerClient> client, qint64 animeId, int score) override;
    QCoro::Task<void> deleteEntry(std::shared_ptr<TrackerClient> client, qint64 animeId) override;
};

} // namespace zorvan
