#pragma once

#include "app/connection/profile_connection.h"
#include "app/models/plex/plex_server.h"
#include "app/profiles/profile.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The Plex side of binding the active profile's servers: a Plex Home profile
// reaches its account's servers with the Home user's own token, and a link of
// any profile to a Plex account with the link's stored user token. Tokens come
// from the store when allowed, else are minted through the Home switch; the
// account's server list is fetched while stored servers connect at once, and
// reconciled when the fetch lands.

namespace zorvan {

namespace i18n {
class LocaleSettings;
}
class Connection;
class ConnectionRegistry;
class MultiServerManager;
class PlexAccountClients;
class PlexAuthService;
class ProfileConnectionRegistry;
struct PlexAccountConnection;

// What one bind step gives: the server ids bound for the profile (which may be
// shown) and those the profile is expected to show. Steps that run side by
// side are merged by the union of each set.
struct ProfileBindResult
{
    QSet<QString> visibleIds;
    QSet<QString> expectedIds;

    // Both sets the same ids.
    static ProfileBindResult visible(const QSet<QString> &ids) { return {ids, ids}; }
    bool isEmpty() const { return visibleIds.isEmpty() && expectedIds.isEmpty(); }
    ProfileBindResult &merge(const ProfileBindResult &other)
    {
        visibleIds.unite(other.visibleIds);
        expectedIds.unite(other.expectedIds);
        return *this;
    }
    friend bool operator==(const ProfileBindResult &, const ProfileBindResult &) = default;
};

// What the binding asks of the binder that runs it.
class PlexBindingHost
{
public:
    virtual ~PlexBindingHost() = default;
    // Whether `generation` is still the binder's pass and `profileId` still the active profile.
    virtual bool isCurrentBind(const QString &profileId, quint64 generation) const = 0;
    // Whether a pass has succeeded since start-up (cached Home tokens are then
    // read only after a pre-verification).
    virtual bool initialBindCompleted() const = 0;
    // Takes the one-shot mark that the profile's Home token was just minted with its PIN.
    virtual bool consumePlexHomePreVerified(const QString &profileId) = 0;
    virtual void markPlexHomePreVerified(const QString &profileId) = 0;
    virtual QCoro::Task<void> rebindIfActive(QString profileId) = 0;
    // Completes when the binder's running passes have settled.
    virtual QCoro::Task<void> awaitBindingSettle() = 0;
    // Asks the person at the screen for the profile's PIN (the dialog of the
    // application shell); none when dismissed.
    virtual QCoro::Task<std::optional<QString>> promptPin(Profile profile, std::optional<QString> errorMessage) = 0;
};

struct PlexBindingDependencies
{
    PlexBindingHost &host;
    ConnectionRegistry &connections;
    ProfileConnectionRegistry &links;
    MultiServerManager &manager;
    PlexAccountClients &accountClients;
    const i18n::LocaleSettings &locale;
};

// The token policy of the binder's Plex steps. Owned by the binder; its
// background reconciles end quietly once it is gone. UI thread only.
class PlexBinding
{
public:
    explicit PlexBinding(PlexBindingDependencies dependencies);
    ~PlexBinding();
    PlexBinding(const PlexBinding &) = delete;
    PlexBinding &operator=(const PlexBinding &) = delete;

    // A Plex Home profile's servers through its parent account, with the Home
    // user's token: stored (only at start-up or after a pre-verification),
    // else minted through the switch, prompting for a PIN only when
    // `interactive` or pre-verified.
    QCoro::Task<ProfileBindResult> bindPlexHome(PlexHomeProfile profile, bool interactive,
                                                QHash<QString, Connection> connections, quint64 generation,
                                                std::vector<ProfileConnection> links);
    // A profile's link to a Plex account, with the link's stored token first.
    QCoro::Task<ProfileBindResult> bindLocalPlexConnection(bool interactive, PlexAccountConnection connection,
                                                           quint64 generation, ProfileConnection link, Profile profile);

    // Disposes the Plex account client (a later bind makes a new one).
    void dispose();

private:
    using TokenAction = std::function<QCoro::Task<void>(QString token)>;
    using WipeAction = std::function<QCoro::Task<void>()>;
    using MintAction = std::function<QCoro::Task<std::optional<QString>>()>;
    using MarkUsedAction = std::function<QCoro::Task<void>()>;
    // The account's server list as fetched: the servers, or the failure.
    struct SettledFetch
    {
        std::optional<QList<PlexServer>> servers;
        std::exception_ptr error;
    };
    struct TokenPolicy;

    QCoro::Task<std::shared_ptr<PlexAuthService>> ensureAuth();
    QCoro::Task<void> createAuth();
    QCoro::Task<ProfileBindResult> bindWithTokenPolicy(std::shared_ptr<TokenPolicy> policy);
    QCoro::Task<std::optional<QString>> mintPlexHomeToken(PlexHomeProfile profile, PlexAccountConnection account,
                                                          std::shared_ptr<PlexAuthService> service, bool mayPrompt);
    QCoro::Task<std::optional<QString>> mintLocalPlexToken(bool interactive, std::shared_ptr<PlexAuthService> service,
                                                           PlexAccountConnection connection, ProfileConnection link,
                                                           Profile profile);
    static QCoro::Task<SettledFetch> settleServerFetch(std::shared_ptr<PlexAuthService> service, QString token,
                                                       QString displayName);
    QCoro::Task<std::optional<ProfileBindResult>> bindOptimisticallyFromCache(PlexAccountConnection connection,
                                                                              QString profileId, QString displayName,
                                                                              QString token);
    QList<PlexServer> cachedServersCompatibleWithUserToken(const PlexAccountConnection &connection,
                                                           const QString &token, const QString &displayName) const;
    QCoro::Task<ProfileBindResult> connectFromCachedServers(PlexAccountConnection connection, QString token,
                                                            QString displayName, std::exception_ptr error,
                                                            QString profileId);
    QCoro::Task<ProfileBindResult> connectFromServers(PlexAccountConnection connection, QList<PlexServer> servers,
                                                      QString displayName, QString profileId);
    QCoro::Task<void> persistRefreshedServers(PlexAccountConnection connection, QList<PlexServer> servers);
    QCoro::Task<void> reconcileWhenFetchLands(PlexAccountConnection connection, QCoro::Task<SettledFetch> fetch,
                                              quint64 generation, WipeAction wipe, QString profileId,
                                              QString displayName);

    PlexBindingDependencies m_deps;
    std::shared_ptr<PlexAuthService> m_auth;
    std::optional<SharedFuture<void>> m_authCreation;
    LifeGuard m_life;
};

} // namespace zorvan
