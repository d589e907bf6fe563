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
#include "app/utils/plex_library_section_utils.h"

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

// true, false or none by the usual spellings of a transcoder capability.
std::optional<bool> parseTranscoderVideoCapability(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::boolean:
        return value.boolean();
    case JsonValue::Kind::integer:
        if (*value.integer() == 1)
            return true;
        if (*value.integer() == 0)
            return false;
        return std::nullopt;
    case JsonValue::Kind::text: {
        const QString text = value.text()->trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<ConnectionTestResult> PlexClient::testConnectionWithLatency(PlexProbeTarget target, qint64 timeoutMs,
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
        result.error = std::move(error);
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
                    result.transcoderVideo = parseTranscoderVideoCapability(container.member("transcoderVideo"));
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

QCoro::Task<ConnectionTestResult> PlexClient::testConnectionWithAverageLatency(PlexProbeTarget target,
                                                                               PlexProbeEnvironment environment)
{
    const ConnectionTestResult first = co_await testConnectionWithLatency(target, kAverageProbeTimeoutMs, environment);
    if (!first.success)
        co_return ConnectionTestResult{.success = false, .latencyMs = first.latencyMs};
    const ConnectionTestResult second = co_await testConnectionWithLatency(target, kAverageProbeTimeoutMs, environment);
    if (!second.success)
        co_return ConnectionTestResult{.success = false, .latencyMs = second.latencyMs};
    co_return ConnectionTestResult{.success = true, .latencyMs = (first.latencyMs + second.latencyMs) / 2};
}

PlexConnectionProbes PlexClient::connectionProbes(PlexProbeEnvironment environment)
{
    return PlexConnectionProbes{
            .probe =
                    [environment](PlexProbeTarget target, qint64 timeoutMs) {
                        return testConnectionWithLatency(std::move(target), timeoutMs, environment);
                    },
            .measure =
                    [environment](PlexProbeTarget target) {
                        return testConnectionWithAverageLatency(std::move(target), environment);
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
                                            .probes = PlexClient::connectionProbes(environment),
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
constexpr qint64 kTranscoderProbeTimeoutMs = 5'000;
constexpr int kAllPagesSize = 200;
const QString kLibraryProvider = QStringLiteral("com.plexapp.plugins.library");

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
    http.defaultHeaders = headerMap();
    http.serverLabel = QStringLiteral("Plex");
    http.onAllEndpointsExhausted = std::move(options.onAllEndpointsExhausted);
    http.switchEndpoint = [this](QString endpoint, bool persist) {
        return handleEndpointSwitch(std::move(endpoint), persist);
    };
    http.endpoints = std::move(options.prioritizedEndpoints);
    http.validateCandidate = [this](QString endpoint, QPointer<AbortController> abort) {
        return validateFailoverCandidate(std::move(endpoint), std::move(abort));
    };
    http.client = options.httpClient ? std::move(options.httpClient) : makePlatformClient();
    m_http = std::make_unique<FailoverHttpClient>(std::move(http));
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
        client->m_transcoderVideoSupport = *seed;
    co_await client->initMediaProviders();
    if (!seed) {
        // Started now and shared with whoever asks; its failure counts as support.
        client->m_transcoderCapabilityProbe = share(client->probeTranscoderCapability());
    }
    co_return client;
}

std::shared_ptr<HttpStreamClient> PlexClient::makePlatformClient() const
{
    return m_environment.makeClient ? m_environment.makeClient() : std::shared_ptr<HttpStreamClient>();
}

ServerCapabilities PlexClient::capabilities() const
{
    return ServerCapabilities::plex().copyWith(m_transcoderVideoSupport.value_or(true));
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

QMap<QString, QString> PlexClient::headerMap() const
{
    return headerMapOf(m_config.headers());
}

QCoro::Task<void> PlexClient::closeGracefully(std::chrono::milliseconds drain)
{
    co_await m_http->closeGracefully(drain.count());
}

// ---- endpoints

QCoro::Task<bool> PlexClient::validateFailoverCandidate(QString endpoint, QPointer<AbortController> abort)
{
    LogRedactionManager::registerServerUrl(endpoint);
    MediaServerHttpClientOptions options;
    options.baseUrl = endpoint;
    options.client = makePlatformClient();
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
            const std::optional<JsonValue> container = mediaContainer(response);
            valid = container && container->member("machineIdentifier").text() == m_serverId;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    candidate.close();
    if (failure)
        std::rethrow_exception(failure);
    co_return valid;
}

QCoro::Task<void> PlexClient::handleEndpointSwitch(QString endpoint, bool persist)
{
    LogRedactionManager::registerServerUrl(endpoint);
    if (endpoint != m_config.baseUrl) {
        plexClientLog().info(QStringLiteral("Applying Plex endpoint switch"));
        m_http->setBaseUrl(endpoint);
        m_config = m_config.copyWith({.baseUrl = endpoint});
    }
    if (persist && m_onEndpointChanged)
        co_await m_onEndpointChanged(endpoint);
}

void PlexClient::updateEndpointPreferences(QStringList endpoints)
{
    if (m_http->endpoints().isEmpty() || endpoints.isEmpty())
        return;
    const QString first = endpoints.first();
    m_http->resetEndpoints(endpoints, first);
    if (first != m_config.baseUrl)
        runDetached(handleEndpointSwitch(first, true), QStringLiteral("Plex endpoint switch failed"));
}

// ---- health, profile and language

QCoro::Task<HealthStatus> PlexClient::checkHealth()
{
    try {
        PlexGetOptions options;
        options.timeoutMs = kHealthTimeoutMs;
        const MediaServerResponse response = co_await getWithFailover(QStringLiteral("/"), options);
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
        const MediaServerResponse root = co_await getWithFailover(QStringLiteral("/"), identity);
        const std::optional<JsonValue> container = mediaContainer(root);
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
            providers = co_await fetchMediaProviders(headers);
        } catch (...) {
            plexClientLog().warning(
                    QStringLiteral("Profile provider discovery failed; clearing profile-scoped provider state"),
                    errorText(std::current_exception()));
        }
        if (!current())
            co_return false;
        m_config = m_config.copyWith({.token = accessToken});
        m_scopedServerId = scope;
        m_http->setDefaultHeaders(headerMap());
        LogRedactionManager::registerToken(accessToken);
        commitMediaProviders(std::move(providers));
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
    m_http->setDefaultHeaders(headerMap());
}

// ---- transcoder capability

QCoro::Task<bool> PlexClient::serverSupportsVideoTranscoding()
{
    if (m_transcoderVideoSupport)
        co_return bool(*m_transcoderVideoSupport);
    if (!m_transcoderCapabilityProbe)
        m_transcoderCapabilityProbe = share(probeTranscoderCapability());
    const SharedFuture<bool> probe = *m_transcoderCapabilityProbe;
    co_return co_await probe;
}

QCoro::Task<bool> PlexClient::probeTranscoderCapability()
{
    const LifeGuard::Token life = m_life.token();
    bool supported = true;
    try {
        MediaServerRequestOptions request;
        request.timeoutMs = kTranscoderProbeTimeoutMs;
        const MediaServerResponse root = co_await m_http->get(QStringLiteral("/"), request, true);
        if (!life.alive())
            co_return true;
        if (const std::optional<JsonValue> container = mediaContainer(root))
            supported = parseTranscoderVideoCapability(container->member("transcoderVideo")).value_or(true);
    } catch (...) {
        if (!life.alive())
            co_return true;
        plexClientLog().warning(QStringLiteral("Failed to query server transcoder capability"),
                                errorText(std::current_exception()));
        supported = true;
    }
    m_transcoderVideoSupport = supported;
    co_return supported;
}

// ---- media providers

QCoro::Task<void> PlexClient::initMediaProviders()
{
    PlexMediaProviderState state;
    try {
        state = co_await fetchMediaProviders();
    } catch (...) {
        plexClientLog().warning(QStringLiteral("Failed to fetch /media/providers, will fall back to /library/sections"),
                                errorText(std::current_exception()));
        state = {};
    }
    commitMediaProviders(std::move(state));
}

QCoro::Task<PlexMediaProviderState> PlexClient::fetchMediaProviders(std::optional<QMap<QString, QString>> headers)
{
    PlexGetOptions options;
    if (headers)
        options.headers = *headers;
    const MediaServerResponse response = co_await getWithFailover(QStringLiteral("/media/providers"), options);
    PlexMediaProviderState state;
    const std::optional<JsonValue> container = mediaContainer(response);
    if (!container)
        co_return state;
    const JsonValue providers = container->member("MediaProvider");
    if (!providers.isList())
        co_return state;
    bool sawHomeEntry = false;
    providers.forEachElement([&](const JsonValue &provider) {
        if (!provider.isObject())
            return;
        const std::optional<QString> identifier = provider.member("identifier").text();
        const JsonValue features = provider.member("Feature");
        if (!identifier || !features.isList())
            return;
        if (*identifier == kLibraryProvider) {
            features.forEachElement([&](const JsonValue &feature) {
                const std::optional<QString> type = feature.member("type").text();
                if (type == QLatin1String("promoted") && !state.promotedHubKey)
                    state.promotedHubKey = feature.member("key").text();
                else if (type == QLatin1String("continuewatching") && !state.continueWatchingHubKey)
                    state.continueWatchingHubKey = feature.member("key").text();
                if (type != QLatin1String("content"))
                    return;
                feature.member("Directory").forEachElement([&](const JsonValue &entry) {
                    if (!entry.isObject())
                        return;
                    try {
                        const JsonValue id = entry.member("id");
                        if (id.isNull()) {
                            if (!sawHomeEntry) {
                                sawHomeEntry = true;
                                state.homeHubKey = entry.member("hubKey").text();
                            }
                            return;
                        }
                        if (entry.member("type").text() == QLatin1String("playlist"))
                            return;
                        const QString idText = json_view::textForm(id);
                        bool numeric = false;
                        idText.toLongLong(&numeric);
                        bool shared = false;
                        if (!numeric) {
                            if (!entry.member("key").text().value_or(QString()).startsWith(
                                        QLatin1String("/library/shared")))
                                return;
                            shared = true;
                        }
                        Json copy = json_view::toOwned(entry);
                        copy["key"] = idText.toStdString();
                        const PlexLibraryDto library = PlexLibraryDto::fromJson(copy);
                        state.libraries.append(library.copyWith(m_serverId, m_serverName, shared));
                    } catch (...) {
                        plexClientLog().warning(QStringLiteral("Failed to parse media provider directory entry"),
                                                errorText(std::current_exception()));
                    }
                });
            });
        }
        if (provider.member("protocols").text().value_or(QString()).contains(QLatin1String("livetv"))) {
            features.forEachElement([&](const JsonValue &feature) {
                const std::optional<QString> key = feature.member("key").text();
                if (feature.member("type").text() != QLatin1String("grid") || !key)
                    return;
                state.epgProviders.append({.gridEndpoint = *key, .identifier = *identifier});
                plexClientLog().debug(QStringLiteral("Discovered EPG provider: %1 (grid: %2)").arg(*identifier, *key));
            });
        }
    });
    co_return state;
}

void PlexClient::commitMediaProviders(PlexMediaProviderState state)
{
    m_providers = std::move(state);
    plexClientLog().debug(QStringLiteral("Media providers: %1 libraries, %2 EPG provider(s)")
                                  .arg(m_providers.libraries.size())
                                  .arg(m_providers.epgProviders.size()));
}

// ---- request plumbing

namespace {

std::optional<qint64> flexibleIntOfText(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The first entry's key of a raw page, for telling a repeated page apart.
std::optional<QString> firstEntryKey(const JsonValue &entries)
{
    std::optional<QString> key;
    bool first = true;
    entries.forEachElement([&](const JsonValue &entry) {
        if (!first)
            return;
        first = false;
        key = json_view::textOf(entry.member("ratingKey"));
        if (!key)
            key = entry.member("key").text();
    });
    return key;
}

} // namespace

const QString &PlexClient::serverKey(const QString &key) const
{
    if (!urlOnServer(m_config.baseUrl, key))
        throw ArgumentError(QStringLiteral("Plex key leaves the server"), QStringLiteral("key"), QString());
    return key;
}

QCoro::Task<MediaServerResponse> PlexClient::getWithFailover(QString path, PlexGetOptions options)
{
    // Another origin (a Plex web service) never moves this server's endpoint.
    const bool onServer = urlOnServer(m_config.baseUrl, path).has_value();
    MediaServerRequestOptions request;
    request.abort = options.abort;
    request.headers = std::move(options.headers);
    request.queryParameters = std::move(options.queryParameters);
    request.timeoutMs = options.timeoutMs;
    request.maxBytes = options.maxBytes;
    MediaServerResponse response =
            co_await m_http->get(std::move(path), std::move(request), options.allowEndpointFailover && onServer);
    throwIfHttpError(response);
    co_return response;
}

QCoro::Task<bool> PlexClient::wrapBoolApiCall(std::function<QCoro::Task<MediaServerResponse>()> request,
                                              QString errorMessage)
{
    try {
        const MediaServerResponse response = co_await request();
        throwIfHttpError(response);
        co_return response.statusCode == 200;
    } catch (...) {
        plexClientLog().error(errorMessage, errorText(std::current_exception()));
        throw;
    }
}

std::optional<JsonValue> PlexClient::mediaContainer(const MediaServerResponse &response)
{
    const JsonValue data = response.data.json();
    if (!data.isObject() || !data.has("MediaContainer"))
        return std::nullopt;
    JsonValue container = data.member("MediaContainer");
    if (!container.isObject())
        throw TypeError(QStringLiteral("Plex MediaContainer must be an object"));
    return container;
}

QueryParameters PlexClient::paginationParams(int start, int size)
{
    return {{QStringLiteral("X-Plex-Container-Start"), start}, {QStringLiteral("X-Plex-Container-Size"), size}};
}

std::optional<qint64> PlexClient::responseHeaderInt(const MediaServerResponse &response)
{
    for (auto it = response.headers.cbegin(); it != response.headers.cend(); ++it) {
        if (it.key().compare(QLatin1String("x-plex-container-total-size"), Qt::CaseInsensitive) == 0)
            return flexibleIntOfText(it.value());
    }
    return std::nullopt;
}

int PlexClient::responseTotalSize(const MediaServerResponse &response, qsizetype received, int size, int start)
{
    if (const std::optional<qint64> header = responseHeaderInt(response))
        return int(*header);
    const JsonValue data = response.data.json();
    const JsonValue container = data.member("MediaContainer");
    if (container.isObject()) {
        if (const std::optional<qint64> total = json_view::flexibleInt(container.member("totalSize")))
            return int(*total);
    }
    return start + int(received) + (size > 0 && received >= size ? 1 : 0);
}

QCoro::Task<PlexContentPage> PlexClient::fetchPaginatedList(QString path, QPointer<AbortController> abort, int size,
                                                            int start, std::optional<int> librarySectionID,
                                                            std::optional<QString> librarySectionTitle,
                                                            QueryParameters queryParameters)
{
    PlexGetOptions options;
    for (const auto &[key, value] : queryParameters) {
        if (key != QLatin1String("X-Plex-Container-Start") && key != QLatin1String("X-Plex-Container-Size"))
            options.queryParameters.append({key, value});
    }
    options.queryParameters.append(paginationParams(start, size));
    options.abort = abort;
    const MediaServerResponse response = co_await getWithFailover(std::move(path), std::move(options));
    co_return extractLibraryContentResult(response, librarySectionID, size, start, std::move(librarySectionTitle));
}

PlexContentPage PlexClient::extractLibraryContentResult(const MediaServerResponse &response,
                                                        std::optional<int> librarySectionID, int size, int start,
                                                        std::optional<QString> librarySectionTitle) const
{
    PlexContentPage page;
    page.items = extractMetadataListWithLibrary(response, librarySectionID, std::move(librarySectionTitle));
    page.totalSize = responseTotalSize(response, page.items.size(), size, start);
    return page;
}

QList<PlexMetadataDto> PlexClient::extractMetadataListWithLibrary(const MediaServerResponse &response,
                                                                  std::optional<int> librarySectionID,
                                                                  std::optional<QString> librarySectionTitle) const
{
    QList<PlexMetadataDto> items;
    const std::optional<JsonValue> container = mediaContainer(response);
    if (!container)
        return items;
    const JsonValue metadata = container->member("Metadata");
    if (metadata.isNull())
        return items;
    if (!metadata.isList())
        throw TypeError(QStringLiteral("Plex Metadata must be a list"));
    if (const std::optional<qint64> own = plexLibrarySectionIdFromJson(*container))
        librarySectionID = int(*own);
    if (std::optional<QString> own = plexLibrarySectionTitleFromJson(*container))
        librarySectionTitle = std::move(own);
    items.reserve(metadata.size());
    metadata.forEachElement([&](const JsonValue &entry) {
        if (!entry.isObject())
            throw TypeError(QStringLiteral("Plex Metadata entry must be an object"));
        items.append(createTaggedMetadataWithLibrary(entry, librarySectionID, librarySectionTitle));
    });
    return items;
}

template <JsonTree V>
PlexMetadataDto PlexClient::createTaggedMetadataWithLibrary(const V &entry, std::optional<int> librarySectionID,
                                                            std::optional<QString> librarySectionTitle) const
{
    PlexMetadataDto item = PlexMetadataDto::fromJson(entry);
    if (const std::optional<qint64> own = plexLibrarySectionIdFromJson(entry))
        librarySectionID = int(*own);
    if (std::optional<QString> own = plexLibrarySectionTitleFromJson(entry))
        librarySectionTitle = std::move(own);
    return tagMetadataWithLibrary(std::move(item), librarySectionID, std::move(librarySectionTitle));
}

template <JsonTree V>
PlexMetadataDto PlexClient::createTaggedMetadata(const V &entry) const
{
    return tagMetadata(PlexMetadataDto::fromJson(entry));
}

template PlexMetadataDto PlexClient::createTaggedMetadataWithLibrary<Json>(const Json &, std::optional<int>,
                                                                           std::optional<QString>) const;
template PlexMetadataDto PlexClient::createTaggedMetadataWithLibrary<JsonValue>(const JsonValue &, std::optional<int>,
                                                                                std::optional<QString>) const;
template PlexMetadataDto PlexClient::createTaggedMetadata<Json>(const Json &) const;
template PlexMetadataDto PlexClient::createTaggedMetadata<JsonValue>(const JsonValue &) const;

PlexMetadataDto PlexClient::tagMetadataWithLibrary(PlexMetadataDto item, std::optional<int> librarySectionID,
                                                   std::optional<QString> librarySectionTitle) const
{
    return plexMetadataWithLibrarySection(tagMetadata(std::move(item)), librarySectionID,
                                          std::move(librarySectionTitle));
}

PlexMetadataDto PlexClient::tagMetadata(PlexMetadataDto item) const
{
    PlexMetadataDto::Changes changes;
    changes.serverId = m_serverId;
    if (m_serverName)
        changes.serverName = *m_serverName;
    return std::move(item).copyWith(changes);
}

PlexMetadataDto PlexClient::plexMetadataWithLibrarySection(PlexMetadataDto item, std::optional<int> librarySectionID,
                                                           std::optional<QString> librarySectionTitle)
{
    const std::optional<int> id = item.librarySectionID ? item.librarySectionID : librarySectionID;
    std::optional<QString> title = item.librarySectionTitle ? item.librarySectionTitle : librarySectionTitle;
    if (id == item.librarySectionID && title == item.librarySectionTitle)
        return item;
    PlexMetadataDto::Changes changes;
    changes.librarySectionID = id;
    changes.librarySectionTitle = std::move(title);
    return std::move(item).copyWith(changes);
}

std::optional<int> PlexClient::librarySectionIdFromString(const std::optional<QString> &text)
{
    const std::optional<qint64> id = plexLibrarySectionIdFromString(text);
    return id ? std::optional<int>(int(*id)) : std::nullopt;
}

std::optional<JsonValue> PlexClient::firstMetadataJson(const MediaServerResponse &response)
{
    const std::optional<JsonValue> container = mediaContainer(response);
    if (!container)
        return std::nullopt;
    const JsonValue metadata = container->member("Metadata");
    if (!metadata.isList() || metadata.size() == 0)
        return std::nullopt;
    return metadata.list().first();
}

QList<PlexMetadataDto> PlexClient::parseMetadataListFromCachedResponse(const Json &cached) const
{
    QList<PlexMetadataDto> items;
    const Json *container = PlexCacheParser::extractMediaContainer(&cached);
    std::optional<int> sectionId;
    std::optional<QString> sectionTitle;
    if (container) {
        if (const std::optional<qint64> id = plexLibrarySectionIdFromJson(*container))
            sectionId = int(*id);
        sectionTitle = plexLibrarySectionTitleFromJson(*container);
    }
    const Json *metadata = PlexCacheParser::extractMetadataList(&cached);
    if (!metadata)
        return items;
    items.reserve(qsizetype(metadata->size()));
    for (const Json &entry : *metadata)
        items.append(createTaggedMetadataWithLibrary(entry, sectionId, sectionTitle));
    return items;
}

std::optional<PlexMetadataDto> PlexClient::parseMetadataWithImagesFromCachedResponse(const Json &cached) const
{
    const Json *entry = PlexCacheParser::extractFirstMetadata(&cached);
    if (!entry)
        return std::nullopt;
    const Json *container = PlexCacheParser::extractMediaContainer(&cached);
    std::optional<qint64> sectionId = plexLibrarySectionIdFromJson(*entry);
    if (!sectionId && container)
        sectionId = plexLibrarySectionIdFromJson(*container);
    std::optional<QString> sectionTitle = plexLibrarySectionTitleFromJson(*entry);
    if (!sectionTitle && container)
        sectionTitle = plexLibrarySectionTitleFromJson(*container);
    return tagMetadataWithLibrary(PlexMetadataDto::fromJsonWithImages(*entry),
                                  sectionId ? std::optional<int>(int(*sectionId)) : std::nullopt, sectionTitle);
}

QCoro::Task<MediaServerResponse> PlexClient::getAllPagesResponse(QString path, QueryParameters queryParameters)
{
    // The answer is put together from the raw texts of the pages' entries and
    // decoded once, so no entry is converted into another tree on the way.
    std::optional<MediaServerResponse> firstResponse;
    std::optional<QByteArray> containerMembers; // the first container's members but the list and its counts
    QByteArray entries;
    qsizetype count = 0;
    int offset = 0;
    PageWalkGuard guard(QStringLiteral("Plex ") + path);
    while (guard.mayFetch(count)) {
        PlexGetOptions options;
        options.queryParameters = queryParameters;
        options.queryParameters.append(paginationParams(offset, kAllPagesSize));
        MediaServerResponse response = co_await getWithFailover(path, std::move(options));
        const std::optional<JsonValue> pageContainer = mediaContainer(response);
        JsonValue metadata;
        if (pageContainer && pageContainer->member("Metadata").isList())
            metadata = pageContainer->member("Metadata");
        const qsizetype received = metadata.size();
        const PageWalkStep step = guard.check(kAllPagesSize, received, firstEntryKey(metadata));
        if (!firstResponse)
            firstResponse = response;
        if (pageContainer && !containerMembers) {
            QByteArray members;
            pageContainer->forEachMember([&](std::string_view name, const JsonValue &value) {
                if (name == "Metadata" || name == "size" || name == "totalSize")
                    return;
                members += QByteArray::fromStdString(Json(std::string(name)).dump()) + ':' + value.toJson() + ',';
            });
            containerMembers = std::move(members);
        }
        if (step == PageWalkStep::dropAndStop)
            break;
        metadata.forEachElement([&](const JsonValue &entry) {
            if (count++ > 0)
                entries += ',';
            entries += entry.toJson();
        });
        int total = 0;
        if (const std::optional<qint64> header = responseHeaderInt(response))
            total = int(*header);
        else if (const std::optional<qint64> own =
                         pageContainer ? json_view::flexibleInt(pageContainer->member("totalSize")) : std::nullopt)
            total = int(*own);
        else
            total = offset + int(received) + (received >= kAllPagesSize ? 1 : 0);
        if (received == 0 || offset + received >= total || step == PageWalkStep::keepAndStop)
            break;
        offset += int(received);
    }
    const QByteArray countText = QByteArray::number(count);
    QByteArray body = QByteArrayLiteral("{\"MediaContainer\":{") + containerMembers.value_or(QByteArray())
            + QByteArrayLiteral("\"Metadata\":[") + entries + QByteArrayLiteral("],\"size\":") + countText
            + QByteArrayLiteral(",\"totalSize\":") + countText + QByteArrayLiteral("}}");
    MediaServerResponse result;
    if (firstResponse) {
        result.statusCode = firstResponse->statusCode;
        result.headers = firstResponse->headers;
        result.requestUri = firstResponse->requestUri;
        result.finalUrl = firstResponse->requestUri;
    }
    result.data =
            co_await decodeResponseBody(std::move(body), QByteArrayLiteral("application/json"), http().jsonParsers());
    co_return result;
}

namespace {

// A page entry as the page-walk guard tells entries apart: by rating key.
struct KeyedMetadata
{
    PlexMetadataDto record;
    QString globalKey() const { return record.ratingKey; }
};

} // namespace

QCoro::Task<QList<PlexMetadataDto>> PlexClient::fetchAllPages(PlexPageFetcher fetchPage)
{
    PageFetcher<KeyedMetadata> pages = [fetchPage](int offset, int limit) -> QCoro::Task<LibraryPage<KeyedMetadata>> {
        PlexContentPage page = co_await fetchPage(offset, limit, nullptr);
        LibraryPage<KeyedMetadata> keyed{{}, page.totalSize, offset};
        keyed.items.reserve(page.items.size());
        for (PlexMetadataDto &record : page.items)
            keyed.items.append(KeyedMetadata{std::move(record)});
        co_return keyed;
    };
    QList<KeyedMetadata> keyed = co_await drainPages(std::move(pages), kAllPagesSize);
    QList<PlexMetadataDto> records;
    records.reserve(keyed.size());
    for (KeyedMetadata &entry : keyed)
        records.append(std::move(entry.record));
    co_return records;
}

PlexRequestContext PlexClient::captureCacheFirstRequestContext() const
{
    return PlexRequestContext{.cacheScope = ServerId(m_scopedServerId).value(), .headers = headerMap()};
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
        return client.getWithFailover(path, std::move(options));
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

bool PlexClient::shouldFallbackPlexItemLookup(const std::exception_ptr &error)
{
    bool fallback = false;
    visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &http) {
        fallback = http.type() == MediaServerHttpErrorType::connectionTimeout
                || http.type() == MediaServerHttpErrorType::connectionError
                || http.type() == MediaServerHttpErrorType::receiveTimeout;
    });
    return fallback;
}

MediaItem PlexClient::mapItem(const PlexMetadataDto &record)
{
    return MediaItem(PlexMappers::mediaItem(record));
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
