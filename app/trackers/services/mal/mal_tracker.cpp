/*
 * Changes and reads a MyAnimeList account's list entries by turning each request into a call on
 * the bound MalClient. rebindSession makes that client; the list operations then receive it as a
 * plain TrackerClient and cast it back. Progress and score changes share one path: a field list
 * handed to updateMyListStatus. Failures leave as exceptions, apart from a 404 on deletion, which
 * counts as success.
 */
#include "app/trackers/services/mal/mal_tracker.h"

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// The cast is unchecked, so the client passed in has to be one that rebindSession's build made;
// with another TrackerClient type the calls below would be undefined behaviour.
std::shared_ptr<MalClient> malTrackerClient(const std::shared_ptr<TrackerClient> &client)
{
    return std::static_pointer_cast<MalClient>(client);
}

// "{num_watched_episodes: 3, status: watching}".
QString malFieldMap(const TrackerFormFields &fields)
{
    QStringList entries;
    for (const auto &[key, value] : fields)
        entries.append(key + QStringLiteral(": ") + value);
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

MalTracker::MalTracker(PreferenceServices &preferences) : AnimeListTracker(preferences) {}

void MalTracker::rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                               std::function<void(const TrackerSession &)> onSessionUpdated)
{
    const std::shared_ptr<const TrackerApiEnvironment> environment = apiEnvironment();
    // The callbacks are moved into the client, so build can supply them to one client at most. It
    // also captures by reference, so it must not be kept past this call.
    auto build = [&](const TrackerSession &bound) -> std::shared_ptr<TrackerClient> {
        if (!environment)
            return nullptr;
        return std::make_shared<MalClient>(bound, environment->deployment, environment->makeClient,
                                           std::move(onInvalidated), std::move(onSessionUpdated));
    };
    rebindTrackerClient(session, build);
}

std::shared_ptr<MalClient> MalTracker::client() const
{
    return boundClient<MalClient>();
}

QCoro::Task<std::optional<AnimeListSnapshot>> MalTracker::fetchListSnapshot(std::shared_ptr<TrackerClient> client,
                                                                            qint64 animeId)
{
    co_return co_await malTrackerClient(client)->getAnimeListSnapshot(animeId);
}

// While rewatching, no status is sent and repeat is ignored. Otherwise a repeat count also ends
// the rewatch: progress 12, completed, repeat 1 sends num_watched_episodes 12, status completed,
// is_rewatching false and num_times_rewatched 1.
QCoro::Task<void> MalTracker::saveProgress(std::shared_ptr<TrackerClient> client, qint64 animeId, int progress,
                                           bool completed, bool rewatching, std::optional<int> repeat)
{
    TrackerFormFields fields{{QStringLiteral("num_watched_episodes"), QString::number(progress)}};
    if (rewatching) {
        fields.append({QStringLiteral("is_rewatching"), QStringLiteral("true")});
    } else {
        fields.append({QStringLiteral("status"), completed ? QStringLiteral("completed") : QStringLiteral("watching")});
        if (repeat) {
            fields.append({QStringLiteral("is_rewatching"), QStringLiteral("false")});
            fields.append({QStringLiteral("num_times_rewatched"), QString::number(*repeat)});
        }
    }
    // Built before the update because fields is moved away there, and written after it so that a
    // failed update logs nothing.
    const QString logged =
            QStringLiteral("MAL: updated list status (mal=%1, fields=%2)").arg(animeId).arg(malFieldMap(fields));
    co_await malTrackerClient(client)->updateMyListStatus(animeId, std::move(fields));
    appLogger(lcTrackers()).debug(logged);
}

QCoro::Task<std::optional<int>> MalTracker::readScore(std::shared_ptr<TrackerClient> client, qint64 animeId)
{
    co_return co_await malTrackerClient(client)->getMyListScore(animeId);
}

QCoro::Task<void> MalTracker::setScore(std::shared_ptr<TrackerClient> client, qint64 animeId, int score)
{
    TrackerFormFields fields{{QStringLiteral("score"), QString::number(score)}};
    co_await malTrackerClient(client)->updateMyListStatus(animeId, std::move(fields));
    // Zero is sent like any other score; only the log wording differs.
    if (score == 0)
        appLogger(lcTrackers()).debug(QStringLiteral("MAL: cleared score (mal=%1)").arg(animeId));
    else
        appLogger(lcTrackers()).debug(QStringLiteral("MAL: updated score (mal=%1, score=%2)").arg(animeId).arg(score));
}

QCoro::Task<void> MalTracker::deleteEntry(std::shared_ptr<TrackerClient> client, qint64 animeId)
{
    // Set for a 404 so that the log does not claim a deletion that did not happen; another status
    // goes on to the caller.
    bool absent = false;
    try {
        co_await malTrackerClient(client)->deleteMyListStatus(animeId);
    } catch (const TrackerApiException &error) {
        // An entry that is not there is as good as deleted.
        if (error.statusCode() != 404)
            throw;
        absent = true;
    }
    if (!absent)
        appLogger(lcTrackers()).debug(QStringLiteral("MAL: deleted list status (mal=%1)").arg(animeId));
}

} // namespace zorvan
