/*
 * Sends the calls of one account and keeps its session usable while they run. The calls that need
 * an answer or a status check go through requestResponse(), which refreshes the token when needed,
 * sends through sendOnce() and turns bad statuses into exceptions. The session, callbacks and HTTP
 * clients sit in a shared block that each running call holds, so a refresh made for one call
 * serves the others too. Revoking and the plain _send() go round that frame.
 */
#include "app/trackers/services/mdblist/mdblist_client.h"

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/device_code/device_code_auth.h"
#include "app/trackers/services/mdblist/mdblist_constants.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/await_logged.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QUrl>

#include <exception>

namespace zorvan {

namespace {

constexpr qint64 kRevokeTimeoutMs = 10'000;

// Other 2xx statuses are not accepted: a 202 ends as a TrackerApiException.
bool isSuccess(int status)
{
    return status == 200 || status == 201 || status == 204;
}

} // namespace

// What a call needs, kept by the call itself while it runs.
struct MdblistClient::Shared
{
    // Replaced only by a successful refresh. Each send reads the token from here, so it must not
    // be copied early.
    TrackerSession session;
    std::function<void()> onInvalidated;
    std::function<void(const TrackerSession &)> onSessionUpdated;
    QUrl apiBase;
    QString clientId;
    std::unique_ptr<TrackerHttpClient> http;
    std::unique_ptr<MdblistAuthService> auth;
    // Early refreshes, those after a 401 and direct calls of _refresh() all run through this one,
    // so they join each other.
    FutureCoalescer<TrackerSession> refreshes;

    QUrl url(const QString &path, const std::optional<QueryParameters> &query) const
    {
        // Paths start with a slash, so those at the end of the base are cut: a base ending in
        // "/v1/" and the path "/user" give "/v1/user", not "/v1//user".
        QString base = apiBase.toString(QUrl::FullyEncoded);
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        QUrl address(base + path);
        // The query is already encoded, so strict mode is used and no tolerant correction is
        // applied to it.
        if (query)
            address.setQuery(QString::fromLatin1(encodeQueryParameters(*query)), QUrl::StrictMode);
        return address;
    }
};

namespace {

// Runs one refresh and tells the owner the result. On failure the old session stays, and the
// exception goes on to all who wait.
QCoro::Task<TrackerSession> doRefresh(std::shared_ptr<MdblistClient::Shared> shared)
{
    std::optional<TrackerSession> refreshed;
    std::exception_ptr failure;
    try {
        refreshed = co_await shared->auth->refresh(shared->session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        appLogger(lcTrackers()).warning(QStringLiteral("MDBList: refresh failed"), errorText(failure));
        bool permanent = false;
        // Only an authentication error marked permanent ends the session. A lost connection or a
        // passing server error is not such an error, so the account stays and a later call can try
        // again.
        visitError<TrackerAuthException>(failure, [&](const TrackerAuthException &e) { permanent = e.permanent(); });
        if (permanent)
            tellSessionRefused(shared->onInvalidated);
        std::rethrow_exception(failure);
    }
    // The session is stored before the callback runs, so a callback that reads session() already
    // sees the new token.
    shared->session = *refreshed;
    if (shared->onSessionUpdated)
        shared->onSessionUpdated(shared->session);
    co_return TrackerSession(shared->session);
}

SharedFuture<TrackerSession> refreshOf(const std::shared_ptr<MdblistClient::Shared> &shared)
{
    // The lambda holds the shared block, so the refresh can finish even when the client has gone.
    auto run = [shared] { return doRefresh(shared); };
    return shared->refreshes.run(std::move(run));
}

// Not a coroutine itself: the URL and the headers are built at the moment of the call, which is
// why a second call after a refresh carries the new token.
QCoro::Task<HttpResponse> sendOnce(const std::shared_ptr<MdblistClient::Shared> &shared, const QByteArray &method,
                                   const QString &path, const std::optional<Json> &body,
                                   const std::optional<QueryParameters> &query)
{
    TrackerRequestOptions options;
    options.allowedMethods = {"GET", "POST"};
    return shared->http->sendJson(method, shared->url(path, query), body,
                                  MdblistConstants::headers(shared->session.accessToken), std::move(options));
}

// The frame: the early refresh, the call, one refresh and resend after a 401,
// and the status check.
QCoro::Task<HttpResponse> requestResponse(std::shared_ptr<MdblistClient::Shared> shared, QByteArray method,
                                          QString path, std::optional<Json> body, std::optional<QueryParameters> query)
{
    const TrackerSession &current = shared->session;
    // A session without an expiry time skips this step and relies on the 401 below.
    if (current.expiresAt && trackerTokenNeedsRefresh(*current.expiresAt)) {
        // The call still goes out with the old token when this refresh fails
        // (the refresh has logged why).
        SharedFuture<TrackerSession> early = refreshOf(shared);
        co_await awaitLogged(early, QStringLiteral("MDBList: the early token refresh failed"));
    }
    // The body and query are passed by reference, not moved, because the same ones may have to be
    // sent again.
    HttpResponse response = co_await sendOnce(shared, method, path, body, query);
    if (response.statusCode == 401) {
        SharedFuture<TrackerSession> again = refreshOf(shared);
        // Unlike the early refresh, a failure here is thrown to the caller, who then sees the
        // refresh error instead of the 401. If the resend also gets a 401, there is no second
        // refresh and it ends below as a TrackerApiException with status 401.
        co_await again;
        response = co_await sendOnce(shared, method, path, body, query);
    }
    if (isSuccess(response.statusCode))
        co_return response;
    if (response.statusCode == 429) {
        QByteArray retryAfter;
        // Header names are compared without regard to case and the first match counts. Without the
        // header, the parser gets an empty value.
        for (const auto &[name, value] : response.headers) {
            if (name.compare("retry-after", Qt::CaseInsensitive) == 0) {
                retryAfter = value;
                break;
            }
        }
        throw TrackerRateLimitException(TrackerService::mdblist,
                                        TrackerRateLimitException::parseRetryAfter(retryAfter));
    }
    throw TrackerApiException(TrackerService::mdblist, response.statusCode);
}

} // namespace

MdblistClient::MdblistClient(TrackerSession session, std::function<void()> onInvalidated,
                             std::function<void(const TrackerSession &)> onSessionUpdated,
                             const TrackerApiEnvironment &environment)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->session = std::move(session);
    m_shared->onInvalidated = std::move(onInvalidated);
    m_shared->onSessionUpdated = std::move(onSessionUpdated);
    m_shared->apiBase = environment.deployment.mdblistApiBase;
    m_shared->clientId = environment.deployment.mdblistClientId;
    m_shared->http = std::make_unique<TrackerHttpClient>(QStringLiteral("MDBList"), environment.makeClient());
    m_shared->auth = std::make_unique<MdblistAuthService>(environment.deployment, environment.makeClient);
}

// Gives up only this client's hold on the shared block; it does not call dispose().
MdblistClient::~MdblistClient() = default;

// The reference shows the live session, so its contents change with a refresh. Copy it to keep the
// old values.
const TrackerSession &MdblistClient::session() const
{
    return m_shared->session;
}

QCoro::Task<std::optional<JsonValue>> MdblistClient::_request(QByteArray method, QString path, std::optional<Json> body,
                                                              std::optional<QueryParameters> query)
{
    // The local copy keeps the shared block alive if the client is destroyed during the wait; no
    // member is used after it.
    const std::shared_ptr<Shared> shared = m_shared;
    const HttpResponse response =
            co_await requestResponse(shared, std::move(method), std::move(path), std::move(body), std::move(query));
    co_return TrackerHttpClient::decodeJson(response.body);
}

QCoro::Task<HttpResponse> MdblistClient::_send(QByteArray method, QString path, std::optional<Json> body,
                                               std::optional<QueryParameters> query)
{
    const std::shared_ptr<Shared> shared = m_shared;
    // Awaited here rather than returned, so that the parameters, which sendOnce() takes by
    // reference, live until the answer is in. A 401 comes back as a plain response without a
    // refresh.
    co_return co_await sendOnce(shared, method, path, body, query);
}

SharedFuture<TrackerSession> MdblistClient::_refresh()
{
    return refreshOf(m_shared);
}

// An answer that is not an object gives none, but a failed status still throws.
QCoro::Task<std::optional<JsonValue>> MdblistClient::getUser()
{
    const std::optional<JsonValue> user = co_await _request("GET", QStringLiteral("/user"));
    if (user && user->isObject())
        co_return user;
    co_return std::nullopt;
}

// Bypasses the request frame, so a token about to expire is not refreshed first and a 401 starts
// no refresh. The token travels as a form field, and the headers are built without it.
QCoro::Task<void> MdblistClient::revoke()
{
    const std::shared_ptr<Shared> shared = m_shared;
    TrackerRequestOptions options;
    options.allowedMethods = {"POST"};
    options.operation = QStringLiteral("MDBList token revoke");
    options.timeoutMs = kRevokeTimeoutMs;
    const TrackerFormFields fields{{QStringLiteral("token"), shared->session.accessToken},
                                   {QStringLiteral("client_id"), shared->clientId}};
    try {
        co_await shared->http->sendForm("POST", shared->url(QStringLiteral("/oauth/revoke_token/"), std::nullopt),
                                        fields, MdblistConstants::headers(), std::move(options));
    } catch (...) {
        appLogger(lcTrackers())
                .debug(QStringLiteral("MDBList: revoke failed (non-fatal)"), errorText(std::current_exception()));
    }
}

// The answer is dropped here and in the watched and rating changes below; failures of the frame
// still reach the caller.
QCoro::Task<void> MdblistClient::scrobble(QString action, Json body)
{
    co_await _request("POST", QStringLiteral("/scrobble/") + action, std::move(body));
}

QCoro::Task<void> MdblistClient::addToWatched(Json body)
{
    co_await _request("POST", QStringLiteral("/sync/watched"), std::move(body));
}

QCoro::Task<void> MdblistClient::removeFromWatched(Json body)
{
    co_await _request("POST", QStringLiteral("/sync/watched/remove"), std::move(body));
}

// The type is not sent: the request is the same for each type, and the wanted list is picked from
// the answer. Reading two types therefore costs two full requests.
QCoro::Task<QList<JsonValue>> MdblistClient::getRatings(QString type)
{
    const std::optional<JsonValue> answer = co_await _request("GET", QStringLiteral("/sync/ratings"));
    if (!answer || !answer->isObject())
        co_return QList<JsonValue>();
    co_return answer->member(type.toStdString()).list();
}

QCoro::Task<void> MdblistClient::addRatings(Json body)
{
    co_await _request("POST", QStringLiteral("/sync/ratings"), std::move(body));
}

QCoro::Task<void> MdblistClient::removeRatings(Json body)
{
    co_await _request("POST", QStringLiteral("/sync/ratings/remove"), std::move(body));
}

// The session and callbacks stay in the shared block, so a refresh that still completes afterwards
// calls onSessionUpdated. What the callbacks use must outlast such calls.
void MdblistClient::dispose()
{
    m_shared->http->dispose();
    m_shared->auth->dispose();
}

} // namespace zorvan
