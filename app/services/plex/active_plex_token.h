#pragma once

#include "app/services/plex/active_plex_identity.h"

#include <QString>

namespace zorvan {

// The Plex token to use with the active profile's account.
struct ActivePlexToken
{
    ActivePlexIdentity identity;
    QString token;
};

// The user token stored on the active profile's link to its Plex account;
// without one, the account owner's token for no active profile, a local
// profile or the Home's administrator, and for any other Plex Home profile
// none: a restricted Home user never acts as the owner, whatever
// `allowAccountTokenFallback` says (it only lets the administrator's Home
// profile fall back).
QCoro::Task<std::optional<ActivePlexToken>> resolveActivePlexToken(ActiveProfileProvider &activeProfile,
                                                                   bool allowAccountTokenFallback,
                                                                   ConnectionRegistry &connections,
                                                                   ProfileConnectionRegistry &links);

} // namespace zorvan
