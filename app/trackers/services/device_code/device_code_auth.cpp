/*
 * Signs a user in to Trakt, Simkl or MDBList with a code confirmed on another device. The base's
 * authorize asks the service for a code, shows it through onCode, then polls until an answer is
 * final or the caller cancels; each service supplies createDeviceCode and probe. A probe reduces
 * its service's own replies to shared poll events, so the loop knows nothing of HTTP statuses.
 * Failing to get a code throws, while a dropped connection during polling counts as still pending.
 * The services share one HTTP client per instance, and m_life ends waits when the instance goes.
 */
#include "app/trackers/services/device_code/device_code_auth.h"

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/clock.h"
#include "app/utils/http/abortable_http_request.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/outside_time.h"

#include <QUrlQuery>

namespace zorvan {

namespace {

constexpr qint64 kDeviceCodeRequestTimeoutMs = 15'000;
// The defaults below are in seconds, unlike the request timeout above in milliseconds. They stand
// in when an answer gives no usable number; Trakt has none because its numbers are required.
constexpr qint64 kSimklDefaultExpiresIn = 900;
constexpr qint64 kMdblistDefaultExpiresIn = 1800;
constexpr qint64 kDeviceCodeDefaultInterval = 5;

AppLogger deviceCodeLog()
{
    return appLogger(lcTrackers());
}

// The request keeps its client while it runs, also past the service that made it.
QCoro::Task<HttpResponse> sendDeviceCodeRequest(std::shared_ptr<HttpStreamClient> client, AbortableHttpRequest request)
{
    co_return co_await sendAbortableHttpRequest(*client, std::move(request));
}

// Appends to the base's own path instead of resolving against it, which would drop a path prefix:
// base path /api/ with /oauth/pin gives /api/oauth/pin. The path must begin with a slash, since
// the trailing ones of the base are removed.
QUrl deviceCodeEndpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

// Form fields in their order, each key and value query-encoded.
QString deviceCodeForm(const QList<std::pair<QString, QString>> &fields)
{
    QByteArrayList parts;
    for (const auto &[key, value] : fields)
        parts.append(encodeQueryComponent(key) + '=' + encodeQueryComponent(value));
    // Latin-1 is enough here, as the encoded parts hold plain ASCII.
    return QString::fromLatin1(parts.join('&'));
}

QString deviceCodeJsonText(const Json &json)
{
    return QString::fromStdString(json.dump());
}

// A body that cannot be parsed and one that parses to an array or a bare value both leave as
// exceptions, so callers can read members straight away.
JsonValue deviceCodeObject(const HttpResponse &response, const QString &what)
{
    const JsonValue body = DecodedJson::parse(response.body);
    if (!body.isObject())
        throw FormatException(what + QStringLiteral(" is not a JSON object"));
    return body;
}

QString deviceCodeText(const JsonValue &object, std::string_view name, const QString &what)
{
    const std::optional<QString> text = object.member(name).text();
    // A member that is absent or not text fails with the names of both the answer and the field,
    // so the log tells which service changed its reply. The length is passed along because a
    // string_view need not end in a null.
    if (!text)
        throw FormatException(QStringLiteral("%1 holds no \"%2\" text")
                                      .arg(what, QString::fromUtf8(name.data(), qsizetype(name.size()))));
    return *text;
}

// A number of seconds (a lifetime, a poll interval), without its fraction;
// none when absent, and for a span no sign-in has.
std::optional<qint64> deviceCodeOptionalNumber(const JsonValue &object, std::string_view name)
{
    return outside_time::wholeSeconds(object.member(name).number());
}

// The strict form, for fields without a default: a number that the optional form rejects becomes
// an exception.
qint64 deviceCodeNumber(const JsonValue &object, std::string_view name, const QString &what)
{
    const std::optional<qint64> number = deviceCodeOptionalNumber(object, name);
    if (!number)
        throw FormatException(QStringLiteral("%1 holds no \"%2\" number")
                                      .arg(what, QString::fromUtf8(name.data(), qsizetype(name.size()))));
    return *number;
}

QUrl deviceCodeUrlWithQuery(QUrl url, const QueryParameters &query)
{
    // The query is already percent-encoded, and strict mode makes QUrl take it as it stands
    // instead of repairing it. A query already on the URL is replaced.
    url.setQuery(QString::fromLatin1(encodeQueryParameters(query)), QUrl::StrictMode);
    return url;
}

QMap<QString, QString> deviceCodeFormHeaders()
{
    return {{QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")}};
}

} // namespace

// ---- The shared flow ----

DeviceCodeAuthServiceBase::DeviceCodeAuthServiceBase(TrackerService service, bool configured,
                                                     const TrackerHttpClientMaker &makeClient)
    : m_service(service),
      m_displayName(TrackerDeployment::displayName(service)),
      m_configured(configured),
      m_client(makeClient())
{}

// Runs before the members are destroyed, so a waiting authorize learns of the end while they still
// exist.
DeviceCodeAuthServiceBase::~DeviceCodeAuthServiceBase()
{
    m_life.end();
}

// Returns the session on success and none when polling ends without one, such as after a denial,
// an expiry or a cancel. Errors from the code request reach the caller.
QCoro::Task<std::optional<TrackerSession>> DeviceCodeAuthServiceBase::authorize(AbortController &cancel, OnCode onCode,
                                                                                std::function<bool()> isCancelled)
{
    // Checked before any request, since a service without its client settings could not get a
    // code.
    if (!m_configured)
        throw TrackerNotConfiguredException(m_service, m_displayName);
    // The token and the service are copied to locals so that the lambdas below can use them
    // without touching this, which may be gone after any wait.
    const LifeGuard::Token life = m_life.token();
    const TrackerService service = m_service;

    const DeviceCode code = co_await life.guard(createDeviceCode());
    // Called once, before the first poll, as the user has to see the code before a poll can
    // succeed. An empty callback is allowed.
    if (onCode)
        onCode(code);

    std::optional<TrackerSession> session;
    DevicePollProbe probeOnce = [this, code, life]() -> QCoro::Task<DevicePollEvent> {
        // Tested before probe, because calling it needs this; a late poll after the service's end
        // gets an event and no request.
        if (!life.alive())
            co_return DevicePollEvent::expired();
        co_return co_await probe(code);
    };
    // The end of the service is checked first, so isCancelled is not asked any more once the
    // service is gone. An empty isCancelled means the caller has no cancel check.
    const auto cancelled = [life, isCancelled] { return !life.alive() || (isCancelled && isCancelled()); };
    // Returns true to go on polling and false to stop. The reference to session is valid because
    // this coroutine holds it while it awaits the poll.
    DevicePollListener onEvent = [&session, service](const DevicePollEvent &event) {
        if (event.kind() == DevicePollEvent::Kind::success) {
            session = TrackerSession::fromTokenResponse(service, event.tokenResponse());
            return false;
        }
        return !event.isFinal();
    };
    co_await life.guard(pollDeviceCode(code, cancel, std::move(probeOnce), cancelled, std::move(onEvent)));
    co_return session;
}

void DeviceCodeAuthServiceBase::dispose()
{
    // The life ends before the client closes, so requests cut off by the close find the service
    // already ended.
    m_life.end();
    if (m_client)
        m_client->close();
}

// ---- Trakt ----

TraktAuthService::TraktAuthService(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient)
    : DeviceCodeAuthServiceBase(TrackerService::trakt, deployment.isConfigured(TrackerService::trakt), makeClient),
      m_constants(deployment)
{}

// Sends the client id alone; the secret goes out later, with the polls. Each of the five fields
// read is required, so an incomplete answer fails here and not in the middle of polling.
QCoro::Task<DeviceCode> TraktAuthService::createDeviceCode()
{
    const Json body{{"client_id", m_constants.clientId().toStdString()}};
    AbortableHttpRequest request{
            .method = "POST",
            .url = m_constants.url(QStringLiteral("/oauth/device/code")),
            .operationName = QStringLiteral("Trakt device code request"),
            .timeoutMs = kDeviceCodeRequestTimeoutMs,
            .body = deviceCodeJsonText(body),
            .headers = m_constants.headers(),
    };
    // A steady clock, so a change of the system time does not distort the logged duration.
    const qint64 startedMs = appClock().steadyMs();
    const HttpResponse response = co_await sendDeviceCodeRequest(sharedClient(), std::move(request));
    deviceCodeLog().debug(QStringLiteral("Trakt POST /oauth/device/code → %1 (%2ms)")
                                  .arg(response.statusCode)
                                  .arg(appClock().steadyMs() - startedMs));
    if (response.statusCode != 200)
        throw DeviceCodeAuthFlowException(
                QStringLiteral("Trakt device code request failed: HTTP %1").arg(response.statusCode));

    const QString what = QStringLiteral("Trakt's device code answer");
    const JsonValue object = deviceCodeObject(response, what);
    DeviceCode code;
    code.verificationUrl = deviceCodeText(object, "verification_url", what);
    code.userCode = deviceCodeText(object, "user_code", what);
    code.deviceCode = deviceCodeText(object, "device_code", what);
    code.expiresIn = deviceCodeNumber(object, "expires_in", what);
    code.interval = deviceCodeNumber(object, "interval", what);
    // Trakt takes the code as a last path segment: a page ending in /activate and the code AB12
    // give /activate/AB12. It is built here because no such field is read from the answer.
    code.verificationUrlComplete = code.verificationUrl + QLatin1Char('/') + code.userCode;
    co_return code;
}

// Trakt tells the state of the sign-in by HTTP status, so the body is read on 200 alone.
QCoro::Task<DevicePollEvent> TraktAuthService::probe(DeviceCode code)
{
    const Json body{{"code", code.deviceCode.toStdString()},
                    {"client_id", m_constants.clientId().toStdString()},
                    {"client_secret", m_constants.clientSecret().toStdString()}};
    AbortableHttpRequest request{
            .method = "POST",
            .url = m_constants.url(QStringLiteral("/oauth/device/token")),
            .operationName = QStringLiteral("Trakt device token poll"),
            .timeoutMs = kDeviceCodeRequestTimeoutMs,
            .body = deviceCodeJsonText(body),
            .headers = m_constants.headers(),
    };
    HttpResponse response;
    // The try covers the request and nothing more. A failed connection is worth another poll,
    // while a 200 whose body is not an object throws further down and ends the sign-in.
    try {
        response = co_await sendDeviceCodeRequest(sharedClient(), std::move(request));
    } catch (...) {
        deviceCodeLog().debug(QStringLiteral("Trakt device-code poll error (transient)"),
                              errorText(std::current_exception()));
        co_return DevicePollEvent::pending();
    }
    deviceCodeLog().debug(QStringLiteral("Trakt POST /oauth/device/token → %1").arg(response.statusCode));
    // 400 means the user has not confirmed yet. 404 and 410 mean the code is unknown or has run
    // out, 409 and 418 that it was used or refused, and 429 that the polls come too fast.
    switch (response.statusCode) {
    case 200:
        co_return DevicePollEvent::success(deviceCodeObject(response, QStringLiteral("Trakt's token answer")));
    case 400:
        co_return DevicePollEvent::pending();
    case 404:
    case 410:
        co_return DevicePollEvent::expired();
    case 409:
    case 418:
        co_return DevicePollEvent::denied();
    case 429:
        co_return DevicePollEvent::slowDown();
    default:
        // An unexpected status, for example 500, is logged and treated as pending, so a short
        // server fault does not throw away a code the user may be typing.
        deviceCodeLog().warning(QStringLiteral("Trakt device-code unexpected HTTP %1").arg(response.statusCode));
        co_return DevicePollEvent::pending();
    }
}

// ---- Simkl ----

SimklAuthService::SimklAuthService(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient)
    : DeviceCodeAuthServiceBase(TrackerService::simkl, deployment.isConfigured(TrackerService::simkl), makeClient),
      m_constants(deployment),
      m_pinPage(deployment.simklPinPage)
{
    // The redirect needs a relay to point at; without one, m_redirect keeps its initial value.
    if (deployment.relay)
        m_redirect = deployment.relay->canonicalBaseUrl() + QStringLiteral("/auth/done");
}

QCoro::Task<DeviceCode> SimklAuthService::createDeviceCode()
{
    const QueryParameters redirect{{QStringLiteral("redirect"), QueryValue(m_redirect)}};
    AbortableHttpRequest request{
            .method = "GET",
            .url = deviceCodeUrlWithQuery(deviceCodeEndpoint(m_constants.apiBase(), QStringLiteral("/oauth/pin")),
                                          m_constants.queryParameters(redirect)),
            .operationName = QStringLiteral("Simkl PIN request"),
            .timeoutMs = kDeviceCodeRequestTimeoutMs,
            .headers = m_constants.headers(),
    };
    const HttpResponse response = co_await sendDeviceCodeRequest(sharedClient(), std::move(request));
    if (response.statusCode != 200)
        throw DeviceCodeAuthFlowException(QStringLiteral("Simkl PIN request failed: HTTP %1").arg(response.statusCode));

    const QString what = QStringLiteral("Simkl's PIN answer");
    const JsonValue object = deviceCodeObject(response, what);
    DeviceCode code;
    code.deviceCode = deviceCodeText(object, "device_code", what);
    code.userCode = deviceCodeText(object, "user_code", what);
    // Missing page, lifetime and interval fall back to the configured PIN page, 900 seconds and 5
    // seconds. The two codes have no fallback, as nothing can be polled or shown without them.
    code.verificationUrl = object.member("verification_url").text().value_or(m_pinPage.toString());
    code.expiresIn = deviceCodeOptionalNumber(object, "expires_in").value_or(kSimklDefaultExpiresIn);
    code.interval = deviceCodeOptionalNumber(object, "interval").value_or(kDeviceCodeDefaultInterval);
    // The polls name the code in their path; one that would climb out of it fails here.
    (void)pinPollUrl(code.userCode);
    co_return code;
}

// Polls by the user code in the path, not by the device code. Only a thrown request counts as
// transient here.
QCoro::Task<DevicePollEvent> SimklAuthService::probe(DeviceCode code)
{
    AbortableHttpRequest request{
            .method = "GET",
            .url = deviceCodeUrlWithQuery(pinPollUrl(code.userCode), m_constants.queryParameters()),
            .operationName = QStringLiteral("Simkl PIN poll"),
            .timeoutMs = kDeviceCodeRequestTimeoutMs,
            .headers = m_constants.headers(),
    };
    HttpResponse response;
    try {
        response = co_await sendDeviceCodeRequest(sharedClient(), std::move(request));
    } catch (...) {
        deviceCodeLog().debug(QStringLiteral("Simkl device-code poll error (transient)"),
                              errorText(std::current_exception()));
        co_return DevicePollEvent::pending();
    }
    // Any status but 200 ends the sign-in as expired, unlike Trakt's probe, which goes on after an
    // unexpected one.
    if (response.statusCode != 200)
        co_return DevicePollEvent::expired();
    const JsonValue object = deviceCodeObject(response, QStringLiteral("Simkl's PIN poll answer"));
    // Simkl answers 200 while the user has yet to confirm, so the status proves nothing: success
    // needs both the OK result and a token. A missing result compares unequal to OK and falls
    // through to pending.
    if (object.member("result").text() == QStringLiteral("OK") && !object.member("access_token").isNull())
        co_return DevicePollEvent::success(object);
    co_return DevicePollEvent::pending();
}

// ---- MDBList ----

MdblistAuthService::MdblistAuthService(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient)
    : DeviceCodeAuthServiceBase(TrackerService::mdblist, deployment.isConfigured(TrackerService::mdblist), makeClient),
      m_apiBase(deployment.mdblistApiBase),
      m_devicePage(deployment.mdblistDevicePage),
      m_clientId(deployment.mdblistClientId)
{}

// Builds the page link with the code filled in: a page ending in /device and the code AB-12 give
// /device?user_code=AB-12. A query already on the page is replaced.
QString MdblistAuthService::verificationUrlFor(const QString &userCode, const QString &verificationUrl)
{
    QUrl url(verificationUrl);
    const QueryParameters query{{QStringLiteral("user_code"), QueryValue(userCode)}};
    url.setQuery(QString::fromLatin1(encodeQueryParameters(query)), QUrl::StrictMode);
    // Fully encoded, so that the text can be opened or shown as a link without further escaping.
    return url.toString(QUrl::FullyEncoded);
}

// Needs the two codes from the answer and can fill in the rest: the configured device page, 1800
// seconds and 5 seconds.
QCoro::Task<DeviceCode> MdblistAuthService::createDeviceCode()
{
    AbortableHttpRequest request{
            .method = "POST",
            .url = deviceCodeEndpoint(m_apiBase, QStringLiteral("/oauth/device-authorization/")),
            .operationName = QStringLiteral("MDBList device code request"),
            .timeoutMs = kDeviceCodeRequestTimeoutMs,
            .body = deviceCodeForm(
                    {{QStringLiteral("client_id"), m_clientId}, {QStringLiteral("scope"), QStringLiteral("write")}}),
            .headers = deviceCodeFormHeaders(),
    };
    const HttpResponse response = co_await sendDeviceCodeRequest(sharedClient(), std::move(request));
    deviceCodeLog().debug(QStringLiteral("MDBList POST /oauth/device-authorization/ → %1").arg(response.statusCode));
    if (response.statusCode != 200)
        throw DeviceCodeAuthFlowException(
                QStringLiteral("MDBList device code request failed: HTTP %1").arg(response.statusCode));

    const QString what = QStringLiteral("MDBList's device code answer");
    const JsonValue object = deviceCodeObject(response, what);
    DeviceCode code;
    code.userCode = deviceCodeText(object, "user_code", what);
    code.deviceCode = deviceCodeText(object, "device_code", what);
    code.verificationUrl = object.member("verification_uri").text().value_or(m_devicePage.toString());
    // The fallback link is computed even when the answer brings its own, and it reads userCode and
    // verificationUrl, so both must be set before this step.
    code.verificationUrlComplete = object.member("verification_uri_complete")
                                           .text()
                                           .value_or(verificationUrlFor(code.userCode, code.verificationUrl));
    code.expiresIn = deviceCodeOptionalNumber(object, "expires_in").value_or(kMdblistDefaultExpiresIn);
    code.interval = deviceCodeOptionalNumber(object, "interval").value_or(kDeviceCodeDefaultInterval);
    co_return code;
}

// MDBList names the state in the error member of the body, so the body is read whatever the status
// is. The token is asked for with the client id and no secret.
QCoro::Task<DevicePollEvent> MdblistAuthService::probe(DeviceCode code)
{
    AbortableHttpRequest request{
            .method = "POST",
            .url = deviceCodeEndpoint(m_apiBase, QStringLiteral("/oauth/token/")),
            .operationName = QStringLiteral("MDBList device token poll"),
            .timeoutMs = kDeviceCodeRequestTimeoutMs,
            .body = deviceCodeForm(
                    {{QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")},
                     {QStringLiteral("device_code"), code.deviceCode},
                     {QStringLiteral("client_id"), m_clientId}}),
            .headers = deviceCodeFormHeaders(),
    };
    HttpResponse response;
    try {
        response = co_await sendDeviceCodeRequest(sharedClient(), std::move(request));
    } catch (...) {
        deviceCodeLog().debug(QStringLiteral("MDBList device-code poll error (transient)"),
                              errorText(std::current_exception()));
        co_return DevicePollEvent::pending();
    }
    JsonValue object;
    // A body that is not JSON, such as a proxy's HTML error page, must not end the sign-in. The
    // object then stays unset and is replaced below.
    try {
        object = DecodedJson::parse(response.body);
    } catch (const JsonBodyError &) {}
    // An empty object makes the member lookups below find nothing, so a 502 with an HTML body runs
    // through to the warning and stays pending.
    if (!object.isObject())
        object = DecodedJson::parse("{}");
    // Both are required: a token under another status is ignored, and a 200 without one is judged
    // by its error member.
    if (response.statusCode == 200 && !object.member("access_token").isNull())
        co_return DevicePollEvent::success(object);

    const std::optional<QString> error = object.member("error").text();
    // The comparisons are on an optional, so an absent error matches none of them and ends at the
    // warning.
    if (error == QStringLiteral("authorization_pending"))
        co_return DevicePollEvent::pending();
    if (error == QStringLiteral("slow_down"))
        co_return DevicePollEvent::slowDown();
    if (error == QStringLiteral("access_denied"))
        co_return DevicePollEvent::denied();
    // An unknown device code is treated like an expired one: neither can succeed any more, and the
    // user needs a new code.
    if (error == QStringLiteral("expired_token") || error == QStringLiteral("device_not_found"))
        co_return DevicePollEvent::expired();
    deviceCodeLog().warning(QStringLiteral("MDBList device-code unexpected response (HTTP %1, error=%2)")
                                    .arg(response.statusCode)
                                    .arg(error.value_or(QStringLiteral("null"))));
    co_return DevicePollEvent::pending();
}

// Unlike a probe, this catches nothing: a connection failure reaches the caller as it is, and a
// refusal by the server becomes a TrackerAuthException.
QCoro::Task<TrackerSession> MdblistAuthService::refresh(TrackerSession session)
{
    // Taken before the request is built, as the form cannot be filled without it.
    const QString refreshToken = requireTrackerRefreshToken(TrackerService::mdblist, session.refreshToken);
    AbortableHttpRequest request{
            .method = "POST",
            .url = deviceCodeEndpoint(m_apiBase, QStringLiteral("/oauth/token/")),
            .operationName = QStringLiteral("MDBList token refresh"),
            .timeoutMs = kDeviceCodeRequestTimeoutMs,
            .body = deviceCodeForm({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                    {QStringLiteral("refresh_token"), refreshToken},
                                    {QStringLiteral("client_id"), m_clientId}}),
            .headers = deviceCodeFormHeaders(),
    };
    const HttpResponse response = co_await sendDeviceCodeRequest(sharedClient(), std::move(request));
    if (response.statusCode != 200) {
        const int status = response.statusCode;
        deviceCodeLog().warning(QStringLiteral("MDBList: refresh failed (HTTP %1)").arg(status));
        // The last argument is true for 400, 401 and 403, where the server turned the refresh
        // down, and false for others such as 500, so the caller can tell a refusal from a server
        // fault.
        throw TrackerAuthException(TrackerService::mdblist, QStringLiteral("Refresh failed: HTTP %1").arg(status),
                                   status, status == 400 || status == 401 || status == 403);
    }
    const JsonValue object = deviceCodeObject(response, QStringLiteral("MDBList's token answer"));
    // The answer is applied to the old session through renewedWith and not returned by itself,
    // since a token answer need not repeat what the session already holds.
    co_return session.renewedWith(TrackerSession::fromTokenResponse(TrackerService::mdblist, object));
}

} // namespace zorvan
