#pragma once

#include "app/companion_remote/auth/pairing_code.h"
#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/models/plex/plex_account_models.h"
#include "app/profiles/profile.h"
#include "app/services/plex/active_plex_identity.h"
#include "app/utils/export.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zorvan {

class ActiveProfileProvider;
class ConnectionRegistry;
class PlexHomeService;
class ProfileConnectionRegistry;
class RemoteAuthService;

// What one build of the auth contexts reads of the profile services. The
// program makes it with fromServices (or gatherFromServices); tests give
// plain functions.
struct APP_EXPORT CompanionRemoteCryptoInputs
{
    // The home of `identity`'s account when the caller has it already.
    std::optional<PlexHome> home;
    std::optional<ActivePlexIdentity> identity;
    // Waits for the active-profile provider's initialisation and answers
    // its active profile.
    std::function<QCoro::Task<std::optional<Profile>>()> activeProfile;
    // ConnectionRegistry::list().
    std::function<QCoro::Task<std::vector<Connection>>()> listConnections;
    // ProfileConnectionRegistry::listForProfile(profile id).
    std::function<QCoro::Task<std::vector<ProfileConnection>>(QString)> listProfileLinks;
    // PlexHomeService::materializePlexHomeForConnection(connection id).
    std::function<QCoro::Task<std::optional<PlexHome>>(QString)> loadPlexHome;

    // The services' readers with the given home and identity (the refresh
    // of a running host passes none of either). The services outlive the
    // inputs.
    static CompanionRemoteCryptoInputs fromServices(ActiveProfileProvider &activeProfileProvider,
                                                    ConnectionRegistry &connectionRegistry,
                                                    ProfileConnectionRegistry &profileConnectionRegistry,
                                                    PlexHomeService &plexHomeService,
                                                    std::optional<PlexHome> home = std::nullopt,
                                                    std::optional<ActivePlexIdentity> identity = std::nullopt);
    // fromServices with the active Plex identity resolved
    // (resolveActivePlexIdentity) and its home loaded, as a screen gathers
    // them before making crypto ready.
    static QCoro::Task<CompanionRemoteCryptoInputs>
    gatherFromServices(ActiveProfileProvider &activeProfileProvider, ConnectionRegistry &connectionRegistry,
                       ProfileConnectionRegistry &profileConnectionRegistry, PlexHomeService &plexHomeService);
};

// The auth contexts of the active profile, as the companion-remote provider
// keeps them: built from the profile's Plex home and Jellyfin/Emby links
// crossed with the pairing codes, compared with the list kept, replaced as a
// whole. Crypto is ready when the list is not empty. A member object of the
// provider, which runs ensureCryptoReadyLocked inside its lifecycle queue.
// UI thread only; the auth service outlives this object.
class APP_EXPORT CompanionRemoteCryptoContexts
{
public:
    // The list built for a profile (not stored).
    struct Built
    {
        QString profileId;
        QList<RemoteAuthContext> contexts;
    };

    explicit CompanionRemoteCryptoContexts(RemoteAuthService &auth) : m_auth(&auth) {}

    bool isCryptoReady() const { return !m_authContexts.isEmpty(); }
    const QList<RemoteAuthContext> &authContexts() const { return m_authContexts; }
    const std::optional<QString> &authContextsProfileId() const { return m_authContextsProfileId; }
    // None for a missing or empty id; else the first context with that id.
    std::optional<RemoteAuthContext> authContextForId(const std::optional<QString> &id) const;
    // Empties the list and forgets its profile.
    void clearCryptoContext();

    // Builds the contexts of the active profile for every code in `codes`
    // (a host passes its own code; a remote its typed codes, newest first:
    // one set per code, in that order). A context whose id is already in the
    // list is left out (the first wins). None, with the warning "Cannot init
    // crypto — no active profile", when there is no active profile. Errors
    // of the inputs and the derivations propagate.
    QCoro::Task<std::optional<Built>> buildForActiveProfile(CompanionRemoteCryptoInputs inputs,
                                                            QList<PairingCode> codes);

    // Builds and keeps the list: true when it is not empty. An unchanged
    // list of the same profile changes nothing; any other result first
    // awaits `prepareForCryptoRebuild` (the provider stops hosting, a session
    // or discovery there) and then clears the kept list, before the new one
    // is stored. An empty result keeps nothing and answers false (with the
    // rebuild run when a list was kept); no active profile changes nothing.
    // On an error the kept list is unchanged.
    QCoro::Task<bool> ensureCryptoReadyLocked(CompanionRemoteCryptoInputs inputs, QList<PairingCode> codes,
                                              std::function<QCoro::Task<void>()> prepareForCryptoRebuild);

    // Same length and, index by index, equal id, backend, connection id,
    // client identifier, user and allowed users (secrets not compared).
    static bool sameContextLists(const QList<RemoteAuthContext> &a, const QList<RemoteAuthContext> &b);

private:
    RemoteAuthService *m_auth;
    QList<RemoteAuthContext> m_authContexts;
    std::optional<QString> m_authContextsProfileId;
};

} // namespace zorvan
