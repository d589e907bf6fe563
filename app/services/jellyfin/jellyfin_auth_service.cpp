/*
 * Signs a user in to a Jellyfin or Emby server, by password or Quick Connect, and turns the answer
 * into a JellyfinConnection. Both ways check the device id, canonicalise the address, post through
 * a new client and share authenticate, readAuthentication and buildConnection; an
 * AuthenticationReading carries what differs in judging the answer. Quick Connect runs in order:
 * initiateQuickConnect yields a code and a secret, then authenticateByQuickConnect polls with the
 * secret and, once approved, exchanges it for a token. These methods store no sign-in progress in
 * the service, so the caller passes secret, address and server details on. Endpoint races are
 * handed to m_discovery.
 */
#include "app/services/jellyfin/jellyfin_auth_service.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/exceptions/media_server_url_exception.h"
#include "app/i18n/translations.h"
#include "app/services/jellyfin/jellyfin_auth_header.h"
#include "app/services/services_log.h"
#include "app/utils/async/poll_with_backoff.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSet>

namespace zorvan {

namespace {

// The checked part of a sign-in answer. Token, user id and user name must have been present; the
// administrator flag falls back to false and the image tag may be missing.
struct AuthenticationResponse
{
    QString accessToken;
    QString userId;
    QString userName;
    bool isAdministrator = false;
    std::optional<QString> primaryImageTag;
};

// How one sign-in answer is read: which statuses are a refusal and the texts
// of each failure.
struct AuthenticationReading
{
    // Differs by sign-in way: the Quick Connect exchange also counts 400 as a refusal, while for a
    // password 400 stays an ordinary HTTP error.
    QSet<int> rejectedStatuses;
    QString rejection;
    // The fields ending in ForUser hold the translated text; their partners hold the fixed English
    // message of the exception.
    QString rejectionForUser;
    QString notJson;
    QString notJsonForUser;
    // Starts the messages about missing fields, as in "Quick Connect exchange missing AccessToken
    // or User".
    QString label;
};

AuthenticationResponse readAuthentication(const MediaServerResponse &response, const AuthenticationReading &how)
{
    // Has to come before throwIfHttpError, which would otherwise report a wrong password as a
    // general HTTP error.
    if (how.rejectedStatuses.contains(response.statusCode))
        throw MediaServerAuthException(how.rejection, how.rejectionForUser, response.statusCode);
    throwIfHttpError(response);
    const JsonValue body = response.data.json();
    if (!body.isObject())
        throw MediaServerAuthException(how.notJson, how.notJsonForUser);
    const std::optional<QString> token = body.member("AccessToken").text();
    const JsonValue user = body.member("User");
    if (!token || !user.isObject())
        throw MediaServerAuthException(how.label + QStringLiteral(" missing AccessToken or User"));
    const std::optional<QString> userId = user.member("Id").text();
    const std::optional<QString> userName = user.member("Name").text();
    if (!userId || !userName)
        throw MediaServerAuthException(how.label + QStringLiteral(" missing User.Id or User.Name"));
    AuthenticationResponse out;
    out.accessToken = *token;
    out.userId = *userId;
    out.userName = *userName;
    // A missing flag must not grant rights, so it reads as not an administrator.
    out.isAdministrator = user.member("Policy").member("IsAdministrator").boolean().value_or(false);
    out.primaryImageTag =
            JellyfinConnection::normalizePrimaryImageTag(json_view::toOwned(user.member("PrimaryImageTag")));
    return out;
}

// Sends one sign-in request and reads its answer; an HTTP error with a
// refused status becomes the refusal, a bare time-out a URL error.
QCoro::Task<AuthenticationResponse> authenticate(QCoro::Task<MediaServerResponse> request,
                                                 const AuthenticationReading &how, const i18n::Translations &texts)
{
    // The request is awaited inside the try so that its exceptions surface here. A refused status
    // may arrive as a response, judged by readAuthentication, or as an exception, judged below;
    // the caller sees the same MediaServerAuthException for both.
    try {
        const MediaServerResponse response = co_await std::move(request);
        co_return readAuthentication(response, how);
    } catch (const MediaServerHttpException &e) {
        // An HTTP exception without a status is no refusal and is passed on unchanged, like one
        // with another status.
        if (e.statusCode() && how.rejectedStatuses.contains(*e.statusCode()))
            throw MediaServerAuthException(how.rejection, how.rejectionForUser, e.statusCode());
        throw;
    } catch (const TimeoutException &) {
        throw MediaServerUrlException(QStringLiteral("Server did not respond in time"),
                                      texts.addServer()->serverTimedOut());
    }
}

JellyfinConnection buildConnection(const AuthenticationResponse &auth, const QString &baseUrl,
                                   const QStringList &baseUrls, const QString &deviceId,
                                   const JellyfinServerInfo &serverInfo, MediaBrowserDialect fallbackDialect)
{
    // One reading of the clock serves both dates, so a new connection has equal creation and
    // authentication times.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(appClock().nowMs());
    JellyfinConnectionFields fields;
    // Built from server id and user id alone, so address, device and token have no part in the
    // connection's identity.
    fields.id = JellyfinConnection::connectionId(serverInfo.id, auth.userId);
    fields.createdAt = now;
    fields.lastAuthenticatedAt = now;
    // The dialect found on the server goes before the one this service was set up with.
    fields.dialect = serverInfo.dialect.value_or(fallbackDialect);
    fields.baseUrl = baseUrl;
    fields.baseUrls = baseUrls;
    fields.serverName = serverInfo.name;
    fields.serverMachineId = serverInfo.id;
    fields.userId = auth.userId;
    fields.userName = auth.userName;
    fields.accessToken = auth.accessToken;
    fields.deviceId = deviceId;
    fields.isAdministrator = auth.isAdministrator;
    fields.primaryImageTag = auth.primaryImageTag;
    return JellyfinConnection(std::move(fields));
}

bool isStatus(const MediaServerHttpException &e, std::initializer_list<int> statuses)
{
    // An exception that carries no status matches none of the list.
    return e.statusCode() && std::find(statuses.begin(), statuses.end(), *e.statusCode()) != statuses.end();
}

} // namespace

// m_discovery is built from m_options, so m_options has to be declared before it in the class. The
// translations are kept by address and have to outlive the service.
JellyfinConnectionAuthService::JellyfinConnectionAuthService(Options options, const i18n::Translations &texts)
    : m_options(std::move(options)), m_texts(&texts), m_discovery(m_options.dialect, m_options.makeTransport, &texts)
{}

QString JellyfinConnectionAuthService::authorization(const QString &deviceId) const
{
    const QString version = m_options.version.trimmed().isEmpty() ? QStringLiteral("1.0") : m_options.version.trimmed();
    const QString device = m_options.deviceName.trimmed().isEmpty() ? QString::fromUtf16(kJellyfinClientName)
                                                                    : m_options.deviceName.trimmed();
    // No access token is passed, so the value has no Token part: these requests are the ones made
    // to obtain a token.
    return buildJellyfinAuthHeader(version, deviceId, device);
}

void JellyfinConnectionAuthService::requireQuickConnect() const
{
    // Runs before a client is made, so a service for another dialect fails without touching the
    // network. isQuickConnectEnabled answers false for Emby instead of throwing.
    if (m_options.dialect != MediaBrowserDialect::jellyfin)
        throw MediaServerAuthException(QStringLiteral("Quick Connect rejected by server"),
                                       m_texts->addServer()->quickConnectRejected());
}

namespace {

std::unique_ptr<MediaServerHttpClient> requestClient(const QString &baseUrl,
                                                     const std::function<std::shared_ptr<HttpStreamClient>()> &make,
                                                     QMap<QString, QString> headers)
{
    // Registered before the client exists, so that the address is known to log redaction before
    // the first request.
    LogRedactionManager::registerServerUrl(baseUrl);
    MediaServerHttpClientOptions options;
    options.baseUrl = baseUrl;
    // Without a factory the client option keeps its default.
    if (make)
        options.client = make();
    options.connectTimeoutMs = JellyfinConnectionAuthService::requestTimeoutMs;
    options.receiveTimeoutMs = JellyfinConnectionAuthService::requestTimeoutMs;
    options.defaultHeaders = std::move(headers);
    // The client belongs to the caller, which also has to close it; the methods below do so with a
    // scope guard.
    return std::make_unique<MediaServerHttpClient>(std::move(options));
}

MediaServerRequestOptions timed()
{
    // Sets a limit on the single request, beside the connect and receive limits of the client.
    MediaServerRequestOptions options;
    options.timeoutMs = JellyfinConnectionAuthService::requestTimeoutMs;
    return options;
}

} // namespace

QCoro::Task<JellyfinEndpointRaceResult>
JellyfinConnectionAuthService::raceEndpoints(QStringList candidates, QList<QStringList> baseUrlValidationGroups,
                                             QStringList baseUrlsToPersist)
{
    JellyfinEndpointRaceRequest request;
    request.candidates = std::move(candidates);
    request.baseUrlValidationGroups = std::move(baseUrlValidationGroups);
    request.baseUrlsToPersist = std::move(baseUrlsToPersist);
    // A race the user started may settle on http; the address field then shows it.
    request.mayLeaveHttps = true;
    co_return co_await m_discovery.raceEndpoints(std::move(request));
}

QCoro::Task<bool> JellyfinConnectionAuthService::isQuickConnectEnabled(QString baseUrl)
{
    if (m_options.dialect == MediaBrowserDialect::emby)
        co_return false;
    auto client = requestClient(canonicalizeBaseUrl(baseUrl), m_options.makeTransport, {});
    // Declared after the client, so it runs first on leaving and closes the client before it is
    // destroyed, also after an exception or an early return.
    const auto closing = qScopeGuard([&] { client->close(); });
    // A server that cannot be asked counts as one without Quick Connect. The try begins after the
    // client is made, so an exception from preparing the address or the client still reaches the
    // caller.
    try {
        const MediaServerResponse response = co_await client->get(QStringLiteral("/QuickConnect/Enabled"), timed());
        if (response.statusCode != 200)
            co_return false;
        // The answer is a bare JSON boolean, not an object; a body that gives no boolean counts as
        // off.
        co_return response.data.json().boolean().value_or(false);
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("Quick Connect probe failed; taken as off"), errorText(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<JellyfinQuickConnectInitiation> JellyfinConnectionAuthService::initiateQuickConnect(QString baseUrl,
                                                                                                QString deviceId)
{
    // Both checks come before the client is made, so a wrong dialect or device id causes no
    // request.
    requireQuickConnect();
    requireJellyfinDeviceId(deviceId);
    auto client = requestClient(canonicalizeBaseUrl(baseUrl), m_options.makeTransport,
                                {{QStringLiteral("Authorization"), authorization(deviceId)}});
    const auto closing = qScopeGuard([&] { client->close(); });
    const QString path = QStringLiteral("/QuickConnect/Initiate");
    // Shared by the two ways a refusal can arrive, as a response or as an exception, so both carry
    // the same texts.
    const auto rejected = [this](std::optional<int> status) {
        return MediaServerAuthException(QStringLiteral("Quick Connect rejected by server"),
                                        m_texts->addServer()->quickConnectRejected(), status);
    };
    MediaServerResponse response;
    try {
        // A POST since 10.9; a server that refuses it is older and takes a GET.
        response = co_await client->post(path, timed());
        if (response.statusCode == 405)
            response = co_await client->get(path, timed());
        // Looks at whichever answer came last, so a refusal of the GET is reported like one of the
        // POST. The remaining error statuses go to throwIfHttpError.
        if (response.statusCode == 401 || response.statusCode == 403)
            throw rejected(response.statusCode);
        throwIfHttpError(response);
    } catch (const MediaServerHttpException &e) {
        if (isStatus(e, {401, 403}))
            throw rejected(e.statusCode());
        throw;
    }
    const JsonValue body = response.data.json();
    if (!body.isObject())
        throw MediaServerAuthException(QStringLiteral("Quick Connect response was not JSON"),
                                       m_texts->addServer()->quickConnectNotJson());
    // The code is what the user enters to approve the sign-in; the secret is what
    // authenticateByQuickConnect polls with and later exchanges. One without the other is of no
    // use, so both are required.
    const std::optional<QString> code = body.member("Code").text();
    const std::optional<QString> secret = body.member("Secret").text();
    if (!code || !secret)
        throw MediaServerAuthException(QStringLiteral("Quick Connect response missing Code or Secret"),
                                       m_texts->addServer()->quickConnectMissingFields());
    co_return JellyfinQuickConnectInitiation{*code, *secret};
}

QCoro::Task<std::optional<JellyfinConnection>>
JellyfinConnectionAuthService::authenticateByQuickConnect(QString baseUrl, QStringList baseUrls, QString deviceId,
                                                          QString secret, JellyfinServerInfo serverInfo,
                                                          QPointer<const AbortController> stop)
{
    requireQuickConnect();
    requireJellyfinDeviceId(deviceId);
    const QString canonical = canonicalizeBaseUrl(baseUrl);
    // The secret travels in the query of each poll, so it is registered for redaction before the
    // first request could log it.
    LogRedactionManager::registerCustomValue(secret);
    // Polling and exchange send the same value, so the server sees one device throughout.
    const QMap<QString, QString> headers{{QStringLiteral("Authorization"), authorization(deviceId)}};

    // The block below limits the polling client's life: it is closed before the exchange opens its
    // own client.
    bool approved = false;
    {
        auto client = requestClient(canonical, m_options.makeTransport, headers);
        const auto closing = qScopeGuard([&] { client->close(); });
        // The poll captures a plain pointer; the client outlives it because the awaited polling
        // ends inside this block.
        MediaServerHttpClient *polling = client.get();
        const i18n::Translations *texts = m_texts;
        // One poll has three outcomes: true ends the wait as approved, none means ask again, and
        // an exception ends it. A 401 or 403 is a refusal and a 404 raises PollTerminatedSignal.
        // Other HTTP errors, such as 500, give none, so a passing server fault does not end the
        // sign-in.
        std::function<QCoro::Task<std::optional<bool>>()> poll = [polling, secret,
                                                                  texts]() -> QCoro::Task<std::optional<bool>> {
            MediaServerRequestOptions options = timed();
            options.queryParameters = {{QStringLiteral("secret"), secret}};
            const auto pollRejected = [texts](std::optional<int> status) {
                return MediaServerAuthException(QStringLiteral("Quick Connect poll rejected by server"),
                                                texts->addServer()->quickConnectPollRejected(), status);
            };
            MediaServerResponse response;
            try {
                response = co_await polling->get(QStringLiteral("/QuickConnect/Connect"), std::move(options));
            } catch (const MediaServerHttpException &e) {
                if (isStatus(e, {401, 403}))
                    throw pollRejected(e.statusCode());
                if (isStatus(e, {404}))
                    throw PollTerminatedSignal();
                co_return std::nullopt;
            }
            // Repeats the checks of the catch above for statuses that arrive as a plain response
            // instead of an exception.
            if (response.statusCode == 401 || response.statusCode == 403)
                throw pollRejected(response.statusCode);
            if (response.statusCode == 404)
                throw PollTerminatedSignal();
            if (response.statusCode >= 400)
                co_return std::nullopt;
            const JsonValue body = response.data.json();
            // A missing flag compares unequal to true, so an incomplete answer means the user has
            // not approved yet.
            if (body.isObject() && body.member("Authenticated").boolean() == true)
                co_return true;
            co_return std::nullopt;
        };
        // The deadline is taken from the steady clock, not from the wall clock used for the
        // connection's dates, so setting the system time does not move it.
        const qint64 deadline = appClock().steadyMs() + quickConnectWindowMs;
        // An empty result becomes false, and the method then returns none. The caller can thus
        // tell a wait that ended without approval from a refusal, which throws.
        approved = (co_await pollWithBackoff<bool>(deadline, std::move(poll), std::move(stop))).value_or(false);
    }
    if (!approved)
        co_return std::nullopt;

    auto client = requestClient(canonical, m_options.makeTransport, headers);
    const auto closing = qScopeGuard([&] { client->close(); });
    MediaServerRequestOptions options = timed();
    Json body = Json::object();
    body["Secret"] = secret.toStdString();
    options.body = std::move(body);
    // The members are filled by position in the order of the struct. Five of them are texts, so
    // two swapped ones would still compile and show the wrong message.
    const AuthenticationReading how{{400, 401, 403},
                                    QStringLiteral("Quick Connect exchange rejected by server"),
                                    m_texts->addServer()->quickConnectRejected(),
                                    QStringLiteral("Quick Connect exchange response was not JSON"),
                                    m_texts->addServer()->quickConnectNotJson(),
                                    QStringLiteral("Quick Connect exchange")};
    const AuthenticationResponse auth = co_await authenticate(
            client->post(QStringLiteral("/Users/AuthenticateWithQuickConnect"), std::move(options)), how, *m_texts);
    // The dialect check at the top has passed, so the fallback is Jellyfin here. The connection
    // gets the canonical address, the one the token was obtained from.
    co_return buildConnection(auth, canonical, baseUrls, deviceId, serverInfo, m_options.dialect);
}

QCoro::Task<JellyfinConnection> JellyfinConnectionAuthService::authenticateByName(QString baseUrl, QStringList baseUrls,
                                                                                  QString deviceId, QString password,
                                                                                  JellyfinServerInfo serverInfo,
                                                                                  QString userName)
{
    // There is no dialect check, as a password sign-in serves both dialects. Unlike Quick Connect
    // this method has no empty result: it returns a connection or throws.
    requireJellyfinDeviceId(deviceId);
    const QString canonical = canonicalizeBaseUrl(baseUrl);
    auto client = requestClient(canonical, m_options.makeTransport,
                                {{QStringLiteral("Authorization"), authorization(deviceId)}});
    const auto closing = qScopeGuard([&] { client->close(); });
    MediaServerRequestOptions options = timed();
    Json body = Json::object();
    body["Username"] = userName.toStdString();
    // An empty password is sent as it is, and the server decides whether the account accepts it.
    body["Pw"] = password.toStdString();
    options.body = std::move(body);
    const AuthenticationReading how{{401, 403},
                                    QStringLiteral("Invalid username or password"),
                                    m_texts->addServer()->invalidCredentials(),
                                    QStringLiteral("Authentication response was not JSON"),
                                    m_texts->addServer()->authResponseNotJson(),
                                    QStringLiteral("Authentication response")};
    // The reading is passed by reference and lives in this coroutine's frame, which stays in place
    // until the awaited sign-in has finished.
    const AuthenticationResponse auth = co_await authenticate(
            client->post(QStringLiteral("/Users/AuthenticateByName"), std::move(options)), how, *m_texts);
    co_return buildConnection(auth, canonical, baseUrls, deviceId, serverInfo, m_options.dialect);
}

} // namespace zorvan
