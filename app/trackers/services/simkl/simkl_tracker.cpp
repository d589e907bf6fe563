/*
 * Reports playback, watched marks and ratings to Simkl through the client bound to the current
 * session. Scrobbles and history writes share one path: build the ids, stop quietly if there is no
 * client or nothing that names the item, shape the JSON body, hand it to the client, then log.
 * Rating calls go through _ratingTarget instead, which throws in the same situation. Operations
 * hold their own pointer to the client while they wait, so a rebind in between cannot free the
 * object under them.
 */
#include "app/trackers/services/simkl/simkl_tracker.h"

#include "app/media/items/rating_sources.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

AppLogger simklLog()
{
    return appLogger(lcTrackers());
}

QString simklIdsText(const Json &ids)
{
    return QString::fromStdString(ids.dump());
}

// The whole text must be a number once trimmed: " 1396 " gives 1396, while "tt1396" or an empty
// text gives none. _buildIds then leaves the id out instead of sending the 0 that a failed
// conversion returns.
std::optional<qint64> simklNumericId(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    bool ok = false;
    const qint64 value = id->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString simklBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An episode is reported by its place in the show; without it there is nothing to name.
bool simklNamesItem(const TrackerContext &ctx, const Json &ids)
{
    if (ids.empty())
        return false;
    return ctx.isMovie || (ctx.season && ctx.episodeNumber);
}

// Needs simklNamesItem to have passed, as season and episode number are read here unchecked.
// Season 2, episode 5 becomes one show with its ids, holding one season numbered 2, holding one
// episode numbered 5. Adding and removing history use this same shape.
Json simklHistoryBody(const TrackerContext &ctx, const Json &ids)
{
    if (ctx.isMovie)
        return Json{{"movies", Json::array({Json{{"ids", ids}}})}};
    const Json episode{{"number", *ctx.episodeNumber}};
    const Json season{{"number", *ctx.season}, {"episodes", Json::array({episode})}};
    const Json show{{"ids", ids}, {"seasons", Json::array({season})}};
    return Json{{"shows", Json::array({show})}};
}

// Whatever is not a movie goes under "shows", with no season or episode, so the rating applies to
// the series. Without a rating the entry carries only its ids, which is the form clearRating
// sends.
Json simklRatingBody(MediaKind kind, const Json &ids, std::optional<int> rating)
{
    Json entry{{"ids", ids}};
    if (rating)
        entry["rating"] = *rating;
    const char *list = kind == MediaKind::movie ? "movies" : "shows";
    return Json{{list, Json::array({entry})}};
}

// The rating of an entry: "user_rating", else "rating", as an integer; none below 1.
std::optional<int> simklEntryRating(const JsonValue &entry)
{
    // "rating" is read only when "user_rating" gives no integer at all. A "user_rating" of 0 is a
    // value, so it ends as none without a look at "rating"; a 12 ends as 10.
    std::optional<qint64> value = json_view::flexibleInt(entry.member("user_rating"));
    if (!value)
        value = json_view::flexibleInt(entry.member("rating"));
    if (!value || *value < 1)
        return std::nullopt;
    return int(std::clamp<qint64>(*value, 1, 10));
}

} // namespace

SimklTracker::SimklTracker(PreferenceServices &preferences) : ClientBackedTracker(preferences) {}

void SimklTracker::rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                                 std::function<void(const TrackerSession &)> onSessionUpdated)
{
    (void)onSessionUpdated;
    const std::shared_ptr<const TrackerApiEnvironment> environment = apiEnvironment();
    // Capturing by reference and moving `onInvalidated` out both work because rebindTrackerClient
    // runs this before it returns, and at most once. Keeping the builder for later would leave it
    // with dangling references.
    auto build = [&](const TrackerSession &bound) -> std::shared_ptr<TrackerClient> {
        // By now the previous client is already disposed, so a null here leaves the tracker
        // without a client even though a session was given.
        if (!environment || !environment->makeClient)
            return nullptr;
        return std::make_shared<SimklClient>(bound, std::move(onInvalidated), SimklConstants(environment->deployment),
                                             environment->makeClient());
    };
    rebindTrackerClient(session, build);
}

ScrobblePolicy SimklTracker::scrobblePolicy() const
{
    return ScrobblePolicy{std::chrono::seconds(20), std::nullopt};
}

Json SimklTracker::_buildIds(const std::optional<AnimeIds> &anime, const ExternalIds &external)
{
    Json ids = Json::object();
    if (anime && anime->simkl)
        ids["simkl"] = *anime->simkl;
    // TVDB and TMDB ids go out as JSON numbers and the IMDb id as text, so a TVDB or TMDB id that
    // does not parse is skipped while the other ids still name the item.
    if (const std::optional<qint64> tvdb = simklNumericId(external.tvdb))
        ids["tvdb"] = *tvdb;
    if (const std::optional<qint64> tmdb = simklNumericId(external.tmdb))
        ids["tmdb"] = *tmdb;
    if (external.imdb && !external.imdb->isEmpty())
        ids["imdb"] = external.imdb->toStdString();
    return ids;
}

double SimklTracker::roundedProgress(double percent)
{
    // JSON has no form for NaN or infinity, so these are sent as 0. Other values are rounded by
    // way of text, 33.337 becoming "33.34" and then 33.34; they are not clamped to 0..100.
    if (!std::isfinite(percent))
        return 0;
    return QString::number(percent, 'f', 2).toDouble();
}

QCoro::Task<void> SimklTracker::scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent)
{
    const std::shared_ptr<SimklClient> bound = client();
    const Json ids = _buildIds(ctx.anime, ctx.external);
    // For anything but a movie this also guarantees the season and episode number that are
    // dereferenced for the body below.
    if (!bound || !simklNamesItem(ctx, ids))
        co_return;
    QString action;
    switch (state) {
    case TrackerScrobbleState::start:
        action = QStringLiteral("start");
        break;
    case TrackerScrobbleState::pause:
        action = QStringLiteral("pause");
        break;
    case TrackerScrobbleState::stop:
        action = QStringLiteral("stop");
        break;
    case TrackerScrobbleState::seek:
        // Simkl has no seek event.
        co_return;
    }

    Json body{{"progress", roundedProgress(progressPercent)}};
    if (ctx.isMovie) {
        body["movie"] = Json{{"ids", ids}};
    } else {
        body["show"] = Json{{"ids", ids}};
        body["episode"] = Json{{"season", *ctx.season}, {"number", *ctx.episodeNumber}};
    }
    const bool isStop = state == TrackerScrobbleState::stop;
    co_await bound->scrobble(action, std::move(body), isStop);
    // Reached only when the call did not throw; a failure passes to the caller unlogged.
    simklLog().debug(QStringLiteral("Simkl: scrobble %1 @ %2% (ids=%3)")
                             .arg(action, QString::number(progressPercent, 'f', 1), simklIdsText(ids)));
}

// At exactly 80 nothing is sent, while 79.99 leads to an explicit history write. That write goes
// through markWatched, so an item that cannot be named is dropped there without an error.
QCoro::Task<void> SimklTracker::reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent)
{
    // A percent that is not a number counts as below.
    if (progressPercent >= kServiceRecordsWatchPercent)
        co_return;
    simklLog().debug(QStringLiteral("Simkl: stop below 80% — recording watch explicitly"));
    co_await markWatched(std::move(ctx));
}

QCoro::Task<void> SimklTracker::markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt)
{
    (void)watchedAt;
    const std::shared_ptr<SimklClient> bound = client();
    const Json ids = _buildIds(ctx.anime, ctx.external);
    if (!bound || !simklNamesItem(ctx, ids))
        co_return;
    Json body = simklHistoryBody(ctx, ids);
    co_await bound->addToHistory(std::move(body));
    simklLog().debug(QStringLiteral("Simkl: marked watched (ids=%1, isMovie=%2)")
                             .arg(simklIdsText(ids), simklBool(ctx.isMovie)));
}

// Sends the body markWatched would send for the same context, so a mark and its removal name the
// item in the same way.
QCoro::Task<void> SimklTracker::markUnwatched(TrackerContext ctx)
{
    const std::shared_ptr<SimklClient> bound = client();
    const Json ids = _buildIds(ctx.anime, ctx.external);
    if (!bound || !simklNamesItem(ctx, ids))
        co_return;
    Json body = simklHistoryBody(ctx, ids);
    co_await bound->removeFromHistory(std::move(body));
    simklLog().debug(QStringLiteral("Simkl: marked unwatched (ids=%1, isMovie=%2)")
                             .arg(simklIdsText(ids), simklBool(ctx.isMovie)));
}

std::optional<QString> SimklTracker::historyRowIdentity(const TrackerContext &ctx) const
{
    // The Simkl id is only the fallback, for an item known by nothing else. markWatched can report
    // such an item, and without this its write would have no identity.
    if (std::optional<QString> row = trackerExternalRowIdentity(ctx.external))
        return row;
    if (ctx.anime && ctx.anime->simkl)
        return QStringLiteral("simkl=%1").arg(*ctx.anime->simkl);
    return std::nullopt;
}

SimklTracker::RatingTarget SimklTracker::_ratingTarget(const TrackerRatingContext &target) const
{
    std::shared_ptr<SimklClient> bound = client();
    Json ids = _buildIds(target.ids.anime, target.ids.external);
    // Season and episode are not asked for, unlike in simklNamesItem, because a rating stands for
    // the whole series. The callers are coroutines, so the exception reaches whoever awaits their
    // task.
    if (!bound || ids.empty())
        throw TrackerRatingUnavailableException(QStringLiteral("Simkl"));
    return RatingTarget{std::move(bound), std::move(ids)};
}

// Reads whole rating lists and searches them for the item's ids. The first matching entry decides,
// even when it holds no usable rating.
QCoro::Task<std::optional<int>> SimklTracker::getRating(TrackerRatingContext target)
{
    const RatingTarget rating = _ratingTarget(target);
    const bool movie = target.kind == MediaKind::movie;
    // A series may be in either of two lists. They are fetched one after the other, so "anime" is
    // requested only when "shows" had no match.
    QStringList lists;
    if (movie)
        lists = {QStringLiteral("movies")};
    else
        lists = {QStringLiteral("shows"), QStringLiteral("anime")};
    const char *inner = movie ? "movie" : "show";
    for (const QString &list : lists) {
        const QList<JsonValue> entries = co_await rating.client->getRatings(list);
        for (const JsonValue &entry : entries) {
            if (!entry.isObject())
                continue;
            // The ids are looked for inside the "movie" or "show" object first, and on the entry
            // itself only if that yields none.
            std::optional<JsonValue> candidate = trackerNestedIds(entry.member(inner));
            if (!candidate)
                candidate = trackerNestedIds(entry);
            if (trackerIdsMatch(candidate, rating.ids))
                co_return simklEntryRating(entry);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> SimklTracker::rate(TrackerRatingContext target, int score)
{
    const RatingTarget rating = _ratingTarget(target);
    // A score of 0 is sent as 1 and does not remove the rating; removal is clearRating's work.
    const int clamped = std::clamp(score, 1, 10);
    Json body = simklRatingBody(target.kind, rating.ids, clamped);
    co_await rating.client->addRatings(std::move(body));
    simklLog().debug(
            QStringLiteral("Simkl: updated score (ids=%1, score=%2)").arg(simklIdsText(rating.ids)).arg(clamped));
}

QCoro::Task<void> SimklTracker::clearRating(TrackerRatingContext target)
{
    const RatingTarget rating = _ratingTarget(target);
    Json body = simklRatingBody(target.kind, rating.ids, std::nullopt);
    co_await rating.client->removeRatings(std::move(body));
    simklLog().debug(QStringLiteral("Simkl: cleared score (ids=%1)").arg(simklIdsText(rating.ids)));
}

} // namespace zorvan
