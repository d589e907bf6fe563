/*
 * Talks to the sign-in relay: start opens a sign-in session, and poll asks for its result until
 * the relay gives one, reports a failure or the caller cancels. Each poll request races against a
 * local abort controller that follows the caller's, so a cancel ends a held call or a retry pause
 * early. Waits resume in a later turn of the event loop, outside the signal or timer callback that
 * ended them. Refusal and cancellation both come back as an empty result; failures are thrown.
 */
#include "app/trackers/services/oauth_proxy/oauth_proxy_client.h"

#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/http/abortable_http_request.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/outside_time.h"

#include <QUrlQuery>

#include <cmath>

namespace zorvan {

namespace {

// The call keeps its client while it runs, also past the client's owner.
QCoro::Task<HttpResponse> sendKeeping(std::shared_ptr<HttpStreamClient> client, AbortableHttpRequest request)
{
    co_return co_await sendAbortableHttpRequest(*client, std::move(request));
}

// The call's answer, or none as soon as `stop` fires: the call is aborted
// then and the waiting side resumes in the next turn of the event loop, never
// inside the signal (its owner may end the wait and go).
QCoro::Task<std::optional<HttpResponse>> unlessStopped(std::shared_ptr<HttpStreamClient> client,
                                                       AbortableHttpRequest request, AbortController &stop)
{
    // A controller that is already aborted will not signal again for this call, so the state is
    // tested before connecting.
    if (stop.isAborted())
        co_return std::nullopt;
    Promise<std::optional<HttpResponse>> outcome;
    // Each request has its own controller, because `stop` belongs to the whole polling loop and
    // outlives the single call.
    AbortController call;
    const auto onStop = [outcome, &call]() {
        call.abort();
        // The queued step captures only the promise, by value, so it does not rely on this
        // coroutine's locals when it runs.
        runInNextTurn([outcome]() mutable { outcome.setValue(std::optional<HttpResponse>()); });
    };
    // With `call` as the context object, the handler cannot run after `call` is gone, which
    // matters because it holds a reference to it.
    const QMetaObject::Connection link = QObject::connect(&stop, &AbortController::aborted, &call, onStop);
    request.abortTrigger = &call;
    detail::completeFrom<std::optional<HttpResponse>>(sendKeeping(std::move(client), std::move(request)), outcome);
    const SharedFuture<std::optional<HttpResponse>> answer = outcome.future();
    try {
        std::optional<HttpResponse> response = co_await answer;
        QObject::disconnect(link);
        co_return response;
    } catch (...) {
        QObject::disconnect(link);
        // Errors are passed on unchanged, since poll treats a TimeoutException differently from
        // other failures.
        throw;
    }
}

// Waits `ms` on the app clock; ends early when `stop` fires. Resumes in a
// turn of the event loop of its own.
QCoro::Task<void> pauseUnlessStopped(qint64 ms, AbortController &stop)
{
    if (stop.isAborted())
        co_return;
    Promise<void> done;
    ClockTimer timer;
    // Shared by the timer and the abort signal. Completing the promise directly would resume the
    // coroutine, and with it destroy `timer`, from inside the timer's own callback.
    const auto finish = [done]() { runInNextTurn([done]() mutable { done.setValue(); }); };
    timer.start(ms, finish);
    const QMetaObject::Connection link = QObject::connect(&stop, &AbortController::aborted, finish);
    const SharedFuture<void> waited = done.future();
    co_await waited;
    // This connection has no context object, so without the disconnect every retry would leave
    // another handler on `stop`.
    QObject::disconnect(link);
}

JsonValue relayObject(const HttpResponse &response)
{
    const JsonValue body = DecodedJson::parse(response.body);
    if (!body.isObject())
        throw TypeError(QStringLiteral("the relay's answer is not a JSON object"));
    return body;
}

// A missing member and one that is not text fail alike; text of any content is accepted.
QString relayText(const JsonValue &object, std::string_view name)
{
    const std::optional<QString> text = object.member(name).text();
    if (!text)
        throw TypeError(QStringLiteral("the relay's answer holds no \"%1\" text")
                                .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    return *text;
}

OAuthProxyResult relayResult(const JsonValue &body)
{
    OAuthProxyResult result;
    result.accessToken = relayText(body, "accessToken");
    const JsonValue refresh = body.member("refreshToken");
    // Null means the relay gave no refresh token, and the field stays unset. Any other value that
    // is not text is an error, so a malformed token is not mistaken for an absent one.
    if (!refresh.isNull()) {
        if (!refresh.text())
            throw TypeError(QStringLiteral("the relay's \"refreshToken\" is not text"));
        result.refreshToken = refresh.text();
    }
    const JsonValue expires = body.member("expiresIn");
    if (!expires.isNull()) {
        // Integers exactly, reals without their fraction; a lifetime no token has is refused.
        const std::optional<qint64> seconds = expires.integer() ? outside_time::seconds(expires.integer())
                                                                : outside_time::wholeSeconds(expires.number());
        if (!seconds)
            throw TypeError(QStringLiteral("the relay's \"expiresIn\" is not a number of seconds"));
        result.expiresIn = *seconds;
    }
    return result;
}

// The failure a relay error names; none for a refusal.
std::optional<OAuthProxyException> relayFailure(const JsonValue &error)
{
    const std::optional<QString> name = error.text();
    // An `error` that is not text leaves `name` empty; it equals none of the names tested here and
    // ends as "upstream authorization failed".
    if (name == QLatin1String("access_denied"))
        return std::nullopt;
    QString what = QStringLiteral("upstream authorization failed");
    if (name == QLatin1String("missing_code"))
        what = QStringLiteral("missing authorization code");
    else if (name == QLatin1String("exchange_failed"))
        what = QStringLiteral("token exchange failed");
    return OAuthProxyException(QStringLiteral("OAuth proxy failed: ") + what);
}

} // namespace

OAuthProxyClient::OAuthProxyClient(QUrl relayBase, std::shared_ptr<HttpStreamClient> client)
    : m_base(std::move(relayBase)), m_client(std::move(client))
{}

QUrl OAuthProxyClient::endpoint(const QString &path) const
{
    // Works on a copy, so m_base stays as given. A base path of "/x/" and the path "/auth/start"
    // give "/x/auth/start".
    QUrl url = m_base;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

QCoro::Task<OAuthProxyStart> OAuthProxyClient::start(QString service)
{
    AbortableHttpRequest request;
    request.method = "POST";
    request.url = endpoint(QStringLiteral("/auth/start"));
    request.operationName = QStringLiteral("OAuth proxy start");
    request.timeoutMs = kStartTimeoutMs;
    request.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.body = QString::fromStdString(Json{{"service", service.toStdString()}}.dump());

    const HttpResponse response = co_await sendKeeping(m_client, std::move(request));
    if (response.statusCode != 200)
        throw OAuthProxyException(QStringLiteral("OAuth proxy start failed: HTTP %1").arg(response.statusCode));
    // Both "session" and "url" are required; if either is missing, a TypeError is raised instead
    // of a half-filled answer.
    const JsonValue body = relayObject(response);
    co_return OAuthProxyStart{.session = relayText(body, "session"), .url = relayText(body, "url")};
}

QCoro::Task<std::optional<OAuthProxyResult>> OAuthProxyClient::poll(QString sessionId, AbortController &cancel,
                                                                    std::function<bool()> isCancelled)
{
    // The client and the URL are taken before the first await, so the loop no longer reads
    // m_client or m_base.
    const std::shared_ptr<HttpStreamClient> client = m_client;
    QUrl url = endpoint(QStringLiteral("/auth/result"));
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves some characters, such as "+", as they are. An id
    // of "a&b" is sent as "a%26b" and stays one value.
    query.addQueryItem(QStringLiteral("session"), QString::fromUtf8(QUrl::toPercentEncoding(sessionId)));
    url.setQuery(query);

    // Fires when the sign-in is cancelled; it ends a waiting call at once.
    // There is no overall time limit here: the relay ends a stale sign-in
    // with 410, and the user can cancel the dialog at any time.
    AbortController stop;
    // An abort made before the connection below sends no signal to it, so it is carried over by
    // hand.
    if (cancel.isAborted())
        stop.abort();
    const QMetaObject::Connection cancelLink =
            QObject::connect(&cancel, &AbortController::aborted, &stop, &AbortController::abort);

    std::optional<OAuthProxyResult> result;
    std::optional<OAuthProxyException> failure;
    // `isCancelled` is only asked between requests, so its effect can wait for the current call to
    // end; `cancel` interrupts the call itself.
    while (!isCancelled() && !stop.isAborted()) {
        AbortableHttpRequest request;
        request.url = url;
        request.operationName = QStringLiteral("OAuth proxy poll");
        request.timeoutMs = kPollTimeoutMs;
        std::optional<HttpResponse> response;
        bool retryLater = false;
        try {
            response = co_await unlessStopped(client, std::move(request), stop);
        } catch (const TimeoutException &) {
            continue; // the relay held the call past its time: ask again at once
        } catch (...) {
            // An error that arrives once the sign-in is cancelled is a result of the abort and is
            // neither logged nor retried.
            if (stop.isAborted())
                break;
            appLogger(lcTrackers())
                    .debug(QStringLiteral("oauth proxy: poll transient error"), errorText(std::current_exception()));
            // Only a flag is set because C++ does not allow co_await inside a catch handler; the
            // pause follows after it.
            retryLater = true;
        }
        if (retryLater) {
            co_await pauseUnlessStopped(kRetryDelayMs, stop);
            continue;
        }
        // No response and no error means `stop` fired during the call.
        if (!response)
            break;
        // The sign-in is still pending. The next request goes out without a pause.
        if (response->statusCode == 204)
            continue;
        if (response->statusCode == 410) {
            failure = OAuthProxyException(QStringLiteral("Session expired or already used"));
            break;
        }
        if (response->statusCode != 200) {
            failure = OAuthProxyException(QStringLiteral("OAuth proxy poll failed: HTTP %1").arg(response->statusCode));
            break;
        }
        // Parsing is done outside the try block, so a malformed answer ends the sign-in with a
        // TypeError instead of being retried like a network error.
        const JsonValue body = relayObject(*response);
        const JsonValue error = body.member("error");
        if (error.isNull()) {
            result = relayResult(body);
            break;
        }
        // For "access_denied" this stays empty, and with `result` also empty the caller gets none,
        // just as after a cancel.
        failure = relayFailure(error);
        break;
    }
    // If parsing threw, this line is skipped and Qt drops the link when `stop`, its receiver, is
    // destroyed.
    QObject::disconnect(cancelLink);
    if (failure)
        throw *failure;
    co_return result;
}

void OAuthProxyClient::dispose()
{
    if (m_client)
        m_client->close();
}

} // namespace zorvan
