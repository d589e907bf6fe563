#pragma once

#include "app/seerr/core/seerr_auth_models.h"
#include "app/seerr/core/seerr_session.h"
#include "app/seerr/services/seerr_environment.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

// Signs in to a Seerr server: probes an address, signs in with a local
// account, a Plex token, a Jellyfin or an Emby account, signs in again
// silently for a session the server dropped and signs out. Holds no state of
// its own; every call uses a fresh SeerrHttpClient, disposed before the call
// ends. Its owner keeps it alive while calls run. UI thread only.
class SeerrAuthService
{
public:
    explicit SeerrAuthService(SeerrEnvironment environment);

    const SeerrEnvironment &environment() const { return m_environment; }

    // The server's public settings; SeerrUrlException when the address
    // cannot be reached, is no Seerr instance or is not set up yet.
    QCoro::Task<SeerrPublicSettings> probe(QString address);
    QCoro::Task<SeerrSession> signInWithLocal(QString address, QString email, QString password);
    QCoro::Task<SeerrSession> signInWithPlex(QString address, QString token);
    // Method emby when `isEmby`, else jellyfin.
    QCoro::Task<SeerrSession> signInWithJellyfin(QString address, QString username, QString password, bool isEmby);
    // Signs in again with what the session keeps (or the Plex token) and
    // answers the session with the new cookie, permissions and display name.
    // SeerrReauthUnavailableException for a Plex session without a token;
    // SeerrAuthException without stored credentials, and when the server
    // signs in another user than the session's.
    QCoro::Task<SeerrSession> reauth(SeerrSession session, std::optional<QString> plexToken);
    // Best effort: never fails.
    QCoro::Task<void> signOut(SeerrSession session);

private:
    SeerrEnvironment m_environment;
};

} // namespace zorvan
