#pragma once

#include "app/catalog/services/library_watchlist_candidates.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/database/app_database.h"
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/offline_watch_provider.h"
#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/downloads/services/saf_storage_service.h"
#include "app/downloads/services/transfer/transfer_manager.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/library_refresh_notifier.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/loading/library_query.h"
#include "app/models/external_player.h"
#include "app/mpv/player_native.h"
#include "app/mpv/subtitle_font_loader.h"
#include "app/profiles/profile_registry.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/services/home/tmdb_logo_service.h"
#include "app/services/input/apple_tv_remote_touch_service.h"
#include "app/services/input/gamepad_service.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/platform/file_picker_service.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/platform/pip_service.h"
#include "app/services/platform/system_shelf_service.h"
#include "app/services/playback/playback_coordinator.h"
#include "app/services/playback/shader_asset_loader.h"
#include "app/services/playback/shader_service.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/profiles/active_profile_binder.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/profiles/data_protection.h"
#include "app/services/profiles/profile_activation.h"
#include "app/services/profiles/user_profile_provider.h"
#include "app/services/servers/api_cache.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/servers/server_registry.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_export_service.h"
#include "app/services/startup/app_exit_service.h"
#include "app/services/startup/startup_diagnostics.h"
#include "app/services/watch/local_playback_history.h"
#include "app/trackers/services/app_trackers.h"
#include "app/trackers/services/mapping/anime_lists_mapping_store.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/trackers/services/tracker_id_resolver.h"
#include "app/trackers/services/tracker_write_queue.h"
#include "app/utils/app_paths.h"
#include "app/utils/async/async_singleton.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/device_identity.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/platform/platform_probe.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <set>
#include <utility>

class QQmlEngine;
class QQuickItem;

namespace zorvan {

// What a context is built with besides its folders; every member has the
// platform's default.
struct AppContextOptions
{
    // Wraps the credential vault key and Live TV's secrets; the keyring's
    // machine key (or the key file) when null.
    std::unique_ptr<DataProtection> dataProtection;
    // Reads the computer name for the device identity.
    std::function<QString()> computerNameReader;
    // Loads a locale's text table.
    i18n::TableUnits::Fetch textFetch;
    // Where gamepad input comes from; SDL's game controllers when null.
    std::unique_ptr<GamepadSource> gamepadSource;
    // Where the Plex account API is and whom its clients trust.
    PlexAccountClientOptions plexAccount;
    // How the exit road ends the process.
    AppExitOptions exit;
    // Where TMDB is and its key; the build's own when unset.
    std::optional<TmdbConfig> tmdb;
};

// The composition root: the one owner of the services of a running
// application. appMain builds one over the platform's folders; tests build as
// many as they like, each over its own folders, and they share nothing. The
// services are members in the order they depend on each other, so they are
// built in that order and torn down in reverse. Code receives what it needs
// through its constructor; only the logger and the clock are process-wide.
// Building a context opens no file: each service opens what it keeps on first
// use. UI thread only.
class AppContext
{
public:
    explicit AppContext(AppPaths paths, AppContextOptions options = {});
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    const AppPaths &paths() const { return m_paths; }
    // The HTTP clients the services make, drained together at exit.
    HttpClientRegistry &httpClients() { return m_httpClients; }
    // Ended from the moment the context starts to go: a coroutine that uses
    // the context across its awaits (the start-up's identity bootstrap) keeps
    // a token and looks at it after each await before it touches the context.
    const LifeGuard &life() const { return m_life; }
    DevicePerformance &devicePerformance() { return m_devicePerformance; }
    PreferenceServices &preferences() { return m_preferences; }
    DataProtection &dataProtection() { return *m_dataProtection; }
    // The same protection, for the IPTV engine, whose thread may end after the context.
    std::shared_ptr<DataProtection> sharedDataProtection() { return m_dataProtection; }
    CredentialVault &credentialVault() { return m_credentialVault; }
    DeviceIdentityService &deviceIdentity() { return m_deviceIdentity; }
    StartupDiagnosticsStore &startupDiagnostics() { return m_startupDiagnostics; }

    // The start-up opening of the database (the gate "database"); the context
    // keeps what it opened.
    QCoro::Task<AppDatabaseBootstrap>
    openDatabase(bool isAppleTV, AppDatabase::LegacyDatabase legacy = AppDatabase::LegacyDatabase::moveIntoPlace);
    // The opened database; throws StateError before openDatabase succeeded.
    AppDatabase &database() const;
    const std::shared_ptr<AppDatabase> &databaseOrNull() const { return m_database; }
    // The identity tables' registries; usable once the database is open.
    ConnectionRegistry &connectionRegistry() { return m_connectionRegistry; }
    ProfileRegistry &profileRegistry() { return m_profileRegistry; }
    ProfileConnectionRegistry &profileConnectionRegistry() { return m_profileConnectionRegistry; }
    ApiCacheRegistry &apiCaches() { return m_apiCaches; }

    // The server access layer: the backends register their client makers in
    // serverClientFactories(); until one does, connecting its servers fails.
    ServerClientFactories &serverClientFactories() { return m_serverClientFactories; }
    MultiServerManager &serverManager() { return m_serverManager; }
    DataAggregationService &dataAggregation() { return m_dataAggregation; }
    MultiServerProvider &serverProvider() { return m_serverProvider; }

    // Who is using the application: the profiles, the active one and the
    // binding settle; the binder that turns it into server clients (started
    // by the start-up bootstrap); the active server user's playback settings.
    ActiveProfileProvider &activeProfileProvider() { return m_activeProfileProvider; }
    ActiveProfileBinder &activeProfileBinder() { return m_activeProfileBinder; }
    UserProfileProvider &userProfileProvider() { return m_userProfileProvider; }

    i18n::LocaleSettings &localeSettings() { return m_localeSettings; }
    // The texts screens read (the QML singleton `Texts`).
    i18n::TranslationProvider &texts() { return m_texts; }
    // Makes the Plex account clients (sign-in, servers, Home users, the switch to a Home user).
    PlexAccountClients &plexAccountClients() { return m_plexAccountClients; }
    // The Plex Home users of every Plex account; the application shell starts it.
    PlexHomeService &plexHomeService() { return m_plexHomeService; }
    PlexImageCacheManager &imageCache() { return m_imageCache; }
    ArtworkImages &artworkImages() { return m_artworkImages; }
    // The clients of the connected servers by server id.
    const ServerClientLookup &serverLookup() const { return *m_artworkServers; }
    // Clear logos from TMDB for the hero areas and detail pages.
    TmdbLogoService &tmdbLogos() { return m_tmdbLogos; }
    const TmdbConfig &tmdbConfig() const { return m_tmdbConfig; }

    WatchStateNotifier &watchStateNotifier() { return m_watchStateNotifier; }
    WatchPatchPromotionNotifier &watchPatchPromotionNotifier() { return m_watchPatchPromotionNotifier; }
    DeletionNotifier &deletionNotifier() { return m_deletionNotifier; }
    LibraryRefreshNotifier &libraryRefreshNotifier() { return m_libraryRefreshNotifier; }

    FilePickerService &filePicker() { return m_filePicker; }
    SettingsExportService &settingsExport() { return m_settingsExport; }
    // The player's keyboard shortcuts, bound to the settings once for every
    // caller; a failed binding is forgotten and the next call tries again.
    QCoro::Task<std::shared_ptr<KeyboardShortcutsService>> keyboardShortcuts();
    // Gamepads as key events on the window the entry attaches; nothing is
    // opened before its start.
    GamepadService &gamepad() { return m_gamepad; }
    // The key simulator of the remotes (directional pad); attached with the window.
    KeyEventSimulatorController &keySimulator() { return m_keySimulator; }
    // Apple TV's touch remote: never started on this platform.
    AppleTvRemoteTouchService &appleTvRemote() { return m_appleTvRemote; }
    // The profile session of the system shelf, the downloads as the identity
    // layer's teardown sees them, and the exit request of screens that
    // cannot be left otherwise.
    SystemShelfService &systemShelf() { return m_systemShelf; }
    DownloadProvider &downloadProvider() { return m_downloadProvider; }
    // Where downloaded files live (set up by the start-up's download storage phase).
    DownloadStorageService &downloadStorage() { return m_downloadStorage; }
    // The background download manager: made on first use, when it opens its
    // task records (transferTaskDatabaseFile; db::SqlError when they cannot
    // be opened). The database gate may reach it before the engine exists.
    TransferManager &transferManager();
    static QString transferTaskDatabaseFile(const AppPaths &paths);
    // Makes the download engine over the opened database, the download
    // storage, the transfer manager and the document-tree service, and starts
    // its recovery of interrupted downloads; the root state calls it once the
    // start-up gates have passed. A second call returns the same engine;
    // StateError before the database is open.
    DownloadManagerService &startDownloadEngine();
    // Null until startDownloadEngine.
    DownloadManagerService *downloadEngine() const { return m_downloadEngine.get(); }
    // Whether the application is offline (the network the shell's feed
    // reports, the servers' status; the server manager follows its network
    // changes), the sync of offline watch states, the screens' offline watch
    // marks and the trackers' coordinator.
    OfflineModeProvider &offlineMode() { return m_offlineMode; }
    OfflineWatchSyncService &offlineWatchSync() { return m_offlineWatchSync; }
    OfflineWatchProvider &offlineWatch() { return m_offlineWatch; }
    // Lets one of video, music and live TV play at a time.
    PlaybackCoordinator &playbackCoordinator() { return m_playbackCoordinator; }
    // The shipped shader files copied into the cache folder and the user's
    // own; the shader preset the video player applies (initialised at start-up).
    ShaderAssetLoader &shaderAssets() { return m_shaderAssets; }
    SettingsShaderProvider &shaderProvider() { return m_shaderProvider; }
    // The external players of this platform, detected once per run.
    KnownPlayers &knownPlayers() { return m_knownPlayers; }
    // When items were last played on this device; continue watching
    // prefers the copy played here.
    LocalPlaybackHistory &localPlaybackHistory() { return m_localPlaybackHistory; }
    // The titles of the library filter values picked so far, for later sheets.
    FilterValueTitles &filterValueTitles() { return m_filterValueTitles; }
    // The tracker core: the coordinator of playback reports and watched
    // marks, the five trackers it works over, and the two anime id mappings
    // the id resolvers read.
    TrackerCoordinator &trackers() { return m_trackers; }
    AppTrackers &appTrackers() { return m_appTrackers; }
    PallixMappingStore &pallixMappings() { return m_pallixMappings; }
    AnimeListsMappingStore &animeListsMappings() { return m_animeListsMappings; }
    // The watchlist changes running now, one per entry across every menu.
    WatchlistMutationGuard &watchlistMutations() { return m_watchlistMutations; }
    // Discord presence of what plays; connects only once initialised with
    // the setting on.
    DiscordRPCService &discordRpc() { return m_discordRpc; }
    // The one exit road; the root state gives it its teardown, and it closes
    // the opened database when that teardown does not finish in time.
    AppExitService &appExit() { return m_appExit; }
    // The window's full-screen state, which the runner's window reports feed;
    // the sleep timer of what plays; picture-in-picture (never active here).
    FullscreenStateManager &fullscreen() { return m_fullscreen; }
    SleepTimerService &sleepTimer() { return m_sleepTimer; }
    PipService &pip() { return m_pip; }
    // Every change of the active profile, and what a switch from the
    // interface binds, checks and looks up.
    IdentityMutations &identityMutations() { return m_identityMutations; }
    ActiveIdentityState &identityState() { return m_identityState; }
    ProfileBindingControl &bindingControl() { return m_bindingControl; }
    DownloadOwnership &downloadOwnership() { return m_downloadOwnership; }
    PlexHomePinVerifier &plexHomePinVerifier() { return m_plexHomePinVerifier; }

    // Players over `appEnd` (the application end of the runner's messenger)
    // share the context's record of channel owners, so a new player waits
    // for the one it replaces, and the context's subtitle fonts. They must
    // be destroyed before the context.
    std::unique_ptr<PlayerNative> createVideoPlayer(engine::BinaryMessenger appEnd, PlayerUriPolicy uriPolicy = {});
    std::unique_ptr<PlayerNative> createAudioPlayer(engine::BinaryMessenger appEnd, PlayerUriPolicy uriPolicy = {});
    PlayerChannelOwners &playerChannelOwners() { return m_playerChannelOwners; }
    SubtitleFontLoader &subtitleFonts() { return m_subtitleFonts; }

    // Hands the context's QML singletons to `engine` (see QmlSingletons); the
    // context must outlive the engine's use of them.
    void provideQmlSingletons(QQmlEngine &engine);

    // The items whose context menu is open, per element that opened it.
    std::set<std::pair<const QQuickItem *, QString>> &openContextMenus() { return m_openContextMenus; }

private:
    // The binder's start-up check: the user is to pick a profile first.
    QCoro::Task<bool> shouldDeferInitialBind();
    // The Plex metadata language the server manager gives its Plex clients
    // (none while the settings are not loaded or "plex_localized_metadata"
    // is off). The first read with the settings loaded starts following the
    // setting: no Plex client exists before one has read the language.
    std::optional<QString> plexLanguage();
    // The local playback history as continue watching reads it.
    static QCoro::Task<QHash<QString, qint64>> readLocalPlayHistory(LocalPlaybackHistory &history);
    // Where the anime id mappings are fetched from and kept.
    RemoteStoreEnvironment animeMappingEnvironment();

    LifeGuard m_life;
    AppPaths m_paths;
    // Before every service that makes clients, so it is there for their whole life.
    HttpClientRegistry m_httpClients;
    DevicePerformance m_devicePerformance;
    PreferenceServices m_preferences;
    std::shared_ptr<DataProtection> m_dataProtection;
    CredentialVault m_credentialVault;
    DeviceIdentityService m_deviceIdentity;
    StartupDiagnosticsStore m_startupDiagnostics;
    LocalPlaybackHistory m_localPlaybackHistory{m_preferences};
    FilterValueTitles m_filterValueTitles;
    std::shared_ptr<AppDatabase> m_database;
    ConnectionRegistry m_connectionRegistry;
    ProfileRegistry m_profileRegistry;
    ProfileConnectionRegistry m_profileConnectionRegistry;
    ApiCacheRegistry m_apiCaches;
    ServerClientFactories m_serverClientFactories;
    StoredServerEndpoints m_serverEndpoints;
    // The offline mode's connectivity readings, once per change, for the
    // server manager's network monitoring.
    BaseNotifier<QStringList> m_connectivityChanges;
    QMetaObject::Connection m_plexLanguageFollow;
    MultiServerManager m_serverManager;
    DataAggregationService m_dataAggregation;
    MultiServerProvider m_serverProvider;
    i18n::LocaleSettings m_localeSettings;
    i18n::TranslationProvider m_texts;
    PlexAccountClients m_plexAccountClients;
    PlexHomeService m_plexHomeService;
    PlexImageCacheManager m_imageCache;
    std::unique_ptr<ServerClientLookup> m_artworkServers;
    ArtworkImages m_artworkImages;
    TmdbConfig m_tmdbConfig;
    TmdbLogoService m_tmdbLogos;
    WatchStateNotifier m_watchStateNotifier;
    WatchPatchPromotionNotifier m_watchPatchPromotionNotifier;
    DeletionNotifier m_deletionNotifier;
    LibraryRefreshNotifier m_libraryRefreshNotifier;
    FilePickerService m_filePicker;
    SettingsExportService m_settingsExport;
    ActiveProfileProvider m_activeProfileProvider;
    ActiveProfileBinder m_activeProfileBinder;
    UserProfileProvider m_userProfileProvider;
    SubtitleFontLoader m_subtitleFonts;
    PlayerChannelOwners m_playerChannelOwners;
    AsyncSingleton<KeyboardShortcutsService> m_keyboardShortcuts;
    GamepadService m_gamepad;
    KeyEventSimulatorController m_keySimulator{KeyDevice::dpad};
    AppleTvRemoteTouchService m_appleTvRemote{m_keySimulator};
    SystemShelfService m_systemShelf;
    DownloadStorageService m_downloadStorage{m_paths};
    DownloadProvider m_downloadProvider{DownloadProviderServices{
            .database = [this]() -> AppDatabase & { return database(); },
            .caches = &m_apiCaches,
            .storage = &m_downloadStorage,
            .watchEvents = &m_watchStateNotifier,
            .watchPromotions = &m_watchPatchPromotionNotifier,
            .deletions = &m_deletionNotifier,
            .texts = [this]() -> const i18n::Translations & { return m_localeSettings.currentTranslations(); }}};
    OfflineModeProvider m_offlineMode{&m_serverManager, &m_serverProvider};
    // The trackers are reached only once the sync runs, after the context is built.
    OfflineWatchSyncService m_offlineWatchSync{
            OfflineWatchSyncServices{.database = [this]() -> AppDatabase & { return database(); },
                                     .servers = &m_serverManager,
                                     .watchStates = &m_watchStateNotifier,
                                     .promotions = &m_watchPatchPromotionNotifier,
                                     .trackers = &m_trackers,
                                     .settings = [this] { return m_preferences.settingsOrNull(); }}};
    OfflineWatchProvider m_offlineWatch{
            m_offlineWatchSync, m_downloadProvider, m_watchStateNotifier,
            OfflineWatchProviderHooks{
                    .downloadedMetadata = [this](const QString &globalKey) -> std::optional<MediaItem> {
                        return m_downloadProvider.metadataStore().resolved(globalKey);
                    },
                    .deleteWatchedDownload =
                            [this](QString globalKey, QString reason) {
                                return m_downloadProvider.deleteWatchedDownloadCandidate(std::move(globalKey),
                                                                                         std::move(reason));
                            },
                    .settings = [this] { return m_preferences.settingsOrNull(); },
                    .texts = [this]() -> const i18n::Translations * {
                        return &m_localeSettings.currentTranslations();
                    }}};
    PlaybackCoordinator m_playbackCoordinator;
    ShaderAssetLoader m_shaderAssets{m_paths};
    SettingsShaderProvider m_shaderProvider{m_preferences, m_shaderAssets};
    KnownPlayers m_knownPlayers{std::make_shared<SystemPlatformProbe>()};
    PallixMappingStore m_pallixMappings{animeMappingEnvironment()};
    AnimeListsMappingStore m_animeListsMappings{animeMappingEnvironment()};
    WatchlistMutationGuard m_watchlistMutations;
    AppTrackers m_appTrackers{m_preferences};
    TrackerWriteQueue m_trackerWriteQueue{m_preferences};
    TrackerCoordinator m_trackers{TrackerCoordinatorServices{
            .trackers = m_appTrackers.all(),
            .writeQueue = &m_trackerWriteQueue,
            .newResolver = [this](std::shared_ptr<MediaServerClient> client, std::function<bool()> mappingEnabled) {
                return std::make_shared<TrackerIdResolver>(std::move(client), m_pallixMappings, m_animeListsMappings,
                                                           std::move(mappingEnabled));
            }}};
    DiscordRPCService m_discordRpc{m_preferences, DiscordRpcOptions{.httpClients = &m_httpClients}};
    AppExitService m_appExit;
    FullscreenStateManager m_fullscreen;
    SleepTimerService m_sleepTimer;
    PipService m_pip;
    ProviderIdentityState m_identityState{m_activeProfileProvider};
    IdentityMutations m_identityMutations;
    BinderBindingControl m_bindingControl{m_activeProfileBinder, m_activeProfileProvider};
    DownloadDatabaseOperations m_downloadOwnership;
    PlexHomePinPreVerifier m_plexHomePinVerifier{m_connectionRegistry, m_profileConnectionRegistry,
                                                 m_plexAccountClients, m_localeSettings};
    std::set<std::pair<const QQuickItem *, QString>> m_openContextMenus;
    // The download engine and what it alone uses, made in this order (and so
    // gone in the reverse order, before the database and the storage).
    std::unique_ptr<TransferConnectivity> m_transferConnectivity;
    std::unique_ptr<TransferManager> m_transfers;
    std::unique_ptr<SafStorageService> m_saf;
    std::unique_ptr<DownloadManagerService> m_downloadEngine;
};

} // namespace zorvan
