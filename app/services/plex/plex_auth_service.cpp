#include "app/services/plex/plex_auth_service.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/models/plex/plex_config.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/poll_with_backoff.h"
#include "app/utils/clock.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"

#include <QSysInfo>

namespace zorvan {

namespace {

constexpr qint64 kConnectTimeoutMs = 15'000;
constexpr qint64 kReceiveTimeoutMs = 10'000;
constexpr qint64 kCallTimeoutMs = 10'000;
constexpr qint64 kPinDeadlineMs = 120'000;

bool isUnreachable(const MediaServerHttpException &error)
{
    const MediaServerHttpErrorType type = error.type();
    return type == MediaServerHttpErrorType::connectionTimeout || type == MediaServerHttpErrorType::connectionError
            || type == MediaServerHttpErrorType::receiveTimeout;
}

JsonValue answerObject(const MediaServerResponse &response, const char *what)
{
    const JsonValue body = response.data.json();
    if (!body.isObject())
        throw TypeError(QStringLiteral("Plex %1 answer is not an object").arg(QLatin1String(what)));
    return body;
}

MediaServerHttpClientOptions httpOptions(std::shared_ptr<HttpStreamClient> client)
{
    MediaServerHttpClientOptions options;
    options.client = client ? std::move(client) : createPlatformClient(nullptr);
    options.connectTimeoutMs = kConnectTimeoutMs;
    options.receiveTimeoutMs = kReceiveTimeoutMs;
    return options;
}

} // namespace

PlexAuthService::PlexAuthService(Identity identity, const i18n::Translations &texts, PlexAuthServiceOptions options)
    : m_identity(std::move(identity)),
      m_texts(&texts),
      m_hosts(std::move(options.hosts)),
      m_http(httpOptions(std::move(options.client)))
{}

PlexAuthService::~PlexAuthService() = default;

QCoro::Task<std::unique_ptr<PlexAuthService>> PlexAuthService::create(StorageService &storage,
                                                                      DeviceIdentityService &deviceIdentity,
                                                                      const i18n::Translations &texts,
                                                                      PlexAuthServiceOptions options)
{
    // The device identity is read first: its service belongs to the caller's
    // context, and the identifier below may wait for a preference write that
    // outlasts the context. After that wait only the storage is touched.
    const DeviceIdentity device = co_await deviceIdentity.resolve();
    Identity identity;
    identity.clientIdentifier = co_await storage.getOrCreateClientIdentifier();
    identity.version = applicationVersionText();
    identity.platformVersion = QSysInfo::productVersion();
    identity.platform = device.platform;
    identity.deviceName = sanitizeHeaderValue(device.deviceName);
    co_return std::make_unique<PlexAuthService>(std::move(identity), texts, std::move(options));
}

QMap<QString, QString> PlexAuthService::commonHeaders(const std::optional<QString> &token) const
{
    QMap<QString, QString> headers{
            {QStringLiteral("Accept"), QStringLiteral("application/json")},
            {QStringLiteral("X-Plex-Product"), QStringLiteral("Zorvan")},
            {QStringLiteral("X-Plex-Client-Identifier"), m_identity.clientIdentifier},
            {QStringLiteral("X-Plex-Platform"), m_identity.platform},
    };
    if (m_identity.deviceName)
        headers.insert(QStringLiteral("X-Plex-Device-Name"), *m_identity.deviceName);
    if (token)
        headers.insert(QStringLiteral("X-Plex-Token"), *token);
    return headers;
}

QCoro::Task<MediaServerResponse> PlexAuthService::getClientsApi(QString path, QMap<QString, QString> headers)
{
    MediaServerRequestOptions options;
    options.headers = headers;
    std::optional<MediaServerHttpErrorType> unreachable;
    try {
        co_return co_await m_http.get(m_hosts.clientsApi + path, options);
    } catch (const MediaServerHttpException &error) {
        if (!isUnreachable(error))
            throw;
        unreachable = error.type();
    }
    appLogger(lcServers())
            .warning(QStringLiteral("Plex clients API request failed; retrying through the account API"),
                     QStringLiteral("{path: %1, type: %2}").arg(path, enumName(*unreachable)));
    co_return co_await m_http.get(m_hosts.accountApi + path, options);
}

QCoro::Task<JsonValue> PlexAuthService::createPin()
{
    MediaServerRequestOptions options;
    options.headers = commonHeaders(std::nullopt);
    options.queryParameters = {{QStringLiteral("strong"), QStringLiteral("true")}};
    options.timeoutMs = kCallTimeoutMs;
    const MediaServerResponse response = co_await m_http.post(m_hosts.accountApi + QStringLiteral("/pins"), options);
    throwIfHttpError(response);
    co_return answerObject(response, "PIN");
}

QString PlexAuthService::getAuthUrl(const QString &pinCode) const
{
    const QueryParameters query{{QStringLiteral("clientID"), m_identity.clientIdentifier},
                                {QStringLiteral("code"), pinCode},
                                {QStringLiteral("context[device][product]"), QStringLiteral("Zorvan")}};
    return m_hosts.signInPage + QStringLiteral("#?") + QString::fromLatin1(encodeQueryParameters(query));
}

QCoro::Task<std::optional<QString>> PlexAuthService::checkPin(qint64 pinId)
{
    MediaServerRequestOptions options;
    options.headers = commonHeaders(std::nullopt);
    options.timeoutMs = kCallTimeoutMs;
    const MediaServerResponse response =
            co_await m_http.get(m_hosts.accountApi + QStringLiteral("/pins/") + QString::number(pinId), options);
    const int status = response.statusCode;
    if (status == 401 || status == 403)
        throw MediaServerAuthException(QStringLiteral("Plex PIN check rejected"), m_texts->auth()->pinCheckRejected(),
                                       status);
    if (status == 404 || status == 410)
        throw MediaServerPinExpiredException(QStringLiteral("PIN expired before sign-in"), std::nullopt, status);
    throwIfHttpError(response);
    co_return answerObject(response, "PIN").member("authToken").text();
}

QCoro::Task<std::optional<QString>> PlexAuthService::pollPinUntilClaimed(qint64 pinId,
                                                                         QPointer<const AbortController> stop)
{
    const qint64 deadline = appClock().steadyMs() + kPinDeadlineMs;
    std::function<QCoro::Task<std::optional<QString>>()> step = [this, pinId]() -> QCoro::Task<std::optional<QString>> {
        try {
            co_return co_await checkPin(pinId);
        } catch (const MediaServerHttpException &error) {
            if (!isUnreachable(error))
                throw;
            appLogger(lcServers())
                    .debug(QStringLiteral("Plex PIN check did not reach the account API; polling on"),
                           errorText(std::current_exception()));
        }
        co_return std::nullopt;
    };
    co_return co_await pollWithBackoff<QString>(deadline, std::move(step), std::move(stop));
}

QCoro::Task<JsonValue> PlexAuthService::getUserInfo(QString token)
{
    MediaServerRequestOptions options;
    options.headers = commonHeaders(token);
    options.timeoutMs = kCallTimeoutMs;
    const MediaServerResponse response = co_await m_http.get(m_hosts.accountApi + QStringLiteral("/user"), options);
    throwIfHttpError(response);
    co_return answerObject(response, "user");
}

QCoro::Task<PlexUserProfile> PlexAuthService::getUserProfile(QString token)
{
    const MediaServerResponse response = co_await getClientsApi(QStringLiteral("/user"), commonHeaders(token));
    throwIfHttpError(response);
    co_return PlexUserProfile::fromJson(answerObject(response, "user"));
}

QCoro::Task<QList<PlexServer>> PlexAuthService::fetchServers(QString token)
{
    const MediaServerResponse response = co_await getClientsApi(
            QStringLiteral("/resources?includeHttps=1&includeRelay=1&includeIPv6=1"), commonHeaders(token));
    throwIfHttpError(response);
    const JsonValue body = response.data.json();
    if (!body.isList())
        throw TypeError(QStringLiteral("Plex resources answer is not a list"));
    QList<PlexServer> servers;
    int malformed = 0;
    body.forEachElement([&](const JsonValue &entry) {
        if (entry.member("provides").text() != QStringLiteral("server"))
            return;
        try {
            servers.append(PlexServer::fromJson(entry, m_hosts));
        } catch (const FormatException &) {
            appLogger(lcServers())
                    .debug(QStringLiteral("Skipping a malformed Plex server resource"),
                           errorText(std::current_exception()));
            ++malformed;
        }
    });
    if (servers.isEmpty() && malformed > 0)
        throw ServerParsingException(
                QStringLiteral("No valid servers found. All %1 server(s) have malformed data.").arg(malformed));
    co_return servers;
}

QCoro::Task<PlexHome> PlexAuthService::getHomeUsers(QString token)
{
    const MediaServerResponse response = co_await getClientsApi(QStringLiteral("/home/users"), commonHeaders(token));
    throwIfHttpError(response);
    co_return PlexHome::fromJson(answerObject(response, "Home users"));
}

QCoro::Task<QString> PlexAuthService::switchToUser(QString userUuid, QString token, std::optional<QString> pin)
{
    MediaServerRequestOptions options;
    options.headers = {{QStringLiteral("Accept"), QStringLiteral("application/json")},
                       {QStringLiteral("Content-Length"), QStringLiteral("0")}};
    options.queryParameters = {
            {QStringLiteral("includeSubscriptions"), QStringLiteral("1")},
            {QStringLiteral("includeProviders"), QStringLiteral("1")},
            {QStringLiteral("includeSettings"), QStringLiteral("1")},
            {QStringLiteral("includeSharedSettings"), QStringLiteral("1")},
            {QStringLiteral("X-Plex-Product"), QStringLiteral("Zorvan")},
            {QStringLiteral("X-Plex-Version"), m_identity.version},
            {QStringLiteral("X-Plex-Client-Identifier"), m_identity.clientIdentifier},
            {QStringLiteral("X-Plex-Platform"), m_identity.platform},
            {QStringLiteral("X-Plex-Platform-Version"), m_identity.platformVersion},
            {QStringLiteral("X-Plex-Token"), token},
            {QStringLiteral("X-Plex-Language"), QStringLiteral("en")},
    };
    if (pin)
        options.queryParameters.append({QStringLiteral("pin"), *pin});
    const QString path = m_hosts.clientsApi + QStringLiteral("/home/users/")
            + QString::fromLatin1(QUrl::toPercentEncoding(userUuid)) + QStringLiteral("/switch");
    const MediaServerResponse response = co_await m_http.post(path, options);
    throwIfHttpError(response);
    co_return parsePlexSwitchAuthToken(response.data.json());
}

void PlexAuthService::dispose()
{
    m_http.close();
}

QString parsePlexSwitchAuthToken(const JsonValue &body)
{
    const std::optional<QString> token = body.member("authToken").text();
    if (!token || token->isEmpty())
        throw FormatException(QStringLiteral("Plex /switch response has no usable authToken"));
    return *token;
}

QCoro::Task<QList<PlexHomeUser>> fetchPlexHomeUsers(StorageService &storage, DeviceIdentityService &deviceIdentity,
                                                    const i18n::Translations &texts, QString token,
                                                    PlexAuthServiceOptions options)
{
    const std::unique_ptr<PlexAuthService> service =
            co_await PlexAuthService::create(storage, deviceIdentity, texts, std::move(options));
    std::exception_ptr failure;
    QList<PlexHomeUser> users;
    try {
        users = (co_await service->getHomeUsers(std::move(token))).users;
    } catch (...) {
        failure = std::current_exception();
    }
    service->dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return users;
}

PlexAccountClients::PlexAccountClients(PreferenceServices &preferences, DeviceIdentityService &deviceIdentity,
                                       const i18n::LocaleSettings &locale, PlexAccountClientOptions options)
    : m_preferences(&preferences), m_deviceIdentity(&deviceIdentity), m_locale(&locale), m_options(std::move(options))
{}

PlexAccountClients::~PlexAccountClients()
{
    m_life.end();
}

namespace {

// A call that outlived the context that made it ends here, touching nothing of it.
void ensureClientsAlive(const LifeGuard::Token &life)
{
    if (!life.alive())
        throw StateError(QStringLiteral("The Plex account clients were torn down"));
}

} // namespace

PlexAuthServiceOptions PlexAccountClients::serviceOptions() const
{
    return PlexAuthServiceOptions{.hosts = m_options.hosts,
                                  .client = createPlatformClient(m_options.httpClients, m_options.ssl)};
}

QCoro::Task<std::unique_ptr<PlexAuthService>> PlexAccountClients::create()
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<StorageService> storage = co_await m_preferences->storage();
    ensureClientsAlive(life);
    std::unique_ptr<PlexAuthService> service = co_await PlexAuthService::create(
            *storage, *m_deviceIdentity, m_locale->currentTranslations(), serviceOptions());
    // The service keeps the context's texts: it is handed out only while they live.
    ensureClientsAlive(life);
    co_return std::move(service);
}

QCoro::Task<QList<PlexHomeUser>> PlexAccountClients::fetchHomeUsers(QString token)
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<StorageService> storage = co_await m_preferences->storage();
    ensureClientsAlive(life);
    co_return co_await fetchPlexHomeUsers(*storage, *m_deviceIdentity, m_locale->currentTranslations(),
                                          std::move(token), serviceOptions());
}

} // namespace zorvan
