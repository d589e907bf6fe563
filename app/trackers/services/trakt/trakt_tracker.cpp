/*
 * Turns playback events, watched marks and ratings into Trakt requests and sends them through the
 * client bound at that moment. Each operation takes its own shared pointer to the client first,
 * then builds the request from the item's external ids, and only then waits, so a rebind during
 * the wait does not take the client away. The scrobble and history calls share requestFor() and
 * end quietly when it gives nothing, while the rating calls share ratingBody() or the ids it uses
 * and throw instead. The watched-sync switch, filled by initialize(), gates the history calls but
 * neither scrobbles nor ratings.
 */
#include "app/trackers/services/trakt/trakt_tracker.h"

#include "app/media/items/rating_sources.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/trackers/services/trackers_log.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

AppLogger traktTrackerLog()
{
    return appLogger(lcTrackers());
}

// Being [[noreturn]], it lets callers dereference the checked value right after the test and lets
// ratingBody() end its default case without a result.
[[noreturn]] void traktRatingUnavailable()
{
    throw TrackerRatingUnavailableException(TrackerDeployment::displayName(TrackerService::trakt));
}

// A number (truncated) or a text holding a decimal integer.
std::optional<qint64> traktWholeNumber(const JsonValue &value)
{
    if (const std::optional<qint64> whole = value.integer())
        return whole;
    if (const std::optional<double> real = value.real()) {
        // The bound keeps the cast inside qint64, since converting a double out of range is
        // undefined; 7.9 becomes 7, while infinity and NaN give nothing.
        if (std::isfinite(*real) && std::abs(*real) < 1e15)
            return qint64(std::trunc(*real));
        return std::nullopt;
    }
    if (const std::optional<QString> text = value.text()) {
        bool ok = false;
        // The whole trimmed text must be a number: " 7 " gives 7, "7.5" gives nothing.
        const qint64 parsed = text->trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// A target without the number matches no entry, so an incomplete season or episode is never taken
// for one that happens to lack its number too.
bool traktNumberIs(const JsonValue &value, const std::optional<int> &wanted)
{
    if (!wanted)
        return false;
    const std::optional<qint64> read = traktWholeNumber(value);
    return read && *read == *wanted;
}

bool traktRatingEntryMatches(const JsonValue &entry, const TrackerRatingContext &target, const Json &wanted)
{
    switch (target.kind) {
    case MediaKind::movie:
        return trackerIdsMatch(trackerNestedIds(entry.member("movie")), wanted);
    case MediaKind::show:
        return trackerIdsMatch(trackerNestedIds(entry.member("show")), wanted);
    case MediaKind::season:
        // The ids in `wanted` are the show's, so they narrow the list to that show and the number
        // picks the season within it.
        return trackerIdsMatch(trackerNestedIds(entry.member("show")), wanted)
                && traktNumberIs(entry.member("season").member("number"), target.season);
    case MediaKind::episode: {
        const JsonValue episode = entry.member("episode");
        // Both numbers are needed, since episode 5 exists in season 1 as well as in season 2 of
        // the same show.
        return trackerIdsMatch(trackerNestedIds(entry.member("show")), wanted)
                && traktNumberIs(episode.member("number"), target.episode)
                && traktNumberIs(episode.member("season"), target.season);
    }
    default:
        return false;
    }
}

QString traktBoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TraktTracker::TraktTracker(PreferenceServices &preferences)
    : ClientBackedTracker(preferences), m_preferences(&preferences)
{}

TraktTracker::~TraktTracker()
{
    // Both waits of initialize() run under this guard, and the code after them writes a member, so
    // the guard ends together with the tracker.
    m_life.end();
}

// The base class is initialized first, then the settings are awaited. Without settings the switch
// keeps its initial false, and until this has run markWatched() and markUnwatched() send nothing
// unless the setter turned the switch on.
QCoro::Task<void> TraktTracker::initialize()
{
    co_await m_life.guard(TrackerBase::initialize());
    auto loading = m_preferences->settings();
    const std::shared_ptr<SettingsService> settings = co_await m_life.guard(std::move(loading));
    if (settings)
        m_watchedSyncEnabled = settings->read(SettingsCatalogue::enableTraktWatchedSync);
}

void TraktTracker::rebindSession(std::optional<TrackerSession> session, std::function<void()> onInvalidated,
                                 std::function<void(const TrackerSession &)> onSessionUpdated)
{
    const std::shared_ptr<const TrackerApiEnvironment> environment = apiEnvironment();
    // The builder moves the callbacks into the client, so only its first call can pass them on,
    // and it captures locals by reference, so it must run before rebindSession() returns. It gives
    // null when there is no environment or no way to make an HTTP client.
    const auto build = [&](const TrackerSession &bound) -> std::shared_ptr<TrackerClient> {
        if (!environment || !environment->makeClient)
            return nullptr;
        return std::make_shared<TraktClient>(bound, std::move(onInvalidated), std::move(onSessionUpdated),
                                             environment->deployment, environment->makeClient());
    };
    rebindTrackerClient(session, build);
}

std::shared_ptr<TraktClient> TraktTracker::client() const
{
    return boundClient<TraktClient>();
}

bool TraktTracker::canWriteWatched() const
{
    return m_watchedSyncEnabled && hasActiveClient();
}

ScrobblePolicy TraktTracker::scrobblePolicy() const
{
    return ScrobblePolicy{std::chrono::seconds(30), std::chrono::seconds(5)};
}

// The movie case comes before the number check because a movie has neither season nor episode.
// Only the presence of the numbers is tested, so season 0 goes through.
std::optional<TraktScrobbleRequest> TraktTracker::requestFor(const TrackerContext &ctx)
{
    TraktIds ids = TraktIds::fromExternal(ctx.external);
    if (ids.isEmpty())
        return std::nullopt;
    if (ctx.isMovie)
        return TraktScrobbleRequest::movie(std::move(ids));
    if (!ctx.season || !ctx.episodeNumber)
        return std::nullopt;
    return TraktScrobbleRequest::episode(std::move(ids), *ctx.season, *ctx.episodeNumber);
}

// A failed call throws out of here to whoever awaits it, so the debug line at the end is written
// only for a scrobble Trakt accepted.
QCoro::Task<void> TraktTracker::scrobble(TrackerContext ctx, TrackerScrobbleState state, double progressPercent)
{
    const std::shared_ptr<TraktClient> bound = client();
    if (!bound)
        co_return;
    const std::optional<TraktScrobbleRequest> base = requestFor(ctx);
    if (!base)
        co_return;
    const TraktScrobbleRequest request = base->copyWith(progressPercent);
    switch (state) {
    case TrackerScrobbleState::start:
        co_await bound->scrobbleStart(request);
        break;
    case TrackerScrobbleState::pause:
        co_await bound->scrobblePause(request);
        break;
    case TrackerScrobbleState::stop:
        co_await bound->scrobbleStop(request);
        break;
    case TrackerScrobbleState::seek:
        // Trakt has no seek: the position moves by a pause and a new start.
        co_await bound->scrobblePause(request);
        // Waits for the pause to be accepted, so the two arrive in order; if the pause throws, no
        // start is sent. Both carry the same progress and go to the same client.
        co_await bound->scrobbleStart(request);
        break;
    }
    traktTrackerLog().debug(
            QStringLiteral("Trakt: scrobble %1 @ %2%").arg(enumName(state), QString::number(progressPercent, 'f', 1)));
}

QCoro::Task<void> TraktTracker::reconcileWatchedAfterStop(TrackerContext ctx, double progressPercent)
{
    // A percent that is not a number counts as below.
    if (progressPercent >= kServiceRecordsWatchPercent)
        co_return;
    traktTrackerLog().debug(QStringLiteral("Trakt: stop below 80% — recording watch explicitly"));
    // Passes no time, so the history row is sent without one. markWatched() checks the client, the
    // switch and the ids itself. A stop at exactly 80 never gets here, one at 79.9 does.
    co_await markWatched(std::move(ctx));
}

// `ctx` is taken by value so that it lives in the coroutine's frame: its rating key is still read
// after the wait.
QCoro::Task<void> TraktTracker::markWatched(TrackerContext ctx, std::optional<QDateTime> watchedAt)
{
    const std::shared_ptr<TraktClient> bound = client();
    if (!bound || !m_watchedSyncEnabled)
        co_return;
    const std::optional<TraktScrobbleRequest> request = requestFor(ctx);
    if (!request)
        co_return;
    std::optional<QString> time;
    if (watchedAt)
        time = traktWatchedAtText(*watchedAt);
    co_await bound->addToHistory(*request, time);
    // Both values go into one arg() call, so a "%2" inside the rating key is not replaced.
    traktTrackerLog().debug(
            QStringLiteral("Trakt: marked watched (%1, isMovie=%2)").arg(ctx.ratingKey, traktBoolText(ctx.isMovie)));
}

QCoro::Task<void> TraktTracker::markUnwatched(TrackerContext ctx)
{
    const std::shared_ptr<TraktClient> bound = client();
    if (!bound || !m_watchedSyncEnabled)
        co_return;
    const std::optional<TraktScrobbleRequest> request = requestFor(ctx);
    if (!request)
        co_return;
    // The request carries no time, so it names the item and not one particular viewing.
    co_await bound->removeFromHistory(*request);
    traktTrackerLog().debug(
            QStringLiteral("Trakt: marked unwatched (%1, isMovie=%2)").arg(ctx.ratingKey, traktBoolText(ctx.isMovie)));
}

std::optional<QString> TraktTracker::historyRowIdentity(const TrackerContext &ctx) const
{
    // Only the external ids enter the identity; season and episode number play no part in it.
    return trackerExternalRowIdentity(ctx.external);
}

// Throws when the question cannot be put (no client, no ids, no list for the kind) and gives
// nothing when Trakt was asked but holds no usable rating. It fetches the whole list of the kind
// and searches it here.
QCoro::Task<std::optional<int>> TraktTracker::getRating(TrackerRatingContext target)
{
    const std::shared_ptr<TraktClient> bound = client();
    if (!bound)
        traktRatingUnavailable();
    const Json wanted = TraktIds::fromExternal(target.ids.external).toJson();
    if (wanted.empty())
        traktRatingUnavailable();
    const std::optional<QString> type = trackerRatingListName(target.kind);
    if (!type)
        traktRatingUnavailable();

    const QList<JsonValue> entries = co_await bound->getRatings(*type);
    for (const JsonValue &entry : entries) {
        if (!entry.isObject() || !traktRatingEntryMatches(entry, target, wanted))
            continue;
        // The first match decides, even when its rating cannot be used.
        const std::optional<qint64> rating = traktWholeNumber(entry.member("rating"));
        // A rating of 0 or below, or one that is not a number, counts as no rating.
        if (!rating || *rating < 1)
            co_return std::nullopt;
        // The cap is applied before narrowing to int, so a huge value ends as 10 instead of
        // overflowing.
        co_return int(std::min<qint64>(*rating, 10));
    }
    co_return std::nullopt;
}

Json TraktTracker::ratingBody(const TrackerRatingContext &target, std::optional<int> score)
{
    const Json ids = TraktIds::fromExternal(target.ids.external).toJson();
    // Without ids Trakt would answer 201 and store nothing.
    if (ids.empty())
        traktRatingUnavailable();
    // Adds the score to the innermost object only, because its place decides what is rated: on the
    // show object it would rate the show, not the season or episode. Without a score the key is
    // absent, which is the form clearRating() sends.
    const auto rated = [&](Json entry) {
        if (score)
            entry["rating"] = *score;
        return entry;
    };
    switch (target.kind) {
    case MediaKind::movie:
        return Json{{"movies", Json::array({rated(Json{{"ids", ids}})})}};
    case MediaKind::show:
        return Json{{"shows", Json::array({rated(Json{{"ids", ids}})})}};
    case MediaKind::season: {
        if (!target.season)
            traktRatingUnavailable();
        const Json season = rated(Json{{"number", *target.season}});
        return Json{{"shows", Json::array({Json{{"ids", ids}, {"seasons", Json::array({season})}}})}};
    }
    case MediaKind::episode: {
        if (!target.season || !target.episode)
            traktRatingUnavailable();
        // Season 2, episode 5 with score 8 becomes a show with its ids, holding season number 2,
        // holding episode number 5 with rating 8.
        const Json episode = rated(Json{{"number", *target.episode}});
        const Json season = Json{{"number", *target.season}, {"episodes", Json::array({episode})}};
        return Json{{"shows", Json::array({Json{{"ids", ids}, {"seasons", Json::array({season})}}})}};
    }
    default:
        traktRatingUnavailable();
    }
}

QCoro::Task<void> TraktTracker::rate(TrackerRatingContext target, int score)
{
    const std::shared_ptr<TraktClient> bound = client();
    if (!bound)
        traktRatingUnavailable();
    // The score is forced into 1 to 10: 0 is sent as 1 and 12 as 10, so a 0 does not remove a
    // rating; clearRating() does that. An unusable target throws here, before anything is sent.
    Json body = ratingBody(target, std::clamp(score, 1, 10));
    co_await bound->addRatings(std::move(body));
}

QCoro::Task<void> TraktTracker::clearRating(TrackerRatingContext target)
{
    const std::shared_ptr<TraktClient> bound = client();
    if (!bound)
        traktRatingUnavailable();
    Json body = ratingBody(target, std::nullopt);
    co_await bound->removeRatings(std::move(body));
}

} // namespace zorvan
