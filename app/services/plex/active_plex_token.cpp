#include "app/services/plex/active_plex_token.h"

#include "app/connection/profile_connection_registry.h"
#include "app/services/profiles/active_profile_provider.h"

namespace zorvan {

QCoro::Task<std::optional<ActivePlexToken>> resolveActivePlexToken(ActiveProfileProvider &activeProfile,
                                                                   bool allowAccountTokenFallback,
                                                                   ConnectionRegistry &connections,
                                                                   ProfileConnectionRegistry &links)
{
    // The token of the profile active when asked, whatever changes meanwhile.
    co_await activeProfile.initialize();
    const std::optional<Profile> profile = activeProfile.activeProfile();
    std::optional<ActivePlexIdentity> identity = co_await resolveActivePlexIdentity(activeProfile, connections, links);
    if (!identity)
        co_return std::nullopt;
    if (profile) {
        const std::optional<ProfileConnection> link = co_await links.get(profile->id(), identity->connection.id);
        if (link && link->hasToken())
            co_return ActivePlexToken{std::move(*identity), *link->userToken};
    }
    // The owner's token: only the owner (no profile, a local profile of this
    // device, or the Home's administrator) may act as the account.
    const PlexHomeProfile *home = profile ? profile->plexHome() : nullptr;
    const bool ownerMayFallBack = !home || (allowAccountTokenFallback && home->plexAdmin);
    if (!ownerMayFallBack)
        co_return std::nullopt;
    QString token = identity->connection.accountToken;
    co_return ActivePlexToken{std::move(*identity), std::move(token)};
}

} // namespace zorvan
