// The catalogue, service and request calls of SeerrClient, read into the
// Seerr records.

#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_environment.h"
#include "app/seerr/services/seerr_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Hands back a reference into the caller's own `body`, so the result must be used while that
// optional lives. An absent body, a list or a plain value throws TypeError with `what` in the
// text, for example "Seerr details answer is not a JSON object".
const JsonValue &seerrObjectAnswer(const std::optional<JsonValue> &body, const char *what)
{
    if (!body || !body->isObject())
        throw TypeError(QStringLiteral("Seerr %1 answer is not a JSON object").arg(QLatin1String(what)));
    return *body;
}

SeerrDetails seerrReadDetails(const std::optional<JsonValue> &body)
{
    return SeerrDetails::fromJson(seerrObjectAnswer(body, "details"));
}

// Reads a page entry by entry and passes `fallbackType` to the entry parser, for lists whose
// address already fixes the type.
SeerrPage<SeerrMedia> seerrReadMediaPage(const std::optional<JsonValue> &body,
                                         const std::optional<QString> &fallbackType)
{
    SeerrPage<SeerrMedia> page =
            SeerrPage<SeerrMedia>::fromJson(seerrObjectAnswer(body, "media page"), [&](const JsonValue &entry) {
                return parseSeerrMediaEntry(entry, fallbackType);
            });
    // The log call takes the limit and the total, not the dropped count, so the total is rebuilt
    // from both: 3 dropped entries are reported as the limit plus 3.
    if (page.dropped > 0)
        answer_bounds::logDroppedEntries(appLogger(lcSeerr()), QStringLiteral("Seerr page"),
                                         answer_bounds::kMaxPageEntries, answer_bounds::kMaxPageEntries + page.dropped);
    return page;
}

// A missing or non-list body gives an empty list here, where the object readers throw. Elements
// that are not objects are skipped, while an error from reading an object passes through.
QList<SeerrServiceInstance> seerrReadServiceList(const std::optional<JsonValue> &body)
{
    QList<SeerrServiceInstance> out;
    if (!body || !body->isList())
        return out;
    body->forEachElement([&](const JsonValue &element) {
        if (element.isObject())
            out.append(SeerrServiceInstance::fromJson(element));
    });
    return out;
}

SeerrServiceDetail seerrReadServiceDetail(const std::optional<JsonValue> &body)
{
    return SeerrServiceDetail::fromJson(seerrObjectAnswer(body, "service detail"));
}

// The request the server created, when its answer says which. The server has
// taken the request whatever the body holds: a body that is no request
// record is logged and gives none, never an error that would invite the user
// to send the request again.
std::optional<SeerrRequest> seerrReadCreatedRequest(const std::optional<JsonValue> &body)
{
    if (body && body->isObject()) {
        try {
            // Only exceptions of the Error family are turned into none; another kind of exception
            // still leaves this function.
            return SeerrRequest::fromJson(*body);
        } catch (const Error &) {
            appLogger(lcSeerr()).debug(QStringLiteral("Seerr: created request answer unreadable"),
                                       errorText(std::current_exception()));
            return std::nullopt;
        }
    }
    appLogger(lcSeerr()).debug(QStringLiteral("Seerr: created request answer holds no request"));
    return std::nullopt;
}

// Joins the parts without adding slashes, so prefix and suffix bring their own: "/movie/", 603 and
// "/recommendations" give "/movie/603/recommendations".
QString seerrIdPath(const char *prefix, qint64 id, const char *suffix = "")
{
    return QLatin1String(prefix) + QString::number(id) + QLatin1String(suffix);
}

} // namespace

QString SeerrClient::language() const
{
    const SeerrEnvironment &environment = m_authService->environment();
    // Calling an empty std::function throws, so an environment without a language source falls
    // back to English.
    if (!environment.languageCode)
        return QStringLiteral("en");
    return environment.languageCode();
}

// The path is taken by value because the coroutine must own it across the await. The decoded
// answer is a temporary that lives to the end of the co_return expression, long enough for the
// reader to build its record.
QCoro::Task<SeerrDetails> SeerrClient::details(QString path)
{
    QueryParameters query{{QStringLiteral("language"), language()}};
    co_return seerrReadDetails(co_await request(QStringLiteral("GET"), std::move(path), std::move(query)));
}

QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::mediaPage(QString path, int page, std::optional<QString> fallbackType,
                                                          bool localized)
{
    QueryParameters query{{QStringLiteral("page"), page}};
    // With `localized` false the query holds the page alone, such as "page=2", and the server gets
    // no language from this call.
    if (localized)
        query.append({QStringLiteral("language"), language()});
    co_return seerrReadMediaPage(co_await request(QStringLiteral("GET"), std::move(path), std::move(query)),
                                 fallbackType);
}

QCoro::Task<QList<SeerrServiceInstance>> SeerrClient::serviceList(QString path)
{
    co_return seerrReadServiceList(co_await request(QStringLiteral("GET"), std::move(path)));
}

QCoro::Task<SeerrServiceDetail> SeerrClient::serviceDetail(QString path)
{
    co_return seerrReadServiceDetail(co_await request(QStringLiteral("GET"), std::move(path)));
}

// Not a coroutine itself: it builds the path and returns the task of details(), which owns the
// text from then on. The other getters that return a helper's task work the same way.
QCoro::Task<SeerrDetails> SeerrClient::getMovie(qint64 tmdbId)
{
    return details(seerrIdPath("/movie/", tmdbId));
}

QCoro::Task<SeerrDetails> SeerrClient::getTv(qint64 tmdbId)
{
    return details(seerrIdPath("/tv/", tmdbId));
}

QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::search(QString query)
{
    QueryParameters parameters{
            {QStringLiteral("query"), std::move(query)},
            {QStringLiteral("page"), 1},
            {QStringLiteral("language"), language()},
    };
    // The search address does not fix movie or series, so no fallback type can be given here. Only
    // the first page is asked for.
    co_return seerrReadMediaPage(
            co_await request(QStringLiteral("GET"), QStringLiteral("/search"), std::move(parameters)), std::nullopt);
}

QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::getTrending(int page)
{
    return mediaPage(QStringLiteral("/discover/trending"), page, std::nullopt);
}

// The address fixes the type, so "movie" is the fallback for the entries; the final false leaves
// the language out of the query.
QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::getPopularMovies(int page)
{
    return mediaPage(QStringLiteral("/discover/movies"), page, QStringLiteral("movie"), false);
}

QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::getPopularTv(int page)
{
    return mediaPage(QStringLiteral("/discover/tv"), page, QStringLiteral("tv"), false);
}

QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::getUpcomingMovies(int page)
{
    return mediaPage(QStringLiteral("/discover/movies/upcoming"), page, QStringLiteral("movie"));
}

QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::getUpcomingTv(int page)
{
    return mediaPage(QStringLiteral("/discover/tv/upcoming"), page, QStringLiteral("tv"));
}

// Reads page 1 only, and takes the type of the title itself as the fallback for what is
// recommended with it.
QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::getMovieRecommendations(qint64 tmdbId)
{
    return mediaPage(seerrIdPath("/movie/", tmdbId, "/recommendations"), 1, QStringLiteral("movie"));
}

QCoro::Task<SeerrPage<SeerrMedia>> SeerrClient::getTvRecommendations(qint64 tmdbId)
{
    return mediaPage(seerrIdPath("/tv/", tmdbId, "/recommendations"), 1, QStringLiteral("tv"));
}

QCoro::Task<QList<SeerrServiceInstance>> SeerrClient::getRadarrServices()
{
    return serviceList(QStringLiteral("/service/radarr"));
}

QCoro::Task<QList<SeerrServiceInstance>> SeerrClient::getSonarrServices()
{
    return serviceList(QStringLiteral("/service/sonarr"));
}

QCoro::Task<SeerrServiceDetail> SeerrClient::getRadarrService(qint64 id)
{
    return serviceDetail(seerrIdPath("/service/radarr/", id));
}

QCoro::Task<SeerrServiceDetail> SeerrClient::getSonarrService(qint64 id)
{
    return serviceDetail(seerrIdPath("/service/sonarr/", id));
}

// Errors raised while sending reach the caller, since nothing here catches them. None therefore
// means that the request went through but its answer could not be read as a request record.
QCoro::Task<std::optional<SeerrRequest>> SeerrClient::createRequest(SeerrRequestPayload payload)
{
    std::optional<Json> body = payload.toJson();
    co_return seerrReadCreatedRequest(
            co_await request(QStringLiteral("POST"), QStringLiteral("/request"), QueryParameters(), std::move(body)));
}

} // namespace zorvan
