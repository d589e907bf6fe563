#pragma once

#include "app/mixins/disposable_change_notifier.h"
#include "app/seerr/core/seerr_session.h"
#include "app/seerr/services/seerr_environment.h"
#include "app/seerr/services/seerr_session_store.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class ActiveProfileProvider;
class ConnectionRegistry;
class PreferenceServices;
class ProfileConnectionRegistry;
class SeerrAuthService;
class SeerrClient;
class TokenVault;

// Gives the active profile's Plex token text, or none.
using SeerrPlexTokenSupplier = std::function<QCoro::Task<std::optional<QString>>()>;

// What the account provider stores with and signs in through.
struct SeerrAccountProviderServices
{
    PreferenceServices &preferences;
    TokenVault &vault;
    SeerrEnvironment environment;
};

// The Seerr account of one profile session: loads the profile's stored
// session, keeps the one SeerrClient bound to it, stores every change of the
// session in the order it happened, forgets the session when the server
// rejects it for good and signs out on request. Listeners hear `changed` once
// per transition between bound and unbound and once per session update.
//
// Every rebinding decision begins a new binding; a load, a client callback or
// an adoption that finishes for an older binding, another profile or after
// dispose() changes nothing. Store writes of one provider run strictly one
// after another, and still run after dispose(). UI thread only.
class SeerrAccountProvider : public DisposableChangeNotifier
{
    Q_OBJECT

public:
    explicit SeerrAccountProvider(SeerrAccountProviderServices services, QObject *parent = nullptr);
    ~SeerrAccountProvider() override;

    // Set by the shell before the first onActiveProfileChanged().
    void setPlexTokenSupplier(SeerrPlexTokenSupplier supplier) { m_plexTokenSupplier = std::move(supplier); }

    // Loads and binds the profile's session (none: the empty profile id, the
    // unscoped key). A failing load (an unreadable stored value) reaches the
    // caller and rebinds nothing.
    QCoro::Task<void> onActiveProfileChanged(std::optional<QString> profileId);
    // Stores a session from a sign-in for the current profile, then binds it.
    // A failed save reaches the caller and binds nothing; a profile change or
    // dispose() during the save leaves it stored but not bound here.
    QCoro::Task<void> adoptSession(SeerrSession session);
    // Unbinds at once (listeners hear it first), then removes the stored
    // session and signs out of the server, best effort.
    QCoro::Task<void> disconnect();
    // The supplier's token; none without a supplier or when it fails (logged).
    QCoro::Task<std::optional<QString>> resolvePlexToken() const;

    const QString &profileId() const { return m_profileId; }
    const std::optional<SeerrSession> &session() const { return m_session; }
    // The bound session's client; null exactly while unbound. Replaced, never
    // re-pointed, when the session is bound anew.
    SeerrClient *client() const { return m_client.get(); }
    // The sign-in service the connect screen probes and signs in with; it
    // lives as long as the longest holder.
    const std::shared_ptr<SeerrAuthService> &authService() const { return m_auth; }
    bool isSignedIn() const { return m_session.has_value(); }
    // The signed-in account's display name; none when not signed in.
    std::optional<QString> displayName() const;

    void dispose() override;

private:
    struct ClientDeleter
    {
        void operator()(SeerrClient *client) const;
    };

    bool isCurrentBinding(const QString &profileId, const LifeGuard::Token &binding) const;
    void setSessionAndRebind(const QString &profileId, const LifeGuard::Token &binding,
                             std::optional<SeerrSession> session);
    void handleSessionUpdated(const QString &profileId, const LifeGuard::Token &binding, SeerrSession session);
    void handleSessionInvalidated(const QString &profileId, const LifeGuard::Token &binding);
    // Runs `write` once every write queued before it has run; a failure is
    // logged and reaches the caller, and never stops later writes.
    QCoro::Task<void> enqueuePersistence(std::function<QCoro::Task<void>()> write);
    void releaseClient();

    SeerrSessionStore m_store;
    std::shared_ptr<SeerrAuthService> m_auth;
    SeerrPlexTokenSupplier m_plexTokenSupplier;
    SerialFutureQueue m_persistence;
    std::optional<SeerrSession> m_session;
    QString m_profileId;
    // One request per rebinding decision; the newest is the current binding.
    LifeGuard m_bindings;
    LifeGuard m_life;
    std::unique_ptr<SeerrClient, ClientDeleter> m_client;
};

// The supplier the shell installs: the active profile's Plex token, falling
// back to the account's token where a profile may use it (never for a
// restricted Home profile); none when there is none.
SeerrPlexTokenSupplier buildSeerrPlexTokenSupplier(ActiveProfileProvider &activeProfile,
                                                   ConnectionRegistry &connections, ProfileConnectionRegistry &links);

} // namespace zorvan
