/*
 * Builds the application's services as members of one context, connects them to each other, and
 * takes the connections apart again before the members are destroyed. The constructor runs before
 * a database exists, so the services that need one get a lambda that asks for it at call time;
 * openDatabase then fills in the handle and sets up the response caches over it. The download
 * engine comes last, because startDownloadEngine needs the opened database and builds the transfer
 * manager on the way. Since many callbacks hold a bare pointer to the context, correctness rests
 * on the order of the members in the class, on the destructor's explicit disposals, and on the
 * life token that openDatabase checks after its await.
 */
#include "app/composition/context/app_context.h"

#include "app/downloads/services/transfer/transfer_connectivity.h"
#include "app/i18n/app_locale.h"
#include "app/services/artwork/artwork_image_provider.h"
#include "app/services/artwork/artwork_palette_service.h"
#include "app/services/input/sdl_gamepad_source.h"
#include "app/services/jellyfin/jellyfin_api_cache.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/network_connectivity.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/qml_singletons.h"

#include <QQmlEngine>

namespace zorvan {

namespace {
// Ownership of a supplied protection passes straight through to the context; with a null one, the
// platform's protection is made from the folders. The constructor dereferences the result right
// afterwards to build the credential vault, so it has to be settled at this point in the member
// order.
std::unique_ptr<DataProtection> orPlatformProtection(std::unique_ptr<DataProtection> given, const AppPaths &paths)
{
    if (given)
        return given;
    return platformDataProtection(paths);
}

// Takes the options by value, so the caller's fields are kept except for the registry pointer,
// which is replaced even if it was set. The account clients thereby join the same registry as the
// context's other HTTP clients. The registry is stored as a plain pointer and has to outlive
// whoever uses these options.
PlexAccountClientOptions joining(PlexAccountClientOptions options, HttpClientRegistry &httpClients)
{
    options.httpClients = &httpClients;
    return options;
}

// The network as the offline mode reads it (the shell's network feed writes
// it), for the transfer manager's Wi-Fi-only tasks; the same reading the
// server manager follows, also when the manager is made before the feed.
class OfflineModeTransferConnectivity final : public TransferConnectivity
{
public:
    explicit OfflineModeTransferConnectivity(OfflineModeProvider &offlineMode) : m_offlineMode(offlineMode)
    {
        // Passing this object as the connection's context ends the connection when it is
        // destroyed, so the lambda cannot run on a dead object. The value sent is read again
        // through current() at the moment of the signal, which keeps the signal and a direct call
        // in agreement.
        connect(&offlineMode, &OfflineModeProvider::connectivityChanged, this, [this] { Q_EMIT changed(current()); });
    }
    // Nothing is cached here, so a reading taken before the first signal already reflects the
    // offline mode's present state.
    QStringList current() const override { return m_offlineMode.connectivity(); }

private:
    OfflineModeProvider &m_offlineMode;
};

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list, and
// those left out here use their default initialisers. Moving a declaration can therefore hand a
// service a reference to something not yet built. Lambdas that capture the context may name later
// members, because they look them up when called; they must not be called before those members
// exist. The fields of the options are moved out one by one, so a field cannot be used again after
// its member has taken it.
AppContext::AppContext(AppPaths paths, AppContextOptions options)
    : m_paths(std::move(paths)),
      m_preferences(m_paths),
      m_dataProtection(orPlatformProtection(std::move(options.dataProtection), m_paths)),
      m_credentialVault(m_preferences, *m_dataProtection),
      m_deviceIdentity(std::move(options.computerNameReader)),
      m_startupDiagnostics(m_paths),
      m_connectionRegistry([this]() -> AppDatabase & { return database(); }, m_credentialVault),
      m_profileRegistry([this]() -> AppDatabase & { return database(); }),
      m_profileConnectionRegistry([this]() -> AppDatabase & { return database(); }, m_credentialVault),
      m_serverEndpoints(m_preferences),
      m_serverManager(MultiServerManagerOptions{.clientFactories = &m_serverClientFactories,
                                                .endpointStore = &m_serverEndpoints,
                                                .connectivity = &m_connectivityChanges,
                                                .plexLanguage = [this] { return plexLanguage(); }}),
      m_dataAggregation(m_serverManager, [this] { return readLocalPlayHistory(m_localPlaybackHistory); }),
      m_serverProvider(m_serverManager),
      m_localeSettings(std::move(options.textFetch)),
      m_texts(m_localeSettings),
      m_plexAccountClients(m_preferences, m_deviceIdentity, m_localeSettings,
                           joining(std::move(options.plexAccount), m_httpClients)),
      m_plexHomeService(m_connectionRegistry, m_profileConnectionRegistry, m_preferences,
                        PlexHomeServiceOptions{.fetchUsers =
                                                       [this](QString token) {
                                                           return m_plexAccountClients.fetchHomeUsers(std::move(token));
                                                       }}),
      m_imageCache(m_paths, m_devicePerformance, &m_httpClients),
      m_artworkServers(serverClientLookup(m_serverProvider)),
      m_artworkImages(m_imageCache, m_devicePerformance, m_artworkServers.get()),
      m_tmdbConfig(options.tmdb ? std::move(*options.tmdb) : TmdbConfig::fromBuild()),
      m_tmdbLogos(m_tmdbConfig, [this] { return createPlatformClient(&m_httpClients); }),
      m_settingsExport(m_preferences, m_filePicker, m_localeSettings),
      m_activeProfileProvider(m_connectionRegistry, m_plexHomeService, m_profileConnectionRegistry, m_profileRegistry,
                              m_preferences),
      m_activeProfileBinder(
              m_activeProfileProvider, m_connectionRegistry, m_serverProvider, m_profileConnectionRegistry,
              m_serverManager, [this](Profile) { return shouldDeferInitialBind(); },
              [this](PlexBindingHost &host) {
                  return std::make_unique<PlexBinding>(PlexBindingDependencies{.host = host,
                                                                               .connections = m_connectionRegistry,
                                                                               .links = m_profileConnectionRegistry,
                                                                               .manager = m_serverManager,
                                                                               .accountClients = m_plexAccountClients,
                                                                               .locale = m_localeSettings});
              }),
      m_userProfileProvider(m_preferences, [this] { return m_plexAccountClients.create(); }),
      m_subtitleFonts(m_paths.cacheDir()),
      m_gamepad(options.gamepadSource ? std::move(options.gamepadSource) : std::make_unique<SdlGamepadSource>()),
      m_appExit(std::move(options.exit)),
      m_identityMutations(m_identityState, m_preferences,
                          [this](QString profileId, QDateTime when) {
                              return m_profileRegistry.markUsed(std::move(profileId), when);
                          }),
      m_downloadOwnership([this]() -> AppDatabase & { return database(); })
{
    // While a profile change is queued, a reload of the provider's view
    // leaves the active profile to it.
    m_activeProfileProvider.setIdentityMutationState(
            [this] { return m_identityMutations.pendingIdentityMutationCount(); },
            [this] { m_identityMutations.completePendingRequests(); });
    // Plex servers connect through the account's connection search and are
    // served by PlexClient over the context's Plex cache, texts and settings.
    m_serverClientFactories.registerPlex(ServerClientFactories::Plex{
            .connectionSearch = makePlexConnectionSearchFactory(
                    PlexProbeEnvironment{.identity = &m_deviceIdentity, .makeClient = m_httpClients.platformClients()}),
            .client = makePlexClientFactory(
                    PlexClientFactoryEnvironment{.identity = &m_deviceIdentity,
                                                 .cache = [this] { return PlexApiCache::instance(m_apiCaches); },
                                                 .locale = &m_localeSettings,
                                                 .settings = [this] { return m_preferences.settingsOrNull(); },
                                                 .makeClient = m_httpClients.platformClients()})});
    // Jellyfin and Emby clients share the device identity, the response cache
    // (once the database is open), the preferences and the texts.
    auto jellyfinCache = [this]() -> std::shared_ptr<ApiCache> {
        // Tested at call time, not when the lambda is made: a client made before openDatabase has
        // stored its result gets no cache, while one made afterwards gets the shared Jellyfin
        // cache.
        if (!m_database)
            return nullptr;
        return JellyfinApiCache::instance(m_apiCaches);
    };
    // One environment serves both dialects, so Jellyfin and Emby clients differ here just in the
    // dialect passed beside it. It holds plain pointers to members of the context, which must
    // outlive the clients made from it.
    const JellyfinClientEnvironment jellyfin{.identity = &m_deviceIdentity,
                                             .cache = jellyfinCache,
                                             .preferences = &m_preferences,
                                             .makeTransport = m_httpClients.platformClients(),
                                             .locale = &m_localeSettings,
                                             .imageCache = &m_imageCache};
    m_serverClientFactories.registerMediaBrowser(MediaBackend::jellyfin,
                                                 jellyfinClientFactories(MediaBrowserDialect::jellyfin, jellyfin));
    m_serverClientFactories.registerMediaBrowser(MediaBackend::emby,
                                                 jellyfinClientFactories(MediaBrowserDialect::emby, jellyfin));
    // An exit whose teardown did not finish still closes the database.
    m_appExit.setDatabaseClose([this]() -> QCoro::Task<void> {
        // The local copy of the shared pointer keeps the database alive while the close is
        // awaited, even if the context's own handle is released in between. If no database was
        // opened, the task ends without doing anything.
        if (const std::shared_ptr<AppDatabase> database = m_database)
            co_await database->close();
    });
    m_userProfileProvider.attach(&m_activeProfileProvider, &m_connectionRegistry, &m_profileConnectionRegistry,
                                 &m_serverManager);
    // A Jellyfin or Emby address the manager raced or failed over to is
    // stored, so the next start and the edit screen try it first.
    m_serverManager.setJellyfinConnectionPersister(
            [this](JellyfinConnection connection) { return m_connectionRegistry.upsert(std::move(connection)); });
    // The manager re-optimises its servers when the network the offline mode
    // reads changes (the offline mode reports each change once).
    QObject::connect(&m_offlineMode, &OfflineModeProvider::connectivityChanged,
                     [this] { m_connectivityChanges.notify(m_offlineMode.connectivity()); });
}

// This body runs while the members still exist, which is the last moment when callbacks between
// them can be cut safely. Afterwards the members go in reverse order of declaration, so the
// services declared late, such as the download engine, are destroyed before the servers, the
// database and the preferences they refer to.
AppContext::~AppContext()
{
    // Whatever resumes while the services go (a reply their teardown ends)
    // finds the context gone.
    m_life.end();
    // The offline sync's waits end before the trackers and the servers it awaits go.
    m_offlineWatch.dispose();
    m_offlineWatchSync.dispose();
    m_offlineMode.dispose();
    // The connection's lambda has no receiver object that would end it, and it calls the server
    // manager. The manager is destroyed before the preferences, so a settings change in that gap
    // would otherwise reach a destroyed manager.
    QObject::disconnect(m_plexLanguageFollow);
    // The storage asks the engine no more once the engine goes (first of the members).
    m_downloadStorage.setFolderOccupancy({});
    // The mutations go before the provider that asks them.
    m_activeProfileProvider.setIdentityMutationState({}, {});
}

// The binder calls this with a profile, which the constructor's lambda drops: the answer depends
// on the settings and the profile provider alone.
QCoro::Task<bool> AppContext::shouldDeferInitialBind()
{
    // Waits for the settings to load instead of taking whatever is there, and the shared pointer
    // keeps them alive for the check that follows.
    const std::shared_ptr<SettingsService> settings = co_await m_preferences.settings();
    co_return m_activeProfileProvider.requiresSelectionOnOpen(*settings);
}

// Copies a finished snapshot into the hash that the aggregation service expects. The history is
// taken by reference and used across a suspension, so it must outlive the task; the member passed
// in is declared before the aggregation service and is destroyed after it. An empty history gives
// an empty hash.
QCoro::Task<QHash<QString, qint64>> AppContext::readLocalPlayHistory(LocalPlaybackHistory &history)
{
    const QMap<QString, qint64> stored = co_await history.snapshot();
    QHash<QString, qint64> byKey;
    // The map's keys are unique, so the final size is known: three stored entries become exactly
    // three hash entries, and none overwrites another.
    byKey.reserve(stored.size());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        byKey.insert(it.key(), it.value());
    co_return byKey;
}

// Called from the default initialisers of the two mapping stores, so it runs while the context is
// still being built. The HTTP registry, the paths and the preferences it reads must stay declared
// ahead of those stores.
RemoteStoreEnvironment AppContext::animeMappingEnvironment()
{
    return RemoteStoreEnvironment{.httpClients = m_httpClients.platformClients(),
                                  .supportDir = m_paths.supportDir(),
                                  .preferences = &m_preferences};
}

// Returns no language both while the settings are not loaded and while localised metadata is off,
// so callers cannot tell the two cases apart. It also has a side effect: the first call that finds
// the settings loaded subscribes to the option.
std::optional<QString> AppContext::plexLanguage()
{
    const std::shared_ptr<SettingsService> settings = m_preferences.settingsOrNull();
    if (!settings)
        return std::nullopt;
    // The stored connection doubles as a "already following" flag, so repeated calls do not add
    // further subscriptions. This step comes before the option is tested, because a user who
    // starts with the option off must still cause a refresh on turning it on.
    if (!m_plexLanguageFollow)
        m_plexLanguageFollow =
                QObject::connect(&settings->listenableOf(SettingsCatalogue::plexLocalizedMetadata),
                                 &ObservableValueBase::changed, [this] { m_serverManager.refreshPlexLanguage(); });
    if (!settings->read(SettingsCatalogue::plexLocalizedMetadata))
        return std::nullopt;
    const i18n::AppLocale locale = settings->read(SettingsCatalogue::appLocale);
    // Traditional Chinese is given as the regional code "zh-TW", while the other locales use the
    // result of languageCode unchanged.
    return locale == i18n::AppLocale::zhHant ? QStringLiteral("zh-TW") : i18n::languageCode(locale);
}

// A failed opening leaves the handle unset and the caches uninitialised, since the exception
// leaves the coroutine before either is touched; database() then keeps throwing.
QCoro::Task<AppDatabaseBootstrap> AppContext::openDatabase(bool isAppleTV, AppDatabase::LegacyDatabase legacy)
{
    // The token is a local of the coroutine, so it can still be asked after the context itself has
    // gone. It has to be taken before the await, while the context certainly exists.
    const LifeGuard::Token life = m_life.token();
    auto opening = AppDatabase::open(AppDatabaseLocation::of(m_paths), isAppleTV, legacy);
    AppDatabaseBootstrap opened = co_await std::move(opening);
    // An open that ends after the context went (the program quit meanwhile)
    // fails the start-up instead of storing into the context.
    if (!life.alive())
        throw StateError(QStringLiteral("The program ended while its database opened"));
    // The handle is copied, so the context and the returned bootstrap share ownership of the
    // database. It must be set before the two cache initialisations below, which receive it as an
    // argument.
    m_database = opened.database;
    // Plex, Jellyfin and Emby clients read and write their responses through it from the start.
    PlexApiCache::initialize(m_apiCaches, m_database);
    JellyfinApiCache::initialize(m_apiCaches, m_database, m_credentialVault);
    co_return opened;
}

// The registries and several services reach the database through this call each time they need it,
// so an early use shows up as a StateError instead of a null dereference.
AppDatabase &AppContext::database() const
{
    if (!m_database)
        throw StateError(QStringLiteral("The database is not open yet"));
    return *m_database;
}

// Static, so the path can be worked out without a context. With a data root of "/data/app" the
// result is "/data/app/transfer_tasks.db".
QString AppContext::transferTaskDatabaseFile(const AppPaths &paths)
{
    return paths.dataRoot() + QStringLiteral("/transfer_tasks.db");
}

// Creation is lazy and may be repeated after a failure: if the manager's constructor throws, its
// pointer stays null and the next call tries again, reusing the connectivity object already made.
TransferManager &AppContext::transferManager()
{
    if (!m_transfers) {
        if (!m_transferConnectivity)
            m_transferConnectivity = std::make_unique<OfflineModeTransferConnectivity>(m_offlineMode);
        TransferManagerOptions options;
        options.databasePath = transferTaskDatabaseFile(m_paths);
        options.applicationSupportPath = m_downloadStorage.baseAppDirectoryPath();
        // The manager gets a plain pointer while the context keeps ownership. The connectivity
        // member is declared before the manager, so it is destroyed after it.
        options.connectivity = m_transferConnectivity.get();
        m_transfers = std::make_unique<TransferManager>(std::move(options), m_credentialVault);
    }
    return *m_transfers;
}

// The engine pointer is assigned once everything it needs has been made. If an earlier step
// throws, a later call can start again, and the transfer manager or document-tree service made so
// far is reused. The steps after the assignment run once, because the next call returns at the
// first test.
DownloadManagerService &AppContext::startDownloadEngine()
{
    if (m_downloadEngine)
        return *m_downloadEngine;
    if (!m_database)
        throw StateError(QStringLiteral("The download engine needs the opened database"));
    // Obtained before the service bundle is filled, so a failure to open the task records leaves
    // no engine behind.
    TransferManager &transfers = transferManager();
    if (!m_saf)
        m_saf = std::make_unique<SafStorageService>();
    // The bundle mixes shared ownership of the database with references to the context's members,
    // and the lambdas look up the settings, texts and server clients afresh on each call.
    // Connectivity here is asked of the network feed directly, whereas the transfer manager reads
    // it through the offline mode.
    DownloadEngineServices services{
            .database = m_database,
            .caches = m_apiCaches,
            .storage = m_downloadStorage,
            .transfers = transfers,
            .saf = *m_saf,
            .clientResolver =
                    [this](const QString &serverId, const std::optional<QString> &scope) {
                        return m_serverManager.resolveDownloadClient(serverId, scope);
                    },
            .settings = [this] { return m_preferences.settingsOrNull().get(); },
            .texts = [this]() -> const i18n::Translations & { return m_localeSettings.currentTranslations(); },
            .connectivity = []() -> QCoro::Task<QStringList> { co_return NetworkConnectivityFeed::current(); },
            .clock = appClock()};
    m_downloadEngine = std::make_unique<DownloadManagerService>(std::move(services));
    // A title's folder is taken when it holds another download's video.
    m_downloadStorage.setFolderOccupancy(
            [engine = m_downloadEngine.get()](QString folder) { return engine->downloadsInFolder(std::move(folder)); });
    // The recovery runs on without being awaited, so this method returns while it may still be in
    // progress. A failure in it does not reach the caller as an exception.
    runDetached(m_downloadEngine->recoverInterruptedDownloads(), QStringLiteral("Download recovery failed"));
    // The downloads state loads once the recovery is through; it reads the
    // offline flag from the offline mode and passes it on to the engine.
    m_downloadProvider.setOfflineSource(&m_offlineMode);
    m_downloadProvider.attachEngine(*m_downloadEngine);
    return *m_downloadEngine;
}

QCoro::Task<std::shared_ptr<KeyboardShortcutsService>> AppContext::keyboardShortcuts()
{
    // Construction is split from initialisation because the latter is asynchronous: this lambda
    // yields the object at once, and the next one returns the task that must finish before callers
    // can use it.
    auto create = [this] { return std::make_shared<KeyboardShortcutsService>(m_preferences); };
    auto initialize = [](KeyboardShortcutsService &service) { return service.initialize(); };
    return m_keyboardShortcuts.getInstance(create, initialize);
}

std::unique_ptr<PlayerNative> AppContext::createVideoPlayer(engine::BinaryMessenger appEnd, PlayerUriPolicy uriPolicy)
{
    // The namespace has to be written out, since the plain name would find this member function
    // instead of the free one. The owners and fonts are passed as pointers to members, while the
    // messenger and the policy are handed over.
    return zorvan::createVideoPlayer({.messenger = std::move(appEnd),
                                      .owners = &m_playerChannelOwners,
                                      .uriPolicy = std::move(uriPolicy),
                                      .subtitleFonts = &m_subtitleFonts});
}

std::unique_ptr<PlayerNative> AppContext::createAudioPlayer(engine::BinaryMessenger appEnd, PlayerUriPolicy uriPolicy)
{
    return zorvan::createAudioPlayer({.messenger = std::move(appEnd),
                                      .owners = &m_playerChannelOwners,
                                      .uriPolicy = std::move(uriPolicy),
                                      .subtitleFonts = &m_subtitleFonts});
}

// The texts and the artwork images remain the context's property, whereas the palette service is
// made for this engine with the engine as its parent, so it is deleted along with it. The artwork
// provider is added just when the engine has none under that id, which keeps a repeated call from
// replacing one that is in use.
void AppContext::provideQmlSingletons(QQmlEngine &engine)
{
    QmlSingletons::provide(engine, m_texts);
    QmlSingletons::provide(engine, m_artworkImages);
    // The ambient colours of the detail pages' artwork, kept for the engine's life.
    QmlSingletons::provide(engine, *new ArtworkPaletteService(&engine));
    // "image://artwork/<url>": artwork through the context's image cache.
    if (!engine.imageProvider(QLatin1String(ArtworkImageProvider::providerId)))
        engine.addImageProvider(QLatin1String(ArtworkImageProvider::providerId),
                                new ArtworkImageProvider(m_imageCache, &engine));
}

} // namespace zorvan
