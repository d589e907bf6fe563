/*
 * Turns the abstract service steps of AnimeListTracker into AniList requests. rebindSession gives
 * the base a builder for the account's client; the base later hands that client back to each step
 * as a plain TrackerClient, and the step casts it and awaits one call on it. The steps keep no
 * state of their own and let request errors pass to the caller, so a debug line after an await
 * means the request succeeded.
 */
#include "app/trackers/services/anilist/anilist_tracker.h"

#include "app/trackers/services/anilist/anilist_client.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// The cast is unchecked. It holds because the builder in rebindSession makes nothing but
// AnilistClient objects, so a client of another tracker must not be passed in.
std::shared_ptr<AnilistClient> anilistTrackerClient(const std::shared_ptr<TrackerClient> &client)
{
    return std::static_pointer_cast<AnilistClient>(client);
}

} // namespace

AnilistTracker::AnilistTracker(PreferenceServices &preferences) : AnimeListTracker(preferences) {}

void AnilistTracker::rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                                   std::function<void(const TrackerSession &)>)
{
    const std::shared_ptr<const TrackerApiEnvironment> environment = apiEnvironment();
    // Captures locals by reference and moves onInvalidated out, so it must run before
    // rebindSession returns, and one run uses the callback up.
    auto build = [&](const TrackerSession &bound) -> std::shared_ptr<TrackerClient> {
        if (!environment)
            return nullptr;
        return std::make_shared<AnilistClient>(bound, environment->deployment.anilistApiBase, environment->makeClient,
                                               std::move(onInvalidated));
    };
    rebindTrackerClient(session, build);
}

std::shared_ptr<AnilistClient> AnilistTracker::client() const
{
    return boundClient<AnilistClient>();
}

QCoro::Task<std::optional<AnimeListSnapshot>> AnilistTracker::fetchListSnapshot(std::shared_ptr<TrackerClient> client,
                                                                                qint64 animeId)
{
    co_return co_await anilistTrackerClient(client)->getAnimeListSnapshot(animeId);
}

QCoro::Task<void> AnilistTracker::saveProgress(std::shared_ptr<TrackerClient> client, qint64 animeId, int progress,
                                               bool completed, bool rewatching, std::optional<int> repeat)
{
    // Completed is tested before rewatching, so it would win if both were set; with neither, the
    // entry is CURRENT.
    QString word = QStringLiteral("CURRENT");
    if (completed)
        word = QStringLiteral("COMPLETED");
    else if (rewatching)
        word = QStringLiteral("REPEATING");
    // An absent repeat is logged as null, which keeps it apart from a real count of 0.
    const QString logged = QStringLiteral("AniList: saved entry (anilist=%1, progress=%2, status=%3, repeat=%4)")
                                   .arg(animeId)
                                   .arg(progress)
                                   .arg(word, repeat ? QString::number(*repeat) : QStringLiteral("null"));
    co_await anilistTrackerClient(client)->saveMediaListEntry(animeId, progress, repeat, word);
    appLogger(lcTrackers()).debug(logged);
}

QCoro::Task<std::optional<int>> AnilistTracker::readScore(std::shared_ptr<TrackerClient> client, qint64 animeId)
{
    co_return co_await anilistTrackerClient(client)->getMediaListScore(animeId);
}

QCoro::Task<void> AnilistTracker::setScore(std::shared_ptr<TrackerClient> client, qint64 animeId, int score)
{
    co_await anilistTrackerClient(client)->setMediaListScore(animeId, score);
    // Score 0 is how clearRating asks for removal, so it gets its own log line instead of reading
    // as a rating of 0.
    if (score == 0)
        appLogger(lcTrackers()).debug(QStringLiteral("AniList: cleared score (anilist=%1)").arg(animeId));
    else
        appLogger(lcTrackers())
                .debug(QStringLiteral("AniList: updated score (anilist=%1, score=%2)").arg(animeId).arg(score));
}

QCoro::Task<void> AnilistTracker::deleteEntry(std::shared_ptr<TrackerClient> client, qint64 animeId)
{
    co_await anilistTrackerClient(client)->deleteMediaListEntry(animeId);
    appLogger(lcTrackers()).debug(QStringLiteral("AniList: deleted entry (anilist=%1)").arg(animeId));
}

} // namespace zorvan
