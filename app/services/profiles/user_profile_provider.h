#pragma once

#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/profiles/media_server_user_profile.h"
#include "app/profiles/profile.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class ActiveProfileProvider;
class ConnectionRegistry;
class MultiServerManager;
class PlexAuthService;
class PreferenceServices;
class ProfileConnectionRegistry;
class StorageService;

// A ready client of the Plex account services.
using PlexAuthServiceFactory = std::function<QCoro::Task<std::unique_ptr<PlexAuthService>>()>;

// The link and connection whose server user gives a local profile its settings.
struct SettingsConnection
{
    Connection connection;
    ProfileConnection profileConnection;
};

// "<connection id>|<user token or empty>|<true|false>" of each link, joined with ";".
QString linkSignature(const std::vector<ProfileConnection> &links);

// The server-side playback preferences (audio and subtitle languages) of the
// active profile's server user: the Plex account's user profile, or the
// Jellyfin or Emby user's configuration. Follows the active profile and its
// links and fetches after the binder has settled; cleared at once when the
// active profile changes. Overlapping fetches are allowed: a result that
// arrives after the active profile changed is dropped. UI thread only.
class UserProfileProvider : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    UserProfileProvider(PreferenceServices &preferences, PlexAuthServiceFactory makePlexAuth,
                        QObject *parent = nullptr);
    ~UserProfileProvider() override;

    // The dependencies, (re)provided by the composition root; none are owned.
    void attach(ActiveProfileProvider *activeProfile, ConnectionRegistry *connections,
                ProfileConnectionRegistry *profileConnections, MultiServerManager *manager);

    const std::optional<MediaServerUserProfile> &profileSettings() const { return m_profileSettings; }
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<void> initialize();
    // `fresh`: the active profile's links changed, so the server is asked
    // again rather than served an answer kept from before.
    QCoro::Task<void> refreshProfileSettings(bool fresh = false);
    // Clears the stored credentials and library preferences and forgets the
    // settings; the provider is no longer initialised.
    QCoro::Task<void> logout();
    void dispose() override;

private:
    void onActiveProfileChanged();
    void watchActiveProfileConnections(const std::optional<Profile> &profile);
    void onLinks(const std::vector<ProfileConnection> &links);
    QCoro::Task<std::optional<SettingsConnection>> resolveActiveSettingsConnection();
    QCoro::Task<std::optional<QString>> resolveActivePlexUserToken(std::optional<SettingsConnection> settings);
    QCoro::Task<void> refreshFromPlex(std::optional<SettingsConnection> settings, std::optional<QString> profileId);
    bool isStale(const std::optional<QString> &profileId) const;
    void setSettings(MediaServerUserProfile settings);

    PreferenceServices &m_preferences;
    PlexAuthServiceFactory m_makePlexAuth;
    std::shared_ptr<StorageService> m_storage;
    std::unique_ptr<PlexAuthService> m_plexAuth;

    QPointer<ActiveProfileProvider> m_activeProfile;
    ConnectionRegistry *m_connections = nullptr;
    ProfileConnectionRegistry *m_profileConnections = nullptr;
    MultiServerManager *m_manager = nullptr;
    QMetaObject::Connection m_activeConnection;

    std::optional<MediaServerUserProfile> m_profileSettings;
    bool m_initialized = false;
    std::optional<QString> m_lastSeenActiveId;
    std::optional<NotifierSubscription> m_linkSubscription;
    std::optional<QString> m_watchedProfileId;
    ProfileConnectionRegistry *m_watchedRegistry = nullptr;
    std::optional<QString> m_lastLinkSignature;
    LifeGuard m_life;
};

} // namespace zorvan
