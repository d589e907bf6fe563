/*
 * Builds and runs the client for one Jellyfin or Emby connection: requests go through a failover
 * HTTP client, and changes learned on the way are written back to the connection. create wires the
 * parts together, and the HTTP client is installed as its last step, so no request can go out
 * before that. An endpoint switch or a health check replaces the connection held by m_server and
 * can then pass it to the update callback. The factories at the end wrap creation and the endpoint
 * race for callers that hold only a stored connection.
 */
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/models/jellyfin/jellyfin_user_profile.h"
#include "app/services/jellyfin/jellyfin_auth_header.h"
#include "app/services/jellyfin/jellyfin_endpoint_discovery.h"
#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QUrl>

namespace zorvan {

namespace {

const AppLogger &jellyfinClientLog()
{
    static const AppLogger logger = appLogger(lcServers());
    return logger;
}

bool isHttps(const QString &url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The endpoints the client may fail over to: all of them, or only the https
// ones when the active endpoint is https (a token never moves to plain http).
QStringList failoverEndpoints(const JellyfinConnection &connection)
{
    // An active https endpoint drops the plain http entries here, and validateCandidate in create
    // repeats the test for each candidate. With a plain http endpoint active, the list stays as it
    // is.
    QStringList endpoints = canonicalBaseUrlList(connection.baseUrl, connection.baseUrls);
    if (isHttps(connection.baseUrl))
        endpoints.removeIf([](const QString &url) { return !isHttps(url); });
    return endpoints;
}

} // namespace

// create calls this before anything else, so that the token and addresses are registered for
// redaction before a request can put them into a log.
void JellyfinClient::registerConnectionDiagnostics(const JellyfinConnection &connection)
{
    LogRedactionManager::registerToken(connection.accessToken);
    for (const QString &url : connection.baseUrls)
        LogRedactionManager::registerServerUrl(url);
}

// m_server gets a life token and is then handed to the four services, so it has to be initialised
// before them. The HTTP client is not set here; create does that once the object exists.
JellyfinClient::JellyfinClient(JellyfinConnection connection, JellyfinClientEnvironment environment)
    : m_server(std::move(connection), std::move(environment), m_life.token()),
      m_hubs(std::make_unique<JellyfinHubs>(m_server)),
      m_playback(std::make_unique<JellyfinPlayback>(m_server)),
      m_lists(std::make_unique<JellyfinLists>(m_server)),
      m_metadataEditor(std::make_unique<JellyfinMetadataEditor>(m_server))
{}

JellyfinClient::~JellyfinClient()
{
    // Runs before any member is destroyed. A coroutine that resumes later can ask its own copy of
    // the token whether the client still exists, as checkHealth does.
    m_life.end();
}

QCoro::Task<std::shared_ptr<JellyfinClient>> JellyfinClient::create(JellyfinConnection connection,
                                                                    std::function<void()> onAllEndpointsExhausted,
                                                                    JellyfinClientEnvironment environment)
{
    registerConnectionDiagnostics(connection);
    const JellyfinEndpointDiscovery prober(connection.dialect, environment.makeTransport);

    // A version of blanks counts as missing. Trimming serves the test only; a version that is used
    // goes into the header as given.
    const QString version =
            environment.clientVersion.trimmed().isEmpty() ? jellyfinClientVersion() : environment.clientVersion;
    std::optional<QString> deviceName;
    if (environment.identity) {
        const DeviceIdentity identity = co_await environment.identity->resolve();
        if (identity.deviceName && !identity.deviceName->trimmed().isEmpty())
            deviceName = identity.deviceName->trimmed();
    }
    // The header is built once, with the token and device name known now, and becomes a default
    // header of the HTTP client. A later change to the connection does not rebuild it.
    const QString authorization = buildJellyfinAuthHeader(version, connection.deviceId,
                                                          deviceName.value_or(QString::fromUtf16(kJellyfinClientName)),
                                                          connection.accessToken);

    std::shared_ptr<JellyfinClient> client(new JellyfinClient(connection, environment));
    // The HTTP client belongs to this client and keeps the callback below. A shared pointer in
    // that callback would close a cycle and the client would never be destroyed.
    const std::weak_ptr<JellyfinClient> weak = client;
    const QString expectedServerId = connection.serverMachineId;

    FailoverHttpClientOptions options;
    options.baseUrl = connection.baseUrl;
    options.defaultHeaders = {
            {QStringLiteral("Authorization"), authorization},
            {QStringLiteral("X-Emby-Token"), connection.accessToken},
            {QStringLiteral("Accept"), QStringLiteral("application/json")},
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
    };
    options.serverLabel = QStringLiteral("Jellyfin");
    options.onAllEndpointsExhausted = std::move(onAllEndpointsExhausted);
    options.switchEndpoint = [weak](QString url, bool persist) -> QCoro::Task<void> {
        // The locked pointer stays in the coroutine's frame, so the client lives until the switch
        // is finished. If it is already gone, the switch does nothing.
        if (const auto self = weak.lock())
            co_await self->_handleEndpointSwitch(std::move(url), persist);
    };
    options.endpoints = failoverEndpoints(connection);
    const bool httpsOnly = isHttps(connection.baseUrl);
    // A candidate has to report the same server id as the stored connection, so an address now
    // answered by another server is refused. The lambda holds copies of all it needs and does not
    // touch the client.
    options.validateCandidate = [prober, expectedServerId,
                                 httpsOnly](QString url, QPointer<AbortController> abort) -> QCoro::Task<bool> {
        if (httpsOnly && !isHttps(url))
            co_return false;
        const JellyfinServerInfo info = co_await prober.probe(url, abort);
        co_return info.id == expectedServerId;
    };
    if (environment.makeTransport)
        options.client = environment.makeTransport();
    client->m_server.setHttp(std::make_unique<FailoverHttpClient>(std::move(options)));
    co_return client;
}

void JellyfinClient::setConnectionUpdateCallback(std::function<void(JellyfinConnection)> callback)
{
    m_onConnectionUpdate = std::move(callback);
}

void JellyfinClient::_publishConnection()
{
    if (m_onConnectionUpdate)
        m_onConnectionUpdate(m_server.current());
}

QCoro::Task<void> JellyfinClient::_handleEndpointSwitch(QString url, bool persist)
{
    // Registered before the log line below, because a switch can bring an address that was not in
    // the stored list.
    LogRedactionManager::registerServerUrl(url);
    if (url != m_server.current().baseUrl) {
        jellyfinClientLog().info(QStringLiteral("Applying Jellyfin endpoint switch"));
        // The HTTP client's base URL and the connection's are changed together, so that requests
        // and readers of the connection agree on the endpoint.
        m_server.http().setBaseUrl(url);
        m_server.setConnection(m_server.current().copyWith({.baseUrl = url}));
    }
    // Stands outside the test above, so a switch to the URL already in use is still published when
    // `persist` is set. Without `persist` the new URL stays in memory.
    if (persist)
        _publishConnection();
    co_return;
}

MediaBackend JellyfinClient::backend() const
{
    return m_server.current().backend();
}

ServerCapabilities JellyfinClient::capabilities() const
{
    return m_server.dialect() == MediaBrowserDialect::emby ? ServerCapabilities::emby()
                                                           : ServerCapabilities::jellyfin();
}

QString JellyfinClient::serverName() const
{
    return m_server.current().serverName;
}

ServerId JellyfinClient::serverId() const
{
    return ServerId(m_server.current().serverMachineId);
}

QString JellyfinClient::scopedServerId() const
{
    return m_server.current().id;
}

ApiCache *JellyfinClient::cache() const
{
    return m_server.cache();
}

bool JellyfinClient::marksWatchedOnStop() const
{
    return true;
}

LiveTvSupport &JellyfinClient::liveTv()
{
    // Made on the first call and kept, so later calls return the same object; the reference is
    // good for as long as the client lives.
    if (!m_liveTv)
        m_liveTv = makeLiveTvSupport();
    return *m_liveTv;
}

QCoro::Task<void> JellyfinClient::closeGracefully(std::chrono::milliseconds drain)
{
    // Both are cleared before the wait, so answers held from this session are dropped even if
    // draining takes the whole time allowed.
    m_currentUser.clear();
    m_liveTvProbe.clear();
    co_await m_server.http().closeGracefully(drain.count());
}

// ---- server-side user facts

QCoro::Task<MediaServerResponse> JellyfinClient::_getCurrentUser(std::optional<qint64> timeoutMs)
{
    // checkHealth and fetchUserProfile both come through here and share m_currentUser, under the
    // key that m_server gives. The time-out belongs to the fetch, so it counts only when this
    // call's fetch is the one that runs.
    const auto fetch = [this, timeoutMs] {
        MediaServerRequestOptions options;
        options.timeoutMs = timeoutMs;
        return m_server._get(m_server.paths().currentUser(), QueryParameters(), std::move(options));
    };
    const auto succeeded = [](const MediaServerResponse &response) {
        return response.statusCode >= 200 && response.statusCode <= 299;
    };
    const SharedFuture<MediaServerResponse> answer = m_currentUser.get(m_server.answerKey(), fetch, succeeded);
    co_return co_await answer;
}

QCoro::Task<HealthStatus> JellyfinClient::checkHealth()
{
    // Taken before the first suspension. After the await the client may be gone, so the local
    // token is asked before any member is touched.
    const LifeGuard::Token life = m_life.token();
    try {
        const MediaServerResponse response = co_await _getCurrentUser(8'000);
        if (!life.alive())
            co_return HealthStatus::offline;
        // Has to come before the range test, which would otherwise report a rejected token as
        // offline.
        if (response.statusCode == 401 || response.statusCode == 403)
            co_return HealthStatus::authError;
        if (response.statusCode < 200 || response.statusCode > 299)
            co_return HealthStatus::offline;
        const JsonValue body = response.data.json();
        // A success status alone proves that the server is up; without an object there are just no
        // user facts to compare.
        if (!body.isObject())
            co_return HealthStatus::online;
        // Stays empty when the answer has no policy object, and then the stored flag is left
        // alone.
        std::optional<bool> isAdministrator;
        if (const JsonValue policy = body.member("Policy"); policy.isObject())
            isAdministrator = policy.member("IsAdministrator").boolean();
        std::optional<QString> tag = body.member("PrimaryImageTag").text();
        if (tag) {
            *tag = tag->trimmed();
            if (tag->isEmpty())
                tag.reset();
        }
        // The two facts differ when missing: an unknown administrator flag is no change, but a
        // missing tag is. With "abc" stored and no tag in the answer, tagChanged is true and
        // clearPrimaryImageTag asks for the removal.
        const bool adminChanged = isAdministrator && *isAdministrator != m_server.current().isAdministrator;
        const bool tagChanged = tag != m_server.current().primaryImageTag;
        if (adminChanged || tagChanged) {
            JellyfinConnectionChanges changes;
            changes.isAdministrator = isAdministrator;
            changes.primaryImageTag = tag;
            changes.clearPrimaryImageTag = !tag;
            m_server.setConnection(m_server.current().copyWith(changes));
            // The new connection is already in place here. Without this inner catch, an exception
            // from the callback would reach the outer one and turn a healthy server into an
            // offline result.
            try {
                _publishConnection();
            } catch (...) {
                jellyfinClientLog().warning(QStringLiteral("Failed to handle Jellyfin connection update"),
                                            errorText(std::current_exception()));
            }
        }
        co_return HealthStatus::online;
    } catch (const MediaServerHttpException &e) {
        const std::optional<int> status = e.statusCode();
        // Gives a thrown 401 or 403 the same meaning as a returned one; an exception without a
        // status counts as offline.
        co_return status && (*status == 401 || *status == 403) ? HealthStatus::authError : HealthStatus::offline;
    } catch (...) {
        jellyfinClientLog().debug(QStringLiteral("Jellyfin health check failed"), errorText(std::current_exception()));
        co_return HealthStatus::offline;
    }
}

QCoro::Task<std::optional<MediaServerUserProfile>> JellyfinClient::fetchUserProfile(bool fresh)
{
    // Clearing first keeps a remembered answer, such as one left by a health check, from being
    // used.
    if (fresh)
        m_currentUser.clear();
    try {
        const MediaServerResponse response = co_await _getCurrentUser(std::nullopt);
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        // The caller gets an empty result both for a body that is not an object and for a failed
        // request; only the failure leaves a warning in the log.
        if (!body.isObject())
            co_return std::nullopt;
        co_return JellyfinUserProfile::fromUserDto(body);
    } catch (...) {
        jellyfinClientLog().warning(QStringLiteral("JellyfinClient.fetchUserProfile failed"),
                                    errorText(std::current_exception()));
        co_return std::nullopt;
    }
}

// ---- factories

ServerClientFactories::MediaBrowser jellyfinClientFactories(MediaBrowserDialect dialect,
                                                            JellyfinClientEnvironment environment)
{
    ServerClientFactories::MediaBrowser factories;
    // The environment is copied for every call, because the factory can be used for many
    // connections. The client's dialect comes from the connection; the `dialect` argument serves
    // the endpoint race only.
    factories.client =
            [environment](JellyfinConnection connection,
                          std::function<void()> onExhausted) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
        co_return co_await JellyfinClient::create(std::move(connection), std::move(onExhausted), environment);
    };
    factories.endpointRacer = [dialect, environment](JellyfinConnection connection) -> QCoro::Task<JellyfinConnection> {
        const JellyfinEndpointDiscovery discovery(dialect, environment.makeTransport);
        JellyfinEndpointRaceRequest request;
        request.candidates = canonicalBaseUrlList(connection.baseUrl, connection.baseUrls);
        request.expectedServerId = connection.serverMachineId;
        request.preferredBaseUrl = connection.baseUrl;
        // Same rule as failoverEndpoints: the race may not trade an https endpoint for a plain
        // http one.
        request.mayLeaveHttps = false;
        const JellyfinEndpointRaceResult result = co_await discovery.raceEndpoints(std::move(request));
        JellyfinConnectionChanges changes;
        changes.baseUrl = result.activeBaseUrl;
        changes.baseUrls = result.reconcilePreviouslyStoredBaseUrls(connection.baseUrls);
        // An empty name leaves the stored one in place, so a server that reports none does not
        // lose its label.
        if (!result.serverInfo.name.isEmpty())
            changes.serverName = result.serverInfo.name;
        co_return connection.copyWith(changes);
    };
    return factories;
}

} // namespace zorvan
