/*
 * Turns playback events, watched marks and ratings into MDBList request bodies and sends them
 * through the MdblistClient that rebindSession binds. The body builders are static and keep no
 * state; the coroutines take the bound client, build a body and await one client call. When the
 * client or a usable id is missing, scrobbles and watched marks end quietly while rating calls
 * throw, so an empty result from getRating means "not rated" and not "could not ask". Writing and
 * looking up ratings both name the item through idsOf, so the two agree on which item is meant.
 */
#include "app/trackers/services/mdblist/mdblist_tracker.h"

#include "app/media/items/external_ids.h"
#include "app/media/items/rating_sources.h"
#include "app/trackers/services/mdblist/mdblist_client.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/enum_names.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

QString displayName()
{
    return QStringLiteral("MDBList");
}

AppLogger mdblistLog()
{
    return appLogger(lcTrackers());
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A number of an answer as an integer (a real is truncated).
std::optional<qint64> integerOf(const JsonValue &value)
{
    // The integer form is tried first so that a large whole number is not rounded on its way
    // through a double.
    if (const std::optional<qint64> whole = value.integer())
        return whole;
    if (const std::optional<double> real = value.real())
        return json_view::integerFromDouble(*real);
    return std::nullopt;
}

// Without a wanted number nothing matches, so a season target that lacks its number finds no entry
// instead of the first one of its show. Answers of 3 and 3.0 both equal a wanted 3.
bool numberIs(const JsonValue &value, const std::optional<int> &wanted)
{
    if (!wanted)
        return false;
    const std::optional<qint64> number = integerOf(value);
    return number && *number == *wanted;
}

// The series of a season or episode entry: the "show" nested in the season
// or episode object when there is one, else the entry's own.
JsonValue seriesOf(const JsonValue &entry, const JsonValue &inner)
{
    const JsonValue nested = inner.member("show");
    return nested.isObject() ? nested : entry.member("show");
}

// The ids of a season or episode target name only its series, so the numbers have to match as
// well; by ids alone, any season of the show would do. Season 2 episode 5 needs "number" 5 and
// "season" 2 inside the entry's episode object.
bool ratingEntryMatches(const JsonValue &entry, const TrackerRatingContext &target, const Json &ids)
{
    switch (target.kind) {
    case MediaKind::movie:
        return trackerIdsMatch(trackerNestedIds(entry.member("movie")), ids);
    case MediaKind::show:
        return trackerIdsMatch(trackerNestedIds(entry.member("show")), ids);
    case MediaKind::season: {
        const JsonValue season = entry.member("season");
        return trackerIdsMatch(trackerNestedIds(seriesOf(entry, season)), ids)
                && numberIs(season.member("number"), target.season);
    }
    case MediaKind::episode: {
        const JsonValue episode = entry.member("episode");
        return trackerIdsMatch(trackerNestedIds(seriesOf(entry, episode)), ids)
                && numberIs(episode.member("number"), target.episode)
                && numberIs(episode.member("season"), target.season);
    }
    default:
        return false;
    }
}

struct RatingTarget
{
    std::shared_ptr<MdblistClient> client;
    Json ids;
};

} // namespace

MdblistTracker::MdblistTracker(PreferenceServices &preferences) : ClientBackedTracker(preferences) {}

void MdblistTracker::rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                                   std::function<void(const TrackerSession &)> onSessionUpdated)
{
    const std::shared_ptr<const TrackerApiEnvironment> environment = apiEnvironment();
    // The lambda captures by reference, so it may only run while this method is still on the
    // stack.
    auto build = [&](const TrackerSession &bound) -> std::shared_ptr<TrackerClient> {
        if (!environment)
            return nullptr;
        // The callbacks are moved into the client, so `build` can hand them over once; a second
        // run would pass on moved-from functions.
        return std::make_shared<MdblistClient>(bound, std::move(onInvalidated), std::move(onSessionUpdated),
                                               *environment);
    };
    rebindTrackerClient(session, build);
}

ScrobblePolicy MdblistTracker::scrobblePolicy() const
{
    return ScrobblePolicy{std::chrono::seconds(30), std::chrono::seconds(5)};
}

Json MdblistTracker::idsOf(const ExternalIds &external)
{
    Json ids = Json::object();
    if (external.imdb)
        ids["imdb"] = external.imdb->toStdString();
    if (external.tmdb) {
        bool ok = false;
        // The whole trimmed text has to be a number: " 603 " gives 603, while "603a" adds no key.
        // Without the `ok` test a failed parse would go out as id 0.
        const qint64 tmdb = external.tmdb->trimmed().toLongLong(&ok);
        if (ok)
            ids["tmdb"] = tmdb;
    }
    return ids;
}

double MdblistTracker::progressOf(double percent)
{
    // This has to come before the clamp: comparisons with not-a-number are false, so std::clamp
    // would pass it through unchanged.
    if (std::isnan(percent))
        percent = 0;
    const double clamped = std::clamp(percent, 0.0, 100.0);
    // The round trip through text does the rounding: 33.337 becomes 33.34, and 120, clamped
    // before, gives 100.
    return QString::number(clamped, 'f', 2).toDouble();
}

QString MdblistTracker::watchedAtText(const QDateTime &time)
{
    // Converting to UTC first keeps the instant and yields the "Z" suffix: 14:00 at +02:00 is
    // written as 12:00.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Season 1 episode 3 becomes "show" holding "ids" and "season", which holds "number" 1 and
// "episode" with "number" 3. These are single nested objects, unlike the arrays in watchedBody and
// ratingBody.
std::optional<Json> MdblistTracker::scrobbleBody(const TrackerContext &ctx, double percent)
{
    const Json ids = idsOf(ctx.external);
    if (ids.empty())
        return std::nullopt;
    if (ctx.isMovie)
        return Json{{"movie", {{"ids", ids}}}, {"progress", progressOf(percent)}};
    // Only presence is tested, so season 0 is a valid number here.
    if (!ctx.season || !ctx.episodeNumber)
        return std::nullopt;
    Json show{{"ids", ids}, {"season", {{"number", *ctx.season}, {"episode", {{"number", *ctx.episodeNumber}}}}}};
    return Json{{"show", std::move(show)}, {"progress", progressOf(percent)}};
}

// Serves both marking and unmarking. The optional time goes on the innermost item, the movie or
// the episode, and not on the season or show around it; without a time the "watched_at" key is
// left out altogether.
std::optional<Json> MdblistTracker::watchedBody(const TrackerContext &ctx, const std::optional<QDateTime> &watchedAt)
{
    const Json ids = idsOf(ctx.external);
    if (ids.empty())
        return std::nullopt;
    if (ctx.isMovie) {
        Json movie{{"ids", ids}};
        if (watchedAt)
            movie["watched_at"] = watchedAtText(*watchedAt).toStdString();
        return Json{{"movies", Json::array({std::move(movie)})}};
    }
    if (!ctx.season || !ctx.episodeNumber)
        return std::nullopt;
    Json episode{{"number", *ctx.episodeNumber}};
    if (watchedAt)
        episode["watched_at"] = watchedAtText(*watchedAt).toStdString();
    Json season{{"number", *ctx.season}, {"episodes", Json::array({std::move(episode)})}};
    Json show{{"ids", ids}, {"seasons", Json::array({std::move(season)})}};
    return Json{{"shows", Json::array({std::move(show)})}};
}

Json MdblistTracker::ratingBody(const TrackerRatingContext &target, const Json &ids, std::optional<int> rating)
{
    // Adds "rating" to the one entry it wraps. For a season or episode that is the innermost
    // object, beside its number; placed on the enclosing show, the value would read as a rating of
    // the series.
    const auto rated = [&](Json entry) {
        if (rating)
            entry["rating"] = *rating;
        return entry;
    };
    switch (target.kind) {
    case MediaKind::movie:
        return Json{{"movies", Json::array({rated(Json{{"ids", ids}})})}};
    case MediaKind::show:
        return Json{{"shows", Json::array({rated(Json{{"ids", ids}})})}};
    case MediaKind::season: {
        // A season or episode without its numbers names no item.
        if (!target.season)
            throw TrackerRatingUnavailableException(displayName());
        const Json season = rated(Json{{"number", *target.season}});
        return Json{{"shows", Json::array({Json{{"ids", ids}, {"seasons", Json::array({season})}}})}};
    }
    case MediaKind::episode: {
        if (!target.season || !target.episode)
            throw TrackerRatingUnavailableException(displayName());
        const Json episode = rated(Json{{"number", *target.episode}});
        const Json season{{"number", *target.season}, {"episodes", Json::array({episode})}};
        return Json{{"shows", Json::array({Json{{"ids", ids}, {"seasons", Json::array({season})}}})}};
    }
    default:
        throw TrackerRatingUnavailableException(displayName());
    }
}

QCoro::Task<void> MdblistTracker::scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent)
{
    // This local shared pointer keeps the client alive across the await, even when rebindSession
    // binds another one in the meantime.
    const std::shared_ptr<MdblistClient> client = boundClient<MdblistClient>();
    if (!client)
        co_return;
    std::optional<Json> body = scrobbleBody(ctx, progressPercent);
    if (!body)
        co_return;
    QString action;
    switch (state) {
    case TrackerScrobbleState::start:
    case TrackerScrobbleState::seek:
        action = QStringLiteral("start");
        break;
    case TrackerScrobbleState::pause:
        action = QStringLiteral("pause");
        break;
    case TrackerScrobbleState::stop:
        action = QStringLiteral("stop");
        break;
    }
    co_await client->scrobble(action, std::move(*body));
    mdblistLog().debug(QStringLiteral("MDBList: scrobble %1 @ %2%")
                               .arg(enumName(state), QString::number(progressPercent, 'f', 1)));
}

QCoro::Task<void> MdblistTracker::reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent)
{
    // The test is written so that not-a-number, which compares false, goes on to the explicit
    // write: 80 returns here, 79.9 does not.
    if (progressPercent >= kServiceRecordsWatchPercent)
        co_return;
    mdblistLog().debug(QStringLiteral("MDBList: stop below 80% — recording watch explicitly"));
    // No time is passed on, so the request carries no "watched_at".
    co_await markWatched(std::move(ctx));
}

QCoro::Task<void> MdblistTracker::markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt)
{
    const std::shared_ptr<MdblistClient> client = boundClient<MdblistClient>();
    if (!client || !enabled())
        co_return;
    std::optional<Json> body = watchedBody(ctx, watchedAt);
    if (!body)
        co_return;
    co_await client->addToWatched(std::move(*body));
    mdblistLog().debug(
            QStringLiteral("MDBList: marked watched (%1, isMovie=%2)").arg(ctx.ratingKey, boolText(ctx.isMovie)));
}

QCoro::Task<void> MdblistTracker::markUnwatched(TrackerContext ctx)
{
    const std::shared_ptr<MdblistClient> client = boundClient<MdblistClient>();
    if (!client || !canWriteWatched())
        co_return;
    // The item is named exactly as markWatched names it, only without a time.
    std::optional<Json> body = watchedBody(ctx, std::nullopt);
    if (!body)
        co_return;
    co_await client->removeFromWatched(std::move(*body));
    mdblistLog().debug(
            QStringLiteral("MDBList: marked unwatched (%1, isMovie=%2)").arg(ctx.ratingKey, boolText(ctx.isMovie)));
}

std::optional<QString> MdblistTracker::historyRowIdentity(const TrackerContext &ctx) const
{
    return trackerExternalRowIdentity(ctx.external);
}

QCoro::Task<std::optional<int>> MdblistTracker::getRating(TrackerRatingContext target)
{
    const std::shared_ptr<MdblistClient> client = boundClient<MdblistClient>();
    const Json ids = idsOf(target.ids.external);
    if (!client || ids.empty())
        throw TrackerRatingUnavailableException(displayName());
    // The kind is checked before the request, so a kind without a rating list fails without any
    // network call.
    const std::optional<QString> type = trackerRatingListName(target.kind);
    if (!type)
        throw TrackerRatingUnavailableException(displayName());

    // The call takes a list name and no item, so the item is searched for here. The first matching
    // entry decides; later ones are not looked at.
    const QList<JsonValue> entries = co_await client->getRatings(*type);
    for (const JsonValue &entry : entries) {
        if (!entry.isObject() || !ratingEntryMatches(entry, target, ids))
            continue;
        const std::optional<qint64> rating = integerOf(entry.member("rating"));
        // A matching entry with no usable number, or one below 1, counts as not rated and ends the
        // search.
        if (!rating || *rating < 1)
            co_return std::nullopt;
        // The cap is applied in 64 bits before narrowing: 12 becomes 10, and a huge value cannot
        // wrap around in the int.
        co_return int(std::min<qint64>(*rating, 10));
    }
    co_return std::nullopt;
}

QCoro::Task<void> MdblistTracker::rate(TrackerRatingContext target, int score)
{
    const std::shared_ptr<MdblistClient> client = boundClient<MdblistClient>();
    const Json ids = idsOf(target.ids.external);
    if (!client || ids.empty())
        throw TrackerRatingUnavailableException(displayName());
    // A score of 0 is sent as 1 and 14 as 10, so this method cannot be used to remove a rating.
    // ratingBody may throw for a season or episode without numbers, which happens before anything
    // is sent.
    Json body = ratingBody(target, ids, std::clamp(score, 1, 10));
    co_await client->addRatings(std::move(body));
    mdblistLog().debug(QStringLiteral("MDBList: updated score (%1, score=%2)").arg(enumName(target.kind)).arg(score));
}

QCoro::Task<void> MdblistTracker::clearRating(TrackerRatingContext target)
{
    const std::shared_ptr<MdblistClient> client = boundClient<MdblistClient>();
    const Json ids = idsOf(target.ids.external);
    if (!client || ids.empty())
        throw TrackerRatingUnavailableException(displayName());
    // With no rating the body has the same shape as in rate but lacks the "rating" key.
    Json body = ratingBody(target, ids, std::nullopt);
    co_await client->removeRatings(std::move(body));
    mdblistLog().debug(QStringLiteral("MDBList: cleared score (%1)").arg(enumName(target.kind)));
}

} // namespace zorvan
