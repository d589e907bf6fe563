#pragma once

#include <QString>

namespace zorvan {

// The outside hosts of the Plex services, in one place. Production code uses
// published(); tests build their own value pointing at a loopback fake.
struct PlexHosts
{
    // Base of the account API (sign-in PINs, user, resources).
    QString accountApi;
    // Base of the clients API, a second front end of the account API that is
    // preferred for reads.
    QString clientsApi;
    // The web page where the user confirms a sign-in PIN.
    QString signInPage;
    // Base of the Discover provider (watchlist, discover hubs).
    QString discoverProvider;
    // The DNS domain under which Plex issues a host name per server address,
    // without a leading dot.
    QString plexDirectDomain;
    // The domain suffix of the mesh VPN whose host names count as private,
    // with its leading dot.
    QString meshVpnSuffix;

    // The values Plex publishes.
    static PlexHosts published()
    {
        return PlexHosts{
                .accountApi = QStringLiteral("https://plex.tv/api/v2"),
                .clientsApi = QStringLiteral("https://clients.plex.tv/api/v2"),
                .signInPage = QStringLiteral("https://app.plex.tv/auth"),
                .discoverProvider = QStringLiteral("https://discover.provider.plex.tv"),
                .plexDirectDomain = QStringLiteral("plex.direct"),
                .meshVpnSuffix = QStringLiteral(".ts.net"),
        };
    }

    // The Plex direct domain with its leading dot, as host names end with it.
    QString plexDirectSuffix() const { return QLatin1Char('.') + plexDirectDomain; }
};

} // namespace zorvan
