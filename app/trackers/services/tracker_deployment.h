#pragma once

#include "app/trackers/core/tracker_service.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace zorvan {

// The addresses and the client registrations the trackers sign in and talk
// with. The hosts are the services' published https addresses; the client ids
// and Trakt's secret are build settings (empty unless the build names them, so
// the repository holds none). Tests build their own value pointing at
// loopback fakes.
struct TrackerDeployment
{
    QUrl traktApiBase{QStringLiteral("https://api.trakt.tv")};
    QUrl simklApiBase{QStringLiteral("https://api.simkl.com")};
    QUrl mdblistApiBase{QStringLiteral("https://api.mdblist.com")};
    // MyAnimeList's API, version 2 (the base carries the "/v2" path).
    QUrl malApiBase{QStringLiteral("https://api.myanimelist.net/v2")};
    // MyAnimeList's token host, apart from its API host.
    QUrl malTokenBase{QStringLiteral("https://myanimelist.net")};
    QUrl anilistApiBase{QStringLiteral("https://graphql.anilist.co")};
    // Simkl's poster and fan art files.
    QUrl simklImageBase{QStringLiteral("https://simkl.in")};
    // Simkl's static data files (the trending lists); no token goes there.
    QUrl simklStaticBase{QStringLiteral("https://data.simkl.in")};
    // Where the user types a Simkl PIN when the service names no page.
    QUrl simklPinPage{QStringLiteral("https://simkl.com/pin")};
    // Where the user types an MDBList device code when the service names no page.
    QUrl mdblistDevicePage{QStringLiteral("https://mdblist.com/oauth/device/")};

    QString traktClientId;
    // Never logged, exported or shown; standard() registers it with the log redaction.
    QString traktClientSecret;
    QString simklClientId;
    QString mdblistClientId;
    QString malClientId;
    // The sign-in relay: Simkl's PIN page sends the browser to it, MyAnimeList
    // and AniList sign in through it.
    std::optional<WatchTogetherRelayEndpoint> relay;

    // The published hosts, this build's client ids and secret, and the relay
    // this build was made with.
    static TrackerDeployment standard();

    // Whether a sign-in of `service` has what it needs: Trakt its client id
    // and secret, Simkl and MyAnimeList their client ids and the relay (a
    // MyAnimeList token is refreshed with its client id), MDBList its client
    // id, AniList the relay.
    bool isConfigured(TrackerService service) const;
    // "Trakt", "Simkl", "MDBList", "MyAnimeList" or "AniList".
    static QString displayName(TrackerService service);
};

} // namespace zorvan
