/*
 * Turns each Simkl call into a SimklRequest and sends it through one shared path, sendFramed(),
 * which builds the address and headers, decides on the token and maps bad statuses to exceptions.
 * Calls that need only the body go through _request(), which decodes it; the search uses
 * _requestResponse() because paging also needs the response itself. The session, constants, HTTP
 * client and disposed flag live in a shared Frame that a running request holds by itself. After
 * dispose() a late 401 still fails its call but no longer reaches the owner.
 */
#include "app/trackers/services/simkl/simkl_client.h"

#include "app/services/playback/seek_accumulators.h"
#include "app/trackers/core/tracker_errors.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/errors.h"
#include "app/utils/http/streamed_http_client.h"

#include <algorithm>

namespace zorvan {

namespace {

constexpr int kSimklSearchLimitMax = 50;

// The extra statuses widen the 2xx range for one request only: 204 passes for any call, 409 just
// where the call lists it.
bool simklSuccess(int status, const QList<int> &allowStatuses)
{
    return (status >= 200 && status < 300) || allowStatuses.contains(status);
}

// Elements that are not objects are skipped and do not count towards the limit; once the limit is
// reached, the remaining elements are passed over without being converted.
template <typename T>
QList<T> simklObjectsOf(const JsonValue &body)
{
    QList<T> out;
    body.forEachElement([&out](const JsonValue &element) {
        if (element.isObject() && out.size() < answer_bounds::kMaxListEntries)
            out.append(T::fromJson(element));
    });
    return out;
}

} // namespace

// What a request needs after its first suspension. Session and constants are const, so a request
// resumed later sees the values it started with; only the callback, the HTTP client and the flag
// change, in dispose().
struct SimklClient::Frame
{
    Frame(TrackerSession s, std::function<void()> invalidated, SimklConstants c, std::shared_ptr<HttpStreamClient> h)
        : session(std::move(s)),
          onInvalidated(std::move(invalidated)),
          constants(std::move(c)),
          http(QStringLiteral("Simkl"), std::move(h))
    {}

    const TrackerSession session;
    std::function<void()> onInvalidated;
    const SimklConstants constants;
    TrackerHttpClient http;
    bool disposed = false;
};

SimklClient::SimklClient(TrackerSession session, std::function<void()> onInvalidated, SimklConstants constants,
                         std::shared_ptr<HttpStreamClient> http)
    : m_frame(std::make_shared<Frame>(std::move(session), std::move(onInvalidated), std::move(constants),
                                      std::move(http)))
{}

SimklClient::~SimklClient() = default;

const TrackerSession &SimklClient::session() const
{
    return m_frame->session;
}

const SimklConstants &SimklClient::constants() const
{
    return m_frame->constants;
}

// Static, with the frame passed by value: the coroutine holds its own reference and never touches
// the client object, which may be gone when the response arrives.
QCoro::Task<HttpResponse> SimklClient::sendFramed(std::shared_ptr<Frame> frame, SimklRequest request)
{
    const QUrl base = request.baseOverride.value_or(frame->constants.apiBase());
    const QUrl url = SimklConstants::address(base, request.path, frame->constants.queryParameters(request.query));
    // Decided on the finished address rather than on whether baseOverride is set, so an override
    // that points into the API would carry the token, and any other host gets none.
    const bool toApi = frame->constants.isApiAddress(url);
    std::optional<QString> token;
    if (toApi)
        token = frame->session.accessToken;
    const QMap<QString, QString> headers = frame->constants.headers(token);
    TrackerRequestOptions options;
    options.allowedMethods = {"GET", "POST"};
    const HttpResponse response = co_await frame->http.sendJson(request.method, url, request.body, headers, options);

    // Tested before allowStatuses, so a request cannot turn an API 401 into a success by listing
    // it. A 401 from another host says nothing about the session and falls through to the plain
    // status check.
    if (response.statusCode == 401 && toApi) {
        // The session is over; its owner hears it once, and not after it let the client go.
        if (!frame->disposed)
            tellSessionRefused(frame->onInvalidated);
        throw TrackerAuthException(TrackerService::simkl, QStringLiteral("Session invalidated (401)"), 401, true);
    }
    if (!simklSuccess(response.statusCode, request.allowStatuses))
        throw TrackerApiException(TrackerService::simkl, response.statusCode);
    co_return response;
}

QCoro::Task<HttpResponse> SimklClient::_requestResponse(SimklRequest request)
{
    return sendFramed(m_frame, std::move(request));
}

QCoro::Task<JsonValue> SimklClient::_request(SimklRequest request)
{
    const HttpResponse response = co_await sendFramed(m_frame, std::move(request));
    // A success with an empty or malformed body becomes a null value instead of an error, so
    // callers test the shape of the body before reading it.
    co_return TrackerHttpClient::decodeJson(response.body).value_or(JsonValue());
}

QCoro::Task<std::optional<JsonValue>> SimklClient::getUserSettings()
{
    SimklRequest request{.method = "GET", .path = QStringLiteral("/users/settings")};
    const JsonValue body = co_await _request(std::move(request));
    // A malformed body arrives as a null value and so also ends up as none; only transport and
    // status failures throw.
    if (!body.isObject())
        co_return std::nullopt;
    co_return body;
}

// ---- scrobbles, history and ratings ----

QCoro::Task<void> SimklClient::scrobble(QString action, Json body, bool isStop)
{
    SimklRequest request{.method = "POST", .path = QStringLiteral("/scrobble/") + action, .body = std::move(body)};
    // Just the stop tolerates a 409; for any other action the same answer is a
    // TrackerApiException.
    if (isStop)
        request.allowStatuses = {409};
    // The decoded answer is dropped: completing without an exception is the whole result, as in
    // the other calls here that return nothing.
    co_await _request(std::move(request));
}

QCoro::Task<void> SimklClient::addToHistory(Json body)
{
    SimklRequest request{.method = "POST", .path = QStringLiteral("/sync/history"), .body = std::move(body)};
    co_await _request(std::move(request));
}

QCoro::Task<void> SimklClient::removeFromHistory(Json body)
{
    SimklRequest request{.method = "POST", .path = QStringLiteral("/sync/history/remove"), .body = std::move(body)};
    co_await _request(std::move(request));
}

QCoro::Task<QList<JsonValue>> SimklClient::getRatings(QString type)
{
    SimklRequest request{.method = "GET", .path = QStringLiteral("/sync/ratings/") + type};
    const JsonValue body = co_await _request(std::move(request));
    // Two shapes are accepted: for the type "movies", a bare list, or an object such as {"movies":
    // [...]}. Anything else counts as no ratings.
    if (body.isList())
        co_return body.list();
    // The bytes need a named variable, because the string_view below only points into them.
    const QByteArray key = type.toUtf8();
    const JsonValue nested = body.member(std::string_view(key.constData(), std::size_t(key.size())));
    if (nested.isList())
        co_return nested.list();
    co_return QList<JsonValue>();
}

QCoro::Task<void> SimklClient::addRatings(Json body)
{
    SimklRequest request{.method = "POST", .path = QStringLiteral("/sync/ratings"), .body = std::move(body)};
    co_await _request(std::move(request));
}

QCoro::Task<void> SimklClient::removeRatings(Json body)
{
    SimklRequest request{.method = "POST", .path = QStringLiteral("/sync/ratings/remove"), .body = std::move(body)};
    co_await _request(std::move(request));
}

// ---- catalog ----

QCoro::Task<TrackerPage<SimklSearchResult>> SimklClient::searchCatalog(SimklCatalogType type, QString query, int limit)
{
    // The limit is clamped rather than refused: 0 is sent as 1 and 200 as 50. The page is fixed,
    // so results beyond the first page are out of reach of this call.
    SimklRequest request{
            .method = "GET",
            .path = QStringLiteral("/search/") + searchPath(type),
            .query = {{QStringLiteral("q"), QueryValue(query)},
                      {QStringLiteral("page"), QueryValue(QStringLiteral("1"))},
                      {QStringLiteral("limit"), QueryValue(std::clamp(limit, 1, kSimklSearchLimitMax))},
                      {QStringLiteral("extended"), QueryValue(QStringLiteral("full"))}},
    };
    const HttpResponse response = co_await _requestResponse(std::move(request));
    const JsonValue body = TrackerHttpClient::decodeJson(response.body).value_or(JsonValue());
    co_return TrackerPage<SimklSearchResult>::fromResponse(simklObjectsOf<SimklSearchResult>(body), response);
}

QCoro::Task<QList<SimklTrendingItem>> SimklClient::getTrending(SimklCatalogType type)
{
    // The static base lies outside the API address in a normal deployment, so sendFramed() leaves
    // the token out and a 401 there is an ordinary status failure. The client id is still sent in
    // headers and query.
    SimklRequest request{
            .method = "GET",
            .path = QStringLiteral("/discover/trending/%1/week_100.json").arg(enumName(type)),
            .baseOverride = m_frame->constants.staticBase(),
    };
    const JsonValue body = co_await _request(std::move(request));
    co_return simklObjectsOf<SimklTrendingItem>(body);
}

QCoro::Task<QList<SimklBestItem>> SimklClient::getBest(SimklCatalogType type)
{
    // As this is a coroutine, the exception is stored in the task and surfaces where the caller
    // awaits it, not at the call itself.
    if (type == SimklCatalogType::movies)
        throw ArgumentError(QStringLiteral("Simkl has no supported best-movies catalog"), QStringLiteral("type"),
                            enumName(type));
    SimklRequest request{.method = "GET", .path = QStringLiteral("/%1/best/watched").arg(enumName(type))};
    const JsonValue body = co_await _request(std::move(request));
    co_return simklObjectsOf<SimklBestItem>(body);
}

QCoro::Task<std::optional<SimklDetail>> SimklClient::getDetail(SimklCatalogType type, qint64 simklId)
{
    // The path segment comes from detailPath(), not from enumName() as in getTrending() and
    // getBest(); the two mappings are not interchangeable.
    SimklRequest request{.method = "GET", .path = QStringLiteral("/%1/%2").arg(detailPath(type)).arg(simklId)};
    const JsonValue body = co_await _request(std::move(request));
    if (!body.isObject())
        co_return std::nullopt;
    co_return SimklDetail::fromJson(body);
}

QCoro::Task<SimklAllItems> SimklClient::getAllItems()
{
    SimklRequest request{
            .method = "GET",
            .path = QStringLiteral("/sync/all-items/all/plantowatch"),
            .query = {{QStringLiteral("extended"), QueryValue(QStringLiteral("full"))}},
    };
    const JsonValue body = co_await _request(std::move(request));
    // An unreadable body gives the same empty result as an empty list, so a caller cannot tell the
    // two apart.
    if (!body.isObject())
        co_return SimklAllItems{};
    co_return SimklAllItems::fromJson(body);
}

QCoro::Task<void> SimklClient::addToList(Json body)
{
    SimklRequest request{.method = "POST", .path = QStringLiteral("/sync/add-to-list"), .body = std::move(body)};
    co_await _request(std::move(request));
}

void SimklClient::dispose()
{
    // The flag is set before the HTTP client is closed, so a request that resumes from then on
    // finds it. Clearing the callback also releases whatever it captured, even while a running
    // request still holds the frame.
    m_frame->disposed = true;
    m_frame->onInvalidated = {};
    m_frame->http.dispose();
}

std::optional<QString> trailerUrl(const SimklTrendingItem &item)
{
    return youTubeTrailerUrl(item.trailer);
}

} // namespace zorvan
