#include "app/composition/root/test_deployment.h"

#ifdef ZORVAN_TEST_HOOKS
#include "app/companion_remote/auth/pairing_code.h"
#include "app/companion_remote/discovery/lan_discovery_service.h"
#include "app/companion_remote/discovery/lan_discovery_transport.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/utils/errors.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QSslCertificate>
#include <QStyleHints>
#include <QUrl>
#endif

namespace zorvan {

#ifdef ZORVAN_TEST_HOOKS
namespace {

// ZORVAN_TEST_CA_FILE: a PEM certificate the test clients trust besides the
// system's; none when unset or unreadable.
std::optional<QSslConfiguration> testCaConfiguration()
{
    const QString caFile = qEnvironmentVariable("ZORVAN_TEST_CA_FILE");
    if (caFile.isEmpty())
        return std::nullopt;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (certificates.isEmpty()) {
        qWarning("ZORVAN_TEST_CA_FILE ignored: no PEM certificate in %s", qPrintable(caFile));
        return std::nullopt;
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(certificates);
    return ssl;
}

// A base the test hooks accept: https on a loopback address.
bool isLoopbackHttps(const QUrl &base)
{
    return base.isValid() && base.scheme() == QLatin1String("https") && QHostAddress(base.host()).isLoopback();
}

// Test builds only (ZORVAN_TEST_HOOKS): the end-to-end suite points the Plex
// account clients at its loopback fake. ZORVAN_TEST_PLEX_HOSTS is the fake's
// base ("https://127.0.0.1:<port>"; the account and clients APIs sit under
// "/api/v2", the sign-in page at "/auth", the Discover provider at
// "/discover"), and ZORVAN_TEST_CA_FILE a PEM certificate the clients trust
// besides the system's. Any host but a loopback address is ignored.
PlexAccountClientOptions testPlexAccountOptions()
{
    PlexAccountClientOptions options;
    const QUrl base(qEnvironmentVariable("ZORVAN_TEST_PLEX_HOSTS").trimmed());
    if (base.isEmpty())
        return options;
    if (!isLoopbackHttps(base)) {
        qWarning("ZORVAN_TEST_PLEX_HOSTS ignored: only https on a loopback address is accepted");
        return options;
    }
    const QString root = base.toString(QUrl::StripTrailingSlash);
    options.hosts.accountApi = root + QStringLiteral("/api/v2");
    options.hosts.clientsApi = options.hosts.accountApi;
    options.hosts.signInPage = root + QStringLiteral("/auth");
    options.hosts.discoverProvider = root + QStringLiteral("/discover");
    qInfo("Test hooks: the Plex account API is at %s", qPrintable(options.hosts.accountApi));
    options.ssl = testCaConfiguration();
    return options;
}

// The suite's TMDB fake: ZORVAN_TEST_TMDB_HOST is its base
// ("https://127.0.0.1:<port>"), which serves both the API and the images, and
// ZORVAN_TEST_TMDB_KEY the key the requests carry. Any host but a loopback
// address is ignored, and so is a host without a key. The TMDB requests and
// the artwork downloads use the process's default TLS configuration, so the
// CA of ZORVAN_TEST_CA_FILE is added to it.
std::optional<TmdbConfig> testTmdbConfig()
{
    const QUrl base(qEnvironmentVariable("ZORVAN_TEST_TMDB_HOST").trimmed());
    if (base.isEmpty())
        return std::nullopt;
    const QString key = qEnvironmentVariable("ZORVAN_TEST_TMDB_KEY").trimmed();
    if (!isLoopbackHttps(base) || key.isEmpty()) {
        qWarning("ZORVAN_TEST_TMDB_HOST ignored: only https on a loopback address, with ZORVAN_TEST_TMDB_KEY, is "
                 "accepted");
        return std::nullopt;
    }
    if (const std::optional<QSslConfiguration> ssl = testCaConfiguration())
        QSslConfiguration::setDefaultConfiguration(*ssl);
    const QUrl root(base.toString(QUrl::StripTrailingSlash));
    qInfo("Test hooks: the TMDB API and images are at %s", qPrintable(root.toString()));
    LogRedactionManager::registerToken(key);
    return TmdbConfig{.apiKey = key, .apiBase = root, .imageBase = root};
}
// The suite's tracker fakes: ZORVAN_TEST_TRACKER_HOSTS is the base of the
// tracker fake ("https://127.0.0.1:<port>"): the Trakt, Simkl and MDBList APIs
// under "/trakt", "/simkl", "/mdblist", MyAnimeList's API and token host under
// "/mal/v2" and "/mal-oauth", AniList's under "/anilist", Simkl's image and
// static files under "/simkl-images" and "/simkl-static".
// ZORVAN_TEST_TRACKER_RELAY is the base of the sign-in relay fake. Either
// makes the deployment the test clients' (fixed ids and a secret that exist
// only in test builds); a host but a loopback address over https is ignored.
// The clients trust the CA of ZORVAN_TEST_CA_FILE.
std::optional<TrackerDeployment> testTrackerDeployment()
{
    const QUrl hosts(qEnvironmentVariable("ZORVAN_TEST_TRACKER_HOSTS").trimmed());
    const QUrl relay(qEnvironmentVariable("ZORVAN_TEST_TRACKER_RELAY").trimmed());
    if (hosts.isEmpty() && relay.isEmpty())
        return std::nullopt;
    if ((!hosts.isEmpty() && !isLoopbackHttps(hosts)) || (!relay.isEmpty() && !isLoopbackHttps(relay))) {
        qWarning("ZORVAN_TEST_TRACKER_HOSTS and ZORVAN_TEST_TRACKER_RELAY ignored: only https on a loopback address "
                 "is accepted");
        return std::nullopt;
    }
    TrackerDeployment deployment;
    if (!hosts.isEmpty()) {
        const QString root = hosts.toString(QUrl::StripTrailingSlash);
        deployment.traktApiBase = QUrl(root + QStringLiteral("/trakt"));
        deployment.simklApiBase = QUrl(root + QStringLiteral("/simkl"));
        deployment.mdblistApiBase = QUrl(root + QStringLiteral("/mdblist"));
        deployment.malApiBase = QUrl(root + QStringLiteral("/mal/v2"));
        deployment.malTokenBase = QUrl(root + QStringLiteral("/mal-oauth"));
        deployment.anilistApiBase = QUrl(root + QStringLiteral("/anilist"));
        deployment.simklImageBase = QUrl(root + QStringLiteral("/simkl-images"));
        deployment.simklStaticBase = QUrl(root + QStringLiteral("/simkl-static"));
        deployment.simklPinPage = QUrl(root + QStringLiteral("/simkl/pin"));
        deployment.mdblistDevicePage = QUrl(root + QStringLiteral("/mdblist/oauth/device/"));
        deployment.traktClientId = QStringLiteral("trakt-test-client");
        deployment.traktClientSecret = QStringLiteral("trakt-test-secret");
        deployment.simklClientId = QStringLiteral("simkl-test-client");
        deployment.mdblistClientId = QStringLiteral("mdblist-test-client");
        deployment.malClientId = QStringLiteral("mal-test-client");
        LogRedactionManager::registerToken(deployment.traktClientSecret);
        qInfo("Test hooks: the tracker sign-in APIs are at %s", qPrintable(root));
    }
    if (!relay.isEmpty()) {
        deployment.relay = WatchTogetherRelayEndpoint::tryParseCustom(relay.toString(QUrl::StripTrailingSlash));
        qInfo("Test hooks: the tracker sign-in relay is at %s", qPrintable(relay.toString()));
    }
    return deployment;
}

// ZORVAN_TEST_SEERR_REQUEST="tv:<tmdb id>:<title>" (or "movie:..."): the
// request sheet of that title opens once the profile's Seerr account has a
// client, so the suite can walk it before any screen offers it.
std::optional<SeerrTestRequest> testSeerrRequest()
{
    const QString value = qEnvironmentVariable("ZORVAN_TEST_SEERR_REQUEST").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    const QStringList parts = value.split(QLatin1Char(':'));
    bool numeric = false;
    const qint64 tmdbId = parts.size() >= 3 ? parts[1].toLongLong(&numeric) : 0;
    const QString kind = parts.value(0);
    if (!numeric || tmdbId <= 0 || (kind != QLatin1String("tv") && kind != QLatin1String("movie"))) {
        qWarning("ZORVAN_TEST_SEERR_REQUEST ignored: expected \"tv:<tmdb id>:<title>\" or \"movie:<tmdb id>:<title>\"");
        return std::nullopt;
    }
    return SeerrTestRequest{.kind = kind == QLatin1String("movie") ? MediaKind::movie : MediaKind::show,
                            .tmdbId = tmdbId,
                            .title = parts.mid(2).join(QLatin1Char(':'))};
}

// Beacons go nowhere: the suite's host announces itself to no network.
class SilentLanDiscoveryTransport final : public LanDiscoveryTransport
{
public:
    std::unique_ptr<LanBeaconSockets> bindBeaconSockets() override { return nullptr; }
    QCoro::Task<std::shared_ptr<LanBeaconListenerSocket>> bindListener(quint16) override
    {
        throw StateError(QStringLiteral("The test build's companion remote listens for no beacons"));
        co_return std::shared_ptr<LanBeaconListenerSocket>();
    }
};

// The code the suite gave, until "New code" makes one of the store's.
struct SeededHostCode
{
    PairingCode code;
    bool replaced = false;
};

QCoro::Task<PairingCode> givenCode(PairingCode code)
{
    co_return code;
}

// ZORVAN_TEST_COMPANION_REMOTE_CODE=<25-character pairing code>: the
// companion remote's host listens on 127.0.0.1 only (telling 192.0.2.1 as
// its address, which nothing dials), sends no beacons, and uses the given
// code as its own until "New code" replaces it, so the suite's remote can
// join it with the code it knows.
std::function<void(CompanionRemoteProviderDependencies &)> testCompanionRemoteSetup()
{
    const QString value = qEnvironmentVariable("ZORVAN_TEST_COMPANION_REMOTE_CODE").trimmed();
    if (value.isEmpty())
        return {};
    const std::optional<PairingCode> seeded = PairingCode::parse(value);
    if (!seeded) {
        qWarning("ZORVAN_TEST_COMPANION_REMOTE_CODE ignored: not a 25-character pairing code");
        return {};
    }
    return [code = *seeded](CompanionRemoteProviderDependencies &dependencies) {
        dependencies.peerServiceFactory = [] {
            CompanionRemotePeerOptions options;
            options.listenAddress = QHostAddress(QHostAddress::LocalHost);
            // The host names an address of its own to serve; this one (of
            // the documentation range) is only told, never dialled.
            options.networkInterfaces = [] {
                return QList<RemoteNetworkInterface>{
                        RemoteNetworkInterface{.name = QStringLiteral("e2e0"),
                                               .isLoopback = false,
                                               .addresses = {QHostAddress(QStringLiteral("192.0.2.1"))}}};
            };
            return std::make_unique<CompanionRemotePeerService>(std::move(options));
        };
        dependencies.discoveryServiceFactory = [] {
            LanDiscoveryOptions options;
            options.transport = std::make_shared<SilentLanDiscoveryTransport>();
            return std::make_unique<LanDiscoveryService>(std::move(options));
        };
        CompanionRemotePairingCodes stored = std::move(dependencies.pairingCodes);
        auto seed = std::make_shared<SeededHostCode>(SeededHostCode{.code = code});
        dependencies.pairingCodes.hostCode = [seed, read = stored.hostCode]() -> QCoro::Task<PairingCode> {
            if (seed->replaced && read)
                return read();
            return givenCode(seed->code);
        };
        dependencies.pairingCodes.replaceHostCode = [seed, replace = stored.replaceHostCode] {
            seed->replaced = true;
            return replace();
        };
        dependencies.pairingCodes.typedCodes = std::move(stored.typedCodes);
        dependencies.pairingCodes.addTypedCode = std::move(stored.addTypedCode);
    };
}

} // namespace
#endif

void applyTestDeployment(AppContextOptions &options)
{
#ifdef ZORVAN_TEST_HOOKS
    options.plexAccount = testPlexAccountOptions();
    options.tmdb = testTmdbConfig();
    // A blinking text cursor never lets a screen hold still for the suite's
    // settle checks: ZORVAN_TEST_STILL_CURSOR=1 keeps it shown.
    if (qEnvironmentVariableIntValue("ZORVAN_TEST_STILL_CURSOR") == 1)
        QGuiApplication::styleHints()->setCursorFlashTime(0);
#else
    Q_UNUSED(options);
#endif
}

void applyTestDeployment(MainAppOptions &options)
{
#ifdef ZORVAN_TEST_HOOKS
    options.trackerDeployment = testTrackerDeployment();
    if (options.trackerDeployment)
        options.trackerSsl = testCaConfiguration();
    // A Seerr server's address is the user's; the suite's fake is trusted through its CA.
    options.seerrSsl = testCaConfiguration();
    options.seerrTestRequest = testSeerrRequest();
    options.companionRemoteTestSetup = testCompanionRemoteSetup();
#else
    Q_UNUSED(options);
#endif
}

} // namespace zorvan
