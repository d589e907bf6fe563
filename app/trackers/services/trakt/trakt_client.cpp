/*
 * Sends the API calls of one Trakt session and keeps its tokens fresh. The public methods hand the
 * shared Core to free coroutines, which hold it by shared_ptr and never use the TraktClient
 * itself. A request refreshes the token early when due, sends, refreshes and sends once more after
 * a 401, and then turns the status into a response or a typed exception. All refreshes go through
 * one coalescer in the Core. A successful one replaces the session there and tells the owner; a
 * permanent refusal is kept and raised again by later refreshes.
 */
#include "app/trackers/services/trakt/trakt_client.h"

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/trackers_log.h"
#include "app/trackers/services/trakt/trakt_catalog_reads.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/errors.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

namespace zorvan {

// What the client's calls share; each call keeps it, so a call under way
// finishes after the client has gone.
struct TraktClient::Core
{
    Core(const TrackerDeployment &deployment, TrackerSession session, std::shared_ptr<HttpStreamClient> httpClient,
         OnInvalidated invalidated, OnSessionUpdated updated)
        : constants(deployment),
          session(std::move(session)),
          http(QStringLiteral("Trakt"), std::move(httpClient)),
          onInvalidated(std::move(invalidated)),
          onSessionUpdated(std::move(updated))
    {}

    TraktConstants constants;
    // Replaced by each successful refresh; a send reads the access token from here when it starts,
    // so a resend picks up the new one.
    TrackerSession session;
    TrackerHttpClient http;
    OnInvalidated onInvalidated;
    OnSessionUpdated onSessionUpdated;
    // Joins callers that need a refresh at the same time onto one token request.
    FutureCoalescer<TrackerSession> refreshing;
    // Set once Trakt has refused the session for good: no further refresh is
    // sent and the session is not invalidated a second time.
    std::exception_ptr refusedForGood;
};

// A 204 has no body; traktDecoded turns that into a default JsonValue.
const QList<int> TraktClient::kDefaultAllowStatuses{200, 201, 204};

namespace {

using TraktCore = TraktClient::Core;

constexpr qint64 kTraktTokenRefreshTimeoutMs = 15'000;
constexpr qint64 kTraktRevokeTimeoutMs = 10'000;

AppLogger traktLog()
{
    return appLogger(lcTrackers());
}

// Header names are compared without regard to case, the first match wins, and an absent header
// gives an empty array.
QByteArray traktHeader(const HttpResponse &response, QByteArrayView name)
{
    for (const auto &[header, value] : response.headers) {
        if (header.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

TrackerRequestOptions traktApiOptions()
{
    TrackerRequestOptions options;
    options.allowedMethods = {"GET", "POST", "PUT", "DELETE"};
    return options;
}

TrackerRequestOptions traktTokenOptions(const QString &operation, qint64 timeoutMs)
{
    TrackerRequestOptions options;
    options.allowedMethods = {"POST"};
    options.operation = operation;
    options.timeoutMs = timeoutMs;
    return options;
}

// Makes one attempt and leaves the status to the caller. The arguments are taken by value because
// the coroutine outlives the call that started it.
QCoro::Task<HttpResponse> traktSendOn(std::shared_ptr<TraktCore> core, QByteArray method, QString path,
                                      std::optional<Json> body)
{
    const QUrl url = core->constants.url(path);
    const QMap<QString, QString> headers = core->constants.headers(core->session.accessToken);
    co_return co_await core->http.sendJson(std::move(method), url, std::move(body), headers, traktApiOptions());
}

// Remembers a refusal for good and tells the owner, once.
void traktRefusedForGood(TraktCore &core, std::exception_ptr refusal)
{
    // Stored before the owner is told, so a refresh started from then on already finds the
    // refusal.
    core.refusedForGood = std::move(refusal);
    tellSessionRefused(core.onInvalidated);
}

// Performs the actual token exchange; callers go through traktRefreshOn, so that two exchanges do
// not run side by side. It either stores and returns the renewed session or throws, and on a throw
// before the store the old session stays in place.
QCoro::Task<TrackerSession> traktDoRefresh(std::shared_ptr<TraktCore> core)
{
    // A session refused before fails here with the same exception, without a request and without
    // telling the owner again.
    if (core->refusedForGood)
        std::rethrow_exception(core->refusedForGood);
    QString refreshToken;
    try {
        refreshToken = core->session.requireRefreshToken();
    } catch (const TrackerAuthException &error) {
        // Only a permanent lack of a refresh token ends the session; either way the exception goes
        // on to the caller.
        if (error.permanent())
            traktRefusedForGood(*core, std::current_exception());
        throw;
    }
    // The token call carries the client secret: a build without one sends nothing.
    if (!core->constants.hasCredentials())
        throw TrackerNotConfiguredException(TrackerService::trakt,
                                            TrackerDeployment::displayName(TrackerService::trakt));

    traktLog().debug(QStringLiteral("Trakt: refreshing access token"));
    const Json body{{"refresh_token", refreshToken.toStdString()},
                    {"client_id", core->constants.clientId().toStdString()},
                    {"client_secret", core->constants.clientSecret().toStdString()},
                    {"grant_type", "refresh_token"}};
    const QUrl url = core->constants.url(QStringLiteral("/oauth/token"));
    const TrackerRequestOptions options =
            traktTokenOptions(QStringLiteral("Trakt token refresh"), kTraktTokenRefreshTimeoutMs);
    // The headers are built without the access token here, since the refresh token in the body is
    // what proves the grant.
    const HttpResponse response = co_await core->http.sendJson("POST", url, body, core->constants.headers(), options);

    const int status = response.statusCode;
    if (status == 200) {
        const JsonValue json = DecodedJson::parse(response.body);
        // A 200 with an unusable body throws but does not mark the session as refused, so a later
        // call may try the refresh again.
        if (!json.isObject())
            throw FormatException(QStringLiteral("Trakt's token answer is not a JSON object"));
        TrackerSession refreshed =
                core->session.renewedWith(TrackerSession::fromTokenResponse(TrackerService::trakt, json));
        // Both tokens are registered for redaction before the session is stored or handed on, so
        // that log lines written by the owner's callback are already covered.
        LogRedactionManager::registerToken(refreshed.accessToken);
        if (refreshed.refreshToken)
            LogRedactionManager::registerToken(*refreshed.refreshToken);
        // Stored before the callback runs, so an owner that reads the client's session from it
        // sees the new tokens.
        core->session = refreshed;
        if (core->onSessionUpdated)
            core->onSessionUpdated(refreshed);
        co_return refreshed;
    }
    // These three statuses count as a final refusal of the grant. With 400 the session is
    // invalidated and no further refresh is sent; with 503 only this refresh fails and the next
    // call that needs one asks again.
    const bool permanent = status == 400 || status == 401 || status == 403;
    const TrackerAuthException failure(TrackerService::trakt, QStringLiteral("Refresh failed: HTTP %1").arg(status),
                                       status, permanent);
    if (permanent) {
        traktLog().warning(QStringLiteral("Trakt: refresh failed permanently (%1), session invalidated").arg(status));
        // The stored copy carries the same status and text, so later refreshes fail just as this
        // one does.
        traktRefusedForGood(*core, std::make_exception_ptr(failure));
    } else {
        traktLog().warning(QStringLiteral("Trakt: refresh failed (%1), will retry later").arg(status));
    }
    throw failure;
}

QCoro::Task<TrackerSession> traktRefreshOn(std::shared_ptr<TraktCore> core)
{
    // The closure holds the Core, which keeps it alive for the refresh even when the client has
    // gone. If a refresh is already running, its result is shared: two calls that both get a 401
    // cause one token request.
    auto start = [core] { return traktDoRefresh(core); };
    SharedFuture<TrackerSession> shared = core->refreshing.run(std::move(start));
    co_return co_await awaitShared(std::move(shared));
}

QCoro::Task<HttpResponse> traktRequestResponseOn(std::shared_ptr<TraktCore> core, QByteArray method, QString path,
                                                 std::optional<Json> body, QList<int> allowStatuses)
{
    // Failure of this early refresh is not fatal, as the current token may still be accepted. If
    // the refresh was refused with 400 and the call then gets a 401, the second traktRefreshOn
    // raises the stored refusal without a request, and the caller sees the TrackerAuthException
    // with status 400.
    if (core->session.needsRefresh()) {
        try {
            co_await traktRefreshOn(core);
        } catch (...) {
            // The call goes on with the token it has; a refusal for good has already invalidated the session.
            traktLog().debug(QStringLiteral("Trakt: early token refresh failed, sending with the current token"),
                             errorText(std::current_exception()));
        }
    }
    // The path and body are passed as copies, not moved, because the resend below needs them
    // again.
    HttpResponse response = co_await traktSendOn(core, method, path, body);
    // Comes before the check of allowStatuses, so a 401 leads to a refresh even if the caller
    // allows it. There is one resend only: a second 401 falls through to the checks below and
    // normally ends as TrackerApiException.
    if (response.statusCode == 401) {
        co_await traktRefreshOn(core);
        response = co_await traktSendOn(core, method, path, body);
    }
    // Checked before 429, so a caller that lists 429 gets the response instead of the rate limit
    // exception.
    if (allowStatuses.contains(response.statusCode))
        co_return response;
    if (response.statusCode == 429)
        throw TrackerRateLimitException(
                TrackerService::trakt,
                TrackerRateLimitException::parseRetryAfter(traktHeader(response, "retry-after")));
    throw TrackerApiException(TrackerService::trakt, response.statusCode);
}

QCoro::Task<JsonValue> traktDecoded(QCoro::Task<HttpResponse> pending)
{
    const HttpResponse response = co_await std::move(pending);
    // An empty or undecodable body of an accepted answer becomes a default JsonValue, not an
    // error.
    co_return TrackerHttpClient::decodeJson(response.body).value_or(JsonValue());
}

QCoro::Task<TraktUser> traktUserOf(QCoro::Task<JsonValue> pending)
{
    const JsonValue settings = co_await std::move(pending);
    // Also catches the default JsonValue that traktDecoded gives for an empty body, so no user is
    // made up from nothing.
    if (!settings.isObject())
        throw FormatException(QStringLiteral("Trakt /users/settings response is not a JSON object"));
    co_return TraktUser::fromJson(settings);
}

QCoro::Task<QList<JsonValue>> traktListOf(QCoro::Task<JsonValue> pending)
{
    const JsonValue answer = co_await std::move(pending);
    co_return answer.list();
}

// Sends directly through the HTTP client, so an expired token causes no refresh or resend.
// Whatever sendJson throws is caught, and the task then completes normally.
QCoro::Task<void> traktRevokeOn(std::shared_ptr<TraktCore> core)
{
    if (!core->constants.hasCredentials()) {
        traktLog().debug(QStringLiteral("Trakt: revoke skipped, this build has no Trakt client secret"));
        co_return;
    }
    const Json body{{"token", core->session.accessToken.toStdString()},
                    {"client_id", core->constants.clientId().toStdString()},
                    {"client_secret", core->constants.clientSecret().toStdString()}};
    const QUrl url = core->constants.url(QStringLiteral("/oauth/revoke"));
    const TrackerRequestOptions options =
            traktTokenOptions(QStringLiteral("Trakt token revoke"), kTraktRevokeTimeoutMs);
    try {
        co_await core->http.sendJson("POST", url, body, core->constants.headers(), options);
    } catch (...) {
        traktLog().debug(QStringLiteral("Trakt: revoke failed (non-fatal)"), errorText(std::current_exception()));
    }
}

} // namespace

// The catalogue part only stores the address of this client during construction, so the client
// must stay at that address for as long as the part is used.
TraktClient::TraktClient(TrackerSession session, OnInvalidated onInvalidated, OnSessionUpdated onSessionUpdated,
                         const TrackerDeployment &deployment, std::shared_ptr<HttpStreamClient> httpClient)
    : m_core(std::make_shared<Core>(deployment, std::move(session), std::move(httpClient), std::move(onInvalidated),
                                    std::move(onSessionUpdated))),
      m_catalog(std::make_unique<TraktCatalogReads>(*this))
{}

// Defined here, where TraktCatalogReads is a complete type, which deleting it requires.
TraktClient::~TraktClient() = default;

// The reference points into the Core: a refresh changes what it shows, so copy the session if the
// old values are needed across an await.
const TrackerSession &TraktClient::session() const
{
    return m_core->session;
}

const TraktConstants &TraktClient::constants() const
{
    return m_core->constants;
}

QCoro::Task<JsonValue> TraktClient::request(QByteArray method, QString path, std::optional<Json> body,
                                            QList<int> allowStatuses)
{
    return traktDecoded(requestResponse(std::move(method), std::move(path), std::move(body), std::move(allowStatuses)));
}

QCoro::Task<HttpResponse> TraktClient::requestResponse(QByteArray method, QString path, std::optional<Json> body,
                                                       QList<int> allowStatuses)
{
    return traktRequestResponseOn(m_core, std::move(method), std::move(path), std::move(body),
                                  std::move(allowStatuses));
}

// A single attempt without early refresh, retry or status check; a 401 or 429 comes back as a
// plain response.
QCoro::Task<HttpResponse> TraktClient::send(QByteArray method, QString path, std::optional<Json> body)
{
    return traktSendOn(m_core, std::move(method), std::move(path), std::move(body));
}

// Asks for new tokens even if the session is not due, or joins a refresh that is already running.
QCoro::Task<TrackerSession> TraktClient::refresh()
{
    return traktRefreshOn(m_core);
}

QCoro::Task<TraktUser> TraktClient::getUserSettings()
{
    return traktUserOf(request("GET", QStringLiteral("/users/settings")));
}

QCoro::Task<void> TraktClient::revoke()
{
    return traktRevokeOn(m_core);
}

QCoro::Task<JsonValue> TraktClient::scrobbleStart(TraktScrobbleRequest request)
{
    // Allowing 409 hands a conflict to the caller as a decoded answer instead of an exception;
    // pause and stop do the same. The "this->" is needed because the parameter hides the method of
    // the same name.
    return this->request("POST", QStringLiteral("/scrobble/start"), request.toJson(), {200, 201, 409});
}

QCoro::Task<JsonValue> TraktClient::scrobblePause(TraktScrobbleRequest request)
{
    return this->request("POST", QStringLiteral("/scrobble/pause"), request.toJson(), {200, 201, 409});
}

QCoro::Task<JsonValue> TraktClient::scrobbleStop(TraktScrobbleRequest request)
{
    return this->request("POST", QStringLiteral("/scrobble/stop"), request.toJson(), {200, 201, 409});
}

QCoro::Task<JsonValue> TraktClient::addToHistory(TraktScrobbleRequest request, std::optional<QString> watchedAt)
{
    // With no watchedAt the empty optional is passed on, and toHistoryBody decides what the body
    // says about the time.
    return this->request("POST", QStringLiteral("/sync/history"), request.toHistoryBody(watchedAt));
}

QCoro::Task<JsonValue> TraktClient::removeFromHistory(TraktScrobbleRequest request)
{
    return this->request("POST", QStringLiteral("/sync/history/remove"), request.toHistoryBody());
}

QCoro::Task<QList<JsonValue>> TraktClient::getRatings(QString type)
{
    // The type becomes one encoded path segment, so it cannot add further segments or a query.
    return traktListOf(request("GET", QStringLiteral("/sync/ratings/") + encodePathSegment(type)));
}

QCoro::Task<JsonValue> TraktClient::addRatings(Json body)
{
    return request("POST", QStringLiteral("/sync/ratings"), std::move(body), {200, 201});
}

QCoro::Task<JsonValue> TraktClient::removeRatings(Json body)
{
    return request("POST", QStringLiteral("/sync/ratings/remove"), std::move(body));
}

void TraktClient::dispose()
{
    // Acts on the HTTP client in the shared Core, the same one that calls still under way use. The
    // session stays readable afterwards.
    m_core->http.dispose();
}

} // namespace zorvan
