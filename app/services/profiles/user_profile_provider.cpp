/*
 * Keeps one set of playback settings in step with the active profile and its connection links.
 * attach() wires in the sources, initialize() loads the storage and makes the first fetch, and
 * from then on a profile switch or a link change starts another. A fetch resolves which connection
 * supplies the settings, asks either the Jellyfin client or the Plex account service, and ends in
 * setSettings(), which notifies the listeners. The coroutines take a life token before they first
 * suspend, because the provider may be destroyed while they wait.
 */
#include "app/services/profiles/user_profile_provider.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/plex/active_plex_token.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger userProfileProviderLog()
{
    return appLogger(lcProfiles());
}

} // namespace

// Reduces a link list to one string, so that onLinks() can tell a real change from a repeated
// report. Two links, a default c1 without a token and a second c2 with token t, give
// "c1||true;c2|t|false". Order counts: the same links listed the other way round give a different
// signature.
QString linkSignature(const std::vector<ProfileConnection> &links)
{
    QStringList parts;
    parts.reserve(links.size());
    for (const ProfileConnection &link : links) {
        // The three-argument arg() fills the places in one pass, so a "%" sequence inside an id or
        // a token is not expanded again.
        parts << QStringLiteral("%1|%2|%3")
                         .arg(link.connectionId, link.userToken.value_or(QString()),
                              link.isDefault ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return parts.join(QLatin1Char(';'));
}

UserProfileProvider::UserProfileProvider(PreferenceServices &preferences, PlexAuthServiceFactory makePlexAuth,
                                         QObject *parent)
    : DisposableChangeNotifier(parent), m_preferences(preferences), m_makePlexAuth(std::move(makePlexAuth))
{}

UserProfileProvider::~UserProfileProvider()
{
    // Ended first, so that a coroutine still waiting finds its token dead before the members go
    // away.
    m_life.end();
    QObject::disconnect(m_activeConnection);
    if (m_plexAuth)
        m_plexAuth->dispose();
}

// May be called again with the same or other objects. Only a different active-profile provider is
// reconnected, and only a different link registry drops the running watch; the remaining pointers
// are simply replaced. No fetch is started from here.
void UserProfileProvider::attach(ActiveProfileProvider *activeProfile, ConnectionRegistry *connections,
                                 ProfileConnectionRegistry *profileConnections, MultiServerManager *manager)
{
    m_connections = connections;
    m_profileConnections = profileConnections;
    m_manager = manager;
    if (activeProfile != m_activeProfile.data()) {
        QObject::disconnect(m_activeConnection);
        m_activeProfile = activeProfile;
        // Seeded with the current id, so that a later change signal that leaves the active profile
        // the same is not taken for a switch.
        m_lastSeenActiveId = activeProfile ? activeProfile->activeId() : std::nullopt;
        if (activeProfile) {
            m_activeConnection = QObject::connect(activeProfile, &ActiveProfileProvider::changed, this,
                                                  [this] { onActiveProfileChanged(); });
        }
    }
    // The old subscription belongs to the previous registry, so it goes before a watch on the new
    // one is set up.
    if (profileConnections != m_watchedRegistry) {
        m_linkSubscription.reset();
        m_watchedProfileId.reset();
        m_watchedRegistry = nullptr;
    }
    watchActiveProfileConnections(m_activeProfile ? m_activeProfile->activeProfile() : std::nullopt);
}

// Moves the link watch to the given profile, or ends it when there is no profile or no registry.
// At most one subscription exists at a time.
void UserProfileProvider::watchActiveProfileConnections(const std::optional<Profile> &profile)
{
    const std::optional<QString> profileId = profile ? std::optional(profile->id()) : std::nullopt;
    // An unchanged registry and profile keep their subscription and signature; starting over would
    // make the next link change look like a first report and lose its refresh.
    if (m_watchedRegistry && m_watchedRegistry == m_profileConnections && m_watchedProfileId == profileId)
        return;
    m_linkSubscription.reset();
    m_watchedRegistry = m_profileConnections;
    m_watchedProfileId = profileId;
    // Without a signature, the new profile's first link list counts as the starting point and not
    // as a change.
    m_lastLinkSignature.reset();
    if (!m_profileConnections || !profileId)
        return;
    m_linkSubscription.emplace(m_profileConnections->watchForProfile(
            *profileId, [this](const std::vector<ProfileConnection> &links) { onLinks(links); }));
}

// Refetches when the links differ from the last report. The first report after a new watch is only
// remembered, since initialize() and onActiveProfileChanged() start their own fetch for that
// profile.
void UserProfileProvider::onLinks(const std::vector<ProfileConnection> &links)
{
    const QString signature = linkSignature(links);
    if (m_lastLinkSignature == signature)
        return;
    const bool first = !m_lastLinkSignature.has_value();
    m_lastLinkSignature = signature;
    // Links of the same profile changed, for example a new user token, so the fetch asks for a
    // fresh answer.
    if (!first && m_initialized)
        runDetached(refreshProfileSettings(true),
                    QStringLiteral("UserProfileProvider: failed to fetch profile settings"));
}

void UserProfileProvider::onActiveProfileChanged()
{
    if (!m_activeProfile)
        return;
    // The signal also arrives for changes that keep the same profile active; those must not clear
    // the settings.
    const std::optional<QString> active = m_activeProfile->activeId();
    if (active == m_lastSeenActiveId)
        return;
    m_lastSeenActiveId = active;
    // Cleared and announced before the new fetch starts, so that listeners do not go on applying
    // the previous profile's languages while the answer is on its way.
    m_profileSettings.reset();
    safeNotifyListeners();
    watchActiveProfileConnections(m_activeProfile->activeProfile());
    // Before initialisation a switch only clears the settings and moves the watch; fetching is
    // left to initialize().
    if (m_initialized)
        runDetached(refreshProfileSettings(), QStringLiteral("UserProfileProvider: failed to fetch profile settings"));
}

// Returns early only when settings are present, so calling it again after a failed or empty fetch
// tries once more.
QCoro::Task<void> UserProfileProvider::initialize()
{
    if (m_initialized && m_profileSettings)
        co_return;
    const LifeGuard::Token life = m_life.token();
    userProfileProviderLog().debug(QStringLiteral("UserProfileProvider: initializing"));
    try {
        m_storage = co_await life.guard(m_preferences.storage());
        // A failed fetch is caught here on its own: the provider still counts as initialised, and
        // later profile or link changes can fetch again. Only a failure outside this block, such
        // as storage that cannot be opened, reaches the outer handler.
        try {
            co_await life.guard(refreshProfileSettings());
        } catch (...) {
            userProfileProviderLog().warning(
                    QStringLiteral("UserProfileProvider: failed to fetch profile settings during initialization"),
                    errorText(std::current_exception()));
        }
        if (!life.alive())
            co_return;
        m_initialized = true;
    } catch (...) {
        userProfileProviderLog().error(QStringLiteral("UserProfileProvider: critical initialization failure"),
                                       errorText(std::current_exception()));
        // The members may be gone by now, so the token is checked before the clean-up below
        // touches them.
        if (!life.alive())
            co_return;
        if (m_plexAuth)
            m_plexAuth->dispose();
        m_plexAuth.reset();
        m_storage.reset();
        m_initialized = false;
    }
}

// Tells whether a result fetched for profileId has come too late. With A fetched and B now active
// it is stale; no id then and no id now counts as a match. Without an active-profile provider
// everything is stale.
bool UserProfileProvider::isStale(const std::optional<QString> &profileId) const
{
    return !m_activeProfile || m_activeProfile->activeId() != profileId;
}

void UserProfileProvider::setSettings(MediaServerUserProfile settings)
{
    m_profileSettings = std::move(settings);
    safeNotifyListeners();
}

QCoro::Task<void> UserProfileProvider::refreshProfileSettings(bool fresh)
{
    const LifeGuard::Token life = m_life.token();
    // A refresh can run before initialize() or after logout(), when no storage is held.
    if (!m_storage) {
        std::shared_ptr<StorageService> storage = co_await life.guard(m_preferences.storage());
        m_storage = std::move(storage);
    }
    if (m_activeProfile) {
        co_await life.guard(m_activeProfile->awaitBindingSettle());
    }
    // Read only after the binding has settled, and kept through the awaits below as the id that
    // isStale() compares with.
    const std::optional<QString> profileId = m_activeProfile ? m_activeProfile->activeId() : std::nullopt;
    std::optional<SettingsConnection> settings = co_await life.guard(resolveActiveSettingsConnection());
    if (settings) {
        if (const JellyfinConnection *jellyfin = settings->connection.jellyfin()) {
            const auto client = std::dynamic_pointer_cast<JellyfinClient>(
                    m_manager ? m_manager->getClient(jellyfin->serverMachineId) : nullptr);
            // A Jellyfin connection without a usable client ends the refresh here. It does not
            // fall through to Plex, and the settings already held stay as they are.
            if (!client) {
                userProfileProviderLog().debug(QStringLiteral(
                        "UserProfileProvider: default MediaBrowser client unavailable, skipping settings refresh"));
                co_return;
            }
            std::optional<MediaServerUserProfile> fetched = co_await life.guard(client->fetchUserProfile(fresh));
            // An empty answer also leaves the current settings in place.
            if (fetched && !isStale(profileId))
                setSettings(std::move(*fetched));
            co_return;
        }
    }
    // Reached with no settings connection at all or with one that is not Jellyfin; a Plex Home
    // profile takes this way too.
    co_await refreshFromPlex(std::move(settings), profileId);
}

// Looks up a token, creates the account service on first use and fetches the user profile.
// Failures inside the try block are logged and end here, while a failed token lookup passes on to
// the caller.
QCoro::Task<void> UserProfileProvider::refreshFromPlex(std::optional<SettingsConnection> settings,
                                                       std::optional<QString> profileId)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> token = co_await life.guard(resolveActivePlexUserToken(std::move(settings)));
    if (!token || token->isEmpty()) {
        userProfileProviderLog().debug(
                QStringLiteral("UserProfileProvider: no token for active profile, skipping settings refresh"));
        co_return;
    }
    try {
        if (!m_plexAuth) {
            if (!m_makePlexAuth)
                throw StateError(QStringLiteral("no Plex account service is available"));
            std::unique_ptr<PlexAuthService> made = co_await m_makePlexAuth();
            if (!life.alive()) {
                made->dispose();
                co_return;
            }
            // Two overlapping refreshes can both find no service and both create one. The first to
            // finish keeps its own; the later one disposes of the spare and uses the one already
            // stored.
            if (!m_plexAuth)
                m_plexAuth = std::move(made);
            else
                made->dispose();
        }
        const PlexUserProfile profile = co_await m_plexAuth->getUserProfile(*token);
        if (!life.alive() || isStale(profileId))
            co_return;
        setSettings(profile.toMediaServerUserProfile());
    } catch (...) {
        userProfileProviderLog().warning(QStringLiteral("UserProfileProvider: failed to fetch user profile settings"),
                                         errorText(std::current_exception()));
    }
}

// Finds the link that supplies a local profile's settings; other kinds of profile get none.
QCoro::Task<std::optional<SettingsConnection>> UserProfileProvider::resolveActiveSettingsConnection()
{
    if (!m_activeProfile || !m_connections || !m_profileConnections)
        co_return std::nullopt;
    const std::optional<Profile> profile = m_activeProfile->activeProfile();
    if (!profile || !profile->isLocal())
        co_return std::nullopt;
    const LifeGuard::Token life = m_life.token();
    const std::vector<ProfileConnection> links = co_await m_profileConnections->listForProfile(profile->id());
    // attach() may have replaced the registry with null during the wait, so the pointer is tested
    // again before use.
    if (!life.alive() || !m_connections)
        co_return std::nullopt;
    const std::vector<Connection> connections = co_await life.guard(m_connections->list());
    // The links form the outer loop, so their order decides, and a link whose connection no longer
    // exists is passed over. Links c9, c2 with connections c2, c5 give c2.
    for (const ProfileConnection &link : links) {
        for (const Connection &connection : connections) {
            if (connection.id() == link.connectionId)
                co_return SettingsConnection{connection, link};
        }
    }
    co_return std::nullopt;
}

// Chooses the token for the Plex account service. A Home profile gets its own token or none.
// Another profile gets its link's user token, then the linked account's token, then the first
// account's token when its settings connection is not a Plex account.
QCoro::Task<std::optional<QString>>
UserProfileProvider::resolveActivePlexUserToken(std::optional<SettingsConnection> settings)
{
    if (!m_connections || !m_activeProfile)
        co_return std::nullopt;
    const std::optional<Profile> profile = m_activeProfile->activeProfile();
    if (!profile)
        co_return std::nullopt;
    const LifeGuard::Token life = m_life.token();
    if (const PlexHomeProfile *home = profile->plexHome()) {
        // Without a parent account, a Home user id and the link registry, no token can be tied to
        // this user.
        if (home->parentConnectionId.isEmpty() || !home->plexHomeUserUuid || !m_profileConnections)
            co_return std::nullopt;
        const std::optional<PlexAccountConnection> account =
                co_await m_connections->getPlexAccount(home->parentConnectionId);
        // The account itself is not used further; it only has to exist for the Home user's token
        // to be looked up.
        if (!life.alive() || !account || !m_activeProfile || !m_connections || !m_profileConnections)
            co_return std::nullopt;
        // Only the Home user's own stored token, never the account owner's.
        const std::optional<ActivePlexToken> token = co_await life.guard(
                resolveActivePlexToken(*m_activeProfile, false, *m_connections, *m_profileConnections));
        co_return token ? std::optional(token->token) : std::nullopt;
    }
    const std::vector<PlexAccountConnection> accounts = co_await m_connections->listPlexAccounts();
    if (!life.alive() || accounts.empty())
        co_return std::nullopt;
    // The caller's result is reused, and the lookup is repeated only when it found nothing.
    if (!settings) {
        settings = co_await life.guard(resolveActiveSettingsConnection());
    }
    if (settings) {
        if (const PlexAccountConnection *account = settings->connection.plexAccount()) {
            if (settings->profileConnection.hasToken())
                co_return std::optional<QString>(settings->profileConnection.userToken);
            co_return QString(account->accountToken);
        }
    }
    co_return accounts.front().accountToken;
}

// Wipes the stored user data first and drops the state in memory only once that has worked. If
// wiping throws, the error is logged and the settings and the initialised flag stay. Listeners are
// notified in both cases.
QCoro::Task<void> UserProfileProvider::logout()
{
    const LifeGuard::Token life = m_life.token();
    try {
        // The local pointer keeps the storage alive during the wipe, even if m_storage is reset
        // meanwhile.
        std::shared_ptr<StorageService> storage = m_storage;
        if (!storage)
            storage = co_await m_preferences.storage();
        if (!life.alive())
            co_return;
        co_await life.guard(storage->clearUserData());
        m_profileSettings.reset();
        if (m_plexAuth)
            m_plexAuth->dispose();
        m_plexAuth.reset();
        m_storage.reset();
        m_initialized = false;
        userProfileProviderLog().info(QStringLiteral("UserProfileProvider: logged out"));
    } catch (...) {
        userProfileProviderLog().error(QStringLiteral("UserProfileProvider: logout error"),
                                       errorText(std::current_exception()));
    }
    if (life.alive())
        safeNotifyListeners();
}

void UserProfileProvider::dispose()
{
    // Both sources of updates are cut before the base class is disposed, so they start no further
    // fetch.
    QObject::disconnect(m_activeConnection);
    m_linkSubscription.reset();
    DisposableChangeNotifier::dispose();
}

} // namespace zorvan
