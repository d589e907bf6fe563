#include "app/services/plex/plex_client.h"

#include "app/exceptions/media_server_url_exception.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_client/parts/live_tv.h"
#include "app/services/plex/plex_mappers.h"
#include "app/services/services_log.h"
#include "app/utils/async/page_walk.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/enum_names.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/json/plex_cache_parser.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/logging/utils_log.h"
#include "app/utils/plex/plex_library_section_utils.h"
#include "app/utils/text/display_safe_error.h"

#include <QPointer>
#include <QUrl>

namespace zorvan {

namespace {

constexpr qint64 kAverageProbeTimeoutMs = 5'000;
const QString kUnexpectedIdentity = QStringLiteral("Unexpected server identity");

QString httpErrorText(const MediaServerHttpException &error)
{
    QString text;
    switch (error.type()) {
    case MediaServerHttpErrorType::connectionTimeout:
        text = QStringLiteral("Connection timeout");
        break;
    case MediaServerHttpErrorType::receiveTimeout:
        text = QStringLiteral("Receive timeout");
        break;
    case MediaServerHttpErrorType::connectionError:
        text = QStringLiteral("Connection error");
        break;
    default:
        text = enumName(error.type());
    }
    if (const QString message = error.message().trimmed(); !message.isEmpty())
        text += QStringLiteral(": ") + message;
    if (error.statusCode())
        text += QStringLiteral(" (HTTP %1)").arg(*error.statusCode());
    return text;
}

std::optional<QString> machineIdentifierOf(const MediaServerResponse &response)
{
    return response.data.json().member("MediaContainer").member("machineIdentifier").text();
}

} // namespace

QCoro::Task<ConnectionTestResult> testPlexConnectionWithLatency(PlexProbeTarget target, qint64 timeoutMs,
                                                                PlexProbeEnvironment environment)
{
    std::optional<QString> deviceName;
    if (target.clientIdentifier && environment.identity) {
        const DeviceIdentity identity = co_await environment.identity->resolve();
        deviceName = sanitizeHeaderValue(identity.deviceName);
    }
    const qint64 started = appClock().steadyMs();
    const auto elapsed = [started] { return appClock().steadyMs() - started; };
    MediaServerHttpClientOptions clientOptions;
    clientOptions.baseUrl = target.url;
    clientOptions.client = environment.makeClient ? environment.makeClient() : createPlatformClient(nullptr);
    clientOptions.connectTimeoutMs = timeoutMs;
    clientOptions.receiveTimeoutMs = timeoutMs;
    MediaServerHttpClient http(std::move(clientOptions));

    ConnectionTestResult result;
    const auto fail = [&result, &elapsed](QString error) {
        result.success = false;
        result.error = displaySafeErrorText(error);
        result.latencyMs = elapsed();
    };
    try {
        const bool plain = target.url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
        bool identified = true;
        if (target.expectedMachineIdentifier && plain) {
            MediaServerRequestOptions check;
            check.abort = target.abort;
            check.headers = {{QStringLiteral("Accept"), QStringLiteral("application/json")}};
            check.timeoutMs = timeoutMs;
            const MediaServerResponse identity = co_await http.get(QStringLiteral("/identity"), check);
            if (identity.statusCode != 200) {
                fail(QStringLiteral("HTTP ") + QString::number(identity.statusCode));
                identified = false;
            } else if (machineIdentifierOf(identity) != target.expectedMachineIdentifier) {
                fail(kUnexpectedIdentity);
                identified = false;
            }
        }
        if (identified) {
            MediaServerRequestOptions request;
            request.abort = target.abort;
            request.headers = {{QStringLiteral("Accept"), QStringLiteral("application/json")},
                               {QStringLiteral("X-Plex-Token"), target.token}};
            if (target.clientIdentifier) {
                request.headers.insert(QStringLiteral("X-Plex-Client-Identifier"), *target.clientIdentifier);
                request.headers.insert(QStringLiteral("X-Plex-Product"), QStringLiteral("Zorvan"));
                request.headers.insert(QStringLiteral("X-Plex-Device-Name"),
                                       deviceName.value_or(QStringLiteral("Zorvan")));
            }
            request.timeoutMs = std::max<qint64>(1, timeoutMs - elapsed());
            const MediaServerResponse root = co_await http.get(QStringLiteral("/"), request);
            result.latencyMs = elapsed();
            if (root.statusCode != 200) {
                fail(QStringLiteral("HTTP ") + QString::number(root.statusCode));
            } else if (target.expectedMachineIdentifier
                       && machineIdentifierOf(root) != target.expectedMachineIdentifier) {
                fail(kUnexpectedIdentity);
            } else {
                result.success = true;
                const JsonValue container = root.data.json().member("MediaContainer");
                if (container.isObject())
                    result.transcoderVideo = plexTranscoderVideoCapability(container.member("transcoderVideo"));
            }
        }
    } catch (const MediaServerHttpException &error) {
        fail(httpErrorText(error));
    } catch (...) {
        fail(describeError(std::current_exception()).text);
    }
    http.close();
    co_return result;
}

QCoro::Task<ConnectionTestResult> testPlexConnectionWithAverageLatency(PlexProbeTarget target,
                                                                       PlexProbeEnvironment environment)
{
    const ConnectionTestResult first =
            co_await testPlexConnectionWithLatency(target, kAverageProbeTimeoutMs, environment);
    if (!first.success)
        co_return ConnectionTestResult{.success = false, .latencyMs = first.latencyMs};
    const ConnectionTestResult second =
            co_await testPlexConnectionWithLatency(target, kAverageProbeTimeoutMs, environment);
    if (!second.success)
        co_return ConnectionTestResult{.success = false, .latencyMs = second.latencyMs};
    co_return ConnectionTestResult{.success = true, .latencyMs = (first.latencyMs + second.latencyMs) / 2};
}

PlexConnectionProbes plexConnectionProbes(PlexProbeEnvironment environment)
{
    return PlexConnectionProbes{
            .probe =
                    [environment](PlexProbeTarget target, qint64 timeoutMs) {
                        return testPlexConnectionWithLatency(std::move(target), timeoutMs, environment);
                    },
            .measure =
                    [environment](PlexProbeTarget target) {
                        return testPlexConnectionWithAverageLatency(std::move(target), environment);
                    },
    };
}

namespace {

// The manager's view of one run of the connection search.
class PlexServerConnectionSearch final : public PlexConnectionSearch
{
public:
    PlexServerConnectionSearch(PlexServer server, PlexConnectionSearchOptions options)
        : m_abort(std::make_unique<AbortController>())
    {
        options.abort = m_abort.get();
        m_stream.emplace(findBestWorkingConnection(std::move(server), std::move(options)));
    }

    QCoro::Task<std::optional<PlexServerConnection>> next() override
    {
        if (m_ended || m_abort->isAborted())
            co_return std::nullopt;
        try {
            if (!m_iterator)
                m_iterator.emplace(co_await m_stream->begin());
            else
                co_await ++*m_iterator;
        } catch (const MediaServerHttpException &error) {
            const bool cancelled = error.type() == MediaServerHttpErrorType::cancelled;
            appLogger(lcEndpoints())
                    .log(cancelled ? LogLevel::debug : LogLevel::warning,
                         cancelled ? QStringLiteral("Plex connection search cancelled")
                                   : QStringLiteral("Plex connection search failed"),
                         errorText(std::current_exception()));
            m_ended = true;
            co_return std::nullopt;
        }
        if (m_abort->isAborted() || *m_iterator == m_stream->end()) {
            m_ended = true;
            co_return std::nullopt;
        }
        co_return **m_iterator;
    }

    void cancel() override { m_abort->abort(); }

private:
    std::unique_ptr<AbortController> m_abort;
    std::optional<QCoro::AsyncGenerator<PlexConnection>> m_stream;
    std::optional<QCoro::AsyncGenerator<PlexConnection>::iterator> m_iterator;
    bool m_ended = false;
};

} // namespace

namespace {

// The searches one factory started. The probes of a search use the factory's
// environment, which lives as long as the factory: when the last copy of the
// factory goes, the searches still running are cancelled, so none of them
// starts another probe over an environment that is gone.
struct StartedSearches
{
    std::vector<std::weak_ptr<PlexConnectionSearch>> searches;

    void add(const std::shared_ptr<PlexConnectionSearch> &search)
    {
        std::erase_if(searches, [](const auto &started) { return started.expired(); });
        searches.push_back(search);
    }
    ~StartedSearches()
    {
        for (const auto &started : searches) {
            if (const auto search = started.lock())
                search->cancel();
        }
    }
};

} // namespace

PlexConnectionSearchFactory makePlexConnectionSearchFactory(PlexProbeEnvironment environment, PlexHosts hosts)
{
    auto started = std::make_shared<StartedSearches>();
    return [environment, hosts, started](PlexConnectionSearchRequest request) -> std::shared_ptr<PlexConnectionSearch> {
        PlexConnectionSearchOptions options{.clientIdentifier = request.clientIdentifier,
                                            .preferredUrl = request.storedEndpoint,
                                            .onTranscoderCapability = request.onTranscoderCapability,
                                            .probes = plexConnectionProbes(environment),
                                            .hosts = hosts};
        auto search = std::make_shared<PlexServerConnectionSearch>(std::move(request.server), std::move(options));
        started->add(search);
        return search;
    };
}

// ---- construction and state

namespace {

constexpr qint64 kCandidateTimeoutMs = 2'000;
constexpr qint64 kHealthTimeoutMs = 8'000;

QMap<QString, QString> headerMapOf(const PlexHeaderList &headers)
{
    QMap<QString, QString> map;
    for (const auto &[name, value] : headers)
        map.insert(name, value);
    return map;
}

AppLogger plexClientLog()
{
    return appLogger(lcServers());
}

// A client of `makeClient`, else none (a fresh managed platform client).
std::shared_ptr<HttpStreamClient> platformClient(const std::function<std::shared_ptr<HttpStreamClient>()> &makeClient)
{
    return makeClient ? makeClient() : std::shared_ptr<HttpStreamClient>();
}

// Whether `endpoint` answers "/identity" as the server `serverId`, asked over
// a fresh platform client.
QCoro::Task<bool> candidateIsServer(QString endpoint, QPointer<AbortController> abort, QString serverId,
                                    std::function<std::shared_ptr<HttpStreamClient>()> makeClient)
{
    LogRedactionManager::registerServerUrl(endpoint);
    MediaServerHttpClientOptions options;
    options.baseUrl = endpoint;
    options.client = platformClient(makeClient);
    options.connectTimeoutMs = kCandidateTimeoutMs;
    options.receiveTimeoutMs = kCandidateTimeoutMs;
    options.defaultHeaders = {{QStringLiteral("Accept"), QStringLiteral("application/json")}};
    MediaServerHttpClient candidate(std::move(options));
    std::exception_ptr failure;
    bool valid = false;
    try {
        MediaServerRequestOptions request;
        request.abort = abort;
        const MediaServerResponse response = co_await candidate.get(QStringLiteral("/identity"), request);
        if (response.statusCode == 200) {
            const std::optional<JsonValue> container = plexMediaContainer(response);
            valid = container && container->member("machineIdentifier").text() == serverId;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    candidate.close();
    if (failure)
        std::rethrow_exception(failure);
    co_return valid;
}

} // namespace

PlexClient::PlexClient(PlexConfig config, PlexClientOptions options, PlexClientEnvironment environment)
    : m_environment(std::move(environment)),
      m_config(std::move(config)),
      m_cache(m_environment.cache),
      m_serverId(std::move(options.serverId)),
      m_scopedServerId(std::move(options.profileScopeId)),
      m_serverName(std::move(options.serverName)),
      m_onEndpointChanged(std::move(options.onEndpointChanged))
{
    if (!m_cache)
        throw StateError(QStringLiteral("PlexApiCache not initialized. Call PlexApiCache.initialize() first."));
    LogRedactionManager::registerServerUrl(m_config.baseUrl);
    LogRedactionManager::registerToken(m_config.token);
    FailoverHttpClientOptions http;
    http.baseUrl = m_config.baseUrl;
    http.defaultHeaders = headerMapOf(m_config.headers());
    http.serverLabel = QStringLiteral("Plex");
    http.onAllEndpointsExhausted = std::move(options.onAllEndpointsExhausted);
    http.switchEndpoint = [this](QString endpoint, bool persist) {
        return handleEndpointSwitch(std::move(endpoint), persist);
    };
    http.endpoints = std::move(options.prioritizedEndpoints);
    http.validateCandidate = [this](QString endpoint, QPointer<AbortController> abort) {
        return candidateIsServer(std::move(endpoint), std::move(abort), m_serverId, m_environment.makeClient);
    };
    http.client = options.httpClient ? std::move(options.httpClient) : platformClient(m_environment.makeClient);
    m_requests = std::make_unique<PlexRequests>(std::move(http), m_serverId, m_serverName);
    m_transcoderCapability = std::make_unique<PlexTranscoderCapability>(*m_requests, m_life.token());
    m_providers = std::make_unique<PlexMediaProviders>(*m_requests);
    m_playback = std::make_unique<PlexPlayback>(*this);
    m_lists = std::make_unique<PlexLists>(*m_requests, m_environment.settings);
    m_metadataEditor = std::make_unique<PlexMetadataEditor>(*m_requests, *m_cache, [this] { return m_scopedServerId; });
    m_administration = std::make_unique<PlexAdministration>(*m_requests);
    m_liveTv = std::make_unique<PlexLiveTv>(*this);
}

PlexClient::~PlexClient()
{
    m_life.end();
    m_profileUpdates.end();
}

QCoro::Task<std::shared_ptr<PlexClient>> PlexClient::create(PlexConfig config, PlexClientOptions options,
                                                            PlexClientEnvironment environment)
{
    const ServerId checked(options.serverId);
    const std::optional<bool> seed = options.seedTranscoderVideoSupport;
    std::shared_ptr<PlexClient> client(new PlexClient(std::move(config), std::move(options), std::move(environment)));
    if (seed)
        client->m_transcoderCapability->seed(*seed);
    co_await client->m_providers->load();
    if (!seed) {
        // Started now and shared with whoever asks; its failure counts as support.
        client->m_transcoderCapability->start();
    }
    co_return client;
}

ServerCapabilities PlexClient::capabilities() const
{
    return ServerCapabilities::plex().copyWith(m_transcoderCapability->known().value_or(true));
}

QString PlexClient::serverName() const
{
    return m_serverName.value_or(QString());
}

ServerId PlexClient::serverId() const
{
    return ServerId(m_serverId);
}

LiveTvSupport &PlexClient::liveTv()
{
    return *m_liveTv;
}

const i18n::Translations &PlexClient::texts() const
{
    if (m_environment.locale)
        return m_environment.locale->currentTranslations();
    if (!m_baseTexts)
        m_baseTexts = std::make_unique<i18n::LocaleSettings>();
    return m_baseTexts->currentTranslations();
}

QCoro::Task<void> PlexClient::closeGracefully(std::chrono::milliseconds drain)
{
    co_await m_requests->http().closeGracefully(drain.count());
}

// ---- endpoints

QCoro::Task<void> PlexClient::handleEndpointSwitch(QString endpoint, bool persist)
{
    LogRedactionManager::registerServerUrl(endpoint);
    if (endpoint != m_config.baseUrl) {
        plexClientLog().info(QStringLiteral("Applying Plex endpoint switch"));
        m_requests->moveTo(endpoint);
        m_config = m_config.copyWith({.baseUrl = endpoint});
    }
    if (persist && m_onEndpointChanged)
        co_await m_onEndpointChanged(endpoint);
}

void PlexClient::updateEndpointPreferences(QStringList endpoints)
{
    if (m_requests->http().endpoints().isEmpty() || endpoints.isEmpty())
        return;
    const QString first = endpoints.first();
    m_requests->http().resetEndpoints(endpoints, first);
    if (first != m_config.baseUrl)
        runDetached(handleEndpointSwitch(first, true), QStringLiteral("Plex endpoint switch failed"));
}

// ---- health, profile and language

QCoro::Task<HealthStatus> PlexClient::checkHealth()
{
    try {
        PlexGetOptions options;
        options.timeoutMs = kHealthTimeoutMs;
        const MediaServerResponse response = co_await m_requests->getWithFailover(QStringLiteral("/"), options);
        co_return response.statusCode == 200 ? HealthStatus::online : HealthStatus::offline;
    } catch (const MediaServerHttpException &error) {
        const std::optional<int> status = error.statusCode();
        if (status == 401 || status == 403)
            co_return HealthStatus::authError;
        co_return HealthStatus::offline;
    } catch (...) {
        plexClientLog().debug(QStringLiteral("Plex health check failed"), errorText(std::current_exception()));
        co_return HealthStatus::offline;
    }
}

QCoro::Task<bool> PlexClient::applyProfileUpdate(QString scope, QString accessToken)
{
    const LifeGuard::Token update = m_profileUpdates.begin();
    const auto current = [update] { return update.alive(); };
    const QMap<QString, QString> headers = headerMapOf(m_config.copyWith({.token = accessToken}).headers());
    try {
        PlexGetOptions identity;
        identity.headers = headers;
        identity.timeoutMs = kHealthTimeoutMs;
        const MediaServerResponse root = co_await m_requests->getWithFailover(QStringLiteral("/"), identity);
        const std::optional<JsonValue> container = plexMediaContainer(root);
        const std::optional<QString> machineId =
                container ? container->member("machineIdentifier").text() : std::optional<QString>();
        if (machineId != m_serverId) {
            throw MediaServerUrlException(
                    QStringLiteral("Plex profile token resolved to an unexpected server identity"),
                    texts().profiles()->tokenIdentityMismatch());
        }
        if (!current())
            co_return false;
        PlexMediaProviderState providers;
        try {
            providers = co_await m_providers->fetch(headers);
        } catch (...) {
            plexClientLog().warning(
                    QStringLiteral("Profile provider discovery failed; clearing profile-scoped provider state"),
                    errorText(std::current_exception()));
        }
        if (!current())
            co_return false;
        m_config = m_config.copyWith({.token = accessToken});
        m_scopedServerId = scope;
        m_requests->setHeaders(headerMapOf(m_config.headers()));
        LogRedactionManager::registerToken(accessToken);
        m_providers->commit(std::move(providers));
        co_return true;
    } catch (...) {
        if (!current())
            co_return false;
        throw;
    }
}

void PlexClient::setLanguage(QString languageCode)
{
    const std::optional<QString> code = languageCode.isEmpty() ? std::nullopt : std::optional<QString>(languageCode);
    if (code == m_config.languageCode)
        return;
    m_config.languageCode = code;
    m_requests->setHeaders(headerMapOf(m_config.headers()));
}

// ---- request plumbing

PlexRequestContext PlexClient::captureCacheFirstRequestContext() const
{
    return PlexRequestContext{.cacheScope = ServerId(m_scopedServerId).value(), .headers = m_requests->headers()};
}

namespace {

const QueryParameters &fullItemParameters()
{
    static const QueryParameters parameters{{QStringLiteral("includeChapters"), 1},
                                            {QStringLiteral("includeMarkers"), 1},
                                            {QStringLiteral("checkFiles"), 1},
                                            {QStringLiteral("includeStreams"), 1}};
    return parameters;
}

std::optional<Json> firstCachedEntry(const Json &data)
{
    const Json *entry = PlexCacheParser::extractFirstMetadata(&data);
    return entry ? std::optional<Json>(*entry) : std::nullopt;
}

} // namespace

// The full read of one item's raw answer under the given headers, for either
// order of cache and network.
static CachedFetch<std::optional<Json>, MediaServerResponse> rawMetadataFetch(PlexClient &client, QString itemId,
                                                                              QMap<QString, QString> headers)
{
    const QString path = QStringLiteral("/library/metadata/") + encodePathSegment(itemId);
    CachedFetch<std::optional<Json>, MediaServerResponse> fetch;
    fetch.path = path;
    fetch.networkCall = [&client, path, headers = std::move(headers)]() {
        PlexGetOptions options;
        options.queryParameters = fullItemParameters();
        options.headers = headers;
        return client.requests().getWithFailover(path, std::move(options));
    };
    fetch.cacheParser = [](const Json &cached) { return firstCachedEntry(cached); };
    fetch.responseParser = [](const MediaServerResponse &response) {
        return firstCachedEntry(json_view::toOwned(response.data.json()));
    };
    return fetch;
}

QCoro::Task<std::optional<Json>> PlexClient::fetchRawMetadataJsonCacheFirst(QString itemId,
                                                                            std::optional<PlexRequestContext> context)
{
    const PlexRequestContext captured = context ? std::move(*context) : captureCacheFirstRequestContext();
    CachedFetch<std::optional<Json>, MediaServerResponse> fetch = rawMetadataFetch(*this, itemId, captured.headers);
    co_return co_await fetchWithCacheFirst(captured.cacheScope, std::move(fetch));
}

QCoro::Task<std::optional<Json>> PlexClient::refetchRawMetadataJson(QString itemId, PlexRequestContext context)
{
    CachedFetch<std::optional<Json>, MediaServerResponse> fetch = rawMetadataFetch(*this, itemId, context.headers);
    co_return co_await fetchWithCacheFallback(std::move(fetch), context.cacheScope);
}

// ---- the library writes of the contract

QCoro::Task<void> PlexClient::refreshLibraryMetadata(QString libraryId)
{
    co_await m_requests->getWithFailover(QStringLiteral("/library/sections/") + encodePathSegment(libraryId)
                                         + QStringLiteral("/refresh?force=1"));
}

QCoro::Task<bool> PlexClient::deleteMediaItem(MediaItem item)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, id = item.id()] {
        return m_requests->http().del(QStringLiteral("/library/metadata/") + encodePathSegment(id));
    };
    co_return co_await m_requests->wrapBoolApiCall(std::move(request), QStringLiteral("Failed to delete media item"));
}

// ---- the manager's maker

PlexClientFactory makePlexClientFactory(PlexClientFactoryEnvironment environment)
{
    return [environment](PlexClientRequest request) -> QCoro::Task<std::shared_ptr<ManagedPlexClient>> {
        const PlexClientFactoryEnvironment env = environment;
        if (!env.identity)
            throw StateError(QStringLiteral("Plex clients need the device identity"));
        PlexConfig config = co_await PlexConfig::create(*env.identity, request.baseUrl, request.clientIdentifier,
                                                        request.languageCode, request.accessToken);
        PlexClientOptions options;
        options.serverId = request.serverId;
        options.profileScopeId = request.profileScope;
        options.serverName = request.serverName;
        options.prioritizedEndpoints = request.endpoints;
        if (request.onEndpointChanged) {
            options.onEndpointChanged = [changed = request.onEndpointChanged](QString endpoint) -> QCoro::Task<void> {
                changed(std::move(endpoint));
                co_return;
            };
        }
        options.onAllEndpointsExhausted = request.onAllEndpointsExhausted;
        options.seedTranscoderVideoSupport = request.transcoderCapability;
        PlexClientEnvironment clientEnvironment{.cache = env.cache ? env.cache() : nullptr,
                                                .locale = env.locale,
                                                .settings = env.settings,
                                                .makeClient = env.makeClient};
        std::shared_ptr<PlexClient> client =
                co_await PlexClient::create(std::move(config), std::move(options), std::move(clientEnvironment));
        co_return client;
    };
}

} // namespace zorvan
