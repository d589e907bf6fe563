#pragma once

#include "app/trackers/services/anime_list_tracker_base.h"

namespace zorvan {

class AnilistClient;

// AniList: watched marks, removals and scores on the user's anime list,
// through the AnilistClient of the bound account (made with the trackers'
// API environment; no environment, no client). AniList sessions are never
// refreshed, so a session-updated callback is not kept.
class AnilistTracker final : public AnimeListTracker
{
public:
    explicit AnilistTracker(PreferenceServices &preferences);

    TrackerService service() const override { return TrackerService::anilist; }
    QString logLabel() const override { return QStringLiteral("AniList"); }
    QString idKey() const override { return QStringLiteral("anilist"); }

    void rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                       std::function<void(const TrackerSession &)> onSessionUpdated) override;
    // The bound client, or null.
    std::shared_ptr<AnilistClient> client() const;

protected:
    std::optional<qint64> animeIdOf(const AnimeIds &ids) const override { return ids.anilist; }
    QCoro::Task<std::optional<AnimeListSnapshot>> fetchListSnapshot(std::shared_ptr<TrackerClient> client,
                                                                    qint64 animeId) override;
    QCoro::Task<void> saveProgress(std::shared_ptr<TrackerClient> client, qint64 animeId, int progress, bool completed,
                                   bool rewatching, std::optional<int> repeat) override;
    QCoro::Task<std::optional<int>> readScore(std::shared_ptr<TrackerClient> client, qint64 animeId) override;
    QCoro::Task<void> setScore(std::shared_ptr<TrackerClient> client, qint64 animeId, int score) override;
    QCoro::Task<void> deleteEntry(std::shared_ptr<TrackerClient> client, qint64 animeId) override;
};

} // namespace zorvan
