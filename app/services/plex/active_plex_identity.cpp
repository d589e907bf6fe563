/*
 * Waits until the active profile is known, then looks for a Plex account in a fixed order and
 * stops at the first one found.
 */
#include "app/services/plex/active_plex_identity.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/services/profiles/active_profile_provider.h"

namespace zorvan {

QCoro::Task<std::optional<ActivePlexIdentity>> resolveActivePlexIdentity(ActiveProfileProvider &activeProfile,
                                                                         ConnectionRegistry &connections,
                                                                         ProfileConnectionRegistry &links)
{
    co_await activeProfile.initialize();
    // This copy lives across the waits below, which keeps the pointer taken from plexHome() valid
    // even if the active profile changes.
    const std::optional<Profile> profile = activeProfile.activeProfile();
    if (!profile) {
        const std::vector<PlexAccountConnection> accounts = co_await connections.listPlexAccounts();
        if (accounts.empty())
            co_return std::nullopt;
        co_return ActivePlexIdentity{accounts.front()};
    }
    // A Home profile whose parent account is not found does not fail here but goes on to the links
    // below.
    if (const PlexHomeProfile *home = profile->plexHome(); home && !home->parentConnectionId.isEmpty()) {
        if (std::optional<PlexAccountConnection> account =
                    co_await connections.getPlexAccount(home->parentConnectionId))
            co_return ActivePlexIdentity{std::move(*account)};
    }
    const std::vector<ProfileConnection> profileLinks = co_await links.listForProfile(profile->id());
    for (const ProfileConnection &link : profileLinks) {
        // A link that yields no Plex account is passed over, so the order given by
        // listForProfile() decides between several accounts.
        if (std::optional<PlexAccountConnection> account = co_await connections.getPlexAccount(link.connectionId))
            co_return ActivePlexIdentity{std::move(*account)};
    }
    co_return std::nullopt;
}

} // namespace zorvan
